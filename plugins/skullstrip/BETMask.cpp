// The fitted surface as a brain mask, the input cut by it, and the texture
// map handed on with the mesh.

#include "platform/rtl/Exception.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "plugins/skullstrip/TBETVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Three 16-bit fields keep a stack entry small, so the indices CreateMask stores here must fit in
// 16 bits.
struct Voxel {
  int16_t x, y, z;
};

} // namespace

TBETVolume *TBETMesh::GetMask() {
  if (!fMask)
    CreateMask();
  return fMask.get();
}

// Yields 0 on and inside the surface and 1 outside. The volume starts at 1, MaskMesh draws the
// surface as zeros, and a fill from the centroid clears what that shell encloses. Without an input
// there is no mask, and GetMask then returns null.
void TBETMesh::CreateMask() {
  if (!fInput)
    return;
  fMask = std::make_unique<TBETVolume>(*fInput, static_cast<short>(1));
  // The zero shell has to stand before the fill starts, because it is the only thing besides the
  // volume's border that stops it.
  MaskMesh();
  // Without points the centroid below would be 0 / 0; the mask then stays as it was filled.
  if (fPoints.empty())
    return;
  double sx = 0, sy = 0, sz = 0;
  for (const TBETVector *p : fPoints)
    sx += p->x, sy += p->y, sz += p->z;
  const double n = static_cast<double>(fPoints.size());
  // The cast truncates: a mean of 181.4 with voxel size 2 gives 90.7 and thus index 90.
  const int x0 = static_cast<int>(sx / n / fDims[0]), y0 = static_cast<int>(sy / n / fDims[1]),
            z0 = static_cast<int>(sz / n / fDims[2]);
  // A voxel is cleared when it is pushed, so it enters the stack once and
  // the stack never holds more than the volume's voxels; the voxels reached
  // are those of a fill that clears on popping.
  short **m = fMask->GetPixelPtr();
  const size_t row = static_cast<size_t>(fMask->GetPaddedNX());
  auto at = [&](int x, int y, int z) -> short & { return m[z][x + static_cast<size_t>(y) * row]; };
  if (!Inside(x0, y0, z0))
    return;
  std::vector<Voxel> stack;
  stack.reserve(4096);
  stack.push_back({static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(z0)});
  at(x0, y0, z0) = 0;
  // Only face neighbours are visited, so the fill cannot slip diagonally between two surface
  // voxels that touch at an edge.
  const int off[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  while (!stack.empty()) {
    const Voxel v = stack.back();
    stack.pop_back();
    for (const auto &o : off) {
      const int x = v.x + o[0], y = v.y + o[1], z = v.z + o[2];
      if (Inside(x, y, z) && at(x, y, z) == 1) {
        at(x, y, z) = 0;
        stack.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)});
      }
    }
  }
}

void TBETMesh::MaskMesh() {
  if (!fMask)
    return;
  // Half the smallest voxel size is the sampling step for edges and rays. At zero, i * e would
  // never pass lenPQ and the loop would not end, hence the early return.
  const double e = 0.5 * std::min({fDims[0], fDims[1], fDims[2]});
  if (!(e > 0.0))
    return;
  const double dx = fDims[0], dy = fDims[1], dz = fDims[2];
  auto setZero = [&](double x, double y, double z) {
    // Rounds to the nearest voxel. floor matters below zero: -0.7 becomes floor(-0.2) = -1, which
    // Inside rejects, where a plain cast would give 0.
    const int ix = static_cast<int>(std::floor(x / dx + 0.5)),
              iy = static_cast<int>(std::floor(y / dy + 0.5)),
              iz = static_cast<int>(std::floor(z / dz + 0.5));
    if (Inside(ix, iy, iz))
      fMask->SetValue(ix, iy, iz, 0);
  };
  // Each triangle is drawn as a fan: points step along the edge from Q to P, and from R a ray runs
  // to each of them. With e = 0.5, an edge of length 1.2 is sampled at 0, 0.5 and 1.0.
  for (const TBETTriangle *t : fTriangles) {
    const TVector3D<double> &P = *t->GetVertex(0), &Q = *t->GetVertex(1), &R = *t->GetVertex(2);
    double ex = P.x - Q.x, ey = P.y - Q.y, ez = P.z - Q.z;
    const double lenPQ = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (lenPQ > 0.0)
      ex /= lenPQ, ey /= lenPQ, ez /= lenPQ;
    for (long i = 0;; ++i) {
      const double a = static_cast<double>(i) * e;
      if (a > lenPQ)
        break;
      const double ax = Q.x + a * ex, ay = Q.y + a * ey, az = Q.z + a * ez;
      double fx = ax - R.x, fy = ay - R.y, fz = az - R.z;
      const double lenAR = std::sqrt(fx * fx + fy * fy + fz * fz);
      if (lenAR > 0.0)
        fx /= lenAR, fy /= lenAR, fz /= lenAR;
      for (long j = 0;; ++j) {
        const double b = static_cast<double>(j) * e;
        if (b > lenAR)
          break;
        setZero(R.x + b * fx, R.y + b * fy, R.z + b * fz);
      }
    }
  }
}

void TBETMesh::ApplyMask() {
  if (!fMask)
    throw plat::Exception("ApplyMask:\tMask missing");
  if (!fOutput)
    throw plat::Exception("ApplyMask:\tOutput volume missing");
  short **m = fMask->GetPixelPtr(), **o = fOutput->GetPixelPtr();
  const size_t row = static_cast<size_t>(fOutput->GetPaddedNX());
  const size_t mrow = static_cast<size_t>(fMask->GetPaddedNX());
  for (int z = 0; z < fOutput->GetNZ(); ++z)
    for (int y = 0; y < fOutput->GetNY(); ++y)
      for (int x = 0; x < fOutput->GetNX(); ++x) {
        short &v = o[z][x + y * row];
        // Mask 0 multiplies by 1 and keeps the voxel, mask 1 multiplies by 0.
        v = static_cast<short>((1 - m[z][x + y * mrow]) * v);
      }
}

// The output is built once and then returned as it is, even if the mask changes later. It is a
// plain pointer that Copy shares between meshes and Clear leaves alone.
TBETVolume *TBETMesh::GetOutputVolume() {
  if (!fMask)
    CreateMask();
  if (!fOutput && fInput) {
    fOutput = new TBETVolume(*fInput, true);
    ApplyMask();
  }
  return fOutput;
}

// Refines the mesh on each call, even without an input, so calling it twice splits every triangle
// twice.
void TBETMesh::CreateTextureMap() {
  Retessellate();
  if (!fInput)
    return;
  fTextureMap = std::make_unique<TTextureMap>(fInput->GetCaption(), fInput->GetNX(), fInput->GetNY(),
                                              fInput->GetNZ(), static_cast<float>(fInput->GetDimX()),
                                              static_cast<float>(fInput->GetDimY()),
                                              static_cast<float>(fInput->GetDimZ()));
  TBETVolume *out = GetOutputVolume();
  const short m = out->GetMax(true);
  // Without a positive maximum there is no scale: every value stays 0.
  if (m == 0)
    return;
  // The scale comes from the cut output but the values from the uncut input, so tissue outside the
  // brain can exceed 255: with m = 1000, a voxel of 1500 is passed on as 382.5.
  const float scale = 255.0f / static_cast<float>(m);
  for (int z = 0; z < fInput->GetNZ(); ++z)
    for (int y = 0; y < fInput->GetNY(); ++y)
      for (int x = 0; x < fInput->GetNX(); ++x) {
        const short v = fInput->GetValue(x, y, z);
        if (v >= 0)
          fTextureMap->SetCoord(x, y, z, scale * static_cast<float>(v));
      }
}

void TBETMesh::CheckMaskNeighbours(int x0, int y0, int z0) {
  TBETVolume *mask = GetMask();
  if (!mask || !Inside(x0, y0, z0))
    return;
  // The recursive visit's frames: the five neighbours in order, then the
  // run of voxels above.
  struct Frame {
    int x, y, z, state, next;
  };
  auto holdsOne = [&](int x, int y, int z) { return Inside(x, y, z) && mask->GetValue(x, y, z) == 1; };
  std::vector<Frame> stack;
  auto enter = [&](int x, int y, int z) {
    mask->SetValue(x, y, z, 0);
    stack.push_back({x, y, z, 0, z + 1});
  };
  enter(x0, y0, z0);
  const int off[5][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
  while (!stack.empty()) {
    // enter may reallocate the stack and leave f dangling. That is why state and next advance, and
    // the coordinates are copied, before it is called.
    Frame &f = stack.back();
    if (f.state < 5) {
      const int x = f.x + off[f.state][0], y = f.y + off[f.state][1], z = f.z + off[f.state][2];
      ++f.state;
      if (holdsOne(x, y, z))
        enter(x, y, z);
      continue;
    }
    // The run climbs while the voxel at next still holds 1. From z = 4 it enters 5, whose own
    // frame clears 6 first; back here next is 6, finds 0, and the frame is popped.
    if (holdsOne(f.x, f.y, f.next)) {
      const int x = f.x, y = f.y, z = f.next++;
      enter(x, y, z);
      continue;
    }
    stack.pop_back();
  }
}
