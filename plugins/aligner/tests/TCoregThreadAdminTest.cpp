#include "plugins/aligner/TCoregThreadAdmin.h"
#include "matrixkit/TMatrixD.h"
#include "platform/thread/Thread.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/TCoregProcess.h"
#include "plugins/aligner/tests/CoregRunSupport.h"
#include "stagechain/Task.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kDeg = 0.017453292519943295;

// A flat object for in-plane corrections: blobs of the middle slices, widened
// so the smallest is 4.5 voxels across. At 3 voxels the cubic resampling of
// the moved copies alone biases the rotations by up to 0.13 degrees.
double Slab(double x, double y, double z) { return Blobs(x / 1.5, y / 1.5, z * 0.25); }

class DynamicSeries : public CoregRunTest {
protected:
  std::vector<Motion> InPlane(int n, bool eddy) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> t(-2.0, 2.0), r(-2.0, 2.0), e(-0.015, 0.015);
    std::vector<Motion> out;
    for (int i = 0; i < n; ++i) {
      Motion m;
      m.tx = t(gen), m.ty = t(gen), m.rz = r(gen);
      if (eddy)
        m.scaleY = e(gen), m.shearY = e(gen);
      out.push_back(m);
    }
    return out;
  }
  RecordingHost host;
  MessageRecorder messages;
};

TEST_F(DynamicSeries, PerfusionCorrectionStoresTheParameters) {
  const std::vector<Motion> motions = InPlane(11, false);
  VolumeSeries s(96, 96, 8, 2.0, 2.0, 2.0, Slab, motions);
  s.caption = "Perf";
  host.activeDomain = &s;
  CoregPluginInstance plugin;
  plugin.init(&host);
  for (int run = 0; run < 2; ++run)
    plugin.performAction(11);
  auto *m = static_cast<TMatrixD *>(s.getCookie("IntraInterCoregTrf"));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetNrows(), 9);
  ASSERT_EQ(m->GetNcols(), 11);
  // The second run sees the corrected series: it finds next to nothing.
  for (int c = 0; c < 11; ++c) {
    EXPECT_NEAR((*m)(0, c), 0.0, 0.14);
    EXPECT_NEAR((*m)(5, c), 0.0, 0.06 * kDeg);
  }
  EXPECT_TRUE(s.isMultiDim());
  EXPECT_TRUE(s.processed);
  EXPECT_TRUE(s.realigned);
  EXPECT_EQ(s.caption, "Perf (Realigned)");
  for (int i = 0; i < s.all.Count(); ++i)
    EXPECT_EQ(s.all.getItem(i)->GetImageParameters()->seriesDescription.value_or(""), "Series_Realigned");
  EXPECT_EQ(s.getCookie("progressBar"), nullptr);
  EXPECT_TRUE(messages.texts.empty());
}

// The correction's progress window comes from the program's seam: the
// series' cookie "progressBar" holds it while the volumes are registered, and
// its Cancel button stops the run before the next volume.
TEST_F(DynamicSeries, TheProgressWindowIsTheSeriesCookieAndItsCancelStopsTheRun) {
  // What the window saw; it goes away with the run.
  struct Seen {
    std::vector<std::string> calls;
    int steps = 0;
    bool heldByCookie = true, closed = false;
  } seen;
  struct Window : RunProgress {
    Window(WinDomainInterface *s, Seen *w) : series(s), seen(w) {}
    ~Window() override { seen->closed = true; }
    void setMax(int m) override { seen->calls.push_back("max " + std::to_string(m)); }
    void setStep(int n) override { seen->calls.push_back("step " + std::to_string(n)); }
    void setCancelVisible(bool v) override { seen->calls.push_back(v ? "cancel" : "no cancel"); }
    void setStatText(const std::string &t) override { seen->calls.push_back(t); }
    void setPos(int p) override { seen->calls.push_back("pos " + std::to_string(p)); }
    void Step() override {
      ++seen->steps;
      const bool held = series->getCookie("progressBar") == static_cast<RunProgress *>(this);
      seen->heldByCookie = seen->heldByCookie && held;
    }
    void StepBy(int) override { seen->calls.push_back("by"); }
    void Show() override { seen->calls.push_back("shown"); }
    bool getCanceled() const override { return seen->steps >= 2; }
    WinDomainInterface *series;
    Seen *seen;
  };
  VolumeSeries s(32, 32, 8, 3.0, 3.0, 3.0, Blobs, InPlane(5, false));
  host.activeDomain = &s;
  RunFeedback::progressMaker() = [&] { return std::make_unique<Window>(&s, &seen); };
  CoregPluginInstance plugin;
  plugin.init(&host);
  plugin.performAction(11);
  RunFeedback::progressMaker() = nullptr;
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"max 5", "Motion correction...", "pos 0", "step 1",
                                                  "cancel", "shown"}));
  EXPECT_EQ(seen.steps, 2);
  EXPECT_TRUE(seen.heldByCookie);
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(s.getCookie("progressBar"), nullptr);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(DynamicSeries, ParametersAreTheInverseMotion) {
  const std::vector<Motion> motions = InPlane(11, false);
  VolumeSeries s(96, 96, 8, 2.0, 2.0, 2.0, Slab, motions);
  host.activeDomain = &s;
  CoregPluginInstance plugin;
  plugin.init(&host);
  plugin.performAction(11);
  auto *m = static_cast<TMatrixD *>(s.getCookie("IntraInterCoregTrf"));
  ASSERT_NE(m, nullptr);
  for (int c = 0; c < 11; ++c) {
    SCOPED_TRACE(c);
    const Motion &q = motions[c];
    const double a = q.rz * kDeg;
    // The inverse of p' = R p + t: rotation -rz, translation -R^T t.
    // Within the finest level's stopping limits: a tenth of its steps.
    EXPECT_NEAR((*m)(0, c), -(std::cos(a) * q.tx + std::sin(a) * q.ty), 0.14);
    EXPECT_NEAR((*m)(1, c), -(-std::sin(a) * q.tx + std::cos(a) * q.ty), 0.14);
    EXPECT_NEAR((*m)(5, c), -a, 0.06 * kDeg);
    for (int r : {2, 3, 4, 6, 7, 8})
      EXPECT_EQ((*m)(r, c), 0.0) << r;
  }
}

TEST_F(DynamicSeries, LimitsOfTheCorrectionScheme) {
  const std::string text =
      "At least one of the transformation parameters exceeded the limitations of the "
      "motion/eddy current correction scheme! \n\nSee the correction graphs for details.";
  const struct {
    int row;
    double value;
    bool warns;
  } cases[] = {
      {4, 4.0 * kDeg, false}, {4, 4.1 * kDeg, true}, {3, -4.1 * kDeg, true}, {0, 4.0, false},
      {1, -4.01, true},       {7, -0.06, false},     {7, -0.061, true},      {7, 0.021, true},
      {6, 0.1, false},        {8, -0.11, true},
  };
  for (const auto &c : cases) {
    for (const bool batch : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.row << " " << c.value << " " << batch);
      VolumeSeries s(8, 8, 2, 1, 1, 1, Blobs, {});
      auto *m = new TMatrixD(9, 3);
      for (int r = 0; r < 9; ++r)
        for (int k = 0; k < 3; ++k)
          (*m)(r, k) = 0.0;
      (*m)(c.row, 1) = c.value;
      s.setCookie("IntraInterCoregTrf", m);
      TBatchAttrib &b = *TBatchAttrib::GetInstance();
      b.bRunning = b.bMoCoRunning = batch;
      b.bMoCoFailed = false;
      messages.texts.clear();
      TCoregThreadAdmin admin(true, &s, nullptr, nullptr, false);
      admin.WarningIntraInter();
      EXPECT_EQ(messages.texts,
                c.warns && !batch ? std::vector<std::string>{text} : std::vector<std::string>{});
      EXPECT_EQ(b.bMoCoFailed, c.warns && batch);
    }
  }
}

TEST_F(DynamicSeries, PipelineTaskWithEddyCurrents) {
  std::vector<Motion> motions = InPlane(11, true);
  VolumeSeries s(96, 96, 8, 2.0, 2.0, 2.0, Slab, motions);
  auto *task = new IntraCoregTask(5, &s);
  task->SetEddyCurrentCorrection(true);
  PipeLineController *c = PipeLineController::getInstance();
  c->AddTask(task);
  c->SetCurrentTask(task);
  CoregPluginInstance plugin;
  plugin.init(&host);
  plugin.performAction(5);
  // The run ends on its own and finishes the task.
  for (int i = 0; i < 6000 && c->GetCurrentTask(); ++i)
    plat::CheckSynchronize(10);
  EXPECT_EQ(c->GetCurrentTask(), nullptr);
  // The finished run is freed by a later serve of the main thread.
  for (int idle = 0; idle < 20;)
    idle = plat::CheckSynchronize(50) ? 0 : idle + 1;
  auto *m = static_cast<TMatrixD *>(s.getCookie("IntraInterCoregTrf"));
  ASSERT_NE(m, nullptr);
  for (int k = 0; k < 11; ++k) {
    SCOPED_TRACE(k);
    const Motion &q = motions[k];
    const double a = q.rz * kDeg;
    // Motion and eddy currents together are inverted to first order here:
    // the rotation and shear cross term (about 5e-4) widens the rigid limits.
    EXPECT_NEAR((*m)(0, k), -(std::cos(a) * q.tx + std::sin(a) * q.ty), 0.15);
    EXPECT_NEAR((*m)(5, k), -a, 0.07 * kDeg);
    EXPECT_NEAR((*m)(6, k), -q.shearY, 0.0025);
    EXPECT_NEAR((*m)(7, k), -q.scaleY, 0.0025);
  }
  EXPECT_TRUE(messages.texts.empty());
}

} // namespace
