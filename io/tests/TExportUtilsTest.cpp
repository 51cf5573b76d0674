// Overlay and data export as image series, and the palette mapping.

#include "io/TExportUtils.h"

#include "io/tests/DicomFixture.h"
#include "pixstore/nImage.h"
#include "utilities/NApplicationGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace io_test;

namespace {

// A domain of square images in which pixel k holds 10 + k, so the default 4 x 4 image runs from 10
// to 25. The vector images owns them and list merely refers to them; destroying the domain
// destroys the sources.
class SeriesDomain : public RecordingDomain {
public:
  explicit SeriesDomain(int count, int size = 4) {
    for (int i = 0; i < count; ++i) {
      auto im = std::make_unique<nImage>(nullptr, "/data/im" + std::to_string(i));
      im->width = im->height = size;
      im->pixelCount = size * size;
      im->Allocate();
      for (int k = 0; k < im->pixelCount; ++k)
        im->pixels[size_t(k)] = int16_t(10 + k);
      im->imageMin = 10;
      im->imageMax = int16_t(9 + im->pixelCount);
      im->windowMin = 5;
      im->windowMax = 40;
      list.Add(im.get());
      // Moving the unique_ptr does not move the image, so the pointer just added to list stays
      // valid.
      images.push_back(std::move(im));
    }
  }
  ImageList *getActiveImageArray() override { return &list; }
  int getImageCount() override { return list.Count(); }
  nImage *getCurrentImage() override { return list.Count() ? list.First() : nullptr; }
  // One overlay plane on every image: value k at pixel k.
  void addOverlay(int16_t min, int16_t max, int16_t threshold) {
    for (auto &im : images) {
      // A fresh list replaces the earlier one, so calling this again leaves a single plane at
      // index 0, not two.
      im->overlays = std::make_unique<OverlayList>();
      auto ov = std::make_unique<OverlayStruct>(im.get());
      ov->values = std::make_unique<int16_t[]>(size_t(im->pixelCount));
      for (int k = 0; k < im->pixelCount; ++k)
        ov->values[size_t(k)] = int16_t(k * 10);
      ov->minValue = min;
      ov->maxValue = max;
      ov->windowMin = threshold;
      im->overlays->push_back(std::move(ov));
    }
  }
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
};

// Writes the palette beside a program file of the scratch folder.
void WritePalette(const std::string &lines) {
  const std::string root = tagkit_test::NewPath("prog");
  std::filesystem::create_directories(root + "/bin");
  std::filesystem::create_directories(root + "/Palette");
  // The palette is looked up relative to the program path, in the Palette folder beside bin.
  // exeName is shared by the process, so each palette test sets its own.
  NApplicationGlobals::GetInstance()->exeName = root + "/bin/velmorane";
  // The temporary stream closes at the end of this statement, so the file is complete before an
  // export reads it.
  std::ofstream(root + "/Palette/StealthRainbow.pal") << lines;
}

} // namespace

// A mark is the overlay value scaled by 255 / maximum and written only above the threshold. Value
// 40 gives 102, and 150 gives 382, so values above the overlay's maximum are not held at 255.
TEST(TExportUtils, MarksOnlyExportOfAnOverlay) {
  SeriesDomain d(3);
  d.addOverlay(0, 100, 25);
  TExportUtils e(&d);
  e.ExportOverlay(0, "Activation", false);
  ImageList *out = e.GetOutput();
  ASSERT_EQ(out->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    nImage *im = out->getItem(i);
    EXPECT_EQ(im->windowMin, 0);
    EXPECT_EQ(im->windowMax, 255);
    EXPECT_EQ(im->windowWidth, 255);
    EXPECT_EQ(im->windowLevel, 127);
    EXPECT_EQ(im->GetImageParameters()->seriesDescription, "Activation");
    EXPECT_EQ(im->GetImageParameters()->columns, 4);
    // below the threshold: unmarked (the first image's first pixel is the scale mark)
    EXPECT_EQ(im->pixels[0], i == 0 ? 255 : 0);
    EXPECT_EQ(im->pixels[2], 0);              // 20, not above 25
    EXPECT_EQ(im->pixels[4], 40 * 255 / 100); // 102
    EXPECT_EQ(im->pixels[15], 150 * 255 / 100);
  }
  // all pixels marked, and a flat overlay writes full brightness
  d.addOverlay(7, 7, 25);
  // The last argument true marks pixels regardless of the threshold. Minimum and maximum are both
  // 7 here, so there is no spread to divide by and full brightness is expected.
  e.ExportOverlay(0, "Flat", true);
  EXPECT_EQ(e.GetOutput()->getItem(1)->pixels[3], 255);
  // There is one plane, at index 0, so index 1 is out of range.
  EXPECT_THROW(e.ExportOverlay(1, "x", false), EListError);
}

// Burned-in output keeps the source pixels and window and raises marked pixels to the source
// maximum. Pixel 1 has overlay value 10 and stays 11; pixel 5 has 50 and becomes 25. The level is
// 5 + 35 / 2 = 22.
TEST(TExportUtils, BurnedInExportKeepsTheSource) {
  SeriesDomain d(2);
  d.addOverlay(0, 100, 25);
  TExportUtils e(&d);
  e.SetOutputType(TExportUtils::otBurnedIn);
  e.ExportOverlay(0, "Burn", false);
  nImage *im = e.GetOutput()->getItem(1);
  EXPECT_EQ(im->windowMin, 5);
  EXPECT_EQ(im->windowMax, 40);
  EXPECT_EQ(im->windowLevel, 5 + 17);
  EXPECT_EQ(im->pixels[1], 11); // unmarked: the source value
  EXPECT_EQ(im->pixels[5], 25); // 50 > 25: the maximum
}

TEST(TExportUtils, TheExportAloneOwnsItsImages) {
  // The window the domain belongs to cannot own them: they outlive the
  // domain they came from and go with the export.
  auto d = std::make_unique<SeriesDomain>(2);
  d->addOverlay(0, 100, 25);
  TExportUtils e(d.get());
  e.SetOutputType(TExportUtils::otBurnedIn);
  e.ExportOverlay(0, "Burn", false);
  // This destroys the source images too. The exporter was built on that domain, so only its output
  // is read from here on.
  d.reset();
  ASSERT_EQ(e.GetOutput()->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const nImage *im = e.GetOutput()->getItem(i);
    EXPECT_EQ(im->Owner(), nullptr);
    EXPECT_EQ(im->pixels[1], 11);
    EXPECT_EQ(im->GetImageParameters()->seriesDescription, "Burn");
  }
}

TEST(TExportUtils, DataExportMapsToTheNearestPaletteEntry) {
  // Entries count from 0 and may have blanks around the separators. Pure red stands at 3 and 7,
  // and the first match wins.
  WritePalette("0;0;0\n0 ; 255 ; 0\n10;10;10\n255;0;0\n0;0;255\n1;1;1\n2;2;2\n255;0;0\n");
  SeriesDomain d(2);
  TExportUtils e(&d);
  const double red[3] = {1, 0, 0};
  e.SetOutputColor(red);
  std::vector<short> a(16, 0), b(16, 0);
  a[3] = 9;
  a[4] = -5;
  b[0] = 1;
  short *planes[2] = {a.data(), b.data()};
  const int dims[3] = {4, 4, 2};
  e.ExportData(planes, dims, "Tracts");
  // The export writes the palette index into the caller's own planes: the positive 9 becomes 3,
  // while zero and negative values stay.
  EXPECT_EQ(a[3], 3); // the first of two pure reds
  EXPECT_EQ(a[4], -5);
  nImage *first = e.GetOutput()->getItem(0);
  EXPECT_EQ(first->pixels[3], 3);
  EXPECT_EQ(first->pixels[4], -5);
  // The source value here is 0; 255 is the scale mark on the first pixel of the first image.
  EXPECT_EQ(first->pixels[0], 255);
  EXPECT_EQ(first->pixels[1], 0);
  EXPECT_EQ(e.GetOutput()->getItem(1)->pixels[0], 3);

  e.SetOutputType(TExportUtils::otBurnedIn);
  a[3] = 9;
  e.ExportData(planes, dims, "Tracts");
  EXPECT_EQ(e.GetOutput()->getItem(0)->pixels[3], e.GetOutput()->getItem(0)->imageMax);
  // Burned in, the negative value is marked as well, unlike in the palette mapping above.
  EXPECT_EQ(e.GetOutput()->getItem(0)->pixels[4], e.GetOutput()->getItem(0)->imageMax);
}

TEST(TExportUtils, MismatchAndBadPaletteLeaveTheOutput) {
  SeriesDomain d(19, 256);
  TExportUtils e(&d);
  e.ExportOverlay(0, "first", false);
  ImageList *before = e.GetOutput();
  std::vector<short> plane(256 * 256, 1);
  // All 20 pointers share one buffer; the checks need the number of planes, not different
  // contents.
  std::vector<short *> planes(20, plane.data());
  const int dims[3] = {256, 256, 20};
  try {
    e.ExportData(planes.data(), dims, "x");
    FAIL();
  } catch (const plat::Exception &ex) {
    EXPECT_EQ(ex.Message(), "TExportUtils::ExportData : Mismatching datasets!");
  }
  EXPECT_EQ(e.GetOutput(), before);

  // The dimensions fit this time, so the refusal comes from the second line, which has two
  // components instead of three. The plane still holding 1 shows that the palette is checked
  // before any data is rewritten.
  WritePalette("0;0;0\n12;13\n");
  const int fit[3] = {256, 256, 19};
  EXPECT_THROW(e.ExportData(planes.data(), fit, "x"), plat::Exception);
  EXPECT_EQ(plane[0], 1);
  EXPECT_EQ(e.GetOutput(), before);
}
