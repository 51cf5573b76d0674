// Arrays with inclusive index ranges: heap blocks with offset pointers.

#include "utilities/math/MathUtils.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// One heap block of count elements, or null. Sizes are formed in 64 bits so
// that a request too large for the address space fails instead of wrapping
// round to a small block.
void *Take(int64_t count, size_t elementSize) {
  // Callers pass their element count plus one, so an empty range still asks for 1 element and gets
  // a block. A bound pair reversed by more than one gives a count below 1 and ends as null, like a
  // failed malloc. Dividing SIZE_MAX instead of multiplying keeps the check itself from
  // overflowing.
  if (count < 1 || static_cast<uint64_t>(count) > SIZE_MAX / elementSize)
    return nullptr;
  return std::malloc(static_cast<size_t>(count) * elementSize);
}

// Returns -1 when the product does not fit in 64 bits. Callers test for a negative result before
// they add 1 and call Take, so an overflow is reported as an allocation failure.
int64_t Product(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r))
    return -1;
  return r;
}

// Number of indexes of a range; unsigned bounds count in 32-bit unsigned
// arithmetic, so (0, UINT_MAX) is the empty range below 0.
int64_t Count(unsigned lo, unsigned hi) { return static_cast<uint32_t>(hi - lo + 1u); }
// Widening hi before the subtraction lets the full int32_t range be counted without overflow.
// Negative lower bounds work: (-2, 3) gives 3 + 2 + 1 = 6.
int64_t Count(int32_t lo, int32_t hi) { return static_cast<int64_t>(hi) - lo + 1; }

// The block holds one spare element in front, and index nl lands on block[1]. For (5, 7) four
// elements are taken and the result is block - 4, so v[5] is block[1] and v[7] is block[3]. The
// elements are not initialised.
template <class T> T *AllocVector(int32_t nl, int32_t nh, const char *text) {
  T *block = static_cast<T *>(Take(Count(nl, nh) + 1, sizeof(T)));
  if (!block)
    MathUtils::nrerror(text);
  return block + 1 - static_cast<ptrdiff_t>(nl);
}

// Undoes the offset of AllocVector, so nl must be the lower bound used for the allocation; with
// another value std::free gets an address that malloc never returned. The upper bound is not
// needed, which is why the public wrappers ignore it.
template <class T> void FreeVector(T *v, int32_t nl) { std::free(v + static_cast<ptrdiff_t>(nl) - 1); }

// Builds a matrix from two blocks, one of row pointers and one of elements stored row after row. B
// is deduced from the bounds and selects the signed or unsigned Count. For rows 1..2 and columns
// 1..3, seven elements are taken: m[1][1] is elements[1], m[2][1] is elements[4] and m[2][3] is
// elements[6].
template <class T, class B>
T **AllocMatrix(B nrl, B nrh, B ncl, B nch, const char *text1, const char *text2) {
  const int64_t nrow = Count(nrl, nrh), ncol = Count(ncl, nch);
  // The row block always has room for row nrl, so that an empty matrix can
  // still be released through m[nrl].
  T **rows = static_cast<T **>(Take(std::max<int64_t>(nrow, 1) + 1, sizeof(T *)));
  if (!rows)
    MathUtils::nrerror(text1);
  const int64_t n = Product(nrow, ncol);
  T *elements = n < 0 ? nullptr : static_cast<T *>(Take(n + 1, sizeof(T)));
  if (!elements) {
    // nrerror throws, so the row block has to be released before the call or it would leak.
    std::free(rows);
    MathUtils::nrerror(text2);
  }
  T **m = rows + 1 - static_cast<ptrdiff_t>(nrl);
  const ptrdiff_t r0 = static_cast<ptrdiff_t>(nrl);
  // Set even when there are no rows, because FreeMatrix finds the element block through this
  // entry.
  m[r0] = elements + 1 - static_cast<ptrdiff_t>(ncl);
  for (int64_t i = 1; i < nrow; ++i)
    m[r0 + i] = m[r0 + i - 1] + ncol;
  return m;
}

// The element block is reached through m[nrl], which lives in the row block, so the elements must
// be freed first. Both lower bounds must match those of the allocation. Code that swaps row
// pointers must restore m[nrl] before the release.
template <class T, class B> void FreeMatrix(T **m, B nrl, B ncl) {
  std::free(m[static_cast<ptrdiff_t>(nrl)] + static_cast<ptrdiff_t>(ncl) - 1);
  std::free(m + static_cast<ptrdiff_t>(nrl) - 1);
}

// Same scheme as AllocMatrix with one more level: plane pointers, row pointers and elements, each
// a single block with a spare front entry. For 1..2, 1..3, 1..4 there are 6 row pointers and 24
// elements; t[2][1] lies 3 * 4 = 12 elements after t[1][1], so t[2][1][1] is elements[13].
template <class T>
T ***AllocTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl, unsigned ndh) {
  static const char *const text1 = "allocation failure 1 in 3ftensor()";
  static const char *const text2 = "allocation failure 2 in 3ftensor()";
  static const char *const text3 = "allocation failure 3 in 3ftensor()";
  const int64_t nrow = Count(nrl, nrh), ncol = Count(ncl, nch), ndep = Count(ndl, ndh);
  T ***planes = static_cast<T ***>(Take(std::max<int64_t>(nrow, 1) + 1, sizeof(T **)));
  if (!planes)
    MathUtils::nrerror(text1);
  const int64_t nrc = Product(nrow, ncol);
  // At least one row entry is reserved, since t[i0][j0] is written below and read by FreeTensor
  // even for an empty tensor.
  T **rows = nrc < 0 ? nullptr : static_cast<T **>(Take(std::max<int64_t>(nrc, 1) + 1, sizeof(T *)));
  if (!rows) {
    std::free(planes);
    MathUtils::nrerror(text2);
  }
  const int64_t n = nrc < 0 ? -1 : Product(nrc, ndep);
  T *elements = n < 0 ? nullptr : static_cast<T *>(Take(n + 1, sizeof(T)));
  if (!elements) {
    std::free(rows);
    std::free(planes);
    MathUtils::nrerror(text3);
  }
  const ptrdiff_t i0 = static_cast<ptrdiff_t>(nrl), j0 = static_cast<ptrdiff_t>(ncl);
  T ***t = planes + 1 - i0;
  t[i0] = rows + 1 - j0;
  t[i0][j0] = elements + 1 - static_cast<ptrdiff_t>(ndl);
  for (int64_t j = 1; j < ncol; ++j)
    t[i0][j0 + j] = t[i0][j0 + j - 1] + ndep;
  for (int64_t i = 1; i < nrow; ++i) {
    // Each plane takes the next ncol entries of the shared row block; the column offset j0 is
    // carried along from the plane before. This must be set before the entries of the plane are
    // written.
    t[i0 + i] = t[i0 + i - 1] + ncol;
    t[i0 + i][j0] = t[i0 + i - 1][j0] + ncol * ndep;
    for (int64_t j = 1; j < ncol; ++j)
      t[i0 + i][j0 + j] = t[i0 + i][j0 + j - 1] + ndep;
  }
  return t;
}

template <class T> void FreeTensor(T ***t, unsigned nrl, unsigned ncl, unsigned ndl) {
  const ptrdiff_t i0 = static_cast<ptrdiff_t>(nrl), j0 = static_cast<ptrdiff_t>(ncl);
  // Released from the innermost block outwards, because each address is read from a block that is
  // freed later.
  std::free(t[i0][j0] + static_cast<ptrdiff_t>(ndl) - 1);
  std::free(t[i0] + j0 - 1);
  std::free(t + i0 - 1);
}

const char *const kMatrix1 = "Memory allocation failure 1 in matrix()";
const char *const kMatrix2 = "Memory allocation failure 2 in matrix()";
const char *const kShortMatrix1 = "allocation failure 1 in matrix()";
const char *const kShortMatrix2 = "allocation failure 2 in matrix()";

} // namespace

// The allocators use their pointers right after the null check, so they depend on this call not
// returning.
void MathUtils::nrerror(const std::string &text) { throw plat::Exception(text); }

float *MathUtils::vector(int32_t nl, int32_t nh) {
  return AllocVector<float>(nl, nh, "allocation failure in ivector()");
}
void MathUtils::free_vector(float *v, int32_t nl, int32_t) { FreeVector(v, nl); }
int *MathUtils::ivector(int32_t nl, int32_t nh) {
  return AllocVector<int>(nl, nh, "allocation failure in ivector()");
}
void MathUtils::free_ivector(int *v, int32_t nl, int32_t) { FreeVector(v, nl); }
double *MathUtils::dvector(int32_t nl, int32_t nh) {
  return AllocVector<double>(nl, nh, "allocation failure in ivector()");
}
void MathUtils::free_dvector(double *v, int32_t nl, int32_t) { FreeVector(v, nl); }
uint32_t *MathUtils::lvector(int32_t nl, int32_t nh) {
  return AllocVector<uint32_t>(nl, nh, "allocation failure in lvector()");
}
void MathUtils::free_lvector(uint32_t *v, int32_t nl, int32_t) { FreeVector(v, nl); }
long double *MathUtils::dvector_long(int32_t nl, int32_t nh) {
  return AllocVector<long double>(nl, nh, "allocation failure in dvector()");
}
void MathUtils::free_dvector_long(long double *v, int32_t nl, int32_t) { FreeVector(v, nl); }

float **MathUtils::GetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch) {
  return AllocMatrix<float>(nrl, nrh, ncl, nch, kMatrix1, kMatrix2);
}
void MathUtils::FreeMatrix(float **m, unsigned nrl, unsigned, unsigned ncl, unsigned) {
  ::FreeMatrix(m, nrl, ncl);
}
double **MathUtils::GetDMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch) {
  return AllocMatrix<double>(nrl, nrh, ncl, nch, kMatrix1, kMatrix2);
}
void MathUtils::FreeDMatrix(double **m, unsigned nrl, unsigned, unsigned ncl, unsigned) {
  ::FreeMatrix(m, nrl, ncl);
}
int **MathUtils::iGetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch) {
  return AllocMatrix<int>(nrl, nrh, ncl, nch, kShortMatrix1, kShortMatrix2);
}
void MathUtils::iFreeMatrix(int **m, unsigned nrl, unsigned, unsigned ncl, unsigned) {
  ::FreeMatrix(m, nrl, ncl);
}
bool **MathUtils::BoolGetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch) {
  return AllocMatrix<bool>(nrl, nrh, ncl, nch, kShortMatrix1, kShortMatrix2);
}
void MathUtils::BoolFreeMatrix(bool **m, unsigned nrl, unsigned, unsigned ncl, unsigned) {
  ::FreeMatrix(m, nrl, ncl);
}
unsigned char **MathUtils::ByteGetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch) {
  return AllocMatrix<unsigned char>(nrl, nrh, ncl, nch, kShortMatrix1, kShortMatrix2);
}
void MathUtils::ByteFreeMatrix(unsigned char **m, unsigned nrl, unsigned, unsigned ncl, unsigned) {
  ::FreeMatrix(m, nrl, ncl);
}
// Takes signed bounds, unlike the other matrix allocators, so rows -1..1 are valid and count as
// three.
long double **MathUtils::dmatrix_long(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
  return AllocMatrix<long double>(nrl, nrh, ncl, nch, kShortMatrix1, kShortMatrix2);
}
void MathUtils::free_dmatrix_long(long double **m, int32_t nrl, int32_t, int32_t ncl, int32_t) {
  ::FreeMatrix(m, nrl, ncl);
}

float ***MathUtils::GetTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                              unsigned ndh) {
  return AllocTensor<float>(nrl, nrh, ncl, nch, ndl, ndh);
}
void MathUtils::FreeTensor(float ***t, unsigned nrl, unsigned, unsigned ncl, unsigned, unsigned ndl,
                           unsigned) {
  ::FreeTensor(t, nrl, ncl, ndl);
}
unsigned char ***MathUtils::GetByteTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch,
                                          unsigned ndl, unsigned ndh) {
  return AllocTensor<unsigned char>(nrl, nrh, ncl, nch, ndl, ndh);
}
void MathUtils::FreeByteTensor(unsigned char ***t, unsigned nrl, unsigned, unsigned ncl, unsigned,
                               unsigned ndl, unsigned) {
  ::FreeTensor(t, nrl, ncl, ndl);
}
short ***MathUtils::GetShortTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                                   unsigned ndh) {
  return AllocTensor<short>(nrl, nrh, ncl, nch, ndl, ndh);
}
void MathUtils::FreeShortTensor(short ***t, unsigned nrl, unsigned, unsigned ncl, unsigned, unsigned ndl,
                                unsigned) {
  ::FreeTensor(t, nrl, ncl, ndl);
}

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, since floor is -3 and
// the remainder of 0.5 selects ceil.
int MathUtils::round(float x) {
  const float f = std::floor(x);
  const float r = (x - f < 0.5f) ? f : std::ceil(x);
  // Values outside the int range (and NaN) have no defined result.
  if (!(r >= static_cast<float>(INT_MIN) && r < static_cast<float>(INT_MAX)))
    return INT_MIN;
  return static_cast<int>(r);
}

// Gives the smallest power of two not below n: 5 gives 8, 8 stays 8, and zero or negative n gives
// 1. The limit of 1 << 30 stops the shift before it overflows, so for a larger n the result is
// below n.
int MathUtils::GetSmallestInPowerOf2(int n) {
  int p = 1;
  while (p < n && p < (1 << 30))
    p <<= 1;
  return p;
}
