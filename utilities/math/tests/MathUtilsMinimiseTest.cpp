#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double kCentre[3] = {1.0, -2.0, 3.0};

double BowlAt(const TVectorD &x, double floor) {
  double f = floor;
  for (int j = 0; j < 3; ++j)
    f += (j + 1) * (x[j] - kCentre[j]) * (x[j] - kCentre[j]);
  return f;
}
double Bowl(TVectorD &x) { return BowlAt(x, 0.0); }
// The user pointer carries the bowl's floor.
double BowlWithFloor(TVectorD &x, void *user) { return BowlAt(x, *static_cast<double *>(user)); }

TMatrixD Identity(int n) {
  TMatrixD xi(n, n);
  for (int i = 0; i < n; ++i)
    xi(i, i) = 1.0;
  return xi;
}

TVectorD Point(double a, double b, double c) {
  TVectorD p(3);
  p[0] = a;
  p[1] = b;
  p[2] = c;
  return p;
}

} // namespace

TEST(MathUtilsMinimise, PowellFindsTheMinimumOfAQuadraticBowl) {
  TVectorD p = Point(0, 0, 0);
  TMatrixD xi = Identity(3);
  int iter = -1;
  double fret = -1, floor = 5.0;
  MathUtils::Powell(p, xi, 1e-10, iter, fret, BowlWithFloor, &floor);
  for (int j = 0; j < 3; ++j)
    EXPECT_NEAR(p[j], kCentre[j], 1e-4);
  EXPECT_NEAR(fret, 5.0, 1e-8);
  EXPECT_GE(iter, 1);
  EXPECT_LE(iter, 5);
  // The family without a user pointer runs the same steps.
  TVectorD q = Point(0, 0, 0);
  TMatrixD xq = Identity(3);
  int iterq = -1;
  double fq = -1;
  MathUtils::powell(q, xq, 1e-10, iterq, fq, Bowl);
  EXPECT_EQ(iterq, iter);
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(q[j], p[j]);
  EXPECT_EQ(fq + 5.0, fret);
  // A start at the minimum converges in the first pass.
  TVectorD m = Point(1, -2, 3);
  TMatrixD xm = Identity(3);
  MathUtils::powell(m, xm, 1e-10, iterq, fq, Bowl);
  EXPECT_EQ(iterq, 0);
  EXPECT_EQ(fq, 0.0);
}

TEST(MathUtilsMinimise, PowellGivesUpAfterTwoHundredPasses) {
  // A negative tolerance never converges away from a zero minimum.
  TVectorD p = Point(0, 0, 0);
  TMatrixD xi = Identity(3);
  int iter = -1;
  double fret, floor = 1.0;
  EXPECT_EQ(ErrorText([&] { MathUtils::Powell(p, xi, -1.0, iter, fret, BowlWithFloor, &floor); }),
            "powell exceeding maximum iterations.");
  EXPECT_EQ(iter, 200);
}

TEST(MathUtilsMinimise, LineMinimisationMovesThePointAndScalesTheDirection) {
  TVectorD p = Point(0, -2, 3), xi = Point(0.25, 0, 0);
  double fret = -1;
  MathUtils::linmin(p, xi, fret, Bowl);
  EXPECT_NEAR(p[0], 1.0, 1e-3);
  EXPECT_NEAR(xi[0], 1.0, 1e-3); // the step actually taken
  EXPECT_EQ(p[1], -2.0);
  EXPECT_NEAR(fret, 0.0, 1e-6);
  // The line function is the objective at p + x xi.
  TVectorD q = Point(0, 0, 0), d = Point(1, 0, 0);
  EXPECT_DOUBLE_EQ(MathUtils::f1dim(2.0, q, d, Bowl), 1.0 + 2.0 * 4.0 + 3.0 * 9.0);
}

TEST(MathUtilsMinimise, BracketAndBrent) {
  TVectorD p = Point(0, -2, 3), xi = Point(1, 0, 0);
  double floor = 0.0;
  for (const double start : {0.0, 5.0}) {
    double ax = start, bx = start + 0.1, cx, fa, fb, fc;
    MathUtils::Mnbrak(ax, bx, cx, fa, fb, fc, p, xi, BowlWithFloor, &floor);
    EXPECT_TRUE((ax < bx && bx < cx) || (cx < bx && bx < ax)) << start;
    EXPECT_LE(fb, fa);
    EXPECT_LE(fb, fc);
    EXPECT_TRUE((ax - 1.0) * (cx - 1.0) < 0) << "brackets the minimum at 1";
    double xmin = 0;
    const double f = MathUtils::Brent(ax, bx, cx, 1e-8, xmin, p, xi, BowlWithFloor, &floor);
    EXPECT_NEAR(xmin, 1.0, 1e-6);
    EXPECT_NEAR(f, 0.0, 1e-10);
  }
  // The plain family takes the line function as an argument.
  double ax = 0, bx = 0.1, cx, fa, fb, fc, xmin;
  MathUtils::mnbrak(ax, bx, cx, fa, fb, fc, MathUtils::f1dim, p, xi, Bowl);
  EXPECT_NEAR(MathUtils::brent(ax, bx, cx, 1e-8, xmin, MathUtils::f1dim, p, xi, Bowl), 0.0, 1e-10);
  // A tolerance that can never be met.
  EXPECT_EQ(ErrorText([&] { MathUtils::brent(ax, bx, cx, -1.0, xmin, MathUtils::f1dim, p, xi, Bowl); }),
            "Too many iterations in brent");
}

TEST(MathUtilsMinimise, CubicSplines) {
  // A clamped spline with the true end slopes reproduces a cubic exactly,
  // also outside the table (from the end intervals).
  std::vector<double> x = {0, 0, 1, 2, 3, 4}, y(6), y2(6);
  for (int i = 1; i <= 5; ++i)
    y[i] = x[i] * x[i] * x[i];
  MathUtils::spline(x.data(), y.data(), 5, 0.0, 48.0, y2.data());
  for (const double at : {2.5, 0.3, 3.9, -0.5}) {
    double v = 0;
    MathUtils::splint(x.data(), y.data(), y2.data(), 5, at, &v);
    EXPECT_NEAR(v, at * at * at, 1e-12) << at;
  }
  // Natural ends.
  MathUtils::spline(x.data(), y.data(), 5, 1e30, 1e30, y2.data());
  EXPECT_EQ(y2[1], 0.0);
  EXPECT_EQ(y2[5], 0.0);
  double v = 0;
  MathUtils::splint(x.data(), y.data(), y2.data(), 5, 2.0, &v);
  EXPECT_NEAR(v, 8.0, 1e-12);
  // Equal abscissae around x.
  std::vector<double> bad = {0, 1, 1};
  EXPECT_EQ(ErrorText([&] { MathUtils::splint(bad.data(), y.data(), y2.data(), 2, 1.0, &v); }),
            "Bad xa input to routine splint");
}
