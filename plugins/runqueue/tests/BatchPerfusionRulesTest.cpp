// The text rules of the perfusion runs: AIF files in both layouts, the
// aligned averaging, the configuration record, the quality table lines and
// the test-retest table.

#include "plugins/runqueue/BatchPerfusion.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/Stats.h"
#include "parameters/TBatchAttrib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>

using namespace batchperfusion;

namespace {

// Builds 1;2; and so on up to 10. Without the last semicolon the 10 has no terminator, which is
// how the tests get a line that reads as nine values.
std::string OneToTen(bool lastSemicolon) {
  std::string line;
  for (int i = 1; i <= 10; ++i)
    line += std::to_string(i) + (i < 10 || lastSemicolon ? ";" : "");
  return line;
}

TEST(AIFFileRules, BothLayoutsAndTheirValues) {
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    size_t count;
    // Two separate findings: a bad value sets invalid, yet the good ones around it are kept, so
    // 1;x;3; gives a count of 2 and invalid true.
    bool semicolons, invalid;
  };
  // Odd lines are a bare number and even ones carry a note, as in 2; note. The semicolons from the
  // second line on must not turn this into the semicolon layout.
  std::vector<std::string> perLine;
  for (int i = 1; i <= 10; ++i)
    perLine.push_back(" " + std::to_string(i) + (i % 2 == 0 ? "; note" : ""));
  const Case cases[] = {
      {"every value followed by ;", {OneToTen(true), "99;"}, 10, true, false},
      {"the value after the last ; is not read", {OneToTen(false)}, 9, true, false},
      {"one value per line", perLine, 10, false, false},
      {"a decimal point", {"1.5", "2.25"}, 2, false, false},
      {"a decimal comma is no number", {"1,5;2;"}, 1, true, true},
      {"a word", {"1;x;3;"}, 2, true, true},
      {"an empty value", {"1;;3;"}, 2, true, true},
  };
  for (const Case &c : cases) {
    const AIFValues r = ReadAIFLines(c.lines);
    EXPECT_EQ(r.values.size(), c.count) << c.name;
    EXPECT_EQ(r.semicolonLayout, c.semicolons) << c.name;
    EXPECT_EQ(r.invalid, c.invalid) << c.name;
  }
  const AIFValues ten = ReadAIFLines({OneToTen(true)});
  // Trapezoids of width 1: the sum 55 less half of the two end values, (1 + 10) / 2 = 5.5, is
  // 49.5.
  EXPECT_FLOAT_EQ(AIFArea(ten.values), 49.5f);
  EXPECT_EQ(AIFPeakIndex(ten.values), 9);
  EXPECT_FLOAT_EQ(ReadAIFLines({"1.5", "2.25"}).values[1], 2.25f);
  // Of equal maxima the first one counts: 7 stands at 2 and 3 and the result is 2.
  EXPECT_EQ(AIFPeakIndex({0, 3, 7, 7, 2}), 2);
  EXPECT_EQ(AIFPeakIndex({0, -1, -2}), 0);
}

TEST(AIFFileRules, PointsAreReadWhateverTheLocale) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that previous points
  // to.
  const std::string kept = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no German locale here";
  const AIFValues r = ReadAIFLines({"1.5;2.5;"});
  // Restored before the checks, as a failing ASSERT leaves the function and would carry the German
  // locale into later tests.
  std::setlocale(LC_NUMERIC, kept.c_str());
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_FLOAT_EQ(r.values[0], 1.5f);
  EXPECT_EQ(AveragedAIFLine({1.5f, 2.0f}), "1.5000;2.0000;");
}

TEST(AIFFileRules, AveragingDelaysTheEarlierCurve) {
  // The kept bolus peaks at 3, the new one 3 samples later.
  std::vector<float> kept(12, 0.0f), later(12, 0.0f);
  kept[3] = 10;
  kept[4] = 5;
  later[6] = 20;
  later[7] = 10;
  std::vector<float> average = kept;
  // Lag 3 moves the kept curve three places on before the mean is taken: its 10 from index 3 meets
  // the 20 at index 6 and gives 15, its 5 meets 10 and gives 7.5.
  AverageAligned(average, later, 3);
  EXPECT_FLOAT_EQ(average[6], 15.0f);
  EXPECT_FLOAT_EQ(average[7], 7.5f);
  EXPECT_FLOAT_EQ(average[3], 0.0f);
  // A negative lag moves the new curve; the first |lag| values stay as they were.
  std::vector<float> early = {4, 1, 8, 0, 0};
  std::vector<float> other = {2, 2, 2, 2};
  // Shifted by two, early reads 4, 1, 4, 1 over the length of other: its first two values stay and
  // appear again from index 2. The means with 2 are therefore 3, 1.5, 3, 1.5.
  AverageAligned(other, early, -2);
  EXPECT_EQ(other, (std::vector<float>{3, 1.5f, 3, 1.5f}));
  EXPECT_EQ(AveragedAIFLine({1, 2.34567f}), "1.0000;2.3457;");
}

// The configuration lines are made from two process-wide settings objects, so the fixture copies
// both before a test and writes the copies back afterwards.
class PerfConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedPerf = *PerfusionAttrib::GetInstance();
    saved = *TBatchAttrib::GetInstance();
  }
  void TearDown() override {
    *PerfusionAttrib::GetInstance() = savedPerf;
    *TBatchAttrib::GetInstance() = saved;
  }
  static PerfusionAttrib &p() { return *PerfusionAttrib::GetInstance(); }
  static TBatchAttrib &b() { return *TBatchAttrib::GetInstance(); }
  // The arguments come back as lines: p1_ as the file prefix, 0.2 as the SVD threshold where one
  // is written, 0.5 as the tissue scaling factor, then spike removal true and motion correction
  // false.
  static std::vector<std::string> Lines() { return PerfConfigLines({"p1_", "0.2", "0.5", true, false}); }
  static bool Has(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  PerfusionAttrib savedPerf;
  TBatchAttrib saved;
};

TEST_F(PerfConfigTest, PlainRunWritesTheFixedLinesInOrder) {
  p().fDoAIFDeconv = false;
  p().fSIConvType = 0;
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "File prefix: p1_", "fRemoveVessels: false", "fLeakageCorrect: false", "Gamma var fit: false",
                "normalizeAUC: false", "DoAIFDeconv: false", "Signal conversion type: SI to deltaR2",
                "getCBVFromRes: false", "TissueScalingFactor: 0.5", "doTempSmooth: false",
                "do nearest neightbour SpatSmooth: false", "do Gaussian SpatSmooth: false",
                "RemoveSpikes: true", "DoMotionCorr: false"}));
}

TEST_F(PerfConfigTest, ConditionalLinesFollowTheirSettings) {
  struct Case {
    const char *name;
    std::function<void()> set;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"auto-detected AIF",
       [] {
         p().fDoAIFDeconv = true;
         b().iAIFMode = 1;
         p().fSaveBlindAIF = true;
         p().fSavedAIFIsPVCorrected = true;
         b().sPerfPrefix = "p1_";
       },
       {"AIFScope: Global", "AIFTargetPixelCount: 5", "AIF saved to file: p1_bAIF.txt",
        "Saved AIF is PV corrected: true", "SVDthresType: truncated", "SVD threshold: 0.2"},
       {"Population based AIF: PopAIF1"}},
      {"iterative SVD with a file AIF",
       [] {
         p().fDoAIFDeconv = true;
         // Type 1 goes without a threshold: the SVD threshold line is expected for the truncated
         // type in the first case and must be missing here.
         p().SVDThresType = 1;
         b().iAIFMode = 2;
         b().sAIFfName = "in.txt";
       },
       {"SVDthresType: Iterative", "AIF read from file: in.txt", "Use carry-on AIF: true"},
       {"SVD threshold: 0.2", "AIFScope: Global"}},
      {"population AIF 2",
       [] {
         p().fDoAIFDeconv = true;
         b().iAIFMode = 3;
         p().fPopAIFType = 1;
       },
       {"Population based AIF: PopAIF2"},
       {}},
      {"fixed T1",
       [] {
         p().fSIConvType = 3;
         p().fFixedT1Baseline = true;
         p().fT1BaselineValue = 1000;
       },
       {"Signal conversion type: Spoiled GRE", "Fixed T1 baseline: 1000"},
       {}},
      {"T1 map",
       [] {
         p().fSIConvType = 4;
         p().fFixedT1Baseline = false;
       },
       {"Signal conversion type: Saturation recovery", "T1 baseline from T1 map: T1map/T1map.nii"},
       {}},
      {"residue leakage",
       [] {
         p().fLeakageCorrect = true;
         p().fLeakageCorrMethod = 1;
         p().fParametricResidueFit = true;
         p().MTTfromAUC = false;
         b().bGlobalResCorr = true;
         // A float widened to double and printed with 15 significant digits, hence the expected
         // 0.100000001490116 instead of 0.1.
         p().fKtransCutoff = 0.1f;
       },
       {"fLeakageCorrMethod: Residue based", "Parametric residue fit", "Corrected CBV from parametric MTT",
        "Global residue correction", "fDetectPosNegLeakage: true", "fKtransCutoff: 0.100000001490116",
        "Remove non-brain from reference mask: false"},
       {"fLeakageCorrMethod: Weissskoff"}},
      {"vessels, normalisation, smoothing",
       [] {
         p().fRemoveVessels = true;
         p().normalizeAUC = true;
         p().fDoTempSmooth = true;
         p().fLowPassFilterFact = 50;
         p().fSIConvType = 7;
       },
       {"useMTTcluster: false", "useSIcluster: false", "refTissue: 2", "TempSmooth factor: 50",
        "Signal conversion type: None"},
       {}},
  };
  for (const Case &c : cases) {
    // Called by hand to put the settings back before each case, so a line expected to be absent is
    // not left over from the case before. The saved copies do not change, so the framework's own
    // call afterwards works as usual.
    TearDown();
    c.set();
    const auto lines = Lines();
    for (const std::string &line : c.present)
      EXPECT_TRUE(Has(lines, line)) << c.name << ": " << line;
    for (const std::string &line : c.absent)
      EXPECT_FALSE(Has(lines, line)) << c.name << ": " << line;
  }
}

TEST(QualityTableRules, FieldsFollowTheAIFSource) {
  ImageQA q;
  q.totalVariance = 1.23456f;
  q.maxVariance = 2;
  q.minVariance = 0.5f;
  q.baselineSD = 0.25f;
  q.snrDelR2 = 10;
  q.snrRaw = 20;
  q.bat = 12;
  q.noiseLevel = 37;
  q.peakAIF = 8;
  q.areaUnderAIF = 40;
  q.roughness = 0.125f;
  // The same record is written both ways: the three AIF figures are filled in, but appear only
  // when the flag is true. Floats get four decimals, while bat and the noise level are written as
  // whole numbers.
  EXPECT_EQ(QualityLine("/d/Perf/", q, false), "/d/Perf/;1.2346;2.0000;0.5000;0.2500;10.0000;20.0000;12;37");
  EXPECT_EQ(QualityLine("/d/Perf/", q, true),
            "/d/Perf/;1.2346;2.0000;0.5000;0.2500;10.0000;20.0000;12;37;8.0000;40.0000;0.1250");
  EXPECT_EQ(QualityHeader(false), "Path;Total variance (delR2) ; Max variance (slice); Min variance (slice); "
                                  "Baseline SD (delR2);SNR (delR2) ;SNR (raw);BAT;NoiseLevel;");
  EXPECT_EQ(QualityHeader(true), QualityHeader(false) + "Peak AIF; Area under AIF; Roughness; ");
}

TEST(RetestRules, MeanSpreadAndRangePerTimePoint) {
  RetestTable t;
  EXPECT_TRUE(t.empty());
  t.add({2, 1});
  t.add({4, 1});
  t.add({6, 1});
  // The fields are mean, standard deviation, maximum and minimum. For 2, 4, 6 the deviation is the
  // root of (4 + 0 + 4) / 2, which is 2, so the divisor is one less than the number of
  // repetitions.
  EXPECT_EQ(t.lines(3),
            (std::vector<std::string>{"4.0000;2.0000;6.0000;2.0000", "1.0000;0.0000;1.0000;1.0000"}));
  // A repetition without an AIF still counts; a shorter curve adds its own points only.
  RetestTable u;
  u.add({3, 3, 3});
  u.add({6});
  // Three repetitions with two curves: the missing one counts as 0 in the mean and the deviation
  // but not in the range. The first point has mean 9 / 3 = 3, deviation 3 as the root of 18 / 2,
  // maximum 6 and minimum 3; the third point has mean 3 / 3 = 1.
  const auto lines = u.lines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "3.0000;" + std::string("3.0000") + ";6.0000;3.0000");
  EXPECT_EQ(lines[2].substr(0, 7), "1.0000;");
}

} // namespace
