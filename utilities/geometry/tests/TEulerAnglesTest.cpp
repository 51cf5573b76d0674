/*
 * Pins down how the angle triple folds into a window, converts units, compares and adds, mostly
 * with exact equality because the rounding itself is part of the contract. The window is one full
 * turn around a centre, open at the lower end and closed at the upper. Folding is driven either by
 * an explicit ToRange call or by additions when the limit flag is on. The representation is a
 * label that picks the unit of the fold and of conversions between operands.
 */
#include "utilities/geometry/TEulerAngles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The stored angles stay zero because the callers fold their own variable; just the unit and
// centre matter.
TEulerAngles Window(TEulerAngles::ERep rep, double center) {
  return TEulerAngles(0.0, 0.0, 0.0, rep, TEulerAngles::eZXY, true, center);
}

TEST(TEulerAngles, FoldsIntoHalfOpenWindowAroundCentre) {
  struct Case {
    TEulerAngles::ERep rep;
    double center, in, out;
  } cases[] = {
      {TEulerAngles::eRadians, 0.0, 3.5, 3.5 - kTwoPi},
      {TEulerAngles::eRadians, 0.0, -kPi, kPi},
      {TEulerAngles::eRadians, 0.0, kPi, kPi},
      {TEulerAngles::eRadians, 0.0, 7.0 * kPi, kPi}, // several turns
      {TEulerAngles::eDegrees, 90.0, -90.0, 270.0},
      {TEulerAngles::eDegrees, 90.0, 270.0, 270.0},
      {TEulerAngles::eDegrees, 90.0, 630.0, 270.0},
      {TEulerAngles::eDegrees, 0.0, -540.0, 180.0},
  };
  // Around 90 degrees the window is (-90, 270]: -90 lies on the open end and moves up to 270,
  // while 270 stays and 630 loses one turn. Around 0, -540 gains two turns and ends at 180.
  for (const Case &c : cases) {
    const TEulerAngles e = Window(c.rep, c.center);
    double v = c.in;
    e.ToRange(v);
    EXPECT_EQ(v, c.out) << c.in << " around " << c.center;
  }
}

TEST(TEulerAngles, FoldsByRepeatedTurnsNotByRemainder) {
  // Within the step limit the result is the stepwise one bit for bit.
  const double in = 1000.0 * kTwoPi + 0.3;
  // The input lies 1000 turns out, and each subtraction rounds. The loop repeats those same
  // roundings, so EXPECT_EQ holds only while ToRange also subtracts turn by turn.
  double expected = in;
  while (expected > kPi)
    expected -= kTwoPi;
  double v = in;
  Window(TEulerAngles::eRadians, 0.0).ToRange(v);
  EXPECT_EQ(v, expected);
  EXPECT_NE(v, std::fmod(in, kTwoPi)); // a remainder rounds differently
}

// Taking a turn from infinity leaves infinity and NaN fails every comparison, so the folding has
// to stop without reaching the window and hand such values back.
TEST(TEulerAngles, NonFiniteAndHugeValuesEndTheirFolding) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TEulerAngles e(inf, -inf, nan, TEulerAngles::eRadians, TEulerAngles::eZXY, true, 0.0);
  e.ToRange();
  EXPECT_EQ(e[0], inf);
  EXPECT_EQ(e[1], -inf);
  EXPECT_TRUE(std::isnan(e[2]));

  // The same values must also pass through the folding done by AddAngle and +=.
  e.SetAngles(0.0, 0.0, 0.0);
  e.AddAngle(0, inf);
  EXPECT_EQ(e[0], inf);
  e += TEulerAngles(0.0, nan, 0.0);
  EXPECT_TRUE(std::isnan(e[1]));

  // At 1e300 a turn is far below the spacing of doubles, so plain stepping would never move the
  // value. Just the window is checked here, not which angle inside it comes out.
  for (double huge : {1e300, -1e300, 1e10, -3e7}) {
    double v = huge;
    Window(TEulerAngles::eDegrees, 90.0).ToRangeDeg(v);
    EXPECT_GT(v, -90.0) << huge;
    EXPECT_LE(v, 270.0) << huge;
    double r = huge;
    Window(TEulerAngles::eDegrees, 0.0).ToRangeRad(r);
    EXPECT_GT(r, -kPi) << huge;
    EXPECT_LE(r, kPi) << huge;
  }
  // A centre so large that a turn no longer moves the value still ends.
  double v = 0.0;
  Window(TEulerAngles::eDegrees, 1e300).ToRange(v);
  EXPECT_TRUE(std::isfinite(v));
}

// The object is marked radians, yet 190 folds by 360 to -170 in ToRangeDeg.
TEST(TEulerAngles, ExplicitFoldsIgnoreTheRepresentation) {
  const TEulerAngles e = Window(TEulerAngles::eRadians, 0.0);
  double deg = 190.0, rad = 3.5;
  e.ToRangeDeg(deg);
  e.ToRangeRad(rad);
  EXPECT_EQ(deg, -170.0);
  EXPECT_EQ(rad, 3.5 - kTwoPi);
}

TEST(TEulerAngles, AddAngleFoldsOnlyThatAngle) {
  TEulerAngles e(400.0, -500.0, 170.0, TEulerAngles::eDegrees, TEulerAngles::eZXY, true, 0.0);
  // 170 + 200 = 370 folds to 10, while the neighbours at 400 and -500 stay outside the window.
  e.AddAngle(2, 200.0);
  EXPECT_EQ(e[2], 10.0);
  EXPECT_EQ(e[0], 400.0); // stored and constructed values are never folded
  EXPECT_EQ(e[1], -500.0);
  e.SetLimitRange(false);
  e.AddAngle(2, 400.0);
  EXPECT_EQ(e[2], 410.0);
  e.SetAngle(1, 400.0);
  EXPECT_EQ(e.GetAngle(1), 400.0);
  // An explicit ToRange folds even with the limit flag off: both 400s become 40.
  e.ToRange();
  EXPECT_EQ(e[0], 40.0);
  EXPECT_EQ(e[1], 40.0);
}

TEST(TEulerAngles, UnitConversionsScaleButKeepTheRepresentation) {
  TEulerAngles e(kPi, kPi / 2, 0.0, TEulerAngles::eRadians, TEulerAngles::eZXY, true, kPi);
  e.ToRadians(); // already radians: nothing
  EXPECT_EQ(e[0], kPi);
  // The centre is scaled along with the angles, so the window keeps matching them, but the label
  // stays radians.
  e.ToDegrees();
  EXPECT_EQ(e[0], kPi * 57.29577951308232);
  EXPECT_EQ(e.GetCenter(), kPi * 57.29577951308232);
  EXPECT_EQ(e.GetRepresentation(), TEulerAngles::eRadians);
  e.ToDegrees(); // still marked radians, so it multiplies again
  EXPECT_EQ(e[1], kPi / 2 * 57.29577951308232 * 57.29577951308232);

  TEulerAngles d(90.0, 0.0, 0.0, TEulerAngles::eDegrees);
  d.ToRadians();
  EXPECT_EQ(d[0], 90.0 * 0.017453292519943295);
  EXPECT_EQ(d.GetRepresentation(), TEulerAngles::eDegrees);
}

// With a code that is neither unit there is no factor and no turn length, so conversions and folds
// do nothing and sums add the raw numbers: 400 + 1 = 401.
TEST(TEulerAngles, UnknownRepresentationNeitherConvertsNorFolds) {
  TEulerAngles e(400.0, 0.0, 0.0, static_cast<TEulerAngles::ERep>(7));
  e.ToDegrees();
  e.ToRadians();
  e.ToRange();
  EXPECT_EQ(e[0], 400.0);
  e += TEulerAngles(1.0, 0.0, 0.0, TEulerAngles::eDegrees);
  EXPECT_EQ(e[0], 401.0); // taken as they are
}

TEST(TEulerAngles, ComparisonConvertsTheOtherAndHasNoTolerance) {
  const double k = 0.017453292519943295;
  // Built with the same factor that the comparison applies to the degree operand, so both sides
  // round alike and exact equality can hold.
  const TEulerAngles rad(30.0 * k, -45.0 * k, 200.0 * k, TEulerAngles::eRadians, TEulerAngles::eZXY);
  const TEulerAngles deg(30.0, -45.0, 200.0, TEulerAngles::eDegrees, TEulerAngles::eXZY, false, 9.0);
  EXPECT_TRUE(rad == deg); // order, centre, flag and unit are not compared
  const TEulerAngles off(30.0 * k + 1e-15, -45.0 * k, 200.0 * k);
  EXPECT_FALSE(off == deg);
  const TEulerAngles a(0.1, 0.2, 0.3), b(0.1 + 1e-15, 0.2, 0.3);
  EXPECT_FALSE(a == b);
}

TEST(TEulerAngles, SumsTakeTheLeftOperandsFieldsAndUnit) {
  const TEulerAngles a(170.0, 10.0, 0.0, TEulerAngles::eDegrees, TEulerAngles::eXZY, true, 0.0);
  const TEulerAngles b(kPi / 2, 0.0, 0.0, TEulerAngles::eRadians, TEulerAngles::eYXZ, false, 3.0);
  const TEulerAngles s = a + b;
  EXPECT_EQ(s.GetRepresentation(), TEulerAngles::eDegrees);
  EXPECT_EQ(s.GetOrder(), TEulerAngles::eXZY);
  EXPECT_EQ(s.GetCenter(), 0.0);
  EXPECT_TRUE(s.GetLimitRange());
  // The right side's pi/2 becomes 90 degrees first; 170 + 90 = 260 then lies above 180 and loses a
  // turn, giving -100.
  EXPECT_DOUBLE_EQ(s[0], 260.0 - 360.0); // folded by the left's flag
  EXPECT_EQ(s[1], 10.0);
  const TEulerAngles d = b - a; // radians, not folded (b's flag is off)
  EXPECT_DOUBLE_EQ(d[0], kPi / 2 - 170.0 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(d[1], -10.0 * 0.017453292519943295);
  EXPECT_EQ(b[0], kPi / 2); // operands unchanged
  TEulerAngles c = a;
  c -= b;
  EXPECT_DOUBLE_EQ(c[0], 80.0);
}

TEST(TEulerAngles, ConstructionAndAccess) {
  const double v[3] = {1.0, 2.0, 3.0};
  TEulerAngles p(v, TEulerAngles::eDegrees, TEulerAngles::eYXZ, false, 4.0);
  double x, y, z;
  p.GetAngles(x, y, z);
  EXPECT_EQ(x + y + z, 6.0);
  EXPECT_EQ(p.GetAngles()[2], 3.0);
  // A null array leaves the stored angles as they were, whereas the constructor below starts from
  // zeros.
  p.SetAngles(static_cast<const double *>(nullptr));
  EXPECT_EQ(p[0], 1.0);
  const TEulerAngles n(static_cast<const double *>(nullptr));
  EXPECT_EQ(n[0] + n[1] + n[2], 0.0);
  const TEulerAngles def;
  EXPECT_EQ(def.GetOrder(), TEulerAngles::eZXY);
  EXPECT_EQ(def.GetRepresentation(), TEulerAngles::eRadians);
  EXPECT_TRUE(def.GetLimitRange());
  EXPECT_EQ(def.GetCenter(), 0.0);
  // Zero clears the angles alone; centre and order survive.
  p.Zero();
  EXPECT_EQ(p[0] + p[1] + p[2], 0.0);
  EXPECT_EQ(p.GetCenter(), 4.0);
  EXPECT_EQ(p.GetOrder(), TEulerAngles::eYXZ);
}

} // namespace
