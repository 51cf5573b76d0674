#pragma once
// Abstract base of the bounds-checked work arrays: the size and the index check.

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
