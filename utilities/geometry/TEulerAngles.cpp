/*
 * Keeps three angles in the unit the object is tagged with and folds them by whole turns into a
 * one-turn window around the centre. Sums and differences first bring the other operand's angles
 * into the left one's unit, then work angle by angle, then fold if limitRange is set; constructors
 * and setters store values unfolded. Folding goes through FoldIntoWindow, which needs the angle
 * and the centre in the same unit.
 */
#include "utilities/geometry/TEulerAngles.h"

#include <cmath>

namespace {
// More turns than this from the window and the stepwise folding would take
// too long; the value is reduced by a remainder first.
constexpr double kMaxStepTurns = 1048576.0; // 2^20
} // namespace

TEulerAngles::TEulerAngles(const double *a, ERep rep, EOrder ord, bool limit, double c)
    : center(c), limitRange(limit), order(ord), representation(rep) {
  SetAngles(a);
}

TEulerAngles::TEulerAngles(double x, double y, double z, ERep rep, EOrder ord, bool limit, double c)
    : angles{x, y, z}, center(c), limitRange(limit), order(ord), representation(rep) {}

void TEulerAngles::SetAngles(const double *a) {
  // Null leaves the angles as they were, which in the constructor means the zeros of the member
  // initialisers.
  if (!a)
    return;
  angles[0] = a[0];
  angles[1] = a[1];
  angles[2] = a[2];
}

void TEulerAngles::SetAngles(double x, double y, double z) {
  angles[0] = x;
  angles[1] = y;
  angles[2] = z;
}

void TEulerAngles::GetAngles(double &x, double &y, double &z) const {
  x = angles[0];
  y = angles[1];
  z = angles[2];
}

void TEulerAngles::Zero() { angles[0] = angles[1] = angles[2] = 0.0; }

void TEulerAngles::ToDegrees() {
  // The tag is still eRadians after the scaling, so a second call on the same object scales again.
  if (representation != eRadians)
    return;
  for (double &a : angles)
    a *= kRadToDeg;
  center *= kRadToDeg;
}

void TEulerAngles::ToRadians() {
  if (representation != eDegrees)
    return;
  for (double &a : angles)
    a *= kDegToRad;
  center *= kDegToRad;
}

double TEulerAngles::FoldIntoWindow(double x, double low, double high, double turn) {
  if (!std::isfinite(x) || !(turn > 0.0) || !std::isfinite(turn))
    return x;
  // Windows that no number of turns can reach.
  if (high == -HUGE_VAL || low == HUGE_VAL)
    return x;
  const double far = kMaxStepTurns * turn;
  const bool farAbove = std::isfinite(high) && x - high > far;
  const bool farBelow = std::isfinite(low) && low - x > far;
  if (farAbove || farBelow) {
    // fmod is exact, so the value keeps its position within the turn.
    x = std::fmod(x, turn);
    // The remainder lies within one turn of zero, but the window itself may be far from zero;
    // whole turns then bring x close to the bound it had passed.
    const double bound = farAbove ? high : low;
    if (std::fabs(x - bound) > far)
      x += std::round((bound - x) / turn) * turn;
  }
  // With the window (-180, 180], 190 becomes -170 here, while 180 stays.
  while (x > high) {
    const double next = x - turn;
    if (next == x) // a turn too small to move the value: no end otherwise
      return x;
    x = next;
  }
  // The lower bound is excluded: -180 in that window becomes 180.
  while (x <= low) {
    const double next = x + turn;
    if (next == x)
      return x;
    x = next;
  }
  return x;
}

void TEulerAngles::ToRange(double &angle) const {
  if (representation == eDegrees)
    ToRangeDeg(angle);
  else if (representation == eRadians)
    ToRangeRad(angle);
}

void TEulerAngles::ToRangeDeg(double &angle) const {
  angle = FoldIntoWindow(angle, center - 180.0, center + 180.0, 360.0);
}

void TEulerAngles::ToRangeRad(double &angle) const {
  angle = FoldIntoWindow(angle, center - kPi, center + kPi, kTwoPi);
}

void TEulerAngles::ToRange() {
  for (double &a : angles)
    ToRange(a);
}

void TEulerAngles::AddAngle(int index, double delta) {
  angles[index] += delta;
  // Only the changed angle is folded; the other two keep their values even if they lie outside the
  // window.
  if (limitRange)
    ToRange(angles[index]);
}

void TEulerAngles::ConvertedAngles(const TEulerAngles &other, double out[3]) const {
  double factor = 1.0;
  bool scale = false;
  if (representation == eRadians && other.representation == eDegrees) {
    factor = kDegToRad;
    scale = true;
  } else if (representation == eDegrees && other.representation == eRadians) {
    factor = kRadToDeg;
    scale = true;
  }
  // Equal units are copied without a multiplication, so they gain no rounding error.
  for (int i = 0; i < 3; ++i)
    out[i] = scale ? other.angles[i] * factor : other.angles[i];
}

TEulerAngles &TEulerAngles::operator+=(const TEulerAngles &other) {
  double o[3];
  ConvertedAngles(other, o);
  for (int i = 0; i < 3; ++i)
    angles[i] += o[i];
  if (limitRange)
    ToRange();
  return *this;
}

TEulerAngles &TEulerAngles::operator-=(const TEulerAngles &other) {
  double o[3];
  ConvertedAngles(other, o);
  for (int i = 0; i < 3; ++i)
    angles[i] -= o[i];
  if (limitRange)
    ToRange();
  return *this;
}

// Nothing is folded before comparing, so 0 and 360 degrees are different.
bool TEulerAngles::operator==(const TEulerAngles &other) const {
  double o[3];
  ConvertedAngles(other, o);
  return angles[0] == o[0] && angles[1] == o[1] && angles[2] == o[2];
}

// The result starts as a copy of a and so keeps a's unit, order, centre and folding; b gives only
// its converted angles.
TEulerAngles operator+(const TEulerAngles &a, const TEulerAngles &b) {
  TEulerAngles r(a);
  r += b;
  return r;
}

TEulerAngles operator-(const TEulerAngles &a, const TEulerAngles &b) {
  TEulerAngles r(a);
  r -= b;
  return r;
}
