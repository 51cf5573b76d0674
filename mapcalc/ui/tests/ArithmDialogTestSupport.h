#pragma once
// A window domain for the dialog's tests: a number of active images, the
// series layout and region tool as set, and a record of what the dialog asks.

#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"

#include <memory>
#include <vector>

class DialogDomain : public StubWinDomain {
public:
  explicit DialogDomain(int images) {
    for (int i = 0; i < images; ++i) {
      owned.push_back(std::make_unique<nImage>(nullptr, "/data/img.dcm"));
      active.Add(owned.back().get());
    }
  }
  ImageList *getActiveImageArray() override { return &active; }
  ImageList *getAllImageArray() override { return &active; }
  int getImageCount() override { return active.Count(); }
  bool isMultiDim() override { return multiDim; }
  int getDynScanCount() override { return dynScans; }
  bool getRoiOn() override { return roiOn; }
  bool hasOverlaySpecList() override { return overlays; }
  void setShowNoiseLevel(bool show) override { noiseShown = show; }
  void setNoiseLevel(int level) override { noiseLevel = level; }
  void doImageArithmetics(ParMapType type) override { runs.push_back(static_cast<int>(type)); }
  void setScrollComboEnabled(bool enabled) override { scrollEnabled = enabled; }

  std::vector<std::unique_ptr<nImage>> owned;
  ImageList active;
  bool multiDim = false, roiOn = false, overlays = false;
  int dynScans = 1;
  bool noiseShown = true;
  int noiseLevel = -1;
  bool scrollEnabled = false;
  std::vector<int> runs;
};
