#pragma once
// Four one-dimensional shear passes, applied in the order 0 to 3, with an
// optional 180-degree turn before them. Pass i moves the voxels along
// axis[i] (0 x, 1 y, 2 z): the new coordinate along that axis is row i of
// rotScale times the old position, plus shift[i] (voxels). The entry of row i
// in column axis[i] is the pass's scale, the other two its shear
// coefficients. axis[0] < 0 marks a decomposition that failed.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

class T4ShearD {
public:
  T4ShearD();

  bool IsGood() const { return axis[0] >= 0; }
  void Invalidate() { axis[0] = -1; }
  // Every pass the identity along axes 0, 1, 2, 0; no flip.
  void UnitShear();
  // The largest shear coefficient of passes 0 to 2.
  double GetNorm() const;
  bool IsFlipped() const { return flipAxis[0] >= 0 || flipAxis[1] >= 0; }
  bool IsFlippedAlong(int a, int b) const;

  int GetAxis(int i) const { return axis[i]; }
  void SetAxis(int i, int a) { axis[i] = a; }
  double GetBinScale(int i) const { return binScale[i]; }
  void SetBinScale(int i, double v) { binScale[i] = v; }
  double GetRotScale(int i, int j) const { return rotScale(i, j); }
  void SetRotScale(int i, int j, double v) { rotScale(i, j) = v; }
  double GetShift(int i) const { return shift[i]; }
  void SetShift(int i, double v) { shift[i] = v; }
  int GetFlipAxis(int i) const { return flipAxis[i]; }
  void SetFlipAxis(int i, int a) { flipAxis[i] = a; }
  void SetFlipAxes(int a, int b) {
    flipAxis[0] = a;
    flipAxis[1] = b;
  }

private:
  int axis[4];
  int flipAxis[2];
  TVectorD binScale; // carried, not used by the passes
  TMatrixD rotScale; // 4 x 3
  TVectorD shift;
};
