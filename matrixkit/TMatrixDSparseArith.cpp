// Sparse matrix arithmetic: products, sums, operators, norms, symmetry test
// and random filling.

#include "matrixkit/TMatrixDSparse.h"

#include <algorithm>
#include <cmath>

namespace {

// A null row index makes begin and end both 0, so a matrix without structure is walked as if each
// row were empty.
int RowBegin(const int *ri, int r) { return ri ? ri[r] : 0; }
int RowEnd(const int *ri, int r) { return ri ? ri[r + 1] : 0; }

// Multiplying these counts for both operands gives exactly the number of slots LayCandidates
// fills, so this test and RowStores must agree on what counts as a used row.
int NonEmptyRows(const TMatrixDBase &m) {
  const int *ri = m.GetRowIndexArray();
  int n = 0;
  for (int r = 0; r < m.GetNrows() && ri; ++r)
    if (ri[r + 1] > ri[r])
      ++n;
  return n;
}

bool RowStores(const int *ri, int r) { return ri && ri[r + 1] > ri[r]; }

// The value at column offset c of a row, walking the row forward from `pos`.
double ValueAt(const int *ci, const double *el, int &pos, int end, int c, bool &found) {
  // `pos` belongs to the caller and survives between calls, so a whole row costs one pass. This
  // works only if c grows from call to call: with stored columns 1 and 4, asking for 4 and then 1
  // would miss column 1.
  while (pos < end && ci[pos] < c)
    ++pos;
  // `found` separates a stored 0.0 from a position that is not stored, as both return 0.0.
  found = pos < end && ci[pos] == c;
  return found ? el[pos] : 0.0;
}

double RandomValue(double &seed, double shift, double scale, double alpha) {
  // The draw happens even when alpha equals beta, so the seed advances by the same amount either
  // way. Otherwise the result is alpha + r * (beta - alpha): for alpha = 2 and beta = 6, scale is
  // 4 and shift is 0.5, so r = 0.25 gives 3.
  const double r = Drand(seed);
  return scale != 0.0 ? (r + shift) * scale : alpha;
}

} // namespace

// Packs the values that are not exactly 0.0 to the front in row order, sets
// every row's end and shrinks the storage to what was kept.
void TMatrixDSparse::KeepNonZeros() {
  if (!fRowIndex)
    return;
  // Packing in place works because `kept` never runs ahead of k, so no unread slot is overwritten.
  // With row ends 2 and 3 and values 5, 0, 7, the result is row ends 1 and 2 with values 5, 7. A
  // NaN compares unequal to 0.0 and is kept.
  int kept = 0;
  int begin = 0;
  for (int r = 0; r < fNrows; ++r) {
    // The old end is read before it is overwritten below, and then serves as the next row's begin;
    // reading fRowIndex[r] for that would return the new, packed offset.
    const int end = fRowIndex[r + 1];
    for (int k = begin; k < end; ++k)
      if (fElements[k] != 0.0) {
        fColIndex[kept] = fColIndex[k];
        fElements[kept] = fElements[k];
        ++kept;
      }
    begin = end;
    fRowIndex[r + 1] = kept;
  }
  SetSparseIndex(kept);
}

bool TMatrixDSparse::ProductChecks(int a_ncols, int a_collwb, int b_ncols, int b_collwb, const void *a,
                                   const void *b) {
  // Each product element is a row of A against a row of B summed over shared columns, so the
  // column ranges must agree in both length and lower bound.
  if (a_ncols != b_ncols || a_collwb != b_collwb) {
    Error("AMultBt", "A and B columns incompatible");
    Invalidate();
    return false;
  }
  // Building the result reallocates this matrix, and even without that its elements are
  // overwritten while the operands are still being read, so neither operand may be this matrix.
  if (a == this) {
    Error("AMultB", "this = &a");
    Invalidate();
    return false;
  }
  if (b == this) {
    Error("AMultB", "this = &b");
    Invalidate();
    return false;
  }
  return true;
}

// Without the build flag the product lands in this matrix's structure, which
// must have the product's shape, or the walks would leave the operands' rows.
bool TMatrixDSparse::ProductShapeFits(int a_nrows, int a_rowlwb, int b_nrows, int b_rowlwb) {
  // The columns of the result correspond to the rows of B, hence fNcols and fColLwb are compared
  // with B's row values.
  if (fNrows != a_nrows || fRowLwb != a_rowlwb || fNcols != b_nrows || fColLwb != b_rowlwb || !fRowIndex) {
    Error("AMultBt", "this matrix has wrong shape");
    Invalidate();
    return false;
  }
  return true;
}

namespace {

// Lays out the candidates of a built product: for each row i of the result
// with rowUsed(i), every column j with colUsed(j).
template <class RowUsed, class ColUsed>
void LayCandidates(int *ri, int *ci, int nrows, int ncols, RowUsed rowUsed, ColUsed colUsed) {
  // For three rows with rows 0 and 2 used, and columns 1 and 3 used, ri becomes 0, 2, 2, 4 and ci
  // becomes 1, 3, 1, 3. Counting j upwards is what keeps the columns of each row ascending.
  int n = 0;
  ri[0] = 0;
  for (int i = 0; i < nrows; ++i) {
    if (rowUsed(i))
      for (int j = 0; j < ncols; ++j)
        if (colUsed(j))
          ci[n++] = j;
    ri[i + 1] = n;
  }
}

} // namespace

void TMatrixDSparse::AMultBt(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr) {
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  if (!ProductChecks(a.fNcols, a.fColLwb, b.fNcols, b.fColLwb, &a, &b))
    return;
  const int *ria = a.fRowIndex, *rib = b.fRowIndex;
  if (constr) {
    // An element can differ from zero only if both its row of A and its row of B store something.
    // Two such rows in A and three in B give 6 candidates, however large the matrices are.
    const int n_a = NonEmptyRows(a), n_b = NonEmptyRows(b);
    Allocate(a.fNrows, b.fNrows, a.fRowLwb, b.fRowLwb, 1, n_a * n_b);
    if (!IsValid())
      return;
    LayCandidates(
        fRowIndex, fColIndex, fNrows, fNcols, [&](int i) { return RowStores(ria, i); },
        [&](int j) { return RowStores(rib, j); });
  } else if (!ProductShapeFits(a.fNrows, a.fRowLwb, b.fNrows, b.fRowLwb)) {
    return;
  }
  double *el = fElements;
  for (int i = 0; i < fNrows; ++i)
    for (int k = fRowIndex[i]; k < fRowIndex[i + 1]; ++k) {
      const int j = fColIndex[k];
      double sum = 0.0;
      int ia = RowBegin(ria, i), ea = RowEnd(ria, i);
      int ib = RowBegin(rib, j), eb = RowEnd(rib, j);
      // Merges two ascending rows and multiplies only where the columns match. Columns 0 and 2
      // with values 2 and 3 against columns 2 and 3 with values 4 and 1 leave one match, 3 * 4 =
      // 12.
      while (ia < ea && ib < eb) {
        const int ca = a.fColIndex[ia], cb = b.fColIndex[ib];
        if (ca < cb)
          ++ia;
        else if (cb < ca)
          ++ib;
        else
          sum += a.fElements[ia++] * b.fElements[ib++];
      }
      el[k] = sum;
    }
  // Candidates whose sum came out as 0.0 are removed only from a structure built here; with constr
  // 0 they stay stored, so the existing positions are unchanged.
  if (constr)
    KeepNonZeros();
}

void TMatrixDSparse::AMultBt(const TMatrixDSparse &a, const TMatrixD &b, int constr) {
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  if (!ProductChecks(a.fNcols, a.fColLwb, b.GetNcols(), b.GetColLwb(), &a, &b))
    return;
  const int *ria = a.fRowIndex;
  if (constr) {
    // Each row of a dense B may contribute, so only empty rows of A cut the number of candidates.
    Allocate(a.fNrows, b.GetNrows(), a.fRowLwb, b.GetRowLwb(), 1, NonEmptyRows(a) * b.GetNrows());
    if (!IsValid())
      return;
    LayCandidates(
        fRowIndex, fColIndex, fNrows, fNcols, [&](int i) { return RowStores(ria, i); },
        [](int) { return true; });
  } else if (!ProductShapeFits(a.fNrows, a.fRowLwb, b.GetNrows(), b.GetRowLwb())) {
    return;
  }
  const double *bp = b.GetMatrixArray();
  const int bcols = b.GetNcols();
  double *el = fElements;
  for (int i = 0; i < fNrows; ++i)
    for (int k = fRowIndex[i]; k < fRowIndex[i + 1]; ++k) {
      const int j = fColIndex[k];
      double sum = 0.0;
      // Dense values lie row after row, so with bcols = 3, row j = 2 and column 1 are found at
      // index 7. No merge is needed because any column can be addressed directly.
      for (int ia = RowBegin(ria, i); ia < RowEnd(ria, i); ++ia)
        sum += a.fElements[ia] * bp[j * bcols + a.fColIndex[ia]];
      el[k] = sum;
    }
  if (constr)
    KeepNonZeros();
}

void TMatrixDSparse::AMultBt(const TMatrixD &a, const TMatrixDSparse &b, int constr) {
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  if (!ProductChecks(a.GetNcols(), a.GetColLwb(), b.fNcols, b.fColLwb, &a, &b))
    return;
  const int *rib = b.fRowIndex;
  if (constr) {
    // The mirror case: each row of the dense A may contribute, and only empty rows of B are left
    // out.
    Allocate(a.GetNrows(), b.fNrows, a.GetRowLwb(), b.fRowLwb, 1, a.GetNrows() * NonEmptyRows(b));
    if (!IsValid())
      return;
    LayCandidates(
        fRowIndex, fColIndex, fNrows, fNcols, [](int) { return true; },
        [&](int j) { return RowStores(rib, j); });
  } else if (!ProductShapeFits(a.GetNrows(), a.GetRowLwb(), b.fNrows, b.fRowLwb)) {
    return;
  }
  const double *ap = a.GetMatrixArray();
  const int acols = a.GetNcols();
  double *el = fElements;
  for (int i = 0; i < fNrows; ++i)
    for (int k = fRowIndex[i]; k < fRowIndex[i + 1]; ++k) {
      const int j = fColIndex[k];
      double sum = 0.0;
      for (int ib = RowBegin(rib, j); ib < RowEnd(rib, j); ++ib)
        sum += ap[i * acols + b.fColIndex[ib]] * b.fElements[ib];
      el[k] = sum;
    }
  if (constr)
    KeepNonZeros();
}

void TMatrixDSparse::AMultB(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr) {
  // A * B equals A times the transpose of B's transpose, so transposing B once turns its columns
  // into rows that AMultBt can walk.
  const TMatrixDSparse bt(kTransposed, b);
  AMultBt(a, bt, constr);
}

void TMatrixDSparse::AMultB(const TMatrixDSparse &a, const TMatrixD &b, int constr) {
  // The transposing constructor takes a sparse prototype, so the dense operand is converted first;
  // the product then runs through the sparse-sparse overload.
  const TMatrixDSparse bsp(b);
  const TMatrixDSparse bt(kTransposed, bsp);
  AMultBt(a, bt, constr);
}

void TMatrixDSparse::AMultB(const TMatrixD &a, const TMatrixDSparse &b, int constr) {
  // A stays dense, which selects the overload that indexes A directly.
  const TMatrixDSparse bt(kTransposed, b);
  AMultBt(a, bt, constr);
}

void TMatrixDSparse::Mult(const TMatrixDSparse &a, const TMatrixDSparse &b) {
  // Passing 0 means this matrix must already have the product's shape and a row index. Only
  // positions it stores are computed; a non-zero product elsewhere is not recorded.
  const TMatrixDSparse bt(kTransposed, b);
  AMultBt(a, bt, 0);
}

void TMatrixDSparse::AddOrSubtract(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr, double sign,
                                   const char *method, const char *selfMethod) {
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  // A mismatch returns without calling Invalidate, unlike the two checks for this matrix being an
  // operand.
  if (a.fNrows != b.fNrows || a.fNcols != b.fNcols || a.fRowLwb != b.fRowLwb || a.fColLwb != b.fColLwb) {
    Error(method, "matrices not compatible");
    return;
  }
  if (this == &a) {
    Error(selfMethod, "this = &a");
    Invalidate();
    return;
  }
  if (this == &b) {
    Error(selfMethod, "this = &b");
    Invalidate();
    return;
  }
  if (constr) {
    // No element slots are requested here, since SetSparseIndexAB works out the structure from
    // both operands.
    Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 0, 0);
    SetSparseIndexAB(a, b);
  } else if (fNrows != a.fNrows || fNcols != a.fNcols || fRowLwb != a.fRowLwb || fColLwb != a.fColLwb) {
    Error(method, "matrices not compatible");
    return;
  }
  if (!fRowIndex)
    return;
  double *el = fElements;
  // Each row is a three-way walk: k visits the positions of the result while ia and ib follow in a
  // and b. If the result stores columns 0, 2, 3 and a has 1, 5 at 0, 2 and b has 5, 4 at 2, 3,
  // then a - b yields 1, 0, -4, and packing drops the 0.
  for (int r = 0; r < fNrows; ++r) {
    int ia = RowBegin(a.fRowIndex, r), ea = RowEnd(a.fRowIndex, r);
    int ib = RowBegin(b.fRowIndex, r), eb = RowEnd(b.fRowIndex, r);
    for (int k = fRowIndex[r]; k < fRowIndex[r + 1]; ++k) {
      const int c = fColIndex[k];
      bool found = false;
      double v = 0.0;
      const double av = ValueAt(a.fColIndex, a.fElements, ia, ea, c, found);
      if (found)
        v += av;
      // A position found only in b starts from v = 0.0, so a difference gives -bv there.
      const double bv = ValueAt(b.fColIndex, b.fElements, ib, eb, c, found);
      if (found)
        v = sign > 0 ? v + bv : v - bv;
      el[k] = v;
    }
  }
  if (constr)
    KeepNonZeros();
}

void TMatrixDSparse::APlusB(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr) {
  AddOrSubtract(a, b, constr, 1.0, "APlusB(const TMatrixDSparse &,const TMatrixDSparse &", "APlusB");
}

void TMatrixDSparse::AMinusB(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr) {
  AddOrSubtract(a, b, constr, -1.0, "AMinusB(const TMatrixDSparse &,const TMatrixDSparse &", "AMinusB");
}

// Sums and differences with one dense operand keep this matrix's structure:
// with the build flag it first takes the dense values at its stored positions.
void TMatrixDSparse::MixDense(const TMatrixDSparse &sp, const TMatrixD &dense, int constr, DenseMix mix,
                              const char *method, const char *selfMethod) {
  TMatrixDSparse &self = *this;
  if (!MK_ASSERT(sp.IsValid()) || !MK_ASSERT(dense.IsValid()))
    return;
  if (sp.GetNrows() != dense.GetNrows() || sp.GetNcols() != dense.GetNcols() ||
      sp.GetRowLwb() != dense.GetRowLwb() || sp.GetColLwb() != dense.GetColLwb()) {
    self.Error(method, "matrices not compatible");
    return;
  }
  // Only the sparse operand can be the same object as this matrix, as the dense one has a
  // different class.
  if (&self == &sp) {
    self.Error(selfMethod, mix == DenseMix::kDenseMinusSparse ? "this = &b" : "this = &a");
    self.Invalidate();
    return;
  }
  if (constr) {
    // After this assignment el[k] holds the dense operand's value, and the loop below combines the
    // sparse value into it in place.
    self = dense;
    if (!self.IsValid())
      return;
  } else if (self.GetNrows() != sp.GetNrows() || self.GetNcols() != sp.GetNcols() ||
             self.GetRowLwb() != sp.GetRowLwb() || self.GetColLwb() != sp.GetColLwb()) {
    self.Error(method, "matrices not compatible");
    return;
  }
  // These pointers are taken after the assignment because it may replace the arrays.
  const int *ri = self.GetRowIndexArray();
  const int *ci = self.GetColIndexArray();
  double *el = self.GetMatrixArray();
  const int *sri = sp.GetRowIndexArray();
  const int *sci = sp.GetColIndexArray();
  const double *sel = sp.GetMatrixArray();
  // The walk follows the positions of this matrix, so an element of sp at a position not stored
  // here is passed over.
  for (int r = 0; r < self.GetNrows() && ri; ++r) {
    int is = RowBegin(sri, r), es = RowEnd(sri, r);
    for (int k = ri[r]; k < ri[r + 1]; ++k) {
      bool found = false;
      const double sv = ValueAt(sci, sel, is, es, ci[k], found);
      switch (mix) {
      case DenseMix::kSparsePlusDense:
        if (found)
          el[k] = el[k] + sv;
        break;
      case DenseMix::kSparseMinusDense:
        // There is no test of `found`, because the sign of the dense value must change even where
        // sp stores nothing: a dense 4 with no sparse partner becomes 0 - 4 = -4. The other two
        // modes can leave such an element alone.
        el[k] = sv - el[k];
        break;
      case DenseMix::kDenseMinusSparse:
        if (found)
          el[k] = el[k] - sv;
        break;
      }
    }
  }
  if (constr)
    KeepNonZeros();
}

void TMatrixDSparse::APlusB(const TMatrixDSparse &a, const TMatrixD &b, int constr) {
  MixDense(a, b, constr, DenseMix::kSparsePlusDense, "APlusB(const TMatrixDSparse &,const TMatrixD &",
           "APlusB");
}

void TMatrixDSparse::AMinusB(const TMatrixDSparse &a, const TMatrixD &b, int constr) {
  MixDense(a, b, constr, DenseMix::kSparseMinusDense, "AMinusB(const TMatrixDSparse &,const TMatrixD &",
           "AMinusB");
}

void TMatrixDSparse::AMinusB(const TMatrixD &a, const TMatrixDSparse &b, int constr) {
  MixDense(b, a, constr, DenseMix::kDenseMinusSparse, "AMinusB(const TMatrixD &,const TMatrixDSparse &",
           "AMinusB");
}

TMatrixDSparse::TMatrixDSparse(const TMatrixDSparse &a, EMatrixCreatorsOp2 op, const TMatrixDSparse &b)
    : TMatrixDSparse() {
  // Marked invalid up front, so a failed operand check, a shape mismatch in a sum or an op without
  // a case does not end in an empty matrix that looks valid.
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  switch (op) {
  case kMult: {
    const TMatrixDSparse bt(kTransposed, b);
    AMultBt(a, bt, 1);
    break;
  }
  case kMultTranspose:
    AMultBt(a, b, 1);
    break;
  case kPlus:
    APlusB(a, b, 1);
    break;
  case kMinus:
    AMinusB(a, b, 1);
    break;
  default:
    Error("TMatrixDSparse(EMatrixCreatorOp2)", "operation %d not yet implemented", op);
  }
}

// ---- in-place operators

TMatrixDSparse &TMatrixDSparse::operator+=(const TMatrixDSparse &source) {
  // APlusB refuses this matrix as an operand, so the old contents are copied. For m += m the copy
  // stands in for both operands and each stored value doubles.
  const TMatrixDSparse c(*this);
  APlusB(c, &source == this ? c : source, 1);
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator-=(const TMatrixDSparse &source) {
  // Same arrangement as operator+=. For m -= m, finite elements cancel to 0.0 and are dropped, so
  // the matrix ends up storing nothing.
  const TMatrixDSparse c(*this);
  AMinusB(c, &source == this ? c : source, 1);
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator*=(const TMatrixDSparse &source) {
  const TMatrixDSparse c(*this);
  // Both operands must be complete before AMultBt rebuilds this matrix. The shape may change: a
  // 2x3 matrix times a 3x4 one leaves 2x4.
  const TMatrixDSparse t(kTransposed, &source == this ? c : source);
  AMultBt(c, t, 1);
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator+=(const TMatrixD &source) {
  // The result is limited to positions this matrix already stores. The free operator+ differs: it
  // converts the dense operand to sparse and builds from the structure of both.
  const TMatrixDSparse c(*this);
  APlusB(c, source, 1);
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator-=(const TMatrixD &source) {
  const TMatrixDSparse c(*this);
  AMinusB(c, source, 1);
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator*=(const TMatrixD &source) {
  // Unlike the dense sum and difference, this builds a new structure from the product.
  const TMatrixDSparse c(*this);
  AMultB(c, source, 1);
  return *this;
}

// ---- scalar operations

TMatrixDSparse &TMatrixDSparse::operator=(double val) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  // The last row index entry is the count of stored elements, so 0 here means there is no position
  // that could receive val.
  if (fNrowIndex > 0 && fRowIndex[fNrowIndex - 1] == 0) {
    Error("operator=(double", "row/col indices are not set");
    Invalidate();
    return *this;
  }
  std::fill(fElements, fElements + fNelems, val);
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator+=(double val) {
  // Results are not repacked, so adding 2 to a stored -2 leaves a stored 0.0, and NonZeros still
  // counts it.
  if (MK_ASSERT(IsValid()))
    for (int k = 0; k < fNelems; ++k)
      fElements[k] += val;
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator-=(double val) {
  if (MK_ASSERT(IsValid()))
    for (int k = 0; k < fNelems; ++k)
      fElements[k] -= val;
  return *this;
}

TMatrixDSparse &TMatrixDSparse::operator*=(double val) {
  if (MK_ASSERT(IsValid()))
    for (int k = 0; k < fNelems; ++k)
      fElements[k] *= val;
  return *this;
}

// ---- free operators

TMatrixDSparse operator+(const TMatrixDSparse &a, const TMatrixDSparse &b) {
  return TMatrixDSparse(a, TMatrixDBase::kPlus, b);
}
TMatrixDSparse operator+(const TMatrixDSparse &a, const TMatrixD &b) {
  // The combining constructor accepts sparse operands only, hence the temporary made from b.
  return TMatrixDSparse(a, TMatrixDBase::kPlus, TMatrixDSparse(b));
}
TMatrixDSparse operator+(const TMatrixD &a, const TMatrixDSparse &b) {
  return TMatrixDSparse(TMatrixDSparse(a), TMatrixDBase::kPlus, b);
}
TMatrixDSparse operator+(const TMatrixDSparse &a, double val) {
  TMatrixDSparse target(a);
  target += val;
  return target;
}
TMatrixDSparse operator+(double val, const TMatrixDSparse &a) { return a + val; }

TMatrixDSparse operator-(const TMatrixDSparse &a, const TMatrixDSparse &b) {
  return TMatrixDSparse(a, TMatrixDBase::kMinus, b);
}
TMatrixDSparse operator-(const TMatrixDSparse &a, const TMatrixD &b) {
  return TMatrixDSparse(a, TMatrixDBase::kMinus, TMatrixDSparse(b));
}
TMatrixDSparse operator-(const TMatrixD &a, const TMatrixDSparse &b) {
  return TMatrixDSparse(TMatrixDSparse(a), TMatrixDBase::kMinus, b);
}
TMatrixDSparse operator-(const TMatrixDSparse &a, double val) {
  TMatrixDSparse target(a);
  target -= val;
  return target;
}
TMatrixDSparse operator-(double val, const TMatrixDSparse &a) {
  // Computes (a - val) * -1, which is val - a at the stored positions: a stored 3 with val = 5
  // goes to -2 and then to 2. Positions not stored remain 0.0 and do not become val.
  TMatrixDSparse target(a);
  target -= val;
  target *= -1.0;
  return target;
}

TMatrixDSparse operator*(const TMatrixDSparse &a, const TMatrixDSparse &b) {
  return TMatrixDSparse(a, TMatrixDBase::kMult, b);
}
TMatrixDSparse operator*(const TMatrixDSparse &a, const TMatrixD &b) {
  return TMatrixDSparse(a, TMatrixDBase::kMult, TMatrixDSparse(b));
}
TMatrixDSparse operator*(const TMatrixD &a, const TMatrixDSparse &b) {
  return TMatrixDSparse(TMatrixDSparse(a), TMatrixDBase::kMult, b);
}
TMatrixDSparse operator*(double val, const TMatrixDSparse &a) {
  TMatrixDSparse target(a);
  target *= val;
  return target;
}
TMatrixDSparse operator*(const TMatrixDSparse &a, double val) { return val * a; }

TMatrixDSparse &Add(TMatrixDSparse &target, double scalar, const TMatrixDSparse &source) {
  // Scaling a copy leaves source unchanged and lets source and target be the same matrix.
  TMatrixDSparse scaled(source);
  scaled *= scalar;
  target += scaled;
  return target;
}

TMatrixDSparse &ElementMult(TMatrixDSparse &target, const TMatrixDSparse &source) {
  if (!AreCompatible(target, source)) {
    TError::Error("ElementMult(TMatrixDSparse &,const TMatrixDSparse &)", "matrices not compatible");
    target.Invalidate();
    return target;
  }
  // Elements are paired by slot number, not by row and column, so slot k must mean the same
  // position in both matrices.
  double *tp = target.GetMatrixArray();
  const double *sp = source.GetMatrixArray();
  for (int k = 0; k < target.GetNoElements(); ++k)
    tp[k] *= sp[k];
  return target;
}

TMatrixDSparse &ElementDiv(TMatrixDSparse &target, const TMatrixDSparse &source) {
  if (!AreCompatible(target, source)) {
    TError::Error("ElementDiv(TMatrixD &,const TMatrixD &)", "matrices not compatible");
    target.Invalidate();
    return target;
  }
  double *tp = target.GetMatrixArray();
  const double *sp = source.GetMatrixArray();
  // Division stops at the first divisor equal to 0.0; elements in earlier slots have already been
  // divided by then.
  for (int k = 0; k < target.GetNoElements(); ++k) {
    if (!MK_ASSERT(sp[k] != 0.0))
      return target;
    tp[k] /= sp[k];
  }
  return target;
}

// ---- norms and predicates

double TMatrixDSparse::RowNorm() const {
  if (!MK_ASSERT(IsValid()))
    return 0.0;
  // The norm is the largest row sum of absolute values: rows 1, -4 and 3 give 5. A matrix that
  // stores nothing gives 0.0.
  double norm = 0.0;
  int walked = 0;
  for (int r = 0; r < fNrows && fRowIndex; ++r) {
    double sum = 0.0;
    for (int k = fRowIndex[r]; k < fRowIndex[r + 1]; ++k, ++walked)
      sum += std::fabs(fElements[k]);
    if (sum > norm)
      norm = sum;
  }
  // Checks that the row offsets account for exactly fNelems elements, neither skipping nor
  // repeating a slot.
  MK_ASSERT(walked == fNelems);
  return norm;
}

double TMatrixDSparse::ColNorm() const {
  if (!MK_ASSERT(IsValid()))
    return 0.0;
  // Column sums of this matrix are row sums of its transpose.
  const TMatrixDSparse t(kTransposed, *this);
  return t.RowNorm();
}

bool TMatrixDSparse::IsSymmetric() const {
  if (!MK_ASSERT(IsValid()))
    return false;
  // The lower bounds must match too, because equal offsets would otherwise stand for different row
  // and column numbers.
  if (fNrows != fNcols || fRowLwb != fColLwb)
    return false;
  // Position by position; an element that is not stored counts as 0.0.
  const TMatrixDSparse t(kTransposed, *this);
  for (int r = 0; r < fNrows && fRowIndex; ++r) {
    int ia = fRowIndex[r], ea = fRowIndex[r + 1];
    int ib = RowBegin(t.fRowIndex, r), eb = RowEnd(t.fRowIndex, r);
    while (ia < ea || ib < eb) {
      double va = 0.0, vb = 0.0;
      // Takes the smaller column of the two rows, or whichever row still has elements, and leaves
      // the other value at 0.0. A stored 0.0 at (0,1) therefore matches a missing (1,0).
      if (ib >= eb || (ia < ea && fColIndex[ia] < t.fColIndex[ib]))
        va = fElements[ia++];
      else if (ia >= ea || t.fColIndex[ib] < fColIndex[ia])
        vb = t.fElements[ib++];
      else {
        va = fElements[ia++];
        vb = t.fElements[ib++];
      }
      // Written as a negated equality, so a NaN makes the matrix count as not symmetric.
      if (!(va == vb))
        return false;
    }
  }
  return true;
}

TMatrixDBase &TMatrixDSparse::NormByDiag(const TVectorD &, const char *) {
  MayNotUse("NormByDiag");
  return *this;
}

TMatrixDSparse &TMatrixDSparse::Randomize(double alpha, double beta, double &seed) {
  if (!MK_ASSERT(IsValid()) || !fRowIndex)
    return *this;
  // Calculated in 64 bits because rows times columns can exceed an int, as with 100000 by 100000.
  const long long length = static_cast<long long>(fNrows) * fNcols;
  const int m = static_cast<int>(std::min<long long>(fNelems, length));
  // Slots beyond the number of positions would lie outside every row.
  if (m != fNelems)
    SetSparseIndex(m);
  // Fetched after the possible resize above, which may replace the arrays.
  int *ri = WritableRowIndex();
  int *ci = WritableColIndex();
  double *el = WritableElements();
  const double scale = beta - alpha;
  const double shift = scale != 0.0 ? alpha / scale : 0.0;
  ri[0] = 0;
  int selected = 0;
  int closed = 0;
  for (long long k = 0; k < length; ++k) {
    const double r = Drand(seed);
    // Accepts a position with probability (still needed) / (still left). For draws from 0 up to
    // but not including 1 this gives exactly m positions: once the two counts are equal every
    // remaining one is taken, and once nothing is needed none is. Going in row order yields
    // ascending columns without sorting.
    if ((m - selected) > r * static_cast<double>(length - k)) {
      // With fNcols = 4, k = 6 is row 1, column 2. With no columns, length is 0 and this division
      // is never reached.
      const int row = static_cast<int>(k / fNcols);
      // Ends all rows before this one at the current count, including rows that received nothing.
      // If the first hit is in row 2, ri[1] and ri[2] both become 0.
      while (closed < row)
        ri[++closed] = selected;
      ci[selected] = static_cast<int>(k % fNcols);
      el[selected] = RandomValue(seed, shift, scale, alpha);
      ++selected;
    }
  }
  // Rows after the last selected position still need their end offsets.
  while (closed < fNrows)
    ri[++closed] = m;
  MK_ASSERT(selected == m);
  return *this;
}

void TMatrixDSparse::AppendDiagonalAndClose(int row, double value, int &written) {
  // Adds the absolute values already written in this row to the diagonal: -2 and 3 with value 0.5
  // store 5.5. The diagonal has the highest column in a lower triangular row, so appending it last
  // keeps the columns ascending.
  double s = 0.0;
  for (int k = fRowIndex[row]; k < written; ++k)
    s += std::fabs(fElements[k]);
  fColIndex[written] = row;
  fElements[written] = value + s;
  ++written;
  fRowIndex[row + 1] = written;
}

TMatrixDSparse &TMatrixDSparse::RandomizePD(double alpha, double beta, double &seed) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (fNrows != fNcols || fRowLwb != fColLwb) {
    Error("RandomizePD(double &", "matrix should be square");
    Invalidate();
    return *this;
  }
  const int n = fNrows;
  if (n <= 0 || !fRowIndex)
    return *this;
  const double scale = beta - alpha;
  const double shift = scale != 0.0 ? alpha / scale : 0.0;
  // Counts the positions strictly below the diagonal, 6 for n = 4.
  const long long length = static_cast<long long>(n) * (n - 1) / 2;
  // Every diagonal element needs a slot; the lower triangle gets what is left.
  const int m = static_cast<int>(std::min<long long>(length, std::max(0, fNelems - n)));
  ReplaceElementArrays(new int[n + m](), new double[n + m](), n + m);
  WritableRowIndex();

  int written = 0;
  // Row 0 has nothing to the left of its diagonal, so it is written and closed directly. The 1e-08
  // keeps a diagonal above zero even when the drawn value is 0.
  fRowIndex[0] = 0;
  fColIndex[0] = 0;
  fElements[0] = RandomValue(seed, shift, scale, alpha) + 1e-08;
  written = 1;
  fRowIndex[1] = 1;
  int closed = 1;
  int selected = 0;
  for (long long t = 0; t < length; ++t) {
    const double r = Drand(seed);
    if ((m - selected) > r * static_cast<double>(length - t)) {
      // Converts the running number t into a position below the diagonal, where row b + 1 starts
      // at b * (b + 1) / 2. For t = 4, b is 2 and that row starts at 3, giving row 3, column 1.
      long long b = static_cast<long long>(std::floor((std::sqrt(8.0 * t + 1.0) - 1.0) * 0.5));
      // The square root can round to a neighbouring row for large t, so b is corrected with exact
      // integer arithmetic in both directions.
      while ((b + 1) * (b + 2) / 2 <= t)
        ++b;
      while (b * (b + 1) / 2 > t)
        --b;
      const int row = static_cast<int>(b + 1);
      const int col = static_cast<int>(t - b * (b + 1) / 2);
      // Earlier rows must receive their diagonal and end offset before an element of this row is
      // written, since rows lie one after another in the arrays.
      while (closed < row) {
        AppendDiagonalAndClose(closed, RandomValue(seed, shift, scale, alpha) + 1e-08, written);
        ++closed;
      }
      const double v = RandomValue(seed, shift, scale, alpha);
      fColIndex[written] = col;
      fElements[written] = v;
      ++written;
      // The column is smaller than the current row, so row `col` is closed and its last slot is
      // its diagonal. Together with the sum in AppendDiagonalAndClose, each element adds its
      // absolute value to the diagonals of both its row and its column. If the drawn diagonal
      // parts are positive, every diagonal then exceeds the sum of the other absolute values in
      // its row, which makes the symmetric result positive definite.
      double &diag = fElements[fRowIndex[col + 1] - 1];
      diag = std::fabs(v) + diag;
      ++selected;
    }
  }
  MK_ASSERT(selected == m);
  // Closes the remaining rows, which hold only a diagonal unless the last selected element lies in
  // the first of them.
  while (closed < n) {
    AppendDiagonalAndClose(closed, RandomValue(seed, shift, scale, alpha) + 1e-08, written);
    ++closed;
  }
  fNelems = written;

  // Adding the transpose mirrors the lower triangle into the upper one, so up to n + 2 * m
  // elements end up stored. It is a separate matrix because the sum rebuilds this one.
  const TMatrixDSparse tr(kTransposed, *this);
  *this += tr;
  // The sum counted each diagonal element twice, so halving restores it.
  for (int i = 0; i < fNrows && fRowIndex; ++i) {
    const int p = FindInRow(i, i);
    if (p >= 0)
      fElements[p] *= 0.5;
  }
  return *this;
}
