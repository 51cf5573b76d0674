// The general linear model, contrast statistics and map images, against an
// independent least-squares solve of the same stored values.

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/CBOLDGeneralLinearModel.h"
#include "plugins/actmap/CBOLDProcess.h"
#include "plugins/actmap/CBOLDStatisticalMethods.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include "matrixkit/TDecompSVD.h"
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/ImagePar.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Keeps the aspect masks in order of arrival, so a test can check how often observers were told as
// well as what they were told. The tests keep it on the stack while the process lives until
// TearDown, so it has to be detached before the test returns.
class AspectRecorder : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override { seen.push_back(aspects); }
  std::vector<unsigned long long> seen;
};

// Each entry gives condition, onset, length and weight. Two conditions plus the constant make
// three design columns, while the contrasts here name only two weights; the loaded vectors are
// read with three elements below.
DesignFile SyntheticDesign() {
  DesignFile f;
  f.design = "\n\t1\t0\t20\t1,\n\t1\t80\t20\t1,\n\t1\t160\t20\t1,\n\t2\t40\t20\t1,\n\t2\t120\t20\t1,\n";
  f.contrasts = "<Contrast name=\"A-B\"> 1 -1 </Contrast><Contrast name=\"A\"> 1 0 </Contrast>";
  return f;
}

// Least squares by SVD: b = V S^-1 U'y, and (X'X)^-1 = V S^-2 V'.
struct Solve {
  // Needs an x of full column rank: a zero singular value would be divided by here. The parameter
  // x hides the member of the same name, so the decomposition works on the matrix passed in.
  explicit Solve(const TMatrixD &x) : x(x), svd(x) {
    svd.Decompose();
    const TMatrixD &v = svd.GetV();
    const TVectorD &s = svd.GetSig();
    const int p = x.GetNcols();
    inverse.ResizeTo(p, p);
    for (int i = 0; i < p; ++i)
      for (int j = 0; j < p; ++j) {
        double sum = 0;
        for (int k = 0; k < p; ++k)
          sum += v(i, k) * v(j, k) / (s[k] * s[k]);
        inverse(i, j) = sum;
      }
  }
  // A failed solve is reported through the expectation but does not stop the test, so later
  // comparisons still run.
  TVectorD Beta(const TVectorD &y) {
    bool ok = false;
    TVectorD b = svd.Solve(y, ok);
    EXPECT_TRUE(ok);
    return b;
  }
  // Sums the squared residuals over the volumes. The caller divides by the degrees of freedom to
  // get the error variance, as those depend on the smoothing and cannot be read from x alone.
  double Ssr(const TVectorD &y, const TVectorD &b) const {
    double ssr = 0;
    for (int t = 0; t < x.GetNrows(); ++t) {
      double fit = 0;
      for (int i = 0; i < x.GetNcols(); ++i)
        fit += x(t, i) * b[i];
      ssr += (y[t] - fit) * (y[t] - fit);
    }
    return ssr;
  }
  // Gives c' (X'X)^-1 c, the factor that turns the error variance into the variance of the
  // contrast. The length of c must not exceed the number of columns of x.
  double Quadratic(const TVectorD &c) const {
    double q = 0;
    for (int i = 0; i < c.GetNrows(); ++i)
      for (int j = 0; j < c.GetNrows(); ++j)
        q += c[i] * inverse(i, j) * c[j];
    return q;
  }
  TMatrixD x;
  TDecompSVD svd;
  TMatrixD inverse;
};

// Looks at both ends of each map, since a strong negative value counts too: a maximum of 6 and a
// minimum of -8 give 8. An empty list gives 0. The result scales the tolerances, so they fit betas
// and t values of very different size.
double LargestMagnitude(const std::vector<TMatrixD> &maps) {
  double m = 0;
  for (const TMatrixD &map : maps)
    m = std::max({m, std::fabs(map.Max()), std::fabs(map.Min())});
  return m;
}

// Runs the process on a small synthetic series of 4 slices, 16 by 16 pixels and 100 volumes, made
// anew for each test. The process is built from pointers into the setup, so it must be created
// after the setup and released first.
class BOLDModelTest : public BoldTest {
protected:
  void SetUp() override {
    BoldTest::SetUp();
    ASSERT_TRUE(setup.Make(root, 16, 16, 4, 100, SyntheticDesign()));
    setup.FillSynthetic(1000.0, 40.0, 4, 5.0, 11);
    // The level itself is excluded, not only values below it: pixel 200 is set to exactly 100 and
    // must be skipped. It lies at row 12, column 8, outside the active patch and outside the
    // pixels compared with the solve.
    setup.series->noise = 100;
    // One pixel at the noise level: skipped.
    for (int s = 0; s < 4; ++s)
      for (int d = 0; d < 100; ++d)
        setup.series->Pixel(s, d, 200) = 100;
    process = std::make_unique<CBOLDProcess>(setup.series.get(), setup.design.get());
    process->SetContrastFromFile();
  }
  void TearDown() override {
    process.reset();
    BoldTest::TearDown();
  }

  // Checks betas and t of every slice against the solve of (S X, S y).
  void CheckAgainstSolve(const TMatrixD &S, double df) {
    // S is the temporal smoothing as a matrix, the identity when there is none. It must be applied
    // to the design and the data alike, or the betas would belong to another model.
    const TMatrixD &designMatrix = *setup.design->GetDesignMatrix();
    TMatrixD x(S, TMatrixD::kMult, designMatrix);
    Solve solve(x);
    const CBOLDGeneralLinearModel &model = *process->GetModel();
    EXPECT_NEAR(model.GetDf(), df, 1e-9);
    for (int k = 0; k < 2; ++k) {
      const CBOLDStatisticalMethods &stats = *process->GetStatistics(k);
      const TVectorD &c = *process->GetContrast(k);
      const double tLargest = LargestMagnitude(stats.GetTMap());
      for (int j = 0; j < 3; ++j) {
        const double bLargest = LargestMagnitude(model.GetGivenBeta(j));
        // Pixels 0, 17 and 51 are (0,0), (1,1) and (3,3) in the active patch; 120 and 255 are
        // (7,8) and (15,15) outside it.
        for (int s = 0; s < 4; ++s)
          for (int pixel : {0, 17, 51, 120, 255}) {
            TVectorD raw(100);
            for (int d = 0; d < 100; ++d)
              raw[d] = setup.series->Pixel(s, d, pixel);
            TVectorD y = S * raw;
            const TVectorD b = solve.Beta(y);
            // The model offers the same betas in two layouts, by regressor and pixel for a slice,
            // and as a row by column map for a regressor. Both are checked, so a swapped row and
            // column would show.
            ASSERT_NEAR(model.GetBetaMatrices()[s](j, pixel), b[j], 1e-9 * bLargest);
            ASSERT_NEAR(model.GetGivenBeta(j)[s](pixel / 16, pixel % 16), b[j], 1e-9 * bLargest);
            const double s2 = solve.Ssr(y, b) / df;
            double effect = 0;
            for (int i = 0; i < 3; ++i)
              effect += c[i] * b[i];
            // The t is the contrast of the betas over its standard error, the root of the error
            // variance times the quadratic form.
            const double t = effect / std::sqrt(s2 * solve.Quadratic(c));
            ASSERT_NEAR(stats.GetTMap()[s](pixel / 16, pixel % 16), t, 1e-9 * tLargest) << k << " " << s;
          }
      }
    }
  }

  BoldSetup setup;
  std::unique_ptr<CBOLDProcess> process;
};

TEST_F(BOLDModelTest, EstimatesEqualAnIndependentLeastSquaresSolve) {
  AspectRecorder recorder;
  process->attach(&recorder);
  double fwhm = 0;
  ASSERT_TRUE(process->ProcessGLM(false, fwhm, nullptr));
  process->ProcessStat();
  // Estimation and statistics together send a single notification, with bit 2 set.
  EXPECT_EQ(recorder.seen, std::vector<unsigned long long>{1ull << 2});
  TMatrixD identity(100, 100);
  identity.UnitMatrix();
  // 100 volumes less three design columns leave 97 degrees of freedom.
  CheckAgainstSolve(identity, 97.0);
  EXPECT_EQ(process->GetDf(), 97.0);

  // The noise-level pixel is not estimated.
  const CBOLDGeneralLinearModel &model = *process->GetModel();
  // Beta, error and t all stay 0 for a skipped pixel, so its t never comes from dividing zero by
  // zero.
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(model.GetBetaMatrices()[2](j, 200), 0.0);
  EXPECT_EQ(model.GetError2Matrices()[2](200 / 16, 200 % 16), 0.0);
  EXPECT_EQ(process->GetStatistics(1)->GetTMap()[2](200 / 16, 200 % 16), 0.0);

  // Strong t only in the patch, for condition A alone.
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 256; ++k) {
      // Contrast 1 weighs condition A only. The patch is the first four rows and columns, so the
      // test fails both for a missed pixel inside and for a false one outside.
      const bool inPatch = k % 16 < 4 && k / 16 < 4;
      const double t = process->GetStatistics(1)->GetTMap()[s](k / 16, k % 16);
      ASSERT_EQ(t > 5.0, inPatch) << s << " " << k << " " << t;
    }
  // The beta range of the constant column starts at 0.
  EXPECT_EQ(model.GetBetaRange(2).min, 0.0);
  EXPECT_GT(model.GetBetaRange(2).max, 900.0);
  // Three columns have the indices 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(model.GetBetaRange(3), std::out_of_range);
  process->detach(&recorder);
}

TEST_F(BOLDModelTest, TemporalSmoothingUsesTheSmoothedModelAndEffectiveDegrees) {
  double fwhm = 4.0;
  ASSERT_TRUE(process->ProcessGLM(true, fwhm, nullptr));
  process->ProcessStat();
  // The smoothing operator: the filter on unit vectors, made mean-preserving.
  TGaussianSmoothDomain filter(TGaussianSmoothDomain::dim1D);
  // The filter runs along time: 100 samples spaced 2.0 apart with a width of 4.0, which is two
  // volumes. The other two dimensions have one sample each.
  filter.SetDimensions(100, 1, 1);
  filter.SetWidths(4.0, 1.0, 1.0);
  filter.SetResolutions(2.0, 1.0, 1.0);
  TMatrixD g(100, 100);
  // A linear filter is fully described by its answers to unit vectors: the answer to the one at
  // volume j is column j of the matrix.
  for (int j = 0; j < 100; ++j) {
    std::vector<double> e(100, 0.0);
    e[j] = 1.0;
    filter.Process(e.data());
    for (int i = 0; i < 100; ++i)
      g(i, j) = e[i];
  }
  TMatrixD S(g);
  // Near the ends of the series a row may not sum to 1. The shortfall is spread evenly over the
  // row: a sum of 0.8 would add 0.2 / 100 = 0.002 to each element. Each row then sums to 1, so a
  // constant series, and with it the constant column, passes unchanged.
  for (int i = 0; i < 100; ++i) {
    double rowSum = 0;
    for (int j = 0; j < 100; ++j)
      rowSum += g(i, j);
    for (int j = 0; j < 100; ++j)
      S(i, j) += (1.0 - rowSum) / 100.0;
  }
  const TMatrixD &designMatrix = *setup.design->GetDesignMatrix();
  TMatrixD x(S, TMatrixD::kMult, designMatrix);
  Solve solve(x);
  // R = S S (I - X P) with P the pseudo-inverse of the smoothed X.
  TMatrixD xt(TMatrixD::kTransposed, x);
  TMatrixD pinv(solve.inverse, TMatrixD::kMult, xt);
  TMatrixD r(100, 100);
  r.UnitMatrix();
  r -= TMatrixD(x, TMatrixD::kMult, pinv);
  TMatrixD ss(S, TMatrixD::kMult, S);
  TMatrixD R(ss, TMatrixD::kMult, r);
  TMatrixD RR(R, TMatrixD::kMult, R);
  // The effective degrees are trace(R)^2 / trace(RR). Without smoothing R would be a projection
  // with trace 97 and RR equal to R, giving 97 * 97 / 97 = 97 again, so the formula agrees with
  // the plain count. Smoothing ties neighbouring volumes together and lowers it.
  const double df = R.Trace() * R.Trace() / RR.Trace();
  EXPECT_LT(df, 97.0);
  CheckAgainstSolve(S, df);
}

TEST_F(BOLDModelTest, FailuresOfTheEstimation) {
  double zero = 0;
  // A zero width with smoothing switched on is a user error: it gives a message and false, not an
  // exception, and leaves no model. Asking for statistics after that does throw.
  EXPECT_FALSE(process->ProcessGLM(true, zero, nullptr));
  EXPECT_EQ(process->GetModel(), nullptr);
  EXPECT_EQ(sink.Texts(itInformation),
            std::vector<std::string>{
                "The FWHM for the temporal smoothing filter for the general linear model (GLM) "
                "is not correct. Please correct the kernel size."});
  EXPECT_THROW(process->ProcessStat(), plat::Exception);

  // A contrast with one weight too many.
  double fwhm = 0;
  ASSERT_TRUE(process->ProcessGLM(false, fwhm, nullptr));
  // The length is changed after the estimation has succeeded, so the mismatch is met only when the
  // map is computed. The failed update must not leave the map marked as valid.
  process->GetContrast(1)->ResizeTo(4);
  try {
    process->UpdateMap(1);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(),
              "CBOLDStatisticalMethods::CalculateVariance : Contrast vector does not have the same "
              "length as the number of columns in design matrix.");
  }
  EXPECT_FALSE(process->IsValidStatMap(1));

  // These two counts sit on either side of the limit. With two conditions and the constant, 26
  // volumes leave 26 - 3 = 23 degrees of freedom and are accepted; 25 are refused.
  for (const auto &[volumes, ok] : {std::pair{25, false}, std::pair{26, true}}) {
    BoldSetup small;
    DesignFile f;
    f.settings = "<Volumes> " + std::to_string(volumes) + " </Volumes><RepetitionTime> 2 </RepetitionTime>";
    f.design = "1 0 10 1, 2 10 10 1";
    ASSERT_TRUE(small.Make(root, 2, 2, 1, volumes, f));
    small.FillSynthetic(500, 10, 1, 3, 5);
    CBOLDProcess p(small.series.get(), small.design.get());
    if (ok) {
      EXPECT_TRUE(p.ProcessGLM(false, fwhm, nullptr));
      EXPECT_EQ(p.GetDf(), 23.0);
    } else {
      try {
        p.ProcessGLM(false, fwhm, nullptr);
        ADD_FAILURE();
      } catch (const plat::Exception &e) {
        EXPECT_EQ(e.Message(),
                  "Could not estimate GLM. There are not enough volumes included in the paradigm.");
      }
    }
  }

  // A condition without entries leaves X'X singular.
  BoldSetup gap;
  DesignFile f;
  // Conditions 1 and 3 have entries but 2 has none, so its column is zero and X'X has a zero row
  // and column that cannot be inverted.
  f.design = "1 0 20 1, 1 100 20 1, 3 40 20 1";
  ASSERT_TRUE(gap.Make(root, 2, 2, 1, 100, f));
  CBOLDProcess p(gap.series.get(), gap.design.get());
  try {
    p.ProcessGLM(false, fwhm, nullptr);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Could not estimate GLM. The design matrix is singular.");
  }
}

TEST_F(BOLDModelTest, ThresholdTrackBarFollowsTheLargestMagnitude) {
  double fwhm = 0, t = -1;
  // Without statistics the two getters differ: GetTThreshold throws, while GetTMax leaves the
  // caller's value alone, which the -1 shows.
  EXPECT_THROW(process->GetTThreshold(t, 50, 100), plat::Exception);
  double max = -1;
  process->GetTMax(max);
  EXPECT_EQ(max, -1);
  ASSERT_TRUE(process->ProcessGLM(false, fwhm, nullptr));
  process->ProcessStat();
  EXPECT_LE(process->GetTMinimum(), 0.0);
  const double m = process->GetMaxFabsStat();
  process->GetTMax(max);
  EXPECT_EQ(max, m);
  process->GetTThreshold(t, 50, 100);
  EXPECT_DOUBLE_EQ(t, 50 * (m / 100));
  int position = 0;
  // The position is cut towards zero, not rounded: 49.875 becomes 49, and -49.875 becomes -49.
  process->GetScrollPosition(m * 0.49875, position, 100);
  EXPECT_EQ(position, 49);
  process->GetScrollPosition(-m * 0.49875, position, 100);
  EXPECT_EQ(position, -49);
  // The t of a position, as the window's bar gives it, maps back to it.
  std::string off;
  // Because positions are cut, a quotient that lands a hair below a whole number would fall one
  // step. Each position is tried, and the misses are gathered in one string so a failure lists
  // them together.
  for (int p = 0; p <= 100; ++p) {
    process->GetTThreshold(t, p, 100);
    process->GetScrollPosition(t, position, 100);
    if (position != p)
      off += " " + std::to_string(p) + "->" + std::to_string(position);
  }
  EXPECT_EQ(off, "") << "largest t " << m;
}

// ---- Map images

TEST_F(BOLDModelTest, MatrixToImageScalesWindowsAndSaturates) {
  nImage reference(nullptr, "/data/ref.dcm");
  reference.GetImageParameters()->patientName = std::string("Doe");
  const double values[] = {2.0, -8.0, 6.0, 0.0, 12.6, 1e9};
  TMatrixD m(2, 3, values);
  nImage tmap(nullptr, "/data/ref.dcm");
  // Pixels are value times scale: 2.0 * 3750 = 7500 and -8.0 * 3750 = -30000, while 1e9 stops at
  // 32767, the largest 16-bit value. The last two arguments are the window ends in map units, so
  // -8 to 6 becomes -30000 to 22500, with width 52500 and level -3750 halfway between.
  CBOLDProcess::Matrix2Image(m, tmap, reference, 3, 3750.0, -8.0, 6.0);
  EXPECT_EQ(tmap.pixels[0], 7500);
  EXPECT_FLOAT_EQ(tmap.pixels[0] * tmap.pixelScale, 2.0f);
  EXPECT_EQ(tmap.pixels[1], -30000);
  EXPECT_EQ(tmap.pixels[5], 32767);
  EXPECT_EQ(tmap.width, 3);
  EXPECT_EQ(tmap.height, 2);
  EXPECT_EQ(tmap.decimals, 3);
  EXPECT_EQ(tmap.windowMin, -30000);
  EXPECT_EQ(tmap.windowMax, 22500);
  EXPECT_EQ(tmap.windowWidth, 52500);
  EXPECT_EQ(tmap.windowLevel, -3750);
  EXPECT_EQ(tmap.GetImageParameters()->windowCenter, -3750);
  // The patient data come from the reference image, while the window centre belongs to the new
  // map.
  EXPECT_EQ(tmap.GetImageParameters()->patientName, "Doe");
  nImage positive(nullptr, "");
  CBOLDProcess::Matrix2Image(m, positive, reference, 3, 3750.0, 0.0, 6.0);
  EXPECT_EQ(positive.windowMin, 0);
  EXPECT_EQ(positive.windowWidth, 22500);
  nImage beta(nullptr, "");
  // With a scale of 1 the rounding shows: 12.6 becomes 13, not 12. The window end is limited to
  // the pixel range as well.
  CBOLDProcess::Matrix2Image(m, beta, reference, 1, 1.0, -8.0, 1e9);
  EXPECT_EQ(beta.pixels[4], 13);
  EXPECT_EQ(beta.windowMax, 32767);
}

TEST_F(BOLDModelTest, StatisticalAndBetaMapWindows) {
  double fwhm = 0;
  ASSERT_TRUE(process->ProcessGLM(false, fwhm, nullptr));
  // The last argument asks for an update of existing windows. Without statistics the call does
  // nothing; once there are some, a missing window list is an error.
  process->DisplayStatisticalMap(0, 0, 0, true, true); // no statistics yet: nothing
  process->ProcessStat();
  try {
    process->DisplayStatisticalMap(0, 0, 0, true, true);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(),
              "CBOLDProcess::DisplayStatisticalMap() : Calling update maps, but statWinList has yet "
              "to be crated...");
  }
  AspectRecorder recorder;
  process->attach(&recorder);
  // The count may already include other windows, so later checks compare with this starting value.
  const int before = FakeMapDomain::alive;
  process->SetTvalueThreshold(0, 2.5);
  process->DisplayStatisticalMap(0, 2.5, 0, true, false);
  ASSERT_TRUE(process->CheckStatWinList(0));
  EXPECT_FALSE(process->CheckStatWinList(1));
  auto *window = static_cast<FakeMapDomain *>((*process->GetStatWinList())[0]);
  ASSERT_EQ(window->list.Count(), 4);
  const nImage &first = *window->list.getItem(0);
  const double m = process->GetMaxFabsStat();
  // The scale is a whole number that brings the largest magnitude close to 30000, within the
  // 16-bit range: a largest t of 8 would give 3750. One scale serves the whole map, so its slices
  // can be compared.
  const double scale = std::floor(30000 / m + 0.5);
  EXPECT_FLOAT_EQ(first.pixelScale, static_cast<float>(1 / scale));
  EXPECT_EQ(first.windowMin, static_cast<int>(std::floor(process->GetTMinimum() * scale + 0.5)));
  EXPECT_EQ(first.pixels[17],
            static_cast<int>(std::floor(process->GetStatistics(0)->GetTMap()[0](1, 1) * scale + 0.5)));
  EXPECT_EQ(first.infoLines->Lines(),
            (std::vector<std::string>{"BOLD Statistical Map (T-Value). ", "Map has been thresholded.",
                                      "Contrast: [  1  -1 ]    A-B"}));
  EXPECT_EQ(first.parameters->seriesDescription, "[  1  -1 ]    A-B");
  // Each map slice takes the path of the first volume of the same slice.
  EXPECT_EQ(first.filePath, setup.series->Image(0, 0)->filePath);
  EXPECT_EQ(window->list.getItem(3)->filePath, setup.series->Image(3, 0)->filePath);
  process->SetMapWinMin(0, 1234);
  // The new window minimum reaches the later slices too, not just the first image.
  EXPECT_EQ(window->list.getItem(2)->windowMin, 1234);

  EXPECT_THROW(process->DisplayBetaMap(3), plat::Exception);
  try {
    process->DisplayBetaMap(3);
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "CBOLDProcess::DisplayBetaMap() :: Input beta nr out of bounce.");
  }
  process->DisplayBetaMap(0);
  process->DisplayBetaMap(0);
  // Showing the same beta twice reuses its window, so only two are added: one t map and one beta
  // map.
  EXPECT_EQ(FakeMapDomain::alive, before + 2);
  auto *betas = static_cast<FakeMapDomain *>((*process->GetBetaWinList())[0]);
  // Slice numbers count from 1, list positions from 0.
  EXPECT_EQ(betas->list.getItem(2)->sliceNo, 3);
  EXPECT_EQ(betas->list.getItem(0)->infoLines->Lines(), std::vector<std::string>{"Beta value #1"});
  EXPECT_EQ(betas->list.getItem(0)->filePath, "Beta#1");

  std::unique_ptr<nImage> designImage = process->CreateDesignMatrix();
  ASSERT_TRUE(designImage);
  const TMatrixD &x = *setup.design->GetDesignMatrix();
  const double largest = std::max(x.Max(), std::fabs(x.Min()));
  EXPECT_GT(largest, 1.0); // the response's peak lobe sums to more than 1
  EXPECT_FLOAT_EQ(designImage->pixelScale, static_cast<float>(1.0 / std::floor(30000 / largest + 0.5)));
  EXPECT_EQ(designImage->filePath, "/data/series/Design Matrix");
  EXPECT_EQ(designImage->decimals, 5);
  // The design is drawn with one pixel for each element: regressors across, volumes down.
  EXPECT_EQ(designImage->width, 3);
  EXPECT_EQ(designImage->height, 100);

  // Elements within -0.5 .. 1: the constant column sets the scale.
  BoldSetup halves;
  DesignFile f;
  // Weights of 0.5 halve the response, so the 1 of the constant column is the largest magnitude
  // and the scale becomes 30000 / 1.
  f.design = "1 0 20 0.5, 1 100 20 0.5, 2 40 20 0.5";
  ASSERT_TRUE(halves.Make(root, 2, 2, 1, 100, f));
  const TMatrixD &hx = *halves.design->GetDesignMatrix();
  EXPECT_GE(hx.Min(), -0.5);
  EXPECT_EQ(hx.Max(), 1.0);
  std::unique_ptr<nImage> halvesImage =
      CBOLDProcess(halves.series.get(), halves.design.get()).CreateDesignMatrix();
  EXPECT_FLOAT_EQ(halvesImage->pixelScale, 1.0f / 30000.0f);
  EXPECT_EQ(halvesImage->windowMax, 30000);
  EXPECT_EQ(halvesImage->infoLines->Lines(), std::vector<std::string>{"Design Matrix"});

  // Removing the maps: the last one resets the range and tells the observers.
  recorder.seen.clear();
  // Contrast 1 has no map window, so removing its map must not send bit 4 while the map of
  // contrast 0 is still open.
  process->RemoveMap(1);
  EXPECT_TRUE(std::find(recorder.seen.begin(), recorder.seen.end(), 1ull << 4) == recorder.seen.end());
  // Removing a contrast takes its map along. This was the last one, so the window list goes and
  // the range returns to its starting values.
  process->RemoveContrast(0);
  EXPECT_EQ(process->GetNoOfContrasts(), 1);
  EXPECT_EQ(recorder.seen.back(), 1ull << 4);
  EXPECT_EQ(process->GetTMinimum(), DBL_MAX);
  EXPECT_EQ(process->GetTMaximum(), DBL_MIN);
  EXPECT_EQ(process->GetStatWinList(), nullptr);
  // The beta window is still open: it belongs to the estimate, not to a contrast, and closes only
  // with ClearGLM.
  EXPECT_EQ(FakeMapDomain::alive, before + 1);
  EXPECT_THROW(process->RemoveMap(0), plat::Exception);
  process->ClearGLM();
  EXPECT_EQ(recorder.seen.back(), 1ull << 1);
  EXPECT_EQ(FakeMapDomain::alive, before);
  EXPECT_EQ(process->GetBetaWinList(), nullptr);
  process->detach(&recorder);
}

TEST_F(BOLDModelTest, MapsWithoutAnyEstimateKeepAFiniteScale) {
  // No 16-bit pixel can exceed 32767, so each one counts as noise and nothing is estimated.
  setup.series->noise = 32767;
  double fwhm = 0;
  ASSERT_TRUE(process->ProcessGLM(false, fwhm, nullptr));
  process->ProcessStat();
  EXPECT_LE(process->GetMaxFabsStat(), DBL_MIN);
  process->DisplayStatisticalMap(1, 0, 0, false, false);
  auto *window = static_cast<FakeMapDomain *>((*process->GetStatWinList())[1]);
  // A scale of 30000 over a largest t near zero would overflow, so the map falls back to 1.
  EXPECT_EQ(window->list.getItem(0)->pixelScale, 1.0f);
  // The line about thresholding is left out when the map is shown without a threshold, which
  // leaves two instead of three.
  EXPECT_EQ(window->list.getItem(0)->infoLines->Count(), 2);
  int position = -1;
  process->GetScrollPosition(2.0, position, 100);
  // With no t range to divide by, the position is set to 0; the -1 before the call shows that it
  // is really written.
  EXPECT_EQ(position, 0);
  // Closing a map window by hand blanks its slot; the last one takes the list.
  process->DisplayStatisticalMap(0, 0, 0, false, false);
  (*process->GetStatWinList())[1]->Delete();
  // Map 0 is still open, so the list must stay, with the closed slot left empty and the other map
  // still found under its own contrast number.
  ASSERT_NE(process->GetStatWinList(), nullptr);
  EXPECT_FALSE(process->CheckStatWinList(1));
  (*process->GetStatWinList())[0]->Delete();
  EXPECT_EQ(process->GetStatWinList(), nullptr);
}

} // namespace
