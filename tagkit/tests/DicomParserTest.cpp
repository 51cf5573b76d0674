// The object parser: record defaults and repairs, strict failures, the frame
// step with its vendor diffusion sources, enhanced multi-frame objects, pixel
// frames, palettes and private values.

#include "tagkit/DicomParser.h"
#include "tagkit/tests/DicomParserFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace parser_test;
using plat::MC_Error_Message;

namespace {

// Counts the toolkit's open objects before and after a test, so each test has to free the messages
// it makes. An ASSERT that fails leaves the test at once and skips its Free, and then the count
// fails as well.
class ParserTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  void TearDown() override { EXPECT_EQ(plat::MC_Open_Object_Count(), open0); }
  int open0 = 0;
};

} // namespace

TEST(ParserDates, DatesAndTimesAreRepaired) {
  const struct {
    // Dots, colons and semicolons are dropped. What is left must be a full date in range: "2001"
    // is too short, 20011301 has month 13 and 20010232 has day 32, so all three become 19000101.
    const char *in, *out;
  } dates[] = {{"2001.02.03", "20010203"}, {"2001", "19000101"},       {"20011301", "19000101"},
               {"20010232", "19000101"},   {"2001:02;03", "20010203"}, {"19990101", "19990101"}};
  for (const auto &d : dates) {
    // The repair works in place and can lengthen the text ("2001" grows to eight characters), so
    // the buffer must be writable and larger than its input.
    char buf[129];
    std::strcpy(buf, d.in);
    DicomParser::checkValidDate(buf);
    EXPECT_STREQ(buf, d.out) << d.in;
  }
  const struct {
    // Colons go and the fraction stays. Text that is no time becomes "0", and so does an empty
    // string, which therefore needs room for one more character.
    const char *in, *out;
  } times[] = {{"12:30:45.5", "123045.5"}, {"noon", "0"}, {"", "0"}, {"101010", "101010"}};
  for (const auto &t : times) {
    char buf[17];
    std::strcpy(buf, t.in);
    DicomParser::checkValidTime(buf);
    EXPECT_STREQ(buf, t.out) << t.in;
  }
}

TEST_F(ParserTest, RecordsTakeValuesAndDefaults) {
  int id = MakeImage();
  // The deletions are asserted because the defaults below prove something only if these attributes
  // are really absent.
  ASSERT_EQ(plat::MC_Delete_Attribute(id, 0x00100010), plat::MC_NORMAL_COMPLETION);
  ASSERT_EQ(plat::MC_Delete_Attribute(id, 0x00100020), plat::MC_NORMAL_COMPLETION);
  ASSERT_EQ(plat::MC_Delete_Attribute(id, 0x00080060), plat::MC_NORMAL_COMPLETION);
  Put(id, 0x00100030, "2001.02.03");
  Put(id, 0x00080030, "12:30:45.5");
  Put(id, 0x00200012, "4");
  // Zero frames is not taken literally: the image record reports 1 below.
  PutInt(id, 0x00280008, 0);
  // Image Type keeps its backslashes as one string in the record, while the position on the next
  // line is split into one entry per value.
  Put(id, 0x00080008, "ORIGINAL\\PRIMARY\\M\\ND");
  Put(id, 0x00200032, "1.5\\-2\\3");
  DicomParser p(id);
  ASSERT_EQ(p.ParseForInsert(), 1) << p.GetLastError();
  EXPECT_STREQ(p.patient.PatientName, "Anonymous");
  EXPECT_STREQ(p.patient.PatientID, "0");
  // The dotted text is repaired first and then stored as a number, so 2001.02.03 compares as
  // 20010203.
  EXPECT_EQ(p.patient.PatientBirthDate, 20010203);
  EXPECT_STREQ(p.patient.PatientSex, "unknown");
  EXPECT_STREQ(p.study.StudyTime, "123045.5");
  // No line of this test sets a study date. The record holds the same stand-by date that
  // checkValidDate gives for unusable text.
  EXPECT_EQ(p.study.StudyDate, 19000101);
  EXPECT_STREQ(p.study.AccessionNumber, "0");
  EXPECT_STREQ(p.study.ReferringPhysicianName, "unknown");
  EXPECT_STREQ(p.series.Modality, "OT");
  EXPECT_STREQ(p.series.Laterality, "");
  EXPECT_EQ(p.image.NumberOfFrames, 1);
  EXPECT_STREQ(p.image.SOPInstanceUID, "1.2.3.4.5.1");
  EXPECT_EQ(p.frame.Rows, 2);
  EXPECT_STREQ(p.frame.ImageType, "ORIGINAL\\PRIMARY\\M\\ND");
  EXPECT_STREQ(p.frame.ImagePositionPatient[0], "1.5");
  EXPECT_STREQ(p.frame.ImagePositionPatient[2], "3");
  EXPECT_STREQ(p.frame.ImageOrientationPatient[0], "0");
  // Minus one stands for "no b-value found", because 0 is a real b-value.
  EXPECT_EQ(p.frame.DiffusionBValue, -1);
  EXPECT_EQ(p.frame.windowCount, 0);
  EXPECT_STREQ(p.instance.TransferSyntaxUID, "");
  Free(id);
}

TEST_F(ParserTest, MissingStudyUidFailsWithTheToolkitStatus) {
  int id = MakeImage();
  // Study Instance UID has no default, unlike the patient name: without it the parse stops and
  // returns the toolkit's own status.
  ASSERT_EQ(plat::MC_Delete_Attribute(id, 0x0020000D), plat::MC_NORMAL_COMPLETION);
  DicomParser p(id);
  int st = p.ParseForInsert();
  EXPECT_EQ(st, plat::MC_INVALID_TAG);
  EXPECT_EQ(p.GetLastError(), std::string("Parsing failed when getting Study Instance UID. \n Error:\n") +
                                  MC_Error_Message(st));
  EXPECT_STREQ(p.patient.PatientName, "Doe^John"); // filled before the failure
  Free(id);

  // An invalid id is refused before any record is filled. The patient name stays empty and does
  // not become "Anonymous", and the status is 4037, with a text of its own.
  DicomParser none(-1);
  EXPECT_EQ(none.ParseForInsert(), 4037);
  EXPECT_EQ(none.GetLastError(), "Invalid message/file id.");
  EXPECT_STREQ(none.patient.PatientName, "");
}

TEST_F(ParserTest, SpacingBetweenSlicesRules) {
  // With a thickness of 4, the version holding VB33 gets the sum 1.5 + 4 = 5.5, while B17 keeps
  // 1.5 as stored. The last case gives 4 from a stored spacing of 0, which is both the sum 0 + 4
  // and the thickness itself.
  const struct {
    const char *version, *spacing, *expected;
  } cases[] = {{"syngo MR B15 VB33A", "1.5", "5.5"}, {"syngo MR B17", "1.5", "1.5"}, {"VB33", "0", "4"}};
  for (const auto &c : cases) {
    int id = MakeImage();
    Put(id, 0x00080070, "SIEMENS");
    Put(id, 0x00181020, c.version);
    Put(id, 0x00180088, c.spacing);
    Put(id, 0x00180050, "4");
    DicomParser p(id);
    ASSERT_EQ(p.ParseForInsert(), 1);
    EXPECT_STREQ(p.mrSeries.SpacingBetweenSlices, c.expected) << c.version;
    Free(id);
  }
  int id = MakeImage();
  Put(id, 0x00180050, "3");
  DicomParser p(id);
  ASSERT_EQ(p.ParseForInsert(), 1);
  EXPECT_STREQ(p.mrSeries.SpacingBetweenSlices, "3"); // absent spacing takes the thickness
  Free(id);
}

TEST_F(ParserTest, WindowPairsOnlyForMonochrome) {
  for (const char *pi : {"MONOCHROME2", "RGB"}) {
    int id = MakeImage();
    Put(id, 0x00280004, pi);
    // Eight pairs are offered but the frame record takes six, so the last entry is index 5 with
    // center 6 and width 60. The RGB image carries the same pairs and gets none.
    Put(id, 0x00281050, "1\\2\\3\\4\\5\\6\\7\\8");
    Put(id, 0x00281051, "10\\20\\30\\40\\50\\60\\70\\80");
    DicomParser p(id);
    ASSERT_EQ(p.ParseForInsert(), 1);
    if (std::string(pi) == "RGB") {
      EXPECT_EQ(p.frame.windowCount, 0);
    } else {
      ASSERT_EQ(p.frame.windowCount, 6);
      EXPECT_EQ(p.frame.WindowCenter[5], 6);
      EXPECT_EQ(p.frame.WindowWidth[5], 60);
    }
    Free(id);
  }
}

// The b-value sources in their order: the standard attribute, the Siemens CSA
// series header (which, once read, stops the search), GE, the enhanced item.
TEST_F(ParserTest, BValueSourcesInOrder) {
  // The length 42 covers the whole text without its terminating null. The key starts at offset 3
  // and the number is followed by a newline and more text, so the parser has to search for the key
  // and cut the number out.
  const std::string csa = std::string("xx sDiffusion.alBValue[1]      = 1000\nmore", 42);
  // Powers of two, so that one int can name several sources at once. The failure message prints
  // this sum, for example 12 for CsaWithoutKey with Ge.
  enum { Standard = 1, Csa = 2, CsaWithoutKey = 4, Ge = 8, Enhanced = 16 };
  // Each source has its own value, so the result tells which one was used. In the third case the
  // GE value 500 is present, yet the result is -1: a CSA series header without the key still ends
  // the search.
  const struct {
    int sources;
    int expected;
  } cases[] = {{Standard | Csa | Ge | Enhanced, 700},
               {Csa | Ge | Enhanced, 1000},
               {CsaWithoutKey | Ge, -1},
               {Ge | Enhanced, 500},
               {Enhanced, 300},
               {0, -1}};
  for (const auto &c : cases) {
    int id = MakeImage();
    if (c.sources & Standard)
      PutInt(id, 0x00189087, 700);
    if (c.sources & Csa)
      PutPrivateBytes(id, "SIEMENS CSA HEADER", 0x0029, 0x20, csa);
    if (c.sources & CsaWithoutKey)
      PutPrivateBytes(id, "SIEMENS CSA HEADER", 0x0029, 0x20, "no key in here");
    if (c.sources & Ge)
      PutPrivate(id, "GEMS_PARM_01", 0x0043, 0x39, plat::IS, "500");
    // The enhanced value sits two levels down, in a diffusion item inside a per-frame item. The
    // items are built from the inside out, and only the outer object is freed at the end.
    if (c.sources & Enhanced) {
      int diffusion = NewItem();
      PutInt(diffusion, 0x00189087, 300);
      int perFrame = NewItem();
      AddItem(perFrame, 0x00189117, diffusion);
      AddItem(id, 0x52009230, perFrame);
    }
    DicomParser p(id);
    ASSERT_EQ(p.ParseForInsert(), 1) << p.GetLastError();
    EXPECT_EQ(p.frame.DiffusionBValue, c.expected) << c.sources;
    Free(id);
  }
}

TEST_F(ParserTest, VendorGradientDirections) {
  // Siemens: values at fixed distances behind their keys
  std::string csa(400, ' ');
  // Each replace removes as many characters as it inserts, which keeps the block at 400 bytes and
  // every later offset valid. The value belonging to this key lies 100 bytes behind the start of
  // the key.
  csa.replace(0, 23, "DiffusionDirectionality");
  // The count 12 carries the null after the eleven letters into the block. Without a count the
  // text would end before it.
  csa.replace(100, 12, "DIRECTIONAL\0", 12);
  const size_t p0 = 130;
  csa.replace(p0, 26, "DiffusionGradientDirection");
  // The three components start 100, 128 and 156 bytes behind their key, 28 bytes apart, which puts
  // them at offsets 230, 258 and 286 of the block.
  csa.replace(p0 + 100, 10, "0.70710678");
  csa.replace(p0 + 128, 3, "0.0");
  csa.replace(p0 + 156, 11, "-0.70710678");
  csa.replace(p0 + 200, 10, "ImageGroup");
  for (bool directional : {true, false}) {
    // The copy changes just the eleven letters of the directionality. The gradient values stay in
    // the block, so the second pass shows that they are ignored when the word is not DIRECTIONAL.
    std::string block = csa;
    if (!directional)
      block.replace(100, 11, "ISOTROPIC  ");
    int id = MakeImage();
    // The standard attribute holds 1, 2, 3 as the value to fall back on. A directional Siemens
    // header wins over it here, the reverse of the b-value, where the standard attribute comes
    // first.
    PutDoubles(id, 0x00189089, {1, 2, 3});
    PutPrivateBytes(id, "SIEMENS CSA HEADER", 0x0029, 0x10, block);
    DicomParser p(id);
    ASSERT_EQ(p.ParseForInsert(), 1);
    EXPECT_STREQ(p.frame.DiffusionGradientOrientation[0], directional ? "0.70710678" : "1");
    EXPECT_STREQ(p.frame.DiffusionGradientOrientation[1], directional ? "0.0" : "2");
    EXPECT_STREQ(p.frame.DiffusionGradientOrientation[2], directional ? "-0.70710678" : "3");
    Free(id);
  }
  // a header cut short behind its key is never read past its end
  {
    int id = MakeImage();
    // The block has 31 bytes, while the value would be looked for at offset 100. The orientation
    // keeps its default "0".
    PutPrivateBytes(id, "SIEMENS CSA HEADER", 0x0029, 0x10, std::string("DiffusionDirectionality  DIRECT"));
    DicomParser p(id);
    ASSERT_EQ(p.ParseForInsert(), 1);
    EXPECT_STREQ(p.frame.DiffusionGradientOrientation[0], "0");
    Free(id);
  }
  // GE: only with the column phase-encoding direction
  for (const char *phase : {"COL", "ROW"}) {
    int id = MakeImage();
    PutDoubles(id, 0x00189089, {1, 2, 3});
    // The phase-encoding direction decides between the two sources: COL takes the three private GE
    // values, ROW leaves the standard 1, 2, 3 in place.
    Put(id, 0x00181312, phase);
    PutPrivate(id, "GEMS_ACQU_01", 0x0019, 0xBB, plat::DS, "0.5");
    PutPrivate(id, "GEMS_ACQU_01", 0x0019, 0xBC, plat::DS, "0.25");
    PutPrivate(id, "GEMS_ACQU_01", 0x0019, 0xBD, plat::DS, "-1");
    DicomParser p(id);
    ASSERT_EQ(p.ParseForInsert(), 1);
    const bool col = std::string(phase) == "COL";
    EXPECT_STREQ(p.frame.DiffusionGradientOrientation[0], col ? "0.5" : "1");
    EXPECT_STREQ(p.frame.DiffusionGradientOrientation[2], col ? "-1" : "3");
    Free(id);
  }
}

namespace {
// An enhanced object with per-frame items; each item gets its plane position
// and, when asked, a window pair.
int MakeEnhanced(int frames, int items) {
  // The class UID is Enhanced MR Image Storage. The number of frames and the number of per-frame
  // items are separate arguments so that a test can make them disagree. The caller frees the
  // returned object.
  int id = MakeImage(2, 2, "1.2.840.10008.5.1.4.1.1.4.1");
  PutInt(id, 0x00280008, frames);
  // The instance number is the base of the frame numbers: with 5 here, three frames are numbered
  // 5, 6 and 7.
  PutInt(id, 0x00200013, 5);
  Put(id, 0x00281050, "40\\41");
  Put(id, 0x00281051, "400\\410");
  // Two rows by two columns of 16-bit samples make 8 bytes a frame.
  std::vector<unsigned char> px(size_t(2 * 2 * 2 * frames), 1);
  PutPixels(id, px);
  int shared = NewItem();
  int measures = NewItem();
  Put(measures, 0x00280030, "0.5\\0.6");
  Put(measures, 0x00180050, "2.5");
  AddItem(shared, 0x00289110, measures);
  AddItem(id, 0x52009229, shared);
  for (int k = 0; k < items; ++k) {
    int perFrame = NewItem();
    int position = NewItem();
    // The third coordinate equals the index of the item, so a frame linked in the wrong order
    // shows in its position.
    Put(position, 0x00200032, "0\\0\\" + std::to_string(k));
    AddItem(perFrame, 0x00209113, position);
    // Only the third item has a window of its own, one pair against the two pairs of the object,
    // so replacing can be told from merging.
    if (k == 2) {
      int voi = NewItem();
      Put(voi, 0x00281050, "99");
      Put(voi, 0x00281051, "999");
      AddItem(perFrame, 0x00289132, voi);
    }
    AddItem(id, 0x52009230, perFrame);
  }
  return id;
}
} // namespace

TEST_F(ParserTest, EnhancedFramesAreLinked) {
  int id = MakeEnhanced(3, 3);
  DicomParser p(id);
  ASSERT_EQ(p.ParseForInsert(), 1) << p.GetLastError();
  // The first frame lives inside the parser and the later ones hang from its next pointer. The
  // condition keeps a list that is too short from being followed through null, and the next line
  // then reports it.
  const frameInfo *f[3] = {&p.frame, p.frame.next, p.frame.next ? p.frame.next->next : nullptr};
  ASSERT_TRUE(f[1] && f[2]);
  EXPECT_EQ(f[2]->next, nullptr);
  EXPECT_EQ(f[2]->prev, f[1]);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f[k]->FrameNumber, 5 + k);
    EXPECT_STREQ(f[k]->ImagePositionPatient[2], std::to_string(k).c_str());
    EXPECT_STREQ(f[k]->PixelSpacing[1], "0.6"); // shared group, copied into later frames
    EXPECT_STREQ(f[k]->SliceThickness, "2.5");
  }
  // a later frame starts with the first frame's windows and keeps them unless its own item is complete
  EXPECT_EQ(f[1]->windowCount, 2);
  EXPECT_EQ(f[1]->WindowCenter[1], 41);
  // The item's single pair replaces both inherited ones: the count falls from 2 to 1, and the pair
  // 41/410 does not survive behind 99/999.
  EXPECT_EQ(f[2]->windowCount, 1);
  EXPECT_EQ(f[2]->WindowCenter[0], 99);
  Free(id);
}

TEST_F(ParserTest, FrameCountMismatchGives4087) {
  // Four frames are declared. Three items are one too few, and with 0 the per-frame sequence is
  // not written at all, while the shared group is still there.
  for (int items : {3, 0}) {
    int id = MakeEnhanced(4, items);
    DicomParser p(id);
    EXPECT_EQ(p.ParseForInsert(), 4087);
    // The mismatch is told by the status alone. The error text stays empty and no later frame is
    // linked, so a caller has to look at the return value.
    EXPECT_EQ(p.GetLastError(), "");
    EXPECT_EQ(p.frame.next, nullptr);
    Free(id);
  }
}

TEST_F(ParserTest, PixelFramesStartAtExactMultiples) {
  // three 8-bit frames of 3 x 3 samples: an odd frame size, and an odd value
  // padded by one byte at its end
  int id = MakeImage(3, 3);
  PutInt(id, 0x00280100, 8);
  PutInt(id, 0x00280101, 8);
  PutInt(id, 0x00280008, 3);
  // Three frames of 9 bytes make 27, and the last byte is the pad that brings the value to an even
  // length.
  std::vector<unsigned char> px(28, 0);
  for (size_t k = 0; k < 27; ++k)
    px[k] = static_cast<unsigned char>(k);
  PutPixels(id, px);
  DicomParser p(id);
  ASSERT_EQ(p.ParseForInsert(), 4087); // classic multi-frame: no functional groups
  ASSERT_EQ(p.ParseForAnonymize(), 1) << p.GetLastError();
  EXPECT_EQ(p.pixel.frameSize, 9);
  // The frames start at samples 0, 9 and 18. Rounding each frame up to an even 10 bytes would give
  // 10 and 20 for the later ones.
  for (int f = 0; f < 3; ++f)
    EXPECT_EQ(p.pixel.frames[f][0], 9 * f) << f;
  EXPECT_EQ(p.pixel.frames[2][8], 26);
  // a second parse replaces the frames of the first
  ASSERT_EQ(p.ParseForAnonymize(), 1);
  Free(id);

  id = MakeImage(3, 3);
  PutInt(id, 0x00280100, 8);
  // Shrinking keeps the samples 0 to 8 and a tenth byte that still holds 9, so that byte is
  // cleared to serve as the pad.
  px.resize(10);
  px[9] = 0;
  PutPixels(id, px); // nine samples and the pad byte
  DicomParser single(id);
  ASSERT_EQ(single.ParseForInsert(), 1);
  ASSERT_EQ(single.ParseForAnonymize(), 1) << single.GetLastError();
  EXPECT_EQ(single.pixel.frames[0][8], 8);
  Free(id);
}

TEST_F(ParserTest, TooFewPixelValues) {
  int id = MakeImage(2, 2);
  PutInt(id, 0x00280008, 3);
  // Three frames of 2 x 2 samples at two bytes need 24 bytes, and 16 are given.
  std::vector<unsigned char> px(2 * 2 * 2 * 2, 7); // two frames' worth
  PutPixels(id, px);
  DicomParser p(id);
  // The status is not checked, since a classic multi-frame object gives 4087 here. The call is
  // still made first, as in the other tests that parse pixels.
  p.ParseForInsert();
  EXPECT_EQ(p.ParseForAnonymize(), 4011);
  EXPECT_EQ(p.GetLastError(),
            "Failed to get image pixel data.\nError: Wrong image dimensions, or corrupt pixel data.");
  // After the failure no frame table is left behind, not even for the two frames that were
  // complete.
  EXPECT_EQ(p.pixel.frames, nullptr);
  Free(id);
}

TEST_F(ParserTest, PaletteTablesAreWidened) {
  int id = MakeImage(2, 2);
  Put(id, 0x00280004, "PALETTE COLOR");
  PutInt(id, 0x00280100, 8);
  PutPixels(id, {0, 1, 2, 3});
  // The table falls from 255 to 0, so entries read in the wrong order or direction cannot pass.
  // The descriptors below give 256 entries, a first mapped value of 0 and 8 bits an entry.
  std::vector<unsigned char> table(256);
  for (int k = 0; k < 256; ++k)
    table[size_t(k)] = static_cast<unsigned char>(255 - k);
  for (unsigned long d : {0x00281101ul, 0x00281102ul, 0x00281103ul})
    PutInts(id, d, {256, 0, 8});
  DicomIO io;
  for (unsigned long t : {0x00281201ul, 0x00281202ul, 0x00281203ul})
    ASSERT_TRUE(io.WriteAttribute(id, t, table.data(), int(table.size()))) << io.GetfLastError();
  DicomParser p(id);
  ASSERT_EQ(p.ParseForInsert(), 1);
  ASSERT_EQ(p.ParseForAnonymize(), 1) << p.GetLastError();
  EXPECT_EQ(p.pixel.redLutDescriptor[0], 256);
  EXPECT_EQ(p.pixel.blueLutDescriptor[2], 8);
  // Each byte becomes an entry of its own. Two bytes packed into one word would give a count of
  // 128, and the values stay 255 to 0 without being scaled up.
  ASSERT_EQ(p.pixel.greenLutCount, 256);
  EXPECT_EQ(p.pixel.greenLutData[0], 255);
  EXPECT_EQ(p.pixel.greenLutData[255], 0);
  Free(id);

  id = MakeImage();
  DicomParser mono(id);
  mono.ParseForInsert();
  ASSERT_EQ(mono.ParseForAnonymize(), 1);
  EXPECT_EQ(mono.pixel.redLutData, nullptr);
  Free(id);
}

TEST(ParserCollectors, GrowAndShrink) {
  // The collectors are called block by block, with the size in bytes and flags for the first and
  // the last block. They gather the blocks in the buffer passed in, and without a buffer they
  // refuse.
  LUT_BUFFER lut{nullptr, 0, 0, 16};
  std::vector<unsigned short> words(20000, 3);
  EXPECT_EQ(DicomParser::getBytes(0, 0, nullptr, 2, words.data(), 1, 1), plat::MC_CANNOT_COMPLY);
  // 30000 bytes are 15000 words and the next block adds 5000. The last block trims the capacity to
  // the 20000 words in use.
  ASSERT_EQ(DicomParser::getBytes(0, 0, &lut, 30000, words.data(), 1, 0), 1);
  ASSERT_EQ(DicomParser::getBytes(0, 0, &lut, 10000, words.data(), 0, 1), 1);
  EXPECT_EQ(lut.count, 20000);
  EXPECT_EQ(lut.capacity, 20000);
  // The collected memory belongs to the caller and is released with free, not delete.
  std::free(lut.data);
  BYTE_BUFFER bytes{nullptr, 0, 0};
  // A single block can be the first and the last at once. The buffer then has to grow and be
  // trimmed within one call.
  std::string block(17000, 'a');
  ASSERT_EQ(DicomParser::getOtherBytes(0, 0, &bytes, int(block.size()), block.data(), 1, 1), 1);
  EXPECT_EQ(bytes.size, 17000);
  EXPECT_EQ(bytes.capacity, 17000);
  std::free(bytes.data);
}

TEST_F(ParserTest, PrivateValues) {
  int id = MakeImage();
  DicomIO io;
  // Elements 01 to 04 of this block fill PixScale, NumOfDecimalDigits, ActivePalette and
  // ImageType, in that order.
  ASSERT_TRUE(io.WritePrivateAttribute(id, "AMB_Velm_ATT", 0x77, 0x01, plat::Variant(0.25f), plat::FL));
  ASSERT_TRUE(io.WritePrivateAttribute(id, "AMB_Velm_ATT", 0x77, 0x02, plat::Variant(short(3)), plat::SS));
  ASSERT_TRUE(io.WritePrivateAttribute(id, "AMB_Velm_ATT", 0x77, 0x03, plat::Variant(short(7)), plat::SS));
  PutPrivate(id, "AMB_Velm_ATT", 0x77, 0x04, plat::CS, "PARAM\\MAP");
  PutPrivate(id, "SIEMENS CM VA0  ACQU", 0x0019, 0x10, plat::SH, "ep2d_diff");
  // This value and the eleven added below make twelve, too few for the matrix.
  ASSERT_TRUE(io.WritePrivateAttribute(id, "AMB_CoReg_ATT", 0x77, 0x01, plat::Variant(1.0f), plat::FL));
  for (int k = 1; k < 12; ++k)
    ASSERT_TRUE(io.AddPrivateValue(id, "AMB_CoReg_ATT", 0x77, 0x01, plat::Variant(float(k)), -1));
  PutPrivate(id, "GEMS_PARM_01", 0x0043, 0x39, plat::IS, "1000\\2\\3\\4");
  // The explicit length 6 keeps the null and the two bytes behind it. The check below compares
  // with a length too, since a C string would end after "CSA".
  PutPrivateBytes(id, "SIEMENS CSA HEADER", 0x0029, 0x10, std::string("CSA\0\1\2", 6));
  DicomParser p(id);
  ASSERT_EQ(p.ParseForInsert(), 1);
  ASSERT_EQ(p.ParseForAnonymize(), 1);
  EXPECT_FLOAT_EQ(p.priv.PixScale, 0.25f);
  EXPECT_EQ(p.priv.NumOfDecimalDigits, 3);
  EXPECT_EQ(p.priv.ActivePalette, 7);
  EXPECT_STREQ(p.priv.ImageType, "PARAM\\MAP");
  EXPECT_STREQ(p.priv.Siemens_ParameterFileName, "ep2d_diff");
  EXPECT_EQ(p.priv.CoRegMatrix, nullptr); // 12 values are not a matrix
  EXPECT_EQ(p.priv.IsRealigned, -1);
  EXPECT_EQ(p.priv.geDiffusionDirection[0], -1);
  ASSERT_EQ(p.priv.geBValueCount, 4);
  EXPECT_EQ(p.priv.geBValues[0], 1000);
  EXPECT_EQ(p.priv.geBValues[3], 4);
  ASSERT_EQ(p.priv.csaImageHeaderLength, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p.priv.csaImageHeader), 6), std::string("CSA\0\1\2", 6));
  EXPECT_EQ(p.priv.csaSeriesHeader, nullptr);

  // the full matrix, and the product's alternative block read first
  for (int k = 12; k < 17; ++k)
    ASSERT_TRUE(io.AddPrivateValue(id, "AMB_CoReg_ATT", 0x77, 0x01, plat::Variant(float(k)), -1));
  PutPrivate(id, "RZM_Velm_ATT", 0x77, 0x10, plat::ST, "from_alt");
  // The parser is pointed at the same object again, which now holds more values. Both parses have
  // to be repeated for the records to follow.
  p.SetNewMsgFileItem(id);
  ASSERT_EQ(p.ParseForInsert(), 1);
  ASSERT_EQ(p.ParseForAnonymize(), 1);
  ASSERT_NE(p.priv.CoRegMatrix, nullptr);
  // The object now holds 17 values, the first 1.0 and then 1 to 16. From index 1 on, each value
  // equals its index, so entry 15 must be 15.
  EXPECT_EQ(p.priv.CoRegMatrix[15], 15.0f);
  // The Siemens block still holds "ep2d_diff", but the alternative block comes first.
  EXPECT_STREQ(p.priv.Siemens_ParameterFileName, "from_alt");
  Free(id);
}

TEST_F(ParserTest, CompressedFramesArriveOneByOne) {
  int id = MakeImage(2, 2);
  PutInt(id, 0x00280008, 3);
  // The vector starts as zeros and only the low byte of each sample is set. The largest value is
  // 10 * 11 = 110, so it fits.
  std::vector<unsigned char> px(2 * 2 * 2 * 3);
  for (size_t k = 0; k < px.size() / 2; ++k)
    px[2 * k] = static_cast<unsigned char>(10 * k);
  PutPixels(id, px);
  DicomIO io;
  // The copy is a second object with its own id. Source and copy are both freed at the end.
  int lossless = io.CopyMessage(id, plat::JPEG_LOSSLESS_HIER_14);
  ASSERT_GE(lossless, 0) << io.GetfLastError();
  DicomParser p(lossless);
  p.ParseForInsert(); // classic multi-frame: 4087, the records are filled all the same
  ASSERT_EQ(p.ParseForAnonymize(), 1) << p.GetLastError();
  // The last sample of each frame is checked: 30, 70 and 110. A frame decoded into the wrong place
  // would show here.
  for (int f = 0; f < 3; ++f)
    EXPECT_EQ(p.pixel.frames[f][3], 10 * (4 * f + 3)) << f;
  FRAMEDATA *frames = nullptr;
  // The direct reader returns the number of frames and a linked list that the caller gives back
  // through DeleteFrameData. The third frame begins at sample 8, hence 80.
  ASSERT_EQ(io.ReadPixels(lossless, &frames), 3) << io.GetfLastError();
  EXPECT_EQ(frames->next->next->pixels[0], 80);
  DicomIO::DeleteFrameData(frames, true);
  Free(lossless);
  Free(id);
}
