/*
 * Runs the diffusion analysis end to end on synthetic series whose tensors are known beforehand.
 * Typically a test fills the shared gradient table and queues a task through RunTask, and the
 * fixture's plugin callback turns that task into a TDiffusionProcess. The test thread then serves
 * synchronised calls until pipeline, processes and workers are idle. Results are read back from
 * the output windows the series made, the message sink, the cookies and the shared FiberTracker.
 * Settings, table, tracker and pipeline are singletons, so tests that loop over cases fill the
 * table again for each one.
 */
#include "plugins/anisoplug/TDiffusionProcess.h"

#include "matrixkit/TMatrixD.h"
#include "parameters/GeneralAttrib.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/FiberTractStream.h"
#include "plugins/anisoplug/TDiffusionDomain.h"
#include "plugins/anisoplug/tests/DTISynthetic.h"
#include "plugins/anisoplug/tests/FiberTestSupport.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A map window the run hands its maps to.
class OutputDomain : public StubWinDomain {
public:
  // Keeps only the description and the width, not the image pointer, so the checks after a run do
  // not depend on how long the image lives. A null description is recorded as an empty name.
  void addImage(nImage *image, OverlaySpecList *, std::string *description, bool) override {
    names.push_back(description ? *description : "");
    widths.push_back(image->width);
  }
  void setContainerName(std::string name, bool) override { container = name; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  std::vector<std::string> names;
  std::vector<int> widths;
  std::string container;
  std::map<std::string, void *> cookies;
};

// A tensor series of `slices` slices of b images each (one b=0 image, then
// the six directions), 8 x 8 pixels. Slice s holds a tensor along axis s;
// the b=0 signal is 150 in the left half and 1000 in the right half.
class DWISeries : public StubWinDomain {
public:
  DWISeries(int slices, bool seqSlices, float slope = 1.0f, float philipsScale = 1.0f)
      : slices(slices), seq(seqSlices) {
    const auto g = dti_test::Scheme(6);
    for (int i = 0; i < slices * b; ++i) {
      // Image i maps to slice s and volume j in one of two storage orders. With 3 slices, image 7
      // is slice 1 of volume 2 when seq is set, and slice 1 of volume 0 when it is not.
      const int s = seq ? i % slices : i / b, j = seq ? i / slices : i % b;
      auto image = std::make_unique<nImage>(nullptr, "/data/dwi" + std::to_string(i) + ".dcm");
      image->width = image->height = 8;
      image->pixelCount = 64;
      image->parameters = std::make_unique<ImagePar>();
      image->parameters->columns = image->parameters->rows = 8;
      image->parameters->rescaleSlope = slope;
      image->parameters->philipsScaleSlope = philipsScale;
      if (philipsScale != 1.0f)
        image->parameters->manufacturer = std::string("Philips Medical Systems");
      image->Allocate();
      dti_test::Tensor t{Eigen::Vector3d(1.7e-3, 0.3e-3, 0.3e-3), Eigen::Matrix3d::Identity()};
      // Column 0 of R (the principal axis) becomes axis s.
      t.R.col(0) = Eigen::Vector3d::Unit(s);
      t.R.col(1) = Eigen::Vector3d::Unit((s + 1) % 3);
      t.R.col(2) = Eigen::Vector3d::Unit((s + 2) % 3);
      for (int p = 0; p < 64; ++p) {
        const double s0 = p % 8 < 4 ? 150 : 1000;
        // Signal decay for a b-value of 1000, the same value Table() sets. In the right half a
        // gradient along the principal axis would give 1000 * exp(-1.7), about 183, and one across
        // it 1000 * exp(-0.3), about 741.
        const double v = j == 0 ? s0 : s0 * std::exp(-1000.0 * g[j - 1].dot(t.D() * g[j - 1]));
        image->pixels[p] = static_cast<short>(std::lround(v));
      }
      // The list gets the raw pointer while `owned` keeps the image alive; the Add has to come
      // before the move, which empties `image`.
      all.Add(image.get());
      owned.push_back(std::move(image));
    }
  }
  ~DWISeries() override { Close(); }
  // Tells the observers once that the series is going away; later calls do nothing. The destructor
  // relies on this, so a test may close early and still let the series go out of scope.
  void Close() {
    if (!closed)
      observable.notify(Domain::makeAspectSet(0));
    closed = true;
  }

  nImage *getCurrentImage() override { return all.First(); }
  ImageList *getAllImageArray() override { return &all; }
  ImageList *getActiveImageArray() override { return &all; }
  int getDynScanCount() override { return b; }
  int getSliceCount() override { return slices; }
  bool getSeqSlices() override { return seq; }
  int getImageGeometryImOrient() override { return 3; }
  Observable *getObservable() override { return &observable; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  // The series keeps ownership of the windows and the list carries raw pointers, so a test can
  // still inspect `outputs` after the run has dropped its list.
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i) {
      outputs.push_back(std::make_unique<OutputDomain>());
      list->push_back(outputs.back().get());
    }
    return list;
  }
  // The count goes up before the hook runs, so a hook that closes the series on its first call
  // still leaves `steps` at 1.
  void stepProgress() override {
    ++steps;
    if (onStep)
      onStep();
  }

  // One b=0 image plus six directions; it must match the number of entries Table() adds.
  const int b = 7;
  int slices;
  bool seq;
  Domain observable;
  bool closed = false;
  int steps = 0;
  std::function<void()> onStep;
  std::map<std::string, void *> cookies;
  std::vector<std::unique_ptr<OutputDomain>> outputs;

private:
  ImageList all;
  std::vector<std::unique_ptr<nImage>> owned;
};

struct PipelineRecorder : Observer {
  void obsUpdate(Observable *, unsigned long long aspects) override {
    // One finished pipeline adds one, so a test that calls RunTask twice without a reset expects
    // 2.
    if (Domain::containsAspect(aspects, 4))
      ++finished;
  }
  int finished = 0;
};

class DiffusionProcessTest : public TrackingTest {
protected:
  void SetUp() override {
    TrackingTest::SetUp();
    // With automatic detection off, the noise level in force comes from the settings, which the
    // threshold test depends on.
    DTIAttrib::GetInstance()->AutoDetectNoiseLevel = false;
    DTIAttrib::GetInstance()->FiberTrackingMinLength = 5;
    GeneralAttrib::GetInstance()->ApplyPhilipsAttnFct = false;
    plugin = &host->Add("Anisoplug");
    // Stands in for the plugin's own dispatch. Action 2 asks for maps followed by fibres, any
    // other action (the tests use 7) for fibres alone.
    plugin->onPerform = [this](unsigned action) {
      Task *task = PipeLineController::getInstance()->GetCurrentTask();
      // Stored before Run() so that a progress hook can reach the running process through
      // `current`. The fixture never deletes it; RunTask watches the process count instead.
      current = new TDiffusionProcess(task->GetRefDomain(), action == 2, true);
      current->Run();
    };
    PipeLineController::getInstance()->attach(&recorder);
  }
  void TearDown() override {
    // The pipeline controller outlives the fixture, so the recorder has to be detached before it
    // is destroyed with the test object.
    PipeLineController::getInstance()->detach(&recorder);
    TrackingTest::TearDown();
  }
  // Fills the shared table by hand. The entries must follow the volume order of DWISeries, b=0
  // first and then the directions of Scheme(6) in sequence, or signals would be fitted against the
  // wrong gradients.
  void Table(WinDomainInterface *series) {
    DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
    t.Init(series);
    t.ResetTable();
    t.AddbZero();
    for (const auto &v : dti_test::Scheme(6)) {
      float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
      t.AddDirection(f);
    }
    t.SetBvalue(1000);
    t.SetCurrentConfiguration("test");
    t.UpdateTableInfo();
    t.InitTransformationMatrix();
    t.InitRotationMatrix();
  }
  // Queues one task for the action and serves the main thread until the
  // pipeline is idle; `tick` runs between serves.
  void RunTask(int action, WinDomainInterface *series, TDiffusionDomainInterface *view = nullptr,
               const std::function<void()> &tick = {}) {
    auto *task = new DTITask(action, series);
    // The view is attached before the task is queued, so it is in place when the task starts. Map
    // runs leave it null.
    task->SetDiffusionDomainIF(view);
    PipeLineController::getInstance()->AddTask(task);
    PipeLineController::getInstance()->StartIteration();
    // A run that hangs ends the wait after 30 seconds and then fails the assertions below, instead
    // of blocking the whole test program.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The three conditions are waited for separately because the pipeline can be idle while a
    // process object or its thread is still winding down, and the next case must not start beside
    // it.
    while ((PipeLineController::getInstance()->Running() || TDiffusionProcess::GetNumberOfProcesses() > 0 ||
            TDiffusionThread::GetNumberOfThreads() > 0) &&
           std::chrono::steady_clock::now() < end) {
      // Runs the calls that workers hand to the main thread. Without it a worker waiting for such
      // a call would never go on.
      plat::CheckSynchronize(5);
      if (tick)
        tick();
    }
    // A failed ASSERT here returns only from RunTask; the calling test goes on with its own
    // checks.
    ASSERT_FALSE(PipeLineController::getInstance()->Running());
    ASSERT_EQ(TDiffusionProcess::GetNumberOfProcesses(), 0);
    ASSERT_EQ(TDiffusionThread::GetNumberOfThreads(), 0);
  }
  // Every tensor of slice s points along axes[s] (axis s unless the table
  // was turned): the slice was put together from its own images.
  void ExpectSliceAxes(DWISeries &series, std::array<int, 3> axes = {0, 1, 2}) {
    FiberTracker &t = FiberTracker::getInstance();
    ASSERT_TRUE(t.IsInitialized(&series));
    ASSERT_NE(t.GetOutput(), nullptr);
    const FiberTractData d = ParseFiberTractStream(t.GetOutput()->data(), t.GetOutput()->size());
    // Every pixel of the three slices is expected to carry a tensor, 192 in all, including the dim
    // left half.
    ASSERT_EQ(d.tensors.size(), 3u * 64);
    for (const auto &r : d.tensors) {
      // The slice runs fastest in the index, with a stride of the slice count plus one: index 6
      // gives 6 % 4 = slice 2.
      const int s = r.index % (3 + 1);
      // A principal direction has no sign, hence the absolute value. The limit of 0.99 allows a
      // tilt of about 8 degrees.
      EXPECT_GT(std::fabs(r.direction[axes[s]]), 0.99f) << "slice " << s;
    }
  }
  // Returns each recorded message whatever its icon, so comparing with a one-element vector also
  // proves that no error was shown beside it.
  std::vector<std::string> Infos() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < sink.texts.size(); ++i)
      out.push_back(sink.texts[i]);
    return out;
  }
  FakePlugin *plugin = nullptr;
  TDiffusionProcess *current = nullptr; // valid while its run goes on
  PipelineRecorder recorder;
};

} // namespace

TEST_F(DiffusionProcessTest, MapsThenFibres) {
  // Both storage orders must give the same slices. If the run mixed up volumes and slices,
  // ExpectSliceAxes would see tensors off their axes.
  for (bool seq : {false, true}) {
    sink.texts.clear();
    recorder.finished = 0;
    DWISeries series(3, seq);
    Table(&series);
    RunTask(2, &series);
    EXPECT_EQ(recorder.finished, 1);
    FiberTracker &t = FiberTracker::getInstance();
    ASSERT_GT(t.GetNumberOfTracks(), 0);
    EXPECT_EQ(Infos(), std::vector<std::string>{"Fiber Tracking completed; found " +
                                                std::to_string(t.GetNumberOfTracks()) + " tracks."});
    ExpectSliceAxes(series);
    // Colour and FA maps, one image per slice each.
    ASSERT_EQ(series.outputs.size(), 2u);
    EXPECT_EQ(series.outputs[0]->names, std::vector<std::string>(3, "cDTI"));
    EXPECT_EQ(series.outputs[1]->names, std::vector<std::string>(3, "FA"));
    EXPECT_EQ(series.outputs[1]->container, "FA");
    EXPECT_EQ(host->cookies["FiberTracking_Domain"], &series);
    EXPECT_EQ(series.cookies["InputDomain"], &series);
    EXPECT_EQ(series.outputs[0]->cookies["InputDomain"], &series);
    // The series closing withdraws the cookie.
    series.Close();
    EXPECT_EQ(host->cookies["FiberTracking_Domain"], nullptr);
  }
}

TEST_F(DiffusionProcessTest, MapSwitches) {
  DTIAttrib &s = *DTIAttrib::GetInstance();
  struct Case {
    bool colour, fa, eigen;
    // Number of derived series expected, one per map type and three for the eigenvalues. The name
    // check below knows only the Lambda maps, so a case that turns on colour or FA would need its
    // own names.
    size_t outputs;
  } cases[] = {{false, false, false, 0}, {false, false, true, 3}};
  for (const Case &c : cases) {
    s.fDoDTImap = c.colour;
    s.fDoDTI_FA_map = c.fa;
    s.fDoDTI_eigenvalues_map = c.eigen;
    DWISeries series(3, false);
    Table(&series);
    RunTask(2, &series);
    ASSERT_EQ(series.outputs.size(), c.outputs);
    for (size_t k = 0; k < c.outputs; ++k)
      EXPECT_EQ(series.outputs[k]->names, std::vector<std::string>(3, "Lambda_" + std::to_string(k + 1)));
    // The tracker is fed all the same.
    EXPECT_EQ(FiberTracker::getInstance().GetTensorCount(), 3u * 64);
    EXPECT_EQ(host->cookies["FiberTracking_Domain"], &series);
    series.Close();
  }
}

TEST_F(DiffusionProcessTest, VendorScaledNoiseLevelIsTheRunsThresholdOnly) {
  DTIAttrib::GetInstance()->NoiseLevel = 100;
  // ((100 - 0) / slope - 0) / 0.5, on every run, in stored pixel values.
  struct Case {
    float slope;
    // By the formula above, slope 2 gives 100 / 2 / 0.5 = 100 and slope 1 gives 100 / 1 / 0.5 =
    // 200. Slope 1 appears twice because a run that wrote its scaled value back to the settings
    // would give 400 the second time.
    int threshold;
  } cases[] = {{2.0f, 100}, {2.0f, 100}, {1.0f, 200}, {1.0f, 200}};
  for (const Case &c : cases) {
    DWISeries series(3, false, c.slope, 0.5f);
    Table(&series);
    // Stays at -1 if no progress step was ever made, so a hook that did not run cannot pass for a
    // right threshold.
    int threshold = -1;
    // The run's settings are read from inside a step because `current` may be gone once RunTask
    // returns.
    series.onStep = [&] { threshold = current->GetThread()->GetRunSettings().NoiseLevel; };
    RunTask(2, &series);
    EXPECT_EQ(threshold, c.threshold) << c.slope;
    EXPECT_EQ(DTIAttrib::GetInstance()->NoiseLevel, 100);
    EXPECT_EQ(FiberTracker::getInstance().GetTensorCount(), 3u * 64);
    series.Close();
  }
}

// The shared table reset, or read again from a series that names no
// gradients, on the main thread after the first slice: every slice is still
// sorted and fitted with the table the run began with.
TEST_F(DiffusionProcessTest, SharedTableChangedMidRunLeavesTheRunsOwn) {
  DTIGradientsHandler &shared = *DTIGradientsHandler::GetInstance();
  struct Case {
    const char *name;
    std::function<void(WinDomainInterface *)> change;
  } cases[] = {{"reset", [&](WinDomainInterface *) { shared.ResetTable(); }},
               {"read again", [&](WinDomainInterface *series) { shared.Init(series); }}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sink.texts.clear();
    DWISeries series(3, false);
    Table(&series);
    int entries = -1;
    series.onStep = [&] {
      // The shared table is changed first and the run's own counted afterwards, so the 7 entries
      // show that the run does not look at the shared one.
      c.change(&series);
      if (const DTIGradientsHandler *own = current->GetThread()->GetRunGradients())
        entries = own->GetNumberOfEntries();
      series.onStep = nullptr; // last: it frees this closure
    };
    RunTask(2, &series);
    EXPECT_EQ(entries, 7);
    // Confirms that the change really emptied the shared table; otherwise the check on the run's
    // own table would prove nothing.
    EXPECT_EQ(shared.GetNumberOfEntries(), 0);
    EXPECT_EQ(Infos(), std::vector<std::string>{
                           "Fiber Tracking completed; found " +
                           std::to_string(FiberTracker::getInstance().GetNumberOfTracks()) + " tracks."});
    ExpectSliceAxes(series);
    EXPECT_EQ(series.outputs.size(), 2u);
    series.Close();
  }
}

// The series' motion parameters turn every direction after the first volume
// by 90 degrees about z: the run's table turns, the shared one stays as read.
TEST_F(DiffusionProcessTest, MotionRotationTurnsTheRunsTableOnly) {
  DWISeries series(3, false);
  Table(&series);
  TMatrixD motion(6, 6);
  for (int k = 0; k < 6; ++k)
    motion(5, k) = M_PI / 2;
  // The cookie holds only the address, so the matrix has to stay alive for the whole run.
  series.setCookie("IntraInterCoregTrf", &motion);
  float own[3] = {}, shared[3] = {};
  series.onStep = [&] {
    // Entry 0 is the b=0 image, so entry 1 is the first direction, Scheme(6)[0].
    current->GetThread()->GetRunGradients()->GetDirection(1, own);
    DTIGradientsHandler::GetInstance()->GetDirection(1, shared);
    series.onStep = nullptr; // last: it frees this closure
  };
  RunTask(2, &series);
  const auto g = dti_test::Scheme(6)[0];
  // A quarter turn about z takes (x, y, z) to (-y, x, z).
  const float expected[3] = {static_cast<float>(-g[1]), static_cast<float>(g[0]), static_cast<float>(g[2])};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(shared[i], g[i], 1e-6) << i;
    EXPECT_NEAR(own[i], expected[i], 1e-6) << i;
  }
  // Turned directions turn the fitted tensors: x to y, y to x (up to sign).
  ExpectSliceAxes(series, {1, 0, 2});
  series.Close();
}

TEST_F(DiffusionProcessTest, MapStepFailureShowsItsMessageAndHandsBackNothing) {
  DWISeries series(3, false);
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  Table(&series);
  // The order matters: Table() would fill the directions in again if it came after the reset.
  t.ResetTable(); // configured, but no directions
  t.SetBvalue(1000);
  RunTask(2, &series);
  // Exactly one message: the failure must not be followed by a report on fibre tracking.
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "An computational exception (Diffusion gradient configuration not set!) occured while "
            "performing the DTI analysis, and the processing was aborted.");
  EXPECT_EQ(sink.icons[0], itError);
  EXPECT_TRUE(series.outputs.empty());
  // A failed run must still end its task, or the pipeline would stay busy.
  EXPECT_EQ(recorder.finished, 1);
}

TEST_F(DiffusionProcessTest, ARunThatMakesNoMapsSaysWhy) {
  // A series that counts no slices gives the fit nothing to work on.
  class NoSlices : public DWISeries {
  public:
    NoSlices() : DWISeries(3, false) {}
    // The images are still there; only the count says zero, so the run gets as far as the fit and
    // comes back with nothing.
    int getSliceCount() override { return 0; }
  } empty;
  Table(&empty);
  RunTask(2, &empty);
  ASSERT_FALSE(sink.texts.empty());
  // rfind with position 0 tests for a prefix, since this message carries further text after the
  // quoted part.
  EXPECT_EQ(
      sink.texts[0].rfind("The DTI analysis produced no maps: the tensor fit returned no map images", 0), 0u)
      << sink.texts[0];
  EXPECT_EQ(sink.icons[0], itError);
  EXPECT_TRUE(empty.outputs.empty()) << "no empty map windows";
  EXPECT_EQ(recorder.finished, 1);

  // A series that can make no derived series for the maps.
  class NoOutputs : public DWISeries {
  public:
    NoOutputs() : DWISeries(3, false) {}
    std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int, bool, bool, bool) override {
      return nullptr;
    }
  } closed;
  // The message of the first half has to go, or texts[0] below would still be that one.
  sink.texts.clear();
  Table(&closed);
  RunTask(2, &closed);
  ASSERT_FALSE(sink.texts.empty());
  EXPECT_EQ(sink.texts[0], "The DTI analysis produced no maps: no series could be made to hold them.");
}

TEST_F(DiffusionProcessTest, FibreOnlyRunWithoutTensorsEndsSilently) {
  DWISeries series(3, false);
  // No table is filled and no map run comes first, so the tracker has nothing to follow. The task
  // still has to finish.
  RunTask(7, &series);
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(recorder.finished, 1);
}

// Closing from inside a progress call that the worker waits for stops it at
// its next check; closing from the event loop waits for it.
TEST_F(DiffusionProcessTest, ClosingTheSeriesMidRun) {
  for (bool fromTheLoop : {false, true}) {
    recorder.finished = 0;
    sink.texts.clear();
    DWISeries series(3, false);
    Table(&series);
    bool closeNow = false;
    // Either closes the series inside the step itself or only sets a flag, which `tick` acts on
    // after CheckSynchronize has returned.
    series.onStep = [&] {
      if (fromTheLoop)
        closeNow = true;
      else
        series.Close();
    };
    RunTask(2, &series, nullptr, [&] {
      // `closeNow` stays set while the loop goes on, so the second condition keeps this to one
      // close.
      if (closeNow && !series.closed)
        series.Close();
    });
    EXPECT_TRUE(series.closed);
    // Only the close inside the step has a fixed outcome. From the loop, the worker may have got
    // further before the close arrives.
    if (!fromTheLoop) {
      // The first slice was the last; nothing is handed back, no fibres.
      EXPECT_EQ(series.steps, 1);
      EXPECT_TRUE(series.outputs.empty());
      EXPECT_TRUE(sink.texts.empty());
    }
    EXPECT_EQ(recorder.finished, 1) << fromTheLoop;
    EXPECT_EQ(host->cookies["FiberTracking_Domain"], nullptr);
    EXPECT_EQ(FiberTracker::getInstance().GetTensorCount(), 0u);
  }
}

TEST_F(DiffusionProcessTest, ClosingTheSeriesOrDestroyingTheViewDuringTracking) {
  for (bool destroyView : {false, true})
    for (bool fromTheLoop : {false, true}) {
      recorder.finished = 0;
      auto series = std::make_unique<DWISeries>(3, false);
      Table(series.get());
      // The map run feeds the tracker, which the fibre-only run further down needs.
      RunTask(2, series.get());
      ASSERT_GT(FiberTracker::getInstance().GetNumberOfTracks(), 0);
      sink.texts.clear();
      auto view = std::make_unique<TDiffusionDomain>();
      view->SetRefDomain(series.get());
      bool stopNow = false;
      auto stop = [&] {
        // Cleared first so that the next tick does not stop again.
        stopNow = false;
        if (destroyView)
          view.reset();
        else
          series->Close();
      };
      series->onStep = [&] {
        if (fromTheLoop)
          stopNow = true;
        else
          stop();
        series->onStep = nullptr;
      };
      RunTask(7, series.get(), view.get(), [&] {
        if (stopNow)
          stop();
      });
      // Two, because the map run and the interrupted fibre run each finish once and the counter is
      // reset only at the top of the pass.
      EXPECT_EQ(recorder.finished, 2) << destroyView << fromTheLoop;
      if (!fromTheLoop) {
        EXPECT_TRUE(sink.texts.empty()) << destroyView;
      }
      if (destroyView && !view) {
        // Destroying the view takes the tracker with it. getInstance() returns a reference and so
        // could not report that there is none.
        EXPECT_EQ(FiberTracker::peekInstance(), nullptr);
      }
      if (!destroyView && series->closed) {
        EXPECT_EQ(FiberTracker::getInstance().GetTensorCount(), 0u);
      }
      view.reset();
    }
}

TEST_F(DiffusionProcessTest, SeriesClosedBeforeTheWorkerStarts) {
  DWISeries series(3, false);
  Table(&series);
  // Built directly, without the pipeline, so that the series can close in the gap between
  // construction and Run(). The wait below therefore leaves the pipeline out.
  auto *process = new TDiffusionProcess(&series, true, true);
  series.Close();
  process->Run();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((TDiffusionProcess::GetNumberOfProcesses() > 0 || TDiffusionThread::GetNumberOfThreads() > 0) &&
         std::chrono::steady_clock::now() < end)
    plat::CheckSynchronize(5);
  EXPECT_EQ(TDiffusionProcess::GetNumberOfProcesses(), 0);
  EXPECT_EQ(TDiffusionThread::GetNumberOfThreads(), 0);
  EXPECT_TRUE(sink.texts.empty());
  // No progress step at all shows that the worker did no work on the closed series.
  EXPECT_EQ(series.steps, 0);
}
