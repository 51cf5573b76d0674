/*
 * Tests the pipeline controller together with the task kinds, using fake domains and a fake
 * plug-in host. Tasks are queued with AddTask, StartIteration starts the first, and the tests play
 * the plug-in's part by calling FinishTask. What happened is read from the plug-in calls the
 * fixture records, from the host's lookups and from a log of the controller's notices. The
 * controller is a singleton that all tests share, so the fixture deletes it after each one.
 */
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records each aspect the controller sends, with the current task's name.
class ControllerLog : public Observer {
public:
  ControllerLog() { PipeLineController::getInstance()->attach(this); }
  // Peeks instead of calling getInstance, so that a controller already deleted is not created
  // again just to detach from it.
  ~ControllerLog() {
    if (PipeLineController *c = PipeLineController::peekInstance())
      c->detach(this);
  }
  ControllerLog(const ControllerLog &) = delete;
  ControllerLog &operator=(const ControllerLog &) = delete;
  // Turns the aspect mask into one entry per set bit, lowest first. The current task's name and
  // the pending answer are taken during the notice, because both can change right after it.
  void obsUpdate(Observable *, unsigned long long aspects) override {
    for (int n = 0; n < 64; ++n)
      if (Domain::containsAspect(aspects, n)) {
        Task *t = PipeLineController::getInstance()->GetCurrentTask();
        entries.push_back({n, t ? t->GetTaskDescr() : "", pendingCheck.empty() ? false : Pending()});
        if (onAspect)
          onAspect(n);
      }
  }
  bool Pending() const { return PipeLineController::getInstance()->HasPendingTask(pendingCheck); }
  std::vector<int> Aspects() const {
    std::vector<int> out;
    for (auto &e : entries)
      out.push_back(e.aspect);
    return out;
  }

  struct Entry {
    int aspect;
    std::string current;
    bool pending;
  };
  std::vector<Entry> entries;
  // Task name to ask HasPendingTask about at each notice. While it is empty the controller is not
  // asked and the entry says false.
  std::string pendingCheck;
  // Called after the entry is stored, so a test can look at the controller in the middle of a
  // notice.
  std::function<void(int)> onAspect;
};

class Pipeline : public ::testing::Test {
protected:
  // Runs after the locals of the test body are gone, so tasks still queued here outlive their
  // FakeDomains. They rely on having let go of them when the domains closed.
  void TearDown() override { PipeLineController::deleteInstance(); }
  PipeLineController &pc() { return *PipeLineController::getInstance(); }
  // The names of the tasks in the order their plug-ins were called.
  std::vector<std::string> started;
  FakeHost host;
  // Installs a plug-in that notes the current task but does not finish it, so the task keeps
  // running until the test calls FinishTask.
  void Record(const char *plugin) {
    host.Add(plugin).onPerform = [this](unsigned) {
      started.push_back(pc().GetCurrentTask()->GetTaskDescr());
    };
  }
};

// A task of a fixed name that runs through the brain-extraction plug-in.
class NamedTask : public Task {
public:
  NamedTask(std::string name, WinDomainInterface *d) : Task("Skullstrip", 1, d, nullptr) {
    SetTaskDescr(std::move(name));
  }
};

} // namespace

// The names that differ only in case get 0, which pins the exact comparison. These tasks are
// temporaries that never go to AddTask, so the controller does not own them.
TEST_F(Pipeline, PriorityComesFromTheExactTaskName) {
  FakeDomain d;
  const struct {
    const char *name;
    int priority;
  } cases[] = {{"InterCoreg", 10},         {"IntraCoreg", 9},
               {"DiffusionProcessing", 8}, {"BoldProcessing", 7},
               {"interCoreg", 0},          {"BrainExtraction", 0},
               {"TumorExtraction", 0},     {"SeedGrowing", 0},
               {"INTERCOREG", 0},          {"", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(NamedTask(c.name, &d).GetPriority(), c.priority) << c.name;
  EXPECT_EQ(BrainExtractionTask(1, &d).GetPriority(), 0);
  EXPECT_EQ(TumorExtractionTask(1, &d, nullptr).GetTaskDescr(), "TumorExtraction");
  EXPECT_EQ(SeedGrowingTask(1, &d, nullptr).GetPluginName(), "Regionflood");
}

// The BOLD task (7) is added first, yet the co-registration (10) starts first. Priority counts
// only when the next task is chosen: the second co-registration outranks the running BOLD task and
// still has to wait.
TEST_F(Pipeline, CoregistrationRunsFirstAndARunningTaskIsNeverInterrupted) {
  Record("Aligner");
  Record("Actmap");
  FakeDomain a, b, c;
  pc().AddTask(new BoldTask(7, &a));
  pc().AddTask(new InterCoregTask(8, &b, &c));
  pc().StartIteration();
  ASSERT_EQ(started, (std::vector<std::string>{"InterCoreg"}));

  pc().FinishTask(true);
  ASSERT_EQ(started.back(), "BoldProcessing");
  // A co-registration added while BOLD runs waits for it.
  FakeDomain d, e;
  pc().AddTask(new InterCoregTask(8, &d, &e));
  pc().StartIteration();
  // Still two starts: StartIteration does nothing while a task runs.
  EXPECT_EQ(started.size(), 2u);
  EXPECT_EQ(pc().GetCurrentTask()->GetTaskDescr(), "BoldProcessing");
  pc().FinishTask(true); // removes BOLD, not the new top
  EXPECT_EQ(started, (std::vector<std::string>{"InterCoreg", "BoldProcessing", "InterCoreg"}));
  EXPECT_EQ(host.plugins.at("Aligner").performed, (std::vector<unsigned>{8, 8}));
  pc().FinishTask(true);
  EXPECT_FALSE(pc().Running());
  EXPECT_TRUE(pc().GetTasks().empty());
}

// Equal priorities do not run in the order added. The expected orders match a binary heap that
// moves the last element to the root and prefers the right child on a tie: once A leaves A, B, C,
// D, the heap is C, B, D, so C comes next, then B, then D.
TEST_F(Pipeline, EqualPrioritiesLeaveInHeapOrder) {
  const struct {
    std::vector<std::string> added, run;
  } cases[] = {{{"A", "B", "C", "D"}, {"A", "C", "B", "D"}},
               {{"A", "B", "C", "D", "E"}, {"A", "C", "E", "B", "D"}}};
  for (const auto &c : cases) {
    std::vector<std::unique_ptr<FakeDomain>> domains;
    // The tasks here share one description, so their domains tell them apart.
    std::map<WinDomainInterface *, std::string> names;
    std::vector<std::string> run;
    // Set anew for each case, since it captures that case's run and names by reference. It reads
    // the current task before FinishTask, which deletes that task.
    host.Add("Skullstrip").onPerform = [&](unsigned) {
      run.push_back(names[pc().GetCurrentTask()->GetRefDomain()]);
      // The plug-in reports at once: the next task starts from inside.
      pc().FinishTask(true);
    };
    for (const auto &n : c.added) {
      domains.push_back(std::make_unique<FakeDomain>());
      names[domains.back().get()] = n;
      pc().AddTask(new BrainExtractionTask(1, domains.back().get()));
    }
    // Returns only after the whole queue has run, because each FinishTask starts the next task
    // from within the call before it.
    pc().StartIteration();
    EXPECT_EQ(run, c.run);
    EXPECT_TRUE(pc().GetTasks().empty());
  }
}

// During notice 4 the finishing task is still the current one but no longer counts as pending, so
// an observer can tell whether another of its kind waits. By notice 1 it is no longer current.
// Notice 3 follows only if a next task starts.
TEST_F(Pipeline, PendingTasksAsSeenDuringTheFinishNotice) {
  Record("Aligner");
  FakeDomain a, b, c, d;
  ControllerLog log;
  log.pendingCheck = "InterCoreg";
  pc().AddTask(new InterCoregTask(8, &a, &b));
  pc().AddTask(new InterCoregTask(8, &c, &d));
  pc().StartIteration();
  // Holds with one co-registration running and one waiting. The name is compared exactly, so the
  // lower-case spelling finds nothing.
  EXPECT_TRUE(pc().HasPendingTask("InterCoreg"));
  EXPECT_FALSE(pc().HasPendingTask("intercoreg"));

  log.entries.clear();
  pc().FinishTask(true); // another one waits
  ASSERT_EQ(log.Aspects(), (std::vector<int>{4, 1, 3}));
  EXPECT_TRUE(log.entries[0].pending);
  log.entries.clear();
  pc().FinishTask(true); // the last one
  ASSERT_EQ(log.Aspects(), (std::vector<int>{4, 1}));
  EXPECT_FALSE(log.entries[0].pending);
  EXPECT_EQ(log.entries[0].current, "InterCoreg");
  EXPECT_EQ(log.entries[1].current, "");
}

TEST_F(Pipeline, NewTaskAnnouncesItselfBeforeItHasAName) {
  FakeDomain a;
  ControllerLog log;
  // Start value that differs from both results the callback can give, so a notice that never came
  // would show.
  std::string nameAtSchedule = "unset";
  log.onAspect = [&](int n) {
    if (n == 2)
      nameAtSchedule = pc().GetLastAdded() ? pc().GetLastAdded()->GetTaskDescr() : "none yet";
  };
  // The base constructor sends notice 2 before the task has been handed to AddTask, so the
  // controller has no last added task yet. AddTask then sends notice 0.
  auto *t = new BoldTask(5, &a);
  EXPECT_EQ(nameAtSchedule, "none yet");
  pc().AddTask(t);
  EXPECT_EQ(log.Aspects(), (std::vector<int>{2, 0}));
  EXPECT_EQ(pc().GetLastAdded(), t);
  EXPECT_EQ(t->GetState(), Task::Scheduled);
}

// The co-registration (9) goes first and ends for want of its plug-in. The two orphans end in
// DomainsPresent before any lookup, so the host is asked just once for "Aligner" and once for
// "Actmap".
TEST_F(Pipeline, TasksWithoutTheirDomainOrPluginFinishAtOnce) {
  Record("Actmap");
  auto a = std::make_unique<FakeDomain>();
  auto b = std::make_unique<FakeDomain>();
  FakeDomain c;
  pc().AddTask(new BoldTask(5, a.get()));
  pc().AddTask(new BoldTask(5, b.get()));
  pc().AddTask(new IntraCoregTask(5, &c)); // "Aligner" is not installed
  pc().AddTask(new BoldTask(5, &c));
  a.reset();
  b.reset(); // both waiting tasks forget their domains
  ControllerLog log;
  pc().StartIteration();
  // The co-registration ran without a plug-in, the two orphans were skipped,
  // and the last BOLD task is running.
  EXPECT_EQ(host.lookups, (std::vector<std::string>{"Aligner", "Actmap"}));
  EXPECT_EQ(started, (std::vector<std::string>{"BoldProcessing"}));
  ASSERT_TRUE(pc().Running());
  EXPECT_EQ(pc().GetCurrentTask()->GetRefDomain(), &c);
  // The one task left is the running one, which stays in the list until it is finished.
  EXPECT_EQ(pc().GetTasks().size(), 1u);
}

TEST_F(Pipeline, RunningTaskKeepsItsClosedDomainAndLetsGoSafely) {
  Record("Actmap");
  auto a = std::make_unique<FakeDomain>();
  pc().AddTask(new BoldTask(5, a.get()));
  pc().StartIteration();
  // Kept only to compare addresses, and must not be dereferenced once the domain is gone.
  WinDomainInterface *kept = a.get();
  a.reset(); // closes while the task runs
  EXPECT_EQ(pc().GetCurrentTask()->GetRefDomain(), kept);
  // Deletes the task. Its watch was dropped when the domain closed, so the destructor does not
  // call detach on an observable that no longer exists.
  pc().FinishTask(true); // the task no longer watches the gone domain
  EXPECT_FALSE(pc().Running());
}

TEST_F(Pipeline, FinishWithoutContinuingAndStrayFinishes) {
  Record("Actmap");
  FakeDomain a, b;
  pc().FinishTask(true); // nothing runs: nothing happens
  pc().AddTask(new BoldTask(5, &a));
  pc().AddTask(new BoldTask(5, &b));
  pc().StartIteration();
  // False removes the running task without starting the next one, so the second task waits for an
  // explicit StartIteration.
  pc().FinishTask(false);
  EXPECT_FALSE(pc().Running());
  EXPECT_EQ(pc().GetTasks().size(), 1u);
  EXPECT_EQ(started.size(), 1u);
  pc().StartIteration();
  EXPECT_EQ(started.size(), 2u);
  pc().StartIteration(); // one runs already
  EXPECT_EQ(started.size(), 2u);
}

// Covers clearing when idle, which empties the list, and clearing during a run, which keeps the
// running task because its plug-in is still at work on it.
TEST_F(Pipeline, ClearingDeletesWaitingTasksAndForgetsTheLastAdded) {
  Record("Actmap");
  FakeDomain a, b, c;
  pc().AddTask(new BoldTask(5, &a));
  pc().AddTask(new BoldTask(5, &b));
  pc().ClearAllTasks(); // idle
  EXPECT_TRUE(pc().GetTasks().empty());
  EXPECT_EQ(pc().GetLastAdded(), nullptr);
  EXPECT_FALSE(pc().HasPendingTask("BoldProcessing"));

  pc().AddTask(new BoldTask(5, &a));
  pc().StartIteration();
  Task *running = pc().GetCurrentTask();
  pc().AddTask(new BoldTask(5, &b));
  pc().AddTask(new InterCoregTask(8, &b, &c));
  pc().ClearAllTasks(); // while one runs: only the waiting ones go
  ASSERT_EQ(pc().GetTasks().size(), 1u);
  EXPECT_EQ(pc().GetTasks()[0], running);
  // The running task counts as pending too: the waiting BOLD task is gone, and the answer is still
  // true.
  EXPECT_TRUE(pc().HasPendingTask("BoldProcessing"));
  EXPECT_FALSE(pc().HasPendingTask("InterCoreg"));
  pc().FinishTask(true);
  EXPECT_FALSE(pc().Running());
  EXPECT_TRUE(pc().GetTasks().empty());
}

// The tasks live only inside their braces and are never queued, which shows that the constructors
// set the mode bits and that the bits outlast the tasks. Brain extraction sets none.
TEST_F(Pipeline, ModeBitsComeFromTheKinds) {
  FakeDomain a, b;
  EXPECT_FALSE(pc().HasMode(PipeLineController::BOLDMode));
  { BoldTask t(5, &a); }
  { DTITask t(2, &a); }
  EXPECT_TRUE(pc().HasMode(PipeLineController::BOLDMode));
  EXPECT_TRUE(pc().HasMode(PipeLineController::DTIMode));
  EXPECT_FALSE(pc().HasMode(PipeLineController::CoregMode));
  { BrainExtractionTask t(1, &a); }
  EXPECT_FALSE(pc().HasMode(PipeLineController::TumorExtractionMode));
  { TumorExtractionTask t(1, &a, &b); }
  { SeedGrowingTask t(1, &a, &b); }
  { IntraCoregTask t(5, &a); }
  for (auto m : {PipeLineController::CoregMode, PipeLineController::TumorExtractionMode,
                 PipeLineController::SeedGrowingMode})
    EXPECT_TRUE(pc().HasMode(m));
  pc().ClearModes();
  EXPECT_FALSE(pc().HasMode(PipeLineController::BOLDMode));
}

TEST_F(Pipeline, ProgressRecordAndItsNotices) {
  FakeDomain a;
  BoldTask t(5, &a);
  // Attached after the task is built, so the scheduled notice is not in the log.
  ControllerLog log;
  t.InitProgress("Fitting", 0, 3);
  t.StepProgress();
  t.StepProgress();
  t.StepProgress();
  t.StepProgress(); // past the maximum: nothing clamps
  EXPECT_EQ(t.GetProgressValue(), 4);
  t.SetProgress(1, 10);
  EXPECT_EQ(t.GetProgressCaption(), "Fitting");
  EXPECT_EQ(t.GetProgressMax(), 10);
  t.InitProgress("Again", 0, 5);
  EXPECT_EQ(t.GetProgressValue(), 0);
  // Notice 5 stands for InitProgress, 6 for StepProgress and 7 for SetProgress, in the order of
  // the calls above.
  EXPECT_EQ(log.Aspects(), (std::vector<int>{5, 6, 6, 6, 6, 7, 5}));
}

TEST_F(Pipeline, PageTasksRunWithoutAPlugin) {
  // The plug-in is installed on purpose: the empty lookup list then shows that the task never
  // asked for it, not that it was missing.
  Record("Lesionfind");
  FakeDomain a;
  ControllerLog log;
  pc().AddTask(new TumorExtractionTask(1, &a, nullptr));
  pc().StartIteration();
  EXPECT_TRUE(pc().Running());
  EXPECT_EQ(pc().GetCurrentTask()->GetState(), Task::Running);
  EXPECT_TRUE(host.lookups.empty());
  EXPECT_EQ(log.Aspects().back(), 3);
}

// The first row is the only one that flips, a single reference with a multi-dimensional source.
// StructAndFunc is also true for the reverse pair, and false when both are alike.
TEST_F(Pipeline, InterCoregisteredPairsAndTheirDimensions) {
  const struct {
    bool refMulti, srcMulti, flip, structAndFunc;
  } cases[] = {{false, true, true, true},
               {true, true, false, false},
               {true, false, false, true},
               {false, false, false, false}};
  for (const auto &c : cases) {
    FakeDomain ref(c.refMulti), src(c.srcMulti);
    InterCoregTask t(8, &ref, &src);
    EXPECT_EQ(t.FlipDomains(), c.flip);
    EXPECT_EQ(t.StructAndFunc(), c.structAndFunc);
    // One split for each multi-dimensional domain: the second row expects two, the last row none.
    EXPECT_EQ(ref.splits + src.splits, int(c.refMulti) + int(c.srcMulti));
    EXPECT_FALSE(ref.isMultiDim() || src.isMultiDim());
  }
  // Only domains that were multi-dimensional and are split now are merged.
  FakeDomain ref(true), src(false);
  InterCoregTask t(8, &ref, &src);
  // Sets the flag by hand, as if the domain had been merged elsewhere, so MergeMultiDimDomains has
  // to leave it alone. Once the flag is cleared, the same call merges it.
  ref.multiDim = true; // merged back meanwhile
  t.MergeMultiDimDomains();
  EXPECT_EQ(ref.merges, 0);
  ref.multiDim = false;
  t.MergeMultiDimDomains();
  EXPECT_EQ(ref.merges, 1);
  EXPECT_EQ(src.merges, 0);

  // A copy has its own transformation and restores through the plug-in.
  InterCoregTask copy(t);
  EXPECT_NE(copy.GetMgnTrf(), t.GetMgnTrf());
  host.Add("Aligner");
  copy.RestoreCoregMatrix();
  // Action 13 and not the task's own 8, since restoring does not go through Execute.
  EXPECT_EQ(host.plugins.at("Aligner").performed, (std::vector<unsigned>{13}));
}

// An open reference is not enough for this kind: with the source closed the task ends before its
// plug-in is called, although "Aligner" is installed.
TEST_F(Pipeline, InterCoregNeedsBothDomains) {
  Record("Aligner");
  auto src = std::make_unique<FakeDomain>();
  FakeDomain ref;
  pc().AddTask(new InterCoregTask(8, &ref, src.get()));
  src.reset();
  pc().StartIteration();
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(pc().Running());
}
