// Pixel data: centred squares, padding, rescale values and pixel
// representation, frame boundaries, writing native and compressed data,
// rescaling to fewer bits and copies into other transfer syntaxes.

#include "parameters/GeneralSettings.h"
#include "tagkit/DicomIO.h"
#include "tagkit/tests/DicomParserFixture.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace parser_test;

namespace {

// Freed objects and the toolkit's count of open objects work together here: TearDown frees the ids
// in made, then compares the count with the one taken in SetUp. An object that DicomIO opens and
// forgets, or one a test neither registers nor closes, fails the test at that point.
class PixelTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  void TearDown() override {
    // A failed ASSERT only leaves the test body and TearDown still runs, so registered objects are
    // freed on that path too. Entries below zero are skipped.
    for (int &id : made)
      if (id >= 0)
        Free(id);
    EXPECT_EQ(plat::MC_Open_Object_Count(), open0);
  }
  // A grey image whose samples are given row after row (16-bit unless bits is 8).
  int Grey(int rows, int columns, const std::vector<int> &samples, int bits = 16, int frames = 1) {
    // MakeImage supplies the object; this method then sets allocated bits, stored bits and high
    // bit together so that they agree, for example 16, 16 and 15, or 8, 8 and 7.
    int id = MakeImage(rows, columns);
    PutInt(id, 0x00280100, bits);
    PutInt(id, 0x00280101, bits);
    PutInt(id, 0x00280102, bits - 1);
    if (frames > 1)
      PutInt(id, 0x00280008, frames);
    std::vector<unsigned char> px;
    for (int v : samples) {
      // The low byte goes first: 1000 is 0x03E8 and becomes E8 03. Only the low 16 bits of a
      // sample are kept, or the low 8 for byte images.
      px.push_back(static_cast<unsigned char>(v & 0xFF));
      if (bits > 8)
        px.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    // Pixel data must have an even length, so 27 byte samples are stored as 28 bytes.
    if (px.size() & 1)
      px.push_back(0);
    PutPixels(id, px);
    // From here on TearDown frees the object. A test that closes it itself has to take it out of
    // made first.
    made.push_back(id);
    return id;
  }
  std::vector<int> made;
  int open0 = 0;
  DicomIO io;
};

// Consecutive values make a position readable from its sample: Ramp(4) is 1, 2, 3, 4 and Ramp(27,
// 0) runs from 0 to 26.
std::vector<int> Ramp(int n, int start = 1) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    v[size_t(k)] = start + k;
  return v;
}

} // namespace

// firstAt is the index of the first real sample in the square. 256 x 192 leaves (256 - 192) / 2 =
// 32 columns on the left; 192 x 256 leaves 32 rows above, 32 * 256 = 8192. For 255 x 256 the half
// of one spare row rounds down to 0. The padding is 0 for MONOCHROME2 and the largest short for
// MONOCHROME1, where high values are the dark ones.
TEST_F(PixelTest, FramesAreCentredInTheirSquare) {
  const struct {
    int rows, columns;
    const char *pi;
    size_t firstAt;
    short padding;
  } cases[] = {{256, 192, "MONOCHROME2", 32, 0},
               {192, 256, "MONOCHROME2", 8192, 0},
               {255, 256, "MONOCHROME1", 0, 32767},
               {4, 2, "MONOCHROME1", 1, 32767}};
  for (const auto &c : cases) {
    std::vector<int> samples = Ramp(c.rows * c.columns);
    // 256 * 192 = 49152 samples would run past the range of a short, so the values repeat from 1
    // to 1000. The first sample stays 1.
    for (int &v : samples)
      v = 1 + (v - 1) % 1000;
    int id = Grey(c.rows, c.columns, samples);
    Put(id, 0x00280004, c.pi);
    FRAMEDATA *f = nullptr;
    ASSERT_EQ(io.ReadPixels(id, &f), 1) << io.GetfLastError();
    EXPECT_EQ(f->dim, std::max(c.rows, c.columns));
    EXPECT_EQ(f->pixels[c.firstAt], 1) << c.rows << "x" << c.columns;
    // With the first sample at index 0 there is no padding in front of it to look at.
    if (c.firstAt) {
      EXPECT_EQ(f->pixels[0], c.padding);
    }
    // Minimum and maximum leave the padding out: the 0 around a MONOCHROME2 image does not lower
    // the minimum to 0, nor does 32767 raise the maximum.
    EXPECT_EQ(f->minValue, 1);
    EXPECT_EQ(f->maxValue, std::min(1000, c.rows * c.columns));
    DicomIO::DeleteFrameData(f, true);
  }
  DicomIO::DeleteFrameData(nullptr, true);
}

// Each case stores one 16-bit sample and follows it through sign, rescale and clamp. Unsigned
// 40000 - 1024 = 38976 exceeds a short and ends at 32767; read as signed, the same bits are 40000
// - 65536 = -25536.
TEST_F(PixelTest, RescaleAndPixelRepresentation) {
  const struct {
    int representation;
    const char *intercept;
    bool skip;
    int stored, expected;
  } cases[] = {
      {0, "-1024", false, 0, -1024},
      {0, "-1024", false, 40000, 32767},  // unsigned stays positive, then clamped
      {1, "-1024", false, 40000, -26560}, // signed: -25536 - 1024
      {0, "", false, 40000, 32767},
      {0, "-1024", true, 500, 500}, // rescaling switched off
  };
  for (const auto &c : cases) {
    int id = Grey(1, 1, {c.stored});
    PutInt(id, 0x00280103, c.representation);
    // With an empty intercept neither intercept nor slope is written, so that case shows the clamp
    // of 40000 without a rescale.
    if (*c.intercept) {
      Put(id, 0x00281052, c.intercept);
      Put(id, 0x00281053, "1");
    }
    // The switch sits in the shared settings, not in io or the object, so ReadPixels picks it up
    // without an argument.
    GeneralSettings::GetInstance()->SkipDicomPixRescale = c.skip;
    FRAMEDATA *f = nullptr;
    ASSERT_EQ(io.ReadPixels(id, &f), 1) << io.GetfLastError();
    GeneralSettings::GetInstance()->SkipDicomPixRescale = false;
    EXPECT_EQ(f->pixels[0], c.expected) << c.stored << " " << c.representation;
    EXPECT_EQ(f->maxValue, c.expected);
    DicomIO::DeleteFrameData(f, true);
  }
}

TEST_F(PixelTest, FrameBoundariesAndFailures) {
  // three 8-bit frames of 3 x 3: every frame starts at an exact multiple
  int id = Grey(3, 3, Ramp(27, 0), 8, 3);
  FRAMEDATA *f = nullptr;
  ASSERT_EQ(io.ReadPixels(id, &f), 3) << io.GetfLastError();
  int k = 0;
  // The samples count up from 0 and a frame has 9 of them, so the frames begin with 0, 9 and 18.
  // The pad byte after the 27th sample must not shift them.
  for (FRAMEDATA *r = f; r; r = r->next, ++k)
    EXPECT_EQ(r->pixels[0], 9 * k);
  DicomIO::DeleteFrameData(f, true);

  id = Grey(2, 2, Ramp(4 * 9), 16, 10); // ten declared, nine there
  // Cleared so that the null check below proves that a failed read hands out no partial list of
  // records.
  f = nullptr;
  EXPECT_EQ(io.ReadPixels(id, &f), 0);
  EXPECT_EQ(io.GetfLastError(),
            "Failed to get image pixel data.\nError: Wrong image dimensions, or corrupt pixel data.");
  EXPECT_EQ(f, nullptr);

  id = Grey(2, 2, Ramp(4));
  Put(id, 0x00280004, "PALETTE COLOR");
  EXPECT_EQ(io.ReadPixels(id, &f), 0);
  EXPECT_EQ(io.GetfLastError(), "Pixeldata are stored in an unsupported photometric interpretation.");
}

// The refusals are tried on one valid image, and each sets its own error text: no record, fewer
// records than frames, and a bit depth the compression cannot take.
TEST_F(PixelTest, WritersRefuseWhatTheyCannotWrite) {
  int id = Grey(2, 2, Ramp(4));
  FRAMEDATA *f = nullptr;
  ASSERT_EQ(io.ReadPixels(id, &f), 1);
  EXPECT_FALSE(io.WritePixels(id, nullptr, true));
  EXPECT_EQ(io.GetfLastError(), "Failed to write image pixel data.\nError: Missing pixel data.");
  PutInt(id, 0x00280008, 2); // two frames, one record
  EXPECT_FALSE(io.WritePixels(id, f, true));
  EXPECT_EQ(io.GetfLastError(), "Failed to write image pixel data.\nError: Missing pixel data.");
  // Back to one frame, so that the copy below fails for its bit depth and not for its frame count.
  PutInt(id, 0x00280008, 1);
  int jpeg = io.CopyMessage(id, plat::EXPLICIT_LITTLE_ENDIAN);
  ASSERT_GE(jpeg, 0);
  made.push_back(jpeg);
  // The copy is made uncompressed and only then given the JPEG syntax, which leaves the
  // compression, and its refusal of 16-bit samples, to WritePixels.
  ASSERT_TRUE(io.SetTransferSyntax(jpeg, plat::JPEG_BASELINE)) << io.GetfLastError();
  EXPECT_FALSE(io.WritePixels(jpeg, f, true));
  EXPECT_EQ(io.GetfLastError(),
            "Failed to write image pixel data.\nError:\nOnly 8 bit images can be JPEG lossy compressed.");
  DicomIO::DeleteFrameData(f, true);
  // A failed copy returns -1 and leaves no object open, so there is nothing to add to made.
  EXPECT_EQ(io.CopyMessage(id, plat::JPEG_2000), -1);
  EXPECT_NE(io.GetfLastError().find("Unsupported transfer syntax"), std::string::npos);
}

// Records hold 16-bit samples signed, and bytes as unsigned values: the
// writers say so, whatever the object declared before, and the object then
// reads back to the records.
TEST_F(PixelTest, WritersDeclareTheSignOfWhatTheyWrite) {
  const struct {
    const char *what;
    int bits;
    bool colour;
    plat::TRANSFER_SYNTAX syntax;
    // In each case before is the opposite of declared; a writer that left the attribute alone
    // would fail.
    int before, declared;
  } cases[] = {{"grey words", 16, false, plat::EXPLICIT_LITTLE_ENDIAN, 0, 1},
               {"grey words, RLE", 16, false, plat::RLE, 0, 1},
               {"grey words, JPEG lossless", 16, false, plat::JPEG_LOSSLESS_HIER_14, 0, 1},
               {"grey bytes", 8, false, plat::EXPLICIT_LITTLE_ENDIAN, 1, 0},
               {"grey bytes, RLE", 8, false, plat::RLE, 1, 0},
               {"colour", 16, true, plat::EXPLICIT_LITTLE_ENDIAN, 1, 0},
               {"colour, RLE", 8, true, plat::RLE, 1, 0}};
  for (const auto &c : cases) {
    short grey[4] = {-5, 0, 7, -300}, green[4] = {1, 2, 3, 4}, blue[4] = {200, 0, 255, 9};
    // Byte images hold 0 to 255, so the negative samples are replaced. 250 and 128 lie above 127
    // and would come back as -6 and -128 if the bytes were declared signed.
    if (c.bits == 8 || c.colour)
      grey[0] = 250, grey[3] = 128;
    FRAMEDATA frame;
    frame.pixels = grey;
    frame.dim = 2;
    if (c.colour) {
      frame.green = green;
      frame.blue = blue;
      frame.samplesPerPixel = 3;
    }
    int id = Grey(2, 2, Ramp(4), c.bits);
    PutInt(id, 0x00280103, c.before);
    // The syntax has to be set before WritePixels, which encodes the samples for the syntax the
    // object has at that moment.
    ASSERT_TRUE(io.SetTransferSyntax(id, c.syntax)) << c.what;
    ASSERT_TRUE(io.WritePixels(id, &frame, false)) << c.what << ": " << io.GetfLastError();
    int representation = -1;
    ASSERT_TRUE(io.ReadAttribute(id, 0x00280103, representation)) << c.what;
    EXPECT_EQ(representation, c.declared) << c.what;
    FRAMEDATA *back = nullptr;
    ASSERT_EQ(io.ReadPixels(id, &back), 1) << c.what << ": " << io.GetfLastError();
    // For colour this compares the first plane only.
    EXPECT_EQ(std::vector<short>(back->pixels, back->pixels + 4), std::vector<short>(grey, grey + 4))
        << c.what;
    DicomIO::DeleteFrameData(back, true);
  }
}

// The scale comes from the largest value of all frames, 1000 / 255 = 3.92. Sample 5 is the second
// one of frame two, and 700 / 3.92 is cut to 178; a scale taken per frame would give 255 there.
TEST_F(PixelTest, RescalingCoversEveryFrame) {
  std::vector<int> samples = Ramp(8, 0);
  samples[1] = 1000; // the largest value lies in the first frame
  samples[5] = 700;
  int id = Grey(2, 2, samples, 16, 2);
  PutInt(id, 0x00280101, 16);
  ASSERT_TRUE(io.RescalePixels(id, 8)) << io.GetfLastError();
  int bits = 0;
  ASSERT_TRUE(io.ReadAttribute(id, 0x00280100, bits));
  EXPECT_EQ(bits, 8);
  ASSERT_TRUE(io.ReadAttribute(id, 0x00280102, bits));
  EXPECT_EQ(bits, 7);
  int largest = 0;
  ASSERT_TRUE(io.ReadAttribute(id, 0x00280107, largest));
  EXPECT_EQ(largest, 255);
  FRAMEDATA *f = nullptr;
  ASSERT_EQ(io.ReadPixels(id, &f), 2) << io.GetfLastError();
  EXPECT_EQ(f->pixels[1], 255);
  EXPECT_EQ(f->next->pixels[1], int(700 / (1000.0 / 255))); // the second frame is rescaled too
  DicomIO::DeleteFrameData(f, true);

  id = Grey(1, 1, {5});
  // Ten stored bits in sixteen allocated ones cannot be brought down to 8, but a request for 12
  // succeeds because 10 bits already fit.
  PutInt(id, 0x00280101, 10);
  EXPECT_FALSE(io.RescalePixels(id, 8));
  EXPECT_EQ(io.GetfLastError(), "Invalid size of pixel data. Rescaling failed.\n");
  EXPECT_TRUE(io.RescalePixels(id, 12)); // nothing to do
}

TEST_F(PixelTest, RleColourKeepsItsRows) {
  int id = MakeImage(3, 3);
  made.push_back(id);
  PutInt(id, 0x00280002, 3);
  Put(id, 0x00280004, "RGB");
  PutInt(id, 0x00280006, 0);
  PutInt(id, 0x00280100, 8);
  PutInt(id, 0x00280101, 8);
  PutInt(id, 0x00280102, 7);
  // Nine RGB pixels take 27 bytes and one pad byte. They are stored pixel by pixel, the first
  // being 10, 11, 12.
  std::vector<unsigned char> px(28, 0);
  for (int k = 0; k < 27; ++k)
    px[size_t(k)] = static_cast<unsigned char>(10 + k);
  PutPixels(id, px);
  FRAMEDATA *f = nullptr;
  ASSERT_EQ(io.ReadPixels(id, &f), 1) << io.GetfLastError();
  int rle = io.CopyMessage(id, plat::EXPLICIT_LITTLE_ENDIAN);
  ASSERT_GE(rle, 0);
  made.push_back(rle);
  ASSERT_TRUE(io.SetTransferSyntax(rle, plat::RLE));
  ASSERT_TRUE(io.WritePixels(rle, f, true)) << io.GetfLastError();
  int rows = 0;
  // Each colour plane has 9 samples, an odd number, and the compressed object must still declare
  // the true height.
  ASSERT_TRUE(io.ReadAttribute(rle, 0x00280010, rows));
  EXPECT_EQ(rows, 3); // no added row
  FRAMEDATA *back = nullptr;
  ASSERT_EQ(io.ReadPixels(rle, &back), 1) << io.GetfLastError();
  ASSERT_EQ(back->dim, f->dim);
  const size_t n = size_t(f->dim) * size_t(f->dim);
  EXPECT_TRUE(std::equal(f->pixels, f->pixels + n, back->pixels));
  EXPECT_TRUE(std::equal(f->green, f->green + n, back->green));
  EXPECT_TRUE(std::equal(f->blue, f->blue + n, back->blue));
  DicomIO::DeleteFrameData(back, true);
  DicomIO::DeleteFrameData(f, true);
}

// Baseline JPEG takes 8 bits, so the 16-bit samples, 1000 among them, must be reduced on the copy
// alone. The copy is also marked as lossy.
TEST_F(PixelTest, CopiesLeaveTheSourceAsItIs) {
  int id = Grey(2, 2, {0, 1000, 20, 30});
  PutInt(id, 0x00280101, 16);
  int copy = io.CopyMessage(id, plat::JPEG_BASELINE);
  ASSERT_GE(copy, 0) << io.GetfLastError();
  made.push_back(copy);
  int bits = 0;
  ASSERT_TRUE(io.ReadAttribute(id, 0x00280101, bits));
  EXPECT_EQ(bits, 16); // the source is not rescaled
  ASSERT_TRUE(io.ReadAttribute(copy, 0x00280101, bits));
  EXPECT_EQ(bits, 8);
  std::string lossy;
  ASSERT_TRUE(io.ReadAttribute(copy, 0x00282110, lossy));
  EXPECT_EQ(lossy, "01");

  // a file copy is written and closed
  const std::string path = tagkit_test::NewPath("copy.dcm");
  int file = Grey(1, 1, {7});
  // The test closes this object itself at the end, so it must not stay in made, or TearDown would
  // free it a second time.
  made.pop_back();
  ASSERT_TRUE(io.MessageToFile(file, tagkit_test::NewPath("src.dcm"), ""));
  // CopyFile opens objects of its own; the unchanged count afterwards shows that it closed them.
  const int before = plat::MC_Open_Object_Count();
  ASSERT_TRUE(io.CopyFile(file, path)) << io.GetfLastError();
  EXPECT_EQ(plat::MC_Open_Object_Count(), before);
  FRAMEDATA *f = nullptr;
  ASSERT_EQ(io.ReadPixels(path, &f), 1) << io.GetfLastError();
  EXPECT_EQ(f->pixels[0], 7);
  DicomIO::DeleteFrameData(f, true);
  EXPECT_TRUE(io.CloseObject(file));
  EXPECT_EQ(io.GetDicomUID("STANDARD_MR"), "1.2.840.10008.5.1.4.1.1.4");
  EXPECT_EQ(io.GetDicomUID("NO_SUCH_SERVICE"), "");
}

TEST_F(PixelTest, PdfDocumentsAreEncapsulated) {
  int id = -1;
  // The message starts without a service, so the SOP class found at the end can only come from
  // WritePDF.
  ASSERT_EQ(plat::MC_Open_Empty_Message(&id), plat::MC_NORMAL_COMPLETION);
  made.push_back(id);
  std::istringstream pdf(std::string("%PDF-", 5));
  // One character is consumed first; a writer that started at the current position would lose the
  // '%'.
  pdf.get(); // the whole stream is written, wherever it stands
  ASSERT_TRUE(io.WritePDF(id, pdf, "Report")) << io.GetfLastError();
  std::string bytes;
  ASSERT_TRUE(io.ReadByteAttribute(id, 0x00420011, bytes));
  // Five bytes are odd, so one zero byte is added to the stored document.
  EXPECT_EQ(bytes, std::string("%PDF-\0", 6));
  std::string text;
  ASSERT_TRUE(io.ReadAttribute(id, 0x00420012, text));
  EXPECT_EQ(text, "application/pdf");
  ASSERT_TRUE(io.ReadAttribute(id, 0x00080016, text));
  EXPECT_EQ(text, io.GetDicomUID("STANDARD_ENCAPSULATED_PDF"));
}
