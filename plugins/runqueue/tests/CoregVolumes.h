#pragma once
// Volumes for the co-registration and resampling runs: 16-bit NIfTI-1
// images of an object sampled on a grid, optionally moved by a rigid motion
// about the grid's centre, and a smooth head-sized object to register.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace coreg_volumes {

// p' = R p + t about the grid's centre, R = Rz Ry Rx; mm and degrees.
struct Motion {
  double tx = 0, ty = 0, tz = 0;
  double rx = 0, ry = 0, rz = 0;
};

struct Grid {
  int nx, ny, nz;
  double dx, dy, dz;
  // The first voxel's position.
  double x0, y0, z0;
};

// Writes the volume whose voxel at position q (relative to the grid's
// centre) holds object(M^-1 q), rounded to 16 bits.
inline void WriteNifti(const std::string &path, const Grid &g,
                       const std::function<double(double, double, double)> &object, const Motion &m = {}) {
  std::vector<char> h(352, 0);
  auto put = [&](int at, auto value) { std::memcpy(h.data() + at, &value, sizeof value); };
  put(0, int32_t(348));
  const int16_t dim[8] = {3, int16_t(g.nx), int16_t(g.ny), int16_t(g.nz), 1, 1, 1, 1};
  std::memcpy(h.data() + 40, dim, sizeof dim);
  put(70, int16_t(4)); // 16-bit signed
  put(72, int16_t(16));
  const float pixdim[8] = {1, float(g.dx), float(g.dy), float(g.dz), 1, 0, 0, 0};
  std::memcpy(h.data() + 76, pixdim, sizeof pixdim);
  put(108, 352.0f);
  put(112, 1.0f);
  put(252, int16_t(1)); // qform: no rotation, the offsets below
  put(268, float(g.x0));
  put(272, float(g.y0));
  put(276, float(g.z0));
  std::memcpy(h.data() + 344, "n+1", 4);

  const double k = 3.141592653589793 / 180;
  const double cx = std::cos(m.rx * k), sx = std::sin(m.rx * k), cy = std::cos(m.ry * k),
               sy = std::sin(m.ry * k), cz = std::cos(m.rz * k), sz = std::sin(m.rz * k);
  // R = Rz Ry Rx; its inverse is its transpose.
  const double R[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                          {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                          {-sy, cy * sx, cy * cx}};
  std::vector<int16_t> voxels;
  voxels.reserve(size_t(g.nx) * g.ny * g.nz);
  for (int z = 0; z < g.nz; ++z)
    for (int y = 0; y < g.ny; ++y)
      for (int x = 0; x < g.nx; ++x) {
        const double q[3] = {(x - 0.5 * (g.nx - 1)) * g.dx - m.tx, (y - 0.5 * (g.ny - 1)) * g.dy - m.ty,
                             (z - 0.5 * (g.nz - 1)) * g.dz - m.tz};
        double p[3];
        for (int i = 0; i < 3; ++i)
          p[i] = R[0][i] * q[0] + R[1][i] * q[1] + R[2][i] * q[2];
        voxels.push_back(int16_t(std::lround(object(p[0], p[1], p[2]))));
      }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(h.data(), std::streamsize(h.size()));
  out.write(reinterpret_cast<const char *>(voxels.data()), std::streamsize(voxels.size() * 2));
}

// A head-sized object of smooth blobs well inside 192 x 192 x 160 mm.
inline double Head(double x, double y, double z) {
  struct Blob {
    double x, y, z, s, sz, a;
  };
  static const Blob blobs[] = {{0, 0, 0, 45, 35, 150},     {-30, 15, 10, 12, 10, 500},
                               {28, -20, -15, 10, 9, 400}, {12, 32, 20, 9, 8, 450},
                               {-24, -30, 5, 14, 10, 350}, {40, 18, -8, 8, 7, 300},
                               {-6, -12, -25, 10, 8, 250}, {5, 45, -5, 7, 6, 380}};
  double v = 0;
  for (const Blob &b : blobs) {
    const double r2 =
        ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.s * b.s) + (z - b.z) * (z - b.z) / (b.sz * b.sz);
    v += b.a * std::exp(-0.5 * r2);
  }
  return v;
}

} // namespace coreg_volumes
