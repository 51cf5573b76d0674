#pragma once
// Work space of one computation: inside the object up to kInside elements, on
// the heap above, so that the small problems of the system never allocate.
// The elements are not initialised.

#include <cstddef>
#include <memory>

namespace matrixkit::detail {

template <class T, int kInside = 100> class WorkBuffer {
public:
  explicit WorkBuffer(long long n) {
    if (n > kInside) {
      fHeap.reset(new T[static_cast<std::size_t>(n)]);
      fData = fHeap.get();
    }
  }
  WorkBuffer(const WorkBuffer &) = delete;
  WorkBuffer &operator=(const WorkBuffer &) = delete;

  T *Get() { return fData; }

private:
  T fInside[kInside];
  std::unique_ptr<T[]> fHeap;
  T *fData = fInside;
};

} // namespace matrixkit::detail
