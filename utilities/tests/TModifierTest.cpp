/*
 * Checks how TModifier parses key texts such as "Ctrl+a" into a key and a shift state, compares
 * them and prints the state, and how TModifierList keeps the set of modifiers that are down. An
 * entry in the list is identified by key and shift state together.
 */
#include "utilities/TModifier.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plat::TShiftState;

TEST(TModifier, ParsesKeyTexts) {
  struct Case {
    const char *text;
    char16_t key;
    TShiftState shift;
  };
  // A capital letter alone implies Shift, while "Shift+a" keeps its small letter. In "ctrl+a" no
  // word is recognised, so the first character becomes the key and the rest is ignored.
  const std::vector<Case> cases = {
      {"Ctrl+Alt+x", u'x', {plat::ssCtrl, plat::ssAlt}},
      {"Alt+Ctrl+x", u'x', {plat::ssCtrl, plat::ssAlt}},
      {"Ctrl+Shift+S", u'S', {plat::ssCtrl, plat::ssShift}},
      {"A", u'A', {plat::ssShift}},
      {"a", u'a', {}},
      {"Shift+a", u'a', {plat::ssShift}},
      {"Shift+A", u'A', {plat::ssShift}},
      {"Shift+Ctrl+1", u'1', {plat::ssCtrl, plat::ssShift}},
      {"ctrl+a", u'c', {}}, // the words are case-sensitive
      {"Ctrl+\xC3\xA4", u'\u00E4', {plat::ssCtrl}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TModifier m(c.text);
    EXPECT_EQ(m.getKey(), c.key);
    EXPECT_EQ(m.getShiftState().ToInt(), c.shift.ToInt());
  }
}

TEST(TModifier, TextWithoutKeyIsARangeError) {
  for (const char *text : {"Ctrlx", "Ctrl+", "Alt", "Shift", ""}) {
    SCOPED_TRACE(text);
    try {
      // Braces are needed: with parentheses this line would declare a function named m.
      TModifier m{std::string(text)};
      ADD_FAILURE() << "parsed";
    } catch (const plat::ERangeError &e) {
      EXPECT_EQ(e.Message(), "Range check error");
    }
  }
}

TEST(TModifier, ComparisonsAndKeyAssignment) {
  TModifier ctrlA(u'a', TShiftState{plat::ssCtrl});
  EXPECT_TRUE(ctrlA == TModifier("Ctrl+a"));
  EXPECT_FALSE(ctrlA == TModifier(u'a'));
  // Against a bare character only the key counts, so Ctrl does not matter here, unlike in the
  // comparison with TModifier(u'a') above.
  EXPECT_TRUE(ctrlA == u'a');
  EXPECT_FALSE(ctrlA != u'a');
  EXPECT_TRUE(ctrlA != u'A');
  // Assigning a character replaces the whole modifier: the Ctrl state is dropped as well.
  ctrlA = u'b';
  EXPECT_EQ(ctrlA.getKey(), u'b');
  EXPECT_TRUE(ctrlA.getShiftState().Empty());
}

TEST(TModifier, ShiftStateText) {
  // One digit for each state, lowest at the right: Shift is the first from the right and Ctrl the
  // third.
  EXPECT_EQ(TModifier(u'a', TShiftState{plat::ssCtrl}).shiftStateToStr(), "0000100");
  EXPECT_EQ(TModifier(u'a', TShiftState{plat::ssCtrl, plat::ssShift}).shiftStateToStr(), "0000101");
  // Only seven states are printed; ssPen and ssTouch leave no trace in the text.
  EXPECT_EQ(TModifier(u'a', TShiftState{plat::ssDouble, plat::ssLeft, plat::ssPen, plat::ssTouch})
                .shiftStateToStr(),
            "1001000");
  EXPECT_EQ(TModifier().shiftStateToStr(), "0000000");
}

TEST(TModifierList, DownUpWithoutRepeats) {
  TModifierList list;
  TModifier ctrlA("Ctrl+a"), altA("Alt+a");
  EXPECT_TRUE(list.isModifierUp(ctrlA));
  list.modifierDown(ctrlA);
  // A repeated down, as from a held key, adds no second entry, so a single up is enough to remove
  // it.
  list.modifierDown(ctrlA);
  EXPECT_EQ(list.getNumberOfModifiers(), 1);
  list.modifierDown(altA); // same key, other shift state: another entry
  EXPECT_EQ(list.getNumberOfModifiers(), 2);
  EXPECT_TRUE(list.isModifierDown(altA));

  TModifierList copy(list);
  list.modifierUp(ctrlA);
  EXPECT_EQ(list.getNumberOfModifiers(), 1);
  EXPECT_TRUE(list.isModifierUp(ctrlA));
  EXPECT_EQ(copy.getNumberOfModifiers(), 2);
  list.modifierUp(ctrlA); // nothing to remove
  // Assigning the list to itself must not empty it.
  copy = copy;
  EXPECT_EQ(copy.getNumberOfModifiers(), 2);
}

TEST(TModifierList, FillStringAppendsOneLinePerEntry) {
  TModifierList list;
  std::string text = "keep\n";
  list.fillString(text);
  EXPECT_EQ(text, "keep\n");
  list.modifierDown(TModifier("Ctrl+a"));
  list.modifierDown(TModifier(u'\u00E4', TShiftState{plat::ssShift, plat::ssMiddle}));
  list.fillString(text);
  // Each line holds index, key in hexadecimal and shift digits, separated by tabs. Earlier text in
  // the string is kept.
  EXPECT_EQ(text, "keep\n0\t0x61\t0000100\n1\t0xe4\t0100001\n");
}

} // namespace
