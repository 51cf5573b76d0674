#pragma once
// Fixtures of the co-registration tests: volumes whose voxels are a function
// of their position, the settings restored after each test, and the text of
// an exception.

#include "parameters/TCoregAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregImageVolume.h"
#include "plugins/aligner/TCoregUtils.h"
#include "utilities/math/MathUtils.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The text of the exception f raises, or "<no error>".
inline std::string Message(const std::function<void()> &f) {
  try {
    f();
  } catch (const plat::Exception &e) {
    return e.Message();
  }
  return "<no error>";
}

// Every test leaves the settings and the shared tables as it found them.
struct SettingsGuard {
  TCoregAttrib saved = *TCoregAttrib::GetInstance();
  SettingsGuard() { TCoregImageVolume::DeleteDeltaVolAndEdges(); }
  ~SettingsGuard() {
    *TCoregAttrib::GetInstance() = saved;
    TCoregImageVolume::DeleteDeltaVolAndEdges();
    TCoregUtils::CleanUp();
  }
};

inline void SetMethod(TCoregAttrib::EInterpolMethod m) {
  TCoregAttrib &a = *TCoregAttrib::GetInstance();
  a.SetFinalInterpolationMethod(m);
  a.SetIntermInterpolationMethod(m);
}

// An axial series of nz images of nx x ny, voxel sizes dx, dy, dz.
struct Series {
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  ImageGeometry geometry;

  Series(int nx, int ny, int nz, double dx = 1.0, double dy = 1.0, double dz = 1.0) {
    geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
    geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry.M[i][j] = geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
    geometry.M[1][1] = static_cast<float>(dx);
    geometry.M[2][2] = static_cast<float>(dy);
    geometry.M[3][3] = static_cast<float>(dz);
    geometry.xdim = static_cast<float>(dx);
    geometry.ydim = static_cast<float>(dy);
    geometry.zdim = static_cast<float>(dz);
    for (int z = 0; z < nz; ++z) {
      auto im = std::make_unique<nImage>(nullptr, "/data/img" + std::to_string(z) + ".dcm");
      im->width = nx;
      im->height = ny;
      im->pixelCount = nx * ny;
      im->Allocate();
      list.Add(im.get());
      images.push_back(std::move(im));
    }
  }
  Series(const Series &) = delete;
  ~Series() {
    MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4);
    MathUtils::FreeMatrix(geometry.baseM, 1, 4, 1, 4);
  }
};

// A registration volume owning its data, voxel (x, y, z) = f(x, y, z) as
// double and rounded as short.
inline std::unique_ptr<TCoregImageVolume> MakeVolume(int nx, int ny, int nz,
                                                     const std::function<double(int, int, int)> &f,
                                                     double dx = 1.0, double dy = 1.0, double dz = 1.0) {
  Series s(nx, ny, nz, dx, dy, dz);
  auto v = std::make_unique<TCoregImageVolume>(&s.list, &s.geometry);
  v->SetOwnership();
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const double d = f(x, y, z);
        v->GetFastDValue(x + nx * y, z) = d;
        v->SetFastValue(x + nx * y, z, static_cast<short>(std::floor(d + 0.5)));
      }
  return v;
}

// The double voxels of a volume on its padded grid, slice after slice.
inline std::vector<double> Voxels(const TImageVolume &v) {
  std::vector<double> out;
  const int n = v.GetPaddedNX() * v.GetPaddedNY();
  for (int z = 0; z < v.GetPaddedNZ(); ++z)
    for (int i = 0; i < n; ++i)
      out.push_back(v.GetFastDValue(i, z));
  return out;
}
