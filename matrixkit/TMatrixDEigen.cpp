/*
 * Decomposes a general real square matrix into eigenvalues and eigenvectors. The constructor
 * copies the input, then runs three static steps in a fixed order on shared storage:
 * MakeHessenBerg reduces the copy and builds a basis, MakeSchurr iterates on both and turns the
 * basis into eigenvectors, and Sort reorders values and columns together. Complex results are held
 * as real numbers: a conjugate pair takes two adjacent positions, positive imaginary part first,
 * and its two columns are the real and imaginary part of one vector. Sort and GetEigenValues rely
 * on that layout.
 */
#include "matrixkit/TMatrixDEigen.h"

#include "matrixkit/detail/WorkBuffer.h"

#include <cmath>
#include <utility>
#include <vector>

TMatrixDEigen::TMatrixDEigen(const TMatrixD &a) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  if (a.GetNrows() != a.GetNcols() || a.GetRowLwb() != a.GetColLwb()) {
    TError::Error("TMatrixDEigen(TMatrixD &)", "matrix should be square");
    return;
  }
  const int n = a.GetNrows();
  const int lwb = a.GetRowLwb();
  const int upb = lwb + n - 1;
  fEigenVectors.ResizeTo(lwb, upb, lwb, upb);
  fEigenValuesRe.ResizeTo(lwb, upb);
  fEigenValuesIm.ResizeTo(lwb, upb);
  if (n == 0)
    return;
  // ortho is laid over work's storage, so work has to be declared first: locals are destroyed in
  // reverse order. Both reduction steps overwrite the matrix they work on, hence the copy of a in
  // mH.
  matrixkit::detail::WorkBuffer<double> work(n);
  TVectorD ortho;
  ortho.Use(n, work.Get());
  TMatrixD mH(a);
  MakeHessenBerg(fEigenVectors, ortho, mH);
  MakeSchurr(fEigenVectors, fEigenValuesRe, fEigenValuesIm, mH);
  Sort(fEigenVectors, fEigenValuesRe, fEigenValuesIm);
}

TMatrixDEigen::TMatrixDEigen(const TMatrixDEigen &another) { *this = another; }

TMatrixDEigen &TMatrixDEigen::operator=(const TMatrixDEigen &source) {
  if (this != &source) {
    // Shape first, then values, so a target holding a decomposition of another size can take the
    // source.
    fEigenVectors.ResizeTo(source.fEigenVectors);
    fEigenVectors = source.fEigenVectors;
    fEigenValuesRe.ResizeTo(source.fEigenValuesRe);
    fEigenValuesRe = source.fEigenValuesRe;
    fEigenValuesIm.ResizeTo(source.fEigenValuesIm);
    fEigenValuesIm = source.fEigenValuesIm;
  }
  return *this;
}

// Applies a Householder reflection from both sides for each column m - 1, which keeps the
// eigenvalues while eliminating what lies below the subdiagonal. Those entries are not zeroed in
// H: they keep the reflector, which the second half reads back to build v. For column entries 3
// and 4, scale is 7, g becomes -5/7 and the new subdiagonal element is -5. Sizes 1 and 2 need no
// reflection and give the identity as v.
void TMatrixDEigen::MakeHessenBerg(TMatrixD &v, TVectorD &ortho, TMatrixD &H) {
  const int n = v.GetNrows();
  const int low = 0, high = n - 1;
  double *pV = v.GetMatrixArray(), *pO = ortho.GetMatrixArray(), *pH = H.GetMatrixArray();
  auto h = [pH, n](int i, int j) -> double & { return pH[i * n + j]; };
  auto vv = [pV, n](int i, int j) -> double & { return pV[i * n + j]; };

  for (int m = low + 1; m <= high - 1; ++m) {
    double scale = 0.0;
    for (int i = m; i <= high; ++i)
      scale += std::fabs(h(i, m - 1));
    // Nothing to eliminate here. The subdiagonal element is zero as well, and the second half uses
    // that zero to skip this column.
    if (scale == 0.0)
      continue;
    double hh = 0.0;
    for (int i = high; i >= m; --i) {
      pO[i] = h(i, m - 1) / scale;
      hh += pO[i] * pO[i];
    }
    double g = std::sqrt(hh);
    // g takes the sign opposite to ortho[m], so the subtraction below adds magnitudes and cannot
    // cancel.
    if (pO[m] > 0)
      g = -g;
    hh -= pO[m] * g;
    pO[m] -= g;
    // Starts at column m because column m - 1 still stores the reflector.
    for (int j = m; j < n; ++j) {
      double f = 0.0;
      for (int i = high; i >= m; --i)
        f += pO[i] * h(i, j);
      f /= hh;
      for (int i = m; i <= high; ++i)
        h(i, j) -= f * pO[i];
    }
    for (int i = 0; i <= high; ++i) {
      double f = 0.0;
      for (int j = high; j >= m; --j)
        f += pO[j] * h(i, j);
      f /= hh;
      for (int j = m; j <= high; ++j)
        h(i, j) -= f * pO[j];
    }
    pO[m] = scale * pO[m];
    h(m, m - 1) = scale * g;
  }

  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      vv(i, j) = (i == j) ? 1.0 : 0.0;
  // Going from the last reflection to the first keeps the leading part of v an identity, so only
  // the trailing block needs work. Element m of each reflector survives in ortho; the others were
  // overwritten by later columns and come back from H.
  for (int m = high - 1; m >= low + 1; --m) {
    if (h(m, m - 1) == 0.0)
      continue;
    for (int i = m + 1; i <= high; ++i)
      pO[i] = h(i, m - 1);
    // ortho[m] times h(m, m - 1) is minus half the squared length of the reflector (8 * -5 = -40
    // for the reflector 8, 4), so g already carries the minus sign and is added.
    for (int j = m; j <= high; ++j) {
      double g = 0.0;
      for (int i = m; i <= high; ++i)
        g += pO[i] * vv(i, j);
      // Two divisions, to avoid underflow.
      g = (g / pO[m]) / h(m, m - 1);
      for (int i = m; i <= high; ++i)
        vv(i, j) += g * pO[i];
    }
  }
}

namespace {

// Complex division (xr + i xi) / (yr + i yi) by Smith's method.
void ComplexDivide(double xr, double xi, double yr, double yi, double &cr, double &ci) {
  // Dividing by the larger part keeps |r| at most 1 and avoids squaring yr and yi. For (1 + 2i) /
  // (3 + 4i), r is 0.75, d is 6.25 and the result 0.44 + 0.08i. The inputs are values, so cr and
  // ci may refer to elements they were computed from.
  if (std::fabs(yr) > std::fabs(yi)) {
    const double r = yi / yr, d = yr + r * yi;
    cr = (xr + r * xi) / d;
    ci = (xi - r * xr) / d;
  } else {
    const double r = yr / yi, d = yi + r * yr;
    cr = (r * xr + xi) / d;
    ci = (r * xi - xr) / d;
  }
}

} // namespace

// Expects H and v as MakeHessenBerg leaves them. Shifted QR sweeps split 1x1 and 2x2 blocks off
// the bottom of H, and their eigenvalues go to d and e; back substitution then overwrites H with
// the vectors of the triangular form, and the final product with v gives the eigenvectors of the
// original matrix. These are not normalized.
void TMatrixDEigen::MakeSchurr(TMatrixD &v, TVectorD &d, TVectorD &e, TMatrixD &H) {
  const int nn = v.GetNrows();
  int n = nn - 1;
  const int low = 0, high = nn - 1;
  const double eps = std::pow(2.0, -52.0);
  // Sum of the shifts taken off the whole active diagonal; it is added back when a block is split
  // off.
  double exshift = 0.0;
  double p = 0, q = 0, r = 0, s = 0, z = 0, t, w, x, y;
  double *pV = v.GetMatrixArray(), *pD = d.GetMatrixArray(), *pE = e.GetMatrixArray(),
         *pH = H.GetMatrixArray();
  auto h = [pH, nn](int i, int j) -> double & { return pH[i * nn + j]; };
  auto vv = [pV, nn](int i, int j) -> double & { return pV[i * nn + j]; };

  // Sums from the subdiagonal upwards only, since the entries below it are leftover reflectors and
  // not part of the matrix.
  double norm = 0.0;
  for (int i = 0; i < nn; ++i)
    for (int j = std::max(i - 1, 0); j < nn; ++j)
      norm += std::fabs(h(i, j));

  // A zero matrix has only zero eigenvalues; the iteration would divide 0 by 0.
  if (norm == 0.0) {
    for (int i = 0; i < nn; ++i)
      pD[i] = pE[i] = 0.0;
    return;
  }

  int iter = 0;
  while (n >= low) {
    // Finds the start l of the active block: the lowest subdiagonal element that is negligible
    // beside its two diagonal neighbours cuts the matrix there.
    int l = n;
    while (l > low) {
      s = std::fabs(h(l - 1, l - 1)) + std::fabs(h(l, l));
      if (s == 0.0)
        s = norm;
      if (std::fabs(h(l, l - 1)) < eps * s)
        break;
      --l;
    }
    if (l == n) {
      h(n, n) += exshift;
      pD[n] = h(n, n);
      pE[n] = 0.0;
      --n;
      iter = 0;
    } else if (l == n - 1) {
      // A 2x2 block is solved directly, q being the discriminant. For rows (2, 1) and (1, 2), w is
      // 1, p is 0 and q is 1, which gives 3 and 1; a negative q means a conjugate pair.
      w = h(n, n - 1) * h(n - 1, n);
      p = (h(n - 1, n - 1) - h(n, n)) / 2.0;
      q = p * p + w;
      z = std::sqrt(std::fabs(q));
      h(n, n) += exshift;
      h(n - 1, n - 1) += exshift;
      x = h(n, n);
      if (q >= 0) {
        // z is formed without cancellation, and the second root follows from w / z instead of a
        // second, possibly cancelling, subtraction.
        z = (p >= 0) ? p + z : p - z;
        pD[n - 1] = x + z;
        pD[n] = pD[n - 1];
        if (z != 0.0)
          pD[n] = x - w / z;
        pE[n - 1] = 0.0;
        pE[n] = 0.0;
        x = h(n, n - 1);
        s = std::fabs(x) + std::fabs(z);
        p = x / s;
        q = z / s;
        r = std::sqrt(p * p + q * q);
        p /= r;
        q /= r;
        // The rotation that makes the block triangular runs over full rows and columns, not just
        // the active block, because the back substitution needs the complete Schur form.
        for (int j = n - 1; j < nn; ++j) {
          z = h(n - 1, j);
          h(n - 1, j) = q * z + p * h(n, j);
          h(n, j) = q * h(n, j) - p * z;
        }
        for (int i = 0; i <= n; ++i) {
          z = h(i, n - 1);
          h(i, n - 1) = q * z + p * h(i, n);
          h(i, n) = q * h(i, n) - p * z;
        }
        for (int i = low; i <= high; ++i) {
          z = vv(i, n - 1);
          vv(i, n - 1) = q * z + p * vv(i, n);
          vv(i, n) = q * vv(i, n) - p * z;
        }
      } else {
        pD[n - 1] = x + p;
        pD[n] = x + p;
        pE[n - 1] = z;
        pE[n] = -z;
      }
      n -= 2;
      iter = 0;
    } else {
      // Each split resets iter, so the limit applies to the sweeps spent on one block, not to the
      // whole matrix.
      if (iter == 50) {
        TError::Error("MakeSchurr", "too many iterations");
        break;
      }
      // x, y and w describe the trailing 2x2 block; they carry two shifts with sum x + y and
      // product x * y - w, so a complex pair of shifts needs no complex arithmetic.
      x = h(n, n);
      y = 0.0;
      w = 0.0;
      if (l < n) {
        y = h(n - 1, n - 1);
        w = h(n, n - 1) * h(n - 1, n);
      }
      // A stalled iteration gets an artificial shift pair, with sum 1.5 * s and product 0.5625 * s
      // * s + 0.4375 * s * s = s * s.
      if (iter == 10) {
        exshift += x;
        for (int i = low; i <= n; ++i)
          h(i, i) -= x;
        s = std::fabs(h(n, n - 1)) + std::fabs(h(n - 1, n - 2));
        x = y = 0.75 * s;
        w = -0.4375 * s * s;
      }
      if (iter == 30) {
        s = (y - x) / 2.0;
        s = s * s + w;
        if (s > 0) {
          s = std::sqrt(s);
          if (y < x)
            s = -s;
          s = x - w / ((y - x) / 2.0 + s);
          for (int i = low; i <= n; ++i)
            h(i, i) -= s;
          exshift += s;
          x = y = w = 0.964;
        }
      }
      ++iter;
      // Looks upwards for a row where the sweep can start, with (p, q, r) the scaled first column
      // of the doubly shifted matrix. The test for m == l must come first, as h(m, m - 1) lies
      // outside the matrix when m is 0.
      int m = n - 2;
      while (m >= l) {
        z = h(m, m);
        r = x - z;
        s = y - z;
        p = (r * s - w) / h(m + 1, m) + h(m, m + 1);
        q = h(m + 1, m + 1) - z - r - s;
        r = h(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l)
          break;
        if (std::fabs(h(m, m - 1)) * (std::fabs(q) + std::fabs(r)) <
            eps * (std::fabs(p) * (std::fabs(h(m - 1, m - 1)) + std::fabs(z) + std::fabs(h(m + 1, m + 1)))))
          break;
        --m;
      }
      for (int i = m + 2; i <= n; ++i) {
        h(i, i - 2) = 0.0;
        if (i > m + 2)
          h(i, i - 3) = 0.0;
      }
      // Each step reflects three rows and columns, pushing the bulge one place down; the last step
      // has only two left, hence notlast.
      for (int k = m; k <= n - 1; ++k) {
        const bool notlast = (k != n - 1);
        if (k != m) {
          p = h(k, k - 1);
          q = h(k + 1, k - 1);
          r = notlast ? h(k + 2, k - 1) : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x == 0.0)
            continue;
          p /= x;
          q /= x;
          r /= x;
        }
        s = std::sqrt(p * p + q * q + r * r);
        if (p < 0)
          s = -s;
        if (s == 0)
          continue;
        // Later steps store the new subdiagonal element, undoing the scaling by x. The first step
        // has only a sign to change, and only if an element exists to its left within the block.
        if (k != m)
          h(k, k - 1) = -s * x;
        else if (l != m)
          h(k, k - 1) = -h(k, k - 1);
        p += s;
        x = p / s;
        y = q / s;
        z = r / s;
        q /= p;
        r /= p;
        for (int j = k; j < nn; ++j) {
          p = h(k, j) + q * h(k + 1, j);
          if (notlast) {
            p += r * h(k + 2, j);
            h(k + 2, j) -= p * z;
          }
          h(k, j) -= p * x;
          h(k + 1, j) -= p * y;
        }
        for (int i = 0; i <= std::min(n, k + 3); ++i) {
          p = x * h(i, k) + y * h(i, k + 1);
          if (notlast) {
            p += z * h(i, k + 2);
            h(i, k + 2) -= p * r;
          }
          h(i, k) -= p;
          h(i, k + 1) -= p * q;
        }
        for (int i = low; i <= high; ++i) {
          p = x * vv(i, k) + y * vv(i, k + 1);
          if (notlast) {
            p += z * vv(i, k + 2);
            vv(i, k + 2) -= p * r;
          }
          vv(i, k) -= p;
          vv(i, k + 1) -= p * q;
        }
      }
    }
  }

  if (norm == 0.0)
    return;

  // Columns are solved from the last to the first: solving column n overwrites it but reads only
  // columns up to n, which still hold the Schur form.
  for (n = nn - 1; n >= 0; --n) {
    p = pD[n];
    q = pE[n];
    if (q == 0) {
      int l = n;
      h(n, n) = 1.0;
      for (int i = n - 1; i >= 0; --i) {
        w = h(i, i) - p;
        r = 0.0;
        for (int j = l; j <= n; ++j)
          r += h(i, j) * h(j, n);
        // The lower row of a 2x2 block cannot be solved alone; its pivot and sum are kept in z and
        // s until the row above completes the pair of equations.
        if (pE[i] < 0.0) {
          z = w;
          s = r;
        } else {
          l = i;
          if (pE[i] == 0.0) {
            h(i, n) = (w != 0.0) ? -r / w : -r / (eps * norm);
          } else {
            x = h(i, i + 1);
            y = h(i + 1, i);
            q = (pD[i] - p) * (pD[i] - p) + pE[i] * pE[i];
            t = (x * s - z * r) / q;
            h(i, n) = t;
            h(i + 1, n) = (std::fabs(x) > std::fabs(z)) ? (-r - w * t) / x : (-s - y * t) / z;
          }
          t = std::fabs(h(i, n));
          // Rescales the vector once t exceeds 2^26, before growth can overflow; the length of an
          // eigenvector is arbitrary.
          if ((eps * t) * t > 1)
            for (int j = i; j <= n; ++j)
              h(j, n) /= t;
        }
      }
    } else if (q < 0) {
      // A pair is handled once, at its negative member, giving columns n - 1 and n together; the
      // positive member matches neither branch. The last component is fixed at 0 + 1i.
      int l = n - 1;
      if (std::fabs(h(n, n - 1)) > std::fabs(h(n - 1, n))) {
        h(n - 1, n - 1) = q / h(n, n - 1);
        h(n - 1, n) = -(h(n, n) - p) / h(n, n - 1);
      } else {
        ComplexDivide(0.0, -h(n - 1, n), h(n - 1, n - 1) - p, q, h(n - 1, n - 1), h(n - 1, n));
      }
      h(n, n - 1) = 0.0;
      h(n, n) = 1.0;
      for (int i = n - 2; i >= 0; --i) {
        double ra = 0.0, sa = 0.0;
        for (int j = l; j <= n; ++j) {
          ra += h(i, j) * h(j, n - 1);
          sa += h(i, j) * h(j, n);
        }
        w = h(i, i) - p;
        if (pE[i] < 0.0) {
          z = w;
          r = ra;
          s = sa;
        } else {
          l = i;
          if (pE[i] == 0) {
            ComplexDivide(-ra, -sa, w, q, h(i, n - 1), h(i, n));
          } else {
            x = h(i, i + 1);
            y = h(i + 1, i);
            double vr = (pD[i] - p) * (pD[i] - p) + pE[i] * pE[i] - q * q;
            const double vi = (pD[i] - p) * 2.0 * q;
            if (vr == 0.0 && vi == 0.0)
              vr = eps * norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
            ComplexDivide(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, h(i, n - 1), h(i, n));
            if (std::fabs(x) > (std::fabs(z) + std::fabs(q))) {
              h(i + 1, n - 1) = (-ra - w * h(i, n - 1) + q * h(i, n)) / x;
              h(i + 1, n) = (-sa - w * h(i, n) - q * h(i, n - 1)) / x;
            } else {
              ComplexDivide(-r - y * h(i, n - 1), -s - y * h(i, n), z, q, h(i + 1, n - 1), h(i + 1, n));
            }
          }
          t = std::max(std::fabs(h(i, n - 1)), std::fabs(h(i, n)));
          if ((eps * t) * t > 1)
            for (int j = i; j <= n; ++j) {
              h(j, n - 1) /= t;
              h(j, n) /= t;
            }
        }
      }
    }
  }

  // Runs from the last column down, because column j of the product needs columns 0 to j of v
  // unmodified.
  for (int j = nn - 1; j >= low; --j)
    for (int i = low; i <= high; ++i) {
      z = 0.0;
      for (int k = low; k <= std::min(j, high); ++k)
        z += vv(i, k) * h(k, j);
      vv(i, j) = z;
    }
}

void TMatrixDEigen::Sort(TMatrixD &v, TVectorD &d, TVectorD &e) {
  // A conjugate pair moves as one unit, its positive member first, so that its
  // columns stay (real part, imaginary part).
  const int n = v.GetNrows();
  double *pV = v.GetMatrixArray(), *pD = d.GetMatrixArray(), *pE = e.GetMatrixArray();
  struct Unit {
    int first, size;
    double modulus;
  };
  std::vector<Unit> units;
  for (int i = 0; i < n;) {
    // For eigenvalues 1, 3 + 4i, 3 - 4i, 2 the units have squared moduli 1, 25 and 4, so the old
    // columns end up in the order 1, 2, 3, 0.
    const int size = (pE[i] > 0 && i + 1 < n && pE[i + 1] < 0) ? 2 : 1;
    units.push_back({i, size, pD[i] * pD[i] + pE[i] * pE[i]});
    i += size;
  }
  bool moved = false;
  for (size_t i = 0; i + 1 < units.size(); ++i) {
    size_t k = i;
    for (size_t j = i + 1; j < units.size(); ++j)
      if (units[j].modulus > units[k].modulus)
        k = j;
    if (k != i) {
      std::swap(units[i], units[k]);
      moved = true;
    }
  }
  if (!moved)
    return;
  // The permutation writes over its own sources, so it reads from copies.
  const std::vector<double> oldD(pD, pD + n), oldE(pE, pE + n), oldV(pV, pV + static_cast<size_t>(n) * n);
  int pos = 0;
  for (const Unit &u : units)
    for (int m = 0; m < u.size; ++m, ++pos) {
      pD[pos] = oldD[u.first + m];
      pE[pos] = oldE[u.first + m];
      for (int r = 0; r < n; ++r)
        pV[r * n + pos] = oldV[r * n + u.first + m];
    }
}

// Puts 3 + 4i, 3 - 4i at positions 0 and 1 as rows (3, 4) and (-4, 3). Elements outside the blocks
// keep what the constructor of mD gave them.
TMatrixD TMatrixDEigen::GetEigenValues() const {
  const int n = fEigenVectors.GetNrows();
  const int lwb = fEigenVectors.GetRowLwb();
  TMatrixD mD(lwb, lwb + n - 1, lwb, lwb + n - 1);
  if (n == 0)
    return mD;
  const double *pd = fEigenValuesRe.GetMatrixArray(), *pe = fEigenValuesIm.GetMatrixArray();
  double *p = mD.GetMatrixArray();
  for (int i = 0; i < n; ++i) {
    p[i * n + i] = pd[i];
    // Positions outside the matrix are never written, whatever the order of a pair.
    if (pe[i] > 0 && i + 1 < n)
      p[i * n + i + 1] = pe[i];
    else if (pe[i] < 0 && i > 0)
      p[i * n + i - 1] = pe[i];
  }
  return mD;
}
