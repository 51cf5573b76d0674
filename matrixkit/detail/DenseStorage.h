#pragma once
// The lifetime of the dense general matrices: allocation, copying, assignment
// and release, shared by the double and the single-precision twins. Inline,
// because small matrices are made and dropped on every road of the system;
// everything else of theirs lives in MatrixKernels.h, which only the library's
// sources include.

#include "matrixkit/TLAObject.h"

#include <climits>
#include <cstring>

namespace matrixkit::detail {

// The general matrix M with element type E; a friend of both general classes.
template <class M, class E> struct DenseStorage {
  static constexpr int kSizeMax = M::kSizeMax;

  // Copies n (at most kSizeMax) elements between two in-object stores as one
  // block of constant size, which the compiler inlines; the elements past n
  // are not part of the matrix.
  static void CopyInObject(E *to, const E *from, int n) {
    if (n <= 16)
      std::memcpy(to, from, 16 * sizeof(E));
    else
      std::memcpy(to, from, kSizeMax * sizeof(E));
  }

  static void Allocate(M &m, int no_rows, int no_cols, int row_lwb, int col_lwb, int init) {
    const long long count = static_cast<long long>(no_rows) * no_cols;
    if (__builtin_expect(no_rows < 0 || no_cols < 0 || count > INT_MAX, 0)) {
      m.BadShape(no_rows, no_cols);
      return;
    }
    m.MakeValid();
    m.fNrows = no_rows;
    m.fNcols = no_cols;
    m.fRowLwb = row_lwb;
    m.fColLwb = col_lwb;
    m.fNelems = static_cast<int>(count);
    m.fIsOwner = true;
    m.fTol = M::kDefaultTol;
    if (m.fNelems == 0) {
      m.fMatrixArray = nullptr;
      return;
    }
    m.fMatrixArray = New(m, m.fNelems);
    if (init) {
      if (m.fMatrixArray == m.fDataStack) {
        // The whole in-object store at its constant size: a few vector stores,
        // cheaper than a block-fill instruction for so little.
#pragma GCC unroll 25
        for (int i = 0; i < kSizeMax; ++i)
          m.fDataStack[i] = 0;
      } else {
        std::memset(m.fMatrixArray, 0, static_cast<size_t>(static_cast<unsigned>(m.fNelems)) * sizeof(E));
      }
    }
  }

  static E *New(M &m, int size) {
    if (size <= 0)
      return nullptr;
    if (size <= kSizeMax)
      return m.fDataStack;
    return new E[size];
  }

  static void Delete(int size, E *&p) {
    if (p) {
      if (size > kSizeMax)
        delete[] p;
      p = nullptr;
    }
  }

  // The copy constructor's body, after the base was copied.
  static void CopyConstruct(M &m, const M &another) {
    if (!MK_ASSERT(another.IsValid())) {
      ForgetShape(m);
      return;
    }
    // Only New hands out the in-object store, and only for 1 to kSizeMax
    // elements, so pointing at it already bounds the count.
    if (__builtin_expect(another.fMatrixArray == another.fDataStack, 1)) {
      // Shape, bounds, tolerance and status came with the base; only the
      // in-object store is filled, by the constant-size block copy.
      m.fIsOwner = true;
      m.fMatrixArray = m.fDataStack;
      CopyInObject(m.fDataStack, another.fDataStack, m.fNelems);
      return;
    }
    m.Allocate(another.fNrows, another.fNcols, another.fRowLwb, another.fColLwb);
    m = another;
    m.fTol = another.fTol;
  }

  static void Destroy(M &m) {
    // An owned array of more than kSizeMax elements is the heap's (or null).
    if (m.fIsOwner && m.fNelems > kSizeMax)
      delete[] m.fMatrixArray;
  }

  static M &Assign(M &m, const M &source) {
    // The compatibility test: both valid, same shape and bounds, same element count.
    if (__builtin_expect(!m.IsValid() || !source.IsValid() || m.fNrows != source.fNrows ||
                             m.fNcols != source.fNcols || m.fRowLwb != source.fRowLwb ||
                             m.fColLwb != source.fColLwb || m.fNelems != source.fNelems,
                         0)) {
      m.NotCompatible();
      return m;
    }
    if (&m != &source) {
      m.TLAObject::operator=(source);
      if (m.fMatrixArray == m.fDataStack && source.fMatrixArray == source.fDataStack)
        CopyInObject(m.fDataStack, source.fDataStack, m.fNelems);
      else if (m.fNelems > 0)
        std::memcpy(m.fMatrixArray, source.fMatrixArray,
                    static_cast<size_t>(static_cast<unsigned>(m.fNelems)) * sizeof(E));
      if (!m.TestBit(TLAObject::kTolFixed))
        m.fTol = source.fTol;
    }
    return m;
  }

  static void ForgetShape(M &m) {
    m.fNrows = m.fNcols = m.fNelems = 0;
    m.fMatrixArray = nullptr;
    m.fIsOwner = true;
    m.Invalidate();
  }
};

} // namespace matrixkit::detail
