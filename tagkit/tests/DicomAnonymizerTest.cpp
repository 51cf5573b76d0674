// The anonymiser: renewal of identity, the white list of the new message, the
// class-specific modules, private blocks, UnIdentify and the chunk writers.

#include "tagkit/DicomAnonymizer.h"
#include "tagkit/DicomParser.h"
#include "tagkit/tests/DicomParserFixture.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>

using namespace parser_test;

namespace {

// All values of an attribute joined by backslashes; empty values included.
std::string Values(int id, unsigned long tag) {
  int n = 0;
  plat::MC_STATUS st0 = plat::MC_Get_Value_Count(id, tag, &n);
  // An attribute that is present without a value gives "", while one whose count fails in another
  // way gives "<absent>". The tests rely on that difference to tell an emptied attribute from one
  // left out.
  if (st0 == plat::MC_NULL_VALUE || st0 == plat::MC_EMPTY_VALUE)
    return "";
  if (st0 != plat::MC_NORMAL_COMPLETION)
    return "<absent>";
  std::string all;
  for (int k = 0; k < n; ++k) {
    char buf[1025] = {0};
    // The toolkit keeps the read position itself: the first value is fetched from the start and
    // later ones by stepping on, so the values must be read in order.
    plat::MC_STATUS st = k ? plat::MC_Get_Next_Value_To_String(id, tag, sizeof buf, buf)
                           : plat::MC_Get_Value_To_String(id, tag, sizeof buf, buf);
    // A value that can't be read, a null one included, counts as empty text but keeps its
    // backslash. Thus an empty first value followed by SECONDARY comes back as "\SECONDARY", and
    // positions stay comparable.
    if (st != plat::MC_NORMAL_COMPLETION)
      buf[0] = 0;
    all += (k ? "\\" : "") + std::string(buf);
  }
  return all;
}

// Gives "<absent>" for every status but normal completion, so unlike Values it does not tell an
// empty private element from a missing one.
std::string PrivateText(int id, const char *creator, unsigned short group, unsigned char element) {
  char buf[256] = {0};
  return plat::MC_Get_pValue_To_String(id, creator, group, element, sizeof buf, buf) ==
                 plat::MC_NORMAL_COMPLETION
             ? buf
             : "<absent>";
}

// Every top-level tag of a message, from the toolkit's listing.
std::set<std::string> Tags(int id) {
  const std::string path = tagkit_test::NewPath("listing.txt");
  EXPECT_EQ(plat::MC_List_File(id, path.c_str()), plat::MC_NORMAL_COMPLETION);
  std::ifstream in(path);
  std::set<std::string> tags;
  std::string line;
  // Anchored at the start of the line, so a tag that is indented in the listing is not counted.
  std::regex top(R"(^\(([0-9a-fA-F]{4}),([0-9a-fA-F]{4})\))");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, top)) {
      std::string t = m[1].str() + m[2].str();
      // Upper case makes the text match the literals in the tests whatever the case in the
      // listing: (7fe0,0010) becomes 7FE00010.
      for (char &c : t)
        c = char(std::toupper(static_cast<unsigned char>(c)));
      tags.insert(t);
    }
  std::remove(path.c_str());
  return tags;
}

// Wraps each test in a leak check. The open objects are counted before it; afterwards the messages
// in made are freed and the count must be back where it was. A message the anonymiser opened and
// did not hand over therefore fails the test.
class AnonymizerTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  void TearDown() override {
    // Freeing has to come before the count is compared. Build also records the -1 of a failed
    // call, which must not be freed.
    for (int &id : made)
      if (id >= 0)
        Free(id);
    EXPECT_EQ(plat::MC_Open_Object_Count(), open0);
  }
  // A source image of the given patient, study and series.
  int Source(const char *patient = "PID-7", const char *study = "1.2.3.4.1",
             const char *series = "1.2.3.4.2") {
    // Each call makes a new message, but calls with the same arguments carry the same patient,
    // study and series. Two such sources are what the tests use as images of one series.
    int id = MakeImage();
    Put(id, 0x00100020, patient);
    Put(id, 0x0020000D, study);
    Put(id, 0x0020000E, series);
    made.push_back(id);
    return id;
  }
  int Build(DicomAnonymizer &a, int source, int frame = 0) {
    int out = -1;
    // A failure is only recorded, since ASSERT can't be used in a function that returns a value.
    // The caller goes on with whatever id is in out.
    int st = a.Anonymize(source, &out, frame);
    EXPECT_EQ(st, 1) << a.GetLastError();
    made.push_back(out);
    return out;
  }
  // Sources and copies alike; a message made by other means must be added here or freed by the
  // test.
  std::vector<int> made;
  int open0 = 0;
};

} // namespace

TEST_F(AnonymizerTest, IdentityIsRenewedWhenTheSourceChanges) {
  DicomAnonymizer a;
  // The first source already counts as a change, so its study and series numbers are 2 and its
  // image number is 1. From there a new series gives series 3, and a new study gives study 3 with
  // the series back at 2.
  int first = Build(a, Source());
  EXPECT_EQ(Values(first, 0x00200010), "2");
  EXPECT_EQ(Values(first, 0x00200011), "2");
  EXPECT_EQ(Values(first, 0x00200013), "1");
  const std::string patientId = Values(first, 0x00100020);
  EXPECT_NE(patientId, "PID-7");
  // A different message with the same identifiers: the identity is kept because the values agree,
  // and only the image number and the SOP Instance UID move on.
  int second = Build(a, Source());
  EXPECT_EQ(Values(second, 0x00200013), "2");
  EXPECT_EQ(Values(second, 0x0020000D), Values(first, 0x0020000D));
  EXPECT_EQ(Values(second, 0x0020000E), Values(first, 0x0020000E));
  EXPECT_NE(Values(second, 0x00080018), Values(first, 0x00080018));

  int newSeries = Build(a, Source("PID-7", "1.2.3.4.1", "1.2.3.4.3"));
  EXPECT_EQ(Values(newSeries, 0x00200011), "3");
  EXPECT_EQ(Values(newSeries, 0x00200010), "2");
  EXPECT_EQ(Values(newSeries, 0x0020000D), Values(first, 0x0020000D));
  EXPECT_NE(Values(newSeries, 0x0020000E), Values(first, 0x0020000E));
  EXPECT_EQ(Values(newSeries, 0x00200013), "1");

  int newStudy = Build(a, Source("PID-7", "1.2.3.9.1", "1.2.3.9.2"));
  EXPECT_EQ(Values(newStudy, 0x00200010), "3");
  EXPECT_EQ(Values(newStudy, 0x00200011), "2");
  EXPECT_EQ(Values(newStudy, 0x00100020), patientId);

  // Study and series are those of the call before, so the patient ID alone differs. That is enough
  // to set the study number back from 3 to 2 and to renew the patient ID.
  int newPatient = Build(a, Source("PID-8", "1.2.3.9.1", "1.2.3.9.2"));
  EXPECT_EQ(Values(newPatient, 0x00200010), "2");
  EXPECT_NE(Values(newPatient, 0x00100020), patientId);

  DicomAnonymizer given;
  // An ID given as empty text is not written empty: the copy gets "1". UnIdentify turns the same
  // setting into "Anonymous".
  given.setPatID("");
  int empty = Build(given, Source());
  EXPECT_EQ(Values(empty, 0x00100020), "1");
  EXPECT_EQ(Values(Build(given, Source("PID-9")), 0x00100020), "1"); // the given ID serves every patient
}

// With all eight flags on nothing but the modules' attributes reaches the copy.
TEST_F(AnonymizerTest, OnlyTheWhiteListReachesTheCopy) {
  int src = Source();
  Put(src, 0x00080080, "General Hospital");
  Put(src, 0x00101040, "1 Main Street");
  Put(src, 0x00081030, "Brain study");
  Put(src, 0x0008103E, "T1 axial");
  Put(src, 0x00181030, "t1_se");
  Put(src, 0x00204000, "tumour left");
  Put(src, 0x00080050, "ACC123");
  Put(src, 0x00080090, "Dr^Who");
  PutPrivate(src, "OTHER VENDOR", 0x0011, 0x10, plat::LO, "secret");
  DicomAnonymizer a;
  a.setPatNam("Nobody");
  a.setBirthDate("19000101");
  a.setAccNo("A1");
  a.setSerDesc("series");
  a.setStuDesc("study");
  a.setProtNam("protocol");
  a.setImCom("comment");
  int out = Build(a, src);
  // The sets are compared for equality, so an attribute too many fails as surely as one too few. A
  // change to what a module writes needs a change here.
  const std::set<std::string> expected = {
      // patient, study, series (Laterality empty: the source names no body part)
      "00100010", "00100020", "00100030", "00100040", "0020000D", "00080020", "00080030", "00080090",
      "00200010", "00081030", "00080050", "00101020", "00101030", "00080060", "0020000E", "00200011",
      "0008103E", "00181030", "00185100", "00200060",
      // general image, image pixel, SOP
      "00200013", "00080023", "00080022", "00080008", "00204000", "00280002", "00280004", "00280010",
      "00280011", "00280100", "00280101", "00280102", "00280103", "7FE00010", "00080018",
      // frame of reference, equipment, MR image
      "00200052", "00201040", "00080070", "00080016", "00180022", "00180023", "00180081", "00180091",
      "00180083", "00180088", "00181312",
      // image plane
      "00280030", "00180050"};
  EXPECT_EQ(Tags(out), expected);
  EXPECT_EQ(Values(out, 0x00100010), "Nobody");
  EXPECT_EQ(Values(out, 0x00100030), "19000101");
  EXPECT_NE(Values(out, 0x00100020), "PID-7");
  EXPECT_EQ(Values(out, 0x00080050), "A1");
  // The referring physician stays in the copy as an empty attribute; the source's name must not
  // come through.
  EXPECT_EQ(Values(out, 0x00080090), "");
  EXPECT_EQ(Values(out, 0x00080016), "1.2.840.10008.5.1.4.1.1.4");
  EXPECT_EQ(PrivateText(out, "OTHER VENDOR", 0x0011, 0x10), "<absent>");
  DicomIO io;
  std::string px;
  ASSERT_TRUE(io.ReadByteAttribute(out, 0x7FE00010, px));
  // The length is given because the text holds zero bytes and would otherwise end after the first
  // one. It reads as the 16-bit little-endian samples 1, 2, 3, 4.
  EXPECT_EQ(px, std::string("\1\0\2\0\3\0\4\0", 8));
}

TEST_F(AnonymizerTest, SwitchedOffFlagsCarryTheSourceOnlyIntoItsOwnCopy) {
  DicomAnonymizer a;
  a.setAPatNam(false);
  a.setABirthDate(false);
  int out = Build(a, Source());
  EXPECT_EQ(Values(out, 0x00100010), "Doe^John");
  EXPECT_EQ(Values(out, 0x00100030), "19700203");
  EXPECT_EQ(a.getPatNam(), "Anonymous"); // the replacement stays the caller's
  a.setAPatNam(true);
  a.setABirthDate(true);
  // Another patient with another name, after the flags are back on: neither this source's values
  // nor those carried over for the first may show up.
  int other = Source("PID-8");
  Put(other, 0x00100010, "Roe^Jane");
  int next = Build(a, other);
  EXPECT_EQ(Values(next, 0x00100010), "Anonymous");
  EXPECT_EQ(Values(next, 0x00100030), "19000101");
}

TEST_F(AnonymizerTest, ImageTypeValuesByClass) {
  const char *mr = "1.2.840.10008.5.1.4.1.1.4", *ct = "1.2.840.10008.5.1.4.1.1.2";
  // In all eight cases the second value becomes SECONDARY. The first is kept only if the source
  // has at least two values; a lone ORIGINAL leaves it empty, and CT then moves that ORIGINAL to
  // third place, or writes "unknown" there if the source has none. For MR a third value of PRIMARY
  // turns into OTHER.
  const struct {
    const char *cls, *in, *out;
  } cases[] = {{mr, "ORIGINAL\\PRIMARY\\M\\ND", "ORIGINAL\\SECONDARY\\M\\ND"},
               {mr, "DERIVED\\PRIMARY\\PRIMARY", "DERIVED\\SECONDARY\\OTHER"},
               {mr, "ORIGINAL", "\\SECONDARY"},
               {mr, nullptr, "\\SECONDARY"},
               {ct, "ORIGINAL\\PRIMARY\\AXIAL", "ORIGINAL\\SECONDARY\\AXIAL"},
               {ct, "ORIGINAL\\PRIMARY", "ORIGINAL\\SECONDARY"},
               {ct, "ORIGINAL", "\\SECONDARY\\ORIGINAL"},
               {ct, nullptr, "\\SECONDARY\\unknown"}};
  for (const auto &c : cases) {
    int src = Source();
    Put(src, 0x00080016, c.cls);
    if (c.in)
      Put(src, 0x00080008, c.in);
    // A new anonymiser for each case, so no identity or parse is carried from one to the next.
    DicomAnonymizer a;
    int out = Build(a, src);
    EXPECT_EQ(Values(out, 0x00080008), c.out) << (c.in ? c.in : "absent");
    EXPECT_EQ(Values(out, 0x00080016), c.cls);
  }
}

TEST_F(AnonymizerTest, MrValuesAndMarks) {
  int src = Source();
  Put(src, 0x00180081, "0.9");
  Put(src, 0x00180083, "0");
  Put(src, 0x00181314, "90");
  Put(src, 0x00180020, "SE\\IR");
  Put(src, 0x00180082, "2100");
  Put(src, 0x00280004, "MONOCHROME1");
  Put(src, 0x00281050, "10\\20\\30");
  Put(src, 0x00281051, "100\\200\\300");
  Put(src, 0x00280030, "0.5\\0.75");
  Put(src, 0x00200037, "1\\0\\0\\0\\1\\0");
  DicomAnonymizer a;
  int out = Build(a, src);
  EXPECT_EQ(Values(out, 0x00180081), "0.9"); // a real value that begins with 0
  // A zero is taken as no value and the attribute is left out, whereas the 0.9 above must survive.
  // The test for zero has to look at the number, not at its first character.
  EXPECT_EQ(Values(out, 0x00180083), "<absent>");
  EXPECT_EQ(Values(out, 0x00181314), "90");
  EXPECT_EQ(Values(out, 0x00180082), "2100");
  EXPECT_EQ(Values(out, 0x00180022), "");
  EXPECT_EQ(Values(out, 0x00281050), "10\\20\\30");
  EXPECT_EQ(Values(out, 0x00281051), "100\\200\\300");
  EXPECT_EQ(Values(out, 0x00280030), "0.5\\0.75");
  EXPECT_EQ(Values(out, 0x00200037), "1\\0\\0\\0\\1\\0");
  // The source was given an orientation but no position; copying the one must not bring in an
  // empty or invented other.
  EXPECT_EQ(Values(out, 0x00200032), "<absent>");
}

TEST_F(AnonymizerTest, OtherClassesBecomeSecondaryCapture) {
  int src = Source();
  Put(src, 0x00080016, "1.2.840.10008.5.1.4.1.1.6.1"); // ultrasound
  DicomAnonymizer a;
  int out = Build(a, src);
  EXPECT_EQ(Values(out, 0x00080016), "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(Values(out, 0x00080064), "WSD");
  // Date and time depend on when the test runs, so only their form is checked: eight digits, then
  // a time such as 101530.123000, whose last three digits are zeros.
  EXPECT_TRUE(std::regex_match(Values(out, 0x00181012), std::regex(R"(\d{8})")));
  EXPECT_TRUE(std::regex_match(Values(out, 0x00181014), std::regex(R"(\d{6}\.\d{3}000)")))
      << Values(out, 0x00181014);
  EXPECT_EQ(Values(out, 0x00200052), "<absent>");
}

TEST_F(AnonymizerTest, FailuresLeaveNoMessageBehind) {
  int src = Source();
  DicomAnonymizer a;
  int out = -1;
  // Frames are counted from 0, so index 1 is already past the end of a single-frame image.
  EXPECT_EQ(a.Anonymize(src, &out, 1), 4011);
  EXPECT_EQ(a.GetLastError(), "Requested frame number out of range");
  // The caller's id must stay untouched on failure. These calls are not recorded in made, so a
  // half-built message left open shows up in the count in TearDown.
  EXPECT_EQ(out, -1);
  ASSERT_EQ(plat::MC_Delete_Attribute(src, 0x00280102),
            plat::MC_NORMAL_COMPLETION); // High Bit -1 does not fit
  EXPECT_NE(a.Anonymize(src, &out, 0), 1);
  EXPECT_EQ(a.GetLastError(), "Could not insert pixel information.\nFailed setting high bit.");
  EXPECT_EQ(out, -1);
  DicomAnonymizer none;
  EXPECT_EQ(none.Anonymize(-1, &out, 0), 4037);
  EXPECT_EQ(none.GetLastError(), "Could not parse original image.");
}

TEST_F(AnonymizerTest, PrivateBlocksFollowTheirConditions) {
  int src = Source();
  // The manufacturer brings in the Philips blocks. The GE and Siemens blocks put below must still
  // reach the copy, as they depend on their own presence in the source.
  Put(src, 0x00080070, "Philips Medical Systems");
  DicomIO io;
  ASSERT_TRUE(io.WritePrivateAttribute(src, "AMB_CoReg_ATT", 0x77, 0x03, plat::Variant(short(1)), plat::SS));
  ASSERT_TRUE(io.WritePrivateAttribute(src, "AMB_Velm_ATT", 0x77, 0x03, plat::Variant(short(4)), plat::SS));
  PutPrivate(src, "GEMS_PARM_01", 0x0043, 0x39, plat::IS, "1000\\2\\3\\4");
  PutPrivateBytes(src, "SIEMENS CSA HEADER", 0x0029, 0x10, "odd");
  DicomAnonymizer a;
  int out = Build(a, src);
  // the palette alone does not make the product's block
  EXPECT_EQ(PrivateText(out, "AMB_Velm_ATT", 0x77, 0x03), "<absent>");
  EXPECT_EQ(PrivateText(out, "AMB_CoReg_ATT", 0x77, 0x03), "1");
  EXPECT_EQ(PrivateText(out, "AMB_CoReg_ATT", 0x77, 0x01), "<absent>");
  int n = 0;
  ASSERT_EQ(plat::MC_Get_pAttribute_Info(out, "GEMS_PARM_01", 0x43, 0x39, nullptr, &n),
            plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(n, 4);
  std::string csa;
  ASSERT_TRUE(io.ReadPrivateAttribute(out, "SIEMENS CSA HEADER", 0x0029, 0x10, csa, plat::OB));
  // Three bytes went in and four come out: the value is padded with a zero to an even length.
  EXPECT_EQ(csa, std::string("odd\0", 4));
  // Philips: the frame's b-value (here from the GE block), the direction marks and the scale pair
  EXPECT_EQ(PrivateText(out, "Philips Imaging DD 001", 0x2001, 0x03), "1000");
  for (unsigned char e : {0xB0, 0xB1, 0xB2}) {
    // Starts at -1 so that a value never written can't pass for the expected 0.
    float v = -1;
    ASSERT_EQ(plat::MC_Get_pValue_To_Float(out, "Philips MR Imaging DD 001", 0x2005, e, &v),
              plat::MC_NORMAL_COMPLETION);
    EXPECT_EQ(v, 0.0f);
  }
  float slope = 0;
  ASSERT_EQ(plat::MC_Get_pValue_To_Float(out, "Philips MR Imaging DD 001", 0x2005, 0x0E, &slope),
            plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(slope, 1.0f);
}

// An enhanced MR object of two frames; the second frame's copy is built from
// the parse of the first call.
TEST_F(AnonymizerTest, FramesOfOneSourceShareTheParse) {
  int src = Source();
  Put(src, 0x00080016, "1.2.840.10008.5.1.4.1.1.4.1");
  Put(src, 0x00080070, "Philips Medical Systems");
  PutInt(src, 0x00280008, 2);
  // Sixteen bytes are two frames of four 16-bit samples: 1 to 4 in the first, 5 to 8 in the
  // second.
  PutPixels(src, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0});
  for (int k = 0; k < 2; ++k)
    AddItem(src, 0x52009230, NewItem());
  DicomAnonymizer a;
  int first = Build(a, src, 0);
  EXPECT_EQ(Values(first, 0x00080016), "1.2.840.10008.5.1.4.1.1.4");
  // a frame whose direction texts are empty still gets the scale pair in its reserved block
  frameInfo *second = a.getParser()->frame.next;
  ASSERT_NE(second, nullptr);
  // Changes the parse held by the anonymiser, not the source. The next Build is given the same
  // message and must read this emptied text; a fresh parse would undo the edit, and the check for
  // the absent 0xB0 would no longer test it.
  second->DiffusionGradientOrientation[0][0] = 0;
  int out = Build(a, src, 1);
  EXPECT_EQ(Values(out, 0x00200013), "2");
  float slope = 0;
  EXPECT_EQ(plat::MC_Get_pValue_To_Float(out, "Philips MR Imaging DD 001", 0x2005, 0x0E, &slope),
            plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(PrivateText(out, "Philips MR Imaging DD 001", 0x2005, 0xB0), "<absent>");
  DicomIO io;
  std::string px;
  ASSERT_TRUE(io.ReadByteAttribute(out, 0x7FE00010, px));
  EXPECT_EQ(px, std::string("\5\0\6\0\7\0\x08\0", 8)); // the second frame's samples
  int out3 = -1;
  // Two frames allow the indices 0 and 1, so 2 is refused even though the source is already
  // parsed.
  EXPECT_EQ(a.Anonymize(src, &out3, 2), 4011);
}

TEST_F(AnonymizerTest, UnIdentifyWritesInPlace) {
  int src = Source();
  DicomAnonymizer a;
  a.setPatID("");
  a.setAccNo("");
  a.setPatNam("Someone");
  // No new message is made: the source itself is rewritten, and the parser's fields are brought
  // into step with it, which the comparisons below check for names, dates and UIDs.
  ASSERT_TRUE(a.UnIdentify(src)) << a.GetLastError();
  EXPECT_EQ(Values(src, 0x00100010), "Someone");
  EXPECT_EQ(Values(src, 0x00100020), "Anonymous");
  EXPECT_EQ(Values(src, 0x00080050), "1");
  EXPECT_EQ(Values(src, 0x0008103E), "");
  const DicomParser *p = a.getParser();
  EXPECT_STREQ(p->patient.PatientName, "Someone");
  EXPECT_EQ(p->patient.PatientBirthDate, 19000101);
  EXPECT_EQ(Values(src, 0x00080018), p->image.SOPInstanceUID);
  EXPECT_EQ(Values(src, 0x0020000D), p->study.StudyInstanceUID);

  int other = Source("PID-8");
  a.setAPatNam(false);
  a.setBirthDate("19x");
  EXPECT_FALSE(a.UnIdentify(other));
  // A search that may match only at position 0, so this asks whether the error begins with the
  // text; more may follow it.
  EXPECT_EQ(a.GetLastError().rfind("Failed setting patient birth date.\n", 0), 0u);
  // With the name flag off the parser holds this source's own name, not the "Someone" set earlier,
  // even though the call failed later on.
  EXPECT_STREQ(a.getParser()->patient.PatientName, "Doe^John");
}

TEST(AnonymizerChunks, BytesAndBlocks) {
  // One sample more than a full chunk of 16192 bytes, so the 8-bit output needs a second call.
  // That call has one byte left and rounds it up to a size of 2.
  std::vector<unsigned short> samples(16193, 0x1234);
  DicomAnonymizer::PixelChunks c;
  c.data = samples.data();
  c.count = 16193;
  c.bitsAllocated = 8;
  int size = 0, last = 0;
  void *buffer = nullptr;
  ASSERT_EQ(DicomAnonymizer::setBytes(0, 0, 1, &c, &size, &buffer, &last), 1);
  EXPECT_EQ(size, 16192);
  EXPECT_EQ(last, 0);
  // Narrowing to 8 bits keeps the low byte: 0x1234 becomes 0x34.
  EXPECT_EQ(static_cast<unsigned char *>(buffer)[0], 0x34);
  ASSERT_EQ(DicomAnonymizer::setBytes(0, 0, 0, &c, &size, &buffer, &last), 1);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(last, 1);
  // The 8-bit copy belongs to the struct and is released with free by whoever holds the struct;
  // buffer must not be read after this.
  std::free(c.narrow);
  EXPECT_EQ(DicomAnonymizer::setBytes(0, 0, 1, nullptr, &size, &buffer, &last), plat::MC_CANNOT_COMPLY);

  // an odd block goes out without a read past its end
  std::unique_ptr<unsigned char[]> block(new unsigned char[5]{1, 2, 3, 4, 5});
  // The block is exactly five bytes on the heap, so a memory checker can catch a read of the
  // sixth.
  DicomAnonymizer::ByteChunks b;
  b.data = block.get();
  b.length = 5;
  std::string got;
  int first = 1;
  // The body must run before last is looked at, because last may still be 1 from the calls above.
  // The first flag is 1 for the opening call only; afterwards the writer carries on from its place
  // in b.
  do {
    ASSERT_EQ(DicomAnonymizer::setOtherBytes(0, 0, first, &b, &size, &buffer, &last), 1);
    got.append(static_cast<char *>(buffer), size_t(size));
    first = 0;
  } while (!last);
  EXPECT_EQ(got, std::string("\1\2\3\4\5\0", 6));
}
