#include "matrixkit/TVectorD.h"

#include "platform/rtl/SysUtils.h"

#include "matrixkit/TMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

// ---- construction ---------------------------------------------------------------

TVectorD::TVectorD(int n, double tol, bool fixTol) : TVectorD() {
  Allocate(n, 0, 1);
  fTol = tol;
  if (fixTol)
    SetBit(kTolFixed);
}

TVectorD::TVectorD(int lwb, int upb) : TVectorD() { Allocate(upb - lwb + 1, lwb, 1); }

TVectorD::TVectorD(int n, const double *elements, double tol, bool fixTol) : TVectorD() {
  Allocate(n, 0);
  SetElements(elements);
  fTol = tol;
  if (fixTol)
    SetBit(kTolFixed);
}

TVectorD::TVectorD(int lwb, int upb, const double *elements) : TVectorD() {
  Allocate(upb - lwb + 1, lwb);
  SetElements(elements);
}

TVectorD::TVectorD(int lwb, int upb, double first, ...) : TVectorD() {
  const int n = upb - lwb + 1;
  if (!MK_ASSERT(n != 0))
    return;
  Allocate(n, lwb);
  if (!IsValid() || fNrows != n)
    return;
  va_list args;
  va_start(args, first);
  (*this)(lwb) = first;
  for (int i = lwb + 1; i <= upb; ++i)
    (*this)(i) = va_arg(args, double);
  const char *end = va_arg(args, const char *);
  va_end(args);
  if (!end || std::strcmp(end, "END") != 0)
    Error("TVectorD(int, int, ...)", "argument list must be terminated by \"END\"");
}

TVectorD::TVectorD(const TVectorD &another)
    : TLAObject(another), fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {
  if (!MK_ASSERT(another.IsValid())) {
    Invalidate();
    return;
  }
  Allocate(another.GetNrows(), another.GetLwb());
  *this = another;
  fTol = another.GetTol();
}

TVectorD::TVectorD(const TMatrixDRow_const &mr) : TVectorD() {
  const TMatrixDBase *mt = mr.GetMatrix();
  if (!MK_ASSERT(mt && mt->IsValid()))
    return;
  Allocate(mt->GetNcols(), mt->GetColLwb());
  *this = mr;
  fTol = mt->GetTol();
}

TVectorD::TVectorD(const TMatrixDColumn_const &mc) : TVectorD() {
  const TMatrixDBase *mt = mc.GetMatrix();
  if (!MK_ASSERT(mt && mt->IsValid()))
    return;
  Allocate(mt->GetNrows(), mt->GetRowLwb());
  *this = mc;
  fTol = mt->GetTol();
}

TVectorD::TVectorD(const TMatrixDDiag_const &md) : TVectorD() {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!MK_ASSERT(mt && mt->IsValid()))
    return;
  Allocate(std::min(mt->GetNrows(), mt->GetNcols()), 0);
  *this = md;
  fTol = mt->GetTol();
}

// ---- storage ---------------------------------------------------------------------

void TVectorD::Allocate(int nrows, int row_lwb, int init) {
  if (!MK_ASSERT(nrows >= 0))
    return;
  MakeValid();
  fNrows = nrows;
  fRowLwb = row_lwb;
  fIsOwner = true;
  fTol = TMatrixDBase::kDefaultTol;
  fElements = New_m(nrows);
  if (init && nrows > 0)
    std::memset(fElements, 0, nrows * sizeof(double));
}

double *TVectorD::New_m(int size) {
  if (size <= 0)
    return nullptr;
  if (size <= kSizeMax)
    return fDataStack;
  return new double[size];
}

void TVectorD::Delete_m(int size, double *&m) {
  if (m) {
    if (size > kSizeMax)
      delete[] m;
    m = nullptr;
  }
}

int TVectorD::Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize) {
  return MkMoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

void TVectorD::Clear(const char *) {
  if (fIsOwner)
    Delete_m(fNrows, fElements);
  else
    fElements = nullptr;
  fNrows = 0;
}

void TVectorD::SetElements(const double *elements) {
  if (!MK_ASSERT(IsValid()))
    return;
  if (fNrows > 0)
    std::memcpy(fElements, elements, fNrows * sizeof(double));
}

TVectorD &TVectorD::Use(int lwb, int upb, double *data) {
  if (!MK_ASSERT(upb >= lwb))
    return *this;
  Clear();
  fNrows = upb - lwb + 1;
  fRowLwb = lwb;
  fElements = data;
  fIsOwner = false;
  return *this;
}

TVectorD &TVectorD::Use(TVectorD &v) {
  if (!MK_ASSERT(v.IsValid()))
    return *this;
  return Use(v.GetLwb(), v.GetUpb(), v.GetMatrixArray());
}

TVectorD &TVectorD::ResizeTo(int lwb, int upb) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (!fIsOwner) {
    Error("ResizeTo(lwb,upb)", "Not owner of data array,cannot resize");
    Invalidate();
    return *this;
  }
  const int new_nrows = upb - lwb + 1;
  if (fNrows <= 0) {
    Allocate(new_nrows, lwb, 1);
    return *this;
  }
  if (new_nrows == fNrows && lwb == fRowLwb)
    return *this;
  if (new_nrows == 0) {
    Clear();
    return *this;
  }
  if (!MK_ASSERT(new_nrows > 0))
    return *this;
  double *const oldData = fElements;
  const int oldNrows = fNrows, oldLwb = fRowLwb;
  // Both in the object: take the old elements aside before the store is reused.
  double aside[kSizeMax];
  const double *src = oldData;
  if (oldNrows <= kSizeMax && new_nrows <= kSizeMax) {
    std::memcpy(aside, oldData, oldNrows * sizeof(double));
    src = aside;
  }
  Allocate(new_nrows, lwb, 1);
  const int first = std::max(oldLwb, lwb);
  const int last = std::min(oldLwb + oldNrows - 1, upb);
  if (last >= first)
    std::memcpy(fElements + (first - lwb), src + (first - oldLwb), (last - first + 1) * sizeof(double));
  if (oldNrows > kSizeMax)
    delete[] oldData;
  return *this;
}

// ---- assignment ----------------------------------------------------------------------

TVectorD &TVectorD::operator=(const TVectorD &source) {
  if (!IsValid() || !source.IsValid() || fNrows != source.fNrows || fRowLwb != source.fRowLwb) {
    Error("operator=(const TVectorD &)", "vectors not compatible");
    Invalidate();
    return *this;
  }
  if (this != &source) {
    TLAObject::operator=(source);
    if (fNrows > 0)
      std::memcpy(fElements, source.fElements, fNrows * sizeof(double));
    if (!TestBit(kTolFixed))
      fTol = source.GetTol();
  }
  return *this;
}

namespace {

// Element k of a view lies at its element pointer + k * increment.
void CopyFromView(double *dst, const double *src, int inc, int n) {
  for (int k = 0; k < n; ++k, src += inc)
    dst[k] = *src;
}

} // namespace

TVectorD &TVectorD::operator=(const TMatrixDRow_const &mr) {
  const TMatrixDBase *mt = mr.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (mt->GetColLwb() != fRowLwb || mt->GetNcols() != fNrows) {
    Error("operator=(const TMatrixDRow_const &)", "vector and row not compatible");
    Invalidate();
    return *this;
  }
  CopyFromView(fElements, mr.GetPtr(), mr.GetInc(), fNrows);
  return *this;
}

TVectorD &TVectorD::operator=(const TMatrixDColumn_const &mc) {
  const TMatrixDBase *mt = mc.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (mt->GetRowLwb() != fRowLwb || mt->GetNrows() != fNrows) {
    Error("operator=(const TMatrixDColumn_const &)", "vector and column not compatible");
    Invalidate();
    return *this;
  }
  CopyFromView(fElements, mc.GetPtr(), mc.GetInc(), fNrows);
  return *this;
}

TVectorD &TVectorD::operator=(const TMatrixDDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (md.GetNdiags() != fNrows) {
    Error("operator=(const TMatrixDDiag_const &)", "vector and matrix-diagonal not compatible");
    Invalidate();
    return *this;
  }
  CopyFromView(fElements, md.GetPtr(), md.GetInc(), fNrows);
  return *this;
}

// ---- sub-vectors -------------------------------------------------------------------------

TVectorD &TVectorD::GetSub(int row_lwb, int row_upb, TVectorD &target, const char *option) const {
  if (!MK_ASSERT(IsValid()))
    return target;
  const char *problem = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetUpb())
    problem = "row_lwb out of bounds";
  else if (row_upb < fRowLwb || row_upb > GetUpb())
    problem = "row_upb out of bounds";
  else if (row_upb < row_lwb)
    problem = "row_upb < row_lwb";
  if (problem) {
    Error("GetSub", "%s", problem);
    target.Invalidate();
    return target;
  }
  const int nrows = row_upb - row_lwb + 1;
  const int lwb = MkOptionHas(option, 'S') ? 0 : row_lwb;
  target.ResizeTo(lwb, lwb + nrows - 1);
  // A target that refused the new bounds has no room for the copy.
  if (!target.IsValid() || target.GetNrows() != nrows || target.GetLwb() != lwb)
    return target;
  std::memcpy(target.GetMatrixArray(), fElements + (row_lwb - fRowLwb), nrows * sizeof(double));
  return target;
}

TVectorD TVectorD::GetSub(int row_lwb, int row_upb, const char *option) const {
  TVectorD tmp;
  GetSub(row_lwb, row_upb, tmp, option);
  return tmp;
}

TVectorD &TVectorD::SetSub(int row_lwb, const TVectorD &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  const char *problem = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetUpb())
    problem = "row_lwb outof bounds";
  else if (row_lwb + source.GetNrows() > fRowLwb + fNrows)
    problem = "source vector too large";
  if (problem) {
    Error("SetSub", "%s", problem);
    Invalidate();
    return *this;
  }
  if (source.GetNrows() > 0)
    std::memmove(fElements + (row_lwb - fRowLwb), source.GetMatrixArray(), source.GetNrows() * sizeof(double));
  return *this;
}

// ---- printing ----------------------------------------------------------------------------

void TVectorD::Print(const char *name) const {
  if (!MK_ASSERT(IsValid()))
    return;
  std::string text = plat::Format("\nVector (%d) %s is as follows", fNrows, name ? name : "");
  text += plat::Format("\n\n     |   %6d  |", 1);
  text += plat::Format("\n%s\n", std::string(18, '-').c_str());
  for (int i = fRowLwb; i <= GetUpb(); ++i) {
    text += plat::Format("%4d |", i);
    text += plat::Format("%g \n", (*this)(i));
  }
  text += "\n";
  ShowMessage(text);
}

// ---- arithmetic -------------------------------------------------------------------------

namespace {

// Visits every element of a valid vector in storage order.
template <class Op> TVectorD &EachElement(TVectorD &v, Op op) {
  if (!MK_ASSERT(v.IsValid()))
    return v;
  double *ep = v.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    if (!op(ep[i]))
      break;
  return v;
}

template <class T, class Op> T FoldElements(const TVectorD &v, Op op) {
  if (!MK_ASSERT(v.IsValid()))
    return 0;
  const double *ep = v.GetMatrixArray();
  T acc = 0;
  for (int i = 0; i < v.GetNrows(); ++i)
    acc = op(acc, ep[i]);
  return acc;
}

template <class Test> bool AllElements(const TVectorD &v, Test test) {
  if (!MK_ASSERT(v.IsValid()))
    return false;
  const double *ep = v.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    if (!test(ep[i]))
      return false;
  return true;
}

bool SameShape(const TVectorD &a, const TVectorD &b) {
  return a.IsValid() && b.IsValid() && a.GetNrows() == b.GetNrows() && a.GetLwb() == b.GetLwb();
}

} // namespace

TVectorD &TVectorD::operator=(double val) {
  return EachElement(*this, [val](double &e) { return e = val, true; });
}
TVectorD &TVectorD::operator+=(double val) {
  return EachElement(*this, [val](double &e) { return e += val, true; });
}
TVectorD &TVectorD::operator-=(double val) {
  return EachElement(*this, [val](double &e) { return e -= val, true; });
}
TVectorD &TVectorD::operator*=(double val) {
  return EachElement(*this, [val](double &e) { return e *= val, true; });
}

TVectorD &TVectorD::operator+=(const TVectorD &source) {
  if (!SameShape(*this, source)) {
    Error("operator+=(const TVectorD &)", "vector's not compatible");
    Invalidate();
    return *this;
  }
  for (int i = 0; i < fNrows; ++i)
    fElements[i] += source.fElements[i];
  return *this;
}

TVectorD &TVectorD::operator-=(const TVectorD &source) {
  if (!SameShape(*this, source)) {
    Error("operator-=(const TVectorD &)", "vector's not compatible");
    Invalidate();
    return *this;
  }
  for (int i = 0; i < fNrows; ++i)
    fElements[i] -= source.fElements[i];
  return *this;
}

TVectorD &TVectorD::operator*=(const TMatrixD &a) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(a.IsValid()))
    return *this;
  if (a.GetNcols() != fNrows || a.GetColLwb() != fRowLwb) {
    Error("operator*=(const TMatrixD &)", "vector and matrix incompatible");
    Invalidate();
    return *this;
  }
  const bool reshape = a.GetNrows() != fNrows || a.GetRowLwb() != fRowLwb;
  if (reshape && !fIsOwner) {
    Error("operator*=(const TMatrixD &)", "vector has to be resized but not owner");
    Invalidate();
    return *this;
  }
  double workStack[100];
  std::unique_ptr<double[]> workHeap;
  double *work = workStack;
  if (fNrows > 100) {
    workHeap.reset(new double[fNrows]);
    work = workHeap.get();
  }
  if (fNrows > 0)
    std::memcpy(work, fElements, fNrows * sizeof(double));
  const int ncols = a.GetNcols();
  if (reshape)
    ResizeTo(a.GetRowLwb(), a.GetRowLwb() + a.GetNrows() - 1);
  const double *mp = a.GetMatrixArray();
  for (int i = 0; i < a.GetNrows(); ++i) {
    double sum = 0.0;
    for (int j = 0; j < ncols; ++j)
      sum += work[j] * mp[i * ncols + j];
    fElements[i] = sum;
  }
  return *this;
}

TVectorD &TVectorD::Zero() { return *this = 0.0; }
TVectorD &TVectorD::Abs() {
  return EachElement(*this, [](double &e) { return e = (e < 0 ? -e : e), true; });
}
TVectorD &TVectorD::Sqr() {
  return EachElement(*this, [](double &e) { return e = e * e, true; });
}
TVectorD &TVectorD::Sqrt() {
  return EachElement(*this, [](double &e) {
    if (!MK_ASSERT(e >= 0))
      return false;
    e = std::sqrt(e);
    return true;
  });
}
TVectorD &TVectorD::Invert() {
  return EachElement(*this, [](double &e) {
    if (!MK_ASSERT(e != 0.0))
      return false;
    e = 1. / e;
    return true;
  });
}
TVectorD &TVectorD::Floor() {
  return EachElement(*this, [](double &e) { return e = std::floor(e), true; });
}
TVectorD &TVectorD::Ceil() {
  return EachElement(*this, [](double &e) { return e = std::ceil(e), true; });
}

TVectorD &TVectorD::SelectNonZeros(const TVectorD &select) {
  if (!SameShape(*this, select)) {
    Error("SelectNonZeros(const TVectorD &", "vector's not compatible");
    Invalidate();
    return *this;
  }
  for (int i = 0; i < fNrows; ++i)
    if (select.fElements[i] == 0)
      fElements[i] = 0.0;
  return *this;
}

double TVectorD::Norm1() const {
  return FoldElements<double>(*this, [](double s, double e) { return s + std::fabs(e); });
}
double TVectorD::Norm2Sqr() const {
  return FoldElements<double>(*this, [](double s, double e) { return s + e * e; });
}
double TVectorD::NormInf() const {
  return FoldElements<double>(*this, [](double s, double e) { return std::max(s, std::fabs(e)); });
}
void TVectorD::Normalize() {
  const double norm = std::sqrt(Norm2Sqr());
  if (!MK_ASSERT(norm != 0.0))
    return;
  EachElement(*this, [norm](double &e) { return e /= norm, true; });
}
int TVectorD::NonZeros() const {
  return FoldElements<int>(*this, [](int n, double e) { return e != 0.0 ? n + 1 : n; });
}
double TVectorD::Sum() const {
  return FoldElements<double>(*this, [](double s, double e) { return s + e; });
}
double TVectorD::Min() const {
  if (!MK_ASSERT(IsValid()) || fNrows <= 0)
    return 0;
  return fElements[TMath::LocMin(fNrows, fElements)];
}
double TVectorD::Max() const {
  if (!MK_ASSERT(IsValid()) || fNrows <= 0)
    return 0;
  return fElements[TMath::LocMax(fNrows, fElements)];
}
double TVectorD::MinIndex() const {
  if (!MK_ASSERT(IsValid()))
    return -1;
  return static_cast<double>(TMath::LocMin(fNrows, fElements));
}

bool TVectorD::IsZero() const {
  const double tol2 = fTol * fTol;
  for (int i = 0; i < fNrows; ++i)
    if (std::fabs(fElements[i]) > tol2)
      return false;
  return true;
}

void TVectorD::Trim() {
  const double tol2 = fTol * fTol;
  for (int i = 0; i < fNrows; ++i)
    if (std::fabs(fElements[i]) < tol2)
      fElements[i] = 0.0;
}

bool TVectorD::operator==(double val) const {
  return AllElements(*this, [val](double e) { return e == val; });
}
bool TVectorD::operator!=(double val) const {
  return AllElements(*this, [val](double e) { return e != val; });
}
bool TVectorD::operator<(double val) const {
  return AllElements(*this, [val](double e) { return e < val; });
}
bool TVectorD::operator<=(double val) const {
  return AllElements(*this, [val](double e) { return e <= val; });
}
bool TVectorD::operator>(double val) const {
  return AllElements(*this, [val](double e) { return e > val; });
}
bool TVectorD::operator>=(double val) const {
  return AllElements(*this, [val](double e) { return e >= val; });
}

bool TVectorD::MatchesNonZeroPattern(const TVectorD &select) {
  if (!SameShape(*this, select)) {
    Error("MatchesNonZeroPattern(const TVectorD&)", "vector's not compatible");
    return false;
  }
  for (int i = 0; i < fNrows; ++i)
    if (select.fElements[i] == 0 && fElements[i] != 0)
      return false;
  return true;
}

bool TVectorD::SomePositive(const TVectorD &select) {
  if (!SameShape(*this, select)) {
    Error("SomePositive(const TVectorD&)", "vector's not compatible");
    return false;
  }
  for (int i = 0; i < fNrows; ++i)
    if (select.fElements[i] != 0 && !(fElements[i] > 0))
      return false;
  return true;
}

void TVectorD::AddSomeConstant(double val, const TVectorD &select) {
  if (!SameShape(*this, select)) {
    Error("AddSomeConstant(double,const TVectorD &)(const TVectorD&)", "vector's not compatible");
    return;
  }
  for (int i = 0; i < fNrows; ++i)
    if (select.fElements[i] != 0)
      fElements[i] += val;
}

TVectorD &TVectorD::Apply(const TElementActionD &action) {
  return EachElement(*this, [&action](double &e) { return action.Operate(e), true; });
}

TVectorD &TVectorD::Apply(const TElementPosActionD &action) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  for (int i = 0; i < fNrows; ++i) {
    action.fCurRow = fRowLwb + i;
    action.Operate(fElements[i]);
  }
  return *this;
}

void TVectorD::Randomize(double alpha, double beta, double &seed) {
  if (!MK_ASSERT(IsValid()))
    return;
  const double scale = beta - alpha;
  // An empty range gives its one value; the seed still advances per element.
  for (int i = 0; i < fNrows; ++i) {
    const double u = Drand(seed);
    fElements[i] = (scale == 0) ? alpha : scale * (u + alpha / scale);
  }
}

void TVectorD::FastPreMult(const TMatrixD &a) {
  const int n = fNrows;
  std::unique_ptr<double[]> work(new double[n > 0 ? n : 1]);
  if (n > 0)
    std::memcpy(work.get(), fElements, n * sizeof(double));
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
      sum += a[i][j] * work[j];
    fElements[i] = sum;
  }
}

// ---- free functions ------------------------------------------------------------------------

bool AreCompatible(const TVectorD &first, const TVectorD &second, int verbose) {
  const char *problem = nullptr;
  if (!first.IsValid())
    problem = "vector 1 not initialized";
  else if (!second.IsValid())
    problem = "vector 2 not initialized";
  else if (first.GetNrows() != second.GetNrows() || first.GetLwb() != second.GetLwb())
    problem = "vectors 1 and 2 not compatible";
  if (problem && verbose)
    TError::Error("AreCompatible", "%s", problem);
  return problem == nullptr;
}

bool operator==(const TVectorD &first, const TVectorD &second) {
  if (!AreCompatible(first, second))
    return false;
  return first.GetNrows() == 0 ||
         std::memcmp(first.GetMatrixArray(), second.GetMatrixArray(), first.GetNrows() * sizeof(double)) == 0;
}

double operator*(const TVectorD &first, const TVectorD &second) {
  if (!AreCompatible(first, second)) {
    TError::Error("operator*(const TVectorD &,const TVectorD &)", "vector's are incompatible");
    return 0.0;
  }
  const double *p1 = first.GetMatrixArray(), *p2 = second.GetMatrixArray();
  double sum = 0.0;
  for (int i = 0; i < first.GetNrows(); ++i)
    sum += p1[i] * p2[i];
  return sum;
}

TVectorD operator+(const TVectorD &first, const TVectorD &second) {
  TVectorD result(first);
  result += second;
  return result;
}

TVectorD operator-(const TVectorD &first, const TVectorD &second) {
  TVectorD result(first);
  result -= second;
  return result;
}

TVectorD operator*(const TMatrixD &a, const TVectorD &source) {
  TVectorD result(source);
  result *= a;
  return result;
}

TVectorD operator*(double val, const TVectorD &source) {
  TVectorD result(source);
  result *= val;
  return result;
}

namespace {

// The element-wise updates: the target must be compatible with every other
// operand; `update(i)` changes target element i.
template <class Update>
TVectorD &UpdateElements(TVectorD &target, const char *method, std::initializer_list<const TVectorD *> others,
                         const TVectorD *select, Update update) {
  for (const TVectorD *o : others)
    if (!AreCompatible(target, *o)) {
      TError::Error(method, "vector's are incompatible");
      target.Invalidate();
      return target;
    }
  const double *sp = select ? select->GetMatrixArray() : nullptr;
  double *tp = target.GetMatrixArray();
  for (int i = 0; i < target.GetNrows(); ++i)
    if (!sp || sp[i] != 0)
      tp[i] = update(i, tp[i]);
  return target;
}

} // namespace

TVectorD &Add(TVectorD &target, double scalar, const TVectorD &source) {
  const double *s = source.GetMatrixArray();
  return UpdateElements(target, "Add(TVectorD &,double,const TVectorD &)", {&source}, nullptr,
                        [&](int i, double t) {
                          if (scalar == 1.0)
                            return t + s[i];
                          if (scalar == -1.0)
                            return t - s[i];
                          return s[i] * scalar + t;
                        });
}

namespace {

double ElemMult(double scalar, double s1, double s2, double t) {
  if (scalar == 1.0)
    return s1 * s2 + t;
  if (scalar == -1.0)
    return t - s1 * s2;
  return (s1 * scalar) * s2 + t;
}

double ElemDiv(double scalar, double s1, double s2, double t) {
  if (scalar == 1.0)
    return s1 / s2 + t;
  if (scalar == -1.0)
    return t - s1 / s2;
  return (s1 * scalar) / s2 + t;
}

} // namespace

TVectorD &AddElemMult(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2) {
  const double *a = source1.GetMatrixArray(), *b = source2.GetMatrixArray();
  return UpdateElements(target, "AddElemMult(TVectorD &,double,const TVectorD &,const TVectorD &)",
                        {&source1, &source2}, nullptr,
                        [&](int i, double t) { return ElemMult(scalar, a[i], b[i], t); });
}

TVectorD &AddElemMult(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2,
                      const TVectorD &select) {
  const double *a = source1.GetMatrixArray(), *b = source2.GetMatrixArray();
  return UpdateElements(target, "AddElemMult(TVectorD &,double,const TVectorD &,const TVectorD &,onst TVectorD &)",
                        {&source1, &source2, &select}, &select,
                        [&](int i, double t) { return ElemMult(scalar, a[i], b[i], t); });
}

TVectorD &AddElemDiv(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2) {
  const double *a = source1.GetMatrixArray(), *b = source2.GetMatrixArray();
  return UpdateElements(target, "AddElemDiv(TVectorD &,double,const TVectorD &,const TVectorD &)",
                        {&source1, &source2}, nullptr,
                        [&](int i, double t) { return ElemDiv(scalar, a[i], b[i], t); });
}

TVectorD &AddElemDiv(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2,
                     const TVectorD &select) {
  const double *a = source1.GetMatrixArray(), *b = source2.GetMatrixArray();
  return UpdateElements(target, "AddElemDiv(TVectorD &,double,const TVectorD &,const TVectorD &,onst TVectorD &)",
                        {&source1, &source2, &select}, &select,
                        [&](int i, double t) { return ElemDiv(scalar, a[i], b[i], t); });
}

TVectorD &ElementMult(TVectorD &target, const TVectorD &source) {
  const double *s = source.GetMatrixArray();
  return UpdateElements(target, "ElementMult(TVectorD &,const TVectorD &)", {&source}, nullptr,
                        [&](int i, double t) { return t * s[i]; });
}

TVectorD &ElementMult(TVectorD &target, const TVectorD &source, const TVectorD &select) {
  const double *s = source.GetMatrixArray();
  return UpdateElements(target, "ElementMult(TVectorD &,const TVectorD &,const TVectorD &)", {&source, &select},
                        &select, [&](int i, double t) { return t * s[i]; });
}

TVectorD &ElementDiv(TVectorD &target, const TVectorD &source) {
  const double *s = source.GetMatrixArray();
  return UpdateElements(target, "ElementDiv(TVectorD &,const TVectorD &)", {&source}, nullptr,
                        [&](int i, double t) { return t / s[i]; });
}

TVectorD &ElementDiv(TVectorD &target, const TVectorD &source, const TVectorD &select) {
  const double *s = source.GetMatrixArray();
  return UpdateElements(target, "ElementDiv(TVectorD &,const TVectorD &,const TVectorD &)", {&source, &select},
                        &select, [&](int i, double t) { return t / s[i]; });
}

void Compare(const TVectorD &first, const TVectorD &second) {
  if (!AreCompatible(first, second)) {
    TError::Error("Compare(const TVectorD &,const TVectorD &)", "vectors are incompatible");
    return;
  }
  std::string out = "\n\nComparison of two TVectorDs:\n";
  const double *p1 = first.GetMatrixArray(), *p2 = second.GetMatrixArray();
  double norm1 = 0, norm2 = 0, ndiff = 0, difmax = -1;
  int imax = 0;
  for (int i = 0; i < first.GetNrows(); ++i) {
    const double diff = std::fabs(p1[i] - p2[i]);
    if (diff > difmax) {
      difmax = diff;
      imax = i;
    }
    norm1 += std::fabs(p1[i]);
    norm2 += std::fabs(p2[i]);
    ndiff += diff;
  }
  const int k = imax + first.GetLwb();
  const bool any = first.GetNrows() > 0;
  const double e1 = any ? first(k) : 0.0, e2 = any ? second(k) : 0.0;
  out += plat::Format("\nMaximal discrepancy    \t\t%g", difmax);
  out += plat::Format("\n   occured at the point\t\t(%d)", k);
  out += plat::Format("\n Vector 1 element is    \t\t%g", e1);
  out += plat::Format("\n Vector 2 element is    \t\t%g", e2);
  out += plat::Format("\n Absolute error v2[i]-v1[i]\t\t%g", e2 - e1);
  out += plat::Format("\n Relative error\t\t\t\t%g\n", (e2 - e1) / std::max(std::fabs(e1 + e2) / 2, 1e-7));
  out += plat::Format("\n||Vector 1||   \t\t\t%g", norm1);
  out += plat::Format("\n||Vector 2||   \t\t\t%g", norm2);
  out += plat::Format("\n||Vector1-Vector2||\t\t\t\t%g", ndiff);
  out += plat::Format("\n||Vector1-Vector2||/sqrt(||Vector1|| ||Vector2||)\t%g\n\n",
                      ndiff / std::max(std::sqrt(norm1 * norm2), 1e-7));
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

namespace {

template <class Deviation, class Values>
bool VerifyVector(const TVectorD &v, int verbose, double maxDevAllowed, const char *location, Deviation dev,
                  Values values) {
  double maxDev = 0;
  int imax = v.GetLwb();
  for (int i = v.GetLwb(); i <= v.GetUpb(); ++i) {
    const double d = dev(i);
    if (d > maxDev) {
      maxDev = d;
      imax = i;
    }
  }
  if (v.GetNrows() == 0 || maxDev == 0)
    return true;
  if (verbose) {
    double a, b;
    values(imax, a, b);
    std::string line = plat::Format("Largest dev for (%d); dev = |%g - %g| = %g\n", imax, a, b, maxDev);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (maxDev > maxDevAllowed)
      TError::Error(location, "Deviation > %g\n", maxDevAllowed);
  }
  return maxDev <= maxDevAllowed;
}

} // namespace

bool VerifyVectorValue(const TVectorD &v, double value, int verbose, double maxDevAllowed) {
  return VerifyVector(
      v, verbose, maxDevAllowed, "VerifyVectorValue", [&](int i) { return std::fabs(v(i) - value); },
      [&](int i, double &a, double &b) {
        a = v(i);
        b = value;
      });
}

bool VerifyVectorIdentity(const TVectorD &first, const TVectorD &second, int verbose, double maxDevAllowed) {
  if (!AreCompatible(first, second))
    return false;
  return VerifyVector(
      first, verbose, maxDevAllowed, "VerifyVectorIdentity",
      [&](int i) { return std::fabs(first(i) - second(i)); },
      [&](int i, double &a, double &b) {
        a = first(i);
        b = second(i);
      });
}
