/*
 * Builds images in memory and answers the domain calls from plain public fields, which a test sets
 * before the call or reads after it. The images vector owns the images, while active and current
 * hold raw pointers into it, so an image must not be removed from images while either still refers
 * to it.
 */
#pragma once
// A window domain of a few images with a mask overlay, for the pixel editor's tests.

#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"

#include <memory>
#include <vector>

class MaskDomain : public StubWinDomain {
public:
  std::vector<std::unique_ptr<nImage>> images;
  ImageList active;
  nImage *current = nullptr;
  int displayed = 256;
  int buffered = 0;
  bool multiDim = false;

  MaskDomain(int columns, int rows, int count, bool withOverlay = true) {
    for (int i = 0; i < count; ++i) {
      auto image = std::make_unique<nImage>(nullptr, "image.dcm");
      image->width = columns;
      image->height = rows;
      image->pixelCount = columns * rows;
      // Image and slice numbers start at 1, while the indexes used by Mask and scrollAndUpdate
      // start at 0.
      image->imageNo = image->sliceNo = i + 1;
      image->Allocate();
      if (withOverlay) {
        image->overlays = std::make_unique<OverlayList>();
        auto plane = std::make_unique<OverlayStruct>(image.get());
        // The trailing parentheses zero the array, so a mask starts empty.
        plane->values.reset(new int16_t[image->pixelCount]());
        image->overlays->push_back(std::move(plane));
      }
      active.Add(image.get());
      images.push_back(std::move(image));
    }
    current = images.empty() ? nullptr : images[0].get();
  }
  // Needs an overlay on image i; with withOverlay false the constructor attaches none.
  int16_t *Mask(int i) { return (*images[i]->overlays)[0]->values.get(); }
  int MaskCount(int i) {
    int n = 0;
    for (int k = 0; k < images[i]->pixelCount; ++k)
      n += Mask(i)[k] != 0;
    return n;
  }

  nImage *getCurrentImage() override { return current; }
  ImageList *getActiveImageArray() override { return &active; }
  int getDisplayedImageSize() override { return displayed; }
  bool hasOverlaySpecList() override { return true; }
  bool isMultiDim() override { return multiDim; }
  // Only counts the calls, so a test can tell how many transfers were asked for.
  void roiToBuffer(TColor) override { ++buffered; }
  void setCurrentImage(nImage *image) override { current = image; }
  void scrollAndUpdate(int index, bool) override { current = active.getItem(index); }
};
