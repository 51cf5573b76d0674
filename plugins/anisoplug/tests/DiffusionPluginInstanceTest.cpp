/*
 * Drives a DiffusionPluginInstance by action number or direct call against fake hosts and series,
 * then reads back what it left in dialogs, cookies, the task chain, output windows and the message
 * sink. The fixture replaces the dialog maker, so a request for the settings dialog yields a
 * recording FakeDialog. Most tests make a series current on the host before performAction, because
 * the action works on that series. DTIAttrib, DWIAttrib, PipeLineController and
 * DTIGradientsHandler are shared singletons, so a test sets the fields it depends on before the
 * call.
 */
#include "plugins/anisoplug/DiffusionPluginInstance.h"

#include "parameters/DWIAttrib.h"
#include "platform/thread/Thread.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/TDiffusionProcess.h"
#include "plugins/anisoplug/tests/PluginTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A settings dialog that records how it is driven.
class FakeDialog : public DiffusionSettingsWindow {
public:
  void SetMode(int mode) override { modes.push_back(mode); }
  void ShowNonModal() override { ++shown; }
  // Returns the running count, so the first modal call yields 1 rather than a fixed result.
  int ShowAsSettings() override { return ++modal; }
  void CloseWindow() override { ++closed; }
  // Keeps the calls in order: {1, 0} is a dialog opened for DTI and then switched to DWI.
  std::vector<int> modes;
  int shown = 0, modal = 0, closed = 0;
};

// Owns the host, the plugin and the dialogs handed out. The plugin gets bare pointers to the host
// and the dialogs, so their lifetimes are managed here.
class DiffusionPluginTest : public TrackingTest {
protected:
  void SetUp() override {
    TrackingTest::SetUp();
    host.reset();
    pluginHost = std::make_unique<PluginHost>();
    // setMaker hands back the maker it replaces. The new one captures this fixture, so it must be
    // uninstalled before the fixture is destroyed.
    previousMaker =
        DiffusionSettingsWindow::setMaker([this](QWidget *, WinDomainInterface *d, DiffusionPluginInstance *,
                                                 VLMPluginInstanceInterface *aligner, TThumbnailForm *) {
          dialogs.push_back(std::make_unique<FakeDialog>());
          dialogDomains.push_back(d);
          aligners.push_back(aligner);
          // Ownership stays in the vector. The dialogs sit behind unique_ptr, so the pointer given
          // out survives growth of the vector.
          return dialogs.back().get();
        });
    plugin = std::make_unique<DiffusionPluginInstance>(pluginHost.get());
  }
  void TearDown() override {
    // The plugin goes before the host, since it was built with a raw pointer to it.
    plugin.reset();
    DiffusionSettingsWindow::setMaker(previousMaker);
    pluginHost.reset();
    TrackingTest::TearDown();
  }
  std::unique_ptr<PluginHost> pluginHost;
  std::unique_ptr<DiffusionPluginInstance> plugin;
  DiffusionSettingsWindow::Maker previousMaker;
  std::vector<std::unique_ptr<FakeDialog>> dialogs;
  std::vector<WinDomainInterface *> dialogDomains;
  std::vector<VLMPluginInstanceInterface *> aligners;
};

// Names depend on the index, while the description and the enabled state do not: they are the same
// for listed, unnamed and out-of-range indices.
TEST_F(DiffusionPluginTest, NamesActionsAndRegistration) {
  ASSERT_EQ(pluginHost->registered.size(), 1u);
  VLMPluginInstanceInterface &p = *plugin;
  EXPECT_EQ(p.getName(), "Anisoplug");
  EXPECT_EQ(p.getNumActions(), 10u);
  EXPECT_EQ(p.getActionName(0), "Diffusion analysis (DWI)");
  // Index 5 has no name, yet performAction(5) is a working action, the gradient check used further
  // down.
  EXPECT_EQ(p.getActionName(5), "Action not found!");
  EXPECT_EQ(p.getQualifiedActionName(1), "Anisoplug::Diffusion analysis (DTI)");
  // 12 lies beyond the ten reported actions and still gets the common description.
  for (unsigned i : {0u, 1u, 2u, 9u, 12u}) {
    EXPECT_EQ(p.getActionDescription(i), "Opens the Diffusion settings dialog for the current window");
    EXPECT_EQ(p.isMenuAction(i), i < 2) << i;
    EXPECT_FALSE(p.isShortCutAction(i));
    EXPECT_FALSE(p.isCombinedAction(i));
  }
  EXPECT_FALSE(p.isActionEnabled(0)); // no active series
  SeriesDomain series(1, {0, 1000});
  pluginHost->current = &series;
  // Having a current series is what enables an action; the same plugin said no just before for
  // lack of one.
  EXPECT_TRUE(p.isActionEnabled(7));
  EXPECT_TRUE(p.performAction(12));
  EXPECT_EQ(plugin->getVersion(), plugin->getVersionTexts()[8]);
}

TEST_F(DiffusionPluginTest, RunReusesTheOpenDialog) {
  SeriesDomain series(1, {0, 1000});
  pluginHost->current = &series;
  // The plugin finds this one through the host by its name and passes it on to the dialog maker.
  FakePlugin &aligner = pluginHost->Add("Aligner");
  EXPECT_TRUE(plugin->performAction(1));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(aligners[0], &aligner);
  EXPECT_EQ(dialogs[0]->modes, std::vector<int>{1});
  EXPECT_EQ(dialogs[0]->shown, 1);
  // The cookie holds an untyped address, so the dialog is first cast to the base class through
  // which the plugin knows it.
  EXPECT_EQ(series.cookies["DiffSettingsWin"], static_cast<DiffusionSettingsWindow *>(dialogs[0].get()));
  EXPECT_EQ(series.log, std::vector<std::string>{"first"});
  // Action 0 on the same window switches the open dialog to DWI.
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->modes, (std::vector<int>{1, 0}));
  plugin->CloseDiffusionSettings(&series);
  // Reading through operator[] gives null whether the entry was cleared or erased, so both ways of
  // forgetting the dialog pass.
  EXPECT_EQ(series.cookies["DiffSettingsWin"], nullptr);
  // The modal page closes an open dialog first and hands over the thumbnail.
  FakeDialog open;
  // Plants a dialog that did not come from the maker, which lets the test tell closing the old one
  // from making the new one.
  series.cookies["DiffSettingsWin"] = static_cast<DiffusionSettingsWindow *>(&open);
  plugin->performAction(6);
  EXPECT_EQ(open.closed, 1);
  // The modal page gets a dialog of its own, the second from the maker, instead of reusing the
  // open one.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1]->modal, 1);
  EXPECT_EQ(dialogs[1]->modes, std::vector<int>{1});
}

TEST_F(DiffusionPluginTest, MosaicIsSplitBeforeTheDialog) {
  SeriesDomain split(1, {0, 1000});
  SeriesDomain mosaic(1, {0, 1000});
  // The fake returns this series when asked to split, so the test can follow which of the two is
  // used afterwards.
  mosaic.mosaic = &split;
  pluginHost->current = &mosaic;
  plugin->performAction(0);
  ASSERT_EQ(dialogDomains.size(), 1u);
  EXPECT_EQ(dialogDomains[0], &split);
  // The log belongs to the split series: it is resized before its first image is shown, and the
  // mosaic itself is not the one prepared.
  EXPECT_EQ(split.log, (std::vector<std::string>{"size 0", "first"}));
  // A mosaic that cannot be split: nothing opens.
  SeriesDomain broken(1, {0, 1000});
  SeriesDomain failing(1, {0, 1000});
  failing.mosaic = &broken;
  // InitDTISession returns the series to go on with: the split one when there is one, otherwise
  // its own argument.
  EXPECT_EQ(plugin->InitDTISession(&failing), &broken);
  failing.mosaic = nullptr;
  EXPECT_EQ(plugin->InitDTISession(&failing), &failing);
}

// Either correction on its own brings in the same IntraCoreg task, which then carries the two
// flags; with neither, the chain is the processing task alone.
TEST_F(DiffusionPluginTest, TaskChainByCorrections) {
  struct Case {
    bool motion, eddy;
    std::vector<std::string> order;
  } cases[] = {{false, false, {"DiffusionProcessing"}},
               {true, false, {"IntraCoreg", "DiffusionProcessing"}},
               {false, true, {"IntraCoreg", "DiffusionProcessing"}}};
  SeriesDomain series(1, {0, 1000});
  pluginHost->current = &series;
  for (const Case &c : cases) {
    // The controller outlives a single pass, so it is deleted to start each case with an empty
    // chain.
    PipeLineController::deleteInstance();
    DTIAttrib &s = *DTIAttrib::GetInstance();
    s.fDoDTIMotionCorrection = c.motion;
    s.fDoDTIEddyCorrection = c.eddy;
    // Set to true so that the check for false below proves that the action clears it.
    s.DisplayMaps = true;
    EXPECT_TRUE(plugin->performAction(8));
    PipeLineController &p = *PipeLineController::getInstance();
    ASSERT_EQ(p.GetTasks().size(), c.order.size());
    // The action builds the chain but does not start it.
    EXPECT_FALSE(p.Running());
    EXPECT_FALSE(s.DisplayMaps);
    // The correction has the higher priority, so it runs first.
    std::vector<Task *> tasks = p.GetTasks();
    // Sorts a copy by falling priority, because the order in which GetTasks lists the tasks is not
    // what decides the run order.
    std::sort(tasks.begin(), tasks.end(),
              [](Task *a, Task *b) { return a->GetPriority() > b->GetPriority(); });
    for (size_t k = 0; k < tasks.size(); ++k) {
      EXPECT_EQ(tasks[k]->GetTaskDescr(), c.order[k]);
      EXPECT_EQ(tasks[k]->GetRefDomain(), &series);
    }
    // In the case without corrections the first task is the processing one, the cast gives null
    // and these checks are skipped.
    if (auto *coreg = dynamic_cast<IntraCoregTask *>(tasks[0])) {
      EXPECT_EQ(coreg->GetMotionCorrection(), c.motion);
      EXPECT_EQ(coreg->GetEddyCurrentCorrection(), c.eddy);
      EXPECT_EQ(coreg->GetActionIndex(), 5);
    }
    EXPECT_EQ(tasks.back()->GetActionIndex(), 2);
  }
}

// The caller passes in addresses as cookies and the action writes its findings through them,
// marking success with DTISETTINGS_OK.
TEST_F(DiffusionPluginTest, GradientCheckForTheWizard) {
  const std::vector<int> b = {0, 1000, 1000, 1000, 1000, 1000, 1000};
  // -1 is no possible count, so a value still at -1 was not written.
  int32_t dirs = -1, reps = -1, zeros = -1, bValue = -1;
  std::string name;
  // Stores bare addresses, so the variables must outlive the series, and their types must be those
  // the action writes.
  auto wire = [&](SeriesDomain &d) {
    d.cookies["NUM_DIR"] = &dirs;
    d.cookies["NUM_REP"] = &reps;
    d.cookies["NUM_B0"] = &zeros;
    d.cookies["B_VALUE"] = &bValue;
    d.cookies["CONFIG_NAME"] = &name;
  };
  // A mosaic: the split series becomes current, the mosaic gets the mark.
  SeriesDomain split(1, b, SixDirections());
  SeriesDomain mosaic(1, b, SixDirections());
  mosaic.mosaic = &split;
  wire(mosaic);
  pluginHost->current = &mosaic;
  plugin->performAction(5);
  EXPECT_EQ(dirs, 6);
  // Repetitions count beyond the first pass: six directions measured once each give 0, and the
  // single b=0 image gives zeros = 1.
  EXPECT_EQ(reps, 0);
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(bValue, 1000);
  EXPECT_EQ(name, "Extracted from header");
  EXPECT_EQ(pluginHost->current, &split);
  EXPECT_NE(mosaic.cookies["DTISETTINGS_OK"], nullptr);
  // Uses count, because operator[] would insert the very key whose absence is checked.
  EXPECT_EQ(split.cookies.count("DTISETTINGS_OK"), 0u);
  EXPECT_TRUE(DTIGradientsHandler::GetInstance()->HasValidConfig(&split));

  // Failures: no gradient information, or a cookie missing.
  for (bool missingCookie : {false, true}) {
    dirs = reps = zeros = bValue = -1;
    name.clear();
    // The first pass has all its cookies but only b=0 images and no directions; the second has
    // full gradient data but lacks NUM_REP.
    SeriesDomain plain(1, missingCookie ? b : std::vector<int>{0, 0, 0, 0, 0, 0, 0},
                       missingCookie ? SixDirections() : std::vector<std::array<float, 3>>{});
    wire(plain);
    if (missingCookie)
      plain.cookies.erase("NUM_REP");
    pluginHost->current = &plain;
    plugin->performAction(5);
    // The other cookies are present in both passes, so this shows that results are written all
    // together or not at all.
    EXPECT_EQ(dirs, -1);
    EXPECT_EQ(bValue, -1);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(plain.cookies.count("DTISETTINGS_OK"), 0u);
    // The table was deleted: a fresh one knows no series.
    EXPECT_EQ(DTIGradientsHandler::GetInstance()->GetCurrentConfiguration(), "Not specified");
    EXPECT_FALSE(DTIGradientsHandler::GetInstance()->HasValidConfig(&plain));
  }
}

TEST_F(DiffusionPluginTest, AFailingActionShowsItsMessage) {
  // A stored configuration with a matrix index outside 1-3.
  std::ofstream(DTIAttrib::GetInstance()->GetConfigurationPath(true) + "2_bad.txt")
      << "0=1, 0, 0\nTransfMatrix1[4][1]=1\n";
  // Makes the stored file take part although the series has a header. Its name starts with 2, the
  // number of images in the series.
  DTIAttrib::GetInstance()->DTIConfigOverrideHeader = true;
  SeriesDomain series(1, {0, 1000});
  int32_t n = -1;
  std::string name;
  // One variable serves all four cookies, so a single check at the end covers each of them.
  for (const char *c : {"NUM_DIR", "NUM_REP", "NUM_B0", "B_VALUE"})
    series.cookies[c] = &n;
  series.cookies["CONFIG_NAME"] = &name;
  pluginHost->current = &series;
  // The conversion error does not leave performAction: it becomes a message and the action still
  // reports true.
  EXPECT_TRUE(plugin->performAction(5));
  EXPECT_EQ(sink.texts, std::vector<std::string>{"'4' is not a valid integer value"});
  EXPECT_EQ(n, -1);
}

// ---- DWI map run

class DWIRunTest : public DiffusionPluginTest {
protected:
  void SetUp() override {
    DiffusionPluginTest::SetUp();
    DWIAttrib &w = *DWIAttrib::GetInstance();
    w.ShowNoiseLevel = false;
    w.doSmooth = false;
  }
};

// The first case has the map switched off; the second keeps it on but claims 2 echoes and 3
// dynamics for four images.
TEST_F(DWIRunTest, RefusalsRestoreTheCursor) {
  struct Case {
    bool mapsOff;
    int echoes, dynamics;
    std::string message;
  } cases[] = {{true, 1, 4, "Nothing to do!"}, {false, 2, 3, "Invalid data set for diffusion calculations"}};
  for (const Case &c : cases) {
    sink.texts.clear();
    SeriesDomain series(1, {0, 500, 1000, 1500});
    series.echoes = c.echoes;
    series.dynamics = c.dynamics;
    DWIAttrib &w = *DWIAttrib::GetInstance();
    w.fDo_DWI_ADC_map = !c.mapsOff;
    series.window.cursor = NormalCursor;
    plugin->DoDWIMaps(&series);
    EXPECT_EQ(sink.texts, std::vector<std::string>{c.message});
    // The recorded changes prove that the busy cursor was set and taken back, which the final
    // cursor alone would not show.
    EXPECT_EQ(series.window.changes, (std::vector<WinCursorType>{BusyCursor, NormalCursor}));
    EXPECT_TRUE(series.outputs.empty());
  }
}

// Runs with both values of the series' last constructor argument, and expects the same layout of
// results: one output window with a map per slice.
TEST_F(DWIRunTest, AllSlicesOnePassEach) {
  for (bool seq : {true, false}) {
    SeriesDomain series(12, {0, 500, 1000, 1500}, {}, seq);
    series.multiDim = true;
    series.selected = "All";
    DWIAttrib::GetInstance()->bValues = {0, 500, 1000, 1500};
    pluginHost->current = &series;
    plugin->performAction(9);
    ASSERT_EQ(series.outputs.size(), 1u);
    EXPECT_EQ(series.outputs[0]->titles.size(), 12u);
    // The progress bar moves one step for each of the 12 slices.
    EXPECT_EQ(series.steps, 12);
    EXPECT_EQ(series.log.front(), "bar shown");
    EXPECT_EQ(series.log.back(), "bar hidden");
    // Every slice holds the same signals, so every pass gives the same map.
    EXPECT_GT(series.outputs[0]->pixels[0][27], 0);
    for (const auto &map : series.outputs[0]->pixels)
      EXPECT_EQ(map, series.outputs[0]->pixels[0]);
    EXPECT_EQ(series.window.cursor, NormalCursor);
  }
}

TEST_F(DWIRunTest, BZeroLastComesFirstWithoutReorderingTheSeries) {
  DWIAttrib &w = *DWIAttrib::GetInstance();
  w.bValues = {0, 500, 1000, 1500};
  SeriesDomain first(1, {0, 500, 1000, 1500});
  plugin->DoDWIMaps(&first);
  ASSERT_EQ(first.outputs.size(), 1u);
  // A copy of the map made with b=0 in front, the reference for the series that stores it at the
  // end.
  const std::vector<short> expected = first.outputs[0]->pixels[0];

  // The b-value list stays in rising order; the flag alone says that the b=0 image comes last in
  // the series.
  w.boIsLast = true;
  SeriesDomain last(1, {500, 1000, 1500, 0});
  const ImageList before = last.firstSlice;
  // Two runs, because a run that moved the series' own images would give the right map once and a
  // wrong one the next time.
  for (int run = 0; run < 2; ++run) {
    plugin->DoDWIMaps(&last);
    ASSERT_EQ(last.outputs.size(), static_cast<size_t>(run + 1));
    EXPECT_EQ(last.outputs[static_cast<size_t>(run)]->pixels[0], expected) << "run " << run;
    for (int i = 0; i < before.Count(); ++i)
      EXPECT_EQ(last.firstSlice.getItem(i), before.getItem(i)) << "run " << run;
  }
}

// An error in one pass ends the whole run, but maps finished earlier stay in the output window,
// and the cursor and bar are put back.
TEST_F(DWIRunTest, FailingPassKeepsTheWindowsMade) {
  struct Case {
    int directions, failAt;
    std::string reason;
    size_t kept;
  } cases[] = {{3, -1, "Too many b-values in list", 0}, {1, 2, "no room for the map", 2}};
  for (const Case &c : cases) {
    sink.texts.clear();
    DWIAttrib &w = *DWIAttrib::GetInstance();
    w.NoOfDirections = c.directions;
    w.bValues = {0, 500, 1000, 1500};
    SeriesDomain series(4, {0, 500, 1000, 1500});
    series.multiDim = true;
    series.selected = "All";
    series.outputFailAt = c.failAt;
    plugin->DoDWIMaps(&series);
    EXPECT_EQ(sink.texts, std::vector<std::string>{"A computational exception (" + c.reason +
                                                   ") occured while performing the DWI analysis, and the "
                                                   "processing was aborted."});
    // The output window exists even when no map reached it.
    ASSERT_EQ(series.outputs.size(), 1u);
    EXPECT_EQ(series.outputs[0]->titles.size(), c.kept);
    EXPECT_EQ(series.window.cursor, NormalCursor);
    EXPECT_EQ(series.log.back(), "bar hidden");
  }
}

// loadDiffusion takes the host from the ModloaderReference and creates no instance while that is
// null. It can be called again once a host is set.
TEST_F(DiffusionPluginTest, PackageNeedsAHost) {
  ModloaderReference::getInstance()->setReference(nullptr);
  loadDiffusion();
  EXPECT_EQ(loadedDiffusionInstance(), nullptr);
  ModloaderReference::getInstance()->setReference(pluginHost.get());
  loadDiffusion();
  ASSERT_NE(loadedDiffusionInstance(), nullptr);
  unloadDiffusion();
  EXPECT_EQ(loadedDiffusionInstance(), nullptr);
}

TEST_F(DiffusionPluginTest, UnloadStopsTheRunningWorkerFirst) {
  SeriesDomain series(24, {0, 1000, 1000, 1000, 1000, 1000, 1000}, SixDirections());
  DTIAttrib::GetInstance()->AutoDetectNoiseLevel = false;
  // The gradient table must be valid for this series before the worker starts, hence the assertion
  // ahead of RunThread.
  DTIGradientsHandler::GetInstance()->Init(&series);
  ASSERT_TRUE(DTIGradientsHandler::GetInstance()->HasValidConfig(&series));
  plugin->RunThread(&series, true, true);
  // RunThread returns while the process still exists, so the reset below meets a live worker.
  EXPECT_EQ(TDiffusionProcess::GetNumberOfProcesses(), 1);
  plugin.reset();
  EXPECT_EQ(TDiffusionProcess::GetNumberOfProcesses(), 0);
  EXPECT_EQ(FiberTracker::peekInstance(), nullptr);
  // Thread objects may go a little later than their process, while queued calls are handled here.
  // The bound of 20 rounds turns a stuck thread into a failed check instead of a hang.
  for (int k = 0; k < 20 && TDiffusionThread::GetNumberOfThreads() > 0; ++k)
    plat::CheckSynchronize(5);
  EXPECT_EQ(TDiffusionThread::GetNumberOfThreads(), 0);
}

} // namespace
