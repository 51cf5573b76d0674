// Raw pixel files after the raw-format settings: automatic and fixed layouts,
// size messages, scaling, and multi-frame files with slices and scans.

#include "io/ImageRead.h"

#include "io/tests/DicomFixture.h"
#include "parameters/ImageFormat.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace io_test;

namespace {

// Collects message texts instead of showing a dialog, so a test can check what the reader
// reported. It registers itself for the whole process and puts the earlier sink back on
// destruction, so instances must end in the reverse order of their creation.
class Messages : public MessageSink {
public:
  // Members are built in declaration order, so texts already exists when the initialiser of
  // previous makes this sink live.
  Messages() : previous(setMessageSink(this)) {}
  ~Messages() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;

private:
  MessageSink *previous;
};

class RawTest : public ::testing::Test {
protected:
  // Assigning a default-constructed ImageFormat resets every setting of the shared instance.
  // GoogleTest runs this after a failed assertion too, so no test passes its layout on to the next
  // one.
  void TearDown() override { *ImageFormat::GetInstance() = ImageFormat(); }
  ImageFormat &Format() { return *ImageFormat::GetInstance(); }

  // A file of `header` bytes 0xEE, then 16-bit little-endian samples.
  std::string Words(size_t header, const std::vector<int> &samples) {
    std::string b(header, '\xEE');
    for (int v : samples) {
      // The low byte goes first, and the masks also split negative samples correctly: -5 becomes
      // 0xFB, 0xFF.
      b += char(v & 0xFF);
      b += char((v >> 8) & 0xFF);
    }
    const std::string path = tagkit_test::NewPath("raw.img");
    tagkit_test::WriteAll(path, b);
    return path;
  }
  // When the load throws, the unique_ptr frees the image and the exception travels on to the
  // caller, which the refusal checks below rely on.
  std::unique_ptr<nImage> Single(const std::string &path) {
    auto im = std::make_unique<nImage>(nullptr, path);
    ImageRead::LoadRawImage(im.get());
    return im;
  }
  Messages messages;
};

} // namespace

TEST_F(RawTest, AutomaticFormatFindsSideAndHeader) {
  struct Case {
    size_t bytes;
    int format;
    int side;
    size_t header;
  };
  // The side is expected to be a power of two and the surplus bytes to be a leading header. For
  // 300 one-byte samples a side of 17 would fit (289), yet 16 is wanted: 256 bytes of picture
  // after 44 of header. 131172 bytes at two per sample give 256 x 256 x 2 = 131072, leaving 100.
  const Case cases[] = {{131072, 1, 256, 0},
                        {131172, 1, 256, 100},
                        {300, 0, 16, 44},
                        {2048, 1, 32, 0},
                        {2 * 1024 * 1024 + 7, 1, 1024, 7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    Format().pixelFormat = c.format;
    // Every sample is its own index (mod 251) past the header; the header is 0xEE.
    std::string b(c.bytes, '\xEE');
    const size_t bps = c.format == 0 ? 1 : 2;
    // The bound admits whole samples only, so a two-byte sample never starts on the last byte of
    // the file.
    for (size_t i = c.header; i + bps <= c.bytes; i += bps)
      b[i] = char(((i - c.header) / bps) % 251);
    // Clears the high byte of each 16-bit sample, which still holds the 0xEE filler; otherwise
    // index 5 would be stored as 0xEE05. One-byte cases fail the condition at once and skip the
    // loop.
    for (size_t i = c.header + 1; bps == 2 && i < c.bytes; i += 2)
      b[i] = 0;
    const std::string path = tagkit_test::NewPath("auto.raw");
    tagkit_test::WriteAll(path, b);
    auto im = Single(path);
    EXPECT_EQ(im->width, c.side);
    EXPECT_EQ(im->pixelCount, c.side * c.side);
    EXPECT_EQ(im->GetImageParameters()->fileType, FT_RAW);
    EXPECT_EQ(im->GetImageParameters()->columns, c.side);
    // Pixels 0 and 5 equal their own indices only if the reader skipped exactly the header;
    // starting too early would pick up 0xEE filler.
    EXPECT_EQ(im->GetPixelAt(0), 0);
    EXPECT_EQ(im->GetPixelAt(5), 5);
  }
  Format().pixelFormat = 1;
  const std::string tiny = tagkit_test::NewPath("tiny.raw");
  // 511 bytes are one short of 16 x 16 samples of two bytes. An 8 x 8 picture would fit, so the
  // refusal shows that no smaller side is accepted.
  tagkit_test::WriteAll(tiny, std::string(511, 'x'));
  try {
    Single(tiny);
    // FAIL() returns from the test when nothing was thrown; an exception of another type is not
    // caught here and fails the test as well.
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "Unable to determine image format.\nPlease specify maually");
  }
  // The refusal travels by exception alone; nothing may have reached the message sink in the
  // successful loads either.
  EXPECT_TRUE(messages.texts.empty());
}

// Surplus and shortage are handled differently: 28 bytes too many give a message and the load goes
// on, 72 too few raise an exception. The matrix size is not set here, so the check also pins the
// default layout.
TEST_F(RawTest, FixedFormatSizeChecks) {
  Format().AutoDetectFormat = false;
  // 256 x 256 16-bit: 131 072 bytes expected.
  const std::string larger = tagkit_test::NewPath("larger.raw");
  tagkit_test::WriteAll(larger, std::string(131100, '\0'));
  auto im = Single(larger);
  // This has to be a fatal assertion, because the next check indexes texts[0].
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Incorrect header or matrix size\nActual image size = 131100 bytes\n"
                               "Specified image size = 131072 bytes\nExcess bytes will be ignored");
  EXPECT_EQ(im->width, 256);

  const std::string smaller = tagkit_test::NewPath("smaller.raw");
  tagkit_test::WriteAll(smaller, std::string(131000, '\0'));
  try {
    Single(smaller);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "Incorrect header or matrix size\nActual image size = 131000 bytes\n"
                           "Specified image size = 131072 bytes");
  }
  EXPECT_THROW(Single(tagkit_test::NewPath("missing.raw")), plat::Exception);
}

// The image is a square with the longer matrix side, and the shorter direction is centred in it.
// For 4 x 2 the border is (4 - 2) / 2 = 1 row above and below, so the first sample lands at index
// 4.
TEST_F(RawTest, NonSquareMatrixIsCentredAndOffsetSkipped) {
  Format().AutoDetectFormat = false;
  Format().MatrixWidth = 4;
  Format().MatrixHeight = 2;
  Format().fileOffset = 3;
  Format().defXdim = 0.5f;
  std::vector<int> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  auto im = Single(Words(3, samples));
  EXPECT_EQ(im->width, 4);
  // Rows 0 and 3 are the border; the picture sits in rows 1 and 2.
  const std::vector<int> want = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(im->GetPixelAt(unsigned(i)), want[size_t(i)]) << i;
  // The parameters keep the matrix height of the file, 2, although the padded image has four rows.
  EXPECT_EQ(im->GetImageParameters()->rows, 2);
  EXPECT_EQ(im->GetImageParameters()->pixelSpacingRow, 0.5f);

  Format().MatrixWidth = 2;
  Format().MatrixHeight = 4;
  // The settings carry over within a test, so the offset is reset: this file has no header and all
  // of its 16 bytes are picture.
  Format().fileOffset = 0;
  auto tall = Single(Words(0, samples));
  EXPECT_EQ(tall->GetPixelAt(0), 0);
  EXPECT_EQ(tall->GetPixelAt(1), 1); // shifted right by one column
}

// Each row runs one format through loading and states the expected pixels and display range. In
// the swapped row 0x0100 is stored as 00 01 and read high byte first, giving 1. In the last row
// the factor is 40000 / 20 = 2000, so 10 becomes 20000, while 20 would become 40000 and is held.
TEST_F(RawTest, RangeAndScaling) {
  Format().AutoDetectFormat = false;
  Format().MatrixWidth = Format().MatrixHeight = 2;
  struct Case {
    int format;
    bool autoScaling, swap;
    std::vector<int> samples;
    std::vector<int> pixels;
    int low, high;
  };
  const Case cases[] = {
      // Unsigned: 4000 -> 32000 (factor 8), the range 0..32000.
      {2, true, false, {1000, 2000, 3000, 4000}, {8000, 16000, 24000, 32000}, 0, 32000},
      // Signed, all above 20000: the true minimum.
      {1, true, false, {25000, 21000, 30000, 22000}, {25000, 21000, 30000, 22000}, 21000, 30000},
      {1, true, false, {-5, 3, 0, 9}, {-5, 3, 0, 9}, -5, 9},
      {1, true, true, {0x0100, 0x0200, 0, 0}, {1, 2, 0, 0}, 0, 2},
      // Without automatic scaling the display range is the settings'.
      {1, false, false, {5, 6, 7, 8}, {5, 6, 7, 8}, 0, 255},
      // Unsigned against a target the samples cannot hold: held at 32767.
      {2, false, false, {10, 20, 0, 0}, {20000, 32767, 0, 0}, 0, 40000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    Format().pixelFormat = c.format;
    Format().AutoDetectScaling = c.autoScaling;
    Format().swapHiLo = c.swap;
    // With automatic scaling the maximum of 255 must have no effect, as the first row still
    // reaches 32000; without it, this maximum is the upper end of the range.
    Format().pixelMax = c.autoScaling ? 255 : uint16_t(c.high);
    auto im = Single(Words(0, c.samples));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(im->GetPixelAt(unsigned(i)), c.pixels[size_t(i)]) << i;
    // The row reaching 40000 skips the window checks, being beyond signed 16 bits. For -5 to 9 the
    // width is 14 and the level 14 / 2 - 5 = 2.
    if (c.high <= 32767) {
      EXPECT_EQ(im->windowMin, c.low);
      EXPECT_EQ(im->windowMax, c.high);
      EXPECT_EQ(im->windowWidth, c.high - c.low);
      EXPECT_EQ(im->windowLevel, (c.high - c.low) / 2 + c.low);
    }
  }
}

TEST_F(RawTest, MultiFrameSlicesAndScans) {
  Format().MatrixWidth = Format().MatrixHeight = 2;
  Format().Slices = 3;
  Format().ScansPerSlice = 2;
  Format().pixelFormat = 1;
  Format().defZdim = 3.0f;
  std::vector<int> samples;
  // Frame k holds 10k to 10k + 3, so a pixel value tells which frame it came from; only the first
  // sample of frame 1 is replaced, by -7.
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 4; ++i)
      samples.push_back(i == 0 && k == 1 ? -7 : 10 * k + i);
  RecordingDomain d;
  auto first = std::make_unique<nImage>(nullptr, Words(0, samples));
  ImageList frames;
  nImage *got = ImageRead::LoadMultiFrameRaw(first.get(), &frames, &d);
  // The caller owns the additional frames. Frame 0 is the image passed in and already belongs to
  // first, so the loop starts at 1 to avoid a double delete. Ownership is taken before the fatal
  // assertion, which may leave the test early.
  std::vector<std::unique_ptr<nImage>> owned;
  for (int k = 1; k < frames.Count(); ++k)
    owned.emplace_back(frames.getItem(k));
  EXPECT_EQ(got, first.get());
  ASSERT_EQ(frames.Count(), 6);
  nImage *f3 = frames.getItem(3);
  // The scans of one slice lie next to each other in the file: index 3 with two scans per slice is
  // slice 3 / 2 + 1 = 2 and scan 3 % 2 + 1 = 2. imageNo counts from zero.
  EXPECT_EQ(f3->dynamicNo, 2);
  EXPECT_EQ(f3->sliceNo, 2);
  EXPECT_EQ(f3->imageNo, 3);
  EXPECT_EQ(f3->GetPixelAt(2), 32);
  EXPECT_EQ(f3->GetImageParameters()->sliceSpacing, 3.0f);
  EXPECT_EQ(frames.getItem(1)->GetPixelAt(0), 0); // negative samples load as 0
  // The window is that of the frame itself, 30 to 33, not of the whole file.
  EXPECT_EQ(f3->windowMin, 30);
  EXPECT_EQ(f3->windowMax, 33);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(frames.getItem(k)->pixelScale, 1.0f);
  EXPECT_EQ(d.progress.front(), (std::pair<unsigned, unsigned>{1, 0}));
  EXPECT_EQ(d.steps, 2);
  EXPECT_FALSE(d.progressVisible);
}

// The file is 2 header bytes, a frame of 8, a gap of 6 and a frame of 8, 24 bytes in all. Scaling
// uses the minimum 100 and maximum 1100 of both frames together; if the gap's 9s counted, the
// sample 100 would no longer load as 0.
TEST_F(RawTest, MultiFrameUnsignedGapsAndFlip) {
  Format().MatrixWidth = Format().MatrixHeight = 2;
  Format().Slices = 2;
  Format().ScansPerSlice = 1;
  Format().pixelFormat = 2;
  Format().sliceOffset = 6; // three samples between the two slices
  Format().fileOffset = 2;
  Format().flipUD = true;
  std::string b = "HH";
  auto word = [&](int v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
  };
  for (int v : {100, 200, 300, 400})
    word(v);
  for (int v : {9, 9, 9})
    word(v); // the gap, never read as a frame
  for (int v : {500, 600, 700, 1100})
    word(v);
  const std::string path = tagkit_test::NewPath("gap.raw");
  tagkit_test::WriteAll(path, b);
  RecordingDomain d;
  auto first = std::make_unique<nImage>(nullptr, path);
  ImageList frames;
  ImageRead::LoadMultiFrameRaw(first.get(), &frames, &d);
  ASSERT_EQ(frames.Count(), 2);
  std::unique_ptr<nImage> second(frames.getItem(1));
  // (v - 100) x 5000 / 1000, mirrored top to bottom.
  EXPECT_EQ(first->GetPixelAt(0), 1000);
  // Flipping puts the second file row first, so pixel 0 comes from 300, giving 1000, and pixel 2
  // from 100, giving 0.
  EXPECT_EQ(first->GetPixelAt(2), 0);
  EXPECT_EQ(second->GetPixelAt(0), 3000);
  EXPECT_EQ(second->GetPixelAt(1), 5000);
  // The scale turns stored steps back into sample steps: 1000 / 5000 = 0.2.
  EXPECT_FLOAT_EQ(second->pixelScale, 0.2f);
  EXPECT_TRUE(messages.texts.empty());

  // All samples equal: every frame 0 with a scale of 1, not a division by zero.
  std::string flat = "HH";
  for (int i = 0; i < 11; ++i)
    flat += std::string("\x07\x00", 2);
  tagkit_test::WriteAll(path, flat);
  auto constant = std::make_unique<nImage>(nullptr, path);
  ImageList constantFrames;
  ImageRead::LoadMultiFrameRaw(constant.get(), &constantFrames, &d);
  std::unique_ptr<nImage> constantSecond(constantFrames.getItem(1));
  EXPECT_EQ(constant->GetPixelAt(0), 0);
  EXPECT_EQ(constant->pixelScale, 1.0f);
  EXPECT_EQ(constantSecond->pixelScale, 1.0f);

  // One sample too few for the gaps: refused with the size lines.
  tagkit_test::WriteAll(path, b.substr(0, b.size() - 2));
  auto again = std::make_unique<nImage>(nullptr, path);
  try {
    ImageRead::LoadMultiFrameRaw(again.get(), &frames, &d);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "Mismatch between file size and specificed image size\nFile size = 22 bytes\n"
                           "Specified image size = 24 bytes");
  }
}
