#pragma once
// Fixtures of the volume tests: a series of images with known voxels, a
// geometry record, a plane over voxel space and a message sink that counts.

#include "pixstore/ImageGeometry.h"
#include "pixstore/TPixelPlane3D.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// n images of w x h whose voxel (x, y, z) is f(x, y, z).
struct Series {
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  Series(int w, int h, int n, const std::function<short(int, int, int)> &f) {
    for (int z = 0; z < n; ++z) {
      auto im = std::make_unique<nImage>(nullptr, "/data/study/img" + std::to_string(z) + ".dcm");
      im->width = w;
      im->height = h;
      im->pixelCount = w * h;
      im->Allocate();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          im->pixels[x + y * w] = f(x, y, z);
      list.Add(im.get());
      images.push_back(std::move(im));
    }
  }
};

// An axial geometry with the given voxel sizes.
struct Geometry {
  ImageGeometry g;
  Geometry(float dx = 1, float dy = 1, float dz = 1, bool reorder = false) {
    g.M = MathUtils::GetMatrix(1, 4, 1, 4);
    g.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        g.M[i][j] = g.baseM[i][j] = i == j ? 1.0f : 0.0f;
    g.M[1][1] = dx;
    g.M[2][2] = dy;
    g.M[3][3] = dz;
    g.xdim = dx;
    g.ydim = dy;
    g.zdim = dz;
    g.needSliceReordering = reorder;
  }
  Geometry(const Geometry &) = delete;
  ~Geometry() {
    MathUtils::FreeMatrix(g.M, 1, 4, 1, 4);
    MathUtils::FreeMatrix(g.baseM, 1, 4, 1, 4);
  }
};

// nx x ny pixels of 1 x 1 whose pixel (0, 0) lies at (x0, y0, z0) in voxel space.
inline TPixelPlane3D VoxelPlane(int nx, int ny, double x0, double y0, double z0) {
  return TPixelPlane3D(0, 0, 1, x0, y0, z0, 1, 0, 0, 0, 1, 0, nx, ny, 1, 1, 1, 0.001, true, true);
}

class CountingSink : public MessageSink {
public:
  CountingSink() : previous(setMessageSink(this)) {}
  ~CountingSink() override { setMessageSink(previous); }
  int showMessage(EIconType icon, EDialogType buttons, const std::string &,
                  const std::string &information) override {
    ++count;
    lastIcon = icon;
    lastButtons = buttons;
    last = information;
    return 1;
  }
  int count = 0;
  EIconType lastIcon = itInformation;
  EDialogType lastButtons = dtOKCancel;
  std::string last;

private:
  MessageSink *previous;
};

// Warnings of tests that do not look for them stay off the console.
class QuietSink : public MessageSink {
public:
  QuietSink() { setMessageSink(this); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &) override { return 1; }
};
inline QuietSink quietMessages;
