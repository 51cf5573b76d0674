/*
 * Checks region statistics, transforms, masks and the region editor on small images whose results
 * can be worked out by hand. Editor tests build their images through the fixture, choose the kind
 * of region in the fake domain, then create a region from points or by mouse. The outcome is read
 * from the image's current record, from the editor's points or from the messages the owner
 * recorded. The kind is also kept in a shared attribute object, which some tests change and the
 * fixture puts back.
 */
#include "regionkit/TPolyRoi.h"
#include "parameters/RoiAttrib.h"
#include "regionkit/RoiDisplayRules.h"
#include "regionkit/RoiStatistics.h"
#include "regionkit/RoiTransform.h"
#include "regionkit/tests/RegionkitTestSupport.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>

using plat::TPoint;
using regionkit::kOverlayStats;
using regionkit::rsArea;
using regionkit::rsMax;
using regionkit::rsMean;
using regionkit::rsMedian;
using regionkit::rsMin;
using regionkit::rsSD;

namespace {

// Keeps the headlines and answers 1 at once, so a test can check a message without a dialog.
class CapturingSink : public MessageSink {
public:
  std::vector<std::string> texts;
  int showMessage(EIconType, EDialogType, const std::string &headline, const std::string &) override {
    texts.push_back(headline);
    return 1;
  }
};

// Installs the capturing sink for one scope. The destructor body runs before the members die, so
// the former sink is back in place before this one is gone.
struct SinkGuard {
  CapturingSink sink;
  MessageSink *previous;
  SinkGuard() : previous(setMessageSink(&sink)) {}
  ~SinkGuard() { setMessageSink(previous); }
};

// Measures a one-row image over its whole width.
float *Measure(nImage &image, bool excludeZero = false) {
  // A new record replaces the old one, so a pointer returned by an earlier call on the same image
  // is no longer valid.
  image.currentRoi = std::make_unique<RoiBufferItem>();
  auto region = RoiRegion::Rectangle(0, 0, image.width, image.height);
  regionkit::RoiPixelSource source;
  source.region = region.get();
  // The scan rectangle includes its last column and row, whereas the region's right and bottom are
  // exclusive; hence the - 1 here and not above.
  source.scan = {0, 0, image.width - 1, image.height - 1};
  regionkit::RoiPixelOptions options;
  options.excludeZero = excludeZero;
  regionkit::GetRoiPixels(&image, source, options, nullptr);
  return image.currentRoi->stats;
}

// Both the list and its points are allocated here and belong to the caller, which is why the tests
// wrap the result in a ListGuard.
TPointList *Points(std::vector<TPoint> pts) {
  auto *list = new TPointList;
  for (const TPoint &p : pts)
    list->Add(new TPoint(p));
  return list;
}

struct ListGuard {
  TPointList *list;
  ~ListGuard() {
    // The points are freed through the list, so this has to come before the list itself is
    // deleted.
    list->deleteItems();
    delete list;
  }
};

// A null list gives an empty vector, so a comparison fails plainly instead of reading through
// null.
std::vector<TPoint> ToVector(TPointList *list) {
  std::vector<TPoint> v;
  for (int i = 0; list && i < list->Count(); ++i)
    v.push_back(*list->getItem(i));
  return v;
}

// The editor receives the addresses of the other members, so it has to go before them. It is
// declared last and also reset in TearDown. The shared region type returns to Ellipse there, or a
// test that set Freehand or Polygon would affect the next one.
class TPolyRoiEditor : public ::testing::Test {
protected:
  FakeRoiDomain domain;
  RecordingOwner owner;
  RoiUpdateScope scope = ruCurrentImage;
  unsigned char overlay = 0;
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  std::unique_ptr<TPolyRoi> editor;

  // Makes square images numbered from 1 and an editor with a 256 x 256 window. With 256 columns a
  // window pixel is an image pixel; with 128 columns two window pixels fall on one. Call it once
  // per test, since images and list are appended to.
  void Build(int count, int columns = 256, int current = 0) {
    for (int i = 0; i < count; ++i) {
      images.push_back(MakeImage(columns, columns));
      images.back()->imageNo = i + 1;
      list.Add(images.back().get());
    }
    editor = std::make_unique<TPolyRoi>(&owner, &domain, images[current].get(), &list, &scope, &overlay);
    editor->SetClientSize(256, 256);
    editor->UpdateZoomScalingFactor(nullptr, 256);
  }
  void TearDown() override {
    editor.reset();
    RoiAttrib::GetInstance()->roiType = Ellipse;
  }
};

} // namespace

TEST(RoiStatistics, ValuesGiveThePartsResults) {
  struct Case {
    std::vector<int> values;
    float scale;
    bool excludeZero;
    float mean, sd, median, min, max, area;
  };
  // The deviation divides by n - 1: for 1, 2, 3, 4 the squared distances from 2.5 add up to 5,
  // giving the root of 5 / 3. A single value gives 0 instead of a division by zero. The scale
  // applies before anything else, so 10 and 20 at 0.5 are measured as 5 and 10, while the area
  // still counts 2 pixels.
  const Case cases[] = {
      {{1, 2, 3, 4}, 1.0f, false, 2.5f, std::sqrt(5.0f / 3), 2.5f, 1, 4, 4},
      {{1, 2, 3}, 1.0f, false, 2.0f, 1.0f, 2.0f, 1, 3, 3},
      {{7}, 1.0f, false, 7.0f, 0.0f, 7.0f, 7, 7, 1},
      {{0, 0, 5, 7}, 1.0f, true, 6.0f, std::sqrt(2.0f), 6.0f, 5, 7, 2},
      {{10, 20}, 0.5f, false, 7.5f, std::sqrt(12.5f), 7.5f, 5, 10, 2},
      // negative values: the extremes start at the first counted value
      {{-30000, -20000}, 1.0f, false, -25000.0f, std::sqrt(5e7f), -25000.0f, -30000, -20000, 2},
  };
  for (const Case &c : cases) {
    auto image = MakeImage(static_cast<int>(c.values.size()), 1, c.values);
    image->pixelScale = c.scale;
    const float *s = Measure(*image, c.excludeZero);
    EXPECT_FLOAT_EQ(s[rsMean], c.mean) << c.values[0];
    // A tolerance is used because the largest deviation here is near 7071, where neighbouring
    // floats lie about 0.0005 apart.
    EXPECT_NEAR(s[rsSD], c.sd, 1e-3) << c.values[0];
    EXPECT_FLOAT_EQ(s[rsMedian], c.median) << c.values[0];
    EXPECT_FLOAT_EQ(s[rsMin], c.min) << c.values[0];
    EXPECT_FLOAT_EQ(s[rsMax], c.max) << c.values[0];
    EXPECT_FLOAT_EQ(s[rsArea], c.area) << c.values[0];
  }
}

TEST(RoiStatistics, AreaInMillimetresAndEmptyRegions) {
  auto image = MakeImage(10, 10);
  image->pixelSpacingKnown = true;
  image->parameters->pixelSpacingRow = image->parameters->pixelSpacingColumn = 0.5f;
  // 100 pixels of 0.5 x 0.5 each give 25.
  EXPECT_FLOAT_EQ(Measure(*image)[rsArea], 25.0f);

  // Exclude-zero on an all-zero image: nothing counted, the count-as-one results.
  auto empty = MakeImage(4, 1);
  const float *s = Measure(*empty, true);
  EXPECT_EQ(s[rsMean], 0.0f);
  EXPECT_EQ(s[rsSD], 0.0f);
  EXPECT_EQ(s[rsArea], 1.0f);
  // With nothing counted the minimum stays above the maximum, an order that counted pixels cannot
  // produce.
  EXPECT_EQ(s[rsMin], 200000.0f);
  EXPECT_EQ(s[rsMax], -10000.0f);
}

// The overlay values 2, 4, 0 at scale 0.5 become 1, 2, 0. The zero removes the third pixel from
// the image's results too, so 100 reaches neither the mean of 4 and 6 nor the maximum.
TEST(RoiStatistics, OverlayPixelLeftOutAddsNothing) {
  auto image = MakeImage(3, 1, {4, 6, 100});
  image->overlays = std::make_unique<OverlayList>();
  auto plane = std::make_unique<OverlayStruct>(image.get());
  plane->values.reset(new int16_t[3]{2, 4, 0});
  plane->scale = 0.5f;
  image->overlays->push_back(std::move(plane));
  const float *s = Measure(*image, true);
  // The third pixel's overlay value is zero: it is counted nowhere.
  EXPECT_FLOAT_EQ(s[rsMean], 5.0f);
  EXPECT_FLOAT_EQ(s[rsMax], 6.0f);
  EXPECT_FLOAT_EQ(s[rsArea], 2.0f);
  // Overlay results share the array with the image results, in the same order but kOverlayStats
  // places further on.
  EXPECT_FLOAT_EQ(s[kOverlayStats + rsMean], 1.5f);
  EXPECT_FLOAT_EQ(s[kOverlayStats + rsMedian], 1.5f);
}

TEST(RoiStatistics, ScatterPointsOutsideTheMatrixAreSkipped) {
  auto image = MakeImage(4, 4, {9});
  image->currentRoi = std::make_unique<RoiBufferItem>();
  // Of these only (0, 0) lies in the 4 x 4 matrix: -1 is left of it, column 4 is one past the
  // last, and row 7 is below.
  const std::vector<TPoint> pts = {{0, 0}, {-1, 0}, {4, 2}, {1, 7}};
  regionkit::RoiPixelSource source;
  source.imagePoints = &pts;
  RoiValueList values;
  regionkit::GetRoiPixels(image.get(), source, {}, &values);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(*values[0], 9.0f);
  // The collected values are separate allocations that the caller has to free.
  delete values[0];
  EXPECT_EQ(image->currentRoi->stats[rsArea], 1.0f);
}

// A region read from a file may reach far beyond the image: what is held for
// its values is bounded by the pixels it can visit.
TEST(RoiStatistics, RegionFarLargerThanTheImage) {
  auto image = MakeImage(4, 4, {3});
  image->currentRoi = std::make_unique<RoiBufferItem>();
  // This rectangle covers 2^47 pixels, so storage sized by the region instead of by the image
  // could not be had.
  auto region = RoiRegion::Rectangle(0, 0, 1 << 30, 1 << 17);
  regionkit::RoiPixelSource source;
  source.region = region.get();
  source.scan = {0, 0, (1 << 30) - 1, (1 << 17) - 1};
  regionkit::GetRoiPixels(image.get(), source, {}, nullptr);
  // Sixteen image pixels are visited. One holds 3 and the rest count as 0, so the mean is 3 / 16.
  EXPECT_FLOAT_EQ(image->currentRoi->stats[rsArea], 16.0f);
  EXPECT_FLOAT_EQ(image->currentRoi->stats[rsMean], 3.0f / 16);
}

TEST(RoiStatistics, MedianOfRawValues) {
  // The input is unsorted on purpose. An even count takes the mean of the two middle values, here
  // 2 and 3.
  std::list<short> odd = {3, 1, 2}, even = {4, 1, 3, 2};
  EXPECT_EQ(TPolyRoi::GetMedianValue(&odd), 2.0f);
  EXPECT_EQ(TPolyRoi::GetMedianValue(&even), 2.5f);
}

// The current image stands at position 2 of 0 to 4, and both directions include it. A current
// image that is not in the list acts as if it stood before the first: nothing lies towards the
// start and the whole list lies towards the end.
TEST_F(TPolyRoiEditor, ScopesReachTheListPositions) {
  struct Case {
    RoiUpdateScope scope;
    bool currentListed;
    std::vector<int> reached;
  };
  const Case cases[] = {
      {ruCurrentToFirst, true, {0, 1, 2}},       {ruCurrentToLast, true, {2, 3, 4}},
      {ruAllImages, true, {0, 1, 2, 3, 4}},      {ruCurrentImage, true, {2}},
      {ruCurrentToLast, false, {0, 1, 2, 3, 4}}, {ruCurrentToFirst, false, {}},
  };
  Build(5, 128, 2);
  domain.kind = Rectangle;
  auto stray = MakeImage(128, 128);
  for (const Case &c : cases) {
    // Records left by the previous case would otherwise be counted as reached.
    for (auto &image : images)
      image->currentRoi.reset();
    editor->SetActiveImageList(&list);
    editor->SetCurrentImage(c.currentListed ? images[2].get() : stray.get());
    ListGuard pts{Points({{20, 20}, {10, 10}})};
    editor->CreateRoi(pts.list, c.scope);
    std::vector<int> reached;
    for (int i = 0; i < 5; ++i)
      if (images[i]->currentRoi)
        reached.push_back(i);
    EXPECT_EQ(reached, c.reached) << c.scope << " " << c.currentListed;
  }
}

TEST_F(TPolyRoiEditor, OutlineRegionsLiveAndStoredCoverTheSamePixels) {
  Build(1, 256);
  for (RoiType kind : {Ellipse, Rectangle}) {
    domain.kind = kind;
    // For an outline the first point is the size and the second the top left corner: 10 x 5 placed
    // at (10, 10).
    ListGuard pts{Points({{10, 5}, {10, 10}})};
    editor->CreateRoi(pts.list, ruCurrentImage);
    const RoiRegion *live = editor->GetRegion();
    ASSERT_NE(live, nullptr);
    regionkit::ScanRect box;
    // Rebuilds the region from the stored record, so the live and the stored form can be compared
    // pixel by pixel.
    auto stored = editor->MakeTempRgn(images[0]->currentRoi.get(), box);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Picture(*stored, 30, 30), Picture(*live, 30, 30)) << kind;
    // Corners (10, 10) and (20, 15): rectangle columns 10-19 and rows 10-14,
    // ellipse columns 10-20 and rows 10-15.
    EXPECT_EQ(live->Top(), 10);
    // Bottom is exclusive, one past the last row: 15 after row 14 and 16 after row 15.
    EXPECT_EQ(live->Bottom(), kind == Rectangle ? 15 : 16);
    EXPECT_EQ(live->Contains(20, 12), kind == Ellipse);
    EXPECT_TRUE(live->Contains(10, 12));
    if (kind == Rectangle) {
      EXPECT_EQ(live->PixelCount(), 50);
    }
    EXPECT_FLOAT_EQ(images[0]->currentRoi->stats[rsArea], static_cast<float>(live->PixelCount()));
  }
}

TEST_F(TPolyRoiEditor, PolylineCopiesAndFlips) {
  Build(1, 256);
  domain.kind = Freehand;
  RoiAttrib::GetInstance()->roiType = Freehand;
  ListGuard pts{Points({{10, 10}, {20, 10}, {10, 30}})};
  editor->CreateRoi(pts.list, ruCurrentImage);
  // Flips within the polyline's own extent. Columns run from 10 to 20, so x becomes 30 - x: 10
  // turns into 20 and 20 into 10. The points keep their order.
  editor->FlipRoi(false);
  EXPECT_EQ(ToVector(editor->GetPolyLine()), (std::vector<TPoint>{{20, 10}, {10, 10}, {20, 30}}));
  // The second flip undoes the first, so the next one acts on the original points. Rows run from
  // 10 to 30, and y becomes 40 - y.
  editor->FlipRoi(false);
  editor->FlipRoi(true);
  EXPECT_EQ(ToVector(editor->GetPolyLine()), (std::vector<TPoint>{{10, 30}, {20, 30}, {10, 10}}));

  domain.kind = Polygon;
  RoiAttrib::GetInstance()->roiType = Polygon;
  editor->CreateRoi(pts.list, ruCurrentImage);
  EXPECT_EQ(editor->AnchorCount(), 3);
  // The guard still frees the points in pts.list at the end of the test, so the editor must hold
  // copies and not these pointers.
  EXPECT_EQ(ToVector(editor->GetPolyLine()), ToVector(pts.list));
  EXPECT_TRUE(editor->MenuItemVisible(rmMove));
  EXPECT_NE(images[0]->currentRoi->pointCount, 0);
}

TEST_F(TPolyRoiEditor, RectangleOffersOnlyMirror) {
  Build(1);
  domain.kind = Rectangle;
  ListGuard pts{Points({{20, 20}, {10, 10}})};
  editor->CreateRoi(pts.list, ruCurrentImage);
  // The loop relies on the menu tags from rmMove to rmFlipUD being consecutive.
  for (int tag = rmMove; tag <= rmFlipUD; ++tag)
    EXPECT_FALSE(editor->MenuItemVisible(tag));
  EXPECT_TRUE(editor->MenuItemVisible(rmMirror));
  EXPECT_EQ(editor->GetPolyLine(), nullptr);
}

TEST_F(TPolyRoiEditor, MirrorWithoutReferenceLineRefuses) {
  // Must be in place before the mirror call, which reports its refusal through the installed sink.
  SinkGuard guard;
  Build(1);
  domain.kind = Freehand;
  RoiAttrib::GetInstance()->roiType = Freehand;
  ListGuard pts{Points({{10, 10}, {20, 10}, {10, 30}})};
  editor->CreateRoi(pts.list, ruCurrentImage);
  editor->MirrorRoi();
  ASSERT_EQ(guard.sink.texts.size(), 1u);
  EXPECT_EQ(guard.sink.texts[0], "Invalid reference line for ROI mirroring");
  EXPECT_EQ(ToVector(editor->GetPolyLine()), ToVector(pts.list));
}

// The line x = 50 sends 40 to 60, ten pixels on the other side. Two equal points give no direction
// and are refused. A quarter turn of (110, 100) about (100, 100) ends at (100, 90), which is
// upwards, since rows grow downwards.
TEST(RoiTransform, MirrorAcrossVerticalLineAndRotate) {
  TPoint a, b;
  ASSERT_TRUE(regionkit::ExtendReferenceLine({50, 10}, {50, 200}, 256, a, b));
  EXPECT_EQ(regionkit::MirrorAcross({40, 60}, a, b), TPoint(60, 60));
  EXPECT_FALSE(regionkit::ExtendReferenceLine({0, 0}, {0, 0}, 256, a, b));
  // A level line is extended across the display.
  ASSERT_TRUE(regionkit::ExtendReferenceLine({10, 100}, {90, 100}, 256, a, b));
  EXPECT_EQ(a, TPoint(255, 100));
  EXPECT_EQ(b, TPoint(0, 100));
  EXPECT_EQ(regionkit::MirrorAcross({40, 90}, a, b), TPoint(40, 110));
  // The pivot is the foot of the perpendicular from the point to the line, here straight across at
  // the same height.
  EXPECT_EQ(TPolyRoi::getPivotPoint(40, 60, 50, 0, 50, 255), TPoint(50, 60));
  // 90 window pixels down: one degree each.
  EXPECT_EQ(regionkit::RotateAbout({110, 100}, {100, 100}, static_cast<float>(M_PI / 2)), TPoint(100, 90));
}

TEST_F(TPolyRoiEditor, BinaryAndValueMasks) {
  struct Case {
    bool inside, binary;
    int value;
    std::vector<int> pixels;
  };
  // The region covers just the first pixel. The inside flag names the side that is blanked: binary
  // images get 0 there and 1000 elsewhere, value masks overwrite that side and keep the other. So
  // 5, 6, 7, 8 with inside and 9 becomes 9, 6, 7, 8.
  const Case cases[] = {
      {true, true, 0, {0, 1000, 1000, 1000}},
      {false, true, 0, {1000, 0, 0, 0}},
      {false, false, -1, {5, -1, -1, -1}},
      {true, false, 9, {9, 6, 7, 8}},
  };
  Build(1, 2);
  for (const Case &c : cases) {
    auto image = MakeImage(2, 2, {5, 6, 7, 8});
    image->currentRoi = std::make_unique<RoiBufferItem>();
    image->currentRoi->roiType = Rectangle;
    image->currentRoi->bounds = {0, 0, 1, 1};
    editor->UpdateZoomScalingFactor(nullptr, 2);
    editor->UpdateImageRoiMask(nullptr, image.get(), false, c.inside, c.binary, c.value);
    EXPECT_EQ(std::vector<int>(image->pixels.get(), image->pixels.get() + 4), c.pixels);
    // The stored 1000 reads as 1 through the scale of 0.001, and the display window is set to span
    // the two stored values.
    if (c.binary) {
      EXPECT_EQ(image->windowMin, 0);
      EXPECT_EQ(image->windowMax, 1000);
      EXPECT_FLOAT_EQ(image->pixelScale, 0.001f);
    }
  }
  // A hidden record marks nothing; the image is still written.
  auto hidden = MakeImage(2, 2, {5, 6, 7, 8});
  hidden->currentRoi = std::make_unique<RoiBufferItem>();
  // Without a region the whole image counts as outside, so masking the outside fills all four
  // pixels.
  hidden->currentRoi->present = false;
  editor->UpdateImageRoiMask(nullptr, hidden.get(), false, false, false, 3);
  EXPECT_EQ(std::vector<int>(hidden->pixels.get(), hidden->pixels.get() + 4), (std::vector<int>{3, 3, 3, 3}));
}

TEST_F(TPolyRoiEditor, SortedListJoinsSavedRegions) {
  Build(1, 4);
  editor->UpdateZoomScalingFactor(nullptr, 4);
  nImage &image = *images[0];
  for (int i = 0; i < 16; ++i)
    image.pixels[i] = static_cast<int16_t>(16 - i);
  image.roiBuffers = std::make_unique<RoiBufferList>();
  // Pixel i holds 16 - i. The first rectangle takes columns 0 and 1 of row 0, values 16 and 15;
  // the second takes column 0 of row 3, pixel 12 with value 4.
  for (TRect r : {TRect{0, 0, 2, 1}, TRect{0, 3, 1, 4}}) {
    auto item = std::make_unique<RoiBufferItem>();
    item->roiType = Rectangle;
    item->bounds = r;
    image.roiBuffers->push_back(std::move(item));
  }
  RoiValueList *sorted = editor->GetSortedRoiList();
  ASSERT_NE(sorted, nullptr);
  std::vector<float> values;
  for (float *v : *sorted)
    values.push_back(*v);
  EXPECT_EQ(values, (std::vector<float>{4, 15, 16}));
  editor->ClearSortedRoiList();
}

// The editor sends this message while it is being destroyed, so the owner has to outlive it. The
// reset in TearDown then finds an empty pointer and adds nothing.
TEST_F(TPolyRoiEditor, DestructionAnnouncesItselfOnce) {
  Build(1);
  editor.reset();
  EXPECT_EQ(owner.Count(CM_ROICHANGED, 1), 1);
}

TEST_F(TPolyRoiEditor, ForwardsWindowRequestsToItsOwner) {
  Build(1);
  for (uint32_t msg : {uint32_t(CM_ROITOBUFFER), uint32_t(CM_SAVEROI), uint32_t(CM_ROIUPDATESCOPE)}) {
    TMessage m;
    m.Msg = msg;
    m.WParam = 5;
    editor->Dispatch(m);
  }
  ASSERT_EQ(owner.messages.size(), 3u);
  EXPECT_EQ(owner.messages[2].Msg, uint32_t(CM_ROIUPDATESCOPE));
  // The scope request is not passed on unchanged: it goes in with 5 and reaches the owner with 0.
  EXPECT_EQ(owner.messages[2].WParam, 0u);
}

TEST_F(TPolyRoiEditor, DrawingByMouse) {
  Build(1, 128);
  editor->UpdateZoomScalingFactor(nullptr, 256);
  // A polygon closed with Ctrl.
  domain.kind = Polygon;
  for (TPoint p : {TPoint{20, 20}, TPoint{80, 20}, TPoint{80, 60}}) {
    editor->MouseDown(mbLeft, {}, p.X, p.Y);
    editor->MouseUp(mbLeft, {}, p.X, p.Y);
  }
  EXPECT_TRUE(editor->IsDrawing());
  // The Ctrl click only closes the polygon. Its own position, (100, 100), adds no anchor, so the
  // count stays at 3.
  editor->MouseDown(mbLeft, {plat::ssCtrl}, 100, 100);
  EXPECT_FALSE(editor->IsDrawing());
  EXPECT_EQ(editor->AnchorCount(), 3);
  ASSERT_TRUE(images[0]->currentRoi);
  EXPECT_EQ(images[0]->currentRoi->roiType, Polygon);
  EXPECT_EQ(owner.Count(CM_ROICHANGED, 0), 1);

  // A rectangle dragged from (10, 10) to (30, 20).
  domain.kind = Rectangle;
  editor->MouseDown(mbLeft, {}, 10, 10);
  editor->MouseMove({}, 30, 20);
  editor->MouseUp(mbLeft, {}, 30, 20);
  ASSERT_NE(editor->GetShape(), nullptr);
  EXPECT_EQ(images[0]->currentRoi->roiType, Rectangle);
  // The count runs on from the polygon, so this shows one message per finished drawing and none
  // from the moves in between.
  EXPECT_EQ(owner.Count(CM_ROICHANGED, 0), 2);

  // Scatter: one point per click, the same pixel twice counts once.
  domain.kind = Scatter;
  editor->MouseDown(mbLeft, {}, 200, 200);
  // At two window pixels per image pixel, 200 and 201 both fall on image pixel 100.
  editor->MouseDown(mbLeft, {}, 201, 201);
  EXPECT_EQ(editor->getScatterPnts()->Count(), 1);
  EXPECT_EQ(editor->GetShape(), nullptr);
}
