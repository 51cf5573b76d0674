#pragma once
// A BOLD series in the program's window domain, as the BOLD window tests and
// the 3D view's tests beside the BOLD page open it.

#include "app/tests/AppTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

// `slices` x `dynamics` images of w x h pixels as a reader hands them over,
// slices first, sorted into slices and dynamic scans; pixel k of slice s in
// dynamic scan d is value(s, d, k). Slices lie 4 mm apart, pixels 2 mm, one
// scan every 2 s. Made in `storage` when given (its owner ends it there).
inline WinDomain *ImageWindowDomain(BaseWinInterface *window, int w, int h, int slices, int dynamics,
                                    const std::function<int16_t(int, int, int)> &value,
                                    void *storage = nullptr) {
  auto *d = storage ? new (storage) WinDomain(window) : new WinDomain(window);
  FillSeries(*d, slices * dynamics, [&](int i) {
    const int s = i % slices, v = i / slices;
    return NewImage(w, h, [&](nImage &im, ImagePar &p) {
      p.fileType = FT_DICOM;
      p.instanceNumber = i + 1;
      p.imagePositionText = "0\\0\\" + std::to_string(4 * s);
      p.pixelSpacingRow = p.pixelSpacingColumn = 2.0f;
      p.sliceThickness = p.sliceSpacing = 4.0f;
      p.repetitionTime = 2000.0f;
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = value(s, v, k);
    });
  });
  if (dynamics > 1)
    EXPECT_EQ(d->set4D(true, false), "");
  else
    d->imageSeries.sliceCount = slices;
  return d;
}
