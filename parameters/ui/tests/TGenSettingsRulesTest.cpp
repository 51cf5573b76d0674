/*
 * Checks the widget-free rules of the settings dialog by calling the static functions with plain
 * values, so it needs neither a dialog nor a settings object. The cases sit mostly at the edges:
 * limits, texts that are no numbers, unknown codes and pages without a topic.
 */
#include "parameters/ui/TGenSettingsRules.h"

#include <gtest/gtest.h>

namespace {

TEST(GenSettingsRulesTest, FileSizeEstimateNeedsSixtyFourBits) {
  EXPECT_EQ(TGenSettingsRules::FileSizeText(1, 256, 256, 1, 1, 0, 0), "Est. file size (bytes): 131072");
  EXPECT_EQ(TGenSettingsRules::FileSizeText(0, 256, 256, 1, 1, 0, 0), "Est. file size (bytes): 65536");
  // 2 * 32 * 32 * 3 * 2 = 12288, plus the offset of 100, plus 10 for each of the 2 gaps between 3
  // slices, gives 12408.
  EXPECT_EQ(TGenSettingsRules::FileSizeText(2, 32, 32, 3, 2, 100, 10), "Est. file size (bytes): 12408");
  // The largest raw format of the dialog.
  EXPECT_EQ(TGenSettingsRules::FileSizeText(1, 5000, 5000, 1000, 1000, 0, 0),
            "Est. file size (bytes): 50000000000000");
}

TEST(GenSettingsRulesTest, PixelFormatListMapsToStoredCodes) {
  const int stored[] = {4, 2, 16, 64};
  for (int item = 0; item < 4; ++item) {
    EXPECT_EQ(TGenSettingsRules::PixelFormatOfItem(item), stored[item]);
    EXPECT_EQ(TGenSettingsRules::ItemOfPixelFormat(stored[item]), item);
  }
  // A code that is not in the list falls back to the first item, so the combo box always gets a
  // valid index.
  EXPECT_EQ(TGenSettingsRules::ItemOfPixelFormat(8), 0);
}

// Reading stops at the first character that does not fit, so 12.7 is cut to 12 and not rounded. A
// number too large for 32 bits is held at INT32_MAX instead of wrapping.
TEST(GenSettingsRulesTest, LeadingIntegerOfATextOrZero) {
  const std::pair<const char *, int> cases[] = {
      {"150", 150}, {" -20x", -20}, {"12.7", 12}, {"abc", 0}, {"", 0}, {"+7", 7}, {"99999999999", INT32_MAX}};
  for (auto [text, v] : cases)
    EXPECT_EQ(TGenSettingsRules::LeadingInteger(text), v) << text;
}

// An empty newText tells the dialog to leave the typed text alone; it is set only when the value
// had to be raised to 1.
TEST(GenSettingsRulesTest, VoxelEditsRefuseTextAndRaiseNonPositiveToOne) {
  EXPECT_FALSE(TGenSettingsRules::VoxelEdited("abc").has_value());
  auto zero = TGenSettingsRules::VoxelEdited("0");
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->value, 1.0f);
  EXPECT_EQ(zero->newText, "1");
  auto neg = TGenSettingsRules::VoxelEdited("-2.5");
  ASSERT_TRUE(neg.has_value());
  EXPECT_EQ(neg->newText, "1");
  auto ok = TGenSettingsRules::VoxelEdited("0.9");
  ASSERT_TRUE(ok.has_value());
  EXPECT_FLOAT_EQ(ok->value, 0.9f);
  EXPECT_FALSE(ok->newText.has_value());
}

TEST(GenSettingsRulesTest, SclMaxLimits) {
  EXPECT_EQ(TGenSettingsRules::SclMaxUp(32765), 32766);
  EXPECT_EQ(TGenSettingsRules::SclMaxUp(32766), 32766);
  EXPECT_EQ(TGenSettingsRules::SclMaxDown(2), 1);
  EXPECT_EQ(TGenSettingsRules::SclMaxDown(1), 1);
  EXPECT_EQ(TGenSettingsRules::kSclMaxButton, 32766);
  EXPECT_EQ(TGenSettingsRules::SclMaxTyped("40000"), 32767);
  // 32768 is the first value that no longer fits in int16_t, so it must be limited before it is
  // narrowed. Typing can reach 32767, one more than the spin and Max buttons.
  EXPECT_EQ(TGenSettingsRules::SclMaxTyped("32768"), 32767);
  EXPECT_EQ(TGenSettingsRules::SclMaxTyped("32767"), 32767);
  EXPECT_EQ(TGenSettingsRules::SclMaxTyped("0"), 0); // no lower limit
  EXPECT_FALSE(TGenSettingsRules::SclMaxTyped("12.5").has_value());
}

TEST(GenSettingsRulesTest, AutomaticFormatLocksTheRawControls) {
  // Automatic format wins over a ticked Bruker box: the box is both disabled and cleared, and
  // slices and scans go back to 1.
  auto a = TGenSettingsRules::RawFormat(true, true);
  EXPECT_FALSE(a.offsetWidthHeightEnabled);
  EXPECT_FALSE(a.brukerEnabled);
  EXPECT_FALSE(a.brukerChecked);
  EXPECT_FALSE(a.slicesScansEnabled);
  EXPECT_TRUE(a.slicesScansForcedToOne);
  auto m = TGenSettingsRules::RawFormat(false, false);
  EXPECT_TRUE(m.offsetWidthHeightEnabled);
  EXPECT_TRUE(m.brukerEnabled);
  EXPECT_FALSE(m.slicesScansEnabled);
  EXPECT_TRUE(TGenSettingsRules::RawFormat(false, true).slicesScansEnabled);
}

// The page name itself is the key, so a renamed page needs the same change in HelpSection.
TEST(GenSettingsRulesTest, HelpTopicsPerPage) {
  EXPECT_EQ(TGenSettingsRules::HelpSection("Image Save"), 68);
  EXPECT_EQ(TGenSettingsRules::HelpSection("Win L/W Presets"), 73);
  EXPECT_EQ(TGenSettingsRules::HelpSection("Multi-Planar Reformat"), 98);
  EXPECT_FALSE(TGenSettingsRules::HelpSection("File locations").has_value());
}

} // namespace
