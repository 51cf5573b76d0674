/*
 * Feeds synthetic diffusion signals to the tensor unit and compares its fits, maps and tracker
 * output with the known tensors. The fixture fills the shared gradient table, builds a series with
 * the same entry order, and runs the unit in a fixed sequence: matrices, sorting and averaging,
 * interpolation, then the tensor calculation. Results are seen in three ways: pixel fits through a
 * hook, voxels through a recording tracker, and the stored map pixels. The map switches and
 * thresholds live in the DTIAttrib singleton and are set before the step that uses them.
 */
#include "plugins/anisoplug/DTIUnit.h"
#include "parameters/GeneralAttrib.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/tests/DTISynthetic.h"
#include "plugins/anisoplug/tests/DiffusionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace dti_test;

// Stands in for the fibre tracker and keeps what the unit sends. A tensor opens a voxel and the
// attributes that follow belong to it, so the order of calls is part of what is tested.
struct Recorder : FiberTrackerInput {
  struct Voxel {
    int x, y, slice;
    float e1[3], fa;
    std::vector<float> attributes;
  };
  std::vector<Voxel> voxels;
  void FillTensor(int x, int y, int slice, const float *e1, float fa) override {
    voxels.push_back({x, y, slice, {e1[0], e1[1], e1[2]}, fa, {}});
  }
  void FillAttribute(int x, int y, int slice, float value) override {
    // Leaves the function if an attribute arrives before any tensor; back() on an empty vector
    // would be undefined.
    ASSERT_FALSE(voxels.empty());
    Voxel &v = voxels.back();
    // An attribute must name the same position as the tensor sent last.
    EXPECT_EQ(std::tie(v.x, v.y, v.slice), std::tie(x, y, slice));
    v.attributes.push_back(value);
  }
};

class DTIUnitTest : public DiffusionTest {
protected:
  DTIAttrib &dti() { return *DTIAttrib::GetInstance(); }
  DTIGradientsHandler &table() { return *DTIGradientsHandler::GetInstance(); }

  // Five switches, but seven maps, because the eigenvalue switch stands for three.
  void allMaps() {
    dti().fDoDTImap = dti().fDoDTI_FA_map = dti().fDoDTI_TraceW_map = dti().fDoDTI_meandiff_map =
        dti().fDoDTI_eigenvalues_map = true;
  }
  // CalculateDiffusionTensor is told the number of maps, so this sum has to agree with the
  // switches in force at the call.
  int mapCount() {
    return dti().fDoDTImap + dti().fDoDTI_FA_map + dti().fDoDTI_TraceW_map + dti().fDoDTI_meandiff_map +
           3 * dti().fDoDTI_eigenvalues_map;
  }
  // The table: `zeros` b=0 entries, then the scheme `repeats` times.
  void Table(const std::vector<Eigen::Vector3d> &g, int zeros, int repeats = 1, int b = 1000) {
    // The table is shared, so entries of an earlier call must go first. The order of entries here
    // must match the image order that Slice produces.
    table().ResetTable();
    for (int i = 0; i < zeros; ++i)
      table().AddbZero();
    for (int r = 0; r < repeats; ++r)
      for (const Eigen::Vector3d &v : g) {
        float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        table().AddDirection(f);
      }
    table().SetBvalue(b);
    table().SetCurrentConfiguration("test");
    // Has to follow the last AddDirection, as it works out the repetitions from the complete list.
    table().UpdateTableInfo();
    // Without a transformation or rotation the unit works with the directions exactly as given,
    // and the fitted axes can be compared directly with the synthetic ones.
    table().InitTransformationMatrix();
    table().InitRotationMatrix();
  }
  // One slice whose pixel p holds tensor p, signals rounded to 16 bits;
  // `noise` is the Rician sigma.
  std::unique_ptr<FakeSlice> Slice(const std::vector<Eigen::Vector3d> &g, int zeros,
                                   const std::vector<Tensor> &t, int w, double noise = 0, int repeats = 1,
                                   double s0 = 30000) {
    // One image for each table entry; zeros and repeats must be the same values that were given to
    // Table.
    const int n = zeros + repeats * static_cast<int>(g.size());
    auto s = std::make_unique<FakeSlice>(n, w, w);
    std::mt19937 rng(7);
    // A normal distribution needs a sigma above zero. The 1 only satisfies that rule, since
    // nothing is drawn when noise is 0.
    std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
    s->fill([&](int i, int p) {
      // Fewer tensors than pixels are used in turn, so a single tensor fills the whole slice.
      const Tensor &tp = t[p % t.size()];
      double v = s0;
      if (i >= zeros) {
        // With two references and six directions, image 8 is direction 0 again, the start of the
        // second repetition.
        const Eigen::Vector3d &v3 = g[(i - zeros) % g.size()];
        // The signal decays with a fixed b of 1000, whatever b value the table was given. Along an
        // axis with diffusivity 1.7e-3, 30000 falls to 30000 * exp(-1.7), about 5480.
        v = s0 * std::exp(-1000.0 * v3.dot(tp.D() * v3));
      }
      if (noise > 0)
        v = std::hypot(v + gauss(rng), gauss(rng));
      // Capped before the conversion, because noise or a negative eigenvalue can lift the signal
      // above the 16-bit limit.
      return static_cast<short>(std::min<long>(32767, std::lround(v)));
    });
    return s;
  }
  // Runs one slice; fits[p] is pixel p's result (x outer, y inner).
  ImageList *Run(DTIUnit &unit, int slice = 0, int interpolateTo = 0) {
    // Copies each fit into the fixture. Pixels the unit skips get no entry, which the tests use to
    // tell them apart.
    unit.pixelHook = [this](const DTIPixelFit &f) { fits[{f.x, f.y}] = f; };
    unit.setFiberTracker(&tracker);
    // The order matters: the matrices come from the table, the sorted images are what
    // interpolation resizes, and the tensor step works on the result. An interpolateTo of 0 leaves
    // the size alone.
    unit.CalculateMatrices();
    unit.SortAndAverage();
    unit.InterpolateImages(interpolateTo);
    return unit.CalculateDiffusionTensor(mapCount(), slice);
  }
  std::unique_ptr<DTIUnit> Unit(FakeSlice &s, int slices = 1, int orientation = 1,
                                std::array<bool, 3> reverse = {false, false, false}) {
    return std::make_unique<DTIUnit>(nullptr, s.images(), slices, orientation, reverse.data(), false);
  }
  // The fixed seed gives the same orientations on each call, so a failure can be repeated.
  static std::vector<Tensor> Tensors(const Eigen::Vector3d &lambda, int count) {
    std::mt19937 rng(42);
    std::vector<Tensor> t;
    for (int i = 0; i < count; ++i)
      t.push_back({lambda, RandomRotation(rng)});
    return t;
  }

  // Keyed by x, then y; pixel p of a slice of width w is x = p % w, y = p / w.
  std::map<std::pair<int, int>, DTIPixelFit> fits;
  Recorder tracker;
};

// kAniso has an FA of about 0.80 and a mean diffusivity of 0.767e-3; kIso has an FA of 0 and no
// preferred axis.
const Eigen::Vector3d kAniso(1.7e-3, 0.3e-3, 0.3e-3), kIso(0.8e-3, 0.8e-3, 0.8e-3);

TEST_F(DTIUnitTest, NoiseFreeTensorsAreRecovered) {
  allMaps();
  // Six directions determine the six tensor elements exactly, while thirty leave an overdetermined
  // system, so both ways of solving are covered.
  for (int dirs : {6, 30})
    for (int zeros : {1, 3})
      for (const Eigen::Vector3d &lambda : {kAniso, kIso}) {
        SCOPED_TRACE(std::to_string(dirs) + " directions, " + std::to_string(zeros) + " b=0, lambda1 " +
                     std::to_string(lambda[0]));
        // Each combination reuses the fixture's containers; without clearing, fits from the
        // previous pass could hide a pixel that was not processed.
        fits.clear();
        tracker.voxels.clear();
        const std::vector<Eigen::Vector3d> g = Scheme(dirs);
        const std::vector<Tensor> t = Tensors(lambda, 16);
        Table(g, zeros);
        auto s = Slice(g, zeros, t, 4);
        auto unit = Unit(*s);
        ImageList *maps = Run(*unit);
        ASSERT_EQ(maps->Count(), 7);
        ASSERT_EQ(fits.size(), 16u);
        ASSERT_EQ(tracker.voxels.size(), 16u);
        for (int x = 0; x < 4; ++x)
          for (int y = 0; y < 4; ++y) {
            const int p = y * 4 + x;
            const Tensor &truth = t[p];
            const DTIPixelFit &f = fits[{x, y}];
            EXPECT_NEAR(f.FA, truth.FA(), 1e-3);
            EXPECT_NEAR(f.MD, truth.MD(), 1e-3 * truth.MD());
            for (int i = 0; i < 3; ++i)
              EXPECT_NEAR(f.lambda[i], truth.lambda[i], 1e-3 * truth.lambda[i]);
            // The principal eigenvector is the first column of V, so the row index runs over x, y
            // and z.
            const Eigen::Vector3d e1(f.V[0][0], f.V[1][0], f.V[2][0]);
            // For equal eigenvalues any axis is an eigenvector, so the direction means nothing and
            // is not compared.
            if (lambda == kAniso) {
              EXPECT_LT(AxisAngle(e1, truth.R.col(0)), 0.1);
            }
            // The maps, within one storage step.
            const double F = 255.0;
            // FA is stored times 1000 and diffusivities times 100000: an FA of 0.80 becomes 800,
            // and 0.3e-3 becomes 30. The tolerance allows for rounding plus a small fit error.
            EXPECT_NEAR(maps->getItem(1)->pixels[p], truth.FA() * 1000, 1.5);
            EXPECT_NEAR(maps->getItem(3)->pixels[p], truth.MD() * 100000, 1.5);
            for (int i = 0; i < 3; ++i)
              EXPECT_NEAR(maps->getItem(4 + i)->pixels[p], truth.lambda[i] * 100000, 1.5);
            const int16_t *planes[3] = {maps->getItem(0)->pixels.get(), maps->getItem(0)->greenPixels.get(),
                                        maps->getItem(0)->bluePixels.get()};
            // Each colour plane holds FA times the size of one component of the principal axis. In
            // the isotropic case the expected value is 0, and a tolerance of 0.5 on whole numbers
            // demands exactly 0.
            for (int c = 0; c < 3; ++c) // the marker lies outside a 4 x 4 slice
              EXPECT_NEAR(planes[c][p], truth.FA() * std::fabs(truth.R(c, 0)) * F,
                          lambda == kAniso ? 1.5 : 0.5);
          }
      }
}

TEST_F(DTIUnitTest, NoisyTensorsMatchAnIndependentLeastSquaresFit) {
  const std::vector<Eigen::Vector3d> g = Scheme(30);
  const std::vector<Tensor> t = Tensors(kAniso, 64);
  Table(g, 1);
  // The noise sigma is 1000 for a reference of 20000, a ratio of 20. The lower reference also
  // leaves room for noise below the 16-bit limit.
  auto s = Slice(g, 1, t, 8, 20000.0 / 20, 1, 20000);
  auto unit = Unit(*s);
  Run(*unit);
  int compared = 0;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      const int p = y * 8 + x;
      std::vector<double> signals;
      // Reads the stored pixels back, so the reference fit sees the same noise and rounding as the
      // unit and the tolerances can stay tight.
      for (int j = 1; j <= 30; ++j)
        signals.push_back(s->image(j)->pixels[p]);
      const Fit ref = ReferenceFit(g, signals, s->image(0)->pixels[p], 1000);
      if (ref.lambda[2] < 0)
        continue; // the unit's negative-eigenvalue rule applies
      // Checked first, because fits[...] would silently insert an empty result for a pixel that
      // was not fitted.
      ASSERT_TRUE(fits.count({x, y}));
      const DTIPixelFit &f = fits[{x, y}];
      EXPECT_NEAR(f.FA, ref.FA, 1e-4);
      EXPECT_NEAR(f.MD, ref.MD, 1e-4 * ref.MD);
      EXPECT_LT(AxisAngle(Eigen::Vector3d(f.V[0][0], f.V[1][0], f.V[2][0]), ref.e1), 0.05);
      ++compared;
    }
  // Guards against a test that passes because nearly every pixel was left out above.
  EXPECT_GT(compared, 50);
}

TEST_F(DTIUnitTest, TooFewDirectionsAndBadBValues) {
  std::vector<Eigen::Vector3d> g = Scheme(6);
  // Six entries but five different directions; the duplicate must not count towards the minimum of
  // six.
  g[5] = g[4];
  Table(g, 1);
  auto s = Slice(g, 1, Tensors(kAniso, 1), 2);
  auto unit = Unit(*s);
  EXPECT_EQ(FailureOf([&] { unit->CalculateMatrices(); }),
            "You have only specified 5 directions, while you need at least 6 for the DTI analysis.");

  // The unit was built while the table was filled. That it now reports a missing configuration
  // shows that it consults the shared table at the call, not at construction.
  table().ResetTable();
  EXPECT_EQ(FailureOf([&] { unit->CalculateMatrices(); }), "Diffusion gradient configuration not set!");

  g = Scheme(6);
  // The last argument gives the table a b value of 0. The first two steps accept it, and the
  // failure comes from the tensor calculation.
  Table(g, 1, 1, 0);
  auto t = Slice(g, 1, Tensors(kAniso, 1), 2);
  auto zeroB = Unit(*t);
  zeroB->CalculateMatrices();
  zeroB->SortAndAverage();
  EXPECT_EQ(FailureOf([&] { zeroB->CalculateDiffusionTensor(2, 0); }), "b-value is invalid");
  // The failure must come before any map list is created.
  EXPECT_EQ(zeroB->getOutputMaps(), nullptr);
}

TEST_F(DTIUnitTest, LimitsOfTheMapValues) {
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  // Along x only: FA close to 1, the colour map all red.
  const std::vector<Tensor> t = {{Eigen::Vector3d(2.5e-3, 5e-7, 5e-7), Eigen::Matrix3d::Identity()}};
  Table(g, 1);
  // Includes 0 and 3, which lie outside the accepted range above 0 up to 1 and must behave like 1.
  for (float scale : {1.0f, 0.5f, 0.0f, 3.0f}) {
    SCOPED_TRACE(scale);
    dti().MaxFAIntensityScale = scale;
    auto s = Slice(g, 1, t, 4);
    auto unit = Unit(*s);
    ImageList *maps = Run(*unit);
    const nImage *colour = maps->getItem(0), *fa = maps->getItem(1);
    const float effective = scale > 0 && scale <= 1 ? scale : 1;
    // The top value 255 stands for an FA equal to the effective scale, so a stored value times
    // pixelScale gives the FA back, up to that limit.
    EXPECT_FLOAT_EQ(colour->pixelScale, effective / 255);
    EXPECT_FLOAT_EQ(fa->pixelScale, 0.001f);
    EXPECT_EQ(fa->pixels[0], 1000);
    // With a scale of 0.5 the value would be about 510; it is held at 255.
    EXPECT_EQ(colour->pixels[0], 255);
    EXPECT_EQ(colour->greenPixels[0], 0);
    EXPECT_EQ(fa->imageMax, 1000);
    EXPECT_EQ(*fa->GetImageParameters()->seriesDescription, "FA");
    EXPECT_EQ(fa->infoLines->Get(0), "Fractional anisotropy index (FA)");
  }
  // A dimmer tensor shows the doubling of MaxFAIntensityScale 0.5.
  const std::vector<Tensor> mid = Tensors(Eigen::Vector3d(1.0e-3, 0.6e-3, 0.5e-3), 4);
  int16_t bright[2];
  for (int i = 0; i < 2; ++i) {
    dti().MaxFAIntensityScale = i ? 0.5f : 1.0f;
    auto s = Slice(g, 1, mid, 2);
    auto unit = Unit(*s);
    ImageList *maps = Run(*unit);
    // The orientation is random, so the brightest of the three planes is taken.
    bright[i] = std::max(
        {maps->getItem(0)->pixels[0], maps->getItem(0)->greenPixels[0], maps->getItem(0)->bluePixels[0]});
  }
  // Both values are rounded separately, so the doubled one may differ by 1.
  EXPECT_NEAR(bright[1], 2 * bright[0], 1);
  EXPECT_LT(bright[1], 255);
}

TEST_F(DTIUnitTest, NegativeEigenvaluesAndSkippedPixels) {
  // Adds three maps to the colour and FA maps that are on by default: items 2 to 4 are the
  // eigenvalues.
  dti().fDoDTI_eigenvalues_map = true;
  const std::vector<Eigen::Vector3d> g = Scheme(30);
  const std::vector<Tensor> t = {
      {Eigen::Vector3d(1.5e-3, 0.5e-3, -0.3e-3), Eigen::Matrix3d::Identity()},  // one negative
      {Eigen::Vector3d(1.0e-3, -0.2e-3, -0.3e-3), Eigen::Matrix3d::Identity()}, // two negative
      {kIso, Eigen::Matrix3d::Identity()},
      {kIso, Eigen::Matrix3d::Identity()}};
  Table(g, 1);
  // With an eigenvalue of -0.3e-3 the signal rises to 20000 * exp(0.3), about 26997. Starting from
  // 30000 it would pass 40000, be capped, and spoil the fit.
  auto s = Slice(g, 1, t, 2, 0, 1, 20000); // signals above S0 stay within 16 bits
  s->image(0)->pixels[3] = 39;             // below NoiseLevel 40
  auto unit = Unit(*s);
  ImageList *maps = Run(*unit);
  // Pixels 0 and 2 remain: pixel 1 has two negative eigenvalues and pixel 3 is below the noise
  // level.
  ASSERT_EQ(fits.size(), 2u);
  const DTIPixelFit &one = fits[{0, 0}];
  EXPECT_NEAR(one.lambda[0], 1.5e-3, 1e-6);
  // A single negative eigenvalue is set to 0 and the pixel is kept.
  EXPECT_EQ(one.lambda[2], 0.0f);
  EXPECT_EQ(maps->getItem(4)->pixels[0], 0);
  EXPECT_FALSE(fits.count({1, 0}));
  EXPECT_FALSE(fits.count({1, 1}));
  const DTIPixelFit &iso = fits[{0, 1}];
  EXPECT_NEAR(iso.FA, 0.0f, 1e-3);
  // Skipped pixels must be 0 in each of the five maps.
  for (int m = 0; m < 5; ++m) {
    EXPECT_EQ(maps->getItem(m)->pixels[1], 0) << m;
    EXPECT_EQ(maps->getItem(m)->pixels[3], 0) << m;
  }
  ASSERT_EQ(tracker.voxels.size(), 2u);
  // FA, then the three eigenvalue maps' values, in map order.
  EXPECT_EQ(tracker.voxels[0].attributes, (std::vector<float>{150, 50, 0}));
}

TEST_F(DTIUnitTest, TraceWeightedAndMeanDiffusivityReachTheTracker) {
  dti().fDoDTImap = false;
  dti().fDoDTI_TraceW_map = dti().fDoDTI_meandiff_map = true;
  const std::vector<Eigen::Vector3d> g = Scheme(30);
  const std::vector<Tensor> t = Tensors(kAniso, 1);
  Table(g, 1);
  auto s = Slice(g, 1, t, 2, 0, 1, 20000);
  auto unit = Unit(*s);
  ImageList *maps = Run(*unit);
  // FA is still on by default, so the items are FA, trace-weighted and mean diffusivity.
  ASSERT_EQ(maps->Count(), 3);
  // The trace-weighted value is the geometric mean of the thirty signals, computed here as the
  // exponential of the mean logarithm.
  double logSum = 0;
  for (int j = 1; j <= 30; ++j)
    logSum += std::log(static_cast<double>(s->image(j)->pixels[0]));
  const double tw = std::exp(logSum / 30);
  ASSERT_EQ(tracker.voxels.size(), 4u);
  const std::vector<float> &a = tracker.voxels[0].attributes;
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NEAR(a[0], tw, 1e-3 * tw);
  // The tracker receives the value before rounding, while the map holds the whole number.
  EXPECT_NE(a[0], std::round(a[0]));
  // Mean diffusivity, in contrast, reaches the tracker in the map's units, already rounded.
  EXPECT_EQ(a[1], maps->getItem(2)->pixels[0]);
  EXPECT_EQ(maps->getItem(1)->pixels[0], std::lround(tw));
  EXPECT_EQ(maps->getItem(2)->infoLines->Get(1), "Pixel Units: 10^-5 mm^2/s");
  EXPECT_EQ(*maps->getItem(1)->GetImageParameters()->seriesDescription, "TraceW");
  EXPECT_EQ(maps->getItem(2)->imageMax, maps->getItem(2)->pixels[0]);
}

TEST_F(DTIUnitTest, ReversedSlicesAndAccumulatedMaps) {
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  Table(g, 1);
  auto s = Slice(g, 1, Tensors(kAniso, 1), 2);
  auto unit = std::make_unique<DTIUnit>(nullptr, s->images(), 20, 1,
                                        std::array<bool, 3>{true, true, false}.data(), true);
  Run(*unit, 0);
  ASSERT_FALSE(tracker.voxels.empty());
  // The axial flag is set, so slice 0 of 20 is delivered as 20 - 1 - 0 = 19, and slice 5 below as
  // 14.
  EXPECT_EQ(tracker.voxels[0].slice, 19);
  EXPECT_EQ(unit->getSliceNumber(), 19);
  // The next slice needs cleared arrays and newly sorted images, but the matrices depend on the
  // gradients and are kept.
  unit->ClearArrays();
  unit->SortAndAverage();
  ImageList *maps = unit->CalculateDiffusionTensor(2, 5);
  EXPECT_EQ(tracker.voxels.back().slice, 14);
  EXPECT_EQ(maps->Count(), 4); // two maps of each slice
  // Coronal slices are not reversed by the axial flag.
  auto coronal = std::make_unique<DTIUnit>(nullptr, s->images(), 20, 2,
                                           std::array<bool, 3>{true, true, false}.data(), false);
  Run(*coronal, 3);
  EXPECT_EQ(tracker.voxels.back().slice, 3);
}

TEST_F(DTIUnitTest, RepetitionsAndReferences) {
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  const std::vector<Tensor> first = Tensors(kAniso, 1);
  // Entries 0 and 1 are references, 2 to 7 the first repetition, 8 to 13 the second.
  Table(g, 2, 2);
  ASSERT_TRUE(table().CanAverage());
  auto s = Slice(g, 2, first, 2, 0, 2);
  // The second repetition and the second reference differ.
  for (int i = 8; i < 14; ++i)
    for (int p = 0; p < 4; ++p)
      s->image(i)->pixels[p] = static_cast<short>(s->image(i)->pixels[p] / 2 + 1000);
  // 30000 and 20000 average to 25000. The references are combined even while DoAveraging is off.
  s->image(1)->pixels[0] = 20000;
  auto unit = Unit(*s);
  Run(*unit);
  ImageList *sorted = unit->getSortedImages();
  ASSERT_EQ(sorted->Count(), 7);
  EXPECT_EQ(sorted->getItem(0)->pixels[0], 25000); // both references averaged
  // With averaging off, the sorted directions come from the first repetition, images 2 to 7.
  EXPECT_EQ(sorted->getItem(1)->pixels[0], s->image(2)->pixels[0]);
  EXPECT_EQ(sorted->getItem(6)->pixels[0], s->image(7)->pixels[0]);

  dti().DoAveraging = true;
  auto averaged = Unit(*s);
  Run(*averaged);
  sorted = averaged->getSortedImages();
  ASSERT_EQ(sorted->Count(), 7);
  // Image 2 + j pairs with 8 + j, the same direction one repetition later. Halves round up: 5 and
  // 6 give 6.
  for (int j = 0; j < 6; ++j)
    EXPECT_EQ(
        sorted->getItem(1 + j)->pixels[1],
        static_cast<int>(std::floor((s->image(2 + j)->pixels[1] + s->image(8 + j)->pixels[1]) / 2.0 + 0.5)));

  // Without a b=0 entry the reference is zero and nothing is fitted.
  fits.clear();
  Table(g, 0);
  auto noReference = Slice(g, 0, first, 2);
  auto none = Unit(*noReference);
  ImageList *maps = Run(*none);
  EXPECT_TRUE(fits.empty());
  EXPECT_EQ(none->getSortedImages()->getItem(0)->pixels[0], 0);
  EXPECT_EQ(maps->getItem(1)->pixels[0], 0);
}

TEST_F(DTIUnitTest, InterpolationQuartersValuesAndThreshold) {
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  Table(g, 1);
  auto s = Slice(g, 1, {{kIso, Eigen::Matrix3d::Identity()}}, 128, 0, 1, 1000);
  dti().NoiseLevel = 800;
  auto unit = Unit(*s);
  // The images are already 128 wide, so there is nothing to interpolate and no list is returned.
  EXPECT_EQ(unit->InterpolateImages(128), nullptr);
  ImageList *maps = Run(*unit, 0, 256);
  EXPECT_EQ(unit->getInterpolationSize(), 256.0f);
  ImageList *sorted = unit->getSortedImages();
  ASSERT_EQ(sorted->First()->width, 256);
  // Doubling both sides spreads each value over four pixels, so 1000 becomes 250.
  EXPECT_EQ(sorted->First()->pixels[12345], 250);
  // The spacing shrinks as the matrix grows: 256 * 0.5 covers the same 128 as before.
  EXPECT_FLOAT_EQ(sorted->First()->GetImageParameters()->pixelSpacingRow, 0.5f);
  EXPECT_EQ(sorted->First()->GetImageParameters()->columns, 256);
  EXPECT_EQ(fits.size(), 256u * 256u); // 250 passes 800 / 4
  EXPECT_EQ(maps->getItem(1)->width, 256);

  // Not a power of two: fitted at its own size with the whole threshold.
  fits.clear();
  auto odd = Slice(g, 1, {{kIso, Eigen::Matrix3d::Identity()}}, 12, 0, 1, 1000);
  // Just above the signal of 1000, so no pixel passes. If the threshold were quartered here too,
  // it would be 250.25 and the whole slice would be fitted.
  dti().NoiseLevel = 1001;
  auto other = Unit(*odd);
  Run(*other, 0, 16);
  EXPECT_EQ(other->getSortedImages()->First()->width, 12);
  EXPECT_TRUE(fits.empty());
}

TEST_F(DTIUnitTest, OrientationMarkerPixels) {
  // Pixels below the noise level leave only the marker in the colour map.
  dti().NoiseLevel = 32000;
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  Table(g, 1);
  // orientation -> planes (0-based) of the x, y and z strokes
  const int planesOf[3][3] = {{1, 2, 0}, {0, 1, 2}, {0, 2, 1}};
  for (int orientation = 0; orientation < 3; ++orientation) {
    SCOPED_TRACE(orientation);
    auto s = Slice(g, 1, Tensors(kAniso, 1), 64);
    auto unit = Unit(*s, 1, orientation);
    const nImage *colour = Run(*unit)->First();
    const int16_t *planes[3] = {colour->pixels.get(), colour->greenPixels.get(), colour->bluePixels.get()};
    std::vector<std::vector<int>> expected(3);
    // The x stroke runs right along row 56, from column 56 to 62.
    for (int i = 0; i <= 6; ++i)
      expected[planesOf[orientation][0]].push_back(56 * 64 + 56 + i);
    // The y stroke goes up column 56, from row 56 to 50.
    for (int j = 0; j <= 6; ++j)
      expected[planesOf[orientation][1]].push_back((56 - j) * 64 + 56);
    // The z stroke is the diagonal down to the left: columns 56 to 53, rows 56 to 59. The three
    // strokes share the corner pixel, each in its own plane.
    for (int i = 56; i > 52; --i)
      expected[planesOf[orientation][2]].push_back((56 + 56 - i) * 64 + i);
    for (int c = 0; c < 3; ++c) {
      std::vector<int> marked;
      for (int p = 0; p < 64 * 64; ++p) {
        if (planes[c][p] == 255)
          marked.push_back(p);
        else
          EXPECT_EQ(planes[c][p], 0);
      }
      // The scan collects indices in ascending order, whereas the y stroke was listed from the
      // bottom up.
      std::sort(expected[c].begin(), expected[c].end());
      EXPECT_EQ(marked, expected[c]) << "plane " << c + 1;
    }
  }
}

TEST_F(DTIUnitTest, PixelScalingFactorsFollowTheMapsSwitchedOn) {
  // With FA on by default there are five maps: FA at index 0, mean diffusivity at 1, the
  // eigenvalues at 2 to 4.
  dti().fDoDTImap = false;
  dti().fDoDTI_meandiff_map = dti().fDoDTI_eigenvalues_map = true;
  FakeSlice s(1, 2, 2);
  auto unit = Unit(s);
  EXPECT_EQ(unit->GetPixelScalingFactor(0), 1000.0f);
  EXPECT_EQ(unit->GetPixelScalingFactor(1), 1.0f);
  EXPECT_EQ(unit->GetPixelScalingFactor(4), 1.0f);
  // While the eigenvalue maps are on, an index beyond the last map still answers 1.
  EXPECT_EQ(unit->GetPixelScalingFactor(9), 1.0f);
  dti().fDoDTI_eigenvalues_map = false;
  // The same unit now has two maps, so index 2 no longer exists and raises. The switches are
  // therefore read at the call.
  EXPECT_EQ(FailureOf([&] { unit->GetPixelScalingFactor(2); }), "Mismatch in pixelscalingfactor of DTI map");
}

} // namespace

namespace {

// The reopened unnamed namespace is the same one within this source, so the fixture above is
// available here.
TEST_F(DTIUnitTest, VendorScaledMeansSaturate) {
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  Table(g, 1);
  auto s = Slice(g, 1, Tensors(kAniso, 1), 2, 0, 1, 20000);
  s->setManufacturer("Philips Medical Systems");
  GeneralAttrib::GetInstance()->ApplyPhilipsAttnFct = false;
  for (int i = 0; i < 7; ++i)
    s->image(i)->GetImageParameters()->philipsScaleSlope = 0.5f; // stored values are halves
  auto unit = Unit(*s);
  // Sorting needs no matrices, so CalculateMatrices is left out.
  unit->SortAndAverage();
  const nImage *reference = unit->getSortedImages()->First();
  // 20000 / 0.5 is 40000, which does not fit 16 bits and must stop at 32767 instead of wrapping to
  // a negative number.
  EXPECT_EQ(reference->pixels[0], 32767);
  EXPECT_EQ(reference->imageMax, 32767);
  // The weakest decay still brings 20000 down to about 14816, so the doubled signals stay below
  // the limit and are exact.
  EXPECT_EQ(unit->getSortedImages()->getItem(1)->pixels[0], 2 * s->image(1)->pixels[0]);
}

TEST_F(DTIUnitTest, SmoothingLeavesTheReferencePlaneAsItWas) {
  dti().doSmooth = true;
  const std::vector<Eigen::Vector3d> g = Scheme(6);
  Table(g, 1);
  auto s = Slice(g, 1, Tensors(kAniso, 1), 4);
  // Varies the reference from 28000 to 29000; on a constant plane smoothing would change nothing
  // and the test could not fail.
  for (int p = 0; p < 16; ++p)
    s->image(0)->pixels[p] = static_cast<short>(28000 + 250 * (p % 5));
  auto unit = Unit(*s);
  unit->CalculateMatrices();
  unit->SortAndAverage();
  // A copy of the values, since the plane could be altered in place. It has to be taken between
  // sorting and the tensor step, which is why the steps are called one by one instead of through
  // Run.
  const std::vector<int16_t> before(unit->getSortedImages()->First()->pixels.get(),
                                    unit->getSortedImages()->First()->pixels.get() + 16);
  unit->pixelHook = [this](const DTIPixelFit &f) { fits[{f.x, f.y}] = f; };
  unit->CalculateDiffusionTensor(mapCount(), 0);
  const std::vector<int16_t> after(unit->getSortedImages()->First()->pixels.get(),
                                   unit->getSortedImages()->First()->pixels.get() + 16);
  EXPECT_EQ(after, before);
  EXPECT_EQ(fits.size(), 16u);
}

} // namespace
