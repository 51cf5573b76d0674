/*
 * Keeps a pixel grid together with its place in space: a normal, an origin, two in-plane
 * directions and the matrix from pixel coordinates to 3D positions. Constructors store the vectors
 * and allocate a zeroed buffer, and Init composes the matrix from vectors and pixel sizes.
 * Transformations then multiply matrix, vectors and reference points by the same factor. The
 * setters for the in-plane directions leave the matrix alone, so Init has to follow before
 * positions are read. The cached extremes are likewise not refreshed by pixel writes, only on
 * request.
 */
#include "pixstore/TPixelPlane3D.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A fourth component of 0 makes a direction and 1 makes a point, so the translation column of a
// 4x4 matrix moves the origin but not the axes.
const double kUp[4] = {0.0, 0.0, 1.0, 0.0};
const double kOrigin[4] = {0.0, 0.0, 0.0, 1.0};
const double kMinor[4] = {1.0, 0.0, 0.0, 0.0};
const double kMajor[4] = {0.0, 1.0, 0.0, 0.0};
const double kExact = 2.220446049250313e-16; // 2^-52

TMatrixD Unit4(double tol) {
  TMatrixD m(4, 4, tol);
  m.UnitMatrix();
  return m;
}

// Elements only: the destination keeps its own tolerance.
void CopyElements(TMatrixD &dst, const TMatrixD &src) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      dst(i, j) = src(i, j);
}

} // namespace

// The unit matrix is what Init would compose from these axes, the zero origin and pixel sizes of
// 1, so Init is not needed here.
TPixelPlane3D::TPixelPlane3D()
    : TPlane3D(kUp, kOrigin, 0.001, false, false), matrix(4, 4, 0.001, true), majorParallel(4, kMajor, 0.001),
      minorParallel(4, kMinor, 0.001) {
  matrix.UnitMatrix();
  Allocate();
}

// The base gets false for both its flags, and SetNormalize follows in the body once the parallels
// are stored. With init false the matrix is not composed until Init is called.
TPixelPlane3D::TPixelPlane3D(const double *n, const double *x0, const double *minor, const double *major,
                             double tol, bool normalize, bool init)
    : TPlane3D(n, x0, tol, false, false), matrix(4, 4, tol, true), majorParallel(4, major, tol),
      minorParallel(4, minor, tol) {
  SetNormalize(normalize);
  Allocate();
  if (init)
    Init();
}

TPixelPlane3D::TPixelPlane3D(double nx_, double ny_, double nz_, double x0x, double x0y, double x0z,
                             double minx, double miny, double minz, double majx, double majy, double majz,
                             double tol, bool normalize, bool init)
    : TPlane3D(nx_, ny_, nz_, x0x, x0y, x0z, tol, false, false), matrix(4, 4, tol, true), majorParallel(4),
      minorParallel(4) {
  const double minor[4] = {minx, miny, minz, 0.0}, major[4] = {majx, majy, majz, 0.0};
  SetParallels(minor, major, tol);
  SetNormalize(normalize);
  // During construction a virtual call reaches this class's version, so an override of Allocate or
  // Init in a derived class does not run here.
  Allocate();
  if (init)
    Init();
}

TPixelPlane3D::TPixelPlane3D(double nx_, double ny_, double nz_, double x0x, double x0y, double x0z,
                             double minx, double miny, double minz, double majx, double majy, double majz,
                             int cols, int rows, double dx, double dy, double dz, double tol, bool normalize,
                             bool init)
    : TPlane3D(nx_, ny_, nz_, x0x, x0y, x0z, tol, false, false), matrix(4, 4, tol, true), majorParallel(4),
      minorParallel(4), pixelDims{dx, dy, dz}, nx(cols), ny(rows) {
  const double minor[4] = {minx, miny, minz, 0.0}, major[4] = {majx, majy, majz, 0.0};
  SetParallels(minor, major, tol);
  Allocate();
  SetNormalize(normalize);
  if (init)
    Init();
}

TPixelPlane3D::TPixelPlane3D(const TVectorD &n, const TVectorD &x0, const TVectorD &minor,
                             const TVectorD &major, double tol, bool normalize, bool init)
    : TPlane3D(n, x0, tol, false, false), matrix(4, 4, tol, true), majorParallel(major),
      minorParallel(minor) {
  // The copied vectors bring their own tolerances; both are replaced so that they share the
  // plane's.
  majorParallel.SetTol(tol);
  minorParallel.SetTol(tol);
  Allocate();
  SetNormalize(normalize);
  if (init)
    Init();
}

TPixelPlane3D::TPixelPlane3D(const TVectorD &n, const TVectorD &x0, const TVectorD &minor,
                             const TVectorD &major, int cols, int rows, double dx, double dy, double dz,
                             double tol, bool normalize, bool init)
    : TPlane3D(n, x0, tol, false, false), matrix(4, 4, tol, true), majorParallel(major),
      minorParallel(minor), pixelDims{dx, dy, dz}, nx(cols), ny(rows) {
  majorParallel.SetTol(tol);
  minorParallel.SetTol(tol);
  Allocate();
  SetNormalize(normalize);
  if (init)
    Init();
}

TPixelPlane3D::TPixelPlane3D(const TPixelPlane3D &o)
    : TPlane3D(o), attWin(o.attWin), matrix(o.matrix), majorParallel(o.majorParallel), cachedMax(o.cachedMax),
      maxValid(o.maxValid), cachedMin(o.cachedMin), minValid(o.minValid),
      minorParallel(o.minorParallel), pixelDims{o.pixelDims[0], o.pixelDims[1], o.pixelDims[2]}, nx(o.nx),
      ny(o.ny), transformations(o.transformations) {
  CopyReferencePixels(o);
  // A copy carries the geometry only: its pixels start at zero.
  Allocate();
}

// Unlike the copy constructor, assignment takes the pixel values along.
TPixelPlane3D &TPixelPlane3D::operator=(const TPixelPlane3D &o) {
  if (this == &o)
    return *this;
  TPlane3D::operator=(o);
  attWin = o.attWin;
  CopyElements(matrix, o.matrix);
  majorParallel = o.majorParallel;
  minorParallel = o.minorParallel;
  // Must be worked out before nx and ny are overwritten. With an equal count the existing buffer
  // is reused, even if the shape differs, such as 4 x 6 and 6 x 4.
  const bool sameCount = GetNPixels() == o.GetNPixels() && data;
  nx = o.nx;
  ny = o.ny;
  if (!sameCount) {
    Deallocate();
    Allocate();
  }
  if (o.data && GetNPixels() > 0)
    std::memcpy(data.get(), o.data.get(), static_cast<size_t>(GetNPixels()) * sizeof(int16_t));
  std::copy(o.pixelDims, o.pixelDims + 3, pixelDims);
  cachedMax = o.cachedMax;
  maxValid = o.maxValid;
  cachedMin = o.cachedMin;
  minValid = o.minValid;
  orientation = o.orientation;
  CopyReferencePixels(o);
  transformations = o.transformations;
  return *this;
}

TPixelPlane3D::~TPixelPlane3D() {
  DeletePixels();
  Deallocate();
}

void TPixelPlane3D::SetParallels(const double *minor, const double *major, double tol) {
  minorParallel.SetElements(minor);
  majorParallel.SetElements(major);
  minorParallel.SetTol(tol);
  majorParallel.SetTol(tol);
}

// The points are held by unique_ptr, so each one is cloned and the two planes share none.
void TPixelPlane3D::CopyReferencePixels(const TPixelPlane3D &o) {
  referencePixels.clear();
  for (const auto &p : o.referencePixels)
    referencePixels.push_back(std::make_unique<TVectorD>(*p));
}

// ---- Pixels

short TPixelPlane3D::GetPixelValue(int col, int row) const {
  if (!IsWithinBounds(col, row) || !data)
    return 0;
  // Pixels lie row by row: with nx = 4, column 2 of row 1 is element 6.
  return data[col + row * nx];
}

// On a non-const plane this overload is chosen even for a plain read, so an index outside the
// plane throws there, while the const overload returns 0.
short &TPixelPlane3D::operator()(int col, int row) {
  if (!IsWithinBounds(col, row) || !data)
    throw plat::Exception("TPixelPlane3D::operator(): Index out of bounds.");
  return data[col + row * nx];
}

void TPixelPlane3D::SetPixelValue(int col, int row, short value) {
  if (!IsWithinBounds(col, row) || !data)
    throw plat::Exception("TPixelPlane3D out of bounds.");
  data[col + row * nx] = value;
}

// Pixel writes do not clear maxValid, so pass true after changing pixels or the earlier maximum is
// returned. An empty or released buffer gives 0. GetMin follows the same rules with its own flag.
short TPixelPlane3D::GetMax(bool recompute) {
  if (maxValid && !recompute)
    return cachedMax;
  const int n = GetNPixels();
  short m = n > 0 && data ? data[0] : 0;
  for (int i = 1; data && i < n; ++i)
    m = std::max<short>(m, data[i]);
  cachedMax = m;
  maxValid = true;
  return m;
}

short TPixelPlane3D::GetMin(bool recompute) {
  if (minValid && !recompute)
    return cachedMin;
  const int n = GetNPixels();
  short m = n > 0 && data ? data[0] : 0;
  for (int i = 1; data && i < n; ++i)
    m = std::min<short>(m, data[i]);
  cachedMin = m;
  minValid = true;
  return m;
}

// The third matrix column drops out because z is 0, and the fourth is added whole because w is 1.
// With axis-aligned directions, pixel size 0.5 and origin (10, 20, 0), pixel (4, 2) lies at (12,
// 21, 0).
TVectorD TPixelPlane3D::GetPixel(double x, double y) const {
  TVectorD v(4);
  for (int r = 0; r < 4; ++r)
    v[r] = matrix(r, 0) * x + matrix(r, 1) * y + matrix(r, 3);
  return v;
}

void TPixelPlane3D::Allocate() {
  try {
    const long long count = static_cast<long long>(nx) * ny;
    // The product is formed in 64 bits and limited to 2^31 - 1, which keeps the int product in
    // GetNPixels from overflowing. Throwing bad_alloc sends a refused size down the same path as a
    // real shortage of memory.
    if (count < 0 || count > (1LL << 31) - 1)
      throw std::bad_alloc();
    // The trailing parentheses zero the elements; without them the new pixels would hold
    // indeterminate values.
    data.reset(new int16_t[static_cast<size_t>(count)]());
  } catch (const std::bad_alloc &) {
    Deallocate();
    throw plat::Exception("Out of program memory. Pixel data can not be added.");
  }
}

// The dimensions stay as they are. Until the next allocation, reads through GetPixelValue give 0
// and writes through SetPixelValue throw.
void TPixelPlane3D::Deallocate() { data.reset(); }

// Values are kept by their place in the buffer, not by column and row. Widening from 2 to 3
// columns moves the pixel at (0, 1), element 2, to (2, 0). With an equal total count the buffer is
// not touched at all.
void TPixelPlane3D::SetPlaneDimensions(int cols, int rows) {
  const long long oldCount = static_cast<long long>(nx) * ny;
  const long long newCount = static_cast<long long>(cols) * rows;
  if (newCount != oldCount) {
    std::unique_ptr<int16_t[]> buffer;
    try {
      if (newCount < 0 || newCount > (1LL << 31) - 1)
        throw std::bad_alloc();
      // Zero-filled, so the part beyond the kept values holds no stale memory.
      buffer.reset(new int16_t[static_cast<size_t>(newCount)]());
    } catch (const std::bad_alloc &) {
      // Thrown before any member has changed, so the plane keeps its old size and pixels.
      throw plat::Exception("Out of program memory. The plane may not be resized.");
    }
    if (data)
      std::memcpy(buffer.get(), data.get(),
                  static_cast<size_t>(std::min(oldCount, newCount)) * sizeof(int16_t));
    Deallocate();
    data = std::move(buffer);
  }
  nx = cols;
  ny = rows;
}

// ---- Geometry

double TPixelPlane3D::GetPixelDimension(int axis) const {
  if (axis < 0 || axis > 2)
    throw plat::Exception("Non-existent pixel dimension.");
  return pixelDims[axis];
}

void TPixelPlane3D::GetPixelDimensions(double &dx, double &dy, double &dz) const {
  dx = pixelDims[0];
  dy = pixelDims[1];
  dz = pixelDims[2];
}

int TPixelPlane3D::GetPlaneDimension(int axis) const {
  if (axis == 0)
    return nx;
  if (axis == 1)
    return ny;
  throw plat::Exception("Non-existent plane dimension.");
}

void TPixelPlane3D::GetPlaneDimensions(int &cols, int &rows) const {
  cols = nx;
  rows = ny;
}

TMatrixD TPixelPlane3D::GetInverseMatrix() const {
  // Works on a copy, so the plane's own matrix is untouched. A pixel size of 0 makes the composed
  // matrix singular, and then it has no inverse.
  TMatrixD inv(matrix);
  inv.InvertFast();
  return inv;
}

// Sets the three spatial components and leaves the fourth as it was. The matrix still holds the
// old direction until Init runs.
void TPixelPlane3D::SetMajorParallel(double x, double y, double z) {
  majorParallel[0] = x;
  majorParallel[1] = y;
  majorParallel[2] = z;
  if (normalized)
    majorParallel.Normalize();
}

void TPixelPlane3D::SetMinorParallel(double x, double y, double z) {
  minorParallel[0] = x;
  minorParallel[1] = y;
  minorParallel[2] = z;
  if (normalized)
    minorParallel.Normalize();
}

void TPixelPlane3D::SetMajorParallel(const TVectorD &v) {
  majorParallel = v;
  if (normalized)
    majorParallel.Normalize();
}

void TPixelPlane3D::SetMinorParallel(const TVectorD &v) {
  minorParallel = v;
  if (normalized)
    minorParallel.Normalize();
}

void TPixelPlane3D::GetCheckerDimensions(int &w, int &h) const {
  // A count below 1 would divide by zero: one square then covers the plane.
  const int n = attWin.checkerCount >= 1 ? attWin.checkerCount : 1;
  // Integer division drops the remainder: 512 columns and a count of 10 give squares 51 wide with
  // 2 columns left over. A count above nx gives a width of 0.
  w = nx / n;
  h = ny / n;
}

void TPixelPlane3D::Init() {
  TPlane3D::Update();
  TMatrixD s = Unit4(kExact), r = Unit4(kExact), t = Unit4(kExact);
  for (int i = 0; i < 3; ++i) {
    s(i, i) = pixelDims[i];
    r(i, 0) = minorParallel[i];
    r(i, 1) = majorParallel[i];
    r(i, 2) = N[i];
    t(i, 3) = X0[i];
  }
  // The rightmost factor acts first: scale by pixel size, turn onto the plane's axes, then shift
  // to the origin. The columns become minor * dx, major * dy, N * dz and X0. Only elements are
  // copied, so the fine tolerance of the factors does not replace the matrix's own.
  CopyElements(matrix, t * r * s);
}

// The matrix is left out on purpose of scale: its columns carry the pixel sizes, which unit length
// would erase.
void TPixelPlane3D::Normalize() {
  TPlane3D::Normalize();
  majorParallel.Normalize();
  minorParallel.Normalize();
}

void TPixelPlane3D::Trim() {
  TPlane3D::Trim();
  minorParallel.Trim();
  majorParallel.Trim();
  matrix.Trim();
}

// ---- Reference pixels

void TPixelPlane3D::SetPixels(TVectorD *points, const int *dims, int refIndex) {
  // At least three points are needed, because a normal comes from two differences to the first
  // point.
  const int count = dims[0] * dims[1];
  if (count < 3)
    throw plat::Exception(plat::Format("TPixelPlane3D::SetPixels(): To few reference pixels: %d", count));
  if (refIndex < 0 || refIndex >= count)
    throw plat::Exception(plat::Format(
        "TPixelPlane3D::SetPixels(): Reference pixel index is out of bounds: %d / %d", refIndex, count - 1));
  // The normal from the first point and the first two others that do not lie
  // on one line with it; everything is checked before the plane changes.
  const TVectorD &p0 = points[0];
  // A cross product grows with the product of two lengths, so its components are compared with the
  // squared tolerance: 0.001 gives a limit of 0.000001.
  const double tol2 = N.GetTol() * N.GetTol();
  double normal[3] = {0, 0, 0};
  bool found = false;
  for (int i = 1; i < count && !found; ++i) {
    const double a[3] = {points[i][0] - p0[0], points[i][1] - p0[1], points[i][2] - p0[2]};
    for (int j = i + 1; j < count && !found; ++j) {
      const double b[3] = {points[j][0] - p0[0], points[j][1] - p0[1], points[j][2] - p0[2]};
      // Cross product of the two differences. For (0,0,0), (1,0,0) and (0,2,0) it is (0,0,2). A
      // point equal to the first gives zero for every partner, and the outer loop moves on.
      normal[0] = a[1] * b[2] - a[2] * b[1];
      normal[1] = a[2] * b[0] - a[0] * b[2];
      normal[2] = a[0] * b[1] - a[1] * b[0];
      found = std::fabs(normal[0]) > tol2 || std::fabs(normal[1]) > tol2 || std::fabs(normal[2]) > tol2;
    }
  }
  if (!found)
    throw plat::Exception(
        "TPixelPlane3D::SetPixels(): All pixels are on a line. No normal vector could be created.");
  for (int i = 0; i < 4; ++i) {
    N[i] = i < 3 ? normal[i] : 0.0;
    X0[i] = 0.0;
  }
  DeletePixels();
  if (normalized)
    Normalize();
  // The buffer follows the new dimensions, so no pixel read runs past it.
  SetPlaneDimensions(dims[0], dims[1]);
  for (int i = 0; i < count; ++i)
    referencePixels.push_back(std::make_unique<TVectorD>(points[i]));
  // Set last, so the chosen reference point becomes the origin exactly as given, unaffected by the
  // normalisation above.
  X0 = points[refIndex];
}

// ---- Transformations

void TPixelPlane3D::UpdateAfterTransformations(const TMatrixD &m) {
  // The new factor goes on the left because it acts in space, after the existing step from pixel
  // to space. Multiplying on the right would apply it to pixel coordinates instead.
  CopyElements(matrix, m * matrix);
  N.FastPreMult(m);
  X0.FastPreMult(m);
  minorParallel.FastPreMult(m);
  majorParallel.FastPreMult(m);
  // Directions stay unit vectors: pixel sizes live in the pixel dimensions.
  Normalize();
  Update();
  for (auto &p : referencePixels)
    p->FastPreMult(m);
}

// Records the transformation and applies it at once; the record alone does not move the plane.
void TPixelPlane3D::AddTransformation(TGeomTransformation &t) {
  transformations.emplace_back(t);
  UpdateAfterTransformations(t.GetMatrix());
}

void TPixelPlane3D::AddTransformations(TGeomTransformation &t1, TGeomTransformation &t2) {
  transformations.emplace_back(t1);
  transformations.emplace_back(t2);
  // t1 acts first, so it stands rightmost. If t1 shifts x by 1 and t2 doubles it, x = 0 becomes 2;
  // in the other order it would become 1. The longer overloads follow the same rule.
  UpdateAfterTransformations(t2.GetMatrix() * t1.GetMatrix());
}

void TPixelPlane3D::AddTransformations(TGeomTransformation &t1, TGeomTransformation &t2,
                                       TGeomTransformation &t3) {
  transformations.emplace_back(t1);
  transformations.emplace_back(t2);
  transformations.emplace_back(t3);
  UpdateAfterTransformations(t3.GetMatrix() * t2.GetMatrix() * t1.GetMatrix());
}

void TPixelPlane3D::AddTransformations(TGeomTransformation &t1, TGeomTransformation &t2,
                                       TGeomTransformation &t3, TGeomTransformation &t4) {
  transformations.emplace_back(t1);
  transformations.emplace_back(t2);
  transformations.emplace_back(t3);
  transformations.emplace_back(t4);
  UpdateAfterTransformations(t4.GetMatrix() * t3.GetMatrix() * t2.GetMatrix() * t1.GetMatrix());
}

// Only the record starts anew. The matrix and vectors keep the effect of earlier transformations,
// and t is applied on top of them.
void TPixelPlane3D::SetTransformation(TGeomTransformation &t) {
  transformations.clear();
  AddTransformation(t);
}

void TPixelPlane3D::SetTransformations(TGeomTransformation &t1, TGeomTransformation &t2) {
  transformations.clear();
  AddTransformations(t1, t2);
}

void TPixelPlane3D::SetTransformations(TGeomTransformation &t1, TGeomTransformation &t2,
                                       TGeomTransformation &t3) {
  transformations.clear();
  AddTransformations(t1, t2, t3);
}

void TPixelPlane3D::SetTransformations(TGeomTransformation &t1, TGeomTransformation &t2,
                                       TGeomTransformation &t3, TGeomTransformation &t4) {
  transformations.clear();
  AddTransformations(t1, t2, t3, t4);
}

TGeomTransformation TPixelPlane3D::GetTransformation(int i) const {
  // An index outside the record gives the unit transformation instead of an error, so a caller can
  // multiply by the result without testing the index.
  if (i < 0 || i >= GetTransformationCount()) {
    TGeomTransformation unit(nullptr, nullptr, nullptr, nullptr, false, 0.001);
    unit.UnitTransformation();
    return unit;
  }
  return TGeomTransformation(transformations[i], 0.001);
}

// Moves the plane without adding to the record, so GetTransformationCount stays the same.
TPixelPlane3D &TPixelPlane3D::operator*=(const TMatrixD &m) {
  UpdateAfterTransformations(m);
  return *this;
}

// The result comes from the copy constructor, so it has the moved geometry but zeroed pixels; p
// itself is unchanged.
TPixelPlane3D operator*(const TMatrixD &m, const TPixelPlane3D &p) {
  TPixelPlane3D copy(p);
  copy.UpdateAfterTransformations(m);
  return copy;
}
