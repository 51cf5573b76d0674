#pragma once
// "Batch Analysis Settings": the base folder, the search for case folders,
// the case list with the run's progress and status, and one tab per
// analysis around the shared "Pre-process" tab. "Process" reads the active
// tab into the batch settings and calls the plug-in's execute entry point
// for it. The window stays above the program's windows; it belongs to the
// main window, and "Close" only hides it.

#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TBatchArithmTab;
class TBatchCoregTab;
class TBatchMoCoTab;
class TBatchNormAndMaskTab;
class TBatchResampleTab;
class TBatchPerfusionTab;
class TBatchDceAslTabs;
class TBatchT1RelaxTab;
class TBatchT2RelaxTab;
class TBatchDWITab;
class TBatchMiscTab;
class QTimer;
class TBatchRoiTab;
class TBatchDiceTab;
class VLMHostInterface;
namespace plat {
class TStringList;
}

class TBatchSettingsForm : public QWidget, public BatchSettingsView {
  Q_OBJECT
public:
  TBatchSettingsForm(QWidget *owner, BatchPluginInstance *plugin, VLMHostInterface *host);
  ~TBatchSettingsForm() override;

  // ---- BatchSettingsView
  plat::TStringList *getDirList() override { return dirList.get(); }
  plat::TStringList *getImgList() override { return imgList.get(); }
  BatchProgressBar *getProgressBar() override;
  BatchStatusLabel *getStatusLabel() override;
  void updateListIndex(int i) override;
  void showWindow() override;

  void updateAvailability();
  void hideTabsWithoutLoadedModules();
  // Hides the first tab with that caption; nothing when none has it.
  void hideTab(const std::string &caption);
  bool isTabShown(const std::string &caption) const;
  QWidget *tabByCaption(const std::string &caption) const;
  std::string activeTabCaption() const;
  void setActiveTab(const std::string &caption);
  void scanForImageDirs(const std::string &name);
  // The folder search with its own choice of case folders among the listed
  // ones (the root's full path and the listing given).
  using CaseMatcher = std::function<std::vector<std::string>(const std::string &root,
                                                             const std::vector<std::string> &listed)>;
  void scanForCaseDirs(const CaseMatcher &match);
  BatchPluginInstance *getPlugin() const { return plugin; }
  // True when the search found case folders; else shows "No image directories detected".
  bool haveCaseFolders();
  VLMHostInterface *getHost() const { return host; }

  void initPreProcessOptions();
  void setPreProcessAttrib();
  batchrules::PreProcessValues preProcessValues() const;
  void initImgConvOptions();
  void setImgConvAttrib();
  batchrules::ImgConvValues imgConvValues() const;
  void initImgConv();
  // The "Perfusion analysis" tab (TBatchPerfusionTab).
  TBatchPerfusionTab *perfusionTab() const { return perfTab.get(); }
  // The relaxometry and diffusion tabs (TBatchRelaxTabs).
  TBatchT1RelaxTab *t1RelaxTab() const { return t1Tab.get(); }
  TBatchT2RelaxTab *t2RelaxTab() const { return t2Tab.get(); }
  TBatchDWITab *dwiTab() const { return dwiTabPage.get(); }
  // The "Downsampling" and "Normalize and Mask" tabs (TBatchArithmTabs).
  TBatchArithmTab *arithmTab() const { return arithmTabPage.get(); }
  TBatchNormAndMaskTab *normAndMaskTab() const { return normTabPage.get(); }
  // The "ROI analysis" and "Dice Coefficient" tabs (TBatchRoiTabs).
  TBatchRoiTab *roiTab() const { return roiTabPage.get(); }
  TBatchDiceTab *diceTab() const { return diceTabPage.get(); }
  void initPerfOptions();
  bool setPerfAttrib();
  void initPerfAnalysis();
  void savePerfConfig();
  BatchPluginInstance *batchPlugin() const { return plugin; }

  // Leaving a tab that shows the case list: no case folders, the base folder
  // current, the list box empty.
  void MaskTabSheetHide();
  void SearchForCBVfilesButtonClick();
  void ChangeDirButtonClick();
  void OKBtnClick();
  void SaveBitBtnClick();
  void CloseBitBtnClick();
  void TempSmoothLMDTrackBarChange();
  void ImgConvIPTypeComboChange();

  // Frame.
  QLabel *Label1, *Label6, *StatusLabel, *Label66;
  QLineEdit *BaseDirEdit;
  QString startFolder; // the program's folder when the window opened
  QPushButton *ChangeDirButton, *SearchForCBVfilesButton, *HelpButton, *CloseBitBtn, *OKBtn, *SaveBitBtn;
  QListWidget *ListBox1;
  QProgressBar *ProgressBar1;
  QCheckBox *IncludeSubdirCheckBox, *IncludePartialMatchCheckBox, *MinimizeWinCheckBox;
  QTabWidget *MainPageControl;
  // The tabs, on two rows below the pages.
  QButtonGroup *tabButtons;
  QAction *HelpAction;

  // Pre-process tab.
  QCheckBox *SSmoothCheckBox, *TSmoothCheckBox, *UseLowNoiseCutoffCheckBox, *NoiseSeedGrowCheckBox,
      *RemoveSpikesCheckBox, *SortFilesCheckBox, *SortDcmCheckBox, *SaveImageQACheckBox;
  QRadioButton *NNRadioButton, *GaussRadioButton, *is2DGaussButton, *is3DGaussButton,
      *SetOutlToZeroRadioButton, *SetOutlToMaxRadioButton, *UseStdWinSortRadioButton,
      *UseCustomSortRadioButton, *InstNoSortRadioButton, *ImgTimeSortRadioButton;
  QDoubleSpinBox *XKernelSpinEdit, *YKernelSpinEdit, *ZKernelSpinEdit, *NoiseLowCutoffLMDExtSpinEdit,
      *OutlCutofftSpinEdit;
  QSlider *TempSmoothLMDTrackBar;
  QLineEdit *FileSortDelimEdit;

  // Image conversion tab.
  QLineEdit *ImgConvIPSubDirEdit, *ImgConvExtEdit, *ImgConvOPSubDirEdit, *ImgConvFilePrefixEdit,
      *ImConvPIDEdit, *PDoBEdit, *ImConvAccNoEdit, *SerDescrEdit, *ImConvPNameEdit;
  QComboBox *ImgConvIPTypeCombo, *ImgConvOPImgTypeCombo, *ModalityComboBox, *PaletteComboBox;
  QCheckBox *AddRunnNoCheckBox, *ShowDcmColorbarCheckBox;
  QSpinBox *WinMinSpinEdit;

  // The input folder fields of the other tabs, which their searches read.
  QLineEdit *PerfDirNameEdit, *MoCoIPDirEdit, *DCEDirNameEdit, *ASLDirNameEdit, *rlxIpBaseDirEdit,
      *rlxT2IpBaseDirEdit, *dwiIpBaseDirEdit, *arithmIpBaseDirEdit, *nrmIpDirEdit, *resampleIPSubDirEdit,
      *MiscIpDirEdit;

  // The Coregistration, Motion correction and Resample to ref tabs.
  TBatchCoregTab *coregTab = nullptr;
  TBatchMoCoTab *mocoTab = nullptr;
  TBatchResampleTab *resampleTab = nullptr;
  // The FS-segmentation tab.
  TBatchMiscTab *miscTab = nullptr;

  // The enabling rules of every tab, applied whenever the application is idle.
  QAction *UpdateAction;
  void UpdateActionUpdate();

  int getDirectoriesScanned() const { return foldersVisited; }
  TBatchDceAslTabs *dceAslTabs() const { return dceAsl; }

private:
  class ProgressAdapter;
  class StatusAdapter;

  QWidget *addTab(const char *name, const char *caption);
  void buildFrame();
  void buildPreProcessTab(QWidget *page);
  void buildImgConvTab(QWidget *page);
  void buildOtherTabs();
  // The input folder field of a tab, or null for a tab without one.
  QLineEdit *inputFolderEdit(const std::string &caption) const;

  std::unique_ptr<plat::TStringList> dirList, imgList;
  BatchPluginInstance *plugin;
  VLMHostInterface *host;
  int foldersVisited = 0;
  bool placed = false; // sized and placed at the first show
  QTimer *updateTimer = nullptr;
  TBatchDceAslTabs *dceAsl = nullptr; // owned by the window
  std::unique_ptr<ProgressAdapter> progressAdapter;
  std::unique_ptr<StatusAdapter> statusAdapter;
  std::unique_ptr<TBatchPerfusionTab> perfTab;
  std::unique_ptr<TBatchT1RelaxTab> t1Tab;
  std::unique_ptr<TBatchT2RelaxTab> t2Tab;
  std::unique_ptr<TBatchDWITab> dwiTabPage;
  std::unique_ptr<TBatchArithmTab> arithmTabPage;
  std::unique_ptr<TBatchNormAndMaskTab> normTabPage;
  std::unique_ptr<TBatchRoiTab> roiTabPage;
  std::unique_ptr<TBatchDiceTab> diceTabPage;
};

// Installs (or with false removes) the window as the plug-in's settings
// window, and the run's screen: the main window's state and the key
// presses noted during a run.
void InstallBatchSettingsWindow(bool install);
