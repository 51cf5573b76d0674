#pragma once
// The bodies shared by the double and float symmetric matrices (TMatrixDSym,
// TMatrixFSym). `Matrix` is the symmetric class, `Element` its element type;
// each computation runs in the element type, so the float matrix sums and
// multiplies in single precision and the double one exactly as before. Both
// classes befriend SymKernels, which works on their fields directly, and the
// dense matrices' kernels (DenseStorage, DenseKernels), whose storage,
// resizing and window bodies serve the square symmetric shape as they are.
// Drand comes with the double matrix base.

#include "matrixkit/TMatrixDBase.h"
#include "matrixkit/detail/MatrixKernels.h"
#include "matrixkit/detail/Support.h"

#include <algorithm>
#include <cstring>

namespace matrixkit::detail {

// The element tests of the logical and comparison operators; a NaN counts as
// non-zero and every comparison with it fails.
struct BothNonZero {
  template <class T> bool operator()(T x, T y) const { return x != 0 && y != 0; }
};
struct EitherNonZero {
  template <class T> bool operator()(T x, T y) const { return x != 0 || y != 0; }
};
struct Greater {
  template <class T> bool operator()(T x, T y) const { return x > y; }
};
struct GreaterEq {
  template <class T> bool operator()(T x, T y) const { return x >= y; }
};
struct LessEq {
  template <class T> bool operator()(T x, T y) const { return x <= y; }
};
struct Less {
  template <class T> bool operator()(T x, T y) const { return x < y; }
};
struct Differ {
  template <class T> bool operator()(T x, T y) const { return x != y; }
};

// The closed-form inversions of orders 2 to 6 on the n x n element array of a
// symmetric matrix (defined with TMatrixDSymCramerInv for double and float).
// Every 2x2 minor (3x3: every cofactor) is formed in the element type and
// widened; higher minors, the determinant and the reciprocal are double, each
// inverse element is rounded to the element type when stored. False, with the
// elements unchanged, when the matrix is singular.
template <class Element> bool CramerInv2(Element *a, double *determ);
template <class Element> bool CramerInv3(Element *a, double *determ);
template <class Element> bool CramerInv4(Element *a, double *determ);
template <class Element> bool CramerInv5(Element *a, double *determ);
template <class Element> bool CramerInv6(Element *a, double *determ);

// The shape test of the closed forms: n rows, and with `full` also n columns
// and equal lower bounds.
template <class Matrix> bool CramerShapeOk(Matrix &m, int n, bool full) {
  if (m.GetNrows() != n || (full && (m.GetNcols() != n || m.GetRowLwb() != m.GetColLwb()))) {
    static const char *const kLocation[] = {"", "", "Inv2x2", "Inv3x3", "Inv4x4", "Inv5x5", "Inv6x6"};
    TError::Error(kLocation[n], "matrix should be square %dx%d", n, n);
    m.Invalidate();
    return false;
  }
  return true;
}

// The common closed-form member: orders 2 to 5 test the rows only; order 6
// also the columns and bounds, and a singular 6x6 comes back invalid.
template <class Matrix, class Element> bool CramerInvert(Matrix &m, int n, double *determ) {
  if (!CramerShapeOk(m, n, n == 6))
    return false;
  Element *a = m.GetMatrixArray();
  bool ok = false;
  switch (n) {
  case 2:
    ok = CramerInv2(a, determ);
    break;
  case 3:
    ok = CramerInv3(a, determ);
    break;
  case 4:
    ok = CramerInv4(a, determ);
    break;
  case 5:
    ok = CramerInv5(a, determ);
    break;
  default:
    ok = CramerInv6(a, determ);
    if (!ok)
      m.Invalidate();
  }
  return ok;
}

template <class Matrix, class Element> struct SymKernels {
  using Dense = DenseKernels<Matrix, Element>;
  static constexpr int kSizeMax = Matrix::kSizeMax;

  // Reports through the matrix's own report or the package-wide one.
  template <class M> static void Report(const M &m, bool ownError, const char *method, const char *message) {
    if (ownError)
      m.Error(method, "%s", message);
    else
      TError::Error(method, "%s", message);
  }

  // ---- storage

  // Storage held before the call is not released here.
  static void Allocate(Matrix &m, int no_rows, int no_cols, int row_lwb, int col_lwb, int init) {
    if (no_rows < 0 || no_cols < 0) {
      m.Error("Allocate", "no_rows=%d no_cols=%d", no_rows, no_cols);
      m.Invalidate();
      return;
    }
    m.MakeValid();
    m.fNrows = no_rows;
    m.fNcols = no_cols;
    m.fRowLwb = row_lwb;
    m.fColLwb = col_lwb;
    m.fNelems = no_rows * no_cols;
    m.fIsOwner = true;
    m.fTol = Matrix::kDefaultTol;
    if (m.fNelems == 0) {
      m.fMatrixArray = nullptr;
      return;
    }
    m.fMatrixArray = Dense::New(m, m.fNelems);
    if (init)
      std::memset(m.fMatrixArray, 0, static_cast<size_t>(m.fNelems) * sizeof(Element));
  }

  // Tolerance and validity are left as they were.
  static void Use(Matrix &m, int row_lwb, int row_upb, Element *data) {
    if (row_upb < row_lwb) {
      m.Error("Use", "row_upb=%d < row_lwb=%d", row_upb, row_lwb);
      m.Invalidate();
      return;
    }
    m.Clear("");
    m.fNrows = m.fNcols = row_upb - row_lwb + 1;
    m.fRowLwb = m.fColLwb = row_lwb;
    m.fNelems = m.fNrows * m.fNrows;
    m.fMatrixArray = data;
    m.fIsOwner = false;
  }

  // Unequal shifts are refused; `shiftAnyway` still moves the bounds.
  static void Shift(Matrix &m, int row_shift, int col_shift, bool shiftAnyway) {
    if (row_shift != col_shift) {
      m.Error("Shift", "row_shift != col_shift");
      m.Invalidate();
      if (!shiftAnyway)
        return;
    }
    m.fRowLwb += row_shift;
    m.fColLwb += col_shift;
  }

  // ---- resizing

  static void ResizeTo(Matrix &m, int nrows, int ncols) {
    if (!MK_ASSERT(m.IsValid()))
      return;
    const char *problem = !m.fIsOwner      ? "Not owner of data array,cannot resize"
                          : nrows != ncols ? "nrows != ncols"
                                           : nullptr;
    if (problem) {
      m.Error("ResizeTo(int,int)", "%s", problem);
      m.Invalidate();
      return;
    }
    // The kept block: by position from the start, the old lower bound counting as 0.
    Dense::Reshape(m, nrows, nrows, 0, 0, false, "ResizeTo(int,int)");
  }

  // `shapeMethod` is the location of the two shape refusals.
  static void ResizeTo(Matrix &m, int row_lwb, int row_upb, int col_lwb, int col_upb,
                       const char *shapeMethod) {
    if (!MK_ASSERT(m.IsValid()))
      return;
    const char *method = "ResizeTo(int,int,int,int)";
    const char *problem = nullptr;
    if (!m.fIsOwner) {
      problem = "Not owner of data array,cannot resize";
    } else if (row_lwb != col_lwb) {
      problem = "row_lwb != col_lwb";
      method = shapeMethod;
    } else if (row_upb != col_upb) {
      problem = "row_upb != col_upb";
      method = shapeMethod;
    }
    if (problem) {
      m.Error(method, "%s", problem);
      m.Invalidate();
      return;
    }
    // The kept block: by (row, column) index.
    const int n = row_upb - row_lwb + 1;
    Dense::Reshape(m, n, n, row_lwb, row_lwb, true, "ResizeTo(int,int,int,int)");
  }

  // ---- windows

  static Matrix &GetSub(const Matrix &m, int row_lwb, int row_upb, Matrix &target, const char *option) {
    if (!MK_ASSERT(m.IsValid()))
      return target;
    const char *problem = nullptr;
    if (row_lwb < m.fRowLwb || row_lwb > m.GetRowUpb())
      problem = "row_lwb out of bounds";
    else if (row_upb < m.fRowLwb || row_upb > m.GetRowUpb())
      problem = "row_upb out of bounds";
    else if (row_upb < row_lwb)
      problem = "row_upb < row_lwb";
    if (problem) {
      m.Error("GetSub", "%s", problem);
      target.Invalidate();
      return target;
    }
    const int nsub = row_upb - row_lwb + 1;
    const int lwbSub = OptionHas(option, 'S') ? 0 : row_lwb;
    target.ResizeTo(lwbSub, lwbSub + nsub - 1, lwbSub, lwbSub + nsub - 1, -1);
    if (!target.IsValid())
      return target;
    const Element *ap = m.fMatrixArray + (row_lwb - m.fRowLwb) * m.fNcols + (row_lwb - m.fColLwb);
    Element *bp = target.GetMatrixArray();
    for (int i = 0; i < nsub; ++i, ap += m.fNcols, bp += nsub)
      std::memcpy(bp, ap, static_cast<size_t>(nsub) * sizeof(Element));
    return target;
  }

  template <class Base> static void SetSub(Matrix &m, int row_lwb, const Base &source) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(source.IsValid()))
      return;
    const char *problem = nullptr;
    if (!source.IsSymmetric())
      problem = "source matrix is not symmetric";
    else if (row_lwb < m.fRowLwb || row_lwb > m.GetRowUpb())
      problem = "row_lwb outof bounds";
    else if (row_lwb + source.GetNrows() > m.fRowLwb + m.fNrows)
      problem = "source matrix too large";
    if (problem) {
      m.Error("SetSub", "%s", problem);
      m.Invalidate();
      return;
    }
    const int n = source.GetNrows();
    if (source.GetRowIndexArray() && source.GetColIndexArray()) {
      const int slwb = source.GetRowLwb();
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          m(row_lwb + i, row_lwb + j) = source(slwb + i, slwb + j);
    } else if (n > 0) {
      const Element *bp = source.GetMatrixArray();
      Element *ap = m.fMatrixArray + (row_lwb - m.fRowLwb) * m.fNcols + (row_lwb - m.fColLwb);
      for (int i = 0; i < n; ++i, bp += n, ap += m.fNcols)
        std::memmove(ap, bp, static_cast<size_t>(n) * sizeof(Element));
    }
  }

  // The block's part on and below the diagonal lands at its place and is
  // mirrored; source elements that would land above the diagonal are unused.
  template <class Base> static void SetSub(Matrix &m, int row_lwb, int col_lwb, const Base &source) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(source.IsValid()))
      return;
    const char *problem = nullptr;
    if (row_lwb < m.fRowLwb || row_lwb > m.GetRowUpb())
      problem = "row_lwb out of bounds";
    else if (col_lwb < m.fColLwb || col_lwb > m.GetColUpb())
      problem = "col_lwb out of bounds";
    else if (row_lwb + source.GetNrows() > m.fRowLwb + m.fNrows ||
             col_lwb + source.GetNcols() > m.fRowLwb + m.fNrows)
      problem = "source matrix too large";
    if (problem) {
      m.Error("SetSub", "%s", problem);
      m.Invalidate();
      return;
    }
    if (row_lwb < col_lwb)
      return;
    const int nr = source.GetNrows(), nc = source.GetNcols();
    const int srl = source.GetRowLwb(), scl = source.GetColLwb();
    for (int i = 0; i < nr; ++i)
      for (int j = 0; j < nc && col_lwb + j <= row_lwb + i; ++j)
        m(row_lwb + i, col_lwb + j) = source(srl + i, scl + j);
    for (int j = 0; j < nc; ++j)
      for (int i = nr - 1; i >= 0 && row_lwb + i > col_lwb + j; --i)
        m(col_lwb + j, row_lwb + i) = source(srl + i, scl + j);
  }

  // ---- assignment

  // The object part and the elements of a compatible matrix (the tolerance is
  // the caller's business); self-assignment copies nothing.
  static bool Assign(Matrix &m, const Matrix &a, bool ownError, const char *method) {
    if (!::AreCompatible(m, a, 0)) {
      Report(m, ownError, method, "matrices not compatible");
      m.Invalidate();
      return false;
    }
    if (&m != &a) {
      static_cast<TLAObject &>(m) = a;
      if (m.fNelems > 0)
        std::memcpy(m.fMatrixArray, a.fMatrixArray, static_cast<size_t>(m.fNelems) * sizeof(Element));
    }
    return true;
  }

  // From the other precision: each element converted, the tolerance with it.
  template <class Other>
  static void AssignConverted(Matrix &m, const Other &a, bool compatible, bool ownError, const char *method) {
    if (!compatible) {
      Report(m, ownError, method, "matrices not compatible");
      m.Invalidate();
      return;
    }
    static_cast<TLAObject &>(m) = a;
    const auto *ap = a.GetMatrixArray();
    for (int i = 0; i < m.fNelems; ++i)
      m.fMatrixArray[i] = static_cast<Element>(ap[i]);
    m.fTol = static_cast<decltype(m.fTol)>(a.GetTol());
  }

  // The conversion constructor: the other's shape, then the assignment.
  template <class Other> static void ConstructConverted(Matrix &m, const Other &a) {
    if (!MK_ASSERT(a.IsValid())) {
      m.Invalidate();
      return;
    }
    m.Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 0);
    AssignConverted(m, a, true, true, "");
  }

  // ---- creators

  // Codes 0, 1, 2 and 4 of the one-operand creator; false for any other code.
  static bool CreateOp1(Matrix &m, int op, const Matrix &a) {
    switch (op) {
    case 0:
      m.Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 1);
      return true;
    case 1:
      m.Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 1);
      m.UnitMatrix();
      return true;
    case 2:
      m.Allocate(a.fNcols, a.fNrows, a.fColLwb, a.fRowLwb);
      m.Transpose(a);
      return true;
    case 4:
      m.AtMultA(a, 1);
      return true;
    default:
      return false;
    }
  }

  // Codes 4 (a + b) and 5 (a - b) of the two-operand creator; false for any other code.
  static bool CreateOp2(Matrix &m, const Matrix &a, int op, const Matrix &b) {
    if (op != 4 && op != 5)
      return false;
    m.Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb);
    m = a;
    if (op == 4)
      m += b;
    else
      m -= b;
    return true;
  }

  // ---- products

  // The shape AtMultA writes into: allocated (old storage released) with a
  // non-zero `constr`, otherwise it must already be n x n.
  static bool PrepareSquare(Matrix &m, int n, int lwb, int constr) {
    if (constr) {
      m.Clear("");
      m.Allocate(n, n, lwb, lwb, 1);
      return m.IsValid();
    }
    return MK_ASSERT(m.fNrows == n && m.fNelems == n * n);
  }

  // Element (p, s) = the sum over a's rows k of a(k, p) * a(k, s), row by row.
  template <class General> static void AtMultA(Matrix &m, const General &a, int constr) {
    if (!MK_ASSERT(a.IsValid()))
      return;
    const int ncolsA = a.GetNcols(), nrowsA = a.GetNrows();
    if (!PrepareSquare(m, ncolsA, a.GetColLwb(), constr))
      return;
    const Element *ap = a.GetMatrixArray();
    Element *cp = m.fMatrixArray;
    int written = 0;
    for (int p = 0; p < ncolsA; ++p)
      for (int s = 0; s < ncolsA; ++s) {
        Element sum = 0;
        for (int k = 0; k < nrowsA; ++k)
          sum += ap[k * ncolsA + p] * ap[k * ncolsA + s];
        cp[written++] = sum;
      }
    MK_ASSERT(written == m.fNelems);
  }

  // a * a added to the current elements; row r's elements on and right of the
  // diagonal are the left factors.
  static void AtMultASym(Matrix &m, const Matrix &a, int constr) {
    if (!MK_ASSERT(a.IsValid()))
      return;
    const int n = a.GetNrows();
    if (!PrepareSquare(m, n, a.GetColLwb(), constr))
      return;
    const Element *ap = a.GetMatrixArray();
    Element *cp = m.fMatrixArray;
    for (int r = 0; r < n; ++r) {
      const Element *arow = ap + r * n;
      for (int j = 0; j < n; ++j) {
        const Element arj = arow[j];
        cp[r * n + j] += arow[r] * arj;
        Element s = 0;
        for (int k = r + 1; k < n; ++k) {
          cp[k * n + j] += arow[k] * arj;
          s += ap[k * n + j] * arow[k];
        }
        cp[r * n + j] += s;
      }
    }
  }

  static void Transpose(Matrix &m, const Matrix &source) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(source.IsValid()))
      return;
    if (m.fNrows != source.fNcols || m.fRowLwb != source.fColLwb) {
      m.Error("Transpose", "matrix has wrong shape");
      m.Invalidate();
      return;
    }
    m = source;
  }

  // ---- inversion

  // Up to order 6 in closed form (`Cramer` is the class of closed forms);
  // other orders through the matrix's Invert. A singular matrix never comes
  // back looking inverted.
  template <class Cramer> static void InvertFast(Matrix &m, double *det) {
    if (!MK_ASSERT(m.IsValid()))
      return;
    bool ok = true;
    switch (m.fNrows) {
    case 1: {
      const Element v = m.fMatrixArray[0];
      if (det)
        *det = v;
      if (v == 0)
        m.Invalidate();
      else
        m.fMatrixArray[0] = 1 / v;
      return;
    }
    case 2:
      ok = Cramer::Inv2x2(m, det);
      break;
    case 3:
      ok = Cramer::Inv3x3(m, det);
      break;
    case 4:
      ok = Cramer::Inv4x4(m, det);
      break;
    case 5:
      ok = Cramer::Inv5x5(m, det);
      break;
    case 6:
      ok = Cramer::Inv6x6(m, det);
      break;
    default:
      m.Invert(det);
      return;
    }
    if (!ok)
      m.Invalidate();
  }

  // ---- in-place arithmetic

  // v's elements by position from its first one.
  template <class Vector> static void Rank1Update(Matrix &m, const Vector &v, Element alpha) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(v.IsValid()))
      return;
    if (v.GetNoElements() < m.fNrows) {
      m.Error("Rank1Update", "vector too short");
      m.Invalidate();
      return;
    }
    const Element *pv = v.GetMatrixArray();
    const int n = m.fNrows;
    Element *mp = m.fMatrixArray;
    for (int i = 0; i < n; ++i) {
      const Element t = pv[i] * alpha;
      Element *row = mp + i * n;
      row[i] += pv[i] * t;
      for (int j = i + 1; j < n; ++j) {
        const Element inc = pv[j] * t;
        row[j] += inc;
        mp[j * n + i] += inc;
      }
    }
  }

  // this(i, k), k >= i, = the sum over l of ba(i, l) * b(k, l) (b(l, k) when
  // `transposed`), then the mirror. Nothing is written unless the matrix holds
  // exactly mm x mm elements and ba is the full product.
  template <class Product>
  static void SimilarityWalk(Matrix &m, const Product &ba, const Element *bp, int mm, int nl,
                             bool transposed) {
    const Element *bap = ba.GetMatrixArray();
    if (!MK_ASSERT(m.fNelems == mm * mm && bap && ba.GetNrows() == mm && ba.GetNcols() == nl))
      return;
    const int nba = ba.GetNcols();
    Element *a = m.fMatrixArray;
    for (int i = 0; i < mm; ++i)
      for (int k = i; k < mm; ++k) {
        Element sum = 0;
        for (int l = 0; l < nl; ++l)
          sum += bap[i * nba + l] * (transposed ? bp[l * mm + k] : bp[k * nl + l]);
        a[i * mm + k] = sum;
      }
    for (int i = 0; i < mm; ++i)
      for (int j = 0; j < i; ++j)
        a[i * mm + j] = a[j * mm + i];
  }

  // Walks b's upper triangle; `check` sees each b(i, j) first, then the
  // target's lower element (j, i) is updated before the upper one (i, j).
  template <class Check, class Update>
  static bool UpperWalk(Matrix &t, const Matrix &b, const char *method, bool ownError, Check check,
                        Update up) {
    if (!::AreCompatible(t, b, 0)) {
      Report(t, ownError, method, "matrices not compatible");
      t.Invalidate();
      return false;
    }
    const int n = t.GetNrows();
    Element *tp = t.fMatrixArray;
    const Element *bp = b.fMatrixArray;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const Element u = bp[i * n + j];
        if (!check(u))
          return false;
        if (j > i)
          up(tp[j * n + i], u);
        up(tp[i * n + j], u);
      }
    return true;
  }

  template <class Update>
  static bool UpperWalk(Matrix &t, const Matrix &b, const char *method, bool ownError, Update up) {
    return UpperWalk(
        t, b, method, ownError, [](Element) { return true; }, up);
  }

  static void Add(Matrix &t, const Matrix &b, Element scalar, const char *method, bool ownError) {
    UpperWalk(t, b, method, ownError, [scalar](Element &x, Element u) { x += u * scalar; });
  }

  static void ElementMult(Matrix &t, const Matrix &b) {
    UpperWalk(t, b, "ElementMult", false, [](Element &x, Element u) { x *= u; });
  }

  // Each divisor is checked once, before both mirrored divisions.
  static void ElementDiv(Matrix &t, const Matrix &b) {
    UpperWalk(
        t, b, "ElementDiv", false, [](Element u) { return MK_ASSERT(u != 0); },
        [](Element &x, Element u) { x /= u; });
  }

  // The action works on each upper-triangle element; its result is stored at
  // (i, j) and (j, i). A positional action learns the indexes first.
  template <class Action> static void Apply(Matrix &m, const Action &action) {
    if (!MK_ASSERT(m.IsValid()))
      return;
    const int n = m.fNrows;
    Element *a = m.fMatrixArray;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        if constexpr (requires { action.fCurRow; }) {
          action.fCurRow = m.fRowLwb + i;
          action.fCurCol = m.fColLwb + j;
        }
        Element &e = a[i * n + j];
        action.Operate(e);
        if (j > i)
          a[j * n + i] = e;
      }
  }

  // ---- random fills

  // One draw per element of the lower triangle, in double, rounded to the
  // element type; an empty range gives its one value, the seed advancing all
  // the same.
  struct Draw {
    Element alpha, scale, shift;
    Draw(Element a, Element b) : alpha(a), scale(b - a), shift(scale != 0 ? a / scale : Element(0)) {}
    Element operator()(double &seed) const {
      const double r = Drand(seed);
      if (scale == 0)
        return alpha;
      return static_cast<Element>((r + static_cast<double>(shift)) * static_cast<double>(scale));
    }
  };

  static bool RandomSquare(Matrix &m, const char *method) {
    if (!MK_ASSERT(m.IsValid()))
      return false;
    if (m.fNrows != m.fNcols || m.fRowLwb != m.fColLwb) {
      m.Error(method, "matrix should be square");
      m.Invalidate();
      return false;
    }
    return true;
  }

  static void Randomize(Matrix &m, Element alpha, Element beta, double &seed, const char *method) {
    if (!RandomSquare(m, method))
      return;
    const Draw draw(alpha, beta);
    const int n = m.fNrows;
    Element *a = m.fMatrixArray;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        const Element x = draw(seed);
        a[i * n + j] = x;
        if (j != i)
          a[j * n + i] = x;
      }
  }

  // L * L^T of a random lower-triangular L, from the last row up, so every
  // element of L is read before it is overwritten.
  static void RandomizePD(Matrix &m, Element alpha, Element beta, double &seed, const char *method) {
    if (!RandomSquare(m, method))
      return;
    const Draw draw(alpha, beta);
    const int n = m.fNrows;
    Element *a = m.fMatrixArray;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j)
        a[i * n + j] = draw(seed);
    for (int i = n - 1; i >= 0; --i)
      for (int j = i; j >= 0; --j) {
        Element c = a[i * n + j] * a[j * n + j];
        for (int k = j - 1; k >= 0; --k)
          c += a[i * n + k] * a[j * n + k];
        a[i * n + j] = c;
        if (j != i)
          a[j * n + i] = c;
      }
  }

  // ---- free operators

  // The logical and comparison operators: 1 where the test holds, 0
  // elsewhere, b read from its upper triangle.
  template <class Relation>
  static Matrix Relate(const Matrix &a, const Matrix &b, const char *method, Relation rel) {
    Matrix r;
    if (!::AreCompatible(a, b, 0)) {
      TError::Error(method, "matrices not compatible");
      r.Invalidate();
      return r;
    }
    r.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
    const int n = a.GetNrows();
    const Element *ap = a.fMatrixArray, *bp = b.fMatrixArray;
    Element *rp = r.fMatrixArray;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const Element bij = bp[i * n + j];
        if (j > i)
          rp[j * n + i] = rel(ap[j * n + i], bij) ? Element(1) : Element(0);
        rp[i * n + j] = rel(ap[i * n + j], bij) ? Element(1) : Element(0);
      }
    return r;
  }

  static Matrix Plus(const Matrix &a, const Matrix &b) {
    Matrix t(a);
    t += b;
    return t;
  }
  static Matrix Minus(const Matrix &a, const Matrix &b) {
    Matrix t(a);
    t -= b;
    return t;
  }
  static Matrix Plus(const Matrix &a, Element val) {
    Matrix t(a);
    t += val;
    return t;
  }
  static Matrix Minus(const Matrix &a, Element val) {
    Matrix t(a);
    t -= val;
    return t;
  }
  // val - a: a - val, copied and negated.
  static Matrix Minus(Element val, const Matrix &a) {
    Matrix t(a);
    t -= val;
    Matrix r(t);
    r *= Element(-1);
    return r;
  }
  static Matrix Times(const Matrix &a, Element val) {
    Matrix t(a);
    t *= val;
    return t;
  }
};

} // namespace matrixkit::detail
