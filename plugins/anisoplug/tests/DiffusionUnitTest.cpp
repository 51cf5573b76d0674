/*
 * Feeds DiffusionUnit with signals computed from known decay constants and compares its per-pixel
 * results and output maps with those constants. The settings live in the DWIAttrib singleton, so a
 * test sets them before it constructs a unit, then calls MakeDiffusionMaps and reads the results
 * from that unit. The refined bi-exponential fit has no closed answer, so it is compared with a
 * separate double precision fit that starts from the segmented result. Other tests cover
 * mismatched image counts, pixels that yield no value, the spike cap and batch runs.
 */
#include "plugins/anisoplug/DiffusionUnit.h"
#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/anisoplug/tests/DiffusionTestSupport.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class DWITest : public DiffusionTest {
protected:
  DWIAttrib &dwi() { return *DWIAttrib::GetInstance(); }
  void SetUp() override {
    DiffusionTest::SetUp();
    // Must follow the base set-up, which assigns a default DWIAttrib and would overwrite it.
    dwi().doSmooth = false;
  }
  // One image per b value, every pixel from signal(b, pixel).
  std::unique_ptr<FakeSlice> Series(const std::vector<float> &b, int w,
                                    const std::function<double(double, int)> &signal) {
    // The b values go into the shared settings, so a second call also changes what later units of
    // the same test see.
    dwi().bValues = b;
    auto s = std::make_unique<FakeSlice>(static_cast<int>(b.size()), w, w);
    // Pixels are whole numbers: 30000 * exp(-0.4) = 20109.6 is stored as 20110. This rounding is
    // one reason why the tests compare with tolerances. A signal has to stay within the range of
    // short.
    s->fill([&](int i, int p) { return static_cast<short>(std::lround(signal(b[i], p))); });
    return s;
  }
  // The two fractions add up to 1, so b = 0 gives 30000. That fits a short and keeps the rounding
  // error small relative to the signal.
  static double BiExp(double b, double f, double fast, double slow) {
    return 30000 * (f * std::exp(-b * fast) + (1 - f) * std::exp(-b * slow));
  }
  static const std::vector<float> kIvimB;
};

const std::vector<float> DWITest::kIvimB = {0, 20, 50, 100, 200, 400, 700, 1000};

// The same Levenberg-Marquardt steps and stop rule in double precision.
struct ReferenceFit {
  std::vector<double> x, y, sig;
  // Counted from 1, with element 0 unused: a[1] is the fast fraction, a[2] the fast rate and a[3]
  // the slow rate.
  std::array<double, 4> a{};
  std::array<int, 4> ia{0, 1, 1, 1};

  // Returns the normalised signal, 1 at b = 0, and its derivatives by the three parameters. At b =
  // 0 all derivatives are 0, so that point adds nothing to the matrix or the gradient.
  void model(double b, const std::array<double, 4> &p, double &ym, std::array<double, 4> &d) const {
    const double e2 = std::exp(-p[2] * b), e3 = std::exp(-p[3] * b);
    ym = p[1] * e2 + (1 - p[1]) * e3;
    d = {0, e2 - e3, -p[1] * b * e2, (p[1] - 1) * b * e3};
  }
  // Builds the matrix and the right-hand side of the normal equations for parameters p and returns
  // the weighted sum of squared residuals. run() calls it for the start values and again for each
  // trial.
  double cof(const std::array<double, 4> &p, double al[4][4], double be[4]) const {
    double chi = 0;
    for (int j = 1; j <= 3; ++j) {
      be[j] = 0;
      for (int k = 1; k <= 3; ++k)
        al[j][k] = 0;
    }
    for (size_t i = 0; i < x.size(); ++i) {
      double ym;
      std::array<double, 4> d;
      model(x[i], p, ym, d);
      const double w = 1 / (sig[i] * sig[i]), dy = y[i] - ym;
      for (int j = 1; j <= 3; ++j) {
        // Only the lower triangle is summed here; the loop after the points mirrors it.
        for (int k = 1; k <= j; ++k)
          al[j][k] += w * d[j] * d[k];
        be[j] += w * dy * d[j];
      }
      chi += dy * dy * w;
    }
    for (int j = 2; j <= 3; ++j)
      for (int k = 1; k < j; ++k)
        al[k][j] = al[j][k];
    return chi;
  }
  // Gauss-Jordan elimination with row pivoting. It overwrites m and leaves the solution in r,
  // which is why run() passes a fresh copy of the matrix for every step.
  static void solve(double m[4][4], double r[4]) {
    for (int c = 1; c <= 3; ++c) {
      int piv = c;
      for (int i = c + 1; i <= 3; ++i)
        if (std::fabs(m[i][c]) > std::fabs(m[piv][c]))
          piv = i;
      std::swap(m[c], m[piv]);
      std::swap(r[c], r[piv]);
      for (int i = 1; i <= 3; ++i)
        if (i != c) {
          // Taken before the inner loop, which sets m[i][c] itself to zero.
          const double f = m[i][c] / m[c][c];
          for (int k = 1; k <= 3; ++k)
            m[i][k] -= f * m[c][k];
          r[i] -= f * r[c];
        }
    }
    // By now only the diagonal is left, so one division per row finishes the solution.
    for (int i = 1; i <= 3; ++i)
      r[i] /= m[i][i];
  }
  // Refines a in place and returns the chi-square that belongs to it. The stop rule can end the
  // loop before full convergence, so it has to match the tested fit for the results to be
  // comparable.
  double run() {
    double al[4][4], be[4];
    double lambda = 0.0001;
    double ochi = cof(a, al, be);
    double chi = ochi;
    double previous = -1;
    for (int step = 1; step <= 51; ++step) {
      const double last = step == 1 ? -1 : lambda;
      double m[4][4], r[4];
      for (int j = 1; j <= 3; ++j) {
        for (int k = 1; k <= 3; ++k)
          m[j][k] = al[j][k];
        // A small lambda gives nearly a Gauss-Newton step; a large one shortens the step and turns
        // it towards the gradient.
        m[j][j] = al[j][j] * (1 + lambda);
        r[j] = be[j];
      }
      solve(m, r);
      std::array<double, 4> t = a;
      for (int j = 1; j <= 3; ++j)
        t[j] += r[j];
      double al2[4][4], be2[4];
      chi = cof(t, al2, be2);
      // Only a real improvement is accepted, and then the matrix and gradient of the trial are
      // kept for the next step. After a rejection the old ones are solved again with ten times the
      // damping.
      if (chi < ochi) {
        lambda *= 0.1;
        ochi = chi;
        a = t;
        std::copy(&al2[0][0], &al2[0][0] + 16, &al[0][0]);
        std::copy(be2, be2 + 4, be);
      } else {
        lambda *= 10;
        // Puts back the value of the parameters that were kept, so the return value never comes
        // from a rejected trial.
        chi = ochi;
      }
      // The first step only records chi, so at least two steps run. Later an accepted step that
      // gains less than 0.001 stops the loop. A rejected one stops it only while lambda is tiny:
      // 1e-5 to 1e-4 stops, 1e-3 to 1e-2 goes on.
      if (step == 1)
        previous = chi;
      else if (previous - chi < 0.001 && lambda - last < 0.001)
        break;
      else
        previous = chi;
    }
    return chi;
  }
};

TEST_F(DWITest, MonoExponentialAdcFromThreeBValues) {
  // Both ways of computing the ADC have to give the same value on a clean single exponential.
  for (bool expFit : {false, true}) {
    SCOPED_TRACE(expFit);
    dwi().fDoExpFit = expFit;
    auto s = Series({0, 500, 1000}, 4, [](double b, int) { return 30000 * std::exp(-b * 0.8e-3); });
    DiffusionUnit unit(nullptr, s->images(), 1, s.get());
    ImageList *maps = unit.MakeDiffusionMaps(s->images(), s.get());
    ASSERT_EQ(maps->Count(), 1);
    for (int p = 0; p < 16; ++p)
      EXPECT_NEAR(unit.getPixelResult(p).adc[0], 0.8e-3, 0.8e-7);
    const nImage *adc = maps->First();
    // An ADC of 0.8e-3 is 80 in units of 10^-5. All pixels are equal and are stored as 5000, so
    // the scale is 80 / 5000 = 0.016.
    EXPECT_EQ(adc->pixels[5], 5000);
    EXPECT_NEAR(adc->pixels[5] * adc->pixelScale, 80.0, 0.01);
    EXPECT_EQ(adc->infoLines->Get(0), "ADC(T)map");
    EXPECT_EQ(adc->infoLines->Get(1), "Pixel Units: 10^-5 mm^2/s");
    EXPECT_EQ(adc->fileName, "ADC(T)map");
    EXPECT_EQ(*adc->GetImageParameters()->seriesDescription, "ADC(T) map");
  }
}

TEST_F(DWITest, CutIndexSplitsTheSegments) {
  dwi().ExpModel = 1;
  dwi().fDoExpFit = false;
  struct Case {
    std::vector<float> b;
    int c;
  } cases[] = {{{0, 50, 400, 1000}, 2},
               {{0, 50, 100, 400, 700, 1000}, 4},
               {{0, 100, 150}, 2},
               {{0, 200, 400, 600, 800}, 2}};
  // The expected cut is not a fixed distance from the end of the list: six values expect 4, which
  // leaves two, while five values expect 2, which leaves three.
  for (const Case &c : cases) {
    auto s = Series(c.b, 2, [](double b, int) { return BiExp(b, 0.1, 20e-3, 0.8e-3); });
    DiffusionUnit unit(nullptr, s->images(), 1, s.get());
    unit.MakeDiffusionMaps(s->images(), s.get());
    EXPECT_EQ(unit.getCutIndex(), c.c) << c.b.size() << " b values";
    EXPECT_GT(unit.getPixelResult(0).adcSlow[0], 0.0f);
  }
}

TEST_F(DWITest, BiExponentialSegmentsAndTheirRefinement) {
  dwi().ExpModel = 1;
  dwi().fDoExpFit = false;
  dwi().fDo_DWI_sADC_map = dwi().fDo_DWI_FastFract_map = true;
  // At b = 200 the fast part has decayed to exp(-4), below 2 percent of its start, so the higher b
  // values show almost only the slow part.
  auto signal = [](double b, int) { return BiExp(b, 0.1, 20e-3, 0.8e-3); };
  auto s = Series(kIvimB, 2, signal);
  // The 3 agrees with the maps expected below: the ADC map and the two switched on above.
  DiffusionUnit unit(nullptr, s->images(), 3, s.get());
  ImageList *maps = unit.MakeDiffusionMaps(s->images(), s.get());
  // A reference into the first unit, which still supplies the start values of the reference fit
  // further down.
  const DWPixel &px = unit.getPixelResult(0);
  EXPECT_NEAR(px.adcSlow[0], 0.8e-3, 0.008e-3);
  EXPECT_NEAR(px.fractionFast[0], 0.1, 0.01);
  EXPECT_NEAR(px.fractionFast[0] + px.fractionSlow[0], 1.0, 1e-6);
  ASSERT_EQ(maps->Count(), 3);
  EXPECT_EQ(maps->getItem(1)->infoLines->Get(0), "ADC(slow) Map");
  EXPECT_EQ(maps->getItem(2)->infoLines->Get(1), "Pixel Units: fraction");
  EXPECT_EQ(*maps->getItem(2)->GetImageParameters()->imageType, "Fractional Volume(fast ADC) map");

  // Refined by Levenberg-Marquardt from the segmented start.
  dwi().fDoExpFit = true;
  dwi().fDo_DWI_Chi2_map = true;
  DiffusionUnit fitted(nullptr, s->images(), 4, s.get());
  fitted.MakeDiffusionMaps(s->images(), s.get());
  const DWPixel &lm = fitted.getPixelResult(0);
  ReferenceFit ref;
  // The reference reads the stored, rounded pixels and divides them by the b = 0 image, so
  // rounding affects both fits alike. Equal sigmas leave the points unweighted.
  for (size_t i = 0; i < kIvimB.size(); ++i) {
    ref.x.push_back(kIvimB[i]);
    ref.y.push_back(static_cast<double>(s->image(static_cast<int>(i))->pixels[0]) / s->image(0)->pixels[0]);
    ref.sig.push_back(1.0);
  }
  // A segmented fraction of 0 would start the fit without any fast part, so 0.05 takes its place.
  ref.a = {0, px.fractionFast[0] > 0 ? px.fractionFast[0] : 0.05, px.adc[0], px.adcSlow[0]};
  const double chi = ref.run();
  EXPECT_NEAR(lm.fractionFast[0], ref.a[1], 0.01 * ref.a[1]);
  EXPECT_NEAR(lm.adc[0], ref.a[2], 0.01 * ref.a[2]);
  EXPECT_NEAR(lm.adcSlow[0], ref.a[3], 0.01 * ref.a[3]);
  EXPECT_NEAR(lm.chiSquare[0], chi, 0.01 * chi);
}

TEST_F(DWITest, MixedModelFallsBackToTheMonoExponential) {
  dwi().ExpModel = 2;
  dwi().fDoExpFit = false;
  // Three b values leave the F-test no degrees of freedom.
  auto s = Series({0, 500, 1000}, 2, [](double b, int) { return BiExp(b, 0.2, 20e-3, 0.8e-3); });
  DiffusionUnit unit(nullptr, s->images(), 1, s.get());
  unit.MakeDiffusionMaps(s->images(), s.get());
  const DWPixel &px = unit.getPixelResult(0);
  EXPECT_GT(px.adc[0], 0.0f);
  EXPECT_EQ(px.adcSlow[0], 0.0f);
  EXPECT_EQ(px.fractionFast[0], 0.0f);
  // A clearly bi-exponential pixel keeps the bi-exponential result.
  dwi().FTestPValue = 0.5f;
  // The extra 40, on a signal of about 12865 at b = 700, moves the data slightly off the exact
  // model, so the residuals are more than rounding.
  auto t =
      Series(kIvimB, 2, [](double b, int) { return BiExp(b, 0.3, 30e-3, 0.7e-3) + (b == 700 ? 40 : 0); });
  DiffusionUnit mixed(nullptr, t->images(), 1, t.get());
  mixed.MakeDiffusionMaps(t->images(), t.get());
  EXPECT_GT(mixed.getPixelResult(0).adcSlow[0], 0.0f);
  EXPECT_GT(mixed.getPixelResult(0).fractionFast[0], 0.2f);
}

TEST_F(DWITest, BValueAndImageCountMismatches) {
  // The expected counts follow 1 + directions * (b values - 1): three directions and three b
  // values need 7 images. With 6 the constructor raises, with 9 it warns and uses 7. One direction
  // needs 3 images, and having only 2 is just a warning.
  struct Case {
    int directions, images;
    std::vector<float> b;
    const char *text; // "" none; "!" + text: raised
    int imageCount;
  } cases[] = {
      {3, 6, {0, 500, 1000}, "!Too many b-values in list", 0},
      {3, 9, {0, 500, 1000}, "Mismatch between No of images and b-values; some images are ignored", 7},
      {3, 7, {0, 500, 1000}, "", 7},
      {1, 4, {0, 500, 1000}, "Too few b-values in list - some images are ignored", 3},
      {1, 2, {0, 500, 1000}, "Too many b-values defined - some values are ignored", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The sink keeps adding texts, so it is emptied for each case.
    sink.texts.clear();
    dwi().NoOfDirections = c.directions;
    dwi().bValues = c.b;
    FakeSlice s(c.images, 2, 2);
    std::unique_ptr<DiffusionUnit> unit;
    const std::string failure =
        FailureOf([&] { unit = std::make_unique<DiffusionUnit>(nullptr, s.images(), 1, &s); });
    if (c.text[0] == '!') {
      // The + 1 skips the "!" marker. There is no unit after a raise, so the image count of such a
      // case is not compared.
      EXPECT_EQ(failure, c.text + 1);
      continue;
    }
    ASSERT_EQ(failure, "");
    EXPECT_EQ(sink.texts, *c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    EXPECT_EQ(unit->getImageCount(), c.imageCount);
  }
  // In a batch run the one-direction messages go to the batch log.
  TBatchAttrib::GetInstance()->bRunning = true;
  const BatchMessageScope batchLog(&TBatchAttrib::AppendExternalError);
  TBatchAttrib::GetInstance()->iNoiseLowCutoff = 0;
  dwi().bUseLowNoiseCutoff = true;
  dwi().NoOfDirections = 1;
  sink.texts.clear();
  FakeSlice s(4, 2, 2);
  DiffusionUnit unit(nullptr, s.images(), 1, &s);
  EXPECT_TRUE(sink.texts.empty());
  // The comparison is exact, so the leading newline is part of the entry and no second message may
  // have been added.
  EXPECT_EQ(TBatchAttrib::GetInstance()->sExternalErrors,
            "\nToo few b-values in list - some images are ignored");
}

TEST_F(DWITest, MapsOfThreeDirectionsAndTheirTexts) {
  dwi().NoOfDirections = 3;
  dwi().bValues = {0, 1000};
  dwi().fDoExpFit = false;
  dwi().fDo_DWI_T2Corr_map = dwi().fDo_DWI_bMax_map = dwi().fDo_DWI_Anisotropy_map = true;
  // Image 3k belongs to direction 0: 3 -> d0, 2 -> d1, 1 -> d2.
  const double D[3] = {1.0e-3, 0.8e-3, 0.6e-3};
  FakeSlice s(4, 2, 2);
  s.fill([&](int i, int) {
    // Rounded, the images hold 2000, 1098, 899 and 736, the last for direction 0 with the largest
    // ADC.
    return static_cast<short>(std::lround(i == 0 ? 2000 : 2000 * std::exp(-1000 * D[3 - i])));
  });
  DiffusionUnit unit(nullptr, s.images(), 4, &s);
  ImageList *maps = unit.MakeDiffusionMaps(s.images(), &s);
  ASSERT_EQ(maps->Count(), 4);
  const DWPixel &px = unit.getPixelResult(0);
  for (int d = 0; d < 3; ++d)
    EXPECT_NEAR(px.adc[d], D[d], 1e-6);
  auto value = [&](int map) { return maps->getItem(map)->pixels[0] * maps->getItem(map)->pixelScale; };
  // The ADC map shows the mean of the directions: (1.0 + 0.8 + 0.6) / 3 = 0.8, thus 80 in units of
  // 10^-5.
  EXPECT_NEAR(value(0), 80, 0.05);
  // The exponent 1.0 is that of direction 0, 1000 * 1.0e-3, not the 0.8 of the mean ADC.
  EXPECT_NEAR(value(1), 2000 * std::exp(-1.0), 0.5);
  double sum = 0;
  for (int j = 1; j <= 3; ++j)
    sum += std::pow(static_cast<double>(s.image(j)->pixels[0]), 2);
  EXPECT_NEAR(value(2), std::pow(sum, 0.3333), 0.5);
  // The outer directions lie 0.2e-3 from the mean of 0.8e-3; relative to the largest ADC this
  // makes 20 percent.
  EXPECT_NEAR(value(3), 100 * 0.2e-3 / 1.0e-3, 0.05);
  EXPECT_EQ(maps->getItem(1)->infoLines->Get(0), "b-1000 DWI image (T2-corrected)");
  EXPECT_EQ(maps->getItem(1)->infoLines->Get(1), "Pixel Units: none");
  EXPECT_EQ(*maps->getItem(1)->GetImageParameters()->seriesDescription, "b-1000 DWI image (T2-corrected)");
  EXPECT_EQ(maps->getItem(2)->infoLines->Get(0), "b-max (trace) image");
  EXPECT_EQ(maps->getItem(3)->fileName, "AnisotropyMap");
  // Comes last because the unit gives up its output maps here, and the checks above still read
  // them.
  unit.CleanUpTempParameters();
  EXPECT_EQ(unit.getOutputMaps(), nullptr);
}

TEST_F(DWITest, SkippedPixelsAndEmptyMaps) {
  dwi().fDo_DWI_Anisotropy_map = true;
  // With one direction the anisotropy map is 0 everywhere.
  auto s = Series({0, 500, 1000}, 2, [](double b, int) { return 3000 * std::exp(-b * 1e-3); });
  DiffusionUnit unit(nullptr, s->images(), 2, s.get());
  ImageList *maps = unit.MakeDiffusionMaps(s->images(), s.get());
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(maps->getItem(1)->pixels[p], 0);

  struct Case {
    const char *name;
    std::vector<float> b;
    std::function<double(double, int)> signal;
  } cases[] = {
      {"below the noise level", {0, 500, 1000}, [](double b, int) { return 39 * std::exp(-b * 1e-3); }},
      {"no b=0 signal", {0, 500, 1000}, [](double, int) { return 0; }},
      {"no signal at the highest b", {0, 500, 1000}, [](double b, int) { return b == 1000 ? 0 : 3000; }},
      {"two equal b values", {0, 0}, [](double, int) { return 3000; }},
  };
  // The units below ask for a single map, so the second one is switched off again.
  dwi().fDo_DWI_Anisotropy_map = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The noise threshold is on only for its own case, so the other cases have to give 0 for the
    // reason in their name. Two equal b values, for example, leave no slope to compute.
    dwi().ShowNoiseLevel = std::string(c.name) == "below the noise level";
    auto t = Series(c.b, 2, c.signal);
    DiffusionUnit empty(nullptr, t->images(), 1, t.get());
    const nImage *map = empty.MakeDiffusionMaps(t->images(), t.get())->First();
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(map->pixels[p], 0);
    // An empty map has a maximum of 0, yet its scale is expected to be 1 and not a quotient of
    // that maximum.
    EXPECT_EQ(map->pixelScale, 1.0f);
    EXPECT_EQ(map->windowMax, 0);
    EXPECT_EQ(map->windowMin, 0);
  }
}

TEST_F(DWITest, SpikesAreCappedAtTheNinetyEighthPercentile) {
  dwi().fEliminateSpikes = true;
  dwi().fDoExpFit = false;
  dwi().ShowNoiseLevel = false;
  // 100 pixels of ADC 0.5e-3 ... 1.49e-3 mm²/s.
  auto s = Series({0, 1000}, 10, [](double b, int p) { return 20000 * std::exp(-b * (0.5e-3 + p * 1e-5)); });
  // In map units the pixels run from 50 to 149 in steps of 1, far more than the rounding of the
  // signal can shift them, so their order is kept.
  DiffusionUnit unit(nullptr, s->images(), 1, s.get());
  const nImage *map = unit.MakeDiffusionMaps(s->images(), s.get())->First();
  std::vector<float> values;
  for (int p = 0; p < 100; ++p)
    values.push_back(unit.getPixelResult(p).adc[0] * 100000);
  std::vector<float> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // Index 98 is about 148, so only one value lies above the cap.
  const float cap = sorted[98]; // the 98 % point of the 100 values
  EXPECT_NEAR(map->pixelScale, cap / GeneralSettings::GetInstance()->SclMax, 1e-6);
  int atTop = 0;
  for (int p = 0; p < 100; ++p) {
    EXPECT_LE(map->pixels[p], GeneralSettings::GetInstance()->SclMax);
    atTop += map->pixels[p] == GeneralSettings::GetInstance()->SclMax;
  }
  // Pixels 98 and 99 reach the top, the first as the cap itself and the second by being cut. The
  // upper bound leaves room for rounding.
  EXPECT_GE(atTop, 2);
  EXPECT_LE(atTop, 4);

  // One computed pixel: no spike to cut, the value itself sets the scale.
  auto one =
      Series({0, 1000}, 10, [](double b, int p) { return p == 37 ? 20000 * std::exp(-b * 1e-3) : 0.0; });
  // The other 99 pixels have no signal and stay 0, so index 98 of all sorted values would be 0.
  // The cap therefore cannot be taken over the skipped pixels as well.
  DiffusionUnit single(nullptr, one->images(), 1, one.get());
  const nImage *lone = single.MakeDiffusionMaps(one->images(), one.get())->First();
  const float adc = single.getPixelResult(37).adc[0] * 100000;
  ASSERT_GT(adc, 0.0f);
  EXPECT_EQ(lone->pixels[37], GeneralSettings::GetInstance()->SclMax);
  EXPECT_NEAR(lone->pixels[37] * lone->pixelScale, adc, 1e-3 * adc);
}

} // namespace

namespace {

TEST_F(DWITest, BatchRunWithoutLowNoiseCutoffAppliesNoThreshold) {
  TBatchAttrib::GetInstance()->bRunning = true;
  TBatchAttrib::GetInstance()->iNoiseLowCutoff = 0;
  dwi().bUseLowNoiseCutoff = true;
  dwi().NoiseLevel = 40;
  // The signal starts at 30, below the noise level of 40, so an ADC above 0 shows that this level
  // was not applied.
  auto s = Series({0, 500, 1000}, 2, [](double b, int) { return 30 * std::exp(-b * 1e-3); });
  DiffusionUnit unit(nullptr, s->images(), 1, s.get());
  unit.MakeDiffusionMaps(s->images(), s.get());
  EXPECT_GT(unit.getPixelResult(0).adc[0], 0.0f);
  // Outside a batch run the same pixel is below the noise level.
  TBatchAttrib::GetInstance()->bRunning = false;
  // Uses the same series and settings except for bRunning, so the different result comes from that
  // flag alone.
  DiffusionUnit plain(nullptr, s->images(), 1, s.get());
  plain.MakeDiffusionMaps(s->images(), s.get());
  EXPECT_EQ(plain.getPixelResult(0).adc[0], 0.0f);
}

} // namespace
