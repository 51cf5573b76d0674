#pragma once
// Steps shared by the decompositions of matrices with at least as many rows
// as columns (QR, singular value): readiness of a solve, the inverse, and
// work storage.

#include "matrixkit/TDecompBase.h"

#include <memory>

// n doubles: inside the object up to 100, allocated above.
class TDecompScratch {
public:
  explicit TDecompScratch(int n) : fPtr(fLocal) {
    if (n > 100) {
      fHeap.reset(new double[n]);
      fPtr = fHeap.get();
    }
  }
  TDecompScratch(const TDecompScratch &) = delete;
  TDecompScratch &operator=(const TDecompScratch &) = delete;
  double *Get() { return fPtr; }

private:
  double fLocal[100];
  std::unique_ptr<double[]> fHeap;
  double *fPtr;
};

// True when the factors are there (decomposing first when needed); otherwise
// rhs is invalidated, without a message.
bool DecompReadyToSolve(TDecompBase &decomp, TLAObject &rhs);

// The matrix a column belongs to once it may be solved for; null when the
// decomposition failed (the matrix is then invalid).
TMatrixDBase *DecompColumnOwner(TDecompBase &decomp, TMatrixDColumn &cb);

// inv must have m rows and m columns from the decomposition's lower bounds;
// it becomes the solution for the unit matrix.
bool DecompInvert(TDecompBase &decomp, TMatrixD &inv);

// The n x m (least-squares) inverse; invalid, and m x m, when a solve fails.
TMatrixD DecompInverse(TDecompBase &decomp);
