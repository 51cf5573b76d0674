// t and p of the map thresholds, the overlay palettes and the field checks.

#include "plugins/actmap/BOLDThresholds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace actmap;

TEST(BOLDThresholds, TAndPOfStudentsDistribution) {
  EXPECT_DOUBLE_EQ(PValueOfT(0.0, 10.0), 1.0);
  EXPECT_EQ(TValueOfP(1.0, 10.0, 8.0), 0.0);
  EXPECT_EQ(TValueOfP(0.0, 10.0, 8.0), 8.0);
  // Reference values of Student's t at 10 degrees of freedom.
  EXPECT_NEAR(PValueOfT(2.228, 10.0), 0.0500118, 0.0500118 * 1e-6);
  EXPECT_NEAR(TValueOfP(0.05, 10.0, 8.0), 2.2281389, 2.2281389 * 1e-6);
  // A round trip over several degrees of freedom and p values.
  for (double df : {3.0, 20.0, 150.0})
    for (double p : {0.5, 0.05, 1e-3, 1e-6}) {
      const double t = InverseBetaFunction(p, df, 1e6);
      EXPECT_NEAR(PValueOfT(t, df), p, p * 1e-6) << df << " " << p;
    }
}

TEST(BOLDThresholds, UnreachablePGivesTheLargestT) {
  const double pOfMax = PValueOfT(3.0, 10.0);
  EXPECT_EQ(InverseBetaFunction(pOfMax / 10.0, 10.0, 3.0), 3.0);
  // A largest t below 1 is reached at the first step.
  EXPECT_EQ(InverseBetaFunction(1e-4, 10.0, 0.5), 0.5);
  // Tiny p values end at the absolute stop: a t whose p is within 1e-14.
  const double t = InverseBetaFunction(1e-300, 10.0, 1e9);
  EXPECT_TRUE(std::isfinite(t));
  EXPECT_LE(PValueOfT(t, 10.0), 1e-14);
}

TEST(BOLDThresholds, OverlayPalettesAndMinimum) {
  const int expected[] = {2, 10, 9, 11, 11, 11};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(MapOverlayPalette(i), expected[i]) << i;
  EXPECT_EQ(OverlayWindowMinimum(2.96, 0.01f), 296);
  EXPECT_EQ(OverlayWindowMinimum(3.0, 0.5f), 6);
}

TEST(BOLDThresholds, FieldChecks) {
  struct TCase {
    const char *text;
    bool stats;
    bool proceed;
    double value;
    const char *message;
    const char *message2;
  } tCases[] = {
      {"", true, false, 0.0, "T-value must be given by a number.", ""},
      {"abc", true, false, 0.0, "T-value must be given by a number.", ""},
      {"-2", true, true, 2.0, "T-value cannot be negative.", ""},
      {"-2", false, false, 2.0, "T-value cannot be negative.", ""},
      {"20", true, true, 8.0, "T-value is too large. It is set to its maximum value.", ""},
      {"20", false, false, 20.0, "", ""},
      {"-20", true, true, 8.0, "T-value cannot be negative.",
       "T-value is too large. It is set to its maximum value."},
      {" 3.5", true, true, 3.5, "", ""},
  };
  for (const TCase &c : tCases) {
    const TValueCheck r = CheckTValue(c.text, c.stats, 8.0);
    EXPECT_EQ(r.proceed, c.proceed) << c.text;
    if (r.message != "T-value must be given by a number.") {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
    EXPECT_EQ(r.message, c.message) << c.text;
    EXPECT_EQ(r.message2, c.message2) << c.text;
  }
  // The largest t as a field writes it back may round up in its 12 digits;
  // read again, it is the largest, not above it.
  const double tMax = 24.988182692976089;
  ASSERT_GT(std::stod(ThresholdText(tMax)), tMax);
  const TValueCheck back = CheckTValue(ThresholdText(tMax), true, tMax);
  EXPECT_TRUE(back.proceed);
  EXPECT_EQ(back.value, tMax);
  EXPECT_EQ(back.message, "");
  EXPECT_EQ(CheckTValue("24.9881826931", true, tMax).message,
            "T-value is too large. It is set to its maximum value.");
  const std::string range = "The P-value should be given by a number in the range [0 1].";
  struct PCase {
    const char *text;
    bool proceed;
    double value;
    bool message;
  } pCases[] = {
      {"", false, 0, true}, {"1.5", true, 1.0, true}, {"-0.1", true, 0.0, true}, {"0.05", true, 0.05, false}};
  for (const PCase &c : pCases) {
    const PValueCheck r = CheckPValue(c.text);
    EXPECT_EQ(r.proceed, c.proceed) << c.text;
    if (c.proceed) {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
    EXPECT_EQ(r.message, c.message ? range : "") << c.text;
  }
  EXPECT_EQ(ThresholdText(2.2281388519649), "2.22813885196");
  EXPECT_EQ(ThresholdText(0.0), "0");
}

} // namespace
