#pragma once
// The "ASL Analysis" window of one ASL series: the live perfusion preview of
// one slice, the acquisition and quantification parameters, the M0
// reference dropped from another image window, motion correction, outlier
// detection and the output series. The computation and the rules are
// ASLWindowCore's; the window copies its controls into it and back.

#include "plugins/spinlabel/ASLPluginInstance.h"
#include "plugins/spinlabel/ASLWindowCore.h"
#include "utilities/Observable.h"

#include <QDialog>

#include <memory>

class ASLProcess;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

class TASLForm : public QDialog, public ASLWindowInterface, public Observer {
  Q_OBJECT
public:
  TASLForm(QWidget *owner, WinDomainInterface *domain, ASLPluginInstance *plugin, VLMHostInterface *host);
  ~TASLForm() override;

  // ---- ASLWindowInterface
  void showWindow() override;
  void getSlicePixels(nImage *image, int slice) override { core.getSlicePixels(image, slice); }
  void getTimeSlicePixels(nImage *image, int slice, int pair) override {
    core.getTimeSlicePixels(image, slice, pair);
  }

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // ---- What the handlers do, callable from tests
  void doImSubtrAndAvg();
  void updateASLImg(int slice);
  void setMoThumbnail(int slice);
  void MoImageDrop(WinDomainInterface *mo);
  void MotionCorrectBtnClick();
  void ShowOutlBitBtnClick();
  void CreatePerfBitBtnClick();
  void CreateTimeSeriesBitBtnClick();
  void MoCoregBitBtnClick();
  void ResetMoBitBtnClick();
  void UpdateActionUpdate();
  // Wheel steps of the slice scroll bar.
  void wheelStep(int delta);
  // The noise track bar: a move, and its release.
  void noiseTrack(int position, bool released);

  ASLWindowCore &rules() { return core; }
  ASLProcess *motionProcess() const { return process; }

  // ---- Controls (design names)
  QLabel *ASLImage, *NSACountLabel, *SliceLabel, *Label1, *MeanPerfLabel, *UnitsLabel;
  QScrollBar *ScrollBar;
  QPushButton *CreatePerfBitBtn, *CloseBitBtn, *HelpButton;
  QTabWidget *PageControl, *InnerPageControl;
  QCheckBox *ShowNoiseCheckBox;
  QSlider *SetNoiseLevelTrackBar;
  QLabel *NoiseLabel;
  QPushButton *AutoDetectNoiseBitBtn;
  QSpinBox *NoiseFrctLMDExtSpinEdit, *LowCutofftSpinEdit, *HighCutofftSpinEdit;
  QPushButton *ShowOutlBitBtn;
  QCheckBox *ExcludeOutliersCheckBox, *SmoothCheckBox, *SplitMoCoCheckBox, *InitMoCoCheckBox;
  QPushButton *MotionCorrectBtn;
  QCheckBox *TimeLagCorrCheckBox;
  QPushButton *CreateTimeSeriesBitBtn;
  QRadioButton *C_L_RadioButton, *L_C_RadioButton, *SeqNSARadioButton, *SeqSliceRadioButton;
  QSpinBox *pldMaskEdit, *LDSpinEdit, *T1BloodSpinEdit, *SliceDelaySpinEdit, *TRSpinEdit;
  QLabel *LDStaticText;
  QComboBox *T1BRefSelBox, *T1RefSelBox, *MoEstComboBox;
  QDoubleSpinBox *LabelEffExtSpinEdit, *LambdaSpinEdit;
  QCheckBox *AutoDetectSTDelayCheckBox;
  QPushButton *ResetButton;
  QRadioButton *pCASLRadioButton, *PASLRadioButton;
  QLabel *MoImagePanel, *MoImage, *CSFLabel;
  QScrollBar *MoScrollBar;
  QPushButton *MoCoregBitBtn, *ResetMoBitBtn;
  QSlider *MoTrackBar;
  QSpinBox *ClusterCountSpinEdit;
  QCheckBox *IgnoreMoCheckBox;
  QGroupBox *GroupBox12, *MeanCSFGroupBox;
  QRadioButton *isMoFromCtrlImgButton, *isMoFromlImgButton;
  QDoubleSpinBox *MoValSpinEdit, *MoScaleSpinEdit;
  QCheckBox *UseAvgCtlCheckBox, *SmoothMoCheckBox, *CorrectT1RecCheckBox;
  QSpinBox *MoTRSpinEdit, *T1RefSpinEdit, *NormGlobalCBF;
  QRadioButton *NoNormButton, *CBFNormRadioButton, *PercentNormalizeRadioButton;

protected:
  void closeEvent(QCloseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildControls();
  // The left panel and the pages buildControls puts together, in that order.
  QWidget *buildPreviewPanel();
  QWidget *buildProcessPage();
  QWidget *buildParametersPage();
  QWidget *buildM0SpecPage();
  QWidget *buildOptionsPage();
  void connectHandlers();
  // Widgets into the rules, and back.
  void readControls();
  void writeControls();
  // Unless busy: read the controls and recompute.
  void recompute();
  void repair();
  void sliceTimeDelay();
  QImage picture(const std::vector<uint8_t> &pixels) const;
  // Shows a slice picture in `label` as large as it fits with its proportions
  // on the patient kept (PictureAspect), again whenever the label resizes.
  void ShowPicture(QLabel *label, const QImage &img);
  void FitPicture(QLabel *label);
  double PictureAspect() const;

  ASLWindowCore core;
  VLMHostInterface *host;
  ASLPluginInstance *plugin;
  ASLProcess *process = nullptr;
  bool busy = false;
  bool closed = false;
};

// Installs the window maker of the plug-in (and removes it).
void InstallASLWindowMaker();
void RemoveASLWindowMaker();
