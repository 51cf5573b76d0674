// Histograms over the octree points and the normalised mutual information of
// two registration volumes, with the cost function over six rigid-body
// parameters built on them.

#include "plugins/aligner/TCoregUtils.h"

#include "parameters/TCoregAttrib.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregImageVolume.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <array>
#include <atomic>
#include <cmath>

namespace {

// Scores how well two volumes match, as a cost over six rigid-body parameters. SetVolumes must
// store both pointers first; MIFunc then moves a local volume built from the second one, and
// MutualInformationMetric compares it with the first. That comparison fills one joint and two
// single histograms from the octree points, turns the counts into fractions, smooths them if the
// attributes ask for it, and divides the entropies.
std::atomic<TCoregImageVolume *> gReference{nullptr}, gMoving{nullptr};

struct Range {
  double lo, hi;
};

Range RobustRange(TCoregImageVolume &v) { return {v.GetMinD(false, 0.01), v.GetMaxD(false, 0.01)}; }

// The bin of v, or -1 outside 0..nb-1. A volume without spread (hi = lo)
// has no bins: every value would divide by zero.
int Bin(double v, const Range &r, int nb) {
  if (!(r.hi > r.lo))
    return -1;
  // The range is tested on the double before the cast, so NaN also gives -1. With lo = 0, hi = 100
  // and nb = 50, the value 37 falls in bin 18; hi itself gives 50 and is left out.
  const double b = std::floor(nb * (v - r.lo) / (r.hi - r.lo));
  return b >= 0.0 && b < nb ? static_cast<int>(b) : -1;
}

double ValueAt(TCoregImageVolume &v, const std::array<int, 3> &p) {
  return v.GetFastDValue(p[0] + v.GetPaddedNX() * p[1], p[2]);
}

bool Inside(const TCoregImageVolume &v, const std::array<int, 3> &p) {
  return v.IsWithinBounds(p[0], p[1], p[2]);
}

void Smooth(TVectorD &h, int nx, int ny, double wx, double wy) {
  TGaussianSmoothDomain smoother(ny > 1 ? TGaussianSmoothDomain::dim2D : TGaussianSmoothDomain::dim1D);
  smoother.SetDimensions(nx, ny, 1);
  smoother.SetWidths(wx, wy, 1.0);
  smoother.SetResolutions(1.0, 1.0, 1.0);
  smoother.Process(h.GetMatrixArray());
}

// Sums h ln h, which is minus the entropy; the sign cancels in the ratio taken by
// MutualInformationMetric. Empty bins are skipped because log(0) would turn the sum into NaN.
double Entropy(const TVectorD &h) {
  double s = 0.0;
  for (int i = 0; i < h.GetNrows(); ++i)
    if (h[i] != 0.0)
      s += h[i] * std::log(h[i]);
  return s;
}

} // namespace

void TCoregUtils::Histogram(TCoregImageVolume &a, TVectorD &h) {
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  const int nb = attrib.fHistogramBins;
  h.ResizeTo(nb);
  h.Zero();
  const Range r = RobustRange(a);
  long long count = 0;
  for (const auto &p : TCoregImageVolume::GetOctTree()) {
    if (!Inside(a, p))
      continue;
    const int bin = Bin(ValueAt(a, p), r, nb);
    if (bin >= 0) {
      h[bin] += 1.0;
      ++count;
    }
  }
  if (count > 0)
    h *= 1.0 / static_cast<double>(count);
  if (attrib.fSmoothHistogram)
    Smooth(h, nb, 1, 2.0, 1.0);
}

void TCoregUtils::JointHistogram(TCoregImageVolume &a, TCoregImageVolume &b, TVectorD &h) {
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  const int nb = attrib.fHistogramBins;
  h.ResizeTo(nb * nb);
  h.Zero();
  const Range ra = RobustRange(a), rb = RobustRange(b);
  long long count = 0;
  for (const auto &p : TCoregImageVolume::GetOctTree()) {
    if (!Inside(a, p) || !Inside(b, p))
      continue;
    const int ia = Bin(ValueAt(a, p), ra, nb), ib = Bin(ValueAt(b, p), rb, nb);
    if (ia >= 0 && ib >= 0) {
      // The bin of a runs fastest: with nb = 50, ia = 3 and ib = 2 land at 103.
      h[ia + nb * ib] += 1.0;
      ++count;
    }
  }
  if (count > 0)
    h *= 1.0 / static_cast<double>(count);
  if (attrib.fSmoothHistogram)
    Smooth(h, nb, nb, 2.0, 2.0);
}

void TCoregUtils::MutualInformationMetric(TCoregImageVolume &a, TCoregImageVolume &b, double &nmi) {
  nmi = 0.0;
  TVectorD joint, ha, hb;
  JointHistogram(a, b, joint);
  Histogram(a, ha);
  Histogram(b, hb);
  const double sa = Entropy(ha), sb = Entropy(hb), sj = Entropy(joint);
  // A joint histogram that is empty, or has everything in one bin, sums to 0, and nmi stays 0.
  // Otherwise, without smoothing, a volume compared with itself gives 2.
  if (std::fabs(sj) >= 1e-16)
    nmi = (sa + sb) / sj;
}

void TCoregUtils::SetVolumes(TCoregImageVolume *reference, TCoregImageVolume *moving) {
  gReference = reference;
  gMoving = moving;
}

double TCoregUtils::MIFunc(TVectorD &p) {
  TCoregImageVolume *reference = gReference.load(), *moving = gMoving.load();
  if (!reference || !moving)
    throw plat::Exception("TCoregUtils::MIFunc() : No volumes to compare.");
  TCoregTransformation t;
  t.transX = p[0];
  t.transY = p[1];
  t.transZ = p[2];
  t.rotX = p[3];
  t.rotY = p[4];
  t.rotZ = p[5];
  moving->GetMinD(false, 0.01);
  TCoregImageVolume copy(*moving, true);
  // Transform resamples its target in place, so the move is made on the local volume, not on the
  // stored one.
  Transform(*reference, copy, t);
  double nmi = 0.0;
  MutualInformationMetric(*reference, copy, nmi);
  // Negated, so that minimising this function maximises the mutual information.
  return -nmi;
}
