#pragma once
// The VAI analysis panel's widget: one per process (getInstance), put into
// the VAI window's panel area, scrolling when that area is smaller than the
// form's 502 x 915. Its state and handlers are VAIVolRendPanel's; the
// widget hands the control values in before a handler and shows them after.

#include "plugins/vesselscope/VAIVolRendPanel.h"

#include <QScrollArea>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

class TVAIVolRendFrame : public QScrollArea {
public:
  static constexpr int kFormWidth = 502;
  static constexpr int kFormHeight = 915;

  static TVAIVolRendFrame *getInstance();
  static TVAIVolRendFrame *peekInstance() { return sInstance; }
  static void deleteInstance();
  ~TVAIVolRendFrame() override;

  // A parent that is not a widget raises "TVAIVolRendFrame::setParent():\tImproper parent.".
  void setParent(QObject *parent);
  void SetWinDomain(WinDomainInterface *domain);
  // Raises without a parent.
  void Show();

  VAIVolRendPanel &logic() { return *fPanel; }

  QWidget *Form;
  QTabWidget *TabControl;
  QFrame *Panel10, *CoregPanel, *ChartPanel;
  QPushButton *ProcessBitBtn, *CheckCoregBitBtn, *ShowRoiIntensityBitBtn, *SeqParUpdateBitBtn;
  QProgressBar *ProgressBar;
  QCheckBox *UseDcmSeqParCheckBox, *isSingleEchoSeriesCheckBox;
  QDoubleSpinBox *TE1SpinEdit, *TE2SpinEdit, *TDSpinEdit;
  QComboBox *TESortComboBox;
  // "Lesion segmentation".
  QRadioButton *AddRadioButton, *EraseRadioButton, *SeedGrowingRadioButton;
  QPushButton *setTargetVoiSpeedButton, *RegLesionMaskBitBtn, *ExitSegmBitBtn, *SaveMaskToDBBitBtn,
      *ToggleLesionMaskBitBtn;
  // "Perfusion Analysis".
  QCheckBox *rBFCheckBox, *rBVCheckBox, *MTTCheckBox, *TTPCheckBox, *LeakageCheckBox, *ExtractionCheckBox;
  QGroupBox *VAMapsGroupBox;
  QCheckBox *VAI_VFCheckBox, *VAI_VSICheckBox, *VAI_VACheckBox, *VAI_VDCheckBox, *VAI_PeakShiftCheckBox,
      *VAI_VesselCalCheckBox, *CBVfromSECheckBox;
  QRadioButton *ScopeAllRadioButton, *MaskScopeRadioButton, *VoiScopeRadioButton;
  QRadioButton *NoDeconvRadioButton, *PopAIFRadioButton, *UserDefAIFRadioButton, *AutoAIFRadioButton;
  QCheckBox *RemoveOutlCheckBox, *SpatSmoothCheckBox, *ShowNoiseLevelCheckBox;
  QSlider *SetNoiseLevelTrackBar;
  QLabel *NoiseLevelLabel;
  QCheckBox *NormVtxAreaCheckBox, *SignedVtxAreasCheckBox;
  QSpinBox *GaussKernelSpinEdit, *ADCSpinEdit;
  QRadioButton *doGammaFitRadioButton, *doGaussFitRadioButton;

private:
  TVAIVolRendFrame();
  void BuildForm();
  void BuildPerfusionPage(QWidget *page);
  void BuildLesionPage(QWidget *page);
  void IdleUpdate();
  void Connect();
  // Control values into the panel's state, and back.
  void Gather();
  void Scatter();
  void ShowProgressBar();
  // Runs a handler between Gather and Scatter; an error is shown.
  void Run(const std::function<void()> &handler);

  std::unique_ptr<VAIVolRendPanel> fPanel;
  bool fWriting = false;
  QTimer *fIdle = nullptr;
  static TVAIVolRendFrame *sInstance;
};
