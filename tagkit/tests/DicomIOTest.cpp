// DicomIO on objects built in the test: values of every representation through
// write, file and read, error texts, empty and null values, raw data sets.

#include "tagkit/DicomIO.h"
#include "tagkit/ReceptorAttrib.h"
#include "tagkit/tests/TestEnv.h"

#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace tagkit_test;
using plat::MC_Error_Message;
using plat::Variant;

namespace {

// These tags recur in the tests; kRows is also the one whose error text RowsFailure spells out.
const unsigned long kRows = 0x00280010, kModality = 0x00080060, kPatientID = 0x00100020;
const char *kMR = "1.2.840.10008.5.1.4.1.1.4";

// Each test closes its own identifiers; SetUp and TearDown only compare the toolkit's count of
// open objects. Save closes the message it is given, so a test that saves has only its later opens
// to close.
class DicomIOTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  // Every identifier a test opens is freed again.
  void TearDown() override { EXPECT_EQ(plat::MC_Open_Object_Count(), open0); }

  // A message of an MR image with the attributes a storage request needs.
  int MakeMR(const char *patientID = "PAT1") {
    // The patient ID is a parameter because a raw data set opens only with a valid one.
    int id = NewMessage();
    EXPECT_TRUE(io.WriteAttribute(id, 0x00080016, Variant(kMR)));
    EXPECT_TRUE(io.WriteAttribute(id, 0x00080018, Variant("1.2.3.4.5.6")));
    EXPECT_TRUE(io.WriteAttribute(id, kPatientID, Variant(patientID)));
    return id;
  }
  // Writes the message as a file with the given transfer syntax; returns its path.
  std::string Save(int &id, plat::TRANSFER_SYNTAX ts, const std::string &name = "obj.dcm") {
    // The syntax is set first because WriteMessage encodes the file in the syntax the message has
    // by then.
    EXPECT_EQ(plat::MC_Set_Message_Transfer_Syntax(id, ts), plat::MC_NORMAL_COMPLETION);
    std::string path = NewPath(name);
    EXPECT_TRUE(io.WriteMessage(id, path, "TESTAE")) << io.GetfLastError();
    // After writing, the identifier stands for a file, so CloseFile and not CloseMessage ends it.
    EXPECT_TRUE(io.CloseFile(id));
    return path;
  }

  DicomIO io;
  int open0 = 0;
};

// The text of a failed numeric read of a single value. Reads as text and reads of arrays word
// their failures differently, so this cannot serve for them.
std::string RowsFailure(plat::MC_STATUS st) {
  return std::string("Failed to read attribute \"Rows\"( tag: 0028,0010 ).\nError:\n") + MC_Error_Message(st);
}

} // namespace

// One object carries all cases at once and is written in three syntaxes, then read back as text,
// as double, singly and as arrays. Implicit files hold no representations, so the reader must
// supply them; big endian files need the bytes of binary values swapped both ways.
TEST_F(DicomIOTest, EveryRepresentationRoundTripsThroughAFile) {
  struct Case {
    unsigned long tag;
    std::vector<Variant> values; // first written, the rest appended
    std::vector<std::string> texts;
  };
  // The variant's type matters as well as its value: short, int, float and double each go to a
  // binary representation, and numbers also go to the text forms DS and IS. The texts on the right
  // are what a read as string must give, so 6.0 comes back as "6".
  const std::vector<Case> cases = {
      {0x00080060, {Variant("MR")}, {"MR"}},                                               // CS
      {0x00080008, {Variant("ORIGINAL"), Variant("PRIMARY")}, {"ORIGINAL", "PRIMARY"}},    // CS, 2 values
      {0x00180050, {Variant(2.5)}, {"2.5"}},                                               // DS
      {0x00200032, {Variant(-83.5), Variant(1.25), Variant(6.0)}, {"-83.5", "1.25", "6"}}, // DS, 3 values
      {0x00200013, {Variant(int(7))}, {"7"}},                                              // IS
      {0x00080050, {Variant("ACC42")}, {"ACC42"}},                                         // SH
      {0x00100010, {Variant("Doe^John")}, {"Doe^John"}},                                   // PN
      {0x00080020, {Variant("20240131")}, {"20240131"}},                                   // DA
      {0x00080081, {Variant("Main street 1\\Town")}, {"Main street 1\\Town"}}, // ST keeps backslashes
      {0x00100218, {Variant("free text")}, {"free text"}},                     // UT
      {0x0020000D, {Variant("1.2.840.99.1")}, {"1.2.840.99.1"}},               // UI
      {0x00189219, {Variant(short(-12))}, {"-12"}},                            // SS
      {0x00280010, {Variant(short(64))}, {"64"}},                              // US
      {0x00186020, {Variant(int(-70000))}, {"-70000"}},                        // SL
      {0x00181637, {Variant(int(70000))}, {"70000"}},                          // UL
      {0x00109431, {Variant(1.5f)}, {"1.5"}},                                  // FL
      {0x00181271, {Variant(0.125), Variant(2.0)}, {"0.125", "2"}},            // FD, 2 values
      {0x00209165, {Variant(int(0x00280010))}, {"(0028,0010)"}},               // AT
  };
  for (plat::TRANSFER_SYNTAX ts :
       {plat::IMPLICIT_LITTLE_ENDIAN, plat::EXPLICIT_LITTLE_ENDIAN, plat::EXPLICIT_BIG_ENDIAN}) {
    int id = MakeMR();
    for (const Case &c : cases) {
      // WriteAttribute sets the first value and AddValue appends the rest, so the order in the
      // table is the order in the element.
      ASSERT_TRUE(io.WriteAttribute(id, c.tag, c.values[0])) << std::hex << c.tag << io.GetfLastError();
      for (size_t i = 1; i < c.values.size(); ++i)
        ASSERT_TRUE(io.AddValue(id, c.tag, c.values[i])) << std::hex << c.tag;
    }
    unsigned char ob[5] = {1, 0, 2, 0xFF, 3};
    // Each word has two different bytes, so a swap that is missing or done twice shows in the big
    // endian file.
    uint16_t ow[2] = {0x1234, 0xFEDC};
    ASSERT_TRUE(io.WriteAttribute(id, 0x00420011, ob, 5));
    // The length counts bytes, not words: two words are 4.
    ASSERT_TRUE(io.WriteAttribute(id, 0x00281201, ow, 4));
    const std::string path = Save(id, ts);
    int f = io.OpenFile(path);
    ASSERT_GE(f, 0) << io.GetfLastError();
    std::string bytes;
    ASSERT_TRUE(io.ReadByteAttribute(f, 0x00420011, bytes));
    EXPECT_EQ(bytes.substr(0, 5), std::string(reinterpret_cast<char *>(ob), 5)); // padded to even length
    ASSERT_TRUE(io.ReadByteAttribute(f, 0x00281201, bytes));
    EXPECT_EQ(bytes, std::string(reinterpret_cast<char *>(ow), 4)); // words in the machine's order
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.tag << " syntax " << std::dec << ts);
      std::string text;
      // A read into a single string gives the first value, even where the attribute has several.
      ASSERT_TRUE(io.ReadAttribute(f, c.tag, text)) << io.GetfLastError();
      EXPECT_EQ(text, c.texts[0]);
      std::string *texts = nullptr;
      ASSERT_EQ(io.ReadAttribute(f, c.tag, &texts), int(c.texts.size()));
      for (size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(texts[i], c.texts[i]);
      delete[] texts;
      const Variant &v = c.values[0];
      // Texts have no number to compare, so the numeric reads and the read by file name below are
      // left to the other cases.
      if (v.VType() == plat::varString || v.VType() == plat::varUString)
        continue;
      double d = 0;
      ASSERT_TRUE(io.ReadAttribute(f, c.tag, d)) << io.GetfLastError();
      // For the AT case the number is the tag itself, 0x00280010 = 2621456, while its text form is
      // "(0028,0010)".
      EXPECT_DOUBLE_EQ(d, v.AsDouble());
      double *all = nullptr;
      ASSERT_EQ(io.ReadAttribute(f, c.tag, &all), int(c.values.size()));
      for (size_t i = 0; i < c.values.size(); ++i)
        EXPECT_DOUBLE_EQ(all[i], c.values[i].AsDouble());
      delete[] all;
      // by name, from the file's header
      std::string fromFile;
      // The name is read while f still has the same file open, so the two ways must not disturb
      // each other.
      EXPECT_TRUE(io.ReadAttribute(path, c.tag, fromFile));
      EXPECT_EQ(fromFile, c.texts[0]);
    }
    short rows = 0;
    EXPECT_TRUE(io.ReadAttribute(path, kRows, rows));
    EXPECT_EQ(rows, 64);
    int *ints = nullptr;
    EXPECT_EQ(io.ReadAttribute(path, 0x00181637, &ints), 1);
    EXPECT_EQ(ints[0], 70000);
    delete[] ints;
    TRANSFER_SYNTAX read;
    // Zero means success; the syntax comes back through the second argument.
    EXPECT_EQ(io.CheckTransferSyntax(f, read), 0);
    EXPECT_EQ(read, ts);
    EXPECT_TRUE(io.CloseFile(f));
  }
}

// A failed read leaves the caller's variable as it was. The error text depends on the way of
// reading: numbers report the attribute, a string reports its size, which is asked for first, and
// an array reports the number of values.
TEST_F(DicomIOTest, AbsentAndUnnamedAttributesGiveTheTagPhrase) {
  int id = MakeMR();
  short rows = 99;
  EXPECT_FALSE(io.ReadAttribute(id, kRows, rows));
  EXPECT_EQ(rows, 99);
  EXPECT_EQ(io.GetfLastError(), RowsFailure(plat::MC_INVALID_TAG));
  std::string text = "keep";
  EXPECT_FALSE(io.ReadAttribute(id, kRows, text));
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to read size of attribute \"Rows\"( tag: 0028,0010 ).\nError:\n") +
                MC_Error_Message(plat::MC_INVALID_TAG));
  int *values = nullptr;
  // An absent attribute gives -1, whereas a present but empty one gives 0. The pointer stays null,
  // so there is nothing to delete.
  EXPECT_EQ(io.ReadAttribute(id, kRows, &values), -1);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to get number of values in attribute \"Rows\"(tag: 0028,0010 ).\nError:\n") +
                MC_Error_Message(plat::MC_INVALID_TAG));
  // a tag the dictionary does not name: no tag phrase at all
  int n = 0;
  EXPECT_FALSE(io.ReadAttribute(id, 0x00091234, n));
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to read attribute.\nError:\n") + MC_Error_Message(plat::MC_INVALID_TAG));
  // a success leaves the last error as it was
  std::string pid;
  // Success does not clear the text, so a caller has to test the return value and not whether
  // GetfLastError holds something.
  EXPECT_TRUE(io.ReadAttribute(id, kPatientID, pid));
  EXPECT_EQ(pid, "PAT1");
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to read attribute.\nError:\n") + MC_Error_Message(plat::MC_INVALID_TAG));
  EXPECT_TRUE(io.CloseMessage(id));
}

// The tag in the error texts: four upper-case hexadecimal digits, a comma
// and four more, every digit and the bits above 32 (unsigned long) ignored.
TEST(DicomIOTagText, EightUpperCaseDigitsWithAComma) {
  // Between them the tags cover all sixteen hexadecimal digits, leading zeros in both halves, and
  // the smallest and largest 32-bit value.
  const std::pair<unsigned long, const char *> cases[] = {
      {0x00000000ul, "0000,0000"}, {0x00280010ul, "0028,0010"}, {0x7FE00010ul, "7FE0,0010"},
      {0xFFFEE0DDul, "FFFE,E0DD"}, {0x12345678ul, "1234,5678"}, {0x9ABCDEF0ul, "9ABC,DEF0"},
      {0x00091234ul, "0009,1234"}, {0xFFFFFFFFul, "FFFF,FFFF"}};
  for (const auto &[tag, text] : cases)
    EXPECT_EQ(DicomIO::TagText(tag), text) << std::hex << tag;
  // Where unsigned long has 32 bits there are no upper bits to ignore. With 64 bits,
  // 0xABCD00280010 must lose its ABCD.
  if constexpr (sizeof(unsigned long) > 4) {
    EXPECT_EQ(DicomIO::TagText(0xABCD00280010ul), "0028,0010");
  }
}

// Empty is neither absent nor a value, and the outcome depends on the target: a string read
// succeeds with an empty text, raw bytes and numbers fail and keep the variable, arrays return 0
// and a null pointer. "Empty tag." is the last error even where the read succeeds.
TEST_F(DicomIOTest, EmptyValuesFollowTheirRules) {
  int id = MakeMR();
  ASSERT_TRUE(io.WriteEmptyAttribute(id, 0x00200011)); // IS
  ASSERT_TRUE(io.WriteEmptyAttribute(id, 0x00100010)); // PN
  std::string text = "x";
  EXPECT_TRUE(io.ReadAttribute(id, 0x00100010, text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(io.GetfLastError(), "Empty tag.");
  std::string raw = "keep";
  EXPECT_FALSE(io.ReadByteAttribute(id, 0x00100010, raw));
  EXPECT_EQ(raw, "keep");
  EXPECT_EQ(io.GetfLastError(), "Empty tag.");
  int n = 5;
  EXPECT_FALSE(io.ReadAttribute(id, 0x00200011, n));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(io.GetfLastError(), "Empty tag.");
  int *values = nullptr;
  EXPECT_EQ(io.ReadAttribute(id, 0x00200011, &values), 0);
  EXPECT_EQ(values, nullptr);
  std::string *texts = nullptr;
  EXPECT_EQ(io.ReadAttribute(id, 0x00100010, &texts), 0);
  EXPECT_EQ(texts, nullptr);
  // emptying a present attribute
  ASSERT_TRUE(io.WriteAttribute(id, kModality, Variant("MR")));
  // Emptying keeps the attribute in the object, unlike a delete, so the next read still succeeds.
  EXPECT_TRUE(io.WriteEmptyAttribute(id, kModality));
  EXPECT_TRUE(io.ReadAttribute(id, kModality, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(io.CloseMessage(id));
}

TEST_F(DicomIOTest, MultipleValuesNullValuesAndTheValuePhrase) {
  int id = MakeMR();
  // A backslash in a text separates values, so this one write makes three.
  ASSERT_TRUE(io.WriteAttribute(id, 0x00080008, Variant("DERIVED\\SECONDARY\\OTHER")));
  std::string first;
  EXPECT_TRUE(io.ReadAttribute(id, 0x00080008, first));
  EXPECT_EQ(first, "DERIVED");
  // 1, null, 3
  ASSERT_TRUE(io.WriteAttribute(id, 0x00200013, Variant("1\\\\3")));
  int *ints = nullptr;
  ASSERT_EQ(io.ReadAttribute(id, 0x00200013, &ints), 2);
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[1], 3);
  delete[] ints;
  std::string *texts = nullptr;
  ASSERT_EQ(io.ReadAttribute(id, 0x00200013, &texts), 2);
  EXPECT_EQ(texts[0], "1");
  EXPECT_EQ(texts[1], "3");
  delete[] texts;
  // the failing third value of a numeric array is counted from zero
  ASSERT_TRUE(io.WriteAttribute(id, 0x00200012, Variant("1\\2\\abc")));
  EXPECT_EQ(io.ReadAttribute(id, 0x00200012, &ints), -1);
  EXPECT_EQ(
      io.GetfLastError(),
      std::string("Failed to read attribute \"AcquisitionNumber\"( tag: 0020,0012 ), value: 2 ).\nError:\n") +
          MC_Error_Message(plat::MC_NOT_REPRESENTABLE));
  // three appended doubles stay in order; a text value goes through the string setter
  for (double d : {1.5, 2.5, 3.5})
    ASSERT_TRUE(io.AddValue(id, 0x00181271, Variant(d)));
  double *ds = nullptr;
  ASSERT_EQ(io.ReadAttribute(id, 0x00181271, &ds), 3);
  EXPECT_EQ(ds[0], 1.5);
  EXPECT_EQ(ds[1], 2.5);
  EXPECT_EQ(ds[2], 3.5);
  delete[] ds;
  // DS is a text form, so these numbers may be appended as strings and still read as doubles.
  ASSERT_TRUE(io.AddValue(id, 0x00200037, Variant("1")));
  ASSERT_TRUE(io.AddValue(id, 0x00200037, Variant("0.5")));
  ASSERT_EQ(io.ReadAttribute(id, 0x00200037, &ds), 2);
  EXPECT_EQ(ds[1], 0.5);
  delete[] ds;
  EXPECT_TRUE(io.CloseMessage(id));
}

// IS and DS are stored as text, so a numeric read has to convert, and may fail on the text itself
// or on the range of the target type.
TEST_F(DicomIOTest, TextFallbackOfNumbers) {
  int id = MakeMR();
  ASSERT_TRUE(io.WriteAttribute(id, 0x00200013, Variant("abc")));
  int n = 1;
  EXPECT_FALSE(io.ReadAttribute(id, 0x00200013, n));
  EXPECT_EQ(n, 1);
  // rfind from position 0 tests the beginning only; what follows the fixed phrase is not checked.
  EXPECT_EQ(
      io.GetfLastError().rfind("Failed to read attribute and convert it to numerical type (integer). \n", 0),
      0u);
  // 70000 does not fit a short: refused, not wrapped to 4464
  ASSERT_TRUE(io.WriteAttribute(id, 0x00200013, Variant("70000")));
  short s = 1;
  EXPECT_FALSE(io.ReadAttribute(id, 0x00200013, s));
  EXPECT_EQ(s, 1);
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to read attribute \"InstanceNumber\"( tag: 0020,0013 ).\nError:\n") +
                MC_Error_Message(plat::MC_NOT_REPRESENTABLE));
  short *ss = nullptr;
  // The array read applies the same range check and fails as a whole, leaving the pointer null.
  EXPECT_EQ(io.ReadAttribute(id, 0x00200013, &ss), -1);
  EXPECT_EQ(ss, nullptr);
  // The stored text is untouched by the refused reads; an int has room for it.
  EXPECT_TRUE(io.ReadAttribute(id, 0x00200013, n));
  EXPECT_EQ(n, 70000);
  // a decimal text read as float
  ASSERT_TRUE(io.WriteAttribute(id, 0x00180050, Variant("0.8000")));
  float f = 0;
  EXPECT_TRUE(io.ReadAttribute(id, 0x00180050, f));
  EXPECT_FLOAT_EQ(f, 0.8f);
  EXPECT_TRUE(io.CloseMessage(id));
}

TEST_F(DicomIOTest, RawBytesAndBinaryValuesAsText) {
  int id = MakeMR();
  // The zero in the middle would end a C string after "ab", so all the reads here must go by the
  // length.
  unsigned char bytes[8] = {'a', 'b', 0, 'c', 1, 2, 3, 4};
  ASSERT_TRUE(io.WriteAttribute(id, 0x00420011, bytes, 8)) << io.GetfLastError(); // OB
  unsigned char *out = nullptr;
  int length = 0;
  ASSERT_TRUE(io.ReadByteAttribute(id, 0x00420011, &out, length));
  EXPECT_EQ(length, 8);
  EXPECT_EQ(memcmp(out, bytes, 8), 0);
  // The buffer has one zero byte behind the data that is not counted in length. The caller
  // releases it with delete[].
  EXPECT_EQ(out[8], 0);
  delete[] out;
  std::string text;
  ASSERT_TRUE(io.ReadAttribute(id, 0x00420011, text)); // not text: its raw bytes
  EXPECT_EQ(text, std::string(reinterpret_cast<char *>(bytes), 8));
  std::string *texts = nullptr;
  // Binary data counts as one value, whatever bytes it holds.
  ASSERT_EQ(io.ReadAttribute(id, 0x00420011, &texts), 1);
  EXPECT_EQ(texts[0], text);
  delete[] texts;
  // US and FD use fixed text buffers whatever their binary length
  ASSERT_TRUE(io.WriteAttribute(id, kRows, Variant(short(512))));
  ASSERT_TRUE(io.WriteAttribute(id, 0x00181271, Variant(1234.5678)));
  EXPECT_TRUE(io.ReadAttribute(id, kRows, text));
  EXPECT_EQ(text, "512");
  EXPECT_TRUE(io.ReadAttribute(id, 0x00181271, text));
  EXPECT_EQ(text, "1234.5678");
  EXPECT_TRUE(io.CloseMessage(id));
}

TEST_F(DicomIOTest, WritersDeletionAndClosing) {
  int id = MakeMR();
  // CS allows neither lower case nor '!', yet the value is stored and reads back unchanged.
  EXPECT_TRUE(io.WriteAttribute(id, kModality, Variant("mr!"))); // stored with a warning
  std::string text;
  EXPECT_TRUE(io.ReadAttribute(id, kModality, text));
  EXPECT_EQ(text, "mr!");
  EXPECT_TRUE(io.DeleteAttribute(id, kModality));
  EXPECT_TRUE(io.DeleteAttribute(id, kModality)); // nothing to delete
  // A tag without a dictionary entry cannot be written, and the text gives its number because
  // there is no name to show.
  EXPECT_FALSE(io.WriteAttribute(id, 0x00091234, Variant("x")));
  EXPECT_EQ(io.GetfLastError(), std::string("Failed to write value to tag: 0009,1234.\n") +
                                    MC_Error_Message(plat::MC_INVALID_TAG));
  // A null variant writes an empty attribute; it does not delete the one that is there.
  EXPECT_TRUE(io.WriteAttribute(id, kModality, Variant::Null()));
  EXPECT_TRUE(io.ReadAttribute(id, kModality, text));
  EXPECT_EQ(text, "");

  int item = io.OpenItem("REFERENCED_IMAGE");
  ASSERT_GE(item, 0);
  // The identifier is an item's, so closing it as a message fails and leaves that text behind,
  // although CloseObject goes on to close it and returns true.
  EXPECT_TRUE(io.CloseObject(item));
  EXPECT_EQ(io.GetfLastError(),
            std::string("Failed to close Message.\n") + MC_Error_Message(plat::MC_INVALID_MESSAGE_ID));
  // An identifier that belongs to no object is reported with a text of its own.
  int bad = 987654;
  EXPECT_FALSE(io.CloseObject(bad));
  EXPECT_EQ(io.GetfLastError(), "Failed to close object, invalid id.");
  EXPECT_TRUE(io.CloseObject(id));
}

// The callback hands out at most 64768 samples, 129536 bytes, per call. The two counts sit on
// either side of that limit: one full chunk, and one full chunk with a single sample of 2 bytes
// after it.
TEST(DicomIOCallbacks, SetPixelDataHandsOutChunks) {
  for (int count : {64768, 64769}) {
    std::vector<short> samples(size_t(count), 7);
    PixelSource src;
    src.data = samples.data();
    src.count = count;
    src.bitsAllocated = 16;
    std::vector<int> sizes;
    int first = 1, last = 0;
    while (!last) {
      int size = 0;
      void *data = nullptr;
      ASSERT_EQ(DicomIO::setPixelData(0, 0, first, &src, &size, &data, &last), plat::MC_NORMAL_COMPLETION);
      // position has already moved past the chunk, so its start is position * 2 - size. For 64769
      // samples the second call gives 64769 * 2 - 2 = 129536, right behind the first chunk.
      EXPECT_EQ(data, reinterpret_cast<char *>(samples.data()) + (src.position * 2 - size));
      sizes.push_back(size);
      first = 0;
      // Ends the loop if the callback does not report its last chunk.
      ASSERT_LT(sizes.size(), 4u);
    }
    // A count that fills the chunk exactly is reported as last at once, without an empty chunk
    // after it.
    if (count == 64768)
      EXPECT_EQ(sizes, std::vector<int>({129536}));
    else
      EXPECT_EQ(sizes, std::vector<int>({129536, 2}));
  }
  PixelSource none;
  int size, last;
  void *data;
  // A source without data is refused through the status; the output arguments are not looked at.
  EXPECT_EQ(DicomIO::setPixelData(0, 0, 1, &none, &size, &data, &last), plat::MC_CANNOT_COMPLY);
}

TEST_F(DicomIOTest, RawDataSetsOpenWithGeneratedMetaInformation) {
  for (plat::TRANSFER_SYNTAX ts : {plat::IMPLICIT_LITTLE_ENDIAN, plat::EXPLICIT_LITTLE_ENDIAN}) {
    int id = MakeMR();
    ASSERT_TRUE(io.WriteAttribute(id, kRows, Variant(short(32))));
    // a long value so that the stream takes several blocks
    ASSERT_TRUE(io.WriteAttribute(id, 0x00100218, Variant(std::string(40000, 'x'))));
    const std::string path = Save(id, ts);
    const std::string raw = NewPath("raw.dcm");
    // The preamble and the meta group are cut off, so the reader has to find the transfer syntax
    // from the data set's own bytes.
    WriteAll(raw, StripMeta(ReadAll(path)));

    int f = io.OpenFile(raw);
    ASSERT_GE(f, 0) << io.GetfLastError();
    std::string text;
    // The meta group is rebuilt from the data set: the class from 0008,0016 and the instance from
    // 0008,0018.
    EXPECT_TRUE(io.ReadAttribute(f, 0x00020002, text));
    EXPECT_EQ(text, kMR);
    EXPECT_TRUE(io.ReadAttribute(f, 0x00020003, text));
    EXPECT_EQ(text, "1.2.3.4.5.6");
    EXPECT_TRUE(io.ReadAttribute(f, 0x00020010, text));
    EXPECT_EQ(text, ts == plat::IMPLICIT_LITTLE_ENDIAN ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.1");
    EXPECT_TRUE(io.ReadAttribute(f, 0x00020016, text));
    // The source title is the program's own. The "TESTAE" given to WriteMessage went away with the
    // meta group.
    EXPECT_EQ(text, ReceptorAttrib::GetInstance()->AETitle);
    EXPECT_TRUE(io.ReadByteAttribute(f, 0x00020001, text));
    // The length is given because the first byte is zero and would otherwise end the string.
    EXPECT_EQ(text, std::string("\x00\x01", 2));
    short rows = 0;
    EXPECT_TRUE(io.ReadAttribute(f, kRows, rows));
    EXPECT_EQ(rows, 32);
    EXPECT_TRUE(io.CloseFile(f));

    // progress of a raw stream: bytes so far against the stream size, the last call both the size
    std::vector<std::pair<int, int>> calls;
    // The lambda captures nothing, so it can be passed as a plain callback; the vector travels
    // through the user pointer.
    auto progress = [](int done, int total, void *user) {
      static_cast<std::vector<std::pair<int, int>> *>(user)->emplace_back(done, total);
    };
    int m = io.OpenMessage(raw, progress, &calls);
    ASSERT_GE(m, 0) << io.GetfLastError();
    EXPECT_TRUE(io.CloseMessage(m));
    const int size = int(ReadAll(raw).size());
    // The long value alone takes more than two blocks of 16384 bytes, so the third report comes at
    // or after byte 40000.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), std::make_pair(16384, size));
    EXPECT_EQ(calls.back(), std::make_pair(size, size));
  }
}

// A file's bytes in memory open as the file does, whole or up to a tag, with
// or without meta information; the object owns what it read.
TEST_F(DicomIOTest, FilesInMemoryOpenAsFromDisk) {
  // The tag to stop at is also the one whose absence is checked after the partial read.
  const unsigned long kLongText = 0x00100218, kPixelData = 0x7FE00010;
  for (plat::TRANSFER_SYNTAX ts : {plat::IMPLICIT_LITTLE_ENDIAN, plat::EXPLICIT_LITTLE_ENDIAN}) {
    SCOPED_TRACE(ts);
    int id = MakeMR();
    ASSERT_TRUE(io.WriteAttribute(id, kRows, Variant(short(2))));
    ASSERT_TRUE(io.WriteAttribute(id, kLongText, Variant(std::string(40000, 'x'))));
    unsigned char pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(io.WriteAttribute(id, kPixelData, pixels, 8));
    const std::string file = ReadAll(Save(id, ts));
    const std::string raw = StripMeta(file);
    // The whole file carries its transfer syntax, the raw data set leaves it to be found; both
    // must give the same object.
    for (const std::string *bytes : {&file, &raw}) {
      std::string copy = *bytes;
      int f = io.OpenFileFromMemory(copy.data(), copy.size());
      ASSERT_GE(f, 0) << io.GetfLastError();
      copy.assign(copy.size(), '\0'); // nothing is read from the caller's bytes later
      std::string text;
      EXPECT_TRUE(io.ReadAttribute(f, 0x00020010, text));
      EXPECT_EQ(text, ts == plat::IMPLICIT_LITTLE_ENDIAN ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.1");
      EXPECT_TRUE(io.ReadAttribute(f, 0x00020003, text));
      EXPECT_EQ(text, "1.2.3.4.5.6");
      EXPECT_TRUE(io.ReadAttribute(f, kLongText, text));
      EXPECT_EQ(text, std::string(40000, 'x'));
      EXPECT_TRUE(io.ReadByteAttribute(f, kPixelData, text));
      EXPECT_EQ(text, std::string(reinterpret_cast<char *>(pixels), 8));
      EXPECT_TRUE(io.CloseFile(f));

      // Reading stops at the pixel data: the attributes before it are there, the pixel data itself
      // is not.
      int h = io.OpenFileFromMemory(bytes->data(), bytes->size(), kPixelData);
      ASSERT_GE(h, 0) << io.GetfLastError();
      short rows = 0;
      EXPECT_TRUE(io.ReadAttribute(h, kRows, rows));
      EXPECT_EQ(rows, 2);
      EXPECT_FALSE(io.ReadByteAttribute(h, kPixelData, text));
      EXPECT_TRUE(io.CloseFile(h));
    }
  }
  // 300 bytes are enough to hold a preamble and the magic word, so the refusal rests on the
  // content and not on the size.
  const std::string notDicom(300, 'z');
  EXPECT_EQ(io.OpenFileFromMemory(notDicom.data(), notDicom.size()), -1);
  EXPECT_EQ(io.GetfLastError(),
            std::string("Error when reading imagefile: \n") + MC_Error_Message(plat::MC_NOT_A_DICOM_FILE));
  // No bytes at all end with the same text as bytes that are not DICOM.
  EXPECT_EQ(io.OpenFileFromMemory(nullptr, 0), -1);
  EXPECT_EQ(io.GetfLastError(),
            std::string("Error when reading imagefile: \n") + MC_Error_Message(plat::MC_NOT_A_DICOM_FILE));
}

// OpenMessage checks the service and the patient ID of a raw data set and names the reason.
// OpenFile refuses the same bytes but only says that they are no DICOM file, so callers that want
// the reason need OpenMessage.
TEST_F(DicomIOTest, RawDataSetsNeedAKnownServiceAndAValidPatientID) {
  struct Case {
    const char *sopClass;
    const char *patientID;
    plat::MC_STATUS status;
    // The detail is a second status appended on its own line; 0 means that there is none.
    plat::MC_STATUS detail;
  };
  // The patient IDs break one rule each: a control character, a backslash that makes two values
  // where one is allowed, and a text longer than the 64 characters of LO.
  const Case cases[] = {
      {"1.2.3.4.99", "PAT1", plat::MC_UNKNOWN_SERVICE, 0},
      {kMR, "PAT\x01", plat::MC_DOES_NOT_VALIDATE, plat::MC_INVALID_CHARS_IN_VALUE},
      {kMR, "PAT\\2", plat::MC_DOES_NOT_VALIDATE, plat::MC_TOO_MANY_VALUES},
      {kMR, "P234567890123456789012345678901234567890123456789012345678901234567890",
       plat::MC_DOES_NOT_VALIDATE, plat::MC_INVALID_VALUE_FOR_VR},
  };
  for (const Case &c : cases) {
    int id = NewMessage();
    ASSERT_TRUE(io.WriteAttribute(id, 0x00080016, Variant(c.sopClass)));
    ASSERT_TRUE(io.WriteAttribute(id, 0x00080018, Variant("1.2.3")));
    // Writing accepts the faulty values, so they reach the file and the refusal happens on
    // opening.
    ASSERT_TRUE(io.WriteAttribute(id, kPatientID, Variant(c.patientID)));
    const std::string raw = NewPath("raw.dcm");
    WriteAll(raw, StripMeta(ReadAll(Save(id, plat::IMPLICIT_LITTLE_ENDIAN))));
    EXPECT_EQ(io.OpenMessage(raw), -1);
    // This text has no blank before the line break, while the one from OpenFile below has one.
    std::string want = std::string("Error when reading imagefile:\n") + MC_Error_Message(c.status);
    if (c.detail)
      want += std::string("\n") + MC_Error_Message(c.detail);
    EXPECT_EQ(io.GetfLastError(), want);
    EXPECT_EQ(io.OpenFile(raw), -1);
    EXPECT_EQ(io.GetfLastError(),
              std::string("Error when reading imagefile: \n") + MC_Error_Message(plat::MC_NOT_A_DICOM_FILE));
  }
}

TEST_F(DicomIOTest, MissingFiles) {
  const std::string missing = Scratch() + "nowhere.dcm";
  // OpenFile turns a missing file into -1 and a text, but OpenFileHeader and OpenMessage let the
  // exception through, so their callers must catch it.
  EXPECT_EQ(io.OpenFile(missing), -1);
  EXPECT_EQ(io.GetfLastError(),
            "Failed to load file.\nCannot open file \"" + missing + "\". No such file or directory");
  EXPECT_THROW(io.OpenFileHeader(missing, nullptr, nullptr, 0x7FE00000), plat::EFOpenError);
  EXPECT_THROW(io.OpenMessage(missing), plat::EFOpenError);
  short rows = 3;
  // Reads by name report a missing file through their return value and leave the variable alone.
  EXPECT_FALSE(io.ReadAttribute(missing, kRows, rows));
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(io.GetfLastError().rfind("Failed to load file.\nCannot open file", 0), 0u);
  int *all = nullptr;
  EXPECT_EQ(io.ReadAttribute(missing, kRows, &all), -1);
  EXPECT_EQ(all, nullptr);
  // not DICOM at all
  const std::string text = NewPath("notes.txt");
  // The text is shorter than a 128-byte preamble, so there is no magic word to find.
  WriteAll(text, "just some text that is no data set");
  EXPECT_FALSE(io.IsPDF(text));
  EXPECT_EQ(io.GetfLastError().rfind("Error when reading imagefile: \n", 0), 0u);
}

TEST_F(DicomIOTest, WriteFileRenamesOnlyOnARealChange) {
  int id = MakeMR();
  const std::string path = Save(id, plat::EXPLICIT_LITTLE_ENDIAN, "Name.dcm");
  int f = io.OpenFile(path);
  ASSERT_GE(f, 0);
  std::string upper = path;
  // "Name.dcm" has 8 characters, so only the case of the last part changes. Such a name counts as
  // the same one, and the object keeps the name it had.
  upper.replace(upper.size() - 8, 8, "NAME.DCM");
  ASSERT_TRUE(io.WriteFile(f, upper));
  char name[257];
  // The buffer has 257 characters for a limit of 256, which leaves room for the terminating zero.
  ASSERT_EQ(plat::MC_Get_Filename(f, name, 256), plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(name), path);
  const std::string other = NewPath("other.dcm");
  ASSERT_TRUE(io.WriteFile(f, other));
  ASSERT_EQ(plat::MC_Get_Filename(f, name, 256), plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(name), other);
  EXPECT_TRUE(io.CloseObject(f));
  // a folder that does not exist
  f = io.OpenFile(other);
  ASSERT_GE(f, 0);
  // The failure is an exception, not a false result. The object stays open and still has to be
  // closed.
  EXPECT_THROW(io.WriteFile(f, Scratch() + "no/such/folder.dcm"), plat::EFCreateError);
  EXPECT_TRUE(io.CloseFile(f));
  // file and message turn into each other and keep their number
  f = io.OpenFile(other);
  const int number = f;
  // The conversion changes what the identifier stands for, not its number: afterwards CloseFile
  // refuses it and CloseMessage is the call that ends it.
  ASSERT_TRUE(io.FileToMessage(f));
  EXPECT_EQ(f, number);
  TRANSFER_SYNTAX ts;
  // The transfer syntax survives the conversion.
  EXPECT_EQ(io.CheckTransferSyntax(f, ts), 0);
  EXPECT_EQ(ts, plat::EXPLICIT_LITTLE_ENDIAN);
  EXPECT_FALSE(io.CloseFile(f));
  EXPECT_TRUE(io.CloseMessage(f));
}

// A written file holds the data set alone, whatever the name held before:
// longer bytes, nothing (a name just taken by creating it), or no file.
TEST_F(DicomIOTest, WriteFileReplacesWhatTheNameHeld) {
  int id = MakeMR();
  // Save has closed the message, so its bytes on disk are complete and can serve as the reference.
  const std::string source = Save(id, plat::EXPLICIT_LITTLE_ENDIAN, "source.dcm");
  const std::string expected = ReadAll(source);
  const struct {
    const char *name;
    bool exists;
    // Twice the expected size, so that a writer which did not cut the old file off would leave a
    // tail of x behind.
    std::string before;
  } cases[] = {{"longer.dcm", true, std::string(expected.size() * 2, 'x')},
               {"taken.dcm", true, ""},
               {"new.dcm", false, ""}};
  for (const auto &c : cases) {
    const std::string target = NewPath(c.name);
    if (c.exists)
      WriteAll(target, c.before);
    // WriteFile gives the object the target's name, so each case opens the source afresh.
    int f = io.OpenFile(source);
    ASSERT_GE(f, 0);
    ASSERT_TRUE(io.WriteFile(f, target)) << c.name;
    EXPECT_TRUE(io.CloseFile(f));
    // The comparison covers preamble and meta group too, so writing an unchanged object must
    // reproduce its file byte for byte.
    EXPECT_EQ(ReadAll(target), expected) << c.name;
  }
}

TEST_F(DicomIOTest, PdfDocumentsAreRecognised) {
  int id = NewMessage();
  // This is the SOP class of encapsulated PDF storage. No document is added, so the class alone
  // decides the answer.
  ASSERT_TRUE(io.WriteAttribute(id, 0x00080016, Variant("1.2.840.10008.5.1.4.1.1.104.1")));
  ASSERT_TRUE(io.WriteAttribute(id, 0x00080018, Variant("1.2.3")));
  ASSERT_TRUE(io.WriteAttribute(id, kPatientID, Variant("P")));
  EXPECT_TRUE(io.IsPDF(id));
  const std::string path = Save(id, plat::EXPLICIT_LITTLE_ENDIAN);
  // The same question by file name; Save has already closed the identifier.
  EXPECT_TRUE(io.IsPDF(path));
  int mr = MakeMR();
  // An MR image opens and reads well but is no PDF, so false here does not mean that something
  // failed.
  EXPECT_FALSE(io.IsPDF(mr));
  EXPECT_TRUE(io.CloseMessage(mr));
}
