// The four-pass shear decomposition: a motion record in voxel units of the
// target volume, large rotations turned into a 180-degree flip plus a smaller
// rotation, and the closed-form factorisation over the six axis orders.

#include "plugins/aligner/TCoregUtils.h"

#include "parameters/TCoregAttrib.h"
#include "pixstore/TImageVolume.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kEpsilon = DBL_EPSILON;

// Rounding and the cube root of the factorisation can overflow for orders
// that nearly fail; such a result is no factorisation.
bool IsFinite(const T4ShearD &s) {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(s.GetShift(i)))
      return false;
    for (int j = 0; j < 3; ++j)
      if (!std::isfinite(s.GetRotScale(i, j)))
        return false;
  }
  return true;
}

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
// first: -8 gives about -2.
double SignedCubeRoot(double x) {
  if (x > 0.0)
    return std::pow(x, 0.333333333333333);
  if (x < 0.0)
    return -std::pow(-x, 0.333333333333333);
  return 0.0;
}

} // namespace

// Builds the rotation, splits off a flip if it is large, rescales the rest to voxel units and has
// GetBestShear factor it. It throws when even a slightly perturbed rotation has no factorisation,
// so a returned shear is a good one.
T4ShearD TCoregUtils::GetTransformationShear(const TImageVolume &, const TImageVolume &target,
                                             const TCoregTransformation &t) {
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  TImageVolume::EAxis eX, eY, eZ;
  target.GetAxes(eX, eY, eZ);
  double sigma[3] = {1.0, 1.0, 1.0};
  sigma[eX] = target.GetAxisSignX();
  sigma[eY] = target.GetAxisSignY();
  sigma[eZ] = target.GetAxisSignZ();

  double phiX = -t.rotX, phiY = -t.rotY, phiZ = -t.rotZ;
  // A rotation of exactly zero factors in no order.
  if (t.rotX == 0.0 && t.rotY == 0.0 && t.rotZ == 0.0) {
    phiX = 1e-06;
    phiY = 1.1e-06;
    phiZ = 9e-07;
  }
  TMatrixD R = TGeomTransformationUtils::GetRotationMatrix(eZ, sigma[2] * phiZ, eX, sigma[0] * phiX, eY,
                                                           sigma[1] * phiY);
  // The transpose of a rotation is its inverse. Together with the negated angles this gives turns
  // of the original sign, applied in the reverse order.
  R.T();

  // Beyond about 90 degrees: a 180-degree turn about the axis nearest the
  // rotation axis, and the smaller remainder.
  int flipK = -1, flipN = -1;
  // The trace is 1 + 2 cos(angle), so it drops below 1 past 90 degrees. For 170 degrees about axis
  // 2 the diagonal is about -0.985, -0.985, 1, so I = 2, K = 0, N = 1, and the flip leaves a turn
  // of -10 degrees.
  if (R(0, 0) + R(1, 1) + R(2, 2) < 1.0) {
    int I = 0;
    for (int i = 1; i < 3; ++i)
      if (R(i, i) > R(I, I))
        I = i;
    const int K = (I + 1) % 3, N = (I + 2) % 3;
    if (attrib.GetMaxFlipRotation() > R(K, K) + R(N, N)) {
      TMatrixD F(4, 4, kEpsilon, false);
      F.UnitMatrix();
      F(K, K) = -1.0;
      F(N, N) = -1.0;
      // Negates columns K and N. The full rotation is the new R times F, so the flip acts on a
      // coordinate before the shears do. F is diagonal, so the voxel scaling below does not alter
      // it.
      R *= F;
      flipK = K;
      flipN = N;
    }
  }

  const TMatrixD scale = target.GetScaleMatrix();
  const double s[3] = {scale(0, 0), scale(1, 1), scale(2, 2)};
  // Converts the matrix to act on voxel indices. With voxel sizes 0.5, 0.5 and 3, R(0, 2) grows by
  // a factor of 6 and R(2, 0) shrinks by 6; the diagonal, and so the trace, stays as it was.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j)
        R(i, j) = R(i, j) * s[j] / s[i];

  TVectorD v(3, kEpsilon, false);
  v[eX] = sigma[0] * t.transX;
  v[eY] = sigma[1] * t.transY;
  v[eZ] = sigma[2] * t.transZ;
  for (int k = 0; k < 3; ++k)
    v[k] = v[k] / s[k];

  T4ShearD S = GetBestShear(R, v);
  if (!S.IsGood()) {
    // A turn exactly about one volume axis fails in all six orders: if m10 is non-zero after
    // permuting, m20 and m21 are both 0, and so is k. Tilting the axis slightly fills those
    // entries.
    PerturbRotationMatrix(R, eX, eY, eZ);
    S = GetBestShear(R, v);
    if (!S.IsGood())
      throw plat::Exception(
          "TCoregUtils::GetTransformationShear() : A shear estimation failed. This iteration "
          "step is not included.");
  }
  if (flipK >= 0)
    S.SetFlipAxes(flipK, flipN);
  return S;
}

// Tries the six axis orders and keeps the good factorisation with the smallest norm; on a tie the
// earlier order wins. A matrix near the identity skips the search, as the factorisation divides by
// off-diagonal terms that are then close to 0.
T4ShearD TCoregUtils::GetBestShear(const TMatrixD &m, const TVectorD &v) {
  const TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  const double t3 = m.Trace() - m(3, 3);
  double o = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j)
        o += std::fabs(m(i, j));
  if (t3 >= attrib.GetMaxRotTrace() && o / t3 < attrib.GetMinRotOffDiagSum()) {
    // Close enough to the identity that only the translation is applied.
    T4ShearD unit;
    unit.UnitShear();
    unit.SetShift(0, 0.0);
    // Passes 1, 2 and 3 move axes 1, 2 and 0, hence v[0] comes last. GetShear gives the same
    // shifts when b, s and u are 0.
    unit.SetShift(1, v[1]);
    unit.SetShift(2, v[2]);
    unit.SetShift(3, v[0]);
    if (!IsFinite(unit))
      unit.Invalidate();
    return unit;
  }
  static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  T4ShearD first, best;
  double bestNorm = DBL_MAX;
  bool found = false;
  for (int k = 0; k < 6; ++k) {
    T4ShearD candidate = GetShear(m, v, kOrders[k][0], kOrders[k][1], kOrders[k][2]);
    if (k == 0)
      first = candidate;
    if (!candidate.IsGood())
      continue;
    const double norm = candidate.GetNorm();
    if (norm < bestNorm) {
      bestNorm = norm;
      best = candidate;
      found = true;
    }
  }
  // When no order succeeds, the first failed candidate is returned, and the caller detects this
  // through IsGood.
  return found ? best : first;
}

// Renames the axes so that p, q, r become 0, 1, 2, factors in that fixed order and maps the result
// back. A failed shear is returned as it is.
T4ShearD TCoregUtils::GetShear(const TMatrixD &m, const TVectorD &v, const int &p, const int &q,
                               const int &r) {
  const TMatrixD pm = GetPermutedMatrix(m, p, q, r);
  const TVectorD pv = GetPermutedVector(v, p, q, r);
  const T4ShearD s = GetShear(pm, pv);
  if (!s.IsGood())
    return s;
  return GetPermutedShear(s, p, q, r);
}

// Solves for four passes that each rewrite one coordinate, in the order 0, 1, 2, 0, using the
// values already rewritten. Multiplied out, the passes must reproduce mat, which fixes a * lambda
// = k and the remaining coefficients.
T4ShearD TCoregUtils::GetShear(const TMatrixD &mat, const TVectorD &v) {
  T4ShearD result;
  const double m00 = mat(0, 0), m01 = mat(0, 1), m02 = mat(0, 2);
  const double m10 = mat(1, 0), m11 = mat(1, 1), m12 = mat(1, 2);
  const double m20 = mat(2, 0), m21 = mat(2, 1), m22 = mat(2, 2);
  const double w0 = v[0], w1 = v[1], w2 = v[2];

  const double d =
      m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
  const double k = m11 * m20 - m10 * m21;
  const double c = SignedCubeRoot(k * k * k * d * d);
  // These values are divisors further down. The squares also catch numbers so small that they
  // underflow to 0. The result is returned without any pass filled in.
  if (d == 0.0 || k * k == 0.0 || c * c == 0.0 || c == 0.0 || m10 == 0.0)
    return result;

  // lambda is the real cube root of d: the common scale of passes 1 to 3.
  const double lambda = d * k / c;
  const double p = (m11 - lambda) / m10;
  const double a = c / d;
  const double b = (m20 - a) / m10;
  const double q = (m22 - b * m12 - lambda) / a;
  const double r = m12 - m10 * q;
  const double e = m10 * m21 - m20 * m11;
  const double s = ((m00 - lambda) * m21 - (m01 - lambda * p) * m20) / e;
  const double u = (m10 * (m01 - lambda * p) - m11 * (m00 - lambda)) / e;

  const double rows[4][3] = {{1.0, p, q}, {m10, lambda, r}, {a, b, lambda}, {lambda, s, u}};
  // Later passes read coordinates that are already shifted, so the share they pick up is
  // subtracted: pass 2 adds b * w1 by itself and needs only w2 - b * w1.
  const double shifts[4] = {0.0, w1, w2 - b * w1, w0 - s * w1 - u * w2};
  const int axes[4] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    result.SetAxis(i, axes[i]);
    result.SetBinScale(i, 1.0);
    result.SetShift(i, shifts[i]);
    for (int j = 0; j < 3; ++j)
      result.SetRotScale(i, j, rows[i][j]);
  }
  if (!IsFinite(result))
    result.Invalidate();
  return result;
}

// For the order 1, 2, 0, result(0, 1) is m(1, 2). Starting from a copy keeps whatever lies outside
// the upper 3x3 block.
TMatrixD TCoregUtils::GetPermutedMatrix(const TMatrixD &m, const int &p, const int &q, const int &r) {
  const int pi[3] = {p, q, r};
  TMatrixD result(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      result(i, j) = m(pi[i], pi[j]);
  return result;
}

TVectorD TCoregUtils::GetPermutedVector(const TVectorD &v, const int &p, const int &q, const int &r) {
  TVectorD result(v);
  result[0] = v[p];
  result[1] = v[q];
  result[2] = v[r];
  return result;
}

// Undoes the renaming: columns and axis numbers go back through pi, while shifts stay with their
// pass. For the order 1, 2, 0, the pass axes 0, 1, 2, 0 become 1, 2, 0, 1.
T4ShearD TCoregUtils::GetPermutedShear(const T4ShearD &s, const int &p, const int &q, const int &r) {
  const int pi[3] = {p, q, r};
  T4ShearD result(s);
  for (int i = 0; i < 4; ++i) {
    const int a = s.GetAxis(i);
    result.SetAxis(i, a >= 0 && a < 3 ? pi[a] : a);
    for (int j = 0; j < 3; ++j)
      result.SetRotScale(i, pi[j], s.GetRotScale(i, j));
  }
  return result;
}

// Multiplying by P on one side and its transpose on the other keeps determinant and trace, so the
// rotation angle is kept and only its axis moves, by about a millionth.
void TCoregUtils::PerturbRotationMatrix(TMatrixD &m, const int &eX, const int &eY, const int &eZ) {
  const TMatrixD P = TGeomTransformationUtils::GetRotationMatrix(eZ, 1.37e-06, eX, 1.09e-06, eY, 1.22e-06);
  TMatrixD Pt(P);
  Pt.T();
  m = P * m * Pt;
}
