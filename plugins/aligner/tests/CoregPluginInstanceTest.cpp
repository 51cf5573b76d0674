/*
 * Drives the aligner plug-in by action number through a recording host and checks which tasks,
 * matrices and messages result. Tests that count tasks first occupy the pipeline with a task of
 * their own, so a registration is queued behind it and can be inspected. The plug-in is used both
 * directly and through the shared module, whose load and unload functions must install and remove
 * the co-registration page.
 */
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/tests/CoregRunSupport.h"
#include "plugins/aligner/ui/TCoregFrame.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <dlfcn.h>
#include <string>

namespace {

class AlignerActions : public CoregRunTest {
protected:
  void SetUp() override {
    CoregRunTest::SetUp();
    plugin.init(&host);
  }
  // A running task keeps the pipeline from starting what the actions add.
  Task *HoldPipeline() {
    // This task takes index 0 and is part of the counts below: 1 means that nothing was added, 2
    // that one task was.
    auto *busy = new Task("Other", 0, nullptr, nullptr);
    PipeLineController *c = PipeLineController::getInstance();
    c->AddTask(busy);
    c->SetCurrentTask(busy);
    return busy;
  }
  // The host is declared before the plug-in that is initialised with it, so it is destroyed later.
  // Message boxes go to the recorder, which lets a test choose the answer.
  RecordingHost host;
  CoregPluginInstance plugin;
  MessageRecorder messages;
};

TEST_F(AlignerActions, TableOfActions) {
  const char *names[14] = {"DragCoreg",
                           "BeginManualCoreg",
                           "EndManualCoreg",
                           "BeginAutoIntraModalCoreg",
                           "EndAutoIntraModalCoreg",
                           "BeginAutoIntraInterModalCoreg",
                           "EndAutoIntraInterModalCoreg",
                           "Show DTI co-registration results",
                           "BeginAutoInterModalCoreg",
                           "EndAutoInterModalCoreg",
                           "AddIntraInterCoregTask",
                           "BeginPerfusionAutoCoreg",
                           "BeginPerfusionAutoCoregCoarse",
                           "RestoreOriginalAffineMatrix"};
  // Action 13, the restore, lies beyond the count of 13, yet it has a name and can be performed by
  // number.
  EXPECT_EQ(plugin.getNumActions(), 13u);
  EXPECT_EQ(plugin.getName(), "Aligner");
  for (unsigned i = 0; i < 14; ++i)
    EXPECT_EQ(plugin.getActionName(i), names[i]);
  EXPECT_EQ(plugin.getActionDescription(13), "Takes out the coregistration part of the affine matrix.");
  EXPECT_EQ(plugin.getActionName(14), "");
  EXPECT_EQ(plugin.getActionDescription(14), "");
  EXPECT_EQ(plugin.getQualifiedActionName(0), "Aligner::DragCoreg");
  for (unsigned i = 0; i < 15; ++i) {
    EXPECT_EQ(plugin.isMenuAction(i), i == 7 || i == 11 || i == 12) << i;
    EXPECT_EQ(plugin.isCombinedAction(i), i == 0) << i;
    EXPECT_FALSE(plugin.isShortCutAction(i));
  }
  EXPECT_FALSE(plugin.isActionEnabled(0)); // no active series
  VolumeSeries s(8, 8, 2, 1, 1, 1, Blobs, {});
  host.activeDomain = &s;
  EXPECT_TRUE(plugin.isActionEnabled(5));
  // Ending with nothing begun and restoring with nothing saved both return true and apply nothing
  // to the series.
  for (unsigned i : {4u, 6u, 9u, 13u})
    EXPECT_TRUE(plugin.performAction(i));
  EXPECT_EQ(s.applied, 0);
  EXPECT_EQ(plugin.getSavedMatrix(), nullptr);

  RecordingHost other;
  CoregPluginInstance registered(&other);
  EXPECT_EQ(other.registered, &registered);
  EXPECT_EQ(other.modifierLines, (std::vector<std::string>{"Aligner::DragCoreg=c"}));
}

TEST_F(AlignerActions, TheHostLoadsTheModule) {
  void *module = dlopen(ALIGNER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto load = reinterpret_cast<void (*)()>(dlsym(module, "loadAligner"));
  auto unload = reinterpret_cast<void (*)()>(dlsym(module, "unloadAligner"));
  ASSERT_TRUE(load && unload);
  // load() takes no host, so this one must exist beforehand for the plug-in to register with it.
  RecordingHost loader;
  load();
  ASSERT_NE(loader.registered, nullptr);
  EXPECT_EQ(loader.registered->getNumActions(), 13u);
  EXPECT_EQ(loader.registered->getPackageName(), "libAlignerModule.so");
  EXPECT_NE(dynamic_cast<TCoregResultInterface *>(loader.registered), nullptr);
  EXPECT_EQ(loader.modifierLines, (std::vector<std::string>{"Aligner::DragCoreg=c"}));
  // Held by reference, so the check after unload() sees the emptied page; it is last read before
  // dlclose.
  const CoregPluginInstance::Page &page = CoregPluginInstance::CoregPage();
  EXPECT_TRUE(page.open && page.close && page.select) << "the module installs its page";
  unload();
  EXPECT_FALSE(page.open || page.close || page.select);
  dlclose(module);
}

TEST_F(AlignerActions, DragRegistersTheContainerOntoASingleVolume) {
  VolumeSeries container(8, 8, 2, 1, 1, 1, Blobs, {Motion{}, Motion{}});
  VolumeSeries single(8, 8, 2, 1, 1, 1, Blobs, {});
  single.container = &container;
  host.activeDomain = &single;
  // Stored row by row: element 3 is the shift of 2 along x, the value followed through saving and
  // restoring below.
  const float m[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  container.setCoregTrfMatrix(m);
  HoldPipeline();
  plugin.performAction(0);
  const auto &tasks = PipeLineController::getInstance()->GetTasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[1]->GetRefDomain(), &single);
  EXPECT_EQ(tasks[1]->GetSrcDomain(), &container);
  EXPECT_EQ(tasks[1]->GetActionIndex(), 8);
  EXPECT_EQ(single.mprs, 1);
  // The source's matrix was saved and taken off; action 13 puts it back.
  ASSERT_NE(plugin.getSavedMatrix(), nullptr);
  EXPECT_EQ(plugin.getSavedMatrix()[3], 2.0f);
  EXPECT_EQ(container.getCoregTrfMatrix(), nullptr);
  EXPECT_EQ(container.reverted, 1);
  // Restoring acts on the active series, so the container has to be made active first; the saved
  // copy is used up by it.
  host.activeDomain = &container;
  plugin.performAction(13);
  ASSERT_NE(container.getCoregTrfMatrix(), nullptr);
  EXPECT_EQ(container.getCoregTrfMatrix()[3], 2.0f);
  EXPECT_EQ(container.applied, 1);
  EXPECT_EQ(plugin.getSavedMatrix(), nullptr);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(AlignerActions, RedoQuestionForRegisteredSeries) {
  const std::string question =
      "The datasets have already been co-registered in a previous session. Would you "
      "like to redo the co-registration?";
  // Answer 1 accepts and 3 declines. Declining leaves the matrix, the reference and the task list
  // as they were; accepting clears the first two and adds a task.
  for (const int answer : {3, 1}) {
    SCOPED_TRACE(answer);
    // Drops the earlier round's tasks, so each answer starts its count from an empty pipeline.
    PipeLineController::deleteInstance();
    VolumeSeries reference(8, 8, 2, 1, 1, 1, Blobs, {});
    VolumeSeries source(8, 8, 2, 1, 1, 1, Blobs, {});
    source.container = &reference;
    source.coregistered = true;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    source.setCoregTrfMatrix(m);
    source.reference = &reference;
    host.activeDomain = &source;
    messages.texts.clear();
    messages.answer = answer;
    HoldPipeline();
    plugin.performAction(0);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], question);
    EXPECT_EQ(PipeLineController::getInstance()->GetTasks().size(), answer == 1 ? 2u : 1u);
    EXPECT_EQ(source.getCoregTrfMatrix() == nullptr, answer == 1);
    EXPECT_EQ(source.getRefWinDomainIF() == nullptr, answer == 1);
    // Unlike in the drag test above, the old matrix is not kept for restoring, even when a redo
    // removes it.
    EXPECT_EQ(plugin.getSavedMatrix(), nullptr);
  }
}

TEST_F(AlignerActions, IntraInterTaskOnlyForMultiDimensionalSeries) {
  VolumeSeries single(8, 8, 2, 1, 1, 1, Blobs, {});
  // One motion, even an identity, is enough to make a series of two volumes.
  VolumeSeries dynamic(8, 8, 2, 1, 1, 1, Blobs, {Motion{}});
  HoldPipeline();
  host.activeDomain = &single;
  plugin.performAction(10);
  EXPECT_EQ(PipeLineController::getInstance()->GetTasks().size(), 1u);
  host.activeDomain = &dynamic;
  plugin.performAction(10);
  const auto &tasks = PipeLineController::getInstance()->GetTasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[1]->GetTaskDescr(), "IntraCoreg");
  EXPECT_EQ(tasks[1]->GetActionIndex(), 5);
}

TEST_F(AlignerActions, ManualPageNeedsItsParent) {
  // Without the window library's page the manual action has nowhere to go.
  EXPECT_EQ(Message([&] { plugin.performAction(1); }), "Missing cookie: CoregFrameParent.");
  EXPECT_TRUE(plugin.performAction(2));

  TCoregFrame::InstallPage();
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // An installed page is not enough without a parent widget, and the failed attempt must leave no
  // manual domain behind.
  EXPECT_EQ(Message([&] { plugin.performAction(1); }), "Missing cookie: CoregFrameParent.");
  EXPECT_EQ(frames->GetManCoregDomainIF(), nullptr);
  QWidget parent;
  frames->SetTheParent(&parent);
  plugin.performAction(1);
  EXPECT_NE(frames->GetManCoregDomainIF(), nullptr);
  EXPECT_TRUE(frames->IsActive()) << "the \"Coreg\" mode is open";
  plugin.performAction(2);
  EXPECT_EQ(frames->GetManCoregDomainIF(), nullptr);
  EXPECT_FALSE(frames->IsActive());
  // The page and the frames go before the parent widget, which is destroyed at the end of the
  // test.
  TCoregFrame::InstallPage(false);
  TCoregFrame::DeleteInstance();
  TInteractionFrames::DeleteInstance();
}

TEST_F(AlignerActions, SilentRegistrationWithoutItsSeriesFails) {
  VolumeSeries alone(8, 8, 2, 1, 1, 1, Blobs, {});
  // The two cases are no series at all and a series without a partner. They are passed as the
  // current domain, not the active one.
  for (WinDomainInterface *current :
       {static_cast<WinDomainInterface *>(nullptr), static_cast<WinDomainInterface *>(&alone)}) {
    host.currentDomain = current;
    // Number 14 has no name in the table but can be performed. It returns true on failure too, so
    // the error text has to tell; the cost stays 0 and the result a unit transformation.
    EXPECT_TRUE(plugin.performAction(14));
    EXPECT_EQ(plugin.GetErrorMessage(), "No series to register.");
    EXPECT_EQ(plugin.GetCoregCost(), 0.0);
    EXPECT_TRUE(plugin.GetCoregResult().IsUnitTransformation());
  }
  EXPECT_EQ(alone.applied, 0);
}

} // namespace
