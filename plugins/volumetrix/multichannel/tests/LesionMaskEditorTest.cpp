// The lesion mask edits on a small series: brush shapes, seed growing merged
// into the mask, undo, threshold updates after a changed box, morphology
// against scipy, and the mask carried to the overlay and into a series.

#include "plugins/volumetrix/multichannel/LesionMaskEditor.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/SeedGrower.h"
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include "pixstore/TPaletteManager.h"
#include "pixstore/TPixelVol.h"

#include <vtkImageData.h>

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

// Counts the notifications that carry aspect 19. The tests use the count to tell edits that hand
// the mask over at once, such as seed growing, from brush strokes, which do not.
class AspectCounter : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override {
    handedOver += Domain::containsAspect(aspects, 19);
  }
  int handedOver = 0;
};

// Bright box (300) in columns 4-11, image rows 3-8, images 2-5 of 16 x 12 x 8.
constexpr int NX = 16, NY = 12, NZ = 8;
// Both ends are included, so the box has 8 * 6 * 4 = 192 voxels, the number the growing tests
// expect. Rows are image rows, counted from the top.
bool InBox(int c, int r, int s) { return c >= 4 && c <= 11 && r >= 3 && r <= 8 && s >= 2 && s <= 5; }

class LesionMaskEditorTest : public MCTest {
protected:
  void SetUp() override {
    MCTest::SetUp();
    // The settings are a singleton that the tests change freely, so each value they rely on is set
    // again here; otherwise the result would depend on the order of the tests.
    MCAttrib *a = MCAttrib::GetInstance();
    a->drawTool = 0;
    a->brushSize = 1;
    a->roundCursor = false;
    a->seedGrow3D = true;
    a->seedGrowMode = 0;
    a->seedGrowSensitivity = 100;
    a->morphOperation = 0;
    a->morphSize = 1;
    series = MakeSeries(NX, NY, NZ, 1, [](int c, int r, int s, int) { return InBox(c, r, s) ? 300 : 0; });
    host = std::make_unique<HostPlugin>(series.get(), nullptr);
    mc = host->mc;
    mc->attach(&counter);
    // Pairs of lower and upper bound per axis. Growing stays inside this box, so it starts with
    // the whole volume.
    double whole[6] = {0, NX, 0, NY, 0, NZ};
    mc->setTargetVOI(whole, false);
    grower = std::make_unique<SeedGrower>(series.get(), series->getActiveImageArray());
    mask.assign(static_cast<size_t>(NX * NY * NZ), 0);
  }
  void TearDown() override {
    editor.reset();
    // The counter has to be detached while the session still exists, that is before host.reset().
    // The editor works on the same session and goes even earlier.
    mc->detach(&counter);
    host.reset();
    series.reset();
    MCTest::TearDown();
  }
  // Replaces the editor, and with it the undo state, but keeps the mask: the buffer belongs to the
  // fixture and the editor writes into it directly. A test that needs earlier growings or undo
  // must keep the returned reference and not call this again.
  LesionMaskEditor &Editor(int viewer, SeedGrower *g = nullptr) {
    editor = std::make_unique<LesionMaskEditor>(mc, g, NX, NY, NZ, false, viewer);
    editor->setMask(mask.data());
    return *editor;
  }
  void Cursor(double x, double y, double z) {
    double p[3] = {x, y, z};
    mc->UpdatePlaneCursorPosition(p, false);
  }
  // Mask voxel at column c, image row r, image s.
  unsigned char &Image(int c, int r, int s) {
    // Mask rows count from the bottom and image rows from the top. Image(5, 4, 3) is mask row 12 -
    // 1 - 4 = 7 and index 5 + 16 * (7 + 12 * 3) = 693.
    return mask[static_cast<size_t>(c + NX * (NY - 1 - r + NY * s))];
  }
  // Adds up the bytes, which equals the number of set voxels as long as the mask holds only 0 and
  // 1.
  int Count() const { return std::accumulate(mask.begin(), mask.end(), 0); }

  std::unique_ptr<WinDomain> series;
  std::unique_ptr<HostPlugin> host;
  TMCDomainInterface *mc = nullptr;
  AspectCounter counter;
  std::unique_ptr<SeedGrower> grower;
  std::unique_ptr<LesionMaskEditor> editor;
  std::vector<unsigned char> mask;
};

} // namespace

TEST_F(LesionMaskEditorTest, BrushShapes) {
  // Size 1 is one voxel. Sizes 2 and 3 both reach one voxel to each side: 27 for a cube, 7 for the
  // round shape (the centre and its six neighbours), and 9 or 5 when flat. A flat brush lies in
  // the plane of its viewer: viewer 1 fixes x, viewer 2 y, viewers 3 and 4 z.
  struct Case {
    int size;
    bool is3D, round;
    int viewer, expected;
    int flatAxis; // -1: not flat
  } cases[] = {
      {1, true, false, 1, 1, -1}, {2, true, false, 3, 27, -1}, {2, true, true, 3, 7, -1},
      {2, false, false, 1, 9, 0}, {2, false, true, 1, 5, 0},   {2, false, false, 2, 9, 1},
      {2, false, false, 3, 9, 2}, {2, false, false, 4, 9, 2},  {3, false, true, 4, 5, 2},
  };
  for (const Case &c : cases) {
    std::fill(mask.begin(), mask.end(), 0);
    MCAttrib *a = MCAttrib::GetInstance();
    a->brushSize = c.size;
    a->seedGrow3D = c.is3D;
    a->roundCursor = c.round;
    LesionMaskEditor &e = Editor(c.viewer);
    // The fractions are cut off, not rounded, so the centre is voxel (7, 5, 3).
    Cursor(7.6, 5.2, 3.9);
    e.updateMaskTrace();
    EXPECT_EQ(Count(), c.expected) << c.size << " " << c.is3D << c.round << " viewer " << c.viewer;
    const int centre[3] = {7, 5, 3};
    for (int k = 0; k < NZ; ++k)
      for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i)
          if (mask[e.at(i, j, k)] && c.flatAxis >= 0) {
            const int p[3] = {i, j, k};
            // The count alone cannot tell the three planes apart, so each set voxel must share the
            // centre's coordinate on the fixed axis.
            EXPECT_EQ(p[c.flatAxis], centre[c.flatAxis]) << "viewer " << c.viewer;
          }
  }
  EXPECT_EQ(counter.handedOver, 0);
  // Erasing at the edge of the volume clears what is inside only.
  MCAttrib *a = MCAttrib::GetInstance();
  a->drawTool = 1;
  a->brushSize = 3;
  a->seedGrow3D = true;
  a->roundCursor = false;
  std::fill(mask.begin(), mask.end(), 1);
  Cursor(0, 0, 0);
  Editor(3).updateMaskTrace();
  // Around the corner voxel only 2 x 2 x 2 = 8 of the 27 brush voxels lie inside the volume. A
  // missing bounds check would clear voxels in neighbouring rows or slices and change this count.
  EXPECT_EQ(Count(), NX * NY * NZ - 8);
}

TEST_F(LesionMaskEditorTest, SeedGrowingMergesByMode) {
  // Painted: one voxel inside the box, one outside.
  auto paint = [this] {
    std::fill(mask.begin(), mask.end(), 0);
    Image(5, 4, 3) = 1;
    Image(0, 0, 0) = 1;
  };
  // Mode 0 adds the grown region to the mask, mode 1 removes it and mode 2 replaces the mask by
  // it. The painted voxel outside the box therefore survives the first two and is lost in the
  // third.
  struct Case {
    int mode;
    int inside, outsidePainted;
  } cases[] = {{0, 8 * 6 * 4, 1}, {1, 0, 1}, {2, 8 * 6 * 4, 0}};
  for (const Case &c : cases) {
    MCAttrib::GetInstance()->seedGrowMode = c.mode;
    paint();
    LesionMaskEditor &e = Editor(1, grower.get());
    // The seed is image row 5 inside the box; the cursor counts from the bottom, hence NY - 1 - 5
    // = 6.
    Cursor(8, NY - 1 - 5, 3);
    e.doSeedGrow();
    int inside = 0;
    for (int s = 0; s < NZ; ++s)
      for (int r = 0; r < NY; ++r)
        for (int col = 0; col < NX; ++col)
          inside += InBox(col, r, s) && Image(col, r, s);
    EXPECT_EQ(inside, c.inside) << "mode " << c.mode;
    EXPECT_EQ(Image(0, 0, 0), c.outsidePainted) << "mode " << c.mode;
    // Nothing besides the box and the painted corner may be set, so growing must not leak into the
    // zero background.
    EXPECT_EQ(Count(), inside + Image(0, 0, 0)) << "mode " << c.mode;
  }
  // One notification for each of the three growings.
  EXPECT_EQ(counter.handedOver, 3);
}

TEST_F(LesionMaskEditorTest, GrowingInOneSlice) {
  MCAttrib::GetInstance()->seedGrow3D = false;
  // With 3D growing off, viewers 1 and 2 do nothing at all: the mask stays empty and no
  // notification is sent. Growing in one slice works from viewer 3.
  for (int viewer : {1, 2}) {
    Cursor(8, NY - 1 - 5, 3);
    Editor(viewer, grower.get()).doSeedGrow();
    EXPECT_EQ(Count(), 0) << viewer;
  }
  EXPECT_EQ(counter.handedOver, 0);
  Image(0, 0, 4) = 1; // painted on another slice before
  LesionMaskEditor &e = Editor(3, grower.get());
  // Marks the state that undo returns to. The voxel on slice 4 is painted before this call, so it
  // belongs to that state and survives the undo.
  e.startInteraction(true);
  e.doSeedGrow();
  // One slice of the box has 8 * 6 = 48 voxels, plus the painted one.
  EXPECT_EQ(Count(), 8 * 6 + 1);
  // Undo waits for the seed's slice.
  Cursor(8, NY - 1 - 5, 4);
  // The cursor is on slice 4 and the growing was on slice 3, so this call must change nothing. It
  // must not use up the undo either, since the next call still needs it.
  e.undoLesionMask();
  EXPECT_EQ(Count(), 8 * 6 + 1);
  Cursor(8, NY - 1 - 5, 3);
  e.undoLesionMask();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Image(0, 0, 4), 1);
}

TEST_F(LesionMaskEditorTest, ChangedBoxKeepsTheEarlierGrowing) {
  LesionMaskEditor &e = Editor(3, grower.get());
  // The upper bound is included: 0 to 7 contains box columns 4 to 7 and 8 to NX contains columns 8
  // to 11. The two halves meet without overlapping.
  double left[6] = {0, 7, 0, NY, 0, NZ}, right[6] = {8, NX, 0, NY, 0, NZ};
  mc->setTargetVOI(left, false);
  Cursor(6, NY - 1 - 5, 3);
  e.doSeedGrow();
  EXPECT_FALSE(e.voiChanged());
  const int leftPart = Count();
  EXPECT_EQ(leftPart, 4 * 6 * 4); // columns 4-7
  mc->setTargetVOI(right, false);
  Cursor(9, NY - 1 - 5, 3);
  e.doSeedGrow();
  // The second growing used another box than the first. The flag tells the threshold update to
  // combine its result with the earlier growing instead of replacing it.
  EXPECT_TRUE(e.voiChanged());
  EXPECT_EQ(Count(), 8 * 6 * 4);
  // A new threshold repeats the growing on the right and keeps the left half.
  mc->setPixEditThres(60);
  e.updateSeedGrowThresholds();
  EXPECT_EQ(Count(), 8 * 6 * 4);
  EXPECT_EQ(Image(5, 4, 3), 1);
  // Back in the first box the update writes the new result alone.
  mc->setTargetVOI(left, false);
  Cursor(6, NY - 1 - 5, 3);
  e.doSeedGrow();
  // Returning to the first box counts as unchanged, so the update drops the right half and 4 * 6 *
  // 4 = 96 voxels remain.
  EXPECT_FALSE(e.voiChanged());
  e.updateSeedGrowThresholds();
  EXPECT_EQ(Count(), 4 * 6 * 4);
}

TEST_F(LesionMaskEditorTest, MorphologyEdgeCases) {
  MCAttrib *a = MCAttrib::GetInstance();
  // Operation 1 is dilation, and with no set voxel there is nothing to grow from, so the mask must
  // stay empty.
  a->morphOperation = 1;
  LesionMaskEditor &e = Editor(3);
  e.doMorphOp();
  EXPECT_EQ(Count(), 0);
  Image(5, 5, 3) = Image(6, 5, 3) = 1;
  a->morphOperation = 2;
  // An element of size 0 must leave the mask as it is, byte for byte.
  a->morphSize = 0;
  const std::vector<unsigned char> before = mask;
  e.doMorphOp();
  EXPECT_EQ(mask, before);
}

// Erosion and dilation of a random blob equal scipy's with the same element.
TEST_F(LesionMaskEditorTest, MorphologyAgreesWithScipy) {
  std::mt19937 random(7u);
  for (const char *op : {"erode", "dilate"})
    for (bool is3D : {true, false}) {
      std::fill(mask.begin(), mask.end(), 0);
      // An empty margin of two slices and three rows and columns keeps the blob off the edge, so
      // border rules do not affect the comparison. About a quarter of the voxels inside are holes,
      // which gives both operations many small details to work on.
      for (int k = 2; k < NZ - 2; ++k)
        for (int j = 3; j < NY - 3; ++j)
          for (int i = 3; i < NX - 3; ++i)
            mask[static_cast<size_t>(i + NX * (j + NY * k))] = random() % 4 != 0;
      MCAttrib *a = MCAttrib::GetInstance();
      a->seedGrow3D = is3D;
      a->morphOperation = std::string(op) == "erode" ? 0 : 1;
      a->morphSize = 1;
      LesionMaskEditor &e = Editor(3);
      // setPxlVol hands over a new volume that the caller has to delete, hence the unique_ptr. The
      // bytes are copied before the operation as input for scipy and as reference for the undo.
      std::unique_ptr<TPixelVol> in(e.setPxlVol());
      std::vector<unsigned char> image(in->getPxPtr(), in->getPxPtr() + in->volSize());
      WriteRaw(root + "m.u8", image);
      ASSERT_TRUE(VolumeTest::RunNumPy("multichannel/tests/seed_reference.py",
                                       std::string("morph ") + root + "m.u8 8 12 16 " + op + " 1 " +
                                           (is3D ? "3d " : "2d ") + root + "r.u8"));
      const auto ref = ReadRaw<unsigned char>(root + "r.u8", image.size());
      e.doMorphOp();
      std::unique_ptr<TPixelVol> out(e.setPxlVol());
      int differ = 0;
      // Only zero against nonzero is compared, because the two sides need not use the same value
      // for a set voxel.
      for (size_t i = 0; i < ref.size(); ++i)
        differ += (out->getPxPtr()[i] != 0) != (ref[i] != 0);
      EXPECT_EQ(differ, 0) << op << (is3D ? " 3D" : " in plane");
      // Undo brings the blob back.
      e.undoLesionMask();
      std::unique_ptr<TPixelVol> undone(e.setPxlVol());
      EXPECT_TRUE(std::equal(image.begin(), image.end(), undone->getPxPtr())) << op;
    }
}

TEST_F(LesionMaskEditorTest, MaskThroughTheDomainOverlay) {
  // A new overlay takes its palette from the program's palette folder.
  TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
  ImageVolumeHandler handler(nullptr);
  handler.init(series.get());
  handler.addOverlay(-1);
  handler.addOverlay(-1);
  vtkImageData *set1 = handler.getOverlayDataSet(1);
  ASSERT_NE(set1, nullptr);
  // The mask is the overlay's own VTK buffer, so edits go straight into it and it lives only as
  // long as the handler does.
  auto *bytes = static_cast<unsigned char *>(set1->GetScalarPointer());
  // The slice order comes from the handler, so that the editor and the overlay agree on which
  // slice an index means.
  editor = std::make_unique<LesionMaskEditor>(mc, grower.get(), NX, NY, NZ, handler.getFlipSlices(), 3);
  editor->setMask(bytes);
  // Before any edit nothing is carried.
  editor->addLesionMaskAsDomainOvl(series.get());
  EXPECT_FALSE(series->hasOverlaySpecList());
  Cursor(8, NY - 1 - 5, 3);
  editor->doSeedGrow();
  // One more voxel away from the grown box, so that the comparison also covers a part that did not
  // come from growing.
  bytes[editor->at(1, 1, 1)] = 1;
  const std::vector<unsigned char> grown(bytes, bytes + NX * NY * NZ);
  editor->addLesionMaskAsDomainOvl(series.get());
  ASSERT_TRUE(series->hasOverlaySpecList());
  // The buffer is cleared so that the next comparison can only succeed if the mask really comes
  // back from the overlay stored in the series.
  std::fill(bytes, bytes + NX * NY * NZ, 0);
  const int before = counter.handedOver;
  editor->addDomainOvlAsLesionMask(&handler);
  EXPECT_TRUE(std::equal(grown.begin(), grown.end(), bytes));
  EXPECT_EQ(counter.handedOver, before + 1);
  EXPECT_TRUE(sink.texts.empty()) << (sink.texts.empty() ? "" : sink.texts[0]);

  // A series without overlay data.
  auto bare = MakeSeries(NX, NY, NZ, 1, [](int, int, int, int) { return 0; });
  ImageVolumeHandler other(nullptr);
  other.init(bare.get());
  other.addOverlay(-1);
  other.addOverlay(-1);
  // The editor now points to the overlay of the second series. That series carries no overlay
  // data, so the user gets a message; none was there before, so exactly one is expected.
  editor->setMask(static_cast<unsigned char *>(other.getOverlayDataSet(1)->GetScalarPointer()));
  editor->addDomainOvlAsLesionMask(&other);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "No valid mask detected");
}

namespace {

// A series whose derived series records what it is given.
class RecordingSeries : public SeriesDomain {
public:
  using SeriesDomain::SeriesDomain;
  class Derived : public StubWinDomain {
  public:
    // Everything is copied while the call runs, so the checks do not depend on how long the caller
    // keeps the image.
    void addImage(nImage *im, OverlaySpecList *, std::string *description, bool) override {
      numbers.push_back(im->imageNo);
      names.push_back(im->filePath);
      descriptions.push_back(description ? *description : "");
      // Starting from the opposite ends of the 16-bit range makes the first pixel set both values.
      int mx = -32768, mn = 32767;
      for (int i = 0; i < im->pixelCount; ++i) {
        mx = std::max<int>(mx, im->pixels[static_cast<size_t>(i)]);
        mn = std::min<int>(mn, im->pixels[static_cast<size_t>(i)]);
      }
      maxima.push_back(mx);
      minima.push_back(mn);
      // The recorded limits are kept apart from the extremes measured above, because the two can
      // differ: a slice without mask voxels holds only zeros but still records 1 and 0.
      recorded.push_back({im->imageMax, im->imageMin});
    }
    void setContainerName(std::string name, bool) override { container = name; }
    std::vector<int> numbers, maxima, minima;
    std::vector<std::string> names, descriptions;
    std::vector<std::pair<int, int>> recorded;
    std::string container;
  };
  // The series keeps ownership of the derived series and returns a plain pointer, so the test can
  // read it after the editor is done. A second call would replace the first object, which is why
  // the calls are counted.
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override {
    ++made;
    derived = std::make_unique<Derived>();
    return derived.get();
  }
  std::unique_ptr<Derived> derived;
  int made = 0;
};

} // namespace

TEST_F(LesionMaskEditorTest, MaskSeries) {
  RecordingSeries s(NX, NY, NZ, [](int, int, int) { return 0; });
  LesionMaskEditor &e = Editor(3);
  // Nothing has been edited yet, so no series may be made, and an undo without a saved state must
  // leave the mask empty.
  e.createMaskDomainSeries(&s);
  e.undoLesionMask();
  EXPECT_EQ(s.made, 0);
  EXPECT_EQ(Count(), 0);
  MCAttrib::GetInstance()->brushSize = 3;
  Cursor(5, 5, 2);
  // The stroke is framed by a start and an end, as for a mouse drag, and only then is the mask
  // exported.
  e.startInteraction(true);
  e.updateMaskTrace();
  e.startInteraction(false);
  e.createMaskDomainSeries(&s);
  ASSERT_EQ(s.made, 1);
  const auto &d = *s.derived;
  ASSERT_EQ(d.numbers.size(), static_cast<size_t>(NZ));
  for (int k = 0; k < NZ; ++k) {
    EXPECT_EQ(d.numbers[static_cast<size_t>(k)], k + 1);
    EXPECT_EQ(d.names[static_cast<size_t>(k)], s.image(k)->filePath);
    EXPECT_EQ(d.descriptions[static_cast<size_t>(k)], "Segmentation mask");
    EXPECT_EQ(d.recorded[static_cast<size_t>(k)], std::make_pair(1, 0));
    // The 3D brush around slice 2 reaches one slice to each side, so slices 1 to 3 contain ones
    // and the others only zeros.
    EXPECT_EQ(d.maxima[static_cast<size_t>(k)], k >= 1 && k <= 3 ? 1 : 0) << k;
    EXPECT_EQ(d.minima[static_cast<size_t>(k)], 0);
  }
  EXPECT_EQ(d.container, "Segmentation mask");
}
