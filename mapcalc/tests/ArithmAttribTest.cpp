// The arithmetic settings: defaults, the stored fields of "ArithmSettings"
// and copies.

#include "mapcalc/ArithmAttrib.h"

#include "parameters/tests/SettingsTestEnv.h"

#include <gtest/gtest.h>

namespace {

// Checks the shared ArithmAttrib instance: its defaults, the round trip through the stored section
// "ArithmSettings" and the independence of a copy. The tests write straight into the singleton, so
// the fixture assigns a newly built ArithmAttrib to it before each one; otherwise values would
// carry over from test to test. The round trip saves, resets the instance and then loads, so a
// value seen at the end must have come from the store.
class ArithmAttribTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    *ArithmAttrib::GetInstance() = ArithmAttrib();
  }
};

TEST_F(ArithmAttribTest, FreshInstanceHoldsTheDefaults) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  EXPECT_EQ(a.imArithmType, 0);
  EXPECT_EQ(a.dd_imArithmType, 0);
  EXPECT_FLOAT_EQ(a.Arithmf1, 1.0f);
  EXPECT_FLOAT_EQ(a.Arithmf2, -1.0f);
  EXPECT_FLOAT_EQ(a.Arithmf3, 0.0f);
  EXPECT_FLOAT_EQ(a.pValueCutoff, 0.05f);
  EXPECT_TRUE(a.pairedTTest);
  EXPECT_TRUE(a.oneSidedTTest);
  EXPECT_EQ(a.SourceCurrentIndex, 1);
  EXPECT_EQ(a.secondSeries, nullptr);
  EXPECT_TRUE(a.useConstantT1);
  EXPECT_FLOAT_EQ(a.t1Baseline, 1000.0f);
  EXPECT_EQ(a.averageWeight, 1);
  EXPECT_FALSE(a.commonDisplayWindow);
  EXPECT_EQ(a.DialogPosition[0], -1);
  EXPECT_EQ(a.DialogPosition[1], -1);
  // Two calls must yield the same object, since code that sets a field through one call reads it
  // back through another.
  EXPECT_EQ(ArithmAttrib::GetInstance(), ArithmAttrib::GetInstance());
}

TEST_F(ArithmAttribTest, LoadingWithoutTheSectionChangesNothing) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  // These values differ from the defaults 0, -1 and -1, so a load that fell back to defaults would
  // show up as well.
  a.imArithmType = 7;
  a.Arithmf2 = 2.5f;
  a.DialogPosition[0] = 33;
  // An unrelated section is written, so that the load meets a store that lacks just the section it
  // looks for.
  ini().setSection("Other");
  ini().writeSection();
  a.LoadFromFile();
  EXPECT_FALSE(hasSection("ArithmSettings"));
  EXPECT_EQ(a.imArithmType, 7);
  EXPECT_FLOAT_EQ(a.Arithmf2, 2.5f);
  EXPECT_EQ(a.DialogPosition[0], 33);
}

TEST_F(ArithmAttribTest, SaveThenLoadReturnsTheTwelveStoredValuesOnly) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  a.imArithmType = 10;
  a.dd_imArithmType = 7;
  a.Arithmf1 = 0.5f;
  a.Arithmf2 = 1.5f;
  a.Arithmf3 = -2.25f;
  a.SourceCurrentIndex = 4;
  a.imSource = 5;
  a.doSmooth = true;
  a.ShowNoiseLevel = true;
  a.NoiseLevel = 120;
  a.DialogPosition[0] = 10;
  a.DialogPosition[1] = 20;
  // Fields without a key start from their defaults at the next start.
  a.pValueCutoff = 0.01f;
  a.removeOutliers = true;
  a.blockSize = 4;
  a.linFactor = 3.0f;
  a.SaveToFile();
  // The comparison is exact and ordered: a new, renamed or moved key must be entered here too.
  EXPECT_EQ(keysOf("ArithmSettings"),
            (std::vector<std::string>{"imArithmType", "dd_imArithmType", "Arithmf1", "Arithmf2", "Arithmf3",
                                      "SourceCurrentIndex", "imSource", "doSmooth", "ShowNoiseLevel",
                                      "NoiseLevel", "DialogPosition[0]", "DialogPosition[1]"}));

  // Without this reset the checks below would pass on values still in memory, even if the load did
  // nothing.
  a = ArithmAttrib();
  a.LoadFromFile();
  EXPECT_EQ(a.imArithmType, 10);
  EXPECT_EQ(a.dd_imArithmType, 7);
  EXPECT_FLOAT_EQ(a.Arithmf1, 0.5f);
  EXPECT_FLOAT_EQ(a.Arithmf2, 1.5f);
  EXPECT_FLOAT_EQ(a.Arithmf3, -2.25f);
  EXPECT_EQ(a.SourceCurrentIndex, 4);
  EXPECT_EQ(a.imSource, 5);
  EXPECT_TRUE(a.doSmooth);
  EXPECT_TRUE(a.ShowNoiseLevel);
  EXPECT_EQ(a.NoiseLevel, 120);
  EXPECT_EQ(a.DialogPosition[0], 10);
  EXPECT_EQ(a.DialogPosition[1], 20);
  // Before the save these four held 0.01, true, 4 and 3; finding the defaults shows that they did
  // not travel through the store.
  EXPECT_FLOAT_EQ(a.pValueCutoff, 0.05f);
  EXPECT_FALSE(a.removeOutliers);
  EXPECT_EQ(a.blockSize, 0);
  EXPECT_FLOAT_EQ(a.linFactor, 1.0f);
}

TEST_F(ArithmAttribTest, ACopyKeepsItsValuesWhenTheInstanceChanges) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  a.blockSize = 3;
  const ArithmAttrib copy = a;
  a.blockSize = 9;
  a.Arithmf1 = 4.0f;
  EXPECT_EQ(copy.blockSize, 3);
  EXPECT_FLOAT_EQ(copy.Arithmf1, 1.0f);
}

} // namespace
