#pragma once
// The numerical toolbox of the automatic co-registration, all static:
// - the four-pass shear decomposition of a motion record in voxel units;
// - one-dimensional shift and scale kernels over lines of doubles (samples
//   outside a line count as 0), one of each selected from the settings;
// - resampling of a double-valued volume in place by those shear passes;
// - the Gauss-Newton steps of the intra-series registration;
// - histograms and the normalised mutual information of two volumes;
// - sample points and resampled volumes for the inter-series registration.
//
// Failures are plat::Exception whose texts begin with the class and
// operation. Resampling, the Gauss-Newton preparation and steps run under
// one process-wide lock; the kernels' scratch lines belong to the calling
// thread, so resamplings in several threads never share a line. Returned
// objects belong to the caller.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "plugins/aligner/T4ShearD.h"

#include <atomic>
#include <memory>
#include <vector>

class TCoregImageVolume;
class TCoregTransformation;
class TImageVolume;
class WinDomainInterface;

class TCoregUtils {
public:
  // Shift line1 by s1 and, unless null, line2 by s2: afterwards position i
  // holds the old content at i - s. n values are meaningful, m >= n is the
  // length of the caller's buffers.
  using ShiftFunction = void (*)(const int &n, const int &m, const double &s1, double *line1,
                                 const double &s2, double *line2);
  // Replace the first count values of line1 (and line2, unless null) by the
  // line sampled at (j + 0.5) * scale - 0.5 + offset.
  using ScaleFunction = void (*)(const int &n, const int &count, const int &offset, const double &scale,
                                 double *line1, double *line2);

  TCoregUtils() = default;

  // The selected kernels; cubic until the settings choose.
  static std::atomic<ShiftFunction> Shift;
  static std::atomic<ScaleFunction> Scale;

  // ---- Shear decomposition
  // The passes that apply t to target; source is not read. Throws when no
  // axis order factors the motion, even after a tiny perturbation.
  static T4ShearD GetTransformationShear(const TImageVolume &source, const TImageVolume &target,
                                         const TCoregTransformation &t);
  // The valid factorisation with the smallest shear over the six axis
  // orders (earlier orders win ties), or an invalid one.
  static T4ShearD GetBestShear(const TMatrixD &m, const TVectorD &v);
  static T4ShearD GetShear(const TMatrixD &m, const TVectorD &v, const int &p, const int &q, const int &r);
  // The closed form in the natural order, passes along 0, 1, 2, 0. A
  // factorisation that is not finite counts as failed.
  static T4ShearD GetShear(const TMatrixD &m, const TVectorD &v);
  static TMatrixD GetPermutedMatrix(const TMatrixD &m, const int &p, const int &q, const int &r);
  static TVectorD GetPermutedVector(const TVectorD &v, const int &p, const int &q, const int &r);
  static T4ShearD GetPermutedShear(const T4ShearD &s, const int &p, const int &q, const int &r);
  static void PerturbRotationMatrix(TMatrixD &m, const int &eX, const int &eY, const int &eZ);

  // ---- Kernels
  static void ShiftLinear(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                          double *line2);
  static void ShiftCubic(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                         double *line2);
  static void ShiftCubic(const int &n, const double &s, double *line);
  static void ShiftQuintic(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                           double *line2);
  static void ShiftHeptic(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                          double *line2);
  static void ShiftHeptic(const int &n, const double &s, double *line);
  // A circular shift of the m values; ringing below the line's minimum becomes 0.
  static void ShiftFourier(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                           double *line2);
  static void ShiftNrNgbr(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                          double *line2);

  static void ScaleLinear(const int &n, const int &count, const int &offset, const double &scale,
                          double *line1, double *line2);
  static void ScaleCubic(const int &n, const int &count, const int &offset, const double &scale,
                         double *line1, double *line2);
  static void ScaleQuintic(const int &n, const int &count, const int &offset, const double &scale,
                           double *line1, double *line2);
  static void ScaleHeptic(const int &n, const int &count, const int &offset, const double &scale,
                          double *line1, double *line2);

  // Lagrange weights of the nodes in order, at fraction f past the base node.
  static void GetCubicParams(const double &f, double &wm1, double &w0, double &w1, double &w2);
  static void GetQuinticParams(const double &f, double &wm2, double &wm1, double &w0, double &w1, double &w2,
                               double &w3);
  static void GetHepticParams(const double &f, double &wm3, double &wm2, double &wm1, double &w0, double &w1,
                              double &w2, double &w3, double &w4);
  static double GetEndTested(const double *values, const int &i, const int &n);
  static bool IsOutsideRange(const int &x, const int &nx, const int &y, const int &ny, const int &z,
                             const int &nz);
  static double GetCubicInterpol(const int &n, const double &x, double *values);
  // Separable cubic interpolation of a volume (x fastest) at (p(0,0), p(1,0), p(2,0)).
  static double GetTriCubicInterpol(const int &nx, const int &ny, const int &nz, const TMatrixD &p,
                                    double *values);
  static int GetSmallestInPowerOf2(const int &n);

  // ---- Resampling
  // Applies t to target in place (double data, padded grid); source only
  // passes through.
  static void Transform(const TImageVolume &source, TImageVolume &target, const TCoregTransformation &t);
  static void RigidBodyTransform(const TImageVolume &source, TImageVolume &target,
                                 const TCoregTransformation &t);
  static void UpdateShiftFunction();
  static void UpdateScaleFunction();
  static void Shear(TImageVolume &v, const T4ShearD &s);
  // One pass along x: line (y, z) moves by (y - cy) a + (z - cz) b + t.
  static void ShearX(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &a,
                     const double &b, const double &t);
  // Along y: a for x, b for z.
  static void ShearY(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &a,
                     const double &b, const double &t);
  // Along z: a for x, b for y.
  static void ShearZ(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &a,
                     const double &b, const double &t);
  // 180-degree turns about z, x and y.
  static void FlipXY(TImageVolume &v, const int &nx, const int &ny, const int &nz);
  static void FlipYZ(TImageVolume &v, const int &nx, const int &ny, const int &nz);
  static void FlipZX(TImageVolume &v, const int &nx, const int &ny, const int &nz);
  // Scaling along y and the shears of y by x and z of deform[0..2].
  static void DeformationTransform(TImageVolume &v, const TCoregTransformation &t);
  // Every column resampled at k - (k - centre) s, a stretch by about 1 + s
  // about its centre (Catmull-Rom); the two rows at each end become 0.
  static void ScaleY(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &s);
  // Checks the scaling factor along x; no volume is rescaled.
  static void ScaleX(const TImageVolume &source, TImageVolume &target);
  static void ScaleVolume(const TImageVolume &source, TImageVolume &target) { ScaleX(source, target); }
  static void ScaleY(const TImageVolume &source, TImageVolume &target);
  static void ScaleZ(const TImageVolume &source, TImageVolume &target);
  // Frees the kept factorisation and this thread's scratch lines, and forgets
  // the two volumes of MIFunc.
  static void CleanUp();

  // ---- Gauss-Newton steps
  // Factors the normal matrix of the derivative volumes weighted by w, then
  // multiplies each by w.
  static void InitStep(const TImageVolume &w, std::vector<TImageVolume *> &d);
  // One increment of rotations and translations from residual r.
  static void Step(const TImageVolume &r, std::vector<TImageVolume *> &d, TCoregTransformation &t);
  // out := (b - a) h.
  static void EstDerivative(TImageVolume &out, const TImageVolume &a, const TImageVolume &b, const double &h);
  static void GetGSWeightVolume(TImageVolume &w);
  // One local-correlation increment; t is the identity on entry and receives
  // only the optimised parameters.
  static void GaussNewtonStep(TCoregImageVolume &x, TCoregImageVolume &y, TCoregTransformation &t);
  static bool OptimizeParam(int i, int level);
  static bool IsCloseEnough(TCoregTransformation &t, TCoregImageVolume &x);
  // Registers y to x over the resolution levels: T accumulates, y is resampled.
  static void CoregIntraInterMod(TCoregImageVolume &x, TCoregImageVolume &y, TCoregTransformation &T);
  static void GaussNewtonOptimizer(TCoregImageVolume &x, TCoregImageVolume &y, TCoregTransformation &T);
  static double GetLocalCorrelationInnerProduct(double *a, double *b, int n);

  // ---- Histograms and normalised mutual information
  static void Histogram(TCoregImageVolume &a, TVectorD &h);
  static void JointHistogram(TCoregImageVolume &a, TCoregImageVolume &b, TVectorD &h);
  static void MutualInformationMetric(TCoregImageVolume &a, TCoregImageVolume &b, double &nmi);
  static void SetVolumes(TCoregImageVolume *reference, TCoregImageVolume *moving);
  // -nmi after moving a copy of the moving volume by translations p0..p2 and
  // rotations p3..p5.
  static double MIFunc(TVectorD &p);

  // ---- Sample points and resampled volumes
  // Points are 4 rows (x, y, z, 1) of voxel indexes, one column each.
  static std::unique_ptr<TMatrixD> Get2DEdges(TImageVolume *v, double fraction);
  static std::unique_ptr<TMatrixD> GetVoxelsAboveThreshold(TImageVolume *v, short threshold);
  static std::unique_ptr<TImageVolume> GetReSampledVolume(WinDomainInterface *domain, double dx, double dy,
                                                          double dz);
};
