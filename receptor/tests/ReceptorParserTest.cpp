/*
 * Builds small MR objects in memory with the DICOM toolkit, runs the parser over them and compares
 * the numbers and texts it leaves for the database insert. Message() lays each test's changes over
 * a fixed base object, and Parsed takes over that message, parses it once and frees it. A result
 * of 1 is success. Other results are toolkit status codes that the error text spells out.
 */
#include "receptor/insert/ReceptorParser.h"

#include "platform/dicomtk/DicomToolkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace plat;

namespace {

using Values = std::vector<std::pair<unsigned long, std::string>>;

// One private FL element. The element field is only the low byte: the toolkit puts the number of
// the block reserved by the creator above it, so the full tag is not fixed here.
struct Private {
  const char *creator;
  unsigned short group;
  unsigned char element;
  float value;
};

// A small MR object with the given attributes ("" removes one) and private values.
int Message(const Values &values, const std::vector<Private> &privates = {}) {
  int id = -1;
  EXPECT_EQ(MC_Open_Empty_Message(&id), MC_NORMAL_COMPLETION);
  const Values base = {{0x00080016, "1.2.840.10008.5.1.4.1.1.4"},
                       {0x00080018, "1.2.3.4.5"},
                       {0x0020000D, "1.2.3"},
                       {0x0020000E, "1.2.3.4"},
                       {0x00100010, "DOE^J"},
                       {0x00100020, "PID"},
                       {0x00080060, "MR"},
                       {0x00280010, "2"},
                       {0x00280011, "2"}};
  // The base list goes first so that a test's values replace or remove its entries: {0x00100020,
  // ""} deletes the "PID" set a moment earlier. The result of a deletion is not checked.
  for (const Values *list : {&base, &values})
    for (const auto &[tag, text] : *list) {
      if (text.empty())
        MC_Delete_Attribute(id, tag);
      else
        EXPECT_EQ(MC_Set_Value_From_String(id, tag, text.c_str()), MC_NORMAL_COMPLETION) << std::hex << tag;
    }
  for (const Private &p : privates) {
    // The result is left unchecked because several values may share a creator and group, as the
    // three direction values do, and then the block is already there from the second one on.
    MC_Add_Private_Block(id, p.creator, p.group);
    EXPECT_EQ(MC_Add_Private_Attribute(id, p.creator, p.group, p.element, FL), MC_NORMAL_COMPLETION);
    EXPECT_EQ(MC_Set_pValue_From_Float(id, p.creator, p.group, p.element, p.value), MC_NORMAL_COMPLETION);
  }
  return id;
}

// Owns the message: the caller hands over the id and must not free it. The id is declared before
// the parser, and the message lives until the destructor, so a test can read the parser's fields
// throughout its scope.
struct Parsed {
  explicit Parsed(int message) : id(message), parser(message) { result = parser.ParseForInsert(); }
  ~Parsed() { MC_Free_Message(&id); }
  int id;
  ReceptorParser parser;
  int result = 0;
};

const char *kDD1 = "Philips Imaging DD 001";
const char *kMR1 = "Philips MR Imaging DD 001";

} // namespace

TEST(ReceptorParser, PhilipsDiffusionValuesAsNumbers) {
  Parsed p(Message({}, {{kDD1, 0x2001, 0x03, 1000},
                        {kMR1, 0x2005, 0xB0, 0.5f},
                        {kMR1, 0x2005, 0xB1, -0.5f},
                        {kMR1, 0x2005, 0xB2, 0}}));
  ASSERT_EQ(p.result, 1) << p.parser.GetLastError();
  EXPECT_EQ(p.parser.frame.DiffusionBValue, 1000);
  EXPECT_STREQ(p.parser.frame.DiffusionGradientOrientation[0], "0.5");
  EXPECT_STREQ(p.parser.frame.DiffusionGradientOrientation[1], "-0.5");
  EXPECT_STREQ(p.parser.frame.DiffusionGradientOrientation[2], "0");
}

TEST(ReceptorParser, StandardDirectionAndIncompletePrivateDirection) {
  const std::vector<Private> philips = {
      {kMR1, 0x2005, 0xB0, 0.25f}, {kMR1, 0x2005, 0xB1, 0.75f}, {kMR1, 0x2005, 0xB2, -1}};
  // Which source wins depends on the standard values, not just on their presence: "-0.5\0\0" is
  // kept, while "0.5\0.5\0.7" gives way to the private values. Two private components out of three
  // count as none, so the last case expects zeros throughout rather than 0.25 and 0.75.
  const struct {
    const char *standard; // (0018,9089), "" for none
    std::vector<Private> privates;
    const char *expected[3];
  } cases[] = {
      {"1\\0\\0", philips, {"1", "0", "0"}},
      {"-0.5\\0\\0", philips, {"-0.5", "0", "0"}},
      {"0.5\\0.5\\0.7", philips, {"0.25", "0.75", "-1"}},
      {"", {philips[0], philips[1]}, {"0", "0", "0"}},
  };
  for (const auto &c : cases) {
    const int id = Message({}, c.privates);
    if (*c.standard) {
      double d[3] = {0, 0, 0};
      ASSERT_EQ(std::sscanf(c.standard, "%lf\\%lf\\%lf", &d[0], &d[1], &d[2]), 3);
      // The first call sets the attribute, and the two "next" calls append to it, so their order
      // is the order of x, y and z.
      ASSERT_EQ(MC_Set_Value_From_Double(id, 0x00189089, d[0]), MC_NORMAL_COMPLETION);
      ASSERT_EQ(MC_Set_Next_Value_From_Double(id, 0x00189089, d[1]), MC_NORMAL_COMPLETION);
      ASSERT_EQ(MC_Set_Next_Value_From_Double(id, 0x00189089, d[2]), MC_NORMAL_COMPLETION);
    }
    Parsed p(id);
    ASSERT_EQ(p.result, 1) << p.parser.GetLastError();
    for (int k = 0; k < 3; ++k)
      EXPECT_STREQ(p.parser.frame.DiffusionGradientOrientation[k], c.expected[k]) << c.standard << " " << k;
    // No case carries a b-value, and -1 tells that apart from a real b-value of 0.
    EXPECT_EQ(p.parser.frame.DiffusionBValue, -1);
  }
}

TEST(ReceptorParser, SliceSpacingAndNumbersInDecimalForm) {
  // A zero spacing counts as missing and falls back to the slice thickness. The sum 1.5 + 5 = 6.5
  // is expected only for SIEMENS with VB33A in the software version. VB17, or VB33 from another
  // maker, keeps the plain 1.5.
  const struct {
    Values values;
    const char *spacing;
  } cases[] = {
      {{}, ""},
      {{{0x00180050, "5.00"}}, "5"},
      {{{0x00180088, "0"}, {0x00180050, "3"}}, "3"},
      {{{0x00180088, "1.50"}}, "1.5"},
      {{{0x00080070, "SIEMENS"},
        {0x00181020, "syngo MR 2004A 4VB33A"},
        {0x00180088, "1.5"},
        {0x00180050, "5"}},
       "6.5"},
      {{{0x00080070, "SIEMENS"}, {0x00181020, "VB17"}, {0x00180088, "1.5"}, {0x00180050, "5"}}, "1.5"},
      {{{0x00080070, "ACME"}, {0x00181020, "VB33"}, {0x00180088, "1.5"}, {0x00180050, "5"}}, "1.5"},
  };
  for (const auto &c : cases) {
    Parsed p(Message(c.values));
    ASSERT_EQ(p.result, 1) << p.parser.GetLastError();
    EXPECT_STREQ(p.parser.mrSeries.SpacingBetweenSlices, c.spacing);
  }
  // Trailing zeros go, so "0.0300" becomes "0.03" and "90.0" becomes "90". The number of averages
  // is not supplied and must stay empty instead of turning into a zero.
  Parsed p(Message({{0x00180080, "2000.00"},
                    {0x00180081, "0.0300"},
                    {0x00181314, "90.0"},
                    {0x00101020, "1.80"},
                    {0x00101030, "75.50"}}));
  ASSERT_EQ(p.result, 1) << p.parser.GetLastError();
  EXPECT_STREQ(p.parser.mrSeries.RepetitionTime, "2000");
  EXPECT_STREQ(p.parser.mrSeries.EchoTime, "0.03");
  EXPECT_STREQ(p.parser.mrSeries.NumberOfAverages, "");
  EXPECT_STREQ(p.parser.mrSeries.FlipAngle, "90");
  EXPECT_STREQ(p.parser.study.PatientSize, "1.8");
  EXPECT_STREQ(p.parser.study.PatientWeight, "75.5");
}

TEST(ReceptorParser, MissingOrEmptyPatientIdFailsTheParse) {
  for (const char *how : {"absent", "empty"}) {
    // Patient ID is deleted first in both rounds. The "empty" round then puts it back with zero
    // length, so the parser meets a present attribute without a value.
    int id = Message({{0x00100020, ""}});
    if (std::string(how) == "empty") {
      ASSERT_EQ(MC_Set_Value_To_NULL(id, 0x00100020), MC_NORMAL_COMPLETION);
    }
    Parsed p(id);
    EXPECT_NE(p.result, 1) << how;
    const std::string expected = "Parsing failed when getting Patient ID. \n Error:\n";
    EXPECT_EQ(p.parser.GetLastError(), expected + MC_Error_Message(p.result)) << how;
  }
}
