#pragma once
// A shown image window over a small series, for the image window's tests.

#include "app/tests/AppTestSupport.h"
#include "app/ui/TBaseWin.h"

#include <QApplication>

#include <functional>

// n images of w x w pixels, pixel p of image i holding value(p, i); the
// display window spans 0 to 254.
inline TMainWin *ShownImageWindow(int n, int w, const std::function<int16_t(int, int)> &value) {
  auto *win = new TMainWin(nullptr);
  FillSeries(*win->getDomain(), n, [w, &value](int i) {
    nImage *im = NewImage(w, w);
    for (int p = 0; p < im->pixelCount; ++p)
      im->pixels[p] = value(p, i);
    im->windowMax = 254;
    im->windowLevel = 127;
    im->windowWidth = 254;
    return im;
  });
  win->getDomain()->imageRect = {0, 0, w, w};
  win->show();
  QApplication::processEvents();
  win->getDomain()->notifyUpdateBitmap();
  return win;
}
