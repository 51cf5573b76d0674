// Private attributes: blocks found by creator, representations imposed before
// reads, unknown representations of implicit files, writes and deletes.

#include "tagkit/DicomIO.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tagkit_test;
using plat::MC_Error_Message;
using plat::Variant;

namespace {

const char *kOurs = "AMB_Velm_ATT";
// The two creators share one group, which makes a lookup by group and element alone ambiguous.
const char *kOther = "RZM_Velm_ATT";
const unsigned short kGroup = 0x0077;

// No list of ids is kept: each test closes what it opens, and TearDown compares the count of open
// objects with the one from SetUp.
class PrivateTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  void TearDown() override { EXPECT_EQ(plat::MC_Open_Object_Count(), open0); }
  int MakeMR() {
    int id = NewMessage();
    EXPECT_TRUE(io.WriteAttribute(id, 0x00080016, Variant("1.2.840.10008.5.1.4.1.1.4")));
    EXPECT_TRUE(io.WriteAttribute(id, 0x00080018, Variant("1.2.3.9")));
    EXPECT_TRUE(io.WriteAttribute(id, 0x00100020, Variant("P9")));
    return id;
  }
  // WriteMessage leaves the id as a file object, which is why CloseFile ends it. The caller's id
  // is spent after this call and only the path goes on.
  std::string Save(int &id, plat::TRANSFER_SYNTAX ts) {
    EXPECT_EQ(plat::MC_Set_Message_Transfer_Syntax(id, ts), plat::MC_NORMAL_COMPLETION);
    std::string path = NewPath("priv.dcm");
    EXPECT_TRUE(io.WriteMessage(id, path, "")) << io.GetfLastError();
    EXPECT_TRUE(io.CloseFile(id));
    return path;
  }
  DicomIO io;
  int open0 = 0;
};

} // namespace

// The representation is named only when it is given; -1 leaves it out. Group and element are
// upper-case hexadecimal with 4 and 2 digits, the representation is decimal.
TEST_F(PrivateTest, PrivInfoNamesTheAttribute) {
  EXPECT_EQ(io.PrivInfo("AMB_Velm_ATT", 0x77, 0x0A, -1), "(Code: AMB_Velm_ATT, Group: 0077, Element: 0A)");
  EXPECT_EQ(io.PrivInfo("X", 0x2001, 0xB5, 21), "(Code: X, Group: 2001, Element: B5, VR: 21)");
}

// The same element 0x10 is written under both creators, -3 under one and two floats under the
// other, so a read through the wrong block gives a wrong value.
TEST_F(PrivateTest, ImplicitFloatsReadThroughTheirRepresentation) {
  int id = MakeMR();
  // two creators in one group: each finds its own block
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOther, kGroup, 0x10, Variant(short(-3)), plat::SS));
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOurs, kGroup, 0x10, Variant(1.1f), plat::FL))
      << io.GetfLastError();
  // Passing -1 imposes no representation: the second value joins the element as the FL it already
  // is.
  ASSERT_TRUE(io.AddPrivateValue(id, kOurs, kGroup, 0x10, Variant(2.25f), -1));
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOurs, kGroup, 0x11, Variant("some text"), plat::LO));
  // An implicit file stores no representations, and a private element is not one the reader can
  // look up, so the reads below depend on the one they pass.
  const std::string path = Save(id, plat::IMPLICIT_LITTLE_ENDIAN);

  int f = io.OpenFile(path);
  ASSERT_GE(f, 0) << io.GetfLastError();
  // without a representation the value is of unknown representation: one element,
  // its bytes up to the first zero byte
  std::string *texts = nullptr;
  ASSERT_EQ(io.ReadPrivateAttribute(f, kOurs, kGroup, 0x10, &texts, -1), 1);
  float raw[2] = {1.1f, 2.25f};
  const char *bytes = reinterpret_cast<const char *>(raw);
  // 1.1f is stored as CD CC 8C 3F and 2.25f as 00 00 10 40, so the text ends after the first four
  // bytes.
  EXPECT_EQ(texts[0], std::string(bytes, strnlen(bytes, 8)));
  delete[] texts;
  float *floats = nullptr;
  // With FL imposed, the same 8 bytes are two values of 4 bytes.
  ASSERT_EQ(io.ReadPrivateAttribute(f, kOurs, kGroup, 0x10, &floats, plat::FL), 2) << io.GetfLastError();
  EXPECT_EQ(floats[0], 1.1f);
  EXPECT_EQ(floats[1], 2.25f);
  delete[] floats;
  std::string text;
  EXPECT_TRUE(io.ReadPrivateAttribute(f, kOurs, kGroup, 0x10, text, plat::FL));
  EXPECT_EQ(text, "1.10000002"); // as DCMTK prints single precision
  short s = 0;
  EXPECT_TRUE(io.ReadPrivateAttribute(f, kOther, kGroup, 0x10, s, plat::SS));
  EXPECT_EQ(s, -3);
  EXPECT_TRUE(io.ReadPrivateAttribute(f, kOurs, kGroup, 0x11, text, plat::LO));
  EXPECT_EQ(text, "some text");
  // the representation is there already
  EXPECT_TRUE(io.SetPrivVR(f, kOurs, kGroup, 0x10, plat::FL));
  EXPECT_TRUE(io.CloseFile(f));

  // by name: the same results, nothing left open
  double d = 0;
  EXPECT_TRUE(io.ReadPrivateAttribute(path, kOurs, kGroup, 0x10, d, plat::FL));
  // 1.1f widened to double is not the double 1.1, so the comparison is made in single precision.
  EXPECT_FLOAT_EQ(float(d), 1.1f);
  EXPECT_FALSE(io.ReadPrivateAttribute(Scratch() + "none.dcm", kOurs, kGroup, 0x10, d, plat::FL));
}

TEST_F(PrivateTest, EmptyMissingAndDeleted) {
  int id = MakeMR();
  ASSERT_TRUE(io.CreatePrivateTag(id, kOurs, kGroup, 0x20, plat::US)); // reserves the block
  int *ints = nullptr;
  // A present but empty element gives 0, not an error count, though the last error is set. Its
  // text names the representation found in the object, not the -1 passed in.
  EXPECT_EQ(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x20, &ints, -1), 0);
  EXPECT_EQ(io.GetfLastError(), "Empty tag.\n(Code: AMB_Velm_ATT, Group: 0077, Element: 20, VR: 17)");
  int n = 4;
  // Element 0x21 lies in the reserved block but was not created: the read fails and leaves n
  // alone.
  EXPECT_FALSE(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x21, n, -1));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to get attribute information.\n(Code: AMB_Velm_ATT, Group: "
                        "0077, Element: 21, VR: 23)\n") +
                MC_Error_Message(plat::MC_INVALID_TAG));
  // Deleting counts as done when there is nothing to delete, be it the element or the whole
  // creator.
  EXPECT_TRUE(io.DeletePrivateAttribute(id, kOurs, kGroup, 0x21));
  EXPECT_TRUE(io.DeletePrivateAttribute(id, "NO_SUCH_CREATOR", kGroup, 0x21));
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOurs, kGroup, 0x20, Variant(short(9)), plat::US));
  EXPECT_TRUE(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x20, n, -1));
  EXPECT_EQ(n, 9);
  // writing it again with another representation converts it and sets the value
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOurs, kGroup, 0x20, Variant(int(70000)), plat::UL));
  std::string text;
  EXPECT_TRUE(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x20, text, -1));
  EXPECT_EQ(text, "70000");
  // The value survives the change from binary UL to the text form IS.
  ASSERT_TRUE(io.SetPrivVR(id, kOurs, kGroup, 0x20, plat::IS));
  EXPECT_TRUE(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x20, n, -1));
  EXPECT_EQ(n, 70000);
  EXPECT_TRUE(io.DeletePrivateAttribute(id, kOurs, kGroup, 0x20));
  EXPECT_FALSE(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x20, n, -1));
  // a text with values 1, null, 3
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOurs, kGroup, 0x30, Variant("1\\\\3"), plat::IS));
  std::string *texts = nullptr;
  ASSERT_EQ(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x30, &texts, -1), 2);
  EXPECT_EQ(texts[0], "1");
  EXPECT_EQ(texts[1], "3");
  delete[] texts;
  ASSERT_EQ(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x30, &ints, -1), 2);
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[1], 3);
  delete[] ints;
  EXPECT_TRUE(io.CloseMessage(id));
}

TEST_F(PrivateTest, RawBytesKeepTheirZeros) {
  int id = MakeMR();
  // The second byte is zero, so code that took these bytes as a terminated text would keep just
  // "A". Six bytes are even and need no padding.
  unsigned char bytes[6] = {'A', 0, 'B', 0, 1, 0xFF};
  ASSERT_TRUE(io.WritePrivateAttribute(id, kOurs, kGroup, 0x40, bytes, 6, plat::OB)) << io.GetfLastError();
  std::string *texts = nullptr;
  ASSERT_EQ(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x40, &texts, -1), 1);
  EXPECT_EQ(texts[0], std::string(reinterpret_cast<char *>(bytes), 6));
  delete[] texts;
  std::string single;
  EXPECT_TRUE(io.ReadPrivateAttribute(id, kOurs, kGroup, 0x40, single, -1));
  EXPECT_EQ(single.size(), 6u);
  EXPECT_TRUE(io.CloseMessage(id));
}
