// Gauss-Newton registration steps: the weighted least-squares engine on
// intensity differences and the local-correlation engine on 3x3
// neighbourhoods with its multi-resolution loop.

#include "plugins/aligner/TCoregUtils.h"

#include "matrixkit/TDecompChol.h"
#include "matrixkit/TMatrixDSym.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/TImageVolume.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregImageVolume.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/detail/CoregState.h"
#include "plugins/aligner/detail/LocalCorrelation.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

using aligner::detail::CoregLock;

namespace {

const char *const kCholeskyFailed =
    "TCoregUtils::InitStep : Cholesky decomposition failed. Matrix is not positive definite.";
const char *const kSolveFailed =
    "TCoregUtils::Step : Updating the rotation and translation parameters failed.";

// The factorisation of the last InitStep, kept for the Step calls; under the lock.
std::unique_ptr<TDecompChol> &KeptDecomposition() {
  // Being a function-local static, the factorisation is one per process: an InitStep from another
  // registration replaces it, and the lock covers single calls, not the span from InitStep to
  // Step.
  static std::unique_ptr<TDecompChol> kept;
  return kept;
}

void CheckBounds(const TImageVolume &v, const char *operation) {
  int nx, ny, nz;
  v.GetPaddedNs(nx, ny, nz);
  if (!v.IsWithinBounds(0, 0, 0) && !v.IsWithinBounds(nx - 1, ny - 1, nz - 1))
    throw plat::Exception(std::string("TCoregUtils::") + operation + " : Indexes are out of bounds.");
}

// Equal padded sizes let one flat index i and slice z address the same grid position in both
// volumes, which the voxel loops below rely on.
bool SameGrid(const TImageVolume &a, const TImageVolume &b) {
  return a.GetPaddedNX() == b.GetPaddedNX() && a.GetPaddedNY() == b.GetPaddedNY() &&
         a.GetPaddedNZ() == b.GetPaddedNZ();
}

// Sum over the padded grid of f(i, z) for the voxels of every slice.
template <class F> double SumOver(const TImageVolume &v, F f) {
  // The index i runs through a whole padded slice, so padding voxels enter the sums as well.
  const int n = v.GetPaddedNX() * v.GetPaddedNY(), nz = v.GetPaddedNZ();
  double sum = 0.0;
  for (int z = 0; z < nz; ++z)
    for (int i = 0; i < n; ++i)
      sum += f(i, z);
  return sum;
}

} // namespace

namespace aligner::detail {

// Adds one 3x3 neighbourhood to the normal equations H p = g. The residual is the part of y that x
// cannot explain by a factor, y - (U/S) x, scaled by 1/sqrt(P Q). Its squares sum to (1 - U²/(S
// Q)) / P, so over P rows the fit minimises the mean of one minus the squared correlation. J is
// scratch space for the caller to reuse; n may be at most 9 because of the local arrays.
void AccumulateLocalCorrelation(const double *x, const double *y, const double *const *d, int n, int P,
                                TMatrixDSym &H, TVectorD &g, TVectorD &J) {
  double a[9], c[9];
  double S = 0.0, Q = 0.0, U = 0.0;
  for (int j = 0; j < n; ++j) {
    a[j] =
        TCoregUtils::GetLocalCorrelationInnerProduct(const_cast<double *>(y), const_cast<double *>(d[j]), 9);
    c[j] =
        TCoregUtils::GetLocalCorrelationInnerProduct(const_cast<double *>(x), const_cast<double *>(d[j]), 9);
  }
  for (int i = 0; i < 9; ++i) {
    S += x[i] * x[i];
    Q += y[i] * y[i];
    U += x[i] * y[i];
  }
  // A flat neighbourhood carries no correlation: its row adds nothing.
  const double R = std::fabs(Q) > 1e-16 ? 1.0 / std::sqrt(P * Q) : 0.0;
  // With x all zero, V is 0 and so is each J[j] below, so such a row leaves H and g unchanged
  // without a separate exit.
  const double V = std::fabs(S) > 1e-16 ? 1.0 / S : 0.0;
  if (R == 0.0)
    return;
  for (int i = 0; i < 9; ++i) {
    // Derivative of the residual when x changes along d[j], with R held constant: U changes by
    // a[j] and S by 2 c[j], which gives the three terms.
    for (int j = 0; j < n; ++j)
      J[j] = R * (2.0 * U * V * V * x[i] * c[j] - V * (U * d[j][i] + x[i] * a[j]));
    H.Rank1Update(J, 1.0);
    // A mere intensity factor leaves no residual: for y = 2x, U/S is 2 and e is 0. Subtracting e J
    // puts the negative gradient in g, so the solution is directly the increment.
    const double e = R * (y[i] - V * U * x[i]);
    for (int j = 0; j < n; ++j)
      g[j] -= e * J[j];
  }
}

} // namespace aligner::detail

// ---- Weighted least squares

void TCoregUtils::InitStep(const TImageVolume &w, std::vector<TImageVolume *> &d) {
  // Call this once per set of derivative volumes: it leaves them weighted, and a second call on
  // the same volumes would apply w twice.
  std::lock_guard<std::recursive_mutex> guard(CoregLock());
  const int n = static_cast<int>(d.size());
  CheckBounds(w, "InitStep()");
  for (const TImageVolume *v : d) {
    if (!v || !v->HasDoubleData() || !w.HasDoubleData())
      throw plat::Exception("TCoregUtils::InitStep() : Need access to double vector in TImageVolume.");
    if (!SameGrid(*v, w))
      throw plat::Exception("TCoregUtils::InitStep() : Indexes are out of bounds.");
  }
  TMatrixD H(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      const TImageVolume &di = *d[i], &dj = *d[j];
      // The matrix is symmetric, so the lower triangle is summed and mirrored. The derivatives
      // must still be unweighted here, or w would enter squared or cubed.
      H(i, j) = H(j, i) = SumOver(w, [&](int k, int z) {
        return di.GetFastDValue(k, z) * dj.GetFastDValue(k, z) * w.GetFastDValue(k, z);
      });
    }
  auto decomposition = std::make_unique<TDecompChol>(H, 0.0);
  // A failure is the caller's to report; the run goes on without this factorisation.
  if (n == 0 || !decomposition->Decompose()) {
    // Dropping the previous factorisation makes a later Step throw instead of solving with a
    // matrix from other derivatives.
    KeptDecomposition().reset();
    throw plat::Exception(kCholeskyFailed);
  }
  KeptDecomposition() = std::move(decomposition);
  // With w folded into the derivatives, Step gets its weighted right-hand side from a plain
  // product with the residual. This comes after the decomposition, so a failed one leaves the
  // volumes unweighted.
  for (TImageVolume *v : d)
    *v *= w;
}

// Needs a successful InitStep with the same volumes in the same order. It only reads them, so one
// InitStep can serve many residuals.
void TCoregUtils::Step(const TImageVolume &r, std::vector<TImageVolume *> &d, TCoregTransformation &t) {
  std::lock_guard<std::recursive_mutex> guard(CoregLock());
  CheckBounds(r, "Step()");
  const int n = static_cast<int>(d.size());
  std::unique_ptr<TDecompChol> &kept = KeptDecomposition();
  // The intensity term and six motions; and a factorisation of this size.
  if (!kept || n < 7 || kept->GetNrows() != n || !r.HasDoubleData())
    throw plat::Exception(kSolveFailed);
  TVectorD b(n, DBL_EPSILON, false);
  for (int k = 0; k < n; ++k) {
    const TImageVolume &dk = *d[k];
    if (!dk.HasDoubleData() || !SameGrid(dk, r))
      throw plat::Exception(kSolveFailed);
    b[k] = SumOver(r, [&](int i, int z) { return dk.GetFastDValue(i, z) * r.GetFastDValue(i, z); });
  }
  // Solve overwrites b, the right-hand side, with the solution.
  if (!kept->Solve(b))
    throw plat::Exception(kSolveFailed);
  // The order of d fixes the meaning: d[0] is the intensity term, solved for but not stored, d[1]
  // to d[3] the rotations and d[4] to d[6] the translations. Further entries influence the
  // solution but are dropped.
  t.rotX = b[1];
  t.rotY = b[2];
  t.rotZ = b[3];
  t.transX = b[4];
  t.transY = b[5];
  t.transZ = b[6];
}

void TCoregUtils::EstDerivative(TImageVolume &out, const TImageVolume &a, const TImageVolume &b,
                                const double &h) {
  std::lock_guard<std::recursive_mutex> guard(CoregLock());
  if (!out.HasDoubleData() || !a.HasDoubleData() || !b.HasDoubleData())
    throw plat::Exception("TCoregUtils::EstDerivative() : Need access to double vector in TImageVolume.");
  if (!SameGrid(out, a) || !SameGrid(out, b))
    throw plat::Exception("TCoregUtils::EstDerivative() : Indexes are out of bounds.");
  // The difference is multiplied by h, so callers pass the reciprocal of the distance between a
  // and b: values 10 and 14 with h = 0.5 give 2.
  const int n = out.GetPaddedNX() * out.GetPaddedNY(), nz = out.GetPaddedNZ();
  for (int z = 0; z < nz; ++z)
    for (int i = 0; i < n; ++i)
      out.GetFastDValue(i, z) = (b.GetFastDValue(i, z) - a.GetFastDValue(i, z)) * h;
}

void TCoregUtils::GetGSWeightVolume(TImageVolume &w) {
  std::lock_guard<std::recursive_mutex> guard(CoregLock());
  if (!w.HasDoubleData())
    throw plat::Exception(
        "TCoregUtils::GetGSWeightVolume() : Weight volume should have acces to fDataD in TImageVolume.");
  CheckBounds(w, "GetGSWeightVolume()");
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  double dx, dy, dz;
  w.GetDims(dx, dy, dz);
  // The range has to be read before smoothing, because the clips at the end use the limits of the
  // unsmoothed weights.
  const double lo = w.GetMin(true), hi = w.GetMax(true);
  int nx, ny, nz;
  w.GetPaddedNs(nx, ny, nz);
  TGaussianSmoothDomain smoother(attrib.GetDo3DSmooth() ? TGaussianSmoothDomain::dim3D
                                                        : TGaussianSmoothDomain::dim2D);
  smoother.SetDimensions(nx, ny, nz);
  // The configured widths count voxels and are multiplied by the voxel size: 2 voxels of 1.5
  // become 3.
  smoother.SetWidths(attrib.GetGaussFWHHRL() * dx, attrib.GetGaussFWHHAP() * dy,
                     attrib.GetGaussFWHHIS() * dz);
  smoother.SetResolutions(dx, dy, dz);
  const size_t n = static_cast<size_t>(nx) * ny;
  // The smoother works on one contiguous block, while the volume is accessed slice by slice, hence
  // the copy there and back.
  std::vector<double> copy(n * nz);
  for (int z = 0; z < nz; ++z)
    std::memcpy(copy.data() + n * z, &w.GetFastDValue(0, z), n * sizeof(double));
  smoother.Process(copy.data());
  for (int z = 0; z < nz; ++z)
    std::memcpy(&w.GetFastDValue(0, z), copy.data() + n * z, n * sizeof(double));
  w.ClipAbove(hi, hi);
  w.ClipBelow(lo, lo);
}

void TCoregUtils::CleanUp() {
  std::lock_guard<std::recursive_mutex> guard(CoregLock());
  // After this, Step throws until the next successful InitStep.
  KeptDecomposition().reset();
  aligner::detail::FreeScratch();
  SetVolumes(nullptr, nullptr);
}

// ---- Local correlation

double TCoregUtils::GetLocalCorrelationInnerProduct(double *a, double *b, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k)
    sum += a[k] * b[k];
  return sum;
}

// The index is that of RegistrationParameter. Translation along z and the rotations about x and y
// (2, 3, 4) are never optimised, so the motion stays in-plane. Higher levels are coarser.
bool TCoregUtils::OptimizeParam(int i, int level) {
  const TCoregAttrib &a = *TCoregAttrib::GetInstance();
  const bool motion = a.fMotionCorrection, eddy = a.fEddyCurrentCorrection;
  switch (i) {
  case 0:
    return motion;
  case 1:
    // Eddy-current correction takes over the y translation and holds it back until its own level,
    // even with motion correction on. With both on and fEddyCurrentLevel 1, level 2 leaves y alone
    // and level 1 fits it together with the three deformations.
    return eddy ? level <= a.fEddyCurrentLevel : motion;
  case 5:
    return motion && level <= a.fMotionRotationLevel;
  case 6:
  case 7:
  case 8:
    return eddy && level <= a.fEddyCurrentLevel;
  default:
    return false;
  }
}

// Uses its own factorisation, so the one kept for Step is untouched. Without delta volumes t stays
// as it came.
void TCoregUtils::GaussNewtonStep(TCoregImageVolume &x, TCoregImageVolume &y, TCoregTransformation &t) {
  TMatrixD *X = nullptr, *Y = nullptr;
  std::vector<TMatrixD *> D;
  {
    // The lock covers only the fetching of the matrices. They are read after its release and not
    // freed here, so x, y and the delta volumes must stay unchanged until the step ends.
    std::lock_guard<std::recursive_mutex> guard(CoregLock());
    std::vector<TCoregImageVolume *> &deltas = x.GetDeltaVolumes();
    if (deltas.empty())
      return;
    X = x.GetNeighbourMatrix(false);
    Y = y.GetNeighbourMatrix(true);
    for (TCoregImageVolume *d : deltas)
      D.push_back(d->GetNeighbourMatrix(false));
  }
  const int n = static_cast<int>(D.size());
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  // The fraction is rounded down per slice, then multiplied: 64 x 64 voxels at 0.1 give 409
  // points, and 30 slices with 2 skipped give 28 * 409 = 11452 rows.
  const int P =
      (x.GetNZ() - attrib.fSkippedSlices) *
      static_cast<int>(std::floor(static_cast<double>(x.GetNX()) * x.GetNY() * attrib.fSampleFraction));
  // The rows are read through raw pointers below, so the counts must match exactly; the limit of 9
  // protects the fixed arrays here and in AccumulateLocalCorrelation.
  if (P <= 0 || n > 9 || X->GetNrows() != P || Y->GetNrows() != P)
    throw plat::Exception(
        "TCoregUtils::GaussNewtonStep() : The neighbourhoods do not match the edge points.");
  for (const TMatrixD *m : D)
    if (m->GetNrows() != P)
      throw plat::Exception(
          "TCoregUtils::GaussNewtonStep() : The neighbourhoods do not match the edge points.");

  TMatrixDSym H(n);
  TVectorD g(n, DBL_EPSILON, false), J(n, DBL_EPSILON, false);
  const double *xr = X->GetMatrixArray(), *yr = Y->GetMatrixArray();
  std::vector<const double *> dr(n);
  for (int j = 0; j < n; ++j)
    dr[j] = D[j]->GetMatrixArray();
  for (int row = 0; row < P; ++row) {
    const double *drow[9];
    for (int j = 0; j < n; ++j)
      drow[j] = dr[j] + 9 * static_cast<size_t>(row);
    // The matrices are walked as flat arrays of nine values per row, so row 3 starts at element
    // 27.
    aligner::detail::AccumulateLocalCorrelation(xr + 9 * static_cast<size_t>(row),
                                                yr + 9 * static_cast<size_t>(row), drow, n, P, H, g, J);
  }
  TDecompChol chol(H, 0.0);
  if (!chol.Decompose())
    throw plat::Exception(kCholeskyFailed);
  if (!chol.Solve(g))
    throw plat::Exception(kSolveFailed);
  // The solution is packed, so the delta volumes must follow the order of the optimised indexes
  // and match their number. With motion correction alone and rotation allowed at this level, g[0],
  // g[1] and g[2] go to indexes 0, 1 and 5.
  for (int i = 0, k = 0; i < 9; ++i)
    if (OptimizeParam(i, x.GetLevel()))
      t.RegistrationParameter(i) = g[k++];
}

// Also edits t: small parameters become 0 even when others are still large, so the caller then
// applies only the significant ones. With no parameter to optimise the answer is true, which ends
// the callers' loops.
bool TCoregUtils::IsCloseEnough(TCoregTransformation &t, TCoregImageVolume &x) {
  bool close = true;
  for (int i = 0; i < 9; ++i) {
    if (!OptimizeParam(i, x.GetLevel()))
      continue;
    double &p = t.RegistrationParameter(i);
    // For a delta of 0.5 the limit is 0.05: an increment of 0.04 is zeroed, one of 0.06 keeps the
    // iteration going.
    if (std::fabs(p) < 0.1 * x.GetDelta(i))
      p = 0.0;
    else
      close = false;
  }
  return close;
}

void TCoregUtils::CoregIntraInterMod(TCoregImageVolume &x, TCoregImageVolume &y, TCoregTransformation &T) {
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  for (int L = attrib.fCoarsestLevel; L >= attrib.fFinestLevel; --L) {
    // Fresh copies are taken per level from y, which already carries the increments of the coarser
    // levels, so each level estimates only the motion that remains.
    TCoregImageVolume xl(x, true), yl(y, true);
    for (int k = 0; k < L; ++k) {
      xl.DownSample2D();
      yl.DownSample2D();
    }
    for (int iteration = 0; iteration < attrib.GetMaxIter(); ++iteration) {
      TCoregTransformation t;
      GaussNewtonStep(xl, yl, t);
      // On convergence the optimised parameters have just been zeroed, so leaving before the
      // update loses nothing.
      if (IsCloseEnough(t, xl))
        break;
      // The same increment goes to three places: T records it, yl needs it for the next iteration
      // and y for the next level. Omitting one would let the record and the images drift apart.
      T *= t;
      DeformationTransform(yl, t);
      Transform(xl, yl, t);
      DeformationTransform(y, t);
      Transform(x, y, t);
    }
  }
}

void TCoregUtils::GaussNewtonOptimizer(TCoregImageVolume &x, TCoregImageVolume &y, TCoregTransformation &T) {
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  // Works at the level x already has, without copies, so y itself is resampled in each iteration
  // that has not converged.
  for (int iteration = 0; iteration < attrib.GetMaxIter(); ++iteration) {
    TCoregTransformation t;
    GaussNewtonStep(x, y, t);
    if (IsCloseEnough(t, x))
      break;
    Transform(x, y, t);
    T *= t;
  }
}
