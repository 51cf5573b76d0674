#pragma once
// The analysis panel of the multi-channel window: one per process, beside
// the four reformat panels. Its form is built in code; every handler hands
// the controls' values to the headless panel (MCVolRendPanel), runs it and
// shows the values it leaves.

#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/mcshared/ui/TwinFrameLife.h"
#include "plugins/mcshared/ui/TwinLesionPage.h"
#include "plugins/mcshared/ui/TwinRoiPages.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QString;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class RoiChart;

// The "Lesion segmentation" page's controls are TwinLesionPage's, those of
// "ROI stats" and the dynamic page's region controls TwinRoiPages'; parent,
// binding, showing and running a handler TwinFrameLife's.
class TMCVolRendFrame : public QWidget,
                        public TwinLesionPage,
                        public TwinRoiPages,
                        public TwinFrameLife<TMCVolRendFrame> {
  Q_OBJECT
public:
  static TMCVolRendFrame *getInstance();
  // Destroys the panel when there is one.
  static void deleteInstance();

  explicit TMCVolRendFrame(QWidget *owner = nullptr);
  ~TMCVolRendFrame() override;

  static constexpr const char *kImproperParent = "TMCVolRendFrame::setParent():\tImproper parent.";
  using TwinFrameLife::setParent;

  MCVolRendPanel &logic() { return *fPanel; }
  const std::vector<std::unique_ptr<QImage>> &bitmaps() const { return fBitmaps; }
  // Hands the widgets' values to the headless panel, and back.
  void Gather();
  void Scatter();
  // The action list's idle update, which the timer runs.
  void IdleUpdate();
  // Enables the sending action exactly while "Update" on the lesion stats
  // page is enabled.
  void ShowHistogramActionUpdate(QAction *sender);

  QTabWidget *TabControl;
  QWidget *ViewOptionsTab, *OverlayTabSheet, *RoiStatsTabSheet, *LesionSegmSheet, *DynAnalysisTabSheet,
      *PerfAnalysisTabSheet, *TabSheet1, *SettingsTabSheet, *HelpTabSheet;
  QFrame *Panel10;
  QPushButton *ProcessBitBtn;

  // Display options.
  QSpinBox *MPRwMaxSpinEdit, *MPRwMinSpinEdit, *FwMaxSpinEdit, *FwMinSpinEdit;
  QPushButton *MPRWinLevelResetBitBtn, *FuncWinLevelResetBitBtn, *VolRendButton, *CheckCoregBitBtn,
      *CoregBitBtn, *CoregResetBitBtn;
  QCheckBox *LinkLWCheckBox, *LinkZoomCheckBox;
  QRadioButton *MPRIntplOn, *MPRIntplOff;
  QFrame *CoregPanel;
  QDoubleSpinBox *XTransSpinEdit, *YTransSpinEdit, *ZTransSpinEdit, *XRotSpinEdit, *YRotSpinEdit,
      *ZRotSpinEdit;

  // Overlay.
  QDoubleSpinBox *ovlWMinSpinEdit, *ovlWMaxSpinEdit;
  QSlider *OvlWinMinMaxTrackBar, *OvlOpacityTrackBar;
  QLabel *CurrentOvlWinLW, *CurrentOvlName, *ColorBar;
  QPushButton *OvlWinLevelResetBitBtn, *UpdatePxScaleBitBtn, *ToggleOvlBitBtn;
  QCheckBox *ExclNegCheckBox, *ExcludeAboveCheckBox;
  QSpinBox *OvlPxCutoffSpinEdit;
  QComboBox *PalComboBox;
  QFrame *PalPanel;
  QLineEdit *OvlPxValEdit;

  // The statistics scope ("Lesion stats").
  QRadioButton *StatsScopeAllRadioButton, *StatsScopeVOIRadioButton, *StatsScopeMaskRadioButton;

  // Lesion stats.
  QCheckBox *ExclZeroValPxCheckBox;
  QPushButton *ShowHistBitBtn;
  QComboBox *LesionStatsIPDataComboBox;
  QPushButton *UpdateLesionStatsBitBtn, *CopyLesionStatsButton, *CopyHistBtn, *CopyHistDataBitBtn,
      *SavePxlBitBtn, *HistOptionsBitBtn;
  QGroupBox *LesionStatsGroupBox;
  QLineEdit *MeanEdit, *MedianEdit, *SDEdit, *MaxEdit, *MinEdit, *SkewnessEdit, *KurtosisEdit,
      *VoxelCountEdit;
  QSpinBox *DecimalsSpinEdit;
  QFrame *HistPanel;
  RoiChart *fHistoChart;

  // Dynamic ROI analysis.
  QFrame *ChartPanel;
  RoiChart *ROIIntensityChart;
  QPushButton *ShowRoiIntensityBitBtn, *CopyCurvesBitBtn, *CopyFigureBitBtn, *CopyDataBitBtn, *SetAsAIFBitBtn,
      *ShowLesionMaskCurveBitBtn;
  QLineEdit *baselineMaxEdit, *maxTTPEdit, *LastImgEdit;
  QComboBox *MEDispComboBox, *SIConvComboBox;
  QCheckBox *LinearSIR1ConvCheckBox;
  QSpinBox *BaselineT1SpinEdit;

  // Perfusion analysis.
  QCheckBox *K12CheckBox, *K21CheckBox, *VpCheckBox, *VeCheckBox, *BFCheckBox, *WashInCheckBox,
      *WashOutCheckBox, *ModelSelectionCheckBox, *R2PeakCheckBox, *R2AUCCheckBox, *R2BFCheckBox,
      *RemoveOutlCheckBox, *SpatSmoothCheckBox, *ExcludeLatePeaksCheckBox, *ShowNoiseLevelCheckBox,
      *PixelWiseDelayCheckBox;
  QSlider *SetNoiseLevelTrackBar;
  QLabel *NoiseLevelLabel;
  QComboBox *KinModelComboBox;
  QRadioButton *PopAIFRadioButton, *UserDefAIFRadioButton, *VoiScopeRadioButton, *MaskScopeRadioButton,
      *WholeImageScopeRadioButton;

  // Image format.
  QSpinBox *TEcountSpinEdit;
  QComboBox *TESortComboBox;
  QPushButton *EdiTEBitBtn, *EditDynScanTimes, *SeqParUpdateBitBtn;
  QDoubleSpinBox *TempResLMDExtSpinEdit, *FlipSpinEdit, *TRSpinEdit, *TDSpinEdit;
  QCheckBox *UseDcmParCheckBox;

  // Help.
  QTextEdit *HelpHintsRichEdit;

  QAction *RoiIntensityUpdateAction, *ToggleOverlayAction, *ShowMaskAsVolRendAction, *FuncWinLevelWidthAction,
      *UpdateLesionStatsAction, *RoiSourceAction, *ProcessAction;
  // One 130 x 20 strip per overlay palette, in the palette box's order.
  std::vector<QImage> PalImageList;

private:
  // The form, page by page in the order the pages stand.
  void BuildForm();
  QVBoxLayout *AddPage(QWidget *&sheet, const char *name, const QString &caption);
  void BuildDisplayPage();
  void BuildOverlayPage();
  void BuildRoiStatsPage();
  void BuildDynamicPage();
  void BuildPerfusionPage();
  void BuildLesionStatsPage();
  void BuildImageFormatPage();
  void BuildHelpPage();
  void BuildTabButtons(QVBoxLayout *rows);
  void BuildActions();
  // The widgets' values into the panel, and back, a part of the form each.
  void GatherDisplay();
  void GatherStats();
  void GatherCurves();
  void GatherPerfusion();
  void ScatterDisplay();
  void ScatterStats();
  void ScatterCurves();
  void ScatterPerfusion();
  // The handlers of the pages' controls; On(handler) runs one once the panel
  // is bound to a domain.
  std::function<void()> On(void (MCVolRendPanel::*handler)());
  void Connect();
  void ConnectDisplay();
  void ConnectStats();
  void ConnectCharts();
  void CreateBitmaps();

  std::unique_ptr<MCVolRendPanel> fPanel;
  std::unique_ptr<TwinCurveChart> fCurveChart;
  std::unique_ptr<TwinHistChart> fHistChart;
  int fShownHistGlyph = 1;
  int fShownGlyph = 1, fShownColorBar = 1;
  std::vector<std::unique_ptr<QImage>> fBitmaps;
  QTimer *fIdle = nullptr;
  QButtonGroup *fTabButtons = nullptr;
  static TMCVolRendFrame *sInstance;
};
