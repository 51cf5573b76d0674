#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Unicode, RoundTripAndMalformedInput) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::u16string u = plat::Utf8ToUtf16(text);
  EXPECT_EQ(u, (std::u16string{u'a', u'\u00E4', u'\u20AC', char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(plat::Utf16ToUtf8(u), text);
  EXPECT_EQ(plat::Utf8ToUtf16("\xC3"), u"\uFFFD");
  EXPECT_EQ(plat::Utf8ToUtf16("\xC0\x80"), u"\uFFFD"); // overlong
  EXPECT_EQ(plat::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TStringList, TextSplitsAtEveryLineBreak) {
  plat::TStringList list;
  list.SetText("a\r\nb\nc\rd");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  list.SetText("a\n\nb\n");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "", "b"}));
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(TComponent, OwnerDestroysWhatItOwns) {
  struct Tracked : plat::TComponent {
    int *alive;
    Tracked(plat::TComponent *owner, int *a) : plat::TComponent(owner), alive(a) { ++*alive; }
    ~Tracked() override { --*alive; }
  };
  int alive = 0;
  auto owner = std::make_unique<plat::TComponent>();
  new Tracked(owner.get(), &alive);
  auto *early = new Tracked(owner.get(), &alive);
  new Tracked(early, &alive); // owned in turn
  EXPECT_EQ(alive, 3);
  delete early; // leaves its owner, takes its own component along
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(owner->ComponentCount(), 1);
  owner.reset();
  EXPECT_EQ(alive, 0);
}

TEST(Variant, TypeCodesFollowTheCppType) {
  struct Case {
    plat::Variant v;
    plat::TVarType type;
    const char *text;
  };
  const std::vector<Case> cases = {
      {plat::Variant(), plat::varEmpty, ""},
      {short(-2), plat::varSmallint, "-2"},
      {70000, plat::varInteger, "70000"},
      {(unsigned short)7, plat::varWord, "7"},
      {4000000000u, plat::varLongWord, "4000000000"},
      {int64_t(-5), plat::varInt64, "-5"},
      {uint64_t(5), plat::varUInt64, "5"},
      {(unsigned char)200, plat::varByte, "200"},
      {(signed char)-3, plat::varShortInt, "-3"},
      {0.5f, plat::varSingle, "0.5"},
      {0.25, plat::varDouble, "0.25"},
      {true, plat::varBoolean, "True"},
      {"text", plat::varUString, "text"},
      {'c', plat::varInteger, "99"}, // a char is promoted like in arithmetic
      {plat::Variant::Date(1.5), plat::varDate, "1.5"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.v.VType(), c.type) << c.text;
    EXPECT_EQ(c.v.ToString(), c.text);
  }
}

} // namespace
