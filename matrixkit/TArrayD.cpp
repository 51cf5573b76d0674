/*
 * Keeps a heap array of doubles whose length is held by the base class. Element access goes
 * through the bounds check first: a bad read reports an error and gives 0, and a bad write through
 * AddAt is dropped.
 */
#include "matrixkit/TArrayD.h"

#include "matrixkit/TError.h"
#include "matrixkit/detail/ArrayStorage.h"
#include "matrixkit/detail/Scratch.h"

#include <algorithm>

namespace detail = matrixkit::detail;

TArrayD::TArrayD(int n) : fArray(nullptr) {
  if (n > 0)
    Set(n);
}

TArrayD::TArrayD(int n, const double *array) : fArray(nullptr) { Set(n, array); }

// The base starts at size 0 to match the null array, so Set begins from a consistent state.
TArrayD::TArrayD(const TArrayD &other) : NArray(), fArray(nullptr) { Set(other.fSize, other.fArray); }

TArrayD &TArrayD::operator=(const TArrayD &other) {
  if (this != &other)
    Set(other.fSize, other.fArray);
  return *this;
}

TArrayD::~TArrayD() {
  delete[] fArray;
  fArray = nullptr;
  fSize = 0;
}

void TArrayD::Set(int n) { detail::ResizeArray(fSize, fArray, n); }

void TArrayD::Set(int n, const double *array) { detail::AssignArray(fSize, fArray, n, array); }

// Takes ownership of the array without copying; it must come from new[] because the destructor
// releases it with delete[].
void TArrayD::Adopt(int n, double *array) {
  delete[] fArray;
  fSize = n;
  fArray = array;
}

void TArrayD::AddAt(double c, int i) {
  if (!BoundsOk("TArrayD::AddAt", i))
    return;
  fArray[i] = c;
}

double TArrayD::At(int i) const {
  if (!BoundsOk("TArrayD::At", i))
    return 0;
  return fArray[i];
}

double TArrayD::operator[](int i) const {
  if (!BoundsOk("TArrayD::operator[]", i))
    return 0;
  return fArray[i];
}

// Must return a reference even for a bad index, so it falls back to element 0.
double &TArrayD::operator[](int i) {
  if (!BoundsOk("TArrayD::operator[]", i)) {
    // An empty array has no first element to fall back to.
    if (fSize <= 0 || !fArray)
      return detail::Scratch<double>();
    i = 0;
  }
  return fArray[i];
}

double TArrayD::GetSum() const { return detail::SumArray(fSize, fArray); }

void TArrayD::Reset() { Reset(0); }

void TArrayD::Reset(double value) {
  if (fArray)
    std::fill(fArray, fArray + fSize, value);
}
