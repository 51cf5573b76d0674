#include "matrixkit/TVectorD.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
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
