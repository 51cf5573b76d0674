/*
 * Checks motion correction of a series against its first volume, both through the plugin's action
 * 3 and by driving TAutoCoregDomain directly. The direct path is SetRefWinDomainIF(), Init(), the
 * settings, Process() and then SortTransformation(), after which the results are read. They arrive
 * in nine vectors behind the "Translation Vectors" cookie, one entry per volume with the reference
 * at index 0. The remaining tests cover refused settings, cancelling through a progress window and
 * a series that has no volume to correct.
 */
#include "plugins/aligner/TAutoCoregDomain.h"
#include "matrixkit/TVectorD.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/TCoregThread.h"
#include "plugins/aligner/tests/CoregRunSupport.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace {

using Vectors = std::vector<TVectorD *>;

// Frees the vectors the run puts into the table. A copy would delete the same pointers a second
// time, so it is passed by reference.
struct OwnedVectors {
  Vectors v;
  ~OwnedVectors() {
    for (TVectorD *p : v)
      delete p;
  }
};

// The length of `a` sets the range, so `b` must be at least as long, and `a` must not be empty or
// the division is 0 / 0.
double Rms(const std::vector<double> &a, const std::vector<double> &b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s / a.size());
}

class MotionCorrection : public CoregRunTest {
protected:
  std::vector<Motion> Motions(int n) {
    // The fixed seed repeats the same motions on each run. Shifts stay within 2 mm and angles
    // within 2 degrees, small enough for the first-order inverse used as the expectation.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> t(-2.0, 2.0), r(-2.0, 2.0);
    std::vector<Motion> out;
    for (int i = 0; i < n; ++i) {
      Motion m;
      m.tx = t(gen), m.ty = t(gen), m.tz = t(gen);
      m.rx = r(gen), m.ry = r(gen), m.rz = r(gen);
      out.push_back(m);
    }
    return out;
  }
  // Action 3 on the series split at its first volume; the cookie filled.
  void Correct(VolumeSeries &s, OwnedVectors &table) {
    // The host comes before the plugin so that it is still alive when the plugin is destroyed.
    RecordingHost host;
    host.activeDomain = &s;
    CoregPluginInstance plugin;
    plugin.init(&host);
    s.splitMultiDim(0);
    // The cookie holds the address of the caller's vector, not a copy, so the table has to live
    // through the action that fills it.
    s.setCookie("Translation Vectors", &table.v);
    plugin.performAction(3);
  }
};

// The exact inverse of p' = R p + t: rotation -r to first order,
// translation -R^T t.
std::array<double, 6> Inverse(const Motion &m) {
  const double a = m.rx * 0.017453292519943295, b = m.ry * 0.017453292519943295,
               c = m.rz * 0.017453292519943295;
  // This is Rz(c) * Ry(b) * Rx(a): the x rotation acts first. Another order would shift the
  // expected translations.
  const double R[3][3] = {
      {std::cos(c) * std::cos(b), std::cos(c) * std::sin(b) * std::sin(a) - std::sin(c) * std::cos(a),
       std::cos(c) * std::sin(b) * std::cos(a) + std::sin(c) * std::sin(a)},
      {std::sin(c) * std::cos(b), std::sin(c) * std::sin(b) * std::sin(a) + std::cos(c) * std::cos(a),
       std::sin(c) * std::sin(b) * std::cos(a) - std::cos(c) * std::sin(a)},
      {-std::sin(b), std::cos(b) * std::sin(a), std::cos(b) * std::cos(a)}};
  const double t[3] = {m.tx, m.ty, m.tz};
  std::array<double, 6> out{};
  // Walking down column i of R multiplies by the transpose without building it.
  for (int i = 0; i < 3; ++i)
    out[i] = -(R[0][i] * t[0] + R[1][i] * t[1] + R[2][i] * t[2]);
  // Negating the angles ignores that the inverse applies them in reverse order. At 2 degrees the
  // neglected products are about 0.035 * 0.035 = 0.0012 rad, or 0.07 degrees, which still fits the
  // tolerance of 0.1.
  out[3] = -m.rx, out[4] = -m.ry, out[5] = -m.rz;
  return out;
}

TEST_F(MotionCorrection, RecoversEachVolumesMotion) {
  const std::vector<Motion> motions = Motions(20);
  VolumeSeries s(64, 64, 16, 3.0, 3.0, 3.0, Blobs, motions);
  std::vector<double> before;
  // Measured before the correction, because the run overwrites the voxels of the series.
  for (int v = 1; v <= 20; ++v)
    before.push_back(Rms(s.Voxels(0), s.Voxels(v)));
  OwnedVectors table;
  Correct(s, table);
  ASSERT_EQ(table.v.size(), 9u);
  // 21 entries are the reference and 20 volumes. Entry 0 is 0 in the scale vectors too, although
  // the scales of the other volumes are 1.
  for (TVectorD *v : table.v) {
    ASSERT_EQ(v->GetNrows(), 21);
    EXPECT_EQ((*v)[0], 0.0);
  }
  for (int j = 0; j < 20; ++j) {
    SCOPED_TRACE(j);
    const std::array<double, 6> want = Inverse(motions[j]);
    // Record order: rotations (degrees), scales, translations (mm).
    for (int k = 0; k < 3; ++k) {
      // The table starts with rotations while `want` starts with translations, hence the crossed
      // offsets: for k = 1, table.v[7] is compared with want[1] and table.v[1] with want[4]. The +
      // 1 skips the reference.
      EXPECT_NEAR((*table.v[6 + k])[j + 1], want[k], 0.1);
      EXPECT_NEAR((*table.v[k])[j + 1], want[3 + k], 0.1);
      EXPECT_DOUBLE_EQ((*table.v[3 + k])[j + 1], 1.0);
    }
    EXPECT_LT(Rms(s.Voxels(0), s.Voxels(j + 1)), before[j] / 10.0);
  }
}

// A volume that needs no correction, and a run without iterations.
TEST_F(MotionCorrection, ConvergedAtOnceOrNoIterationsGiveIdentity) {
  for (const bool noIterations : {false, true}) {
    SCOPED_TRACE(noIterations);
    Motion tiny;
    // With iterations allowed the volume already matches the reference; without them it is off by
    // 1.5 mm, which has to stay uncorrected.
    tiny.tx = noIterations ? 1.5 : 0.0;
    VolumeSeries s(64, 64, 16, 3.0, 3.0, 3.0, Blobs, {tiny});
    const std::vector<double> moved = s.Voxels(1);
    s.splitMultiDim(0);
    OwnedVectors table;
    s.setCookie("Translation Vectors", &table.v);
    TAutoCoregDomain driver;
    driver.SetRefWinDomainIF(&s);
    driver.Init();
    TCoregAttrib::GetInstance()->SetType(TCoregAttrib::eIntraModal);
    if (noIterations)
      TCoregAttrib::GetInstance()->SetMaxIter(0);
    driver.Process();
    driver.SortTransformation();
    // Vectors 3 to 5 are the scales, whose neutral value is 1; rotations and translations have 0.
    for (int k = 0; k < 9; ++k)
      EXPECT_EQ((*table.v[k])[1], k >= 3 && k < 6 ? 1.0 : 0.0) << k;
    // Exact equality: even an interpolation by the identity could alter a voxel, so an identity
    // result must leave the data untouched.
    EXPECT_EQ(s.Voxels(1), moved);
  }
}

TEST_F(MotionCorrection, UnsupportedSetUpsFailWithTheirTexts) {
  VolumeSeries s(32, 32, 8, 3.0, 3.0, 3.0, Blobs, {Motion{}});
  s.splitMultiDim(0);
  const struct {
    int weight, type;
    const char *text;
  } cases[] = {
      {2, 1, "Weigth volume using gaussian filter, smoothed in frequency, is not implemented correctly yet."},
      {3, 1, "Registration using dynamic variance as weight is not implemented yet."},
      {1, 0, "TCoregThread::Init():\ttab 0 is not implemented."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh driver for each case, so that one refused run can't influence the next; the series
    // is shared.
    TAutoCoregDomain driver;
    driver.SetRefWinDomainIF(&s);
    driver.Init();
    TCoregAttrib::GetInstance()->SetWeightType(static_cast<TCoregAttrib::EWeightType>(c.weight));
    TCoregAttrib::GetInstance()->SetType(static_cast<TCoregAttrib::EType>(c.type));
    if (c.type == 0) {
      // The driver runs no other type; the worker refuses it itself.
      EXPECT_EQ(Message([&] { TCoregThread thread(true, &driver, &s); }), c.text);
    } else {
      EXPECT_EQ(Message([&] { driver.Process(); }), c.text);
    }
  }
  TAutoCoregDomain driver;
  EXPECT_EQ(Message([&] { driver.Init(); }), "TAutoCoregDomain::Init(): Missing reference win domain.");
}

// The run's progress window, as far as the driver asks it.
struct CancelledProgress : RunProgress {
  void setMax(int) override {}
  void setStep(int) override {}
  void setCancelVisible(bool) override {}
  void setStatText(const std::string &) override {}
  void setPos(int) override {}
  // Counts the steps reported to the window, apart from the series' own counter, which also
  // includes the request that cancels.
  void Step() override { ++steps; }
  void StepBy(int) override {}
  void Show() override {}
  bool getCanceled() const override { return cancelled; }
  bool cancelled = false;
  int steps = 0;
};

// Cancels the series' progress window as the fourth volume is asked for.
class CancellingSeries : public VolumeSeries {
public:
  using VolumeSeries::VolumeSeries;
  void stepProgress() override {
    // The flag is raised during the fourth call, so three volumes are finished and the fourth must
    // not be started.
    if (++steps == 4)
      dialog.cancelled = true;
  }
  CancelledProgress dialog;
  int steps = 0;
};

TEST_F(MotionCorrection, CancellingStopsBeforeTheNextVolume) {
  std::vector<Motion> motions(6);
  // Shifts run from 0.5 to 1.5 mm in steps of 0.2, twice the tolerance below, so results stored
  // under a neighbouring volume would be noticed.
  for (int i = 0; i < 6; ++i)
    motions[i].tx = 0.5 + 0.2 * i;
  CancellingSeries s(32, 32, 8, 3.0, 3.0, 3.0, Blobs, motions);
  s.splitMultiDim(0);
  // Converted to the base pointer first, so that the cookie carries a RunProgress * and not a
  // CancelledProgress *.
  s.setCookie("progressBar", static_cast<RunProgress *>(&s.dialog));
  const std::vector<double> fourth = s.Voxels(4);
  OwnedVectors table;
  s.setCookie("Translation Vectors", &table.v);
  TAutoCoregDomain driver;
  driver.SetRefWinDomainIF(&s);
  driver.Init();
  TCoregAttrib::GetInstance()->SetType(TCoregAttrib::eIntraModal);
  driver.Process();
  // Cancelling counts as a regular end: the state is Completed and Process() doesn't throw.
  EXPECT_TRUE(driver.IsState(Completed));
  EXPECT_EQ(s.Voxels(4), fourth);
  EXPECT_EQ(s.dialog.steps, 3);
  EXPECT_NE(s.Voxels(3), std::vector<double>());
  // The index in the text counts from 0, so 3 is the fourth volume, the first one without a
  // result.
  EXPECT_EQ(Message([&] { driver.SortTransformation(); }),
            "TAutoCoregDomain::SortTransformation() : 3th contained domain was not found.");
  // The entries of the finished volumes are written before the exception. A pure shift has its
  // negative as inverse, so the first volume's 0.5 mm is stored as about -0.5.
  for (int j = 0; j < 3; ++j)
    EXPECT_NEAR((*table.v[6])[j + 1], -motions[j].tx, 0.1);
}

TEST_F(MotionCorrection, SeriesWithoutVolumesHoldsTheReferenceOnly) {
  VolumeSeries s(32, 32, 8, 3.0, 3.0, 3.0, Blobs, {});
  OwnedVectors table;
  // Without motions the series is its reference volume alone; the nine vectors are still created,
  // with one entry each.
  Correct(s, table);
  ASSERT_EQ(table.v.size(), 9u);
  for (TVectorD *v : table.v)
    EXPECT_EQ(v->GetNrows(), 1);
  // A width of 0 or less leaves the settings alone.
  TAutoCoregDomain driver;
  // The width lives in the shared settings, not in the driver, so it is compared with the value
  // found there beforehand.
  const double before = TCoregAttrib::GetInstance()->GetGaussFWHHRL();
  driver.SetGaussianFWHHRL(0.0);
  driver.SetGaussianFWHHRL(-1.0);
  EXPECT_EQ(TCoregAttrib::GetInstance()->GetGaussFWHHRL(), before);
  driver.SetGaussianFWHHRL(4.5);
  EXPECT_EQ(TCoregAttrib::GetInstance()->GetGaussFWHHRL(), 4.5);
}

} // namespace
