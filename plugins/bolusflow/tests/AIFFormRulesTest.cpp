// The perfusion window's rules, driven headless: timing, curves and ranges,
// AIF modes and files, the gamma-variate fit, parameters and the option check.

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionPluginInstance.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "plugins/bolusflow/ResidueFunction.h"
#include "plugins/bolusflow/TAIFFormRules.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "mapcalc/ArithmAttrib.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/TPointList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace bolusflow_test;

namespace {

// Installs itself as the message sink for its lifetime and puts the previous one back at the end.
// Tests read the texts from `shown` and set `answer` to steer question boxes: 6 is yes, 7 is no
// and 2 is cancel.
class Messages : public MessageSink {
public:
  Messages() : previous(setMessageSink(this)) {}
  ~Messages() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType buttons, const std::string &, const std::string &text) override {
    shown.push_back(text);
    // Question boxes return the prepared answer. Other dialogs return 1, so changing `answer` does
    // not affect plain notices.
    if (buttons == dtYesNo || buttons == dtYesCancelNo)
      return answer;
    return 1;
  }
  // Counts exact matches of the whole text, so a changed word or line break in a message fails the
  // test. Any() below accepts a part of the text instead.
  int Count(const std::string &text) const {
    int n = 0;
    for (const auto &s : shown)
      n += s == text;
    return n;
  }
  bool Any(const std::string &part) const {
    for (const auto &s : shown)
      if (s.find(part) != std::string::npos)
        return true;
    return false;
  }
  std::vector<std::string> shown;
  int answer = 6;

private:
  MessageSink *previous;
};

// A window without widgets. It answers the questions the rules put to the screen (axis range, file
// names) from public fields, and counts the requests a test wants to see.
class View : public AIFFormView {
public:
  void seriesChanged(int) override {}
  void controlsChanged() override {}
  // The rules read the axis range back through these references, so a test can change leftMax
  // between two calls and see the new value used.
  void leftAxisRange(double &min, double &max) override {
    min = leftMin;
    max = leftMax;
  }
  void setBottomAxis(double, double max, double) override { bottomMax = max; }
  std::string chooseSaveFile() override { return savePath; }
  std::string chooseOpenFile() override { return openPath; }
  void openAIFDisplay() override { ++displayOpened; }
  void updateAIFDisplay() override {}
  void closeAIFDisplay() override { ++displayClosed; }
  void residueChanged() override {}
  void runSettingsDialog() override {}
  void requestClose() override { ++closeRequests; }
  void minimise() override {}
  void restore() override {}
  double leftMin = 0, leftMax = 100, bottomMax = 0;
  std::string savePath, openPath;
  int displayOpened = 0, displayClosed = 0, closeRequests = 0;
};

// The converted series is a copy of the source (no conversion), so the curves
// are the raw means.
class Plugin : public AIFFormPlugin {
public:
  // Stands in for the plug-in's conversion step. The first call creates the converted domain and
  // hands it to the rules, later calls empty and refill it, so the pointer the rules hold stays
  // valid.
  void updateDynPerfSeries(WinDomainInterface *d) override {
    ++rebuilds;
    auto *source = static_cast<FakeDomain *>(d);
    if (!conv) {
      // The source domain owns the converted one. A test that counts `derived` therefore has to
      // include this entry.
      source->derived.push_back(std::make_unique<FakeDomain>());
      conv = source->derived.back().get();
      rules->setArithmDomain(conv);
    } else {
      conv->clearImages();
    }
    for (int i = 0; i < source->images.Count(); ++i)
      conv->addImage(source->images.getItem(i), nullptr, nullptr, true);
    // The mean curve is recomputed last because it needs the images just added.
    rules->updateMeanSICurve(true);
  }
  void updateAIFPixels(WinDomainInterface *) override { ++pixelUpdates; }
  void doPerfusionMaps(WinDomainInterface *) override { ++maps; }
  void AIFWinClose(WinDomainInterface *) override { ++closes; }
  // Set by the test after construction, since the rules take ownership of the plug-in and so have
  // to be built after it. It must be set before anything triggers updateDynPerfSeries, which
  // dereferences it.
  TAIFFormRules *rules = nullptr;
  FakeDomain *conv = nullptr;
  int rebuilds = 0, pixelUpdates = 0, maps = 0, closes = 0;
};

// A series of n images of w x h: pixel value by image index and pixel.
void FillSeries(FakeDomain &d, int n, int w, int h, const std::function<short(int, int)> &value) {
  // `owned` keeps the images alive while `images` receives plain pointers to them. The file type
  // is left alone, so a series counts as DICOM only after SetTimes.
  for (int i = 0; i < n; ++i) {
    d.owned.push_back(MakeImage(w, h, 0));
    nImage &image = *d.owned.back();
    for (int p = 0; p < w * h; ++p)
      image.pixels[p] = value(i, p);
    image.GetImageParameters()->modality = MOD_MR;
    d.images.Add(&image);
  }
}

// A bolus curve: baseline 100, a dip of `depth` around image 12.
short Bolus(int i, double depth = 60) {
  // Image 10 is the last one at the baseline. With the default depth the value climbs to 100 + 60
  // * 9 * exp(-2) / 3, about 124, at image 13 and then falls back towards 100.
  const double t = i - 10.0;
  return static_cast<short>(std::lround(100 + (t > 0 ? depth * t * t * std::exp(-t / 1.5) / 3.0 : 0)));
}

// The member order matters: `rules` is declared last and so is destroyed first, while the domain,
// the view and the message sink it uses still exist.
class AIFRules : public ::testing::Test {
protected:
  void SetUp() override {
    // The settings are process-wide objects, so they are reset here to keep one test's choices out
    // of the next.
    ResetSettings();
    *GeneralSettings::GetInstance() = GeneralSettings();
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    // Automatic noise and baseline detection are off, and conversion type 5 ("None") leaves the
    // pixel values as they are. Tests that need detection or conversion switch it on before they
    // open the window.
    p.fAutoDetectNoiseLevel = false;
    p.fAutoDetectBaselineRange = false;
    p.fSIConvType = 5;
  }
  // Opens the window on the domain, shown.
  TAIFFormRules &Open(bool show = true) {
    // The raw pointer is taken before ownership moves into the rules, so tests can still read the
    // plug-in's counters. It is valid as long as `rules` holds this window.
    auto owned = std::make_unique<Plugin>();
    plugin = owned.get();
    rules = std::make_unique<TAIFFormRules>(&domain.images, &domain, std::move(owned), &view);
    // This link has to exist before FormShow, which may rebuild the series through the plug-in.
    plugin->rules = rules.get();
    if (show)
      rules->FormShow();
    return *rules;
  }
  // Each of the 64 pixels carries the same curve, so the mean curve equals Bolus(i) and expected
  // values can be worked out by hand.
  void Standard(int n = 40) {
    FillSeries(domain, n, 8, 8, [](int i, int) { return Bolus(i); });
  }
  Messages messages;
  FakeDomain domain;
  View view;
  Plugin *plugin = nullptr;
  std::unique_ptr<TAIFFormRules> rules;
};

// Marks the images as DICOM so that their acquisition times are used. `times` needs at least one
// entry for each image, as the index is not checked.
void SetTimes(FakeDomain &d, const std::vector<std::string> &times) {
  for (int i = 0; i < d.images.Count(); ++i) {
    ImagePar &par = *d.images.getItem(i)->GetImageParameters();
    par.fileType = FT_DICOM;
    par.acquisitionTime = times[static_cast<size_t>(i)];
  }
}

// The times are clock times written as HHMMSS, so "100002.0" is two seconds after ten. The cases
// cover a first step of zero, a later step that differs (2, 2, 3, 2, 2) and a regular series.
TEST_F(AIFRules, TimingTakesTheStepOfTheSeriesOrWarns) {
  struct Case {
    std::vector<std::string> times;
    float step;
    std::string warning;
  };
  const std::string noStep = "Unable to extract temporal resolution for image series.\nDefault value 1.50 s "
                             "used.\nTemporal resolution can be changed in <Analysis> options";
  const std::string irregular =
      "Image series has non-constant temporal resolution.\nConstant temp resolution "
      "required for perfusion analysis.\nInitial resolution used.\nTemporal resolution "
      "can be set under the <Analysis> tab";
  const std::vector<Case> cases = {
      {{"100000.0", "100000.0", "100001.0", "100002.0", "100003.0", "100004.0"}, 1.5f, noStep},
      {{"100000.0", "100002.0", "100004.0", "100007.0", "100009.0", "100011.0"}, 2.0f, irregular},
      {{"100000.0", "100002.0", "100004.0", "100006.0", "100008.0", "100010.0"}, 2.0f, ""},
  };
  for (const Case &c : cases) {
    // Run again for each case, because the previous one may have changed the shared settings.
    SetUp();
    messages.shown.clear();
    FakeDomain d;
    FillSeries(d, 6, 4, 4, [](int, int) { return 100; });
    SetTimes(d, c.times);
    // The window is built without a view and is not shown. The step and the warning therefore have
    // to come from the constructor.
    TAIFFormRules r(&d.images, &d, std::make_unique<Plugin>(), nullptr);
    EXPECT_FLOAT_EQ(r.fTempRes, c.step);
    // The time axis must follow the chosen step: image 5 lies at 7.5 s with the default of 1.5 s
    // and at 10 s with a step of 2 s.
    EXPECT_FLOAT_EQ(r.fTimes[5], 5 * c.step);
    if (c.warning.empty())
      EXPECT_FALSE(messages.Any("temporal resolution"));
    else
      EXPECT_EQ(messages.Count(c.warning), 1) << c.warning;
  }
}

TEST_F(AIFRules, CTStartsWithDifferenceAndRawKeepsStoredParameters) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // These stored values are chosen to differ from those in the images below, so the test can tell
  // which source the window used.
  p.fSIConvType = 0;
  p.fTE = 31;
  p.fTR = 1200;
  p.fTD = 70;
  p.fFA = 33;
  p.fDelT = 1.7f;
  FakeDomain ct;
  FillSeries(ct, 10, 4, 4, [](int i, int px) { return static_cast<short>(-50 + px + i); });
  for (int i = 0; i < 10; ++i)
    ct.images.getItem(i)->GetImageParameters()->modality = MOD_CT;
  ct.images.First()->imageMin = -50;
  TAIFFormRules c(&ct.images, &ct, std::make_unique<Plugin>(), nullptr);
  // CT ignores the stored type 0 and starts with type 2, "SI to delSI". The noise slider starts at
  // the image minimum, since CT values may be negative.
  EXPECT_EQ(c.fConvType, 2);
  EXPECT_EQ(c.noiseSliderMin, -50);

  FakeDomain raw;
  FillSeries(raw, 10, 4, 4, [](int, int) { return 100; });
  for (int i = 0; i < 10; ++i) {
    ImagePar &par = *raw.images.getItem(i)->GetImageParameters();
    // The images carry an echo time of 99 and a repetition time of 9, but they are not DICOM, so
    // the stored 31 and 1200 must win.
    par.echoTime = 99;
    par.repetitionTime = 9;
  }
  messages.shown.clear();
  TAIFFormRules r(&raw.images, &raw, std::make_unique<Plugin>(), nullptr);
  EXPECT_FLOAT_EQ(r.fEchoTime, 31);
  EXPECT_FLOAT_EQ(r.fRepTime, 1200);
  EXPECT_FLOAT_EQ(r.fDelayTime, 70);
  EXPECT_EQ(r.fFlipAngle, 33);
  EXPECT_FLOAT_EQ(r.fTempRes, 1.7f);
  // A series without DICOM times takes the stored step of 1.7 s silently; the warning about
  // temporal resolution must not appear.
  EXPECT_TRUE(messages.shown.empty());
  // Whatever was stored, the window opens without deconvolution, automatic, 1..5.
  EXPECT_FALSE(r.fDeconvolution);
  EXPECT_EQ(r.fAIFMode, 0);
  EXPECT_EQ(r.fBaseFirst, 1);
  EXPECT_EQ(r.fBaseLast, 5);
}

// With five images the last index is 4, so the usual baseline end of 5 would lie outside the
// series and has to be pulled below the last image.
TEST_F(AIFRules, OpeningRangeStaysInsideAShortSeries) {
  PerfusionAttrib::GetInstance()->fAIFDetectionType = 3;
  FillSeries(domain, 5, 4, 4, [](int, int) { return 100; });
  TAIFFormRules &r = Open();
  EXPECT_EQ(r.fLastImage, 4);
  EXPECT_LT(r.fBaseLast, r.fLastImage);
  EXPECT_EQ(r.fAIFMode, 0);
  // Typing an end at the last image lowers it.
  EXPECT_LT(r.PreBolusMaxEditChange(4), 4);
}

// The expected warning depends on the baseline length. With three images, 1 to 3, the mean is 11
// and the peak of 14 exceeds 1.2 * 11 = 13.2, so nothing is said. With five images the mean is
// 10.2, and the warning comes although the peak of 20 is well above 1.2 times that.
TEST_F(AIFRules, MeanCurvePlausibility) {
  const std::string warning = "The mean dynamic curve has negative peak or non-zero baseline.\nMake sure the "
                              "correct signal conversion and baseline range are used";
  struct Case {
    std::function<short(int, int)> value;
    int noise;
    int baseLast;
    bool warns;
  };
  const std::vector<Case> cases = {
      // Everything below the noise level: zeros.
      {[](int i, int) { return Bolus(i); }, 1000, 5, true},
      // A three-image baseline of 10, 11, 12 and a peak of 14: 1.2 x mean passes.
      {[](int i, int) { return static_cast<short>(i <= 3 ? 9 + i : (i == 8 ? 14 : 1)); }, 0, 3, false},
      // The same with five images: the SD rule sees a baseline far from zero.
      {[](int i, int) { return static_cast<short>(i <= 5 ? 9 + i % 3 : (i == 9 ? 20 : 1)); }, 0, 5, true},
  };
  for (const Case &c : cases) {
    SetUp();
    domain = FakeDomain();
    FillSeries(domain, 20, 4, 4, c.value);
    // Opened without being shown, so the noise level and the baseline end can be set before
    // FormShow checks the curve.
    TAIFFormRules &r = Open(false);
    r.fNoiseThreshold = c.noise;
    r.fBaseLast = c.baseLast;
    // Drops the texts from construction, so the count below covers FormShow alone.
    messages.shown.clear();
    r.FormShow();
    EXPECT_EQ(messages.Count(warning), c.warns ? 1 : 0) << c.noise << " " << c.baseLast;
    // The highest pixel in this case is about 124, far below 1000, so the mean over the remaining
    // pixels has nothing to average and must come out as zero.
    if (c.noise == 1000) {
      for (float v : r.fMeanCurve)
        EXPECT_EQ(v, 0.0f);
    }
  }
}

TEST_F(AIFRules, RangeLinesAndEdits) {
  Standard();
  TAIFFormRules &r = Open();
  // Last-image mode: the right line cannot go to or before the baseline end.
  r.MaxRangeButtonClick();
  ASSERT_TRUE(r.fLastImageMode);
  r.BeginLineDrag(1);
  // A move onto the baseline end is refused and not clamped, so the last image stays at 39, the
  // index of the final image.
  r.LineDragMove(r.fTimes[r.fBaseLast], 0, r.fTimes.back());
  EXPECT_EQ(r.fLastImage, 39);
  r.LineDragMove(r.fTimes[20], 0, r.fTimes.back());
  EXPECT_EQ(r.fLastImage, 20);
  EXPECT_EQ(r.chart[1].points.front().x, r.fTimes[20]);
  // The lines span the left axis as read on the move.
  view.leftMax = 250;
  r.LineDragMove(r.fTimes[21], 0, r.fTimes.back());
  EXPECT_EQ(r.chart[1].points.back().y, 250);
  r.EndLineDrag();
  // Pre-bolus mode: the left line stops at the right one.
  r.PreBolusRangeButtonClick();
  EXPECT_FALSE(r.fLastImageMode);
  r.BeginLineDrag(0);
  // Image 15 lies beyond the baseline end, so the start stops at the end and the range shrinks to
  // one image.
  r.LineDragMove(r.fTimes[15], 0, r.fTimes.back());
  EXPECT_EQ(r.fBaseFirst, r.fBaseLast);
  r.EndLineDrag();
  // Ending the drag also leaves the new start in the general settings.
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMin, r.fBaseFirst);
  // A typed last image equal to the image count is lowered.
  EXPECT_EQ(r.MaxRangeEditChange(40), 39);
  // Both lines within tolerance: the right one is grabbed.
  EXPECT_EQ(r.LineUnder(5.0, 4.9, 5.1, 0.5), 1);
}

// A flat series has no bolus to find. The detection must report that once, switch itself off and
// leave the shortest range, with its end one image after its start.
TEST_F(AIFRules, BaselineDetectionFailsWithItsMessage) {
  PerfusionAttrib::GetInstance()->fAutoDetectBaselineRange = true;
  FillSeries(domain, 20, 4, 4, [](int, int) { return 100; });
  TAIFFormRules &r = Open(false);
  // Checked without FormShow, so the detection has to run while the window is being built.
  EXPECT_EQ(messages.Count("Unable to determine baseline image range.\nDefault values used"), 1);
  EXPECT_FALSE(r.fAutoBaseline);
  EXPECT_EQ(r.fBaseLast, r.fBaseFirst + 1);
}

// The signal leaves the baseline after image 10. An end between 3 and 11 is accepted, so the test
// does not tie the detection to one exact image.
TEST_F(AIFRules, BaselineDetectionFindsTheBolus) {
  PerfusionAttrib::GetInstance()->fAutoDetectBaselineRange = true;
  Standard();
  TAIFFormRules &r = Open(false);
  EXPECT_TRUE(r.fAutoBaseline);
  EXPECT_GT(r.fBaseLast, 2);
  EXPECT_LE(r.fBaseLast, 11);
}

TEST_F(AIFRules, RegionModeWithoutRegionTakesTheMeanCurve) {
  Standard();
  TAIFFormRules &r = Open();
  // The argument is the wanted state: true switches the AIF on and false switches it off and
  // clears the curve.
  r.AIFOffButtonClick(true);
  // Mode 1 takes the AIF from a drawn region. This domain has none, which is why the mean curve is
  // expected.
  r.AIFModeClick(1);
  EXPECT_EQ(r.updateAIFCaption, "Set AIF");
  r.UpdateAIFButtonClick();
  ASSERT_EQ(r.fMeasuredAIF->Samples.size(), 40u);
  for (int i = 0; i < 40; ++i)
    EXPECT_FLOAT_EQ(*r.fMeasuredAIF->Samples[i], r.fMeanCurve[i]);
  // The region AIF's area runs from the baseline end to the last image.
  double area = 0;
  for (int j = r.fBaseLast; j <= r.fLastImage; ++j)
    area += (j == r.fBaseLast || j == r.fLastImage ? 0.5 : 1.0) * r.fMeanCurve[j];
  EXPECT_NEAR(r.fAIFArea, area * r.fTempRes, 1e-2);
  // "OFF" clears it.
  r.AIFOffButtonClick(false);
  EXPECT_TRUE(r.fMeasuredAIF->isEmpty());
  EXPECT_TRUE(r.chart[3].points.empty());
}

// Five pixels have an early, high curve and the rest a later, lower one. The search must return
// exactly those five, whatever their order.
TEST_F(AIFRules, SeededSearchFindsTheArterialPixels) {
  // The search starts from random draws, so a fixed seed makes its result repeatable.
  BolusflowSeams::seedSource() = [] { return 1234u; };
  // In a 10 x 10 image these indices form a plus sign centred on column 4, row 4.
  const std::vector<int> arteries = {34, 43, 44, 45, 54};
  FillSeries(domain, 40, 10, 10, [&](int i, int p) {
    const bool artery = std::find(arteries.begin(), arteries.end(), p) != arteries.end();
    // Signal rises with concentration here: no conversion.
    const double t = i - 10.0 - (artery ? 0 : 2 + (p % 3));
    const double peak = artery ? 900 : 150 + (p % 13) * 10;
    // Half the tissue is jagged, as noisy pixels are: the roughest quarter goes first.
    const double jag = !artery && p % 2 == 0 && (i + p) % 2 ? 300 : 0;
    return static_cast<short>(std::lround(jag + (t > 0 ? peak * std::pow(t / 3, 3) * std::exp(3 - t) : 0)));
  });
  TAIFFormRules &r = Open();
  r.AIFOffButtonClick(true);
  // The count equals the number of arterial pixels, so one tissue pixel in the result would push
  // an artery out.
  r.aifPixelCount = 5;
  r.UpdateAIFButtonClick();
  // The seed source is global and is put back before the first ASSERT, because a failing ASSERT
  // leaves the function at once.
  BolusflowSeams::seedSource() = nullptr;
  ASSERT_EQ(r.fAIFCandidates.size(), 5u);
  std::vector<int> found;
  // Turns column and row back into a pixel index with the image width of 10, to compare with the
  // list above.
  for (const auto &c : r.fAIFCandidates)
    found.push_back(c->PixelX + 10 * c->PixelY);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, arteries) << ::testing::PrintToString(found);
  // The automatic AIF's area spans all images.
  double area = 0;
  for (int j = 0; j < 40; ++j)
    area += (j == 0 || j == 39 ? 0.5 : 1.0) * r.fAIFCurve[j];
  EXPECT_NEAR(r.fAIFArea, area * r.fTempRes, 1e-2 * area);
  ASSERT_NE(r.GetAIFPixels(), nullptr);
  EXPECT_EQ(r.GetAIFPixels()->Count(), 5);
}

// Points the common folder at a temporary directory, so the tests supply their own population
// files in place of installed ones.
class PopulationFiles : public AIFRules {
protected:
  void SetUp() override {
    AIFRules::SetUp();
    folder = std::filesystem::path(std::getenv("VELM_TEST_TMP") ? std::getenv("VELM_TEST_TMP") : "/tmp") /
             "bolusflow-popaif";
    std::filesystem::create_directories(folder / "Perf_Configurations");
    // The variable stays set for the rest of the process. The last argument replaces a value that
    // is already there.
    setenv("VELM_COMMON_DIR", folder.c_str(), 1);
  }
  // The file is a bare run of 32-bit floats in the machine's byte order, without a header. An
  // empty vector gives a file of zero bytes.
  void Write(const std::string &name, const std::vector<float> &samples) {
    std::ofstream out(folder / "Perf_Configurations" / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 4));
  }
  std::filesystem::path folder;
};

TEST_F(PopulationFiles, TypeChoosesTheFileAndEmptyFileSetsNoAIF) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  Standard();
  TAIFFormRules &r = Open();
  p.fPopAIFType = 0;
  EXPECT_NE(r.PopulationAIFPath().find("Perf_Configurations/aif_600_sharp.bin"), std::string::npos);
  p.fPopAIFType = 2;
  EXPECT_NE(r.PopulationAIFPath().find("Perf_Configurations/aif_600_abd.bin"), std::string::npos);
  // An existing file without samples and a missing file produce different messages, but both must
  // leave the measured AIF empty.
  Write("aif_600_abd.bin", {});
  r.getPopulationAIF(true);
  EXPECT_EQ(messages.Count("Error reading AIF file"), 1);
  EXPECT_TRUE(r.fMeasuredAIF->isEmpty());
  std::filesystem::remove(folder / "Perf_Configurations" / "aif_600_abd.bin");
  r.getPopulationAIF(true);
  EXPECT_TRUE(messages.Any("Failed to load population bolus AIF from file: "));
  EXPECT_TRUE(r.fMeasuredAIF->isEmpty());
}

TEST_F(PopulationFiles, ShortFileRepeatsItsLastSampleAndQuadraticFlagClears) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fPopAIFType = 0;
  p.fQuadraticAIF = true;
  p.fSIConvType = 3;
  // Fifty equal samples are too few for this series, and being equal they make the repeated last
  // value easy to recognise.
  Write("aif_600_sharp.bin", std::vector<float>(50, 2.0f));
  Standard();
  TAIFFormRules &r = Open();
  r.getPopulationAIF(true);
  EXPECT_FALSE(p.fQuadraticAIF);
  EXPECT_TRUE(messages.Any("Population AIF was too short"));
  ASSERT_EQ(r.fMeasuredAIF->Samples.size(), 40u);
  // The final sample comes from the repeated value: 2.0 * 4.5 = 9.0.
  EXPECT_FLOAT_EQ(*r.fMeasuredAIF->Samples[39], 2.0f * 4.5f);
  EXPECT_FLOAT_EQ(*r.fMeasuredAIF->Samples[0], 0.0f);
  // The second load checks that the cleared flag is not switched on again.
  r.getPopulationAIF(true);
  EXPECT_FALSE(p.fQuadraticAIF);
}

// In the fit a[2] is the exponent and a[3] the inverse of the decay time. The first part checks
// the start values alone, the second a complete fit.
TEST_F(AIFRules, GammaStartValuesAndFitOfThePhantomAIF) {
  // Bolus start right before the peak: tp 0 becomes 0.1; no rise: slope 1.
  GammaWindowFit f;
  f.baseFirst = 1;
  f.baseLast = 2;
  f.lastImage = 9;
  f.dt = 1;
  f.curveSmoothed = true;
  std::vector<float> t, y;
  // The curve jumps from 0 to 10 in a single step. With the time to peak raised to 0.1 and a[2] at
  // 1, a[3] starts at 1 / 0.1 = 10.
  f.StartValues({0, 0, 0, 0, 10, 5, 6, 6, 6, 6}, t, y);
  EXPECT_FLOAT_EQ(f.a[3], f.a[2] / 0.1f);
  EXPECT_FLOAT_EQ(f.a[2], 1.0f);

  auto phantom = MakePhantom(StandardRegions(), 0, 1);
  GammaWindowFit g;
  g.baseFirst = 1;
  g.baseLast = 5;
  g.lastImage = 79;
  g.dt = 1;
  ASSERT_TRUE(g.Fit(phantom->aifSamples));
  // The phantom's AIF is expected to have exponent 3 and decay time 1.5 s; both must be recovered
  // within 2 percent.
  EXPECT_NEAR(g.a[2], 3.0, 0.06);
  EXPECT_NEAR(1.0 / g.a[3], 1.5, 0.03);
}

TEST_F(AIFRules, LegendBoxRefitsAndTheMapsUseTheSyntheticAIF) {
  FillSeries(domain, 40, 4, 4, [](int i, int) {
    // A gamma-variate shape that reaches about 15 at images 14 and 15. The pixels are whole
    // numbers, so the fit has to cope with coarse rounding.
    const double t = i - 10.0;
    return static_cast<short>(
        std::lround(t > 0 ? 200 * t * t * t * std::exp(-t / 1.5) / 3.375 / 4.5 * 0.25 : 0));
  });
  TAIFFormRules &r = Open();
  r.AIFOffButtonClick(true);
  r.AIFModeClick(1);
  r.UpdateAIFButtonClick();
  ASSERT_FALSE(r.fMeasuredAIF->isEmpty());
  // The count is taken here because opening the window may already have rebuilt the series.
  const int before = plugin->rebuilds;
  r.AIFChartClickLegend(true);
  EXPECT_EQ(PerfusionAttrib::GetInstance()->FPfit_type, 2);
  // Ticking the box must rebuild the series exactly once, and getAIFAttrib then has to return the
  // fitted curve in place of the measured one.
  EXPECT_EQ(plugin->rebuilds, before + 1);
  EXPECT_EQ(r.getAIFAttrib(), r.fGammaAIF.get());
  // The fitted AIF holds the samples from the baseline end to the last image, whereas the plotted
  // curve has a point for each of the 40 images.
  EXPECT_EQ(static_cast<int>(r.fGammaAIF->Samples.size()), r.fLastImage - r.fBaseLast + 1);
  EXPECT_EQ(r.chart[4].points.size(), 40u);
  EXPECT_FALSE(messages.Any("Unable to fit gamma variate curve"));
  // Clearing the box must undo the three effects: the fit type, the plotted curve and the choice
  // of AIF.
  r.AIFChartClickLegend(false);
  EXPECT_EQ(PerfusionAttrib::GetInstance()->FPfit_type, 0);
  EXPECT_TRUE(r.chart[4].points.empty());
  EXPECT_EQ(r.getAIFAttrib(), r.fMeasuredAIF.get());
}

TEST_F(AIFRules, SyntheticAIFLengthAndArea) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  Standard();
  TAIFFormRules &r = Open();
  p.fAIFGammaAlpha = 3;
  p.fAIFGammaBeta = 1.5f;
  p.fAIFGammaScale = 2;
  r.makeSynthGammaCurve();
  EXPECT_EQ(static_cast<int>(r.fGammaAIF->Samples.size()), r.fLastImage - r.fBaseLast + 1);
  // The area of scale * t^a * exp(-t / b) is scale * b^(a + 1) * a! for a whole a. Here that is 2
  // * 1.5^4 * 6 = 60.75.
  EXPECT_NEAR(r.fGammaAIF->AUC, 2 * std::pow(1.5, 4) * 6, 1e-3);
  EXPECT_NEAR(r.fAIFArea, r.fGammaAIF->AUC, 1e-6);
  // A decay time of zero has no curve. The call must report this once and also empty the curve
  // made before, so that no stale samples remain.
  p.fAIFGammaBeta = 0;
  r.makeSynthGammaCurve();
  EXPECT_EQ(messages.Count("Unabled to generate synethetic gamma variate curve"), 1);
  EXPECT_TRUE(r.fGammaAIF->isEmpty());
}

class AIFFiles : public AIFRules {
protected:
  std::string Path(const std::string &name) {
    const char *tmp = std::getenv("VELM_TEST_TMP");
    std::filesystem::create_directories(tmp ? tmp : "/tmp");
    return (std::filesystem::path(tmp ? tmp : "/tmp") / name).string();
  }
  // Lines end in CR LF, so the loader is tested with a carriage return at the end of its lines.
  void WriteLines(const std::string &path, const std::vector<std::string> &lines) {
    std::ofstream out(path);
    for (const auto &l : lines)
      out << l << "\r\n";
  }
};

TEST_F(AIFFiles, LoadCountsOnlyValuesAndSwitchesDeconvolutionOn) {
  Standard();
  TAIFFormRules &r = Open();
  // The heading is not a number and must not count as a data point; otherwise 40 samples would be
  // taken for 41.
  std::vector<std::string> lines = {"Time (s); Current Roi; "};
  for (int i = 0; i < 40; ++i)
    lines.push_back(std::to_string(i) + ".50;" + std::to_string(2 * i) + ";");
  WriteLines(Path("aif40.txt"), lines);
  ASSERT_FALSE(r.fDeconvolution);
  r.LoadAIFFile(Path("aif40.txt"));
  ASSERT_EQ(r.fMeasuredAIF->Samples.size(), 40u);
  EXPECT_FLOAT_EQ(*r.fMeasuredAIF->Samples[3], 3.5f);
  EXPECT_TRUE(r.fDeconvolution);
  EXPECT_TRUE(r.aifFromFileShown);
  // Loading a file leaves the AIF mode at 0; `aifFromFileShown` is what records where the curve
  // came from.
  EXPECT_EQ(r.fAIFMode, 0);

  // A line without a semicolon is still a valid point. It makes 41 values for 40 images, so the
  // file is refused and the AIF loaded before is cleared.
  lines.push_back("40.5");
  WriteLines(Path("aif41.txt"), lines);
  r.LoadAIFFile(Path("aif41.txt"));
  EXPECT_EQ(
      messages.Count("No of datapoints in AIF must mach No of images in current perfusion series\nNumber "
                     "of valid AIF data points detected in file = 41"),
      1);
  EXPECT_TRUE(r.fMeasuredAIF->isEmpty());
}

TEST_F(AIFFiles, SaveThenLoadRoundTripsInAnyLocale) {
  Standard();
  TAIFFormRules &r = Open();
  r.AIFOffButtonClick(true);
  r.AIFModeClick(1);
  r.UpdateAIFButtonClick();
  std::vector<float> before;
  for (const auto &v : r.fMeasuredAIF->Samples)
    before.push_back(*v);
  const char *old = std::setlocale(LC_ALL, nullptr);
  // The returned name is copied because the next setlocale call may overwrite the storage it
  // points to.
  const std::string saved = old ? old : "C";
  // German writes a decimal comma, which would break a file that follows the locale. Where this
  // locale is not installed the call returns null and the test goes on in the current one.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  view.savePath = Path("roundtrip.txt");
  r.SaveAIFActionExecute();
  r.LoadAIFFile(view.savePath);
  // The locale is restored before the first ASSERT, so a failure cannot carry it into other tests.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(r.fMeasuredAIF->Samples.size(), before.size()) << (german ? "de_DE" : "C");
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_NEAR(*r.fMeasuredAIF->Samples[i], before[i], 0.005);
  std::ifstream in(view.savePath);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.find(','), std::string::npos);
}

TEST_F(AIFFiles, CopyDataHeaderFollowsTheSeries) {
  Standard();
  TAIFFormRules &r = Open();
  const std::string plain = r.CopyDataText();
  // An empty chart gets no column: only time and the current region appear until the AIF and fit
  // curves have points.
  EXPECT_EQ(plain.substr(0, plain.find("\r\n")), "Time (s); Current Roi; ");
  r.chart[3].points = r.chart[2].points;
  r.chart[4].points = r.chart[2].points;
  const std::string all = r.CopyDataText();
  EXPECT_EQ(all.substr(0, all.find("\r\n")), "Time (s); Current Roi; Average AIF; Gamma Var (AIF)");
  const size_t second = all.find("\r\n") + 2;
  // The row for time zero shows the unconverted baseline of 100 three times, because the same
  // points were copied into both other charts. The start index skips the two characters CR LF.
  EXPECT_EQ(all.substr(second, all.find("\r\n", second) - second), "0.00;100.00;100.00;100.00");
  EXPECT_EQ(TAIFFormRules::FormatValue(123456.0), "1.235E+05");
}

TEST_F(AIFRules, ParametersRelabelRebuildAndLeaveRangeModes) {
  Standard();
  // Set before opening, as the fixture chose type 5 and the test needs a change from a real
  // conversion to "None".
  PerfusionAttrib::GetInstance()->fSIConvType = 0;
  TAIFFormRules &r = Open();
  r.AIFOffButtonClick(true);
  r.AIFModeClick(1);
  r.UpdateAIFButtonClick();
  ASSERT_FALSE(r.fMeasuredAIF->isEmpty());
  r.SIConvComboBoxChange(5);
  EXPECT_EQ(r.ControlState().leftAxisTitle, "Pixel Intensity [a.u.]");
  // The measured AIF was taken in the old units, so a new conversion type has to clear it.
  EXPECT_TRUE(r.fMeasuredAIF->isEmpty());
  EXPECT_FALSE(r.wantsSignalConversion());

  r.SIConvComboBoxChange(0);
  r.PreBolusRangeButtonClick();
  AIFFormParamEdits e = r.edits;
  e.tempRes = 2.0f;
  r.UpdateValuesButtonClick(e);
  // Applying new values must leave the pre-bolus mode, and the time axis must follow the new step:
  // image 3 moves to 3 * 2.0 = 6 s in both the times and the plotted curve.
  EXPECT_FALSE(r.fPreBolusMode);
  EXPECT_FLOAT_EQ(r.fTimes[3], 6.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(r.chart[2].points[3].x), 6.0f);
  const int before = plugin->rebuilds;
  r.UpdateValuesButtonClick(r.edits);
  // Applying unchanged values rebuilds the series once. Changing the echo time then adds two more,
  // which gives the total of 3 below.
  EXPECT_EQ(plugin->rebuilds - before, 1);
  e = r.edits;
  e.echoTime += 5;
  r.UpdateValuesButtonClick(e);
  EXPECT_EQ(plugin->rebuilds - before, 3);
  EXPECT_FLOAT_EQ(GeneralAttrib::GetInstance()->TE, e.echoTime);
}

// `current` is both the active and the current domain; "Aligner" is the only plug-in.
class Host : public RecordingHost {
public:
  using RecordingHost::getPlugin;
  WinDomainInterface *getActiveDomainIF() override { return current; }
  WinDomainInterface *getCurrentDomainIF() override { return current; }
  void setCurrentDomainIF(WinDomainInterface *d) override { current = d; }
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    return name == "Aligner" ? aligner : nullptr;
  }
  WinDomainInterface *current = nullptr;
  // Null until the test sets it, which plays the part of a host without the co-registration
  // module.
  VLMPluginInstanceInterface *aligner = nullptr;
};

// Records the indices of the actions it is asked to perform. It reports 13 actions, so the indices
// 7 and 11 the test expects are within its range.
class Aligner : public VLMPluginInstanceInterface {
public:
  void init(VLMHostInterface *) override {}
  std::string getName() override { return "Aligner"; }
  std::string getPackageName() override { return "libAlignerModule.so"; }
  unsigned getNumActions() override { return 13; }
  std::string getActionName(unsigned) override { return {}; }
  std::string getActionDescription(unsigned) override { return {}; }
  std::string getQualifiedActionName(unsigned) override { return {}; }
  bool isActionEnabled(unsigned) override { return true; }
  bool isMenuAction(unsigned) override { return false; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  bool performAction(unsigned index) override {
    actions.push_back(index);
    return true;
  }
  std::vector<unsigned> actions;
};

// Lets a test claim that the series has already been motion corrected, which is what triggers the
// question about repeating it.
class RealignedDomain : public FakeDomain {
public:
  bool getIsRealigned() override { return realigned; }
  bool realigned = false;
};

TEST_F(AIFRules, MotionCorrectionAsksAndCallsTheAlignerByName) {
  Host host;
  Standard();
  RealignedDomain d;
  FillSeries(d, 40, 8, 8, [](int i, int) { return Bolus(i); });
  d.realigned = true;
  auto owned = std::make_unique<Plugin>();
  Plugin *pl = owned.get();
  TAIFFormRules r(&d.images, &d, std::move(owned), &view);
  pl->rules = &r;
  r.FormShow();
  // With no aligner in the host the click must end in a message, even though the series is already
  // corrected.
  r.MotionCorrectBtnClick();
  EXPECT_EQ(messages.Count("Motion correction needs the co-registration module, which is not loaded."), 1);
  Aligner aligner;
  host.aligner = &aligner;
  // Seven is "no": the question is shown, but no action may reach the aligner.
  messages.answer = 7;
  r.MotionCorrectBtnClick();
  EXPECT_EQ(messages.shown.back(),
            "Data has already been motion corrected. Do you want to repeat the correction?");
  EXPECT_TRUE(aligner.actions.empty());
  messages.answer = 6;
  const int before = pl->rebuilds;
  r.MotionCorrectBtnClick();
  // The order is part of the check: action 11 has to come before action 7, both sent to the
  // plug-in found by name.
  EXPECT_EQ(aligner.actions, (std::vector<unsigned>{11, 7}));
  // The source series must be the host's current domain afterwards, and the converted series is
  // rebuilt once from it.
  EXPECT_EQ(host.current, &d);
  EXPECT_EQ(pl->rebuilds, before + 1);
}

TEST_F(AIFRules, OptionCheck) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  Standard();
  TAIFFormRules &r = Open();
  // Too short a range.
  r.fBaseLast = 10;
  r.fLastImage = 14;
  EXPECT_FALSE(r.CheckForValidOptions());
  EXPECT_EQ(messages.shown.back(), "Too few datapoints selected to perform perfusion analysis.");
  r.fLastImage = 15;
  EXPECT_TRUE(r.CheckForValidOptions());

  // Residue leakage without AIF, deconvolution off: tissue-response AIF, maps computed.
  r.fLastImage = 39;
  // The combination needs an AIF that is not there. ProcessBitBtnClick has to switch to mode 4,
  // say so, and still compute the maps.
  r.LeakageCorrectionCheckBoxClick(true);
  p.fLeakageCorrMethod = 1;
  r.ProcessBitBtnClick();
  EXPECT_EQ(r.fAIFMode, 4);
  EXPECT_TRUE(p.fResLeakageWithoutAIF);
  EXPECT_EQ(plugin->maps, 1);
  EXPECT_TRUE(messages.Any("Residue based leakage correction requires AIF"));

  // Delay-insensitive SVD, fit shown and residue leakage: only the later warning, both changed.
  r.AIFOffButtonClick(true);
  r.AIFModeClick(1);
  r.UpdateAIFButtonClick();
  // The flag is set directly, without a fit, because the check looks at the combination of
  // options.
  r.fGammaShown = true;
  p.IsDelayInsensitiveSVD = true;
  p.fLeakageCorrMethod = 1;
  messages.shown.clear();
  EXPECT_TRUE(r.CheckForValidOptions());
  // Both conflicting options are changed although one message appears, so the user's settings
  // differ in more than the text mentions.
  EXPECT_FALSE(p.IsDelayInsensitiveSVD);
  EXPECT_EQ(p.fLeakageCorrMethod, 0);
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back(), "Gamma variate fit can only be combined with non-residue based leakage "
                                   "correction.\nStandard leakage correction will be used");
  EXPECT_FALSE(messages.Any("Delay-insensitive SVD cannot"));
  r.fGammaShown = false;

  // Cancel keeps deconvolution on.
  r.ClearAIFButtonClick();
  r.LeakageCorrectionCheckBoxClick(false);
  messages.answer = 2;
  EXPECT_FALSE(r.CheckForValidOptions());
  EXPECT_TRUE(r.fDeconvolution);

  // No map at all.
  messages.answer = 6;
  r.rBF = r.rBV = r.MTT = r.TTP = false;
  EXPECT_FALSE(r.CheckForValidOptions());
  EXPECT_EQ(messages.shown.back(), "Nothing to do!\nAt least one output image type must be selected");
}

TEST_F(AIFRules, ResidueWindowOpensOnTheCurveAndClosesWithTheRangeModes) {
  Standard();
  TAIFFormRules &r = Open();
  r.AIFOffButtonClick(true);
  r.AIFModeClick(1);
  r.UpdateAIFButtonClick();
  r.ShowResidueClick(true);
  ASSERT_NE(r.residue(), nullptr);
  EXPECT_TRUE(r.residue()->computed);
  // The residue is computed from the baseline end to the last image, both included: 39 - 5 + 1 =
  // 35 points with the opening range.
  EXPECT_EQ(r.residue()->L, r.fLastImage - r.fBaseLast + 1);
  // Changing the range would make the shown residue out of date, so entering the mode closes it.
  // The second click leaves the mode again and the residue can be reopened.
  r.PreBolusRangeButtonClick();
  EXPECT_EQ(r.residue(), nullptr);
  EXPECT_FALSE(r.fResidueShown);
  r.PreBolusRangeButtonClick();
  r.ShowResidueClick(true);
  // Without an AIF there is no residue to show, so switching it off has to close the window as
  // well.
  r.AIFOffButtonClick(false);
  EXPECT_EQ(r.residue(), nullptr);
}

TEST(AIFRulesTable, ConversionTitles) {
  // The position in this table is the conversion type stored in the settings, so reordering the
  // entries would change the meaning of saved values.
  const std::vector<std::pair<const char *, const char *>> table = {
      {"SI to delR2", "Change in R2 [1/s]"}, {"SI to relSI (%)", "Percent SI change"},
      {"SI to delSI", "SI change [a.u.]"},   {"1/T1 from SPGR", "Delta R1 [1/s]"},
      {"1/T1 from SR", "Delta R1 [1/s]"},    {"None", "Pixel Intensity [a.u.]"}};
  for (int t = 0; t < 6; ++t) {
    EXPECT_STREQ(TAIFFormRules::ConversionItem(t), table[t].first);
    EXPECT_STREQ(TAIFFormRules::LeftAxisTitle(t), table[t].second);
  }
}

TEST_F(AIFRules, SourceClosingClosesTheWindowLater) {
  // This domain returns a real observable, through which the test can announce its closing.
  class ObservedDomain : public FakeDomain {
  public:
    Observable *getObservable() override { return &observable; }
    Observable observable;
  } d;
  FillSeries(d, 20, 4, 4, [](int i, int) { return Bolus(i); });
  auto owned = std::make_unique<Plugin>();
  Plugin *pl = owned.get();
  TAIFFormRules r(&d.images, &d, std::move(owned), &view);
  pl->rules = &r;
  r.FormShow();
  // The domain object still exists here; the notification alone must make the rules let go of it.
  d.observable.notify(1ULL << 0);
  // The window is asked to close and not destroyed inside the notification, so its handlers can
  // still be called with a null source.
  EXPECT_EQ(view.closeRequests, 1);
  EXPECT_EQ(r.fSourceDomain, nullptr);
  // Handlers without a source do nothing harmful.
  r.ProcessBitBtnClick();
  r.MotionCorrectBtnClick();
  r.FormClose();
  // Both counts stay at zero, since these callbacks would need the source domain that is gone.
  EXPECT_EQ(pl->maps, 0);
  EXPECT_EQ(pl->closes, 0);
}

// Computes the maps twice from the same images, once through the window and once through the
// plug-in in batch mode, and expects identical pixels.
TEST_F(AIFRules, ProcessFromTheWindowGivesTheMapsOfActionOne) {
  auto phantom = MakePhantom(StandardRegions(), 0, 3);
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  FakeDomain d;
  for (auto &image : phantom->images)
    d.images.Add(image.get());
  p.fSIConvType = 0;
  p.fDelT = 1.0f;
  p.fTE = 30.0f;
  p.fTissueScalingFactor = 1.0f;
  PerfusionPluginInstance instance;
  TAIFFormRules r(&d.images, &d, AIFFormPlugin::Forwarding(&instance), nullptr);
  // The window is registered under this cookie on its own series. It is cleared before the second
  // run.
  d.setCookie("AIFWin", static_cast<AIFWindowInterface *>(&r));
  r.FormShow();
  // The phantom's AIF, as loaded from a file.
  r.fMeasuredAIF->ClearList();
  for (float v : phantom->aifSamples)
    r.fMeasuredAIF->Samples.push_back(std::make_unique<float>(v));
  r.fDeconvolution = true;
  r.fNoiseThreshold = 100;
  r.fBaseLast = 9;
  r.ProcessBitBtnClick();
  ASSERT_EQ(d.derived.size(), 5u); // the converted series and four maps
  // Action 1 on the same series, with the settings the window wrote and its AIF given as a batch run gives
  // it.
  d.setCookie("AIFWin", nullptr);
  FakeDomain plain;
  for (auto &image : phantom->images)
    plain.images.Add(image.get());
  // The batch settings hand over the same AIF and keep the baseline end fixed, so neither is
  // determined anew in the second run.
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = b.bRunState = true;
  b.iAIFMode = 2;
  b.pAIF = r.getAIFAttrib();
  b.bFixBaselineMax = true;
  p.fAutoDetectNoiseLevel = false;
  instance.doPerfusionMaps(&plain);
  // The batch settings outlive this test while the AIF belongs to `r`, so the pointer is dropped
  // before an ASSERT can leave the function.
  b.pAIF = nullptr;
  ASSERT_EQ(plain.derived.size(), 4u);
  for (int m = 0; m < 4; ++m) {
    // The window's list starts with the converted series, so its maps are at 1 to 4 while the
    // plain run has them at 0 to 3.
    const FakeDomain &ours = *d.derived[1 + m], &theirs = *plain.derived[m];
    ASSERT_EQ(ours.received.size(), 1u);
    ASSERT_EQ(theirs.received.size(), 1u);
    EXPECT_EQ(ours.containerName, theirs.containerName);
    const nImage &a = *ours.received[0], &c = *theirs.received[0];
    ASSERT_EQ(a.pixelCount, c.pixelCount);
    int differing = 0, nonZero = 0;
    for (int i = 0; i < a.pixelCount; ++i) {
      differing += a.pixels[i] != c.pixels[i];
      nonZero += a.pixels[i] != 0;
    }
    EXPECT_EQ(differing, 0) << ours.containerName;
    // Two blank maps would also be equal. Requiring more than half of the pixels to be non-zero
    // rules that out.
    EXPECT_GT(nonZero, a.pixelCount / 2) << ours.containerName;
  }
}

} // namespace
