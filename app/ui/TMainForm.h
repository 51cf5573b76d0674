#pragma once
// The main window: a multiple-document frame whose children are the image
// windows. It sets up the process at construction (globals, settings, the
// DICOM toolkit, palettes, icons, the seams of the libraries below), creates
// the plug-in host and loads the modules when first shown, evaluates the
// command line at its first activation and tidies up when destroyed. It is
// the MainFormInterface the modules see and the frame the host reaches the
// image windows through.

#include "app/domain/DomainWindowHost.h"
#include "app/host/TPluginManagerModule.h"
#include "modloader/MainFormInterface.h"
#include "pixstore/Palette.h"
#include "platform/rtl/Classes.h"
#include "seriesdesk/ui/SeriesBrowsers.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TBaseWin;
class WinDomain;
struct TMessage;
class THelpTipManager;
class TPluginMenu;
class TSplashForm;

class TMainForm : public QMainWindow,
                  public MainFormInterface,
                  public HostFrameInterface,
                  public DomainWindowHost,
                  public SeriesBrowserOwner {
  Q_OBJECT
public:
  // The executable's version strings by key (CompanyName, FileDescription,
  // FileVersion, InternalName, LegalCopyright, LegalTradeMarks,
  // OriginalFileName, ProductName, ProductVersion, Comments).
  using VersionBlock = std::map<std::string, std::string>;
  static const VersionBlock &BuiltInVersionBlock();

  // parameters: the command line without the program's own name.
  explicit TMainForm(std::vector<std::string> parameters = {});
  ~TMainForm() override;

  // Start-up refused the database folder: the process ends at once with a
  // non-zero code, showing nothing and saving nothing.
  bool StartupRefused() const { return startupRefused; }
  // What the process ends with: 0, or non-zero after a refused start-up or
  // an unattended run that failed.
  int ExitCode() const { return exitCode; }

  // The steps of start-up.
  void getSystemInfo();
  // 95 % of the work area, a fortieth of it in from the top left.
  static QRect MainWindowGeometry(int workWidth, int workHeight);
  void getExeFileInfo(const VersionBlock &block);
  void loadUserSettings();
  void UpdateIcons();
  void definePlugins();
  void evaluateCmdLine();
  void FormShow();
  void FormActivate();
  // Shows the tool bars whose "Toolbars" items are checked.
  void ToolsClick(QObject *sender);
  // Where the modules are looked for: $VELM_PLUGIN_DIR, else "plugins"
  // beside the program's folder.
  static std::string PluginFolder();

  std::string GetCompanyName() const { return versionStrings[0]; }
  std::string GetFileDescription() const { return versionStrings[1]; }
  std::string GetFileVersion() const { return versionStrings[2]; }
  std::string GetInternalName() const { return versionStrings[3]; }
  std::string GetLegalCopyright() const { return versionStrings[4]; }
  std::string GetLegalTradeMarks() const { return versionStrings[5]; }
  std::string GetOriginalFileName() const { return versionStrings[6]; }
  std::string GetProductName() const { return versionStrings[7]; }
  std::string GetProductVersion() const { return versionStrings[8]; }
  std::string GetComments() const { return versionStrings[9]; }

  bool GetAutomation() const { return automationRun; }
  bool GetPerfusionRun() const { return perfusionRun; }
  TSplashForm *GetSplash() const;
  int SeriesEchoes() const { return echoes; }
  int SeriesSlices() const { return slices; }
  int SeriesDynamics() const { return dynamics; }

  // ---- MainFormInterface
  QWidget *getComponent() override { return this; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool noWindow,
                  LoadProgressCallback progress, void *userData, bool isDicom) override;
  void runBolusflow() override;
  void runKtransmap() override;
  void runDecayfit(bool t1) override;
  void runFieldfix() override;
  void runLesionseg() override;
  void runSpinlabel() override;
  void runDWIModule() override;

  // ---- HostFrameInterface
  MainFormInterface *getMainFormIF() override { return this; }
  WinDomainInterface *getActiveChildDomainIF() override;
  WinDomainInterface *getChildDomainIF(int index) override;
  void bringToFront(QWidget *component) override;
  void closeAllImageWindows() override;
  std::string openWindowOf(const std::function<bool(const void *)> &inModule) override;

  // The launch commands' update handlers.
  void UpdateLaunchers();
  // Every command's update handler: enabled, checked and labels from the
  // active image window and its domain; while a series loads, the commands
  // that act on one are disabled.
  void UpdateActions();
  // A first load started or the last one ended: the commands, launchers and
  // module items follow at once.
  void SeriesLoadingChanged();
  // Gives a command the picture of the shared icon list that its state asks for.
  void SetPicture(QAction *action, int image);

  // ---- Image windows and windowless domains
  // A new image window with the files loaded; true when it was kept. The
  // list is empty afterwards.
  bool CreateImageWin(plat::TStringList *files, LoadProgressCallback progress, void *userData, bool isDicom);
  void CreateImageDomain(plat::TStringList *files, LoadProgressCallback progress, void *userData,
                         bool isDicom);
  // ---- DomainWindowHost
  void CreateImageWin(WinDomain *domain) override;
  void launchMPR(WinDomain *domain) override;
  TMPRForm *getMPRWin(WinDomain *domain) override;
  // Reformat without showing the viewer.
  void runMPRReformat() override;
  void closeAll() override { closeAllImageWindows(); }
  void launchMPR(WinDomainInterface *domain);
  // The active image window, or null.
  TBaseWin *ActiveImageWin() const;
  // Makes the main window the transient owner of a window of its own.
  void KeepAboveMainWindow(QWidget *window);
  // Deletes the windows the main window owns (modules' windows among them,
  // also those only hidden when closed), menus aside.
  void DeleteOwnedWindows();
  // Window > Tile: the children side by side, at their own sizes.
  void TileSideBySide();
  int ImageWindowCount() const;

  // ---- Commands
  void fOpenClick();
  // Files dropped on the main window: a count and their names.
  void LMDFMDrop1FMDragDrop(int count, const QStringList &files);
  void PaletteComboBoxChange();
  void setPaletteCombo();
  void SetPaletteActionExecute(PaletteType type);
  // The ROI shape items: 0 ellipse to 4 scatter.
  void SetRoiShape(int shape);
  // The main window's message map.
  void Dispatch(TMessage &message) override;
  // The handlers of the browsers' messages.
  void CmDcmLoadAll();
  void CmDcmLoadSelected();
  void CmDcmLoadNotSelected();
  void CmAcrLoadAll();
  void CmAcrLoadSelected();
  void fFileOpenDcmActionExecute();
  void fFileOpenSpmActionExecute();
  QWidget *DicomBrowser() const { return dicomBrowser; }
  QWidget *NiftiBrowser() const { return niftiBrowser; }
  // The command named `name` (its object name), or null.
  QAction *Action(const char *name) const;

  QMdiArea *MdiArea;
  QMenu *PluginMenu;
  QMenu *ToolbarsMenu;
  QMenu *ROIPopupMenu;
  QComboBox *PaletteComboBox;
  QToolBar *DataToolBar;
  QToolBar *EditToolBar;
  QToolBar *MeasureToolBar;
  QToolBar *VisualToolBar;
  QToolBar *ArithmeticToolBar;
  QToolBar *AnalysisToolBar;
  QToolBar *PreProcessingToolBar;
  QAction *DataTools;
  QAction *EditTools;
  QAction *MeasureTools;
  QAction *VisualTools;
  QAction *ArithmeticTools;
  QAction *AnalyseTools;
  QAction *PreProcessTools;

  QAction *fFileOpenDcmDbAction;
  QAction *fFileOpenWizardAction;
  QAction *fFileSaveDbAction;
  QAction *fFileExitAction;
  QAction *fModulesPerfAction;
  QAction *fModulesBetAction;
  QAction *fModulesDCEAction;
  QAction *fModulesASLAction;
  QAction *fModulesRlxAction;
  QAction *fModulesB1CorrAction;
  QAction *fTumorSegmAction;
  QAction *fModulesDWIAction;
  QAction *fHelpAboutAction;
  QToolButton *fRoiShapeBtn;

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  // Keeps the palette box on the active image window's palette.
  void paintEvent(QPaintEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildForm();
  void BuildActions();
  // Runs `command` on the active image window, when there is one.
  template <class F> void OnActive(F command);
  void InstallSeams();
  void Launch(int command);
  std::pair<QToolBar *, QAction *> ToolBarPair(int i) const;
  // The tool bars' places into the settings (shown bars only).
  void StoreToolBarPlaces();
  // The form whose SeriesLoadingChanged the loads call.
  static TMainForm *&LoadingHookOwner();

  std::vector<std::string> params;
  bool firstActivation = true;
  bool shownOnce = false;
  bool automationRun = false;
  bool perfusionRun = false;
  bool startupRefused = false;
  int exitCode = 0;
  int echoes = 1;
  int slices = 1;
  int dynamics = 1;
  QPointer<TSplashForm> splash;
  std::string versionStrings[10];
  // Owner of the settings-file manager, the toolkit unit and the command line.
  std::unique_ptr<plat::TComponent> components;
  std::unique_ptr<TPluginMenu> pluginMenu;
  QTimer *idleTimer = nullptr;
  QPointer<THelpTipManager> helpTips;
  QPointer<QWidget> dicomBrowser;
  QPointer<QWidget> niftiBrowser;
  QPointer<QWidget> mprForm;
  WinDomain *mprDomain = nullptr;
  // The picture each state-dependent command shows now.
  std::map<const QAction *, int> shownPictures;
};
