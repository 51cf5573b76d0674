// The reformat window's headless rules: mode exclusions, the splitter and
// square views, the side panels' width, the data panel's layout, the copies'
// slice count and names, the observer's choices and the thumbnail pixels.

#include "app/mpr/MPRWindowRules.h"
#include "app/mpr/MPRModel.h"
#include "pixstore/ImagePar.h"
#include "pixstore/SeriesThumbnail.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace app::detail;

TEST(MPRWindowRules, DTIAndMIPExcludeEachOther) {
  EXPECT_FALSE(DTIRefusal(false).Refused());
  EXPECT_FALSE(MIPRefusal(false).Refused());
  const ModeRefusal d = DTIRefusal(true), m = MIPRefusal(true);
  EXPECT_EQ(d.first, "You cannot enable DTI mode when MIP mode is active.");
  EXPECT_EQ(d.second, "In order to enable DTI mode, disable the MIP mode first from the Mode->MIP... menu.");
  EXPECT_EQ(m.first, "You cannot enable MIP mode when DTI mode is active.");
  EXPECT_EQ(m.second, "In order to enable MIP mode, disable the DTI mode first from the Mode->DTI... menu.");
}

TEST(MPRWindowRules, ViewMaximisingTogglesBackToHalf) {
  struct Case {
    int view, bar0, bar1;
  } const cases[] = {{1, 75, 75}, {2, 25, 75}, {3, 75, 25}};
  for (const Case &c : cases) {
    const MPRSplit once = ToggleViewMax({}, c.view);
    EXPECT_EQ(once.bar0, c.bar0);
    EXPECT_EQ(once.bar1, c.bar1);
    EXPECT_EQ(once.maxPanel, c.view);
    const MPRSplit twice = ToggleViewMax(once, c.view);
    EXPECT_EQ(twice.bar0, 50);
    EXPECT_EQ(twice.bar1, 50);
    EXPECT_EQ(twice.maxPanel, 0);
  }
  // Another view while one is maximised moves straight to the new one.
  EXPECT_EQ(ToggleViewMax(ToggleViewMax({}, 1), 3).maxPanel, 3);
}

TEST(MPRWindowRules, FourthPanelFillsTheWindowOnlyWithDTI) {
  bool menus = true;
  MPRSplit s = TogglePanel4Max({}, true, menus);
  EXPECT_EQ(s.bar0, 0);
  EXPECT_EQ(s.bar1, 0);
  EXPECT_EQ(s.maxPanel, 4);
  EXPECT_FALSE(menus);
  s = TogglePanel4Max(s, true, menus);
  EXPECT_EQ(s.bar0, 50);
  EXPECT_EQ(s.maxPanel, 0);
  EXPECT_TRUE(menus);
  s = TogglePanel4Max({}, false, menus);
  EXPECT_EQ(s.bar0, 25);
  EXPECT_EQ(s.bar1, 25);
  EXPECT_TRUE(menus);
}

TEST(MPRWindowRules, SplitterDoubleClickResetsTheBarUnderThePoint) {
  const MPRRect tl{0, 0, 100, 100}, tr{104, 0, 100, 100}, bl{0, 104, 100, 100};
  const MPRSplit start{75, 25, 1};
  MPRSplit s = SplitterDblClick(start, 50, 102, tl, tr, bl); // the row gap
  EXPECT_EQ(s.bar0, 75);
  EXPECT_EQ(s.bar1, 50);
  EXPECT_EQ(s.maxPanel, 0);
  s = SplitterDblClick(start, 102, 50, tl, tr, bl); // the column gap
  EXPECT_EQ(s.bar0, 50);
  EXPECT_EQ(s.bar1, 25);
}

TEST(MPRWindowRules, PanesHoldCentredSquares) {
  EXPECT_EQ(PaneSquare(300, 200), (MPRRect{51, 1, 198, 198}));
  EXPECT_EQ(PaneSquare(101, 300), (MPRRect{1, 101, 99, 99}));
  EXPECT_EQ(PaneSquare(1, 1), (MPRRect{1, 1, 0, 0}));
  EXPECT_EQ(ColourBarRect(399, 401), (MPRRect{19, 100, 19, 200}));
}

TEST(MPRWindowRules, InteractionPanelChangesWidthOnlyAtItsEnds) {
  EXPECT_EQ(InteractionWidthChange(true, false), 262);
  EXPECT_EQ(InteractionWidthChange(false, false), -262);
  // A second mode, or the clearing of one of two, leaves the width.
  EXPECT_EQ(InteractionWidthChange(true, true), 0);
  EXPECT_EQ(InteractionWidthChange(false, true), 0);
}

TEST(MPRWindowRules, DataFrameLayout) {
  const DataFrameLayout l = LayoutDataFrame(262, 601, 2, 4, 3, 5);
  EXPECT_EQ(l.frame, (MPRRect{2, 3, 258, 596}));
  EXPECT_EQ(l.panel1, (MPRRect{0, 12, 258, 30}));
  EXPECT_EQ(l.sourcePanel, (MPRRect{1, 1, 256, 28}));
  EXPECT_EQ(l.sourceBox, (MPRRect{0, 42, 258, 268}));
  EXPECT_EQ(l.panel2, (MPRRect{0, 310, 258, 30}));
  EXPECT_EQ(l.derivedBox, (MPRRect{0, 340, 258, 268}));
}

TEST(MPRWindowRules, CopyAllMakesExactlyNSlices) {
  // 256 x 256 x 60 with 5 mm slices at 0.9 mm: N = 333.
  const int n = MPRModel::PlaneDimension(256, 0.9, 5.0, 60);
  EXPECT_EQ(n, 333);
  EXPECT_EQ(CopyAllSliceCount(n), 333);
  EXPECT_DOUBLE_EQ(CopyAllSliceOffset(332, 0.9), 332 * 0.9);
  // 300 pixels of 0.7 mm: stepping t by S while t < N x S in floating point
  // reaches 301 slices; the count is exactly N.
  const int m = MPRModel::PlaneDimension(300, 0.7, 0.7, 300);
  ASSERT_EQ(m, 300);
  int floatSlices = 0;
  for (double t = 0; t < m * 0.7; t += 0.7)
    ++floatSlices;
  EXPECT_EQ(floatSlices, 301);
  EXPECT_EQ(CopyAllSliceCount(m), 300);
}

TEST(MPRWindowRules, SaveAsNames) {
  struct Case {
    const char *name, *ext, *base;
  } const cases[] = {{"study.dcm", "*.dcm", "study"},
                     {"a.nii.d/scan.nii", "*.nii", "a.nii.d/scan"},
                     {"scan.NII", "*.nii", "scan"},
                     {"scan", "*.nii", "scan"},
                     {"x.nii.gz", "*.nii", "x.nii.gz"}};
  for (const Case &c : cases)
    EXPECT_EQ(SaveAsBaseName(c.name, c.ext), c.base) << c.name;
  EXPECT_EQ(SaveAsFilterIndex(1), 1);
  EXPECT_EQ(SaveAsFilterIndex(2), 6);
}

// An image without position or orientation takes its slice's place in the
// folded affine; a scaled affine scales the spacings it declares.
TEST(MPRWindowRules, GeometryFromAFoldedAffine) {
  float ownRows[5][5] = {}, foldedRows[5][5] = {};
  float *own[5] = {nullptr, ownRows[1], ownRows[2], ownRows[3], ownRows[4]};
  float *folded[5] = {nullptr, foldedRows[1], foldedRows[2], foldedRows[3], foldedRows[4]};
  // Own: 0.5 mm pixels, 2 mm slices; folded: turned 90 degrees about z, the
  // slices stretched to 3 mm, moved by (10, 20, 30).
  const float a[4][4] = {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 2}, {0, 0, 2, 3}, {0, 0, 0, 1}};
  const float b[4][4] = {{0, -0.5f, 0, 11}, {0.5f, 0, 0, 22}, {0, 0, 3, 33}, {0, 0, 0, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      own[i + 1][j + 1] = a[i][j];
      folded[i + 1][j + 1] = b[i][j];
    }
  ImagePar p;
  p.spacingBetweenSlices = 2;
  SetGeometryFromAffine(p, own, folded, 2);
  const auto pos = p.getPositionParameters();
  const auto ori = p.getOrientationParameters();
  ASSERT_TRUE(pos && ori);
  const double position[3] = {11, 22, 39}, orientation[6] = {0, 1, 0, -1, 0, 0};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(pos[size_t(i)], position[i], 1e-6) << i;
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(ori[size_t(i)], orientation[i], 1e-6) << i;
  EXPECT_FLOAT_EQ(p.pixelSpacingRow, 0.5f);
  EXPECT_FLOAT_EQ(p.pixelSpacingColumn, 0.5f);
  EXPECT_FLOAT_EQ(p.sliceSpacing, 3);
  EXPECT_FLOAT_EQ(p.spacingBetweenSlices, 3);
  // With a position, its voxel place is found through the own affine:
  // (2, 4, 9) is voxel (2, 4, 3), at (9, 23, 42) in the folded affine.
  p.imagePositionText = std::string("2\\4\\9");
  SetGeometryFromAffine(p, own, folded, 0);
  const auto moved = p.getPositionParameters();
  const double expected[3] = {9, 23, 42};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(moved[size_t(i)], expected[i], 1e-6) << i;
}

TEST(MPRWindowRules, OnlyTheFirstCoregAspectOfTheChainActs) {
  auto set = [](std::initializer_list<int> a) {
    unsigned long long s = 0;
    for (int i : a)
      s |= 1ULL << i;
    return s;
  };
  struct Case {
    unsigned long long aspects;
    CoregFirstAspect first;
  } const cases[] = {
      {set({3, 4}), CoregFirstAspect::ResetTrans}, {set({4, 5, 6}), CoregFirstAspect::ResetRot},
      {set({9}), CoregFirstAspect::Redraw},        {set({13, 10}), CoregFirstAspect::Palette},
      {set({12, 3}), CoregFirstAspect::Hidden},    {set({7}), CoregFirstAspect::ResetAll},
      {set({2, 17, 18}), CoregFirstAspect::None}};
  for (const Case &c : cases)
    EXPECT_EQ(FirstCoregAspect(c.aspects), c.first) << c.aspects;
}

TEST(MPRWindowRules, PipelineTasksEnterAndLeaveTheirModes) {
  TaskReaction r = PipelineTaskReaction(true, false, false, false, true, false);
  EXPECT_TRUE(r.enter);
  EXPECT_FALSE(r.leave);
  EXPECT_FALSE(PipelineTaskReaction(true, false, false, true, true, false).enter);
  // Another task of the kind pending keeps the mode.
  r = PipelineTaskReaction(false, true, true, true, true, false);
  EXPECT_FALSE(r.leave);
  EXPECT_FALSE(r.close);
  r = PipelineTaskReaction(false, true, false, true, true, false);
  EXPECT_TRUE(r.leave);
  EXPECT_TRUE(r.close);
  // BOLD or DTI on keeps the window.
  EXPECT_FALSE(PipelineTaskReaction(false, true, false, true, true, true).close);
  // Tumour extraction and seed growing never close it.
  EXPECT_FALSE(PipelineTaskReaction(false, true, false, true, false, false).close);
}

TEST(MPRWindowRules, ThumbnailPixels) {
  // Equal window bounds draw with a window of 100 above the minimum.
  EXPECT_EQ(ThumbnailGrey(-5, 10, 10), 0);
  EXPECT_EQ(ThumbnailGrey(10, 10, 10), 0);
  EXPECT_EQ(ThumbnailGrey(60, 10, 10), 127);
  EXPECT_EQ(ThumbnailGrey(110, 10, 10), 254);
  EXPECT_EQ(ThumbnailGrey(5000, 10, 10), 254);
  EXPECT_EQ(ThumbnailGrey(1, 0, 3), static_cast<uint8_t>(std::floor(1 * (254.0f / 3) + 0.5)));
  const int16_t r[2] = {0x1FF, 1}, g[2] = {2, 0x102}, b[2] = {3, 4};
  const std::vector<uint8_t> c = ThumbnailColourPixels(r, g, b, 2);
  EXPECT_EQ(c, (std::vector<uint8_t>{3, 2, 0xFF, 4, 2, 1}));
  EXPECT_EQ(ThumbnailImageIndex(0), -1);
  EXPECT_EQ(ThumbnailImageIndex(1), 0);
  EXPECT_EQ(ThumbnailImageIndex(7), 3);
}

TEST(MPRWindowRules, UserTransformationFoldsIntoTheAffine) {
  float rows[5][5] = {};
  float *M[5];
  for (int i = 0; i < 5; ++i)
    M[i] = rows[i];
  // Voxels of 2 mm, origin at (10, 20, 30).
  for (int i = 1; i <= 3; ++i) {
    M[i][i] = 2;
    M[i][4] = 10.0f * i;
  }
  M[4][4] = 1;
  // A quarter turn about z, then 5 mm along x.
  const double u[4][4] = {{0, -1, 0, 5}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  FoldIntoAffine(u, M);
  EXPECT_FLOAT_EQ(M[1][1], 0);
  EXPECT_FLOAT_EQ(M[1][2], -2);
  EXPECT_FLOAT_EQ(M[2][1], 2);
  EXPECT_FLOAT_EQ(M[1][4], -20 + 5);
  EXPECT_FLOAT_EQ(M[2][4], 10);
  EXPECT_FLOAT_EQ(M[3][4], 30);
  EXPECT_FLOAT_EQ(M[4][4], 1);
  FoldIntoAffine(u, nullptr); // a series without geometry is left alone
}
