/*
 * Checks TStringEdit both as a converter between numbers and text and as a list of lines with
 * clipboard and file access. The conversion tests run under a comma locale, so results that
 * followed the locale would show up as wrong text or values. The file tests load bytes in several
 * encodings, change one line and compare the saved bytes exactly.
 */
#include "utilities/TStringEdit.h"
#include "utilities/Clipboard.h"

#include "ScratchEnv.h"

#include "platform/rtl/Exception.h"

#include <clocale>
#include <cmath>
#include <vector>

namespace {

// Runs the conversions under a comma locale where one is installed.
class TStringEditConversion : public ::testing::Test {
protected:
  std::string saved;
  void SetUp() override {
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Copied because the setlocale call that follows may overwrite the string behind the pointer.
    saved = old ? old : "C";
    // If this locale is missing the call changes nothing, and the tests run under the current one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
};

// Returns the message of the raised exception, so that one comparison covers both the refusal and
// its wording.
std::string FailureOf(const std::string &text) {
  try {
    TStringEdit::ConvertToDouble(text);
  } catch (const plat::Exception &e) {
    return e.Message();
  }
  return "no failure";
}

TEST_F(TStringEditConversion, ConvertToDoubleAcceptsPointAndComma) {
  struct Case {
    const char *text;
    double value;
  };
  for (const Case &c : std::vector<Case>{{"3,14", 3.14},
                                         {"3.14", 3.14},
                                         {" 2.5 ", 2.5},
                                         {"1e3", 1000},
                                         {"1,5e-2", 0.015},
                                         {"-7", -7},
                                         {"+.5", 0.5},
                                         {"5.", 5},
                                         {"2E+2", 200}})
    EXPECT_EQ(TStringEdit::ConvertToDouble(c.text), c.value) << c.text;
}

TEST_F(TStringEditConversion, ConvertToDoubleRefusesEverythingElse) {
  EXPECT_EQ(FailureOf("abc"), "An error ocurred while trying to convert the number abc to a number");
  // The message shows the text after the comma was turned into a point. That leaves two points, so
  // a thousands separator is refused, not skipped.
  EXPECT_EQ(FailureOf("1,234.5"), "An error ocurred while trying to convert the number 1.234.5 to a number");
  EXPECT_EQ(FailureOf(""), "An error ocurred while trying to convert the number  to a number");
  // Several of these, such as "inf", "nan" and "0x10", would be accepted by the standard strtod,
  // so the syntax needs a check of its own. 1e400 is well formed but too large for a double.
  for (const char *text :
       {"1 234", "inf", "-INF", "nan", "0x10", "$10", "1e", ".", "e5", "1e5x", "--1", "1e400"})
    EXPECT_NE(FailureOf(text), "no failure") << text;
}

TEST_F(TStringEditConversion, GeneralFormatWith15Digits) {
  struct Case {
    long double value;
    const char *text;
  };
  // The exponent form starts where 15 digits no longer hold the integer part, at 1E15, and below
  // 0.0001 at the small end. Negative zero loses its sign.
  for (const Case &c : std::vector<Case>{{0.1L, "0.1"},
                                         {1.0L / 3.0L, "0.333333333333333"},
                                         {0.00001L, "1E-5"},
                                         {0.0001L, "0.0001"},
                                         {-2, "-2"},
                                         {1e15L, "1E15"},
                                         {999999999999999.0L, "999999999999999"},
                                         {1.5e20L, "1.5E20"},
                                         {-0.0L, "0"},
                                         {0, "0"},
                                         {2.5e-7L, "2.5E-7"}}) {
    EXPECT_EQ(TStringEdit::ConvertToString(c.value), c.text);
    // Both functions have to give the same text.
    EXPECT_EQ(TStringEdit::ToStringA(c.value), c.text);
  }
}

TEST_F(TStringEditConversion, FixedFormatWithDecimals) {
  struct Case {
    long double value;
    int decimals;
    const char *text;
  };
  // A value that rounds to zero loses its minus sign, as -0.004 does, and rounding may carry into
  // a new digit, as 9.996 to 10.00. The final 1 in 0.10000000000000001 comes from the double
  // nearest to 0.1, about 0.1000000000000000055; a wider long double would give a 0 there.
  for (const Case &c : std::vector<Case>{
           {2.5L, 3, "2.500"},
           {1234567.891L, 2, "1234567.89"},
           {0.004L, 2, "0.00"},
           {-0.004L, 2, "0.00"},
           {42.0L, 0, "42"},
           {-1.5L, 1, "-1.5"},
           {0.125L, 2, "0.13"}, // half away from zero
           {-0.125L, 2, "-0.13"},
           {9.996L, 2, "10.00"},
           {0.0096L, 2, "0.01"},
           {0.5L, 0, "1"},
           {0.0L, 2, "0.00"},
           {0.1L, 20, "0.10000000000000001"},                  // at most 17 digits after the point
           {123456789.123456789L, 10, "123456789.1234567900"}, // 17 significant digits, then zeros
           {1e16L, 2, "10000000000000000.00"},                 // 17 integer digits
           {1e17L, 2, "1E17"},
           {1.5e18L, 2, "1.5E18"}, // more than 17 integer digits
       }) {
    EXPECT_EQ(TStringEdit::ConvertToString(c.value, c.decimals), c.text) << static_cast<double>(c.value);
  }
}

TEST(TStringEdit, RandomStrings) {
  std::string s = TStringEdit::GenerateRandomString(8);
  ASSERT_EQ(s.size(), 8u);
  for (char c : s)
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << c;
  EXPECT_EQ(TStringEdit::GenerateRandomString(0), "");
  // A negative length counts as zero.
  EXPECT_EQ(TStringEdit::GenerateRandomString(-3), "");
  std::srand(7);
  std::string a = TStringEdit::GenerateRandomString(5);
  // The same seed has to give the same string again, so the function must neither seed the
  // generator itself nor use another one.
  std::srand(7);
  EXPECT_EQ(TStringEdit::GenerateRandomString(5), a); // drawn from the shared generator
}

TEST(TStringEdit, LinesAndClipboard) {
  TStringEdit list;
  EXPECT_EQ(list.getCount(), 0);
  list.Add("a");
  list.Add("b");
  list.Add("c");
  EXPECT_EQ(list.getCount(), 3);
  // Three lines make 0 to 2 the valid indexes; 3 is the first one past the end.
  EXPECT_THROW(list.GetLine(3), plat::EStringListError);
  list.SetLine(2, "x");
  EXPECT_EQ(list.GetLine(2), "x");
  list.clear();
  list.Add("a");
  list.Add("b");
  list.CopyToClipboard();
  // Each line ends with CR LF, the last one included.
  EXPECT_EQ(clipboard().getText(), "a\r\nb\r\n");

  // A clipboard that holds no text.
  struct Empty : ClipboardBackend {
    bool hasText() override { return false; }
    std::string getText() override { return ""; }
    void setText(const std::string &) override {}
  } empty;
  ClipboardBackend *previous = setClipboard(&empty);
  // Pasting replaces the list even when there is nothing to paste, so the two lines disappear.
  list.PasteFromClipboard();
  // The replacement is a local object, so the earlier clipboard is put back before the test ends.
  setClipboard(previous);
  EXPECT_EQ(list.getCount(), 0);
}

class TStringEditFiles : public ScratchEnv {};

TEST_F(TStringEditFiles, SaveKeepsTheEncodingOfTheLoadedFile) {
  struct Case {
    const char *what;
    std::string bytes;    // the file as loaded
    std::string expected; // after replacing the first line by "neu \xC3\xA4"
  };
  // Line breaks are read as CR LF, LF or a lone CR and always saved as CR LF, also after the last
  // line. The UTF-16 texts need explicit lengths because they contain zero bytes: ten characters
  // of two bytes and the mark make 22. The UTF-8 mark stands in a literal of its own, or the "e"
  // of "eins" would be read as part of the escape \xBF.
  const std::vector<Case> cases = {
      {"utf-8 with mark",
       "\xEF\xBB\xBF"
       "eins\r\nzwei",
       "\xEF\xBB\xBF"
       "neu \xC3\xA4\r\nzwei\r\n"},
      {"utf-16 le",
       std::string("\xFF\xFE"
                   "e\0i\0\n\0z\0",
                   10),
       std::string("\xFF\xFE"
                   "n\0e\0u\0 \0\xE4\0\r\0\n\0z\0\r\0\n\0",
                   22)},
      {"utf-16 be", std::string("\xFE\xFF\0e\0i\0\r\0z", 10),
       std::string("\xFE\xFF\0n\0e\0u\0 \0\xE4\0\r\0\n\0z\0\r\0\n", 22)},
      {"system code page", "eins\nzwei\n", "neu \xC3\xA4\r\nzwei\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(root + "in.txt", c.bytes);
    TStringEdit list;
    list.loadFromFile(root + "in.txt");
    // Stops here on a wrong count, since a bad split into lines would make the comparison of the
    // saved bytes meaningless.
    ASSERT_EQ(list.getCount(), 2);
    // The new text is given in UTF-8 whatever the file uses; saving turns it into the file's
    // encoding, for example into E4 00 in little-endian UTF-16.
    list.SetLine(0, "neu \xC3\xA4");
    list.saveToFile(root + "out.txt");
    EXPECT_EQ(readFile(root + "out.txt"), c.expected);
  }
  // A list that was never loaded has no encoding to keep and is saved without a mark.
  TStringEdit fresh;
  fresh.Add("x");
  fresh.saveToFile(root + "new.txt");
  EXPECT_EQ(readFile(root + "new.txt"), "x\r\n");
}

} // namespace
