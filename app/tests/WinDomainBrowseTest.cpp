/*
 * Checks how a WinDomain behaves while its images are browsed: scrolling, switching dimensions,
 * zooming, dragging the intensity window, deleting images and changing drawing modes. The tests
 * build their domains in memory, drive them by direct calls and then read back getters and fields.
 * Notifications are counted by an AspectRecorder, which is attached after the set-up, or cleared
 * again, to keep earlier steps out of the counts. Order matters within a test, because later
 * checks build on the state that earlier ones left.
 */
#include "app/domain/WinDomain.h"

#include "app/tests/AppTestSupport.h"
#include "pixstore/TAttWin.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A series of n images, 10 x 10 pixels, numbered 1 to n.
void Plain(WinDomain &d, int n) {
  FillSeries(d, n, [](int) { return NewImage(10, 10); });
  d.setCurrentImage(0);
}

// 20 slices by 3 dynamic scans, slices varying fastest.
void SlicesByDynamics(WinDomain &d) {
  // Image i lies at slice i % 20 of scan i / 20, so image 45 is slice index 5 of scan index 2.
  FillSeries(d, 60, [](int i) {
    return NewImage(8, 8, [i](nImage &, ImagePar &p) {
      p.modality = MOD_MR;
      p.imagePositionText = "0\\0\\" + std::to_string(i % 20);
    });
  });
  // Both counts must be in place before setupScrollParameters reads the layout; 20 x 3 accounts
  // for all 60 images.
  d.imageSeries.sliceCount = 20;
  d.imageSeries.dynScanCount = 3;
  d.imageSeries.setupScrollParameters(&d);
  // A failing ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(d.isMultiDim());
  ASSERT_TRUE(d.imageSeries.seqSlices);
}

} // namespace

TEST(WinDomainBrowse, ScrollingClampsAndNotifies) {
  // The requested index and final flag, then the expected index and aspect. With five images, -5
  // clamps to 0 and 1000 to 4; a scroll that is not final sends aspScrolling instead of
  // aspScrolled.
  struct Case {
    int index;
    bool final;
    int current;
    int aspect;
  } cases[] = {{-5, true, 0, aspScrolled}, {1000, true, 4, aspScrolled}, {3, false, 3, aspScrolling}};
  for (const Case &c : cases) {
    WinDomain d;
    Plain(d, 5);
    // Starting at 2 makes each case move to another image.
    d.setCurrentImage(2);
    AspectRecorder r(&d);
    d.scrollAndUpdate(c.index, c.final);
    EXPECT_EQ(d.getCurrentIndex(), c.current);
    EXPECT_EQ(d.getCurrentImage(), d.getActiveImageArray()->getItem(c.current));
    EXPECT_EQ(d.getScrollBarPosition(), static_cast<unsigned>(c.current));
    EXPECT_EQ(r.count(c.aspect), 1);
    EXPECT_EQ(r.count(aspImageTools), c.final ? 1 : 0);
    EXPECT_EQ(d.getIsScrolling(), !c.final);
    // The text counts from 1, so index 4 reads "Image: 5".
    EXPECT_EQ(d.getStatusText(), "Image: " + std::to_string(c.current + 1));
  }

  // The same index: aspect 17 without another image.
  WinDomain d;
  Plain(d, 3);
  AspectRecorder r(&d);
  d.scrollAndUpdate(0, true);
  EXPECT_EQ(r.count(aspScrolled), 1);
  EXPECT_EQ(r.count(aspUpdateBitmap), 0);

  WinDomain empty;
  // Without images the scrolling flag is still set, and no image becomes current.
  empty.scrollAndUpdate(3, false);
  EXPECT_TRUE(empty.getIsScrolling());
  EXPECT_EQ(empty.getCurrentImage(), nullptr);
}

TEST(WinDomainBrowse, CurrentImageByImageAndByIndices) {
  WinDomain d;
  SlicesByDynamics(d);
  nImage *im = d.getAllImageArray()->getItem(45); // slice 6, dynamic scan 3
  d.setCurrentImage(im);
  EXPECT_EQ(d.getCurrentImage(), im);
  EXPECT_EQ(d.getCurrentIndex(), 45);
  // The trailing spaces are part of the text and are compared too.
  EXPECT_EQ(d.getStatusText(), "Slice: 6  Dynamic scan: 3        ");
  // An image from outside the series is ignored and the selection stays.
  std::unique_ptr<nImage> stranger(NewImage());
  d.setCurrentImage(stranger.get());
  EXPECT_EQ(d.getCurrentImage(), im);

  d.setCurrentImage(2, 5); // slices vary fastest: 5 + 2 x 20
  EXPECT_EQ(d.getCurrentIndex(), 45);
  // Unlike scrollAndUpdate, an index outside 0 to 59 is ignored here, not clamped.
  d.setCurrentImage(-1);
  d.setCurrentImage(60);
  EXPECT_EQ(d.getCurrentIndex(), 45);
}

TEST(WinDomainBrowse, DimensionCombo) {
  WinDomain d;
  SlicesByDynamics(d);
  d.scrollComboChange(1u); // "Slice": the slices of the current dynamic scan
  EXPECT_EQ(d.getActiveImageArray()->Count(), 20);
  // Position 7 is remembered for item 1 and comes back when "Slice" is chosen again below.
  d.scrollAndUpdate(7, true);
  d.scrollComboChange(2u); // "Dyn. scan": 3 images, item 2 starts at 0
  EXPECT_EQ(d.getActiveImageArray()->Count(), 3);
  EXPECT_EQ(d.getCurrentIndex(), 0);
  // The scroll bar ends at the last index, so 3 images give 2.
  EXPECT_EQ(d.getScrollBarMax(), 2u);
  EXPECT_EQ(d.getImageCount(), 3);
  d.scrollComboChange(std::string("Slice"));
  EXPECT_EQ(d.getCurrentIndex(), 7);
  EXPECT_EQ(d.getSelectedItem(), 1u);

  // A remembered position beyond the new array starts at 0.
  d.scrollComboChange(0u);
  // Item 0 is the whole series of 60, the only list here in which 50 is a valid position.
  d.scrollAndUpdate(50, true);
  d.scrollComboChange(2u);
  d.scrollComboChange(0u);
  EXPECT_EQ(d.getCurrentIndex(), 50);
  d.scrollPositions[2] = 5;
  d.scrollComboChange(2u);
  EXPECT_EQ(d.getCurrentIndex(), 0);

  WinDomain other;
  other.setMultiDim("Slice", "Dynamic");
  // The unary plus turns both lambdas into plain function pointers; without it their types differ
  // and the list cannot be deduced.
  for (auto call : {+[](WinDomain &w) { w.selectItemText("Echo"); },
                    +[](WinDomain &w) { w.scrollComboChange(std::string("Echo")); }}) {
    try {
      call(other);
      ADD_FAILURE() << "no error";
    } catch (const plat::Exception &e) {
      EXPECT_EQ(e.Message(), "The selected domain does not contain series Echo");
    }
  }
  other.selectItemText("Dynamic");
  EXPECT_EQ(other.getSelectedItem(), 2u);
}

TEST(WinDomainBrowse, Zoom) {
  WinDomain d;
  Plain(d, 2);
  // Both distance modes are switched on first so that the zoom can be seen to switch them off.
  d.setMeasureDistance(true);
  d.setDistancePoints(true);
  AspectRecorder r(&d);
  d.setZoom(true, false);
  ASSERT_TRUE(d.getZoomOn());
  EXPECT_EQ(d.getZoomRect()->right, 10);
  EXPECT_EQ(d.getZoomRect()->bottom, 10);
  EXPECT_FALSE(d.getDistanceOn());
  EXPECT_FALSE(d.getDistancePointsOn());
  EXPECT_EQ(r.sets.back(), Domain::makeAspectSet(aspDrawMode) | Domain::makeAspectSet(aspZoomed));
  r.clear();
  // Zoom is already on, so the repeated call must notify nobody.
  d.setZoom(true, true);
  EXPECT_EQ(r.total(), 0);

  // A zoom drag shrinks the rectangle, never below 4 pixels.
  struct Case {
    int drag, width;
  } drags[] = {{3, 4}, {4, 10}, {-2, 14}};
  // The width changes by twice the drag: 10 - 2 x 3 = 4 is still allowed, 10 - 2 x 4 = 2 is
  // refused and leaves 10, and -2 widens it to 14.
  for (const Case &c : drags) {
    d.setZoomRect(0, 0, 10, 10, true);
    d.mouseOrigin = plat::TPoint(0, 100);
    d.mouseMovePt = plat::TPoint(0, 100 + c.drag);
    d.handleZoomPanDrag(0, 0);
    EXPECT_EQ(d.getZoomRect()->right - d.getZoomRect()->left, c.width) << c.drag;
  }
  r.clear();
  d.setPan(true);
  d.setZoomRect(0, 0, 10, 10, true);
  // With pan on, the arguments move the rectangle the opposite way: 2 and -3 take its corner from
  // 0, 0 to -2, 3.
  d.handleZoomPanDrag(2, -3);
  EXPECT_EQ(d.getZoomRect()->left, -2);
  EXPECT_EQ(d.getZoomRect()->top, 3);
  EXPECT_EQ(r.count(aspZoomChanging), 1);
  // Panning left the right edge at 8, and adjusting by 1 pulls it in to 7.
  d.adjustZoomRect(1, true);
  EXPECT_EQ(d.getZoomRect()->right, 7);

  d.setSmooth(true, false);
  r.clear();
  // Leaving zoom must take pan and smoothing with it.
  d.setZoom(false, true);
  EXPECT_FALSE(d.getZoomOn());
  EXPECT_FALSE(d.getPanOn());
  EXPECT_FALSE(d.getSmoothOn());
  EXPECT_EQ(r.count(aspUpdateBitmap), 2); // smoothing off, then the repaint
}

TEST(WinDomainBrowse, LevelAndWidthDrag) {
  WinDomain d;
  Plain(d, 3);
  nImage *im = d.getCurrentImage();
  im->defaultWindowWidth = 512;
  im->defaultWindowLevel = 100;
  im->windowWidth = 400;
  im->windowLevel = 32000;
  d.prepareIntensityChange(10, 10);
  EXPECT_FLOAT_EQ(d.widthStep, 2.0f);
  EXPECT_FLOAT_EQ(d.levelStep, 2.0f);
  AspectRecorder r(&d);
  // The x stays at 10, so the width stays 400. Moving 990 pixels at step 2 would raise the level
  // to 33980 and the top to 34180; holding the top at 32766 gives level 32566.
  d.changeIntensity(10, 1000); // far down: the top stops at 32766
  EXPECT_EQ(im->windowLevel, 32766 - 200);
  EXPECT_EQ(im->windowMax, 32766);
  EXPECT_EQ(im->windowMin, 32766 - 400);
  // The window set on the current image reaches the other images of the series as well.
  EXPECT_EQ(d.getActiveImageArray()->getItem(2)->windowMax, 32766);
  EXPECT_EQ(r.count(aspIntensity), 2); // the drag step and rescaleAll
  d.changeIntensity(-1000, 1000);      // far left: the width stays 1
  EXPECT_EQ(im->windowWidth, 1);
  EXPECT_EQ(im->windowMax, im->windowMin);

  im->windowLevel = -32000;
  im->windowWidth = 100;
  // The next drag is measured from this point, so x does not change and the width stays 100. Going
  // up 1000 pixels would put the level at -34000; the held bottom gives -32717.
  d.mouseCurrentPt = plat::TPoint(0, 0);
  d.changeIntensity(0, -1000); // the bottom stops at -32767
  EXPECT_EQ(im->windowLevel, 50 - 32767);
  EXPECT_EQ(im->windowMin, -32767);
}

TEST(WinDomainBrowse, DeletingTheCurrentImage) {
  WinDomain d;
  Plain(d, 3);
  // Fetched before any deletion, because the remaining images move down one index.
  nImage *second = d.getActiveImageArray()->getItem(1);
  nImage *first = d.getCurrentImage();
  // The first image's region results are listed in the domain's buffer.
  first->roiBuffers = std::make_unique<RoiBufferList>();
  first->roiBuffers->push_back(std::make_unique<RoiBufferItem>());
  second->roiBuffers = std::make_unique<RoiBufferList>();
  second->roiBuffers->push_back(std::make_unique<RoiBufferItem>());
  // This list holds bare pointers to items that the images own, so an image's entries must leave
  // it when the image is deleted.
  d.roiBuffer = std::make_unique<RoiBufferPtrList>();
  d.roiBuffer->push_back((*first->roiBuffers)[0].get());
  d.roiBuffer->push_back((*second->roiBuffers)[0].get());

  d.deleteCurrentImage();
  // The next image moves into index 0 and becomes current.
  EXPECT_EQ(d.getCurrentImage(), second);
  EXPECT_EQ(d.getCurrentIndex(), 0);
  EXPECT_EQ(d.getScrollBarMax(), 1u);
  EXPECT_EQ(d.getImageCount(), 2);
  ASSERT_NE(d.getRoiBuffer(), nullptr);
  EXPECT_EQ(*d.getRoiBuffer(), RoiBufferPtrList{(*second->roiBuffers)[0].get()});
  d.deleteCurrentImage();
  EXPECT_EQ(d.getRoiBuffer(), nullptr); // emptied buffers go
  d.deleteCurrentImage();
  EXPECT_EQ(d.getCurrentImage(), nullptr);
  EXPECT_EQ(d.getImageCount(), 0);
  // With no images the maximum is 0; count minus 1 would wrap, as the value is unsigned.
  EXPECT_EQ(d.getScrollBarMax(), 0u);
  // Deleting from an empty domain must be harmless.
  d.deleteCurrentImage();

  // A multi-dimensional domain keeps its images.
  WinDomain multi;
  SlicesByDynamics(multi);
  AspectRecorder r(&multi);
  // The refused deletion still sends aspImageTools once.
  multi.deleteCurrentImage();
  EXPECT_EQ(multi.getActiveImageArray()->Count(), 60);
  EXPECT_EQ(r.count(aspImageTools), 1);
}

TEST(WinDomainBrowse, DeletingFromAOneListSeriesWithAllImageArray) {
  // A layout read as one list after a failure keeps its all-image array: a
  // deleted image must leave it too.
  MessageCatcher messages;
  WinDomain d;
  FillSeries(d, 20, [](int) { return NewImage(4, 4, [](nImage &, ImagePar &p) { p.modality = MOD_MR; }); });
  // The counts multiply to the 20 images, yet the asserts below require the set-up to end in one
  // list with the all-image array kept.
  d.imageSeries.sliceCount = 10;
  d.imageSeries.dynScanCount = 2;
  d.imageSeries.setupScrollParameters(&d);
  ASSERT_FALSE(d.isMultiDim());
  ASSERT_NE(d.getAllImageArray(), nullptr);
  nImage *gone = d.getCurrentImage();
  d.deleteCurrentImage();
  // The pointer serves only as an address to search for; it must not be dereferenced after the
  // deletion.
  EXPECT_EQ(d.getAllImageArray()->IndexOf(gone), -1);
  EXPECT_EQ(d.getAllImageArray()->Count(), 19);
}

TEST(WinDomainBrowse, DrawingModesExcludeEachOther) {
  // Declared before the domain so that it outlives it; it records the commands the domain sends.
  FakeWindow w;
  WinDomain d(&w);
  Plain(d, 1);
  d.setLineProfile(true);
  d.setMeasureDistance(true);
  EXPECT_TRUE(d.getDistanceOn());
  EXPECT_FALSE(d.getLineProfileOn());
  d.setPixelEditorMode(true);
  EXPECT_TRUE(d.pixelEditorOn);
  EXPECT_FALSE(d.getDistanceOn());
  // The whole list is compared, so the two earlier mode changes must have sent no command.
  EXPECT_EQ(w.commands, std::vector<BaseWinCommandType>{PixelEditorOpen});
  d.setLineProfile(true); // closes the pixel editor
  EXPECT_FALSE(d.pixelEditorOn);
  EXPECT_EQ(w.commands.back(), PixelEditorClose);

  // Two overlays refuse the pixel editor.
  MessageCatcher messages;
  OverlaySpec a, b;
  // The list points at objects on the stack that are destroyed before the domain, so it has to be
  // emptied before the test ends.
  d.overlaySpecs = std::make_unique<OverlaySpecList>(OverlaySpecList{&a, &b});
  AspectRecorder r(&d);
  d.setPixelEditorMode(true);
  d.overlaySpecs->clear(); // the specs are the test's
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Only one overlay allowed for this operation"});
  EXPECT_FALSE(d.pixelEditorOn);
  // A refused request leaves the earlier drawing mode as it was.
  EXPECT_TRUE(d.getLineProfileOn());
  EXPECT_EQ(r.total(), 0);

  d.setSmooth(true, false);
  // A bitmap is put in by hand so that switching smoothing off has one to free.
  d.smoothBitmap = std::make_unique<TPaletteBitmap>();
  r.clear();
  d.setSmooth(false, true);
  EXPECT_EQ(d.smoothBitmap, nullptr);
  EXPECT_EQ(r.count(aspImageTools), 1);
  EXPECT_EQ(r.count(aspSmooth), 1);
}
