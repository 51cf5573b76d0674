/*
 * Checks the elementary TMath helpers: rounding, small integer functions, inverse hyperbolic
 * functions, permutation, vectors of three and the real roots of a cubic. Exact comparison is used
 * where the result should be exact, a tolerance where rounding enters. Much of the data sits on
 * special cases such as halves, zero vectors, huge values and degenerate cubics.
 */
#include "matrixkit/TMathElementary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(TMathElementaryTest, RoundingAndIntegers) {
  // Halves go to the even neighbour: 2.5 gives 2 while 3.5 gives 4, and the negatives mirror this.
  const std::vector<std::pair<double, int>> nint = {{2.5, 2},  {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0},
                                                    {-0.5, 0}, {2.4, 2}, {-2.6, -3}, {1.5, 2}};
  for (auto [x, expected] : nint) {
    EXPECT_EQ(expected, TMath::Nint(x)) << x;
    EXPECT_EQ(expected, TMath::Nint(static_cast<float>(x))) << x;
  }
  EXPECT_EQ(5, TMath::Hypot(3, 4));
  EXPECT_EQ(5L, TMath::Hypot(3L, 4L));
  EXPECT_EQ(5.0, TMath::Hypot(3.0, 4.0));
  // Squaring 1e300 directly would overflow a double, so the larger side has to be factored out
  // first.
  EXPECT_EQ(1e300 * std::sqrt(2.0), TMath::Hypot(1e300, 1e300));

  // The result is the smallest prime not below x: 29 maps to itself, 25 skips 27 to reach 29, and
  // 0 and 1 give 2.
  const std::vector<std::pair<int, int>> primes = {{0, 2},  {1, 2},   {2, 2},   {3, 3},
                                                   {8, 11}, {25, 29}, {29, 29}, {97, 97}};
  for (auto [x, expected] : primes)
    EXPECT_EQ(expected, TMath::NextPrime(x)) << x;

  EXPECT_EQ(120.0, TMath::Factorial(5));
  EXPECT_EQ(1.0, TMath::Factorial(0));
  EXPECT_EQ(1.0, TMath::Factorial(-2));
  EXPECT_EQ(10.0, TMath::Binomial(5, 2));
  EXPECT_EQ(20.0, TMath::Binomial(6, 3));
  // The cases k = 0 and k = n give 1 even for a negative n; otherwise a k below 0 or above n gives
  // 0.
  EXPECT_EQ(1.0, TMath::Binomial(-3, -3));
  EXPECT_EQ(1.0, TMath::Binomial(-3, 0));
  EXPECT_EQ(0.0, TMath::Binomial(3, 5));
  EXPECT_EQ(0.0, TMath::Binomial(4, -1));
}

TEST(TMathElementaryTest, FunctionsOfOneValue) {
  EXPECT_EQ(0.0, TMath::ASinH(0.0));
  EXPECT_NEAR(std::asinh(2.0), TMath::ASinH(2.0), 1e-15);
  EXPECT_NEAR(std::asinh(-2.0), TMath::ASinH(-2.0), 1e-15);
  // 0 lies outside the domain of acosh but is answered with 0, whereas 0.5 gives a NaN.
  EXPECT_EQ(0.0, TMath::ACosH(0.0));
  EXPECT_NEAR(std::acosh(3.0), TMath::ACosH(3.0), 1e-15);
  EXPECT_TRUE(std::isnan(TMath::ACosH(0.5)));
  EXPECT_NEAR(std::atanh(0.3), TMath::ATanH(0.3), 1e-15);
  EXPECT_NEAR(10.0, TMath::Log2(1024.0), 1e-15);
}

TEST(TMathElementaryTest, Permute) {
  int a[] = {1, 2, 3};
  // Steps to the next arrangement in ascending dictionary order. The last one returns false and is
  // left as it is, so a loop over all arrangements must start from sorted values.
  EXPECT_TRUE(TMath::Permute(3, a));
  EXPECT_EQ((std::vector<int>{1, 3, 2}), std::vector<int>(a, a + 3));
  int last[] = {3, 2, 1};
  EXPECT_FALSE(TMath::Permute(3, last));
  EXPECT_EQ((std::vector<int>{3, 2, 1}), std::vector<int>(last, last + 3));
  // Equal values are not told apart: 1 1 2 goes straight to 1 2 1.
  int rep[] = {1, 1, 2};
  EXPECT_TRUE(TMath::Permute(3, rep));
  EXPECT_EQ((std::vector<int>{1, 2, 1}), std::vector<int>(rep, rep + 3));
  int all[] = {1, 2, 3, 4};
  // Starts at 1 to count the initial arrangement, since Permute returns true for the 23 that
  // follow; 4! is 24.
  int count = 1;
  while (TMath::Permute(4, all))
    ++count;
  EXPECT_EQ(24, count);
  EXPECT_FALSE(TMath::Permute(1, all));
}

TEST(TMathElementaryTest, Geometry) {
  const double x[] = {1, 0, 0}, y[] = {0, 1, 0};
  double z[3];
  EXPECT_EQ(z, TMath::Cross(x, y, z));
  EXPECT_EQ((std::vector<double>{0, 0, 1}), std::vector<double>(z, z + 3));
  const float xf[] = {0, 1, 0}, yf[] = {0, 0, 1};
  float zf[3];
  TMath::Cross(xf, yf, zf);
  EXPECT_EQ(1.0f, zf[0]);

  double zero[] = {0, 0, 0};
  // A zero vector has no direction: the length 0 is returned and the components stay 0 rather than
  // becoming NaN.
  EXPECT_EQ(0.0, TMath::Normalize(zero));
  EXPECT_EQ(0.0, zero[0]);
  double v[] = {3, 0, 4};
  EXPECT_EQ(5.0, TMath::Normalize(v));
  EXPECT_DOUBLE_EQ(0.6, v[0]);
  EXPECT_DOUBLE_EQ(0.8, v[2]);
  // The squares would overflow, so this needs scaling before the length is formed.
  double huge[] = {1e200, 1e200, 0};
  EXPECT_DOUBLE_EQ(1e200 * std::sqrt(2.0), TMath::Normalize(huge));
  EXPECT_DOUBLE_EQ(1 / std::sqrt(2.0), huge[0]);
  float vf[] = {0, 3, 4};
  EXPECT_EQ(5.0f, TMath::Normalize(vf));
  EXPECT_FLOAT_EQ(0.8f, vf[2]);

  const double p1[] = {0, 0, 0}, p2[] = {2, 0, 0}, p3[] = {0, 3, 0};
  double n[3];
  // The edges from p1 are (2,0,0) and (0,3,0); their cross product (0,0,6) is scaled to length 1.
  // Swapping p2 and p3 would flip the sign.
  EXPECT_EQ(n, TMath::Normal2Plane(p1, p2, p3, n));
  EXPECT_EQ((std::vector<double>{0, 0, 1}), std::vector<double>(n, n + 3));
  double same[3];
  // Coinciding points give zero edges, so the normal is the zero vector.
  TMath::Normal2Plane(p1, p1, p1, same);
  EXPECT_EQ(0.0, same[2]);
  const float q1[] = {0, 0, 0}, q2[] = {0, 0, 2}, q3[] = {1, 0, 0};
  float nf[3];
  TMath::Normal2Plane(q1, q2, q3, nf);
  EXPECT_FLOAT_EQ(1.0f, nf[1]);
}

TEST(TMathElementaryTest, RootsCubic) {
  // The coefficients start with the constant term: {-8, 14, -7, 1} stands for x^3 - 7x^2 + 14x -
  // 8, whose roots are 1, 2 and 4.
  struct Case {
    double coef[4];
    double a, b, c;
  };
  // The real root of x^3 + x + 1.
  const double r1 = -0.6823278038280193;
  const Case cases[] = {
      {{-8, 14, -7, 1}, 1, 2, 4}, // three real roots, ascending
      {{1, 1, 0, 1}, 0, r1, 0},   // one real root, in b
      {{1, 2, 3, 0}, 0, 0, 0},    // not a cubic
      {{-8, 0, 0, 1}, 0, 2, 0},   // p = 0: x^3 = 8
      {{0, 0, 0, 1}, 0, 0, 0},    // p = q = 0
      {{0, -4, 0, 1}, -2, 0, 2},  // q = 0, p < 0
      {{0, 4, 0, 1}, 0, 0, 0},    // q = 0, p > 0
      {{-6, 11, -6, 1}, 1, 2, 3}, // roots 1, 2, 3
      {{-1, 3, -3, 1}, 1, 1, 1},  // (x - 1)^3: p = q = 0 after the shift
  };
  for (const Case &k : cases) {
    // Preset to a value no case expects, so an output that is never written fails the check, also
    // for the input that is not a cubic.
    double a = -99, b = -99, c = -99;
    TMath::RootsCubic(k.coef, a, b, c);
    EXPECT_NEAR(k.a, a, 1e-12) << k.coef[0];
    EXPECT_NEAR(k.b, b, 1e-12) << k.coef[0];
    EXPECT_NEAR(k.c, c, 1e-12) << k.coef[0];
  }
}

} // namespace
