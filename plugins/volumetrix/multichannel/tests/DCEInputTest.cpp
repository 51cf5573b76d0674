/*
 * Feeds synthetic multi-echo series with known decay to the DynamicAnalyzer singleton and compares
 * the resulting Mo and R2 maps with a NumPy fit and with the model itself. A second group maps a
 * structural target box into the functional grid and checks bounds and mask voxel by voxel. In the
 * map tests Bind must come first, because it creates the series, the host and the analyzer link
 * that later steps use. Requests, noise level and mask are set after it and before the maps are
 * computed.
 */
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kTE[3] = {10, 30, 50};

class DCEInputTest : public MCTest {
protected:
  // W x H x S slices x D dynamics x 3 echoes (TE 10, 30, 50 ms, the echoes of
  // a dynamic after each other) of S = S0 exp(-TE R2 / 1000), stored rounded.
  void Bind(int W, int H, int S, int D, bool nifti = false,
            const std::function<int(int c, int r, int s, int d, int e)> &override = {}) {
    // Set before MakeSeries runs, since the signal function reads them through R2 and S0. Both
    // sizes must be at least 2, or those formulas divide by zero.
    w = W;
    h = H;
    auto signal = [=, this](int c, int r, int s, int v) {
      // Volumes run echo-first within a dynamic: volume 7 is dynamic 2, echo 1.
      const int d = v / 3, e = v % 3;
      if (override) {
        const int o = override(c, r, s, d, e);
        // A negative override means "use the model", so that 0 remains available as a real pixel
        // value.
        if (o >= 0)
          return o;
      }
      // At column, row, slice, dynamic and echo 0 this is 400 exp(-10 * 20 / 1000) = 327.49,
      // stored as 327. This rounding is why the tests compare with a fit of the stored values.
      return static_cast<int>(std::lround(S0(r, s, d) * std::exp(-kTE[e] * R2(c) / 1000.0)));
    };
    structural = MakeSeries(W, H, S, 1, [](int, int, int, int) { return 0; });
    functional = MakeSeries(W, H, S, 3 * D, signal, [&](ImagePar &p, int, int v) {
      p.echoTime = kTE[v % 3];
      if (nifti)
        p.fileType = FT_NIFTI;
    });
    host = std::make_unique<HostPlugin>(structural.get(), functional.get());
    // A local list, gone when Bind returns, so the tests rely on the domain keeping its own copy.
    std::list<float> te{10, 30, 50};
    host->mc->setTEValues(&te, false);
    da = DynamicAnalyzer::getInstance();
    da->setInterface(structural.get(), false, true);
    da->setInterface(functional.get(), false, false);
    da->setupSortedImageArray(false);
  }
  // Runs from 20 in the first column to 60 in the last, whatever the width.
  double R2(int c) const { return 20.0 + 40.0 * c / (w - 1); }
  // Slices and dynamics shift the amplitude, so a map with its images in the wrong order shows up
  // in Mo. R2 alone would not reveal it, as it depends on the column only.
  double S0(int r, int s, int d) const { return 400.0 + 9000.0 * r / (h - 1) + 50.0 * s + 20.0 * d; }
  // The images of a map, dynamic-major.
  std::vector<nImage *> Images(WinDomainInterface *d) {
    std::vector<nImage *> out;
    ImageList *all = d->getAllImageArray() ? d->getAllImageArray() : d->getActiveImageArray();
    for (int i = 0; i < all->Count(); ++i)
      out.push_back(all->getItem(i));
    return out;
  }
  WinDomainInterface *MapNamed(const std::string &description) {
    for (int i = 0; i < functional->getNumberOfContainedDomains(); ++i)
      if (functional->getContainedDomainIF(i)->getSeriesDescription() == description)
        return functional->getContainedDomainIF(i);
    return nullptr;
  }
  int w = 0, h = 0;
  // Declared before host so that they are destroyed after it: host was built on raw pointers to
  // both series.
  std::unique_ptr<WinDomain> structural, functional;
  std::unique_ptr<HostPlugin> host;
  DynamicAnalyzer *da = nullptr;
};

TEST_F(DCEInputTest, MapsAgainstNumPyAndTheTruth) {
  // Images of the benchmark's size (128 x 128), fewer slices and dynamics.
  const int W = 128, H = 128, S = 2, D = 3;
  Bind(W, H, S, D);
  MCAttrib::GetInstance()->numR2Maps = 1;
  MCAttrib::GetInstance()->numDCEMaps = 1;
  da->makeDCEInputDomainData();
  WinDomainInterface *mo = MapNamed("MoSeries"), *r2 = MapNamed("R2Series");
  ASSERT_NE(mo, nullptr);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(MCAttrib::GetInstance()->getDomain(), functional.get());
  const auto moImages = Images(mo), r2Images = Images(r2);
  ASSERT_EQ(moImages.size(), static_cast<size_t>(S * D));
  ASSERT_EQ(r2Images.size(), static_cast<size_t>(S * D));

  // NumPy fits the same stored echo values.
  std::vector<double> values;
  for (int d = 0; d < D; ++d)
    for (int s = 0; s < S; ++s)
      for (int p = 0; p < W * H; ++p)
        for (int e = 0; e < 3; ++e)
          values.push_back(functional->getAllImageArray()->getItem((3 * d + e) * S + s)->pixels[p]);
  // One row of three echoes per pixel, because the echo loop is innermost. The image index (3 * d
  // + e) * S + s gives 11 for d = 1, e = 2, s = 1 with two slices.
  const size_t K = values.size() / 3;
  WriteRaw(root + "v.f64", values);
  WriteRaw(root + "te.f64", std::vector<double>{10, 30, 50});
  ASSERT_TRUE(
      RunNumPy("logfit " + root + "v.f64 " + std::to_string(K) + " 3 " + root + "te.f64 " + root + "f.f64"));
  const auto fit = ReadRaw<double>(root + "f.f64", 2 * K);

  int checkedTruth = 0;
  // Never reset between images: it must walk the rows in the dynamic, slice, pixel order in which
  // they were written.
  size_t k = 0;
  for (int d = 0; d < D; ++d)
    for (int s = 0; s < S; ++s) {
      const nImage *m = moImages[static_cast<size_t>(d * S + s)],
                   *r = r2Images[static_cast<size_t>(d * S + s)];
      for (int p = 0; p < W * H; ++p, ++k) {
        // The fit holds slope, then intercept, of the log signal. A slope of -0.02 per ms gives an
        // R2 of 20 per second.
        const double r2Ref = -1000.0 * fit[2 * k], moRef = std::exp(fit[2 * k + 1]);
        const double r2Got = r->pixels[p] * static_cast<double>(r->pixelScale);
        const double moGot = m->pixels[p] * static_cast<double>(m->pixelScale);
        // Half a quantisation step covers the integer storage of the map, and the relative term
        // covers float arithmetic.
        ASSERT_NEAR(r2Got, r2Ref, 0.5 * r->pixelScale + 1e-5 * std::fabs(r2Ref)) << d << " " << s << " " << p;
        ASSERT_NEAR(moGot, moRef, 0.5 * m->pixelScale + 1e-5 * std::fabs(moRef)) << d << " " << s << " " << p;
        const double lastEcho = values[3 * k + 2];
        // Rounding moves a signal of 200 by at most 0.25 percent, little enough for the 1 percent
        // limit on R2. Weaker pixels are compared with NumPy only.
        if (lastEcho >= 200) {
          EXPECT_NEAR(r2Got, R2(p % W), 0.01 * R2(p % W)) << p;
          ++checkedTruth;
        }
      }
    }
  // Keeps the check against the model from passing because nearly every pixel was skipped: more
  // than 49152 of 98304 must qualify.
  EXPECT_GT(checkedTruth, W * H * S * D / 2);
}

TEST_F(DCEInputTest, OnlyTheRequestedMapIsMade) {
  Bind(8, 6, 2, 3);
  MCAttrib::GetInstance()->numR2Maps = 1;
  da->makeDCEInputDomainData();
  EXPECT_EQ(functional->getNumberOfContainedDomains(), 1);
  EXPECT_NE(MapNamed("R2Series"), nullptr);
  // Relies on numDCEMaps being zero at this point, although MCAttrib is a singleton that other
  // tests set.
  EXPECT_EQ(MapNamed("MoSeries"), nullptr);
}

TEST_F(DCEInputTest, NoiseLevelNegativeFitsAndNonPositiveIntercepts) {
  // Pixels of slice 0 in every dynamic: 0 at the noise level, 1 just above
  // it, 2 rising (a negative fit), 3 all ones (intercept 0).
  Bind(8, 6, 2, 3, false, [](int c, int r, int s, int, int e) {
    if (r != 0 || s != 0 || c > 3)
      return -1;
    const int rows[4][3] = {{100, 80, 60}, {101, 80, 60}, {150, 300, 600}, {1, 1, 1}};
    return rows[c][e];
  });
  host->mc->setNoiseLevel(100);
  nImage mo(nullptr, "mo"), r2(nullptr, "r2");
  // Dynamic first, then slice: slice 0 holds the overridden pixels.
  da->getMoR2Data(1, 0, &mo, &r2);
  auto value = [](const nImage &im, int p) { return im.pixels[p] * im.pixelScale; };
  EXPECT_EQ(mo.pixels[0], 0);
  EXPECT_EQ(r2.pixels[0], 0);
  // With echo times evenly spaced, the middle echo has no weight in the slope, so the ends
  // suffice: -1000 ln(60 / 101) / 40 = 13.02. Later echoes below the noise level do not exclude
  // the pixel.
  EXPECT_NEAR(value(r2, 1), -1000.0 * std::log(60.0 / 101.0) / 40.0, r2.pixelScale);
  EXPECT_GT(value(mo, 1), 100.0f);
  // The plain fit would give -1000 ln(600 / 150) / 40 = -34.7; the expected value for such a
  // rising signal is a fixed -2.
  EXPECT_NEAR(value(r2, 2), -2.0, r2.pixelScale);
  EXPECT_GT(value(mo, 2), 0.0f);
  EXPECT_EQ(mo.pixels[3], 0);
  EXPECT_NEAR(value(r2, 3), 0.0, r2.pixelScale);
  // The quantisation spans 20000 steps.
  EXPECT_EQ(r2.imageMax - std::min<int>(r2.imageMin, 0), 20000);
}

TEST_F(DCEInputTest, AllMaskedOut) {
  Bind(8, 6, 2, 3);
  host->mc->setVOIAnalysisScope(TMCDomainInterface::vsLesionMask);
  // The parentheses zero the array, so no voxel is selected. The domain takes ownership and frees
  // it.
  host->mc->setResampledLesionMask(new bool[8 * 6 * 2]());
  nImage mo(nullptr, "mo"), r2(nullptr, "r2");
  da->getMoR2Data(2, 1, &mo, &r2);
  for (const nImage *im : {&mo, &r2}) {
    for (int p = 0; p < 48; ++p)
      ASSERT_EQ(im->pixels[p], 0);
    // An empty image has no range to derive a scale from, so it must come out as 1 and not as 0 or
    // infinity.
    EXPECT_FLOAT_EQ(im->pixelScale, 1.0f);
    EXPECT_EQ(im->imageMax, 0);
    EXPECT_EQ(im->imageMin, 0);
  }
}

TEST_F(DCEInputTest, NiftiSeriesIsArrangedAsNifti) {
  Bind(8, 6, 2, 3, true);
  MCAttrib::GetInstance()->numR2Maps = 1;
  MCAttrib::GetInstance()->numDCEMaps = 1;
  da->makeDCEInputDomainData();
  for (const char *name : {"MoSeries", "R2Series"}) {
    WinDomainInterface *map = MapNamed(name);
    ASSERT_NE(map, nullptr) << name;
    EXPECT_EQ(map->getSliceCount(), 2) << name;
    EXPECT_EQ(map->getDynScanCount(), 3) << name;
    // The 18 input images shrink to 6, as the three echoes of a dynamic yield one value per pixel.
    EXPECT_EQ(map->getAllImageArray()->Count(), 6) << name;
  }
}

class FuncVoiTest : public MCTest {};

TEST_F(FuncVoiTest, IdentityMapAndOutsideTheGrid) {
  struct Case {
    int fw, fh, fz;
    std::vector<int> bounds;
  };
  // Structural x 10..20, y 19..29 (rows flipped), z 14..24 (flipped); the
  // functional slices count from the other end.
  const Case cases[] = {{40, 40, 30, {10, 19, 19, 28, 6, 15}}, {8, 8, 4, {0, 0, 0, 0, 0, 0}}};
  for (const Case &c : cases) {
    auto structural = MakeSeries(40, 40, 30, 1, [](int, int, int, int) { return 0; });
    auto functional = MakeSeries(c.fw, c.fh, c.fz, 3, [](int, int, int, int) { return 0; });
    HostPlugin host(structural.get(), functional.get());
    // Low and high per axis. The structural flips give rows 39 - 20 = 19 to 39 - 10 = 29 and
    // slices 29 - 15 = 14 to 29 - 5 = 24.
    double box[6] = {10, 20, 10, 20, 5, 15};
    host.mc->setTargetVOI(box, false);
    DynamicAnalyzer *da = DynamicAnalyzer::getInstance();
    da->setInterface(functional.get(), false, false);
    da->getFuncVoi();
    int *b = host.mc->getFuncTargetVOI();
    EXPECT_EQ(std::vector<int>(b, b + 6), c.bounds) << c.fw;
    const char *mask = da->getFuncVoiMask();
    ASSERT_NE(mask, nullptr);
    int inside = 0;
    for (int z = 0; z < c.fz; ++z)
      for (int y = 0; y < c.fh; ++y)
        for (int x = 0; x < c.fw; ++x) {
          const bool set = mask[x + c.fw * (y + c.fh * z)] != 0;
          inside += set;
          // Upper bounds are exclusive, so the all-zero bounds of the second case describe an
          // empty box.
          const bool expected = x >= c.bounds[0] && x < c.bounds[1] && y >= c.bounds[2] && y < c.bounds[3] &&
                                z >= c.bounds[4] && z < c.bounds[5];
          ASSERT_EQ(set, expected) << x << " " << y << " " << z;
        }
    EXPECT_EQ(inside, c.fw == 40 ? 9 * 9 * 9 : 0);
    // The analyzer still refers to this round's series, which die at the end of the loop body.
    // Deleting it also gives the next case a fresh instance.
    DynamicAnalyzer::deleteInstance();
  }
}

TEST_F(FuncVoiTest, MissingStructuralDomainIsReported) {
  auto functional = MakeSeries(8, 8, 4, 3, [](int, int, int, int) { return 0; });
  TMCDomain session;
  // Links the functional series alone, leaving getMPRDomain null, which is the condition under
  // test.
  session.setFuncDomain(functional.get());
  // Must exist before getFuncVoi runs in order to collect the message.
  MessageCatcher messages;
  DynamicAnalyzer *da = DynamicAnalyzer::getInstance();
  da->setInterface(functional.get(), false, false);
  da->getFuncVoi();
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"Missing link to structural image domain!"}));
  EXPECT_EQ(da->getFuncVoiMask(), nullptr);
}

} // namespace
