/*
 * Builds and runs the program's main frame: tool bars, MDI area, start-up, module launching and
 * shutdown. The constructor builds the widgets first, then installs the callbacks of the
 * non-graphical code and loads the settings. Modules are loaded at the first show, and the command
 * line is evaluated at the first activation. A timer and the loading callback keep the commands in
 * step with the current image window and the module host. Tool bar places and states travel
 * through the shared GeneralSettings object. The destructor frees the image windows before the
 * domain registry, and that before the modules.
 */
#include "app/ui/TMainForm.h"

#include "app/domain/LinkedWindows.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/ModuleLaunchers.h"
#include "app/host/TCmdLineUnit.h"
#include "app/ui/DesktopSeriesDialogs.h"
#include "app/ui/TAboutForm.h"
#include "app/ui/TPluginMenu.h"
#include "app/ui/TSplashForm.h"
#include "app/ui/VelmoraneVersion.h"
#include "mapcalc/ArithmAttrib.h"
#include "matrixkit/TError.h"
#include "matrixkit/TLAObject.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/RoiAttrib.h"
#include "parameters/ScreenSize.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "platform/thread/Thread.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "stagechain/PipeLineController.h"
#include "tagkit/DicomIO.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/ActionFailures.h"
#include "utilities/Clipboard.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/RunFeedback.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/ScreenRunFeedback.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/THelpTipManager.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace {

// The position of a key is the index of its text in versionStrings: FileVersion is entry 2 and
// ProductVersion entry 8. Reordering the keys moves the texts.
const char *const kVersionKeys[10] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                                      "LegalCopyright", "LegalTradeMarks", "OriginalFileName", "ProductName",
                                      "ProductVersion", "Comments"};

// The desktop clipboard for the non-graphical code.
class QtClipboard : public ClipboardBackend {
public:
  bool hasText() override { return QGuiApplication::clipboard()->mimeData()->hasText(); }
  std::string getText() override { return QGuiApplication::clipboard()->text().toStdString(); }
  void setText(const std::string &text) override {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  }
};

DesktopSeriesDialogs &InstalledSeriesDialogs() {
  // A local static lives from the first call to the program's end, so its address can also tell
  // the destructor whether these dialogs are still the installed ones.
  static DesktopSeriesDialogs dialogs;
  return dialogs;
}

EIconType IconFor(TError::EIcon icon) {
  switch (icon) {
  case TError::kIconError:
    return itError;
  case TError::kIconWarning:
    return itWarning;
  default:
    return itInformation;
  }
}

std::string ExeFolder() {
  // Reads exeName, so that global must be set before the first call. Callers append a relative
  // step: for /opt/x/bin/app the result is /opt/x/bin, and the palettes are looked for in
  // /opt/x/bin/../Palette.
  return QFileInfo(QString::fromStdString(NApplicationGlobals::GetInstance()->exeName))
      .absolutePath()
      .toStdString();
}

// The picture indexes of the masked icon list, by action name.
const std::pair<const char *, int> kActionIcons[] = {{"fProcessArthmAction", 1},
                                                     {"fModulesBetAction", 6},
                                                     {"fFileExitAction", 8},
                                                     {"fProcessClpsAction", 9},
                                                     {"fEditCopyToClpbdAction", 11},
                                                     {"fEditCopyColbarAction", 11},
                                                     {"fMeasureLinePrflCopyAction", 11},
                                                     {"fMeasureRoiCpAction", 11},
                                                     {"fMeasureRoiCurveAction", 13},
                                                     {"fEditDeleteAction", 19},
                                                     {"fFileOpenDcmDbAction", 20},
                                                     {"fMeasureDistAction", 21},
                                                     {"fEditDuplicateAction", 23},
                                                     {"fModifyPixelEditorAction", 24},
                                                     {"fRoiShapeBtn", 25},
                                                     {"fModifyImgSizeAction", 26},
                                                     {"fProcessGsSmoothAction", 30},
                                                     {"fHelpManualAction", 32},
                                                     {"fMeasureRoiHistAction", 33},
                                                     {"fViewInfoAction", 35},
                                                     {"fModifyLevelWidthAction", 39},
                                                     {"fMeasureLnPrflAction", 40},
                                                     {"fViewMovieAction", 44},
                                                     {"fProcessMprAction", 45},
                                                     {"fFileOpenAction", 48},
                                                     {"fFileOpenDcmAction", 50},
                                                     {"fFileOpenSpmAction", 51},
                                                     {"fMeasureRoiLdBfrAction", 52},
                                                     {"fMeasureRoiLdAction", 52},
                                                     {"fOptionsGnrlAction", 53},
                                                     {"fModifyPanAction", 54},
                                                     {"fMeasureLinePrfPasteAction", 55},
                                                     {"fMeasureRoiPstAction", 55},
                                                     {"fModulesPerfAction", 56},
                                                     {"fFileSaveAction", 62},
                                                     {"fMeasureRoiSvBfrAction", 62},
                                                     {"fMeasureRoiSvAction", 62},
                                                     {"fModifySmoothAction", 65},
                                                     {"fProcessSbtrAction", 67},
                                                     {"fMeasureRoiToBfrAction", 68},
                                                     {"fFileOpenWizardAction", 69},
                                                     {"fModifyZoomAction", 71}};

} // namespace

const TMainForm::VersionBlock &TMainForm::BuiltInVersionBlock() {
  // LegalTradeMarks and Comments have no entry here, so getExeFileInfo leaves those two texts
  // empty.
  static const VersionBlock block = {{"CompanyName", VELMORANE_COMPANY_NAME},
                                     {"FileDescription", VELMORANE_FILE_DESCRIPTION},
                                     {"FileVersion", VELMORANE_VERSION},
                                     {"InternalName", "velmorane"},
                                     {"LegalCopyright", VELMORANE_LEGAL_COPYRIGHT},
                                     {"OriginalFileName", "velmorane"},
                                     {"ProductName", "Velmorane"},
                                     {"ProductVersion", VELMORANE_VERSION}};
  return block;
}

// ---- Construction

TMainForm::TMainForm(std::vector<std::string> parameters)
    : QMainWindow(nullptr), params(std::move(parameters)), components(std::make_unique<plat::TComponent>()) {
  setObjectName("MainForm");
  // Has to come first: loadUserSettings sets the check marks of the tool bar items and the palette
  // code below fills the combo box, and these widgets are made here.
  BuildForm();

  NApplicationGlobals &globals = *NApplicationGlobals::GetInstance();
  // ExeFolder depends on this name, so it is set before the palette, icon and plugin folders are
  // worked out.
  globals.exeName = QCoreApplication::applicationFilePath().toStdString();
  globals.mainForm = this;
  globals.screen = QGuiApplication::primaryScreen();
  globals.application = qobject_cast<QApplication *>(QCoreApplication::instance());
  // Number texts everywhere use "." as decimal separator; the C library must
  // agree whatever locale the desktop has.
  setlocale(LC_NUMERIC, "C");

  // Both switches are read before anything visible happens: perfusionRun decides in InstallSeams
  // where messages go, and either switch suppresses the splash window.
  automationRun = TCmdLineUnit::FindCmdLineSwitch(params, "AUTOMATION");
  perfusionRun = TCmdLineUnit::FindCmdLineSwitch(params, "perf");
  InstallSeams();
  getSystemInfo();
  getExeFileInfo(BuiltInVersionBlock());
  setWindowTitle(QString::fromStdString("Velmorane v" + GetProductVersion()));
  if (!automationRun && !perfusionRun) {
    splash = new TSplashForm(this);
    splash->SetStatusText("Initializing...");
  }
  setupFileHandlers();
  loadUserSettings();
  // A refused start ends here, without timer, loading hook or domain window host. The destructor
  // tests the same flag and then saves no settings.
  if (startupRefused)
    return;

  TPaletteManager &palettes = *TPaletteManager::GetInstance();
  palettes.SetPaletteDirectory(ExeFolder() + "/../Palette");
  const int n = GeneralSettings::GetInstance()->paletteColors;
  palettes.UpdateDefaultUnderlayPalette(0, n + 1);
  palettes.UpdateDefaultOverlayPalette(0, n);
  // Replaces the names BuildForm put in with those of the palette manager, whose type-to-index
  // conversion supplies the index selected below.
  PaletteComboBox->clear();
  for (const std::string &name : palettes.GetUnderlayPaletteStrings()->Lines())
    PaletteComboBox->addItem(QString::fromStdString(name));
  PaletteComboBox->setCurrentIndex(
      TPaletteManager::UnderlayPaletteTypeToIndex(palettes.GetDefaultUnderlayPaletteType()));

  // The folder must be known before UpdateIcons loads the pictures from it.
  TIconManager::GetInstance()->SetImageDirectory(QString::fromStdString(ExeFolder() + "/../Images/Icons"));
  UpdateIcons();

  idleTimer = new QTimer(this);
  // Polling catches changes that are not announced here, such as another image window becoming
  // current. A command may therefore lag behind by up to a quarter of a second.
  idleTimer->setInterval(250);
  connect(idleTimer, &QTimer::timeout, this, &TMainForm::UpdateLaunchers);
  connect(idleTimer, &QTimer::timeout, this, &TMainForm::UpdateActions);
  idleTimer->start();
  // A load lets events through for ESC: the commands that act on a series
  // wait from its first moment to its end, not for the next idle update.
  LoadingHookOwner() = this;
  // With an automatic connection the update runs at once when the change is announced on the
  // form's own thread and is queued to that thread otherwise, so a worker does not touch widgets.
  // Since the form is the context object, a queued call is dropped when the form is destroyed.
  CurrentImageWinLoaders::onLoadingChanged() = [this] {
    QMetaObject::invokeMethod(
        this, [this] { SeriesLoadingChanged(); }, Qt::AutoConnection);
  };
  setDomainWindowHost(this);
  // The window domain's file-manager questions get their real dialogs.
  if (!perfusionRun)
    setSeriesDialogs(&InstalledSeriesDialogs());
  // The first timer tick is still 250 ms away; these two calls give the commands their proper
  // state right now.
  UpdateLaunchers();
  UpdateActions();
}

// Creates the actions before the bars that take them, and calls BuildActions once menus, bars and
// the ROI popup exist. The object names are more than labels: UpdateIcons finds the actions by
// them, so a renamed action loses its icon unless kActionIcons is changed too.
void TMainForm::BuildForm() {
  MdiArea = new QMdiArea(this);
  MdiArea->setObjectName("MdiArea");
  setCentralWidget(MdiArea);
  statusBar()->setObjectName("StatusLine");

  // Makes one action owned by the form. An empty hint leaves the status tip empty and turns the
  // caption into the tool tip; without keys there is no shortcut.
  auto action = [this](const char *name, const char *caption, const char *hint = "",
                       const QKeySequence &keys = {}) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setStatusTip(hint);
    a->setToolTip(*hint ? hint : caption);
    a->setShortcut(keys);
    addAction(a); // shortcuts work without a menu item too
    return a;
  };
  fFileOpenDcmDbAction = action("fFileOpenDcmDbAction", "Open D&ICOM Server...",
                                "Access default  DICOM server", QKeySequence("Ctrl+Alt+D"));
  fFileOpenWizardAction =
      action("fFileOpenWizardAction", "Open BOLD/DTI Wizard...",
             "Load and analyze BOLD and/or DTI data using a Wizard", QKeySequence("Ctrl+B"));
  fFileSaveDbAction = action("fFileSaveDbAction", "Save to data&base", "Save image series to DICOM database");
  fFileExitAction = action("fFileExitAction", "&Exit", "Exit the program", QKeySequence("Ctrl+X"));
  fModulesPerfAction = action("fModulesPerfAction", "batch Perfusion analysis", "Create perfusion maps ",
                              QKeySequence("Ctrl+P"));
  fModulesBetAction = action("fModulesBetAction", "Brain extraction", "Segment out brain tissue");
  fModulesDCEAction = action("fModulesDCEAction", "batch DCE analysis", "", QKeySequence("Ctrl+Q"));
  fModulesASLAction = action("fModulesASLAction", "Batch ASL Analysis", "", QKeySequence("Ctrl+L"));
  fModulesRlxAction = action("fModulesRlxAction", "fModulesRlxAction");
  fModulesB1CorrAction = action("fModulesB1CorrAction", "B1-bias Correction");
  fTumorSegmAction = action("fTumorSegmAction", "fTumorSegmAction");
  fModulesDWIAction = action("fModulesDWIAction", "DWI batch analysis");
  fHelpAboutAction = action("fHelpAboutAction", "&About Velmorane");

  // The menus are laid out with the rest of the commands (BuildActions).
  menuBar()->setObjectName("MainMenu1");
  ToolbarsMenu = new QMenu("Toolbars", this);
  PluginMenu = new QMenu("M&odules", this);
  PluginMenu->setObjectName("PluginMenu");

  // These tables run in step: index i means the same bar in all of them, as it does in
  // ToolBarPair, ToolsClick and StoreToolBarPlaces. Index 2 is Measure and 3 is Visual throughout.
  // A new bar needs the same position in every table and a larger count in every loop, or places
  // and check marks end up with the wrong bar.
  const char *barNames[7] = {"DataToolBar",       "EditToolBar",     "MeasureToolBar",      "VisualToolBar",
                             "ArithmeticToolBar", "AnalysisToolBar", "PreProcessingToolBar"};
  const char *itemNames[7] = {"DataTools",       "EditTools",    "MeasureTools",   "VisualTools",
                              "ArithmeticTools", "AnalyseTools", "PreProcessTools"};
  const char *itemCaptions[7] = {"Data management tools",     "Image edit tools",
                                 "Image measurement tools",   "Image visualization tools",
                                 "Image arithmetic tools",    "Image analysis tools",
                                 "Image pre-processing tools"};
  // Addresses of the members, so that the loop below can fill them in as it creates the bars and
  // items.
  QToolBar **bars[7] = {&DataToolBar,       &EditToolBar,     &MeasureToolBar,      &VisualToolBar,
                        &ArithmeticToolBar, &AnalysisToolBar, &PreProcessingToolBar};
  QAction **items[7] = {&DataTools,       &EditTools,    &MeasureTools,   &VisualTools,
                        &ArithmeticTools, &AnalyseTools, &PreProcessTools};
  for (int i = 0; i < 7; ++i) {
    *bars[i] = addToolBar(barNames[i]);
    (*bars[i])->setObjectName(barNames[i]);
    *items[i] = ToolbarsMenu->addAction(itemCaptions[i]);
    (*items[i])->setObjectName(itemNames[i]);
    (*items[i])->setCheckable(true);
    // The triggered signal follows a click but not setChecked. That lets loadUserSettings set the
    // check marks without ToolsClick storing the places of bars that have not been laid out yet.
    connect(*items[i], &QAction::triggered, this, [this, item = *items[i]] { ToolsClick(item); });
  }
  DataTools->setChecked(true);
  PreProcessTools->setChecked(true);
  DataToolBar->addAction(fFileOpenDcmDbAction);
  DataToolBar->addAction(fFileOpenWizardAction);
  AnalysisToolBar->addAction(fModulesPerfAction);
  AnalysisToolBar->addAction(fModulesBetAction);
  PaletteComboBox = new QComboBox(this);
  PaletteComboBox->setObjectName("PaletteComboBox");
  for (const char *p : {"Greyscale", "Perfusion", "Hot", "Cardiac", "Flow", "Bone", "Jet", "Model"})
    PaletteComboBox->addItem(p);
  VisualToolBar->addWidget(PaletteComboBox);
  ROIPopupMenu = new QMenu(this);
  ROIPopupMenu->setObjectName("ROIPopupMenu");
  BuildActions();

  connect(fFileOpenDcmDbAction, &QAction::triggered, this, [this] { Launch(ModuleLaunchers::OpenDcmDb); });
  connect(fFileSaveDbAction, &QAction::triggered, this, [this] { Launch(ModuleLaunchers::SaveDb); });
  connect(fFileOpenWizardAction, &QAction::triggered, this, [this] { Launch(ModuleLaunchers::OpenWizard); });
  // Exit goes through close and so through closeEvent, which saves the settings before it ends the
  // event loop.
  connect(fFileExitAction, &QAction::triggered, this, &QWidget::close);
  connect(fModulesPerfAction, &QAction::triggered, this, &TMainForm::runBolusflow);
  connect(fModulesDCEAction, &QAction::triggered, this, &TMainForm::runKtransmap);
  connect(fModulesRlxAction, &QAction::triggered, this, [this] { Launch(ModuleLaunchers::Rlx); });
  connect(fModulesBetAction, &QAction::triggered, this, [this] { Launch(ModuleLaunchers::Bet); });
  connect(fModulesB1CorrAction, &QAction::triggered, this, &TMainForm::runFieldfix);
  connect(fTumorSegmAction, &QAction::triggered, this, &TMainForm::runLesionseg);
  connect(fModulesASLAction, &QAction::triggered, this, &TMainForm::runSpinlabel);
  connect(fModulesDWIAction, &QAction::triggered, this, &TMainForm::runDWIModule);
  connect(fHelpAboutAction, &QAction::triggered, this, [this] {
    TAboutForm about(this);
    about.exec();
  });
}

// Returns a bar together with the menu item that shows or hides it. The arrays are filled from the
// members at each call, so BuildForm must have run, and i has to lie between 0 and 6.
std::pair<QToolBar *, QAction *> TMainForm::ToolBarPair(int i) const {
  QToolBar *const bars[7] = {DataToolBar,       EditToolBar,     MeasureToolBar,      VisualToolBar,
                             ArithmeticToolBar, AnalysisToolBar, PreProcessingToolBar};
  QAction *const items[7] = {DataTools,       EditTools,    MeasureTools,   VisualTools,
                             ArithmeticTools, AnalyseTools, PreProcessTools};
  return {bars[i], items[i]};
}

// Connects the non-graphical code with the desktop: clipboard, screen size, progress display,
// hand-over from worker threads and messages. What stands before the perfusionRun test serves
// every run; the dialogs after it are left out of a perfusion run. The destructor takes the thread
// callbacks back.
void TMainForm::InstallSeams() {
  // Static, so the address handed over stays valid after this method has returned.
  static QtClipboard desktopClipboard;
  setClipboard(&desktopClipboard);
  setScreenSizeProvider([] {
    // Asked anew at each call, so a changed resolution or primary screen counts. Without a screen
    // the empty rectangle yields a size of 0 by 0.
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return ScreenSize{area.width(), area.height()};
  });
  // The progress window, hourglass and event pump serve the unattended run too.
  InstallScreenRunFeedback();
  // Worker threads hand steps over to the main thread (their progress, the
  // windows of their results): the event loop runs them as they come.
  plat::SetSynchronizeWakeup([] {
    // Queued even when the wakeup comes from the main thread itself, so the waiting steps run from
    // the event loop and not in the middle of the caller. Without an application object the wakeup
    // does nothing.
    if (QCoreApplication *app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app, [] { plat::CheckSynchronize(0); }, Qt::QueuedConnection);
  });
  // A worker that an exception ended is reported as any other action.
  plat::SetThreadFailureHandler(&ReportActionFailure);
  // An unattended run shows no dialog: what its modules would show goes into
  // the batch error text, the rest stays on the error stream.
  if (perfusionRun) {
    RunFeedback::batchMessageSink() = &TBatchAttrib::AppendExternalError;
    return;
  }
  TGeneralDialogForm::InstallAsMessageSink();
  // A null text or caption becomes an empty one, because a std::string must not be built from a
  // null pointer.
  TError::SetMessageBoxSink([](const char *text, const char *caption, TError::EIcon icon) {
    showGeneralMessage(IconFor(icon), dtOK, caption ? caption : "", text ? text : "");
  });
  TLAObject::SetShowMessageSink(
      [](const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); });
  DicomIO::ShowMessage = [](const std::string &text) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", text);
  };
}

// Leaves a fortieth of the work area free at the left and top and takes 95 percent of its size,
// cut to whole pixels. A work area of 1920 by 1080 gives the corner 48, 27 and the size 1824 by
// 1026, which leaves the same margins at the right and bottom.
QRect TMainForm::MainWindowGeometry(int workWidth, int workHeight) {
  return QRect(workWidth / 40, workHeight / 40, static_cast<int>(workWidth * 0.95),
               static_cast<int>(workHeight * 0.95));
}

void TMainForm::getSystemInfo() {
  QScreen *screen = QGuiApplication::primaryScreen();
  if (screen && screen->depth() == 8) {
    showGeneralMessage(itInformation, dtOK, "Velmorane",
                       std::string("The PC is set up with a palette based video device.") +
                           "\nFrom the 'Start' menu in Windows: go into " +
                           "'Settings'->'Control Panel'->'Display'" +
                           "\nand select the 'Settings' tab. Change the 'Colors' value to" +
                           "\nsomething larger than 256 (preferably true color)");
    GeneralSettings::GetInstance()->isPaletteDevice = true;
  }
  // Without a screen an area of 1024 by 768 is assumed, which gives a window of 972 by 729 at 25,
  // 19. The computed corner is relative to the work area, so the area's own corner is added when
  // moving; otherwise a panel at the left or top edge could cover the window.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect placed = MainWindowGeometry(area.width(), area.height());
  resize(placed.size());
  move(area.topLeft() + placed.topLeft());
}

void TMainForm::getExeFileInfo(const VersionBlock &block) {
  // Every one of the ten entries is written, with an empty text for a key the block lacks, so a
  // second call with another block leaves nothing of the first behind.
  for (int i = 0; i < 10; ++i) {
    auto it = block.find(kVersionKeys[i]);
    versionStrings[i] = it == block.end() ? std::string() : it->second;
  }
}

// Loads the stored settings and puts them into effect. The toolkit's configuration file is
// written, if missing, before the toolkit is initialised, and the tool bar items are checked after
// GeneralSettings has been read. A toolkit that fails to start costs a line on the error stream
// and the start goes on; an invalid database folder, tested last, is what sets startupRefused.
void TMainForm::loadUserSettings() {
  IniSeriesdesk::getInstance(components.get())->init(GetProductVersion());
  helpTips = THelpTipManager::getInstance(this);
  helpTips->init();
  // A fresh install has no toolkit configuration yet: write the default one.
  const std::string mergeIni = InitUnit::getMergeIniPath();
  // With an error code exists returns false instead of throwing when the path cannot be examined;
  // the default configuration is then written as for a missing file.
  std::error_code ec;
  if (!std::filesystem::exists(mergeIni, ec)) {
    filesFolders::CreateDirR(filesFolders::getConfigFolder());
    if (plat::MC_Write_Default_MergeINI(mergeIni.c_str()) != plat::MC_NORMAL_COMPLETION)
      std::cerr << "Cannot write the DICOM toolkit configuration " << mergeIni << std::endl;
  }
  InitUnit *toolkit = InitUnit::GetInstance(components.get());
  if (!toolkit->Init())
    std::cerr << toolkit->getfLastError() << std::endl;

  ImageFormat::GetInstance()->LoadFromFile();
  GeneralSettings &general = *GeneralSettings::GetInstance();
  general.LoadFromFile();
  RoiAttrib::GetInstance()->LoadFromFile();
  ArithmAttrib::GetInstance()->LoadFromFile();
  DataTools->setChecked(general.DataTools);
  EditTools->setChecked(general.EditTools);
  VisualTools->setChecked(general.VisualTools);
  MeasureTools->setChecked(general.MeasureTools);
  ArithmeticTools->setChecked(general.ArithmeticTools);
  AnalyseTools->setChecked(general.AnalyseTools);
  PreProcessTools->setChecked(true);

  ReceptorAttrib &receptor = *ReceptorAttrib::GetInstance();
  receptor.LoadFromFile();
  if (!filesFolders::IsValidDBPath(receptor.DBFolder)) {
    // The check has told the user; nothing is shown or saved.
    startupRefused = true;
    exitCode = 1;
    if (splash)
      splash->close();
  }
}

// Rebuilds the image list and gives the controls named in kActionIcons their pictures. A failed
// rebuild is only reported, and the list at hand is used; without a masked list the controls keep
// the icons they have. Each name is looked up as an action first and as a tool button second, and
// a name that matches neither is passed over.
void TMainForm::UpdateIcons() {
  TIconManager &icons = *TIconManager::GetInstance();
  try {
    icons.UpdateImageList();
  } catch (const std::exception &e) {
    std::cerr << e.what() << std::endl;
  }
  TImageList *masked = icons.GetMaskedImageList();
  if (!masked)
    return;
  for (const auto &[name, index] : kActionIcons) {
    const QIcon icon(QPixmap::fromImage(masked->Picture(index)));
    if (auto *a = findChild<QAction *>(name))
      a->setIcon(icon);
    else if (auto *b = findChild<QToolButton *>(name))
      b->setIcon(icon);
  }
}

TSplashForm *TMainForm::GetSplash() const { return splash; }

// ---- Life

std::string TMainForm::PluginFolder() {
  // The environment variable wins when it is set and not empty. Otherwise a program in /opt/x/bin
  // looks for its modules in /opt/x/bin/../plugins.
  const char *own = std::getenv("VELM_PLUGIN_DIR");
  if (own && *own)
    return own;
  return ExeFolder() + "/../plugins";
}

// Creates the menu handler once, passes it to the module host and loads the module folder. The
// host reports back through two callbacks, one with progress texts for the splash window and one
// with the reason why a module was not loaded.
void TMainForm::definePlugins() {
  if (!pluginMenu)
    pluginMenu = std::make_unique<TPluginMenu>(PluginMenu, this);
  TPluginManagerModule *host = TPluginManagerModule::getInstance(this, pluginMenu.get());
  if (splash)
    splash->SetStatusText("Loading modules...");
  host->LoadModuleFolder(
      PluginFolder(),
      [this](const std::string &status) {
        if (splash)
          splash->SetStatusText(QString::fromStdString(status));
      },
      [this](const std::string &why) {
        // An unattended run has nobody to close a dialog, so the reason goes to the error stream
        // there.
        if (perfusionRun)
          std::cerr << why << std::endl;
        else
          showGeneralMessage(itError, dtOK, "Module not loaded", why);
      });
  if (splash)
    splash->SetStatusText("");
  // The launch commands depend on the host, which exists from here on; this spares them the wait
  // for the next timer tick.
  UpdateLaunchers();
}

// Show events come again whenever the window was hidden and reappears, so shownOnce confines the
// module loading to the first one. The zero timer is set after FormShow has returned, so the
// activation it brings finds the modules loaded.
void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (shownOnce)
    return;
  shownOnce = true;
  FormShow();
  // Without a window manager no activation may ever come: the first one's
  // work runs once the event loop turns, whichever comes first.
  QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

void TMainForm::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // This event also comes when the window loses the activation, hence the second test.
  // FormActivate itself ignores all calls but the first.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    FormActivate();
}

void TMainForm::FormShow() { definePlugins(); }

// Uses each repaint to let the combo box follow the current image window's palette. Without such a
// window the box keeps its last choice.
void TMainForm::paintEvent(QPaintEvent *event) {
  QMainWindow::paintEvent(event);
  if (WinDomainInterface *domain = getActiveChildDomainIF())
    PaletteComboBox->setCurrentIndex(
        TPaletteManager::UnderlayPaletteTypeToIndex(domain->getActivePaletteType()));
}

// Does the one-time work after the window is up: command line, tool bar places, database module
// and the end of the splash window. Both changeEvent and the zero timer of showEvent call it.
void TMainForm::FormActivate() {
  if (!firstActivation)
    return;
  // Cleared before the work starts: evaluateCmdLine may process events, and an activation arriving
  // among them would otherwise start everything a second time.
  firstActivation = false;
  evaluateCmdLine();
  // Null means that nobody clicked: the stored places and check marks are applied and nothing is
  // written to the settings.
  ToolsClick(nullptr);
  // Both the host and this module may be absent, in which case the step is skipped.
  if (TPluginManagerModule *host = TPluginManagerModule::peekInstance())
    if (VLMPluginInstanceInterface *database = host->getPlugin("Studybase"))
      database->performAction(3);
  if (automationRun || perfusionRun)
    return;
  if (!splash) {
    splash = new TSplashForm(this);
    splash->SetStatusText("");
  }
  splash->Finish();
  splash = nullptr; // it closes and frees itself
}

// Does nothing without the ipath switch. Otherwise a TCmdLineUnit carries out the command line,
// using two callbacks to minimize this window and to process events. In a perfusion run the
// outcome becomes the exit code, 0 for success and 2 for failure, and the program ends; in other
// runs the main window stays open.
void TMainForm::evaluateCmdLine() {
  if (!TCmdLineUnit::FindCmdLineSwitch(params, "ipath"))
    return;
  auto unit = std::make_unique<TCmdLineUnit>(components.get(), params);
  unit->MinimizeMainWindow = [this] {
    showMinimized();
    setUpdatesEnabled(false);
  };
  unit->ProcessMessages = [] { QCoreApplication::processEvents(); };
  try {
    unit->evaluateCmdLine();
  } catch (...) {
    // Outside any event handler: whatever was raised is shown here.
    showGeneralMessage(itError, dtOK, "Velmorane", CurrentExceptionText());
  }
  // Has to be read before the next line destroys the unit.
  const bool ok = unit->Succeeded();
  unit.reset();
  if (perfusionRun) {
    exitCode = ok ? 0 : 2;
    close();
    // Also when this runs before the event loop does.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }
}

// Serves clicks and the start-up alike. With a sender the present places and check marks are
// stored first and then applied; with null the stored ones are applied as they are. Storing first
// matters because the second half takes all bars off and lays them out again: a bar the user had
// dragged would otherwise jump back to its old place.
void TMainForm::ToolsClick(QObject *sender) {
  if (sender) {
    // A click: what shows now, and where, is what the next start shows.
    StoreToolBarPlaces();
    GeneralSettings &general = *GeneralSettings::GetInstance();
    bool *const shown[7] = {&general.DataTools,      &general.EditTools,       &general.MeasureTools,
                            &general.VisualTools,    &general.ArithmeticTools, &general.AnalyseTools,
                            &general.PreProcessTools};
    for (int i = 0; i < 7; ++i)
      *shown[i] = ToolBarPair(i).second->isChecked();
  }
  // The bars go back to their stored places: rows by their tops, each row
  // left to right by their lefts, each shown when its item is checked.
  const GeneralSettings &general = *GeneralSettings::GetInstance();
  const int lefts[7] = {general.DataToolsL,      general.EditToolsL,       general.MeasureToolsL,
                        general.VisualToolsL,    general.ArithmeticToolsL, general.AnalyseToolsL,
                        general.PreProcessToolsL};
  const int tops[7] = {general.DataToolsT,      general.EditToolsT,       general.MeasureToolsT,
                       general.VisualToolsT,    general.ArithmeticToolsT, general.AnalyseToolsT,
                       general.PreProcessToolsT};
  std::vector<int> order{0, 1, 2, 3, 4, 5, 6};
  // Tops within a few pixels are one row.
  auto row = [&tops](int i) { return tops[i] / 8; };
  // A row number is the top divided by 8: tops 0 and 5 both give row 0, and top 30 gives row 3.
  // Within a row the smaller left comes first. The stable sort keeps bars with equal places in
  // table order, so if all places are 0 the bars stand in one row from Data to PreProcessing.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return row(a) != row(b) ? row(a) < row(b) : lefts[a] < lefts[b]; });
  // All bars leave the window before the first one returns, so the sorted order alone decides
  // where they go. Removing a bar also hides it, which is why the loop below sets the visibility
  // of each one again.
  for (int i : order)
    removeToolBar(ToolBarPair(i).first);
  for (size_t k = 0; k < order.size(); ++k) {
    // A new row starts where the row number changes, but not before the first bar: rows 0, 0 and 3
    // give one break, ahead of the third bar.
    if (k > 0 && row(order[k]) != row(order[k - 1]))
      addToolBarBreak(Qt::TopToolBarArea);
    auto [bar, item] = ToolBarPair(order[k]);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->setVisible(item->isChecked());
  }
}

// Copies the bars' positions into GeneralSettings; writing the file is left to the caller. The
// visibility test is relative to this form, so a bar counts as shown even while the main window
// itself is hidden, as it can be when the destructor calls this.
void TMainForm::StoreToolBarPlaces() {
  GeneralSettings &general = *GeneralSettings::GetInstance();
  int *const lefts[7] = {&general.DataToolsL,      &general.EditToolsL,       &general.MeasureToolsL,
                         &general.VisualToolsL,    &general.ArithmeticToolsL, &general.AnalyseToolsL,
                         &general.PreProcessToolsL};
  int *const tops[7] = {&general.DataToolsT,      &general.EditToolsT,       &general.MeasureToolsT,
                        &general.VisualToolsT,    &general.ArithmeticToolsT, &general.AnalyseToolsT,
                        &general.PreProcessToolsT};
  for (int i = 0; i < 7; ++i) {
    QToolBar *bar = ToolBarPair(i).first;
    // A hidden bar keeps the place it was stored with.
    if (!bar->isVisibleTo(this))
      continue;
    *lefts[i] = bar->x();
    *tops[i] = bar->y();
  }
}

// Saves the settings, closes the image windows, drops the window links and ends the event loop.
// The event is accepted in any case, so an image window that declines to close does not hold up
// the program's end.
void TMainForm::closeEvent(QCloseEvent *event) {
  // The settings go to the file first: closing the windows and, later, freeing
  // the series and modules must not cost the user's changes.
  if (!startupRefused) {
    StoreToolBarPlaces();
    GeneralSettings::GetInstance()->SaveToFile();
  }
  MdiArea->closeAllSubWindows();
  LinkedWindows::clearInstance();
  event->accept();
  // Closing the main window ends the program, whatever other windows of it
  // (the database window, module windows) are still open. Outside the event
  // loop there is none to end: a quit would only make every later loop of
  // the thread (each modal dialog's) return at once.
  if (QThread::currentThread()->loopLevel() > 0)
    QCoreApplication::quit();
}

// Deletes the form's child windows in two passes, because deleting changes the list of children
// that the first pass walks through. A QPointer turns null when one window takes another with it,
// and deleting null does nothing. Popups are left out: PluginMenu is one of them and must outlast
// pluginMenu, which the destructor resets later.
void TMainForm::DeleteOwnedWindows() {
  // A module's window must go while its code is loaded: the modules are
  // unloaded before the base destructor would delete its children.
  std::vector<QPointer<QWidget>> owned;
  for (QObject *child : children())
    if (auto *w = qobject_cast<QWidget *>(child); w && w->isWindow() && w->windowType() != Qt::Popup)
      owned.emplace_back(w);
  for (const QPointer<QWidget> &w : owned)
    delete w.data();
}

// Takes things down in order of dependence: first the callbacks, so nothing calls into a form that
// is half gone, then the windows, the registries and finally the modules and their menu handler.
TMainForm::~TMainForm() {
  if (idleTimer)
    idleTimer->stop();
  // This hook, like the window host and the dialogs below, is cleared only while it is still this
  // form's own; one that was installed later by somebody else stays.
  if (LoadingHookOwner() == this) {
    CurrentImageWinLoaders::onLoadingChanged() = nullptr;
    LoadingHookOwner() = nullptr;
  }
  plat::SetSynchronizeWakeup(nullptr);
  plat::SetThreadFailureHandler(nullptr);
  if (domainWindowHost() == this)
    setDomainWindowHost(nullptr);
  if (&seriesDialogs() == &InstalledSeriesDialogs())
    setSeriesDialogs(nullptr);
  // The image windows (and their domains) go before the registry below.
  for (QMdiSubWindow *child : MdiArea->subWindowList())
    delete child;
  delete dicomBrowser.data();
  delete niftiBrowser.data();
  DeleteOwnedWindows();
  LinkedWindows::clearInstance();
  PipeLineController::deleteInstance();
  WinDomainContainer::deleteInstance();
  // After a refused start this block is skipped as a whole: no settings are stored and the
  // temporary files stay.
  if (!startupRefused) {
    delete TPaletteManager::GetInstance();
    StoreToolBarPlaces();
    GeneralSettings &general = *GeneralSettings::GetInstance();
    general.SaveToFile();
    FileIOFactory::clearInstance();
    HelpSeriesdesk::clearInstance();
    delete TIconManager::GetInstance();
    // The program's temporary files, but no folders and no hidden files.
    const std::string temp = filesFolders::getTempFolder();
    // If the folder cannot be opened, this error code makes the iteration end at once. The second
    // code takes the failures of a single file, so one that cannot be removed is passed over and
    // the rest still go.
    std::error_code ec;
    if (!temp.empty())
      for (const auto &entry : std::filesystem::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (!name.empty() && name[0] != '.' && entry.is_regular_file(typeError))
          std::filesystem::remove(entry.path(), typeError);
      }
  }
  // The tips store themselves through the settings file, which goes with the
  // components below.
  delete helpTips;
  // The modules go with the host, before the menu they were listed in. The
  // settings an unattended run took from its own file are not the user's: the
  // modules do not store them.
  if (perfusionRun)
    TBatchAttrib::GetInstance()->bRunState = true;
  TPluginManagerModule::deleteInstance();
  pluginMenu.reset();
  if (NApplicationGlobals::GetInstance()->mainForm == this)
    NApplicationGlobals::GetInstance()->mainForm = nullptr;
}

// ---- MainFormInterface

void TMainForm::Launch(int command) {
  // The host is looked up at each call and not kept, since it appears with definePlugins and goes
  // in the destructor. The number must be one of the ModuleLaunchers::Command values.
  ModuleLaunchers::Launch(TPluginManagerModule::peekInstance(),
                          static_cast<ModuleLaunchers::Command>(command));
}

void TMainForm::runBolusflow() { Launch(ModuleLaunchers::Perf); }
void TMainForm::runKtransmap() { Launch(ModuleLaunchers::DCE); }
// Has a launcher of its own because the flag must reach the module, and a plain command number
// cannot carry it.
void TMainForm::runDecayfit(bool t1) {
  ModuleLaunchers::LaunchDecayfit(TPluginManagerModule::peekInstance(), t1);
}
void TMainForm::runFieldfix() { Launch(ModuleLaunchers::B1Corr); }
void TMainForm::runSpinlabel() { Launch(ModuleLaunchers::ASL); }
void TMainForm::runDWIModule() { Launch(ModuleLaunchers::DWI); }

void TMainForm::runLesionseg() {
  // The launcher's result is tested here so that a command without effect is explained to the
  // user.
  if (!ModuleLaunchers::Launch(TPluginManagerModule::peekInstance(), ModuleLaunchers::TumorSegm))
    TMessageBoxes::ShowMessage("Tumor segmentation module not found");
}

// Remembers which form installed the loading callback, since the stored lambda cannot be compared
// with another. It returns a reference so that the constructor can enter itself and the destructor
// can compare and clear the entry; at first it is null.
TMainForm *&TMainForm::LoadingHookOwner() {
  static TMainForm *owner = nullptr;
  return owner;
}

// Brings the commands and the module menu up to date as soon as a load begins or ends. The test is
// needed because pluginMenu stays null until definePlugins has run.
void TMainForm::SeriesLoadingChanged() {
  UpdateLaunchers();
  UpdateActions();
  if (pluginMenu)
    pluginMenu->RefreshItems();
}

// Asks ModuleLaunchers for the state of each command, given the host, which is null before the
// modules are loaded, and whether an image window is current. A state tells separately whether it
// sets visibility and enabling; what it does not set stays as it is.
void TMainForm::UpdateLaunchers() {
  VLMHostInterface *host = TPluginManagerModule::peekInstance();
  const bool imageWindow = getActiveChildDomainIF() != nullptr;
  const bool loading = CurrentImageWinLoaders::getNumberOfLoadingFrames() != 0;
  const std::pair<QAction *, ModuleLaunchers::Command> commands[] = {
      {fModulesPerfAction, ModuleLaunchers::Perf},         {fModulesDCEAction, ModuleLaunchers::DCE},
      {fModulesRlxAction, ModuleLaunchers::Rlx},           {fModulesBetAction, ModuleLaunchers::Bet},
      {fModulesB1CorrAction, ModuleLaunchers::B1Corr},     {fTumorSegmAction, ModuleLaunchers::TumorSegm},
      {fFileOpenDcmDbAction, ModuleLaunchers::OpenDcmDb},  {fFileSaveDbAction, ModuleLaunchers::SaveDb},
      {fFileOpenWizardAction, ModuleLaunchers::OpenWizard}};
  for (const auto &[action, command] : commands) {
    const ModuleLaunchers::State s = ModuleLaunchers::Update(host, command, imageWindow);
    if (s.setsVisible)
      action->setVisible(s.visible);
    // The modules and the database save act on a series: none while one loads.
    const bool opens = command == ModuleLaunchers::OpenDcmDb || command == ModuleLaunchers::OpenWizard;
    // A running load overrules the state. While one frame is still loading, the perfusion command
    // is disabled even if its state says enabled, whereas the server and wizard commands go on
    // following their states. Once the count is back at 0, the next update applies the states
    // again.
    if (loading && !opens)
      action->setEnabled(false);
    else if (s.setsEnabled)
      action->setEnabled(s.enabled);
  }
}

// ---- HostFrameInterface

namespace {
WinDomainInterface *DomainOf(QMdiSubWindow *child) {
  if (!child)
    return nullptr;
  // The cast crosses from the widget to an interface its class may also implement. It gives null
  // for other contents and for a sub-window without a widget, so callers must expect null even for
  // an existing child.
  auto *window = dynamic_cast<BaseWinInterface *>(child->widget());
  return window ? window->getDomainIF() : nullptr;
}
} // namespace

// The current sub-window, unlike the active one, remains known while another application has the
// focus, so the commands do not go grey when the user switches away.
WinDomainInterface *TMainForm::getActiveChildDomainIF() { return DomainOf(MdiArea->currentSubWindow()); }

// Counts the children in the order they were created, which clicking on them does not change. An
// index outside the range gives null, but so does a child that has no domain, so null does not
// mark the end of the list. When a child is removed, those after it move down by one.
WinDomainInterface *TMainForm::getChildDomainIF(int index) {
  const QList<QMdiSubWindow *> children = MdiArea->subWindowList(QMdiArea::CreationOrder);
  return index >= 0 && index < children.size() ? DomainOf(children[index]) : nullptr;
}

// Accepts a sub-window, its content or any widget inside it. Such a widget must be activated
// through the MDI area, because its window() is the main form and raising that would not change
// the order of the sub-windows. Components outside the area, such as dialogs, are raised as
// windows of their own.
void TMainForm::bringToFront(QWidget *component) {
  if (!component)
    return;
  QWidget *window = component->window();
  for (QMdiSubWindow *child : MdiArea->subWindowList())
    if (child == component || child->widget() == component || child->isAncestorOf(component)) {
      MdiArea->setActiveSubWindow(child);
      return;
    }
  window->raise();
  window->activateWindow();
}

// The list is a copy, so a child that leaves the area while closing does not disturb the loop.
// Closing, unlike deleting, runs the child's own closing steps.
void TMainForm::closeAllImageWindows() {
  for (QMdiSubWindow *child : MdiArea->subWindowList(QMdiArea::CreationOrder))
    child->close();
}

// Returns the title of a visible window whose class belongs to a module, or an empty text if there
// is none; inModule decides whether an address lies in that module. Top-level windows and the
// contents of sub-windows are searched first, so a whole window is named in preference to a page
// inside one. A widget without a title is named by its class.
std::string TMainForm::openWindowOf(const std::function<bool(const void *)> &inModule) {
  // A widget's class is where its table of virtual operations is, the first
  // word of the object.
  const auto ofModule = [&](const QWidget *w) {
    return w->isVisible() && inModule(*reinterpret_cast<const void *const *>(w));
  };
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget *w : widgets) {
    auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    if ((w->isWindow() || frame) && ofModule(w)) {
      // The content of a sub-window is not a window itself; the title the user sees belongs to the
      // frame around it.
      const QString title = frame ? frame->windowTitle() : w->windowTitle();
      return (title.isEmpty() ? QString(w->metaObject()->className()) : title).toStdString();
    }
  }
  // A page of the module shown inside another window.
  for (QWidget *w : widgets)
    if (ofModule(w))
      return (w->windowTitle().isEmpty() ? QString(w->metaObject()->className()) : w->windowTitle())
          .toStdString();
  return {};
}
