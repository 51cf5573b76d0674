#include "plugins/aligner/TCoregTransformation.h"

#include "pixstore/TImageVolume.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr double kEpsilon = DBL_EPSILON;

// atan2(a, b), with the exact quarter turns where b is exactly 0.
double Angle(double a, double b) {
  if (b != 0.0)
    return std::atan2(a, b);
  if (a > 0.0)
    return std::numbers::pi / 2.0;
  if (a < 0.0)
    return -std::numbers::pi / 2.0;
  return 0.0;
}

} // namespace

TMatrixD TCoregTransformation::ToMatrix() const {
  const double cX = std::cos(rotX), sX = std::sin(rotX);
  const double cY = std::cos(rotY), sY = std::sin(rotY);
  const double cZ = std::cos(rotZ), sZ = std::sin(rotZ);
  TMatrixD m(4, 4, kEpsilon, false);
  m(0, 0) = cY * cZ;
  m(0, 1) = cY * sZ;
  m(0, 2) = sY;
  m(1, 0) = -sX * sY * cZ - cX * sZ;
  m(1, 1) = -sX * sY * sZ + cX * cZ;
  m(1, 2) = sX * cY;
  m(2, 0) = -cX * sY * cZ + sX * sZ;
  m(2, 1) = -cX * sY * sZ - sX * cZ;
  m(2, 2) = cX * cY;
  m(0, 3) = transX;
  m(1, 3) = transY;
  m(2, 3) = transZ;
  m(3, 3) = 1.0;
  return m;
}

TCoregTransformation &TCoregTransformation::operator*=(const TCoregTransformation &other) {
  const TMatrixD M = other.ToMatrix() * ToMatrix();
  // Rounding can carry the sine just beyond 1: that is the quarter turn.
  const double x = M(0, 2);
  rotY = x < -1.0 ? -std::numbers::pi / 2.0 : (x > 1.0 ? std::numbers::pi / 2.0 : std::asin(x));
  const double c = std::cos(rotY);
  rotX = Angle(M(1, 2) / c, M(2, 2) / c);
  rotZ = Angle(M(0, 1) / c, M(0, 0) / c);
  transX = M(0, 3);
  transY = M(1, 3);
  transZ = M(2, 3);
  // The y maps y' = (1 + d1) y + d0 x + d2 z, this one first.
  const double m = 1.0 + other.deform[1];
  deform[0] = deform[0] * m + other.deform[0];
  deform[1] = (1.0 + deform[1]) * m - 1.0;
  deform[2] = deform[2] * m + other.deform[2];
  return *this;
}

double &TCoregTransformation::RegistrationParameter(int i) {
  switch (i) {
  case 0:
    return transX;
  case 1:
    return transY;
  case 2:
    return transZ;
  case 3:
    return rotX;
  case 4:
    return rotY;
  case 5:
    return rotZ;
  case 6:
  case 7:
  case 8:
    return deform[i - 6];
  default:
    throw plat::Exception("TCoregTransformation::RegistrationParameter(): Unknown parameter index.");
  }
}

double TCoregTransformation::RegistrationParameter(int i) const {
  return const_cast<TCoregTransformation *>(this)->RegistrationParameter(i);
}

TCoregTransform::TCoregTransform(int n, TMatrixD *pts) : params(n, kEpsilon, false), points(pts) {}

TRigidBodyTransform::TRigidBodyTransform(TGeomTransformation &G, TGeomTransformation &T, TMatrixD *pts)
    : TCoregTransform(6, pts), fGeometry(G), fTransformation(T) {}

void TRigidBodyTransform::Update(TVectorD *p) {
  params = *p;
  // The points are G^-1 T^-1 X: they move by T_new^-1 T_old, the change
  // composed on the side of T^-1, so that where they end depends on the new
  // parameters only and not on the parameters tried before.
  TMatrixD B = fTransformation.GetInverseMatrix();
  fTransformation.SetTranslation(
      TGeomTransformationUtils::GetTranslationMatrix(params[0], params[1], params[2]));
  fTransformation.SetRotation(TGeomTransformationUtils::GetRotationMatrix(params[3], params[4], params[5]));
  B *= fTransformation.GetMatrix();
  B.Invert();
  if (points)
    *points = fGeometry.GetInverseMatrix() * B * fGeometry.GetMatrix() * *points;
}

TDynamicSeries2DTransform::TDynamicSeries2DTransform(TImageVolume *volume, TMatrixD *pts)
    : TCoregTransform(3, pts), fVolume(volume),
      fDynamic(std::make_unique<TGeomTransformation>(nullptr, nullptr, nullptr, nullptr, false, 0.001)) {
  fDynamic->SetVertex(fVolume->GetMgnCenterPoint());
}

TDynamicSeries2DTransform::~TDynamicSeries2DTransform() = default;

void TDynamicSeries2DTransform::Update(TVectorD *p) {
  params = *p;
  TMatrixD B = fDynamic->GetInverseMatrix();
  fDynamic->SetTranslation(TGeomTransformationUtils::GetTranslationMatrix(
      params[0] / fVolume->GetDimX(), params[1] / fVolume->GetDimY(), 0.0));
  fDynamic->SetRotation(TGeomTransformationUtils::GetRotationMatrix(0.0, 0.0, params[2]));
  B *= fDynamic->GetMatrix(); // as above: D_new^-1 D_old
  B.Invert();
  if (points)
    *points = B * *points;
}
