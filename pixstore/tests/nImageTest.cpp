/*
 * Checks an image with its pixel planes, parameter record, overlays and regions, and the list that
 * shares images. Width, height, pixel count and the colour flag are set by hand before Allocate,
 * which creates the planes from them. The copying functions differ in what they carry over, so the
 * tests give source fields distinct values and check which arrive and which are reset. Time
 * differences and pixel scaling also depend on process-wide settings, which SettingsGuard puts
 * back afterwards.
 */
#include "pixstore/nImage.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pixel i holds i - 3, so negative values are covered and the last pixel of a 3 x 2 image is 2.
// The image has no owner component, so the returned pointer is what releases it.
std::unique_ptr<nImage> GreyImage(int w, int h) {
  auto im = std::make_unique<nImage>(nullptr, "/data/series/IM_0001.dcm");
  im->width = w;
  im->height = h;
  im->pixelCount = w * h;
  im->Allocate();
  for (int i = 0; i < im->pixelCount; ++i)
    im->pixels[i] = static_cast<int16_t>(i - 3);
  return im;
}

// Restores the general settings a test changes.
class SettingsGuard {
public:
  // Reads the current values in the initialiser list, so a guard must be created before the test
  // changes a setting.
  SettingsGuard()
      : tempResIdent(GeneralSettings::GetInstance()->tempResIdent),
        usePhilips(GeneralSettings::GetInstance()->UsePhilipsDicomPixScale),
        skipRescale(GeneralSettings::GetInstance()->SkipDicomPixRescale),
        attnFactor(GeneralAttrib::GetInstance()->philipsAttnFactor),
        applyAttn(GeneralAttrib::GetInstance()->ApplyPhilipsAttnFct) {}
  // Also runs when a failed ASSERT leaves the test early. Without it the shared instances would
  // carry the changes into later tests.
  ~SettingsGuard() {
    GeneralSettings *gs = GeneralSettings::GetInstance();
    gs->tempResIdent = tempResIdent;
    gs->UsePhilipsDicomPixScale = usePhilips;
    gs->SkipDicomPixRescale = skipRescale;
    GeneralAttrib::GetInstance()->philipsAttnFactor = attnFactor;
    GeneralAttrib::GetInstance()->ApplyPhilipsAttnFct = applyAttn;
  }

private:
  int tempResIdent;
  bool usePhilips, skipRescale;
  float attnFactor;
  bool applyAttn;
};

} // namespace

TEST(nImage, NewImageWithPath) {
  nImage im(nullptr, "/data/series/IM_0001.dcm");
  EXPECT_EQ(im.fileName, "IM_0001.dcm");
  EXPECT_EQ(im.filePath, "/data/series/IM_0001.dcm");
  EXPECT_EQ(im.decimals, 1);
  EXPECT_EQ(im.rescaleSlope, 1.0f);
  EXPECT_EQ(im.pixelScale, 1.0f);
  // One sum checks four numbers that are meant to start at 1.
  EXPECT_EQ(im.imageNo + im.sliceNo + im.dynamicNo + im.echoNo, 4);
  EXPECT_EQ(im.positionCaption, 6);
  ASSERT_NE(im.GetImageParameters(), nullptr);
  EXPECT_FALSE(im.GetImageParameters()->patientName.has_value());
  EXPECT_EQ(im.pixels, nullptr);
  // Reading from an image without planes gives 0 instead of touching a null pointer.
  EXPECT_EQ(im.GetPixelAt(0), 0);
  EXPECT_FALSE(im.roiBufferExists());
  EXPECT_EQ(im.getNumOfRoiBuffers(), 0);

  // Without a path there is no parameter record, and the numbers and scale factors start at 0
  // instead of 1, so callers must check the record for null.
  nImage bare(nullptr);
  EXPECT_EQ(bare.GetImageParameters(), nullptr);
  EXPECT_EQ(bare.decimals, 0);
  EXPECT_EQ(bare.imageNo, 0);
  EXPECT_EQ(bare.positionCaption, 0);
  EXPECT_EQ(bare.rescaleSlope, 0.0f);
}

TEST(nImage, AllocateAndPixelAccess) {
  nImage im(nullptr, "a");
  im.width = 2;
  im.height = 2;
  im.pixelCount = 4;
  // Has to be set before Allocate, which creates the green and blue planes for a colour image.
  im.isColour = true;
  im.Allocate();
  ASSERT_NE(im.greenPixels, nullptr);
  // Writing goes to all three planes of a colour image.
  im.SetPixelAt(3, -7);
  EXPECT_EQ(im.pixels[3], -7);
  EXPECT_EQ(im.greenPixels[3], -7);
  EXPECT_EQ(im.bluePixels[3], -7);
  EXPECT_EQ(im.GetPixelAt(3), -7);
  // The bound is pixelCount: writes at or beyond it are ignored and reads return 0.
  im.SetPixelAt(4, 5); // at pixelCount: nothing
  EXPECT_EQ(im.GetPixelAt(4), 0);
  // Allocating again replaces the planes with zeros (the old ones are released).
  im.Allocate();
  EXPECT_EQ(im.pixels[3], 0);
  im.Deallocate();
  EXPECT_EQ(im.pixels, nullptr);
  EXPECT_EQ(im.bluePixels, nullptr);
}

TEST(nImage, FailedAllocationLeavesNoPlanes) {
  nImage im(nullptr, "a");
  im.isColour = true;
  im.pixelCount = 4;
  im.Allocate();
  // The first allocation succeeded, so the image holds planes when the second one fails. They must
  // end up null, not pointing at released memory.
  im.pixelCount = -1;
  try {
    im.Allocate();
    FAIL() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Out of program memory. Image can not be added.");
  }
  EXPECT_EQ(im.pixels, nullptr);
  EXPECT_EQ(im.greenPixels, nullptr);
  EXPECT_EQ(im.bluePixels, nullptr);
}

TEST(nImage, DecimalsDisplaySizeAndWindow) {
  nImage im(nullptr, "a");
  // Smaller scales need more digits, and the result stays between 1 and 6. A negative scale ends
  // at 6 like the small ones; NaN, which fails ordered comparisons, ends at 1 like the large ones.
  const std::pair<float, int> decimals[] = {{0.001f, 6}, {0.05f, 5}, {0.5f, 4},
                                            {1, 3},      {10, 2},    {100, 1},
                                            {1000, 1},   {-2.0f, 6}, {std::nanf(""), 1}};
  for (auto [scale, expected] : decimals) {
    im.setNumberOfDecimalDigits(scale);
    EXPECT_EQ(im.decimals, expected) << scale;
  }
  // The upper limits are inclusive: 256 is still class 0 and 512 still class 1.
  const std::pair<int, int> sizes[] = {{256, 0}, {257, 1}, {512, 1}, {513, 2}};
  for (auto [w, cls] : sizes) {
    im.width = w;
    EXPECT_EQ(im.getImageDisplaySize(), cls) << w;
  }
  im.windowMin = -3;
  im.windowMax = 4;
  im.defaultWindowLevel = 11;
  // The width is 4 - (-3) = 7 and the level (4 - 3) / 2 = 0 in integer arithmetic. The default
  // level is left alone.
  im.recalculateWL();
  EXPECT_EQ(im.windowWidth, 7);
  EXPECT_EQ(im.windowLevel, 0);
  EXPECT_EQ(im.defaultWindowLevel, 11);

  nImage other(nullptr, "b");
  // The copy also writes width and centre into the parameter record of the target.
  other.copyWLSettings(&im);
  EXPECT_EQ(other.windowMin, -3);
  EXPECT_EQ(other.windowWidth, 7);
  EXPECT_EQ(other.GetImageParameters()->windowWidth, 7);
  EXPECT_EQ(other.GetImageParameters()->windowCenter, 0);
}

TEST(nImage, CopyImageValuesMakesADerivedImage) {
  auto src = GreyImage(3, 2);
  src->imageNo = 17;
  src->sliceNo = 4;
  src->windowLevel = 100;
  src->windowWidth = 50;
  // Differs from windowLevel on purpose: the copy must take its default from the current window,
  // 100, and not from this value.
  src->defaultWindowLevel = 1;
  src->rescaleSlope = 3;
  src->rescaleIntercept = -5;
  src->GetImageParameters()->rescaleSlope = 2;
  src->GetImageParameters()->seriesDescription = "T1";
  src->GetImageParameters()->patientName = "Doe";
  src->overlays = std::make_unique<OverlayList>();
  auto ov = std::make_unique<OverlayStruct>(src.get());
  ov->values.reset(new int16_t[6]{1, 2, 3, 4, 5, 6});
  ov->windowMax = 9;
  ov->scale = 0.5f;
  // Set so that the copy can show it does not take the spare values over.
  ov->spareValues[0] = 42;
  src->overlays->push_back(std::move(ov));
  src->overlays->push_back(std::make_unique<OverlayStruct>(src.get())); // no plane

  nImage dst(nullptr, "d");
  // Starts with one overlay, so a size of 2 at the end proves that the list was replaced and not
  // extended.
  dst.overlays = std::make_unique<OverlayList>(); // replaced, not leaked
  dst.overlays->push_back(std::make_unique<OverlayStruct>(&dst));
  dst.copyImageValues(src.get(), nullptr, true);

  EXPECT_EQ(dst.width, 3);
  EXPECT_EQ(dst.pixelCount, 6);
  EXPECT_EQ(dst.pixels[5], 2);
  EXPECT_NE(dst.pixels.get(), src->pixels.get());
  EXPECT_EQ(dst.defaultWindowLevel, 100);
  EXPECT_EQ(dst.defaultWindowWidth, 50);
  EXPECT_EQ(dst.sliceNo, 4);
  // The image number restarts at 1 although the source has 17, while the slice number is kept.
  EXPECT_EQ(dst.imageNo, 1);
  // The image's own slope and intercept go back to 1 and 0 even though the source has 3 and -5.
  EXPECT_EQ(dst.rescaleSlope, 1.0f);
  EXPECT_EQ(dst.rescaleIntercept, 0);
  const ImagePar &p = *dst.GetImageParameters();
  // A null description gives this default text; the call further down passes its own.
  EXPECT_EQ(*p.seriesDescription, "derived image");
  EXPECT_EQ(*p.patientName, "Doe");
  EXPECT_EQ(p.rescaleSlope, 2.0f); // the record's scaling comes along
  EXPECT_EQ(*p.implementationVersionName, "Velmorane by TSO");
  EXPECT_EQ(*p.implementationClassUid, nImage::ImplementationClassUid());
  ASSERT_EQ(dst.overlays->size(), 2u);
  const OverlayStruct &o = *(*dst.overlays)[0];
  // Copied overlays must point to the new image, not to the one they came from.
  EXPECT_EQ(o.getOwnerImage(), &dst);
  EXPECT_EQ(o.values[5], 6);
  EXPECT_EQ(o.windowMax, 9);
  EXPECT_EQ(o.scale, 0.5f);
  EXPECT_EQ(o.spareValues[0], 0);
  // An overlay without a plane is copied as such, so the list keeps its length and order.
  EXPECT_EQ((*dst.overlays)[1]->values, nullptr);

  std::string description = "edited";
  nImage plain(nullptr, "p");
  // With false as the last argument the overlays are not copied, and the list stays null.
  plain.copyImageValues(src.get(), &description, false);
  EXPECT_EQ(*plain.GetImageParameters()->seriesDescription, "edited");
  EXPECT_EQ(plain.overlays, nullptr);
}

TEST(nImage, CopyOverlayImageValues) {
  auto src = GreyImage(2, 2);
  src->decimals = 3;
  nImage dst(nullptr, "d");
  dst.copyOverlayImageValues(src.get(), 0, nullptr); // no overlay list: nothing
  EXPECT_EQ(dst.pixels, nullptr);

  src->overlays = std::make_unique<OverlayList>();
  auto ov = std::make_unique<OverlayStruct>(src.get());
  ov->values.reset(new int16_t[4]{7, 8, 9, 10});
  ov->maxValue = 10;
  ov->minValue = 7;
  ov->windowMax = 11;
  ov->windowMin = -4;
  ov->scale = 0.25f;
  src->overlays->push_back(std::move(ov));
  // A missing list is silently accepted, but an index beyond an existing list throws.
  EXPECT_THROW(dst.copyOverlayImageValues(src.get(), 1, nullptr), EListError);

  // The overlay becomes the image: its plane turns into the pixels, its limits into the image
  // limits and its scale into pixelScale. The decimals come from the source image.
  dst.copyOverlayImageValues(src.get(), 0, nullptr);
  EXPECT_FALSE(dst.isColour);
  EXPECT_EQ(dst.pixels[3], 10);
  EXPECT_EQ(dst.imageMax, 10);
  EXPECT_EQ(dst.imageMin, 7);
  EXPECT_EQ(dst.windowLevel, 3); // (11 - 4) / 2 truncated
  EXPECT_EQ(dst.defaultWindowLevel, 3);
  // 11 - (-4) = 15.
  EXPECT_EQ(dst.windowWidth, 15);
  EXPECT_EQ(dst.pixelScale, 0.25f);
  EXPECT_EQ(dst.decimals, 3);
  EXPECT_EQ(*dst.GetImageParameters()->seriesDescription, "derived image");
}

TEST(nImage, CopyImageParams) {
  auto src = GreyImage(4, 4);
  src->spare64 = 77;
  src->rescaleIntercept = 9;
  src->positionCaption = 2;
  nImage dst(nullptr, "d");
  // The flag decides whether the rescale values come along. Pixels are not copied in either case,
  // so the target has a pixelCount of 16 with no plane until it is allocated.
  dst.copyImageParams(src.get(), false);
  EXPECT_EQ(dst.pixelCount, 16);
  EXPECT_EQ(dst.spare64, 77);
  EXPECT_EQ(dst.positionCaption, 2);
  EXPECT_EQ(dst.rescaleIntercept, 0);
  EXPECT_EQ(dst.pixels, nullptr);
  dst.copyImageParams(src.get(), true);
  EXPECT_EQ(dst.rescaleIntercept, 9);
}

// One row of the time table: the mode goes to tempResIdent, the two texts to images a and b, and
// expected is the difference in seconds, or -1 where none can be formed.
struct TimeCase {
  int mode;
  const char *later, *earlier;
  float expected;
};

TEST(nImage, DeltaImageTime) {
  SettingsGuard guard;
  nImage a(nullptr, "a"), b(nullptr, "b");
  // Times are read as hours, minutes and seconds with a fraction: 110000.25 is 39600.25 s and
  // 101530.5 is 36930.5 s, which leaves 2669.75. Surrounding blanks are accepted. Equal times and
  // malformed text both give -1.
  const TimeCase cases[] = {
      {0, "101530.5", "101500.0", 30.5f}, {0, " 101530.5 ", "101500.0", 30.5f},
      {0, "101530", "101500.0", -1.0f}, // no fraction
      {0, "101500.0", "101500.0", -1.0f}, {0, "", "101500.0", -1.0f},
      {0, "1015.5", "101500.0", -1.0f}, // too short
      {0, "10ab30.5", "101500.0", -1.0f}, {0, "110000.25", "101530.5", 2669.75f},
      {1, "101530.5", "101500.0", 30.5f}, {4, "101530.5", "101500.0", -1.0f},
  };
  for (const TimeCase &c : cases) {
    GeneralSettings::GetInstance()->tempResIdent = c.mode;
    // The acquisition time is filled for mode 0 only, so mode 1 can reach its 30.5 only through
    // the content time. Mode 4 gives -1 although content times are present.
    a.GetImageParameters()->acquisitionTime = c.mode == 0 ? c.later : "";
    b.GetImageParameters()->acquisitionTime = c.mode == 0 ? c.earlier : "";
    a.GetImageParameters()->contentTime = c.later;
    b.GetImageParameters()->contentTime = c.earlier;
    EXPECT_FLOAT_EQ(a.GetDeltaImTime(&b), c.expected) << c.mode << " " << c.later;
  }
  // The loop ended in mode 4, so the mode has to be set again.
  GeneralSettings::GetInstance()->tempResIdent = 0;
  // An absent time gives -1 even though the content times are still set: mode 0 does not fall back
  // on them.
  b.GetImageParameters()->acquisitionTime.reset();
  EXPECT_EQ(a.GetDeltaImTime(&b), -1.0f);
  // An image compared with itself gives 0, unlike two images with equal times.
  EXPECT_EQ(a.GetDeltaImTime(&a), 0.0f);

  GeneralSettings::GetInstance()->tempResIdent = 2;
  // Mode 2 uses the repetition time of the image passed in, as only b has one here: 800 ms become
  // 0.8 s.
  b.GetImageParameters()->repetitionTime = 800;
  EXPECT_FLOAT_EQ(a.GetDeltaImTime(&b), 0.8f);
  GeneralSettings::GetInstance()->tempResIdent = 3;
  a.GetImageParameters()->triggerTime = 500;
  b.GetImageParameters()->triggerTime = 500;
  EXPECT_EQ(a.GetDeltaImTime(&b), -1.0f);
  // Trigger times are in milliseconds: (1500 - 500) / 1000 = 1 s.
  a.GetImageParameters()->triggerTime = 1500;
  EXPECT_FLOAT_EQ(a.GetDeltaImTime(&b), 1.0f);
}

TEST(nImage, VendorPixelScaling) {
  SettingsGuard guard;
  GeneralSettings *gs = GeneralSettings::GetInstance();
  nImage im(nullptr, "a");
  ImagePar &p = *im.GetImageParameters();
  // The value -9 marks fields that a call did not write.
  PxScl s{-9, -9, -9, -9};

  p.manufacturer = "GE MEDICAL SYSTEMS";
  EXPECT_FALSE(im.setPxlScls(&s));
  EXPECT_EQ(s.scale, -9); // untouched
  p.manufacturer.reset();
  EXPECT_FALSE(im.setPxlScls(&s));
  EXPECT_EQ(s.slope, -9);

  p.manufacturer = "Philips Medical Systems";
  // No private scale values are set yet, so the call returns false under either setting. It still
  // resets the struct to neutral scaling, so for this manufacturer false does not mean untouched.
  for (bool use : {true, false}) {
    gs->UsePhilipsDicomPixScale = use;
    s = {-9, -9, -9, -9};
    EXPECT_FALSE(im.setPxlScls(&s));
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.slope, 1);
    EXPECT_EQ(s.floatIntercept, 0);
    EXPECT_EQ(s.intIntercept, 0);
  }

  gs->UsePhilipsDicomPixScale = true;
  gs->SkipDicomPixRescale = false;
  GeneralAttrib::GetInstance()->ApplyPhilipsAttnFct = true;
  GeneralAttrib::GetInstance()->philipsAttnFactor = 0.001f;
  p.philipsScaleSlope = 0.002f;
  p.philipsScaleIntercept = 3;
  p.rescaleSlope = 0;
  p.rescaleIntercept = -10;
  EXPECT_TRUE(im.setPxlScls(&s));
  // The private slope is divided by the attenuation factor: 0.002 / 0.001 = 2.
  EXPECT_FLOAT_EQ(s.scale, 2.0f);
  EXPECT_EQ(s.slope, 1.0f); // a slope of 0 counts as 1
  EXPECT_EQ(s.intIntercept, -10.0f);
  EXPECT_EQ(s.floatIntercept, 3.0f);

  // Skipping the rescale drops the intercept of -10, and without the attenuation factor the
  // private slope is used as it is.
  gs->SkipDicomPixRescale = true;
  GeneralAttrib::GetInstance()->ApplyPhilipsAttnFct = false;
  EXPECT_TRUE(im.setPxlScls(&s));
  EXPECT_FLOAT_EQ(s.scale, 0.002f);
  EXPECT_EQ(s.intIntercept, 0.0f);

  // The file type takes precedence: the same values give no vendor scaling for a NIfTI image.
  p.fileType = FT_NIFTI;
  EXPECT_FALSE(im.setPxlScls(&s));
}

TEST(OverlayStruct, CopyParametersLeavesThePlane) {
  nImage im(nullptr, "a");
  OverlayStruct src(&im), dst(&im);
  src.windowMax = 5;
  src.windowMin = -5;
  src.maxValue = 6;
  src.minValue = -6;
  src.scale = 2;
  src.spareValues[1] = 3;
  // The target gets a plane of its own, so the test can tell that copying parameters neither
  // replaces nor clears it.
  dst.values.reset(new int16_t[2]{4, 4});
  dst.copyParameters(&src);
  EXPECT_EQ(dst.windowMax, 5);
  EXPECT_EQ(dst.minValue, -6);
  EXPECT_EQ(dst.scale, 2);
  // The spare values are not among the copied parameters.
  EXPECT_EQ(dst.spareValues[1], 0);
  ASSERT_NE(dst.values, nullptr);
  EXPECT_EQ(dst.values[1], 4);
  OverlayStruct fresh(&im);
  EXPECT_EQ(fresh.maxValue, 1);
  EXPECT_EQ(fresh.windowMax, 1);
  EXPECT_EQ(fresh.scale, 1.0f);
}

TEST(RoiBufferItem, StartsZeroed) {
  RoiBufferItem item;
  EXPECT_EQ(item.roiType, 0);
  EXPECT_EQ(item.pointCount, 0);
  for (float s : item.stats)
    EXPECT_EQ(s, 0.0f);
  // Not all fields start at 0: the bounds end at 1, the item counts as present and the colour is
  // white.
  EXPECT_EQ(item.bounds.right, 1);
  EXPECT_EQ(item.bounds.bottom, 1);
  EXPECT_TRUE(item.present);
  EXPECT_EQ(item.colour, 0xFFFFFF);
  EXPECT_TRUE(item.label.empty());
  EXPECT_EQ(item.mask, nullptr);
}

TEST(ImageList, SharesAndReleasesImages) {
  // Owns the three images created below and releases those still alive at the end of the test. The
  // lists hold plain pointers, so dropping an entry does not delete its image.
  plat::TComponent owner;
  auto *a = new nImage(&owner, "a");
  auto *b = new nImage(&owner, "b");
  auto *c = new nImage(&owner, "c");
  ImageList src;
  src.Add(a);
  src.Add(b);
  ImageList dst;
  dst.Add(c);
  // Replaces the contents, so c leaves the list but stays alive, as the component count of 3
  // further down confirms.
  dst.copyList(&src, 0);
  ASSERT_EQ(dst.Count(), 2);
  EXPECT_EQ(dst.First(), a);
  EXPECT_EQ(dst.Last(), b);
  dst.setItem(1, c);
  EXPECT_EQ(dst.getItem(1), c);
  EXPECT_THROW(dst.getItem(2), EListError);
  EXPECT_THROW(dst.setItem(-1, a), EListError);
  EXPECT_EQ(owner.ComponentCount(), 3);

  // A duplicate must be deleted once only, and the null entry has to be skipped. A deleted image
  // also removes itself from its owner.
  dst.Add(a); // a twice, released once
  dst.Add(nullptr);
  dst.deleteItems();
  EXPECT_EQ(dst.Count(), 0);
  EXPECT_EQ(owner.ComponentCount(), 1); // a and c gone, b alive
  // src still lists a, which has been deleted, so only its second entry may be used from here on.
  EXPECT_EQ(src.getItem(1), b);
}
