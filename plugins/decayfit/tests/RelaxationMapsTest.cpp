// The parameter images: one scale a map code for the whole analysis, the
// stored values and their limits, the display window and the texts.

#include "plugins/decayfit/tests/RelaxationTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

namespace {

// The fixture owns the volume and each test owns its unit, so the unit is destroyed before the
// images it points to. Calling Blank twice in one test would free the volume under the first unit.
class RelaxationMapsTest : public RelaxationTest {
protected:
  // A unit over a blank volume: nothing is fitted and every record is 0;
  // the tests write the records and take the limits again.
  std::unique_ptr<RelaxationUnit> Blank(int slices = 1) {
    // Three inversion times match the three images per slice made below; the two counts have to be
    // changed together.
    t1().fSeqType = 1;
    t1().fTIFAList = {100, 300, 600};
    domain = std::make_unique<RelaxationDomain>(slices, 3);
    auto unit = std::make_unique<RelaxationUnit>(domain.get(), domain->slices(), &codes, true);
    // Building a unit over a dark volume may report that no voxel can be fitted; clearing the sink
    // keeps that text out of the test's own checks.
    sink.texts.clear();
    return unit;
  }
  nImage *Map(RelaxationUnit &unit, int code, int list = 0) {
    ImageList *maps = unit.CreateOutputMaps(list);
    // The list holds one image per map code, so the code serves directly as its index.
    return maps->getItem(code);
  }
  std::unique_ptr<RelaxationDomain> domain;
};

TEST_F(RelaxationMapsTest, ScaleStoredValuesAndPixelFactor) {
  auto unit = Blank();
  rlxModelParam *r = unit->getRecords();
  r[0].t1 = 5000;
  r[1].t1 = 1234.6f;
  r[0].r1 = 2.5f;
  r[1].r1 = 0.8f;
  // The limits were taken from zero records during construction. Records written afterwards count
  // only once this is called again, and it has to come before CreateOutputMaps.
  unit->setPixelValueLimits();
  ImageList *maps = unit->CreateOutputMaps(0);
  ASSERT_EQ(maps->Count(), 6);
  nImage *t1map = maps->getItem(rmT1), *r1map = maps->getItem(rmR1), *chi = maps->getItem(rmChiSquare);
  // Stored values are spread over 5000 steps. The T1 range 0 to 5000 gives a factor of 1, and
  // 1234.6 is rounded to 1235, not cut.
  EXPECT_FLOAT_EQ(t1map->pixelScale, 1.0f);
  EXPECT_EQ(t1map->pixels[1], 1235);
  EXPECT_FLOAT_EQ(t1map->pixels[1] * t1map->pixelScale, 1235.0f);
  EXPECT_EQ(t1map->imageMax, 5000);
  EXPECT_EQ(t1map->imageMin, 0);
  // The R1 range of 2.5 gives the factor 5000 / 2.5 = 2000, so 0.8 is stored as 1600. pixelScale
  // is the inverse, 1 / 2000 = 0.0005, and turns a stored value back into a rate.
  EXPECT_EQ(r1map->pixels[1], 1600);
  EXPECT_EQ(r1map->pixels[0], 5000);
  EXPECT_FLOAT_EQ(r1map->pixelScale, 0.0005f);
  // A map of zeros: scale 1, window [0, 0].
  EXPECT_FLOAT_EQ(chi->pixelScale, 1.0f);
  EXPECT_EQ(chi->imageMax, 0);
  EXPECT_EQ(chi->imageMin, 0);
  EXPECT_EQ(chi->windowMin, 0);
  EXPECT_EQ(chi->windowMax, 0);
  EXPECT_EQ(chi->windowWidth, 0);
  for (int p = 0; p < chi->pixelCount; ++p)
    ASSERT_EQ(chi->pixels[p], 0);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(maps->getItem(k)->imageNo, k + 1);
    EXPECT_EQ(maps->getItem(k)->width, kSide);
  }
  unit->CleanUpTempParameters();
}

TEST_F(RelaxationMapsTest, LimitsStartAtPlusMinus1000AndStoredValuesClamp) {
  // Every voxel between 1000 and 1100: the minimum stays 1000, the scale is
  // 5000 / 100, and 1100 x 50 clamps to 32767; the mirror case to -32768.
  auto unit = Blank();
  rlxModelParam *r = unit->getRecords();
  for (int i = 0; i < unit->getVoxelCount(); ++i) {
    // The remainder runs from 0 to 100, so voxel 100 holds the largest value, 1100, and voxel 101
    // starts again at 1000. R2 gets the negated values to reach the lower limit of the stored
    // type.
    r[i].m0 = 1000.0f + static_cast<float>(i % 101);
    r[i].r2 = -r[i].m0;
  }
  unit->setPixelValueLimits();
  EXPECT_EQ(unit->getLimitMin(rmM0), 1000.0f);
  EXPECT_EQ(unit->getLimitMax(rmM0), 1100.0f);
  EXPECT_EQ(unit->getLimitMax(rmR2), -1000.0f);
  EXPECT_EQ(unit->getLimitMin(rmR2), -1100.0f);
  nImage *m0 = Map(*unit, rmM0);
  // The factor comes from the range and not from the largest value: 5000 / (1100 - 1000) = 50,
  // whose inverse is 0.02. Values far from zero with a small range therefore exceed 16 bits.
  EXPECT_FLOAT_EQ(m0->pixelScale, 0.02f);
  EXPECT_EQ(m0->pixels[0], 32767); // 1000 x 50
  EXPECT_EQ(m0->pixels[100], 32767);
  nImage *r2 = unit->CreateOutputMaps(0)->getItem(rmR2);
  // -1100 x 50 = -55000 is below the 16-bit range; without the clamp it could wrap to an unrelated
  // value.
  EXPECT_EQ(r2->pixels[100], -32768);
  EXPECT_EQ(r2->imageMin, -32768);
}

TEST_F(RelaxationMapsTest, WindowFromTheHistogramLimit) {
  auto unit = Blank();
  rlxModelParam *r = unit->getRecords();
  for (int i = 0; i < unit->getVoxelCount(); ++i)
    r[i].t2 = InDisc(i) ? 40.0f + static_cast<float>(i % 50) : 0.0f;
  // This voxel also sets the maximum and so the factor, 5000 / 5000 = 1, which leaves the disc's
  // values of 40 to 89 as they are.
  r[5].t2 = 5000; // one bright voxel above the histogram's 98 %
  unit->setPixelValueLimits();
  nImage *t2 = Map(*unit, rmT2);
  short high = 0, low = 0;
  // The expected limit is computed from the stored pixels with the same share of 0.98. The outputs
  // come as high before low; both are shorts, so swapping them would still compile.
  MathUtils::findImgHistLimits(t2->pixels.get(), static_cast<unsigned>(t2->pixelCount), high, low, 0.98f,
                               true);
  EXPECT_LT(high, t2->imageMax);
  EXPECT_EQ(t2->windowMax, high);
  EXPECT_EQ(t2->windowMin, 0);
  EXPECT_EQ(t2->windowWidth, high);
  EXPECT_EQ(t2->defaultWindowWidth, high);
  // The level is the middle of a window that starts at 0, in integer division. Current, default
  // and DICOM parameter values must agree, so each is checked.
  EXPECT_EQ(t2->windowLevel, high / 2);
  EXPECT_EQ(t2->defaultWindowLevel, high / 2);
  EXPECT_EQ(t2->GetImageParameters()->windowWidth, high);
  EXPECT_EQ(t2->GetImageParameters()->windowCenter, high / 2);
}

TEST_F(RelaxationMapsTest, NamesAndDescriptionLines) {
  // tm_year counts from 1900 and tm_mon from 0. A tm_isdst of -1 lets mktime decide on daylight
  // saving, so the local time reads 14:05:09 in the machine's own time zone.
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 28;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  when.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&when);
  // The clock is replaced by a fixed one before the maps are made; otherwise the timestamp line
  // would change with each run.
  RelaxationUnit::Clock() = [stamp] { return stamp; };
  auto unit = Blank();
  ImageList *maps = unit->CreateOutputMaps(0);
  struct Names {
    const char *file, *type, *comment, *series, *units;
  };
  // The rows stand in map code order, since k indexes both this table and the maps. Texts are
  // compared letter by letter, so "T1map" and "R1Map" differ in their capitals on purpose of the
  // check.
  const Names names[6] = {
      {"T1map", "Image Type: T1 relaxation time map", "T1 Map", "T1Map", "Pixel units: msec"},
      {"R1Map", "Image Type: R1 (1/T1) relaxation rate map", "R1 Map", "R1Map", "Pixel units: 1/sec"},
      {"T2map", "Image Type: T2 relaxation time map", "T2 Map", "T2Map", "Pixel units: msec"},
      {"R2Map", "Image Type: R2 (1/T2) relaxation rate map", "R2 Map", "R2Map", "Pixel units: 1/sec"},
      {"ChiSquareMap", "Image Type: Chi^2 (error) map", "ChiSqare Map", "ChiSquareMap",
       "Pixel units: arbitrary"},
      {"MoMap", "Image Type: M0 (rel proton density) map", "M0 Map", "M0Map", "Pixel units: arbitrary"},
  };
  for (int k = 0; k < 6; ++k) {
    nImage *image = maps->getItem(k);
    EXPECT_EQ(image->fileName, names[k].file);
    EXPECT_EQ(image->filePath, domain->image(0, 0)->filePath);
    EXPECT_EQ(image->GetImageParameters()->imageComments.value_or(""), names[k].comment);
    EXPECT_EQ(image->GetImageParameters()->seriesDescription.value_or(""), names[k].series);
    // The count is asserted first, so that a shorter list ends the test before its lines are read
    // by index.
    ASSERT_EQ(image->infoLines->Count(), 5);
    EXPECT_EQ(image->infoLines->Get(0), names[k].type);
    EXPECT_EQ(image->infoLines->Get(1), names[k].units);
    EXPECT_EQ(image->infoLines->Get(2), std::string("Analysis description: ") + names[k].series);
    EXPECT_EQ(image->infoLines->Get(3), "-----------------------");
    EXPECT_EQ(image->infoLines->Get(4), "Analysis timestamp: 14:05:09");
  }
}

TEST_F(RelaxationMapsTest, APerfectT2FitKeepsTheChiSquareMapFinite) {
  // The store step driven with chi-square 0 on one voxel among ordinary ones.
  auto unit = Blank();
  rlxModelParam *r = unit->getRecords();
  // The fits get separate arrays with equal parameters, so the two voxels differ only in their
  // chi-square.
  float a[] = {0, 1000, 20, 0};
  relaxation::StoreT2Fit(r[10], a, 0.0f);
  float b[] = {0, 1000, 20, 0};
  relaxation::StoreT2Fit(r[11], b, 50.0f);
  unit->setPixelValueLimits();
  // The map stores 100 times the natural logarithm, which has no finite value at 0. The limit
  // equals 100 times the logarithm of the smallest normal float, about -87.33654.
  EXPECT_NEAR(unit->getLimitMin(rmChiSquare), -8733.654f, 1e-3f);
  nImage *chi = Map(*unit, rmChiSquare);
  EXPECT_TRUE(std::isfinite(chi->pixelScale));
  EXPECT_GT(chi->pixelScale, 0.0f);
  // The range from -8733.654 to about 391.2 gives one stored step a width of about 1.8, so
  // rounding alone can shift a value by 0.9; the tolerance of 2 allows for that.
  EXPECT_NEAR(chi->pixels[10] * chi->pixelScale, -8733.654f, 2.0f);
  EXPECT_NEAR(chi->pixels[11] * chi->pixelScale, 100 * std::log(50.0f), 2.0f);
}

TEST_F(RelaxationMapsTest, EveryListSharesOneScale) {
  auto unit = Blank(3);
  rlxModelParam *r = unit->getRecords();
  const int n = unit->getPixelsPerImage();
  r[0].t1 = 1000;
  // Records of all slices lie one after another, so 2 * n is the first voxel of the third slice.
  r[2 * n].t1 = 4000;
  unit->setPixelValueLimits();
  nImage *first = unit->CreateOutputMaps(0)->getItem(rmT1);
  const float f0 = first->pixelScale;
  // The factor is 5000 / 4000 = 1.25 over all slices, so 1000 is stored as 1250 although it is the
  // largest value of its own slice. A factor per slice would give 5000 here and make slices
  // incomparable.
  EXPECT_EQ(first->pixels[0], 1250);
  nImage *last = unit->CreateOutputMaps(2)->getItem(rmT1);
  EXPECT_FLOAT_EQ(last->pixelScale, f0);
  EXPECT_EQ(last->pixels[0], 5000);
}

} // namespace
