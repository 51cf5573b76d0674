#pragma once
// Series for the reformat viewer's tests: a domain whose images carry their
// spacings and whose geometry maps voxels to the magnet through a given
// affine matrix, with voxel values from a function.

#include "app/domain/WinDomain.h"
#include "app/mpr/MPRModel.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TPaletteManager.h"
#include "platform/thread/Thread.h"
#include "utilities/math/MathUtils.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>

struct SeriesSpec {
  int nx = 16, ny = 16, nz = 8;
  double dx = 1, dy = 1, dz = 1;
  // The voxel-to-magnet rotation (its columns are the volume's axes) and offset.
  std::array<std::array<double, 3>, 3> rot{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<double, 3> offset{0, 0, 0};
  std::function<short(int x, int y, int z)> value = [](int x, int y, int z) {
    return static_cast<short>(x + 2 * y + 3 * z);
  };
  // The 4 x 4 voxel-to-magnet matrix, row by row.
  std::array<double, 16> Affine() const {
    const double d[3] = {dx, dy, dz};
    std::array<double, 16> a{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        a[r * 4 + c] = static_cast<float>(rot[r][c] * d[c]);
      a[r * 4 + 3] = static_cast<float>(offset[r]);
    }
    a[15] = 1;
    return a;
  }
};

// Rotation about the x, then y, then z axis (degrees), as a voxel-to-magnet rotation.
inline std::array<std::array<double, 3>, 3> RotXYZ(double ax, double ay, double az) {
  const double k = 3.141592653589793 / 180;
  const double cx = std::cos(ax * k), sx = std::sin(ax * k), cy = std::cos(ay * k), sy = std::sin(ay * k),
               cz = std::cos(az * k), sz = std::sin(az * k);
  const double X[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  const double Y[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  const double Z[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  double YX[3][3];
  std::array<std::array<double, 3>, 3> r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      YX[i][j] = 0;
      for (int m = 0; m < 3; ++m)
        YX[i][j] += Y[i][m] * X[m][j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int m = 0; m < 3; ++m)
        r[i][j] += Z[i][m] * YX[m][j];
  return r;
}

// Fills the domain with the series; its window shows values 0..1000.
inline void MakeSeries(WinDomain &d, const SeriesSpec &s) {
  FillSeries(d, s.nz, [&](int z) {
    nImage *im = NewImage(s.nx, s.ny, [&](nImage &, ImagePar &p) {
      p.pixelSpacingRow = static_cast<float>(s.dx);
      p.pixelSpacingColumn = static_cast<float>(s.dy);
      p.sliceSpacing = static_cast<float>(s.dz);
    });
    for (int y = 0; y < s.ny; ++y)
      for (int x = 0; x < s.nx; ++x)
        im->pixels[static_cast<size_t>(x + y * s.nx)] = s.value(x, y, z);
    im->windowMin = 0;
    im->windowMax = 1000;
    return im;
  });
  float **A = MathUtils::GetMatrix(1, 4, 1, 4);
  const auto a = s.Affine();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      A[r + 1][c + 1] = static_cast<float>(a[r * 4 + c]);
  d.imageSeries.addAffineMatrix(A);
  MathUtils::FreeMatrix(A, 1, 4, 1, 4);
  d.imageSeries.updateImageGeometry();
}

// Adds a new series as the domain's next overlay; the domain owns it from then on.
inline void AddOverlaySeries(WinDomain &d, const SeriesSpec &s) {
  auto *source = new WinDomain();
  MakeSeries(*source, s);
  d.addWinDomainAsOverlay(source, false);
}

// Settings the tests start from; each test changes what it needs.
inline void DefaultMPRSettings() {
#ifdef VELM_PALETTE_DIR
  TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
#endif
  GeneralSettings *g = GeneralSettings::GetInstance();
  g->MPRSnapDist = 5;
  g->MPRLineIncr = 1;
  g->MPRIntrplState = 0;
  g->MPRCrdLblsState = 1;
  g->MPRSmplIntrmIntrpl = true;
  g->MPRInvSliceOrder = false;
  g->MPRWarnTransf = true;
  g->MPRWarnSclRst = true;
  g->MPRTransfToVol = true;
  g->MPROriLbls = true;
  g->MPRCrossHairs = true;
  g->MPRColBar = true;
}

// Views exactly N screen pixels wide and high, side by side in equal panels.
inline void SquareViews(MPRModel &m) {
  for (int v = 1; v <= 3; ++v) {
    MPRModel::ViewGeom g;
    g.W = g.H = g.panelW = g.panelH = m.fPlnDim;
    m.SetViewGeometry(v, g);
  }
  m.PlaceLinesCentred();
}

// Serves the scan's hand-overs until it has ended.
inline void RunScan(MPRModel &m) {
  m.StartScan();
  while (m.ScanRunning())
    plat::CheckSynchronize(20);
  plat::CheckSynchronize(0);
}
