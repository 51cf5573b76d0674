#pragma once
// The pixel editor's work on the mask of a window domain, apart from its
// window: the mask is the first overlay plane of every active image; the
// editor paints and erases it with a brush, grows it from a seed, dilates
// and erodes it, copies the underlay into it, clears it, undoes the last
// edit, measures it and turns it into region buffer entries. After each edit
// the mask is mirrored into a contained domain of the window domain.
// TPixelEditForm (voxelpaint_ui) holds one and keeps its controls in
// PixelEditSettings.

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/geometry/TPointList.h"
#include "voxelpaint/SeedGrowing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum MorhologyOp { moErode = 0, moDilate = 1 };
enum SeedMergeMode { smReplace = 0, smAdd = 1, smRemove = 2 };

// The states of the window's controls that the edits read.
struct PixelEditSettings {
  uint8_t editMode = 0; // 0 add, 1 erase
  bool seedGrowingMode = false;
  bool copyFromUnderlay = false;
  bool roundBrush = false;
  int brushSize = 5;
  int threshold = 50;
  int range = 50;
  int sensitivity = 100;
  SeedMergeMode mergeMode = smReplace;
  bool threeD = false;
  bool allSlicesToBuffer = false;
};

// Mean, maximum, minimum, area in mm^2, standard deviation.
struct MaskStats {
  float mean = 0, max = 0, min = 0, area = 0, sd = 0;
};

class PixelEditor {
public:
  explicit PixelEditor(WinDomainInterface *domain);
  PixelEditor(const PixelEditor &) = delete;
  PixelEditor &operator=(const PixelEditor &) = delete;
  ~PixelEditor();

  PixelEditSettings settings;

  // Prepares the mask planes when the window shows.
  void PrepareMask();
  void updatePixels(int x, int y, bool ctrl, bool dragging);
  void UpdateAfterDraw();
  void doSeedGrowing(int x, int y);
  // A slider moved; endOfScroll is the drag's end.
  void Regrow(bool endOfScroll);
  // False when the voxel volume cannot be allocated ("Sorry! Out of memory!" shown).
  bool doMorphOp(MorhologyOp op);
  void CopyUnderlay();
  void ClearMask();
  void Undo();
  // Choosing "3D" drops the undo snapshot.
  void SetThreeD(bool threeD);

  // "Update": over every active image.
  struct VolumeStats {
    float mean = 0, sd = 0;
    unsigned voxels = 0;
    double millilitres = 0;
  };
  VolumeStats MaskStatistics() const;
  // "Mean:", "SD:", "Masked volume:" and the voxel count as shown.
  static std::string MeanText(float v);
  static std::string VolumeText(double ml);

  // "Mask->ROI buffer" for the current image, or every active image.
  void MaskToBuffer();

  // ---- Coordinates
  void getScaleFacts();
  void GetNearestImagePixelPoint(int &x, int &y, int &imageX, int &imageY);
  plat::TPoint ImageToWin(plat::TPoint p) const;
  plat::TPoint WinToImage(plat::TPoint p) const;

  WinDomainInterface *domain;
  float zoomScale = 1, zoomLeft = 0, zoomTop = 0, zoomFraction = 1;
  std::unique_ptr<SeedGrowing> seedGrower;
  MaskStats maskStats;
  std::vector<uint8_t> seedMask, undoMask, openingMask;
  int16_t maskValue = 1;
  float maskScale = 1.0f;
  WinDomainInterface *maskDomain = nullptr;
  nImage *lastEditedImage = nullptr;
  int imageCols = 0, imagePixels = 0, imageCount = 0;

private:
  OverlayStruct *Plane(nImage *image) const;
  void RefreshMaskDomain();
  void Repaint();
  void SetBrushOutline(int cx, int cy);
  // openingMask's row for an image: its position in the active array; null
  // for an image outside it (nothing is joined in then).
  const uint8_t *OpeningRow(nImage *image) const;
  std::vector<nImage *> Targets(bool all) const;
  void MaskToBufferOne(nImage *image);
};
