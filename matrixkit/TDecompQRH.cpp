/*
 * Factors a matrix with at least as many rows as columns into Q*R by Householder reflections, and
 * solves with the result without ever forming Q. Decompose reduces fQ in place, leaving the
 * reflection vectors in its lower part, and copies the upper triangle to fR; fUp and fW complete
 * each reflection. A plain solve applies the reflections and then back substitutes in R, while a
 * transposed solve forward substitutes in R^T first and reflects afterwards. A matrix must be set
 * before Decompose will run.
 */
#include "matrixkit/TDecompQRH.h"

#include "matrixkit/detail/DecompShared.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <cmath>

namespace detail = matrixkit::detail;

namespace {

// Applies the stored reflections to a right-hand side: in order 0, 1, ..
// (Q^T b) or in reverse order (Q b). Column k of q holds the lower part of
// reflection k's vector; its first component comes from up.
template <class Target>
void ApplyReflections(const TMatrixD &q, const TVectorD &up, const TVectorD &w, int nQ, bool reverse,
                      Target &target) {
  const int m = q.GetNrows(), n = q.GetNcols();
  const double *pq = q.GetMatrixArray();
  const double *pu = up.GetMatrixArray();
  const double *pw = w.GetMatrixArray();
  TVectorD c(m);
  double *pc = c.GetMatrixArray();
  // Q is the product of the reflections in ascending order and each one is symmetric, so ascending
  // order applies Q^T and descending order Q. With nQ = 3 the reverse pass takes k = 2, 1, 0.
  for (int step = 0; step < nQ; ++step) {
    const int k = reverse ? nQ - 1 - step : step;
    for (int i = 0; i < m; ++i)
      pc[i] = pq[i * n + k];
    ApplyHouseHolder(c, pu[k], pw[k], k, k + 1, target);
  }
}

} // namespace

// Only sizes the members; Decompose returns false until SetMatrix supplies the elements.
TDecompQRH::TDecompQRH(int nrows, int ncols) { Shape(nrows, ncols, "TDecompQRH(int,int"); }

TDecompQRH::TDecompQRH(int row_lwb, int row_upb, int col_lwb, int col_upb) {
  if (Shape(row_upb - row_lwb + 1, col_upb - col_lwb + 1, "TDecompQRH(int,int,int,int")) {
    fRowLwb = row_lwb;
    fColLwb = col_lwb;
  }
}

TDecompQRH::TDecompQRH(const TMatrixD &a, double tol) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  fTol = (tol > 0) ? tol : a.GetTol();
  TakeMatrix(a, "TDecompQRH(const TMatrixD &");
}

TDecompQRH::TDecompQRH(const TDecompQRH &another) : TDecompBase(another) { *this = another; }

TDecompQRH &TDecompQRH::operator=(const TDecompQRH &source) {
  if (this == &source)
    return *this;
  TDecompBase::operator=(source);
  fQ.ResizeTo(source.fQ);
  fQ = source.fQ;
  fR.ResizeTo(source.fR);
  fR = source.fR;
  fUp.ResizeTo(source.fUp);
  fUp = source.fUp;
  fW.ResizeTo(source.fW);
  fW = source.fW;
  return *this;
}

// Sizes the members for an nrows x ncols matrix, all indexed from 0.
bool TDecompQRH::Shape(int nrows, int ncols, const char *location) {
  if (nrows < ncols) {
    Error(location, "matrix rows should be >= columns");
    return false;
  }
  fQ.ResizeTo(0, nrows - 1, 0, ncols - 1);
  fR.ResizeTo(0, ncols - 1, 0, ncols - 1);
  // Decompose writes only the upper triangle of R, so the zeros below the diagonal come from here.
  fR.Zero();
  fUp.ResizeTo(0, ncols - 1);
  fW.ResizeTo(0, ncols - 1);
  return true;
}

void TDecompQRH::TakeMatrix(const TMatrixD &a, const char *location) {
  if (!Shape(a.GetNrows(), a.GetNcols(), location))
    return;
  // Set only once the shape is accepted, since Decompose takes this bit as proof that fQ holds a
  // matrix to factor.
  SetBit(kMatrixSet);
  fCondition = a.Norm1();
  // fQ is indexed from 0 until the factors are made, so the original lower bounds are kept here
  // for Decompose to put back.
  fRowLwb = a.GetRowLwb();
  fColLwb = a.GetColLwb();
  fQ.SetMatrixArray(a.GetMatrixArray());
}

void TDecompQRH::SetMatrix(const TMatrixD &a) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  // Comes before TakeMatrix, which sets the status for the new matrix. The tolerance stays as it
  // was.
  ResetStatus();
  TakeMatrix(a, "TDecompQRH(const TMatrixD &");
}

// Must agree with nQ in QRH, or the solves would apply too few or too many reflections. A 4 x 3
// matrix has 3, a 3 x 3 matrix only 2, because its last column has nothing below the diagonal to
// clear.
int TDecompQRH::NrReflections() const {
  const int m = fQ.GetNrows(), n = fQ.GetNcols();
  return (m <= n) ? m - 1 : n;
}

bool TDecompQRH::Decompose() {
  if (!TestBit(kMatrixSet))
    return false;
  // The factors are made once; a repeated call reports the outcome.
  if (TestBit(kDecomposed))
    return true;
  if (TestBit(kSingular))
    return false;
  const int m = GetNrows(), n = GetNcols();
  detail::WorkBuffer<double> scratch(n);
  double *store = scratch.Get();
  // The diagonal of R goes to scratch storage, because the diagonal of fQ still holds the values
  // from before each column's own reflection.
  TVectorD diagonal;
  if (n > 0)
    diagonal.Use(n, store);
  if (!QRH(fQ, diagonal, fUp, fW, fTol)) {
    SetBit(kSingular);
    return false;
  }
  const double *pq = fQ.GetMatrixArray();
  double *pr = fR.GetMatrixArray();
  for (int i = 0; i < m && i < n; ++i) {
    for (int j = i; j < n; ++j)
      pr[i * n + j] = pq[i * n + j];
    pr[i * n + i] = store[i];
  }
  // Q takes the row bounds of the original matrix and R its column bounds; the index they share
  // runs from 0. The shape checks of the solves compare against these bounds.
  fQ.Shift(fRowLwb, 0);
  fR.Shift(0, fColLwb);
  SetBit(kDecomposed);
  return true;
}

// Returns false as soon as a reflection cannot be built, leaving q partly reduced; Decompose then
// marks the object singular and does not try again.
bool TDecompQRH::QRH(TMatrixD &q, TVectorD &diagonal, TVectorD &up, TVectorD &w, double tol) {
  const int m = q.GetNrows(), n = q.GetNcols();
  const int nQ = (m <= n) ? m - 1 : n;
  double *pq = q.GetMatrixArray();
  double *pd = diagonal.GetMatrixArray();
  double *pu = up.GetMatrixArray();
  double *pw = w.GetMatrixArray();
  TVectorD c(m);
  double *pc = c.GetMatrixArray();
  for (int k = 0; k < nQ; ++k) {
    for (int i = 0; i < m; ++i)
      pc[i] = pq[i * n + k];
    if (!DefHouseHolder(c, k, k + 1, pu[k], pw[k], tol))
      return false;
    // Column k of q is not updated itself: its elements from row k + 1 down serve as the
    // reflection vector, and the new diagonal element is kept apart in pd.
    pd[k] = pc[k] - pu[k];
    for (int j = k + 1; j < n; ++j) {
      // The column view counts from q's lower bound, whereas the raw indexing through pq counts
      // from 0.
      TMatrixDColumn column(q, q.GetColLwb() + j);
      ApplyHouseHolder(c, pu[k], pw[k], k, k + 1, column);
    }
  }
  // With no more rows than columns the last row gets no reflection, so its diagonal element is
  // taken as it stands and up and w are zeroed. The test on m keeps an empty matrix from indexing
  // row -1.
  if (m <= n && m > 0) {
    pd[m - 1] = pq[(m - 1) * n + m - 1];
    pu[m - 1] = 0.0;
    pw[m - 1] = 0.0;
  }
  return true;
}

// Solves R x = y in place on the first n elements of b.
bool TDecompQRH::BackSubstitute(double *b, int inc, const char *location) {
  const int n = fR.GetNrows();
  const double *pr = fR.GetMatrixArray();
  // Runs upwards, since row i needs the x values after it. For R = [2 1; 0 4] and y = (5, 8), x[1]
  // = 8 / 4 = 2 and then x[0] = (5 - 1 * 2) / 2 = 1.5. A diagonal element below fTol stops the
  // loop with b partly overwritten.
  for (int i = n - 1; i >= 0; --i) {
    double r = b[i * inc];
    for (int j = i + 1; j < n; ++j)
      r -= pr[i * n + j] * b[j * inc];
    const double rii = pr[i * n + i];
    if (std::fabs(rii) < fTol) {
      Error(location, "R[%d,%d]=%.4e < %.4e", i, i, rii, fTol);
      return false;
    }
    b[i * inc] = r / rii;
  }
  return true;
}

// Solves R^T x = y in place.
bool TDecompQRH::ForwardSubstitute(double *b, int inc, const char *location) {
  const int n = fR.GetNrows();
  const double *pr = fR.GetMatrixArray();
  // Row i of R^T is column i of R, hence the swapped indices. For R = [2 1; 0 4] and y = (4, 10),
  // x[0] = 2 and x[1] = (10 - 1 * 2) / 4 = 2.
  for (int i = 0; i < n; ++i) {
    double r = b[i * inc];
    for (int j = 0; j < i; ++j)
      r -= pr[j * n + i] * b[j * inc];
    const double rii = pr[i * n + i];
    if (std::fabs(rii) < fTol) {
      Error(location, "R[%d,%d]=%.4e < %.4e", i, i, rii, fTol);
      return false;
    }
    b[i * inc] = r / rii;
  }
  return true;
}

template <class Target>
bool TDecompQRH::SolveReady(Target &target, TLAObject &owner, int nrows, int lwb, double *p, int inc,
                            const char *shapeLocation, const char *pivotLocation) {
  if (!ReadyToSolve(owner, shapeLocation,
                    [&] { return RowsMisfit(nrows, lwb, fQ.GetNrows(), fQ.GetRowLwb()); }))
    return false;
  // The target and p with inc address the same elements, so the substitution sees Q^T b. With more
  // rows than columns, the first n elements end as the least-squares solution and the others keep
  // the rest of Q^T b.
  ApplyReflections(fQ, fUp, fW, NrReflections(), false, target);
  if (!BackSubstitute(p, inc, pivotLocation)) {
    owner.SetBit(kInvalid);
    return false;
  }
  return true;
}

// The transposed solve needs a square matrix with equal row and column lower
// bounds; the right-hand side is indexed like the matrix's columns.
template <class Target>
bool TDecompQRH::TransSolveReady(Target &target, TLAObject &owner, int nrows, int lwb, double *p, int inc,
                                 const char *shapeLocation, const char *pivotLocation) {
  const bool ready = ReadyToSolve(owner, shapeLocation, [&]() -> const char * {
    if (fQ.GetNrows() != fQ.GetNcols() || fRowLwb != fColLwb)
      return "matrix should be square";
    return RowsMisfit(nrows, lwb, fR.GetNrows(), fColLwb);
  });
  if (!ready)
    return false;
  // A^T = R^T * Q^T, so R^T y = b is solved first and x = Q y follows; the order cannot be
  // exchanged.
  if (!ForwardSubstitute(p, inc, pivotLocation)) {
    owner.SetBit(kInvalid);
    return false;
  }
  ApplyReflections(fQ, fUp, fW, NrReflections(), true, target);
  return true;
}

bool TDecompQRH::Solve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  return SolveReady(b, b, b.GetNrows(), b.GetLwb(), b.GetMatrixArray(), 1, "Solve(TVectorD &",
                    "Solve(TVectorD &)");
}

TVectorD TDecompQRH::Solve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = Solve(x);
  return x;
}

bool TDecompQRH::Solve(TMatrixDColumn &cb) {
  TMatrixDBase *b = detail::ColumnOwner(cb);
  return b && SolveReady(cb, *b, b->GetNrows(), b->GetRowLwb(), cb.GetPtr(), cb.GetInc(),
                         "Solve(TMatrixDColumn &", "Solve(TMatrixDColumn &)");
}

bool TDecompQRH::TransSolve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  return TransSolveReady(b, b, b.GetNrows(), b.GetLwb(), b.GetMatrixArray(), 1, "TransSolve(TVectorD &",
                         "TransSolve(TVectorD &)");
}

TVectorD TDecompQRH::TransSolve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = TransSolve(x);
  return x;
}

bool TDecompQRH::TransSolve(TMatrixDColumn &cb) {
  TMatrixDBase *b = detail::ColumnOwner(cb);
  return b && TransSolveReady(cb, *b, b->GetNrows(), b->GetRowLwb(), cb.GetPtr(), cb.GetInc(),
                              "TransSolve(TMatrixDColumn &", "TransSolve(TMatrixDColumn &)");
}

void TDecompQRH::Det(double &d1, double &d2) { TDecompBase::Det(d1, d2); }

bool TDecompQRH::Invert(TMatrixD &inv) { return detail::DecompInvert(*this, inv); }

TMatrixD TDecompQRH::Invert() { return detail::DecompInverse(*this); }

// Factors on first use. The result is the packed working array, not an explicit orthogonal matrix.
const TMatrixD &TDecompQRH::GetQ() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fQ;
}

const TMatrixD &TDecompQRH::GetR() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fR;
}

const TVectorD &TDecompQRH::GetUp() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fUp;
}

const TVectorD &TDecompQRH::GetW() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fW;
}

void TDecompQRH::Print(const char *option) const {
  TDecompBase::Print(option);
  fQ.Print("fQ");
  fR.Print("fR");
  fUp.Print("fUp");
  fW.Print("fW");
}
