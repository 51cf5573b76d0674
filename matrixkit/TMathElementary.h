#pragma once
// Elementary members of TMath: hypotenuse, inverse hyperbolic functions,
// base-2 logarithm, rounding, primes, factorial and binomial coefficient, the
// next permutation, three-vector geometry and the real roots of a cubic.
// Free functions without state.

namespace TMath {

double Hypot(double x, double y);
// The hypot of the two values taken as doubles, plus 0.5, truncated.
int Hypot(int x, int y);
long Hypot(long x, long y);
double ASinH(double x);
double ACosH(double x);
double ATanH(double x);
double Log2(double x);
// Nearest integer, halves to the even neighbour.
int Nint(float x);
int Nint(double x);
// The smallest prime not below x (2 for x <= 2).
int NextPrime(int x);
long NextPrime(long x);
double Factorial(int n);
double Binomial(int n, int k);
// The next permutation in lexicographic order, in place; false (and a left
// as it was) when a already was the last one.
bool Permute(int n, int *a);

float *Cross(const float v1[3], const float v2[3], float out[3]);
double *Cross(const double v1[3], const double v2[3], double out[3]);
float Normalize(float v[3]);
double Normalize(double v[3]);
float *Normal2Plane(const float p1[3], const float p2[3], const float p3[3], float normal[3]);
double *Normal2Plane(const double p1[3], const double p2[3], const double p3[3], double normal[3]);

// Real roots of coef[3] x^3 + coef[2] x^2 + coef[1] x + coef[0]: three real
// roots ascending in a, b, c, or the one real root in b.
void RootsCubic(const double coef[4], double &a, double &b, double &c);

} // namespace TMath
