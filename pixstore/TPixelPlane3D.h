/*
 * Declares a plane that owns its pixel buffer and reference points and extends the base plane with
 * in-plane directions, pixel sizes and a matrix. Pixel access goes through column and row, while
 * GetPixel leads from fractional pixel coordinates to space. The matrix is a stored result, not
 * computed on demand: Init builds it and UpdateAfterTransformations carries it along with the
 * vectors. Several accessors hand out modifiable references or the raw buffer, and changes made
 * through those bypass the upkeep of matrix and cached extremes.
 */
#pragma once
// A rectangular grid of signed 16-bit pixels lying on a plane in 3D space,
// with the pixel-to-space matrix, display attributes and the record of the
// transformations applied to it.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/TAttWin.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TPlane3D.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class nImage;
struct ImageGeometry;

// The normal N, the origin X0 and the normalized flag come from TPlane3D; this class adds what is
// needed to place a grid on that plane.
class TPixelPlane3D : public TPlane3D {
public:
  TPixelPlane3D();
  TPixelPlane3D(const double *n, const double *x0, const double *minor, const double *major, double tol,
                bool normalize, bool init);
  TPixelPlane3D(double nx, double ny, double nz, double x0x, double x0y, double x0z, double minx, double miny,
                double minz, double majx, double majy, double majz, double tol, bool normalize, bool init);
  TPixelPlane3D(double nx, double ny, double nz, double x0x, double x0y, double x0z, double minx, double miny,
                double minz, double majx, double majy, double majz, int nx_, int ny_, double dx, double dy,
                double dz, double tol, bool normalize, bool init);
  TPixelPlane3D(const TVectorD &n, const TVectorD &x0, const TVectorD &minor, const TVectorD &major,
                double tol, bool normalize, bool init);
  TPixelPlane3D(const TVectorD &n, const TVectorD &x0, const TVectorD &minor, const TVectorD &major, int nx_,
                int ny_, double dx, double dy, double dz, double tol, bool normalize, bool init);
  // The pixels of one grey image, at the origin of its own pixel frame.
  explicit TPixelPlane3D(const nImage *image);
  TPixelPlane3D(const TPixelPlane3D &other);
  TPixelPlane3D &operator=(const TPixelPlane3D &other);
  virtual ~TPixelPlane3D();

  // Pixel access; reads outside the plane give 0.
  bool IsWithinBounds(int col, int row) const { return col >= 0 && col < nx && row >= 0 && row < ny; }
  short GetPixelValue(int col, int row) const;
  short operator()(int col, int row) const { return GetPixelValue(col, row); }
  short &operator()(int col, int row);
  void SetPixelValue(int col, int row, short value);
  // Null after Deallocate. The pointer is invalid once the buffer is replaced, as by Allocate or
  // by SetPlaneDimensions with another pixel count.
  int16_t *GetData() { return data.get(); }
  const int16_t *GetData() const { return data.get(); }
  // The int product is sufficient because Allocate and SetPlaneDimensions refuse counts above 2^31
  // - 1.
  int GetNPixels() const { return nx * ny; }
  short GetMax(bool recompute);
  short GetMin(bool recompute);
  // matrix * (x, y, 0, 1): the 3D position of fractional pixel coordinates.
  TVectorD GetPixel(double x, double y) const;

  double GetPixelDimension(int axis) const;
  void GetPixelDimensions(double &dx, double &dy, double &dz) const;
  std::array<double, 3> GetPixelDimensions() const { return {pixelDims[0], pixelDims[1], pixelDims[2]}; }
  int GetPlaneDimension(int axis) const;
  void GetPlaneDimensions(int &nx_, int &ny_) const;
  std::array<int, 2> GetPlaneDimensions() const { return {nx, ny}; }
  // Makes the plane square: 256 gives 256 x 256.
  void SetPlaneDimension(int n) { SetPlaneDimensions(n, n); }
  void SetPlaneDimensions(int nx_, int ny_);

  // Writing through this reference leaves the normal, origin and parallels as they were, and the
  // next Init overwrites it.
  TMatrixD &GetMatrix() { return matrix; }
  const TMatrixD &GetMatrix() const { return matrix; }
  TMatrixD GetInverseMatrix() const;
  TVectorD &GetMajorParallel() { return majorParallel; }
  const TVectorD &GetMajorParallel() const { return majorParallel; }
  TVectorD &GetMinorParallel() { return minorParallel; }
  const TVectorD &GetMinorParallel() const { return minorParallel; }
  void SetMajorParallel(double x, double y, double z);
  void SetMinorParallel(double x, double y, double z);
  void SetMajorParallel(const TVectorD &v);
  void SetMinorParallel(const TVectorD &v);
  TGeomTransformation::EOrientation GetOrientation() const { return orientation; }
  void SetOrientation(TGeomTransformation::EOrientation o) { orientation = o; }
  void GetCheckerDimensions(int &w, int &h) const;

  // Reference pixels: dims[0] x dims[1] homogeneous points spanning the plane.
  void SetPixels(TVectorD *points, const int *dims, int refIndex);
  // These are the points given to SetPixels, not the grey values; those come from GetPixelValue or
  // GetData.
  const std::vector<std::unique_ptr<TVectorD>> &GetPixels() const { return referencePixels; }
  // Drops the reference points only; the pixel buffer stays.
  void DeletePixels() { referencePixels.clear(); }

  void AddTransformation(TGeomTransformation &t);
  void AddTransformations(TGeomTransformation &t1, TGeomTransformation &t2);
  void AddTransformations(TGeomTransformation &t1, TGeomTransformation &t2, TGeomTransformation &t3);
  void AddTransformations(TGeomTransformation &t1, TGeomTransformation &t2, TGeomTransformation &t3,
                          TGeomTransformation &t4);
  void SetTransformation(TGeomTransformation &t);
  void SetTransformations(TGeomTransformation &t1, TGeomTransformation &t2);
  void SetTransformations(TGeomTransformation &t1, TGeomTransformation &t2, TGeomTransformation &t3);
  void SetTransformations(TGeomTransformation &t1, TGeomTransformation &t2, TGeomTransformation &t3,
                          TGeomTransformation &t4);
  TGeomTransformation GetTransformation(int i) const;
  int GetTransformationCount() const { return static_cast<int>(transformations.size()); }
  TPixelPlane3D &operator*=(const TMatrixD &m);

  // Planes as images.
  void FillNImageBuffer(nImage *image) const;
  void FillNImageHeader(nImage *image, const TMatrixD *m);
  void FillImageGeometry(ImageGeometry *geometry, const TMatrixD *m);

  void Trim() override;
  void Normalize() override;
  virtual void Allocate();
  virtual void Deallocate();
  virtual void Init();
  // Applies m without recording it; the Add methods append to the record and then call this.
  virtual void UpdateAfterTransformations(const TMatrixD &m);

  // Display window, opacity and checkerboard of the plane.
  TAttWin attWin;

protected:
  // Holds nx * ny values, row by row, so any change of nx or ny has to keep the buffer in step.
  std::unique_ptr<int16_t[]> data;
  // After Init, columns 0 to 2 hold the minor, major and normal directions scaled by the pixel
  // sizes, and column 3 holds the origin.
  TMatrixD matrix;
  TVectorD majorParallel;
  // Meaningful only while maxValid is true, and then as of the last scan; cachedMin and minValid
  // pair up likewise.
  short cachedMax = 0;
  bool maxValid = false;
  short cachedMin = 0;
  bool minValid = false;
  TVectorD minorParallel;
  TGeomTransformation::EOrientation orientation = TGeomTransformation::eAxial;
  double pixelDims[3] = {1.0, 1.0, 1.0};
  // Starting at 1 x 1 gives constructors without a size a buffer of one pixel.
  int nx = 1;
  int ny = 1;
  // Single ownership rules out a member-wise copy, so copying goes through CopyReferencePixels.
  std::vector<std::unique_ptr<TVectorD>> referencePixels;
  // Kept in the order of application, the first one applied at index 0.
  std::vector<TGeomTransformation> transformations;

private:
  // Reads four elements from each array, so callers with three coordinates append a 0.
  void SetParallels(const double *minor, const double *major, double tol);
  void CopyReferencePixels(const TPixelPlane3D &other);
  TVectorD SpacingVector(const TMatrixD *m) const;
};

TPixelPlane3D operator*(const TMatrixD &m, const TPixelPlane3D &p);
