// Picture files in and out and movies of a series.

#include "app/fileio/PictureFileIO.h"

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/tests/AppTestSupport.h"
#include "io/ImageWrite.h"
#include "io/TBitmap.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "platform/rtl/Classes.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class PictureTest : public ::testing::Test {
protected:
  // The factory, the picture source and both settings objects are shared by all tests in the
  // process. The source must be cleared because the movie test registers a local object, which is
  // gone once its body returns.
  void TearDown() override {
    FileIOFactory::clearInstance();
    setPictureSource(nullptr);
    *GeneralSettings::GetInstance() = GeneralSettings();
    *ImageFormat::GetInstance() = ImageFormat();
  }
};

class MovieOptions : public PictureSource {
public:
  bool AviOptions(QWidget *, int &rate, int &first, int &last, int count) override {
    // The proposed values are recorded before the references are overwritten; true accepts the new
    // ones.
    proposed = {rate, first, last, count};
    rate = 7;
    first = 2;
    last = 21;
    return true;
  }
  std::vector<int> proposed;
};

// Pixel k of image i holds k + i, so images differ from one another. Level 50 with width 100
// displays the range 0 to 100.
void Grey(WinDomain &d, int count, const std::function<int(int)> &size) {
  FillSeries(d, count, [&](int i) {
    return NewImage(size(i), size(i), [&](nImage &im, ImagePar &) {
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[size_t(k)] = int16_t(k + i);
      im.windowWidth = 100;
      im.windowLevel = 50;
    });
  });
}

// Gives the first line that ffprobe prints. The fields come in ffprobe's own order, with the rate
// before the frame count, and not in the order the command asks for them.
std::string Probe(const std::string &file) {
  const std::string out = file + ".probe";
  const std::string cmd = std::string(VELM_FFPROBE) +
                          " -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
                          file + "' > '" + out + "' 2>&1";
  if (std::system(cmd.c_str()) != 0)
    return "ffprobe failed";
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  return line;
}

} // namespace

TEST_F(PictureTest, BitmapNamesAndContent) {
  WinDomain d;
  Grey(d, 1, [](int) { return 8; });
  BMPFileIO bmp;
  const std::string base = tagkit_test::NewPath("shot");
  // A name without an extension gets .bmp, whatever the last argument says; the next save shows
  // that an extension already there is kept, even an unusual one.
  bmp.saveImage(base, nullptr, &d, ".ignored");
  ASSERT_TRUE(std::filesystem::exists(base + ".bmp"));
  bmp.saveImage(base + ".pic", nullptr, &d, "");
  ASSERT_TRUE(std::filesystem::exists(base + ".pic"));
  TBitmap back;
  back.LoadFromFile(base + ".pic");
  EXPECT_EQ(back.Width(), 8);
  // pixel 10 at window 0..100 is grey 25
  EXPECT_EQ(back.ScanLine(1)[2 * 3], uint8_t(10 * 255 / 100));
}

TEST_F(PictureTest, JpegSaveWarnsOnceAboutTheScale) {
  setupFileHandlers();
  WinDomain d;
  Grey(d, 3, [](int) { return 8; });
  for (int i = 0; i < 3; ++i)
    d.imageSeries.activeImageArray->getItem(i)->pixelScale = 2.5f;
  MessageCatcher messages;
  d.fileFilterIndex = 2;
  const std::string base = tagkit_test::NewPath("series");
  d.saveImages(true, base + ".jpg", nullptr);
  // All three images carry the scale, yet the whole save may show one message only, not one per
  // file.
  EXPECT_EQ(messages.texts.size(), 1u);
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(std::filesystem::exists(ImageFileIO::seriesFileName(base, i, 3) + ".jpg")) << i;
}

TEST_F(PictureTest, LoadingPicturesSetsTheVoxelDefaults) {
  for (bool equal : {true, false}) {
    plat::TStringList files;
    for (int i = 0; i < 5; ++i) {
      TBitmap b;
      // The unequal pass makes sides of 16, 20, 24, 28 and 32 pixels.
      const int n = equal ? 16 : 16 + 4 * i;
      b.SetSize(n, n, TBitmap::pf24bit);
      const std::string f = tagkit_test::NewPath("p" + std::to_string(i) + ".jpg");
      ImageWrite::SaveJPEG(b, f);
      files.Add(f);
    }
    ImageFormat &fmt = *ImageFormat::GetInstance();
    fmt.defXdim = 0.7f;
    WinDomain d;
    MessageCatcher messages;
    JPGFileIO io;
    io.loadImageSeries(&files, &d, 1, 1, 1, nullptr, nullptr);
    EXPECT_EQ(d.getImageCount(), 5);
    EXPECT_EQ(d.imageSeries.matrixDiffers, !equal);
    EXPECT_EQ(messages.texts.size(), 1u);
    const ImagePar *p = d.imageSeries.activeImageArray->getItem(4)->GetImageParameters();
    // With equal sizes the preset default of 0.7 reaches even the last image. With unequal sizes
    // the default itself must afterwards match the spacing of the first image.
    if (equal) {
      EXPECT_EQ(p->pixelSpacingRow, 0.7f);
    } else {
      EXPECT_EQ(fmt.defXdim, d.imageSeries.activeImageArray->First()->GetImageParameters()->pixelSpacingRow);
    }
  }
  // A file that cannot be read must raise an exception and leave the series empty.
  plat::TStringList none;
  none.Add(tagkit_test::NewPath("missing.jpg"));
  WinDomain d;
  JPGFileIO io;
  EXPECT_THROW(io.loadImageSeries(&none, &d, 1, 1, 1, nullptr, nullptr), std::exception);
  EXPECT_EQ(d.getImageCount(), 0);
}

TEST_F(PictureTest, MovieOfTheSeries) {
  MovieOptions options;
  setPictureSource(&options);
  WinDomain d;
  Grey(d, 25, [](int) { return 32; });
  // The movie has to step through other images, so a position in the middle is chosen to show that
  // the current image is the same one afterwards.
  d.setCurrentImage(4);
  d.currentIndex = 4;
  AVIFileIO avi;
  const std::string base = tagkit_test::NewPath("movie");
  avi.saveAllImages(base + ".mov", "", nullptr, &d);
  // The proposal is rate 5 and the full range, counted from zero: 0 to 24 for 25 images.
  EXPECT_EQ(options.proposed, (std::vector<int>{5, 0, 24, 25}));
  ASSERT_TRUE(std::filesystem::exists(base + ".avi"));
  EXPECT_EQ(d.currentImage, d.imageSeries.activeImageArray->getItem(4));
  if (!std::string(VELM_FFPROBE).empty()) {
    // Both ends of the chosen range count, so 2 to 21 gives 20 frames, at the chosen 7 per second.
    // Without a configured ffprobe only the file's existence is checked.
    EXPECT_EQ(Probe(base + ".avi"), "32,32,7/1,20");
  }

  WinDomain mixed;
  Grey(mixed, 2, [](int i) { return 8 + 8 * i; });
  // Sides of 8 and 16 pixels with this flag set must stop the movie before any file appears, with
  // the message as the only result.
  mixed.imageSeries.matrixDiffers = true;
  MessageCatcher messages;
  const std::string refused = tagkit_test::NewPath("refused");
  avi.saveAllImages(refused, "", nullptr, &mixed);
  EXPECT_FALSE(std::filesystem::exists(refused + ".avi"));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "It seems that not all images have the same dimension. Please make sure that that "
            "all images have the same dimension before you make avi-movie.");
}
