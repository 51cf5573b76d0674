/*
 * Builds the real main window and checks it from outside: placement, tool bars, splash, run
 * feedback, module loading, launchers and what its end deletes. Order carries the tests: SetUp
 * points the settings and common folders at fresh ones, then a case writes its settings or picks
 * its module folder, and then it constructs TMainForm, which takes them up. The module host exists
 * once FormShow or definePlugins has run. DialogLog and BoxLog answer messages through
 * process-wide hooks, so they have to be alive before the code that raises one. TearDown puts back
 * the singletons' state, which outlives the windows.
 */
#include "app/ui/TMainForm.h"
#include "platform/thread/Thread.h"

#include "app/ui/TAboutForm.h"
#include "app/ui/TPluginMenu.h"
#include "app/ui/TSplashForm.h"
#include "matrixkit/TError.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ScreenSize.h"
#include "parameters/TBatchAttrib.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Exception.h"
#include "stagechain/tests/PipelineFakes.h"
#include "tagkit/DicomIO.h"
#include "tagkit/InitUnit.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every styled dialog the test causes, closed at once.
struct DialogLog {
  // The hook captures this log's address, so a log must stay where it was built, and a second one
  // would take over the hook. A dialog is stored as "headline|information", which is the form the
  // expected texts below are written in; the click on OK ends it without a user.
  DialogLog() {
    TGeneralDialogForm::ModalHook() = [this](TGeneralDialogForm &d) {
      texts.push_back(d.headline->text().toStdString() + "|" + d.information->text().toStdString());
      d.OKBtnClick();
    };
  }
  // Without this, the hook would keep a pointer to a dead log. Cases declare the log before the
  // form, so it is destroyed after the form and still catches dialogs from the form's destructor.
  ~DialogLog() { TGeneralDialogForm::ModalHook() = nullptr; }
  std::vector<std::string> texts;
};

// The plain message boxes, recorded.
struct BoxLog {
  // The kind of box is dropped, and true is the answer given to all of them, so a case sees just
  // the text.
  BoxLog() {
    TMessageBoxes::TestHook() = [this](TMessageBoxes::Kind, const QString &text) {
      texts.push_back(text.toStdString());
      return true;
    };
  }
  ~BoxLog() { TMessageBoxes::TestHook() = nullptr; }
  std::vector<std::string> texts;
};

// Modules come from an empty folder unless a test says otherwise.
std::string EmptyModuleFolder() {
  const std::string folder = uitest::ScratchDir().toStdString() + "/no-modules";
  fs::create_directories(folder);
  return folder;
}

// Replaces the whole file, so a second call drops the first call's lines. The unnamed stream
// closes at the end of the statement, which puts the text on disk before the form is built. The
// folder is joined without a separator and must end in one.
void WriteSettings(const std::string &lines) {
  const std::string folder = filesFolders::getPersonalVelmoraneFolder();
  fs::create_directories(folder);
  std::ofstream(folder + "Velmorane.ini") << "[GeneralSettings]\n" << lines;
}

// Isolates the cases from one another although they share one process: environment variables, the
// settings singleton and the batch message sink are saved here and put back afterwards.
class MainForm : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("VELM_PLUGIN_DIR", EmptyModuleFolder().c_str(), 1);
    // The program empties its temporary folder at exit: never a shared one.
    const std::string temp = uitest::ScratchDir().toStdString() + "/tmp";
    // Created before TMPDIR names it, so that the variable refers to an existing folder.
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    // Each case starts as a fresh install: the settings, merge file and
    // registry an earlier case's program wrote are not this one's, nor the
    // settings an earlier main window loaded (a session loads them once).
    fGeneral = *GeneralSettings::GetInstance();
    // Saved before the case builds a window, because an unattended one installs its own sink.
    fBatchSink = RunFeedback::batchMessageSink();
    const std::string install = uitest::ScratchDir().toStdString() + "/install-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The folder is named after the test, so a repeated run meets the same name again; emptying it
    // comes before Swap creates the new subfolders.
    fs::remove_all(install);
    Swap("XDG_CONFIG_HOME", install + "/config");
    Swap("VELM_COMMON_DIR", install + "/machine/Tessaro/Velmorane");
  }
  // Runs after a failed ASSERT in the case as well, so a case that stops early does not pass its
  // state on.
  void TearDown() override {
    unsetenv("VELM_PLUGIN_DIR");
    *GeneralSettings::GetInstance() = fGeneral;
    // An unattended run's window routes the modules' messages to the batch
    // text for the rest of its process.
    RunFeedback::batchMessageSink() = fBatchSink;
    // Goes front to back, which is right as long as a name is swapped once per case; with two
    // entries for one name, the value in between would win.
    for (const auto &[name, value] : fSwapped)
      setenv(name.c_str(), value.c_str(), 1);
  }

private:
  // The old value is copied into a string before setenv runs, since setenv may invalidate the
  // pointer that getenv returned. An unset variable is recorded as the empty string.
  void Swap(const std::string &name, const std::string &folder) {
    fs::create_directories(folder);
    const char *before = std::getenv(name.c_str());
    fSwapped.emplace_back(name, before ? before : "");
    setenv(name.c_str(), folder.c_str(), 1);
  }
  // A copy of the whole singleton, so TearDown restores its fields without knowing which of them
  // the case changed.
  GeneralSettings fGeneral;
  RunFeedback::BatchMessageSink fBatchSink;
  std::vector<std::pair<std::string, std::string>> fSwapped;
};

} // namespace

TEST_F(MainForm, CaptionPlacementAndToolBarChecks) {
  const QRect r = TMainForm::MainWindowGeometry(1920, 1040);
  // A fortieth of the area stays free on each side: 1920 / 40 = 48 and 1040 / 40 = 26, which
  // leaves 1920 - 96 = 1824 by 1040 - 52 = 988.
  EXPECT_EQ(r, QRect(48, 26, 1824, 988));
  // PreProcessTools is written as 0 on purpose, against the checked state expected below; the
  // other two have to follow the file.
  WriteSettings("PreProcessTools=0\nEditTools=0\nAnalyseTools=1\n");
  TMainForm form;
  EXPECT_EQ(form.windowTitle(), "Velmorane v0.1.0");
  // The test screen's size is not known here, so the expected size is worked out from it. The
  // position is left out of the comparison.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(form.size(), TMainForm::MainWindowGeometry(area.width(), area.height()).size());
  EXPECT_TRUE(form.PreProcessTools->isChecked()); // whatever the file holds
  EXPECT_FALSE(form.EditTools->isChecked());
  EXPECT_TRUE(form.AnalyseTools->isChecked());
  form.ToolsClick(nullptr);
  // The form is not shown, so isVisible would be false for both bars; isVisibleTo asks whether a
  // bar would appear if the form did.
  EXPECT_FALSE(form.EditToolBar->isVisibleTo(&form));
  EXPECT_TRUE(form.AnalysisToolBar->isVisibleTo(&form));
  EXPECT_EQ(form.PaletteComboBox->count(), 8);
  EXPECT_EQ(form.PaletteComboBox->currentText(), "Greyscale");
  // The version strings of the build.
  EXPECT_EQ(form.GetProductVersion(), "0.1.0");
  EXPECT_EQ(form.GetCompanyName(), "Tessaro");
  EXPECT_EQ(form.GetLegalTradeMarks(), "");
}

TEST_F(MainForm, SplashFromConstructionToItsTimer) {
  auto form = std::make_unique<TMainForm>();
  // A QPointer turns null when its object is deleted, which is what the last line of this case
  // tests; a plain pointer would dangle there.
  QPointer<TSplashForm> splash = form->GetSplash();
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->uActionLabel->text(), "Initializing...");
  EXPECT_EQ(splash->uVersionLabel->text(), "Version: 0.1.0");
  EXPECT_TRUE(splash->uReleaseDateLabel->text().startsWith("Release Date: "));
  EXPECT_EQ(splash->uResearchOnlyLabel->text(), "Research only, not for clinical use.");
  form->FormShow();
  EXPECT_EQ(splash->uActionLabel->text(), ""); // after "Loading modules..."
  form->FormActivate();
  EXPECT_EQ(form->GetSplash(), nullptr); // handed over
  // The form has let go of the splash, but it must still be alive, now waiting for its own timer.
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->Timer1->isActive());
  EXPECT_EQ(splash->Timer1->interval(), 3000);
  EXPECT_TRUE(splash->Timer1->isSingleShot());
  // A second activation neither evaluates nor touches a splash.
  form->FormActivate();
  EXPECT_TRUE(splash->Timer1->isActive());
  // Called directly to spare the 3000 ms wait.
  splash->Timer1Timer(); // the timer's turn
  // An object given to deleteLater goes when its DeferredDelete event is delivered. No event loop
  // runs here, so those events are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(splash); // it freed itself
}

TEST_F(MainForm, AutomationAndPerfusionRunsShowNoSplash) {
  for (const char *flag : {"/automation", "-PERF"}) {
    TMainForm form({flag});
    EXPECT_EQ(form.GetSplash(), nullptr) << flag;
    form.FormShow();
    form.FormActivate();
    EXPECT_EQ(form.GetSplash(), nullptr) << flag;
    // Looks for a splash that was created under the form but is not reported by GetSplash.
    EXPECT_TRUE(form.findChildren<TSplashForm *>().isEmpty()) << flag;
  }
}

// The engines' run feedback: the progress window, the hourglass and the event
// pump in every run; the batch error text only in the unattended one.
TEST_F(MainForm, RunFeedbackReachesTheScreenAndTheUnattendedRunsLog) {
  // Sink and error text belong to the process, not to a window, so both start empty; the exact
  // comparison after the loop depends on it.
  RunFeedback::batchMessageSink() = nullptr;
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  batch.sExternalErrors.clear();
  // The attended run has to come first: the unattended window's sink stays installed after the
  // window is gone, and would make PassToBatch return true in an attended run that followed.
  for (const bool unattended : {false, true}) {
    SCOPED_TRACE(unattended);
    TMainForm form(unattended ? std::vector<std::string>{"-perf"} : std::vector<std::string>{});
    EXPECT_NE(RunFeedback::CreateProgress(), nullptr);
    {
      BusyCursorScope busy;
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The busy scope has ended, and the override cursor has to go with it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    bool pumped = false;
    // A queued call waits until posted events are delivered, so pumped turns true just when the
    // next line really runs the event pump. It is not user input and so passes the filter.
    QMetaObject::invokeMethod(
        qApp, [&pumped] { pumped = true; }, Qt::QueuedConnection);
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    EXPECT_TRUE(pumped);
    // The result tells whether a sink took the text: false in the first run, true in the second.
    EXPECT_EQ(RunFeedback::PassToBatch("\nCoreg error: no overlap"), unattended);
  }
  // One copy of the text, from the unattended run; the attended one must have added nothing.
  EXPECT_EQ(batch.sExternalErrors, "\nCoreg error: no overlap");
  RunFeedback::batchMessageSink() = nullptr;
}

TEST_F(MainForm, VersionBlockWithoutDescriptionLeavesItEmpty) {
  TMainForm form;
  // The same keys as a full block but no FileDescription. The form already holds the built-in
  // description, so reading this block has to clear it and not just skip the absent key.
  TMainForm::VersionBlock block = {{"CompanyName", "Tessaro"},
                                   {"FileVersion", "0.1.0"},
                                   {"LegalCopyright", "c"},
                                   {"ProductName", "Velmorane"},
                                   {"ProductVersion", "0.1.0"}};
  form.getExeFileInfo(block);
  EXPECT_EQ(form.GetFileDescription(), "");
  // Parented to the form, which deletes it. Splash and about window must both show the form's
  // present, empty description.
  TSplashForm *splash = new TSplashForm(&form);
  EXPECT_EQ(splash->uDescriptionWithBetaWarningEtc->text(), "");
  TAboutForm about(&form);
  EXPECT_EQ(about.windowTitle(), "About Velmorane");
  EXPECT_EQ(about.uDescriptionWithBetaWarningEtc->text(), "");
  EXPECT_EQ(about.uReleaseLabel->text(), "Version: 0.1.0");
  // Puts the built-in block back, which shows that the empty text came from the block and not from
  // the label.
  form.getExeFileInfo(TMainForm::BuiltInVersionBlock());
  EXPECT_EQ(TAboutForm(&form).uDescriptionWithBetaWarningEtc->text().toStdString(),
            form.GetFileDescription());
  EXPECT_FALSE(form.GetFileDescription().empty());
}

TEST_F(MainForm, StartUpWiresTheLibrariesToTheDesktop) {
  const std::string mergeIni = InitUnit::getMergeIniPath();
  // Checked before the form exists; otherwise finding the file further down would not prove that
  // start-up wrote it.
  ASSERT_FALSE(fs::exists(mergeIni)); // a fresh install
  WriteSettings("SupportAddress=help@site.example\n");
  DialogLog dialogs;
  TMainForm form;
  EXPECT_TRUE(fs::exists(mergeIni));
  InitUnit *toolkit = InitUnit::GetInstance(nullptr);
  ASSERT_NE(toolkit, nullptr);
  EXPECT_TRUE(toolkit->getIsInitialized());

  // Neither call names the form: that both end up as dialogs, in call order, shows that start-up
  // connected these libraries to the styled dialog.
  TError::Error("TMatrixD::Invert", "matrix is singular");
  DicomIO::ShowMessage("Pixel data written as PDF");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_NE(dialogs.texts[0].find("matrix is singular"), std::string::npos) << dialogs.texts[0];
  EXPECT_NE(dialogs.texts[1].find("Pixel data written as PDF"), std::string::npos);

  StringEdit text;
  text.add("a;b");
  text.copyToClipboard();
  // The one line added comes back with a CR LF at its end.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a;b\r\n");

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(primaryScreenSize().width, area.width());
  EXPECT_EQ(primaryScreenSize().height, area.height());

  // A site's own support address is what the assertion message names.
  EXPECT_NE(TError::AssertionFormat().find("help@site.example"), std::string::npos);
  // The site's address replaces the one in use, while the built-in constant stays as it is.
  EXPECT_EQ(GeneralSettings::BuiltInSupportAddress(), "support@tessaro.example");
}

TEST_F(MainForm, TheEventLoopServesTheWorkersHandOvers) {
  // A worker that hands three steps to the main thread, as the diffusion run does.
  class Worker : public plat::TThread {
  public:
    // Execute uses this class's members, so the thread has to end before they are destroyed;
    // waiting in a base class destructor would be too late.
    ~Worker() override { WaitFor(); }
    // Atomic because two threads touch them: served is raised on the main thread, done is set by
    // the worker.
    std::atomic<int> served{0};
    std::atomic<bool> done{false};

  protected:
    void Execute() override {
      for (int i = 0; i < 3; ++i)
        Synchronize([this] { ++served; });
      // Set after the third hand-over has returned, so the test may expect served to be 3 as soon
      // as it sees done.
      done = true;
    }
  };
  TMainForm form;
  Worker worker;
  worker.Start();
  // Only the event loop runs here: nothing else serves the worker.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The 20 seconds only bound a failing run. CheckSynchronize is deliberately not called in this
  // loop, since a call would serve the worker and hide an event loop that does not.
  while (!worker.done && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(worker.done);
  EXPECT_EQ(worker.served, 3);
}

TEST_F(MainForm, BuiltInSupportAddressWithoutASiteOne) {
  TMainForm form;
  // No settings file was written for this case, so the built-in address has to fill the gap.
  EXPECT_EQ(GeneralSettings::GetInstance()->SupportAddress, "support@tessaro.example");
  EXPECT_NE(TError::AssertionFormat().find("support@tessaro.example"), std::string::npos);
}

TEST_F(MainForm, RefusedDatabaseFolderEndsStartUp) {
  // The companion product is installed and uses our database folder.
  const std::string root = uitest::ScratchDir().toStdString() + "/pallido/";
  fs::create_directories(root + "bin");
  // Writes no bytes, but opening the stream creates the file, and so the program appears to be
  // installed.
  std::ofstream(root + "bin/Pallido.exe") << "";
  plat::Registry::WriteValue(plat::Registry::LocalMachine, "SOFTWARE\\Wow6432Node\\Ambrelle\\Pallido",
                             "InstallDir", root);
  // For a common folder of ".../machine/Tessaro/Velmorane/" the first parent_path strips the
  // trailing slash, the second gives ".../machine/Tessaro" and the third ".../machine", from which
  // the companion's folder is built.
  const std::string machine =
      fs::path(filesFolders::getCommonVelmoraneFolder()).parent_path().parent_path().parent_path().string() +
      "/";
  const std::string theirs = machine + "Tessaro/Pallido/Config/";
  fs::create_directories(theirs);
  const std::string shared = uitest::ScratchDir().toStdString() + "/db";
  std::ofstream(theirs + "Receptor.ini") << "[ReceptorSettings]\nDBFolder=" << shared << "\n";
  // Our own configuration names the same database folder as the companion's, and this clash is
  // what start-up has to refuse.
  fs::create_directories(filesFolders::getConfigFolder());
  std::ofstream(filesFolders::getConfigFolder() + "Receptor.ini")
      << "[ReceptorSettings]\nDBFolder=" << shared << "\n";

  DialogLog dialogs;
  {
    // The inner scope destroys the form before the settings file is read, so anything its
    // destructor saved would show up there.
    TMainForm form;
    EXPECT_TRUE(form.StartupRefused());
    EXPECT_NE(form.ExitCode(), 0);
  }
  fs::remove_all(machine + "Tessaro/Pallido");
  ASSERT_EQ(dialogs.texts.size(), 1u);
  // rfind with position 0 tests for a prefix: the headline counts, and the text after the bar is
  // free.
  EXPECT_EQ(dialogs.texts[0].rfind("Invalid path|", 0), 0u);
  // Nothing was saved: the tool-bar positions never reached the file.
  std::ifstream ini(filesFolders::getPersonalVelmoraneFolder() + "Velmorane.ini");
  // A file that was not created reads as an empty string, which satisfies the expectation too.
  const std::string saved((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved.find("DataToolsL"), std::string::npos);
}

TEST_F(MainForm, LaunchersFindTheirModulesByName) {
  TMainForm form;
  form.FormShow(); // the host exists from here on
  TPluginManagerModule *host = TPluginManagerModule::peekInstance();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->getMainFormIF(), &form);
  EXPECT_EQ(form.fModulesPerfAction->shortcut(), QKeySequence("Ctrl+P"));

  // No module is registered yet, so all four launchers have to be hidden.
  form.UpdateLaunchers();
  for (QAction *a : {form.fFileOpenDcmDbAction, form.fFileSaveDbAction, form.fFileOpenWizardAction,
                     form.fModulesPerfAction})
    EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();

  // In-process modules, one action each so that the host can find them.
  class OneAction : public FakePlugin {
  public:
    using FakePlugin::FakePlugin;
    unsigned getNumActions() override { return 1; }
    std::string getActionName(unsigned) override { return name + " run"; }
    bool isMenuAction(unsigned) override { return true; }
  };
  OneAction bolusflow("Bolusflow"), studybase("Studybase"), decayfit("Decayfit"), actmap("Actmap");
  for (OneAction *p : {&bolusflow, &studybase, &decayfit, &actmap})
    host->registerPlugin(p);
  // Called again because the launchers are expected to reflect the modules registered since the
  // last call.
  form.UpdateLaunchers();
  EXPECT_TRUE(form.fModulesPerfAction->isVisible());
  // Two separate conditions: a present module makes the launcher visible, and an open image window
  // would enable it.
  EXPECT_FALSE(form.fModulesPerfAction->isEnabled()); // no image window
  EXPECT_TRUE(form.fFileOpenDcmDbAction->isVisible());
  EXPECT_TRUE(form.fFileSaveDbAction->isVisible());
  EXPECT_FALSE(form.fFileOpenWizardAction->isVisible()); // the diffusion module is missing

  // trigger() does nothing on a disabled action, so it is enabled by hand in place of opening an
  // image.
  form.fModulesPerfAction->setEnabled(true);
  form.fModulesPerfAction->trigger();
  TBatchAttrib::GetInstance()->bDoVAIAnalysis = true;
  form.runBolusflow();
  TBatchAttrib::GetInstance()->bDoVAIAnalysis = false;
  // performed lists action numbers in call order: 1 from the menu launcher, then 2 because
  // bDoVAIAnalysis was set for the second run.
  EXPECT_EQ(bolusflow.performed, (std::vector<unsigned>{1, 2}));
  form.runDecayfit(false);
  EXPECT_EQ(decayfit.performed, (std::vector<unsigned>{3}));
  form.fFileOpenDcmDbAction->trigger();
  EXPECT_EQ(studybase.performed, (std::vector<unsigned>{0}));

  BoxLog boxes;
  // None of the four registered modules answers to this launcher, so the user gets a message and
  // nothing runs.
  form.runLesionseg();
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Tumor segmentation module not found"}));

  // The modules' own actions are items of "M&odules".
  ASSERT_EQ(form.PluginMenu->actions().size(), 4);
  EXPECT_EQ(form.PluginMenu->actions()[0]->text(), "Bolusflow run");
  form.PluginMenu->actions()[0]->trigger();
  EXPECT_EQ(bolusflow.performed.back(), 0u);
  // The first activation asks the database module to check the image archive.
  form.FormActivate();
  EXPECT_EQ(studybase.performed, (std::vector<unsigned>{0, 3}));
}

TEST_F(MainForm, DiscoveryReportsBrokenModulesAndLoadsTheRest) {
  setenv("VELM_PLUGIN_DIR", VELM_FIXTURE_MODULES, 1);
  DialogLog dialogs;
  TMainForm form;
  TSplashForm *splash = form.GetSplash();
  ASSERT_NE(splash, nullptr);
  // Loads the modules without showing the window. Two of the fixtures fail, and each failure has
  // to cost one dialog and not the rest of the loading.
  form.definePlugins();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_NE(dialogs.texts[0].find("libBrokenModule.so"), std::string::npos);
  EXPECT_NE(dialogs.texts[1].find("libDeltaModule.so"), std::string::npos);
  QStringList items;
  for (QAction *a : form.PluginMenu->actions())
    items << a->text();
  // Studybase offers actions 0 and 2 but has no item for action 1, so a position in the menu is
  // not an action number.
  EXPECT_EQ(items,
            QStringList({"alpha action 0", "charlie action 0", "Studybase action 0", "Studybase action 2"}));
  // The database module now shows its commands.
  form.UpdateLaunchers();
  EXPECT_TRUE(form.fFileOpenDcmDbAction->isVisible());
  // Enabled states refresh when the menu opens.
  auto *item = qobject_cast<TPluginMenuAction *>(form.PluginMenu->actions()[2]);
  ASSERT_NE(item, nullptr);
  // Set wrong by hand; the signal is then emitted directly, which runs the refresh without opening
  // a popup.
  item->setEnabled(false);
  emit form.PluginMenu->aboutToShow();
  EXPECT_TRUE(item->isEnabled());
}

namespace {

// Finds an item by its exact text, so cases do not depend on the load order. Returns null when
// nothing matches, hence the ASSERTs at the first lookups.
QAction *MenuItem(TMainForm &form, const QString &text) {
  for (QAction *a : form.PluginMenu->actions())
    if (a->text() == text)
      return a;
  return nullptr;
}

} // namespace

// Unloading would leave the window without its code; closing it for the user
// could lose what it holds.
TEST_F(MainForm, AModuleStaysLoadedWhileItsWindowIsOpen) {
  setenv("VELM_PLUGIN_DIR", VELM_UI_FIXTURE_MODULES, 1);
  TMainForm form;
  form.definePlugins();
  TPluginManagerModule *host = TPluginManagerModule::peekInstance();
  ASSERT_NE(host, nullptr);
  VLMPluginInstanceInterface *viewer = host->getPlugin("Viewer");
  ASSERT_NE(viewer, nullptr);
  QAction *open = MenuItem(form, "Viewer action 0");
  ASSERT_NE(open, nullptr);
  open->trigger();
  // Caught by hand because the message is compared too; EXPECT_THROW would check the type alone.
  try {
    host->unloadPlugin("libViewerModule.so");
    FAIL() << "unloaded under an open window";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(),
              "The module libViewerModule.so cannot be unloaded while its window \"Viewer window\" "
              "is open.");
  }
  // A refused unload must change nothing: the same module object and the same menu item are still
  // there.
  EXPECT_EQ(host->getPlugin("Viewer"), viewer);
  EXPECT_EQ(MenuItem(form, "Viewer action 0"), open);
  // The other module has no window open: it goes.
  host->unloadPlugin("libBolusflowModule.so");
  EXPECT_EQ(host->getPlugin("Bolusflow"), nullptr);
  viewer->performAction(1); // the module closes its window
  host->unloadPlugin("libViewerModule.so");
  EXPECT_EQ(host->getPlugin("Viewer"), nullptr);
  // Loaded again, the library it still is holds its window's code as before.
  const std::string path = std::string(VELM_UI_FIXTURE_MODULES) + "/libViewerModule.so";
  ASSERT_TRUE(host->loadPlugin(path));
  // Fetched anew, since the earlier pointer belonged to the instance that was unloaded.
  viewer = host->getPlugin("Viewer");
  ASSERT_NE(viewer, nullptr);
  viewer->performAction(0);
  // The full path is accepted here where the bare file name was used above.
  EXPECT_THROW(host->unloadPlugin(path), plat::Exception);
  viewer->performAction(1);
  host->unloadPlugin(path);
  EXPECT_EQ(host->getPlugin("Viewer"), nullptr);
}

// A module's failure outside an event handler: from its menu item, from the
// command line's launcher and from its worker thread, shown with the action's
// name; the program goes on.
TEST_F(MainForm, AFailingModuleIsReportedWithItsActionAndTheProgramGoesOn) {
  setenv("VELM_PLUGIN_DIR", VELM_UI_FIXTURE_MODULES, 1);
  DialogLog dialogs;
  TMainForm form;
  form.definePlugins();
  QAction *fails = MenuItem(form, "Bolusflow action 0");
  QAction *worker = MenuItem(form, "Bolusflow action 2");
  ASSERT_NE(fails, nullptr);
  ASSERT_NE(worker, nullptr);
  fails->trigger();
  form.runBolusflow(); // action 1, which raises what is no std::exception
  worker->trigger();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dialogs.texts.size() < 3 && std::chrono::steady_clock::now() < until) {
    // The worker's failure has to be brought to the main thread, so the loop serves both the Qt
    // events and the synchronize queue until the third dialog arrives or the time is up.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    plat::CheckSynchronize(10);
  }
  // The headline, a bar, the action's name, a colon and the failure's own text. The name appears
  // twice in the first entry because the module's text repeats it.
  EXPECT_EQ(dialogs.texts,
            (std::vector<std::string>{"Velmorane|Bolusflow action 0: Bolusflow action 0 fails",
                                      "Velmorane|Bolusflow action 1: An unknown error occurred.",
                                      "Velmorane|Bolusflow worker: the worker of Bolusflow fails"}));
  // Still at work: the module's items run.
  MenuItem(form, "Viewer action 0")->trigger();
  TPluginManagerModule::peekInstance()->getPlugin("Viewer")->performAction(1);
  // The cookie carries a number in the pointer itself, not an address. 2 is expected after two
  // actions: 0 from the menu and 1, which closes the window, called directly.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(TPluginManagerModule::peekInstance()->getCookie("Viewer.performed")),
            2u);
}

TEST_F(MainForm, ExitDeletesThePlainTemporaryFilesOnly) {
  std::string temp;
  {
    TMainForm form;
    temp = filesFolders::getTempFolder();
    // With an empty name, the files below would be created relative to the working directory.
    ASSERT_FALSE(temp.empty());
    std::ofstream(temp + "~a.tmp") << "x";
    std::ofstream(temp + ".hidden") << "x";
    fs::create_directories(temp + "sub");
    std::ofstream(temp + "sub/inner.tmp") << "x";
  }
  // Checked after the form is destroyed, as that is when the folder is emptied. Files whose names
  // start with a dot, and subfolders with their contents, stay.
  EXPECT_FALSE(fs::exists(temp + "~a.tmp"));
  EXPECT_TRUE(fs::exists(temp + ".hidden"));
  EXPECT_TRUE(fs::exists(temp + "sub/inner.tmp"));
}

TEST(PluginMenu, ShortcutsBecomeQtKeySequences) {
  const struct {
    const char *text;
    const char *keys;
  } cases[] = {
      {"Ctrl+F2", "Ctrl+F2"}, {"Shift+Alt+x", "Shift+Alt+X"}, {"Del", "Del"}, {"Ctrl+7", "Ctrl+7"}, {"", ""}};
  // Each text goes through the shortcut number and back, so both conversions are tested; an empty
  // text has to end as an empty key sequence.
  for (const auto &c : cases)
    EXPECT_EQ(ShortCutToKeySequence(TextToShortCut(c.text)), QKeySequence(c.keys)) << c.text;
}
