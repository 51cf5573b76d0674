// Pictures written and read back with the program's own readers.

#include "io/ImageWrite.h"

#include "io/TBitmap.h"
#include "platform/rtl/Exception.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Blue varies by column, green by row and red is constant, so swapped channels, rows or columns
// would show. A row takes 15 bytes, which the BMP format pads to 16, so the reader must also skip
// the padding.
TEST(ImageWrite, BitmapAndJpegReadBack) {
  TBitmap b;
  b.SetSize(5, 3, TBitmap::pf24bit);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) {
      uint8_t *px = b.ScanLine(r) + 3 * c;
      px[0] = uint8_t(40 * c);
      px[1] = uint8_t(80 * r);
      px[2] = 200;
    }
  const std::string bmp = tagkit_test::NewPath("p.bmp");
  ImageWrite::SaveBMP(b, bmp);
  TBitmap back;
  back.LoadFromFile(bmp);
  ASSERT_EQ(back.Width(), 5);
  ASSERT_EQ(back.Height(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(back.ScanLine(r)[3 * c + k], b.ScanLine(r)[3 * c + k]) << r << c << k;

  const std::string jpg = tagkit_test::NewPath("p.jpg");
  // JPEG is lossy even at quality 100, so one channel is compared within a tolerance instead of
  // byte by byte.
  ImageWrite::SaveJPEG(b, jpg, 100);
  TJPEGImage j;
  j.LoadFromFile(jpg);
  TBitmap decoded;
  j.AssignTo(decoded);
  ASSERT_EQ(decoded.Width(), 5);
  EXPECT_NEAR(decoded.ScanLine(1)[3 * 2 + 2], 200, 12); // red of the middle pixel, lossy

  // The parent of the target path is a regular file, so creating the output must fail whatever the
  // user's permissions.
  const std::string blocker = tagkit_test::NewPath("f");
  tagkit_test::WriteAll(blocker, "x");
  EXPECT_THROW(ImageWrite::SaveBMP(b, blocker + "/x.bmp"), plat::Exception);
  EXPECT_THROW(ImageWrite::SaveJPEG(b, blocker + "/x.jpg"), plat::Exception);
}
