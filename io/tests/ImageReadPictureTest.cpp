// Bitmap and JPEG pictures into square 16-bit images: the pixel formats, the
// centring, the display window, and files that are not pictures.

#include "io/ImageRead.h"

#include "io/TBitmap.h"
#include "pixstore/nImage.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Low byte first, as bitmap headers need. Bits above the sixteenth are dropped, which lets Put32
// build a 32-bit value from two calls, low half first.
void Put16(std::string &b, uint32_t v) {
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
void Put32(std::string &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A Windows bitmap file; `pixel(x, y)` gives the bytes of the pixel at
// column x of row y (row 0 at the top). Rows are stored bottom-up unless
// topDown, padded to four bytes.
std::string Bmp(int w, int h, int bits, const std::function<std::string(int, int)> &pixel,
                const std::vector<uint32_t> &palette = {}, uint32_t compression = 0,
                const std::vector<uint32_t> &masks = {}, bool topDown = false) {
  // Palette entries and channel masks share the space between the headers and the pixel rows.
  // Little-endian order turns the entry 0x00FF0000 into the bytes 00 00 FF 00, that is blue 0,
  // green 0, red 255 and a spare byte.
  std::string table;
  for (uint32_t c : palette)
    Put32(table, c);
  for (uint32_t m : masks)
    Put32(table, m);
  std::string rows;
  // Bits per row rounded up to whole 32-bit words, then turned into bytes: 4 pixels of 24 bits are
  // 96 bits, (96 + 31) / 32 = 3 words, so 12 bytes. Two 1-bit pixels still take 4 bytes.
  const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  for (int i = 0; i < h; ++i) {
    // i counts rows in file order and y in picture order. With h = 200 the first stored row is y =
    // 199 unless topDown is set.
    const int y = topDown ? i : h - 1 - i;
    std::string row;
    if (bits < 8) {
      row.assign(stride, '\0');
      for (int x = 0; x < w; ++x) {
        const int v = uint8_t(pixel(x, y)[0]);
        const int perByte = 8 / bits;
        // The leftmost pixel goes into the highest bits: at 4 bits, x = 0 is shifted by 4 and x =
        // 1 by 0; at 1 bit, x = 1 is shifted by 6. The value must fit in the given number of bits,
        // or it would spill into its neighbour.
        row[size_t(x / perByte)] = char(row[size_t(x / perByte)] | v << (8 - bits * (x % perByte + 1)));
      }
    } else {
      for (int x = 0; x < w; ++x)
        row += pixel(x, y);
      row.resize(stride, '\0');
    }
    rows += row;
  }
  std::string b = "BM";
  // 14 bytes of file header and 40 of info header come before the table. Four palette entries add
  // 16 bytes, so the pixels start at 70; three masks add 12, so they start at 66.
  const uint32_t offset = 14 + 40 + uint32_t(table.size());
  Put32(b, offset + uint32_t(rows.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, uint32_t(w));
  // A negative height is how the format marks rows stored from the top down.
  Put32(b, uint32_t(topDown ? -h : h));
  Put16(b, 1);
  Put16(b, uint32_t(bits));
  Put32(b, compression);
  Put32(b, uint32_t(rows.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  // Only palette entries are counted here; masks are announced by the compression value instead.
  Put32(b, uint32_t(palette.size()));
  Put32(b, 0);
  return b + table + rows;
}

std::string Write(const std::string &bytes, const char *name = "pic.bmp") {
  const std::string path = tagkit_test::NewPath(name);
  tagkit_test::WriteAll(path, bytes);
  return path;
}

// The loader receives only the image, so the path given to the constructor is what leads it to the
// file. An exception from the loader passes through to the test, and the unique_ptr frees the
// image on the way.
std::unique_ptr<nImage> LoadBmp(const std::string &path) {
  auto im = std::make_unique<nImage>(nullptr, path);
  ImageRead::LoadBMP_image(im.get());
  return im;
}

// A JPEG file of w x h pixels, grey (one component) or colour.
std::string Jpeg(int w, int h, bool grey, const std::function<std::vector<uint8_t>(int, int)> &pixel) {
  const std::string path = tagkit_test::NewPath("pic.jpg");
  FILE *out = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so this call must come after in_color_space is
  // set and before the quality is changed.
  jpeg_set_defaults(&info);
  // Even at quality 100 JPEG is lossy, which is why the tests compare decoded pixels with a
  // tolerance.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(w) * (grey ? 1 : 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The callback must return exactly one byte for grey or three for colour; a longer vector
      // would run into the next pixel or past the row.
      const std::vector<uint8_t> v = pixel(x, y);
      std::copy(v.begin(), v.end(), row.begin() + ptrdiff_t(x) * (grey ? 1 : 3));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  // Finishing writes the remaining data to the stream, so it must come before fclose, and the file
  // is complete by the time the path is returned.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
  return path;
}

// The window is fixed rather than measured: a 2 x 2 picture whose brightest value is 11 still has
// to report 0 to 255. The level is 255 / 2 rounded down.
void ExpectPictureWindow(const nImage &im) {
  EXPECT_EQ(im.imageMax, 255);
  EXPECT_EQ(im.imageMin, 0);
  EXPECT_EQ(im.windowMin, 0);
  EXPECT_EQ(im.windowMax, 255);
  EXPECT_EQ(im.windowWidth, 255);
  EXPECT_EQ(im.windowLevel, 127);
  EXPECT_EQ(im.defaultWindowWidth, 255);
  EXPECT_EQ(im.defaultWindowLevel, 127);
}

} // namespace

TEST(BitmapPictures, TwentyFourBitIsCentredInThreePlanes) {
  // red = x, green = y, blue = 7
  auto im = LoadBmp(Write(Bmp(300, 200, 24, [](int x, int y) {
    // Bitmap pixels are stored blue, green, red, so the column number ends up in the red plane,
    // which is im->pixels.
    return std::string{char(7), char(y), char(x)};
  })));
  // The parameters keep the picture's own 300 x 200 size, while width and height give the square,
  // whose side is the longer edge. The border is therefore (300 - 200) / 2 = 50 rows above and
  // below.
  EXPECT_EQ(im->GetImageParameters()->fileType, FT_BMP);
  EXPECT_EQ(im->GetImageParameters()->columns, 300);
  EXPECT_EQ(im->GetImageParameters()->rows, 200);
  EXPECT_EQ(im->width, 300);
  EXPECT_EQ(im->height, 300);
  EXPECT_TRUE(im->isColour);
  ASSERT_TRUE(im->greenPixels && im->bluePixels);
  // Rows shifted down by 50: row 49 is border, row 50 is the picture's first.
  EXPECT_EQ(im->pixels[49 * 300 + 10], 0);
  EXPECT_EQ(im->pixels[50 * 300 + 10], 10);
  EXPECT_EQ(im->greenPixels[(50 + 3) * 300 + 10], 3);
  EXPECT_EQ(im->bluePixels[50 * 300 + 299], 7);
  EXPECT_EQ(im->pixels[250 * 300], 0);
  ExpectPictureWindow(*im);
}

TEST(BitmapPictures, PixelFormats) {
  // Index 1 is pure green, and index 3 has red 0x12 and green 0x34; the 4-bit case relies on these
  // two entries.
  const std::vector<uint32_t> redGreen = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456};
  struct Case {
    const char *name;
    std::string file;
    bool colour;
    std::vector<int> first; // first plane, row by row of the 2 x 2 square
    // Compared only when colour is true, so grey cases leave it empty.
    std::vector<int> green;
  };
  const Case cases[] = {
      // Palette indices are the grey values, whatever the colours are.
      {"8 bits",
       Bmp(
           2, 2, 8, [](int x, int y) { return std::string(1, char(3 * y + x)); }, redGreen),
       false,
       {0, 1, 3, 4},
       {}},
      // The low five bits of the first byte, times 8.
      {"16 bits 5-6-5",
       Bmp(2, 2, 16,
           [](int x, int) {
             // The left pixel's low byte 1 gives 1 * 8 = 8, and the right pixel's 0xFF gives 31 *
             // 8 = 248.
             return x ? std::string{char(0xFF), char(0xFF)} : std::string{char(1), 0};
           },
           {}, 3, {0xF800, 0x07E0, 0x001F}),
       false,
       {8, 248, 8, 248},
       {}},
      // 1 bit: converted to colour through the two palette entries.
      {"1 bit",
       Bmp(2, 2, 1, [](int x, int y) { return std::string(1, char((x + y) % 2)); }, {0x00FF0000, 0x0000FF00}),
       true,
       {255, 0, 0, 255},
       {0, 255, 255, 0}},
      {"4 bits",
       Bmp(
           2, 2, 4, [](int x, int) { return std::string(1, char(x ? 3 : 1)); }, redGreen),
       true,
       {0, 0x12, 0, 0x12},
       {255, 0x34, 255, 0x34}},
      // 15 bits (plain 16-bit files): red 31 -> 255, converted to colour.
      {"15 bits",
       Bmp(2, 2, 16,
           [](int, int) {
             // Stored low byte first, this is 0x7C00: the five red bits are set, green and blue
             // are zero.
             return std::string{0, char(0x7C)};
           }),
       true,
       {255, 255, 255, 255},
       {0, 0, 0, 0}},
      {"32 bits top-down",
       Bmp(
           2, 2, 32,
           [](int x, int y) {
             // Red is 10 * y + x, so reading the rows in the wrong order would give 10, 11, 0, 1.
             // The fourth byte, 0xAA, must not show up in a plane.
             return std::string{0, char(9), char(10 * y + x), char(0xAA)};
           },
           {}, 0, {}, true),
       true,
       {0, 1, 10, 11},
       {9, 9, 9, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto im = LoadBmp(Write(c.file));
    EXPECT_EQ(im->isColour, c.colour);
    EXPECT_EQ(im->width, 2);
    // The pictures are already square, so there is no border and i is simply 2 * y + x.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(im->pixels[size_t(i)], c.first[size_t(i)]) << i;
      if (c.colour) {
        EXPECT_EQ(im->greenPixels[size_t(i)], c.green[size_t(i)]) << i;
      }
    }
    ExpectPictureWindow(*im);
  }
}

TEST(BitmapPictures, FilesThatAreNotBitmaps) {
  std::string cut = Bmp(4, 4, 24, [](int, int) { return std::string(3, 'a'); });
  // The headers still promise four rows of 12 bytes, but the last row is now 5 bytes short.
  cut.resize(cut.size() - 5);
  std::string huge = Bmp(1, 1, 24, [](int, int) { return std::string(3, 'a'); });
  // The width field starts at byte 18, after the 14-byte file header and the 4-byte header size,
  // with its low byte first.
  huge[18] = huge[19] = huge[20] = char(0xFF);
  huge[21] = 0x7F; // width 2 147 483 647
  for (const std::string &bytes : {std::string("hello, not a bitmap at all......."), cut, huge}) {
    try {
      LoadBmp(Write(bytes));
      // Reached only if the loader accepted the bytes. FAIL returns from the test instead of
      // throwing, so the handler below cannot swallow it.
      FAIL();
    } catch (const plat::Exception &e) {
      EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
  }
  EXPECT_THROW(LoadBmp(tagkit_test::NewPath("missing.bmp")), plat::EFOpenError);
}

TEST(JpegPictures, ColourAndGrey) {
  TJPEGImage colour;
  colour.LoadFromFile(Jpeg(16, 8, false, [](int x, int) {
    return x < 8 ? std::vector<uint8_t>{250, 10, 10} : std::vector<uint8_t>{10, 10, 250};
  }));
  EXPECT_FALSE(colour.Grayscale());
  auto bitmap = std::make_unique<TBitmap>();
  colour.AssignTo(*bitmap);
  auto im = std::make_unique<nImage>(nullptr, "/x/pic.jpg");
  // release() gives up the test's ownership, so the bitmap must not be used or freed here after
  // the call.
  ImageRead::LoadJPEG_image(im.get(), bitmap.release());
  EXPECT_EQ(im->GetImageParameters()->fileType, FT_JPEG);
  EXPECT_EQ(im->width, 16);
  EXPECT_TRUE(im->isColour);
  // The 16 x 8 picture sits in a 16 x 16 square with 4 border rows above it. Columns 2 and 13 lie
  // well away from the colour change at column 8, where compression blurs most.
  const size_t left = 6 * 16 + 2, right = 6 * 16 + 13; // row 6 is the picture's row 2
  EXPECT_NEAR(im->pixels[left], 250, 6);
  EXPECT_NEAR(im->bluePixels[left], 10, 6);
  EXPECT_NEAR(im->bluePixels[right], 250, 6);
  EXPECT_EQ(im->pixels[0], 0);
  ExpectPictureWindow(*im);

  TJPEGImage grey;
  grey.LoadFromFile(Jpeg(8, 8, true, [](int x, int) { return std::vector<uint8_t>{uint8_t(x * 30)}; }));
  EXPECT_TRUE(grey.Grayscale());
  auto greyBitmap = std::make_unique<TBitmap>();
  grey.AssignTo(*greyBitmap);
  auto g = std::make_unique<nImage>(nullptr, "/x/grey.jpg");
  ImageRead::LoadJPEG_image(g.get(), greyBitmap.release());
  EXPECT_FALSE(g->isColour);
  // Column 3 was written as 3 * 30 = 90; an 8 x 8 picture has no border to skip.
  EXPECT_NEAR(g->pixels[3], 90, 4);

  TJPEGImage broken;
  std::string bytes =
      tagkit_test::ReadAll(Jpeg(8, 8, true, [](int, int) { return std::vector<uint8_t>{1}; }));
  try {
    broken.LoadFromFile(Write(bytes.substr(0, 20), "cut.jpg"));
    FAIL();
  } catch (const plat::Exception &e) {
    // rfind with start position 0 can match only at the beginning, so this checks the prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(std::string(e.what()).rfind("JPEG error: ", 0), 0u) << e.what();
  }
}
