// Splitting a series of mosaic images (the slices of one volume tiled in one
// large image per dynamic scan) into a derived domain of single slices.

#include "app/domain/WinDomain.h"

#include "parameters/GeneralSettings.h"
#include "platform/rtl/SysUtils.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A position coordinate: six decimals, an exact 0 without any.
std::string Coordinate(float v) {
  return v == 0.0f ? plat::Format("%.0f", 0.0) : plat::Format("%f", double(v));
}

// The image type without its first "mosaic", in any letter case.
void DropMosaic(OptText &type) {
  if (!type)
    return;
  const size_t at = plat::LowerCase(*type).find("mosaic");
  if (at != std::string::npos)
    type->erase(at, 6);
}

struct Ends {
  float x1, y1, z1, x2, y2, z2;
};

// A tile placed in a larger square starts `left` columns and `top` rows
// after the square's first pixel: the slice ends move back by as much along
// the signed row and column directions, whatever the class.
Ends CorrectedEnds(const ImageGeometry &g, int left, int top, float xdim, float ydim) {
  const double h = double(left) * xdim, v = double(top) * ydim;
  const double d[3] = {h * g.X_Xorient + v * g.Y_Xorient, h * g.X_Yorient + v * g.Y_Yorient,
                       h * g.X_Zorient + v * g.Y_Zorient};
  return {float(g.Xpos1 - d[0]), float(g.Ypos1 - d[1]), float(g.Zpos1 - d[2]),
          float(g.Xpos2 - d[0]), float(g.Ypos2 - d[1]), float(g.Zpos2 - d[2])};
}

// The same move for a voxel-to-patient matrix: voxel (0, 0, k) of the squares
// is voxel (-left, -top, k) of the tiles.
void MoveOrigin(float **m, int left, int top) {
  if (!m)
    return;
  for (int r = 1; r <= 3; ++r)
    m[r][4] -= float(left) * m[r][1] + float(top) * m[r][2];
}

} // namespace

WinDomainInterface *WinDomain::splitMosaic(bool inWindow, bool noDialog) {
  ImageSeries &s = imageSeries;
  if (!s.mosaicByImageType || !currentImage || !s.activeImageArray || s.activeImageArray->Count() == 0)
    return nullptr;
  const int W = currentImage->width, H = currentImage->height;
  int rows = s.mosaicTilesY, columns = s.mosaicTilesX, frames = s.mosaicSlices;
  int16_t order = s.mosaicSliceOrder;
  const int vOffset = s.mosaicRowOffset, hOffset = s.mosaicColOffset;
  if (!GeneralSettings::GetInstance()->autoDetectMosaic && !noDialog) {
    if (!seriesDialogs().MosaicFormat(getComponent(), W, H, rows, columns, frames, order, vOffset, hOffset))
      return nullptr;
    s.mosaicTilesY = rows;
    s.mosaicTilesX = columns;
    s.mosaicSlices = frames;
    s.mosaicSliceOrder = order;
  }
  // The dialog's checks hold on every way in, and each mosaic image must be
  // the size the tiles are cut for: no tile reads outside its image.
  if (!MosaicLayoutError(W, H, rows, columns, frames, vOffset, hOffset).empty())
    return nullptr;
  const ImageList &mosaics = *s.activeImageArray;
  for (int m = 0; m < mosaics.Count(); ++m)
    if (mosaics.getItem(m)->width != W || mosaics.getItem(m)->height != H || !mosaics.getItem(m)->pixels)
      return nullptr;

  const int g = (W - 2 * hOffset) / columns, f = (H - 2 * vOffset) / rows;
  const int n = frames == 1 ? rows * columns : frames;
  if (n < 1)
    return nullptr;
  std::vector<int> offsets(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t)
    offsets[size_t(t)] = W * f * (t / columns) + g * (t % columns);
  const int G = std::max(g, f);

  WinDomainInterface *derivedIF = newDerivedDomainIF(false, inWindow, true, nullptr);
  auto *derived = dynamic_cast<WinDomain *>(derivedIF);
  if (!derived)
    return nullptr;
  derived->copyImageGeometry(this);
  // The derived series starts with the source geometry, its first pixel
  // moved as the tiles are placed in their squares.
  const int left = (G - g) / 2, top = (G - f) / 2;
  const ImagePar *firstPar = currentImage->GetImageParameters();
  const Ends ends = CorrectedEnds(s.geometry, left, top, firstPar ? firstPar->pixelSpacingRow : 1.0f,
                                  firstPar ? firstPar->pixelSpacingColumn : 1.0f);
  ImageGeometry &dg = derived->imageSeries.geometry;
  dg.Xpos1 = ends.x1, dg.Ypos1 = ends.y1, dg.Zpos1 = ends.z1;
  dg.Xpos2 = ends.x2, dg.Ypos2 = ends.y2, dg.Zpos2 = ends.z2;
  MoveOrigin(dg.M, left, top);
  MoveOrigin(dg.baseM, left, top);

  // The progress window closes once the cursor is back.
  struct ProgressClosing {
    ~ProgressClosing() { seriesDialogs().ProgressClose(); }
  } closing;
  const BusyCursorScope busy(baseWin, BusyCursor);
  seriesDialogs().ProgressOpen(getComponent(), mosaics.Count(), "Splitting MOSAIC...");

  for (int m = 0; m < mosaics.Count(); ++m) {
    nImage *mosaic = mosaics.getItem(m);
    const ImagePar *mp = mosaic->GetImageParameters();
    for (int t = 0; t < n; ++t) {
      auto tile = std::make_unique<nImage>(nullptr, mosaic->filePath);
      tile->width = tile->height = G;
      tile->pixelCount = G * G;
      tile->Allocate();
      if (mp)
        tile->CopyAttributes(const_cast<ImagePar *>(mp), true);
      ImagePar &tp = *tile->GetImageParameters();
      tile->positionCaption = mosaic->positionCaption;
      tile->pixelSpacingKnown = mosaic->pixelSpacingKnown;
      tile->sliceThicknessKnown = mosaic->sliceThicknessKnown;
      tp.columns = tp.rows = static_cast<uint16_t>(G);

      tile->imageMax = mosaic->imageMax;
      tile->imageMin = mosaic->imageMin;
      tile->windowMax = mosaic->windowMax;
      tile->windowMin = mosaic->windowMin;
      tp.windowWidth = tile->windowMax - tile->windowMin;
      tp.windowCenter = tile->windowMin + static_cast<int>(tp.windowWidth * 0.5);
      tile->windowWidth = tile->defaultWindowWidth = tp.windowWidth;
      tile->windowLevel = tile->defaultWindowLevel = tp.windowCenter;

      std::string description =
          (mp && mp->seriesDescription ? *mp->seriesDescription : "No descr") + " (split)";
      tp.seriesDescription = description;
      DropMosaic(tp.imageType);
      // One tile takes the first position; otherwise the slices run evenly
      // from the first to the last.
      const float x = n > 1 ? ends.x1 + (ends.x2 - ends.x1) / float(n - 1) * float(t) : ends.x1;
      const float y = n > 1 ? ends.y1 + (ends.y2 - ends.y1) / float(n - 1) * float(t) : ends.y1;
      const float z = n > 1 ? ends.z1 + (ends.z2 - ends.z1) / float(n - 1) * float(t) : ends.z1;
      tp.imagePositionText = Coordinate(x) + "\\" + Coordinate(y) + "\\" + Coordinate(z);

      const int16_t *src = mosaic->pixels.get() + hOffset + W * vOffset + offsets[size_t(t)];
      int16_t *dst = tile->pixels.get() + left + top * G;
      for (int r = 0; r < f; ++r)
        std::copy(src + size_t(W) * r, src + size_t(W) * r + g, dst + size_t(G) * r);
      derived->addImage(tile.get(), nullptr, &description, false);
    }
    seriesDialogs().ProgressStep();
  }

  ImageSeries &ds = derived->imageSeries;
  ds.teCount = 1;
  ds.sliceCount = n;
  ds.dynScanCount = mosaics.Count();
  ds.setupScrollParameters(derived);
  derived->setContainerName("", true);
  return derived;
}
