/*
 * Formats and compares points and derives triangle normals. Triangles reach their corners through
 * pointers, so the points must outlive them, and a moved point shows in the next GetNormal().
 */
#include "utilities/geometry/TVector3D.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <utility>

template <class T> std::string TVector3D<T>::GetString(short precision) const {
  const int p = precision;
  return plat::Format("(%.*f, %.*f, %.*f)", p, static_cast<double>(x), p, static_cast<double>(y), p,
                      static_cast<double>(z));
}

// The body of GetString is visible only here, so another element type needs its own instantiation
// in this place to link.
template class TVector3D<double>;

TValuedVector3D::TValuedVector3D(const double &px, const double &py, const double &pz, const double &v,
                                 const int &i)
    : TVector3D<double>(px, py, pz), id(i), value(v) {}

TValuedVector3D::TValuedVector3D(const TVector3D<double> &p, const double &v, const int &i)
    : TVector3D<double>(p), id(i), value(v) {}

void TValuedVector3D::Get(double &px, double &py, double &pz, double &v, int &i) const {
  px = x;
  py = y;
  pz = z;
  v = value;
  i = id;
}

void TValuedVector3D::Set(const double &px, const double &py, const double &pz, const double &v,
                          const int &i) {
  x = px;
  y = py;
  z = pz;
  value = v;
  id = i;
}

// Not transitive: two steps of 0.6e-8 each compare equal, but their sum of 1.2e-8 does not. A NaN
// makes a point unequal even to itself.
bool TValuedVector3D::operator==(const TValuedVector3D &o) const {
  constexpr double eps = 1e-8;
  return std::fabs(x - o.x) < eps && std::fabs(y - o.y) < eps && std::fabs(z - o.z) < eps &&
         std::fabs(value - o.value) < eps && id == o.id;
}

TTriangle::TTriangle(const TVector3D<double> *p0, const TVector3D<double> *p1, const TVector3D<double> *p2)
    : vertices{p0, p1, p2} {}

// Exchanges pointers, not points. Swapping two different corners reverses the winding and so the
// sign of GetNormal(). Indices must be 0 to 2.
void TTriangle::Swap(const int &i, const int &j) { std::swap(vertices[i], vertices[j]); }

// For (0, 0, 0), (1, 0, 0), (0, 1, 0) the result is (0, 0, -1). Corners on one line give a zero
// vector, up to rounding.
TVector3D<double> TTriangle::GetNormal() const {
  const TVector3D<double> &p0 = *vertices[0];
  const TVector3D<double> &p1 = *vertices[1];
  const TVector3D<double> &p2 = *vertices[2];
  const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
  const double wx = p2.x - p0.x, wy = p2.y - p0.y, wz = p2.z - p0.z;
  return TVector3D<double>(wy * uz - wz * uy, wz * ux - wx * uz, wx * uy - wy * ux);
}

TValuedTriangle::TValuedTriangle(const TVector3D<double> *p0, const TVector3D<double> *p1,
                                 const TVector3D<double> *p2, const double &v, const int &i)
    : TTriangle(p0, p1, p2), value(v), id(i) {}

// Takes over the corner pointers of t, so both triangles share the same points.
TValuedTriangle::TValuedTriangle(const TTriangle &t, const double &v, const int &i)
    : TTriangle(t), value(v), id(i) {}
