// The arithmetic unit: output stage, single-series operations, averages,
// two-series operations with the t-test, and pCASL quantification.

#include "mapcalc/ArithmUnit.h"

#include "ArithmTestSupport.h"
#include "mapcalc/detail/ArithmDetail.h"
#include "parameters/ASLAttrib.h"
#include "pixstore/tests/TestSupport.h"
#include "utilities/math/MathUtils.h"

#include <cmath>
#include <ctime>
#include <random>

namespace {

// Drives ArithmUnit with images small enough to compute by hand and compares the maps it leaves in
// GetOutputImages(). The settings are singletons: the fixture resets the arithmetic and general
// ones, then a test writes what it needs before it calls the unit. Results are stored as 16-bit
// integers with a scale, so most value checks go through ValueAt, often with one pixelScale, the
// size of one stored step, as tolerance. Two fixed times stand in for the clock, so that the time
// stamp can be compared as text.
std::time_t AtNineOFive() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // A negative tm_isdst lets mktime work out daylight saving itself. The fields are local time, so
  // the expected text does not depend on the time zone of the machine.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Hour, minute and second all have two digits here, the counterpart to the time above, whose
// single digits need a leading zero.
std::time_t AtHalfPastTwo() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 30;
  t.tm_sec = 59;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// ---- Output stage

TEST_F(ArithmTest, OutputStageMapsTheRangeOntoSclMax) {
  FakeDomain d;
  d.add(MakeImage(2, 2, {10, -10, 5, 0}));
  attrib().imArithmType = 10; // S2 * 1 + 0: the results are the pixels
  ArithmUnit unit(nullptr);
  EXPECT_EQ(unit.GetOutputImages(), nullptr);
  ArithmUnit::setClock(&AtNineOFive);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  // The clock is static and outlives the unit. It is handed back before the first ASSERT, because
  // a failing ASSERT leaves the test at once and later tests would inherit the fixed time.
  ArithmUnit::setClock(nullptr);
  ASSERT_NE(unit.GetOutputImages(), nullptr);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 1);
  nImage *out = unit.GetOutputImages()->First();
  // The results span -10 to 10, a range of 20. Divided by SclMax 5000 this gives the scale 0.004,
  // so 10 is stored as 10 / 0.004 = 2500 and 5 as 1250.
  EXPECT_EQ(out->pixels[0], 2500);
  EXPECT_EQ(out->pixels[1], -2500);
  EXPECT_EQ(out->pixels[2], 1250);
  EXPECT_EQ(out->pixels[3], 0);
  EXPECT_FLOAT_EQ(out->pixelScale, 0.004f);
  EXPECT_EQ(out->imageMax, 2500);
  EXPECT_EQ(out->imageMin, -2500);
  EXPECT_EQ(out->imageNo, 1);
  EXPECT_EQ(out->fileName, "Image Arithmetics: image# 1");
  EXPECT_EQ(out->filePath, "/data/series/img.dcm");
  EXPECT_EQ(*out->parameters->seriesDescription, "Image Arithmetics map");
  EXPECT_EQ(*out->parameters->imageComments, "Image Arithmetics map");
  ASSERT_EQ(out->infoLines->Count(), 4);
  EXPECT_EQ(
      out->infoLines->Lines(),
      (std::vector<std::string>{"Image Arithmetics: image# 1", "---------------------------------",
                                "Time stamp: 09:05:07", "Pixel unit: Linear pixel op (arbitrary units)"}));
  EXPECT_EQ(out->windowMin, 0);

  unit.ClearArray();
  // After clearing, the list is null again, not an empty list, so a caller has to test the pointer
  // before using it.
  EXPECT_EQ(unit.GetOutputImages(), nullptr);
}

// Off, each output image takes the window of its own histogram; on, every
// one takes the window of all of them together.
TEST_F(ArithmTest, CommonDisplayWindowSwitch) {
  FakeDomain d;
  // The two images cover clearly different ranges, 1 to 64 and 100 to 730, so that their separate
  // windows cannot coincide.
  std::vector<int> low(64), high(64);
  for (int j = 0; j < 64; ++j) {
    low[static_cast<size_t>(j)] = 1 + j;
    high[static_cast<size_t>(j)] = 100 + 10 * j;
  }
  d.add(MakeImage(8, 8, low));
  d.add(MakeImage(8, 8, high));
  attrib().imArithmType = 10; // S2 * 1 + 0: the results are the pixels
  for (bool common : {false, true}) {
    SCOPED_TRACE(common);
    attrib().commonDisplayWindow = common;
    ArithmUnit unit(nullptr);
    unit.doIntraSeriesArithmetics(&d.active, &d);
    ASSERT_EQ(unit.GetOutputImages()->Count(), 2);
    const nImage *a = unit.GetOutputImages()->getItem(0), *b = unit.GetOutputImages()->getItem(1);
    // Recomputes the expected limits from the stored pixels of the given images, joined into one
    // buffer, with a fraction of 0.98 and zeros skipped. HistLimits fills the high limit before
    // the low one, and the pair keeps that order; both are short, so a swap would still compile.
    auto limits = [](std::vector<const nImage *> images) {
      std::vector<int16_t> all;
      for (const nImage *im : images)
        all.insert(all.end(), im->pixels.get(), im->pixels.get() + im->pixelCount);
      short high = 0, low = 0;
      mapcalc::detail::HistLimits(all.data(), static_cast<unsigned>(all.size()), high, low, 0.98f, true);
      return std::make_pair(high, low);
    };
    for (const nImage *im : {a, b}) {
      const auto [hi, lo] = common ? limits({a, b}) : limits({im});
      EXPECT_EQ(im->windowMax, hi);
      EXPECT_EQ(im->windowWidth, hi - lo);
      EXPECT_EQ(im->defaultWindowWidth, hi - lo);
      // The level is the lower limit plus half the width in integer division: limits of 3 and 10
      // give 3 + 7 / 2 = 6.
      EXPECT_EQ(im->windowLevel, lo + (hi - lo) / 2);
      EXPECT_EQ(im->parameters->windowCenter, lo + (hi - lo) / 2);
      EXPECT_EQ(im->windowMin, 0);
    }
    // Guards the test itself: if the widths were equal with the switch off, the loop above could
    // not tell the two modes apart.
    EXPECT_EQ(a->windowWidth == b->windowWidth, common);
  }
}

TEST_F(ArithmTest, TimeStampKeepsTwoDigitsWithoutPadding) {
  FakeDomain d;
  d.add(MakeImage(1, 1, {3}));
  ArithmUnit unit(nullptr);
  ArithmUnit::setClock(&AtHalfPastTwo);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  ArithmUnit::setClock(nullptr);
  EXPECT_EQ(unit.GetOutputImages()->First()->infoLines->Lines()[2], "Time stamp: 14:30:59");
}

TEST_F(ArithmTest, ZeroResultsGiveZeroImagesOfPixelScaleOne) {
  FakeDomain d;
  d.add(MakeImage(2, 2, {7, 8, 9, 10}));
  d.add(MakeImage(2, 2, {7, 8, 9, 10}));
  attrib().SourceCurrentIndex = 0; // subtract image 0 from itself and its twin
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    nImage *out = unit.GetOutputImages()->getItem(i);
    // A range of 0 divided by SclMax would give the scale 0, which no stored value could be read
    // back with; the expected scale is 1.
    EXPECT_FLOAT_EQ(out->pixelScale, 1.0f);
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(out->pixels[j], 0);
  }
  // imageNo counts from 1 while getItem counts from 0.
  EXPECT_EQ(unit.GetOutputImages()->getItem(1)->imageNo, 2);
}

TEST_F(ArithmTest, ResultsFarFromZeroStayWithinSixteenBits) {
  FakeDomain d;
  // The spread is only 1 but lies 1000 away from zero. Scaling by the spread alone gives 1 / 5000
  // = 0.0002, and 1001 / 0.0002 does not fit into an int16_t.
  d.add(MakeImage(2, 1, {1000, 1001}));
  attrib().imArithmType = 10;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  nImage *out = unit.GetOutputImages()->First();
  // A scale of 5000 would store 5 005 000; the stage keeps the values readable.
  EXPECT_LE(out->pixels[1], 32767);
  // A value that overflowed and wrapped round could pass the upper bound as a negative number;
  // this check catches it.
  EXPECT_GT(out->pixels[1], 0);
  EXPECT_NEAR(ValueAt(out, 0), 1000.0f, out->pixelScale);
  EXPECT_NEAR(ValueAt(out, 1), 1001.0f, out->pixelScale);
}

TEST_F(ArithmTest, TwoSeriesUnitLinesAndTheirAbsence) {
  struct Case {
    int code;
    const char *line; // null: no fourth line
  } cases[] = {{0, "Series Arithmetic op: difference (arbitrary units)"},
               {7, "Inter-series Arithmetic op: S3=f1*S1 + f2*S2 (arbitrary units)"},
               {5, nullptr},
               {6, nullptr},
               {8, nullptr}};
  for (const Case &c : cases) {
    FakeDomain s1, s2;
    // Two images per series give the t-test codes 5 and 6 two samples per pixel.
    s1.add(MakeImage(2, 1, {10, 20}));
    s1.add(MakeImage(2, 1, {12, 21}));
    s2.add(MakeImage(2, 1, {15, 24}));
    s2.add(MakeImage(2, 1, {19, 29}));
    attrib().dd_imArithmType = c.code;
    ArithmUnit unit(nullptr);
    unit.doInterSeriesArithmetics(&s1, &s2, &s1);
    const auto lines = unit.GetOutputImages()->First()->infoLines->Lines();
    if (c.line) {
      // ASSERT, not EXPECT: lines[3] is read next and must exist.
      ASSERT_EQ(lines.size(), 4u) << c.code;
      EXPECT_EQ(lines[3], c.line);
    } else {
      EXPECT_EQ(lines.size(), 3u) << c.code;
    }
  }
}

// ---- Single-series operations

TEST_F(ArithmTest, SingleSeriesCodesMatchTheirFormulas) {
  // Reference image 0 (imSource 0, SourceCurrentIndex 0); S2 runs over all three.
  const std::vector<int> v0 = {50, 100, 0, 200}, v1 = {60, 80, 30, 250}, v2 = {25, 150, 10, 400};
  // The factor for code 5 is 1 / te = 25. With S1 = 100 and S2 = 80 the expected value is ln(1.25)
  // * 25, about 5.58.
  const float te = 40.0f / 1000.0f;
  struct Case {
    int code;
    float (*f)(float s1, float s2, float k);
  } cases[] = {
      {0, [](float s1, float s2, float) { return s2 - s1; }},
      {1, [](float s1, float s2, float) { return s1 == 0 ? 0.0f : s2 / s1; }},
      {2, [](float s1, float s2, float) { return s1 == 0 ? 0.0f : (s2 - s1) * 100 / s1; }},
      {4, [](float s1, float s2, float) { return s1 * s2; }},
      {5, [](float s1, float s2,
             float k) { return s2 == 0 ? 0.0f : (s1 / s2 > 0 ? std::log(s1 / s2) * k : s1 / s2); }},
      {10, [](float, float s2, float) { return s2 * 2.0f - 3.0f; }},
  };
  for (const Case &c : cases) {
    FakeDomain d;
    d.add(MakeImage(2, 2, v0));
    d.add(MakeImage(2, 2, v1));
    // The scale of 0.5 makes the physical values 12.5, 75, 5 and 200. An operation that worked on
    // stored values instead of physical ones would fail on this image.
    d.add(MakeImage(2, 2, v2, 0.5f));
    // SetUp runs once per test, not per case, so the settings are reset here before the code of
    // this case is set.
    attrib() = ArithmAttrib();
    attrib().imArithmType = c.code;
    attrib().SourceCurrentIndex = 0;
    attrib().linFactor = 2.0f;
    attrib().linOffset = -3.0f;
    ArithmUnit unit(nullptr);
    unit.doIntraSeriesArithmetics(&d.active, &d);
    ASSERT_EQ(unit.GetOutputImages()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
      nImage *out = unit.GetOutputImages()->getItem(i);
      nImage *in = d.active.getItem(i);
      for (int j = 0; j < 4; ++j) {
        // Image 0 has the scale 1, so its listed values are already physical ones; S2 has to be
        // multiplied by its scale.
        const float s1 = static_cast<float>(v0[j]);
        const float s2 = in->pixels[j] * in->pixelScale;
        EXPECT_NEAR(ValueAt(out, j), c.f(s1, s2, 1.0f / te), out->pixelScale)
            << "code " << c.code << " image " << i << " pixel " << j;
      }
    }
  }
}

TEST_F(ArithmTest, RatioWithAZeroReferenceGivesZeroThatCounts) {
  FakeDomain d;
  d.add(MakeImage(2, 1, {0, 10}));
  d.add(MakeImage(2, 1, {5, 40}));
  // Pixel 0 would be 5 / 0 and must come out as 0; pixel 1 is 40 / 10 = 4.
  attrib().imArithmType = 1;
  attrib().SourceCurrentIndex = 0;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  nImage *out = unit.GetOutputImages()->getItem(1);
  EXPECT_EQ(out->pixels[0], 0);
  EXPECT_NEAR(ValueAt(out, 1), 4.0f, out->pixelScale);
  // The range ran from 0 (the counted zero) to 4.
  EXPECT_FLOAT_EQ(out->pixelScale, 4.0f / 5000.0f);
}

// Image 0 is the reference (100 everywhere), image 1 holds S2.
float RelaxationResult(int code, int s2, bool perPixelT1, int t1) {
  FakeDomain d;
  d.add(MakeImage(1, 1, {100}));
  nImage *second = d.add(MakeImage(1, 1, {s2}));
  (void)second;
  nImage *first = d.active.First();
  if (perPixelT1) {
    // The T1 of a pixel is passed as an overlay plane on the first image, with one value per
    // pixel. The plane takes ownership of the array, and the image of the list.
    first->overlays = std::make_unique<OverlayList>();
    auto plane = std::make_unique<OverlayStruct>(first);
    plane->values.reset(new int16_t[1]{static_cast<int16_t>(t1)});
    first->overlays->push_back(std::move(plane));
  }
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  // Starts from the defaults on each call, so repeated calls within one test do not affect one
  // another. Settings the caller made before the call are lost.
  a = ArithmAttrib();
  a.imArithmType = code;
  a.SourceCurrentIndex = 0;
  a.useConstantT1 = !perPixelT1;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  // Image 1 is read, because image 0 is the reference set against itself. The value is returned by
  // copy, as the unit and the domain end with this function.
  return ValueAt(unit.GetOutputImages()->getItem(1), 0);
}

TEST_F(ArithmTest, RelaxationConversionsTakeOrReplaceThePixelT1) {
  // TR 100 ms, flip angle 10, TD 50 ms, T1 baseline 1000 ms (the defaults).
  const float spgr = RelaxationResult(6, 105, false, 0);
  const float sr = RelaxationResult(7, 200, false, 0);
  EXPECT_NEAR(spgr, 0.566f, 0.01f);
  // The numbers behind 1.05: for T1 1000 ms and TD 50 ms the recovered part is 1 - exp(-0.05) =
  // 0.0488. The signal doubles from 100 to 200, so z = 0.0975 and the rate is -ln(1 - z) / 0.05 s
  // = 2.05 1/s. Taking off the baseline rate of 1 1/s leaves 1.05.
  EXPECT_NEAR(sr, 1.05f, 0.01f);
  struct Case {
    int code, s2, t1;
    // True when the pixel's T1 is expected to give way to the baseline. For code 6 this holds at
    // 40 but not at 60; for code 7 it still holds at 80.
    bool replaced;
  } cases[] = {{6, 105, 40, true}, {6, 105, 60, false}, {7, 200, 80, true}, {7, 200, 60, true}};
  for (const Case &c : cases) {
    // The result with the constant T1 is the yardstick: a replaced T1 must reproduce it to 0.001,
    // one that is used must move the result by more than 0.1.
    const float constant = c.code == 6 ? spgr : sr;
    const float v = RelaxationResult(c.code, c.s2, true, c.t1);
    if (c.replaced)
      EXPECT_NEAR(v, constant, 1e-3f) << c.code << " " << c.t1;
    else
      EXPECT_GT(std::fabs(v - constant), 0.1f) << c.code << " " << c.t1;
  }
}

TEST_F(ArithmTest, RelaxationResultsOutsideTheirRangeLeaveThePixelZero) {
  // A signal of 10 times the reference is no valid saturation recovery (z >= 1)
  // and far beyond 100 1/s for the spoiled gradient echo.
  EXPECT_EQ(RelaxationResult(6, 1000, false, 0), 0.0f);
  // The ratio here is 300, so z = 300 * 0.0488 = 14.6. 1 - z is negative and has no logarithm; the
  // pixel must stay 0.
  EXPECT_EQ(RelaxationResult(7, 30000, false, 0), 0.0f);
}

TEST_F(ArithmTest, MeanOfRoisWithoutAShownRegionFailsBeforeAnyOutput) {
  FakeDomain d;
  d.add(MakeImage(2, 1, {1, 2}));
  d.add(MakeImage(2, 1, {3, 4}));
  // Source 4 takes the mean over the shown regions, and these images have none.
  attrib().imSource = 4;
  ArithmUnit unit(nullptr);
  EXPECT_EQ(Message([&] { unit.doIntraSeriesArithmetics(&d.active, &d); }),
            "Zero Mean ROI value. Arithmetic operation cannot be performed");
  // The failure has to come before the output list is created and the progress bar started, so the
  // caller is left with nothing half done.
  EXPECT_EQ(unit.GetOutputImages(), nullptr);
  EXPECT_EQ(d.progressStarts, 0);
}

TEST_F(ArithmTest, OverlayReferenceNeedsOverlays) {
  FakeDomain d;
  d.add(MakeImage(2, 1, {1, 2}));
  // Source 5 takes the reference from an overlay; the image has none, so the operation must throw
  // instead of falling back.
  attrib().imSource = 5;
  ArithmUnit unit(nullptr);
  EXPECT_EQ(Message([&] { unit.doIntraSeriesArithmetics(&d.active, &d); }),
            "Overlay selected as reference but no image overlay found");
}

TEST_F(ArithmTest, RoiReferencesPerImageAndOverAll) {
  FakeDomain d;
  for (int i = 0; i < 3; ++i) {
    nImage *img = d.add(MakeImage(2, 1, {40, 80}));
    img->currentRoi = std::make_unique<RoiBufferItem>();
    // The region means are 10, 20 and 30. They are set directly, independent of the pixel values.
    img->currentRoi->stats[0] = 10.0f * (i + 1);
    img->currentRoi->present = i != 1; // the middle region is hidden
  }
  attrib().imArithmType = 1;
  attrib().imSource = 2;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  // With source 2 each image is divided by the mean of its own region: 80 / 10 = 8 here and 80 /
  // 30 for the last. The image with the hidden region has no reference and stays 0.
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(0), 1), 8.0f, 0.01f);
  EXPECT_EQ(unit.GetOutputImages()->getItem(1)->pixels[0], 0);
  EXPECT_EQ(unit.GetOutputImages()->getItem(1)->pixels[1], 0);
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(2), 1), 80.0f / 30.0f, 0.01f);
  EXPECT_EQ(d.progressSteps, 2 + 3); // the hidden region's image does not step; the output stage steps 3

  attrib().imSource = 4; // the mean of the shown means: 20
  // The images still come from d; d2 merely receives the progress calls.
  FakeDomain d2;
  unit.doIntraSeriesArithmetics(&d.active, &d2);
  // The hidden region is left out of the mean, (10 + 30) / 2 = 20, yet its image is computed like
  // the others: 40 / 20 = 2.
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(1), 0), 2.0f, 0.01f);
}

TEST_F(ArithmTest, RangeBeyondTheListFallsBackToTheFirstImage) {
  FakeDomain d;
  for (int i = 0; i < 10; ++i)
    d.add(MakeImage(1, 1, {10 * (i + 1)}));
  attrib().imSource = 1;
  GeneralAttrib::GetInstance()->preBolusMin = 3;
  // The list ends at index 9, so a range from 3 to 12 runs past it. The unit shows one message and
  // goes on with the first image as reference.
  GeneralAttrib::GetInstance()->preBolusMax = 12;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "Source image range is larger than number of images.\nSource range set to one");
  EXPECT_EQ(unit.GetOutputImages()->getItem(0)->pixels[0], 0);
  // The images hold 10 to 100, so the last one less the first gives 100 - 10 = 90.
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(9), 0), 90.0f, 0.05f);
}

TEST_F(ArithmTest, AverageReferenceOverTheBaselineRange) {
  FakeDomain d;
  for (int v : {10, 20, 30, 100})
    d.add(MakeImage(1, 1, {v}));
  attrib().imSource = 1;
  GeneralAttrib::GetInstance()->preBolusMin = 0;
  // Both ends of the range count: images 0 to 2 average 20, and 100 - 20 = 80. Leaving out image 2
  // would give 15 and a result of 85.
  GeneralAttrib::GetInstance()->preBolusMax = 2;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(3), 0), 80.0f, 0.05f);
  EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ArithmTest, NoiseGateFollowsTheFirstImage) {
  FakeDomain d;
  d.add(MakeImage(2, 1, {5, 50}));
  d.add(MakeImage(2, 1, {900, 70}));
  attrib().SourceCurrentIndex = 0;
  attrib().ShowNoiseLevel = true;
  // Pixel 0 holds 5 in the first image, below the level of 10, and is dropped from the second
  // image too, although it holds 900 there. Pixel 1 passes and gives 70 - 50 = 20.
  attrib().NoiseLevel = 10;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  nImage *out = unit.GetOutputImages()->getItem(1);
  EXPECT_EQ(out->pixels[0], 0);
  EXPECT_NEAR(ValueAt(out, 1), 20.0f, out->pixelScale);
  EXPECT_LE(out->imageMin, 0);
}

TEST_F(ArithmTest, CodesOfOtherOperationsGiveZeroImages) {
  // These codes have no formula in this call; 11, for one, belongs to doGEpCASLquant. Output
  // images are still made, filled with zeros.
  for (int code : {3, 8, 9, 11}) {
    FakeDomain d;
    d.add(MakeImage(2, 1, {5, 50}));
    attrib().imArithmType = code;
    ArithmUnit unit(nullptr);
    unit.doIntraSeriesArithmetics(&d.active, &d);
    EXPECT_EQ(unit.GetOutputImages()->First()->pixels[1], 0) << code;
  }
}

// ---- Averages and variance

TEST_F(ArithmTest, BlockAverageKeepsTheOffsetAndAveragesBlocks) {
  FakeDomain d;
  for (int i = 1; i <= 10; ++i)
    d.add(MakeImage(1, 1, {i * 10}));
  d.dynScans = 10;
  attrib().blockSize = 3;
  // The offset of 1 passes the first image through unaveraged. The other nine form three blocks,
  // such as (20 + 30 + 40) / 3 = 30, which makes four outputs.
  attrib().blockOffset = 1;
  ArithmUnit unit(nullptr);
  unit.doBlockAverage(&d.active, &d);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 4);
  const float expected[] = {10, 30, 60, 90};
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(k), 0), expected[k], 0.05f) << k;

  attrib().blockSize = 4;
  attrib().blockOffset = 0;
  // The same unit is used again: its output list is replaced, not extended, so the count is 2 and
  // not 6. The second block is the mean of 50 to 80, which is 65.
  unit.doBlockAverage(&d.active, &d);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 2); // images 9 and 10 are dropped
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(1), 0), 65.0f, 0.05f);
}

TEST_F(ArithmTest, BlockAverageWeights) {
  ArithmUnit unit(nullptr);
  // getWfact writes into the caller's buffer, which needs room for as many floats as the first
  // argument says.
  float w[4];
  attrib().averageWeight = 3;
  unit.getWfact(4, w);
  // The weights stand 1 : 2 : 3 : 2 over their sum of 8, so in this mode they add up to 1.
  EXPECT_FLOAT_EQ(w[0], 0.125f);
  EXPECT_FLOAT_EQ(w[1], 0.25f);
  EXPECT_FLOAT_EQ(w[2], 0.375f);
  EXPECT_FLOAT_EQ(w[3], 0.25f);

  // Weights 1/3, 2/3, 1/3 are not normalised: a constant v gives 4v/3.
  FakeDomain d;
  for (int i = 0; i < 3; ++i)
    d.add(MakeImage(2, 1, {300, 600}));
  d.dynScans = 3;
  attrib().averageWeight = 2;
  attrib().blockSize = 3;
  unit.doBlockAverage(&d.active, &d);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 1);
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->First(), 0), 400.0f, 0.1f);
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->First(), 1), 800.0f, 0.1f);
}

TEST_F(ArithmTest, BlockAveragedSlicesBecomeThickSlices) {
  FakeDomain d;
  for (int i = 0; i < 20; ++i) {
    nImage *img = d.add(MakeImage(1, 1, {100}));
    img->parameters->sliceThickness = 2.0f;
    img->parameters->spacingBetweenSlices = 2.0f;
    img->parameters->sliceSpacing = 2.0f;
    // The position is text with backslashes between the coordinates; the third one runs from 0 to
    // 38 in steps of 2.
    img->parameters->imagePositionText = "0\\0\\" + std::to_string(2 * i);
  }
  d.slices = 20;
  // With a single dynamic scan the blocks run over the slices, so the geometry has to follow the
  // averaging.
  d.dynScans = 1;
  attrib().blockSize = 4;
  ArithmUnit unit(nullptr);
  unit.doBlockAverage(&d.active, &d);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 5);
  for (int k = 0; k < 5; ++k) {
    const ImagePar &p = *unit.GetOutputImages()->getItem(k)->parameters;
    EXPECT_FLOAT_EQ(p.sliceThickness, 8.0f);
    EXPECT_FLOAT_EQ(p.spacingBetweenSlices, 8.0f);
    // A thick slice takes the position of the first slice in its block, not of its centre: block 1
    // starts at slice 4, which lies at 8.
    EXPECT_EQ(*p.imagePositionText, "0\\0\\" + std::to_string(8 * k));
  }
}

TEST_F(ArithmTest, WholeListAverageWithOverlays) {
  FakeDomain d;
  for (int v : {100, 100, 100}) {
    nImage *img = d.add(MakeImage(2, 1, {v, v}));
    img->overlays = std::make_unique<OverlayList>();
    auto plane = std::make_unique<OverlayStruct>(img);
    plane->values.reset(new int16_t[2]{10, 20});
    img->overlays->push_back(std::move(plane));
  }
  ArithmUnit unit(nullptr);
  unit.doImAverage(&d.active);
  nImage *out = unit.GetOutputImages()->First();
  EXPECT_EQ(out->fileName, "Averaged Image");
  EXPECT_EQ(*out->parameters->seriesDescription, "Averaged image");
  EXPECT_FLOAT_EQ(out->pixelScale, 1.0f); // a uniform value keeps scale 1
  EXPECT_EQ(out->pixels[0], 100);
  ASSERT_TRUE(out->overlays);
  ASSERT_EQ(out->overlays->size(), 1u);
  // The overlay planes are averaged along with the pixels, and the smallest and largest value of
  // the new plane are set to match.
  EXPECT_EQ((*out->overlays)[0]->values[1], 20);
  EXPECT_EQ((*out->overlays)[0]->maxValue, 20);
  EXPECT_EQ((*out->overlays)[0]->minValue, 10);
}

TEST_F(ArithmTest, VarianceAndTemporalSnr) {
  FakeDomain one;
  one.add(MakeImage(2, 1, {40, 90}));
  ArithmUnit unit(nullptr);
  // A single image has no spread to estimate, since n - 1 is 0; the map must be zero rather than
  // the result of a division by zero.
  unit.GetVarianceMap(&one.active, false);
  EXPECT_EQ(unit.GetOutputImages()->First()->pixels[0], 0);
  EXPECT_EQ(unit.GetOutputImages()->First()->pixels[1], 0);
  EXPECT_EQ(unit.GetOutputImages()->First()->fileName, "Variance Image");

  FakeDomain d; // pixel 0: 2, 4, 6 (variance 4, tSNR 2); pixel 1 constant
  for (int v : {2, 4, 6})
    d.add(MakeImage(2, 1, {v, 50}));
  unit.GetVarianceMap(&d.active, false);
  // The variance divides by n - 1: the deviations from the mean 4 are -2, 0 and 2, so 8 / 2 = 4.
  // The temporal SNR is the mean over the standard deviation, 4 / 2 = 2.
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->First(), 0), 4.0f, 1e-3f);
  EXPECT_EQ(unit.GetOutputImages()->First()->pixels[1], 0);
  unit.GetVarianceMap(&d.active, true);
  EXPECT_EQ(unit.GetOutputImages()->First()->fileName, "temporal SNR");
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->First(), 0), 2.0f, 1e-3f);
  // A constant pixel has the standard deviation 0; its SNR is stored as 0, not as infinity.
  EXPECT_EQ(unit.GetOutputImages()->First()->pixels[1], 0);
}

// ---- Two series

TEST_F(ArithmTest, PairwiseOperationsUseTheShorterSeries) {
  FakeDomain s1, s2;
  for (int i = 0; i < 20; ++i)
    s1.add(MakeImage(2, 1, {10, 0}));
  for (int i = 0; i < 15; ++i)
    s2.add(MakeImage(2, 1, {25, 5}));
  struct Case {
    int code;
    // Expected values for S1 = 10, S2 = 25 in pixel 0 and S1 = 0, S2 = 5 in pixel 1. Codes 1 to 3
    // divide by S1 and give 0 where it is 0; code 4 is the mean, (10 + 25) / 2 = 17.5. Code 7 uses
    // the default factors 1 and -1, so 10 - 25 = -15.
    float p0, p1;
  } cases[] = {{0, 15, 5}, {1, 250, 0}, {2, 2.5f, 0}, {3, 150, 0}, {4, 17.5f, 2.5f}, {7, -15, -5}};
  for (const Case &c : cases) {
    attrib().dd_imArithmType = c.code;
    ArithmUnit unit(nullptr);
    unit.doInterSeriesArithmetics(&s1, &s2, &s1);
    ASSERT_EQ(unit.GetOutputImages()->Count(), 15) << c.code;
    // The last of the 15 outputs, the furthest pair that both series still have.
    nImage *out = unit.GetOutputImages()->getItem(14);
    EXPECT_NEAR(ValueAt(out, 0), c.p0, out->pixelScale) << c.code;
    EXPECT_NEAR(ValueAt(out, 1), c.p1, out->pixelScale) << c.code;
  }
}

// A series of `count` images of w x 1 pixels; pixel j of image k is values[j][k].
void FillSeries(FakeDomain &d, const std::vector<std::vector<int>> &values) {
  const int w = static_cast<int>(values.size());
  // The first row sets the number of images, so there must be at least one row and none may be
  // shorter than the first.
  const int count = static_cast<int>(values[0].size());
  for (int k = 0; k < count; ++k) {
    std::vector<int> row;
    for (int j = 0; j < w; ++j)
      row.push_back(values[j][k]);
    d.add(MakeImage(w, 1, row));
  }
  // All images count as time points of one slice, which is why the t-test yields a single map.
  d.dynScans = count;
}

TEST_F(ArithmTest, TTestMatchesTheReferenceStatistics) {
  // Reference values of scipy.stats.ttest_rel(b, a) and ttest_ind(b, a).
  const std::vector<int> a = {100, 102, 98, 105, 101, 99}, b = {104, 103, 101, 110, 104, 100};
  struct Case {
    bool paired;
    double t, p;
  } cases[] = {{true, 4.332001127219818, 0.0074852037366684694},
               {false, 1.6164838048990537, 0.1370618383212224}};
  for (const Case &c : cases) {
    FakeDomain s1, s2;
    FillSeries(s1, {a, b}); // pixel 1 swaps the series: t of the other sign
    FillSeries(s2, {b, a});
    attrib().pairedTTest = c.paired;
    attrib().oneSidedTTest = false;
    attrib().dd_imArithmType = 5;
    ArithmUnit unit(nullptr);
    unit.doInterSeriesArithmetics(&s1, &s2, &s1);
    ASSERT_EQ(unit.GetOutputImages()->Count(), 1);
    nImage *out = unit.GetOutputImages()->First();
    EXPECT_NEAR(ValueAt(out, 0), c.t, out->pixelScale) << c.paired;
    EXPECT_NEAR(ValueAt(out, 1), -c.t, out->pixelScale) << c.paired;

    // The mask marks a pixel when the cutoff is above its p.
    attrib().dd_imArithmType = 6;
    // The mask does not reveal p, so it is bracketed: a cutoff 1 % above p must mark the pixel,
    // one 1 % below must not.
    for (double f : {1.01, 0.99}) {
      attrib().pValueCutoff = static_cast<float>(c.p * f);
      unit.doInterSeriesArithmetics(&s1, &s2, &s1);
      EXPECT_EQ(unit.GetOutputImages()->First()->pixels[0] != 0, f > 1) << c.paired << " " << f;
    }
    // One-sided: S2 > S1 halves p; the other direction is never significant.
    attrib().oneSidedTTest = true;
    // The one-sided p is half of c.p, so 0.51 of it lies just above. Pixel 1 has the series
    // swapped and a negative t, so it stays unmarked at the same cutoff.
    attrib().pValueCutoff = static_cast<float>(c.p * 0.51);
    unit.doInterSeriesArithmetics(&s1, &s2, &s1);
    EXPECT_NE(unit.GetOutputImages()->First()->pixels[0], 0) << c.paired;
    EXPECT_EQ(unit.GetOutputImages()->First()->pixels[1], 0) << c.paired;
  }
}

TEST_F(ArithmTest, TTestUsesTheScansToIncludeOnly) {
  // The first 5 points differ clearly; the rest cancel the difference.
  std::vector<int> a(20, 100), b(20, 100);
  for (int k = 0; k < 5; ++k)
    b[k] = 110 + k % 2;
  for (int k = 5; k < 20; ++k)
    b[k] = k % 2 ? 80 : 120;
  FakeDomain s1, s2;
  FillSeries(s1, {a, std::vector<int>(20, 0), b});
  FillSeries(s2, {b, std::vector<int>(20, 7), a});
  attrib().dd_imArithmType = 5;
  // Over all 20 points the mean difference would be 1.6 and t about 0.39, so including later scans
  // could not go unnoticed.
  attrib().dynScansToInclude = 5;
  ArithmUnit unit(nullptr);
  unit.doInterSeriesArithmetics(&s1, &s2, &s1);
  nImage *out = unit.GetOutputImages()->First();
  // Paired differences 10, 11, 10, 11, 10: mean 10.4, sd 0.5477, t = 42.46.
  EXPECT_NEAR(ValueAt(out, 0), 42.46f, 0.05f);
  EXPECT_EQ(out->pixels[1], 0); // all of S1 is 0: skipped
}

TEST_F(ArithmTest, BonferroniDividesByTheTestedPixels) {
  // 100 x 100 pixels, 10000 tested; one-sided p of 0.0000294 passes 0.05 but not 0.000005.
  const int w = 100;
  std::vector<int> a = {100, 102, 98, 105, 101, 99}, b = {104, 106, 101, 109, 104, 104};
  FakeDomain s1, s2;
  for (int k = 0; k < 6; ++k) {
    // MakeImage repeats a short value list, so one value fills all 10000 pixels. They all give the
    // same p, and pixel 123 stands for any of them.
    s1.add(MakeImage(w, w, {a[k]}));
    s2.add(MakeImage(w, w, {b[k]}));
  }
  s1.dynScans = s2.dynScans = 6;
  attrib().dd_imArithmType = 6;
  ArithmUnit unit(nullptr);
  unit.doInterSeriesArithmetics(&s1, &s2, &s1);
  EXPECT_NE(unit.GetOutputImages()->First()->pixels[123], 0);
  attrib().bonferroniCorrection = true;
  unit.doInterSeriesArithmetics(&s1, &s2, &s1);
  EXPECT_EQ(unit.GetOutputImages()->First()->pixels[123], 0);
}

// ---- pCASL

TEST_F(ArithmTest, PcaslFlowWithTheDefaultParameters) {
  *ASLAttrib::GetInstance() = ASLAttrib();
  // This test also relies on ASLAttrib, which the fixture does not reset; it is therefore set to
  // its defaults before and after.
  FakeDomain d;
  d.slices = 2;
  d.add(MakeImage(2, 1, {10, 20}));
  d.add(MakeImage(2, 1, {10, 5}));
  // The list holds one image per slice of the signal, then one per slice of M0. With two slices,
  // images 2 and 3 are the M0 of images 0 and 1, and four inputs give two maps.
  d.add(MakeImage(2, 1, {1000, 0}));
  d.add(MakeImage(2, 1, {1000, 1000}));
  attrib().imArithmType = 11;
  ArithmUnit unit(nullptr);
  unit.doGEpCASLquant(&d);
  ASSERT_EQ(unit.GetOutputImages()->Count(), 2);
  nImage *first = unit.GetOutputImages()->getItem(0);
  EXPECT_NEAR(ValueAt(first, 0), 3.447f, first->pixelScale);
  EXPECT_EQ(first->pixels[1], 0); // M0 of 0
  EXPECT_EQ(first->infoLines->Lines()[3], "Pixel unit: mL/100g/minute");

  // The flow is inversely proportional to GENEX, so doubling it halves the result.
  ASLAttrib::GetInstance()->GENEX = 2;
  unit.doGEpCASLquant(&d);
  EXPECT_NEAR(ValueAt(unit.GetOutputImages()->getItem(0), 0), 3.447f / 2, 0.002f);
  *ASLAttrib::GetInstance() = ASLAttrib();
}

} // namespace

namespace {

// ---- Display limits by selection

TEST(ArithmHistLimitsTest, SameLimitsAsTheSortedQuantiles) {
  // A fixed seed makes the generator yield the same images on each run, so a failing round can be
  // repeated.
  std::mt19937 gen(7);
  for (int round = 0; round < 40; ++round) {
    const unsigned n = 1 + gen() % 300;
    std::vector<int16_t> img(n);
    // Every third round draws from a narrow range, which gives many equal values and zeros, the
    // hard cases for selecting quantiles. Odd rounds lie evenly around zero, even ones mostly
    // above it.
    const int spread = round % 3 == 0 ? 5 : 3000;
    for (int16_t &v : img)
      v = static_cast<int16_t>(static_cast<int>(gen() % (2 * spread + 1)) -
                               (round % 2 ? spread : spread / 4));
    for (float frac : {0.95f, 0.98f, 0.5f})
      for (bool skip : {true, false}) {
        short h1 = 0, l1 = 0, h2 = 0, l2 = 0;
        // The reference function takes a writable buffer, so it works on a copy; HistLimits must
        // see the pixels in their original order.
        std::vector<int16_t> copy = img;
        MathUtils::findImgHistLimits(copy.data(), n, h1, l1, frac, skip);
        mapcalc::detail::HistLimits(img.data(), n, h2, l2, frac, skip);
        EXPECT_EQ(h1, h2) << round << " " << frac << " " << skip;
        EXPECT_EQ(l1, l2) << round << " " << frac << " " << skip;
      }
  }
}

TEST_F(ArithmTest, OutlierCapIsStoredAndWrittenBack) {
  std::vector<int> values;
  for (int i = 1; i <= 99; ++i)
    values.push_back(i);
  values.push_back(20000); // a spike
  FakeDomain d;
  d.add(MakeImage(100, 1, values));
  attrib().imArithmType = 10;
  // Uncapped, the spike would set the range: about 20000 / 5000 = 4 per stored step, too coarse to
  // tell the values 1 to 99 apart.
  attrib().removeOutliers = true;
  ArithmUnit unit(nullptr);
  unit.doIntraSeriesArithmetics(&d.active, &d);
  nImage *out = unit.GetOutputImages()->First();
  // The spike takes the largest value the cap left, not its own.
  EXPECT_EQ(out->pixels[99], out->imageMax);
  EXPECT_LT(ValueAt(out, 99), 101.0f);
  EXPECT_NEAR(ValueAt(out, 50), 51.0f, out->pixelScale);
}

} // namespace
