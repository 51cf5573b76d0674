// The DCE unit's set-up: slice groups, sampling ranges, timing from the
// settings and from the images, batch runs, the bolus onset and AIF arrival
// written back, the progress window and the AIF failures.

#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/ktransmap/PopulationAIF.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dce_test;

namespace {

// Fixture for building a DCEUnit over a fake image series. The tests set the shared settings first
// and then construct the unit, because construction already checks the sampling range, fixes the
// time axis, runs the maps and writes results back into the settings.
class DCEUnitSetupTest : public DCETest {
protected:
  // The base set-up runs first, so nothing it prepares can overwrite the two map switches turned
  // off here.
  void SetUp() override {
    DCETest::SetUp();
    // No maps that need an AIF unless a test asks for them.
    perm().fDoK12map = perm().fDoK21map = false;
  }
  // Builds the unit that works on a whole series. A null times makes the unit take its timing from
  // the images, and a null aif leaves a map that needs one to the population bolus file.
  std::unique_ptr<DCEUnit> MapUnit(FakeSeries &series, const TFloatPtrList *times, AIFAttrib *aif = nullptr) {
    return std::make_unique<DCEUnit>(&series, &series.groups, &codes, aif, times);
  }
  // Passed to the unit by address, so it is a member and outlives the units that are local to a
  // test.
  std::vector<int> codes{0, 6};
};

TEST_F(DCEUnitSetupTest, TheMiddleGroupIsProcessed) {
  struct Case {
    // The expected index is groups / 2 in integer division: 4 groups give 2, 5 give 2 and a single
    // group gives 0.
    int groups, current;
  } cases[] = {{1, 0}, {4, 2}, {5, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.groups);
    FakeSeries series(c.groups, 6, 3, 2);
    // The arguments are first dynamic, baseline end and last dynamic, counted from 0, so 5 is the
    // last of the six dynamics.
    Sampling(0, 1, 5);
    const TFloatPtrList times = UniformTimes(6, 2.0);
    auto unit = MapUnit(series, &times);
    EXPECT_EQ(unit->currentSlice, series.groups[c.current]);
    EXPECT_EQ(unit->sliceCount, c.groups);
    EXPECT_EQ(unit->pixelCount, 6);
    EXPECT_EQ(unit->totalPixels, 6L * c.groups);
    EXPECT_EQ(unit->params.size(), static_cast<size_t>(6 * c.groups));
    EXPECT_TRUE(unit->params.front().excluded);
  }
}

TEST_F(DCEUnitSetupTest, SamplingOutsideTheSeriesIsRefused) {
  struct Case {
    const char *name;
    // A range needs 0 <= first <= end < last, with last an index inside both the group and the
    // time list. Last dynamic 10 of 10 dynamics is one too far, and the 11 times in that row leave
    // the group as the sole cause. Last dynamic 8 needs nine times, so a list of eight fails. End
    // 7 with last 8 leaves two rows for the fit, which is one too few.
    int first, end, last, dynamics, times;
  } cases[] = {
      {"first after the baseline end", 3, 2, 8, 10, 10},
      {"negative first dynamic", -1, 2, 8, 10, 10},
      {"baseline end at the last dynamic", 0, 8, 8, 10, 10},
      {"last dynamic beyond the group", 0, 2, 10, 10, 11},
      {"two fit rows only", 0, 7, 8, 10, 10},
      {"a time list too short", 0, 2, 8, 10, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeSeries series(1, c.dynamics, 2, 2);
    Sampling(c.first, c.end, c.last);
    const TFloatPtrList times = UniformTimes(c.times, 1.0);
    EXPECT_EQ(FailureOf([&] { MapUnit(series, &times); }), "Too few dynamic timepoints for DCE analysis");
  }
  // A curve unit with the settings' defaults (last dynamic 0) has no range at all.
  *PermeabilityAttrib::GetInstance() = PermeabilityAttrib();
  const TFloatPtrList times = UniformTimes(10, 1.0);
  // The other constructor takes one curve instead of a series, and it has to apply the same range
  // check.
  std::vector<float> values(10, 0.0f);
  EXPECT_EQ(FailureOf([&] { DCEUnit(&times, values.data(), nullptr); }),
            "Too few dynamic timepoints for DCE analysis");
}

TEST_F(DCEUnitSetupTest, FewPointsModeTakesTheWashInFromTheOnsetSample) {
  struct Case {
    // The mode needs the baseline end on the first dynamic and at most ten samples. Dynamics 3 to
    // 12 are ten samples and switch it on, 0 to 10 are eleven and do not, and a baseline end of 1
    // after first dynamic 0 turns it off even with ten.
    int first, end, last;
    bool few;
  } cases[] = {{0, 0, 9, true}, {3, 3, 12, true}, {0, 0, 10, false}, {0, 1, 9, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.end << " " << c.last);
    FakeSeries series(1, 14, 2, 2);
    Sampling(c.first, c.end, c.last);
    const TFloatPtrList times = UniformTimes(14, 3.0);
    auto unit = MapUnit(series, &times);
    EXPECT_EQ(unit->fewPoints, c.few);
    if (!c.few)
      continue;
    // Wash-in range (0, 0): the slope from the onset sample to the next.
    std::vector<float> curve(unit->sampleCount + 1);
    // Samples count from 1 and element 0 stays unused. Squares rise by a different amount at each
    // step, so a slope taken from the wrong pair of samples cannot match by chance.
    for (int k = 1; k <= unit->sampleCount; ++k)
      curve[k] = static_cast<float>(k * k);
    PermModelParam r;
    unit->getWashIn(curve.data(), &r);
    const int O = unit->onsetOffset;
    // The samples lie 3 s apart, so the result is ((O + 2)² - (O + 1)²) / 3; an offset of 0 would
    // give (4 - 1) / 3 = 1.
    EXPECT_FLOAT_EQ(r.washIn, (curve[O + 2] - curve[O + 1]) / 3.0f);
  }
}

TEST_F(DCEUnitSetupTest, UniformSamplingAllowsATenthOfASecond) {
  struct Case {
    // The first interval is 2.0 s and the second is third - 2.0. A third time of 4.09 makes it
    // 2.09, which is 0.09 off and still uniform; 4.15 is 0.15 off and is not. The two lower values
    // test the same limit for a shorter interval.
    float third;
    bool uniform;
  } cases[] = {{4.15f, false}, {4.09f, true}, {3.91f, true}, {3.85f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.third);
    FakeSeries series(1, 3, 2, 2);
    Sampling(0, 0, 2);
    const TFloatPtrList times = Times({0.0, 2.0, c.third});
    auto unit = MapUnit(series, &times);
    EXPECT_EQ(unit->uniformSampling, c.uniform);
    EXPECT_FLOAT_EQ(unit->timeAxis[3], c.third);
  }
  // The axis counts from the first dynamic used.
  FakeSeries series(1, 5, 2, 2);
  // Dynamic 1 at 7 s becomes time 0 of sample 1, so sample 4, which is dynamic 4 at 13 s, lies at
  // 6 s.
  Sampling(1, 1, 4);
  const TFloatPtrList times = Times({5.0, 7.0, 9.0, 11.0, 13.0});
  auto unit = MapUnit(series, &times);
  EXPECT_FLOAT_EQ(unit->timeAxis[1], 0.0f);
  EXPECT_FLOAT_EQ(unit->timeAxis[4], 6.0f);
}

TEST_F(DCEUnitSetupTest, ABatchRunKeepsFiveSamplesAfterTheBaselineInsideTheSeries) {
  struct Case {
    // With E = 4 and a batch last dynamic of 6 the distance is 2, too short, so the range is
    // stretched to 4 + 5 = 9. With seven dynamics and E = 2 the same rule gives 7, which is cut to
    // index 6.
    int dynamics, end, batchLast, last;
  } cases[] = {
      {20, 4, 6, 9},   // L - E <= 4: E + 5
      {20, 4, 12, 12}, // the batch's own last dynamic
      {20, 4, 0, 19},  // none: the whole series
      {20, 4, 40, 19}, // beyond the series: its last dynamic
      {7, 2, 4, 6},    // E + 5 beyond the series: its last dynamic
  };
  BatchRun(true);
  batch().bFixBaselineMax = true; // the settings' baseline end stays
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dynamics << " " << c.batchLast);
    FakeSeries series(1, c.dynamics, 4, 4);
    series.fill([](int, int, int p) { return static_cast<short>(100 + p); });
    // The settings' own last dynamic is 0 here, a range refused outside a batch, so the end that
    // is found must come from the batch value or the series length.
    Sampling(0, c.end, 0);
    batch().iDCELastImage = c.batchLast;
    auto unit = MapUnit(series, nullptr);
    EXPECT_TRUE(unit->batchRun);
    EXPECT_EQ(unit->baselineEnd, c.end);
    EXPECT_EQ(unit->lastDynamic, c.last);
    // The first dynamic is 0, so the sample count is the last index plus one.
    EXPECT_EQ(unit->sampleCount, c.last + 1);
  }
}

TEST_F(DCEUnitSetupTest, TimingFromTheImagesReportsToTheBatchLog) {
  GeneralSettings::GetInstance()->tempResIdent = 3; // trigger times
  GeneralAttrib::GetInstance()->tempRes = 2.5f;
  GeneralAttrib::GetInstance()->TE = 3.0f;
  GeneralAttrib::GetInstance()->TR = 4.5f;
  GeneralAttrib::GetInstance()->flipAngle = 25;
  BatchRun(true);
  batch().bFixBaselineMax = true;
  const std::string noResolution =
      "\nUnable to extract temporal resolution for image series.\nDefault value 2.50 s "
      "used.\nTemporal resolution can be changed in <Parameters> Parameters";
  const std::string badTime =
      "\nUnable to extract temporal resolution.\nDefault value used.\nTemporal resolution "
      "can be set in <Parameters> Parameters";
  struct Case {
    const char *name;
    // The triggers are in ms and the axis in s. In the irregular row dt is the first interval,
    // 1000 ms = 1 s, while the next one is 1.2 s, so the sampling is not uniform. From dynamic 1
    // on, 500 ms is the origin and 3700 ms becomes 3.2 s. A time before the first is replaced from
    // the 1 s step, giving 2 instead of 0.
    int first;
    std::vector<float> triggers; // ms
    std::string log;
    float dt;
    bool uniform;
    std::vector<float> axis;
  } cases[] = {
      {"no interval", 0, {0, 0, 0, 0, 0, 0, 0, 0}, noResolution, 2.5f, true, {0, 2.5f, 5, 7.5f}},
      {"a time before the first",
       0,
       {0, 1000, 0, 3000, 4000, 5000, 6000, 7000},
       badTime,
       1,
       true,
       {0, 1, 2, 3}},
      {"irregular", 0, {0, 1000, 2200, 3000, 4000, 5000, 6000, 7000}, "", 1, false, {0, 1, 2.2f, 3}},
      // Times count from the first dynamic in use.
      {"from dynamic 1", 1, {0, 500, 1500, 2500, 3700, 4500, 5500, 6500}, "", 1, false, {0, 1, 2, 3.2f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, or a message from an earlier row would spoil the rows that expect an
    // empty log.
    batch().sExternalErrors.clear();
    FakeSeries series(1, 8, 4, 4);
    series.fill([](int, int, int p) { return static_cast<short>(100 + p); });
    for (int d = 0; d < 8; ++d)
      series.image(0, d)->GetImageParameters()->triggerTime = c.triggers[d];
    Sampling(c.first, 2, 0);
    auto unit = MapUnit(series, nullptr);
    EXPECT_EQ(batch().sExternalErrors, c.log);
    EXPECT_TRUE(sink.texts.empty());
    EXPECT_FLOAT_EQ(unit->dt, c.dt);
    EXPECT_EQ(unit->uniformSampling, c.uniform);
    // The expected axis covers the first four samples, though the unit uses the series up to its
    // end.
    for (size_t k = 0; k < c.axis.size(); ++k)
      EXPECT_FLOAT_EQ(unit->timeAxis[k + 1], c.axis[k]) << k;
    // The acquisition values of the general attributes go back into the settings.
    EXPECT_FLOAT_EQ(perm().fDelT, 2.5f);
    // The echo time is turned from ms into s for the unit (3.0 to 0.003), while TR is copied
    // unscaled. The 2.5 s above is the general value and stays so even where the images gave dt =
    // 1.
    EXPECT_FLOAT_EQ(unit->te, 0.003f);
    EXPECT_FLOAT_EQ(perm().fTR, 4.5f);
    EXPECT_EQ(perm().fFA, 25);
  }
  // Outside a batch the first message is a warning box.
  BatchRun(false);
  batch().sExternalErrors.clear();
  FakeSeries series(1, 8, 4, 4);
  // Above the noise level, so that the brain mask finds its seed.
  series.fill([](int, int, int p) { return static_cast<short>(100 + p); });
  // Outside a batch the last dynamic must be given, as 0 would be refused as an empty range.
  Sampling(0, 2, 7);
  auto unit = MapUnit(series, nullptr);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.icons[0], itWarning);
  // The batch log puts a line break before each message and the box does not, hence the added one.
  EXPECT_EQ("\n" + sink.texts[0], noResolution);
  EXPECT_TRUE(batch().sExternalErrors.empty());
}

TEST_F(DCEUnitSetupTest, TheOnsetAndTheAIFArrivalAreWrittenBack) {
  perm().fDoK12map = true; // needs the AIF, so the onset is searched
  perm().AIFSource = 1;
  FakeSeries series(2, 30, 4, 4);
  // Tissue enhances from dynamic 12 on, the AIF from dynamic 8 on.
  series.fill(
      [](int, int d, int) { return static_cast<short>(d < 12 ? 200 : 200 + 40 * std::min(d - 11, 5)); });
  std::vector<double> aifValues(30);
  // The bolus jumps from 0 to 5·exp(-1/4), about 3.9, at dynamic 8 and peaks with 5 at dynamic 9.
  for (int d = 0; d < 30; ++d)
    aifValues[d] = d < 8 ? 0.0 : 5.0 * std::exp(-(d - 9) * (d - 9) / 4.0);
  auto aif = AIFRecord(aifValues);
  Sampling(0, 3, 29);
  // Neither value can be a found index, so a missing write-back would show.
  perm().BolusOnset = perm().AIFBolusArrival = -1;
  const TFloatPtrList times = UniformTimes(30, 2.0);
  auto unit = MapUnit(series, &times, aif.get());
  EXPECT_EQ(perm().BolusOnset, unit->bolusOnset);
  // The onset is the last dynamic before the rise, 11 for a rise at 12, and likewise 7 for the
  // AIF; one dynamic of tolerance is left for the search.
  EXPECT_NEAR(unit->bolusOnset, 11, 1);
  EXPECT_EQ(perm().AIFBolusArrival, unit->aifArrivalIndex);
  EXPECT_NEAR(unit->aifArrivalIndex, 7, 1);
}

TEST_F(DCEUnitSetupTest, AMapRunShowsItsProgressWindowAndHidesTheDomainsBar) {
  // Writes each call as one text into a single list, so the test can compare the order of calls as
  // well as their arguments. The destructor also writes, so the list has to outlive the unit.
  struct Recorder : RunProgress {
    std::vector<std::string> *log;
    explicit Recorder(std::vector<std::string> *l) : log(l) {}
    ~Recorder() override { log->push_back("closed"); }
    void setMax(int m) override { log->push_back("max " + std::to_string(m)); }
    void setStep(int s) override { log->push_back("step " + std::to_string(s)); }
    void setCancelVisible(bool v) override { log->push_back(v ? "cancel" : "no cancel"); }
    void setStatText(const std::string &t) override { log->push_back(t); }
    void setPos(int p) override { log->push_back("pos " + std::to_string(p)); }
    void Step() override { log->push_back("step"); }
    void StepBy(int n) override { log->push_back("by " + std::to_string(n)); }
    void Show() override { log->push_back("shown"); }
    bool getCanceled() const override { return false; }
  };
  std::vector<std::string> log;
  RunFeedback::progressMaker() = [&log] { return std::make_unique<Recorder>(&log); };
  // Width 3 and height 7 differ, so the two cannot be mixed up unnoticed: 21 pixels with a step
  // after every 7 make three "by 1" entries.
  FakeSeries series(1, 6, 3, 7);
  Sampling(0, 1, 5);
  const TFloatPtrList times = UniformTimes(6, 2.0);
  auto unit = MapUnit(series, &times);
  // Then the map run: one step every row (height 7) of the 21 pixels.
  EXPECT_EQ(log, (std::vector<std::string>{"max 7", "step 1", "no cancel", "shown",
                                           "Processing slice 1 of 1 ...", "pos 0", "by 1", "by 1", "by 1"}));
  EXPECT_EQ(series.progressBarCalls, std::vector<bool>{false});
  // The window closes when the unit is destroyed, not when the map run ends, and the domain's bar
  // is told false once more at that point.
  unit.reset();
  EXPECT_EQ(log.back(), "closed");
  EXPECT_EQ(series.progressBarCalls, (std::vector<bool>{false, false}));
}

TEST_F(DCEUnitSetupTest, AIFsWithoutValuesAreRefused) {
  perm().fDoK12map = true;
  FakeSeries series(1, 10, 2, 2);
  Sampling(0, 2, 9);
  const TFloatPtrList times = UniformTimes(10, 2.0);
  // A record that is passed but holds no samples is an error of its own; the population file does
  // not stand in for it.
  AIFAttrib empty;
  EXPECT_EQ(FailureOf([&] { MapUnit(series, &times, &empty); }), "No AIF values available for DCE analysis");
  std::vector<float> values(10, 1.0f);
  EXPECT_EQ(FailureOf([&] { DCEUnit(&times, values.data(), &empty); }),
            "No AIF values available for DCE analysis");
  // A population bolus file without a value, and one that is not there.
  writeFile(PopulationAIF::BolusFolder() + "empty.bin", "");
  // No AIF is passed here, so the unit turns to the bolus file named in the settings. A file of
  // zero bytes must fail just like a missing one.
  for (const char *name : {"empty.bin", "absent.bin"}) {
    SCOPED_TRACE(name);
    perm().fPopAIF1File = name;
    EXPECT_EQ(FailureOf([&] { MapUnit(series, &times); }), "Failed to load population bolus AIF.");
  }
}

TEST_F(DCEUnitSetupTest, AnAIFShorterThanTheSeriesRepeatsItsLastValue) {
  perm().fDoK12map = true;
  perm().fPVCorrectAIF = true;
  perm().fPVCorrFactor = 0.5f;
  FakeSeries series(1, 10, 2, 2);
  Sampling(2, 4, 9);
  const TFloatPtrList times = UniformTimes(10, 2.0);
  // Six values cover dynamics 0 to 5. Sample 1 is dynamic 2, giving 2 / 0.5 = 4; sample 4 is
  // dynamic 5, giving 10; samples 5 to 8 are dynamics 6 to 9 and repeat that 10.
  auto aif = AIFRecord({0, 1, 2, 3, 4, 5});
  auto unit = MapUnit(series, &times, aif.get());
  // Sample k is dynamic F + k - 1, divided by the partial-volume factor.
  const float expected[] = {4, 6, 8, 10, 10, 10, 10, 10};
  for (int k = 1; k <= 8; ++k)
    EXPECT_FLOAT_EQ(unit->aifCurve[k], expected[k - 1]) << k;
}

} // namespace
