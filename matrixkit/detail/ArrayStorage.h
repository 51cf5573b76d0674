#pragma once
// Storage steps shared by the typed work arrays (TArrayD, TArrayI).

#include <algorithm>
#include <cstring>

namespace matrixkit::detail {

// Resize keeping the first min(n, size) elements; a new tail is zero.
template <class E> void ResizeArray(int &size, E *&array, int n) {
  if (n < 0 || n == size)
    return;
  E *fresh = nullptr;
  if (n > 0) {
    fresh = new E[n];
    int keep = std::min(n, size);
    if (array && keep > 0)
      std::memcpy(fresh, array, sizeof(E) * keep);
    std::fill(fresh + std::max(keep, 0), fresh + n, E(0));
  }
  delete[] array;
  array = fresh;
  size = n;
}

// Replace size and contents; storage of the right size is reused. Without a
// source the array still holds n elements: zeros.
template <class E> void AssignArray(int &size, E *&array, int n, const E *source) {
  if (n < 0)
    return;
  if (array && n != size) {
    delete[] array;
    array = nullptr;
  }
  size = n;
  if (n == 0)
    return;
  if (!array)
    array = new E[n];
  if (source)
    std::memmove(array, source, sizeof(E) * n);
  else
    std::fill(array, array + n, E(0));
}

template <class E> double SumArray(int size, const E *array) {
  double sum = 0;
  for (int i = 0; i < size; ++i)
    sum += static_cast<double>(array[i]);
  return sum;
}

} // namespace matrixkit::detail
