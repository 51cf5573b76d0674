#pragma once
// The DCE analysis window "DCE Image Analysis Module" on the dynamic series of
// an image window: the chart of the mean or region curve, the input
// functions and the model fit with the two range lines above, the analysis
// settings below, and Process, which has the plug-in make the maps. Its
// rules live in DCEFormCore; this class wires them to the widgets.
//
// One window per image-window domain (cookie "DCEWin"); it observes that
// domain and the converted series' domain. Main thread only.

#include "plugins/ktransmap/DCEAnalysisWindow.h"
#include "plugins/ktransmap/DCEFormCore.h"
#include "utilities/Observable.h"
#include "utilities/geometry/TPointList.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class DCEPluginInstance;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class RoiChart;
class TAIFDispForm;
class TPaletteBitmap;

class TDCEForm : public QWidget, public DCEAnalysisWindow, public Observer, public DCEFormCore {
  Q_OBJECT
public:
  TDCEForm(QWidget *owner, ImageList *images, WinDomainInterface *domain, DCEPluginInstance *plugin);
  ~TDCEForm() override;

  // ---- DCEAnalysisWindow
  AIFAttrib *getAIFAttrib() override { return fAIFAttrib.get(); }
  TFloatPtrList *getXvalues() override { return DCEFormCore::getXvalues(); }
  void setMinimised(bool minimised) override;
  void setArithmDomain(WinDomainInterface *domain) override;
  bool isSignalConversionOn() override { return fSIConversion; }
  void updateMeanSICurve(bool check) override;
  TPointList *GetAIFPixels() override;
  void UpdateImageParameters(TRect *zoomRect, int displayedImageSize) override;
  void showOnMainPage() override;
  void closeWindow() override { close(); }

  // ---- Observer
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // ---- Seams: the converted series and the map run (the plug-in by default).
  static std::function<void(DCEPluginInstance *, WinDomainInterface *)> &SeriesBuilder();
  static std::function<void(DCEPluginInstance *, WinDomainInterface *)> &MapsRunner();
  // The file dialogs; empty: cancelled.
  static std::function<QString(QWidget *, bool save, const QString &name)> &FileChooser();

  // ---- Handlers
  void UpdateActionUpdate();
  void ProcessBitBtnClick();
  void CloseBitBtnClick();
  void Axisoptions1Click();
  void AnalysisOptionsSpeedButtonClick();
  void AutoDetectNoiseLevelCheckBoxClick();
  void ShowNoiseLevelCheckBoxClick();
  void SetNoiseLevelTrackBarChange();
  void SetNoiseLevelTrackBarTrack();
  void fTempSmoothCheckBoxClick();
  void TempSmoothLMDTrackBarTrack();
  void UpdateTmpSmoothFact(bool smooth);
  // Chart and ranges
  void AIFChartMouseDown(Qt::MouseButton button, QPoint pos);
  void AIFChartMouseMove(QPoint pos);
  void AIFChartMouseUp();
  void AIFChartClickSeries(int series, int point, Qt::KeyboardModifiers modifiers, QPoint pos);
  void PreBolusRangeButtonClick();
  void MaxRangeButtonClick();
  void WashInRangeButtonClick();
  void PreBolusMinEditChange();
  void PreBolusMaxEditChange();
  void MaxRangeEditChange();
  void WashInMinEditChange();
  void WashInMaxEditChange();
  void AutoDetectBaselineRangeCheckBoxClick();
  void setupRangeLines();
  void UpdateChartXaxis();
  void updateRoiCurve();
  // AIF and VOF
  void PopAIFRadioButtonClick();
  void AutoAIFButtonClick();
  void CurrentRoiButtonClick();
  void UpdateAIFButtonClick();
  void UpdateVOFSpeedButtonClick();
  void usePVCCheckBoxClick();
  void ClearAIFButtonClick();
  void ShowAifPixelsButtonClick();
  void ShowAIFroiCheckBoxClick();
  void AifWinClose();
  void CopyAIFActionExecute();
  void SaveAIFActionExecute();
  void SaveVOFClick();
  void CopyAIFClick();
  void LoadAIF1Click();
  void PasteAIFClick();
  void doAutoDetectAIF();
  void drawPopulationAIF(bool draw);
  // Acquisition and T1
  void SIConvComboBoxChange();
  void UpdateValuesButtonClick();
  void ResetTEandDelTBitBtnClick();
  void EditTempResBitBtnClick();
  void BaselineT1EditExit();
  void T1FixedButtonClick();
  void T1BaselineImageDragDrop();
  void doMotionCorrection();
  void SetT1BaselineThumbnail(WinDomainInterface *t1, QLabel *image);
  void SetT1BaselineAsNonVisibleOverlay(WinDomainInterface *t1);
  // The thumbnail of an image (8-bit, the palette's colours).
  static QImage T1Thumbnail(nImage *image, const TPaletteBitmap *palette);
  // ROI fit
  void EnableROIFitCheckBoxClick();
  void updateCurveFit();
  void CopyFitBitBtnClick();

  DCEFormChoices Choices() const;

  // ---- Widgets
  RoiChart *AIFChart;
  QLabel *CoordLabel;
  QTabWidget *PageControl1;
  QWidget *GeneralTabSheet, *AnalysisTabSheet, *TabSheet1, *AIFTabSheet, *ROITabSheet;
  QMenuBar *MainMenu1;
  QAction *SaveAIF2, *SaveVOF, *LoadAIF1, *Exit1, *CopyAIF1, *CopyFigure1, *CopyAIF, *PasteAIF, *Axisoptions1,
      *Perfusionhelp1;
  QToolButton *PreBolusRangeButton, *MaxRangeButton, *WashInRangeButton;
  QGroupBox *PreBolusRangeGrpBox, *MaxRangeGrpBox, *WashInRangeGroupBox;
  QLabel *MinLabel, *MaxLabel, *Label1, *Label2;
  QSpinBox *PreBolusMinEdit, *PreBolusMaxEdit, *MaxRangeEdit, *WashInMinEdit, *WashInMaxEdit;
  QCheckBox *AutoDetectBaselineRangeCheckBox, *AutoDetectWashInRangeCheckBox;
  QCheckBox *K12CheckBox, *K21CheckBox, *VpCheckBox, *VeCheckBox, *BFCheckBox, *BATCheckBox, *pTTPCheckBox,
      *PeakCheckBox, *AUCCheckBox, *WashInCheckBox, *WashOutCheckBox;
  QRadioButton *CurrentSliceRadioButton, *AllSlicesRadioButton;
  QCheckBox *ShowNoiseLevelCheckBox, *AutoDetectNoiseLevelCheckBox, *fSpatSmoothCheckBox,
      *fTempSmoothCheckBox;
  QLabel *NoiseLevelLabel, *LPfilterText;
  QSlider *SetNoiseLevelTrackBar, *TempSmoothLMDTrackBar;
  QDoubleSpinBox *GaussSmoothSpinEdit;
  QPushButton *MotionCorrectBtn;
  QComboBox *SIConvComboBox;
  QRadioButton *T1FixedButton, *T1RelImgButton;
  QSpinBox *BaselineT1Edit;
  QLabel *T1BaselineImagePanel, *T1BaselineImage;
  QLineEdit *TRMaskEdit, *FlipMaskEdit, *TDMaskEdit, *TEMaskEdit, *TempResMaskEdit;
  QPushButton *UpdateValuesButton, *ResetTEandDelTBitBtn, *EditTempResBitBtn;
  QPushButton *ClearAIFButton, *ShowAifPixelsButton, *UpdateAIFSpeedButton, *UpdateVOFSpeedButton;
  QGroupBox *SetAIFGroupBox, *AutoAIFGroupBox, *PVCGroupBox;
  QRadioButton *PopAIFRadioButton, *AutoAIFButton, *CurrentRoiButton;
  QLabel *AIFfromFileLabel;
  QSpinBox *AIFPixelsSpinEdit;
  QCheckBox *ShowAIFRoiCheckBox, *usePVCCheckBox;
  QLineEdit *PVFMaskEdit;
  QCheckBox *EnableROIFitCheckBox;
  QPlainTextEdit *DataModInfo;
  QPushButton *CopyFitBitBtn, *CloseBitBtn, *AnalysisOptionsSpeedButton, *ProcessBitBtn;

  // ---- Window state beyond the core
  WinDomainInterface *fDomain;
  WinDomainInterface *fArithmDomain = nullptr;
  DCEPluginInstance *fPlugin;
  ImageList *fConvImages = nullptr;
  int fNoiseRangeMax = 0;
  bool fPreBolusMode = false, fMaxRangeMode = false, fWashInMode = false;
  float fLeftLinePos = 0, fRightLinePos = 0;
  bool fDragging = false;
  int fDraggedLine = -1;
  float fLeftBound = 0, fRightBound = 0, fYMin = 0, fYMax = 0;
  bool fPreBolusChanged = false;
  bool fInitialised = false, fSyncBaseline = true, fZoomSyncBusy = false;
  TRect *fZoomRect = nullptr;
  float fPixelScale = 1.0f, fZoomFactor = 1.0f;
  bool fT1ImagesSet = false, fWaitingForT1Coreg = false;
  TAIFDispForm *fAIFWin = nullptr;

protected:
  void seriesChanged(int s) override;
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  // Drops of image windows on the T1 panel.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // BuildControls calls the builders below in their order, which is the order
  // the widgets are made in and so the window's tab order.
  void BuildControls();
  void BuildMenu(QVBoxLayout *top);
  void BuildChart(QVBoxLayout *top);
  void BuildMainPage();
  void BuildPreprocessPage();
  void BuildParametersPage();
  void BuildAIFPage();
  void BuildROIPage();
  void BuildBottomPanel(QVBoxLayout *top);
  void ConnectControls();
  void CreateBitmaps();
  void setNoiseRange(bool autoDetect);
  void setActive(int s, bool on);
  void drawSeries(int s);
  void setZooming(bool on);
  void RebuildSeries();
  void ShowBySlice(WinDomainInterface *d);
  void FinishT1(WinDomainInterface *t1);
  void UpdateTE();
  void UpdateTR();
  void UpdateTD();
  void UpdateFA();
  void ShowAcquisition();
  bool detached = false;
  std::unique_ptr<TPointList> fPixelList;
  QTimer *idle;
};

// Installs the window maker of the plug-in (action 0 opens a TDCEForm); an
// empty call removes it.
void InstallDCEWindowMaker();
void RemoveDCEWindowMaker();
