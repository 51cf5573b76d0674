#pragma once
// A 3D transformation kept as separate rotation, scale and translation
// matrices around a vertex (the centre of rotation and scale), with a flag
// saying that the three describe the inverse mapping, and the Euler angles of
// the rotation. 4x4 homogeneous matrices act on column vectors (x, y, z, 1).

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "utilities/geometry/TEulerAngles.h"

class TGeomTransformation {
public:
  enum EOrientation : int32_t { eAxial = 0, eCoronal = 1, eSagittal = 2 };

  // A null matrix gives the unit matrix, a null vertex (0, 0, 0, 1); the given
  // vertex is copied with its element 3. Without arguments: the unit
  // transformation with tolerance 0.001.
  explicit TGeomTransformation(const TMatrixD *translation = nullptr, const TMatrixD *rotation = nullptr,
                               const TMatrixD *scale = nullptr, const TVectorD *vertex = nullptr,
                               bool inverse = false, double tolerance = 0.001);
  TGeomTransformation(const TMatrixD &translation, const TMatrixD &rotation, const TMatrixD &scale,
                      const TVectorD &vertex, bool inverse, double tolerance);
  // Splits a composed matrix T * R * S with a known scale into R and T.
  TGeomTransformation(const TMatrixD &matrix, const TMatrixD &scale, const TVectorD &vertex,
                      double tolerance);
  // The transformation of an image geometry: any type with the 4x4 float
  // matrix M (rows and columns 1 to 4) and the voxel sizes xdim, ydim, zdim.
  template <class Geometry>
  requires requires(const Geometry &g) {
    g.M[1][1];
    g.xdim;
    g.ydim;
    g.zdim;
  }
  TGeomTransformation(const Geometry &geometry, double tolerance)
      : TGeomTransformation(geometry.M, geometry.xdim, geometry.ydim, geometry.zdim, tolerance) {}
  // `M` indexed from 1 as the numeric routines hold it.
  TGeomTransformation(const float *const *M, float xdim, float ydim, float zdim, double tolerance);
  TGeomTransformation(const TGeomTransformation &other, double tolerance = 0.001);
  TGeomTransformation &operator=(const TGeomTransformation &other);
  ~TGeomTransformation() = default;

  bool IsInverse() const { return inverse; }
  TMatrixD &GetRotation() { return rotation; }
  const TMatrixD &GetRotation() const { return rotation; }
  TMatrixD &GetScale() { return scale; }
  const TMatrixD &GetScale() const { return scale; }
  TMatrixD &GetTranslation() { return translation; }
  const TMatrixD &GetTranslation() const { return translation; }
  TVectorD &GetVertex() { return vertex; }
  const TVectorD &GetVertex() const { return vertex; }

  void SetRotation(const TMatrixD &m) { rotation = m; }
  void SetScale(const TMatrixD &m) { scale = m; }
  void SetTranslation(const TMatrixD &m) { translation = m; }
  // Multiply on the left: R := m * R and so on.
  void AddRotation(const TMatrixD &m);
  void AddScale(const TMatrixD &m);
  void AddTranslation(const TMatrixD &m);
  // Element 3 becomes 1 afterwards.
  void SetVertex(const TVectorD &v);
  void AddVertex(const TVectorD &v);
  // Copies all fields of `a`; the rotation is not changed.
  void SetEulerAngles(const TEulerAngles &a) { eulerAngles = a; }
  // Both recompute the angles from the rotation in the stored order.
  TEulerAngles &GetEulerAngles();
  TEulerAngles &ExtractEulerAngles() { return GetEulerAngles(); }

  void UnitRotation();
  void UnitScale();
  void UnitTranslation();
  void ZeroVertex();
  void UnitTransformation();
  bool HasUnitRotation() const { return rotation.IsUnitMatrix(); }
  bool HasUnitScale() const { return scale.IsUnitMatrix(); }
  bool HasUnitTranslation() const { return translation.IsUnitMatrix(); }
  // Elements 0 to 2 within the tolerance squared; element 3 is ignored.
  bool HasZeroVertex() const;
  // The four tests above; the inverse flag is not considered.
  bool IsUnitTransformation() const;

  // Not inverse: T * To^-1 * R * S * To; inverse: To^-1 * S * R * To * T,
  // where To moves the vertex to the origin. Stored in `matrix`.
  TMatrixD GetMatrix();
  TMatrixD GetInverseMatrix() const;
  TGeomTransformation &Invert();
  EOrientation GetOrientation() const;
  TGeomTransformation &operator-=(const TGeomTransformation &other);

  // Public as the transformation file and the viewers read and set them directly.
  bool inverse;
  TMatrixD matrix;
  TMatrixD rotation;
  TMatrixD scale;
  TMatrixD translation;
  TVectorD vertex;
  TEulerAngles eulerAngles;

private:
  void Split(const TMatrixD &composed);
};

// A unit transformation (tolerance 0.001) with T = a.T * b.T, R = a.R * b.R,
// S = a.S * b.S.
TGeomTransformation operator+(const TGeomTransformation &a, const TGeomTransformation &b);
