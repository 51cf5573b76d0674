// The DCE and ASL tabs' settings records, model codes, T1 presets and the
// lines of the arrival-time and statistics lists.

#include "plugins/runqueue/BatchDceAslRules.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"

#include "parameters/ASLAttrib.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>

using namespace batchrules;

namespace {

// Looks for an exact entry anywhere in the record, for lines whose position shifts with the
// branches chosen.
bool Has(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(BatchDceAslRules, KineticModelCodesGoBothWays) {
  const int codes[] = {200, 150, 100, 250, 1000};
  for (int i = 0; i < 5; ++i) {
    // The 7 is a fallback: it comes back only for an index outside 0 to 4, as the checks after the
    // loop show.
    EXPECT_EQ(KineticModelCode(i, 7), codes[i]);
    EXPECT_EQ(KineticModelIndex(codes[i]), i);
  }
  EXPECT_EQ(KineticModelCode(-1, 7), 7);
  EXPECT_EQ(KineticModelCode(5, 7), 7);
  // An unknown code gives an empty optional, which cannot be mistaken for index 0.
  EXPECT_FALSE(KineticModelIndex(300).has_value());
  EXPECT_EQ(KineticModelText(250), "Two-compartment exchange");
  EXPECT_EQ(KineticModelText(1000), "Incremental model");
}

TEST(BatchDceAslRules, T1PresetsAnswerOnlyForNamedItems) {
  const std::vector<std::pair<int, double>> blood = {{1, 1650}, {2, 1350}};
  for (auto [item, value] : blood)
    EXPECT_EQ(T1BloodPreset(item), value);
  // Items without a preset answer with an empty optional and not with zero, so a caller can tell
  // "no preset" from a value.
  for (int item : {0, 3, -1})
    EXPECT_FALSE(T1BloodPreset(item).has_value()) << item;
  const double tissue[] = {4163, 1445, 791, 4282, 1006, 639};
  for (int item = 1; item <= 6; ++item)
    EXPECT_EQ(T1RefTissuePreset(item), tissue[item - 1]);
  for (int item : {0, 7, 8})
    EXPECT_FALSE(T1RefTissuePreset(item).has_value()) << item;
}

TEST(BatchDceAslRules, RealsKeepFifteenDigitsAndAPointInEveryLocale) {
  // The float nearest 0.45 is slightly smaller, and fifteen digits make that visible once it is
  // widened to double. Whole numbers get no point or zeros.
  EXPECT_EQ(RealText(double(0.45f)), "0.449999988079071");
  EXPECT_EQ(RealText(1000), "1000");
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Needs a locale with a decimal comma; where neither is installed the check is skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(RealText(0.85), "0.85");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(BatchDceAslRules, DceRecordFollowsTheAifDelayAndSmoothingChoices) {
  DceRecord r;
  r.prefix = "p_";
  r.popAIFType = 1;
  r.doTempSmooth = false;
  // A factor is set although smoothing is off: it must not appear in the thirteen lines, and is
  // looked for only once smoothing is on.
  r.lowPassFilterFact = 50;
  std::vector<std::string> l = DceRecordLines(r);
  EXPECT_EQ(l.front(), "File prefix: p_");
  EXPECT_EQ(l[1], "Kinetic model: Extended Tofts");
  EXPECT_EQ(l[2], "AIF source: Population AIF (PopAIF2)");
  EXPECT_EQ(l[3], "Estimate global delay: true");
  EXPECT_EQ(l[4], "Estimate pixel-wise delay: false");
  EXPECT_EQ(l[5], "Hematocrit Scaling Factor: 0.449999988079071");
  EXPECT_EQ(l[6], "Enhancement threshold: 0");
  EXPECT_EQ(l[7], "doTempSmooth: false");
  EXPECT_EQ(l[8], "Do nearest neighbour SpatSmooth: false");
  EXPECT_EQ(l.back(), "Signal conversion type: SI to deltaR2");
  EXPECT_EQ(l.size(), 13u);

  r.aifSource = 2;
  r.aifFileName = "AIF.txt";
  r.useCarryOnAIF = true;
  r.estimateGlobalDelay = false;
  r.fixedDelay = 3;
  r.doTempSmooth = true;
  r.siConvType = 3;
  r.fixedT1 = false;
  r.t1Map = "T1map/T1map.nii";
  l = DceRecordLines(r);
  // The carry-on line shares one entry with the AIF source, parted by a line feed, so the delay
  // stays at index 3.
  EXPECT_EQ(l[2], "AIF source: AIF from file:AIF.txt\nUse carry-on AIF: true");
  EXPECT_EQ(l[3], "AIF-tissue delay fixed to (timepoints) : 3");
  EXPECT_TRUE(Has(l, "TempSmooth factor: 50"));
  EXPECT_EQ(l.back(), "T1 baseline from T1 map: T1map/T1map.nii");
  r.fixedT1 = true;
  r.siConvType = 4;
  // The 1000 is the record's default, as the test sets no T1 value. The map's name is still filled
  // in, but the fixed choice wins.
  EXPECT_EQ(DceRecordLines(r).back(), "Fixed T1 baseline: 1000");
  r.aifSource = 3;
  r.popAIFType = 2;
  EXPECT_EQ(DceRecordLines(r)[2], "AIF source: Population AIF (Step-response AIF)");
}

TEST(BatchDceAslRules, AslRecordListsOnlyTheBranchesChosen) {
  AslRecord r;
  r.prefix = "p_";
  r.tr = 5000;
  r.pld = 1800;
  r.moValue = 1;
  r.normMethod = 3;
  r.globalCBF = 50;
  std::vector<std::string> l = AslRecordLines(r);
  EXPECT_EQ(l[1], "Do MoCo: false");
  EXPECT_EQ(l[2], "Correct l-c time-lag: false");
  // Some entries carry line feeds of their own, which become empty lines in the saved file; they
  // are part of the expected text.
  EXPECT_EQ(l[5], " ------\n");
  EXPECT_EQ(l[6], "TR :5000");
  EXPECT_EQ(l[7], "\nPLD :1800");
  EXPECT_EQ(l[12], "Fixed Mo: 1");
  EXPECT_EQ(l.back(), "Normalization to global CBF: 50 mL/100g/min");

  // Motion correction adds its two detail lines after "Do MoCo", which moves the later entries;
  // most checks from here on therefore search with Has.
  r.doMoCo = r.excludeOutliers = r.rawOutliers = r.sliceWise = true;
  r.moSource = 3;
  r.moImageName = "MoImage.nii";
  r.correctT1 = true;
  r.t1Ref = 1445;
  l = AslRecordLines(r);
  EXPECT_EQ(l[1], "Do MoCo: true");
  EXPECT_EQ(l[2], "Separate MoCo label-ctl: false");
  EXPECT_EQ(l[3], "Initial MoCo first l-c image pair: false");
  EXPECT_TRUE(Has(l, "Main metric: Intensity"));
  EXPECT_TRUE(Has(l, "Outlier measure: mean"));
  EXPECT_TRUE(Has(l, "Mo image file: MoImage.nii"));
  EXPECT_TRUE(Has(l, "\nCorrect for incomplete T1-recovery in Mo images: true"));
  EXPECT_TRUE(Has(l, "\nT1 of ref tissue: 1445"));
  EXPECT_EQ(l.back(), "Slice-wise");

  r.moSource = 2;
  r.correctT1 = false;
  r.normMethod = 2;
  l = AslRecordLines(r);
  EXPECT_TRUE(Has(l, "Mo from control images"));
  EXPECT_TRUE(Has(l, "\nUse avg of ctl images: false"));
  // The reference value is still 1445 in the record, but is not listed while the T1 correction is
  // off.
  EXPECT_FALSE(Has(l, "\nT1 of ref tissue: 1445"));
  EXPECT_EQ(l.back(), "Normalization: Percent lbl-ctl difference");
}

TEST(BatchDceAslRules, RecordFileHasCrlfLinesAndKeepsInnerLineFeeds) {
  const std::string path = RecordPath(batch_test::ScratchFolder(), "p_");
  EXPECT_NE(path.find("/Config_p_.txt"), std::string::npos);
  // Each entry is ended with CRLF and its inner line feeds are left alone, so " ------\n" gives a
  // bare LF followed by CRLF.
  SaveRecord(path, {"a", "b\nc", " ------\n"});
  // Binary mode, so that no line-end conversion can hide the carriage returns.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "a\r\nb\nc\r\n ------\n\r\n");
}

TEST(BatchDceAslRules, ListLinesJoinTheFolderAndTheFigures) {
  EXPECT_EQ(BatLine("/d/c1/DCE/", 3, 2), "/d/c1/DCE/;3;2");
  ASLStats s;
  s.Mean = 45.2f;
  s.OutliersRemoved = 4;
  // 45.2 is held as a float and printed with fifteen digits, hence the tail. The five figures not
  // set print as 0, and the outlier count comes last.
  EXPECT_EQ(AslStatsLine("/d/", s), "/d/;45.2000007629395;0;0;0;0;0;4");
}

} // namespace
