// Temporal filtering and the preprocessing steps.

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/CBOLDPreprocessing.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "stagechain/TemporalHighPassFilter.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>

namespace {

using BOLDFilterTest = BoldTest;

// The same gains through a plain DFT of the zero-padded series: frequency k
// of n gets gain g(k), the half-sampling term the zero-frequency gain.
std::vector<int> ReferenceFilter(const std::vector<double> &v, int n, int offset, double cutoff, double tr,
                                 bool highPass) {
  const int d = static_cast<int>(v.size());
  // The mean is taken out before padding and added back at the end. Otherwise the zeros around the
  // series would form a step that the filter smears into its ends.
  double mean = 0;
  for (double x : v)
    mean += x;
  mean /= d;
  auto gain = [&](int k) {
    // k / (n * tr) is the frequency, and r is its ratio to 1 / cutoff, so both filters have gain
    // 0.5 at r = 1. With n = 256, cutoff 100 and tr 2, k = 5 gives r = 5 / 256 * 50 = 0.98 and a
    // high-pass gain of about 0.49.
    const double r = (static_cast<double>(k) / n) * (cutoff / tr);
    return highPass ? r * r / (1 + r * r) : 1 / (1 + r * r);
  };
  std::vector<std::complex<double>> spectrum(n);
  for (int k = 0; k < n; ++k)
    for (int t = 0; t < d; ++t)
      spectrum[k] += (v[t] - mean) * std::polar(1.0, -2 * M_PI * k * (offset + t) / n);
  for (int k = 0; k < n; ++k) {
    // The upper half holds the negative frequencies: with n = 256, k = 200 stands for 56. Giving
    // both halves the same gain keeps the result real.
    const int f = k <= n / 2 ? k : n - k;
    spectrum[k] *= f == n / 2 ? gain(0) : gain(f);
  }
  std::vector<int> out(d);
  for (int t = 0; t < d; ++t) {
    std::complex<double> s = 0;
    for (int k = 0; k < n; ++k)
      s += spectrum[k] * std::polar(1.0, 2 * M_PI * k * (offset + t) / n);
    // Adding 0.5 and taking the floor rounds to nearest for negative values too, where a bare cast
    // would cut towards zero.
    out[t] = static_cast<int>(std::floor(s.real() / n + mean + 0.5));
  }
  return out;
}

TEST_F(BOLDFilterTest, FilteredSeriesMatchAnIndependentTransform) {
  struct Case {
    int dynamics, n;
    bool highPass;
  };
  // The second number is the transform length, the smallest power of two that holds twice the
  // series: 100 needs 200 and gets 256, 128 fits 256 exactly, and 129 needs 258 and gets 512.
  for (const Case c :
       {Case{100, 256, true}, Case{100, 256, false}, Case{128, 256, true}, Case{129, 512, true}}) {
    FakeSeries series(3, 1, 2, c.dynamics);
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(500, 1500);
    series.Fill([&](int, int, int) { return static_cast<int16_t>(value(random)); });
    // The filter overwrites the series, so the input is saved first. The series for slice s and
    // pixel k is found at s * 3 + k.
    std::vector<std::vector<double>> before;
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 3; ++k) {
        std::vector<double> v;
        for (int d = 0; d < c.dynamics; ++d)
          v.push_back(series.Pixel(s, d, k));
        before.push_back(v);
      }
    TemporalHighPassFilter filter(&series);
    if (c.highPass)
      filter.HpFilterData(100.0, 2.0, nullptr);
    else
      filter.LpFilterData(100.0, 2.0, nullptr);
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 3; ++k) {
        const std::vector<int> expected =
            ReferenceFilter(before[s * 3 + k], c.n, c.dynamics / 2, 100, 2, c.highPass);
        for (int d = 0; d < c.dynamics; ++d)
          ASSERT_EQ(series.Pixel(s, d, k), expected[d]) << c.dynamics << " " << s << " " << k << " " << d;
      }
  }
}

TEST_F(BOLDFilterTest, ConstantsPassAndNoRepetitionTimeChangesNothing) {
  FakeSeries series(2, 2, 2, 40);
  series.Fill([](int s, int, int k) { return static_cast<int16_t>(300 + 10 * s + k); });
  TemporalHighPassFilter filter(&series);
  filter.HpFilterData(100.0, 2.0, nullptr);
  filter.LpFilterData(20.0, 2.0, nullptr);
  for (int d = 0; d < 40; ++d)
    ASSERT_EQ(series.Pixel(1, d, 3), 313);
  // A lone spike would be flattened by either filter, so its survival shows that a repetition time
  // of zero or below skips the work.
  series.Pixel(0, 5, 0) = 900;
  filter.HpFilterData(100.0, 0.0, nullptr);
  filter.LpFilterData(100.0, -1.0, nullptr);
  EXPECT_EQ(series.Pixel(0, 5, 0), 900);
  EXPECT_EQ(series.Pixel(0, 6, 0), 300);
}

// ---- Slice timing

TEST_F(BOLDFilterTest, SliceOrdersForSixAndFiveSlices) {
  // Entry i is the rank in time of slice i + 1, one row per order code. Code 1 with six slices
  // gives 1 4 2 5 3 6: slices 1, 3 and 5 come first, then 2, 4 and 6. Even and odd slice counts
  // are both covered, as the second pass then begins at a different rank.
  const std::vector<std::vector<double>> six{{1, 4, 2, 5, 3, 6}, {3, 6, 2, 5, 1, 4}, {4, 1, 5, 2, 6, 3},
                                             {6, 3, 5, 2, 4, 1}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}};
  const std::vector<std::vector<double>> five{{1, 4, 2, 5, 3}, {3, 5, 2, 4, 1}, {3, 1, 4, 2, 5},
                                              {5, 2, 4, 1, 3}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}};
  for (const auto &[n, table] : {std::pair{6, six}, std::pair{5, five}}) {
    FakeSeries series(1, 1, n, 2);
    SliceTimeCorr corr(&series);
    for (int code = 1; code <= 6; ++code) {
      corr.SetSliceOrder(code);
      const TVectorD &order = *corr.GetSliceOrder();
      EXPECT_EQ(std::vector<double>(order.GetMatrixArray(), order.GetMatrixArray() + n), table[code - 1])
          << n << " slices, code " << code;
    }
  }
  FakeSeries series(1, 1, 4, 2);
  SliceTimeCorr corr(&series);
  // Code 7 is a known order without an implementation and has its own message; 8 and 0 lie just
  // outside the known codes.
  const std::pair<int, const char *> failures[] = {
      {7, "SliceTimeCorr::SetSliceOrder() : Bunched Aquisition correction is not implemented."},
      {8, "SliceTimeCorr::SetSliceOrder() : Undefined slice order..."},
      {0, "SliceTimeCorr::SetSliceOrder() : Undefined slice order..."}};
  for (const auto &[code, text] : failures) {
    try {
      corr.SetSliceOrder(code);
      ADD_FAILURE() << code;
    } catch (const plat::Exception &e) {
      EXPECT_EQ(e.Message(), text);
    }
  }
  try {
    corr.DetSliceOrder();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "SliceTimeCorr::DetSliceOrder() : Function not implemented yet. ");
  }
}

TEST_F(BOLDFilterTest, SliceTimingResamplesLaterSlicesAtTheFirstSlicesTimes) {
  FakeSeries series(2, 1, 4, 10);
  series.Fill([](int s, int d, int k) {
    return static_cast<int16_t>(1000 + 100 * std::sin(0.7 * d + s + k) + 7 * d);
  });
  // A copy of all pixels, taken before the correction overwrites them. The lambda runs at once, so
  // original is the data and not a function.
  const auto original = [&] {
    std::vector<int16_t> all;
    for (int s = 0; s < 4; ++s)
      for (int d = 0; d < 10; ++d)
        for (int k = 0; k < 2; ++k)
          all.push_back(series.Pixel(s, d, k));
    return all;
  }();
  BOLDAttrib &settings = *BOLDAttrib::GetInstance(&series);
  settings.SliceTimeInterleaved = false;
  settings.SliceTimeAscending = true;
  settings.RepetitionTime = 2.0;
  CBOLDPreprocessing pre(&series);
  pre.SliceTimeCorrection(nullptr);
  const auto at = [&](int s, int d, int k) { return original[(s * 10 + d) * 2 + k]; };
  // The first slice is the time reference and stays as it was.
  for (int d = 0; d < 10; ++d)
    EXPECT_EQ(series.Pixel(0, d, 1), at(0, d, 1));
  // Slice 3 was taken at 1.5 s, 3.5 s, ...
  for (int k = 0; k < 2; ++k) {
    // The spline routines count from 1, so the arrays have 11 places for 10 values and index 0
    // stays unused.
    std::vector<double> x(11), y(11), y2(11);
    for (int d = 0; d < 10; ++d) {
      // Four slices share a TR of 2 s, so they are 0.5 s apart and slice 3 starts 3 * 0.5 = 1.5 s
      // late.
      x[d + 1] = 1.5 + 2.0 * d;
      y[d + 1] = at(3, d, k);
    }
    // The slopes at both ends are the differences of the outermost two values over one TR of 2 s.
    const double first = (y[2] - y[1]) / 2.0, last = (y[10] - y[9]) / 2.0;
    MathUtils::spline(x.data(), y.data(), 10, first, last, y2.data());
    for (int d = 0; d < 10; ++d) {
      double v;
      // The curve is read at 0, 2, 4 s and so on. The first of these lies before the first sample
      // at 1.5 s, so dynamic 0 is extrapolated.
      MathUtils::splint(x.data(), y.data(), y2.data(), 10, 2.0 * d, &v);
      ASSERT_EQ(series.Pixel(3, d, k), static_cast<int>(std::floor(v + 0.5))) << d;
    }
  }
  settings.RepetitionTime = 0.0;
  // A marker value that resampling would change; it stays because a repetition time of zero skips
  // the correction.
  series.Pixel(3, 4, 0) = 1;
  pre.SliceTimeCorrection(nullptr);
  EXPECT_EQ(series.Pixel(3, 4, 0), 1);
}

// ---- Motion correction

class BOLDMotionTest : public BoldTest {
protected:
  // The co-registration stand-in: nine vectors of dynamics + 1 values.
  void FillOnAction(FakeSeries &series, FakePlugin &aligner,
                    std::function<void(std::vector<TVectorD *> &)> set) {
    // The callback runs later, when the plug-in is asked to act. It holds set by value because the
    // parameter is gone by then, but the series by reference, so the series must outlive the call.
    aligner.onPerform = [&series, set](unsigned) {
      auto *vectors = static_cast<std::vector<TVectorD *> *>(series.getCookie("Translation Vectors"));
      ASSERT_NE(vectors, nullptr);
      EXPECT_TRUE(series.split);
      // One value more than there are dynamics: the index is the volume number counted from 1, and
      // index 0 is not used.
      for (int i = 0; i < 9; ++i)
        vectors->push_back(new TVectorD(series.dynamics + 1));
      set(*vectors);
    };
  }
};

TEST_F(BOLDMotionTest, LargeMotionIsListedAboveTenMillimetresOrDegrees) {
  FakeHost host;
  FakePlugin &aligner = host.Add("Aligner");
  FakeSeries series(2, 2, 3, 20);
  series.current = 7; // slice 2 of dynamic 3
  BOLDAttrib::GetInstance(&series)->VolumeStartOffset = 2;
  // The limit is strict and applies to the absolute value: exactly 10 or -10 passes, while 10.01
  // in volume 3 and -10.5 in volume 17 are listed. The 50 in vector 4 is ignored.
  FillOnAction(series, aligner, [](std::vector<TVectorD *> &v) {
    (*v[6])[5] = 10.0;
    (*v[8])[5] = -10.0;
    (*v[2])[9] = 10.0;
    (*v[7])[3] = 10.01;
    (*v[1])[17] = -10.5;
    (*v[4])[11] = 50.0; // not a translation or a rotation
  });
  CBOLDPreprocessing pre(&series);
  EXPECT_FALSE(pre.MotionIsEstimated());
  // Before an estimate exists the warning stays silent instead of failing.
  pre.MotionCorrWarning();
  EXPECT_TRUE(sink.All().empty());
  pre.MotionCorrection(nullptr);
  EXPECT_EQ(aligner.performed, std::vector<unsigned>{3});
  EXPECT_EQ(series.splitArgument, 2);
  EXPECT_EQ(series.merges, 1);
  EXPECT_FALSE(series.split);
  // The image shown before the split is shown again after the merge. With three slices per
  // dynamic, 7 = 2 * 3 + 1, so counted from 0 it is dynamic 2, slice 1.
  EXPECT_EQ(series.currentPair, (std::pair<int, int>{2, 1}));
  ASSERT_TRUE(pre.MotionIsEstimated());
  pre.MotionCorrWarning();
  EXPECT_EQ(sink.Texts(itWarning),
            std::vector<std::string>{"Too much motion in the following volume(s), 3, 17"});
  double lo = 0, hi = 0;
  // The range takes vectors 6, 7 and 8, with 9 as its excluded end. The -10.5 in vector 1 and the
  // 50 in vector 4 therefore do not show up.
  pre.GetMinMax(lo, hi, 6, 9);
  EXPECT_EQ(lo, -10.0);
  EXPECT_EQ(hi, 10.01);
  EXPECT_EQ((*pre.GetTranslationVec(7))[3], 10.01);
  // The nearest indices outside the nine vectors, one on each side.
  for (int i : {-1, 9}) {
    try {
      pre.GetTranslationVec(i);
      ADD_FAILURE() << i;
    } catch (const plat::Exception &e) {
      EXPECT_EQ(e.Message(), "CBOLDPreprocessing::GetTranslationVec : Index out of bounce...");
    }
  }
}

TEST_F(BOLDMotionTest, OnlyAxialSeriesAreCorrectedAndTheAlignerMustExist) {
  FakeHost host;
  FakeSeries coronal(2, 2, 3, 20);
  coronal.orientation = 2;
  FakePlugin &aligner = host.Add("Aligner");
  CBOLDPreprocessing pre(&coronal);
  pre.MotionCorrection(nullptr);
  EXPECT_EQ(
      sink.Texts(itInformation),
      std::vector<std::string>{
          "Motion correction can only be performed for image time-series which have an axial orientation."});
  EXPECT_TRUE(aligner.performed.empty());
  // The orientation is checked before anything is split or the plug-in is called, so the series is
  // left untouched.
  EXPECT_EQ(coronal.splits, 0);
  EXPECT_FALSE(pre.MotionIsEstimated());

  // Without the plug-in nothing is split; a refusing one leaves the series merged.
  FakeSeries axial(2, 2, 3, 20);
  host.plugins.clear();
  CBOLDPreprocessing alone(&axial);
  try {
    alone.MotionCorrection(nullptr);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Automatic coregistration frame could not be started.");
  }
  EXPECT_EQ(axial.splits, 0);
  FakePlugin &refusing = host.Add("Aligner");
  refusing.answer = false;
  CBOLDPreprocessing refused(&axial);
  // The refusal comes after the split, so the series has to be merged again before the exception
  // leaves; one split and one merge show that.
  EXPECT_THROW(refused.MotionCorrection(nullptr), plat::Exception);
  EXPECT_EQ(axial.splits, 1);
  EXPECT_EQ(axial.merges, 1);
}

TEST_F(BOLDFilterTest, SmoothingTakesTheWidthsAndTheThresholdTheFirstVolume) {
  FakeSeries series(2, 2, 3, 4);
  // The first volume holds 100, 200 and 300 in its three slices. The other volumes are set to
  // 5000, so including any of them would push the estimate far above 50.
  series.Fill([](int s, int d, int) { return static_cast<int16_t>(d == 0 ? 100 * (s + 1) : 5000); });
  BOLDAttrib &settings = *BOLDAttrib::GetInstance(&series);
  settings.FwhmX = 4;
  settings.FwhmY = 5;
  settings.FwhmZ = 6;
  settings.SpatialSmoothingDim = "3D";
  // Only the first image gets this spacing, and it has to turn up as the voxel width handed to the
  // smoothing.
  series.Image(0, 0)->GetImageParameters()->pixelSpacingRow = 0.5f;
  CBOLDPreprocessing pre(&series);
  pre.GaussianSmoothing(nullptr);
  ASSERT_TRUE(series.smoothedWith);
  EXPECT_EQ(series.smoothedWith->fwhhX, 4.0f);
  EXPECT_EQ(series.smoothedWith->fwhhZ, 6.0f);
  EXPECT_EQ(series.smoothedWith->voxelX, 0.5f);
  EXPECT_TRUE(series.smoothed3D);
  // Mean of the first three images (one volume): 200; a quarter, rounded.
  EXPECT_EQ(pre.EstimateSugestedThreshold(), 50);
}

} // namespace
