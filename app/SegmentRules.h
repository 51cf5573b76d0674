#pragma once
// Threshold segmentation of one image by an intensity window, apart from
// its dialog: the value range and the selector on the value bar, the region
// outline the segmentation may be kept inside, the segmented pixels with
// their statistics, and the masking of a series by them on closing.

#include "pixstore/nImage.h"
#include "platform/rtl/Types.h"
#include "regionkit/ROIstruct.h"
#include "regionkit/RoiRegion.h"

#include <memory>
#include <vector>

class TPointList;

class SegmentRules {
public:
  // ---- The image and the value bar
  void TakeImage(const nImage &image, bool withRange);
  // The slider range becomes the value range; thresholds the middle three fifths.
  void ResetRange(int barWidth);
  void ResetThresholds();
  // The selector's left and width on the bar for the thresholds.
  int SelectorLeft() const;
  int SelectorWidth() const;

  // ---- Coordinates: k image pixels per screen pixel, origin the zoom's corner.
  void SetZoom(const TRect *zoom, int displayedSize);
  plat::TPoint WinToImage(plat::TPoint p) const;
  plat::TPoint ImageToWin(plat::TPoint p) const;

  // ---- Region outline (window points of the current region, or none)
  void UpdateOutline(const TPointList *outline);

  // ---- Segmentation: fills the point lists and the record.
  void UpdateSegment(ROIstruct *record);

  // ---- Typed thresholds; false (nothing changes) when they would cross.
  bool TypeThresholds(float minEdit, float maxEdit);

  // ---- Dragging the selector; mode 0 left edge, 1 right edge, 2 whole.
  static int DragMode(int x, int selectorWidth);
  struct DragResult {
    bool changed = false;
    float lower = 0, upper = 0;
    int left = 0, width = 0;
    bool setLower = false, setUpper = false;
    bool restart = false; // the drag's start point moves to the mouse
  };
  DragResult Drag(int mode, int startX, int x, int selectorLeft, int selectorWidth) const;

  // ---- Masking on closing
  struct MaskOptions {
    bool zeroSegmented = true; // else the non-segmented pixels
    bool binary = false;
    int maskValue = 1000;
  };
  // Each image by its own pixels.
  void MaskPixels(ImageList &images, const MaskOptions &options) const;
  // Decided on `current`, applied at the same positions to every image.
  void MaskFromCurrentImg(ImageList &images, const nImage &current, const MaskOptions &options) const;

  // ---- State
  const int16_t *pixels = nullptr;
  int columns = 0, rows = 0;
  int16_t windowMin = 0, windowMax = 0;
  float valueMin = 0, valueMax = 0;
  float sliderMin = 0, sliderMax = 0;
  float pixelScale = 1.0f;
  int decimals = 1;
  bool spacingKnown = false;
  float spacingX = 1.0f, spacingY = 1.0f;
  float lower = 0, upper = 0;
  float pixelsPerUnit = 1.0f;
  float zoomFactor = 1.0f, sizeFactor = 1.0f;
  int originX = 0, originY = 0;
  std::unique_ptr<RoiRegion> region;
  int minX = 1000, maxX = 0, minY = 1000, maxY = 0;
  std::vector<plat::TPoint> imagePoints, windowPoints;
  unsigned pixelCount = 0;

private:
  bool Masked(int16_t v, float scale, bool inside, const MaskOptions &o) const;
  static void SetBinaryWindow(nImage &image, int maskValue);
};
