// Adding, copying and saving images through the domain, the attribute edit
// hooks and the capability queries.

#include "app/domain/WinDomain.h"

#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "platform/rtl/Classes.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests change process-wide singletons, so each one must leave them as it found them. The
// settings objects are overwritten with default-built values rather than replaced, which keeps
// pointers from GetInstance() usable. Clearing the factory drops the handlers a test registered,
// so the next test does not find them under the same extension.
class SaveTest : public ::testing::Test {
protected:
  void TearDown() override {
    FileIOFactory::clearInstance();
    *GeneralSettings::GetInstance() = GeneralSettings();
    *ImageFormat::GetInstance() = ImageFormat();
  }
};

// Records what a save hands it.
class RecordingHandler : public ImageFileIO {
public:
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, LoadProgress, void *) override {}
  // The name arrives without its extension, which comes separately in ext. The two are joined into
  // one text, such as "one /data/brain .nii", so a single comparison checks both.
  void saveImage(std::string name, TImage *, WinDomain *, std::string ext) override {
    calls.push_back("one " + name + " " + ext);
    // The call is recorded before the throw, so a failed save still leaves its entry in calls.
    if (fail)
      throw plat::Exception("disk full");
  }
  void saveAllImages(std::string name, std::string ext, TImage *, WinDomain *d) override {
    calls.push_back("all " + name + " " + ext);
    // Moves the domain off the image it was showing, so the caller has something to restore: the
    // save test starts at index 2 and expects 2 again afterwards.
    d->setCurrentImage(0);
  }
  std::vector<std::string> calls;
  bool fail = false;
};

// The pointer is returned so that a test can read calls and set fail. The tests never delete it.
RecordingHandler *Install(const char *ext) {
  auto *h = new RecordingHandler();
  FileIOFactory::getInstance()->registerHandler(h, ext);
  return h;
}

} // namespace

TEST_F(SaveTest, AddAndCopyImages) {
  WinDomain d;
  // An empty series starts with a high minimum, so the first image's lower value, here -5,
  // replaces it.
  EXPECT_EQ(d.imageSeries.minPixelValue, 32000);
  auto source = std::unique_ptr<nImage>(NewImage(4, 4, [](nImage &im, ImagePar &) {
    im.imageMin = -5;
    im.imageMax = 900;
  }));
  // The unique_ptr still frees source at the end of the test, so the domain must not free this
  // object itself.
  d.addImage(source.get(), nullptr, nullptr, false);
  EXPECT_EQ(d.getImageCount(), 1);
  EXPECT_EQ(d.currentIndex, 0);
  // The index counts from 0 and imageNo from 1.
  EXPECT_EQ(d.currentImage->imageNo, 1);
  EXPECT_EQ(d.imageSeries.minPixelValue, -5);
  EXPECT_EQ(d.imageSeries.maxPixelValue, 900);

  WinDomain ten;
  FillSeries(ten, 10,
             [](int i) { return NewImage(2, 2, [&](nImage &im, ImagePar &) { im.dynamicNo = i + 1; }); });
  ten.imageSeries.dynScanCount = 10;
  WinDomain copy;
  // The last two arguments leave out images at the start and at the end: 10 - 2 - 1 = 7 remain.
  // The dynamicNo values run from 1 to 10, so those kept are 3 to 9, which is i + 3 below.
  copy.copyImages(&ten, false, nullptr, false, 2, 1);
  ASSERT_EQ(copy.getImageCount(), 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(copy.imageSeries.activeImageArray->getItem(i)->dynamicNo, i + 3);
  WinDomain all;
  all.copyImages(&ten, false, nullptr, false, 0, 0);
  EXPECT_EQ(all.getImageCount(), 10);
}

TEST_F(SaveTest, SaveHandsTheBareNameAndWarnsAboutLostScale) {
  RecordingHandler *nii = Install(".nii");
  RecordingHandler *jpg = Install(".jpg");
  WinDomain d;
  FillSeries(d, 3, [](int) { return NewImage(2, 2, [](nImage &im, ImagePar &) { im.pixelScale = 2.5f; }); });
  d.setCurrentImage(2);
  MessageCatcher messages;
  // The filter index, not the typed extension, chooses the format: index 1 gives .nii although the
  // name ends in .img, and that ending is cut off before the handler sees the name.
  d.fileFilterIndex = 1;
  d.saveImages(false, "/data/brain.img", nullptr);
  EXPECT_EQ(nii->calls, std::vector<std::string>{"one /data/brain .nii"});
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(GeneralSettings::GetInstance()->DefaultFileSaveIndex, 1);

  d.fileFilterIndex = 2;
  // With true as the first argument the whole series goes to saveAllImages in one call. A name
  // without an extension is passed on unchanged.
  d.saveImages(true, "/data/shot", nullptr);
  EXPECT_EQ(jpg->calls, std::vector<std::string>{"all /data/shot .jpg"});
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "The image(s) contains a pixel scaling factor that will be lost when saving in the "
            "selected format.\nAny reported ROI measurements on image(s) (when re-loaded in "
            "Velm) may therefore be erroneous.");
  EXPECT_EQ(d.currentIndex, 2); // back to the image shown before

  // a handler's error is shown, not raised; no handler, nothing
  jpg->fail = true;
  messages.texts.clear();
  // Two messages are expected: the scale warning comes first, as in the save before, and the
  // handler's exception text second.
  d.saveImages(false, "/data/shot.jpg", nullptr);
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[1], "disk full");
  d.fileFilterIndex = 3;
  EXPECT_NO_THROW(d.saveImages(false, "/data/x", nullptr));
}

TEST_F(SaveTest, RawSeriesFilesAreNumbered) {
  setupFileHandlers();
  WinDomain d;
  FillSeries(d, 12, [](int i) {
    return NewImage(4, 4, [&](nImage &im, ImagePar &) { im.pixels[0] = int16_t(i); });
  });
  d.fileFilterIndex = 4;
  const std::string base = tagkit_test::NewPath("raw");
  d.saveImages(true, base + ".raw", nullptr);
  // Twelve images need two digits, so the numbers are padded: the first file ends in "#01.raw" and
  // the last in "#12.raw".
  for (int i = 1; i <= 12; ++i) {
    const std::string f = base + "#" + (i < 10 ? "0" : "") + std::to_string(i) + ".raw";
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
    // 4 x 4 pixels of two bytes are 32 bytes, so the file holds pixels and no header.
    EXPECT_EQ(std::filesystem::file_size(f), 32u);
  }
}

TEST_F(SaveTest, DicomEditHooksAndVoxelDefaults) {
  WinDomain d;
  FillSeries(d, 2, [](int) { return NewImage(2, 2, [](nImage &, ImagePar &p) { p.patientName = "Old"; }); });
  // The caller owns the returned parameters. They are separate from the images' own, so a change
  // reaches the series only through updateAfterDicomEdit.
  std::unique_ptr<ImagePar> edit(d.getParametersForDicomEdit());
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->patientName, "Old");
  edit->patientName = "New";
  d.updateAfterDicomEdit(edit.get());
  EXPECT_TRUE(d.anonymized);
  EXPECT_EQ(d.imageSeries.activeImageArray->getItem(1)->GetImageParameters()->patientName, "New");

  ImageFormat &f = *ImageFormat::GetInstance();
  f.defXdim = 0.8f;
  f.defYdim = 0.9f;
  f.defZdim = 4.0f;
  // X and Y defaults differ so that a swap would show: pixelSpacingColumn takes the Y value, 0.9.
  // The update also marks the spacing as known.
  d.doUpdateGenParameters();
  nImage *im = d.imageSeries.activeImageArray->getItem(1);
  EXPECT_EQ(im->GetImageParameters()->pixelSpacingColumn, 0.9f);
  EXPECT_EQ(im->GetImageParameters()->sliceThickness, 4.0f);
  EXPECT_TRUE(im->pixelSpacingKnown);
}

TEST_F(SaveTest, CapabilityQueries) {
  WinDomain one;
  // A single image is enough for smoothing, but not for a movie, subtraction, a ROI curve or
  // reslicing.
  FillSeries(one, 1, [](int) { return NewImage(2, 2); });
  EXPECT_FALSE(one.canMovie());
  EXPECT_FALSE(one.canSubtract());
  EXPECT_FALSE(one.canShowRoiCurve());
  EXPECT_TRUE(one.canGaussSmooth());
  EXPECT_FALSE(one.canReslice());
  EXPECT_FALSE(one.getCurrentImageRoiBufferExists());

  WinDomain rgb;
  FillSeries(rgb, 2, [](int) { return NewImage(2, 2, [](nImage &im, ImagePar &) { im.isColour = true; }); });
  rgb.imageSeries.RGBimages = true;
  EXPECT_TRUE(rgb.canMovie());
  EXPECT_FALSE(rgb.canGaussSmooth());
  EXPECT_FALSE(rgb.canPixelEdit());
  EXPECT_FALSE(rgb.canSetPalette());
  EXPECT_FALSE(rgb.canCollapse());
  EXPECT_FALSE(rgb.canSubtract());
  rgb.imageSeries.RGBimages = false;
  rgb.imageSeries.matrixDiffers = true;
  EXPECT_FALSE(rgb.canDoImageArithm());
  // Windowing stays possible although the matrices are marked as different and the images still
  // have isColour set.
  EXPECT_TRUE(rgb.canChangeWinLW());
}

TEST_F(SaveTest, NewDicomSeriesReloadsWithItsValues) {
  setupFileHandlers(); // with the IO library's DICOM writer
  WinDomain d;
  FillSeries(d, 3, [](int i) {
    return NewImage(4, 4, [&](nImage &im, ImagePar &p) {
      // The values run from -50 to -50 + 105 + 2 = 57, inside the -50 to 60 set below. The
      // negative ones show that the sign survives the file.
      for (int k = 0; k < 16; ++k)
        im.pixels[size_t(k)] = int16_t(-50 + 7 * k + i);
      im.imageMin = -50;
      im.imageMax = 60;
      im.windowMin = -50;
      im.windowMax = 60;
      im.pixelScale = 0.5f;
      im.pixelSpacingKnown = true;
      p.fileType = FT_NIFTI;
      p.modality = MOD_MR;
      p.pixelSpacingRow = p.pixelSpacingColumn = 0.75f;
      // Each "\\" is one backslash, the DICOM separator between values. The slices lie 3 apart, so
      // the second image's position is 0\0\3.
      p.imagePositionText = "0\\0\\" + std::to_string(3 * i);
      p.imageOrientationText = "1\\0\\0\\0\\1\\0";
      p.bitsAllocated = 16;
      // 12 bits with high bit 11 differ on purpose from the 16 and 15 expected in the file, so the
      // checks below can tell the source's records from the written ones.
      p.bitsStored = 12;
      p.highBit = 11;
    });
  });
  d.fileFilterIndex = 6;
  const std::string base = tagkit_test::NewPath("derived");
  MessageCatcher messages;
  d.saveImages(true, base + ".dcm", nullptr);
  plat::TStringList files;
  // The names are built with the same naming function and count, 3, so that the reader gets the
  // list in series order.
  for (int i = 1; i <= 3; ++i)
    files.Add(ImageFileIO::seriesFileName(base, i, 3) + ".dcm");
  // A save shows its errors as messages instead of throwing, so a missing file is reported
  // together with the last message caught.
  for (const std::string &f : files.Lines())
    ASSERT_TRUE(std::filesystem::exists(f)) << f << (messages.texts.empty() ? "" : messages.texts.back());
  WinDomain back;
  WinDomain::genGetHandler(".dcm")->loadImageSeries(&files, &back, 1, 1, 1, nullptr, nullptr);
  ASSERT_EQ(back.getImageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const nImage *im = back.imageSeries.activeImageArray->getItem(i);
    const nImage *src = d.imageSeries.activeImageArray->getItem(i);
    // Stored values are compared, not scaled ones: the factor 0.5 must come back beside the
    // pixels, not multiplied into them.
    for (int k = 0; k < 16; ++k)
      ASSERT_EQ(im->pixels[size_t(k)], src->pixels[size_t(k)]) << i << " " << k;
    EXPECT_EQ(im->pixelScale, 0.5f);
    EXPECT_EQ(im->GetImageParameters()->pixelSpacingRow, 0.75f);
    EXPECT_EQ(im->GetImageParameters()->bitsStored, 16);
    EXPECT_EQ(im->GetImageParameters()->highBit, 15);
    EXPECT_EQ(im->GetImageParameters()->photometricInterpretation.value_or(""), "MONOCHROME2");
    // The file's pixel module is the write's own: the open window's records
    // keep what they were read with.
    const ImagePar &kept = *src->GetImageParameters();
    EXPECT_EQ(kept.bitsAllocated, 16);
    EXPECT_EQ(kept.bitsStored, 12);
    EXPECT_EQ(kept.highBit, 11);
    EXPECT_FALSE(kept.photometricInterpretation.has_value());
  }
}
