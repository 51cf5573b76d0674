#pragma once
// The VAI analysis panel's widget: one per process (getInstance), put into
// the VAI window's panel area, scrolling when that area is smaller than the
// form's 502 x 915. Its state and handlers are VAIVolRendPanel's; the
// widget hands the control values in before a handler and shows them after.

#include "plugins/mcshared/ui/TwinFrameLife.h"
#include "plugins/mcshared/ui/TwinLesionPage.h"
#include "plugins/mcshared/ui/TwinRoiPages.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"

#include <QImage>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class RoiChart;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

// The "Lesion segmentation" page's controls are TwinLesionPage's, with the
// VAI page's captions and its own additions beside them; those of "ROI
// stats" and the dynamic page's region controls are TwinRoiPages'.
class TVAIVolRendFrame : public QScrollArea,
                         public TwinLesionPage,
                         public TwinRoiPages,
                         public TwinFrameLife<TVAIVolRendFrame> {
public:
  static constexpr int kFormWidth = 502;
  static constexpr int kFormHeight = 915;

  static TVAIVolRendFrame *getInstance();
  static TVAIVolRendFrame *peekInstance() { return sInstance; }
  static void deleteInstance();
  ~TVAIVolRendFrame() override;

  static constexpr const char *kImproperParent = "TVAIVolRendFrame::setParent():\tImproper parent.";
  using TwinFrameLife::setParent;

  VAIVolRendPanel &logic() { return *fPanel; }
  // The button glyphs in the order they were made; entries 0 and 1 are the
  // pair the show and hide buttons switch between.
  const std::vector<std::unique_ptr<QImage>> &bitmaps() const { return fBitmaps; }

  QWidget *Form;
  QTabWidget *TabControl;
  QFrame *Panel10, *CoregPanel, *ChartPanel;
  QPushButton *ProcessBitBtn, *CheckCoregBitBtn, *ShowRoiIntensityBitBtn, *SeqParUpdateBitBtn;
  QProgressBar *ProgressBar;
  QCheckBox *UseDcmSeqParCheckBox, *isSingleEchoSeriesCheckBox;
  QDoubleSpinBox *TE1SpinEdit, *TE2SpinEdit, *TDSpinEdit;
  QComboBox *TESortComboBox;
  // "Lesion segmentation", beside the shared page's controls.
  QPushButton *setTargetVoiSpeedButton, *SaveMaskToDBBitBtn;
  // "Set target VOI" (Ctrl+V) and "Load mask from file..."; the page's
  // SetOvlAsMaskAction is the latter.
  QAction *SetTargetVOIAction, *LoadLesionMaskAction;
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
  // "Display options" and "Overlay".
  QSpinBox *MPRwMaxSpinEdit, *MPRwMinSpinEdit, *FwMaxSpinEdit, *FwMinSpinEdit;
  QPushButton *MPRWinLevelResetBitBtn, *FuncWinLevelWidthBitBtn, *CoregResetBitBtn;
  QCheckBox *LinkLWCheckBox, *LinkZoomCheckBox;
  QRadioButton *MPRIntplOn, *MPRIntplOff;
  QDoubleSpinBox *XTransSpinEdit, *YTransSpinEdit, *ZTransSpinEdit;
  QPushButton *ToggleOvlBitBtn, *OvlWinLevelResetBitBtn, *UpdatePxScaleBitBtn, *VolRendButton;
  QLabel *CurrentOvlNameLabel, *CurrentOvlWinLWLabel;
  QComboBox *PalComboBox;
  QSlider *OvlWinMinMaxTrackBar, *OvlOpacityTrackBar;
  QDoubleSpinBox *ovlWMaxSpinEdit, *ovlWMinSpinEdit;
  QCheckBox *ExcludeAboveCheckBox, *ExclNegCheckBox;
  QSpinBox *OvlPxCutoffSpinEdit;
  QLineEdit *OvlPxValEdit;
  // "Dynamic ROI analysis", beside the shared region controls.
  RoiChart *ROIIntensityChart, *HysteresisChart;
  QFrame *DynSettingsPanel;
  QRadioButton *ShowTICRadioButton, *ShowLoopsRadioButton;
  QCheckBox *LeakageCorrCheckBox;
  QDoubleSpinBox *UpscaleFactSpinEdit;
  QLineEdit *baselineMaxEdit, *LastImgEdit;
  QPushButton *CopyCurvesBitBtn, *CopyDataBitBtn, *SetAsAIFBitBtn, *ShowLesionMaskCurveBitBtn;
  // "Lesion stats".
  QComboBox *LesionStatsIPDataComboBox;
  QRadioButton *StatsScopeAllRadioButton, *StatsScopeVOIRadioButton, *StatsScopeMaskRadioButton;
  QPushButton *UpdateLesionStatsBitBtn, *SetTargetVOI2SpeedButton, *CopyLesionStatsButton, *ShowHistBitBtn;
  QLineEdit *LesionMeanEdit, *LesionMedianEdit, *LesionSDEdit, *LesionMaxEdit, *LesionMinEdit, *SkewnessEdit,
      *KurtosisEdit, *VoxelCountEdit;
  QSpinBox *DecimalsSpinEdit;
  QCheckBox *ExclZeroValPxCheckBox;
  QFrame *HistPanel;
  QPushButton *CopyHistBtn, *CopyHistDataBitBtn, *SavePxlBitBtn, *HistOptionsBitBtn;
  RoiChart *fHistoChart;

private:
  TVAIVolRendFrame();
  void BuildForm();
  void BuildPerfusionPage(QWidget *page);
  void BuildSegmentationPage(QWidget *page);
  void BuildActions();
  // The pages of TVAIVolRendPages.cpp, their wiring and their values.
  void BuildDisplayPages(QWidget *view, QWidget *overlay, QWidget *stats);
  void BuildChartPages(QWidget *lesionStats);
  void BuildLesionStatsPage(QWidget *lesionStats);
  void ConnectPages();
  void GatherPages();
  void ScatterPages();
  void DrawLoop();
  class CurveChart;
  class HistChart;
  std::unique_ptr<CurveChart> fCurveChart;
  std::unique_ptr<HistChart> fHistChart;
  void IdleUpdate();
  void CreateBitmaps();
  void Connect();
  // Control values into the panel's state, and back.
  void Gather();
  void Scatter();
  void ShowProgressBar();
  friend class TwinFrameLife<TVAIVolRendFrame>;

  std::unique_ptr<VAIVolRendPanel> fPanel;
  std::vector<std::unique_ptr<QImage>> fBitmaps;
  // The glyph entries the two show buttons carry now.
  int fShownGlyph = -1, fShownHistGlyph = -1;
  QTimer *fIdle = nullptr;
  static TVAIVolRendFrame *sInstance;
};
