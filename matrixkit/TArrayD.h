#pragma once
// Owned array of doubles with a checked index.

#include "matrixkit/NArray.h"

class TArrayD : public NArray {
public:
  TArrayD() : fArray(nullptr) {}
  explicit TArrayD(int n);
  TArrayD(int n, const double *array);
  TArrayD(const TArrayD &other);
  TArrayD &operator=(const TArrayD &other);
  ~TArrayD() override;

  void Set(int n) override;
  void Set(int n, const double *array);
  // Takes over a heap array allocated with new[] for n elements.
  void Adopt(int n, double *array);
  void Copy(TArrayD &target) const { target.Set(fSize, fArray); }
  void AddAt(double c, int i);
  double At(int i) const;
  double operator[](int i) const;
  double &operator[](int i);
  double *GetArray() { return fArray; }
  const double *GetArray() const { return fArray; }
  double GetSum() const;
  void Reset();
  void Reset(double value);

  double *fArray;
};
