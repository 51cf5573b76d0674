// DicomIO's open path on damaged files built byte by byte: small explicit little
// endian files with a preamble, "DICM", the file meta group and a data set that
// breaks off or lies about its lengths. Each shape gives one exact result and
// one exact error text, and none of them may bring the reader down.

#include "tagkit/DicomIO.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace tagkit_test;

namespace {

const char *kExplicitLittle = "1.2.840.10008.1.2.1";
const char *kMRStorage = "1.2.840.10008.5.1.4.1.1.4";
const unsigned long kHeaderStop = 0x7FE00000ul; // what the header reads stop at
const uint32_t kContentSequence = 0x0040A730, kTextValue = 0x0040A160;

std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v & 0xFFFF)) + U16(uint16_t(v >> 16)); }

// The representations whose explicit header has two reserved bytes and a 32-bit length.
bool LongHeader(const std::string &vr) {
  for (const char *v : {"OB", "OW", "OF", "OD", "OL", "OV", "SQ", "UN", "UT", "UC", "UR", "SV", "UV"})
    if (vr == v)
      return true;
  return false;
}

// A tag, its representation and a length, which need not match what follows.
std::string Header(uint32_t tag, const std::string &vr, uint32_t length) {
  std::string h = U16(uint16_t(tag >> 16)) + U16(uint16_t(tag & 0xFFFF)) + vr;
  return LongHeader(vr) ? h + U16(0) + U32(length) : h + U16(uint16_t(length));
}

// A whole element; texts are padded to even length as the representation wants.
std::string Element(uint32_t tag, const std::string &vr, std::string value) {
  if (value.size() % 2)
    value += vr == "UI" || vr == "OB" ? '\0' : ' ';
  return Header(tag, vr, uint32_t(value.size())) + value;
}

std::string ItemStart() { return U16(0xFFFE) + U16(0xE000) + U32(0xFFFFFFFF); }
std::string ItemEnd() { return U16(0xFFFE) + U16(0xE00D) + U32(0); }
std::string SequenceEnd() { return U16(0xFFFE) + U16(0xE0DD) + U32(0); }

// Preamble, magic word and a minimal file meta group in front of a data set.
std::string DicomFile(const std::string &dataSet) {
  const std::string meta = Element(0x00020001, "OB", std::string("\0\1", 2)) +
                           Element(0x00020002, "UI", kMRStorage) + Element(0x00020003, "UI", "1.2.3.4.5") +
                           Element(0x00020010, "UI", kExplicitLittle);
  return std::string(128, '\0') + "DICM" + Element(0x00020000, "UL", U32(uint32_t(meta.size()))) + meta +
         dataSet;
}

// The attributes in front of whatever each case breaks.
std::string Identity() {
  return Element(0x00080016, "UI", kMRStorage) + Element(0x00080018, "UI", "1.2.3.4.5") +
         Element(0x00100020, "LO", "PAT1");
}

std::string PixelData(uint32_t bytes) {
  return Element(0x00280010, "US", U16(16)) + Element(0x00280011, "US", U16(16)) +
         Element(0x00280100, "US", U16(16)) + Header(0x7FE00010, "OW", bytes) + std::string(bytes, '\x5A');
}

// Content sequences nested depth deep, with a text in the innermost item.
std::string Nested(int depth) {
  std::string opening, closing;
  for (int k = 0; k < depth; ++k) {
    opening += Header(kContentSequence, "SQ", 0xFFFFFFFF) + ItemStart();
    closing += ItemEnd() + SequenceEnd();
  }
  return opening + Element(kTextValue, "UT", "innermost") + closing;
}

const std::string kReadFailure = "Error when reading imagefile: \nThe DICOM data could not be decoded";

struct Case {
  const char *name;
  std::string bytes;
  bool fileOpens;        // OpenFile gives an identifier, else -1
  std::string fileError; // the last error text after OpenFile
  bool headerOpens;      // the same for OpenFileHeader up to the pixel data
  std::string headerError;
};

std::vector<Case> Cases() {
  const std::string pixels = DicomFile(Identity() + PixelData(512));
  const std::string rows = Element(0x00280010, "US", U16(16));
  return {
      // half of the tag of the next element
      {"cut inside a tag header", DicomFile(Identity() + rows.substr(0, 3)), false, kReadFailure, false,
       kReadFailure},
      // tag and representation there, one byte of the two-byte length
      {"cut inside a value length", DicomFile(Identity() + rows.substr(0, 7)), false, kReadFailure, false,
       kReadFailure},
      // 100 of the 512 bytes of the pixel data; the header read stops before them
      {"cut inside pixel data", pixels.substr(0, pixels.size() - 412), false, kReadFailure, true, ""},
      // a comment said to be 4096 bytes long with 8 bytes behind it
      {"value length past the end of the file",
       DicomFile(Identity() + Header(0x00204000, "LT", 4096) + "comment!"), false, kReadFailure, false,
       kReadFailure},
      // a length far past the end, which the parser reserves before it reads the value
      {"value length of 2.5 GiB past the end of the file",
       DicomFile(Identity() + Header(0x00111010, "OB", 0xA0000000u) + "comment!"), false, kReadFailure, false,
       kReadFailure},
      // an item closed, the sequence never
      {"sequence missing its delimiter",
       DicomFile(Identity() + Header(kContentSequence, "SQ", 0xFFFFFFFF) + ItemStart() +
                 Element(kTextValue, "UT", "open") + ItemEnd()),
       false, kReadFailure, false, kReadFailure},
      // legal, if far deeper than real files go
      {"sequence nested 200 deep", DicomFile(Identity() + Nested(200)), true, "", true, ""},
      // past what any reader needs, refused before the recursive reader runs out of stack
      {"sequence nested 300 deep", DicomFile(Identity() + Nested(300)), false, kReadFailure, false,
       kReadFailure},
      {"sequence nested 20,000 deep", DicomFile(Identity() + Nested(20000)), false, kReadFailure, false,
       kReadFailure},
  };
}

class DicomIOMalformedTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  // A failed open leaves no object behind, a good one is closed again.
  void TearDown() override { EXPECT_EQ(plat::MC_Open_Object_Count(), open0); }
  int open0 = 0;
};

} // namespace

TEST_F(DicomIOMalformedTest, DamagedFilesFailWithTheirTextAndDeepNestingOpens) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = NewPath("malformed.dcm");
    WriteAll(path, c.bytes);
    {
      DicomIO io;
      int id = io.OpenFile(path);
      EXPECT_EQ(io.GetfLastError(), c.fileError);
      if (c.fileOpens) {
        EXPECT_GE(id, 0);
        EXPECT_TRUE(io.CloseFile(id));
      } else {
        EXPECT_EQ(id, -1);
      }
    }
    {
      DicomIO io;
      int id = io.OpenFileHeader(path, nullptr, nullptr, kHeaderStop);
      EXPECT_EQ(io.GetfLastError(), c.headerError);
      if (c.headerOpens) {
        EXPECT_GE(id, 0);
        EXPECT_TRUE(io.CloseFile(id));
      } else {
        EXPECT_EQ(id, -1);
      }
    }
  }
}

// The same bytes opened from memory end as they end from disk, with the same
// texts, as whole files, as headers and as raw data sets.
TEST_F(DicomIOMalformedTest, FromMemoryEveryShapeEndsAsFromDisk) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    for (bool header : {false, true}) {
      DicomIO io;
      int id = header ? io.OpenFileFromMemory(c.bytes.data(), c.bytes.size(), kHeaderStop)
                      : io.OpenFileFromMemory(c.bytes.data(), c.bytes.size());
      EXPECT_EQ(io.GetfLastError(), header ? c.headerError : c.fileError);
      if (header ? c.headerOpens : c.fileOpens) {
        EXPECT_GE(id, 0);
        EXPECT_TRUE(io.CloseFile(id));
      } else {
        EXPECT_EQ(id, -1);
      }
    }
  }
  for (int depth : {200, 300, 20000}) {
    SCOPED_TRACE(depth);
    const std::string raw = StripMeta(DicomFile(Identity() + Nested(depth)));
    DicomIO io;
    int id = io.OpenFileFromMemory(raw.data(), raw.size());
    if (depth == 200) {
      EXPECT_GE(id, 0) << io.GetfLastError();
      EXPECT_TRUE(io.CloseFile(id));
    } else {
      EXPECT_EQ(id, -1);
    }
  }
}

// Every level of the deep file is there: the items lead down to the innermost text.
TEST_F(DicomIOMalformedTest, DeepNestingKeepsEveryLevel) {
  const std::string path = NewPath("nested.dcm");
  WriteAll(path, DicomFile(Identity() + Nested(200)));
  DicomIO io;
  int id = io.OpenFile(path);
  ASSERT_GE(id, 0) << io.GetfLastError();
  int level = id, depth = 0;
  for (int item = -1; io.ReadAttribute(level, kContentSequence, item); level = item)
    ++depth;
  EXPECT_EQ(depth, 200);
  std::string text;
  EXPECT_TRUE(io.ReadAttribute(level, kTextValue, text)) << io.GetfLastError();
  EXPECT_EQ(text, "innermost");
  EXPECT_TRUE(io.CloseFile(id)); // the items go with their file
}

// A raw data set (no preamble, no meta group) takes the same limit.
TEST_F(DicomIOMalformedTest, RawDataSetsTakeTheNestingLimit) {
  const struct {
    int depth;
    bool opens;
  } cases[] = {{200, true}, {300, false}, {20000, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string path = NewPath("nested.raw");
    WriteAll(path, StripMeta(DicomFile(Identity() + Nested(c.depth))));
    for (bool header : {false, true}) {
      DicomIO io;
      int id = header ? io.OpenMessageHeader(path) : io.OpenMessage(path);
      if (c.opens) {
        EXPECT_GE(id, 0) << io.GetfLastError();
        EXPECT_TRUE(io.CloseMessage(id));
      } else {
        EXPECT_EQ(id, -1);
        EXPECT_EQ(io.GetfLastError(), kReadFailure);
      }
    }
  }
}
