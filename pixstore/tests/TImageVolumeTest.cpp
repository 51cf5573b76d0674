/*
 * Builds small image series from formulas, makes a TImageVolume from the list or from a fake
 * window, and compares voxels, samples and derived values with numbers worked out by hand. A
 * volume made from a list borrows the pixel buffers of its images, so each series is declared
 * before the volumes that use it and outlives them. Tests that change voxels while the images must
 * stay as they are take ownership or an owning copy first. Errors are checked by their exact text,
 * warnings through a counting message sink. The last tests compare sampled planes with the
 * MathUtils routines pixel by pixel and with stored hashes.
 */
#include "pixstore/TImageVolume.h"

#include "pixstore/TAttWin.h"
#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/TestSupport.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char *const kNoGeometry = "TImageVolume::TImageVolume(): Image geometry is missing. Transformation and "
                                "slice reordering may be wrong.";

// Reaches the state a derived volume class works on.
class ProbeVolume : public TImageVolume {
public:
  using TImageVolume::TImageVolume;
  // The orientation has to be stored first, because the axes and signs are derived from it by the
  // second call.
  void SetOrientationForTest(int o) {
    fOrientation = o;
    SetAxisInformation();
  }
  // Changes only the flag: the slices keep their size and no margin is added. That is enough to
  // provoke the refusals, and clearing it gives back a usable volume.
  void SetZeroPaddedForTest(bool b) { fZeroPadded = b; }
};

// While x and y stay below 10, the coordinates can be read off the digits of the value: 213 is x =
// 3, y = 1, z = 2. A swapped axis therefore shows at once.
short Ramp(int x, int y, int z) { return static_cast<short>(x + 10 * y + 100 * z); }

// Supplies what a volume reads from a window and leaves the rest to the stub. The list and the
// geometry are borrowed; the bitmap and the palette table are its own. The public fields let a
// test change the answers between two constructions.
class FakeWindow : public StubWinDomain {
public:
  // The list may be null, which a volume reports as an empty list.
  explicit FakeWindow(ImageList *list) : images(list) {}
  PaletteType getActivePaletteType() override { return ptGreyscale; }
  TPaletteBitmap *getBitmap() override { return &bitmap; }
  void setColorPaletteEntries(const PaletteEntries &) override {}
  const PaletteEntry *getColorPalette() override { return table; }
  ImageList *getActiveImageArray() override { return images; }
  int getSliceCount() override { return slices; }
  ImageGeometry *getSeriesGeometry() override { return geometry; }
  float getPixScale() const override { return 2.5f; }
  int16_t getWinMax() const override { return winMax; }
  int16_t getWinMin() const override { return winMin; }

  ImageList *images;
  ImageGeometry *geometry = nullptr;
  // Set apart from the list on purpose: the noise tests use 0 and 50 here while the volume has 2
  // slices.
  int slices = 0;
  int16_t winMax = 0, winMin = 0;
  TPaletteBitmap bitmap;
  PaletteEntry table[256] = {};
};

} // namespace

// ---- Building

TEST(TImageVolume, BuildsFromListBorrowingBuffers) {
  // Only image 1, the middle one of three, gets a level and a width. The volume has to report
  // these two, also as its default level.
  Series s(4, 2, 3, Ramp);
  s.images[0]->parameters->patientName = "Doe^Jane";
  s.images[1]->windowLevel = 300;
  s.images[1]->windowWidth = 80;
  Geometry g(1, 1, 2);
  // The sink has to exist before the volume, since a warning would come from the constructor. With
  // a geometry present there is none.
  CountingSink sink;
  TImageVolume v(&s.list, &g.g);
  EXPECT_EQ(sink.count, 0);
  EXPECT_EQ(v.GetNX(), 4);
  EXPECT_EQ(v.GetNY(), 2);
  EXPECT_EQ(v.GetNZ(), 3);
  EXPECT_EQ(v.GetPaddedNZ(), 3);
  EXPECT_EQ(v.GetMaxX(), 3);
  EXPECT_EQ(v.GetMaxY(), 1);
  EXPECT_EQ(v.GetMaxZ(), 2);
  EXPECT_EQ(v.GetCaption(), "Doe^Jane");
  EXPECT_FALSE(v.IsOwner());
  // Equal addresses, not just equal values: the volume points into the images and copies nothing.
  for (int z = 0; z < 3; ++z)
    EXPECT_EQ(v.GetPixelPtr()[z], s.images[z]->pixels.get());
  EXPECT_EQ(v(3, 1, 2), 213);
  EXPECT_DOUBLE_EQ(v.GetDimZ(), 2.0);
  EXPECT_EQ(v.GetInterpolState(), TImageVolume::eTriLinear);
  EXPECT_EQ(v.paletteType, ptHot);
  EXPECT_EQ(v.level, 300);
  EXPECT_EQ(v.width, 80);
  EXPECT_EQ(v.defaultLevel, 300);
  EXPECT_EQ(v.layerKind, 0);
  EXPECT_EQ(v.GetOrientation(), 0);
}

TEST(TImageVolume, MissingGeometryWarnsOnceAndKeepsTheUnitTransformation) {
  Series s(4, 2, 3, Ramp);
  CountingSink sink;
  TImageVolume v(&s.list, nullptr);
  // One warning for the whole volume, not one for each slice, and the construction still succeeds.
  EXPECT_EQ(sink.count, 1);
  EXPECT_EQ(sink.last, kNoGeometry);
  EXPECT_EQ(sink.lastIcon, itWarning);
  EXPECT_EQ(sink.lastButtons, dtOK);
  EXPECT_TRUE(v.GetTransformation().IsUnitTransformation());
  EXPECT_FALSE(v.IsReordered());
  // Without a patient name the caption falls back to the file name of the first image.
  EXPECT_EQ(v.GetCaption(), "img0.dcm");
  EXPECT_EQ(v.GetOrientation(), 0);
  TImageVolume::EAxis ax, ay, az;
  v.GetAxes(ax, ay, az);
  EXPECT_EQ(ax, TImageVolume::eAxisColumn);
  EXPECT_EQ(az, TImageVolume::eAxisSlice);
}

TEST(TImageVolume, RefusesEmptyListsMixedSizesAndMissingOverlays) {
  CountingSink sink;
  // A list that exists but is empty is an error, whereas a null list at the end of this test gives
  // a volume without slices.
  ImageList empty;
  EXPECT_EQ(Message([&] { TImageVolume v(&empty, nullptr); }),
            "TImageVolume::TImageVolume(): The image list is empty.");
  Series s(4, 2, 3, Ramp);
  // Width and pixel count change together, 2 * 2 = 4, so the image is consistent in itself and
  // only differs from its neighbours.
  s.images[2]->width = 2;
  s.images[2]->pixelCount = 4;
  EXPECT_EQ(Message([&] { TImageVolume v(&s.list, nullptr); }),
            "TImageVolume::TImageVolume(): The images differ in size.");
  Series t(4, 2, 2, Ramp);
  EXPECT_EQ(Message([&] { TImageVolume v(&t.list, nullptr, 0); }),
            "TImageVolume::TImageVolume(): No working data set.");
  // Each image gets two overlays, so index 2 is the first one out of range. Before this there are
  // none at all, which has its own message.
  for (auto &im : t.images) {
    im->overlays = std::make_unique<OverlayList>();
    for (int k = 0; k < 2; ++k)
      im->overlays->push_back(std::make_unique<OverlayStruct>(im.get()));
  }
  EXPECT_EQ(Message([&] { TImageVolume v(&t.list, nullptr, 2); }),
            "TImageVolume::TImageVolume(): The overlay index is out of bounds: 2 / 2");
  // A window without a list is refused like an empty list, although a null list passed directly is
  // accepted.
  FakeWindow noImages(nullptr);
  EXPECT_EQ(Message([&] { TImageVolume v(&noImages, nullptr, true); }),
            "TImageVolume::TImageVolume(): The image list is empty.");
  // The cast selects the constructor that takes a list; a bare nullptr would fit a window pointer
  // as well.
  TImageVolume none(static_cast<const ImageList *>(nullptr), nullptr);
  EXPECT_EQ(none.GetNZ(), 0);
  EXPECT_EQ(none.GetCaption(), "Untitled Volume");
}

// Planes come from overlay 0 of each image instead of its pixels. The window spans all overlays:
// the smallest minimum of 10 and -5, the largest maximum of 50 and 40.
TEST(TImageVolume, OverlayPlanesGiveAnOverlayLayer) {
  Series s(2, 2, 2, Ramp);
  short windows[2][2] = {{10, 50}, {-5, 40}};
  for (int z = 0; z < 2; ++z) {
    auto &im = s.images[z];
    im->overlays = std::make_unique<OverlayList>();
    auto ov = std::make_unique<OverlayStruct>(im.get());
    // The array starts zeroed, so only the first value of each plane differs: 7 in slice 0 and 8
    // in slice 1.
    ov->values = std::make_unique<int16_t[]>(4);
    ov->values[0] = static_cast<int16_t>(7 + z);
    ov->windowMin = windows[z][0];
    ov->windowMax = windows[z][1];
    im->overlays->push_back(std::move(ov));
  }
  CountingSink sink;
  TImageVolume v(&s.list, nullptr, 0);
  EXPECT_EQ(v.layerKind, 1);
  EXPECT_EQ(v.windowMin, -5);
  EXPECT_EQ(v.windowMax, 50);
  EXPECT_EQ(v.GetValue(0, 0, 1), 8);
}

TEST(TImageVolume, ReorderedGeometryTakesTheLastImageFirst) {
  Series s(4, 2, 3, Ramp);
  Geometry g(1, 1, 1, true);
  TImageVolume v(&s.list, &g.g);
  EXPECT_TRUE(v.IsReordered());
  EXPECT_EQ(v.GetPixelPtr()[0], s.images[2]->pixels.get());
  // GetImage counts in image order, not in slice order: index 0 gives the first image although
  // slice 0 holds the last one.
  auto im = v.GetImage(0);
  EXPECT_EQ(im->fileName, "img0.dcm");
  // Slice 2 holds image 0 again.
  EXPECT_EQ(v.GetPixelPtr()[2], s.images[0]->pixels.get());
  // Index 5 in a width of 4 is column 1, row 1, so the value is 11. The extremes are those of this
  // one image, 0 to 3 + 10 = 13, and the window takes them over.
  EXPECT_EQ(im->pixels[5], Ramp(1, 1, 0));
  EXPECT_EQ(im->imageMin, 0);
  EXPECT_EQ(im->imageMax, 13);
  EXPECT_EQ(im->windowMax, 13);
  EXPECT_EQ(Message([&] { v.GetImage(3); }), "TImageVolume::GetImage(): Index out of bounds: 3 vs (0, 2)");
}

// The axes depend on the orientation alone, so a volume without slices is enough. In orientations
// 1 and 2 the z axis runs along the rows and backwards; in 2 the x axis runs backwards too.
TEST(TImageVolume, AxesAndSignsFollowTheOrientation) {
  struct Case {
    int orientation;
    TImageVolume::EAxis ax, ay, az;
    int sx, sy, sz;
  } cases[] = {{0, TImageVolume::eAxisColumn, TImageVolume::eAxisRow, TImageVolume::eAxisSlice, 1, 1, 1},
               {1, TImageVolume::eAxisColumn, TImageVolume::eAxisSlice, TImageVolume::eAxisRow, 1, 1, -1},
               {2, TImageVolume::eAxisSlice, TImageVolume::eAxisColumn, TImageVolume::eAxisRow, -1, 1, -1}};
  for (const Case &c : cases) {
    ProbeVolume v(static_cast<const ImageList *>(nullptr), nullptr);
    v.SetOrientationForTest(c.orientation);
    TImageVolume::EAxis ax, ay, az;
    v.GetAxes(ax, ay, az);
    int sx, sy, sz;
    v.GetAxisSigns(sx, sy, sz);
    // The orientation is added to the message because the loop would otherwise not tell which case
    // failed.
    EXPECT_EQ(ax, c.ax) << c.orientation;
    EXPECT_EQ(ay, c.ay) << c.orientation;
    EXPECT_EQ(az, c.az) << c.orientation;
    EXPECT_EQ(sx, c.sx) << c.orientation;
    EXPECT_EQ(sy, c.sy) << c.orientation;
    EXPECT_EQ(sz, c.sz) << c.orientation;
  }
}

// The window limits of the fake are 0 at first, and the volume takes its window from the images:
// maximum 120, minimum -4, hence level (120 - 4) / 2 = 58 and width 124.
TEST(TImageVolume, BuildsFromAWindow) {
  Series s(4, 2, 3, Ramp);
  s.images[0]->windowMax = 90;
  s.images[1]->windowMax = 120;
  s.images[2]->windowMin = -4;
  Geometry g(2, 2, 3, true);
  FakeWindow win(&s.list);
  win.geometry = &g.g;
  TImageVolume unset(&win, nullptr, false);
  EXPECT_EQ(unset.GetWinDomainIF(), &win);
  EXPECT_TRUE(unset.IsReordered());
  EXPECT_EQ(unset.GetPixelPtr()[0], s.images[2]->pixels.get());
  EXPECT_EQ(unset.windowMax, 120);
  EXPECT_EQ(unset.windowMin, -4);
  EXPECT_EQ(unset.level, 58);
  EXPECT_EQ(unset.defaultWidth, 124);
  EXPECT_DOUBLE_EQ(unset.GetDimZ(), 3.0);

  win.winMax = 400;
  win.winMin = 100;
  // With the last argument true the geometry is ignored: no reordering and a unit transformation,
  // although the window still has one that asks for reordering. The limits 100 and 400 give level
  // 250 and width 300.
  TImageVolume set(&win, nullptr, true);
  EXPECT_FALSE(set.IsReordered());
  EXPECT_TRUE(set.GetTransformation().IsUnitTransformation());
  EXPECT_FLOAT_EQ(set.pixelScale, 2.5f);
  EXPECT_EQ(set.level, 250);
  EXPECT_EQ(set.width, 300);

  win.geometry = nullptr;
  // With the last argument false the geometry is needed, and a window without one makes the
  // constructor throw.
  EXPECT_EQ(Message([&] { TImageVolume v(&win, nullptr, false); }), "Access violation");
}

// ---- Copies and ownership

TEST(TImageVolume, CopiesShareOrOwnTheirSlices) {
  Series s(2, 2, 2, Ramp);
  Geometry g(1.5f, 1, 1);
  // Held by pointer so that it can be destroyed before the owning copy is read.
  auto src = std::make_unique<TImageVolume>(&s.list, &g.g);
  src->SetName("source");
  {
    // The scope ends the shared copy early. Its destructor must not free slices it does not own,
    // which the read after the scope checks.
    TImageVolume shared(*src, false, "shared");
    EXPECT_EQ(shared.GetName(), "shared");
    EXPECT_EQ(shared.GetPixelPtr()[1], s.images[1]->pixels.get());
    EXPECT_DOUBLE_EQ(shared.GetDimX(), 1.5);
  }
  EXPECT_EQ(src->GetValue(1, 1, 1), 111); // the source's slices survive the shared copy
  TImageVolume owned(*src, true, "owned");
  // The owning copy has to stand on its own from here on.
  src.reset();
  EXPECT_TRUE(owned.IsOwner());
  EXPECT_NE(owned.GetPixelPtr()[1], s.images[1]->pixels.get());
  EXPECT_EQ(owned.GetValue(1, 1, 1), 111);

  // Takes only the dimensions from the other volume; each voxel gets the given value, and neither
  // the name nor double data comes along.
  TImageVolume filled(owned, static_cast<short>(-7));
  EXPECT_TRUE(filled.IsOwner());
  EXPECT_FALSE(filled.HasDoubleData());
  EXPECT_EQ(filled.GetValue(1, 0, 1), -7);
  EXPECT_EQ(filled.GetName(), "");

  TImageVolume assigned(owned, false, "x");
  // The target starts out sharing slices and ends up owning a separate set, so the 5 written below
  // must not reach the source.
  assigned = filled;
  EXPECT_TRUE(assigned.IsOwner());
  EXPECT_EQ(assigned.GetValue(0, 0, 0), -7);
  assigned.SetValue(0, 0, 0, 5);
  EXPECT_EQ(filled.GetValue(0, 0, 0), -7);
  TImageVolume &self = assigned;
  // Self-assignment has to keep the voxels: freeing the target's slices before copying would lose
  // the 5.
  assigned = self;
  EXPECT_EQ(assigned.GetValue(0, 0, 0), 5);
}

TEST(TImageVolume, SetOwnershipCopiesBorrowedSlices) {
  Series s(2, 2, 2, Ramp);
  // Index -1 takes the pixels of the images themselves, not those of an overlay.
  TImageVolume v(&s.list, nullptr, -1);
  v.SetOwnership();
  EXPECT_TRUE(v.IsOwner());
  // After SetOwnership the write goes to the volume's copy, so the image still holds its 0.
  v.SetValue(0, 0, 0, 99);
  EXPECT_EQ(s.images[0]->pixels[0], 0);
  // Room for 2 * 2 * 2 voxels, which CopyTo writes slice after slice: out[4] is the first voxel of
  // slice 1.
  short out[8];
  v.CopyTo(out);
  EXPECT_EQ(out[0], 99);
  EXPECT_EQ(out[4], 100);
  EXPECT_EQ(out[7], 111);
}

// ---- Voxel access

TEST(TImageVolume, CheckedAccessAndCachedExtremes) {
  Series s(4, 2, 6, Ramp);
  // Slice 5 now has no data. Reading it or a place outside gives 0, while operator(), which hands
  // out a reference, throws for both.
  s.images[5]->pixels.reset();
  CountingSink sink;
  TImageVolume v(&s.list, nullptr);
  EXPECT_EQ(v.GetValue(-1, 0, 0), 0);
  EXPECT_EQ(v.GetValue(0, 0, 5), 0);
  EXPECT_EQ(Message([&] { v(-1, 0, 0) = 1; }), "TImageVolume::operator() : Out of bounds.");
  EXPECT_EQ(Message([&] { v(0, 0, 5) = 1; }), "TImageVolume::operator() : No data at index 5");
  EXPECT_FALSE(v.IsValidSlice(5));
  EXPECT_TRUE(v.IsValidSlice(4));
  // The maximum is 3 + 10 + 400 from slice 4, as slice 5 has nothing to add. The argument false
  // returns the remembered value, which SetValue does not refresh; true scans again.
  EXPECT_EQ(v.GetMax(false), 413);
  v.SetValue(0, 0, 0, 1000);
  EXPECT_EQ(v.GetMax(false), 413);
  EXPECT_EQ(v.GetMax(true), 1000);
  // Voxel (0, 0, 0) held the only 0 and is now 1000, so the next smallest value is 1.
  EXPECT_EQ(v.GetMin(true), 1);
  // The limits narrow the scan: slices 3 and 4 start at 300.
  v.SetZLimits(3, 4);
  EXPECT_EQ(v.GetMin(true), 300);

  v.SetShortData2Double();
  v.SetXLimits(0, 3);
  // All values lie above -100 and become -2, so both extremes are negative. A scan that started
  // from 0 would report a wrong maximum.
  v.ClipAbove(-100.0, -2.0);
  v.GetFastDValue(5, 4) = -1.5;
  EXPECT_DOUBLE_EQ(v.GetMaxD(true), -1.5);
  EXPECT_DOUBLE_EQ(v.GetMinD(true), -2.0);
}

// The middle of 3 voxels is index 1, which is 2 mm along x at a voxel size of 2. The fourth
// component is the 1 of homogeneous coordinates.
TEST(TImageVolume, CenterPointsAndMillimetreValues) {
  Series s(3, 3, 3, Ramp);
  Geometry g(2, 1, 1);
  TImageVolume v(&s.list, &g.g);
  const TVectorD c = v.GetCenterPoint();
  EXPECT_DOUBLE_EQ(c[0], 1.0);
  EXPECT_DOUBLE_EQ(c[3], 1.0);
  const TVectorD m = v.GetMgnCenterPoint();
  EXPECT_NEAR(m[0], 2.0, 1e-12);
  EXPECT_NEAR(m[2], 1.0, 1e-12);
  // Arguments of type double are millimetres, integers are voxel indices: 2.4 / 2 = 1.2 rounds to
  // voxel 1.
  EXPECT_EQ(v.GetValue(2.4, 0.0, 0.0), 1);
  EXPECT_EQ(v.GetValue(-1.2, 0.0, 0.0), 0);
  EXPECT_EQ(v.GetValue(3.0, 1.0, 2.0), Ramp(2, 1, 2)); // 1.5 voxels rounds up
}

// ---- Sampling on planes

namespace {

// One pixel at a voxel-space position, sampled with the given state.
short SampleAt(TImageVolume &v, int state, double x, double y, double z) {
  // The plane has a single pixel placed in voxel coordinates. The state is taken as int so that
  // values outside the enumeration can be tried too; it stays set on the volume afterwards.
  TPixelPlane3D p = VoxelPlane(1, 1, x, y, z);
  v.SetInterpolState(static_cast<TImageVolume::EInterpolState>(state));
  v.Intersect(p);
  return p.GetPixelValue(0, 0);
}

} // namespace

// State 0 rounds to the nearest voxel: 1.5 goes up to voxel 2, and -0.6 falls outside and gives 0.
// State 1 blends with 0 beyond the edge, so -0.5 gives half of 100. The unknown states 7 and -1
// behave like nearest: at 1.5 a blend would be 250, not 300.
TEST(TImageVolume, IntersectSamplesWithTheChosenInterpolation) {
  Series s(8, 8, 8, [](int x, int, int) { return static_cast<short>(100 + 100 * x); });
  TImageVolume v(&s.list, nullptr);
  struct Case {
    int state;
    double x;
    short expected;
  } cases[] = {{0, 1.5, 300}, {0, -0.4, 100}, {0, -0.6, 0},  {1, 2.0, 300},
               {1, 0.5, 150}, {1, -0.5, 50},  {7, 1.5, 300}, {-1, 2.4, 300}};
  for (const Case &c : cases)
    EXPECT_EQ(SampleAt(v, c.state, c.x, 3.0, 3.0), c.expected) << c.state << " at " << c.x;
}

TEST(TImageVolume, IntersectFillsEveryPixelFromThePlaneGeometry) {
  // Three different dimensions and an origin with three different coordinates make any mix-up of
  // axes change the result.
  Series s(6, 5, 4, Ramp);
  TImageVolume v(&s.list, nullptr);
  v.SetInterpolState(TImageVolume::eNearestNeighbour);
  TPixelPlane3D p = VoxelPlane(3, 2, 1, 2, 3);
  v.Intersect(p);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(p.GetPixelValue(c, r), Ramp(1 + c, 2 + r, 3));
}

TEST(TImageVolume, TricubicFallsBackToTrilinearAtTheBorder) {
  Series s(8, 8, 8, [](int x, int, int) { return static_cast<short>(10 * x * x); });
  TImageVolume v(&s.list, nullptr);
  // The cubic needs two voxels on each side, and at 0.5 the left outer one would be voxel -1.
  EXPECT_EQ(SampleAt(v, 2, 0.5, 3.0, 3.0), 5);  // trilinear between 0 and 10
  // (-10 + 9 * 40 + 9 * 90 - 160) / 16 = 62.5, which is cut to 62. The straight line between 40
  // and 90 gives 65, so the two methods can be told apart.
  EXPECT_EQ(SampleAt(v, 2, 2.5, 3.0, 3.0), 62); // Catmull-Rom of 10, 40, 90, 160
  EXPECT_EQ(SampleAt(v, 1, 2.5, 3.0, 3.0), 65);
}

// Called directly, the cubic sampler does not fall back to the linear one at the border but counts
// outside voxels as 0. At -0.5 this gives (9 * 100 - 10) / 16 = 55, and at 6.5, beyond the last
// voxel, -250 / 16 = -15, cut towards zero.
TEST(TImageVolume, DirectSamplers) {
  Series s(6, 6, 6, [](int x, int, int) { return static_cast<short>(x == 0 ? 100 : 10 * x * x); });
  TImageVolume v(&s.list, nullptr);
  struct Case {
    double x;
    short nearest, linear, cubic;
  } cases[] = {
      {-0.5, 100, 50, 55}, {-0.6, 0, 40, 41}, {2.5, 90, 65, 62}, {5.0, 250, 250, 250}, {6.5, 0, 0, -15}};
  for (const Case &c : cases) {
    TPixelPlane3D p = VoxelPlane(1, 1, c.x, 2, 2);
    v.IntrsctNrNbr(p);
    EXPECT_EQ(p.GetPixelValue(0, 0), c.nearest) << c.x;
    v.IntrsctTriLnr(p);
    EXPECT_EQ(p.GetPixelValue(0, 0), c.linear) << c.x;
    v.IntrsctTriCbc(p);
    EXPECT_EQ(p.GetPixelValue(0, 0), c.cubic) << c.x;
  }
}

TEST(TImageVolume, SixteenBitSamplesSaturate) {
  // Catmull-Rom overshoots next to a bright edge: 32000 * 1.0625 = 34000.
  Series s(8, 8, 8, [](int x, int, int) { return static_cast<short>(x >= 2 ? 32000 : 0); });
  TImageVolume v(&s.list, nullptr);
  // Between voxels 2 and 3 the outer neighbours are 0 and 32000, so the negative weight on the
  // left has nothing to take away. Without the limit, 34000 would wrap to a negative number.
  TPixelPlane3D p = VoxelPlane(1, 1, 2.5, 3, 3);
  v.IntrsctTriCbc(p);
  EXPECT_EQ(p.GetPixelValue(0, 0), 32767);
  // The limit has to hold through Intersect as well as in the direct call.
  EXPECT_EQ(SampleAt(v, 2, 2.5, 3, 3), 32767);
  Series neg(8, 8, 8, [](int x, int, int) { return static_cast<short>(x >= 2 ? -32000 : 0); });
  TImageVolume w(&neg.list, nullptr);
  w.IntrsctTriCbc(p);
  EXPECT_EQ(p.GetPixelValue(0, 0), -32768);
}

TEST(TImageVolume, PaddedVolumesAreRefusedAndSmoothingOnlyWarns) {
  Series s(4, 4, 4, Ramp);
  ProbeVolume v(&s.list, nullptr);
  TPixelPlane3D p = VoxelPlane(2, 2, 0, 0, 0);
  // Each routine refuses under its own name. Intersect shows the name of the trilinear one,
  // because that is the state a new volume starts in.
  v.SetZeroPaddedForTest(true);
  const std::string padded = ": Zero-padding has not been taken into account.";
  EXPECT_EQ(Message([&] { v.Intersect(p); }), "TImageVolume::IntrsctTriLnr()" + padded);
  EXPECT_EQ(Message([&] { v.IntrsctNrNbr(p); }), "TImageVolume::IntrsctNrNbr()" + padded);
  EXPECT_EQ(Message([&] { v.IntrsctTriCbc(p); }), "TImageVolume::IntrsctTriCbc()" + padded);
  EXPECT_EQ(Message([&] { v.IsValidSlice(0); }), "TImageVolume::IsValidSlice()" + padded);
  EXPECT_EQ(Message([&] { v.InvertSliceOrder(); }), "TImageVolume::InvertSliceOrder()" + padded);
  v.SetZeroPaddedForTest(false);
  v.SetSmoothState(TImageVolume::eGaussianSmoothing);
  // Created only now, since building the volume without a geometry has already caused a warning
  // that would be counted too.
  CountingSink sink;
  TPixelPlane3D q = VoxelPlane(2, 2, 1, 1, 1);
  v.Intersect(q);
  EXPECT_EQ(sink.count, 1);
  EXPECT_EQ(sink.last, "TImageVolume::Intersect: Not implemented with smoothing.");
  // The samples are still delivered after the warning. On whole voxels the linear blend returns
  // the voxel itself.
  EXPECT_EQ(q.GetPixelValue(1, 1), Ramp(2, 2, 1));
}

TEST(TImageVolume, SavedPlanesServeTheOrthogonalViews) {
  const int d = 8;
  // A cube is used because the saved planes are d planes of d by d pixels, and the views read
  // across them.
  Series s(d, d, d, [](int x, int y, int z) { return static_cast<short>(x + 10 * y + 100 * z); });
  TImageVolume v(&s.list, nullptr);
  v.SetInterpolState(TImageVolume::eNearestNeighbour);
  TPixelPlane3D p = VoxelPlane(d, d, 0, 0, 0);
  EXPECT_EQ(v.GetMPRData(), nullptr);
  // IntersectFast is silent when it has nothing to deliver and leaves the plane as it was; the
  // same holds for index d further down.
  v.IntersectFast(p, 0); // nothing saved yet: unchanged
  EXPECT_EQ(p.GetPixelValue(3, 3), 0);
  for (int k = 0; k < d; ++k) {
    TPixelPlane3D slice = VoxelPlane(d, d, 0, 0, k);
    v.IntersectAndSave(slice, k);
  }
  EXPECT_EQ(v.GetMPRDim(), d);
  // Saved plane k is axial slice k: pixel (c, r) = voxel (c, r, k).
  p.SetOrientation(TGeomTransformation::eSagittal);
  // This view is a saved plane itself: index 5 is plane 5, giving 2 + 30 + 500 = 532.
  v.IntersectFast(p, 5);
  EXPECT_EQ(p.GetPixelValue(2, 3), Ramp(2, 3, 5));
  p.SetOrientation(TGeomTransformation::eCoronal);
  v.IntersectFast(p, 5);
  // Here column c of the result comes from saved plane c, taken at x = 5.
  for (int c = 0; c < d; ++c)
    EXPECT_EQ(p.GetPixelValue(c, 4), Ramp(5, 4, c));
  p.SetOrientation(TGeomTransformation::eAxial);
  v.IntersectFast(p, 5);
  // Column 6 selects saved plane 6, the index 5 is the row and the result's row 2 is the x in it:
  // voxel (2, 5, 6).
  EXPECT_EQ(p.GetPixelValue(6, 2), Ramp(2, 5, 6));
  TPixelPlane3D before = VoxelPlane(d, d, 0, 0, 0);
  v.IntersectFast(before, d);
  EXPECT_EQ(before.GetPixelValue(1, 1), 0);

  // Saving is strict where reading is lenient: an index past the end or a plane of another size
  // throws.
  EXPECT_EQ(Message([&] { v.IntersectAndSave(p, d); }),
            "TImageVolume::IntersectAndSave(): Index out of bounds: 8 / 8");
  TPixelPlane3D small = VoxelPlane(4, 4, 0, 0, 0);
  EXPECT_EQ(Message([&] { v.IntersectAndSave(small, 0); }),
            "TImageVolume::IntersectAndSave(): The plane must be 8 x 8: 4 x 4");

  // A copy of the volume does not bring the saved planes with it; CopyMPRData has to be called for
  // that.
  TImageVolume copy(v, true, "copy");
  EXPECT_EQ(copy.GetMPRData(), nullptr);
  copy.CopyMPRData(v);
  EXPECT_EQ(copy.GetMPRDim(), d);
  EXPECT_EQ(copy.GetMPRData()[5][3], v.GetMPRData()[5][3]);
  TImageVolume empty(static_cast<const ImageList *>(nullptr), nullptr);
  // A volume of another size does not accept the planes and keeps none.
  empty.CopyMPRData(v);
  EXPECT_EQ(empty.GetMPRData(), nullptr);
}

TEST(TImageVolume, NewSavedPlanesStartZeroed) {
  Series s(4, 4, 4, [](int, int, int) { return short(9); });
  TImageVolume v(&s.list, nullptr);
  TPixelPlane3D p = VoxelPlane(4, 4, 0, 0, 0);
  // The planes are created together on the first save, here for index 1, so plane 0 is readable
  // before it was saved and must not hold leftovers.
  v.IntersectAndSave(p, 1);
  EXPECT_EQ(v.GetMPRData()[0][0], 0);
  EXPECT_EQ(v.GetMPRData()[1][0], 9);
}

// ---- Voxel operations

TEST(TImageVolume, ZeroAndClipAgainstAValue) {
  // The values 99, 100 and 101 lie around the limit. The limit itself is kept; only values
  // strictly beyond it become 0. Two owning copies are used so that the calls do not influence one
  // another.
  Series s(3, 1, 1, [](int x, int, int) { return static_cast<short>(99 + x); });
  TImageVolume v(&s.list, nullptr);
  TImageVolume above(v, true, "a"), below(v, true, "b");
  above.ZeroAbove(100);
  below.ZeroBelow(100);
  EXPECT_EQ(above.GetValue(0, 0, 0), 99);
  EXPECT_EQ(above.GetValue(1, 0, 0), 100);
  EXPECT_EQ(above.GetValue(2, 0, 0), 0);
  EXPECT_EQ(below.GetValue(0, 0, 0), 0);
  EXPECT_EQ(below.GetValue(2, 0, 0), 101);

  Series c(2, 1, 1, [](int x, int, int) { return static_cast<short>(x == 0 ? 9 : 11); });
  TImageVolume clip(&c.list, nullptr);
  // The second argument is what replaces the value, not the limit: 11 becomes 5, and 9 stays.
  clip.ClipAbove(10.0, 5.0);
  EXPECT_EQ(clip.GetValue(0, 0, 0), 9);
  EXPECT_EQ(clip.GetValue(1, 0, 0), 5);
  clip.ClipAbove(6.0, 40000.0); // saturates instead of wrapping to -25536
  EXPECT_EQ(clip.GetValue(0, 0, 0), 32767);
  clip.SetValue(1, 0, 0, -3);
  // The replacement is cut to an integer for 16-bit voxels, so 1.7 is stored as 1.
  clip.ClipBelow(0.0, 1.7);
  EXPECT_EQ(clip.GetValue(1, 0, 0), 1);

  clip.SetShortData2Double();
  // Once double data exists, clipping works on it alone, and there -8.5 is kept with its fraction.
  clip.ClipAbove(0.0, -8.5);
  EXPECT_DOUBLE_EQ(clip.GetFastDValue(0, 0), -8.5);
  EXPECT_EQ(clip.GetValue(0, 0, 0), 32767); // the 16-bit voxels stay
}

TEST(TImageVolume, MultipliesVoxelByVoxel) {
  // The volumes differ only in the number of slices, 10 against 11, which already rules out a
  // product.
  Series a(64, 64, 10, [](int, int, int) { return short(300); });
  Series b(64, 64, 11, [](int, int, int) { return short(3); });
  TImageVolume va(&a.list, nullptr), vb(&b.list, nullptr);
  EXPECT_EQ(Message([&] { va *= vb; }), "TImageVolume::operator*=(): Dimension mismatch.");
  TImageVolume own(va, true, "own");
  own *= va;
  EXPECT_EQ(own.GetValue(5, 5, 5), 32767); // 90000 saturates
  TImageVolume small(va, static_cast<short>(-2));
  // 32767 * -2 = -65534 is limited at the lower end.
  own *= small;
  EXPECT_EQ(own.GetValue(0, 0, 0), -32768);

  // With double data on the left, the right side must have it as well; it is not converted on the
  // fly. The product -32768 * -2 = 65536 then shows that doubles are not limited to 16 bits.
  own.SetShortData2Double();
  EXPECT_EQ(Message([&] { own *= small; }),
            "TImageVolume::operator*=(): The other volume holds no double data.");
  small.SetShortData2Double();
  own *= small;
  EXPECT_DOUBLE_EQ(own.GetFastDValue(0, 0), 65536.0);
}

TEST(TImageVolume, SmoothsOnceAndRefusesPaddedVolumes) {
  // A single bright voxel in the centre spreads evenly when the three widths and the voxel sizes
  // are equal, so a neighbour in x and one in z must match exactly.
  Series s(9, 9, 9,
           [](int x, int y, int z) { return static_cast<short>(x == 4 && y == 4 && z == 4 ? 10000 : 0); });
  Geometry g(1, 1, 1);
  TImageVolume v(&s.list, &g.g);
  v.SetOwnership();
  v.Smooth3D(2.0, 2.0, 2.0);
  EXPECT_TRUE(v.IsSmoothed());
  const short centre = v.GetValue(4, 4, 4), side = v.GetValue(5, 4, 4);
  EXPECT_LT(centre, 10000);
  EXPECT_GT(side, 0);
  EXPECT_EQ(v.GetValue(5, 4, 4), v.GetValue(4, 4, 3));
  // The volume remembers that it is smoothed, and the second call changes nothing.
  v.Smooth3D(2.0, 2.0, 2.0);
  EXPECT_EQ(v.GetValue(4, 4, 4), centre);

  TImageVolume padded(v, true, "p");
  // The mark is not copied, so a copy of a smoothed volume can be smoothed again.
  EXPECT_FALSE(padded.IsSmoothed());
  padded.SetZeroPadFraction(0.25);
  padded.PadZeros();
  EXPECT_EQ(Message([&] { padded.Smooth3D(2.0, 2.0, 2.0); }),
            "TImageVolume::Smooth3D(): Zero-padding has not been taken into account.");
}

TEST(TImageVolume, DownSamplesToHalfTheInPlaneSize) {
  Series s(256, 256, 10, [](int x, int y, int z) { return static_cast<short>((x + y + z) % 50); });
  Geometry g(1, 1, 3);
  TImageVolume v(&s.list, &g.g);
  // Width and height are halved while the voxel sizes in x and y double, so the extent in
  // millimetres stays. The limits have to shrink along with them, and z is left alone.
  v.DownSample2D();
  EXPECT_EQ(v.GetNX(), 128);
  EXPECT_EQ(v.GetNY(), 128);
  EXPECT_EQ(v.GetNZ(), 10);
  EXPECT_EQ(v.GetPaddedNX(), 128);
  EXPECT_EQ(v.GetMaxX(), 127);
  EXPECT_EQ(v.GetMaxY(), 127);
  EXPECT_EQ(v.GetMaxZ(), 9);
  EXPECT_DOUBLE_EQ(v.GetDimX(), 2.0);
  EXPECT_DOUBLE_EQ(v.GetDimY(), 2.0);
  EXPECT_DOUBLE_EQ(v.GetDimZ(), 3.0);
  // The volume had borrowed its slices and now owns the smaller ones; the images must not be
  // overwritten with them.
  EXPECT_TRUE(v.IsOwner());
  EXPECT_EQ(s.images[0]->pixels[1], 1); // the images keep their pixels

  // Odd sizes drop the last column and row; each value comes from its 2 x 2 block.
  Series odd(5, 3, 1, [](int x, int y, int) { return static_cast<short>(x + 100 * y); });
  TImageVolume w(&odd.list, nullptr);
  w.SetShortData2Double();
  w.DownSample2D();
  EXPECT_EQ(w.GetNX(), 2);
  EXPECT_EQ(w.GetNY(), 1);
  for (int x = 0; x < 2; ++x) {
    const short value = w.GetValue(x, 0, 0);
    // The block for x holds 2x, 2x + 1, 2x + 100 and 2x + 101. Only these bounds are required, not
    // a particular way of combining the four.
    EXPECT_GE(value, 2 * x);
    EXPECT_LE(value, 2 * x + 101);
  }
  EXPECT_TRUE(w.HasDoubleData());
  // Both kinds of slices are reduced and have to agree afterwards.
  EXPECT_DOUBLE_EQ(w.GetFastDValue(1, 0), w.GetValue(1, 0, 0));
}

namespace {

// One slice of the given values (width n, height 1) and, when given, a second
// slice holding `other`.
struct Sample {
  // Declared before the volume so that it is destroyed after it, as the volume points into its
  // images.
  std::unique_ptr<Series> series;
  std::unique_ptr<TImageVolume> volume;
  // The second slice lets a test set the maximum of the volume without touching the sample in
  // slice 0.
  Sample(const std::vector<short> &values, short other) {
    const int n = static_cast<int>(values.size());
    series = std::make_unique<Series>(n, 1, 2, [&](int x, int, int z) { return z == 0 ? values[x] : other; });
    volume = std::make_unique<TImageVolume>(&series->list, nullptr);
  }
};

// Each run is a value and how often it occurs, in the order given.
std::vector<short> Repeat(std::initializer_list<std::pair<short, int>> runs) {
  std::vector<short> v;
  for (auto [value, count] : runs)
    v.insert(v.end(), static_cast<size_t>(count), value);
  return v;
}

} // namespace

TEST(TImageVolume, NoiseRangeFromTheSortedSample) {
  struct Case {
    std::vector<short> values;
    bool includeNegative;
    int lower, upper;
  } cases[] = {
      // Two groups: the Otsu split after the first bin.
      {Repeat({{0, 50}, {100, 50}}), false, 0, 100},
      // -20 .. 79 once each: top = 97, split at bin 124.
      {[] {
         std::vector<short> v;
         for (int i = -20; i < 80; ++i)
           v.push_back(static_cast<short>(i));
         return v;
       }(),
       true, 27, 52},
      // The best split falls on the last bin: bin 128 is used instead.
      {Repeat({{0, 1}, {996, 256000}, {1000, 150000}}), false, 0, 997},
  };
  for (const Case &c : cases) {
    Sample s(c.values, 0);
    // Starting at -1, which no case expects, exposes a result that was not written.
    int lower = -1, upper = -1;
    // Slice 0 is named explicitly, so the zeros of the second slice do not enter the sample.
    s.volume->FindNoiseRange(lower, upper, 0, c.includeNegative);
    EXPECT_EQ(lower, c.lower) << c.values.size();
    EXPECT_EQ(upper, c.upper) << c.values.size();
  }
}

TEST(TImageVolume, NoiseRangeFallbacks) {
  // Only negative values and includeNegative false: no sample.
  Sample neg(Repeat({{-5, 20}}), 1000);
  int lower = 0, upper = 0;
  neg.volume->FindNoiseRange(lower, upper, 0, false);
  // The fallback is taken from the volume maximum of 1000: four fifths as the upper bound and a
  // third as the lower.
  EXPECT_EQ(upper, 800);
  EXPECT_EQ(lower, 333);
  // A constant sample: upper does not exceed lower, so the volume maximum is used.
  Sample flat(Repeat({{7, 10}}), 500);
  flat.volume->FindNoiseRange(lower, upper, 0, false);
  EXPECT_EQ(lower, 7);
  EXPECT_EQ(upper, 500);
  // A slice beyond the volume gives no sample.
  flat.volume->FindNoiseRange(lower, upper, 2, false);
  // The same fallback with the maximum 500: 400 and 500 / 3 = 166.
  EXPECT_EQ(upper, 400);
  EXPECT_EQ(lower, 166);

  // Slices of the linked window: 0 slices give the fallback, more than the
  // volume has are clamped to its slices.
  FakeWindow win(&flat.series->list);
  // Slice -1 asks for the slices of the linked window instead of a fixed one, so a window has to
  // be set first.
  flat.volume->SetWinDomain(&win);
  flat.volume->FindNoiseRange(lower, upper, -1, false);
  EXPECT_EQ(upper, 400);
  win.slices = 50;
  // The 50 slices become the volume's 2, so the sample now holds both the 7s and the 500s.
  flat.volume->FindNoiseRange(lower, upper, -1, false);
  EXPECT_EQ(lower, 7);
  EXPECT_EQ(upper, 500);
}

// ---- Padding, conversions and write-back

TEST(TImageVolume, PadsWithZerosAndRemovesThemAgain) {
  // The values start at 1, so a 0 can only come from the margin.
  Series s(10, 10, 4, [](int x, int y, int z) { return static_cast<short>(1 + x + 10 * y + 100 * z); });
  TImageVolume borrowed(&s.list, nullptr);
  // The setter accepts any fraction; the check comes with PadZeros.
  borrowed.SetZeroPadFraction(-0.1);
  EXPECT_EQ(Message([&] { borrowed.PadZeros(); }),
            "TImageVolume::PadZeros(): Zero-pad fraction cannot be negative.");
  borrowed.SetZeroPadFraction(0.25);
  // Padding replaces the slices by larger ones, which a volume that only borrows them must not do.
  EXPECT_EQ(Message([&] { borrowed.PadZeros(); }), "TImageVolume::PadZeros(): fDataOwner must be true.");

  TImageVolume v(borrowed, true, "own");
  v.SetShortData2Double();
  v.PadZeros();
  EXPECT_TRUE(v.IsZeroPadded());
  // A quarter of 10 is 2.5 and becomes 3 on each side, giving 10 + 2 * 3 = 16; a quarter of 4 is
  // 1, giving 6 slices.
  EXPECT_EQ(v.GetPadX(), 3);
  EXPECT_EQ(v.GetPadY(), 3);
  EXPECT_EQ(v.GetPadZ(), 1);
  EXPECT_EQ(v.GetPaddedNX(), 16);
  EXPECT_EQ(v.GetPaddedNY(), 16);
  EXPECT_EQ(v.GetPaddedNZ(), 6);
  EXPECT_EQ(v.GetMinX(), 3);
  EXPECT_EQ(v.GetMaxX(), 12);
  EXPECT_EQ(v.GetMinZ(), 1);
  EXPECT_EQ(v.GetMaxZ(), 4);
  EXPECT_EQ(v.GetValue(3, 3, 1), 1);
  // The last voxel (9, 9, 3), with 1 + 9 + 90 + 300 = 400, has moved by the pads 3, 3 and 1.
  EXPECT_EQ(v.GetValue(12, 12, 4), 400);
  // The flat index needs the padded width 16, not the 10 of the data.
  EXPECT_DOUBLE_EQ(v.GetFastDValue(12 + 16 * 12, 4), 400.0);
  int nonZeroOutside = 0;
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 3 && x <= 12 && y >= 3 && y <= 12 && z >= 1 && z <= 4;
        nonZeroOutside += !inside && v.GetValue(x, y, z) != 0;
      }
  EXPECT_EQ(nonZeroOutside, 0);
  // The scan stays within the limits of the data; the zeros of the margin would otherwise make
  // this 0.
  EXPECT_EQ(v.GetMin(true), 1);
  v.PadZeros(); // same pads: nothing changes
  EXPECT_EQ(v.GetPaddedNX(), 16);

  v.RemoveZeros();
  EXPECT_FALSE(v.IsZeroPadded());
  EXPECT_EQ(v.GetPaddedNX(), 10);
  EXPECT_EQ(v.GetPaddedNZ(), 4);
  EXPECT_EQ(v.GetMaxX(), 9);
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ(v.GetValue(x, y, z), s.images[z]->pixels[x + 10 * y]);
  EXPECT_DOUBLE_EQ(v.GetFastDValue(9 + 10 * 9, 3), 400.0);
  v.RemoveZeros(); // not padded: nothing happens
  EXPECT_EQ(v.GetPaddedNX(), 10);
}

TEST(TImageVolume, DoubleSlicesRoundAndSaturateBack) {
  Series s(4, 1, 1, [](int, int, int) { return short(0); });
  TImageVolume v(&s.list, nullptr);
  v.SetOwnership();
  // Without double slices there is nothing to convert, and that is an error rather than a silent
  // return.
  EXPECT_EQ(Message([&] { v.SetDoubleData2Short(); }),
            "TImageVolume::SetDouble2Short() : TImageVolume should contain double data array.");
  v.SetShortData2Double();
  const double values[4] = {2.5, -2.5, 40000.0, -40000.0};
  // Halves go upwards, also below zero: 2.5 becomes 3 and -2.5 becomes -2. Values beyond 16 bits
  // stop at the limits.
  const short expected[4] = {3, -2, 32767, -32768};
  for (int i = 0; i < 4; ++i)
    v.GetFastDValue(i, 0) = values[i];
  v.SetDoubleData2Short();
  EXPECT_FALSE(v.HasDoubleData());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(v.GetValue(i, 0, 0), expected[i]) << values[i];
}

TEST(TImageVolume, InvertsTheSliceOrderOfBothSliceKinds) {
  // With an odd number of slices the middle one, slice 2, has to stay in place.
  Series s(2, 1, 5, Ramp);
  TImageVolume v(&s.list, nullptr);
  v.SetShortData2Double();
  v.InvertSliceOrder();
  EXPECT_TRUE(v.IsInverseSliceOrder());
  EXPECT_EQ(v.GetValue(0, 0, 0), 400);
  EXPECT_EQ(v.GetValue(0, 0, 2), 200);
  EXPECT_DOUBLE_EQ(v.GetFastDValue(0, 0), 400.0);
  EXPECT_DOUBLE_EQ(v.GetFastDValue(1, 4), 1.0);
  v.InvertSliceOrder();
  EXPECT_FALSE(v.IsInverseSliceOrder());
  // Slices are moved by their pointers, so a second inversion restores the very buffers and not
  // just equal values.
  EXPECT_EQ(v.GetPixelPtr()[0], s.images[0]->pixels.get());
  EXPECT_DOUBLE_EQ(v.GetFastDValue(0, 4), 400.0);
}

TEST(TImageVolume, WritesAResampledVolumeBackIntoItsImages) {
  Series s(4, 2, 3, Ramp);
  Geometry g(1, 1, 1, true);
  TImageVolume v(&s.list, &g.g);
  // The slices must be the volume's own, both for padding and because the images are the target of
  // the write-back.
  v.SetOwnership();
  v.SetShortData2Double();
  for (int z = 0; z < 3; ++z)
    for (int i = 0; i < 8; ++i)
      v.GetFastDValue(i, z) = 1000.0 * z + i + 0.4;
  v.SetZeroPadFraction(0.5);
  v.PadZeros();
  // Takes the padding off, turns the doubles into 16-bit values and copies the slices into the
  // images, in image order.
  v.UpdateTransformedWinDomain();
  EXPECT_FALSE(v.IsZeroPadded());
  EXPECT_FALSE(v.HasDoubleData());
  // Reordered: image i receives slice 2 - i.
  EXPECT_EQ(s.images[0]->pixels[3], 2003);
  EXPECT_EQ(s.images[2]->pixels[7], 7);
  // The extremes are those of the whole volume, 0 to 2007; the image's own slice runs only from
  // 1000 to 1007.
  EXPECT_EQ(s.images[1]->imageMax, 2007);
  EXPECT_EQ(s.images[1]->imageMin, 0);

  TImageVolume none(static_cast<const ImageList *>(nullptr), nullptr);
  EXPECT_EQ(Message([&] { none.UpdateTransformedWinDomain(); }),
            "TImageVolume::FillTransformedWinDomain(): Missing internal image list.");
}

TEST(TImageVolume, WriteBackChecksEveryImageFirst) {
  Series s(4, 2, 3, Ramp);
  TImageVolume v(&s.list, nullptr);
  v.SetOwnership();
  v.SetShortData2Double();
  v.SetZeroPadFraction(0.5);
  v.PadZeros();
  // Only the last image is wrong, so a check of the first one would miss it. The volume must still
  // be padded and hold its doubles after the error, which shows that nothing was begun.
  s.images[2]->pixelCount = 4;
  EXPECT_EQ(Message([&] { v.UpdateTransformedWinDomain(); }),
            "TImageVolume::FillTransformedWinDomain(): nXY != fImageArray->First()->ImageSize.");
  EXPECT_TRUE(v.IsZeroPadded());
  EXPECT_TRUE(v.HasDoubleData());
  s.images[2]->pixelCount = 8;

  // An image added to the list after the volume was built has no slice.
  Series extra(4, 2, 1, Ramp);
  // The volume refers to the list itself, so it sees four images now while it still has three
  // slices.
  s.list.Add(extra.images[0].get());
  EXPECT_EQ(Message([&] { v.UpdateTransformedWinDomain(); }),
            "TImageVolume::FillTransformedWinDomain(): More images than slices.");
  EXPECT_TRUE(v.IsZeroPadded());
}

TEST(TImageVolume, IntersectTakesTheValuesOfTheNumericRoutines) {
  // Irregular voxels, so that a wrong corner or weight shows; large ones, so
  // that a weight rounded otherwise moves some results across an integer.
  Series s(9, 7, 6, [](int x, int y, int z) {
    // The values lie between -15000 and 15000. The cubic overshoots by at most a factor of 1.25
    // per axis, so the results fit into 16 bits and the plain cast below needs no limit.
    return static_cast<short>((x * 37 + y * 101 + z * 53) % 251 * 120 - 15000);
  });
  s.images[3]->pixels.reset(); // a missing slice reads 0
  TImageVolume v(&s.list, nullptr);
  short **slices = v.GetPixelPtr();
  // Oblique and partly outside the grid, an odd number of columns wide;
  // every fourth position on half voxels.
  TPixelPlane3D p(0.3, -0.4, 0.866, -2.5, -1.5, -0.5, 0.8, 0.6, 0, -0.3464, 0.4619, 0.8165, 95, 80, 0.125,
                  0.125, 1, 0.001, false, true);
  const TImageVolume::EInterpolState states[] = {TImageVolume::eNearestNeighbour, TImageVolume::eTriLinear,
                                                 TImageVolume::eTriCubic};
  for (TImageVolume::EInterpolState state : states) {
    v.SetInterpolState(state);
    v.Intersect(p);
    for (int r = 0; r < 80; ++r)
      for (int c = 0; c < 95; ++c) {
        const TVectorD q = p.GetPixel(c, r);
        // The routines take float coordinates. Narrowing the position here is part of the expected
        // result, as a position kept in double could round to another value.
        const FloatPoint fp{static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
        const float expected = state == TImageVolume::eNearestNeighbour ? MathUtils::NN(fp, slices, 9, 7, 6)
                               : state == TImageVolume::eTriLinear
                                   ? MathUtils::TriLinear(fp, slices, 9, 7, 6, 0.0f)
                                   : MathUtils::TriCubic(fp, slices, 9, 7, 6);
        // The cast cuts towards zero like the volume does. ASSERT stops at the first difference
        // instead of reporting up to 7600 pixels for each state.
        ASSERT_EQ(p.GetPixelValue(c, r), static_cast<short>(expected)) << state << " at " << c << ", " << r;
      }
  }
}

// ---- Plane samples held to the bit

namespace {

// Values over the whole 16-bit range, so that the cubic sums overshoot and
// saturate, with steps between neighbours that make a flipped pick show.
short Rough(int x, int y, int z) {
  // The remainder covers 0 to 65535, shifted to -32768 to 32767. For the sizes used here the sum
  // stays far below the int limit.
  const int v = (x * 7919 + y * 104729 + z * 1299709) % 65536;
  return static_cast<short>(v - 32768);
}

// The vectors are stored in the order in which the TPixelPlane3D constructor takes them.
struct PlaneCase {
  double n[3], x0[3], minor[3], major[3];
  int cols, rows;
  double dx, dy;
};

} // namespace

TEST(TImageVolume, PlaneSamplesKeepTheirBits) {
  // Receives the warnings about the missing geometry, one for each volume built; nothing is
  // checked on it.
  CountingSink quiet;
  Series small(9, 7, 6, [](int x, int y, int z) {
    return static_cast<short>((x * 37 + y * 101 + z * 53) % 251 * 120 - 15000);
  });
  small.images[3]->pixels.reset();
  Series rough(40, 33, 17, Rough);
  // Three rows and two slices are too few for the four neighbours the cubic needs per axis, so the
  // border handling is exercised throughout.
  Series thin(130, 3, 2, Rough);
  Series one(1, 1, 1, [](int, int, int) { return short{-7}; });
  // Oblique, steep, axis-aligned on half voxels, reaching far outside, one
  // pixel, odd and even widths, spacings below and above a voxel.
  const PlaneCase planes[] = {
      {{0.3, -0.4, 0.866},
       {-2.5, -1.5, -0.5},
       {0.8, 0.6, 0},
       {-0.3464, 0.4619, 0.8165},
       95,
       80,
       0.125,
       0.125},
      {{0, 0, 1}, {0.5, 0.5, 2.5}, {1, 0, 0}, {0, 1, 0}, 64, 64, 0.5, 0.5},
      {{0.6, 0.8, 0}, {1.25, -3, 7.75}, {0, 0, 1}, {-0.8, 0.6, 0}, 257, 3, 0.37, 1.3},
      {{0.577, 0.577, 0.577}, {20, 16, 8}, {0.707, -0.707, 0}, {0.408, 0.408, -0.816}, 33, 47, 0.9, 0.45},
      {{0, 1, 0}, {-30, 1, -20}, {1, 0, 0}, {0, 0, 1}, 120, 90, 1.7, 0.6},
      {{0, 0, 1}, {0.49999997, 0.5, 0.5000001}, {1, 0, 0}, {0, 1, 0}, 1, 1, 1, 1},
  };
  // Each hash covers all planes in all four states, 6 * 4 = 24 arrays in this order. Adding,
  // removing or reordering a case changes all of the expected values.
  const std::pair<Series *, uint64_t> volumes[] = {{&small, 0x98c6403a0fa5affcull},
                                                   {&rough, 0xd1a593ed65e2840bull},
                                                   {&thin, 0xa76219ba5ae0ac75ull},
                                                   {&one, 0xbde31c74793e5da5ull}};
  velm_test::ForEachKernelForm([&] {
    for (const auto &[series, expected] : volumes) {
      TImageVolume v(&series->list, nullptr);
      // Started anew for each volume and each run of the body, so every run has to arrive at the
      // same value.
      velm_test::OutputHash h;
      for (const PlaneCase &c : planes) {
        TPixelPlane3D p(c.n[0], c.n[1], c.n[2], c.x0[0], c.x0[1], c.x0[2], c.minor[0], c.minor[1], c.minor[2],
                        c.major[0], c.major[1], c.major[2], c.cols, c.rows, c.dx, c.dy, 1, 0.001, false,
                        true);
        // State 7 lies outside the enumeration and is sampled like the nearest neighbour.
        for (int state : {0, 1, 2, 7}) {
          v.SetInterpolState(static_cast<TImageVolume::EInterpolState>(state));
          v.Intersect(p);
          // The plane is reused for the four states, so Intersect has to write each pixel,
          // including those outside the volume.
          h.Array(p.GetData(), static_cast<size_t>(c.cols) * c.rows);
        }
      }
      // The width of the first image, 9, 40, 130 or 1, tells which series failed.
      EXPECT_EQ(h.Hex(), velm_test::OutputHash::HexOf(expected)) << series->images[0]->width;
    }
  });
}
