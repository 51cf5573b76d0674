// The co-registration page's rules: the settings checks in table order, the
// angle range, the parameter and step edits' Enter and spin values and the
// edits' texts.

#include "plugins/aligner/detail/CoregFrameRules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace aligner::detail;

namespace {

// The brace order is voxel size, expand factor, smooth width, levels, bins. These values pass all
// checks, so a failure below comes from an edited field.
CoregSettingsTexts Defaults() { return {"3", "1.2", "1.2", "3", "32"}; }

// Keeps the check numbers in the order reported, so the comparisons below also pin the table
// order.
std::vector<int> Checks(const CoregSettingsTexts &t) {
  std::vector<int> out;
  for (const CoregSettingFailure &f : CheckCoregSettings(t))
    out.push_back(f.check);
  return out;
}

} // namespace

TEST(CoregFrameRules, SettingsBounds) {
  struct Case {
    const char *what;
    CoregSettingsTexts texts;
    std::vector<int> failing;
  };
  auto with = [](auto set) {
    CoregSettingsTexts t = Defaults();
    set(t);
    return t;
  };
  // Check 8 weighs voxel size and levels together: 10 passes with 3 levels, but 10 with 4, or
  // 10.01 with 3, does not. Unreadable text fails only the lower-bound check, hence 1 and 9 for
  // the letters.
  const Case cases[] = {
      {"defaults", Defaults(), {}},
      {"voxel 10", with([](auto &t) { t.voxelSize = "10"; }), {}},
      {"voxel 10.01", with([](auto &t) { t.voxelSize = "10.01"; }), {2, 8}},
      {"voxel 0", with([](auto &t) { t.voxelSize = "0"; }), {1}},
      {"expand 1.0", with([](auto &t) { t.expandFactor = "1.0"; }), {3}},
      {"expand 2.0", with([](auto &t) { t.expandFactor = "2.0"; }), {}},
      {"expand 2.01", with([](auto &t) { t.expandFactor = "2.01"; }), {4}},
      {"smooth 3.0", with([](auto &t) { t.smoothWidth = "3.0"; }), {}},
      {"smooth 3.1", with([](auto &t) { t.smoothWidth = "3.1"; }), {6}},
      {"smooth -1", with([](auto &t) { t.smoothWidth = "-1"; }), {5}},
      {"levels 0", with([](auto &t) { t.levels = "0"; }), {7}},
      {"voxel 10 levels 3", with([](auto &t) { t.voxelSize = "10", t.levels = "3"; }), {}},
      {"voxel 10 levels 4", with([](auto &t) { t.voxelSize = "10", t.levels = "4"; }), {8}},
      {"bins 4", with([](auto &t) { t.bins = "4"; }), {}},
      {"bins 512", with([](auto &t) { t.bins = "512"; }), {}},
      {"bins 3", with([](auto &t) { t.bins = "3"; }), {9}},
      {"bins 513", with([](auto &t) { t.bins = "513"; }), {10}},
      {"letters", with([](auto &t) { t.voxelSize = "abc", t.bins = "1x"; }), {1, 9}},
      {"several", {"0", "1", "5", "0", "2"}, {1, 3, 6, 7, 9}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Checks(c.texts), c.failing) << c.what;
  const auto f = CheckCoregSettings(with([](auto &t) { t.voxelSize = "10", t.levels = "4"; }));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].message, "Possible resolution problem. Consider fewer sub-samples or smaller voxel size.");
  EXPECT_EQ(f[0].writeBack,
            (std::vector<CoregSettingField>{CoregSettingField::Levels, CoregSettingField::VoxelSize}));
}

// The range is open at -180 and closed at 180, so an angle has one value: -180 gives 180, 540 -
// 360 gives 180, and -190 + 360 gives 170.
TEST(CoregFrameRules, AngleInRange) {
  struct Case {
    double in, out;
  } const cases[] = {{180, 180}, {-180, 180}, {540, 180}, {-190, 170}, {190, -170}, {0, 0}, {-179.5, -179.5}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(AngleInRange(c.in), c.out) << c.in;
}

TEST(CoregFrameRules, ParameterEditsEnterAndSpin) {
  using C = CoregColumn;
  EXPECT_DOUBLE_EQ(EnterParameter(C::Rotation, 190, 0), -170);
  EXPECT_EQ(FixedText(EnterParameter(C::Rotation, 190, 0), 1), "-170.0");
  EXPECT_DOUBLE_EQ(EnterParameter(C::Rotation, -180, 0), 180);
  EXPECT_DOUBLE_EQ(SpinParameter(C::Rotation, 179.5, 1, true), -179.5);
  // 1.00005 - 1 leaves 0.00005, which must become exactly 0, so that no tiny remainder stays in
  // the parameter.
  EXPECT_DOUBLE_EQ(SpinParameter(C::Translation, 1.00005, 1, false), 0);
  EXPECT_EQ(FixedText(SpinParameter(C::Translation, 1.00005, 1, false), 1), "0.0");
  EXPECT_DOUBLE_EQ(SpinParameter(C::Vertex, -0.99995, 1, true), 0);
  EXPECT_DOUBLE_EQ(SpinParameter(C::Translation, 2, 1, true), 3);
  // Scale: the bound is the minimum scale for RL, 0.01 for AP and IS.
  EXPECT_DOUBLE_EQ(EnterParameter(C::Scale, 0, 0.01), 0.01);
  // The bound is kept even where two decimals can't show it: 0.001 reads as 0.00 but is not zero.
  EXPECT_DOUBLE_EQ(EnterParameter(C::Scale, 0, 0.001), 0.001);
  EXPECT_EQ(FixedText(EnterParameter(C::Scale, 0, 0.001), 2), "0.00");
  EXPECT_DOUBLE_EQ(EnterParameter(C::Scale, 1.5, 0.01), 1.5);
  // 0.05 - 0.1 would be negative, so the spin stops at 0.01.
  EXPECT_DOUBLE_EQ(SpinParameter(C::Scale, 0.05, 0.1, false), 0.01);
  EXPECT_DOUBLE_EQ(SpinParameter(C::Scale, 1.0, 0.1, true), 1.1);
}

TEST(CoregFrameRules, StepEdits) {
  using C = CoregColumn;
  EXPECT_DOUBLE_EQ(EnterStep(C::Translation, -5), 5);
  EXPECT_DOUBLE_EQ(EnterStep(C::Translation, 1000), 100);
  EXPECT_DOUBLE_EQ(EnterStep(C::Vertex, 0.01), 0.1);
  // Rotation steps are taken modulo 360, so 720 gives 0 and 400 gives 40, while translation and
  // scale are cut at 100 and 10.
  EXPECT_DOUBLE_EQ(EnterStep(C::Rotation, 720), 0);
  EXPECT_DOUBLE_EQ(EnterStep(C::Rotation, 400), 40);
  EXPECT_DOUBLE_EQ(EnterStep(C::Scale, 0.001), 0.01);
  EXPECT_DOUBLE_EQ(EnterStep(C::Scale, 50), 10);
  // A spin multiplies or divides the step by 10 and gives no value when the result leaves the
  // range: 20 would become 200, past 100, and 36 would become 360.
  EXPECT_FALSE(SpinStep(C::Translation, 20, true).has_value());
  EXPECT_DOUBLE_EQ(SpinStep(C::Translation, 1, false).value(), 0.1);
  EXPECT_FALSE(SpinStep(C::Translation, 0.1, false).has_value());
  EXPECT_FALSE(SpinStep(C::Rotation, 36, true).has_value());
  EXPECT_DOUBLE_EQ(SpinStep(C::Rotation, 35, true).value(), 350);
  // Scale is cut to its limits instead of refused: 5 x 10 = 50 gives 10, and 0.05 / 10 = 0.005
  // gives 0.01.
  EXPECT_DOUBLE_EQ(SpinStep(C::Scale, 5, true).value(), 10);
  EXPECT_DOUBLE_EQ(SpinStep(C::Scale, 0.05, false).value(), 0.01);
}

TEST(CoregFrameRules, TextsAndConversions) {
  EXPECT_EQ(ShortestText(1.2), "1.2");
  EXPECT_EQ(ShortestText(3.0), "3");
  EXPECT_EQ(ShortestText(0.1), "0.1");
  double d = 0;
  // Surrounding blanks are accepted, but the rest must be a number as a whole: 1.5x is refused,
  // not read as 1.5.
  EXPECT_TRUE(ParseDouble(" 2.5 ", d));
  EXPECT_DOUBLE_EQ(d, 2.5);
  EXPECT_FALSE(ParseDouble("abc", d));
  EXPECT_FALSE(ParseDouble("1.5x", d));
  EXPECT_FALSE(ParseDouble("", d));
  int i = 0;
  EXPECT_TRUE(ParseInt("32", i));
  EXPECT_EQ(i, 32);
  EXPECT_FALSE(ParseInt("3.5", i));
  EXPECT_FALSE(ParseInt("", i));
}

// The edits' texts are written and read the same whatever the environment's locale.
TEST(CoregFrameRules, TextsIgnoreACommaLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no comma locale installed";
  // The results are gathered under the comma locale and compared after it is restored, so a
  // failing check can't leave it set for later tests.
  double d = 0;
  const bool parsed = ParseDouble("2.5", d);
  const std::string fixed = FixedText(2.25, 2), zero = FixedText(-0.04, 1);
  const std::vector<int> checks = Checks(Defaults());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_TRUE(parsed);
  EXPECT_DOUBLE_EQ(d, 2.5);
  EXPECT_EQ(fixed, "2.25");
  EXPECT_EQ(zero, "0.0");
  EXPECT_TRUE(checks.empty()) << "the default settings pass";
}
