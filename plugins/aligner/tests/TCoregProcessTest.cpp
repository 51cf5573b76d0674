/*
 * Runs whole co-registrations through TCoregProcess and checks what the user gets to see when a
 * series closes, another task ends or the run fails. The fixture records messages and the thread
 * they appear on, and watches the pipeline for progress. Work moves between a worker and the main
 * thread, which here is the test itself, so a test that starts a run without waiting for it has to
 * keep serving the hand-overs. The pipeline controller and the batch settings are singletons, so
 * their state outlives a single pass and is reset by hand.
 */
#include "plugins/aligner/TCoregProcess.h"
#include "platform/thread/Thread.h"
#include "plugins/aligner/tests/CoregRunSupport.h"
#include "stagechain/Task.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

const char *const kClosed = "Co-registration was terminated because data was closed during processing.";

// Tells when the pipeline reports a run's progress.
struct ProgressWatch : Observer {
  void obsUpdate(Observable *, unsigned long long aspects) override {
    if (Domain::containsAspect(aspects, 5))
      started = true;
  }
  bool started = false;
};

// Serves the main thread's hand-overs until `done` holds (or 60 s pass).
bool ServeUntil(const std::function<bool()> &done) {
  // The time limit turns a run that never reports into a failed assertion instead of a hanging
  // test. Serving calls inside the loop matters: a worker waiting for the main thread could not go
  // on otherwise.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    plat::CheckSynchronize(5);
  }
  return true;
}

class RunObject : public CoregRunTest {
protected:
  void SetUp() override {
    CoregRunTest::SetUp();
    // Once a message has appeared off the main thread, onMain stays false, so one check at the end
    // of a test covers all its messages.
    messages.onShow = [this] { onMain = onMain && plat::TThread::IsMainThread(); };
    PipeLineController::getInstance()->attach(&watch);
  }
  void TearDown() override {
    // Whatever is still handed over (a stopped run's release) is served.
    for (int i = 0; i < 20; ++i)
      plat::CheckSynchronize(5);
    // The watch is a member of the fixture, so it has to leave the controller before the fixture
    // is destroyed; otherwise the controller would keep a dangling pointer.
    PipeLineController::getInstance()->detach(&watch);
    CoregRunTest::TearDown();
  }
  Task *StartTask(WinDomainInterface *reference, WinDomainInterface *source) {
    auto *task = new InterCoregTask(8, reference, source);
    PipeLineController *c = PipeLineController::getInstance();
    c->AddTask(task);
    c->SetCurrentTask(task);
    return task;
  }
  MessageRecorder messages;
  ProgressWatch watch;
  bool onMain = true;
};

TEST_F(RunObject, ClosingASeriesStopsTheRun) {
  for (const bool second : {true, false}) {
    SCOPED_TRACE(second);
    watch.started = false;
    messages.texts.clear();
    VolumeSeries a(48, 48, 12, 3, 3, 3, Blobs, {}, "A"), b(48, 48, 12, 3, 3, 3, Blobs, {}, "B");
    Task *task = StartTask(&a, &b);
    auto *process = new TCoregProcess(task, &a, &b, true);
    process->Run();
    // Run returns while the work goes on. Waiting for progress makes sure the close hits a run
    // under way and not one that has yet to start.
    ASSERT_TRUE(ServeUntil([&] { return watch.started; }));
    (second ? b : a).Close();
    // No hand-overs are served between Close and this check, so the message has to appear within
    // Close, and exactly once.
    EXPECT_EQ(messages.texts, std::vector<std::string>{kClosed});
    // Closing the moving series ends the page's task; the fixed one only warns.
    EXPECT_EQ(PipeLineController::getInstance()->GetCurrentTask() == nullptr, second);
    // The second round needs a controller without the first round's tasks. The watch was attached
    // to the old instance, so it must be attached again to the new one.
    PipeLineController::deleteInstance();
    PipeLineController::getInstance()->attach(&watch);
  }
  EXPECT_TRUE(onMain);
}

TEST_F(RunObject, AnotherTasksEndIsIgnored) {
  VolumeSeries a(32, 32, 8, 3, 3, 3, Blobs, {}, "A"), b(32, 32, 8, 3, 3, 3, Blobs, {}, "B");
  auto *mine = new InterCoregTask(8, &a, &b);
  PipeLineController *c = PipeLineController::getInstance();
  c->AddTask(mine);
  StartTask(&a, &b);
  TCoregProcess process(mine, &a, &b, true);
  // The process belongs to `mine`, while the task set as current is the other one. The notice sent
  // after the run therefore concerns a task this process must not react to.
  process.RunAndWaitFor();
  c->NotifyTaskFinished();
  EXPECT_TRUE(messages.texts.empty());
  // A process without a task never listens to the pipeline.
  TCoregProcess alone(nullptr, &a, nullptr, true);
  c->NotifyTaskFinished();
  EXPECT_TRUE(messages.texts.empty());
}

// Closes itself when the run announces its registration.
class ClosingSeries : public VolumeSeries {
public:
  using VolumeSeries::VolumeSeries;
  // Reacting to the status text places the close at a fixed point inside the run, without any
  // timing: RunAndWaitFor is still on the stack when the series goes away.
  void setStatusText(std::string text) override {
    if (text == "Register volumes...")
      Close();
  }
};

TEST_F(RunObject, ClosingDuringAWaitedRunIsSafe) {
  std::vector<Motion> motions(3);
  motions[1].tx = 1.0;
  ClosingSeries s(32, 32, 8, 3, 3, 3, Blobs, motions);
  auto process = std::make_unique<TCoregProcess>(nullptr, &s, nullptr, false);
  process->RunAndWaitFor();
  EXPECT_EQ(messages.texts, std::vector<std::string>{kClosed});
  process.reset();
  EXPECT_TRUE(onMain);
}

// Stays multi-dimensional after a split: the correction refuses it.
class StubbornSeries : public VolumeSeries {
public:
  using VolumeSeries::VolumeSeries;
  bool isMultiDim() override { return true; }
};

TEST_F(RunObject, WorkerErrorsShowOnTheMainThreadOrGoToTheBatchLog) {
  const std::string error =
      "TManCoregDomain::Init(): Coregistration of dynamic series with overlays is not supported.";
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    messages.texts.clear();
    messages.headlines.clear();
    TBatchAttrib::GetInstance()->bRunning = batch;
    // The error text collects in a singleton, so without this the second pass would start with
    // what the first one left there.
    TBatchAttrib::GetInstance()->sExternalErrors.clear();
    const BatchMessageScope batchLog(batch ? &TBatchAttrib::AppendExternalError : nullptr);
    StubbornSeries s(16, 16, 4, 3, 3, 3, Blobs, {Motion{}, Motion{}});
    TCoregProcess process(nullptr, &s, nullptr, false);
    process.RunAndWaitFor();
    if (batch) {
      EXPECT_TRUE(messages.texts.empty());
      // In batch mode headline and text are joined into one line that starts with a line break,
      // and no message is shown.
      EXPECT_EQ(TBatchAttrib::GetInstance()->sExternalErrors, "\nCoreg error: " + error);
    } else {
      EXPECT_EQ(messages.headlines, std::vector<std::string>{"Coreg error"});
      EXPECT_EQ(messages.texts, std::vector<std::string>{error});
    }
    // The run merged back what it split.
    EXPECT_EQ(s.merges, s.splits);
  }
  EXPECT_TRUE(onMain);
}

} // namespace
