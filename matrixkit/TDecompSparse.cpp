// Sparse symmetric decomposition: the object, its controls, the retrying
// factorisation and the solve with iterative refinement.

#include "matrixkit/TDecompSparse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// InitParam copies these 20 values in order to fIntControl[6] through fIntControl[25].
const int kIntControlDefaults[] = {32639, 32639, 32639, 32639, 14, 9,  8, 8, 9, 10,
                                   32639, 32639, 32639, 32689, 24, 11, 9, 8, 9, 10};

} // namespace

TDecompSparse::TDecompSparse() : fVerbose(0) { InitParam(); }

// InitParam has to run first because it zeroes fNrows and fNnonZeros. Only storage is sized here;
// the entries and the analysis come with SetMatrix.
TDecompSparse::TDecompSparse(int nRows, int nr_nonZeros, int verbose) : fVerbose(verbose) {
  InitParam();
  fNrows = nRows;
  fNnonZeros = nr_nonZeros;
  SizeArrays(nRows, nr_nonZeros);
}

// Both bounds are inclusive: rows 2 to 5 give 5 - 2 + 1 = 4. The columns take the row lower bound,
// as a symmetric matrix has one index range.
TDecompSparse::TDecompSparse(int row_lwb, int row_upb, int nr_nonZeros, int verbose) : fVerbose(verbose) {
  InitParam();
  fRowLwb = row_lwb;
  fColLwb = row_lwb;
  fNrows = row_upb - row_lwb + 1;
  fNnonZeros = nr_nonZeros;
  SizeArrays(fNrows, nr_nonZeros);
}

TDecompSparse::TDecompSparse(const TMatrixDSparse &a, int verbose) : fVerbose(verbose) {
  InitParam();
  SetMatrix(a);
}

TDecompSparse::TDecompSparse(const TDecompSparse &another) : TDecompBase(another), fVerbose(0) {
  InitParam();
  *this = another;
}

TDecompSparse &TDecompSparse::operator=(const TDecompSparse &source) {
  if (this == &source)
    return *this;
  TDecompBase::operator=(source);
  std::memcpy(fIntControl, source.fIntControl, sizeof(fIntControl));
  std::memcpy(fRealControl, source.fRealControl, sizeof(fRealControl));
  std::memcpy(fInfo, source.fInfo, sizeof(fInfo));
  fVerbose = source.fVerbose;
  fPrecision = source.fPrecision;
  fOrdering = source.fOrdering;
  fIw = source.fIw;
  fIwWork = source.fIwWork;
  fIwSteps = source.fIwSteps;
  fNsteps = source.fNsteps;
  fMaxfrt = source.fMaxfrt;
  fWork = source.fWork;
  fIPessimism = source.fIPessimism;
  fRPessimism = source.fRPessimism;
  if (fMatrix.IsValid()) {
    TMatrixDSparse &m = const_cast<TMatrixDSparse &>(source.fMatrix);
    if (m.GetRowIndexArray())
      fMatrix.Use(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb(), m.GetNoElements(),
                  m.GetRowIndexArray(), m.GetColIndexArray(), m.GetMatrixArray());
  }
  fNrows = source.fNrows;
  fNnonZeros = source.fNnonZeros;
  fFact = source.fFact;
  fRowFact = source.fRowFact;
  fColFact = source.fColFact;
  return *this;
}

// SetVerbose comes after the fills because it writes fIntControl[1] to [3], which they would zero
// again. It reads fVerbose, so each constructor sets that before calling here.
void TDecompSparse::InitParam() {
  fPrecision = 1e-7;
  fIPessimism = 1.2;
  fRPessimism = 1.2;
  std::fill(fIntControl, fIntControl + 31, 0);
  std::fill(fRealControl, fRealControl + 6, 0.0);
  std::fill(fInfo, fInfo + 21, 0);
  SetVerbose(fVerbose);
  // InitPivot rejects a larger n, and its minimum-degree step counts its tags down from this
  // value.
  fIntControl[4] = 2139062143;
  // At 1 the merging of small steps in InitPivot_sub5 never applies, as each step eliminates at
  // least one variable; only chains are merged.
  fIntControl[5] = 1;
  for (int i = 0; i < 20; ++i)
    fIntControl[6 + i] = kIntControlDefaults[i];
  fRealControl[1] = 1e-8;
  // Scales the dense limit of InitPivot_sub2: at 1.0 a variable joins the dense set only when its
  // degree reaches the whole weight still to be eliminated.
  fRealControl[2] = 1.0;
  fRealControl[3] = 1e-12;
  fNsteps = 0;
  fMaxfrt = 0;
  fNrows = 0;
  fNnonZeros = 0;
}

// Entry 1 above zero lets the analysis report errors, entry 2 warnings. Entry 3 turns on the
// diagnostic listing, and 2 there lists everything instead of the first few entries.
void TDecompSparse::SetVerbose(int v) {
  fVerbose = v != 0 ? 1 : 0;
  fIntControl[1] = fVerbose ? 1 : 0;
  fIntControl[2] = fVerbose ? 1 : 0;
  fIntControl[3] = fVerbose ? 2 : 0;
}

// Each length has room for the unused entry 0. fOrdering holds three columns of n + 1, fIwWork
// two.
void TDecompSparse::SizeArrays(int n, int nz) {
  fRowFact.Set(nz + 1);
  fColFact.Set(nz + 1);
  fWork.Set(n + 1);
  fOrdering.Set(3 * n + 3);
  // InitPivot needs 2 * nz + 3 * n + 1 entries besides entry 0; the factor 1.3 adds slack. For n =
  // 4 and nz = 7 it needs 27 and gets 36 - 1 = 35.
  fIw.Set(static_cast<int>(1.3 * (3 * n + 2 * nz + 1) + 1.0));
  fIwWork.Set(2 * n + 2);
}

namespace {

// Calls fn(row offset, column offset, value) for every stored entry on or
// above the diagonal, rows in order and in storage order within a row.
template <class Fn> void ForEachUpper(const TMatrixDSparse &a, Fn fn) {
  // A null row index array means no entries, so the loop does not start. The indices are offsets,
  // so the lower bounds are added back before comparing with the diagonal.
  const int *ri = a.GetRowIndexArray();
  const int *ci = a.GetColIndexArray();
  const double *el = a.GetMatrixArray();
  for (int r = 0; r < a.GetNrows() && ri; ++r)
    for (int k = ri[r]; k < ri[r + 1]; ++k)
      if (ci[k] + a.GetColLwb() >= r + a.GetRowLwb())
        fn(r, ci[k], el[k]);
}

} // namespace

int TDecompSparse::NonZerosUpperTriang(const TMatrixDSparse &a) {
  int count = 0;
  ForEachUpper(a, [&](int, int, double) { ++count; });
  return count;
}

// b needs room for NonZerosUpperTriang(a) values. They come in the order in which SetMatrix
// numbers its index pairs, which is what matches value k to fRowFact[k] and fColFact[k].
void TDecompSparse::CopyUpperTriang(const TMatrixDSparse &a, double *b) {
  int n = 0;
  ForEachUpper(a, [&](int, int, double v) { b[n++] = v; });
}

// Runs the whole analysis, so Decompose can be repeated without it. kDecompHasMatrix is set only
// at the end, after the workspaces have their final lengths.
void TDecompSparse::SetMatrix(const TMatrixDSparse &a) {
  ResetStatus();
  TMatrixDSparse &src = const_cast<TMatrixDSparse &>(a);
  // Solve passes fMatrix itself to repeat the analysis; its arrays are then already in place.
  if (&a != &fMatrix)
    fMatrix.Use(src.GetRowLwb(), src.GetRowUpb(), src.GetColLwb(), src.GetColUpb(), src.GetNoElements(),
                src.GetRowIndexArray(), src.GetColIndexArray(), src.GetMatrixArray());
  fRowLwb = a.GetRowLwb();
  fColLwb = a.GetColLwb();
  fNrows = a.GetNrows();
  fCondition = a.Norm1();

  fNnonZeros = NonZerosUpperTriang(a);
  SizeArrays(fNrows, fNnonZeros);
  // The phases count from 1, so offset (0, 2) is stored as row 1, column 3.
  int k = 1;
  ForEachUpper(a, [&](int r, int c, double) {
    fRowFact[k] = r + 1;
    fColFact[k] = c + 1;
    ++k;
  });

  double ops = 0;
  // The 0 asks for a minimum-degree order; fOrdering is output here, not a given order.
  InitPivot(fNrows, fNnonZeros, fRowFact, fColFact, fIw, fOrdering, fIwWork, fNsteps, 0, fIntControl,
            fRealControl, fInfo, ops);
  switch (ErrorFlag()) {
  case 1:
    Error("SetMatrix(const TMatrixDSparse &", "detected %d entries out of rage in row/col indices; ignored",
          IError());
    return;
  case -3:
    Error("SetMatrix(const TMatrixDSparse &", "insufficient space in fIw of %d suggest reset to %d",
          fIw.GetSize(), IError());
    return;
  case -2:
    Error("SetMatrix(const TMatrixDSparse &", "nr_nonzeros  = %d out of range", fNnonZeros);
    return;
  case -1:
    Error("SetMatrix(const TMatrixDSparse &", "nRows  = %d out of range", fNrows);
    return;
  default:
    break;
  }
  // fInfo[5] is the estimated real workspace, at least fNrows + fNnonZeros, so fFact starts long
  // enough for all entries. The analysis leaves only scratch in fIw, which may therefore be
  // resized.
  fIw.Set(3 * fInfo[5] + 1);
  fIwWork.Set(fNrows + 1);
  fIwSteps.Set(fNsteps + 1);
  fFact.Set(3 * fInfo[5] + 1);
  SetBit(kDecompHasMatrix);
}

// Enlarges a workspace the factorisation found too small: to what it asked
// for, or by the pessimism factor when that is more; the factor then grows.
template <class Array>
void TDecompSparse::GrowWorkspace(Array &array, double &pessimism, const char *before, const char *after) {
  const int len = array.GetSize();
  if (fVerbose)
    Info("Decompose()", before, len);
  // With length 100 and factor 1.2 this is 120; a request for 150 would win. The factor then
  // becomes 1.32 and stays so for later calls.
  const double grown = len * pessimism;
  const int newLen = IError() > grown ? IError() : static_cast<int>(grown);
  array.Set(newLen);
  if (fVerbose)
    Info("Decompose()", after, newLen);
  pessimism *= 1.1;
}

// Flags 0, 1 and 3 count as success. Flags -3 and -4 enlarge one workspace and go round again; the
// entries are reloaded each time because Factor works in the same fFact.
bool TDecompSparse::Decompose() {
  if (!TestBit(kDecompHasMatrix))
    return false;
  const char *loc = "Decompose()";
  for (int attempt = 0; attempt < 10; ++attempt) {
    fFact[0] = 0.0;
    // Too short for the entries: the factorisation reports the length.
    if (fFact.GetSize() >= fNnonZeros + 1)
      CopyUpperTriang(fMatrix, fFact.GetArray() + 1);
    Factor(fNrows, fNnonZeros, fRowFact, fColFact, fFact, fIw, fOrdering, fNsteps, fMaxfrt, fIwWork,
           fIntControl, fRealControl, fInfo);
    switch (ErrorFlag()) {
    case 0:
      SetBit(kDecompDone);
      return true;
    case 1:
      if (fVerbose) {
        Info(loc, "detected %d entries out of range in row/column index", IError());
        Info(loc, "they are ignored");
      }
      SetBit(kDecompDone);
      return true;
    // A rank-deficient matrix still counts as decomposed, unlike the stopped cases below.
    case 3:
      if (fVerbose)
        Info(loc, "rank deficient matrix detected; apparent rank = %d", IError());
      SetBit(kDecompDone);
      return true;
    case -5:
      // The factors of a stopped factorisation describe only part of the
      // matrix; solving with them would give a wrong answer.
      if (fVerbose) {
        Info(loc, "matrix apparently numerically singular");
        Info(loc, "detected at stage %d", IError());
      }
      SetBit(kDecompSingular);
      return false;
    case -6:
      if (fVerbose)
        Info(loc, "change of sign of pivots detected at stage %d", IError());
      SetBit(kDecompSingular);
      return false;
    case -4:
      GrowWorkspace(fFact, fRPessimism, "insufficient factorization space: %d", "reseting to: %d");
      fFact.Reset();
      break;
    case -3:
      GrowWorkspace(fIw, fIPessimism, "insufficient space of fIw: %d", "resetting to fIw: %d");
      break;
    case -1:
      Error(loc, "nRows  = %d out of range", fNrows);
      return false;
    case -2:
      Error(loc, "nr_nonzeros  = %d out of range", fNnonZeros);
      return false;
    case -7:
      Error(loc, "value of fNsteps out of range: %d", fNsteps);
      return false;
    default:
      break;
    }
  }
  if (fVerbose)
    Error(loc, "did not get a factorization after 10 tries");
  return false;
}

bool TDecompSparse::Solve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  if (!ReadyToSolve(b, "Solve(TVectorD &",
                    [&] { return RowsMisfit(b.GetNrows(), b.GetLwb(), fNrows, fRowLwb); }))
    return false;
  // The substitution and the residual use offsets from 0; each later exit shifts b back.
  b.Shift(-fRowLwb);
  TVectorD resid(b);
  const TVectorD saved(b);
  // The added 1 keeps the tolerance above zero for a zero right-hand side: with fPrecision 1e-7
  // the limit is then 1e-7, and for a largest element of 99 it is 1e-5.
  const double bnorm = b.NormInf() + 1.0;
  int refactorizations = 0;
  for (;;) {
    Solve(fNrows, fFact, fIw, fWork, fMaxfrt, b, fIwWork, fNsteps, fIntControl, fInfo);
    // resid := A x - resid, over the whole stored matrix.
    const int *ri = fMatrix.GetRowIndexArray();
    // The factors come from the upper triangle alone, but this product reads whole rows. The
    // residual can only vanish if fMatrix stores both triangles with equal values.
    const int *ci = fMatrix.GetColIndexArray();
    const double *el = fMatrix.GetMatrixArray();
    const double *x = b.GetMatrixArray();
    double *rp = resid.GetMatrixArray();
    for (int i = 0; i < fNrows; ++i) {
      double sum = 0.0;
      for (int k = ri ? ri[i] : 0; k < (ri ? ri[i + 1] : 0); ++k)
        if (ci[k] < fNrows)
          sum += el[k] * x[ci[k]];
      rp[i] = sum - rp[i];
    }
    // The last two tests end the loop whatever the residual, so a true result means a solution was
    // computed, not that it met the tolerance. The count is needed when the threshold is 0, which
    // multiplying by 10 never raises.
    if (resid.NormInf() < fPrecision * bnorm || fRealControl[1] >= 0.01 || refactorizations >= 10)
      break;
    fRealControl[1] = std::min(0.01, 10 * fRealControl[1]);
    if (fVerbose)
      Info("Solve", "Setting ThresholdPivoting parameter to %.4e for future factorizations", fRealControl[1]);
    // This repeats the analysis and resizes the workspaces but leaves the controls alone, so the
    // raised threshold reaches Decompose.
    SetMatrix(fMatrix);
    if (!Decompose()) {
      b.Shift(fRowLwb);
      b.Invalidate();
      return false;
    }
    ++refactorizations;
    // resid now holds the residual and b the rejected solution; both must be the right-hand side
    // again before the next pass.
    resid = saved;
    b = saved;
  }
  b.Shift(fRowLwb);
  return true;
}

TVectorD TDecompSparse::Solve(const TVectorD &b, bool &ok) {
  TVectorD x(b);
  ok = Solve(x);
  return x;
}

// The matrix equals its transpose, so the ordinary solve serves.
TVectorD TDecompSparse::TransSolve(const TVectorD &b, bool &ok) {
  TVectorD x(b);
  ok = Solve(x);
  return x;
}

bool TDecompSparse::Solve(TMatrixDColumn &) {
  MayNotUse("Solve(TMatrixDColumn &)");
  return false;
}

bool TDecompSparse::TransSolve(TMatrixDColumn &) {
  MayNotUse("TransSolve(TMatrixDColumn &)");
  return false;
}

void TDecompSparse::Det(double &, double &) { MayNotUse("Det(double&,double&)"); }

// The reference has to name something, so after the message the matrix as given is returned, not
// the factors.
const TMatrixDBase &TDecompSparse::GetDecompMatrix() const {
  MayNotUse("GetDecompMatrix()");
  return fMatrix;
}

void TDecompSparse::Print(const char *option) const {
  TDecompBase::Print(option);
  std::printf("fPrecision  = %.3f\n", fPrecision);
  std::printf("fIPessimism = %.3f\n", fIPessimism);
  std::printf("fRPessimism = %.3f\n", fRPessimism);
  std::printf("fFact\n");
  // The array lengths bound the loop as well, since fFact may be shorter than fNnonZeros before
  // the analysis has sized it.
  for (int k = 1; k <= fNnonZeros && k < fRowFact.GetSize() && k < fFact.GetSize(); ++k)
    std::printf("%d %d %13.4e\n", fRowFact.At(k), fColFact.At(k), fFact.At(k));
  std::fflush(stdout);
}
