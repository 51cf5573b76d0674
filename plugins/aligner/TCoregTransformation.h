#pragma once
// The motion estimated by an automatic co-registration, as one value record
// of rotations (radians), scale factors, translations and y-direction
// deformations; and the transform models that turn an optimiser's parameter
// vector into moved point coordinates.
//
// Two orders of the used parameters exist: the record order of the fields
// below, and the registration index of the Gauss-Newton engine (translations
// x, y, z, rotations x, y, z, deform[0..2]), which RegistrationParameter maps.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

#include <memory>

class TGeomTransformation;
class TImageVolume;

class TCoregTransformation {
public:
  double rotX = 0.0, rotY = 0.0, rotZ = 0.0;
  double scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0;
  double transX = 0.0, transY = 0.0, transZ = 0.0;
  // [0] shear of y by x, [1] relative change of scale along y, [2] shear of y
  // by z; [3] to [7] are carried and stay zero.
  double deform[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

  // The 4x4 rotation and translation; scales and deformations do not enter.
  TMatrixD ToMatrix() const;
  // Composes `other` after this record; scales and deform[3..7] stay.
  TCoregTransformation &operator*=(const TCoregTransformation &other);

  // Parameter i (0..8) of the registration index; any other index throws.
  double &RegistrationParameter(int i);
  double RegistrationParameter(int i) const;
};

// Maps a parameter vector onto the points it moves (4 rows of homogeneous
// coordinates, one column per point, changed in place and not owned). The
// objects cannot be copied: a copy would share the points under a second
// parameter vector.
class TCoregTransform {
public:
  TCoregTransform(int n, TMatrixD *points);
  TCoregTransform(const TCoregTransform &) = delete;
  TCoregTransform &operator=(const TCoregTransform &) = delete;
  virtual ~TCoregTransform() = default;

  virtual void Update(TVectorD *params) = 0;
  virtual int GetNumberOfParameters() = 0;

  const TVectorD &GetParams() const { return params; }
  TMatrixD *GetPoints() const { return points; }

protected:
  TVectorD params;
  TMatrixD *points;
};

// Six parameters: translations p0..p2 and rotations p3..p5 of the
// registration transformation T; the points are voxel coordinates of the
// volume whose geometry is G. Neither transformation is owned.
class TRigidBodyTransform : public TCoregTransform {
public:
  TRigidBodyTransform(TGeomTransformation &G, TGeomTransformation &T, TMatrixD *points);
  void Update(TVectorD *p) override;
  int GetNumberOfParameters() override { return 6; }

private:
  TGeomTransformation &fGeometry;
  TGeomTransformation &fTransformation;
};

// Three parameters: in-plane translations p0, p1 (mm) and the rotation p2
// about z of one slice stack, about the volume's centre.
class TDynamicSeries2DTransform : public TCoregTransform {
public:
  TDynamicSeries2DTransform(TImageVolume *volume, TMatrixD *points);
  ~TDynamicSeries2DTransform() override;
  void Update(TVectorD *p) override;
  int GetNumberOfParameters() override { return 3; }

private:
  TImageVolume *fVolume;
  std::unique_ptr<TGeomTransformation> fDynamic;
};
