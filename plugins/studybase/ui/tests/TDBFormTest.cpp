// The database window offscreen: its pages, settings, help, the level
// panels' heights, filters and sort kept over a close, loading through the
// grids, and the module as the host loads it.

#include "plugins/studybase/ui/TDBForm.h"
#include "app/host/TPluginManagerModule.h"
#include "plugins/studybase/entry/DBPlugin.h"
#include "plugins/studybase/export/SelectionCommands.h"
#include "plugins/studybase/ui/TQueryRetrievePage.h"
#include "plugins/studybase/ui/TTransferLogPage.h"
#include "plugins/studybase/ui/tests/SettleForm.h"
#include "plugins/studybase/window/DicomDBAttrib.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "rowpane/TSDBGrid.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using namespace dbwindow_test;
using namespace studybase;

namespace {

// One patient with one study, an MR and a CT series, and one image in each. Every level has a row
// to stand on, and a CT filter still leaves the patient in the list, so filters can be set without
// emptying the grids.
class FormTest : public ::testing::Test {
protected:
  void SetUp() override {
    uitest::ScratchDir();
    // As the main program does at start-up: the settings file is open.
    IniSeriesdesk::getInstance()->init("1.0");
    db = studybase_test::FreshDatabase();
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Study("st", "1", "A", "20200101");
    rows.Series("s1", "st", "MR", 1);
    rows.Series("s2", "st", "CT", 2);
    rows.Image("s1.1", "s1", "\\s1\\1", {{1, "1"}});
    rows.Image("s2.1", "s2", "\\s2\\1", {{1, "1"}});
  }
  // Only the pending events are handled here, not the full Settle. Tests that click in the grids
  // or wait for panel heights call Settle themselves.
  std::unique_ptr<TDBForm> Make() {
    auto form = std::make_unique<TDBForm>(nullptr, &host, nullptr, &io, db);
    form->ShowWindow();
    QApplication::processEvents();
    return form;
  }
  static void Settle(TDBForm &form) { dbform_test::Settle(form); }
  std::string db;
  FakeHost host;
  FakeUserIO io;
};

TEST_F(FormTest, PagesAndHelp) {
  auto form = Make();
  EXPECT_EQ(form->windowTitle(), "Velmorane Database");
  // The designed 1038 x 876 where the screen has room; else the work area,
  // but never below what the pages need, which fits a 1280 x 800 screen.
  const QSize area = TUiGlobals::WorkArea().size();
  const QSize least = form->minimumSizeHint();
  // On a work area of 1920 x 1080 the limits are 1920 and 876, on one of 1280 x 800 they are 1280
  // and 800. The minimum size takes over only where it is the larger.
  EXPECT_LE(form->width(), std::max({area.width(), least.width(), 1038}));
  EXPECT_LE(form->height(), std::max(std::min(area.height(), 876), least.height()));
  EXPECT_LE(least.width(), 1280);
  EXPECT_LE(least.height(), 800 - 40) << least.width() << " x " << least.height();
  QStringList tabs;
  for (int i = 0; i < form->TabControl->count(); ++i)
    tabs << form->TabControl->tabText(i);
  // The order matters below, where pages are chosen by index: 3 is the transfer log and 4 the
  // delete page, whose tab stays hidden.
  EXPECT_EQ(tabs, (QStringList{"Database", "Query/Retrieve", "Settings", "Transfer Log", "DeletePatients"}));
  EXPECT_FALSE(form->TabControl->isTabVisible(4));
  // The query/retrieve and transfer log pages sit on their tabs.
  ASSERT_NE(form->QRPage, nullptr);
  ASSERT_NE(form->LogPage, nullptr);
  EXPECT_TRUE(form->QueryPage->isAncestorOf(form->QRPage));
  EXPECT_TRUE(form->TransferSheet->isAncestorOf(form->LogPage));
  // Eight titled columns; a ninth, hidden one holds each study's UID.
  int shown = 0;
  for (int c = 0; c < form->QStudiesGrid->columnCount(); ++c)
    shown += form->QStudiesGrid->isColumnHidden(c) ? 0 : 1;
  EXPECT_EQ(shown, 8);
  EXPECT_EQ(form->QRQueueGrid->columnCount(), 11);
  // The help page depends on the current tab, and the list keeps the order of the calls: tab 3
  // asks for 2043, tab 4 for 2039 and tab 0 for 2040.
  form->TabControl->setCurrentIndex(3);
  form->HelpAction->trigger();
  form->TabControl->setCurrentIndex(4);
  form->HelpAction->trigger();
  form->TabControl->setCurrentIndex(0);
  form->HelpAction->trigger();
  EXPECT_EQ(io.manual, (std::vector<int>{2043, 2039, 2040}));
  EXPECT_EQ(form->HelpAction->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(FormTest, SendAsksForTheDestinationAndNeedsTheService) {
  {
    // The entity is written before the window opens, so it is there to be offered as a
    // destination.
    DBRows rows(db);
    rows.Exec(
        "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"storageSCPTitle\") VALUES (7, 'PACS', 'AE')",
        {});
  }
  auto form = Make();
  Settle(*form);
  form->Levels[lvPatient]->OnCellClick(0);
  Settle(*form);
  EXPECT_TRUE(form->SendButton->isEnabled());
  QString title;
  // Queued first, because SendButtonClick does not return while its dialog is open. If no dialog
  // came, title would stay empty and the check below would fail.
  QTimer::singleShot(0, [&] {
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      dialog->accept();
    }
  });
  form->SendButtonClick();
  EXPECT_EQ(title, "Select Remote Entity");
  // No receiving service runs here: the images are not queued.
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages.back().text,
            "Receptor service is not running, please restart the service under 'Settings'");
}

TEST_F(FormTest, EditDescriptionAsksForTheCurrentSeries) {
  auto form = Make();
  Settle(*form);
  form->Levels[lvPatient]->OnCellClick(0);
  Settle(*form);
  form->Levels[lvStudy]->OnCellClick(0);
  Settle(*form);
  form->PopupMenuPopup(lvSeries);
  // Opening the menu over a grid also selects that level, so the menu's commands act on the
  // series.
  EXPECT_EQ(form->browser->selectedLevel, lvSeries);
  EXPECT_TRUE(form->PMenuSerDesc->isVisible());
  form->browser->selection[lvSeries] = {1};
  // A marker rather than a description: any other value, even an empty one, shows that the
  // question was asked.
  std::string shown = "none";
  // Takes the place of the dialog that asks for the text. It is shared by all windows and refers
  // to locals of this test, so it must be cleared before the test ends.
  TDBForm::AskSeriesDescription() = [&](QWidget *, const std::string &current) {
    shown = current;
    return std::string(" New ");
  };
  io.messages.clear();
  form->PMenuSerDescClick();
  TDBForm::AskSeriesDescription() = nullptr;
  EXPECT_NE(shown, "none");
  // The series' file is not in the store: the walk stops with its message.
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(
      io.messages.back().text.rfind("Failure when setting new series description in image headers.\n", 0),
      0u);
  form->PopupMenuPopup(lvPatient);
  EXPECT_FALSE(form->PMenuSerDesc->isVisible());
}

TEST_F(FormTest, UnopenableDatabaseRaises) {
  // A plain file where the database folder should be.
  const std::string blocker = studybase_test::Scratch() + "blocker";
  // The stream is a temporary, closed at the end of the statement, so the file exists before the
  // window tries to use its path as a folder.
  std::ofstream(blocker) << "x";
  EXPECT_THROW(TDBForm(nullptr, &host, nullptr, &io, blocker + "/DicomDB.ib"), std::exception);
}

TEST_F(FormTest, SettingsOutOfRangeAndTheirOrder) {
  for (int stored : {9, -1}) {
    DicomDBAttrib::MaxQResult = stored;
    DicomDBAttrib::SaveToFile();
    // Memory is changed after the save, so it differs from the file when the window opens. Both 9
    // and -1, once read from the file, must end as "All".
    DicomDBAttrib::MaxQResult = 3;
    auto form = Make();
    EXPECT_EQ(form->QRMaxResults->currentText(), "All") << stored;
  }
  {
    // The choices are checked after the window is destroyed, by which time it must have handed
    // them over to DicomDBAttrib.
    auto form = Make();
    form->QRMaxResults->setCurrentIndex(4);
    form->ScrollUpdateCheck->setChecked(false);
  }
  EXPECT_EQ(DicomDBAttrib::MaxQResult, 4);
  EXPECT_FALSE(DicomDBAttrib::DbScroll);
  // Puts the settings on disk, as the file is read below by a stream of its own.
  IniSeriesdesk::getInstance()->flush();
  std::ifstream in(IniSeriesdesk::getInstance()->getOpenFileName());
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  size_t at = s.find("[DicomDBSettings]");
  ASSERT_NE(at, std::string::npos) << s;
  // Each search starts where the last key was found, so it passes only if the keys stand in this
  // order. With DbScroll ahead of MaxQResult, the second search would run past it and fail.
  for (const char *key : {"MaxQResult=", "DbScroll=", "QrScroll=", "AppendWildcard=", "LoadRetrieved=",
                          "ExportDir=", "BackupPath="}) {
    const size_t next = s.find(key, at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  // These settings are static and kept in the file, so they are put back for the tests that
  // follow.
  DicomDBAttrib::ResetDefaults();
  DicomDBAttrib::SaveToFile();
}

TEST_F(FormTest, LevelPanelsShareTheHeight) {
  auto form = Make();
  const int page = form->DatabaseTab->height();
  // What is left of the page for open panels, after the five title bars: four levels and the
  // filter.
  const int free = page - 3 - 5 * kTitleHeight - 1;
  EXPECT_EQ(form->LevelHeight(lvPatient), free);
  form->TitlePanelClick(lvPatient); // close it
  Settle(*form);
  // A closed panel keeps a height of 1, not 0.
  EXPECT_EQ(form->LevelHeight(lvPatient), 1);
  form->TitlePanelClick(lvStudy);
  // The click only starts the change. Heights are final after Settle, so each check of them comes
  // after one.
  EXPECT_TRUE(form->Animating());
  Settle(*form);
  EXPECT_EQ(form->LevelHeight(lvStudy), free);
  EXPECT_EQ(form->Levels[lvStudy]->height(), free);
  form->TitlePanelClick(lvSeries);
  Settle(*form);
  // Two open levels share the room equally in whole pixels: with free at 501, each gets (501 + 1)
  // / 2 = 251.
  EXPECT_EQ(form->LevelHeight(lvStudy), (free + 1) / 2);
  EXPECT_EQ(form->LevelHeight(lvSeries), (free + 1) / 2);
  EXPECT_FALSE(form->browser->Query(lvSeries).IsEmpty());
  EXPECT_TRUE(form->LoadAction->isEnabled());

  // A click on the title of an open level closes it, so these two leave all four closed before the
  // filter panel opens.
  form->TitlePanelClick(lvStudy);
  form->TitlePanelClick(lvSeries);
  Settle(*form);
  form->QFilterButtonClick();
  Settle(*form);
  EXPECT_EQ(form->LevelHeight(kFilterPanel), 104);
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(form->LevelHeight(level), 1);
}

TEST_F(FormTest, TheSeriesLevelOpenedFirstShowsTheCurrentPatientsSeries) {
  auto form = Make();
  // The precondition of this case: the series must be found from the current patient without the
  // study level having been opened by the user.
  ASSERT_FALSE(form->browser->Query(lvStudy).Active()) << "the study level never opened";
  form->TitlePanelClick(lvSeries);
  Settle(*form);
  EXPECT_GT(form->LevelHeight(lvSeries), 1);
  EXPECT_EQ(form->browser->Query(lvSeries).RecordCount(), 2);
  EXPECT_TRUE(form->LoadAction->isEnabled());
}

TEST_F(FormTest, LoadThroughTheGridsAndKeepFiltersOverAClose) {
  auto form = Make();
  form->Levels[lvPatient]->OnCellClick(0);
  Settle(*form);
  form->Levels[lvStudy]->OnCellClick(0);
  Settle(*form);
  EXPECT_EQ(form->browser->selectedLevel, lvStudy);
  EXPECT_NE(form->TitlePanels[lvStudy]->palette().color(QPalette::Button),
            form->TitlePanels[lvPatient]->palette().color(QPalette::Button));
  form->LoadButton->click();
  // The clicked study holds two series of one image each, and loading it makes two calls on the
  // main form.
  EXPECT_EQ(host.mainForm.calls.size(), 2u);

  form->Modalities[1]->setChecked(true); // CT
  form->QApplyButtonClick();
  form->browser->TitleClick(lvPatient, "PatNam");
  form->CloseButtonClick();
  EXPECT_FALSE(form->isVisible());
  // The same window object is shown again, not a new one, so the filter, the sort and the ticked
  // box must all have survived the close.
  form->ShowWindow();
  QApplication::processEvents();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->browser->filters.series.Empty());
  EXPECT_EQ(form->browser->sort[lvPatient].field, "PatNam");
  EXPECT_TRUE(form->Modalities[1]->isChecked());
}

// A retrieve or load, the transfer log's actions and the selection's
// commands (anonymise, edit description) refresh the lists with the filters
// kept; the user's Refresh resets them.
TEST_F(FormTest, RefreshesAfterOtherPagesKeepTheFilters) {
  auto form = Make();
  Settle(*form);
  // These are the functions the pages call when their work is done. Calling them directly tests
  // the refresh without a real retrieve, log action or anonymisation.
  const std::vector<std::pair<const char *, std::function<void()>>> hooks = {
      {"retrieve", form->QRPage->refreshDatabasePage},
      {"transfer log", form->LogPage->TransferLog().refreshDatabase},
      {"selection", form->fCommands->refreshWindow},
  };
  for (const auto &[name, hook] : hooks) {
    SCOPED_TRACE(name);
    // Calling an empty std::function throws, so a hook that was never connected is reported here
    // under its name.
    ASSERT_TRUE(hook);
    // Set again in each round, so a hook that clears the filter fails under its own name and does
    // not spoil the next.
    form->Modalities[1]->setChecked(true); // CT
    form->QApplyButtonClick();
    ASSERT_FALSE(form->browser->filters.series.Empty());
    hook();
    Settle(*form);
    EXPECT_FALSE(form->browser->filters.series.Empty());
    EXPECT_TRUE(form->Modalities[1]->isChecked());
  }
  form->RefreshButton->click();
  Settle(*form);
  EXPECT_TRUE(form->browser->filters.series.Empty());
  EXPECT_FALSE(form->Modalities[1]->isChecked());
}

// The least a host must offer: a fake main form, and null for the image windows, as none are open.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override { return nullptr; }
  WinDomainInterface *getChildDomainIF(int) override { return nullptr; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  FakeMainForm mainForm;
};

// The module as the program's host loads it, on the program's own database.
TEST(ModuleTest, HostActionsAndOneWindow) {
  uitest::ScratchDir();
  Frame frame;
  TPluginManagerModule *host = TPluginManagerModule::getInstance(&frame);
  ASSERT_TRUE(host->loadPlugin(STUDYBASE_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = host->getPlugin("Studybase");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), "libStudybaseModule.so");
  int actions = 0;
  // The list covers every loaded plugin, so only this module's entries are counted. There must be
  // 7, none of them a menu action.
  for (const auto &a : host->PluginActionManager())
    if (a->getPlugin() == plugin) {
      ++actions;
      EXPECT_FALSE(plugin->isMenuAction(a->getActionIndex()));
    }
  EXPECT_EQ(actions, 7);

  EXPECT_TRUE(plugin->performAction(0));
  QWidget *window = nullptr;
  // The window is created inside the module, so the test has no pointer to it and finds it by its
  // title.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Velmorane Database" && w->isVisible())
      window = w;
  ASSERT_NE(window, nullptr);
  window->showMinimized();
  QApplication::processEvents();
  // The same action on a minimised window must bring that window back, not open another.
  EXPECT_TRUE(plugin->performAction(0));
  QApplication::processEvents();
  EXPECT_FALSE(window->isMinimized());
  int windows = 0;
  // Hidden windows are counted too, so a second one would be noticed even if it were never shown.
  for (QWidget *w : QApplication::topLevelWidgets())
    windows += w->windowTitle() == "Velmorane Database" ? 1 : 0;
  EXPECT_EQ(windows, 1);
  // The module manager was given a pointer to frame, so it is deleted while that local still
  // exists.
  TPluginManagerModule::deleteInstance();
}

} // namespace
