#pragma once
// The window of a resting-state analysis: the preprocessing options, the
// seed course, a preview of the current slice's correlation with the seed
// (grey, or positive and negative overlays on the anatomy), the motion
// graphs and the Process button. It watches the analysis and both of its
// series; closing it ends the analysis, and either series closing closes it.

#include "pixstore/Palette.h"
#include "plugins/netmap/RestingStatePluginInstance.h"
#include "plugins/netmap/RestingStateWinRules.h"
#include "utilities/Observable.h"

#include <QImage>
#include <QWidget>

#include <vector>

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
class QVBoxLayout;
class RestingStateDomain;
class RoiChart;
class RoiChartSeries;
class TRestingStateAttrib;
class WinDomainInterface;

class TRestingStateWin : public QWidget, public Observer, public RestingStateWindowInterface {
  Q_OBJECT
public:
  explicit TRestingStateWin(QWidget *owner);
  ~TRestingStateWin() override;

  void showWindow() override;
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  void updateRoiCurve();
  void updateCurve(const std::vector<double> &values, int count);
  void UpdateCorrelationPreview();
  void NoiseChanges();
  // Information boxes for every rule that fails.
  bool ValidParameters();
  bool parametersChanged();
  RestingStateControls Controls() const;

  // Handlers as the controls call them; a null sender is a call from code.
  void RedoPreProcessingButtonClick(QObject *sender);
  void GoButtonClick();
  void ShowMoCoResultsButtonClick();
  void CorrIntervalTrackBarChange();
  void PosThresholdEditExit();
  void NegThresholdEditExit();
  void ExcludeStartSpinEditChange();
  void ExcludeEndSpinEditChange();
  void ApplyNosieThresholdCheckBoxClick();
  void AutoDetectNoiseCheckBoxClick();

  // The last preview drawn, before it is stretched onto the panel.
  const QImage &PreviewImage() const { return preview; }
  bool SeedValid() const { return seedValid; }
  const std::vector<double> &Seed() const { return seed; }

  QTabWidget *SettingPageControl = nullptr;
  QWidget *SeedBasedTabSheet = nullptr;
  QWidget *ICAsheet = nullptr;
  RoiChart *SeedChart = nullptr;
  RoiChartSeries *SeedSeries = nullptr;
  QLabel *CorrelationImage = nullptr;
  QScrollBar *CorrelationScrollBar = nullptr;
  QLabel *PreProcessingStatusLabel = nullptr;
  QLabel *SliceCountLabel = nullptr;
  QLabel *DynCountLabel = nullptr;
  QCheckBox *PosCorrCheckBox = nullptr;
  QCheckBox *NegCorrCheckBox = nullptr;
  QSlider *PosThresholdBar = nullptr;
  QSlider *NegThresholdBar = nullptr;
  QDoubleSpinBox *PosThresholdEdit = nullptr;
  QDoubleSpinBox *NegThresholdEdit = nullptr;
  QWidget *MoCoPanel = nullptr;
  RoiChart *MoCoChart = nullptr;
  QComboBox *MoCoGraphChoiceCombo = nullptr;
  QPushButton *CloseMoCoPanelButton = nullptr;
  QGroupBox *PreProcessGroupBox = nullptr;
  QDoubleSpinBox *TRmaskEdit = nullptr;
  QCheckBox *MoCoCheckBox = nullptr;
  QPushButton *ShowMoCoResultsButton = nullptr;
  QCheckBox *ApplyNosieThresholdCheckBox = nullptr;
  QCheckBox *AutoDetectNoiseCheckBox = nullptr;
  QLabel *NoiseLevelLabel = nullptr;
  QSlider *NoiseTrackBar = nullptr;
  QCheckBox *GaussianSmoothingCheckBox = nullptr;
  QRadioButton *Smooth2Dbutton = nullptr;
  QRadioButton *Smooth3Dbutton = nullptr;
  QDoubleSpinBox *FWHMXedit = nullptr;
  QDoubleSpinBox *FWHMYedit = nullptr;
  QDoubleSpinBox *FWHMZedit = nullptr;
  QCheckBox *BandPassFilteringCheckBox = nullptr;
  QDoubleSpinBox *BandLowEdit = nullptr;
  QDoubleSpinBox *BandHighEdit = nullptr;
  QSpinBox *ExcludeStartSpinEdit = nullptr;
  QSpinBox *ExcludeEndSpinEdit = nullptr;
  QPushButton *RedoPreProcessingButton = nullptr;
  QPushButton *ProcessButton = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildForm();
  // The parts BuildForm puts together: the seed page, then the column beside the pages.
  void BuildSeedPage();
  QVBoxLayout *BuildPreprocessingColumn();
  void Init();
  void Place();
  void FormClose();
  void Attach(WinDomainInterface *domain);
  void Detach(WinDomainInterface *&domain);
  void ShowPreview();
  void FillGrey();

  RestingStateDomain *analysis = nullptr;
  WinDomainInterface *source = nullptr;
  WinDomainInterface *preprocessed = nullptr;
  TRestingStateAttrib *settings = nullptr;
  std::vector<double> seed;
  bool seedValid = false;
  bool closed = false;
  int columns = 0, rows = 0, dynamics = 0;
  PaletteEntries hot, blue;
  QImage preview;
};

// The resting-state plug-in opens this window; installed while the module is loaded.
void InstallRestingStateWindow(bool on);
