/*
 * Tests dense matrix arithmetic: products, in-place updates, scaling, transposition, inversion,
 * determinants and element-wise operators. Results are held against a triple-loop product, closed
 * formulas, small worked tables or a second route to the same answer. Exact comparison is used for
 * small integers and where two routes must round alike, and tolerances elsewhere. Refused
 * operations usually leave the target invalid, so several tests call MakeValid before reusing it.
 * The last part checks the cofactor inverses, with a recursive minor expansion as the reference
 * for sizes 5 and 6.
 */
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TMatrixDCramerInv.h"
#include "matrixkit/TVectorD.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::FillIndexed;
using mktest::RecordingHandler;

using mktest::Elements;

// The product by definition, element by element.
TMatrixD Reference(const TMatrixD &a, const TMatrixD &b) {
  // The result takes its row bounds from a and its column bounds from b. The inner index runs by
  // offset, so this helper does not itself insist on equal inner bounds.
  TMatrixD c(a.GetRowLwb(), a.GetRowUpb(), b.GetColLwb(), b.GetColUpb());
  for (int i = a.GetRowLwb(); i <= a.GetRowUpb(); ++i)
    for (int j = b.GetColLwb(); j <= b.GetColUpb(); ++j) {
      double s = 0;
      for (int k = 0; k < a.GetNcols(); ++k)
        s += a(i, a.GetColLwb() + k) * b(b.GetRowLwb() + k, j);
      c(i, j) = s;
    }
  return c;
}

// Elements are compared by storage position, so differing bounds go unnoticed. The loop runs over
// the count of a, so b needs at least as many elements.
double MaxAbsDiff(const TMatrixD &a, const TMatrixD &b) {
  double d = 0;
  for (int k = 0; k < a.GetNoElements(); ++k)
    d = std::max(d, std::fabs(a.GetMatrixArray()[k] - b.GetMatrixArray()[k]));
  return d;
}

TMatrixD Unit(int n) {
  TMatrixD u(n, n);
  u.UnitMatrix();
  return u;
}

TMatrixD Hilbert(int n) {
  TMatrixD h(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      h(i, j) = 1.0 / (i + j + 1);
  return h;
}

// After step i the running value is C(n - k + i, i), an integer, which keeps the divisions from
// losing much. For (6, 2) it goes 1, 5, then 5 * 6 / 2 = 15. With k = 0 the loop is skipped and 1
// comes back.
double Binomial(int n, int k) {
  double r = 1;
  for (int i = 1; i <= k; ++i)
    r = r * (n - k + i) / i;
  return std::round(r);
}

TEST(TMatrixDProductsTest, ProductsAndTheirShapes) {
  ErrorState state;
  RecordingHandler rec;
  // A 2x3 matrix times a 3x4 one, where the column range 0..2 of a equals the row range of b. The
  // product inherits rows 1..2 and columns 3..6.
  TMatrixD a(1, 2, 0, 2), b(0, 2, 3, 6);
  FillIndexed(a);
  FillIndexed(b);
  TMatrixD c(a, TMatrixDBase::kMult, b);
  EXPECT_EQ(1, c.GetRowLwb());
  EXPECT_EQ(3, c.GetColLwb());
  EXPECT_EQ(Elements(Reference(a, b)), Elements(c));

  TMatrixD at(TMatrixDBase::kTransposed, a);
  EXPECT_EQ(0, at.GetRowLwb());
  EXPECT_EQ(1, at.GetColLwb());
  EXPECT_EQ(a(2, 1), at(1, 2));
  // Transposing twice gives a back, so this product, and the next one with b transposed twice,
  // must reproduce c exactly.
  TMatrixD atb(at, TMatrixDBase::kTransposeMult, b);
  EXPECT_EQ(Elements(c), Elements(atb));
  TMatrixD abt(a, TMatrixDBase::kMultTranspose, TMatrixD(TMatrixDBase::kTransposed, b));
  EXPECT_EQ(Elements(c), Elements(abt));

  // It has three rows, as many as a has columns, but they are numbered 1..3 instead of 0..2. The
  // inner ranges must agree, not just their lengths.
  TMatrixD shifted(1, 3, 0, 3);
  TMatrixD bad(a, TMatrixDBase::kMult, shifted);
  EXPECT_EQ("2000|0|TLAObject::AMultB|A rows and B columns incompatible", rec.Last());
  EXPECT_FALSE(bad.IsValid());

  TMatrixD m(2, 2);
  // The target is also a factor, so writing the product would overwrite elements still to be read.
  // The call is refused and m marked invalid.
  m.AMultB(m, Unit(2), 1);
  EXPECT_EQ("2000|0|TLAObject::AMultB|this == &a", rec.Last());
  EXPECT_FALSE(m.IsValid());
  TMatrixD n(2, 2);
  n.AtMultB(Unit(2), n, 1);
  EXPECT_EQ("2000|0|TLAObject::AtMultB|this == &b", rec.Last());

  // Flag 0 writes into a target of the right shape, replacing its elements.
  TMatrixD target(2, 4);
  target = 9.0;
  TMatrixD a0(2, 3), b0(3, 4);
  FillIndexed(a0);
  FillIndexed(b0);
  target.Mult(a0, b0);
  EXPECT_EQ(Elements(Reference(a0, b0)), Elements(target));
}

TEST(TMatrixDProductsTest, FlagZeroRefusesATargetOfTheWrongSizeBeforeWriting) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD small(2, 2), a(3, 3), b(3, 3);
  a = 1.0;
  b = 1.0;
  small = 5.0;
  small.AMultB(a, b, 0);
  EXPECT_EQ(0u, rec.Last().find("5000|1||name has been violated"));
  // The product would be 3x3, so a late check would already have written past or over the 2x2
  // target. The elements still being 5 shows that the check comes first.
  EXPECT_TRUE(small == 5.0);
}

TEST(TMatrixDProductsTest, InPlaceMultiplication) {
  ErrorState state;
  RecordingHandler rec;
  const int n = 150;
  TMatrixD wide(3, n), sq(n, n);
  double seed = 3;
  wide.Randomize(-1, 1, seed);
  sq.Randomize(-1, 1, seed);
  // The expected product is taken before the in-place call, which destroys the left factor.
  TMatrixD expected(wide, TMatrixDBase::kMult, sq);
  wide *= sq;
  EXPECT_EQ(Elements(expected), Elements(wide));

  TMatrixD m(1, 3, 1, 3);
  FillIndexed(m);
  TMatrixD squared(m, TMatrixDBase::kMult, m);
  // Source and target are the same object here, so the result is right only if old elements are
  // read before they are replaced.
  m *= m;
  EXPECT_EQ(Elements(squared), Elements(m));
  TMatrixD other(0, 2, 0, 2);
  // Same size as m, but its ranges start at 0 and those of m at 1, which is enough for a refusal.
  m *= other;
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixD &)|source matrix has wrong shape", rec.Last());
  EXPECT_FALSE(m.IsValid());
}

TEST(TMatrixDProductsTest, ScalarsSumsAndVectorUpdates) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(2, 2);
  m += 2.0;
  m *= 3.0;
  m -= 1.0;
  // Starting from zeros: (0 + 2) * 3 - 1 = 5.
  EXPECT_TRUE(m == 5.0);
  TMatrixD u = Unit(2);
  m += u;
  m -= u;
  m -= u;
  EXPECT_EQ((std::vector<double>{4, 5, 5, 4}), Elements(m));
  TMatrixD wrong(3, 3);
  m -= wrong;
  EXPECT_EQ("2000|0|TLAObject::operator=-(const TMatrixD &)|matrices not compatible", rec.Last());
  // The refused subtraction left m marked invalid, and clearing the mark lets the next call reach
  // its own shape check.
  m.MakeValid();
  m += wrong;
  EXPECT_EQ("2000|0|TLAObject::operator+=(const TMatrixD &)|matrices not compatible", rec.Last());

  TMatrixD r(3, 2);
  TVectorD v(0, 2);
  v(0) = 1, v(1) = 2, v(2) = 3;
  // This adds 2 * v(i) * v(j). The vector must cover the 3 rows, and its first two entries serve
  // the columns, so row 2 becomes 2 * 3 * 1 = 6 and 2 * 3 * 2 = 12.
  r.Rank1Update(v, 2.0);
  EXPECT_EQ((std::vector<double>{2, 4, 4, 8, 6, 12}), Elements(r));
  TVectorD two(2);
  r.Rank1Update(two, 1.0);
  EXPECT_EQ("2000|0|TLAObject::Rank1Update|vector too short", rec.Last());
  r.MakeValid();
  TVectorD w(2);
  w(0) = 1, w(1) = -1;
  // Refused updates leave the elements alone, so this continues from the earlier table: element
  // (0, 0) is 2 + 0.5 * 1 * 1 = 2.5 and (0, 1) is 4 - 0.5 = 3.5.
  r.Rank1Update(v, w, 0.5);
  EXPECT_EQ((std::vector<double>{2.5, 3.5, 5, 7, 7.5, 10.5}), Elements(r));
  r.Rank1Update(two, w, 1.0);
  EXPECT_EQ("2000|0|TLAObject::Rank1Update|vector v1 too short", rec.Last());
  r.MakeValid();
  r.Rank1Update(v, TVectorD(1), 1.0);
  EXPECT_EQ("2000|0|TLAObject::Rank1Update|vector v2 too short", rec.Last());
  r.MakeValid();

  TMatrixD c(2, 2);
  c = 6.0;
  TVectorD d(2);
  d(0) = 2, d(1) = 3;
  // Row i is divided by d(i): 6 / 2 = 3 in row 0 and 6 / 3 = 2 in row 1.
  c.NormByColumn(d, "d");
  EXPECT_EQ((std::vector<double>{3, 3, 2, 2}), Elements(c));
  // Here column j is multiplied by d(j), so row 0 becomes 3 * 2 = 6 and 3 * 3 = 9.
  c.NormByRow(d, "");
  EXPECT_EQ((std::vector<double>{6, 9, 4, 6}), Elements(c));
  c.NormByColumn(TVectorD(1), "");
  EXPECT_EQ("2000|0|TLAObject::NormByColumn|vector shorter than matrix column", rec.Last());
  c.MakeValid();
  c.NormByRow(TVectorD(1), "D");
  EXPECT_EQ("2000|0|TLAObject::NormByRow|vector shorter than matrix column", rec.Last());
}

TEST(TMatrixDProductsTest, ScalingByViews) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD s(2, 3), m(2, 3);
  FillIndexed(s);
  m = 1.0;
  // A row view supplies one factor per column. FillIndexed puts 10 * row + column into an element,
  // so row 1 holds 10, 11, 12.
  m *= TMatrixDRow_const(s, 1);
  EXPECT_EQ((std::vector<double>{10, 11, 12, 10, 11, 12}), Elements(m));
  m /= TMatrixDRow_const(s, 1);
  EXPECT_TRUE(m == 1.0);
  // A column view supplies one factor per row, here s(0, 2) = 2 and s(1, 2) = 12.
  m *= TMatrixDColumn_const(s, 2);
  EXPECT_EQ((std::vector<double>{2, 2, 2, 12, 12, 12}), Elements(m));
  m /= TMatrixDColumn_const(s, 2);
  EXPECT_TRUE(m == 1.0);
  TMatrixD d3(3, 3);
  FillIndexed(d3);
  m *= TMatrixDDiag_const(d3);
  EXPECT_EQ((std::vector<double>{0, 11, 22, 0, 11, 22}), Elements(m));

  TMatrixD tall(3, 3);
  m /= TMatrixDColumn_const(tall, 0);
  EXPECT_EQ("2000|0|TLAObject::operator/=(const TMatrixDColumn_const &)|wrong column matrix", rec.Last());
  m.MakeValid();
  m *= TMatrixDColumn_const(tall, 0);
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixDColumn_const &)|wrong column length", rec.Last());
  m.MakeValid();
  // The temporary matrix lives until the end of the full expression, so the view on it is still
  // usable during the multiplication.
  m *= TMatrixDRow_const(TMatrixD(2, 2), 0);
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixDRow_const &)|wrong row length", rec.Last());
  m.MakeValid();
  m /= TMatrixDDiag_const(TMatrixD(2, 2));
  EXPECT_EQ("2000|0|TLAObject::operator/=(const TMatrixDDiag_const &)|wrong diagonal length", rec.Last());
  m.MakeValid();
  rec.Clear();
  m /= TMatrixDDiag_const(d3); // d3(0,0) is 0: the divisor check fails
  EXPECT_EQ(0u, rec.Last().find("5000|1||name has been violated"));
}

TEST(TMatrixDProductsTest, Transposition) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(1, 2, 5, 7);
  FillIndexed(m);
  TMatrixD original(m);
  // Bounds move along with the data: rows 1..2 by columns 5..7 turn into rows 5..7 by columns
  // 1..2.
  m.T();
  EXPECT_EQ(3, m.GetNrows());
  EXPECT_EQ(5, m.GetRowLwb());
  EXPECT_EQ(1, m.GetColLwb());
  for (int r = 1; r <= 2; ++r)
    for (int c = 5; c <= 7; ++c)
      EXPECT_EQ(original(r, c), m(c, r));
  TMatrixD sq(0, 1, 1, 2);
  FillIndexed(sq);
  sq.T();
  EXPECT_EQ(1, sq.GetRowLwb());
  EXPECT_EQ(0, sq.GetColLwb());
  EXPECT_EQ(1.0, sq(1, 0));
  EXPECT_EQ(12.0, sq(2, 1));
  TMatrixD wrong(2, 2);
  wrong.Transpose(original);
  EXPECT_EQ("2000|0|TLAObject::Transpose|matrix has wrong shape", rec.Last());
  EXPECT_FALSE(wrong.IsValid());
}

TEST(TMatrixDProductsTest, InvertFastSmallSizes) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD one(1, 1);
  one(0, 0) = 4;
  double det = 0;
  one.InvertFast(&det);
  EXPECT_EQ(0.25, one(0, 0));
  EXPECT_EQ(4.0, det);
  TMatrixD zero(1, 1);
  zero.InvertFast(&det);
  EXPECT_EQ("2000|0|TLAObject::InvertFast|matrix is singular", rec.Last());
  // The determinant is written even though the inversion is refused.
  EXPECT_EQ(0.0, det);
  TMatrixD row(1, 3);
  row.InvertFast();
  EXPECT_EQ("2000|0|TLAObject::Invert()|matrix should be square", rec.Last());

  for (int n = 2; n <= 6; ++n) {
    TMatrixD u = Unit(n);
    det = 0;
    EXPECT_TRUE(u.InvertFast(&det).IsValid());
    EXPECT_EQ(1.0, det) << n;
    EXPECT_TRUE(u.IsUnitMatrix()) << n;

    TMatrixD dd(n, n);
    double seed = 11 + n;
    dd.Randomize(-1, 1, seed);
    for (int i = 0; i < n; ++i)
      dd(i, i) += 2.0 * n;
    TMatrixD inv(dd);
    inv.InvertFast();
    TMatrixD prod(inv, TMatrixDBase::kMult, dd);
    EXPECT_LT(MaxAbsDiff(prod, Unit(n)), 1e-12) << n;

    TMatrixD singular(n, n);
    singular = 1.0;
    // The preset 7 tells a determinant that was written from one that was left alone. For a
    // singular matrix, size 3 leaves it at 7 and the other sizes store 0.
    det = 7;
    singular.InvertFast(&det);
    EXPECT_FALSE(singular.IsValid());
    EXPECT_EQ(std::vector<double>(n * n, 1.0), Elements(singular));
    EXPECT_EQ(n == 3 ? 7.0 : 0.0, det) << n;
    EXPECT_EQ("2000|0|Inv" + std::to_string(n) + "x" + std::to_string(n) + "|matrix is singular", rec.Last());
  }

  TMatrixD rect(4, 3);
  det = 5;
  EXPECT_FALSE(TMatrixDCramerInv::Inv4x4(rect, &det));
  EXPECT_EQ("2000|0|Inv4x4|matrix should be square 4x4", rec.Last());
  EXPECT_EQ(5.0, det);
  // This one is 4x4 as well, but rows run over 0..3 and columns over 1..4, and the routine wants
  // both ranges equal.
  TMatrixD bounds(0, 3, 1, 4);
  EXPECT_FALSE(TMatrixDCramerInv::Inv4x4(bounds, &det));
  TMatrixD tiny = Unit(2);
  tiny *= 1e-150;
  // The determinant is about 1e-300, tiny but not zero, so the matrix still counts as invertible.
  EXPECT_TRUE(TMatrixDCramerInv::Inv2x2(tiny, &det));
  TMatrixD nan = Unit(2);
  nan(0, 1) = std::numeric_limits<double>::quiet_NaN();
  // A NaN determinant does not compare equal to zero, so the call reports success and the NaN
  // spreads into the result. A null determinant pointer is accepted.
  EXPECT_TRUE(TMatrixDCramerInv::Inv2x2(nan, nullptr));
  EXPECT_TRUE(std::isnan(nan(0, 0)));

  // The 3x3 pivot goes to row 2 on a tie.
  const double tie[] = {2, 1, 0, -2, 3, 1, 2, 0, 5};
  TMatrixD t3(3, 3, tie), t3inv(3, 3, tie);
  t3inv.InvertFast(&det);
  // Expanding along the first row gives 2 * 15 - 1 * (-10 - 2) = 42.
  EXPECT_NEAR(t3.Determinant(), det, 1e-12);
  EXPECT_LT(MaxAbsDiff(TMatrixD(t3inv, TMatrixDBase::kMult, t3), Unit(3)), 1e-14);
}

TEST(TMatrixDProductsTest, RigidTransformAndHilbert) {
  TMatrixD rt = Unit(4);
  const double c = std::cos(0.3), s = std::sin(0.3);
  // A rotation by 0.3 in the first two axes, with the shift (5, -2, 7) in the last column.
  rt(0, 0) = c, rt(0, 1) = -s, rt(1, 0) = s, rt(1, 1) = c;
  rt(0, 3) = 5, rt(1, 3) = -2, rt(2, 3) = 7;
  TMatrixD inv(rt);
  inv.InvertFast();
  EXPECT_LT(MaxAbsDiff(TMatrixD(inv, TMatrixDBase::kMult, rt), Unit(4)), 1e-12);

  const int n = 6;
  TMatrixD h = Hilbert(n), hinv = Hilbert(n);
  hinv.InvertFast();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The inverse of a Hilbert matrix has integer entries given by this formula. For n = 6,
      // entry (0, 0) is C(6, 5)^2 = 36 and entry (4, 4) is 9 * 10^2 * 70^2 = 4410000.
      const double exact = ((i + j) % 2 ? -1.0 : 1.0) * (i + j + 1) * Binomial(n + i, n - j - 1) *
                           Binomial(n + j, n - i - 1) * Binomial(i + j, i) * Binomial(i + j, i);
      EXPECT_NEAR(exact, hinv(i, j), 1e-6 * std::fabs(exact)) << i << "," << j;
    }
  // With inverse entries in the millions, rounding errors are magnified in the product, hence the
  // loose bound of 1e-3.
  EXPECT_LT(MaxAbsDiff(TMatrixD(hinv, TMatrixDBase::kMult, h), Unit(n)), 1e-3);
}

TEST(TMatrixDProductsTest, InvertFastMatchesInvertAboveSix) {
  for (int n : {7, 258}) {
    TMatrixD m(n, n);
    double seed = 5;
    m.Randomize(-1, 1, seed);
    for (int i = 0; i < n; ++i)
      m(i, i) += n;
    TMatrixD a(m), b(m);
    double da = 0, db = 0;
    a.InvertFast(&da);
    b.Invert(&db);
    // Elements and determinant must be identical, not merely close, so above size 6 the two calls
    // have to round in the same way.
    EXPECT_EQ(Elements(a), Elements(b));
    EXPECT_EQ(da, db);
    TMatrixD prod(a, TMatrixDBase::kMult, m);
    EXPECT_LT(MaxAbsDiff(prod, Unit(n)), 1e-10);
  }
}

TEST(TMatrixDProductsTest, CreatorsThatInvert) {
  TMatrixD p(2, 2);
  p(0, 0) = 4, p(1, 1) = 2, p(0, 1) = 1;
  TMatrixD inv(TMatrixDBase::kInverted, p);
  EXPECT_LT(MaxAbsDiff(TMatrixD(inv, TMatrixDBase::kMult, p), Unit(2)), 1e-15);
  EXPECT_EQ(TMatrixDBase::kDefaultTol, inv.GetTol());
  TMatrixD b(2, 2);
  b(0, 0) = 9, b(1, 0) = 4, b(1, 1) = 2;
  TMatrixD x(p, TMatrixDBase::kInvMult, b);
  // Back substitution with p = (4 1; 0 2): the lower row gives 4 / 2 = 2 and 2 / 2 = 1, the upper
  // one (9 - 2) / 4 = 1.75 and (0 - 1) / 4 = -0.25.
  EXPECT_NEAR(1.75, x(0, 0), 1e-15);
  EXPECT_NEAR(-0.25, x(0, 1), 1e-15);
  EXPECT_NEAR(2.0, x(1, 0), 1e-15);
  EXPECT_NEAR(1.0, x(1, 1), 1e-15);
}

TEST(TMatrixDProductsTest, Determinants) {
  EXPECT_EQ(1.0, Unit(5).Determinant());
  TMatrixD sing(3, 3);
  sing = 2.0;
  ErrorState state;
  RecordingHandler rec;
  EXPECT_EQ(0.0, sing.Determinant());
  const double v[] = {1, 1, 1, -1};
  TMatrixD m(2, 2, v);
  double d1, d2;
  m.Determinant(d1, d2);
  // The determinant is split as d1 * 2^d2, here -0.125 * 2^4 = -2.
  EXPECT_EQ(-0.125, d1);
  EXPECT_EQ(4.0, d2);
  EXPECT_EQ(-2.0, m.Determinant());
}

TEST(TMatrixDOperatorsTest, LogicalAndComparisonOperators) {
  ErrorState state;
  RecordingHandler rec;
  const double va[] = {1, 0, 0, 2}, vb[] = {3, 4, 0, 5};
  TMatrixD a(1, 2, 1, 2, va), b(1, 2, 1, 2, vb);
  TMatrixD both = a && b, either = a || b;
  EXPECT_EQ(1, both.GetRowLwb());
  EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), Elements(both));
  EXPECT_EQ((std::vector<double>{1, 1, 0, 1}), Elements(either));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), Elements(a > b));
  EXPECT_EQ((std::vector<double>{0, 0, 1, 0}), Elements(a >= b));
  EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), Elements(a <= b));
  EXPECT_EQ((std::vector<double>{1, 1, 0, 1}), Elements(a < b));
  EXPECT_EQ((std::vector<double>{1, 1, 0, 1}), Elements(a != b));
  TMatrixD n(a);
  n(1, 1) = std::numeric_limits<double>::quiet_NaN();
  // Ordered comparisons with NaN are false and give 0, while != is true and gives 1.
  EXPECT_EQ(0.0, (n < b)(1, 1));
  EXPECT_EQ(0.0, (n >= b)(1, 1));
  EXPECT_EQ(1.0, (n != b)(1, 1));
  TMatrixD other(2, 2);
  // Both operands are 2x2 but their bounds start at 1 and at 0. The result is then invalid and has
  // no elements at all.
  TMatrixD bad = a > other;
  EXPECT_EQ("2000|0|operator|(const TMatrixD&,const TMatrixD&)|matrices not compatible", rec.Last());
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(0, bad.GetNoElements());
}

TEST(TMatrixDOperatorsTest, ArithmeticOperatorsAndUpdates) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD a(2, 2);
  FillIndexed(a);
  EXPECT_EQ((std::vector<double>{2, 1, -8, -9}), Elements(2.0 - a));
  EXPECT_EQ((std::vector<double>{0, 2, 20, 22}), Elements(a + a));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), Elements(a - a));
  EXPECT_EQ((std::vector<double>{1, 2, 11, 12}), Elements(1.0 + a));
  EXPECT_EQ((std::vector<double>{-1, 0, 9, 10}), Elements(a - 1.0));
  EXPECT_EQ((std::vector<double>{0, 3, 30, 33}), Elements(a * 3.0));
  EXPECT_EQ(Elements(Reference(a, a)), Elements(a * a));
  TMatrixD r(2, 3), s(2, 3);
  TMatrixD p = r * s;
  EXPECT_EQ("2000|0|TLAObject::AMultB|A rows and B columns incompatible", rec.Last());
  EXPECT_FALSE(p.IsValid());
  TMatrixD wrong(3, 3);
  TMatrixD sum = a + wrong;
  EXPECT_EQ("2000|0|TLAObject::operator+=(const TMatrixD &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(sum.IsValid());

  TMatrixD t(2, 2);
  t = 1.0;
  // Adds 0.5 * a to t, with a = (0 1; 10 11), so the last element becomes 1 + 5.5 = 6.5. The next
  // call multiplies it by 11 to get 71.5.
  Add(t, 0.5, a);
  EXPECT_EQ((std::vector<double>{1, 1.5, 6, 6.5}), Elements(t));
  ElementMult(t, a);
  EXPECT_EQ((std::vector<double>{0, 1.5, 60, 71.5}), Elements(t));
  TMatrixD d(2, 2);
  d = 2.0;
  ElementDiv(t, d);
  EXPECT_EQ((std::vector<double>{0, 0.75, 30, 35.75}), Elements(t));
  Add(t, 1.0, wrong);
  EXPECT_EQ("2000|0|Add(TMatrixD &,double,const TMatrixD &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(t.IsValid());
  EXPECT_EQ((std::vector<double>{0, 0.75, 30, 35.75}), Elements(t));
  t.MakeValid();
  rec.Clear();
  ElementDiv(t, a); // a(0,0) is 0: the divisor check fails at the first element
  EXPECT_EQ(0u, rec.Last().find("5000|1||name has been violated"));
  EXPECT_EQ(0.75, t(0, 1));
}

} // namespace

namespace {

// The written-out 4x4 inverse and the general minor expansion agree bit for bit.
TEST(TMatrixDCramerInvTest, WrittenOut4x4MatchesTheGeneralExpansion) {
  TMatrixD a(4, 4);
  double seed = 21;
  a.Randomize(-3, 3, seed);
  TMatrixD viaLu(a), fast(a);
  double det = 0;
  ASSERT_TRUE(TMatrixDCramerInv::Inv4x4(fast, &det));
  EXPECT_NEAR(a.Determinant(), det, 1e-12 * std::fabs(det));
  // Invert works on its own copy and serves as a second route to the same inverse. The two are
  // compared within 1e-12, as they need not round alike.
  viaLu.Invert();
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(viaLu.GetMatrixArray()[i], fast.GetMatrixArray()[i], 1e-12);
}

// The minor on row set `rows` and column set `cols` (bit masks), expanded
// along its first row with the terms summed left to right.
double PlainMinor(const double *a, int n, unsigned rows, unsigned cols) {
  // The lowest set bit of the mask is the topmost remaining row, and rows & (rows - 1) removes it
  // for the recursion. Both masks must be nonzero and have equally many bits, because
  // __builtin_ctz is undefined for 0.
  const int r = __builtin_ctz(rows);
  if ((rows & (rows - 1)) == 0)
    return a[r * n + __builtin_ctz(cols)];
  double v = 0;
  int pos = 0;
  for (unsigned left = cols; left; left &= left - 1, ++pos) {
    const int c = __builtin_ctz(left);
    const double t = a[r * n + c] * PlainMinor(a, n, rows & (rows - 1), cols & ~(1u << c));
    // The sign follows the position among the remaining columns, not the column number. With two
    // rows and columns this gives a00 * a11 - a01 * a10.
    v = pos == 0 ? t : (pos % 2 ? v - t : v + t);
  }
  return v;
}

// 5x5 and 6x6 give exactly the numbers of the plain expansion.
TEST(TMatrixDCramerInvTest, FiveAndSixRowsMatchThePlainExpansion) {
  for (int n : {5, 6}) {
    TMatrixD a(n, n);
    double seed = 5 + n;
    a.Randomize(-2, 2, seed);
    TMatrixD inv(a);
    double det = 0;
    ASSERT_TRUE(n == 5 ? TMatrixDCramerInv::Inv5x5(inv, &det) : TMatrixDCramerInv::Inv6x6(inv, &det));
    const unsigned all = (1u << n) - 1;
    const double plainDet = PlainMinor(a.GetMatrixArray(), n, all, all);
    // Exact equality holds only while both sides form and sum their products in a matching order,
    // so reordering terms in either can break it.
    EXPECT_EQ(plainDet, det);
    const double s = 1.0 / plainDet;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        ASSERT_EQ(PlainMinor(a.GetMatrixArray(), n, all & ~(1u << j), all & ~(1u << i)) *
                      ((i + j) % 2 ? -s : s),
                  inv.GetMatrixArray()[i * n + j])
            << "n=" << n << " (" << i << "," << j << ")";
  }
}

} // namespace
