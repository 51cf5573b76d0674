// Placing the initial sphere and deforming the mesh onto the brain surface.

#include "platform/rtl/Exception.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "plugins/skullstrip/TBETVolume.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Places a spherical mesh at the volume's centre of gravity and moves its vertices, step by step,
// towards the brain surface. Init copies the volume's sizes, thresholds and radius into the mesh,
// so it has to run before Step. Step works out a smoothing move and an intensity move per vertex,
// stores the new positions as pending, and applies them together at its end. GetIntersections then
// measures how far a mesh has folded onto itself compared with another one of the same points,
// such as its starting shape.
void TBETMesh::Init() {
  TBETVolume &v = *fInput;
  const short t = v.GetT();
  if (!v.HasCenterOfGravity())
    throw plat::Exception("No voxel above the brain/non-brain threshold; the brain cannot be placed.");
  CreateFromIcosahedron(5);
  fCentre = std::make_unique<TVector3D<double>>(v.GetCenterOfGravity());
  fDims[0] = static_cast<float>(v.GetDimX());
  fDims[1] = static_cast<float>(v.GetDimY());
  fDims[2] = static_cast<float>(v.GetDimZ());
  fMax = v.GetMax(true);
  fMin = v.GetMin(true);
  fNX = v.GetNX();
  fNY = v.GetNY();
  fNZ = v.GetNZ();
  fRadius = v.GetRadius();
  fTLow = v.GetLowCumulativeThr();
  fTUp = v.GetUpCumulativeThr();
  fT = t;
  fTM = v.GetTM();
  Translate(*fCentre);
  Rescale(0.5 * fRadius, *fCentre);
}

// Averages over the vertices each one's mean distance to its neighbours and keeps the result in
// fL, the length scale of Step. An empty mesh gives 0.
double TBETMesh::FindMediumDistanceOfNeighbours() {
  double sum = 0;
  for (const TBETVector *p : fPoints)
    sum += p->GetMediumDistanceOfNeighbours();
  fL = fPoints.empty() ? 0.0 : sum / static_cast<double>(fPoints.size());
  return fL;
}

void TBETMesh::Step(int iteration, double smoothing) {
  using A = TSegmentationAttrib;
  // The exponent raises thresholds between 0 and 1: 0.5 becomes about 0.83.
  fBt = std::pow(A::fgFractionalThreshold.load(), 0.275);
  const double rmin = A::fgRMin, rmax = A::fgRMax;
  // fE is the middle of the two curvatures 1/rmin and 1/rmax, and fF sets how sharply smoothing
  // sets in between them. Radii 4 and 10 give fE = 0.175 and fF = 40. rmin must be the smaller
  // one.
  fE = (1.0 / rmin + 1.0 / rmax) * 0.5;
  fF = 6.0 / (1.0 / rmin - 1.0 / rmax);
  // Iteration 0 passes this test, so fL is set before its first use; in between, steps work with
  // the last value.
  if (iteration == 50 || iteration % 100 == 0)
    FindMediumDistanceOfNeighbours();
  const double gradient = A::fgGradientThreshold, normalFraction = A::fgNormalUpdateFraction;
  const int d1 = std::max(1, A::fgD1.load());
  // The brightest value is sought over a shorter depth than the darkest. D1 = 20 and D2 = 10 give
  // samples 1 to 9; the result never falls below 1.
  const int lastMax = std::max(1, std::min(A::fgD2.load() - 1, d1 - 1));
  const double l = fL, l2 = fL * fL;
  const double tLow = fTLow, tm = fTM, t = fT;
  const double cz = fCentre ? fCentre->z : 0.0;
  const double dx = fDims[0], dy = fDims[1], dz = fDims[2];
  // Without a volume there are no slices, and the mesh moves by smoothing alone.
  short **slices = fInput ? fInput->GetPixelPtr() : nullptr;
  const size_t rowLength = fInput ? static_cast<size_t>(fInput->GetPaddedNX()) : 0;

  // Flat copies of the positions and of every triangle's normal,
  // (R - P) x (Q - P): the sums below add the same terms in the same order as
  // the vertex operations do, from memory that stays in cache.
  const Topology &topo = CurrentTopology();
  // These arrays are scratch space, rewritten in each step, which is why constness is cast away.
  // The index arrays of the topology are only read.
  double *pos = const_cast<double *>(topo.position.data());
  double *tn = const_cast<double *>(topo.normal.data());
  const size_t n = fPoints.size();
  for (size_t i = 0; i < n; ++i) {
    pos[3 * i] = fPoints[i]->x;
    pos[3 * i + 1] = fPoints[i]->y;
    pos[3 * i + 2] = fPoints[i]->z;
  }
  for (size_t k = 0; k < fTriangles.size(); ++k) {
    const double *P = pos + 3 * topo.corners[3 * k], *Q = pos + 3 * topo.corners[3 * k + 1],
                 *R = pos + 3 * topo.corners[3 * k + 2];
    const double ax = R[0] - P[0], ay = R[1] - P[1], az = R[2] - P[2];
    const double bx = Q[0] - P[0], by = Q[1] - P[1], bz = Q[2] - P[2];
    // Left at its full length, twice the triangle's area, so larger triangles weigh more in a
    // vertex normal.
    tn[3 * k] = ay * bz - az * by;
    tn[3 * k + 1] = az * bx - ax * bz;
    tn[3 * k + 2] = ax * by - ay * bx;
  }

  // First the normal and the smoothing move of every vertex, then the
  // intensity term, whose voxels are fetched a few vertices ahead: the
  // samples are what a step waits for.
  double *vn = const_cast<double *>(topo.vertexNormal.data());
  double *move = const_cast<double *>(topo.move.data());
  for (size_t i = 0; i < n; ++i) {
    const double px = pos[3 * i], py = pos[3 * i + 1], pz = pos[3 * i + 2];
    double nx = 0, ny = 0, nz = 0;
    for (int k = topo.triangleStart[i]; k < topo.triangleStart[i + 1]; ++k) {
      const double *m = tn + 3 * topo.trianglesOf[k];
      nx += m[0];
      ny += m[1];
      nz += m[2];
    }
    const double nlen = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A vanishing sum has no direction; a zero normal then cancels the normal and intensity moves
    // instead of dividing by zero.
    if (nlen != 0.0)
      nx /= nlen, ny /= nlen, nz /= nlen;
    else
      nx = ny = nz = 0.0;
    // s: mean of the neighbours minus the vertex.
    double mx = 0, my = 0, mz = 0;
    const int first = topo.neighbourStart[i], last = topo.neighbourStart[i + 1];
    for (int k = first; k < last; ++k) {
      const double *q = pos + 3 * topo.neighbours[k];
      mx += q[0], my += q[1], mz += q[2];
    }
    if (last > first) {
      const double k = static_cast<double>(last - first);
      mx /= k, my /= k, mz /= k;
    }
    const double sx = mx - px, sy = my - py, sz = mz - pz;
    const double sdn = sx * nx + sy * ny + sz * nz;
    // Splits s into a part along the normal, which changes the shape, and a tangential rest, which
    // only evens out the spacing.
    const double snx = sdn * nx, sny = sdn * ny, snz = sdn * nz;
    const double stx = sx - snx, sty = sy - sny, stz = sz - snz;
    // (1 + tanh(x)) / 2 written as 1 / (1 + exp(-2x)): the same value, at a
    // fraction of tanh's cost.
    const double invR = 2.0 * std::fabs(sdn) / l2;
    double f2 = 1.0 / (1.0 + std::exp(-2.0 * fF * (invR - fE)));
    // The normal points outward, so a positive sdn means the vertex sits in a dent. Only there
    // does smoothing scale the weight, capped at 1 so the vertex cannot overshoot its neighbours'
    // mean.
    if (smoothing > 0.0 && sdn > 0.0)
      f2 = std::min(f2 * smoothing, 1.0);
    vn[3 * i] = nx, vn[3 * i + 1] = ny, vn[3 * i + 2] = nz;
    move[3 * i] = 0.5 * stx + f2 * snx;
    move[3 * i + 1] = 0.5 * sty + f2 * sny;
    move[3 * i + 2] = 0.5 * stz + f2 * snz;
  }

  auto voxel = [&](int ix, int iy, int iz) -> const short * {
    const short *sl = slices[iz];
    return sl ? sl + ix + static_cast<size_t>(iy) * rowLength : nullptr;
  };
  // Walks the same sample positions as the intensity loop below; if the two drift apart, results
  // stay the same but the fetches are wasted.
  auto prefetch = [&](size_t j) {
    const double *p = pos + 3 * j, *m = vn + 3 * j;
    const double ux = m[0] / dx, uy = m[1] / dy, uz = m[2] / dz;
    double cx = p[0] / dx + 0.5 - ux, cy = p[1] / dy + 0.5 - uy, czv = p[2] / dz + 0.5 - uz;
    for (int k = 1; k <= d1; ++k, cx -= ux, cy -= uy, czv -= uz) {
      const int ix = static_cast<int>(cx), iy = static_cast<int>(cy), iz = static_cast<int>(czv);
      if (Inside(ix, iy, iz))
        if (const short *v = voxel(ix, iy, iz))
          __builtin_prefetch(v);
    }
  };
  constexpr size_t kAhead = 8;
  // Covers the first eight vertices; from then on, pass i fetches for vertex i + 8.
  if (slices)
    for (size_t j = 0; j < std::min(n, kAhead); ++j)
      prefetch(j);
  for (size_t i = 0; i < n; ++i) {
    const double px = pos[3 * i], py = pos[3 * i + 1], pz = pos[3 * i + 2];
    const double nx = vn[3 * i], ny = vn[3 * i + 1], nz = vn[3 * i + 2];
    double bt = fBt;
    // Tilts the threshold along z. With fBt = 0.8, gradient 0.1 and a vertex 40 above the centre
    // at radius 80, bt is 0.85.
    if (gradient != 0.0)
      bt = std::clamp(fBt + gradient * (pz - cz) / fRadius, 0.0, 1.0);

    // Samples 1 mm apart along the inward normal, in voxel coordinates.
    double f3 = 0.0;
    if (slices) {
      if (i + kAhead < n)
        prefetch(i + kAhead);
      const double ux = nx / dx, uy = ny / dy, uz = nz / dz;
      // Adding 0.5 makes the later truncation round to the nearest voxel; subtracting the normal
      // puts the first sample one step inside the surface.
      double cx = px / dx + 0.5 - ux, cy = py / dy + 0.5 - uy, czv = pz / dz + 0.5 - uz;
      double lo = 0, hi = 0;
      bool inside = true;
      for (int k = 1; k <= d1; ++k) {
        const int ix = static_cast<int>(cx), iy = static_cast<int>(cy), iz = static_cast<int>(czv);
        double v = 0.0;
        if (Inside(ix, iy, iz)) {
          const short *at = voxel(ix, iy, iz);
          // A line whose first or last sample lies outside gets no intensity move. Samples outside
          // in between count as 0 and so lower lo.
          v = at ? *at : 0;
        } else if (k == 1 || k == d1) {
          inside = false;
          break;
        }
        if (k == 1)
          lo = hi = v;
        else {
          lo = std::min(lo, v);
          if (k <= lastMax)
            hi = std::max(hi, v);
        }
        cx -= ux, cy -= uy, czv -= uz;
      }
      if (inside) {
        const double iMin = std::max(tLow, std::min(tm, lo));
        const double iMax = std::min(tm, std::max(t, hi));
        // With tLow = 100, iMax = 900 and bt = 0.5, tl is 500. A darkest value of 700 gives f3 =
        // 0.5 and pushes outward; 300 gives -0.5 and pulls inward.
        const double tl = (iMax - tLow) * bt + tLow;
        f3 = 2.0 * (iMin - tl);
        if (iMax - tLow > 0.0)
          f3 /= iMax - tLow;
      }
    }
    const double g = normalFraction * l * f3;
    const double *m = move + 3 * i;
    fPoints[i]->SetUpdate(TVector3D<double>(px + m[0] + g * nx, py + m[1] + g * ny, pz + m[2] + g * nz));
  }
  // Applies the pending positions only now that each vertex has one.
  Update();
}

double TBETMesh::GetIntersections(const TBETMesh &other) const {
  // Points are paired by index, so both meshes need the same number in the same order.
  if (fPoints.size() != other.fPoints.size()) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Differing mesh disallows evaluation of intersections:\t%d points vs %d points",
                  GetNPoints(), other.GetNPoints());
    throw plat::Exception(text);
  }
  auto meanDistance = [](const std::vector<TBETVector *> &pts) {
    double s = 0;
    for (const TBETVector *p : pts)
      s += p->GetMediumDistanceOfNeighbours();
    return pts.empty() ? 0.0 : s / static_cast<double>(pts.size());
  };
  const double lThis = meanDistance(fPoints), lOther = meanDistance(other.fPoints);
  auto distance = [](const TBETVector *a, const TBETVector *b) {
    const double x = a->x - b->x, y = a->y - b->y, z = a->z - b->z;
    return std::sqrt(x * x + y * y + z * z);
  };
  double sum = 0;
  const size_t n = fPoints.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      if (i == j || fPoints[i]->IsNeighbourOf(*fPoints[j]))
        continue;
      const double d = distance(fPoints[i], fPoints[j]);
      // Only pairs that are not neighbours yet lie closer than the mean spacing count as a
      // possible fold.
      if (d >= lThis)
        continue;
      // Compares distances relative to each mesh's own spacing, so overall growth cancels out:
      // 0.25 here against 0.75 there adds 0.25. Both (i, j) and (j, i) are visited.
      const double e = d / lThis - distance(other.fPoints[i], other.fPoints[j]) / lOther;
      sum += e * e;
    }
  return sum;
}
