// The processing run on its worker: steps, hand-overs to the main thread,
// failures, a window that closes mid-run and runs inside a pipeline task.

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/CBOLDGeneralLinearModel.h"
#include "plugins/actmap/CBOLDPreprocessing.h"
#include "plugins/actmap/CBOLDProcess.h"
#include "plugins/actmap/TBOLDProcess.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include "matrixkit/TVectorD.h"
#include "platform/thread/Thread.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Turns each aspect mask into bit numbers, lowest first: a mask of 5 adds 0 and then 2. Order in
// seen is therefore the order of arrival between updates, but plain numeric order within one
// update.
class AspectRecorder : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override {
    // Checked at every update, so a worker that notifies directly instead of handing over to the
    // main thread fails the test.
    EXPECT_TRUE(plat::TThread::IsMainThread());
    for (int a = 0; a < 64; ++a)
      if (aspects >> a & 1)
        seen.push_back(a);
    // Called after seen is filled, so a hook can already look up the current update.
    if (onUpdate)
      onUpdate(aspects);
  }
  bool Saw(int aspect) const { return std::find(seen.begin(), seen.end(), aspect) != seen.end(); }
  std::vector<int> seen;
  std::function<void(unsigned long long)> onUpdate;
};

class BOLDRunTest : public BoldTest {
protected:
  // Builds a series of 8 by 8 pixels, 2 slices and the given number of volumes, then the two
  // processing objects. Fewer than 40 volumes get a paradigm of two entries instead of four. It
  // returns void because ASSERT_TRUE can only be used in such a function.
  void Prepare(int volumes = 40) {
    DesignFile f;
    f.settings = "<Volumes> " + std::to_string(volumes) + " </Volumes><RepetitionTime> 2 </RepetitionTime>";
    f.design = volumes >= 40 ? "1 0 10 1, 1 40 10 1, 2 20 10 1, 2 60 10 1" : "1 0 10 1, 2 20 10 1";
    f.contrasts = "<Contrast name=\"A-B\"> 1 -1 </Contrast>";
    ASSERT_TRUE(setup.Make(root, 8, 8, 2, volumes, f));
    setup.FillSynthetic(800, 30, 3, 4, 3);
    BOLDAttrib &s = *BOLDAttrib::GetInstance(setup.series.get());
    // Far below the default of 100000, so that highpass filtering changes the pixels; the closing
    // tests rely on that change to see that the step ran.
    s.HpWavelength = 60;
    pre = std::make_unique<CBOLDPreprocessing>(setup.series.get());
    process = std::make_unique<CBOLDProcess>(setup.series.get(), setup.design.get());
    process->SetContrastFromFile();
    pre->attach(&preAspects);
    process->attach(&processAspects);
  }
  // The wakeup goes first because it may refer to locals of a test body. The pointers are checked
  // since a test that stopped in Prepare never made them, and the recorders are detached before
  // the objects they watch are destroyed.
  void TearDown() override {
    plat::SetSynchronizeWakeup(nullptr);
    if (process)
      process->detach(&processAspects);
    if (pre)
      pre->detach(&preAspects);
    process.reset();
    pre.reset();
    BoldTest::TearDown();
  }
  // Fills the worker's step list by hand and starts it. Nobody here deletes the run: it goes by
  // itself, and its end shows only when the series' observer count falls back. The returned
  // pointer is therefore of no use once Ended() holds.
  TBOLDProcess *Start(const std::vector<std::string> &steps) {
    // Must be read before the run is built, since the constructor attaches one more observer. With
    // none before, the count goes from 0 to 1 and Ended() waits for 0.
    watchers = setup.series->observable.attached;
    auto *run = new TBOLDProcess(setup.series.get(), process.get(), pre.get(), nullptr);
    BOLDThread *thread = run->GetThread();
    for (std::size_t i = 0; i < steps.size(); ++i)
      thread->steps[i] = steps[i];
    // Set together with the steps before Run, because the worker reads both once it is running.
    thread->stepCount = static_cast<int>(steps.size());
    EXPECT_EQ(setup.series->observable.attached, watchers + 1);
    run->Run();
    return run;
  }
  // Copies every pixel, 2 slices x 40 volumes x 64 pixels = 5120 values for the default series, so
  // that a later call can be compared with the state before a run.
  std::vector<int16_t> Pixels() {
    std::vector<int16_t> all;
    for (int s = 0; s < setup.series->slices; ++s)
      for (int d = 0; d < setup.series->dynamics; ++d)
        for (int k = 0; k < 64; ++k)
          all.push_back(setup.series->Pixel(s, d, k));
    return all;
  }
  // The run's owner watches the series until it goes.
  bool Ended() { return setup.series->observable.attached <= watchers; }
  int watchers = 0;

  // Closes the window at a chosen moment of the filtering. With 0 the main thread serves nothing
  // and waits for the first hand-over, so the worker is blocked when the window closes. Otherwise
  // it serves the queue until that many progress steps have arrived.
  void CloseDuringFiltering(int servedSteps) {
    Prepare();
    // Atomic because the hand-over is counted on the worker while the main thread spins on the
    // value.
    std::atomic<int> handOvers{0};
    // Installed before Start; a first hand-over that came earlier would go uncounted, and as the
    // worker then waits, the loop below would never end.
    plat::SetSynchronizeWakeup([&] { ++handOvers; });
    const std::vector<int16_t> before = Pixels();
    Start({"HighpassFiltering", "ProcessGLM", "ProcessStat"});
    if (servedSteps == 0)
      while (handOvers == 0)
        std::this_thread::yield();
    else
      while (setup.series->progressSteps < servedSteps)
        plat::CheckSynchronize(5);
    // The run is over as soon as Close returns, so closing waits for the worker. It also has to
    // serve the worker's hand-overs meanwhile: the second slice's progress was still open, yet the
    // count reads 2 afterwards.
    setup.series->Close();
    plat::SetSynchronizeWakeup(nullptr);
    EXPECT_TRUE(Ended());
    // Filtering finished, but its notice, aspect 3, is dropped once the window is closing, and the
    // two model steps are never begun.
    EXPECT_FALSE(preAspects.Saw(3));
    EXPECT_TRUE(processAspects.seen.empty());
    EXPECT_EQ(process->GetModel(), nullptr);
    // The step itself ran to its end.
    EXPECT_NE(Pixels(), before);
    EXPECT_EQ(setup.series->progressSteps, 2);
    EXPECT_FALSE(setup.series->progressVisible);
    ServeUntil([] { return true; });
  }

  BoldSetup setup;
  std::unique_ptr<CBOLDPreprocessing> pre;
  std::unique_ptr<CBOLDProcess> process;
  AspectRecorder preAspects, processAspects;
};

// A step name the worker does not know is passed over without error, status text or notice.
TEST_F(BOLDRunTest, ModelAndStatisticsAloneLeaveThePixels) {
  Prepare();
  const std::vector<int16_t> before = Pixels();
  Start({"ProcessGLM", "ProcessStat", "Unknown"});
  ASSERT_TRUE(ServeUntil([&] { return Ended(); }));
  EXPECT_EQ(Pixels(), before);
  // Estimating the model reports aspect 0 and the statistics aspect 2, both from the process
  // object; the preprocessing object stays silent.
  EXPECT_EQ(processAspects.seen, (std::vector<int>{0, 2}));
  ASSERT_NE(process->GetModel(), nullptr);
  EXPECT_TRUE(process->IsValidStatMap(0));
  EXPECT_TRUE(preAspects.seen.empty());
  const auto &texts = setup.series->statusTexts;
  EXPECT_EQ(texts, (std::vector<std::string>{"Estimating GLM", ""}));
  EXPECT_EQ(setup.series->progressSteps, 2);
  EXPECT_FALSE(setup.series->progressVisible);
  EXPECT_TRUE(sink.All().empty());
}

TEST_F(BOLDRunTest, PreprocessingStepsRunInOrderAndNotifyOnTheMainThread) {
  Prepare();
  FakeHost host;
  FakePlugin &aligner = host.Add("Aligner");
  FakeSeries &series = *setup.series;
  // Plays the alignment plugin: it fills the vector list that the run left in a cookie. Each
  // vector has one row more than there are volumes, and row 4 of the last one is set to 12, which
  // the warning reports as volume 4, so rows count volumes from 1.
  aligner.onPerform = [&series](unsigned) {
    auto *vectors = static_cast<std::vector<TVectorD *> *>(series.getCookie("Translation Vectors"));
    for (int i = 0; i < 9; ++i)
      vectors->push_back(new TVectorD(series.dynamics + 1));
    (*(*vectors)[8])[4] = 12.0;
  };
  BOLDAttrib &s = *BOLDAttrib::GetInstance(setup.series.get());
  s.FwhmX = s.FwhmY = 3;
  // The window's smoothing reports through the process-wide callback.
  setup.series->onSmooth = [](void (*progress)(int, int, void *)) { progress(1, 5, nullptr); };
  const std::vector<int16_t> before = Pixels();
  Start({"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing", "HighpassFiltering"});
  ASSERT_TRUE(ServeUntil([&] { return Ended(); }));
  // One notice for each step, in the order of the step list. All four arrive, so the motion
  // warning does not stop the run.
  EXPECT_EQ(preAspects.seen, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_NE(Pixels(), before);
  EXPECT_EQ(aligner.performed, std::vector<unsigned>{3});
  EXPECT_EQ(setup.series->merges, 1);
  EXPECT_EQ(sink.Texts(itWarning), std::vector<std::string>{"Too much motion in the following volume(s), 4"});
  EXPECT_TRUE(setup.series->smoothedWith.has_value());
  // Compares only the first three texts and leaves the later ones open. The list must hold at
  // least three entries for the iterators to be valid.
  EXPECT_EQ(
      (std::vector<std::string>(setup.series->statusTexts.begin(), setup.series->statusTexts.begin() + 3)),
      (std::vector<std::string>{"Applying slice-time correction", "", "Applying motion correction"}));
  EXPECT_EQ(process->GetModel(), nullptr);
}

// The window closes while the worker filters: at its first hand-over (the
// worker then waits for the main thread) or after one slice was handed over.
TEST_F(BOLDRunTest, ClosingWhileTheWorkerWaitsForTheMainThreadStopsAfterTheStep) { CloseDuringFiltering(0); }

// One of the two slices has already been reported when the window closes; the end state must be
// the same as with none.
TEST_F(BOLDRunTest, ClosingDuringFilteringStopsAfterThatStep) { CloseDuringFiltering(1); }

// 25 volumes are too few for this paradigm. The exception raised on the worker ends up as one
// error message with its text in brackets, the remaining step is skipped, and the run still ends
// normally.
TEST_F(BOLDRunTest, AFailedEstimationShowsTheErrorAndSkipsTheStatistics) {
  Prepare(25);
  Start({"ProcessGLM", "ProcessStat"});
  ASSERT_TRUE(ServeUntil([&] { return Ended(); }));
  EXPECT_EQ(sink.Texts(itError),
            std::vector<std::string>{
                "An computational exception (Could not estimate GLM. There are not enough volumes "
                "included in the paradigm.) occured while performing the BOLD analysis, and the "
                "processing was aborted."});
  EXPECT_FALSE(processAspects.Saw(0));
  EXPECT_FALSE(processAspects.Saw(2));
  EXPECT_FALSE(process->IsValidStatMap(0));
}

// The run finds the current task of the pipeline by itself; nothing passes the task to it.
TEST_F(BOLDRunTest, InsideAPipelineTaskTheTaskProgressesAndFinishes) {
  Prepare();
  PipeLineController *pipeline = PipeLineController::getInstance();
  auto *task = new BoldTask(5, setup.series.get());
  pipeline->AddTask(task);
  pipeline->SetCurrentTask(task);
  AspectRecorder pipelineAspects;
  int furthest = 0;
  pipelineAspects.onUpdate = [&](unsigned long long aspects) {
    // The current task is asked for again at each update, because it may already be gone when the
    // last ones arrive.
    if (Domain::containsAspect(aspects, 6) && pipeline->GetCurrentTask())
      furthest = std::max(furthest, pipeline->GetCurrentTask()->GetProgressValue());
  };
  pipeline->attach(&pipelineAspects);
  Start({"HighpassFiltering", "ProcessGLM", "ProcessStat"});
  ASSERT_TRUE(ServeUntil([&] { return Ended(); }));
  // The recorder is a local of this test while the controller outlives it, so it has to be
  // detached here.
  pipeline->detach(&pipelineAspects);
  EXPECT_EQ(furthest, 2);
  EXPECT_TRUE(pipelineAspects.Saw(5));
  EXPECT_TRUE(pipelineAspects.Saw(4));
  EXPECT_EQ(pipelineAspects.seen.back(), 1);
  EXPECT_FALSE(pipeline->Running());
  EXPECT_TRUE(process->IsValidStatMap(0));
}

// Built without Start, so watchers is still 0 and Ended() asks for a series without observers.
// Closing the window alone must free the owner and a worker that never ran.
TEST_F(BOLDRunTest, ARunNeverStartedFreesItsWorkerWithItsOwner) {
  Prepare();
  auto *run = new TBOLDProcess(setup.series.get(), process.get(), pre.get(), nullptr);
  EXPECT_FALSE(run->GetThread()->Started());
  setup.series->Close();
  EXPECT_TRUE(Ended());
}

} // namespace
