// Fixed hashes of what the pixel reader, the pixel writer and the file
// writer give for a varied set of images (sizes, sample types, rescales,
// edge values, frame layouts, compressed frames and failures). The values
// were taken from the loops before they were made fast: any change in a
// sample, an extreme, a padding or an error text shows here.

#include "parameters/GeneralSettings.h"
#include "tagkit/DicomIO.h"
#include "tagkit/PixelRows.h"
#include "tagkit/tests/DicomParserFixture.h"
#include "tagkit/tests/TestEnv.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace parser_test;

using velm_test::OutputHash;

namespace {

// Samples from a small generator over the whole 16-bit range, with the
// extremes at the start.
std::vector<int> Mixed(size_t n, uint32_t seed) {
  // The same n and seed give the same samples on every run, as unsigned arithmetic wraps modulo
  // 2^32. The fixed hashes depend on these constants and on the edge list. The sample is the upper
  // half of the state, because the low bits of such a generator repeat quickly.
  std::vector<int> v(n);
  // The edges sit around the signed limit and at both ends of the unsigned range. With fewer than
  // nine samples just the first edges are used: Mixed(4, 19) is 0, 1, 2047, 4095 whatever the
  // seed.
  const int edges[] = {0, 1, 2047, 4095, 32767, 32768, 32769, 65534, 65535};
  for (size_t k = 0; k < n; ++k) {
    seed = seed * 1664525u + 1013904223u;
    v[k] = k < 9 ? edges[k] : int(seed >> 16);
  }
  return v;
}

// Gives a sawtooth that stays below the modulo, for 8-bit images (256) and 12-bit values (4096).
// With step 13 and modulo 256, sample 19 is 247 and sample 20 is 260 - 256 = 4.
std::vector<int> Ramp(size_t n, int step, int modulo) {
  std::vector<int> v(n);
  for (size_t k = 0; k < n; ++k)
    v[k] = int((k * size_t(step)) % size_t(modulo));
  return v;
}

// Lays the samples out as little-endian bytes, one or two a sample. DICOM values have an even
// length, so an odd number of 8-bit samples gets a zero byte: a 3 x 3 image gives 10 bytes.
std::vector<unsigned char> Packed(const std::vector<int> &samples, int bits) {
  std::vector<unsigned char> px;
  for (int v : samples) {
    px.push_back(static_cast<unsigned char>(v & 0xFF));
    if (bits > 8)
      px.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  }
  if (px.size() & 1)
    px.push_back(0);
  return px;
}

// Describes an image before it becomes a message. The samples should number rows * columns *
// frames, and a case that gives fewer does so to test short data.
struct Image {
  // A representation of 0 means unsigned samples and 1 means two's complement.
  int rows = 4, columns = 4, bits = 16, representation = 0, frames = 1;
  std::vector<int> samples; // every frame's, frame after frame
  // An empty intercept or slope leaves its attribute out of the message, which is not the same as
  // writing 0 or 1.
  std::string photometric = "MONOCHROME2", intercept, slope;
};

// Turns the description into a message that the caller frees. The high bit is one less than the
// bit count, and the number of frames is written only for more than one frame.
int Build(const Image &im) {
  const int id = MakeImage(im.rows, im.columns);
  PutInt(id, 0x00280100, im.bits);
  PutInt(id, 0x00280101, im.bits);
  PutInt(id, 0x00280102, im.bits - 1);
  PutInt(id, 0x00280103, im.representation);
  if (im.frames > 1)
    PutInt(id, 0x00280008, im.frames);
  Put(id, 0x00280004, im.photometric);
  if (!im.intercept.empty())
    Put(id, 0x00281052, im.intercept);
  if (!im.slope.empty())
    Put(id, 0x00281053, im.slope);
  PutPixels(id, Packed(im.samples, im.bits));
  return id;
}

// The per-frame functional groups, each with its frame's rescale; an empty
// intercept leaves the item without a transformation.
void PerFrameRescales(int id, const std::vector<std::pair<std::string, std::string>> &rescales) {
  for (const auto &[intercept, slope] : rescales) {
    // An item is added even when it has no transformation. Items belong to frames by position, so
    // leaving one out would shift the rescales of the frames behind it.
    const int item = NewItem();
    if (!intercept.empty()) {
      const int transform = NewItem();
      Put(transform, 0x00281052, intercept);
      Put(transform, 0x00281053, slope);
      Put(transform, 0x00281054, "US");
      AddItem(item, 0x00289145, transform);
    }
    AddItem(id, 0x52009230, item);
  }
}

// Planar 0 stores the colours pixel by pixel and 1 plane by plane. Without withPlanar the
// attribute is removed and the planar argument has no effect.
int Colour(int rows, int columns, int planar, bool withPlanar) {
  const int id = MakeImage(rows, columns);
  PutInt(id, 0x00280002, 3);
  Put(id, 0x00280004, "RGB");
  if (withPlanar)
    PutInt(id, 0x00280006, planar);
  else
    plat::MC_Delete_Attribute(id, 0x00280006);
  PutInt(id, 0x00280100, 8);
  PutInt(id, 0x00280101, 8);
  PutInt(id, 0x00280102, 7);
  // The stored bytes do not depend on the planar setting, so for one image size a different result
  // can come only from how the reader splits them.
  std::vector<int> samples = Ramp(size_t(rows * columns * 3), 37, 256);
  PutPixels(id, Packed(samples, 8));
  return id;
}

// Hashes the frame count and then, for each record of the list, its side, extremes, samples per
// pixel and planes. A change in any of these changes the hash.
void HashFrames(OutputHash &h, int n, const FRAMEDATA *f) {
  h.Add<int64_t>(n);
  for (; f; f = f->next) {
    h.Add<int64_t>(f->dim);
    h.Add<int64_t>(f->minValue);
    h.Add<int64_t>(f->maxValue);
    h.Add<int64_t>(f->samplesPerPixel);
    // A frame is a square of side dim, so the hash covers the padding of images that are not
    // square.
    const size_t count = size_t(f->dim) * size_t(f->dim);
    // A grey frame has no green or blue plane, and the null pointers are skipped.
    for (const short *plane : {f->pixels, f->green, f->blue})
      if (plane)
        h.Bytes(plane, count * sizeof(short));
  }
}

// The read of a message: the frame count, every frame, the error text of a failure.
uint64_t ReadHash(int id) {
  DicomIO io;
  FRAMEDATA *f = nullptr;
  const int n = io.ReadPixels(id, &f);
  OutputHash h;
  HashFrames(h, n, f);
  // A failed read adds its error text, so two failures with different messages have different
  // hashes.
  if (n <= 0)
    h.Text(io.GetfLastError());
  DicomIO::DeleteFrameData(f, true);
  return h.Value();
}

// A copy of the message in another transfer syntax, read back.
uint64_t CopyReadHash(int id, int syntax) {
  // Tests the decoder: the copy is encoded in the given syntax and then read like any other
  // message. The caller's message is left for the caller to free.
  DicomIO io;
  int copy = io.CopyMessage(id, syntax);
  // A failed copy gives 0, which is none of the expected values, so it shows as a mismatch.
  if (copy < 0)
    return 0;
  const uint64_t h = ReadHash(copy);
  Free(copy);
  return h;
}

// The work is held as a function and not as a finished hash, because the loops below run the same
// case once for each kernel form. Each run therefore builds and frees its own objects.
struct ReadCase {
  const char *name;
  std::function<uint64_t()> run;
  uint64_t expected;
};

uint64_t Plain(const Image &im) {
  int id = Build(im);
  const uint64_t h = ReadHash(id);
  Free(id);
  return h;
}

// Builds a 16-bit, single-frame description. Cases that need 8 bits, more frames or another
// photometric interpretation change the result before it is built.
Image Grey(int rows, int columns, std::vector<int> samples, int representation = 0,
           const char *intercept = "", const char *slope = "") {
  Image im;
  im.rows = rows;
  im.columns = columns;
  im.samples = std::move(samples);
  im.representation = representation;
  im.intercept = intercept;
  im.slope = slope;
  return im;
}

// The object-level rescale and the per-frame rescales are separate arguments, so a case can give
// either or both. An empty list adds no per-frame items. The samples are seeded from the shape: 4
// frames of side 24 use 4 * 31 + 24 = 148.
uint64_t MultiFrame(int frames, int side, const std::vector<std::pair<std::string, std::string>> &rescales,
                    int representation = 0, const char *intercept = "", const char *slope = "") {
  Image im = Grey(side, side, Mixed(size_t(frames * side * side), uint32_t(frames * 31 + side)),
                  representation, intercept, slope);
  im.frames = frames;
  int id = Build(im);
  PerFrameRescales(id, rescales);
  const uint64_t h = ReadHash(id);
  Free(id);
  return h;
}

std::vector<std::pair<std::string, std::string>> Same(int n, const char *intercept, const char *slope) {
  return std::vector<std::pair<std::string, std::string>>(size_t(n), {intercept, slope});
}

// Neighbouring frames differ in both values: frame 0 has 0.25 and 2.5, frame 1 has -3.25 and 0.5,
// frame 2 has -6.25 and 2.5. A rescale applied to the wrong frame changes the hash.
std::vector<std::pair<std::string, std::string>> Distinct(int n) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int f = 0; f < n; ++f)
    out.push_back({std::to_string(-3 * f) + ".25", f % 2 ? "0.5" : "2.5"});
  return out;
}

class PixelHashTest : public ::testing::Test {
protected:
  void SetUp() override { open0 = plat::MC_Open_Object_Count(); }
  void TearDown() override {
    // The setting lives in a shared instance and would otherwise carry over into later tests. It
    // is put back here as well as in the case that changes it.
    GeneralSettings::GetInstance()->SkipDicomPixRescale = false;
    EXPECT_EQ(plat::MC_Open_Object_Count(), open0);
  }
  int open0 = 0;
};

} // namespace

TEST_F(PixelHashTest, ReadsKeepTheirSamples) {
  const ReadCase cases[] = {
      {"16-bit unsigned extremes, wide", [] { return Plain(Grey(3, 5, Mixed(15, 1))); },
       0x200d3f1e880116cbull},
      {"16-bit signed extremes, tall", [] { return Plain(Grey(5, 3, Mixed(15, 2), 1)); },
       0xecf9140317fcee95ull},
      {"one sample", [] { return Plain(Grey(1, 1, {65535}, 1, "-1024", "1")); }, 0x9abfbbf4f36f4a3eull},
      {"8-bit odd square",
       [] {
         Image im = Grey(3, 3, Ramp(9, 29, 256));
         // Nine one-byte samples are an odd count, so the value ends with a pad byte that must not
         // turn up as a sample.
         im.bits = 8;
         return Plain(im);
       },
       0x3d6a2cc61e6866e6ull},
      {"8-bit rescaled",
       [] {
         // The results leave the 8-bit range on both sides: sample 0 becomes -100 and sample 19,
         // stored as 247, becomes 394.
         Image im = Grey(5, 7, Ramp(35, 13, 256), 0, "-100", "2");
         im.bits = 8;
         return Plain(im);
       },
       0x85884ebefca8530dull},
      {"MONOCHROME1 padding, rescaled",
       [] {
         // An image of 4 x 7 does not fill its square, so the hash includes padding. In
         // MONOCHROME1 the lowest value is shown white, which makes the padding a case of its own.
         Image im = Grey(4, 7, Mixed(28, 3), 0, "-1024", "1");
         im.photometric = "MONOCHROME1";
         return Plain(im);
       },
       0xb6d37a1c431e4267ull},
      {"fractional rescale, halves", [] { return Plain(Grey(16, 16, Mixed(256, 4), 0, "0.5", "2.5")); },
       0xc31137beebbce567ull},
      {"negative slope, signed", [] { return Plain(Grey(16, 16, Mixed(256, 5), 1, "0.25", "-1")); },
       0xbd82e7b2be4df862ull},
      {"tenth slope", [] { return Plain(Grey(16, 12, Mixed(192, 6), 0, "0", "0.1")); },
       0xd140a84cf1d8b7e0ull},
      {"huge slope clamps", [] { return Plain(Grey(12, 16, Mixed(192, 7), 1, "0", "1000000")); },
       0xd7a76aaa72c9efedull},
      {"below the range", [] { return Plain(Grey(8, 8, Mixed(64, 8), 0, "-32768.5", "0.5")); },
       0xf3bba571e8a8e4f4ull},
      {"tiny intercept", [] { return Plain(Grey(8, 8, Mixed(64, 9), 1, "0.0000001", "1")); },
       0xdc5283d7bcad5b5dull},
      {"slope zero reads as one", [] { return Plain(Grey(8, 8, Mixed(64, 10), 0, "-7", "0")); },
       0x6505875cb30f9b36ull},
      {"slope not a number", [] { return Plain(Grey(8, 8, Mixed(64, 11), 0, "3", "NaN")); },
       0x7414211f745d29cdull},
      {"intercept only", [] { return Plain(Grey(8, 8, Mixed(64, 12), 0, "-1024", "")); },
       0xbd3a2dd8dbb458fcull},
      {"large frame, rescaled unsigned",
       [] { return Plain(Grey(300, 300, Mixed(90000, 13), 0, "-1024", "1.5")); }, 0xa704af8edebf1f1bull},
      {"large frame, rescaled signed",
       [] { return Plain(Grey(290, 310, Mixed(89900, 14), 1, "-0.5", "0.5")); }, 0xf48042426d33a4eeull},
      {"large frame, no rescale", [] { return Plain(Grey(310, 290, Mixed(89900, 15))); },
       0xad6dc28f21dc1886ull},
      {"frames sharing a rescale in no power of two",
       [] { return MultiFrame(4, 24, Same(4, "-7.3", "1.2345")); }, 0x6d60b77cf2705964ull},
      {"large frame, rescale in no power of two",
       [] { return Plain(Grey(260, 270, Mixed(70200, 41), 1, "0.1", "0.7")); }, 0xe3fea693a7d11585ull},
      {"small frame, rescale in no power of two",
       [] { return Plain(Grey(9, 11, Mixed(99, 42), 1, "-100.3", "3.3")); }, 0x5707629cc195a6dbull},
      {"rescale switched off",
       [] {
         // The switch is set for this one read and put back before the return, because the later
         // cases in the table and the next kernel form need the rescale.
         GeneralSettings::GetInstance()->SkipDicomPixRescale = true;
         const uint64_t h = Plain(Grey(16, 16, Mixed(256, 16), 0, "-1024", "1.5"));
         GeneralSettings::GetInstance()->SkipDicomPixRescale = false;
         return h;
       },
       0x0dce00a6e673f803ull},
      {"frames sharing their rescale", [] { return MultiFrame(5, 32, Same(5, "-12", "1.5")); },
       0x82ddc27e91467687ull},
      {"frames with their own rescales", [] { return MultiFrame(6, 32, Distinct(6), 1); },
       0xa47ccfbe2fc9ea03ull},
      {"a frame without a transformation",
       [] {
         // The third frame keeps its item but loses its transformation, while the object has a
         // rescale of 100 and 2. The hash fixes what that frame gets beside neighbours with their
         // own values.
         auto rescales = Same(4, "-12", "1.5");
         rescales[2] = {"", ""};
         return MultiFrame(4, 16, rescales, 0, "100", "2");
       },
       0x8686d1a993f91e62ull},
      {"items not one per frame", [] { return MultiFrame(3, 16, Same(2, "-12", "1.5"), 0, "5", "3"); },
       0x78e1ac1651ea948bull},
      {"twenty frames", [] { return MultiFrame(20, 8, {}, 1, "-1", "1"); }, 0xc2897400363cf4ebull},
      {"frames across the pieces", [] { return MultiFrame(3, 200, Same(3, "1", "0.75")); },
       0x78b13cf4734b9562ull},
      {"8-bit odd frames",
       [] {
         // With 9 bytes a frame the second frame starts at an odd byte offset, and one pad byte
         // follows the 27 samples.
         Image im = Grey(3, 3, Ramp(27, 11, 256));
         im.bits = 8;
         im.frames = 3;
         return Plain(im);
       },
       0x6a09d8b323aeffd4ull},
      {"colour, by pixel",
       [] {
         int id = Colour(3, 4, 0, true);
         const uint64_t h = ReadHash(id);
         Free(id);
         return h;
       },
       0xc206fd1125c3d853ull},
      {"colour, by plane",
       [] {
         // Here the 12 samples of each colour lie together, red, then green, then blue.
         int id = Colour(4, 3, 1, true);
         const uint64_t h = ReadHash(id);
         Free(id);
         return h;
       },
       0x64cf127f6f94a053ull},
      {"colour without its planar configuration",
       [] {
         // Same size and bytes as the case before, but with no planar configuration in the
         // message. The hash fixes how the reader then takes the samples.
         int id = Colour(4, 3, 0, false);
         const uint64_t h = ReadHash(id);
         Free(id);
         return h;
       },
       0xdabac42e9334735aull},
      {"RLE 16-bit",
       [] {
         // Signed 16-bit samples with the extremes go through the RLE encoder and decoder and are
         // then rescaled.
         int id = Build(Grey(5, 7, Mixed(35, 17), 1, "-10", "2"));
         const uint64_t h = CopyReadHash(id, plat::RLE);
         Free(id);
         return h;
       },
       0x902e2764a968e300ull},
      {"RLE 8-bit odd frames",
       [] {
         // Each frame has 9 bytes, while encapsulated fragments have an even length, so the
         // padding occurs in every frame and not just at the end.
         Image im = Grey(3, 3, Ramp(27, 7, 256));
         im.bits = 8;
         im.frames = 3;
         int id = Build(im);
         const uint64_t h = CopyReadHash(id, plat::RLE);
         Free(id);
         return h;
       },
       0xbd542023a43de2a5ull},
      {"JPEG lossless frames",
       [] {
         // The 48 samples are two frames of 6 x 4. The ramp passes 4095 once, at sample 43, where
         // 4171 becomes 75.
         Image im = Grey(6, 4, Ramp(48, 97, 4096), 0, "-20", "1.5");
         im.frames = 2;
         int id = Build(im);
         const uint64_t h = CopyReadHash(id, plat::JPEG_LOSSLESS_HIER_14);
         Free(id);
         return h;
       },
       0x0215c04005647fd9ull},
      {"frames missing",
       [] {
         // Ten frames of four samples are declared and 36 samples given, so the data ends after
         // nine whole frames.
         Image im = Grey(2, 2, Mixed(36, 18));
         im.frames = 10;
         return Plain(im);
       },
       0x382679072d81c66cull},
      {"palette colour",
       [] {
         // Build writes no colour tables, so this message names a palette that it does not hold.
         Image im = Grey(2, 2, Mixed(4, 19));
         im.photometric = "PALETTE COLOR";
         return Plain(im);
       },
       0xd5aab609cbd68013ull},
  };
  // The table has one expected value a case, so every kernel form must agree to the bit. The
  // hashes are compared as hex text to make a failure readable against the table.
  velm_test::ForEachKernelForm([&] {
    for (const ReadCase &c : cases)
      EXPECT_EQ(OutputHash::HexOf(c.run()), OutputHash::HexOf(c.expected)) << c.name;
  });
}

namespace {

// The pixel data and the layout attributes that a write leaves in the message.
void HashWritten(OutputHash &h, int id) {
  // For each attribute both its presence and its text are hashed, so one that is absent differs
  // from one that is there but empty. The rescale tags are included because a write may change
  // them along with the layout.
  DicomIO io;
  for (unsigned long tag : {0x00280002ul, 0x00280006ul, 0x00280100ul, 0x00280101ul, 0x00280102ul,
                            0x00281052ul, 0x00281053ul, 0x00281054ul, 0x00280004ul}) {
    std::string v;
    h.Add<int64_t>(io.ReadAttribute(id, tag, v) ? 1 : 0);
    h.Text(v);
  }
  std::string bytes;
  h.Add<int64_t>(io.ReadByteAttribute(id, 0x7FE00010, bytes) ? 1 : 0);
  h.Text(bytes);
}

// The frames of `from` read and written again into a copy of it in `syntax`.
uint64_t RewriteHash(int from, int syntax, bool crop) {
  // Takes a message through a full round: read the frames, copy the message, write the frames into
  // the copy and hash what the copy then holds.
  DicomIO io;
  FRAMEDATA *f = nullptr;
  OutputHash h;
  h.Add<int64_t>(io.ReadPixels(from, &f));
  // The copy is made uncompressed and only then switched to the wanted syntax, so the compression
  // under test is that of WritePixels and not that of CopyMessage.
  int to = io.CopyMessage(from, plat::EXPLICIT_LITTLE_ENDIAN);
  if (to < 0 || (syntax != plat::EXPLICIT_LITTLE_ENDIAN && !io.SetTransferSyntax(to, syntax)))
    h.Text("no copy: " + io.GetfLastError());
  else {
    const bool written = io.WritePixels(to, f, crop);
    h.Add<int64_t>(written);
    // Uncompressed results are compared byte by byte with their layout attributes. Encapsulated
    // ones are decoded again, so it is their samples that are fixed and not the encoded stream.
    if (written && syntax == plat::EXPLICIT_LITTLE_ENDIAN)
      HashWritten(h, to);
    else if (written) {
      // encapsulated frames: read back through the reader
      h.Add<int64_t>(int64_t(ReadHash(to)));
    } else
      h.Text(io.GetfLastError());
  }
  // The copy exists even when switching its syntax failed, so this tests the id and not the
  // success of the write.
  if (to >= 0)
    Free(to);
  DicomIO::DeleteFrameData(f, true);
  return h.Value();
}

// Cropping is the default because the reader gives square frames. The cases that turn it off use
// square images, 6 x 6 and 8 x 8, where frame and image have the same size.
uint64_t Rewrite(const Image &im, int syntax = plat::EXPLICIT_LITTLE_ENDIAN, bool crop = true) {
  int id = Build(im);
  const uint64_t h = RewriteHash(id, syntax, crop);
  Free(id);
  return h;
}

// A message written to a file, the file's bytes; the file object is freed.
uint64_t FileHash(int id, const std::string &name) {
  // Takes over the id: after MessageToFile the object is a file, and CloseFile frees it, so
  // callers must not free it again. The path is not hashed, which keeps the result independent of
  // the test directory.
  DicomIO io;
  const std::string path = tagkit_test::NewPath(name);
  OutputHash h;
  h.Add<int64_t>(io.MessageToFile(id, path, "HASHTEST"));
  h.Add<int64_t>(io.WriteFile(id, ""));
  h.Text(tagkit_test::ReadAll(path));
  io.CloseFile(id);
  return h.Value();
}

} // namespace

TEST_F(PixelHashTest, WritesKeepTheirBytes) {
  const ReadCase cases[] = {
      {"16-bit wide", [] { return Rewrite(Grey(3, 5, Mixed(15, 21), 1)); }, 0x3920e3e915607f19ull},
      {"16-bit tall, rescaled", [] { return Rewrite(Grey(5, 3, Mixed(15, 22), 0, "-1024", "1.5")); },
       0x58e69cea68b13877ull},
      {"16-bit square, uncropped",
       [] { return Rewrite(Grey(6, 6, Mixed(36, 23), 1), plat::EXPLICIT_LITTLE_ENDIAN, false); },
       0xa47b60ba56b2e368ull},
      {"16-bit large, odd sides", [] { return Rewrite(Grey(301, 299, Mixed(90000 - 1, 24))); },
       0x2b1233f8faa78a89ull},
      {"three frames",
       [] {
         Image im = Grey(40, 30, Mixed(3600, 25), 1);
         im.frames = 3;
         return Rewrite(im);
       },
       0x359852869a0ec123ull},
      {"8-bit odd count",
       [] {
         // Fifteen one-byte samples are read into a square frame and written back, and the odd
         // count needs its pad byte again.
         Image im = Grey(3, 5, Ramp(15, 17, 256));
         im.bits = 8;
         return Rewrite(im);
       },
       0xc64530910176eee0ull},
      {"colour",
       [] {
         // Built by hand because Image describes grey pictures only. The 45 bytes of the three
         // planes are an odd count as well.
         int id = Colour(3, 5, 1, true);
         const uint64_t h = RewriteHash(id, plat::EXPLICIT_LITTLE_ENDIAN, true);
         Free(id);
         return h;
       },
       0x1da18c4ae1019bb7ull},
      {"RLE frames",
       [] {
         // The 70 samples are two frames of 7 x 5, neither of them square, so the encoder works on
         // cropped frames.
         Image im = Grey(7, 5, Mixed(70, 26), 1);
         im.frames = 2;
         return Rewrite(im, plat::RLE);
       },
       0x7fd3396163835d26ull},
      {"JPEG lossless frames",
       [] {
         Image im = Grey(9, 12, Ramp(216, 61, 4096));
         im.frames = 2;
         return Rewrite(im, plat::JPEG_LOSSLESS_HIER_14);
       },
       0x3962f81f5bcbed4full},
      {"JPEG lossless, one uncropped frame",
       [] { return Rewrite(Grey(8, 8, Ramp(64, 41, 4096)), plat::JPEG_LOSSLESS_HIER_14, false); },
       0x80fe1e30dde5722dull},
      {"fewer records than frames",
       [] {
         int id = Build(Grey(2, 2, Mixed(4, 27)));
         DicomIO io;
         FRAMEDATA *f = nullptr;
         io.ReadPixels(id, &f);
         // The frame count is raised after the read, so the list holds one record while the
         // message asks for two. Raising it earlier would make the read itself the thing tested.
         PutInt(id, 0x00280008, 2);
         OutputHash h;
         h.Add<int64_t>(io.WritePixels(id, f, true));
         h.Text(io.GetfLastError());
         DicomIO::DeleteFrameData(f, true);
         Free(id);
         return h.Value();
       },
       0x6e2b3fa99d12b2dbull},
  };
  // A rewrite reads and writes, so a kernel form that differs in either direction shows here.
  velm_test::ForEachKernelForm([&] {
    for (const ReadCase &c : cases)
      EXPECT_EQ(OutputHash::HexOf(c.run()), OutputHash::HexOf(c.expected)) << c.name;
  });
}

TEST_F(PixelHashTest, FilesKeepTheirBytes) {
  const ReadCase cases[] = {
      {"small image",
       [] {
         // There is no Free after this, because FileHash closes the object.
         int id = Build(Grey(3, 5, Mixed(15, 31), 1, "-1024", "1"));
         const uint64_t h = FileHash(id, "small.dcm");
         return h;
       },
       0xcdba5ab20c3fe4ceull},
      {"large image",
       [] {
         Image im = Grey(301, 299, Mixed(90000 - 1, 32));
         im.frames = 1;
         int id = Build(im);
         const uint64_t h = FileHash(id, "large.dcm");
         return h;
       },
       0x923b2b94b504036eull},
      {"8-bit frames",
       [] {
         // One frame has 33 * 17 = 561 bytes and all five have 2805, so the frames start at odd
         // and even offsets in turn and one pad byte ends the value.
         Image im = Grey(33, 17, Ramp(33 * 17 * 5, 3, 256));
         im.bits = 8;
         im.frames = 5;
         int id = Build(im);
         const uint64_t h = FileHash(id, "frames.dcm");
         return h;
       },
       0x69217224fe209b3cull},
      {"JPEG lossless",
       [] {
         Image im = Grey(64, 48, Ramp(64 * 48, 7, 4096));
         int id = Build(im);
         DicomIO io;
         // The source can be freed as soon as the copy exists. The copy then passes to FileHash,
         // which closes it.
         int copy = io.CopyMessage(id, plat::JPEG_LOSSLESS_HIER_14);
         Free(id);
         if (copy < 0)
           return uint64_t(0);
         return FileHash(copy, "jpeg.dcm");
       },
       0x82a534132c6721b5ull},
  };
  for (const ReadCase &c : cases)
    EXPECT_EQ(OutputHash::HexOf(c.run()), OutputHash::HexOf(c.expected)) << c.name;
}

// The row rescale against the one-sample rescale, over every stored value:
// slopes and intercepts that put samples exactly half way, beyond the 16-bit
// range on both sides, at tiny and huge scales, in whole numbers, in
// multiples of 1/512 and of finer powers of two and in no such multiples,
// and rows that end between two vector steps.
TEST(PixelRows, RowsEqualTheSampleRescale) {
  // With the intercepts below and both signs this gives 16 * 13 * 2 = 416 combinations. A slope of
  // 0.5 puts every odd value exactly half way, and 1e6 sends nearly every value out of range.
  const double slopes[] = {1,    1.5,       -1,         0.1,   2.5,   0.5, 1.0 / 3, -0.7,
                           1e-9, 1.0 / 512, 1.0 / 1024, 32767, 65536, 1e6, 1e300,   -1e300};
  // The values -32768.5 and 32767.5 lie half a step beyond the ends of the 16-bit range, where
  // rounding and clamping meet.
  const double intercepts[] = {0,        -1024,   0.5,      -0.5,    0.25, 1.0 / 512, 1e-7,
                               -32768.5, 32767.5, 16383.75, 1 << 29, 1e10, -1e10};
  std::vector<unsigned short> stored(65536);
  for (size_t v = 0; v < stored.size(); ++v)
    stored[v] = static_cast<unsigned short>(v * 40503u); // every value once, in a mixed order
  std::vector<short> out(stored.size());
  velm_test::ForEachKernelForm([&] {
    // Combinations that the row rescale does not serve are skipped, so this count shows that the
    // loop compared something.
    int served = 0;
    for (double slope : slopes)
      for (double intercept : intercepts)
        for (bool signedValues : {false, true}) {
          const tagkit::detail::RowRescale rescale(slope, intercept, signedValues);
          if (!rescale.Serves())
            continue;
          ++served;
          // The full length covers every stored value, while 13 and 7 leave a remainder for the
          // end of the row.
          for (int n : {65536, 13, 7}) {
            // The extremes are passed in and out by reference and start at the opposite ends, so
            // that the first sample replaces both. The reference loop starts its own pair in the
            // same way.
            short lo = 32767, hi = -32768;
            rescale(stored.data(), out.data(), n, lo, hi);
            short wantLo = 32767, wantHi = -32768;
            int wrong = 0;
            for (int k = 0; k < n; ++k) {
              // The same 16 bits are read as signed or unsigned: 40503 becomes -25033 when signed.
              const double v =
                  signedValues ? double(static_cast<short>(stored[size_t(k)])) : double(stored[size_t(k)]);
              const short want = tagkit::detail::Rescaled(v * slope + intercept);
              // Mismatches are counted and reported once a row, since a broken kernel would
              // otherwise print up to 65536 failures for one combination.
              wrong += out[size_t(k)] != want;
              wantLo = std::min(wantLo, want);
              wantHi = std::max(wantHi, want);
            }
            EXPECT_EQ(wrong, 0) << slope << " " << intercept << " " << signedValues << " " << n;
            EXPECT_EQ(lo, wantLo);
            EXPECT_EQ(hi, wantHi);
          }
        }
    EXPECT_GT(served, 0); // the whole-number and power-of-two rescales serve everywhere
  });
  // a slope or intercept that is not finite is never served: a sample could be no number
  EXPECT_FALSE(tagkit::detail::RowRescale(std::nan(""), 0, false).Serves());
  EXPECT_FALSE(tagkit::detail::RowRescale(1, HUGE_VAL, true).Serves());
}
