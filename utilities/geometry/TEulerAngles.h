#pragma once
// Three rotation angles with their unit, the factor order of the rotation
// matrix they describe, and an optional folding of the angles into one turn
// around a centre after arithmetic.

#include <cstdint>

class TEulerAngles {
public:
  enum ERep : int32_t { eDegrees = 0, eRadians = 1 };
  // Factors of the rotation matrix from left to right; the rightmost acts first.
  enum EOrder : int32_t { eYXZ = 0, eZXY = 1, eXZY = 2 };

  static constexpr double kPi = 3.141592653589793;
  static constexpr double kTwoPi = 6.283185307179586;
  static constexpr double kRadToDeg = 57.29577951308232;
  static constexpr double kDegToRad = 0.017453292519943295;

  // Zero angles in radians, order eZXY, folding on around 0: how every
  // transformation starts.
  TEulerAngles() = default;
  explicit TEulerAngles(const double *angles, ERep representation = eRadians, EOrder order = eZXY,
                        bool limitRange = true, double center = 0.0);
  TEulerAngles(double x, double y, double z, ERep representation = eRadians, EOrder order = eZXY,
               bool limitRange = true, double center = 0.0);
  TEulerAngles(const TEulerAngles &) = default;
  TEulerAngles(TEulerAngles &&) = default;
  TEulerAngles &operator=(const TEulerAngles &) = default;
  TEulerAngles &operator=(TEulerAngles &&) = default;

  void SetAngles(const double *angles);
  void SetAngles(double x, double y, double z);
  void SetAngle(int index, double value) { angles[index] = value; }
  double GetAngle(int index) const { return angles[index]; }
  void GetAngles(double &x, double &y, double &z) const;
  double *GetAngles() { return angles; }
  const double *GetAngles() const { return angles; }
  double &operator[](int index) { return angles[index]; }
  const double &operator[](int index) const { return angles[index]; }

  double GetCenter() const { return center; }
  void SetCenter(double value) { center = value; }
  bool GetLimitRange() const { return limitRange; }
  void SetLimitRange(bool value) { limitRange = value; }
  EOrder GetOrder() const { return order; }
  void SetOrder(EOrder value) { order = value; }
  ERep GetRepresentation() const { return representation; }
  void SetRepresentation(ERep value) { representation = value; }

  void Zero();

  // The conversions scale the angles and the centre but leave the
  // representation as it is: callers convert a copy to compute with.
  void ToDegrees();
  void ToRadians();

  void ToRange();
  void ToRange(double &angle) const;
  void ToRangeDeg(double &angle) const;
  void ToRangeRad(double &angle) const;

  void AddAngle(int index, double delta);

  TEulerAngles &operator+=(const TEulerAngles &other);
  TEulerAngles &operator-=(const TEulerAngles &other);
  // Exact comparison of the angles after converting the other's into this unit.
  bool operator==(const TEulerAngles &other) const;

  // Folds x by whole turns into (low, high]: subtract while above high, then add
  // while at or below low. Infinite and NaN values stay as they are; values
  // very many turns away are first reduced with a remainder so the loop ends.
  static double FoldIntoWindow(double x, double low, double high, double turn);

private:
  double angles[3] = {0.0, 0.0, 0.0};
  double center = 0.0;
  bool limitRange = true;
  EOrder order = eZXY;
  ERep representation = eRadians;

  // The other's angles expressed in this object's unit.
  void ConvertedAngles(const TEulerAngles &other, double out[3]) const;
};

TEulerAngles operator+(const TEulerAngles &a, const TEulerAngles &b);
TEulerAngles operator-(const TEulerAngles &a, const TEulerAngles &b);
