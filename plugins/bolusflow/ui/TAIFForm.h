#pragma once
// "Perfusion Module": the perfusion window of one dynamic series. Its state
// and rules live in TAIFFormRules; this class lays out the controls, draws
// the rules' chart series and hands every user action to them.

#include "plugins/bolusflow/TAIFFormRules.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class RoiChart;
class TAIFDispForm;
class TResFuncForm;

class TAIFForm : public QWidget, public AIFFormView {
  Q_OBJECT
public:
  TAIFForm(QWidget *owner, ImageList *series, WinDomainInterface *domain, PerfusionPluginInstance *plugin,
           std::unique_ptr<AIFFormPlugin> calls = nullptr);
  ~TAIFForm() override;

  TAIFFormRules &rules() { return *model; }
  // What the plug-in's action 0 runs: the window on the series, shown.
  static AIFWindowInterface *Open(WinDomainInterface *domain, ImageList *series,
                                  PerfusionPluginInstance *plugin);
  // Chooses the file of "Save AIF" (save true) or "Load AIF"; "" cancels.
  static std::function<QString(QWidget *parent, bool save)> &FileChooser();

  // AIFFormView
  void seriesChanged(int series) override;
  void controlsChanged() override;
  void leftAxisRange(double &min, double &max) override;
  void setBottomAxis(double min, double max, double increment) override;
  std::string chooseSaveFile() override;
  std::string chooseOpenFile() override;
  void openAIFDisplay() override;
  void updateAIFDisplay() override;
  void closeAIFDisplay() override;
  void residueChanged() override;
  void runSettingsDialog() override;
  void requestClose() override;
  void minimise() override;
  void restore() override;

  // Called by the two child windows when they close.
  void AifWinClose();
  void ResFuncWinClose();

  RoiChart *AIFChart;
  QLabel *CoordLabel, *NoiseLevelLabel, *LPfilterText, *AIFfromFileLabel, *BLEditStaticText;
  QTabWidget *Tabs;
  QPushButton *PreBolusRangeButton, *MaxRangeButton;
  QSpinBox *PreBolusMinEdit, *PreBolusMaxEdit, *MaxRangeEdit, *AIFPixelsSpinEdit;
  QCheckBox *AutoDetectBaselineRangeCheckBox;
  QCheckBox *rBFCheckBox, *rBVCheckBox, *MTTCheckBox, *TTPCheckBox, *LeakageCheckBox, *ExtractCheckBox;
  QRadioButton *CurrentSliceRadioButton, *AllSlicesRadioButton;
  QCheckBox *LeakageCorrectionCheckBox, *ShowNoiseLevelCheckBox, *AutoDetectNoiseLevelCheckBox;
  QSlider *SetNoiseLevelTrackBar, *TempSmoothLMDTrackBar;
  QCheckBox *fSpatSmoothCheckBox, *fTempSmoothCheckBox;
  QDoubleSpinBox *GaussSmoothSpinEdit;
  QPushButton *MotionCorrectBtn;
  QComboBox *SIConvComboBox;
  QSpinBox *BaselineT1SpinEdit;
  QDoubleSpinBox *TRMaskEdit, *FlipMaskEdit, *TDMaskEdit, *TEMaskEdit, *TempResMaskEdit;
  QPushButton *UpdateValuesButton, *ResetTEandDelTBitBtn;
  QPushButton *ClearAIFButton, *ShowResidueButton, *ShowAifPixelsButton, *UpdateAIFSpeedButton;
  QRadioButton *AIFOffButton, *AIFOnButton;
  QWidget *AIFDeterminationGroup;
  QRadioButton *AutoAIFButton, *BlindAIFButton, *CurrentRoiButton, *PopAIFRadioButton;
  QCheckBox *ShowAIFRoiCheckBox;
  QPushButton *CloseBitBtn, *AnalysisOptionsSpeedButton, *ProcessBitBtn;
  QAction *SaveAIFAction, *LoadAIFAction, *ExitAction, *CopyAIFAction, *CopyFigureAction, *AxisOptionsAction,
      *HelpAction;
  TAIFDispForm *fAIFDisplay = nullptr;
  TResFuncForm *fResidueForm = nullptr;

public slots:
  void CopyFigure();
  void AxisOptions();
  void CloseBitBtnClick();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // Build calls the builders below in their order, which is the order the
  // widgets are made in and so the window's tab order.
  void Build();
  void BuildMenu(QVBoxLayout *box);
  void BuildChart(QVBoxLayout *box);
  void BuildMainPage();
  void BuildPreprocessPage();
  void BuildParametersPage();
  void BuildAIFPage();
  void BuildBottomPanel(QVBoxLayout *box);
  void Connect();
  void Sync();
  void ChartMouseDown(Qt::MouseButton button, QPoint pos);
  void ChartMouseMove(QPoint pos);
  void ChartMouseUp();
  void ChartSeriesClicked(int series, int point, Qt::KeyboardModifiers modifiers, QPoint pos);
  QCheckBox *LegendBox(int series) const;
  AIFFormParamEdits Edits() const;

  std::unique_ptr<TAIFFormRules> model;
  bool syncing = false;
  bool closing = false;
  bool shownOnce = false;
};

// Installs TAIFForm::Open as the plug-in's window maker (null removes it).
void InstallAIFWindowMaker(bool install);
