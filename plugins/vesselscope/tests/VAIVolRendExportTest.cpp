// The VAI panel's curve and loop data as the clipboard gets them.

#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Points = std::vector<std::pair<double, double>>;

// A straight line with x = i * step and y = offset + scale * i. Different scales and offsets for
// each series make a cell in the wrong column or row easy to recognise.
Points Curve(int n, double step, double scale, double offset) {
  Points p;
  for (int i = 0; i < n; ++i)
    p.emplace_back(i * step, offset + scale * i);
  return p;
}

// The export reads the panel's controls alone, so no domain or window is attached. The reference
// is declared after the panel because it binds to one of its members.
struct VAIExportTest : ::testing::Test {
  VAIVolRendPanel panel;
  VAIPanelControls &c = panel.controls;
  void TearDown() override { ROIAnalyzer::deleteInstance(); }
};

TEST_F(VAIExportTest, RegionHeaderEndsWithASeparator) {
  EXPECT_STREQ(VAIVolRendPanel::kRegionStatsHeader, "Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels;");
}

TEST_F(VAIExportTest, BothFitsUpsampledThreeTimesRepeatEachScanThrice) {
  c.CurveTE1.points = Curve(10, 1.5, 1, 0);
  c.CurveTE2.points = Curve(10, 1.5, 2, 100);
  c.GvarTE1.points = Curve(30, 0.5, 0.25, 0);
  c.GvarTE2.points = Curve(30, 0.5, 0.5, 1000);
  const Lines lines = panel.reformatForSave();
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "Time (s):;Mean ROI (TE1):;Gamma var (TE1):;Mean ROI (TE2):;Gamma var (TE2):;");
  EXPECT_EQ(lines[1], "0;0;0;100;1000");
  EXPECT_EQ(lines[2], "0;0;0.25;100;1000.5");
  EXPECT_EQ(lines[3], "0;0;0.5;100;1001");
  EXPECT_EQ(lines[4], "1.5;1;0.75;102;1001.5");
  EXPECT_EQ(lines[30], "13.5;9;7.25;118;1014.5");
}

TEST_F(VAIExportTest, ColumnsFollowTheActiveSeries) {
  struct Case {
    bool fit1, echo2, fit2;
    const char *header;
    size_t rows;
    const char *first;
  };
  // One active fit is enough to expand the output from 10 to 30 lines. The header ends with a
  // separator in every case, while the value lines end without one when the second echo's fit
  // fills the last column.
  const std::vector<Case> cases = {
      {false, false, false, "Time (s):;Mean ROI (TE1):;", 10, "0;0;"},
      {true, false, false, "Time (s):;Mean ROI (TE1):;Gamma var (TE1):;", 30, "0;0;0;"},
      {false, true, false, "Time (s):;Mean ROI (TE1):;Mean ROI (TE2):;", 10, "0;0;100;"},
      {false, true, true, "Time (s):;Mean ROI (TE1):;Mean ROI (TE2):;Gamma var (TE2):;", 30, "0;0;100;1000"},
  };
  c.CurveTE1.points = Curve(10, 1.5, 1, 0);
  c.CurveTE2.points = Curve(10, 1.5, 2, 100);
  c.GvarTE1.points = Curve(30, 0.5, 0.25, 0);
  c.GvarTE2.points = Curve(30, 0.5, 0.5, 1000);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.header);
    c.GvarTE1.active = k.fit1;
    c.CurveTE2.active = k.echo2;
    c.GvarTE2.active = k.fit2;
    const Lines lines = panel.reformatForSave();
    ASSERT_EQ(lines.size(), k.rows + 1);
    EXPECT_EQ(lines[0], k.header);
    EXPECT_EQ(lines[1], k.first);
    const bool endsOpen = !k.fit2;
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].back() == ';', endsOpen) << lines[i];
  }
}

TEST_F(VAIExportTest, LoopLinesAndTheSystemSeparator) {
  c.ShowLoops = true;
  EXPECT_EQ(panel.reformatForSave(), (Lines{"R2_SE:;R2_GRE:;"}));
  // The second point forces the exponent form: seven significant digits, at least three exponent
  // digits and no plus sign.
  c.loopPoints = {{0.125, 2.5}, {1e-7, 12345678}};
  // The decimal sign changes inside the numbers, while the semicolon between the fields stays.
  panel.decimalPoint = ',';
  EXPECT_EQ(panel.reformatForSave(), (Lines{"R2_SE:;R2_GRE:;", "0,125;2,5", "1E-007;1,234568E007"}));
  // An empty curve: the header alone.
  c.ShowLoops = false;
  EXPECT_EQ(panel.reformatForSave(),
            (Lines{"Time (s):;Mean ROI (TE1):;Gamma var (TE1):;Mean ROI (TE2):;Gamma var (TE2):;"}));
}

} // namespace
