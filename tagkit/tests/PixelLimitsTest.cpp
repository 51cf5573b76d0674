// Pixel reads of public sample files whose header values were changed to
// sizes the data cannot back: every size is counted in 64 bits and such an
// image is refused with the read's own text before its buffers are made. The
// program counts the bytes it has allocated, so a read that would have made
// gigabytes of buffers before refusing shows as a failure here.

#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "tagkit/tests/TestEnv.h"

#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// ---- the program's allocations, counted: live bytes and their peak

namespace {
std::atomic<int64_t> gLive{0}, gPeak{0};
constexpr size_t kHeader = 16; // keeps the alignment of operator new

void *Allocate(size_t size) {
  void *p = std::malloc(size + kHeader);
  if (!p)
    throw std::bad_alloc();
  *static_cast<size_t *>(p) = size;
  const int64_t live = gLive += int64_t(size);
  for (int64_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return static_cast<char *>(p) + kHeader;
}

void Release(void *q) noexcept {
  if (!q)
    return;
  void *p = static_cast<char *>(q) - kHeader;
  gLive -= int64_t(*static_cast<size_t *>(p));
  std::free(p);
}
} // namespace

void *operator new(size_t size) { return Allocate(size); }
void *operator new[](size_t size) { return Allocate(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, size_t) noexcept { Release(p); }
void operator delete[](void *p, size_t) noexcept { Release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { Release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { Release(p); }

using namespace tagkit_test;
using plat::Variant;

namespace {

const std::string kWrongDimensions =
    "Failed to get image pixel data.\nError: Wrong image dimensions, or corrupt pixel data.";
// Far above what the small files and a refusal need, far below what a read
// that believed the header would take.
constexpr int64_t kPeakLimit = int64_t(64) << 20;

struct Change {
  int rows = 0, columns = 0, samples = 0; // 0: as in the file
  const char *frames = nullptr;           // Number of Frames as text, or none
  int64_t pixelBytes = -1;                // new pixel data of this length, or the file's own
};

// A copy of a public sample with the header values changed.
std::string Changed(const std::string &sample, const Change &c) {
  DicomIO io;
  int id = io.OpenFile(PublicTestFiles() + sample);
  EXPECT_GE(id, 0) << io.GetfLastError();
  const struct {
    unsigned long tag;
    int value;
  } numbers[] = {
      {DicomTags::Rows, c.rows}, {DicomTags::Columns, c.columns}, {DicomTags::SamplesPerPixel, c.samples}};
  for (const auto &n : numbers) {
    if (n.value) {
      EXPECT_TRUE(io.WriteAttribute(id, n.tag, Variant(n.value))) << io.GetfLastError();
    }
  }
  if (c.frames) {
    EXPECT_TRUE(io.WriteAttribute(id, DicomTags::NumberOfFrames, Variant(std::string(c.frames))));
  }
  if (c.pixelBytes >= 0) {
    std::vector<unsigned char> bytes(size_t(c.pixelBytes), 0x5A);
    EXPECT_TRUE(io.WriteAttribute(id, DicomTags::PixelData, bytes.data(), int(bytes.size())));
  }
  const std::string path = NewPath(sample);
  EXPECT_TRUE(io.WriteFile(id, path)) << io.GetfLastError();
  io.CloseFile(id);
  return path;
}

struct Case {
  const char *name;
  const char *sample;
  Change change;
};

// Rows x Columns x Samples per Pixel wraps in 32 bits to 2,097,408 for the
// first case, and the data hold exactly that many samples; the others
// overflow, or claim frames that no data back.
const Case kCases[] = {
    {"product wraps to the samples present", "MR_small.dcm", {4097, 4097, 256, nullptr, 2097408 * 2}},
    {"65535 x 65535", "MR_small.dcm", {65535, 65535, 0, nullptr, -1}},
    {"99999 frames", "CT_small.dcm", {0, 0, 0, "99999", -1}},
    {"2147483647 frames", "CT_small.dcm", {0, 0, 0, "2147483647", -1}},
    {"65535 x 65535 run-length encoded", "MR_small_RLE.dcm", {65535, 65535, 0, nullptr, -1}},
};

class PixelLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (PublicTestFiles().empty())
      GTEST_SKIP() << "the public DICOM sample files are not installed";
  }
  void StartCounting() { gPeak = gLive.load(); }
  int64_t PeakGrowth() const { return gPeak.load() - gLive.load(); }
};

} // namespace

TEST_F(PixelLimitsTest, ReadPixelsRefusesBeforeAllocating) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Changed(c.sample, c.change);
    DicomIO io;
    int id = io.OpenFile(path);
    ASSERT_GE(id, 0) << io.GetfLastError();
    StartCounting();
    FRAMEDATA *frames = nullptr;
    EXPECT_EQ(io.ReadPixels(id, &frames), 0);
    EXPECT_EQ(frames, nullptr);
    EXPECT_EQ(io.GetfLastError(), kWrongDimensions);
    EXPECT_LT(PeakGrowth(), kPeakLimit);
    io.CloseFile(id);
  }
}

TEST_F(PixelLimitsTest, ParserRefusesBeforeAllocating) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Changed(c.sample, c.change);
    DicomIO io;
    int id = io.OpenFile(path);
    ASSERT_GE(id, 0) << io.GetfLastError();
    ASSERT_TRUE(io.FileToMessage(id));
    StartCounting();
    {
      DicomParser parser(id);
      // the image and frame values; a frame count without functional groups fails after them
      parser.ParseForInsert();
      ASSERT_GT(parser.frame.Rows, 0);
      EXPECT_EQ(parser.ParseForAnonymize(), plat::MC_CANNOT_COMPLY);
      EXPECT_EQ(parser.GetLastError(), kWrongDimensions);
      EXPECT_EQ(parser.pixel.frames, nullptr);
    }
    EXPECT_LT(PeakGrowth(), kPeakLimit);
    io.CloseMessage(id);
  }
}

// The toolkit's own frame decode bounds the frame before it makes the buffer:
// DCMTK's 32-bit frame size of 65535 x 65535 x 2 wraps to 0xFFFC0002.
TEST_F(PixelLimitsTest, EncapsulatedFrameDecodeIsBounded) {
  const std::string path = Changed("MR_small_RLE.dcm", {65535, 65535, 0, nullptr, -1});
  DicomIO io;
  int id = io.OpenFile(path);
  ASSERT_GE(id, 0) << io.GetfLastError();
  ASSERT_EQ(plat::MC_Register_Compression_Callbacks(id, plat::MC_RLE_Compressor, plat::MC_RLE_Decompressor),
            plat::MC_NORMAL_COMPLETION);
  StartCounting();
  int64_t delivered = 0;
  auto count = [](int, unsigned long, void *user, int size, void *, int, int) -> plat::MC_STATUS {
    *static_cast<int64_t *>(user) += size;
    return plat::MC_NORMAL_COMPLETION;
  };
  EXPECT_EQ(plat::MC_Get_Encapsulated_Value_To_Function(id, DicomTags::PixelData, &delivered, count),
            plat::MC_PARSE_ERROR);
  EXPECT_EQ(delivered, 0);
  EXPECT_LT(PeakGrowth(), kPeakLimit);
  io.CloseFile(id);
}

// The same files with their own header values still read.
TEST_F(PixelLimitsTest, UnchangedSamplesStillRead) {
  for (const char *sample : {"MR_small.dcm", "CT_small.dcm", "MR_small_RLE.dcm"}) {
    SCOPED_TRACE(sample);
    DicomIO io;
    FRAMEDATA *frames = nullptr;
    EXPECT_EQ(io.ReadPixels(PublicTestFiles() + sample, &frames), 1) << io.GetfLastError();
    ASSERT_NE(frames, nullptr);
    EXPECT_GT(frames->dim, 0);
    DicomIO::DeleteFrameData(frames, true);
  }
}

// A JPEG 2000 code stream whose own header claims 60000 x 60000 samples (the
// DICOM header still says 256 x 1024) is refused before the decoder makes
// room for them.
TEST_F(PixelLimitsTest, J2kCodeStreamSizeIsBoundedBeforeDecoding) {
  std::string bytes = ReadAll(PublicTestFiles() + "JPEG2000.dcm");
  const size_t soc = bytes.find("\xFF\x4F\xFF\x51");
  ASSERT_NE(soc, std::string::npos);
  // SIZ: Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz (big endian)
  for (size_t field : {8u, 12u, 24u, 28u})
    for (int k = 0; k < 4; ++k)
      bytes[soc + field + size_t(k)] = char((60000u >> (24 - 8 * k)) & 0xFF);
  const std::string path = NewPath("j2k.dcm");
  WriteAll(path, bytes);
  DicomIO io;
  FRAMEDATA *frames = nullptr;
  EXPECT_EQ(io.ReadPixels(path, &frames), 0);
  EXPECT_EQ(frames, nullptr);
  EXPECT_EQ(io.GetfLastError(),
            "Failed to get image pixel data.\nError: The DICOM data could not be decoded");
  // the file as it is still reads
  EXPECT_EQ(io.ReadPixels(PublicTestFiles() + "JPEG2000.dcm", &frames), 1) << io.GetfLastError();
  DicomIO::DeleteFrameData(frames, true);
}

// A value whose length runs past the end of bytes read from memory is found
// before the parser reserves that length (here 1 GiB), in files and in raw
// data sets; a long value that is there still reads.
TEST(MemoryLimitsTest, LengthsPastTheEndAreRefusedBeforeReserving) {
  auto element = [](uint16_t group, uint16_t element, const char *vr, uint32_t length) {
    std::string h = {
        char(group & 0xFF), char(group >> 8), char(element & 0xFF), char(element >> 8), vr[0], vr[1], 0, 0};
    for (int k = 0; k < 4; ++k)
      h += char(length >> (8 * k) & 0xFF);
    return h;
  };
  DicomIO io;
  int id = NewMessage();
  ASSERT_TRUE(io.WriteAttribute(id, DicomTags::SOPClassUID, Variant("1.2.840.10008.5.1.4.1.1.4")));
  ASSERT_TRUE(io.WriteAttribute(id, DicomTags::SOPInstanceUID, Variant("1.2.3.4.5")));
  ASSERT_TRUE(io.WriteAttribute(id, DicomTags::PatientID, Variant("PAT1")));
  ASSERT_EQ(plat::MC_Set_Message_Transfer_Syntax(id, plat::EXPLICIT_LITTLE_ENDIAN),
            plat::MC_NORMAL_COMPLETION);
  const std::string path = NewPath("lengths.dcm");
  ASSERT_TRUE(io.WriteMessage(id, path, "TESTAE")) << io.GetfLastError();
  io.CloseFile(id);
  const std::string file = ReadAll(path);
  const std::string there = element(0x0011, 0x1010, "OB", 8192) + std::string(8192, 'v');
  const std::string pastTheEnd = element(0x0011, 0x1010, "OB", 1u << 30) + "comment!";
  for (const std::string &bytes : {file, StripMeta(file)}) {
    for (const std::string *tail : {&pastTheEnd, &there}) {
      const std::string input = bytes + *tail;
      gPeak = gLive.load();
      int f = io.OpenFileFromMemory(input.data(), input.size());
      EXPECT_LT(gPeak.load() - gLive.load(), kPeakLimit);
      if (tail == &there) {
        ASSERT_GE(f, 0) << io.GetfLastError();
        std::string value;
        EXPECT_TRUE(io.ReadByteAttribute(f, 0x00111010, value));
        EXPECT_EQ(value, std::string(8192, 'v'));
        EXPECT_TRUE(io.CloseFile(f));
      } else {
        EXPECT_EQ(f, -1);
      }
    }
  }
}
