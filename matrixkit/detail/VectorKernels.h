/*
 * Storage handling, element arithmetic, comparison and printing for vectors, and the same kind of
 * work on lines and rectangular windows of a matrix, run here as plain loops over element
 * pointers. The functions of VectorOps set the vector's own fields (element pointer, count, lower
 * bound, ownership flag, tolerance), while the free templates go through accessors. The usual path
 * is to test validity, then shape, and then to write; a refused shape is reported and in many
 * operations also invalidates the object that was to be written. A Bind function must succeed
 * before a view is used: line operations then need just a start pointer, a step and a length, and
 * window operations need offsets into row-major storage. Window operations copy a source aside
 * when writing the target would destroy elements still to be read.
 */
#pragma once
// Algorithms shared by the double and the float vectors and matrix views.
// Each is written once and instantiated for both element types, so the
// double and the float classes run the very same steps on their own element
// type. Texts that differ between the two are passed in by the caller;
// intermediate values that stay double for both (square roots, printed
// numbers) are widened explicitly, which changes nothing for double. The
// inline element access of the views is in ViewAccess.h.

#include "matrixkit/TError.h"
#include "matrixkit/TLAObject.h"
#include "matrixkit/TMath.h"
#include "matrixkit/detail/Scratch.h"
#include "matrixkit/detail/Support.h"
#include "matrixkit/detail/WorkBuffer.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace matrixkit::detail {

// ---- vectors

// The members of both vector classes; a friend of each, so it works on their
// fields directly.
struct VectorOps {
  // Overwrites fElements without releasing what it pointed to, so a caller that still holds a
  // store must free or remember it first, as ResizeTo does. A negative count is refused before a
  // field changes.
  template <class V> static void Allocate(V &v, int nrows, int row_lwb, int init, ElemOf<V> tol) {
    if (!MK_ASSERT(nrows >= 0))
      return;
    v.MakeValid();
    v.fNrows = nrows;
    v.fRowLwb = row_lwb;
    v.fIsOwner = true;
    v.fTol = tol;
    v.fElements = v.New_m(nrows);
    // With init 0 the elements stay unset and the caller has to fill them. The count test also
    // keeps memset away from the null pointer that belongs to an empty vector.
    if (init && nrows > 0)
      std::memset(v.fElements, 0, nrows * sizeof(ElemOf<V>));
  }

  // Allocation with the given tolerance; the elements are copied in when given, zero otherwise.
  template <class V>
  static void Init(V &v, int n, int lwb, const ElemOf<V> *elements, ElemOf<V> tol, bool fixTol) {
    // Zeroing is skipped when elements are given, because SetElements overwrites the whole store
    // straight afterwards.
    v.Allocate(n, lwb, elements ? 0 : 1);
    if (elements)
      v.SetElements(elements);
    // Set after the allocation, since allocating writes fTol as well.
    v.fTol = tol;
    // Assign looks at this bit: a vector with a fixed tolerance keeps its own instead of taking
    // the source's.
    if (fixTol)
      v.SetBit(TLAObject::kTolFixed);
  }

  // Fills the vector from a variable argument list. For bounds 1 to 3, `first` goes to index 1,
  // two further numbers to 2 and 3, and the text "END" must follow. The further numbers have to be
  // passed as floating values, because va_arg reads each one as a double. The caller keeps the
  // duty to call va_end.
  template <class V>
  static void InitFromList(V &v, int lwb, int upb, ElemOf<V> first, va_list args, const char *method) {
    using T = ElemOf<V>;
    const int n = upb - lwb + 1;
    // Zero elements are refused because `first` would have no place to go.
    if (!MK_ASSERT(n != 0))
      return;
    v.Allocate(n, lwb);
    // A failed allocation, for instance for a negative n, must stop here, or the writes below
    // would land outside the store.
    if (!v.IsValid() || v.fNrows != n)
      return;
    v(lwb) = first;
    // Further numbers arrive promoted to double.
    for (int i = lwb + 1; i <= upb; ++i)
      v(i) = static_cast<T>(va_arg(args, double));
    // The terminator is read as a pointer directly after the n - 1 doubles. A wrong one is
    // reported, but the elements already stored are kept and the vector is not invalidated here.
    const char *end = va_arg(args, const char *);
    if (!end || std::strcmp(end, "END") != 0)
      v.Error(method, "argument list must be terminated by \"END\"");
  }

  // The copy constructors: `v` already holds the TLAObject part of `another`.
  template <class V, class W> static void InitCopy(V &v, const W &another) {
    // An invalid source gives an invalid copy without allocating anything.
    if (!MK_ASSERT(another.IsValid())) {
      v.Invalidate();
      return;
    }
    // The shape is made equal first, because assignment refuses vectors whose count or lower bound
    // differ.
    v.Allocate(another.GetNrows(), another.GetLwb());
    v = another;
    // Copied separately, since Assign leaves the tolerance alone when kTolFixed is set.
    v.fTol = static_cast<ElemOf<V>>(another.GetTol());
  }

  // The caller passes the view's matrix and the line's length and lower bound, so one body serves
  // the different kinds of view. The tolerance comes from the matrix, as AssignView does not set
  // it.
  template <class V, class View, class M>
  static void InitFromView(V &v, const View &view, const M *mt, int n, int lwb) {
    if (!MK_ASSERT(mt && mt->IsValid()))
      return;
    v.Allocate(n, lwb);
    v = view;
    v.fTol = mt->GetTol();
  }

  // Picks the store by size: null for nothing, the array inside the object up to kSizeMax, the
  // heap above that. If kSizeMax were 5, size 5 would use fDataStack and size 6 the heap. Neither
  // store is cleared here, and a small vector's fElements points into the vector itself, so the
  // pointer must not be handed on to another object.
  template <class V> static ElemOf<V> *New_m(V &v, int size) {
    using T = ElemOf<V>;
    if (size <= 0)
      return nullptr;
    if (size <= V::kSizeMax)
      return v.fDataStack;
    return new T[size];
  }

  // `size` must be the count the store was made with: it alone decides between delete[] and merely
  // dropping a pointer into the object. The pointer is nulled through the reference, so a second
  // call does nothing.
  template <class V, class T> static void Delete_m(int size, T *&m) {
    if (m) {
      if (size > V::kSizeMax)
        delete[] m;
      m = nullptr;
    }
  }

  // Releases an owned store and merely forgets a borrowed one. Lower bound, tolerance and
  // ownership flag stay as they were.
  template <class V> static void Clear(V &v) {
    if (v.fIsOwner)
      v.Delete_m(v.fNrows, v.fElements);
    else
      v.fElements = nullptr;
    // Must come last: Delete_m judges by the old count whether the store is on the heap, and with
    // 0 it would not free a heap array.
    v.fNrows = 0;
  }

  // `elements` must hold at least fNrows values and must not overlap the vector's own store, as
  // memcpy requires.
  template <class V> static void SetElements(V &v, const ElemOf<V> *elements) {
    using T = ElemOf<V>;
    if (!MK_ASSERT(v.IsValid()))
      return;
    if (v.fNrows > 0)
      std::memcpy(v.fElements, elements, v.fNrows * sizeof(T));
  }

  // Makes the vector borrow `data`, which must hold upb - lwb + 1 elements and outlive its use
  // here. The old store is released, the array stays the caller's, and ResizeTo will refuse the
  // vector from then on. Bounds in the wrong order leave the vector as it was.
  template <class V> static V &Use(V &v, int lwb, int upb, ElemOf<V> *data) {
    if (!MK_ASSERT(upb >= lwb))
      return v;
    v.Clear();
    v.fNrows = upb - lwb + 1;
    v.fRowLwb = lwb;
    v.fElements = data;
    v.fIsOwner = false;
    return v;
  }

  // Elements are kept by index, not by position, and new indexes start at zero. Going from bounds
  // 0..4 to 2..7 keeps the elements with indexes 2, 3 and 4, which move to the front, and zeroes 5
  // to 7.
  template <class V> static V &ResizeTo(V &v, int lwb, int upb) {
    using T = ElemOf<V>;
    if (!MK_ASSERT(v.IsValid()))
      return v;
    if (!v.fIsOwner) {
      v.Error("ResizeTo(lwb,upb)", "Not owner of data array,cannot resize");
      v.Invalidate();
      return v;
    }
    const int new_nrows = upb - lwb + 1;
    // Nothing is there to keep or free, so a plain zeroed allocation is enough.
    if (v.fNrows <= 0) {
      v.Allocate(new_nrows, lwb, 1);
      return v;
    }
    if (new_nrows == v.fNrows && lwb == v.fRowLwb)
      return v;
    // Resizing to nothing releases the store but leaves the old lower bound in place.
    if (new_nrows == 0) {
      v.Clear();
      return v;
    }
    if (!MK_ASSERT(new_nrows > 0))
      return v;
    // Allocate replaces the pointer, the count and the lower bound, so the old ones are saved for
    // the copy and the release below.
    T *const oldData = v.fElements;
    const int oldNrows = v.fNrows, oldLwb = v.fRowLwb;
    // Both in the object: take the old elements aside before the store is reused.
    T aside[V::kSizeMax];
    const T *src = oldData;
    // Both sizes share fDataStack, which the allocation is about to zero. If either size is above
    // kSizeMax, the two stores are distinct and the old one can be read where it lies.
    if (oldNrows <= V::kSizeMax && new_nrows <= V::kSizeMax) {
      std::memcpy(aside, oldData, oldNrows * sizeof(T));
      src = aside;
    }
    v.Allocate(new_nrows, lwb, 1);
    // The overlap of the old and new index ranges; last < first means that they have no index in
    // common and nothing is copied.
    const int first = std::max(oldLwb, lwb);
    const int last = std::min(oldLwb + oldNrows - 1, upb);
    if (last >= first)
      std::memcpy(v.fElements + (first - lwb), src + (first - oldLwb), (last - first + 1) * sizeof(T));
    // Freed after the copy because src may still point there. The size test matches the one in
    // New_m, so the array inside the object is never passed to delete[].
    if (oldNrows > V::kSizeMax)
      delete[] oldData;
    return v;
  }

  // Assignment from a vector of either precision; elements are converted one by one.
  template <class V, class W> static V &Assign(V &v, const W &source, const char *method) {
    using T = ElemOf<V>;
    // An invalid source counts as incompatible too, and in each of these cases it is the target
    // that becomes invalid.
    if (!v.IsValid() || !source.IsValid() || v.fNrows != source.GetNrows() || v.fRowLwb != source.GetLwb()) {
      v.Error(method, "vectors not compatible");
      v.Invalidate();
      return v;
    }
    // The addresses are compared as void pointers because the two vectors may be of different
    // types. Self-assignment has to be skipped, since memcpy must not be given overlapping ranges.
    if (static_cast<const void *>(&v) != static_cast<const void *>(&source)) {
      static_cast<TLAObject &>(v) = source;
      const auto *sp = source.GetMatrixArray();
      // Equal element types are copied bytewise; otherwise each element is converted, with
      // rounding when going from double to float.
      if constexpr (std::is_same_v<T, ElemOf<W>>) {
        if (v.fNrows > 0)
          std::memcpy(v.fElements, sp, v.fNrows * sizeof(T));
      } else {
        for (int i = 0; i < v.fNrows; ++i)
          v.fElements[i] = static_cast<T>(sp[i]);
      }
      if (!v.TestBit(TLAObject::kTolFixed))
        v.fTol = static_cast<T>(source.GetTol());
    }
    return v;
  }

  // Assignment from a row, column or diagonal view; `compatible` tests the view's matrix.
  template <class V, class View, class Compatible>
  static V &AssignView(V &v, const View &view, Compatible compatible, const char *method,
                       const char *message) {
    // The matrix is fetched once and must be bound and valid before `compatible` may look at its
    // shape.
    const auto *mt = view.GetMatrix();
    if (!MK_ASSERT(v.IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
      return v;
    if (!compatible(*mt)) {
      v.Error(method, "%s", message);
      v.Invalidate();
      return v;
    }
    // Element k of a view lies at its element pointer + k * increment.
    const auto *src = view.GetPtr();
    // The length comes from the vector, so `compatible` must have matched it to the view; nothing
    // here stops the walk at the matrix's end. The vector's tolerance is unchanged.
    for (int k = 0; k < v.fNrows; ++k, src += view.GetInc())
      v.fElements[k] = *src;
    return v;
  }

  // Copies the index range row_lwb..row_upb, both ends included. Taking 2..4 gives a target with
  // bounds 2..4, or 0..2 when the option contains S in either case.
  template <class V> static V &GetSub(const V &v, int row_lwb, int row_upb, V &target, const char *option) {
    using T = ElemOf<V>;
    if (!MK_ASSERT(v.IsValid()))
      return target;
    const char *problem = nullptr;
    if (row_lwb < v.fRowLwb || row_lwb > v.GetUpb())
      problem = "row_lwb out of bounds";
    else if (row_upb < v.fRowLwb || row_upb > v.GetUpb())
      problem = "row_upb out of bounds";
    else if (row_upb < row_lwb)
      problem = "row_upb < row_lwb";
    // The source is const and stays usable; the failure shows on the target.
    if (problem) {
      v.Error("GetSub", "%s", problem);
      target.Invalidate();
      return target;
    }
    const int nrows = row_upb - row_lwb + 1;
    const int lwb = OptionHas(option, 'S') ? 0 : row_lwb;
    target.ResizeTo(lwb, lwb + nrows - 1);
    // A target that refused the new bounds has no room for the copy.
    if (!target.IsValid() || target.GetNrows() != nrows || target.GetLwb() != lwb)
      return target;
    std::memcpy(target.GetMatrixArray(), v.fElements + (row_lwb - v.fRowLwb), nrows * sizeof(T));
    return target;
  }

  // Places the source by position from row_lwb on; its own lower bound plays no part. With bounds
  // 1..5 and row_lwb 4, two elements fit (4 + 2 <= 1 + 5) and three are refused.
  template <class V> static V &SetSub(V &v, int row_lwb, const V &source) {
    using T = ElemOf<V>;
    if (!MK_ASSERT(v.IsValid()) || !MK_ASSERT(source.IsValid()))
      return v;
    const char *problem = nullptr;
    if (row_lwb < v.fRowLwb || row_lwb > v.GetUpb())
      problem = "row_lwb outof bounds";
    else if (row_lwb + source.GetNrows() > v.fRowLwb + v.fNrows)
      problem = "source vector too large";
    if (problem) {
      v.Error("SetSub", "%s", problem);
      v.Invalidate();
      return v;
    }
    // memmove, because the source may be this very vector or may share its array through Use.
    if (source.GetNrows() > 0)
      std::memmove(v.fElements + (row_lwb - v.fRowLwb), source.GetMatrixArray(),
                   source.GetNrows() * sizeof(T));
    return v;
  }

  // The whole text is built first and handed over in one ShowMessage call. The row labels are the
  // vector's own indexes, and a null name prints as nothing.
  template <class V> static void Print(const V &v, const char *name) {
    if (!MK_ASSERT(v.IsValid()))
      return;
    std::string text = plat::Format("\nVector (%d) %s is as follows", v.fNrows, name ? name : "");
    text += plat::Format("\n\n     |   %6d  |", 1);
    text += plat::Format("\n%s\n", std::string(18, '-').c_str());
    for (int i = v.fRowLwb; i <= v.GetUpb(); ++i) {
      text += plat::Format("%4d |", i);
      text += plat::Format("%g \n", static_cast<double>(v(i)));
    }
    text += "\n";
    TLAObject::ShowMessage(text);
  }

  // The checks before this := a * this: both valid, a's columns the vector's indices.
  template <class V, class M> static bool AcceptsFactor(V &v, const M &a, const char *method) {
    if (!MK_ASSERT(v.IsValid()) || !MK_ASSERT(a.IsValid()))
      return false;
    // Rows are not compared here: a general matrix may change the vector's length, and MultMatrix
    // deals with that.
    if (a.GetNcols() != v.fNrows || a.GetColLwb() != v.fRowLwb) {
      v.Error(method, "vector and matrix incompatible");
      v.Invalidate();
      return false;
    }
    return true;
  }

  // this := a * this for a general matrix; the vector takes a's row bounds.
  template <class V, class M> static V &MultMatrix(V &v, const M &a, const char *method) {
    using T = ElemOf<V>;
    if (!AcceptsFactor(v, a, method))
      return v;
    // A 2 x 3 matrix turns a vector of 3 into one of 2. A borrowed array cannot change its size,
    // so that case is refused before an element is touched.
    const bool reshape = a.GetNrows() != v.fNrows || a.GetRowLwb() != v.fRowLwb;
    if (reshape && !v.fIsOwner) {
      v.Error(method, "vector has to be resized but not owner");
      v.Invalidate();
      return v;
    }
    // The old elements are needed in full for each row's sum, while resizing and storing results
    // both destroy them.
    WorkBuffer<T> buffer(v.fNrows);
    T *work = buffer.Get();
    if (v.fNrows > 0)
      std::memcpy(work, v.fElements, v.fNrows * sizeof(T));
    const int ncols = a.GetNcols();
    if (reshape)
      v.ResizeTo(a.GetRowLwb(), a.GetRowLwb() + a.GetNrows() - 1);
    const T *mp = a.GetMatrixArray();
    // The matrix is read row-major from its first element, and each sum is held in the element
    // type, so the float vector accumulates in single precision.
    for (int i = 0; i < a.GetNrows(); ++i) {
      T sum = 0.0;
      for (int j = 0; j < ncols; ++j)
        sum += work[j] * mp[i * ncols + j];
      v.fElements[i] = sum;
    }
    return v;
  }

  // this := a * this for a symmetric matrix, reading its upper triangle.
  template <class V, class M> static V &MultSymMatrix(V &v, const M &a, const char *method) {
    using T = ElemOf<V>;
    if (!AcceptsFactor(v, a, method))
      return v;
    const int n = v.fNrows;
    T *vp = v.fElements;
    // The result is built by adding into the vector, so the factors are moved aside and the vector
    // is zeroed before the loop.
    WorkBuffer<T> buffer(n);
    T *wp = buffer.Get();
    if (n > 0)
      std::memcpy(wp, vp, n * sizeof(T));
    const T *ap = a.GetMatrixArray();
    for (int i = 0; i < n; ++i)
      vp[i] = 0.0;
    // Each element right of the diagonal is used twice, for its own row and for the mirrored one.
    // For rows (2, 1) and (1, 3) and the vector (1, 2), row 0 gives 2 to element 0 and 1 to
    // element 1, then s = 2 makes element 0 equal 4; row 1 adds 3 * 2, giving (4, 7).
    for (int i = 0; i < n; ++i) {
      const T w = wp[i];
      const T *arow = ap + i * n;
      T s = 0.0;
      vp[i] += arow[i] * w;
      for (int j = i + 1; j < n; ++j) {
        vp[j] += arow[j] * w;
        s += arow[j] * wp[j];
      }
      vp[i] += s;
    }
    return v;
  }

  // Nothing is checked here: `a` must accept a[i][j] with zero-based indexes below the vector's
  // count, and the vector must be valid. Length and bounds do not change.
  template <class V, class M> static void FastPreMult(V &v, const M &a) {
    using T = ElemOf<V>;
    const int n = v.fNrows;
    std::unique_ptr<T[]> work(new T[n > 0 ? n : 1]);
    if (n > 0)
      std::memcpy(work.get(), v.fElements, n * sizeof(T));
    for (int i = 0; i < n; ++i) {
      T sum = 0.0;
      for (int j = 0; j < n; ++j)
        sum += a[i][j] * work[j];
      v.fElements[i] = sum;
    }
  }

  // The threshold is the square of the tolerance: with fTol = 1e-3 an element counts as zero up to
  // 1e-6. An empty vector is zero.
  template <class V> static bool IsZero(const V &v) {
    const auto tol2 = v.fTol * v.fTol;
    for (int i = 0; i < v.fNrows; ++i)
      if (std::fabs(v.fElements[i]) > tol2)
        return false;
    return true;
  }

  // Uses the squared tolerance like IsZero, but strictly, so an element exactly at the threshold
  // is kept and a tolerance of 0 changes nothing.
  template <class V> static void Trim(V &v) {
    const auto tol2 = v.fTol * v.fTol;
    for (int i = 0; i < v.fNrows; ++i)
      if (std::fabs(v.fElements[i]) < tol2)
        v.fElements[i] = 0.0;
  }

  template <class V, class Rand>
  static void Randomize(V &v, ElemOf<V> alpha, ElemOf<V> beta, double &seed, Rand rand) {
    using T = ElemOf<V>;
    if (!MK_ASSERT(v.IsValid()))
      return;
    const T scale = beta - alpha;
    // An empty range gives its one value; the seed still advances per element.
    for (int i = 0; i < v.fNrows; ++i) {
      // Narrowed to the element type before it is scaled. With alpha 2, beta 6 and a draw of 0.25
      // the result is 4 * (0.25 + 0.5) = 3, that is alpha + scale * u. A zero scale takes the
      // other branch because alpha / scale would divide by zero.
      const T u = rand(seed);
      v.fElements[i] = (scale == 0) ? alpha : scale * (u + alpha / scale);
    }
  }
};

// Visits every element of a valid vector in storage order; stops when op gives false.
template <class V, class Op> V &EachElement(V &v, Op op) {
  if (!MK_ASSERT(v.IsValid()))
    return v;
  auto *ep = v.GetMatrixArray();
  // When op stops the walk, the elements visited before stay changed; nothing is rolled back.
  for (int i = 0; i < v.GetNrows(); ++i)
    if (!op(ep[i]))
      break;
  return v;
}

// An invalid vector fails the test, while a valid empty one passes it.
template <class V, class Test> bool AllElements(const V &v, Test test) {
  if (!MK_ASSERT(v.IsValid()))
    return false;
  const auto *ep = v.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    if (!test(ep[i]))
      return false;
  return true;
}

// Lower bounds count as well as sizes, so vectors with bounds 0..2 and 1..3 do not match. Nothing
// is reported; the callers word their own message.
template <class V, class W> bool SameValidShape(const V &a, const W &b) {
  return a.IsValid() && b.IsValid() && a.GetNrows() == b.GetNrows() && a.GetLwb() == b.GetLwb();
}

// The in-place element operations of both vectors.
template <class V> V &SqrtElements(V &v) {
  using T = ElemOf<V>;
  // A negative or NaN element fails the check and ends the walk, leaving the elements before it
  // already replaced by their roots.
  return EachElement(v, [](T &e) {
    if (!MK_ASSERT(e >= 0))
      return false;
    e = static_cast<T>(std::sqrt(static_cast<double>(e)));
    return true;
  });
}

// Replaces each element by its reciprocal. A zero ends the walk, with the elements before it
// already inverted and those after it untouched.
template <class V> V &Invert(V &v) {
  using T = ElemOf<V>;
  return EachElement(v, [](T &e) {
    if (!MK_ASSERT(e != 0.0))
      return false;
    e = T(1) / e;
    return true;
  });
}

// Divides by the square root of Norm2Sqr(), so a value of 25 there means division by 5. A norm of
// zero fails the check and leaves the vector unchanged.
template <class V> void Normalize(V &v) {
  using T = ElemOf<V>;
  const T norm = static_cast<T>(std::sqrt(static_cast<double>(v.Norm2Sqr())));
  if (!MK_ASSERT(norm != 0.0))
    return;
  // The comma expression returns true whatever the quotient is; returning the quotient itself
  // would end the walk at the first zero element.
  EachElement(v, [norm](T &e) { return e /= norm, true; });
}

// this op= source element by element, for vectors of equal shape.
template <class V, class Op> V &CombineWith(V &v, const V &source, const char *method, Op op) {
  // Checked before the loop, which runs over both arrays with the target's count. A mismatch
  // invalidates the target.
  if (!SameValidShape(v, source)) {
    v.Error(method, "vector's not compatible");
    v.Invalidate();
    return v;
  }
  auto *ep = v.GetMatrixArray();
  const auto *sp = source.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    op(ep[i], sp[i]);
  return v;
}

// Keeps an element where `select` is non-zero and zeroes it elsewhere: (5, 6, 7) with the
// selection (1, 0, 2) becomes (5, 0, 7).
template <class V> V &SelectNonZeros(V &v, const V &select, const char *method) {
  return CombineWith(v, select, method, [](auto &e, auto s) {
    if (s == 0)
      e = 0.0;
  });
}

// The selection tests: `test(element, selected)` for every pair; false at the first miss.
template <class V, class Test> bool TestSelected(const V &v, const V &select, const char *method, Test test) {
  // A mismatch reads as a failed test; the vector is const here and is not invalidated. Two valid
  // empty vectors pass.
  if (!SameValidShape(v, select)) {
    v.Error(method, "vector's not compatible");
    return false;
  }
  const auto *ep = v.GetMatrixArray();
  const auto *sp = select.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    if (!test(ep[i], sp[i] != 0))
      return false;
  return true;
}

// Unlike CombineWith, a mismatch is reported but leaves the vector valid and unchanged.
template <class V> void AddSomeConstant(V &v, ElemOf<V> val, const V &select, const char *method) {
  if (!SameValidShape(v, select)) {
    v.Error(method, "vector's not compatible");
    return;
  }
  auto *ep = v.GetMatrixArray();
  const auto *sp = select.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    if (sp[i] != 0)
      ep[i] += val;
}

template <class V, class Action> V &ApplyPos(V &v, const Action &action) {
  if (!MK_ASSERT(v.IsValid()))
    return v;
  auto *ep = v.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i) {
    // Set before Operate, so that the action sees the vector's own index rather than the position.
    // The action arrives as const, so fCurRow must be mutable.
    action.fCurRow = v.GetLwb() + i;
    action.Operate(ep[i]);
  }
  return v;
}

// The smallest or the largest element; 0 for a vector without elements.
template <class V> ElemOf<V> Extreme(const V &v, bool largest) {
  if (!MK_ASSERT(v.IsValid()) || v.GetNrows() <= 0)
    return 0;
  const auto *ep = v.GetMatrixArray();
  // LocMax and LocMin yield a position, not a value. They need at least one element, which the
  // test above ensures.
  return ep[largest ? TMath::LocMax(v.GetNrows(), ep) : TMath::LocMin(v.GetNrows(), ep)];
}

// ---- free functions of both vectors

template <class V, class W> bool AreCompatible(const V &first, const W &second, int verbose) {
  // The first problem found is kept, validity before shape. The result does not depend on
  // `verbose`, which just turns the report on.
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

// Elements are compared byte by byte: 0.0 and -0.0 differ, while two NaNs with the same bits are
// equal. The count test avoids memcmp on the null arrays of empty vectors.
template <class V> bool Equal(const V &first, const V &second) {
  if (!AreCompatible(first, second, 0))
    return false;
  return first.GetNrows() == 0 || std::memcmp(first.GetMatrixArray(), second.GetMatrixArray(),
                                              first.GetNrows() * sizeof(ElemOf<V>)) == 0;
}

template <class V> ElemOf<V> Dot(const V &first, const V &second, const char *method) {
  using T = ElemOf<V>;
  // The returned 0 looks the same as a genuine zero product, so the report is the sign of failure.
  if (!AreCompatible(first, second, 0)) {
    TError::Error(method, "vector's are incompatible");
    return 0.0;
  }
  const T *p1 = first.GetMatrixArray(), *p2 = second.GetMatrixArray();
  T sum = 0.0;
  for (int i = 0; i < first.GetNrows(); ++i)
    sum += p1[i] * p2[i];
  return sum;
}

// The element-wise updates: the target must be compatible with every other
// operand; `update(i, t)` gives the new value of target element i (now t).
template <class V, class Update>
V &UpdateElements(V &target, const char *method, std::initializer_list<const V *> others,
                  const std::type_identity_t<V> *select, Update update) {
  // Every operand is checked before the first write, so a refusal leaves the target's elements as
  // they were. `select` has to be listed here too, as its shape is not tested elsewhere.
  for (const V *o : others)
    if (!AreCompatible(target, *o, 0)) {
      TError::Error(method, "vector's are incompatible");
      target.Invalidate();
      return target;
    }
  // Without a selection sp is null and each element is updated. The type_identity_t parameter lets
  // callers pass nullptr without disturbing the deduction of V.
  const auto *sp = select ? select->GetMatrixArray() : nullptr;
  auto *tp = target.GetMatrixArray();
  for (int i = 0; i < target.GetNrows(); ++i)
    if (!sp || sp[i] != 0)
      tp[i] = update(i, tp[i]);
  return target;
}

template <class V> V &Add(V &target, ElemOf<V> scalar, const V &source, const char *method) {
  using T = ElemOf<V>;
  // Just the pointer is taken here; elements are read inside the update, after UpdateElements has
  // checked the shapes.
  const T *s = source.GetMatrixArray();
  return UpdateElements(target, method, {&source}, nullptr, [&](int i, T t) {
    // Scalars 1 and -1 need no multiplication, which leaves a single rounding per element.
    if (scalar == 1.0)
      return t + s[i];
    if (scalar == -1.0)
      return t - s[i];
    return s[i] * scalar + t;
  });
}

// The general case multiplies s1 by the scalar first; regrouping could change the rounding. A
// scalar of 0 is not cut short, so an infinite or NaN factor still reaches the result.
template <class T> T ElemMult(T scalar, T s1, T s2, T t) {
  if (scalar == 1.0)
    return s1 * s2 + t;
  if (scalar == -1.0)
    return t - s1 * s2;
  return (s1 * scalar) * s2 + t;
}

// The divisor is not tested: in IEEE arithmetic a zero s2 gives an infinity or a NaN. AddElemOp
// with a selection does not come here for deselected elements.
template <class T> T ElemDiv(T scalar, T s1, T s2, T t) {
  if (scalar == 1.0)
    return s1 / s2 + t;
  if (scalar == -1.0)
    return t - s1 / s2;
  return (s1 * scalar) / s2 + t;
}

// target += scalar * source1 (*) source2 with (*) the product or the
// quotient; only where select is non-zero when one is given.
template <class V>
V &AddElemOp(V &target, ElemOf<V> scalar, const V &source1, const V &source2,
             const std::type_identity_t<V> *select, bool divide, const char *method) {
  using T = ElemOf<V>;
  const T *a = source1.GetMatrixArray(), *b = source2.GetMatrixArray();
  auto update = [&](int i, T t) {
    return divide ? ElemDiv(scalar, a[i], b[i], t) : ElemMult(scalar, a[i], b[i], t);
  };
  // The selection is passed twice: in the list, so that its shape is checked, and as the mask.
  if (select)
    return UpdateElements(target, method, {&source1, &source2, select}, select, update);
  return UpdateElements(target, method, {&source1, &source2}, nullptr, update);
}

// Multiplies or divides the target by the source in place. Where a selection is given and is zero,
// the element is neither changed nor divided.
template <class V>
V &ElementOp(V &target, const V &source, const std::type_identity_t<V> *select, bool divide,
             const char *method) {
  using T = ElemOf<V>;
  const T *s = source.GetMatrixArray();
  auto update = [&](int i, T t) { return divide ? t / s[i] : t * s[i]; };
  if (select)
    return UpdateElements(target, method, {&source, select}, select, update);
  return UpdateElements(target, method, {&source}, nullptr, update);
}

// Prints the largest difference, where it lies, and the sums of absolute values as norms.
// `heading` must not be null, as a std::string is built from it.
template <class V>
void CompareVectors(const V &first, const V &second, const char *method, const char *heading) {
  using T = ElemOf<V>;
  if (!AreCompatible(first, second, 0)) {
    TError::Error(method, "vectors are incompatible");
    return;
  }
  std::string out = heading;
  const T *p1 = first.GetMatrixArray(), *p2 = second.GetMatrixArray();
  // Starting below zero lets even a difference of 0 register, so equal vectors print 0; for empty
  // vectors -1 remains.
  T norm1 = 0, norm2 = 0, ndiff = 0, difmax = -1;
  int imax = 0;
  for (int i = 0; i < first.GetNrows(); ++i) {
    const T diff = std::fabs(p1[i] - p2[i]);
    if (diff > difmax) {
      difmax = diff;
      imax = i;
    }
    norm1 += std::fabs(p1[i]);
    norm2 += std::fabs(p2[i]);
    ndiff += diff;
  }
  const int k = imax + first.GetLwb();
  // An empty vector has no element at k, so zeros stand in for both values.
  const bool any = first.GetNrows() > 0;
  const T e1 = any ? first(k) : T(0), e2 = any ? second(k) : T(0);
  // The difference over half the absolute sum of both elements: 1 and 3 give 2 / 2 = 1. The floor
  // of 1e-7 avoids dividing by zero when the elements cancel or are both zero.
  const T relative = (e2 - e1) / std::max(std::fabs(e1 + e2) * T(0.5), T(1e-7));
  const T normProduct = norm1 * norm2;
  out += plat::Format("\nMaximal discrepancy    \t\t%g", static_cast<double>(difmax));
  out += plat::Format("\n   occured at the point\t\t(%d)", k);
  out += plat::Format("\n Vector 1 element is    \t\t%g", static_cast<double>(e1));
  out += plat::Format("\n Vector 2 element is    \t\t%g", static_cast<double>(e2));
  out += plat::Format("\n Absolute error v2[i]-v1[i]\t\t%g", static_cast<double>(e2 - e1));
  out += plat::Format("\n Relative error\t\t\t\t%g\n", static_cast<double>(relative));
  out += plat::Format("\n||Vector 1||   \t\t\t%g", static_cast<double>(norm1));
  out += plat::Format("\n||Vector 2||   \t\t\t%g", static_cast<double>(norm2));
  out += plat::Format("\n||Vector1-Vector2||\t\t\t\t%g", static_cast<double>(ndiff));
  out +=
      plat::Format("\n||Vector1-Vector2||/sqrt(||Vector1|| ||Vector2||)\t%g\n\n",
                   static_cast<double>(ndiff) / std::max(std::sqrt(static_cast<double>(normProduct)), 1e-7));
  // Written as bytes in one piece and flushed at once.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// The verifications: `dev(i)` is the deviation at index i, `values(i)` the
// two numbers it compares, both printed widened to double.
template <class V, class Deviation, class Values>
bool VerifyVector(const V &v, int verbose, ElemOf<V> maxDevAllowed, const char *location, Deviation dev,
                  Values values) {
  using T = ElemOf<V>;
  T maxDev = 0;
  int imax = v.GetLwb();
  for (int i = v.GetLwb(); i <= v.GetUpb(); ++i) {
    const T d = dev(i);
    // The strict comparison keeps the first index when several share the largest deviation.
    if (d > maxDev) {
      maxDev = d;
      imax = i;
    }
  }
  // No deviation at all passes straight away, with nothing printed even when verbose.
  if (v.GetNrows() == 0 || maxDev == 0)
    return true;
  if (verbose) {
    // `values` is called for this one index, after the search, just for the printout.
    const std::pair<T, T> ab = values(imax);
    std::string line =
        plat::Format("Largest dev for (%d); dev = |%g - %g| = %g\n", imax, static_cast<double>(ab.first),
                     static_cast<double>(ab.second), static_cast<double>(maxDev));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (maxDev > maxDevAllowed)
      TError::Error(location, "Deviation > %g\n", static_cast<double>(maxDevAllowed));
  }
  // The limit itself is still allowed, and the result is the same with and without `verbose`.
  return maxDev <= maxDevAllowed;
}

// Compares each element with one constant; the indexes passed to the lambdas run over the vector's
// own bounds.
template <class V> bool VerifyValue(const V &v, ElemOf<V> value, int verbose, ElemOf<V> maxDevAllowed) {
  using T = ElemOf<V>;
  return VerifyVector(
      v, verbose, maxDevAllowed, "VerifyVectorValue", [&](int i) { return std::fabs(v(i) - value); },
      [&](int i) { return std::pair<T, T>(v(i), value); });
}

template <class V>
bool VerifyIdentity(const V &first, const V &second, int verbose, ElemOf<V> maxDevAllowed) {
  using T = ElemOf<V>;
  // A shape mismatch gives false without a report, whatever `verbose` says.
  if (!AreCompatible(first, second, 0))
    return false;
  return VerifyVector(
      first, verbose, maxDevAllowed, "VerifyVectorIdentity",
      [&](int i) { return std::fabs(first(i) - second(i)); },
      [&](int i) { return std::pair<T, T>(first(i), second(i)); });
}

// ---- row, column, diagonal and flat views

enum class Line { kRow, kColumn, kDiag, kFlat };

// The matrix a writable view was made on; the view holds it as read-only.
template <class M> M *Writable(const M *m) { return const_cast<M *>(m); }

// The null test comes first and short-circuits, so an unbound view is never dereferenced.
template <class M> bool BoundAndValid(const M *m) { return MK_ASSERT(m) && MK_ASSERT(m->IsValid()); }

// Reports an incompatible operand and invalidates the written view's matrix.
template <class M> void Refuse(const M *target, const char *method, const char *message) {
  TError::Error(method, "%s", message);
  Writable(target)->Invalidate();
}

// The constructors' bindings: on success the view's fields are set. A column,
// diagonal or flat view of an invalid matrix fails the assertion check and
// stays unbound; a bad column is reported and leaves the view unbound.
template <class M, class B, class T>
void BindColumn(const M &matrix, int col, const B *&fMatrix, int &fColInd, int &fInc, const T *&fPtr,
                const char *method) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  // Zero-based from here on. In a 3 x 4 matrix whose columns start at 1, column 2 gives fColInd 1,
  // a start at offset 1 and a step of 4, so its elements lie at offsets 1, 5 and 9.
  fColInd = col - matrix.GetColLwb();
  if (fColInd >= matrix.GetNcols() || fColInd < 0) {
    TError::Error(method, "column index out of bounds");
    return;
  }
  fMatrix = &matrix;
  fPtr = matrix.GetMatrixArray() + fColInd;
  fInc = matrix.GetNcols();
}

// One row down and one column right is ncols + 1 elements further: a 3 x 4 matrix has 3 diagonal
// elements, at offsets 0, 5 and 10.
template <class M, class B, class T>
void BindDiag(const M &matrix, const B *&fMatrix, int &fInc, int &fNdiag, const T *&fPtr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fMatrix = &matrix;
  fNdiag = std::min(matrix.GetNrows(), matrix.GetNcols());
  fPtr = matrix.GetMatrixArray();
  fInc = matrix.GetNcols() + 1;
}

// Treats the whole element array as one line in storage order, whatever the matrix's shape.
template <class M, class B, class T>
void BindFlat(const M &matrix, const B *&fMatrix, int &fNelems, const T *&fPtr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fMatrix = &matrix;
  fPtr = matrix.GetMatrixArray();
  fNelems = matrix.GetNoElements();
}

// Number of elements a line view addresses, and its step.
template <Line L, class View> int Length(const View &w) {
  // Chosen at compile time, so that a view type needs just the accessors of its own kind;
  // GetNdiags, for example, is required of diagonal views alone.
  if constexpr (L == Line::kRow)
    return w.GetMatrix()->GetNcols();
  else if constexpr (L == Line::kColumn)
    return w.GetMatrix()->GetNrows();
  else if constexpr (L == Line::kDiag)
    return w.GetNdiags();
  else
    return w.GetMatrix()->GetNoElements();
}

template <Line L, class View> int Step(const View &w) {
  // Flat elements lie next to each other, so such a view needs no GetInc.
  if constexpr (L == Line::kFlat)
    return 1;
  else
    return w.GetInc();
}

// Two views that show the very same elements.
template <Line L, class A, class B> bool SameView(const A &a, const B &b) {
  if (a.GetMatrix() != b.GetMatrix())
    return false;
  // A row or column also needs the same index; a diagonal or flat view is fully determined by its
  // matrix.
  if constexpr (L == Line::kRow)
    return a.GetRowIndex() == b.GetRowIndex();
  else if constexpr (L == Line::kColumn)
    return a.GetColIndex() == b.GetColIndex();
  else
    return true;
}

// Two views whose lines can be combined element by element.
template <Line L, class A, class B> bool SameLength(const A &a, const B &b) {
  const auto *ma = a.GetMatrix();
  const auto *mb = b.GetMatrix();
  // Rows and columns must agree in length and in the lower bound along the line, diagonals and
  // flat views in length alone. Both views must already be known to be bound, as their matrices
  // are dereferenced.
  if constexpr (L == Line::kRow)
    return ma->GetNcols() == mb->GetNcols() && ma->GetColLwb() == mb->GetColLwb();
  else if constexpr (L == Line::kColumn)
    return ma->GetNrows() == mb->GetNrows() && ma->GetRowLwb() == mb->GetRowLwb();
  else if constexpr (L == Line::kDiag)
    return a.GetNdiags() == b.GetNdiags();
  else
    return ma->GetNoElements() == mb->GetNoElements();
}

// The target element comes by reference and the source by value, so the same loops can assign, add
// or multiply. The two types may differ, with the usual conversion.
struct AssignOp {
  template <class T, class S> void operator()(T &d, S s) const { d = s; }
};
struct AddOp {
  template <class T, class S> void operator()(T &d, S s) const { d += s; }
};
struct MultOp {
  template <class T, class S> void operator()(T &d, S s) const { d *= s; }
};

// Each side has its own step, so a row can be combined with a contiguous vector or a strided line.
// Both lines must hold n elements, which the callers establish beforehand.
template <class T, class S, class Op>
void CombineLine(T *dst, int dinc, const S *src, int sinc, int n, Op op) {
  for (int k = 0; k < n; ++k, dst += dinc, src += sinc)
    op(*dst, *src);
}

// Sets, adds to or scales every element of a writable line view.
template <Line L, class W, class Op> void ScalarOnLine(W &w, ViewElem<W> val, Op op) {
  // Comes before Step and Length, which go through the view's matrix or its bound fields.
  if (!BoundAndValid(w.GetMatrix()))
    return;
  auto *p = w.GetPtr();
  const int inc = Step<L>(w), n = Length<L>(w);
  for (int k = 0; k < n; ++k, p += inc)
    op(*p, val);
}

// Element copy, sum or product of a writable view with a compatible view;
// `skipSame` ends a copy from the view itself before any test.
template <Line L, class W, class C, class Op>
void CombineLines(W &w, const C &src, bool skipSame, const char *method, const char *message, Op op) {
  if (skipSame && SameView<L>(w, src))
    return;
  // Both must be bound before SameLength reads their matrices. If the lengths differ, the matrix
  // written to is invalidated and the source is left alone.
  if (!BoundAndValid(w.GetMatrix()) || !BoundAndValid(src.GetMatrix()))
    return;
  if (!SameLength<L>(w, src)) {
    Refuse(w.GetMatrix(), method, message);
    return;
  }
  CombineLine(w.GetPtr(), Step<L>(w), src.GetPtr(), Step<L>(src), Length<L>(w), op);
}

// Element copy from a vector.
template <Line L, class W, class V>
void AssignVectorToLine(W &w, const V &vec, const char *method, const char *message) {
  const auto *m = w.GetMatrix();
  // A flat view is asked just to be bound; the other kinds also need a valid matrix.
  if constexpr (L == Line::kFlat) {
    if (!MK_ASSERT(m) || !MK_ASSERT(vec.IsValid()))
      return;
  } else {
    if (!BoundAndValid(m) || !MK_ASSERT(vec.IsValid()))
      return;
  }
  // A row with column bounds 1..3 takes a vector with bounds 1..3 but not 0..2; diagonal and flat
  // views compare the count alone.
  bool fits;
  if constexpr (L == Line::kRow)
    fits = m->GetColLwb() == vec.GetLwb() && m->GetNcols() == vec.GetNrows();
  else if constexpr (L == Line::kColumn)
    fits = m->GetRowLwb() == vec.GetLwb() && m->GetNrows() == vec.GetNrows();
  else if constexpr (L == Line::kDiag)
    fits = w.GetNdiags() == vec.GetNrows();
  else
    fits = m->GetNoElements() == vec.GetNrows();
  if (!fits) {
    Refuse(m, method, message);
    return;
  }
  if constexpr (L == Line::kColumn) {
    const auto *vp = vec.GetMatrixArray();
    const auto *const ve = vp + vec.GetNrows();
    auto *cp = w.GetPtr();
    // One past the matrix's last element. The walk ends there or at the vector's end: column 1 of
    // a 3 x 2 matrix visits offsets 1, 3 and 5, and the next step passes the end at 6.
    const auto *const last = m->GetMatrixArray() + m->GetNoElements();
    while (cp < last && vp < ve) {
      *cp = *vp++;
      cp += w.GetInc();
    }
    // Confirms that the whole vector was placed.
    MK_ASSERT(vp == ve);
  } else {
    CombineLine(w.GetPtr(), Step<L>(w), vec.GetMatrixArray(), 1, vec.GetNrows(), AssignOp());
  }
}

// ---- sub-matrix views

// The constructors' binding: every bound asserted; the view stays unbound when one fails.
template <class M, class B>
void BindSub(const M &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb, const B *&fMatrix,
             int &fRowOff, int &fColOff, int &fNrowsSub, int &fNcolsSub) {
  // Upper bounds are inclusive, and no field is written unless the whole chain holds.
  if (!MK_ASSERT(matrix.IsValid()) || !MK_ASSERT(row_upb >= row_lwb && col_upb >= col_lwb) ||
      !MK_ASSERT(row_lwb >= matrix.GetRowLwb() && row_lwb <= matrix.GetRowUpb()) ||
      !MK_ASSERT(col_lwb >= matrix.GetColLwb() && col_lwb <= matrix.GetColUpb()) ||
      !MK_ASSERT(row_upb >= matrix.GetRowLwb() && row_upb <= matrix.GetRowUpb()) ||
      !MK_ASSERT(col_upb >= matrix.GetColLwb() && col_upb <= matrix.GetColUpb()))
    return;
  // Stored as zero-based offsets and sizes: with matrix rows 1..5, the window rows 2..4 give
  // offset 1 and 3 rows.
  fRowOff = row_lwb - matrix.GetRowLwb();
  fColOff = col_lwb - matrix.GetColLwb();
  fNrowsSub = row_upb - row_lwb + 1;
  fNcolsSub = col_upb - col_lwb + 1;
  fMatrix = &matrix;
}

// Visits every window element row by row; `op(element, i, j)`.
template <class S, class Op> void EachInWindow(const S &w, Op op) {
  // The matrix must be bound, which the callers test. i and j count from the window's corner, and
  // the element is passed by reference so that op can change it.
  auto *base = Writable(w.GetMatrix()->GetMatrixArray());
  const int ncols = w.GetMatrix()->GetNcols();
  for (int i = 0; i < w.GetNrows(); ++i) {
    // With 5 columns, row offset 1 and column offset 2, the window's rows start at 1 * 5 + 2 = 7,
    // then 12, and so on.
    auto *rp = base + (w.GetRowOff() + i) * ncols + w.GetColOff();
    for (int j = 0; j < w.GetNcols(); ++j)
      op(rp[j], i, j);
  }
}

// The windows share elements when their row ranges and their column ranges both intersect. Ends
// are exclusive: rows 0..1 and rows 2..3 merely touch and do not overlap.
template <class S> bool Overlap(const S &a, const S &b) {
  return a.GetMatrix() == b.GetMatrix() && a.GetRowOff() < b.GetRowOff() + b.GetNrows() &&
         b.GetRowOff() < a.GetRowOff() + a.GetNrows() && a.GetColOff() < b.GetColOff() + b.GetNcols() &&
         b.GetColOff() < a.GetColOff() + a.GetNcols();
}

// The window's elements taken aside into a general matrix with bounds 0.
template <class S, class Gen> void WindowCopy(const S &w, Gen &tmp) {
  const auto *m = w.GetMatrix();
  // GetSub expects the matrix's own indexes, so the lower bounds are added back to the offsets.
  const int rl = m->GetRowLwb() + w.GetRowOff(), cl = m->GetColLwb() + w.GetColOff();
  m->GetSub(rl, rl + w.GetNrows() - 1, cl, cl + w.GetNcols() - 1, tmp, "S");
}

// Reads a source window in place, or from a copy (a general matrix of type
// Gen) when it shares elements with the target.
template <class S, class Gen> class WindowSource {
public:
  WindowSource(const S &target, const S &source) {
    // Without the copy, a window copied one row down in the same matrix would read rows that had
    // just been overwritten. The copy has its own width, hence the separate stride. As fBase may
    // point into fCopy, the object must stay where it was built.
    if (Overlap(target, source)) {
      WindowCopy(source, fCopy);
      fBase = fCopy.GetMatrixArray();
      fStride = fCopy.GetNcols();
    } else {
      fBase = source.GetMatrix()->GetMatrixArray() + source.GetRowOff() * source.GetMatrix()->GetNcols() +
              source.GetColOff();
      fStride = source.GetMatrix()->GetNcols();
    }
  }
  ElemOf<Gen> At(int i, int j) const { return fBase[i * fStride + j]; }

private:
  Gen fCopy;
  const ElemOf<Gen> *fBase = nullptr;
  int fStride = 0;
};

// Multiplies every window row from the right by the n x n matrix stored row-major at mp.
template <class S, class T> void MultiplyRows(const S &w, const T *mp) {
  const int n = w.GetNcols();
  WorkBuffer<T> buffer(n);
  T *work = buffer.Get();
  T *base = Writable(w.GetMatrix()->GetMatrixArray());
  const int ncols = w.GetMatrix()->GetNcols();
  for (int i = 0; i < w.GetNrows(); ++i) {
    T *rp = base + (w.GetRowOff() + i) * ncols + w.GetColOff();
    // The row is both factor and result, so it is saved before being zeroed and summed up again.
    for (int k = 0; k < n; ++k)
      work[k] = rp[k];
    for (int j = 0; j < n; ++j)
      rp[j] = 0.0;
    // Row (1, 2) times the rows (3, 4) and (5, 6): k = 0 adds (3, 4), k = 1 adds (10, 12), giving
    // (13, 16).
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        rp[j] += work[k] * mp[k * n + j];
  }
}

template <class S, class Op> void ScalarOnWindow(S &w, ViewElem<S> val, Op op) {
  if (BoundAndValid(w.GetMatrix()))
    EachInWindow(w, [val, op](auto &e, int, int) { op(e, val); });
}

// Copy or sum from another window; the copy from the window itself does nothing.
template <class Gen, class W, class S, class Op>
void CombineWindows(W &w, const S &ms, bool skipSame, const char *method, Op op) {
  if (!BoundAndValid(w.GetMatrix()) || !BoundAndValid(ms.GetMatrix()))
    return;
  // A sum is not skipped: adding a window to itself goes on to WindowSource, which copies it
  // because it overlaps, and each element is doubled.
  if (skipSame && w.GetMatrix() == ms.GetMatrix() && w.GetRowOff() == ms.GetRowOff() &&
      w.GetColOff() == ms.GetColOff() && w.GetNrows() == ms.GetNrows() && w.GetNcols() == ms.GetNcols())
    return;
  // The sizes must agree; where the windows lie in their matrices does not matter.
  if (w.GetNrows() != ms.GetNrows() || w.GetNcols() != ms.GetNcols()) {
    Refuse(w.GetMatrix(), method, "sub matrices have different size");
    return;
  }
  WindowSource<S, Gen> src(w, ms);
  EachInWindow(w, [&src, op](auto &e, int i, int j) { op(e, src.At(i, j)); });
}

template <class S, class Base> void AssignMatrixToWindow(S &w, const Base &m, const char *method) {
  const auto *mt = w.GetMatrix();
  if (!BoundAndValid(mt) || !MK_ASSERT(m.IsValid()))
    return;
  // Assigning the viewed matrix to its own window does nothing. This comes before the size test,
  // so a smaller window is not refused in that case.
  if (mt == &m)
    return;
  if (w.GetNrows() != m.GetNrows() || w.GetNcols() != m.GetNcols()) {
    Refuse(mt, method, "sub matrices and matrix have different size");
    return;
  }
  // Goes through the matrix's own SetSub, which takes indexes rather than offsets and lets the
  // matrix class decide how the block is stored.
  Writable(mt)->SetSub(mt->GetRowLwb() + w.GetRowOff(), mt->GetColLwb() + w.GetColOff(), m);
}

template <class S, class Base> void AddMatrixToWindow(S &w, const Base &m, const char *method) {
  if (!BoundAndValid(w.GetMatrix()) || !MK_ASSERT(m.IsValid()))
    return;
  if (w.GetNrows() != m.GetNrows() || w.GetNcols() != m.GetNcols()) {
    Refuse(w.GetMatrix(), method, "sub matrix and matrix have different size");
    return;
  }
  // Read by position from the row-major array, so the bounds of `m` play no part. If `m` is the
  // viewed matrix itself, equal size means the window covers it, and each element is read and
  // written once at the same place.
  const auto *mp = m.GetMatrixArray();
  const int mc = m.GetNcols();
  EachInWindow(w, [mp, mc](auto &e, int i, int j) { e += mp[i * mc + j]; });
}

// window := window x source for a square general source; the viewed matrix itself is copied first.
template <class S, class Gen> void MultWindowByMatrix(S &w, const Gen &source, const char *method) {
  if (!MK_ASSERT(w.GetMatrix()))
    return;
  // The factor must be square with the window's width, so that each row keeps its length; the
  // number of window rows is free.
  if (source.GetNrows() != w.GetNcols() || source.GetNcols() != w.GetNcols()) {
    Refuse(w.GetMatrix(), method, "source matrix has wrong shape");
    return;
  }
  // Writing the first row would change factors that the later rows still need. The copy is given
  // the source's shape before it is assigned.
  if (w.GetMatrix() == &source) {
    Gen tmp;
    tmp.ResizeTo(source);
    tmp = source;
    MultiplyRows(w, tmp.GetMatrixArray());
  } else {
    MultiplyRows(w, source.GetMatrixArray());
  }
}

template <class Gen, class W, class S> void MultWindowByWindow(W &w, const S &source, const char *method) {
  if (!MK_ASSERT(w.GetMatrix()) || !MK_ASSERT(source.GetMatrix()))
    return;
  if (source.GetNrows() != w.GetNcols() || source.GetNcols() != w.GetNcols()) {
    Refuse(w.GetMatrix(), method, "source sub matrix has wrong shape");
    return;
  }
  Gen tmp;
  // Taken in every case: MultiplyRows expects the n x n factor without gaps between its rows, and
  // the copy also separates it from an overlapping target.
  WindowCopy(source, tmp);
  MultiplyRows(w, tmp.GetMatrixArray());
}

template <class S, class V> void Rank1Update(S &w, const V &v, ElemOf<V> alpha) {
  using T = ElemOf<V>;
  const auto *mt = w.GetMatrix();
  if (!BoundAndValid(mt) || !MK_ASSERT(v.IsValid()))
    return;
  // The vector supplies both the row and the column factors, so a 2 x 3 window needs at least 3
  // elements. They are taken by position, regardless of the vector's lower bound.
  if (v.GetNoElements() < std::max(w.GetNrows(), w.GetNcols())) {
    Refuse(mt, "Rank1Update", "vector too short");
    return;
  }
  const T *pv = v.GetMatrixArray();
  T *base = Writable(mt)->GetMatrixArray();
  const int ncols = mt->GetNcols();
  for (int i = 0; i < w.GetNrows(); ++i) {
    T *rp = base + (w.GetRowOff() + i) * ncols + w.GetColOff();
    // The row's factor is formed once. With alpha 2 and a vector starting (1, 3), window element
    // (0, 1) grows by 3 * (1 * 2) = 6.
    const T tmp = pv[i] * alpha;
    for (int j = 0; j < w.GetNcols(); ++j)
      rp[j] += pv[j] * tmp;
  }
}

} // namespace matrixkit::detail
