/*
 * Implements an int array that owns its heap storage and checks indexes on element access. Sizing
 * and copying go through the two Set overloads, which hand fSize and fArray to shared helpers so
 * that length and pointer change together. Reads at a rejected index yield 0, while writes through
 * AddAt are dropped.
 */
#include "matrixkit/TArrayI.h"

#include "matrixkit/TError.h"
#include "matrixkit/detail/ArrayStorage.h"
#include "matrixkit/detail/Scratch.h"

#include <algorithm>

namespace detail = matrixkit::detail;

TArrayI::TArrayI(int n) : fArray(nullptr) {
  if (n > 0)
    Set(n);
}

TArrayI::TArrayI(int n, const int *array) : fArray(nullptr) { Set(n, array); }

TArrayI::TArrayI(const TArrayI &other) : NArray(), fArray(nullptr) { Set(other.fSize, other.fArray); }

TArrayI &TArrayI::operator=(const TArrayI &other) {
  if (this != &other)
    Set(other.fSize, other.fArray);
  return *this;
}

TArrayI::~TArrayI() {
  delete[] fArray;
  fArray = nullptr;
  fSize = 0;
}

void TArrayI::Set(int n) { detail::ResizeArray(fSize, fArray, n); }

void TArrayI::Set(int n, const int *array) { detail::AssignArray(fSize, fArray, n, array); }

void TArrayI::Adopt(int n, int *array) {
  // The old storage is released first; from here on the destructor frees the adopted array with
  // delete[], so the caller must not.
  delete[] fArray;
  fSize = n;
  fArray = array;
}

void TArrayI::AddAt(int c, int i) {
  if (!BoundsOk("TArrayI::AddAt", i))
    return;
  fArray[i] = c;
}

int TArrayI::At(int i) const {
  if (!BoundsOk("TArrayI::At", i))
    return 0;
  return fArray[i];
}

int TArrayI::operator[](int i) const {
  if (!BoundsOk("TArrayI::operator[]", i))
    return 0;
  return fArray[i];
}

int &TArrayI::operator[](int i) {
  if (!BoundsOk("TArrayI::operator[]", i)) {
    // An empty array has no first element to fall back to.
    if (fSize <= 0 || !fArray)
      return detail::Scratch<int>();
    // A rejected index on a non-empty array refers to element 0, so with three elements a[9] = 5
    // changes a[0].
    i = 0;
  }
  return fArray[i];
}

double TArrayI::GetSum() const { return detail::SumArray(fSize, fArray); }

void TArrayI::Reset() { Reset(0); }

void TArrayI::Reset(int value) {
  if (fArray)
    std::fill(fArray, fArray + fSize, value);
}
