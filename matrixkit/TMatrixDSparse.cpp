// Sparse matrix: storage, construction, filling, assignment and element access.

#include "matrixkit/TMatrixDSparse.h"

#include "matrixkit/TMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace detail = matrixkit::detail;

namespace {

// The trailing parentheses zero the array. A count of 0 gives null, so a matrix without stored
// elements has null column and element arrays, and code that copies or compares them has to test
// the count first.
int *NewInts(int n) { return n > 0 ? new int[n]() : nullptr; }
double *NewDoubles(int n) { return n > 0 ? new double[n]() : nullptr; }

void PrintLine(const char *fmt, int a, int b, int c) {
  std::printf(fmt, a, b, c);
  std::fflush(stdout);
}

} // namespace

// ---- array ownership

int *TMatrixDSparse::NoColumns() const {
  // Gives a non-null column pointer whenever a row index exists. The single static entry is shared
  // by all matrices, so it must be neither written nor freed.
  static int none[1] = {0};
  return fRowIndex ? none : nullptr;
}

// Frees just the arrays this matrix owns; borrowed ones are merely forgotten. The counts fNelems
// and fNrowIndex are left as they were, so a caller has to reset them along with this call, as
// Clear and Allocate do.
void TMatrixDSparse::ReleaseArrays() {
  if (fOwnRowIndex)
    delete[] fRowIndex;
  if (fOwnColIndex)
    delete[] fColIndex;
  if (fOwnElements)
    delete[] fElements;
  fRowIndex = nullptr;
  fColIndex = nullptr;
  fElements = nullptr;
  fOwnRowIndex = fOwnColIndex = fOwnElements = true;
}

// Takes ownership of both arrays, which must come from new[] or be null. The old arrays are freed
// here, so whatever is still needed from them has to be copied beforehand. The row index is not
// touched: the caller must bring its last entry into line with count.
void TMatrixDSparse::ReplaceElementArrays(int *colIndex, double *elements, int count) {
  if (fOwnColIndex)
    delete[] fColIndex;
  if (fOwnElements)
    delete[] fElements;
  fColIndex = colIndex;
  fElements = elements;
  fOwnColIndex = fOwnElements = true;
  fNelems = count;
}

// Copies a borrowed row index before the first change, so the lender's array keeps its contents.
// The pointer may change, so use the returned one and not an earlier copy of fRowIndex. The result
// is null if there is no row index at all.
int *TMatrixDSparse::WritableRowIndex() {
  if (!fOwnRowIndex && fRowIndex) {
    int *copy = NewInts(fNrowIndex);
    std::copy(fRowIndex, fRowIndex + fNrowIndex, copy);
    fRowIndex = copy;
  }
  fOwnRowIndex = true;
  return fRowIndex;
}

// Same scheme for the columns, with fNelems as the length, so fNelems must still describe the
// current array when this is called.
int *TMatrixDSparse::WritableColIndex() {
  if (!fOwnColIndex && fColIndex) {
    int *copy = NewInts(fNelems);
    std::copy(fColIndex, fColIndex + fNelems, copy);
    fColIndex = copy;
  }
  fOwnColIndex = true;
  return fColIndex;
}

double *TMatrixDSparse::WritableElements() {
  if (!fOwnElements && fElements) {
    double *copy = NewDoubles(fNelems);
    std::copy(fElements, fElements + fNelems, copy);
    fElements = copy;
  }
  fOwnElements = true;
  return fElements;
}

// No stored elements; every row ends at 0.
void TMatrixDSparse::EmptyStructure() {
  ReplaceElementArrays(nullptr, nullptr, 0);
  int *ri = WritableRowIndex();
  if (ri)
    std::fill(ri, ri + fNrowIndex, 0);
}

// Position of column offset c in row offset r, or -1.
int TMatrixDSparse::FindInRow(int r, int c) const {
  // Row r occupies positions fRowIndex[r] to fRowIndex[r + 1] - 1, with ascending columns, as the
  // binary search requires. With row index 0, 2, 3 and columns 1, 4, 0, looking up (0, 4) gives
  // position 1 and (1, 0) gives 2. The position found counts only if it really holds c.
  const int s = fRowIndex[r];
  const int n = fRowIndex[r + 1] - s;
  const long long p = TMath::BinarySearch(n, fColIndex + s, c);
  if (p >= 0 && fColIndex[s + p] == c)
    return s + static_cast<int>(p);
  return -1;
}

// ---- construction

TMatrixDSparse::TMatrixDSparse()
    : fRowIndex(nullptr), fColIndex(nullptr), fElements(nullptr), fOwnRowIndex(true), fOwnColIndex(true),
      fOwnElements(true) {}

TMatrixDSparse::TMatrixDSparse(int no_rows, int no_cols) : TMatrixDSparse() {
  Allocate(no_rows, no_cols, 0, 0, 1, 0);
}

TMatrixDSparse::TMatrixDSparse(int row_lwb, int row_upb, int col_lwb, int col_upb) : TMatrixDSparse() {
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, 1, 0);
}

TMatrixDSparse::TMatrixDSparse(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr, int *row, int *col,
                               double *data)
    : TMatrixDSparse() {
  // The index ranges are checked before anything is allocated, and only for nr > 0, since a
  // minimum needs at least one entry. The arrays of the caller are later sorted in place by
  // SetMatrixArray.
  if (nr > 0) {
    const int irowmin = row[TMath::LocMin(nr, row)];
    const int irowmax = row[TMath::LocMax(nr, row)];
    const int icolmin = col[TMath::LocMin(nr, col)];
    const int icolmax = col[TMath::LocMax(nr, col)];
    if (!MK_ASSERT(row_lwb <= irowmin && irowmax <= row_upb) ||
        !MK_ASSERT(col_lwb <= icolmin && icolmax <= col_upb))
      return;
  }
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, 1, nr);
  if (IsValid())
    SetMatrixArray(nr, row, col, data);
}

// Copies the pattern without the values, limited to the shorter length on either side. The copy
// constructor needs it before its assignment, because operator= accepts only a source with an
// identical pattern.
void TMatrixDSparse::CopyStructureFrom(const TMatrixDSparse &source) {
  if (source.fRowIndex && fRowIndex)
    std::copy(source.fRowIndex, source.fRowIndex + std::min(fNrowIndex, source.fNrowIndex), fRowIndex);
  if (source.fColIndex && fColIndex)
    std::copy(source.fColIndex, source.fColIndex + std::min(fNelems, source.fNelems), fColIndex);
}

TMatrixDSparse::TMatrixDSparse(const TMatrixDSparse &source) : TMatrixDSparse() {
  if (!MK_ASSERT(source.IsValid()))
    return;
  Allocate(source.fNrows, source.fNcols, source.fRowLwb, source.fColLwb, 1, source.fNelems);
  CopyStructureFrom(source);
  *this = source;
}

TMatrixDSparse::TMatrixDSparse(const TMatrixD &source) : TMatrixDSparse() {
  if (!MK_ASSERT(source.IsValid()))
    return;
  // Three steps that depend on each other: NonZeros sizes the arrays, SetSparseIndex records where
  // the nonzeros are, and the assignment then reads values at just those positions. A dense row 0,
  // 5, 7 becomes columns 1, 2 with values 5, 7.
  Allocate(source.GetNrows(), source.GetNcols(), source.GetRowLwb(), source.GetColLwb(), 1,
           source.NonZeros());
  SetSparseIndex(source);
  *this = source;
}

TMatrixDSparse::TMatrixDSparse(EMatrixCreatorsOp1 op, const TMatrixDSparse &prototype) : TMatrixDSparse() {
  if (!MK_ASSERT(this != &prototype))
    return;
  // Marked invalid up front, so a bad prototype or an unknown operation leaves an invalid matrix;
  // Allocate makes it valid again.
  Invalidate();
  if (!MK_ASSERT(prototype.IsValid()))
    return;
  switch (op) {
  case kZero:
    Allocate(prototype.fNrows, prototype.fNcols, prototype.fRowLwb, prototype.fColLwb, 1, 0);
    break;
  case kUnit: {
    // The ones lie where the row and column index ranges overlap. Rows 0 to 2 with columns 1 to 4
    // share the indices 1 and 2, so two elements are stored; disjoint ranges give 0.
    const int lo = std::max(prototype.fRowLwb, prototype.fColLwb);
    const int hi = std::min(prototype.GetRowUpb(), prototype.GetColUpb());
    Allocate(prototype.fNrows, prototype.fNcols, prototype.fRowLwb, prototype.fColLwb, 1,
             std::max(0, hi - lo + 1));
    UnitMatrix();
    break;
  }
  case kTransposed:
    Allocate(prototype.fNcols, prototype.fNrows, prototype.fColLwb, prototype.fRowLwb, 1, prototype.fNelems);
    Transpose(prototype);
    break;
  case kAtA: {
    // AMultBt transposes its second operand itself, so passing the transposed prototype twice
    // yields At * A.
    const TMatrixDSparse at(kTransposed, prototype);
    AMultBt(at, at, 1);
    break;
  }
  default:
    Error("TMatrixDSparse(EMatrixCreatorOp1)", "operation %d not yet implemented", op);
  }
}

TMatrixDSparse::~TMatrixDSparse() {
  ReleaseArrays();
  fNelems = 0;
  fNrowIndex = 0;
}

void TMatrixDSparse::Allocate(int no_rows, int no_cols, int row_lwb, int col_lwb, int init, int nr_nonzeros) {
  (void)init; // arrays always start zeroed, so a half-built structure never holds garbage
  // A shape with no rows or columns is accepted only without stored elements; negative counts are
  // refused. A refused call returns before the old arrays are released.
  const bool ok =
      (nr_nonzeros <= 0) ? (no_rows >= 0 && no_cols >= 0 && nr_nonzeros >= 0) : (no_rows > 0 && no_cols > 0);
  if (!ok) {
    Error("Allocate", "no_rows=%d no_cols=%d non_zeros=%d", no_rows, no_cols, nr_nonzeros);
    Invalidate();
    return;
  }
  // The in-place operators rebuild a matrix that already holds arrays.
  ReleaseArrays();
  MakeValid();
  fNrows = no_rows;
  fNcols = no_cols;
  fRowLwb = row_lwb;
  fColLwb = col_lwb;
  // One entry more than there are rows, so that the end of the last row can be read like the
  // others. It starts as all zeros, meaning empty rows, even when nr_nonzeros is positive; whoever
  // allocates must fill in the structure before elements can be found.
  fNrowIndex = no_rows + 1;
  fNelems = nr_nonzeros;
  fIsOwner = true;
  fTol = kDefaultTol;
  fRowIndex = NewInts(fNrowIndex);
  if (nr_nonzeros > 0) {
    fElements = NewDoubles(nr_nonzeros);
    fColIndex = NewInts(nr_nonzeros);
  }
}

// ---- raw array access

TMatrixDBase &TMatrixDSparse::SetRowIndexArray(int *data) {
  // Copies fNrows + 1 entries without checking them. They must ascend from 0 to fNelems, or the
  // row walks will leave the element arrays.
  int *ri = WritableRowIndex();
  if (ri && data)
    std::memcpy(ri, data, static_cast<size_t>(fNrows + 1) * sizeof(int));
  return *this;
}

TMatrixDBase &TMatrixDSparse::SetColIndexArray(int *data) {
  int *ci = WritableColIndex();
  if (ci && data)
    std::memcpy(ci, data, static_cast<size_t>(fNelems) * sizeof(int));
  return *this;
}

TMatrixDBase &TMatrixDSparse::SetMatrixArray(const double *data, const char *) {
  // data holds fNelems values in storage order, row by row, not a full dense matrix. They are
  // written straight into fElements, so a matrix set up by Use changes the lender's values.
  if (fElements && data)
    std::memcpy(fElements, data, static_cast<size_t>(fNelems) * sizeof(double));
  return *this;
}

TMatrixDBase &TMatrixDSparse::SetMatrixArray(const float *data, const char *) {
  if (fElements && data)
    for (int i = 0; i < fNelems; ++i)
      fElements[i] = data[i];
  return *this;
}

void TMatrixDSparse::GetMatrix2Array(double *data, const char *) const {
  if (!MK_ASSERT(IsValid()))
    return;
  if (fNelems > 0)
    std::memcpy(data, fElements, static_cast<size_t>(fNelems) * sizeof(double));
}

TMatrixDSparse &TMatrixDSparse::SetMatrixArray(int nr, int *row, int *col, double *data) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (nr < 1) {
    Error("SetMatrixArray(int,int*,int*,double*", "nr <= 0");
    Invalidate();
    return *this;
  }
  // The ranges are checked before the sort, so a triplet out of range leaves both the matrix and
  // the caller's arrays as they were.
  const int irowmin = row[TMath::LocMin(nr, row)];
  const int irowmax = row[TMath::LocMax(nr, row)];
  const int icolmin = col[TMath::LocMin(nr, col)];
  const int icolmax = col[TMath::LocMax(nr, col)];
  if (!MK_ASSERT(irowmin >= fRowLwb && irowmax <= GetRowUpb()) ||
      !MK_ASSERT(icolmin >= fColLwb && icolmax <= GetColUpb()))
    return *this;

  // Reorders the caller's three arrays by row and then by column. Both passes below depend on it:
  // repeated positions become neighbours and the columns of a row come out ascending.
  DoubleLexSort(nr, row, col, data);

  // Triplets repeating a position are one element holding their sum; a sum of
  // exactly 0.0 is dropped like any zero triplet (NaN is kept).
  int m = 0;
  for (int i = 0; i < nr;) {
    double sum = 0.0;
    int j = i;
    for (; j < nr && row[j] == row[i] && col[j] == col[i]; ++j)
      sum += data[j];
    if (sum != 0.0)
      ++m;
    i = j;
  }

  // Existing arrays are reused only if they have the right length and belong to this matrix;
  // borrowed ones are replaced, not written.
  if (m != fNelems || !fOwnColIndex || !fOwnElements)
    ReplaceElementArrays(NewInts(m), NewDoubles(m), m);
  int *ri = WritableRowIndex();
  if (m == 0) {
    std::fill(ri, ri + fNrowIndex, 0);
    return *this;
  }

  // Triplets (0, 2, 1.0), (0, 2, 4.0), (1, 0, 3.0) in a matrix of two rows give columns 2, 0,
  // values 5.0, 3.0 and row index 0, 1, 2. A row without triplets repeats the previous end and is
  // thus empty.
  ri[0] = 0;
  int i = 0;
  int nelems = 0;
  for (int irow = 0; irow < fNrows; ++irow) {
    while (i < nr && row[i] - fRowLwb == irow) {
      double sum = 0.0;
      int j = i;
      for (; j < nr && row[j] == row[i] && col[j] == col[i]; ++j)
        sum += data[j];
      if (sum != 0.0) {
        fColIndex[nelems] = col[i] - fColLwb;
        fElements[nelems] = sum;
        ++nelems;
      }
      i = j;
    }
    ri[irow + 1] = nelems;
  }
  return *this;
}

// Changes the number of stored elements and keeps the leading ones. When growing, the added
// entries are zeros at column 0 and belong to no row yet, so the caller has to write the row index
// and columns next.
TMatrixDSparse &TMatrixDSparse::SetSparseIndex(int nelems_new) {
  if (nelems_new == fNelems)
    return *this;
  if (nelems_new < 0)
    nelems_new = 0;
  int *ci = NewInts(nelems_new);
  double *el = NewDoubles(nelems_new);
  const int keep = std::min(fNelems, nelems_new);
  if (keep > 0) {
    std::copy(fColIndex, fColIndex + keep, ci);
    std::copy(fElements, fElements + keep, el);
  }
  const int old = fNelems;
  ReplaceElementArrays(ci, el, nelems_new);
  // Shrinking cuts the row ends back to the new length: 0, 2, 5 reduced to 3 elements becomes 0,
  // 2, 3.
  if (nelems_new < old && fRowIndex) {
    int *ri = WritableRowIndex();
    for (int i = 0; i < fNrowIndex; ++i)
      if (ri[i] > nelems_new)
        ri[i] = nelems_new;
  }
  return *this;
}

// Takes over the pattern of source, not its values; the elements still have to be assigned
// afterwards. Bounds must agree as well as sizes, otherwise this matrix is invalidated.
TMatrixDSparse &TMatrixDSparse::SetSparseIndex(const TMatrixDBase &source) {
  if (!MK_ASSERT(source.IsValid()))
    return *this;
  if (fNrows != source.GetNrows() || fNcols != source.GetNcols() || fRowLwb != source.GetRowLwb() ||
      fColLwb != source.GetColLwb()) {
    Error("SetSparseIndex", "matrices not compatible");
    Invalidate();
    return *this;
  }
  if (&source == this)
    return *this;
  const int nr_nonzeros = source.NonZeros();
  if (nr_nonzeros != fNelems)
    SetSparseIndex(nr_nonzeros);
  int *ri = WritableRowIndex();
  int *ci = WritableColIndex();
  if (!ri)
    return *this;
  // A row index marks a sparse source, whose structure can be copied as it is. Otherwise the
  // elements are dense and stored by rows, and a scan collects the nonzero columns.
  if (source.GetRowIndexArray()) {
    std::copy(source.GetRowIndexArray(), source.GetRowIndexArray() + fNrowIndex, ri);
    if (fNelems > 0)
      std::copy(source.GetColIndexArray(), source.GetColIndexArray() + fNelems, ci);
  } else {
    const double *ep = source.GetMatrixArray();
    int nr = 0;
    for (int irow = 0; irow < fNrows; ++irow) {
      ri[irow] = nr;
      for (int icol = 0; icol < fNcols; ++icol) {
        // The test against fNelems keeps the writes inside the column array, which was sized by
        // NonZeros.
        if (ep[irow * fNcols + icol] != 0.0 && nr < fNelems)
          ci[nr++] = icol;
      }
    }
    ri[fNrows] = nr;
  }
  return *this;
}

TMatrixDSparse &TMatrixDSparse::SetSparseIndexAB(const TMatrixDSparse &a, const TMatrixDSparse &b) {
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return *this;
  if (a.fNrows != b.fNrows || a.fNcols != b.fNcols || a.fRowLwb != b.fRowLwb || a.fColLwb != b.fColLwb) {
    Error("SetSparseIndexAB", "source matrices not compatible");
    return *this;
  }
  if (fNrows != a.fNrows || fNcols != a.fNcols || fRowLwb != a.fRowLwb || fColLwb != a.fColLwb) {
    Error("SetSparseIndexAB", "matrix not compatible with source matrices");
    return *this;
  }
  // Merges the two ascending column lists of row r, calling emit per column.
  auto mergeRow = [&](int r, auto emit) {
    // A missing row index is treated as a matrix of empty rows. Columns 0, 3 in a and 1, 3 in b
    // are emitted as 0, 1, 3: a column present in both advances both lists and is emitted once.
    int ia = a.fRowIndex ? a.fRowIndex[r] : 0, ea = a.fRowIndex ? a.fRowIndex[r + 1] : 0;
    int ib = b.fRowIndex ? b.fRowIndex[r] : 0, eb = b.fRowIndex ? b.fRowIndex[r + 1] : 0;
    while (ia < ea || ib < eb) {
      if (ib >= eb || (ia < ea && a.fColIndex[ia] < b.fColIndex[ib]))
        emit(a.fColIndex[ia++]);
      else if (ia >= ea || b.fColIndex[ib] < a.fColIndex[ia])
        emit(b.fColIndex[ib++]);
      else {
        emit(a.fColIndex[ia]);
        ++ia;
        ++ib;
      }
    }
  };
  // The same merge runs twice, first to count and then to write, so the arrays can be sized
  // exactly. This matrix must be a different one from a and b, because the second run reads their
  // lists while writing its own.
  int total = 0;
  for (int r = 0; r < fNrows; ++r)
    mergeRow(r, [&](int) { ++total; });
  if (total != NonZeros())
    SetSparseIndex(total);
  int *ri = WritableRowIndex();
  int *ci = WritableColIndex();
  if (!ri)
    return *this;
  int n = 0;
  ri[0] = 0;
  for (int r = 0; r < fNrows; ++r) {
    mergeRow(r, [&](int c) { ci[n++] = c; });
    ri[r + 1] = n;
  }
  return *this;
}

TMatrixDSparse &TMatrixDSparse::Use(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros,
                                    int *pRowIndex, int *pColIndex, double *pData) {
  if (row_upb < row_lwb) {
    Error("Use", "row_upb=%d < row_lwb=%d", row_upb, row_lwb);
    Invalidate();
    return *this;
  }
  if (col_upb < col_lwb) {
    Error("Use", "col_upb=%d < col_lwb=%d", col_upb, col_lwb);
    Invalidate();
    return *this;
  }
  // Releases the matrix's own arrays before the pointers are overwritten.
  Clear("");
  fNrows = row_upb - row_lwb + 1;
  fNcols = col_upb - col_lwb + 1;
  fRowLwb = row_lwb;
  fColLwb = col_lwb;
  fNrowIndex = fNrows + 1;
  fNelems = nr_nonzeros;
  fIsOwner = false;
  fTol = kDefaultTol;
  fElements = pData;
  fRowIndex = pRowIndex;
  fColIndex = pColIndex;
  // The caller keeps ownership, and the arrays must outlive their use here. Writes to existing
  // elements reach the lender's data, while changes to the structure go to a private copy first.
  fOwnRowIndex = fOwnColIndex = fOwnElements = false;
  return *this;
}

TMatrixDSparse &TMatrixDSparse::Use(TMatrixDSparse &a) {
  if (!MK_ASSERT(a.IsValid()))
    return *this;
  return Use(a.fRowLwb, a.GetRowUpb(), a.fColLwb, a.GetColUpb(), a.fNelems, a.fRowIndex, a.fColIndex,
             a.fElements);
}

TMatrixDBase &TMatrixDSparse::Clear(const char *) {
  // The shape and bounds survive; only arrays and counts go. The row index is null from here on,
  // which is why many methods test fRowIndex before walking rows.
  ReleaseArrays();
  fNelems = 0;
  fNrowIndex = 0;
  return *this;
}

// ---- assignment

TMatrixDSparse &TMatrixDSparse::operator=(const TMatrixD &source) {
  // The casts select the overload for the base class, which can take a dense operand; the sparse
  // one compares patterns and wants two sparse matrices.
  if (!AreCompatible(static_cast<const TMatrixDBase &>(*this), static_cast<const TMatrixDBase &>(source))) {
    Error("operator=(const TMatrixD &)", "matrices not compatible");
    Invalidate();
    return *this;
  }
  TLAObject::operator=(source);
  const double *sp = source.GetMatrixArray();
  double *ep = fElements;
  // Refreshes stored positions only. A nonzero of source at a position not stored here is not
  // picked up, so call SetSparseIndex(source) first if the pattern may differ.
  for (int irow = 0; irow < fNrows; ++irow)
    for (int k = fRowIndex[irow]; k < fRowIndex[irow + 1]; ++k)
      ep[k] = sp[irow * fNcols + fColIndex[k]];
  fTol = source.GetTol();
  return *this;
}

// Copies values between matrices of identical pattern; it does not adopt another structure. A
// mismatch is reported and invalidates the target, leaving source unchanged.
TMatrixDSparse &TMatrixDSparse::operator=(const TMatrixDSparse &source) {
  if (!AreCompatible(*this, source)) {
    Error("operator=(const TMatrixDSparse &)", "matrices not compatible");
    Invalidate();
    return *this;
  }
  if (this != &source) {
    TLAObject::operator=(source);
    if (fNelems > 0)
      std::memcpy(fElements, source.fElements, static_cast<size_t>(fNelems) * sizeof(double));
    fTol = source.fTol;
  }
  return *this;
}

bool AreCompatible(const TMatrixDSparse &m1, const TMatrixDSparse &m2, int verbose) {
  if (!m1.IsValid()) {
    if (verbose)
      TError::Error("AreCompatible", "matrix 1 not valid");
    return false;
  }
  if (!m2.IsValid()) {
    if (verbose)
      TError::Error("AreCompatible", "matrix 2 not valid");
    return false;
  }
  if (m1.GetNrows() != m2.GetNrows() || m1.GetNcols() != m2.GetNcols() || m1.GetRowLwb() != m2.GetRowLwb() ||
      m1.GetColLwb() != m2.GetColLwb()) {
    if (verbose)
      TError::Error("AreCompatible", "matrices 1 and 2 not compatible");
    return false;
  }
  const int *ri1 = m1.GetRowIndexArray();
  const int *ri2 = m2.GetRowIndexArray();
  const int nri = m1.GetNrows() + 1;
  // Exactly one missing row index counts as a difference, and the comparison of contents runs only
  // when both exist.
  if ((ri1 == nullptr) != (ri2 == nullptr) || (ri1 && std::memcmp(ri1, ri2, nri * sizeof(int)) != 0)) {
    if (verbose) {
      TError::Error("AreCompatible", "matrices 1 and 2 have different rowIndex");
      for (int i = 0; ri1 && ri2 && i < nri; ++i)
        PrintLine("%d: %d %d\n", i, ri1[i], ri2[i]);
    }
    return false;
  }
  // Equal counts must be established before the column lists are compared, since one length is
  // used for both.
  if (m1.GetNoElements() != m2.GetNoElements()) {
    if (verbose)
      TError::Error("AreCompatible", "matrices 1 and 2 have different colIndex");
    return false;
  }
  const int *ci1 = m1.GetColIndexArray();
  const int *ci2 = m2.GetColIndexArray();
  const int n = m1.GetNoElements();
  if (n > 0 && std::memcmp(ci1, ci2, n * sizeof(int)) != 0) {
    if (verbose) {
      TError::Error("AreCompatible", "matrices 1 and 2 have different colIndex");
      for (int i = 0; i < n; ++i)
        PrintLine("%d: %d %d\n", i, ci1[i], ci2[i]);
    }
    return false;
  }
  return true;
}

// ---- element and row access

double TMatrixDSparse::operator()(int rown, int coln) const {
  if (!MK_ASSERT(IsValid()))
    return 0.0;
  // A last row end of 0 means that nothing is stored, as after Zero(). Reading such a matrix is
  // reported, whereas a position missing from a filled one quietly reads as 0.0.
  if (fNrowIndex > 0 && fRowIndex[fNrowIndex - 1] == 0) {
    Error("operator=()(int,int) const", "row/col indices are not set");
    std::printf("fNrowIndex = %d fRowIndex[fNrowIndex-1] = %d\n", fNrowIndex, fRowIndex[fNrowIndex - 1]);
    std::fflush(stdout);
    return 0.0;
  }
  const int r = rown - fRowLwb;
  const int c = coln - fColLwb;
  if (!MK_ASSERT(r >= 0 && r < fNrows && c >= 0 && c < fNcols) || !fRowIndex)
    return 0.0;
  const int p = FindInRow(r, c);
  return p >= 0 ? fElements[p] : 0.0;
}

// Gives a writable element, so a missing position is first inserted as a stored zero, even if the
// caller only reads it. An insertion replaces the arrays, after which references from earlier
// calls no longer point into the matrix. It also copies all stored elements, so filling a large
// matrix this way is slow; SetMatrixArray with triplets builds it in one go.
double &TMatrixDSparse::operator()(int rown, int coln) {
  const int r = rown - fRowLwb;
  const int c = coln - fColLwb;
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(r >= 0 && r < fNrows && c >= 0 && c < fNcols) || !fRowIndex)
    return detail::Scratch<double>();
  if (fNrowIndex > 0 && fRowIndex[fNrowIndex - 1] != 0) {
    const int p = FindInRow(r, c);
    if (p >= 0)
      return fElements[p];
  }
  const double zero = 0.0;
  InsertRow(rown, coln, &zero, 1);
  // Searched again because InsertRow has moved the elements.
  const int p = FindInRow(r, c);
  if (p < 0) {
    Error("operator()(int,int", "Insert row failed");
    MK_ASSERT(false);
    return detail::Scratch<double>();
  }
  return fElements[p];
}

TMatrixDSparseRow_const TMatrixDSparse::operator[](int rown) const {
  return TMatrixDSparseRow_const(*this, rown);
}

TMatrixDSparseRow TMatrixDSparse::operator[](int rown) { return TMatrixDSparseRow(*this, rown); }

namespace {

// The checks shared by InsertRow and ExtractRow; n is the block length after its default.
bool RowBlockFits(const TMatrixDSparse &m, const char *method, int row, int col, int n) {
  const int r = row - m.GetRowLwb();
  const int c0 = col - m.GetColLwb();
  if (r < 0 || r >= m.GetNrows()) {
    m.Error(method, "row %d out of matrix range", row);
    return false;
  }
  if (c0 < 0 || c0 >= m.GetNcols()) {
    m.Error(method, "column %d out of matrix range", col);
    return false;
  }
  // The block must end inside the row. With 5 columns, offset 2 allows a length of up to 3, so the
  // default length of a whole row fits only when col is the first column.
  if (c0 + n > m.GetNcols()) {
    m.Error(method, "row length %d out of range", n);
    return false;
  }
  return true;
}

} // namespace

TMatrixDBase &TMatrixDSparse::InsertRow(int row, int col, const double *v, int n) {
  // A length of 0 or less stands for a whole row.
  if (n <= 0)
    n = fNcols;
  if (!RowBlockFits(*this, "InsertRow", row, col, n) || !fRowIndex) {
    Invalidate();
    return *this;
  }
  const int r = row - fRowLwb;
  const int c0 = col - fColLwb;
  const int s = fRowIndex[r];
  const int e = fRowIndex[r + 1];
  // lo and hi enclose the stored elements that the block replaces. With columns 1, 3, 6 and a
  // block of 3 from offset 2, only column 3 is replaced, k is 1 and the row becomes 1, 2, 3, 4, 6.
  int lo = s;
  while (lo < e && fColIndex[lo] < c0)
    ++lo;
  int hi = lo;
  while (hi < e && fColIndex[hi] < c0 + n)
    ++hi;
  const int k = hi - lo;
  const int count = fNelems + n - k;
  int *ci = NewInts(count);
  double *el = NewDoubles(count);
  if (lo > 0) {
    std::copy(fColIndex, fColIndex + lo, ci);
    std::copy(fElements, fElements + lo, el);
  }
  // Zeros in v are stored like other values. v is read before the old arrays are freed, so it may
  // point into them.
  for (int i = 0; i < n; ++i) {
    ci[lo + i] = c0 + i;
    el[lo + i] = v[i];
  }
  if (fNelems > hi) {
    std::copy(fColIndex + hi, fColIndex + fNelems, ci + lo + n);
    std::copy(fElements + hi, fElements + fNelems, el + lo + n);
  }
  int *ri = WritableRowIndex();
  // The ends of this row and of those after it move by the net growth.
  for (int i = r + 1; i <= fNrows; ++i)
    ri[i] += n - k;
  ReplaceElementArrays(ci, el, count);
  // Checks the rule the lookups depend on: the last row end equals the number of stored elements.
  MK_ASSERT(fNelems == fRowIndex[fNrowIndex - 1]);
  return *this;
}

void TMatrixDSparse::ExtractRow(int row, int col, double *v, int n) const {
  if (n <= 0)
    n = fNcols;
  if (!RowBlockFits(*this, "ExtractRow", row, col, n) || !fRowIndex)
    return;
  const int r = row - fRowLwb;
  const int c0 = col - fColLwb;
  // v must have room for n values. Positions not stored read as 0.0, so the block is cleared first
  // and stored elements are then dropped in; a failed range check leaves v untouched.
  std::fill(v, v + n, 0.0);
  for (int k = fRowIndex[r]; k < fRowIndex[r + 1]; ++k) {
    const int c = fColIndex[k];
    if (c >= c0 && c < c0 + n)
      v[c - c0] = fElements[k];
  }
}

// ---- whole structure

TMatrixDBase &TMatrixDSparse::Zero() {
  if (!MK_ASSERT(IsValid()))
    return *this;
  // Drops the pattern together with the values, so later writes have to insert their elements
  // anew.
  EmptyStructure();
  return *this;
}

TMatrixDBase &TMatrixDSparse::UnitMatrix() {
  if (!MK_ASSERT(IsValid()))
    return *this;
  const int lo = std::max(fRowLwb, fColLwb);
  const int hi = std::min(GetRowUpb(), GetColUpb());
  const int count = std::max(0, hi - lo + 1);
  if (count != fNelems || !fOwnColIndex || !fOwnElements)
    ReplaceElementArrays(NewInts(count), NewDoubles(count), count);
  int *ri = WritableRowIndex();
  if (!ri)
    return *this;
  int n = 0;
  ri[0] = 0;
  for (int irow = 0; irow < fNrows; ++irow) {
    const int i = irow + fRowLwb;
    // Compares true indices, not offsets. For rows 0 to 2 and columns 1 to 4, row 0 stays empty,
    // rows 1 and 2 get column offsets 0 and 1, and the row index is 0, 0, 1, 2.
    if (i >= fColLwb && i <= GetColUpb()) {
      fColIndex[n] = i - fColLwb;
      fElements[n] = 1.0;
      ++n;
    }
    ri[irow + 1] = n;
  }
  return *this;
}

// ---- stored-element forms of the base's dense walks

bool TMatrixDSparse::IsDiagonal() const {
  if (!MK_ASSERT(IsValid()))
    return false;
  if (fNrows != fNcols || fRowLwb != fColLwb)
    return false;
  // Positions not stored are zero and need no test. The negated comparison makes a NaN off the
  // diagonal fail.
  const double tol2 = fTol * fTol;
  for (int irow = 0; irow < fNrows && fRowIndex; ++irow)
    for (int k = fRowIndex[irow]; k < fRowIndex[irow + 1]; ++k)
      if (fColIndex[k] != irow && !(std::fabs(fElements[k]) <= tol2))
        return false;
  return true;
}

bool TMatrixDSparse::IsUnitMatrix() const {
  if (!IsDiagonal())
    return false;
  const double tol2 = fTol * fTol;
  for (int i = 0; i < fNrows; ++i) {
    const int p = FindInRow(i, i);
    // A diagonal element that is not stored is zero, so the matrix cannot be a unit matrix.
    if (p < 0 || !(std::fabs(fElements[p] - 1.0) <= tol2))
      return false;
  }
  return true;
}

TMatrixDBase &TMatrixDSparse::Trim() {
  if (!MK_ASSERT(IsValid()))
    return *this;
  const double tol2 = fTol * fTol;
  // Small values become stored zeros; the pattern and fNelems stay, so the matrix remains
  // compatible with others of the same structure.
  for (int k = 0; k < fNelems; ++k)
    if (std::fabs(fElements[k]) < tol2)
      fElements[k] = 0.0;
  return *this;
}

double TMatrixDSparse::Trace() const {
  if (!MK_ASSERT(fNrows == fNcols && fRowLwb == fColLwb))
    return 0;
  double sum = 0;
  for (int i = 0; i < fNrows && fRowIndex; ++i) {
    // A diagonal position that is not stored contributes nothing.
    const int p = FindInRow(i, i);
    if (p >= 0)
      sum += fElements[p];
  }
  return sum;
}

double TMatrixDSparse::UpperDiagSum(bool with_diagonal) const {
  if (!MK_ASSERT(IsValid()))
    return 0;
  double sum = 0;
  for (int irow = 0; irow < fNrows && fRowIndex; ++irow)
    for (int k = fRowIndex[irow]; k < fRowIndex[irow + 1]; ++k)
      if (fColIndex[k] > irow || (with_diagonal && fColIndex[k] == irow))
        sum += fElements[k];
  return sum;
}

TMatrixDBase &TMatrixDSparse::Apply(const TElementPosActionD &action) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  for (int irow = 0; irow < fNrows && fRowIndex; ++irow)
    for (int k = fRowIndex[irow]; k < fRowIndex[irow + 1]; ++k) {
      // The action learns its position from these two fields, so they are set, as true indices,
      // before Operate runs. Only stored elements are visited: an action that would turn 0 into
      // something else does not reach the other positions.
      action.fCurRow = irow + fRowLwb;
      action.fCurCol = fColIndex[k] + fColLwb;
      action.Operate(fElements[k]);
    }
  return *this;
}
