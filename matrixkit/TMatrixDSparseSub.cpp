// Sparse matrix: resizing, sub-matrices and transposition.

#include "matrixkit/TMatrixDSparse.h"

#include "matrixkit/TMath.h"
#include "matrixkit/detail/Support.h"

#include <algorithm>
#include <vector>

namespace detail = matrixkit::detail;

namespace {

// The arrays of a matrix being rebuilt, detached so Allocate cannot free them.
struct OldArrays {
  int nrows = 0, rowLwb = 0, colLwb = 0;
  std::vector<int> rowIndex, colIndex;
  std::vector<double> elements;
};

} // namespace

// Changes the shape while elements keep their offsets from the lower bounds. A negative
// nr_nonzeros asks for as many slots as there are fitting elements, zero drops them all, and a
// positive value caps how many are kept.
TMatrixDSparse &TMatrixDSparse::ResizeTo(int nrows, int ncols, int nr_nonzeros) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (!fIsOwner) {
    Error("ResizeTo(int,int,int)", "Not owner of data array,cannot resize");
    Invalidate();
    return *this;
  }
  if (fNelems <= 0) {
    Allocate(nrows, ncols, 0, 0, 1, std::max(0, nr_nonzeros));
    return *this;
  }
  if (nrows == fNrows && ncols == fNcols && (nr_nonzeros < 0 || nr_nonzeros == fNelems))
    return *this;
  if (nrows == 0 || ncols == 0 || nr_nonzeros == 0) {
    const int rowLwb = fRowLwb, colLwb = fColLwb;
    Allocate(nrows, ncols, rowLwb, colLwb, 1, 0);
    return *this;
  }
  // The rebuilt matrix is numbered from 0. An element at row offset 2 stays at offset 2, whatever
  // number the old lower bound gave it.
  return Rebuild(0, nrows - 1, 0, ncols - 1, nr_nonzeros, true);
}

// Here elements keep their row and column numbers, so a shift of the bounds moves their offsets
// and drops those that fall outside the new range.
TMatrixDSparse &TMatrixDSparse::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                         int nr_nonzeros) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (!fIsOwner) {
    Error("ResizeTo(int,int,int,int,int)", "Not owner of data array,cannot resize");
    Invalidate();
    return *this;
  }
  const int nrows = row_upb - row_lwb + 1;
  const int ncols = col_upb - col_lwb + 1;
  if (fNelems <= 0) {
    Allocate(nrows, ncols, row_lwb, col_lwb, 1, std::max(0, nr_nonzeros));
    return *this;
  }
  // The bounds belong to this test because the same shape with other bounds still needs a rebuild.
  if (nrows == fNrows && ncols == fNcols && row_lwb == fRowLwb && col_lwb == fColLwb &&
      (nr_nonzeros < 0 || nr_nonzeros == fNelems))
    return *this;
  if (nrows == 0 || ncols == 0 || nr_nonzeros == 0) {
    Allocate(nrows, ncols, row_lwb, col_lwb, 1, 0);
    return *this;
  }
  return Rebuild(row_lwb, row_upb, col_lwb, col_upb, nr_nonzeros, false);
}

// The rebuilding step of both resizes. By offsets, elements keep their
// offsets from the lower bounds; otherwise they keep their numbers.
TMatrixDSparse &TMatrixDSparse::Rebuild(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr,
                                        bool byOffset) {
  const int nrows = row_upb - row_lwb + 1;
  const int ncols = col_upb - col_lwb + 1;
  const int oldRows = fNrows;
  // Copies are taken before Allocate replaces the arrays, since the elements are read back from
  // them afterwards.
  const std::vector<int> ri(fRowIndex, fRowIndex + fNrowIndex);
  const std::vector<int> ci(fColIndex, fColIndex + fNelems);
  const std::vector<double> el(fElements, fElements + fNelems);
  // New row offset of old row offset r, and new column offset of old column offset c.
  const int rowMove = byOffset ? 0 : fRowLwb - row_lwb;
  // With an old lower bound of 1 and a new one of 0, the move is 1: old offset 0 is column 1 and
  // must land at new offset 1. By offsets, nothing moves.
  const int colMove = byOffset ? 0 : fColLwb - col_lwb;
  auto inside = [&](int r, int c) {
    const int nr_ = r + rowMove, nc = c + colMove;
    return nr_ >= 0 && nr_ < nrows && nc >= 0 && nc < ncols;
  };
  // Counts what fits, so that the allocation has exactly the slots needed.
  if (nr < 0) {
    nr = 0;
    for (int r = 0; r < oldRows; ++r)
      for (int k = ri[r]; k < ri[r + 1]; ++k)
        if (inside(r, ci[k]))
          ++nr;
  }
  Allocate(nrows, ncols, row_lwb, col_lwb, 1, nr);
  if (!MK_ASSERT(IsValid()))
    return *this;
  int copied = 0;
  // Walks the new rows in order, so the elements stay sorted by row and, within a row, by column.
  // If nr is smaller than the number of fitting elements, the first nr in this order survive and
  // the rest are dropped.
  for (int newRow = 0; newRow < nrows; ++newRow) {
    const int r = newRow - rowMove;
    if (r >= 0 && r < oldRows)
      for (int k = ri[r]; k < ri[r + 1] && copied < nr; ++k)
        if (inside(r, ci[k])) {
          fColIndex[copied] = ci[k] + colMove;
          fElements[copied] = el[k];
          ++copied;
        }
    // Also set for new rows without an old counterpart; repeating the running count makes such a
    // row empty.
    fRowIndex[newRow + 1] = copied;
  }
  // Slots that nothing filled (fewer fitting elements than asked for) go.
  SetSparseIndex(copied);
  return *this;
}

// Copies the window given by inclusive row and column numbers into target, which may be sparse or
// dense and is resized to fit. An out-of-range window invalidates target and leaves this matrix
// alone.
TMatrixDBase &TMatrixDSparse::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                                     const char *option) const {
  if (!MK_ASSERT(IsValid()))
    return target;
  const char *failure = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    failure = "row_lwb out-of-bounds";
  else if (col_lwb < fColLwb || col_lwb > GetColUpb())
    failure = "col_lwb out-of-bounds";
  else if (row_upb < fRowLwb || row_upb > GetRowUpb())
    failure = "row_upb out-of-bounds";
  else if (col_upb < fColLwb || col_upb > GetColUpb())
    failure = "col_upb out-of-bounds";
  else if (row_upb < row_lwb || col_upb < col_lwb)
    failure = "row_upb < row_lwb || col_upb < col_lwb";
  if (failure) {
    Error("GetSub", "%s", failure);
    target.Invalidate();
    return target;
  }
  // With 'S' the result is numbered from 0; otherwise it keeps the numbers of the window.
  const bool shift = detail::OptionHas(option, 'S');
  const int row_lwb_sub = shift ? 0 : row_lwb;
  const int col_lwb_sub = shift ? 0 : col_lwb;
  const int nrows_sub = row_upb - row_lwb + 1;
  const int ncols_sub = col_upb - col_lwb + 1;

  // Offsets of the window's first row and column. With lower bounds of 1, a window starting at row
  // 3 and column 2 gives r0 = 2 and c0 = 1, so stored column offset 3 becomes 2 in the result.
  const int r0 = row_lwb - fRowLwb;
  const int c0 = col_lwb - fColLwb;
  auto inWindow = [&](int c) { return c >= c0 && c < c0 + ncols_sub; };
  // The elements are counted ahead of the resize, because a sparse target needs its number of
  // slots.
  int n = 0;
  for (int r = r0; r < r0 + nrows_sub; ++r)
    for (int k = fRowIndex[r]; k < fRowIndex[r + 1]; ++k)
      if (inWindow(fColIndex[k]))
        ++n;

  if (&target == this)
    return target; // the window cannot be cut into the matrix it is cut from
  target.ResizeTo(row_lwb_sub, row_lwb_sub + nrows_sub - 1, col_lwb_sub, col_lwb_sub + ncols_sub - 1, n);
  if (!target.IsValid())
    return target;

  if (TMatrixDSparse *sp = dynamic_cast<TMatrixDSparse *>(&target)) {
    // Resizing a sparse target that already held elements trims it to those that still fit, which
    // can be fewer than n. The count is restored before n elements are written.
    if (sp->GetNoElements() != n)
      sp->SetSparseIndex(n);
    int *ri = sp->WritableRowIndex();
    int *ci = sp->WritableColIndex();
    double *el = sp->WritableElements();
    int m = 0;
    ri[0] = 0;
    for (int i = 0; i < nrows_sub; ++i) {
      const int r = r0 + i;
      for (int k = fRowIndex[r]; k < fRowIndex[r + 1]; ++k)
        if (inWindow(fColIndex[k])) {
          ci[m] = fColIndex[k] - c0;
          el[m] = fElements[k];
          ++m;
        }
      ri[i + 1] = m;
    }
  } else {
    double *ep = target.GetMatrixArray();
    if (!ep)
      return target;
    // Only stored elements are written below, so everything else in the dense target has to be
    // zero beforehand.
    std::fill(ep, ep + nrows_sub * ncols_sub, 0.0);
    for (int i = 0; i < nrows_sub; ++i) {
      const int r = r0 + i;
      for (int k = fRowIndex[r]; k < fRowIndex[r + 1]; ++k)
        if (inWindow(fColIndex[k]))
          ep[i * ncols_sub + fColIndex[k] - c0] = fElements[k];
    }
  }
  return target;
}

// Cuts into an empty local matrix through the overload above; a bad range therefore invalidates
// tmp.
TMatrixDSparse TMatrixDSparse::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                      const char *option) const {
  TMatrixDSparse tmp;
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

// Replaces the whole window with source, so elements stored here inside the window disappear even
// where source has none. New arrays are built row by row and swapped in at the end.
TMatrixDSparse &TMatrixDSparse::SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  const char *failure = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    failure = "row_lwb out-of-bounds";
  else if (col_lwb < fColLwb || col_lwb > GetColUpb())
    failure = "col_lwb out-of-bounds";
  else if (row_lwb + source.GetNrows() > fRowLwb + fNrows || col_lwb + source.GetNcols() > fColLwb + fNcols)
    failure = "source matrix too large";
  if (failure) {
    Error("SetSub", "%s", failure);
    Invalidate();
    return *this;
  }
  const int nRowsSrc = source.GetNrows();
  const int nColsSrc = source.GetNcols();
  const int r0 = row_lwb - fRowLwb;
  const int c0 = col_lwb - fColLwb;
  const TMatrixDSparse *sps = dynamic_cast<const TMatrixDSparse *>(&source);
  const int *sri = sps ? sps->fRowIndex : nullptr;
  const int *sci = sps ? sps->fColIndex : nullptr;
  const double *sel = source.GetMatrixArray();

  // Elements of this matrix inside the window, and what the source brings.
  int k = 0;
  for (int r = r0; r < r0 + nRowsSrc; ++r)
    for (int p = fRowIndex[r]; p < fRowIndex[r + 1]; ++p)
      if (fColIndex[p] >= c0 && fColIndex[p] < c0 + nColsSrc)
        ++k;
  // A sparse source brings all its stored elements, explicit zeros included, while a dense one
  // brings only its nonzero values. The copying loop must apply the same rule, or count would not
  // match what is written.
  int s = 0;
  if (sps)
    s = sps->fNelems;
  else
    for (int i = 0; i < nRowsSrc * nColsSrc && sel; ++i)
      if (sel[i] != 0.0)
        ++s;

  // With 10 elements stored, 3 of them in the window and 2 brought by source, the result has 10 -
  // 3 + 2 = 9.
  const int count = fNelems - k + s;
  int *ri = new int[fNrows + 1]();
  int *ci = count > 0 ? new int[count]() : nullptr;
  double *el = count > 0 ? new double[count]() : nullptr;
  int n = 0;
  for (int r = 0; r < fNrows; ++r) {
    const int begin = fRowIndex[r], end = fRowIndex[r + 1];
    // Rows above and below the window are copied unchanged.
    if (r < r0 || r >= r0 + nRowsSrc) {
      for (int p = begin; p < end; ++p) {
        ci[n] = fColIndex[p];
        el[n++] = fElements[p];
      }
    } else {
      // Left of the window: up to the last column below its first.
      const long long left = TMath::BinarySearch(end - begin, fColIndex + begin, c0);
      // The search yields the last position whose column does not exceed c0, or -1. For columns 1,
      // 3, 6, c0 = 3 gives position 1, a match, so 1 element lies below; c0 = 4 also gives 1,
      // without a match, so 2 lie below.
      const int below =
          (left >= 0 && fColIndex[begin + left] == c0) ? static_cast<int>(left) : static_cast<int>(left + 1);
      int p = begin;
      for (; p < begin + below; ++p) {
        ci[n] = fColIndex[p];
        el[n++] = fElements[p];
      }
      const int sr = r - r0;
      if (sps) {
        // Inserted between the elements left and right of the window, the source's columns keep
        // the row in ascending order, which the binary searches rely on.
        for (int q = sri ? sri[sr] : 0; q < (sri ? sri[sr + 1] : 0); ++q) {
          ci[n] = sci[q] + c0;
          el[n++] = sel[q];
        }
      } else {
        for (int j = 0; j < nColsSrc; ++j)
          if (sel[sr * nColsSrc + j] != 0.0) {
            ci[n] = j + c0;
            el[n++] = sel[sr * nColsSrc + j];
          }
      }
      // Continues from the first element not below the window, skips those it covers and keeps
      // those to its right.
      for (; p < end; ++p)
        if (fColIndex[p] >= c0 + nColsSrc) {
          ci[n] = fColIndex[p];
          el[n++] = fElements[p];
        }
    }
    ri[r + 1] = n;
  }
  // The old arrays are released only now, since the loop above reads them, and reads them as the
  // source too when source is this matrix.
  if (fOwnRowIndex)
    delete[] fRowIndex;
  fRowIndex = ri;
  fOwnRowIndex = true;
  ReplaceElementArrays(ci, el, count);
  MK_ASSERT(fNelems == fRowIndex[fNrowIndex - 1]);
  return *this;
}

// Fills this matrix with the transpose of source. It must already have the swapped shape and
// swapped lower bounds; it is not resized, and a mismatch invalidates it.
TMatrixDSparse &TMatrixDSparse::Transpose(const TMatrixDSparse &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  if (fNrows != source.fNcols || fNcols != source.fNrows || fRowLwb != source.fColLwb ||
      fColLwb != source.fRowLwb) {
    Error("Transpose", "matrix has wrong shape");
    Invalidate();
    return *this;
  }
  // The elements are gathered as separate row, column and value lists, so source is read
  // completely before this matrix changes. Stored zeros are left out.
  std::vector<int> rows, cols;
  std::vector<double> vals;
  rows.reserve(source.fNelems);
  cols.reserve(source.fNelems);
  vals.reserve(source.fNelems);
  for (int r = 0; r < source.fNrows && source.fRowIndex; ++r)
    for (int k = source.fRowIndex[r]; k < source.fRowIndex[r + 1]; ++k)
      if (source.fElements[k] != 0.0) {
        // The lists hold numbers, not offsets. With a row lower bound of 1 here, source column
        // offset 2 becomes row 3.
        rows.push_back(fRowLwb + source.fColIndex[k]);
        cols.push_back(fColLwb + r);
        vals.push_back(source.fElements[k]);
      }
  const int nr = static_cast<int>(vals.size());
  if (nr == 0) {
    EmptyStructure();
    return *this;
  }
  // The walk over source delivers elements ordered by their new column, but the row-wise structure
  // needs them ordered by new row, then column.
  DoubleLexSort(nr, rows.data(), cols.data(), vals.data());
  SetMatrixArray(nr, rows.data(), cols.data(), vals.data());
  MK_ASSERT(fNelems == fRowIndex[fNrowIndex - 1]);
  return *this;
}
