#pragma once
// The edits of a lesion mask in one reformat viewer, without the view: the
// brush, seed growing merged into the mask, threshold updates of the last
// growing, morphology, undo, and the mask carried to and from the image
// window's overlay and into a new series. The mask is a byte volume of
// nx x ny x nz in VTK layout (i + nx (j + ny k), rows upwards), owned by the
// caller; image layout (the grower's result, overlays, series) runs slice by
// slice (image k, or nz - 1 - k when reordered), rows from the top.
// Settings come from MCAttrib, seed range and threshold from the
// multi-channel domain. Every edit that ends a step hands the mask to the
// domain (updateLesionMask); the caller redraws through `redraw`.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

class ImageVolumeHandler;
class SeedGrower;
class TMCDomainInterface;
class TPixelVol;
class WinDomainInterface;

class LesionMaskEditor {
public:
  // viewer: 1-4. The grower may be null (no seed growing then).
  LesionMaskEditor(TMCDomainInterface *mc, SeedGrower *grower, int nx, int ny, int nz, bool reordered,
                   int viewer);
  ~LesionMaskEditor();
  LesionMaskEditor(const LesionMaskEditor &) = delete;
  LesionMaskEditor &operator=(const LesionMaskEditor &) = delete;

  void setMask(unsigned char *mask) { maskBytes = mask; }
  unsigned char *mask() const { return maskBytes; }
  void setRedraw(std::function<void()> f) { redraw = std::move(f); }

  // Press (true): the mask goes into the undo copy; release (false): it is handed over.
  void startInteraction(bool start);
  // The brush at the domain's plane cursor; redrawn, not handed over.
  void updateMaskTrace();
  void doSeedGrow();
  void updateSeedGrowThresholds();
  void doMorphOp();
  void undoLesionMask();
  // The domain's shared copy, when there is one, replaces the mask.
  void updateLesionMask();
  void clearRenderPlane();

  // The mask in image layout, values 0-255, flag fields 1 and 0; the caller owns it.
  TPixelVol *setPxlVol() const;
  void addLesionMaskAsDomainOvl(WinDomainInterface *domain);
  void saveLesionMask(WinDomainInterface *domain);
  void createMaskDomainSeries(WinDomainInterface *domain);
  // The mask refilled from the domain's overlay through the handler (its
  // overlay set 1 must be this mask).
  void addDomainOvlAsLesionMask(ImageVolumeHandler *handler);

  bool hasEdit() const { return undoCopy != nullptr; }
  bool voiChanged() const { return voiIsChanged; }
  int getSeedSlice() const { return seedSlice; }

  size_t at(int i, int j, int k) const {
    return static_cast<size_t>(i) +
           static_cast<size_t>(nx) * (static_cast<size_t>(j) + static_cast<size_t>(ny) * k);
  }
  int imageOfSlice(int k) const { return reordered ? nz - 1 - k : k; }

private:
  void handOver();
  void redrawNow() const {
    if (redraw)
      redraw();
  }
  bool currentVoi(int *voi) const;
  // Writes the grower's result over all slices (3D) or the seed slice; merge
  // chooses the new value from the old one and the result.
  template <class Merge> void writeResult(const std::vector<unsigned char> &result, bool is3D, Merge merge);
  void ensureCopies();

  TMCDomainInterface *mc;
  SeedGrower *grower;
  std::function<void()> redraw;
  unsigned char *maskBytes = nullptr;
  std::unique_ptr<int[]> firstVoi;
  double cursor[3] = {0, 0, 0};
  std::unique_ptr<unsigned char[]> undoCopy;
  std::unique_ptr<unsigned char[]> baseCopy;
  int nx, ny, nz, count;
  bool lastGrow3D = true;
  bool hasGrown = false;
  // The last edit was a growing in one slice (its undo depends on the slice).
  bool lastEdit2DGrow = false;
  bool voiIsChanged = false;
  int seedSlice = 0;
  bool strokeInProgress = false;
  bool reordered;
  int viewer;
};
