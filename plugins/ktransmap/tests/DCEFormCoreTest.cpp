// The DCE window's rules without widgets: ranges, baseline detection, curves,
// input functions and their texts, acquisition values, processing checks.

#include "plugins/ktransmap/DCEFormCore.h"
#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/ImagePar.h"
#include "plugins/ktransmap/PopulationAIF.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// n images of w x h pixels from f(image, pixel).
class Series {
public:
  // `images` owns the images and `list` holds plain pointers to them. Each pointer is added before
  // the move, which empties `im` but leaves the image where it is, so the list is good for as long
  // as the Series lives. Pixel p of image i is f(i, p), cut to 16 bits.
  Series(int n, int w, int h, const std::function<int(int, int)> &f, ImageFileType type = FT_NIFTI) {
    for (int i = 0; i < n; ++i) {
      auto im = std::make_unique<nImage>(nullptr, "im" + std::to_string(i));
      im->width = w;
      im->height = h;
      im->pixelCount = w * h;
      im->Allocate();
      im->GetImageParameters()->fileType = type;
      im->GetImageParameters()->modality = MOD_MR;
      for (int p = 0; p < w * h; ++p)
        im->pixels[p] = static_cast<int16_t>(f(i, p));
      list.Add(im.get());
      images.push_back(std::move(im));
    }
  }
  ImagePar &par(int i) { return *images[static_cast<size_t>(i)]->GetImageParameters(); }
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
};

// Each test gets a fresh core. The messages it raises end up in sink.texts, so warnings are
// checked by counting and comparing those texts, and cases that count from zero clear them first.
// Of the numbered curves in core.series, 2 is the region curve, 3 the AIF and 5 the model fit.
class FormCore : public DCETest {
protected:
  // Uniform times 0, 1, ... for n images.
  void Times(int n, float step = 1.0f) {
    core.fNumImages = n;
    core.fTempResolution = step;
    core.SetUniformTimes();
  }
  void Curve(int s, const std::vector<float> &y) {
    core.series[s].clear();
    for (size_t i = 0; i < y.size(); ++i) {
      core.series[s].x.push_back(static_cast<float>(i));
      core.series[s].y.push_back(y[i]);
    }
  }
  DCEFormCore core;
};

TEST(DCEFormCoreStatic, NearestIndex) {
  // Indices count from 0 here, unlike those of the curve unit's search. A time halfway between two
  // points goes to the later one, so 3.0, midway between 2 and 4, gives index 2; times outside the
  // axis go to its ends.
  const std::vector<float> x = {0, 2, 4, 6, 8};
  const struct {
    float t;
    int index;
  } cases[] = {{-1, 0},   {0, 0},    {0.5f, 0}, {1.0f, 1}, {1.5f, 1},
               {2.9f, 1}, {3.0f, 2}, {7.0f, 4}, {8, 4},    {9, 4}};
  for (const auto &c : cases)
    EXPECT_EQ(DCEFormCore::findNearestIndex(x, c.t), c.index) << c.t;
}

// Each edit is moved into the range its neighbours leave. A baseline end lies between the start
// and one below the last image, a last image between the baseline end + 1 and the count - 1. With
// baseline end 4 and 10 images that is 5 to 9, so 3 becomes 5 and 12 becomes 9.
TEST(DCEFormCoreStatic, RangeEditsSettle) {
  EXPECT_EQ(DCEFormCore::SettlePreBolusMin(6, 4), 4); // a start above the end drops to it
  EXPECT_EQ(DCEFormCore::SettlePreBolusMin(2, 4), 2);
  EXPECT_EQ(DCEFormCore::SettlePreBolusMax(9, 1, 9), 8); // an end at the last image: one below
  EXPECT_EQ(DCEFormCore::SettlePreBolusMax(12, 1, 9), 8);
  EXPECT_EQ(DCEFormCore::SettlePreBolusMax(0, 1, 9), 1);
  EXPECT_EQ(DCEFormCore::SettleLastImage(3, 4, 10), 5);
  EXPECT_EQ(DCEFormCore::SettleLastImage(12, 4, 10), 9);
  EXPECT_EQ(DCEFormCore::SettleWashInMin(7, 7), 6);
  EXPECT_EQ(DCEFormCore::SettleWashInMax(3, 5, 9), 6);
  EXPECT_EQ(DCEFormCore::SettleWashInMax(12, 5, 9), 9);
  // Bounds that cross: the upper one wins.
  EXPECT_EQ(DCEFormCore::SettlePreBolusMax(0, 10, 5), 4);
  // The lower bound is 10 + 1 = 11 and the upper one 5 - 1 = 4, so the result stays inside the
  // series even though it lies before the baseline end.
  EXPECT_EQ(DCEFormCore::SettleLastImage(0, 10, 5), 4);
  EXPECT_EQ(DCEFormCore::SettleWashInMax(0, 10, 5), 5);
}

TEST(DCEFormCoreStatic, NumberTexts) {
  // The value is rounded to `precision` significant digits and then written with `decimals`
  // places: 123.456 at 4 digits is 123.5, hence 123.50. 12346 has more whole digits than the
  // precision and takes the exponent form. A negative value that rounds to zero loses its sign.
  const struct {
    double v;
    int precision, decimals;
    const char *text;
  } cases[] = {{0.5, 5, 4, "0.5000"},     {1, 5, 4, "1.0000"},         {12.5, 4, 2, "12.50"},
               {1.23456, 4, 2, "1.23"},   {123.456, 4, 2, "123.50"},   {-0.001, 4, 2, "0.00"},
               {12346, 4, 2, "1.235E+4"}, {3.14159265, 6, 4, "3.1416"}};
  for (const auto &c : cases)
    EXPECT_EQ(DCEFormCore::FormatFloat(c.v, c.precision, c.decimals), c.text) << c.v;
  float v = 0;
  EXPECT_TRUE(DCEFormCore::ParseFloat("  12.5 ", v));
  EXPECT_EQ(v, 12.5f);
  EXPECT_FALSE(DCEFormCore::ParseFloat("Time (s)", v));
  EXPECT_FALSE(DCEFormCore::ParseFloat("", v));
  // The first field of a line is what counts, so 3 and 4 are dropped, and a line that does not
  // start with a number is skipped, not read as 0.
  EXPECT_EQ(DCEFormCore::ReadCurveLines({"12.5;3;4", "x", "7"}, 5), (std::vector<float>{12.5f, 7.0f}));
}

TEST(DCEFormCoreStatic, NumberTextsIgnoreTheLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed on this machine";
  const std::string text = DCEFormCore::FormatFloat(1.5, 4, 2);
  float v = 0;
  const bool parsed = DCEFormCore::ParseFloat("2.25", v);
  // The locale belongs to the whole process, so it is put back before the checks. German writes a
  // decimal comma, and conversions that followed it would give 1,50 and stop reading 2.25 at the
  // point.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "1.50");
  EXPECT_TRUE(parsed);
  EXPECT_EQ(v, 2.25f);
}

TEST_F(FormCore, BaselineDetection) {
  // Flat until image 6, then a rise: the end of the baseline lies before the rise.
  Series rising(20, 4, 4, [](int i, int) { return i < 7 ? 100 : 100 + 60 * std::min(i - 6, 5); });
  Times(20);
  core.fPreBolusMin = 1;
  const int end = core.findBaseline(&rising.list);
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_GE(end, 1);
  EXPECT_LE(end, 6);

  // The strongest change at the first image after the start: nothing before it.
  Series jump(20, 4, 4, [](int i, int) { return i < 2 ? 100 : 400; });
  core.fAutoBaselineRange = true;
  // The jump falls on image 2, right after the start at 1, which leaves no room for a baseline.
  // The search returns the default 4, reports it and turns the automatic range off, which is why
  // the flag is set to true just before.
  EXPECT_EQ(core.findBaseline(&jump.list), 4);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Unable to determine baseline image range.\nDefault values used");
  EXPECT_FALSE(core.fAutoBaselineRange);

  // One image from the start only.
  Series two(2, 4, 4, [](int, int) { return 100; });
  core.fNumImages = 2;
  EXPECT_EQ(core.findBaseline(&two.list), 4);
  EXPECT_EQ(sink.texts.size(), 2u);
}

TEST_F(FormCore, InitialRanges) {
  // Nine images are too few for starting ranges: the baseline becomes 0 to 0 and detection goes
  // off although the settings ask for it. Ten images get 1 to 4 for the baseline and 5 to 7 for
  // the wash-in.
  perm().fAutoDetectBaselineRange = true;
  Series nine(9, 2, 2, [](int, int) { return 10; });
  core.ExtractSequencePar(&nine.list);
  core.InitialRanges(&nine.list);
  EXPECT_EQ(core.fPreBolusMin, 0);
  EXPECT_EQ(core.fPreBolusMax, 0);
  EXPECT_FALSE(core.fAutoBaselineRange);

  perm().fAutoDetectBaselineRange = false;
  Series ten(10, 2, 2, [](int, int) { return 10; });
  core.ExtractSequencePar(&ten.list);
  core.InitialRanges(&ten.list);
  EXPECT_EQ(core.fPreBolusMin, 1);
  EXPECT_EQ(core.fPreBolusMax, 4);
  EXPECT_EQ(core.fWashInMin, 5);
  EXPECT_EQ(core.fWashInMax, 7);
  EXPECT_EQ(core.fLastImage, 9);
  EXPECT_EQ(perm().baselineMax, 4);
}

TEST_F(FormCore, MeanCurvePlausibility) {
  // Four flat baseline images (zero spread): peak > 1.2 x mean decides.
  for (const auto &[peak, warns] : {std::pair{119, true}, std::pair{121, false}}) {
    sink.texts.clear();
    // The images are uniform, so each mean equals the pixel value and the limit is 1.2 · 100 =
    // 120, between the two peaks. The capture `peak = peak` makes a plain variable of the
    // structured binding, which a C++17 lambda cannot capture by name.
    Series conv(10, 3, 3, [peak = peak](int i, int) { return i == 7 ? peak : 100; });
    Times(10);
    core.fPreBolusMin = 1;
    core.fPreBolusMax = 4;
    core.updateMeanSICurve(&conv.list, conv.images[0].get(), true);
    EXPECT_EQ(core.fBaselineSD, 0.0f);
    EXPECT_EQ(core.fMeanCurvePeakIndex, 7);
    EXPECT_EQ(core.series[2].count(), 10);
    EXPECT_EQ(sink.texts.size(), warns ? 1u : 0u) << peak;
  }
}

TEST_F(FormCore, AreasAndTheCorrectionFactor) {
  Times(5);
  core.fPreBolusMax = 0;
  core.fLastImage = 4;
  perm().fPVCorrFactor = 1.0f;
  // Five points 1 s apart span 4 s, so a constant 2.5 has the area 10. The factor is the AIF area
  // over the VOF area, with 1 as its ceiling: 10 / 8 = 1.25 becomes 1, and 10 / 20 gives 0.5.
  const struct {
    float aif, vof, factor;
    const char *shown;
  } cases[] = {{2.5f, 2.0f, 1.0f, "1.0000"}, {2.5f, 5.0f, 0.5f, "0.5000"}};
  for (const auto &c : cases) {
    core.fAIFCurve.assign(5, c.aif); // area 10
    core.fVOFCurve.assign(5, c.vof); // area 8 or 20
    core.updateAreas(true);
    EXPECT_FLOAT_EQ(core.fAIFArea, 10.0f);
    EXPECT_FLOAT_EQ(core.fAIFAttrib->AUC, 10.0f);
    EXPECT_FLOAT_EQ(perm().fPVCorrFactor, c.factor);
    EXPECT_EQ(DCEFormCore::FormatFloat(perm().fPVCorrFactor, 5, 4), c.shown);
  }
  // With the factor applied, Save doubles the values and Copy does not.
  perm().fPVCorrectAIF = true;
  Curve(3, {1.0f, 2.5f});
  // The factor is still the 0.5 left by the last row above, so the order of the rows matters.
  // Saving divides by it, 1 / 0.5 and 2.5 / 0.5, while copying keeps the values as drawn.
  EXPECT_EQ(core.AIFText(true), "2.00\n5.00");
  EXPECT_EQ(core.AIFText(false), "1.00\n2.50");
}

TEST_F(FormCore, TextsRoundTrip) {
  Times(40);
  // Multiples of 1.25 are exact both in two decimals and in a float, so they come back from the
  // text unchanged and can be compared for equality.
  std::vector<float> values(40);
  for (int i = 0; i < 40; ++i)
    values[static_cast<size_t>(i)] = static_cast<float>(i) * 1.25f;
  Curve(2, values);
  Curve(3, values);
  ASSERT_TRUE(core.ReadAIF(DCEFormCore::SplitLines(core.AIFText(true))));
  EXPECT_EQ(core.fAIFAttrib->Samples.size(), 40u);
  EXPECT_EQ(*core.fAIFAttrib->Samples[39], 48.75f);
  EXPECT_EQ(core.fAIFSource, 1);
  EXPECT_TRUE(core.fAutoAIFSet);

  // "Copy Data" lines: time first, so they load too.
  const std::vector<std::string> copied = DCEFormCore::SplitLines(core.CopyDataText());
  EXPECT_EQ(copied[0], "Time (s); Current Roi; Model fit;  Average AIF; ");
  EXPECT_EQ(copied[2], "1.00;1.25;;1.25;");

  // A header and 39 values against 40 points: refused; header and 40: accepted.
  for (const auto &[count, accepted] : {std::pair{39, false}, std::pair{40, true}}) {
    sink.texts.clear();
    std::vector<std::string> lines = {"AIF values"};
    for (int i = 0; i < count; ++i)
      lines.push_back(std::to_string(i) + ".5");
    core.fAutoAIFSet = false;
    EXPECT_EQ(core.ReadAIF(lines), accepted);
    if (!accepted) {
      ASSERT_EQ(sink.texts.size(), 1u);
      EXPECT_EQ(sink.texts[0],
                "No of datapoints in AIF must mach No of images in current image series\nNumber of "
                "valid AIF data points read= 39");
      // The record still held the 40 samples of the round trip; a refused text empties it instead
      // of leaving the old AIF in place.
      EXPECT_TRUE(core.fAIFAttrib->Samples.empty());
      EXPECT_FALSE(core.fAutoAIFSet);
    }
  }
}

TEST_F(FormCore, PopulationAIF) {
  Times(20, 2.0f);
  core.fPreBolusMax = 5;
  core.fConvType = 0;
  perm().fPopAIFType = 2;
  core.getPopulationAIF(true);
  EXPECT_TRUE(sink.texts.empty());
  std::vector<float> tau(20, 0.0f), expected(20, 0.0f);
  // Time counts from the last baseline image, index 5, so tau is 0 there and 14 · 2 = 28 s at
  // image 19. The images before it take no part in the fill and stay 0.
  for (int i = 5; i < 20; ++i)
    tau[static_cast<size_t>(i)] = core.fXValues[static_cast<size_t>(i)] - core.fXValues[5];
  PopulationAIF::Fill(perm(), tau.data(), expected.data(), 5, 19);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(core.fAIFCurve[static_cast<size_t>(i)], i < 5 ? 0.0f : expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(*core.fAIFAttrib->Samples[static_cast<size_t>(i)], core.fAIFCurve[static_cast<size_t>(i)]);
  }
  EXPECT_TRUE(core.fPopAIFSet);
  EXPECT_EQ(core.series[3].count(), 20);

  // A file shorter than the series warns and repeats its last sample.
  const std::string file = root + "short.bin";
  // Ten equal samples make the expected value 2 · relaxivity whichever of them is picked or
  // repeated.
  WriteFloats(file, std::vector<float>(10, 2.0f));
  perm().fPopAIFType = 3;
  perm().popAIFFileName = file;
  core.getPopulationAIF(false);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(
      sink.texts[0].rfind("Population AIF was too short relative to the number of time-points in the dynamic "
                          "data.\n",
                          0),
      0u);
  EXPECT_FLOAT_EQ(core.fAIFCurve[19], 2.0f * perm().fCARelaxivity);

  // A file that is not there changes nothing.
  sink.texts.clear();
  perm().popAIFFileName = root + "none.bin";
  core.fPopAIFSet = false;
  core.getPopulationAIF(false);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Failed to load population bolus AIF."});
  EXPECT_FALSE(core.fPopAIFSet);

  // Conversions that give no relaxation rates warn first.
  perm().fPopAIFType = 2;
  // The bi-exponential type needs no file, so a message counted here comes from the conversion
  // type alone.
  for (int type : {1, 2, 5, 0, 3}) {
    sink.texts.clear();
    core.fConvType = type;
    core.getPopulationAIF(false);
    EXPECT_EQ(sink.texts.size(), type == 1 || type == 2 || type == 5 ? 1u : 0u) << type;
  }
}

TEST_F(FormCore, ClearAfterARoiVOFKeepsTheCorrection) {
  Times(10);
  core.fConvType = 0;
  core.fPreBolusMax = 2;
  core.fLastImage = 9;
  Curve(2, std::vector<float>(10, 3.0f));
  perm().fPVCorrectAIF = true;
  perm().fPVCorrFactor = 0.5f;
  core.getVOFfromRoi();
  // Set again because getVOFfromRoi may have worked out a factor of its own, and ClearAIF has to
  // start from a known 0.5.
  perm().fPVCorrFactor = 0.5f;
  core.fAIFSource = 2;
  // Clearing takes back the AIF but not the correction: source 2 returns to 0 with the population
  // AIF in its place, and the AIF series goes inactive, while the correction that belongs to the
  // region's VOF stays on with its factor.
  EXPECT_FALSE(core.ClearAIF());
  EXPECT_TRUE(perm().fPVCorrectAIF);
  EXPECT_EQ(perm().fPVCorrFactor, 0.5f);
  EXPECT_EQ(core.fAIFSource, 0);
  EXPECT_TRUE(core.fPopAIFSet);
  EXPECT_FALSE(core.series[3].active);
}

TEST_F(FormCore, SequenceParameters) {
  struct Case {
    const char *name;
    // The texts are HHMMSS with a fraction, so the first row has steps of 2, 2.15 and 2 s. A step
    // 0.15 s off makes the timing irregular, one 0.09 s off does not. The resolution comes out as
    // 2.0, not as the mean step of 2.05 s.
    std::vector<const char *> times; // acquisition times, one per image
    bool irregular;
  } cases[] = {{"2.15 s step", {"120000.00", "120002.00", "120004.15", "120006.15"}, true},
               {"2.09 s step", {"120000.00", "120002.00", "120004.09", "120006.09"}, false}};
  GeneralSettings::GetInstance()->tempResIdent = 0;
  for (const Case &c : cases) {
    Series s(
        4, 2, 2, [](int, int) { return 1; }, FT_DICOM);
    for (int i = 0; i < 4; ++i)
      s.par(i).acquisitionTime = c.times[static_cast<size_t>(i)];
    core.ExtractSequencePar(&s.list);
    EXPECT_EQ(core.fIrregularTiming, c.irregular) << c.name;
    EXPECT_NEAR(core.fTempResolution, 2.0f, 1e-4) << c.name;
    // The measured times are kept even when the timing passes as regular: image 2 lies at 4.09 s,
    // not at 2 · 2.0 = 4 s.
    EXPECT_NEAR(core.fXValues[2], c.irregular ? 4.15f : 4.09f, 1e-3) << c.name;
  }
  EXPECT_TRUE(sink.texts.empty());

  // NIfTI: the settings' step, silently.
  perm().fDelT = 1.5f;
  Series nifti(3, 2, 2, [](int, int) { return 1; });
  core.ExtractSequencePar(&nifti.list);
  EXPECT_EQ(core.fXValues, (std::vector<float>{0, 1.5f, 3.0f}));
  EXPECT_TRUE(sink.texts.empty());

  // The repetition time as the resolution.
  GeneralSettings::GetInstance()->tempResIdent = 2;
  Series byTR(
      3, 2, 2, [](int, int) { return 1; }, FT_DICOM);
  for (int i = 0; i < 3; ++i)
    byTR.par(i).repetitionTime = 3500;
  core.ExtractSequencePar(&byTR.list);
  // Repetition times are in milliseconds, so 3500 gives steps of 3.5 s.
  EXPECT_FLOAT_EQ(core.fTempResolution, 3.5f);
  EXPECT_FLOAT_EQ(core.fXValues[2], 7.0f);
  EXPECT_FALSE(core.fIrregularTiming);
}

TEST_F(FormCore, EditedTimesAndTempRes) {
  Times(4, 2.0f);
  EXPECT_FALSE(core.SetEditedTimes({0, 1, 2}));
  EXPECT_EQ(sink.texts.back(),
            "Incorrect number of time-points specified (3).\nThe list must contain 4 entries.");
  EXPECT_TRUE(core.SetEditedTimes({0, 1, 3, 7}));
  EXPECT_TRUE(core.fIrregularTiming);
  bool changed = true;
  EXPECT_FALSE(core.ApplyTempResText("2,5x", changed));
  EXPECT_EQ(sink.texts.back(), "Incorrect value format of Temp res!");
  // A refused text leaves the edited times alone, whereas the accepted one below replaces them
  // with uniform steps and so clears the irregular flag.
  EXPECT_EQ(core.fXValues, (std::vector<float>{0, 1, 3, 7}));
  EXPECT_TRUE(core.ApplyTempResText("0.5", changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(core.fXValues, (std::vector<float>{0, 0.5f, 1, 1.5f}));
  EXPECT_FALSE(core.fIrregularTiming);
}

TEST_F(FormCore, ProcessingChecks) {
  Times(12);
  core.fConvType = 0;
  core.fBaselineT1 = 1000;
  DCEFormChoices maps;
  maps.k12 = true;
  DCEFormChoices descriptive;
  descriptive.washIn = true;
  const DCEFormChoices none;
  const std::string tooFew = "Too few datapoints selected to perform DCE analysis.";
  const std::string autoAIF =
      "Auto AIF selected but not yet defined!\nPlease determine AIF before further processing";
  const std::string nothing = "Nothing to do!\nAt least one output image type must be selected";
  const std::string t1Images =
      "T1 baseline images radio-button chosen but no baseline images provided.\nPlease "
      "drag-and-drop T1 baseline image to its place.";
  DCEFormChoices dragged = descriptive;
  dragged.t1Fixed = false;
  struct Case {
    // At least three images have to follow the baseline: 7 - 4 = 3 passes, 6 - 4 = 2 does not.
    // Source 1 is the automatic AIF, and its absence matters once something needs it: the kinetic
    // maps do, the wash-in map does not until it is normalised to the AIF. A baseline T1 of 10
    // still passes.
    int last, preMax, source;
    DCEFormChoices choices;
    float t1;
    bool normalise;
    std::string problem;
  } cases[] = {
      {6, 4, 0, maps, 1000, false, tooFew},
      {7, 4, 0, maps, 1000, false, ""},
      {11, 4, 1, maps, 1000, false, autoAIF},
      {11, 4, 1, descriptive, 1000, false, ""},
      {11, 4, 1, descriptive, 1000, true, autoAIF},
      {11, 4, 0, none, 1000, false, nothing},
      {11, 4, 0, maps, 10.0f, false, ""},
      {11, 4, 0, maps, 9.9f, false, "T1 Baseline value is too small."},
      {11, 4, 0, dragged, 1000, false, t1Images},
  };
  for (const Case &c : cases) {
    core.fLastImage = c.last;
    core.fPreBolusMax = c.preMax;
    core.fAIFSource = c.source;
    core.fAutoAIFSet = false;
    core.fBaselineT1 = c.t1;
    perm().fNormalizeToAIF = c.normalise;
    EIconType icon;
    EXPECT_EQ(core.ProcessingProblem(c.choices, false, icon), c.problem) << c.last << " " << c.source;
  }
  // The T1 check holds for a difference conversion too, and a drop passes it.
  core.fConvType = 2;
  // The core still carries the ranges, source and T1 of the last row, which are all acceptable, so
  // the missing T1 images are the one problem left to report.
  EIconType icon;
  EXPECT_EQ(core.ProcessingProblem(dragged, false, icon), t1Images);
  EXPECT_EQ(core.ProcessingProblem(dragged, true, icon), "");
}

TEST_F(FormCore, ChoicesReachTheSettings) {
  Times(12);
  core.fPreBolusMin = 2;
  core.fPreBolusMax = 5;
  core.fWashInMin = 6;
  core.fWashInMax = 8;
  core.fLastImage = 11;
  core.fFlipAngle = 12.7f;
  core.fBaselineT1 = 1234.5f;
  perm().KineticModel = 100; // Patlak: no kep and no Ve
  // The choices are filtered by the model on their way to the settings: k21 and ve are ticked here
  // but arrive as false under Patlak, while vp and auc get through.
  DCEFormChoices c;
  c.k21 = c.ve = c.vp = c.auc = true;
  c.t1Fixed = false;
  c.aifPixels = 7;
  core.updatePermeabilityAttrib(c);
  EXPECT_FALSE(perm().fDoK21map);
  EXPECT_FALSE(perm().fDoVeMap);
  EXPECT_TRUE(perm().fDoVpMap);
  EXPECT_TRUE(perm().fDoAUCmap);
  EXPECT_EQ(perm().baselineMin, 2);
  EXPECT_EQ(perm().baselineMax, 5);
  EXPECT_EQ(perm().WashInRangeMax, 8);
  EXPECT_EQ(perm().fLastImage, 11);
  // The flip angle is cut to whole degrees, not rounded: 12.7 becomes 12.
  EXPECT_EQ(perm().fFA, 12);
  EXPECT_EQ(perm().AIFTargetPixelCount, 7);
  EXPECT_FALSE(ArithmAttrib::GetInstance()->useConstantT1);
  EXPECT_EQ(ArithmAttrib::GetInstance()->t1Baseline, 1234.5f);
  EXPECT_TRUE(core.fMapSelected);
  EXPECT_TRUE(core.fAIFRequired);
}

TEST(DCEFormCoreStatic, ParameterText) {
  PermModelParam p;
  p.Ktrans = 0.123456f;
  p.model = 250;
  // The second argument is the model that was run, the record's own `model` the one selected by
  // it. The incremental model 1000 therefore names both, and the selected model decides whether
  // the MTT lines appear: 250 has them, the noise model 1 does not.
  std::string t = DCEFormCore::ParamText(p, 1000, false);
  EXPECT_NE(
      t.find("\nIncremental kinetic model\nSelected model: Two-comp Exchange (Ktrans, Ve, Vp, F)\n-----"),
      std::string::npos);
  EXPECT_NE(t.find("\nCapillary MTT [sec]:        "), std::string::npos);
  EXPECT_NE(t.find("\nTotal MTT [sec]:            "), std::string::npos);
  EXPECT_NE(t.find("\nKtrans [min^-1]:             0.1235\n"), std::string::npos);
  p.model = 1;
  t = DCEFormCore::ParamText(p, 1000, true);
  EXPECT_NE(t.find("\nSelected model: Noise only\n"), std::string::npos);
  EXPECT_EQ(t.find("MTT"), std::string::npos);
  EXPECT_NE(t.find("\nVp (fixed) [percent]:        0.0000\n"), std::string::npos);
  // A number that names no model prints no title, and the text goes from the rules straight to the
  // parameters. Searching backwards from position 0 can match only at the start, so a result of 0
  // means the text begins this way.
  t = DCEFormCore::ParamText(p, 77, false);
  EXPECT_EQ(t.rfind("-------------------------------\n\n------------------------------------\nKtrans", 0),
            0u);
  EXPECT_EQ(t.substr(t.size() - 43), "\n------------------------------------------");
}

TEST_F(FormCore, RoiFitEqualsACurveUnitFit) {
  const int n = 60;
  TFloatPtrList times = dce_test::UniformTimes(n, 2.0);
  const std::vector<double> blood = dce_test::BloodSamples(10, 2.0, n);
  std::unique_ptr<AIFAttrib> aif = dce_test::AIFRecord(blood);
  const std::vector<double> grid = dce_test::ToftsOnGrid(dce_test::PlasmaOnGrid(10, 2.0 * n), 0.1, 0.5, 0.05);
  const std::vector<float> tissue = dce_test::ToFloat(dce_test::Sampled(grid, 2.0, n));
  Sampling(0, 4, n - 1);
  perm().KineticModel = 200;
  perm().AIFSource = 2;

  PermModelParam direct;
  std::vector<float> fit(static_cast<size_t>(n) + 1, 0.0f);
  {
    DCEUnit unit(&times, tissue.data(), aif.get());
    // The order matters: this call fills `direct` from the residue, and the next one takes the
    // same record and also writes the model curve to `fit`, counted from element 1.
    unit.findKinParamsFromResidue(&direct, false);
    unit.getKineticParamsFromDeconv(&direct, fit.data());
  }
  Times(n, 2.0f);
  core.fLastImage = n - 1;
  core.fRoiCurve = tissue;
  core.fRoiCurveShown = true;
  for (const auto &s : aif->Samples)
    core.fAIFAttrib->Samples.push_back(std::make_unique<float>(*s));
  const std::string text = core.FitRoiCurve();
  // Text and curve are compared for equality, not nearness, because the window's fit has to give
  // exactly what a curve unit gives for the same samples and settings.
  EXPECT_EQ(text, DCEFormCore::ParamText(direct, 200, false));
  ASSERT_EQ(core.series[5].count(), n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(core.series[5].y[static_cast<size_t>(i)], fit[static_cast<size_t>(i) + 1]);
  EXPECT_NEAR(direct.Ktrans, 0.1, 0.02);

  // A smoothed copy made by the AIF's drawing does not stand in for the region curve.
  core.fTempSmoothFactor = 20;
  std::vector<float> aifValues;
  for (const auto &v : aif->Samples)
    aifValues.push_back(*v);
  core.updateCurve(aifValues, n, 3, true);
  // Without a smoothed curve in the core the last check would prove nothing. With one present, an
  // unchanged text shows that the fit still reads the region curve and not the smoothed AIF.
  ASSERT_TRUE(core.fHasSmoothedCurve);
  EXPECT_EQ(core.FitRoiCurve(), text);
}

} // namespace
