#pragma once
// The BOLD window: one per image window, it lists the paradigm designs,
// loads one, starts the processing run with the chosen steps and shows the
// contrasts with their statistical maps and thresholds, the design, motion
// and frequency graphs and the processing settings. Closing hides it; the
// registry deletes the windows of closed image windows when the next one is
// made. Main thread only. Questions and messages go through the message
// sink; the design editor and the import file choice through hooks the
// tests answer.

#include "plugins/actmap/CBOLDProcess.h"
#include "utilities/Observable.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BOLDPluginInstance;
class BOLDToggleGraphics;
class BoldResponseFunction;
class CBOLDDesign;
class CBOLDPreprocessing;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class RoiChart;
class TBoldHrfForm;
class TEditDesignForm;
class WinDomainInterface;
namespace pugi {
class xml_document;
}

// Two arrow buttons beside a field.
class TBoldArrows : public QWidget {
  Q_OBJECT
public:
  explicit TBoldArrows(QWidget *parent);
  QPushButton *Up, *Down;
  std::function<void(bool up)> OnClick;
};

class TBoldForm : public QDialog, public Observer {
  Q_OBJECT
public:
  using WindowList = CBOLDProcess::WindowList;

  // ---- Registry, one window per window domain
  static TBoldForm *CreateInstance(QWidget *owner, WinDomainInterface *domain);
  static TBoldForm *GetInstance(WinDomainInterface *domain);
  static bool IsInitialized(WinDomainInterface *domain);
  static std::vector<TBoldForm *> GetInstances();
  static void ClearInstances();
  static void DeleteInstance(WinDomainInterface *domain);

  // The design editor run modally (answers 1 OK, 2 Cancel) and the file an
  // import takes (empty: none chosen); tests replace them.
  static std::function<int(TEditDesignForm &)> &RunEditor();
  static std::function<std::string()> &ChooseImportFile();

  TBoldForm(QWidget *owner, WinDomainInterface *domain);
  ~TBoldForm() override;

  void SetPlugin(BOLDPluginInstance *plugin) { fPlugin = plugin; }
  WinDomainInterface *GetBoldDomain() const { return fBoldDomain; }
  CBOLDDesign *GetDesign() const { return fDesign.get(); }
  CBOLDProcess *GetProcess() const { return fProcess.get(); }
  CBOLDPreprocessing *GetPreprocessing() const { return fPreprocessing.get(); }
  const std::string &GetDesignName() const { return fDesignName; }
  bool StatisticsShown() const { return fStatShown; }
  WinDomainInterface *GetStructuralDomain() const { return fStructural; }
  int GetOverlayOffset() const { return fOverlayOffset; }
  const std::vector<BOLDToggleGraphics *> &ToggleGraphics() const { return fToggles; }

  void ShowAsSettings();
  void InitiateProcessing();
  std::vector<std::string> GetDesignList() const;
  bool LoadDesign(const std::string &name);
  bool LoadSelectedDesign();
  bool ReloadDesign() { return LoadDesign(fDesignName); }
  void DeleteDesignFile(const std::string &name);
  bool CreateDesign();
  bool EditSelectedDesign();

  // ---- Contrasts, maps and thresholds
  void SetThreshold(double t);
  void UpdatePValue(double t);
  void UpdateTValue(double p);
  void UpdateTMaps(double t);
  void UpdateOverlayThresholds(double t);
  // Moves the track bar to t in this window's own scale (its largest t),
  // without acting on the move; nothing while no statistics are shown.
  void SetTrackFromT(double t);
  // A T set for this window's maps from elsewhere (the BOLD page): the
  // field, the bar, the P, the map windows and the overlays follow, at most
  // at its largest t (HeldT).
  void ApplyThreshold(double t);
  // The T this window holds of a T set from elsewhere: at most its largest.
  double HeldT(double t);
  void InverseBetaFunction(double p, double &t);
  double GetTMax();
  WindowList *GetStatWinList() const;
  int GetCurrentContrastOverlayIndex() const;
  void SetCurrentContrast(int i);
  void SetThresholdAll(bool on);
  // `warn`: say when the window is not co-registered to the BOLD series.
  // A structural that holds this window's maps already keeps them as laid.
  void SetStructuralDomain(WinDomainInterface *domain, bool warn = true);
  void DisplayOverlays();
  // Whether the BOLD page lists this window's maps: its series is open and
  // its model estimated, with statistics and at least one contrast.
  bool ListsMaps() const;
  // The overlay that shows contrast i's map in the structural, or -1.
  int MapOverlay(int i) const;
  bool MapsLaid() const { return fStructural && !fLaidMaps.empty(); }
  void ExtractThreshold(int i);
  void InitContrastGraphics();
  bool IsValidContrast(int i) const;
  void UpdateCGraphics(int i);
  void ClearAllContrasts();

  // ---- Graphs
  void DisplayDesignMatrix(bool update);
  void DisplayDesignGraphs();
  void DisplayMotionGraphs();
  void DisplayDesignInFreq();
  WinDomainInterface *GetDesignMatrixWin() const { return fDesignMatrixWin; }

  // ---- Event handlers (public so the tests act as the user)
  void TabLoadDesignShow(bool refill);
  void DesignListBoxClick();
  void DeleteDesignFileClick();
  void BtnNextClick();
  void BtnPreviousClick();
  void BtnEditDesignClick();
  void BtnCreateDesignClick();
  void ImportDesignButtonClick();
  void BtnHRFClick();
  void BtnProcessClick();
  void BtnClearAllClick();
  void BtnAdvancedClick();
  void ClosePanelDropDown();
  void ClosePanelGraph();
  void listContrastClick();
  void BtnEditContrastClick();
  void BtnAddContrastClick();
  void BtnDeleteContrastClick();
  void EditContrastNameChange(const std::string &typed);
  void ContrastGraphicClick(BOLDToggleGraphics *sender);
  void TValueEditExit();
  void PValueEditExit();
  void TValueTrackBarChange();
  void TValueTrackBarMouseUp();
  void CheckThresholdAllClick();
  void BtnBetaClick();
  void ListContrastDrop(WinDomainInterface *dragged);
  void MPRActionExecute();
  void MPRActionUpdate();
  // F1 and the three Help buttons: the manual's chapter of this window.
  void HelpActionExecute();
  void BtnViewDesignClick();
  void BtnViewDesignGraphsClick();
  void BtnViewMotionGraphClick();
  void BtnDesInFreqClick();
  void ComboDisplayChange();
  void PageControlAdvancedChange();
  // The processing settings page.
  void CheckStepClick(QCheckBox *box);
  void BtnEditDetailClick(int page);
  void RadioInterSeqClick();
  void RadioAscDescClick();
  void RadioOddEvenClick();
  void RadioSpatialSmoothingClick();
  void SmoothEditExit(int axis);
  void SmoothUpDownClick(int axis, bool up);
  void UpdateWavelengthOrFreq(bool setWavelength, double v);
  void fWavelengthEditExit();
  void fWavelengthUpDownClick(bool up);
  void fCutoffFreqEditExit();
  void fCutoffFreqUpDownClick(bool up);
  void fTempSmoothEditExit();
  void fTempSmoothUpDownClick(bool up);
  void CheckVoxelThresholdOnClick();
  void CheckThresholdClick();
  void fThresholdVoxelsEditExit();
  void ThresholdVoxelsUpDownClick(bool up);

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // ---- Controls
  QStackedWidget *PageControlMain;
  QListWidget *DesignListBox;
  QPushButton *BtnEditDesign, *ImportDesignButton, *BtnCreateDesign, *BtnNext, *HelpButton;
  QAction *HelpAction = nullptr;
  QLabel *LabelDesignName1, *LabelDesignName;
  QCheckBox *CheckPreproc, *CheckGLM;
  QPushButton *BtnProcess, *BtnAdvanced, *BtnResetCpy, *BtnPreviousCpy, *BtnNextCpy;
  QListWidget *listContrast;
  QLabel *RegisterStructuralText;
  QCheckBox *CheckThresholdAll;
  QLineEdit *TValueEdit, *PValueEdit;
  QSlider *TValueLMDTrackBar;
  QPushButton *BtnEditContrast, *BtnClearAll, *BtnPrevious, *MPRButton;
  // Drop-down panel: settings and contrast editing.
  QWidget *PanelDropDown;
  QStackedWidget *PageControlDropDown;
  QTabWidget *PageControlAdvanced;
  QPushButton *BtnViewDesign, *BtnViewDesignGraphs, *BtnHRF;
  QCheckBox *CheckAqTimeCorr, *CheckMotionCorr, *CheckSpatialSmoothing, *CheckHighpassFilter;
  QPushButton *BtnEditSliceTime, *BtnEditMotion, *BtnEditGaussianSmoothing, *BtnEditHighpassFilter;
  QStackedWidget *PreprocPageControl;
  QRadioButton *RadioInterleaved, *RadioSequential, *RadioAscending, *RadioDescending, *RadioOdd, *RadioEven;
  QGroupBox *RadioOddEven;
  QLabel *MotionGraphLabel;
  QPushButton *BtnViewMotionGraph;
  QRadioButton *Radio2D, *Radio3D;
  QLineEdit *fXSmoothEdit, *fYSmoothEdit, *fZSmoothEdit;
  TBoldArrows *UpDownX, *UpDownY, *UpDownZ;
  QLineEdit *fWavelengthEdit, *fCutoffFreqEdit;
  TBoldArrows *fWavelengthUpDown, *fCutoffFreqUpDown;
  QPushButton *BtnDesInFreq;
  QCheckBox *CheckVoxelThresholdOn, *CheckThreshold;
  QLabel *LabelVoxThreshold;
  QLineEdit *fThresholdVoxelsEdit;
  TBoldArrows *ThresholdVoxelsUpDown;
  QCheckBox *CheckTempSmooth;
  QLineEdit *fTempSmoothEdit;
  TBoldArrows *fTempSmoothUpDown;
  QPushButton *BtnBeta;
  QWidget *ScrollContrast;
  QLineEdit *EditContrastName;
  QPushButton *BtnAddContrast, *BtnDeleteContrast;
  // Graph panel.
  QWidget *PanelGraph;
  QStackedWidget *GraphPageControl;
  RoiChart *Chart1, *fFrequencyChart;
  QComboBox *ComboDisplay, *ComboDesignFreq;
  QCheckBox *CheckAllFreq;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  // BuildControls calls the builders below in their order, which is the order
  // the widgets are made in and so the window's tab order. The process and
  // contrasts pages return their Help buttons, which the wiring connects.
  void BuildControls();
  void BuildLoadPage();
  QPushButton *BuildProcessPage();
  QPushButton *BuildContrastsPage();
  void BuildDropDownPanel(QVBoxLayout *top);
  void BuildDesignPage();
  void BuildPreprocessingPage();
  void BuildSliceTimePage();
  void BuildMotionPage();
  void BuildGaussianPage();
  void BuildHighPassPage();
  void BuildGLMSettingsPage();
  void BuildEditContrastsPage();
  void BuildGraphPanel(QVBoxLayout *top);
  void ConnectControls(QPushButton *help2, QPushButton *help3);
  void ShowPanel(QWidget *panel, bool show);
  // Shows the graph panel on `page`, `opener` with its close glyph; when the
  // panel is open it is closed instead (false).
  bool OpenPanelGraph(int page, QPushButton *opener);
  void EnsureDesign();
  bool ModelEstimated() const;
  // The structural drops every overlay at once: the other windows whose maps
  // it held lay theirs again at their own T, and so does this one for the
  // maps it keeps when `keepOwn` holds.
  void DeleteStructuralOverlays(bool keepOwn = false);
  // While the BOLD page keeps the maps laid, a map edited away or added
  // leaves the others on the structural `was` (in the page's reference).
  bool PageKeepsMapsLaid() const;
  // Notes the colour and visibility of this window's maps on the structural,
  // which they keep while they are laid again.
  void KeepLooks() const;
  // The map window `was` no longer is the one laid: `now` takes its place
  // (null: none).
  void ForgetLaidMap(WinDomainInterface *was, WinDomainInterface *now);
  // Contrast i's map window, or null.
  WinDomainInterface *MapWindow(int i) const;
  void DetachStructural();
  // The maps, contrasts or thresholds changed: the BOLD page follows.
  void TellBoldPage();
  void TellBoldPageThreshold(bool released);
  // The noise-level marking on the BOLD series, as the settings set it.
  void ShowNoiseLevel(bool show);
  // One window may play several parts here (the BOLD series dropped on its
  // own window as the structural): it is watched once, while any part holds
  // it. Watch before a part takes the window, Unwatch after one gave it up.
  bool Holds(WinDomainInterface *window) const;
  void Watch(WinDomainInterface *window);
  void Unwatch(WinDomainInterface *window);
  void ClearProcess();
  void ClearDesignObject();
  void FillPanelFromSettings();
  void DisableStepControls(int step);
  void ProcessStatisticsAspects(unsigned long long aspects);

  WinDomainInterface *fBoldDomain;
  std::unique_ptr<BoldResponseFunction> fResponse;
  std::unique_ptr<CBOLDPreprocessing> fPreprocessing;
  std::unique_ptr<CBOLDDesign> fDesign;
  std::unique_ptr<CBOLDProcess> fProcess;
  std::unique_ptr<pugi::xml_document> fXml;
  QPointer<TBoldHrfForm> fHrfForm;
  bool fStatShown = false;
  bool fSettingsMode = false;
  bool fContrastListActive = true;
  std::string fDesignName;
  int fOverlayOffset = 0;
  std::vector<BOLDToggleGraphics *> fToggles;
  WinDomainInterface *fDesignMatrixWin = nullptr;
  WinDomainInterface *fStructural = nullptr;
  // The map windows laid on the structural, overlay offset + k for the k-th.
  std::vector<WinDomainInterface *> fLaidMaps;
  // Set while the window goes: the page no longer lists it.
  bool fGoing = false;
  // Set while every contrast is deleted: no map is laid again meanwhile.
  bool fClearing = false;
  // Set while an edited contrast's map is made anew: the maps are laid
  // again once it is there.
  bool fRemaking = false;
  BOLDPluginInstance *fPlugin = nullptr;
};
