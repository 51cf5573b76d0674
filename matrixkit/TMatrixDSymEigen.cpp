/*
 * Computes the eigenvalues and eigenvectors of a symmetric matrix held row by row in a plain
 * double array. Tridiagonalize has to run first: it leaves the diagonal in pD, the off-diagonal in
 * pE and the accumulated transformation in pV, and QLIterate then turns the same three arrays into
 * sorted values and matching columns. The constructor works directly in the result members, or in
 * local arrays for order 3. The static functions run one stage each on storage the caller
 * supplies.
 */
#include "matrixkit/TMatrixDSymEigen.h"

#include "matrixkit/TMathElementary.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// N > 0 fixes the order at compile time (the 3x3 tensors of the per-voxel
// code); the arithmetic is the same for every N.
template <int N> void Tridiagonalize(double *pV, double *pD, double *pE, int nDynamic) {
  const int n = N > 0 ? N : nDynamic;
  // Input is read from the diagonal and the lower triangle only; the upper triangle gets
  // overwritten with the reflection vectors. pD holds the row being reduced, starting with the
  // last.
  for (int j = 0; j < n; ++j)
    pD[j] = pV[(n - 1) * n + j];
  for (int i = n - 1; i > 0; --i) {
    double scale = 0.0, h = 0.0;
    for (int k = 0; k < i; ++k)
      scale += std::fabs(pD[k]);
    // The row is already zero left of the diagonal, so no reflection is needed; h stays 0, which
    // makes the accumulation below skip this step.
    if (scale == 0.0) {
      pE[i] = pD[i - 1];
      for (int j = 0; j < i; ++j) {
        pD[j] = pV[(i - 1) * n + j];
        pV[i * n + j] = 0.0;
        pV[j * n + i] = 0.0;
      }
    } else {
      for (int k = 0; k < i; ++k) {
        // Scaling keeps the squares from overflowing or vanishing. For pD = (3, 4) scale is 7, h
        // 25/49, f 4/7 and g -5/7, so pE[i] becomes -5, h 45/49 and the last entry 9/7.
        pD[k] /= scale;
        h += pD[k] * pD[k];
      }
      double f = pD[i - 1];
      double g = std::sqrt(h);
      // g gets the sign opposite to f, so f - g adds magnitudes and loses no digits to
      // cancellation.
      if (f > 0)
        g = -g;
      pE[i] = scale * g;
      h = h - f * g;
      pD[i - 1] = f - g;
      for (int j = 0; j < i; ++j)
        pE[j] = 0.0;
      for (int j = 0; j < i; ++j) {
        f = pD[j];
        pV[j * n + i] = f;
        g = pE[j] + pV[j * n + j] * f;
        for (int k = j + 1; k <= i - 1; ++k) {
          g += pV[k * n + j] * pD[k];
          pE[k] += pV[k * n + j] * f;
        }
        pE[j] = g;
      }
      f = 0.0;
      for (int j = 0; j < i; ++j) {
        pE[j] /= h;
        f += pE[j] * pD[j];
      }
      const double hh = f / (h + h);
      for (int j = 0; j < i; ++j)
        pE[j] -= hh * pD[j];
      for (int j = 0; j < i; ++j) {
        f = pD[j];
        g = pE[j];
        for (int k = j; k <= i - 1; ++k)
          pV[k * n + j] -= (f * pE[k] + g * pD[k]);
        // Later columns no longer need pD[j], so its slot can already take the next row to reduce.
        pD[j] = pV[(i - 1) * n + j];
        pV[i * n + j] = 0.0;
      }
    }
    pD[i] = h;
  }
  // Accumulate the transformations.
  for (int i = 0; i < n - 1; ++i) {
    // The last row is free here and parks the diagonal, whose place the identity takes; the loop
    // at the end moves it to pD.
    pV[(n - 1) * n + i] = pV[i * n + i];
    pV[i * n + i] = 1.0;
    const double h = pD[i + 1];
    if (h != 0.0) {
      for (int k = 0; k <= i; ++k)
        pD[k] = pV[k * n + i + 1] / h;
      for (int j = 0; j <= i; ++j) {
        double g = 0.0;
        for (int k = 0; k <= i; ++k)
          g += pV[k * n + i + 1] * pV[k * n + j];
        for (int k = 0; k <= i; ++k)
          pV[k * n + j] -= g * pD[k];
      }
    }
    for (int k = 0; k <= i; ++k)
      pV[k * n + i + 1] = 0.0;
  }
  for (int j = 0; j < n; ++j) {
    pD[j] = pV[(n - 1) * n + j];
    pV[(n - 1) * n + j] = 0.0;
  }
  if (n > 0) {
    pV[(n - 1) * n + n - 1] = 1.0;
    pE[0] = 0.0;
  }
}

template <int N> void QLIterate(double *pV, double *pD, double *pE, int nDynamic) {
  const int n = N > 0 ? N : nDynamic;
  // After the shift pE[i] couples i and i + 1, and for finite input the final zero ends the search
  // for m.
  for (int i = 1; i < n; ++i)
    pE[i - 1] = pE[i];
  if (n > 0)
    pE[n - 1] = 0.0;
  double f = 0.0, tst1 = 0.0;
  const double eps = std::pow(2.0, -52.0);
  for (int l = 0; l < n; ++l) {
    tst1 = std::max(tst1, std::fabs(pD[l]) + std::fabs(pE[l]));
    int m = l;
    while (m < n) {
      if (std::fabs(pE[m]) <= eps * tst1)
        break;
      ++m;
    }
    if (m > l) {
      int iter = 0;
      do {
        // After 30 sweeps the error is reported and the value reached so far is kept; sorting
        // still follows.
        if (iter++ == 30) {
          TError::Error("MakeEigenVectors", "too many iterations");
          break;
        }
        double g = pD[l];
        // pE[l] is nonzero here because m > l. With pD = (2, 2) and pE[0] = 1, p is 0 and r is 1,
        // so the shift h is 1; the sweep leaves pD = (0, 2), and adding f = 1 back gives 1 and 3.
        double p = (pD[l + 1] - g) / (2.0 * pE[l]);
        double r = TMath::Hypot(p, 1.0);
        if (p < 0)
          r = -r;
        pD[l] = pE[l] / (p + r);
        pD[l + 1] = pE[l] * (p + r);
        const double dl1 = pD[l + 1];
        double h = g - pD[l];
        for (int i = l + 2; i < n; ++i)
          pD[i] -= h;
        f += h;
        p = pD[m];
        double c = 1.0, c2 = c, c3 = c;
        // Saved, like dl1, because the sweep overwrites both entries before the closing formula
        // uses them.
        const double el1 = pE[l + 1];
        double s = 0.0, s2 = 0.0;
        for (int i = m - 1; i >= l; --i) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * pE[i];
          h = c * p;
          r = TMath::Hypot(p, pE[i]);
          pE[i + 1] = s * r;
          s = pE[i] / r;
          c = p / r;
          p = c * pD[i] - s * g;
          pD[i + 1] = h + s * (c * g + s * pD[i]);
#pragma GCC unroll 4
          for (int k = 0; k < n; ++k) {
            double *row = pV + k * n;
            h = row[i + 1];
            row[i + 1] = s * row[i] + c * h;
            row[i] = c * row[i] - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * pE[l] / dl1;
        pE[l] = s * p;
        pD[l] = c * p;
      } while (std::fabs(pE[l]) > eps * tst1);
    }
    // All shifts so far were subtracted from this entry, so their sum f is added back.
    pD[l] = pD[l] + f;
    pE[l] = 0.0;
  }
  // Selection sort, largest first; the first of equal values wins.
  for (int i = 0; i < n - 1; ++i) {
    int k = i;
    double p = pD[i];
    for (int j = i + 1; j < n; ++j)
      if (pD[j] > p) {
        k = j;
        p = pD[j];
      }
    if (k != i) {
      pD[k] = pD[i];
      pD[i] = p;
      // Eigenvectors are columns, so they have to move together with their values.
      for (int j = 0; j < n; ++j)
        std::swap(pV[j * n + i], pV[j * n + k]);
    }
  }
}

// The 3x3 case works in local arrays the compiler can keep in registers (no
// aliasing with the members) and copies the results out once.
void Decompose3(const double *pA, double *pV, double *pD) {
  double v[9], d[3], e[3];
  std::memcpy(v, pA, sizeof v);
  Tridiagonalize<3>(v, d, e, 3);
  QLIterate<3>(v, d, e, 3);
  std::memcpy(pV, v, sizeof v);
  std::memcpy(pD, d, sizeof d);
}

} // namespace

TMatrixDSymEigen::TMatrixDSymEigen(const TMatrixDSym &a) {
  // If the check fails, both result members stay empty.
  if (!MK_ASSERT(a.IsValid()))
    return;
  const int n = a.GetNrows();
  const int lwb = a.GetRowLwb();
  // The members are empty here, so sizing them is a plain allocation; every
  // element is written below.
  fEigenValues.Allocate(n, lwb, 0);
  fEigenVectors.Allocate(n, n, lwb, a.GetColLwb(), 0);
  if (n == 3) {
    Decompose3(a.GetMatrixArray(), fEigenVectors.GetMatrixArray(), fEigenValues.GetMatrixArray());
    return;
  }
  if (n > 0)
    std::memcpy(fEigenVectors.GetMatrixArray(), a.GetMatrixArray(),
                static_cast<size_t>(n) * n * sizeof(double));
  matrixkit::detail::WorkBuffer<double> eStore(n);
  double *e = eStore.Get();
  Tridiagonalize<0>(fEigenVectors.GetMatrixArray(), fEigenValues.GetMatrixArray(), e, n);
  QLIterate<0>(fEigenVectors.GetMatrixArray(), fEigenValues.GetMatrixArray(), e, n);
}

TMatrixDSymEigen::TMatrixDSymEigen(const TMatrixDSymEigen &another) { *this = another; }

TMatrixDSymEigen &TMatrixDSymEigen::operator=(const TMatrixDSymEigen &source) {
  if (this != &source) {
    fEigenVectors.ResizeTo(source.fEigenVectors);
    fEigenVectors = source.fEigenVectors;
    fEigenValues.ResizeTo(source.fEigenValues);
    fEigenValues = source.fEigenValues;
  }
  return *this;
}

void TMatrixDSymEigen::MakeTridiagonal(TMatrixD &v, TVectorD &d, TVectorD &e) {
  // The order comes from v alone: v must be square, and d and e need at least that many elements.
  Tridiagonalize<0>(v.GetMatrixArray(), d.GetMatrixArray(), e.GetMatrixArray(), v.GetNrows());
}

void TMatrixDSymEigen::MakeEigenVectors(TMatrixD &v, TVectorD &d, TVectorD &e) {
  // Expects the three arrays as MakeTridiagonal leaves them; e is used up and ends as zeros.
  QLIterate<0>(v.GetMatrixArray(), d.GetMatrixArray(), e.GetMatrixArray(), v.GetNrows());
}
