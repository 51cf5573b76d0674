#pragma once
// Owned array of ints with a checked index.

#include "matrixkit/NArray.h"

class TArrayI : public NArray {
public:
  TArrayI() : fArray(nullptr) {}
  explicit TArrayI(int n);
  TArrayI(int n, const int *array);
  TArrayI(const TArrayI &other);
  TArrayI &operator=(const TArrayI &other);
  ~TArrayI() override;

  void Set(int n) override;
  void Set(int n, const int *array);
  // Takes over a heap array allocated with new[] for n elements.
  void Adopt(int n, int *array);
  void Copy(TArrayI &target) const { target.Set(fSize, fArray); }
  void AddAt(int c, int i);
  int At(int i) const;
  int operator[](int i) const;
  int &operator[](int i);
  int *GetArray() { return fArray; }
  const int *GetArray() const { return fArray; }
  double GetSum() const;
  void Reset();
  void Reset(int value);

  int *fArray;
};
