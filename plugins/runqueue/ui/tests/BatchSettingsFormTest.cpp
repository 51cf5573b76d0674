// The batch settings window offscreen beside a test host: its frame and
// tabs, the case folder search, the Pre-process tab, "Save settings",
// "Close" and "Process", and the plug-in's answers about its window.

#include "plugins/runqueue/ui/TBatchSettingsForm.h"

#include "modloader/MainFormInterface.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/ui/TBatchArithmTabs.h"
#include "plugins/runqueue/ui/TBatchCoregTabs.h"
#include "plugins/runqueue/ui/TBatchMiscTab.h"
#include "testsupport/FakeHost.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TUiGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// Opens the settings window through the plug-in, as the program does, but with a fake host and a
// main form that counts its closings and can be told to fail. Tests call Open, work on the widgets
// directly and then check the shared TBatchAttrib, the recorded messages or the plug-in's answers.
// The settings object outlives each test, so it is copied before the plug-in is initialised and
// put back at the end.
class BatchSettingsFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to come before init, because initialising the plug-in loads settings into this same
    // object.
    saved = *TBatchAttrib::GetInstance();
    previousSink = setMessageSink(&messages);
    // The host must have its main form before the plug-in gets to see the host.
    host.mainFormIF = &mainForm;
    InstallBatchSettingsWindow(true);
    plugin.init(&host);
  }
  void TearDown() override {
    InstallBatchSettingsWindow(false);
    // The current sink is a member of the fixture and may not stay installed beyond it.
    setMessageSink(previousSink);
    *TBatchAttrib::GetInstance() = saved;
  }
  // Each call creates a further window, and the plug-in reports the newest one. The fixture takes
  // ownership, so earlier windows stay alive and references to them remain valid until the test
  // ends.
  TBatchSettingsForm &Open() {
    EXPECT_TRUE(plugin.performAction(0));
    auto *form = dynamic_cast<TBatchSettingsForm *>(plugin.getSettingsWindow());
    forms.emplace_back(form);
    return *form;
  }

  TBatchAttrib saved;
  batch_test::Messages messages;
  MessageSink *previousSink = nullptr;
  batch_test::CountingMainForm mainForm;
  velm_test::FakeHost host;
  BatchPluginInstance plugin;
  // Declared last and therefore destroyed first, while the plug-in and the host still exist.
  std::vector<std::unique_ptr<TBatchSettingsForm>> forms;
};

TEST_F(BatchSettingsFormTest, FrameAndTabsInTheirOrderOpeningOnPreProcess) {
  // Modules have to be registered before the window opens, since tabs whose module is absent are
  // hidden.
  for (const char *module : {"Bolusflow", "Decayfit", "Ktransmap", "Spinlabel", "Anisoplug"})
    host.Add(module);
  TBatchSettingsForm &form = Open();
  EXPECT_EQ(form.windowTitle().toStdString(), "Batch Analysis Settings");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_GE(form.minimumWidth(), 1001);
  // The order is more than looks: the id of a tab button is the index of its page, so 4 stands for
  // Pre-process and 5 for Image conversion here and in other tests.
  const std::vector<std::string> expected = {"Perfusion analysis",     "ROI analysis",   "Motion correction",
                                             "T1 relaxation analysis", "Pre-process",    "Image conversion",
                                             "Normalize and Mask",     "Downsampling",   "Dice Coefficient",
                                             "Resample to ref",        "DCE analysis",   "ASL analysis",
                                             "FS-segmentation",        "Coregistration", "DWI",
                                             "T2 relaxation analysis"};
  std::vector<std::string> captions;
  for (int i = 0; i < form.MainPageControl->count(); ++i) {
    captions.push_back(form.MainPageControl->tabText(i).toStdString());
    EXPECT_TRUE(form.MainPageControl->isTabVisible(i)) << captions.back();
  }
  EXPECT_EQ(captions, expected);
  EXPECT_EQ(form.activeTabCaption(), "Pre-process");
  EXPECT_TRUE(form.tabButtons->button(4)->isChecked());
  // The tab buttons below the pages switch them.
  form.tabButtons->button(5)->click();
  EXPECT_EQ(form.activeTabCaption(), "Image conversion");
  EXPECT_EQ(form.tabButtons->button(5)->text().toStdString(), "Image conversion");
  // The link works both ways: a button changes the page, and changing the page from code checks
  // the matching button.
  form.setActiveTab("Pre-process");
  EXPECT_TRUE(form.tabButtons->button(4)->isChecked());
  EXPECT_EQ(form.BaseDirEdit->text(), QDir::currentPath());
  for (const QPushButton *b : form.findChildren<QPushButton *>())
    EXPECT_NE(b->text(), "Button1") << "a designer's placeholder";
  EXPECT_EQ(form.TSmoothCheckBox->text().toStdString(), "Temporal smoothing (50%)");
  // The percentage in the check box caption is rebuilt when the slider moves.
  form.TempSmoothLMDTrackBar->setValue(35);
  EXPECT_EQ(form.TSmoothCheckBox->text().toStdString(), "Temporal smoothing (35%)");
  EXPECT_EQ(form.ImgConvExtEdit->text().toStdString(), ".dcm");
  // Choosing another input type replaces the extension in the edit, here .dcm by .nii.
  form.ImgConvIPTypeCombo->setCurrentIndex(1);
  EXPECT_EQ(form.ImgConvExtEdit->text().toStdString(), ".nii");
}

TEST_F(BatchSettingsFormTest, TheBaseFolderDialogStartsAtHomeUntilTheUserChoseAFolder) {
  TBatchSettingsForm &form = Open();
  const std::string chosen = uitest::ScratchDir().toStdString() + "/chosen";
  std::filesystem::create_directories(chosen);
  // The program's own folder, then a folder of the user's.
  for (const QString &shown : {QDir::currentPath(), QString::fromStdString(chosen)}) {
    form.BaseDirEdit->setText(shown);
    QString started;
    // Has to be queued before the button is pressed, because the click does not return while the
    // dialog is open. The function runs inside the dialog's own event loop, notes the folder and
    // closes it.
    uitest::WhenIdle([&] {
      auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      started = d->directory().absolutePath();
      d->reject();
    });
    form.ChangeDirButtonClick();
    // The working directory is what the field shows before the user has chosen anything, so it is
    // treated as no choice and the home folder is used instead.
    EXPECT_EQ(started, shown == QDir::currentPath() ? QDir::homePath() : shown);
  }
}

TEST_F(BatchSettingsFormTest, OnASmallScreenTheWindowFitsAndItsCommandsStayInSight) {
  // The test screen is smaller than the window's design size (and, with no
  // main window on show, the frame's margins are not known beforehand).
  TBatchSettingsForm &form = Open();
  // Lets the events posted by opening the window take effect before its geometry is measured.
  QApplication::processEvents();
  const QRect area = TUiGlobals::WorkArea();
  EXPECT_LE(form.height(), area.height());
  EXPECT_GE(form.geometry().top(), area.top());
  for (QWidget *w :
       {static_cast<QWidget *>(form.OKBtn), static_cast<QWidget *>(form.CloseBitBtn),
        static_cast<QWidget *>(form.HelpButton), static_cast<QWidget *>(form.tabButtons->button(4)),
        static_cast<QWidget *>(form.tabButtons->button(13))}) {
    // The buttons sit in nested containers, so their position is first converted to the form's
    // coordinates. The whole rectangle must lie inside, not just a corner.
    const QRect at(w->mapTo(&form, QPoint(0, 0)), w->size());
    EXPECT_TRUE(form.rect().contains(at))
        << w->objectName().toStdString() << " " << QString("%1,%2").arg(at.x()).arg(at.y()).toStdString();
  }
}

// No module is added to the host in this test, so what remains visible are the tabs that need
// none.
TEST_F(BatchSettingsFormTest, TabsOfMissingModulesAreHidden) {
  TBatchSettingsForm &form = Open();
  for (const char *tab : {"Perfusion analysis", "T1 relaxation analysis", "T2 relaxation analysis",
                          "DCE analysis", "ASL analysis", "DWI"})
    EXPECT_FALSE(form.isTabShown(tab)) << tab;
  // Asked relative to the form, so the answer does not depend on whether the form itself is on
  // screen.
  EXPECT_FALSE(form.tabButtons->button(0)->isVisibleTo(&form));
  EXPECT_TRUE(form.tabButtons->button(1)->isVisibleTo(&form));
  for (const char *tab :
       {"ROI analysis", "Pre-process", "Image conversion", "Coregistration", "FS-segmentation"})
    EXPECT_TRUE(form.isTabShown(tab)) << tab;
  form.hideTab("no such tab"); // nothing
}

TEST_F(BatchSettingsFormTest, SearchListsTheCaseFoldersOfTheActiveTab) {
  const std::string base = batch_test::ScratchFolder();
  // The names cover an exact match, a match at the start, one at the end, and an exact match one
  // level down inside a folder that does not match.
  batch_test::MakeFolders(base, {"Perf", "Perf2", "myPerf", "x/Perf"});
  TBatchSettingsForm &form = Open();
  form.BaseDirEdit->setText(QString::fromStdString(base));

  form.SearchForCBVfilesButtonClick(); // Pre-process: a folder named ".\"
  EXPECT_EQ(form.getDirList()->Count(), 0);
  EXPECT_EQ(form.Label6->text().toStdString(), "Image directories detected: 0");

  form.setActiveTab("Image conversion");
  form.ImgConvIPSubDirEdit->setText("Perf");
  form.SearchForCBVfilesButtonClick();
  // Neither option is set, so just the exact name directly below the base is found.
  EXPECT_EQ(form.getDirList()->Lines(), (std::vector<std::string>{base + "/Perf"}));
  EXPECT_EQ(form.Label66->text().toStdString(), "Directories scanned: 1");
  form.IncludePartialMatchCheckBox->setChecked(true);
  form.SearchForCBVfilesButtonClick();
  // The list is sorted without regard to case, which puts myPerf before Perf. The folder x/Perf is
  // absent, as partial matching alone does not search deeper.
  EXPECT_EQ(form.getDirList()->Lines(),
            (std::vector<std::string>{base + "/myPerf", base + "/Perf", base + "/Perf2"}));
  EXPECT_EQ(form.Label6->text().toStdString(), "Image directories detected: 3");
  EXPECT_EQ(form.ListBox1->count(), 3);
  // The bar's range follows the number of folders found, so that a run can advance it one step per
  // case.
  EXPECT_EQ(form.ProgressBar1->maximum(), 3);
  form.IncludePartialMatchCheckBox->setChecked(false);
  form.IncludeSubdirCheckBox->setChecked(true);
  form.SearchForCBVfilesButtonClick();
  EXPECT_EQ(form.getDirList()->Lines(), (std::vector<std::string>{base + "/Perf", base + "/x/Perf"}));
  // The base and the five folders below it (Perf, Perf2, myPerf, x and x/Perf) make six.
  EXPECT_EQ(form.Label66->text().toStdString(), "Directories scanned: 6");
  EXPECT_EQ(TBatchAttrib::GetInstance()->sSearchBaseDir, base);

  // A base without sub-folders is its own case.
  const std::string lone = batch_test::ScratchFolder("lone");
  form.BaseDirEdit->setText(QString::fromStdString(lone));
  form.SearchForCBVfilesButtonClick();
  // The folder is listed although its name is not the sub-folder name still in the field; having
  // no sub-folders is enough.
  EXPECT_EQ(form.getDirList()->Lines(), (std::vector<std::string>{lone}));
}

TEST_F(BatchSettingsFormTest, SaveSettingsOnATabWithoutOwnReadBackStoresOnlyPreProcess) {
  host.Add("Anisoplug");
  TBatchSettingsForm &form = Open();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  form.setActiveTab("DWI");
  // Edits on two different tabs are pending while a third is active. Saving takes over the
  // Pre-process ones and must leave the conversion prefix as it was.
  form.RemoveSpikesCheckBox->setChecked(true);
  form.FileSortDelimEdit->setText("_");
  form.ImgConvFilePrefixEdit->setText("changed");
  form.SaveBitBtnClick();
  EXPECT_TRUE(b.bRemoveSpikes);
  EXPECT_EQ(b.sFileSortChar, "_");
  EXPECT_EQ(b.sImgConvPrefix, "filename");
  // The unsaved text is still in its field after the change of tab, and saving from its own tab
  // now stores it.
  form.setActiveTab("Image conversion");
  form.SaveBitBtnClick();
  EXPECT_EQ(b.sImgConvPrefix, "changed");
}

TEST_F(BatchSettingsFormTest, SaveSettingsReadsBackMotionCorrectionAndDownsamplingButNotFSSegmentation) {
  TBatchSettingsForm &form = Open();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // All three tabs are edited before the first save, so a save that also took over another tab's
  // fields would show up.
  form.mocoTab->MoCoPrefixEdit->setText("mc_");
  form.arithmTab()->arithmPrefixEdit->setText("ds_");
  form.miscTab->MiscIpDirEdit->setText("fsin");
  form.RemoveSpikesCheckBox->setChecked(true);
  // The expected settings after saving from that tab. The cases build on one another: the prefix
  // stored in the second is still there in the third.
  struct Case {
    const char *tab;
    std::string moco, downsampling, fsInput;
  };
  // Copied before the loop, as the settings object changes while it runs.
  const std::string moco = b.sMoCoPrefix, downsampling = b.sArithmPrefix, fsInput = b.sMiscIpDir;
  for (const Case &c : {Case{"FS-segmentation", moco, downsampling, fsInput},
                        Case{"Motion correction", "mc_", downsampling, fsInput},
                        Case{"Downsampling", "mc_", "ds_", fsInput}}) {
    // Cleared in each round although the box stays ticked, so a true value afterwards must come
    // from the save just made.
    b.bRemoveSpikes = false;
    form.setActiveTab(c.tab);
    form.SaveBitBtnClick();
    EXPECT_TRUE(b.bRemoveSpikes) << c.tab << ": the Pre-process settings go with every tab";
    EXPECT_EQ(b.sMoCoPrefix, c.moco) << c.tab;
    EXPECT_EQ(b.sArithmPrefix, c.downsampling) << c.tab;
    EXPECT_EQ(b.sMiscIpDir, c.fsInput) << c.tab;
  }
}

TEST_F(BatchSettingsFormTest, SearchOptionsShowTheShortHintAndKeepTheLongOneForTheStatusLine) {
  // The texts are compared character by character, including the space at the end of the longer
  // partial-match hint.
  TBatchSettingsForm &form = Open();
  EXPECT_EQ(form.IncludeSubdirCheckBox->toolTip().toStdString(), "Include subdirectories in search");
  EXPECT_EQ(form.IncludeSubdirCheckBox->statusTip().toStdString(),
            "Includes subdirectoreis present below the selected base directory in search");
  EXPECT_EQ(form.IncludePartialMatchCheckBox->toolTip().toStdString(),
            "Include directories with partial match to input subdir name");
  EXPECT_EQ(
      form.IncludePartialMatchCheckBox->statusTip().toStdString(),
      "include directories if name specified in subdir name (for given analysis) is present in directory "
      "name ");
  EXPECT_EQ(form.MinimizeWinCheckBox->toolTip().toStdString(),
            "Minimize Batch analysis window during processing");
}

TEST_F(BatchSettingsFormTest, LeavingATabThatListsCaseFoldersForgetsTheList) {
  // The perfusion tab is hidden when its module is missing, so one is registered for it.
  host.Add("Bolusflow");
  TBatchSettingsForm &form = Open();
  // Fills the folder list and the visible list box by hand, as a search would. The two show the
  // same cases and have to be emptied together.
  auto found = [&form] {
    form.getDirList()->Clear();
    form.getDirList()->Add("/somewhere/case1");
    form.ListBox1->clear();
    form.ListBox1->addItem("/somewhere/case1");
  };
  for (const char *tab : {"Perfusion analysis", "Motion correction", "ROI analysis"}) {
    form.setActiveTab(tab);
    // Called after switching to the tab, so the entries count as found there and the next change
    // of tab is the one that leaves it.
    found();
    form.setActiveTab("Image conversion");
    EXPECT_EQ(form.getDirList()->Count(), 0) << tab;
    EXPECT_EQ(form.ListBox1->count(), 0) << tab;
  }
  // Other tabs keep what their search found.
  found();
  form.setActiveTab("DWI");
  EXPECT_EQ(form.getDirList()->Count(), 1);
  EXPECT_EQ(form.ListBox1->count(), 1);
}

TEST_F(BatchSettingsFormTest, CloseReleasesTheListsAndTheCarriedOverInputFunctions) {
  TBatchSettingsForm &form = Open();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // An input function the perfusion module left stays the module's.
  const auto moduleAIF = std::make_unique<AIFAttrib>();
  b.pAIF = moduleAIF.get();
  b.pAIF2 = new AIFAttrib;
  form.CloseBitBtnClick();
  EXPECT_EQ(b.pAIF, nullptr);
  EXPECT_EQ(b.pAIF2, nullptr);
  // After closing, both getters return null, so code that still holds the form has to check before
  // using a list.
  EXPECT_EQ(form.getDirList(), nullptr);
  EXPECT_EQ(form.getImgList(), nullptr);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(BatchSettingsFormTest, ProcessRefusesAndClearsTheRunningFlagHoweverItEnds) {
  TBatchSettingsForm &form = Open();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  form.setActiveTab("Image conversion");
  // With an empty folder list the process button shows the refusal and leaves the running flag
  // cleared. The count also shows that the main form was asked to close once on this path.
  form.OKBtnClick();
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"No image directories detected"}));
  EXPECT_EQ(mainForm.closed, 1);
  EXPECT_FALSE(b.bRunning);

  // An entry gets past the first refusal. The folder does not have to exist, as the checks on
  // format and file name stop the run before it is used.
  form.getDirList()->Add("/somewhere");
  // Output index 0 is the same format as the input type selected on opening; index 1 differs,
  // which lets the next click get as far as the file name check.
  form.ImgConvOPImgTypeCombo->setCurrentIndex(0);
  form.OKBtnClick();
  form.ImgConvOPImgTypeCombo->setCurrentIndex(1);
  form.ImgConvFilePrefixEdit->clear();
  form.OKBtnClick();
  // The messages pile up over the three clicks, so each refusal has its own index.
  EXPECT_EQ(messages.shown[1], "Input and output file format are the same.\nNothing to do...");
  EXPECT_EQ(messages.shown[2], "Output filename not defined. Please specify.");

  mainForm.fail = true;
  // The exception reaches the caller, but the running flag must be cleared on the way out;
  // otherwise the program would go on believing that a batch is running.
  EXPECT_THROW(form.OKBtnClick(), std::runtime_error);
  EXPECT_FALSE(b.bRunning);
}

TEST_F(BatchSettingsFormTest, ThePluginAnswersForItsNewestWindow) {
  EXPECT_EQ(plugin.getName(), "Runqueue");
  EXPECT_EQ(plugin.getActionName(0), "Execute batch");
  EXPECT_EQ(plugin.getActionDescription(0), "Opens the Runqueue interface");
  // The plug-in has the single action 0. For other indexes it answers with this text rather than
  // failing.
  EXPECT_EQ(plugin.getActionName(1), "Action not found!");
  EXPECT_EQ(plugin.getActionDescription(7), "Action not found!");
  EXPECT_EQ(plugin.getNumActions(), 1u);
  EXPECT_TRUE(plugin.isMenuAction(0));
  EXPECT_FALSE(plugin.isMenuAction(1));
  EXPECT_FALSE(plugin.isShortCutAction(0));
  EXPECT_FALSE(plugin.isCombinedAction(0));

  // Before a window has been opened the getters return null and updateListIndex does nothing, so
  // callers may use them at any time.
  EXPECT_EQ(plugin.getDirList(), nullptr);
  EXPECT_EQ(plugin.getImgList(), nullptr);
  EXPECT_EQ(plugin.getProgressBar(), nullptr);
  EXPECT_EQ(plugin.getStatusLabel(), nullptr);
  plugin.updateListIndex(3); // nothing without a window

  // Both windows stay open, and from now on the answers must concern the second.
  TBatchSettingsForm &first = Open();
  TBatchSettingsForm &second = Open();
  EXPECT_NE(&first, &second);
  EXPECT_EQ(plugin.getDirList(), second.getDirList());
  EXPECT_EQ(plugin.getImgList(), second.getImgList());
  EXPECT_EQ(plugin.getProgressBar(), second.getProgressBar());
  EXPECT_EQ(plugin.getStatusLabel(), second.getStatusLabel());
  second.getDirList()->Add("a");
  second.getDirList()->Add("b");
  second.ListBox1->addItems({"a", "b"});
  // Moves the selection in the newest window; the row of -1 in the first shows that it was not
  // touched.
  plugin.updateListIndex(1);
  EXPECT_EQ(second.ListBox1->currentRow(), 1);
  EXPECT_EQ(first.ListBox1->currentRow(), -1);
  // The caption set through the plug-in's label object has to appear in the window's own label.
  plugin.getStatusLabel()->setCaption("Processing case # 1 of 2");
  EXPECT_EQ(second.StatusLabel->text().toStdString(), "Processing case # 1 of 2");
}

} // namespace

namespace {

TEST(BatchPluginSettingsTest, InitLoadsAndTheDestructorSavesTheBatchSettings) {
  // The settings store has to be set up before the first plug-in loads from it.
  IniSeriesdesk::getInstance(nullptr)->init("1.0");
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // This test has no fixture, so it keeps the original settings itself and puts them back.
  const TBatchAttrib saved = b;
  velm_test::FakeHost host;
  {
    BatchPluginInstance plugin;
    plugin.init(&host);
    b.sFileSortChar = "_";
    b.iNoiseLowCutoff = 42;
  } // saved here
  // Back to defaults, so the values seen below can only have come from the second plug-in's load.
  b = TBatchAttrib();
  {
    BatchPluginInstance plugin;
    plugin.init(&host);
    EXPECT_EQ(b.sFileSortChar, "_");
    EXPECT_EQ(b.iNoiseLowCutoff, 42);
    // Done before the block ends, because this plug-in's destructor saves as well and would
    // otherwise leave the test values in the store.
    b = saved;
  }
  b = saved;
}

} // namespace
