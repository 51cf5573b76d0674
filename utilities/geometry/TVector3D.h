#pragma once
// Small geometric value types: a point or direction in 3D, the same with a
// value and an identifier, and triangles joining three such points by pointer
// (the triangle owns nothing).

#include <string>

template <class T> class TVector3D {
public:
  TVector3D() = default;
  TVector3D(const T &vx, const T &vy, const T &vz) : x(vx), y(vy), z(vz) {}
  TVector3D(const TVector3D &) = default;
  TVector3D &operator=(const TVector3D &) = default;

  // "(x, y, z)", each in fixed notation with `precision` decimals.
  virtual std::string GetString(short precision) const;

  T x = T();
  T y = T();
  T z = T();
};

extern template class TVector3D<double>;

class TValuedVector3D : public TVector3D<double> {
public:
  TValuedVector3D(const double &x, const double &y, const double &z, const double &value, const int &id);
  TValuedVector3D(const TVector3D<double> &p, const double &value, const int &id);
  TValuedVector3D(const TValuedVector3D &) = default;
  TValuedVector3D &operator=(const TValuedVector3D &) = default;
  virtual ~TValuedVector3D() = default;

  void Get(double &x, double &y, double &z, double &value, int &id) const;
  void Set(const double &x, const double &y, const double &z, const double &value, const int &id);
  int GetId() const { return id; }
  double GetValue() const { return value; }
  void SetValue(const double &v) { value = v; }

  // Coordinates and value each within 1e-8 (strictly), and the same id.
  bool operator==(const TValuedVector3D &other) const;

protected:
  int id;
  double value;
};

class TTriangle {
public:
  TTriangle(const TVector3D<double> *p0, const TVector3D<double> *p1, const TVector3D<double> *p2);
  TTriangle(const TTriangle &) = default;
  TTriangle &operator=(const TTriangle &) = default;
  virtual ~TTriangle() = default;

  const TVector3D<double> *GetVertex(int index) const { return vertices[index]; }
  void Swap(const int &i, const int &j);
  // (p2 - p0) x (p1 - p0), not normalised: twice the area long, pointing away
  // from a viewer who sees the vertices run counter-clockwise.
  TVector3D<double> GetNormal() const;

protected:
  const TVector3D<double> *vertices[3];
};

class TValuedTriangle : public TTriangle {
public:
  TValuedTriangle(const TVector3D<double> *p0, const TVector3D<double> *p1, const TVector3D<double> *p2,
                  const double &value, const int &id);
  TValuedTriangle(const TTriangle &t, const double &value, const int &id);
  TValuedTriangle(const TValuedTriangle &) = default;
  TValuedTriangle &operator=(const TValuedTriangle &) = default;
  ~TValuedTriangle() override = default;

  double GetValue() const { return value; }
  int GetId() const { return id; }

protected:
  double value;
  int id;
};
