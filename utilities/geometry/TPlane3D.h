#pragma once
// A plane given by a normal N and a point X0 (both homogeneous 4-vectors),
// with the coefficients of A*x + B*y + C*z + D = 0 as the last Update() left
// them.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

#include <iosfwd>

class TPlane3D {
public:
  // N = (0, 0, 1, 0), X0 = (0, 0, 0, 1), tolerance 0.001; coefficients
  // (0, 0, 1, 0) and not normalised, so nothing is left undefined.
  TPlane3D();
  TPlane3D(double nx, double ny, double nz, double x1, double x2, double x3, double tolerance, bool normalize,
           bool update);
  TPlane3D(const double *n, const double *x0, double tolerance, bool normalize, bool update);
  TPlane3D(const TVectorD &n, const TVectorD &x0, double tolerance, bool normalize, bool update);
  TPlane3D(const TPlane3D &other);
  TPlane3D &operator=(const TPlane3D &other);
  // Not virtual: planes are never deleted through a base pointer.
  ~TPlane3D() = default;

  void Get(double &a, double &b, double &c, double &d) const;
  double GetA() const { return A; }
  double GetB() const { return B; }
  double GetC() const { return C; }
  double GetD() const { return D; }
  TVectorD &GetN() { return N; }
  const TVectorD &GetN() const { return N; }
  TVectorD &GetX0() { return X0; }
  const TVectorD &GetX0() const { return X0; }
  bool GetNormalized() const { return normalized; }

  // Normalises when the flag is set, then updates.
  void SetN(double nx, double ny, double nz);
  // These never normalise, whatever the flag; all update.
  void SetN(const TVectorD &n);
  void SetN1(double v);
  void SetN2(double v);
  void SetN3(double v);
  void SetX0(double x1, double x2, double x3);
  void SetX0(const TVectorD &x0);
  void SetX01(double v);
  void SetX02(double v);
  void SetX03(double v);
  // Normalises at once when true; does not update.
  void SetNormalize(bool value);

  virtual void Trim();
  virtual void Update();
  virtual std::string GetString(short precision) const;
  virtual void Normalize();

  // N := m * N and X0 := m * X0, then Update(); the normal is not normalised again.
  TPlane3D &operator*=(const TMatrixD &m);

protected:
  double A = 0.0, B = 0.0, C = 1.0, D = 0.0;
  TVectorD N;
  bool normalized = false;
  TVectorD X0;

private:
  void SetElement(TVectorD &v, int index, double value);
  void Init(const double *n, const double *x0, double tolerance, bool normalize, bool update);
  // Tolerance on both vectors, the flag, then normalising and updating as asked.
  void Finish(double tolerance, bool normalize, bool update);
};
