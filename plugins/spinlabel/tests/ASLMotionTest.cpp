// Motion correction of ASL series with a fake Aligner: the warning and the
// metrics of the motion parameters, the batch unit's whole-series and split
// runs, and the worker of the ASL window, including a run that waits for a
// running pipeline task and one that Aligner refuses.

#include "parameters/ASLAttrib.h"
#include "platform/rtl/Exception.h"
#include "platform/thread/Thread.h"
#include "plugins/spinlabel/ASLProcess.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"
#include "plugins/spinlabel/tests/MoCoTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <stdexcept>

namespace {

using velm_test::FakeHost;

// Nine vectors of n volumes, all 0 but the values set.
struct Motion {
  explicit Motion(int n) {
    for (int v = 0; v < 9; ++v) {
      list.push_back(new TVectorD(n));
      for (int i = 0; i < n; ++i)
        (*list.back())[i] = 0.0;
    }
  }
  ~Motion() {
    for (TVectorD *v : list)
      delete v;
  }
  Motion &set(int vector, int volume, double value) {
    (*list[static_cast<size_t>(vector)])[volume] = value;
    return *this;
  }
  MotionList list;
};

// Records the end of a correction.
struct EndWatch : Observer {
  void obsUpdate(Observable *, unsigned long long aspects) override {
    if (Domain::containsAspect(aspects, 0))
      ++ended;
  }
  int ended = 0;
};

// Serves the worker's main-thread calls until the end arrives.
bool ServeUntil(const std::function<bool()> &done, int ms = 5000) {
  const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < stop)
    plat::CheckSynchronize(10);
  return done();
}

class ASLMotionTest : public ASLTest {
protected:
  void TearDown() override {
    PipeLineController::deleteInstance();
    ASLTest::TearDown();
  }
};

TEST_F(ASLMotionTest, WarningListsVolumesAboveTheLimit) {
  struct Case {
    const char *name;
    std::function<void(Motion &)> set;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"still", [](Motion &) {}, ""},
      {"exactly 10", [](Motion &m) { m.set(1, 3, 10.0).set(8, 5, -10.0); }, ""},
      {"above 10", [](Motion &m) { m.set(2, 3, 10.0001).set(7, 17, -12).set(6, 17, 11); },
       "Too much motion in the following volume(s), 3, 17"},
      {"vectors 3-5 not read", [](Motion &m) { m.set(4, 2, 50); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Motion m(20);
    c.set(m);
    EXPECT_EQ(MotionWarningText(m.list), c.text);
  }
  EXPECT_EQ(MotionWarningText({}), "");
}

TEST_F(ASLMotionTest, MetricsMinMaxAndVectorIndex) {
  Motion m(4);
  for (int v : {0, 1, 2})
    for (int i = 0; i < 4; ++i)
      m.set(v, i, i % 2 ? 0.5 : -0.5);
  m.set(6, 1, 2.0).set(7, 2, -4.0).set(4, 0, 99);
  const MotionMetrics k = MotionMetricsOf(m.list);
  EXPECT_FLOAT_EQ(k.meanRotation, 0.5f);
  EXPECT_FLOAT_EQ(k.maxRotation, 0.5f);
  EXPECT_FLOAT_EQ(k.meanTranslation, (0.5f + 1.0f + 0.0f) / 3.0f);
  EXPECT_FLOAT_EQ(k.maxTranslation, 4.0f);
  double lo = 0, hi = 0;
  MotionMinMax(m.list, lo, hi, 6, 9);
  EXPECT_DOUBLE_EQ(lo, -4.0);
  EXPECT_DOUBLE_EQ(hi, 2.0);
  lo = hi = 0;
  MotionMinMax({}, lo, hi, 0, 3);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(MotionVector(m.list, 8), m.list[8]);
  try {
    MotionVector(m.list, 9);
    ADD_FAILURE() << "index 9 accepted";
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "ASLProcess::GetTranslationVec : Index out of bounce...");
  }
  EXPECT_THROW(MotionVector({}, 2), std::out_of_range);
}

TEST_F(ASLMotionTest, BatchUnitRestoresTheSeriesInLabelControlOrder) {
  for (bool split : {false, true})
    for (bool init : {false, true}) {
      if (!split && init)
        continue;
      SCOPED_TRACE(std::string(split ? "split" : "whole") + (init ? " init" : ""));
      asl() = ASLAttrib();
      asl().fSplitMoCo = split;
      asl().fInitMoCo = init;
      SeriesHost host;
      MoCoDomain w(3, 8);
      // A record that says dynamics first: the interleaved result is slices first.
      w.series.seqDynScans = true;
      FakeAligner aligner(host, w);
      aligner.value = [](int v, int k) { return v == 0 ? 0.5 * k : v == 6 ? -1.0 * k : 0.0; };
      {
        TMoCoUnit unit(&w, &host);
        unit.doMoCo();
        EXPECT_EQ(unit.GetTranslationVec(0)->GetNrows(), split ? 4 : 8);
      }
      EXPECT_TRUE(w.realigned);
      EXPECT_EQ(w.getDynScanCount(), 8);
      EXPECT_EQ(w.getSliceCount(), 3);
      std::vector<int> expected;
      for (int d = 0; d < 8; ++d)
        expected.insert(expected.end(), 3, d);
      EXPECT_EQ(w.order(), expected);
      // Every image numbered by its block and its place in it.
      ImageList *images = w.getActiveImageArray();
      if (split)
        for (int i = 0; i < images->Count(); ++i) {
          EXPECT_EQ(images->getItem(i)->dynamicNo, i / 3 + 1);
          EXPECT_EQ(images->getItem(i)->sliceNo, i % 3 + 1);
        }
      EXPECT_EQ(w.derived.size(), split ? (init ? 4u : 3u) : 0u);
      // Split: the host re-labels the record over the interleaved images,
      // after the full copy took the window's layout.
      if (split) {
        ASSERT_EQ(host.relabels.size(), 1u);
        const velm_test::FakeHost::Relabel &r = host.relabels[0];
        EXPECT_EQ(r.window, &w);
        EXPECT_EQ(std::make_pair(r.slices, r.dynamics), std::make_pair(3, 8));
        EXPECT_EQ(r.order, SeriesOrder::SlicesConsecutive);
        EXPECT_EQ(r.all, AllImages::FromActive);
        EXPECT_EQ(w.series.imageCount, 24);
        ASSERT_NE(w.series.allImageArray, nullptr);
        EXPECT_EQ(w.series.allImageArray->Count(), 24);
        EXPECT_TRUE(w.series.seqSlices);
        EXPECT_FALSE(w.series.seqDynScans);
        ASSERT_EQ(host.layoutCopies.size(), 1u);
        EXPECT_EQ(host.layoutCopies[0].first, &w);
        EXPECT_EQ(host.layoutCopies[0].second, w.derived[0].get());
        const ImageSeries &copy = w.derived[0]->series;
        EXPECT_EQ(std::make_pair(copy.sliceCount, copy.dynScanCount), std::make_pair(3, 8));
        EXPECT_TRUE(copy.seqDynScans);
      } else {
        EXPECT_TRUE(host.relabels.empty());
      }
      // Split: label pass, control pass (after the first pair with init);
      // the control pass starts from the corrected first control image.
      const std::vector<unsigned> actions = !split ? std::vector<unsigned>{3}
                                            : init ? std::vector<unsigned>{3, 3, 3, 7}
                                                   : std::vector<unsigned>{3, 3, 7};
      EXPECT_EQ(aligner.plugin.performed, actions);
      if (split) {
        EXPECT_EQ(aligner.seen.back().front(), 1);
        EXPECT_EQ(aligner.seen[init ? 1 : 0], (std::vector<int>{0, 0, 0}));
      }
      const int volumes = split ? 4 : 8;
      const ASLStats &s = asl().Stats;
      EXPECT_FLOAT_EQ(s.MeanMoCoRotation, 0.5f * (volumes - 1) / 2.0f / 3.0f);
      EXPECT_FLOAT_EQ(s.MaxMoCoRotation, 0.5f * (volumes - 1));
      EXPECT_FLOAT_EQ(s.MaxMoCoTranslation, 1.0f * (volumes - 1));
      // The list goes with the unit.
      EXPECT_EQ(w.getCookie("Translation Vectors"), nullptr);
    }
}

TEST_F(ASLMotionTest, RefusedAlignmentReachesTheBatchCaller) {
  FakeHost host;
  MoCoDomain w(2, 4);
  FakeAligner aligner(host, w);
  aligner.plugin.answer = false;
  TMoCoUnit unit(&w, &host);
  try {
    unit.doMoCo();
    ADD_FAILURE() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "Automatic coregistration could not be started.");
  }
  EXPECT_FALSE(w.realigned);
  // The series is whole again, not left split.
  EXPECT_EQ(w.order(), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(w.getNumberOfContainedDomains(), 0);
}

TEST_F(ASLMotionTest, WorkerCorrectsWarnsAndEnds) {
  FakeHost host;
  MoCoDomain w(2, 6);
  FakeAligner aligner(host, w);
  aligner.value = [](int v, int k) { return v == 1 && k == 2 ? 12.0 : 0.0; };
  int graphs = 0;
  auto previous = ASLProcess::setGraphsWindow([&](ASLProcess *p) {
    ++graphs;
    EXPECT_EQ(p->GetTranslationVec(1)->GetNrows(), 3);
  });
  EndWatch watch;
  auto *process = new ASLProcess(&w, &host);
  process->getObservable()->attach(&watch);
  process->Run();
  ASSERT_TRUE(ServeUntil([&] { return watch.ended > 0; }));
  ASLProcess::setGraphsWindow(previous);
  EXPECT_EQ(watch.ended, 1);
  EXPECT_EQ(graphs, 1);
  EXPECT_TRUE(w.realigned);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Too much motion in the following volume(s), 2"});
  EXPECT_EQ(w.order(), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  // The process is gone and took its list with it.
  EXPECT_EQ(w.getCookie("Translation Vectors"), nullptr);
}

TEST_F(ASLMotionTest, RefusedAlignmentOnTheWorkerIsShownAndStillEnds) {
  FakeHost host;
  MoCoDomain w(2, 4);
  FakeAligner aligner(host, w);
  aligner.plugin.answer = false;
  EndWatch watch;
  auto *process = new ASLProcess(&w, &host);
  process->getObservable()->attach(&watch);
  process->Run();
  ASSERT_TRUE(ServeUntil([&] { return watch.ended > 0; }));
  EXPECT_EQ(sink.texts,
            std::vector<std::string>{
                "A computational exception (Automatic coregistration could not be started.) occured "
                "while performing the ASL analysis, and the processing was aborted."});
  EXPECT_FALSE(w.realigned);
}

TEST_F(ASLMotionTest, WholeSeriesWaitsForTheRunningPipelineTask) {
  asl().fSplitMoCo = false;
  FakeHost host;
  MoCoDomain w(2, 4);
  FakeAligner aligner(host, w);
  PipeLineController *pipe = PipeLineController::getInstance();
  auto *other = new Task("Other", 0, &w, nullptr);
  pipe->AddTask(other);
  pipe->SetCurrentTask(other);
  EndWatch watch;
  auto *process = new ASLProcess(&w, &host);
  process->getObservable()->attach(&watch);
  process->Run();
  // While the other task runs nothing is split or aligned.
  ServeUntil([] { return false; }, 150);
  EXPECT_TRUE(aligner.seen.empty());
  EXPECT_EQ(w.getNumberOfContainedDomains(), 0);
  EXPECT_EQ(watch.ended, 0);
  pipe->FinishTask(false);
  ASSERT_TRUE(ServeUntil([&] { return watch.ended > 0; }));
  // Aligner saw the split series: the reference dynamic only.
  ASSERT_EQ(aligner.seen.size(), 1u);
  EXPECT_EQ(aligner.seen[0], (std::vector<int>{0, 0}));
  EXPECT_EQ(w.order(), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  // The end finished the alignment task.
  EXPECT_FALSE(pipe->Running());
}

TEST_F(ASLMotionTest, ClosingWindowStopsTheWorkerOnce) {
  FakeHost host;
  MoCoDomain w(2, 4);
  FakeAligner aligner(host, w);
  EndWatch watch;
  auto *process = new ASLProcess(&w, &host);
  process->getObservable()->attach(&watch);
  process->Run();
  w.observable.notify(Domain::makeAspectSet(0));
  EXPECT_EQ(watch.ended, 1);
  // Nothing more arrives: the end handler does not run for a stopped worker.
  ServeUntil([] { return false; }, 100);
  EXPECT_EQ(watch.ended, 1);
}

} // namespace
