#pragma once
// The panel of fitting options that the curve window shows beside its chart:
// six pages and "<< Hide", "Help" and "Fit Curve" below them. The widgets
// mirror TCurveFitFrameRules' controls; every decision is the rules'. One
// frame exists at a time; it owns its data-modelling domain and the results
// window of that domain's fits.

#include "plugins/fitbench/TCurveFitFrameRules.h"
#include "plugins/fitbench/ui/TDataModResultsWin.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

class TCurveFitFrame : public QWidget, public DataModReportSink {
  Q_OBJECT
public:
  // The frame, made on first use with no parent.
  static TCurveFitFrame *getInstance();
  // The frame, when there is one.
  static TCurveFitFrame *existingInstance();

  ~TCurveFitFrame() override;

  // `parent` must be a widget.
  void setParent(QObject *parent);
  // Raises without a parent; tells the domain the frame's width.
  void Show();
  // What "<< Hide" does: ends the domain, leaves the parent and frees the
  // frame once control returns to the event loop.
  void End();

  TCurveFitFrameRules &rules() { return fRules; }
  TDataModDomain *domain() const { return fRules.domain(); }
  TDataModResultsWin *resultsWindow() const { return fResults; }

  // Widgets into the rules' controls, and back.
  void ReadControls();
  void ShowControls();
  // The update handler of "Fit Curve".
  void FitCurveUpdate();
  void FitCurveExecute();

  // ---- DataModReportSink
  void fitReport(TDataModDomain &domain, TCurveFitUnit &unit) override;

  QTabWidget *PageControl;
  QWidget *KinModTabSheet, *T1RelaxTabSheet, *ExpTabSheet, *LinearTabSheet, *GammaVarTabSheet,
      *PreProcessTabSheet;
  QPushButton *HideButton, *HelpBitBtn, *FitBitBtn;

  QComboBox *KineticModelComboBox;
  QCheckBox *FixVpCheckBox;
  QDoubleSpinBox *FixedVpSpinEdit;
  QCheckBox *AutoDetectAIFDelayCheckBox;
  QDoubleSpinBox *TissueDelayEdit, *HctFactSpinEdit;
  QCheckBox *SetUpSlopeCheckBox;
  QSpinBox *KinModMinRangeEdit, *KinModMaxRangeEdit;
  QRadioButton *AIFFromCurveButton, *StdAIF;
  QGroupBox *StdAIFSpecs;
  QDoubleSpinBox *r1SpinEdit, *DSpinEdit, *a1SpinEdit, *a2SpinEdit, *m1SpinEdit, *m2SpinEdit;
  QPushButton *Button1;

  QComboBox *SeqTypeComboBox;
  QLabel *TRLabel;
  QDoubleSpinBox *TRSpinEdit;
  QGroupBox *IRGroupBox;
  QRadioButton *ModButton, *RealButton;
  QCheckBox *T1BaselineOffsetBox, *LookLockerCheck, *InvPulsCorrCheckBox;
  QComboBox *T1LSQWgtComboBox;

  QRadioButton *MERadioButton, *DWIRadioButton, *MonoExpRadioButton, *BiExpRadioButton;
  QCheckBox *BaselineCorrCheck;
  QComboBox *T2LSQWgtComboBox;

  QSpinBox *LinMinEdit, *LinMaxEdit;

  QCheckBox *FixGammaOnset, *FixGammaAmpl;
  QLineEdit *GammaVarTissue_aEdit, *GammaVarTissue_bEdit, *GammaVarTissue_cEdit;
  QSpinBox *GammaVarMinRangeEdit, *GammaVarMaxRangeEdit;
  QSpinBox *LSQWeightSpinEdit, *LSQWMinSpinEdit, *LSQWMaxSpinEdit;

  QSlider *TempSmoothTrackBar;
  QLabel *FilterLabel;

private:
  TCurveFitFrame();
  void Build();
  // The pages Build puts together, in their order; each sets its sheet.
  QWidget *BuildKinModPage();
  QWidget *BuildT1RelaxPage();
  QWidget *BuildExpPage();
  QWidget *BuildLinearPage();
  QWidget *BuildGammaVarPage();
  QWidget *BuildPreProcessPage();
  void ConnectHandlers();
  void Changed();
  void RangeEdited(void (TCurveFitFrameRules::*handler)());
  void Leave();

  TCurveFitFrameRules fRules;
  QPointer<TDataModResultsWin> fResults;
  DataModReportSink *fPreviousSink = nullptr;
  QTimer *fUpdateTimer = nullptr;
  bool fWriting = false;
};

// Installs (or with false removes) the frame as the plug-in's curve-fit frame.
void InstallCurveFitFrame(bool install);
