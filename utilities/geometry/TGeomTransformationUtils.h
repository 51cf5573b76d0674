#pragma once
// Building and taking apart the 4x4 homogeneous matrices of 3D geometry
// (rotations, Euler angles, scale, translation), the orientation mapping of
// the image model, and the text file of one transformation. Angles are in
// radians; points are column vectors (x, y, z, 1).

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "utilities/geometry/ImageOrient.h"
#include "utilities/geometry/TEulerAngles.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <string>

class TGeomTransformationUtils {
public:
  enum EParam : int32_t { eRotationX = 0, eRotationY = 1, eRotationZ = 2 };

  // Right-handed rotation about axis 0 (x), 1 (y) or 2 (z).
  static TMatrixD GetRotationMatrix(int axis, double angle);
  // R(axis3) * R(axis2) * R(axis1): the first pair acts first on a point.
  static TMatrixD GetRotationMatrix(int axis1, double angle1, int axis2, double angle2, int axis3,
                                    double angle3);
  // Ry(ay) * Rx(ax) * Rz(az).
  static TMatrixD GetRotationMatrix(double ax, double ay, double az);
  // The product of the angles' order, on a radian copy; the zero matrix for an
  // unknown order.
  static TMatrixD GetRotationMatrix(TEulerAngles angles);
  static TMatrixD GetRotationMatrix(TGeomTransformation::EOrientation orientation);

  static void GetRotationParams(const TMatrixD &m, double &ax, double &ay, double &az,
                                TEulerAngles::EOrder order);
  // Radians whatever the angles' representation says; sets the order; no folding.
  static void GetRotationParams(const TMatrixD &m, TEulerAngles &angles, TEulerAngles::EOrder order);
  static void GetRotationParams(const TGeomTransformation &t, double &ax, double &ay, double &az,
                                TEulerAngles::EOrder order);
  // The upper-left block of the inverse of m, row by row.
  static void GetRotationCosines(const TMatrixD &m, double &c00, double &c01, double &c02, double &c10,
                                 double &c11, double &c12, double &c20, double &c21, double &c22);
  static void GetRotationCosines(const TGeomTransformation &t, double &c00, double &c01, double &c02,
                                 double &c10, double &c11, double &c12, double &c20, double &c21,
                                 double &c22);
  // Replaces one angle of t's rotation, taken apart in the eYXZ order.
  static void UpdateRotation(TGeomTransformation &t, double angle, EParam which);
  // Folded by whole turns of 2 pi into (low, high].
  static double GetAngleInRange(const double &angle, double low, double high);
  // b * a^-1.
  static TMatrixD GetRelativeMatrix(const TMatrixD &a, const TMatrixD &b);

  static TMatrixD GetScaleMatrix(double sx, double sy, double sz);
  static TMatrixD GetScaleMatrix(int i1, double s1, int i2, double s2, int i3, double s3);
  static void GetScaleParams(const TMatrixD &m, double &sx, double &sy, double &sz);
  static void GetScaleParams(const TMatrixD &m, int i1, double &s1, int i2, double &s2, int i3, double &s3);
  static void GetScaleParams(const TMatrixD &m, TVectorD &v);
  static void GetScaleParams(const TGeomTransformation &t, double &sx, double &sy, double &sz);

  static TMatrixD GetTranslationMatrix(TVectorD v);
  // Pairs with a negative index are skipped; pairs with the same index add up.
  static TMatrixD GetTranslationMatrix(int i1, double t1, int i2, double t2, int i3, double t3);
  static TMatrixD GetTranslationMatrix(double tx, double ty, double tz);
  static void GetTranslationParams(const TMatrixD &m, double &tx, double &ty, double &tz);
  // The integers choose the columns of rows 0, 1 and 2.
  static void GetTranslationParams(const TMatrixD &m, int c1, double &t1, int c2, double &t2, int c3,
                                   double &t3);
  static void GetTranslationParams(const TMatrixD &m, TVectorD &v);
  static void GetTranslationParams(const TGeomTransformation &t, double &tx, double &ty, double &tz);
  // The translation by minus the vertex.
  static TMatrixD GetToOriginMatrix(const TVectorD &vertex);

  static ImageOrient EOrientationToImageOrient(const TGeomTransformation::EOrientation &o);
  static TGeomTransformation::EOrientation ImageOrientToEOrientation(const ImageOrient &o);

  // The transformation text file: "Ver=1.1" and 21 lines, CR LF ended; the
  // older 15-line layout without version line is still read. Failures raise
  // the run-time library's file and conversion exceptions.
  static void WriteTransformation(const std::string &fileName, const TGeomTransformation &transformation);
  static TGeomTransformation ReadTransformation(const std::string &fileName);
};
