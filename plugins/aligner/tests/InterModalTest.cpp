/*
 * Runs the plugin's action 14 on synthetic series that show the same object in opposite contrasts,
 * and reads the outcome back from the plugin and the series. The fixture joins a recording host to
 * a plugin; Register() hands over one pair and starts the run, after which the tests look at the
 * cost, the error text, the result transformation and the moving series' matrix. Settings go
 * through the TCoregAttrib singleton, so they have to be in place before Register(). One plain
 * test checks the size and limit rules without a run.
 */
#include "matrixkit/TVectorD.h"
#include "pixstore/TImageVolume.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/detail/InterModalPlan.h"
#include "plugins/aligner/tests/CoregRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kDeg = 0.017453292519943295;

// Bright turns dark while the geometry stays: a blob value of 300 becomes 700. A match therefore
// can't rest on equal intensities.
double Inverted(double x, double y, double z) { return 1000.0 - Blobs(x, y, z); }

class InterModal : public CoregRunTest {
protected:
  void SetUp() override {
    CoregRunTest::SetUp();
    plugin.init(&host);
  }
  // Action 14: `moving` is registered onto `fixed`.
  void Register(VolumeSeries &fixed, VolumeSeries &moving) {
    host.currentDomain = &fixed;
    fixed.addContainedDomainIF(&moving);
    plugin.performAction(14);
    // The run has to take the moving series out of the fixed one again, otherwise a second
    // Register() on the same series would start with two.
    EXPECT_EQ(fixed.getNumberOfContainedDomains(), 0);
  }
  // Declared before the plugin, so it is destroyed after it; the plugin was given its address in
  // SetUp().
  RecordingHost host;
  CoregPluginInstance plugin;
  MessageRecorder messages;
};

TEST_F(InterModal, InvertedContrastCopyIsRegistered) {
  Motion m;
  // The shift is 6 mm long in total: three components of 6 / sqrt(3), about 3.46 mm, with mixed
  // signs so that a swapped or mirrored axis shows.
  m.tx = 6.0 / std::sqrt(3.0), m.ty = -6.0 / std::sqrt(3.0), m.tz = 6.0 / std::sqrt(3.0);
  m.rz = 5.0;
  VolumeSeries fixed(48, 48, 24, 4, 4, 4, Blobs, {}, "T1");
  VolumeSeries moving(48, 48, 24, 4, 4, 4, Blobs, {}, "Inverted");
  {
    // The moving series shows the inverted object after the motion.
    VolumeSeries moved(48, 48, 24, 4, 4, 4, Inverted, {m});
    // The first 24 images of `moved` are its unmoved reference volume, so 24 + i picks the slices
    // of the volume the motion was applied to.
    for (int i = 0; i < moving.all.Count(); ++i)
      std::copy(moved.all.getItem(24 + i)->pixels.get(), moved.all.getItem(24 + i)->pixels.get() + 48 * 48,
                moving.all.getItem(i)->pixels.get());
  }
  fixed.refUID = "9.8.7";
  Register(fixed, moving);
  EXPECT_EQ(plugin.GetErrorMessage(), "");
  EXPECT_LT(plugin.GetCoregCost(), 0.0);
  ASSERT_EQ(moving.matrix.size(), 16u);
  EXPECT_EQ(moving.refUID, "9.8.7");
  EXPECT_EQ(moving.getRefWinDomainIF(), &fixed);
  EXPECT_GE(moving.applied, 2);
  // T maps the moving series' positions onto the fixed one's: the motion's
  // inverse about the volume's centre.
  TGeomTransformation T = plugin.GetCoregResult();
  const TMatrixD M = T.GetMatrix();
  const double a = 5.0 * kDeg;
  const double R[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  // Comparing with R[j][i] tests against the transpose, which for a rotation is the inverse. The
  // tolerance is the sine of half a degree, about 0.0087.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(M(i, j), R[j][i], std::sin(0.5 * kDeg)) << i << j;
  // The centre in mm is half of (size - 1) times the 4 mm voxel: 47 * 2 = 94 in plane and 23 * 2 =
  // 46 across the slices.
  const double c[3] = {47 * 2.0, 47 * 2.0, 23 * 2.0};
  const double t[3] = {m.tx, m.ty, m.tz};
  // Where the centre of the moved object goes: back to the centre.
  double q[3];
  for (int i = 0; i < 3; ++i)
    q[i] = c[i] + t[i];
  // Testing the mapped centre instead of the translation column keeps the rotation's share out of
  // the comparison: that column depends on the origin the rotation is taken about.
  for (int i = 0; i < 3; ++i) {
    const double p = M(i, 0) * q[0] + M(i, 1) * q[1] + M(i, 2) * q[2] + M(i, 3);
    EXPECT_NEAR(p, c[i], 0.5) << i;
  }
}

TEST_F(InterModal, SkullStrippingFailureIsReportedAndTheRunGoesOn) {
  TCoregAttrib::GetInstance()->fBrainExtraction = true;
  // With no onPerform set, the fake records the action but produces no stripped series, which the
  // run has to treat as a failed extraction.
  FakePlugin &strip = host.Add("Skullstrip");
  VolumeSeries fixed(32, 32, 8, 4, 4, 4, Blobs, {}, "T1");
  VolumeSeries moving(32, 32, 8, 4, 4, 4, Inverted, {}, "Inverted");
  Register(fixed, moving);
  // One entry for two series: the inverted one isn't sent for extraction.
  EXPECT_EQ(strip.performed, std::vector<unsigned>{2});
  EXPECT_EQ(plugin.GetErrorMessage(),
            "Skull stripping failed. Coregistration attempted without skull stripping.");
  EXPECT_NE(plugin.GetCoregCost(), 0.0);
  EXPECT_EQ(moving.matrix.size(), 16u);

  // A name that says it is stripped starts no extraction.
  strip.performed.clear();
  VolumeSeries stripped(32, 32, 8, 4, 4, 4, Blobs, {}, "T1_SkullStripped");
  VolumeSeries other(32, 32, 8, 4, 4, 4, Inverted, {}, "Inverted");
  Register(stripped, other);
  EXPECT_TRUE(strip.performed.empty());
  EXPECT_EQ(plugin.GetErrorMessage(), "");

  // An extraction that throws is a failed one: reported, and the run goes on.
  strip.onPerform = [](unsigned) { throw std::runtime_error("no voxel above the threshold"); };
  VolumeSeries flat(32, 32, 8, 4, 4, 4, Blobs, {}, "FLAIR");
  VolumeSeries fourth(32, 32, 8, 4, 4, 4, Inverted, {}, "Inverted");
  Register(flat, fourth);
  EXPECT_EQ(strip.performed, std::vector<unsigned>{2});
  EXPECT_EQ(plugin.GetErrorMessage(),
            "Skull stripping failed. Coregistration attempted without skull stripping.");
  EXPECT_EQ(fourth.matrix.size(), 16u);
  strip.onPerform = nullptr;
  strip.performed.clear();

  // A stripped copy the host already holds is used without a new extraction.
  VolumeSeries brain(32, 32, 8, 4, 4, 4, Blobs, {}, "T2_SkullStripped");
  // The key is the series' own name, T2, with the suffix _SkullStripped added; under another name
  // the host's copy would not match.
  host.named["T2_SkullStripped"] = &brain;
  VolumeSeries t2(32, 32, 8, 4, 4, 4, Blobs, {}, "T2");
  VolumeSeries third(32, 32, 8, 4, 4, 4, Inverted, {}, "Inverted");
  Register(t2, third);
  EXPECT_TRUE(strip.performed.empty());
  EXPECT_EQ(plugin.GetErrorMessage(), "");
}

TEST(InterModalPlan, SizesAndLimits) {
  EXPECT_TRUE(aligner::detail::UsesEdgePoints(128));
  EXPECT_FALSE(aligner::detail::UsesEdgePoints(127));
  // The coarse pass needs both the flag and a size above 64: 65 passes, 64 doesn't, and 256
  // without the flag doesn't either.
  EXPECT_TRUE(aligner::detail::NeedsCoarsePass(true, 65));
  EXPECT_FALSE(aligner::detail::NeedsCoarsePass(true, 64));
  EXPECT_FALSE(aligner::detail::NeedsCoarsePass(false, 256));
  const double start[6] = {10.0, -5.0, 0.0, 1.0, 0.0, -2.0};
  // The limits apply to the change from `start`, not to the end value, and reaching one exactly is
  // still allowed. Parameter 0 going from 10 to 60 changes by 50 and passes; parameter 5 going
  // from -2 to -17.1 changes by 15.1 and warns. Indices 0 to 2 use the limit 50, indices 3 to 5
  // the limit 15.
  struct Case {
    int k;
    double by;
    bool warns;
  } cases[] = {{0, 50.0, false}, {0, 50.1, true},  {1, -50.0, false}, {2, -50.1, true},
               {3, 15.0, false}, {5, -15.1, true}, {4, 15.1, true}};
  for (const Case &c : cases) {
    double end[6];
    std::copy(start, start + 6, end);
    end[c.k] += c.by;
    EXPECT_EQ(aligner::detail::ExceedsInterLimits(start, end, 50.0, 15.0), c.warns) << c.k << " " << c.by;
  }
}

TEST_F(InterModal, MultiDimensionalFirstSeriesIsSwappedAndMergedBack) {
  // Two motions give three volumes, the reference and two more, all at rest.
  VolumeSeries dynamic(32, 32, 8, 4, 4, 4, Inverted, {Motion{}, Motion{}}, "Dyn");
  VolumeSeries single(32, 32, 8, 4, 4, 4, Blobs, {}, "T1");
  Register(dynamic, single);
  EXPECT_EQ(dynamic.splits, 1);
  EXPECT_EQ(dynamic.merges, 1);
  EXPECT_TRUE(dynamic.isMultiDim());
  // The single series is the fixed one now: the dynamic one moves.
  EXPECT_EQ(dynamic.getRefWinDomainIF(), &single);
  EXPECT_EQ(plugin.GetErrorMessage(), "");
}

TEST_F(InterModal, SecondRunReplacesTheResultsAlsoOnFailure) {
  VolumeSeries fixed(32, 32, 8, 4, 4, 4, Blobs, {}, "T1");
  VolumeSeries moving(32, 32, 8, 4, 4, 4, Inverted, {}, "Inverted");
  Register(fixed, moving);
  // Proves that the first run left a result behind; without it the zero expected after the failure
  // could be a value that was never set.
  EXPECT_NE(plugin.GetCoregCost(), 0.0);
  // An empty fixed series leaves no sample points: the search fails.
  VolumeSeries empty(
      32, 32, 8, 4, 4, 4, [](double, double, double) { return 0.0; }, {}, "Empty");
  Register(empty, moving);
  EXPECT_EQ(plugin.GetCoregCost(), 0.0);
  EXPECT_TRUE(plugin.GetCoregResult().IsUnitTransformation());
  // rfind() with position 0 can match at the start only, so this is a prefix test. The text
  // between the two fixed parts is left open.
  EXPECT_EQ(plugin.GetErrorMessage().rfind("An error occured (", 0), 0u);
  EXPECT_NE(plugin.GetErrorMessage().find(") during automatic coregistration."), std::string::npos);
}

} // namespace
