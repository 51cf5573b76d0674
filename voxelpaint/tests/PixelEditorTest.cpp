/*
 * Drives PixelEditor through its public calls on small MaskDomain stacks and checks the mask
 * mainly by counting its set pixels. The painting and growing cases call PrepareMask before the
 * first updatePixels, then change settings between clicks, since the edits read them when called.
 * The volume and buffer cases write the mask planes directly instead.
 */
#include "voxelpaint/PixelEditor.h"
#include "voxelpaint/tests/VoxelpaintTestSupport.h"

#include <gtest/gtest.h>

TEST(PixelEditor, BrushSizesAndShapes) {
  struct Case {
    int size;
    bool round;
    int painted;
  };
  // Even sizes paint like the odd size below them. The round 5 brush covers rows of 1, 3, 5, 3 and
  // 1 pixels, 13 in all, against 25 for the square one.
  const Case cases[] = {{1, false, 1}, {2, false, 1}, {3, false, 9},
                        {4, false, 9}, {5, true, 13}, {5, false, 25}};
  for (const Case &c : cases) {
    MaskDomain domain(32, 32, 1);
    domain.displayed = 32;
    PixelEditor editor(&domain);
    editor.PrepareMask();
    editor.settings.brushSize = c.size;
    editor.settings.roundBrush = c.round;
    editor.updatePixels(10, 10, false, false);
    EXPECT_EQ(domain.MaskCount(0), c.painted) << c.size << c.round;
  }
}

TEST(PixelEditor, CtrlSwapsPaintingAndErasingAndUndoRestores) {
  MaskDomain domain(16, 16, 2);
  domain.displayed = 16;
  (*domain.images[0]->overlays)[0]->maxValue = 7;
  PixelEditor editor(&domain);
  editor.PrepareMask();
  EXPECT_EQ(editor.maskValue, 7);
  editor.settings.brushSize = 3;
  editor.settings.editMode = 1; // erase
  // Ctrl turns erase mode into painting, so the 3 x 3 brush sets 9 pixels, each to the plane's
  // maxValue.
  editor.updatePixels(5, 5, true, false);
  EXPECT_EQ(domain.MaskCount(0), 9);
  EXPECT_EQ(domain.Mask(0)[5 * 16 + 5], 7);
  editor.updatePixels(5, 5, false, false); // erase, snapshot of the 9 pixels first
  EXPECT_EQ(domain.MaskCount(0), 0);
  domain.current = domain.images[1].get();
  // The refused undo must also keep its snapshot, which the next Undo on the right image needs.
  editor.Undo(); // another image is current: nothing
  EXPECT_EQ(domain.MaskCount(0), 0);
  domain.current = domain.images[0].get();
  editor.Undo();
  EXPECT_EQ(domain.MaskCount(0), 9);
}

TEST(PixelEditor, DilateWritesOnesAndVolumeReadsMillilitres) {
  MaskDomain domain(16, 16, 1);
  domain.displayed = 16;
  (*domain.images[0]->overlays)[0]->maxValue = 7;
  PixelEditor editor(&domain);
  editor.PrepareMask();
  editor.settings.brushSize = 1;
  editor.updatePixels(8, 8, false, false);
  ASSERT_EQ(domain.Mask(0)[8 * 16 + 8], 7);
  ASSERT_TRUE(editor.doMorphOp(moDilate));
  EXPECT_EQ(domain.Mask(0)[8 * 16 + 8], 1);
  EXPECT_EQ(domain.Mask(0)[8 * 16 + 9], 1);
  // The pixel and its four edge neighbours; diagonals stay out.
  EXPECT_EQ(domain.MaskCount(0), 5);

  MaskDomain big(50, 40, 1);
  ImagePar *par = big.images[0]->GetImageParameters();
  par->pixelSpacingRow = par->pixelSpacingColumn = 1.0f;
  par->sliceSpacing = 2.0f;
  for (int i = 0; i < 2000; ++i)
    big.Mask(0)[i] = 1;
  PixelEditor counter(&big);
  const auto st = counter.MaskStatistics();
  EXPECT_EQ(st.voxels, 2000u);
  // 2000 voxels of 1 x 1 x 2 mm make 4000 mm³, which is 4 ml.
  EXPECT_EQ(PixelEditor::VolumeText(st.millilitres), "4.00");
}

TEST(PixelEditor, SeedGrowingModesMergeIntoTheMask) {
  MaskDomain domain(16, 16, 1);
  domain.displayed = 16;
  PixelEditor editor(&domain);
  editor.PrepareMask();
  editor.settings.seedGrowingMode = true;
  // On 16 x 16 pixels this gives a radius of sqrt(8² + 8²), about 11.3, just enough to reach
  // corner (0, 0) from the seed at (8, 8).
  editor.settings.range = 100;
  editor.settings.brushSize = 1;
  domain.Mask(0)[0] = 1;
  editor.settings.mergeMode = smRemove;
  domain.images[0]->pixels[255] = 500; // a different pixel stays out
  editor.updatePixels(8, 8, false, false);
  // The grown region covers pixel 0, so removing the region empties the mask.
  EXPECT_EQ(domain.MaskCount(0), 0);
  editor.settings.mergeMode = smReplace;
  editor.updatePixels(8, 8, false, false);
  EXPECT_EQ(domain.MaskCount(0), 255);
  // An outside seed is refused and leaves the mask alone.
  editor.updatePixels(40, 40, false, false);
  EXPECT_EQ(domain.MaskCount(0), 255);
}

TEST(PixelEditor, MaskToBufferStoresScatterOfMaskedPixels) {
  MaskDomain domain(8, 8, 2);
  domain.displayed = 8;
  PixelEditor editor(&domain);
  domain.Mask(0)[3] = domain.Mask(0)[4] = 1;
  domain.images[0]->pixels[3] = 10, domain.images[0]->pixels[4] = 20;
  editor.MaskToBuffer();
  EXPECT_EQ(domain.buffered, 1);
  EXPECT_FLOAT_EQ(editor.maskStats.mean, 15.0f);
  EXPECT_FLOAT_EQ(editor.maskStats.max, 20.0f);
  EXPECT_FLOAT_EQ(editor.maskStats.min, 10.0f);
  EXPECT_FALSE(domain.images[0]->currentRoi == nullptr);
  editor.settings.allSlicesToBuffer = true;
  editor.MaskToBuffer(); // the second image's mask is empty: nothing stored for it
  // One more than before, not two: only the first image has masked pixels.
  EXPECT_EQ(domain.buffered, 2);
  EXPECT_EQ(domain.current, domain.images[0].get());
}

TEST(PixelEditor, RegrowthKeepsTheOpeningMaskByActivePosition) {
  MaskDomain domain(16, 16, 2);
  domain.displayed = 16;
  // The active array holds the series in reverse order.
  domain.images[0]->imageNo = 2;
  domain.images[1]->imageNo = 1;
  domain.Mask(1)[0] = 1;
  domain.current = domain.images[1].get();
  PixelEditor editor(&domain);
  editor.PrepareMask();
  editor.settings.seedGrowingMode = true;
  editor.settings.range = 1; // radius 0 on 16 columns: the seed alone
  editor.settings.brushSize = 1;
  editor.updatePixels(8, 8, false, false);
  EXPECT_EQ(domain.MaskCount(1), 1); // "Replace": the opening pixel is gone for now
  editor.Regrow(true);
  // The seed plus opening pixel 0, which is found by the image's position in the active array, not
  // by its index in domain.images.
  EXPECT_EQ(domain.MaskCount(1), 2);
  EXPECT_NE(domain.Mask(1)[0], 0);
}
