#pragma once
// Abstract base of the bounds-checked work arrays: the size and the index check.

#include <algorithm>
#include <cstring>

class NArray {
public:
  NArray() : fSize(0) {}
  explicit NArray(int n) : fSize(n) {}
  NArray(const NArray &other) : fSize(other.fSize) {}
  NArray &operator=(const NArray &other) {
    fSize = other.fSize;
    return *this;
  }
  virtual ~NArray() { fSize = 0; }
  virtual void Set(int n) = 0;

  int GetSize() const { return fSize; }
  bool BoundsOk(const char *where, int at) const {
    return (at < 0 || at >= fSize) ? OutOfBoundsError(where, at) : true;
  }
  bool OutOfBoundsError(const char *where, int at) const;

protected:
  int fSize;
};

// Storage steps shared by the typed arrays.
namespace NArrayStorage {

// Resize keeping the first min(n, size) elements; a new tail is zero.
template <class E> void Resize(int &size, E *&array, int n) {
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
template <class E> void Assign(int &size, E *&array, int n, const E *source) {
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

template <class E> double Sum(int size, const E *array) {
  double sum = 0;
  for (int i = 0; i < size; ++i)
    sum += static_cast<double>(array[i]);
  return sum;
}

} // namespace NArrayStorage
