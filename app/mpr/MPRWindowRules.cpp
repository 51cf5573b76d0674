/*
 * Decides how the reformat window behaves, apart from the window itself: which modes exclude each
 * other, where panes and splitters go, how file names are cut and which reaction follows a change.
 * Most functions turn plain values into a result and keep no state, so the caller has to apply
 * what they return. FoldIntoAffine and SetGeometryFromAffine instead write into what they are
 * given. They work in sequence: the first multiplies the user's transformation into an affine, and
 * the second derives an image's position, orientation and spacings from the affine before and
 * after that.
 */
#include "app/mpr/MPRWindowRules.h"

#include "app/mpr/MPRModel.h"
#include "matrixkit/TMatrixD.h"
#include "pixstore/ImagePar.h"

#include <algorithm>
#include <cmath>

namespace app::detail {

// An empty result means that the mode may be switched on; otherwise it holds the message and the
// way out.
ModeRefusal DTIRefusal(bool mipOn) {
  if (!mipOn)
    return {};
  return {"You cannot enable DTI mode when MIP mode is active.",
          "In order to enable DTI mode, disable the MIP mode first from the Mode->MIP... menu."};
}

ModeRefusal MIPRefusal(bool dtiOn) {
  if (!dtiOn)
    return {};
  return {"You cannot enable MIP mode when DTI mode is active.",
          "In order to enable MIP mode, disable the DTI mode first from the Mode->DTI... menu."};
}

bool CloseWarns(bool warnSetting, const MPRModel &model) {
  return warnSetting && model.IsBuilt() && model.TransformationsPending();
}

MPRSplit ToggleViewMax(MPRSplit s, int view) {
  if (view < 1 || view > 3)
    return s;
  // Asking for the view that is already enlarged restores the even split.
  if (s.maxPanel == view)
    return {50, 50, 0};
  // Positions of bar0 and bar1 in percent: view 2 at 25 and 75 gets the wide right side and the
  // tall upper part.
  static const int bars[3][2] = {{75, 75}, {25, 75}, {75, 25}};
  return {bars[view - 1][0], bars[view - 1][1], view};
}

// Restoring the panel always enables the menus, while enlarging it enables them only outside DTI
// mode.
MPRSplit TogglePanel4Max(MPRSplit s, bool dtiOn, bool &menusEnabled) {
  if (s.maxPanel == 4) {
    menusEnabled = true;
    return {50, 50, 0};
  }
  menusEnabled = !dtiOn;
  const int bar = dtiOn ? 0 : 25;
  return {bar, bar, 4};
}

// A click counts for a bar when it falls in the gap between the panes, and where the gaps cross
// both bars are centred. Any enlarged state ends, wherever the click was.
MPRSplit SplitterDblClick(MPRSplit s, int x, int y, const MPRRect &topLeft, const MPRRect &topRight,
                          const MPRRect &bottomLeft) {
  if (y >= topLeft.top + topLeft.height && y <= bottomLeft.top)
    s.bar1 = 50;
  if (x >= topLeft.left + topLeft.width && x <= topRight.left)
    s.bar0 = 50;
  s.maxPanel = 0;
  return s;
}

// The largest centred square that leaves a margin of one pixel on the tighter side: a pane of 300
// by 200 gives side 198 at (51, 1). A pane too small for the margin gives side 0, not a negative
// one.
MPRRect PaneSquare(int w, int h) {
  const int a = std::max(0, std::min(h - 2, w - 2));
  return {static_cast<int>(std::floor((w - a) * 0.5 + 0.5)),
          static_cast<int>(std::floor((h - a) * 0.5 + 0.5)), a, a};
}

// A panel of 400 by 300 gives a bar 20 wide and 150 high at (20, 75).
MPRRect ColourBarRect(int panelWidth, int panelHeight) {
  const int w = static_cast<int>(0.05 * panelWidth);
  return {w, static_cast<int>(0.25 * panelHeight), w, static_cast<int>(0.5 * panelHeight)};
}

int InteractionWidthChange(bool on, bool framesActive) {
  if (framesActive)
    return 0;
  return on ? kMPRSidePanelWidth : -kMPRSidePanelWidth;
}

// The parts are stacked from the top, each starting where the previous one ends, while the inner
// panels are placed relative to their own header. With a frame height of 600 the source box starts
// at 42 with height 270, and the second header follows at 312.
DataFrameLayout LayoutDataFrame(int parentWidth, int parentHeight, short left, short widthReduction,
                                short top, short heightReduction) {
  DataFrameLayout l;
  l.frame = {left, top, parentWidth - widthReduction, parentHeight - heightReduction};
  const int W = l.frame.width, H = l.frame.height;
  l.panel1 = {0, 12, W, 30};
  l.sourcePanel = {1, 1, l.panel1.width - 2, l.panel1.height - 2};
  l.sourceBox = {0, l.panel1.top + l.panel1.height, W, H / 2 - l.panel1.height};
  l.panel2 = {0, l.sourceBox.top + l.sourceBox.height, W, 30};
  l.derivedPanel = {1, 1, l.panel2.width - 2, l.panel2.height - 2};
  l.derivedBox = {0, l.panel2.top + l.panel2.height, W, l.sourceBox.height};
  return l;
}

int CopyAllSliceCount(int planeDimension) { return std::max(0, planeDimension); }

double CopyAllSliceOffset(int index, double pixelSpacing) { return index * pixelSpacing; }

// Removes the extension only if the name ends with it, regardless of case, and accepts a filter
// pattern as the extension: "Brain.HDR" with "*.hdr" gives "Brain".
std::string SaveAsBaseName(const std::string &fileName, const std::string &extension) {
  std::string ext = extension;
  if (!ext.empty() && ext[0] == '*')
    ext.erase(0, 1);
  if (ext.empty() || fileName.size() < ext.size())
    return fileName;
  const std::string tail = fileName.substr(fileName.size() - ext.size());
  const bool same = std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return same ? fileName.substr(0, fileName.size() - ext.size()) : fileName;
}

int SaveAsFilterIndex(int dialogFilter) { return dialogFilter == 2 ? 6 : 1; }

// Replaces M by user * M, so the user's transformation acts after the one already there. M is
// indexed from 1 and user from 0.
void FoldIntoAffine(const double user[4][4], float **M) {
  if (!M)
    return;
  // The product is gathered apart, because M is still being read until the last element is done.
  double r[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        r[i][j] += user[i][k] * M[k + 1][j + 1];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      M[i + 1][j + 1] = static_cast<float>(r[i][j]);
}

bool IsIdentityTransformation(const double user[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(user[i][j] - (i == j ? 1.0 : 0.0)) > 1e-12)
        return false;
  return true;
}

namespace {
TMatrixD FromRows1(float **m) {
  TMatrixD t(4, 4, TMatrixDBase::kDefaultTol);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      t(i, j) = m[i + 1][j + 1];
  return t;
}
} // namespace

// Takes the affine before (own) and after (folded) the user's transformation, both indexed from 1.
// The image's position is led back to a voxel through the inverse of own and then forward through
// folded, so the slice keeps its place in the volume.
void SetGeometryFromAffine(ImagePar &p, float **own, float **folded, int slice) {
  if (!own || !folded)
    return;
  TMatrixD inverse = FromRows1(own);
  inverse.Invert();
  const TMatrixD F = FromRows1(folded);
  // Used as it is when the image has no position: the first voxel of the given slice.
  double voxel[4] = {0, 0, double(slice), 1};
  if (const std::unique_ptr<double[]> pos = p.getPositionParameters()) {
    const double at[4] = {pos[0], pos[1], pos[2], 1};
    for (int i = 0; i < 4; ++i) {
      voxel[i] = 0;
      for (int k = 0; k < 4; ++k)
        voxel[i] += inverse(i, k) * at[k];
    }
  }
  TMatrixD position(4, 4, TMatrixDBase::kDefaultTol);
  position.UnitMatrix();
  for (int i = 0; i < 3; ++i) {
    double x = 0;
    for (int k = 0; k < 4; ++k)
      x += F(i, k) * voxel[k];
    position(i, 3) = x;
  }
  // Rows: the row and column directions and their normal; the helper takes
  // the inverse, as the image's orientation matrix holds it.
  double length[3] = {};
  for (int c = 0; c < 3; ++c)
    length[c] = std::sqrt(F(0, c) * F(0, c) + F(1, c) * F(1, c) + F(2, c) * F(2, c));
  // Without a row or column length there is no direction to divide by; the image is left
  // unchanged, as nothing has been written to it yet.
  if (length[0] <= 0 || length[1] <= 0)
    return;
  TMatrixD directions(4, 4, TMatrixDBase::kDefaultTol);
  directions.UnitMatrix();
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 3; ++k)
      directions(c, k) = F(k, c) / length[c];
  // The normal is the cross product of the two directions, so the third column of the affine does
  // not decide its sign.
  directions(2, 0) = directions(0, 1) * directions(1, 2) - directions(0, 2) * directions(1, 1);
  directions(2, 1) = directions(0, 2) * directions(1, 0) - directions(0, 0) * directions(1, 2);
  directions(2, 2) = directions(0, 0) * directions(1, 1) - directions(0, 1) * directions(1, 0);
  directions.Invert();
  if (!p.imagePositionText)
    p.imagePositionText = std::string();
  if (!p.imageOrientationText)
    p.imageOrientationText = std::string();
  p.updatePosition(&position);
  p.updateOrientation(&directions);
  const double ownSlice = std::sqrt(double(own[1][3]) * own[1][3] + double(own[2][3]) * own[2][3] +
                                    double(own[3][3]) * own[3][3]);
  // Readers take the slice spacing from this value (the thickness when it is 0).
  const double ratio = ownSlice > 0 ? length[2] / ownSlice : 1;
  if (p.spacingBetweenSlices != 0)
    p.spacingBetweenSlices = float(p.spacingBetweenSlices * ratio);
  else if (std::fabs(ratio - 1) > 1e-6)
    p.spacingBetweenSlices = float(length[2]);
  p.pixelSpacingRow = float(length[0]);
  p.pixelSpacingColumn = float(length[1]);
  if (length[2] > 0)
    p.sliceSpacing = float(length[2]);
}

// Several bits may be set, but one aspect is returned, and the order of the tests decides, not the
// bit number: bits 3 and 13 together give Palette.
CoregFirstAspect FirstCoregAspect(unsigned long long aspects) {
  auto has = [aspects](int a) { return (aspects >> a) & 1ULL; };
  if (has(11) || has(9))
    return CoregFirstAspect::Redraw;
  if (has(13))
    return CoregFirstAspect::Palette;
  if (has(10))
    return CoregFirstAspect::Opacity;
  if (has(12))
    return CoregFirstAspect::Hidden;
  if (has(3))
    return CoregFirstAspect::ResetTrans;
  if (has(4))
    return CoregFirstAspect::ResetRot;
  if (has(5))
    return CoregFirstAspect::ResetScale;
  if (has(6))
    return CoregFirstAspect::ResetVtx;
  if (has(7))
    return CoregFirstAspect::ResetAll;
  return CoregFirstAspect::None;
}

TaskReaction PipelineTaskReaction(bool started, bool finished, bool pending, bool checked, bool closesWindow,
                                  bool keepOpen) {
  TaskReaction r;
  if (started && !checked)
    r.enter = true;
  // Leaving requires that the task was entered and that nothing is pending. A task that starts and
  // finishes before it was checked is therefore only entered by this call.
  if (finished && !pending && checked) {
    r.leave = true;
    r.close = closesWindow && !keepOpen;
  }
  return r;
}

} // namespace app::detail
