#pragma once
// Images with attributes for the tests of the libraries above the container.

#include "pixstore/nImage.h"

#include <functional>
#include <string>

// An image of w x h pixels with an attribute record; `fill` sets its attributes.
inline nImage *NewImage(int w = 4, int h = 4, const std::function<void(nImage &, ImagePar &)> &fill = {}) {
  auto *im = new nImage(nullptr, "/data/series/IM" + std::to_string(w) + ".dcm");
  im->width = w;
  im->height = h;
  im->pixelCount = w * h;
  im->Allocate();
  if (fill)
    fill(*im, *im->GetImageParameters());
  return im;
}
