/*
 * Checks TMatrixDSym arithmetic by comparing results with hand-computed values or with the same
 * calculation done through general TMatrixD objects. Inputs often carry a lower element that
 * differs from its upper mirror, so the expected numbers reveal which triangle an operation reads.
 * Where messages matter, a test declares an ErrorState, then a RecordingHandler, and compares
 * rec.Last() with a string whose fields are separated by bars. Failure cases also look at
 * IsValid(), because many operations report a mismatch by invalidating the target rather than
 * throwing.
 */
#include "matrixkit/TMatrixDSym.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SymTestSupport.h"
#include "TestSupport.h"

namespace {

using mktest::Elements;
using mktest::ErrorState;
using mktest::RecordingHandler;
using mktest::Sym2;

// Builds a well-conditioned positive definite matrix. Adding diag to each diagonal element raises
// every eigenvalue by exactly diag, which keeps the smallest one clear of zero and makes the tight
// tolerances of the inversion test reachable.
TMatrixDSym RandomPD(int n, double seed, double diag) {
  TMatrixDSym m(n);
  m.RandomizePD(-1, 1, seed);
  for (int i = 0; i < n; ++i)
    m(i, i) += diag;
  return m;
}

// The loops run over the matrix's own index bounds, so a product with a lower bound other than 0
// is also handled.
void ExpectUnit(const TMatrixD &m, double tol) {
  for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i)
    for (int j = m.GetColLwb(); j <= m.GetColUpb(); ++j)
      EXPECT_NEAR(i == j ? 1.0 : 0.0, m(i, j), tol) << i << "," << j;
}

TEST(TMatrixDSymArithTest, InvertFastSmallOrders) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym one(1);
  one(0, 0) = 4;
  double det = 0;
  one.InvertFast(&det);
  // 1/4 and 4 have exact binary forms, so exact comparison is fine here. The determinant handed
  // back is that of the matrix before inversion.
  EXPECT_EQ(0.25, one(0, 0));
  EXPECT_EQ(4.0, det);
  TMatrixDSym zero(1);
  // A zero 1x1 matrix has no inverse: the object becomes invalid while its stored element remains
  // 0.
  zero.InvertFast();
  EXPECT_FALSE(zero.IsValid());
  EXPECT_EQ(0.0, zero.GetMatrixArray()[0]);

  // Every closed-form order and two decomposition orders give the inverse.
  for (int n : {2, 3, 4, 5, 6, 7, 12}) {
    TMatrixDSym a = RandomPD(n, 17 + n, 3.0);
    TMatrixDSym inv(a);
    double d = 0;
    inv.InvertFast(&d);
    ASSERT_TRUE(inv.IsValid()) << n;
    // The tolerance scales with the determinant, whose size varies strongly with the order.
    EXPECT_NEAR(a.Determinant(), d, 1e-9 * std::fabs(d)) << n;
    ExpectUnit(a * inv, 1e-10);
    // The second inverse is multiplied from the other side, so InvertFast is checked as a right
    // inverse and Invert as a left one.
    TMatrixDSym inv2(a);
    inv2.Invert();
    ExpectUnit(inv2 * a, 1e-10);
  }
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixDSymArithTest, InvertFastSingularIsNeverReportedAsInverted) {
  ErrorState state;
  RecordingHandler rec;
  for (int n = 2; n <= 6; ++n) {
    TMatrixDSym a(n); // rank one: singular
    TVectorD v(n);
    // v = (1, ..., n) makes the update v v^T. For n = 2 that is [[1, 2], [2, 4]] with determinant
    // 1*4 - 2*2 = 0; small integers keep the cancellation exact.
    for (int i = 0; i < n; ++i)
      v(i) = i + 1;
    a.Rank1Update(v, 1.0);
    const std::vector<double> before = Elements(a);
    double det = -1;
    a.InvertFast(&det);
    EXPECT_FALSE(a.IsValid()) << n;
    // A failed inversion must leave the elements as they were, even though the matrix is now
    // marked invalid.
    EXPECT_EQ(before, Elements(a)) << n;
    // Order 3 is exempt because its routine can return before it writes the determinant; the
    // Cramer tests show the caller's value surviving.
    if (n != 3) {
      EXPECT_EQ(0.0, det) << n;
    }
  }
  // Silence is checked before the order 257 case, so that case is free to report a message.
  EXPECT_TRUE(rec.Messages().empty());
  TMatrixDSym big(257);
  big.InvertFast();
  EXPECT_FALSE(big.IsValid());
}

TEST(TMatrixDSymArithTest, Determinant) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym m(10);
  for (int i = 0; i < 10; ++i)
    m(i, i) = 100.0;
  double d1, d2;
  // The two-part form returns the value as d1 * 2^d2 and stays silent, whereas the single-number
  // form below warns for the same matrix although 100^10 = 1e20 fits in a double.
  m.Determinant(d1, d2);
  EXPECT_TRUE(rec.Messages().empty());
  const double det = m.Determinant();
  // Neighbouring doubles near 1e20 are 16384 apart, so 1e6 allows about 61 steps of rounding.
  EXPECT_NEAR(1e20, det, 1e6);
  // The expected text is formatted from d1 and d2, so the test doesn't fix how the value is split
  // between mantissa and exponent.
  EXPECT_EQ(std::string("1000|0|TMatrixDSym::Determinant|Determinant under/over-flows double: det= ") +
                std::string(Form("%.4f 2^%.0f", d1, d2)),
            rec.Last());
  EXPECT_EQ(8.0, Sym2(4, 2, 3).Determinant());
}

TEST(TMatrixDSymArithTest, Rank1UpdateAndAtMultA) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym m(2);
  TVectorD v(2);
  v(0) = 1;
  v(1) = 2;
  m.Rank1Update(v, 2.0);
  // 2 * v v^T with v = (1, 2) gives 2*1, 2*2, 2*2 and 2*4.
  EXPECT_EQ((std::vector<double>{2, 4, 4, 8}), Elements(m));
  TVectorD shortV(1);
  m.Rank1Update(shortV, 1.0);
  EXPECT_EQ("2000|0|TLAObject::Rank1Update|vector too short", rec.Last());
  EXPECT_FALSE(m.IsValid());

  // Without allocation the products add to what the matrix holds.
  TMatrixDSym acc(2);
  acc = 1.0;
  // For S = [[1, 2], [2, 3]] the product S^T S is [[5, 8], [8, 13]]; added to the ones already
  // stored it gives 6, 9, 9, 14.
  acc.AtMultA(Sym2(1, 2, 3), 0);
  EXPECT_EQ((std::vector<double>{6, 9, 9, 14}), Elements(acc));

  // A wrong order fails the check before anything is written.
  rec.Clear();
  TMatrixDSym wrong(3);
  wrong = 1.0;
  const double g[] = {1, 2, 3, 4};
  wrong.AtMultA(TMatrixD(2, 2, g), 0);
  // Nine ones still sum to 9, which shows that the target was left untouched.
  EXPECT_EQ(9.0, wrong.Sum());
  ASSERT_FALSE(rec.Messages().empty());
  // Only the start of the message is compared, so its remaining text may change freely.
  EXPECT_EQ(0u, rec.Last().find("5000|1|"));
  rec.Clear();
  wrong.AtMultA(Sym2(1, 2, 3), 0);
  EXPECT_EQ(9.0, wrong.Sum());
  EXPECT_EQ(0u, rec.Last().find("5000|1|"));
}

TEST(TMatrixDSymArithTest, SimilarityTransforms) {
  TMatrixDSym a(3);
  double seed = 5;
  a.Randomize(-1, 1, seed);
  const double bv[] = {1, 2, 0, -1, 0.5, 3};
  TMatrixD b(2, 3, bv);
  TMatrixD ag(3, 3, a.GetMatrixArray());
  // The reference B A B^T is computed with general matrices only: 2x3 times 3x3 times 3x2 gives
  // 2x2, so Similarity has to shrink s from order 3 to order 2.
  const TMatrixD expected = TMatrixD(b, TMatrixDBase::kMult, TMatrixD(ag, TMatrixDBase::kMultTranspose, b));
  TMatrixDSym s(a);
  s.Similarity(b);
  ASSERT_EQ(2, s.GetNrows());
  EXPECT_EQ(0, s.GetRowLwb());
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_NEAR(expected(i, j), s(i, j), 1e-12);

  TMatrixD bt(TMatrixDBase::kTransposed, b);
  TMatrixDSym st(a);
  // SimilarityT puts the transpose on the left, so passing B^T yields B A B^T again and the same
  // reference applies.
  st.SimilarityT(bt);
  EXPECT_EQ(Elements(s).size(), Elements(st).size());
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_NEAR(expected(i, j), st(i, j), 1e-12);

  TMatrixDSym q = Sym2(2, 1, 3), p = Sym2(1, 1, 0);
  // P Q is [[3, 4], [2, 1]], and multiplying that by P^T gives [[7, 3], [3, 2]].
  q.Similarity(p);
  // P Q P^T for P = [[1,1],[1,0]], Q = [[2,1],[1,3]].
  EXPECT_EQ((std::vector<double>{7, 3, 3, 2}), Elements(q));
}

TEST(TMatrixDSymArithTest, InPlaceArithmeticReadsTheUpperTriangle) {
  ErrorState state;
  RecordingHandler rec;
  const double av[] = {1, 2, 9, 4}; // lower element differs from the upper one
  TMatrixDSym a(2, av);
  TMatrixDSym t(2);
  // The upper 2 is written to both off-diagonal places; a 9 in the result would mean that the
  // lower triangle had been read.
  t += a;
  EXPECT_EQ((std::vector<double>{1, 2, 2, 4}), Elements(t));
  t -= a;
  EXPECT_EQ(0.0, t.Sum());
  Add(t, 0.5, a);
  EXPECT_EQ((std::vector<double>{0.5, 1, 1, 2}), Elements(t));
  // Element by element: 0.5*1, 1*2, 1*2 and 2*4. The division that follows undoes it exactly.
  ElementMult(t, a);
  EXPECT_EQ((std::vector<double>{0.5, 2, 2, 8}), Elements(t));
  ElementDiv(t, a);
  EXPECT_EQ((std::vector<double>{0.5, 1, 1, 2}), Elements(t));

  TMatrixDSym other(3);
  t += other;
  EXPECT_EQ("2000|0|TLAObject::operator+=|matrices not compatible", rec.Last());
  TMatrixDSym u(2);
  ElementMult(u, other);
  EXPECT_EQ("2000|0|ElementMult|matrices not compatible", rec.Last());

  rec.Clear();
  TMatrixDSym z(2);
  z = 1.0;
  // Dividing by a zero matrix is expected to raise the 5000 level message, not to yield infinities
  // silently.
  ElementDiv(z, TMatrixDSym(2));
  EXPECT_EQ(0u, rec.Last().find("5000|1|"));

  TMatrixDSym s(2);
  s += 1.0;
  s *= 3.0;
  s -= 1.0;
  // Each element goes 0, 1, 3, 2, and four of them sum to 8.
  EXPECT_EQ(8.0, s.Sum());
}

class AddOne : public TElementActionD {
public:
  void Operate(double &e) const override { e += 1; }
};

// Overwrites each visited element with its position, row*10 + column, so the stored value shows
// which indices were current when it was written.
class RowTimesCol : public TElementPosActionD {
public:
  void Operate(double &e) const override { e = fCurRow * 10 + fCurCol; }
};

TEST(TMatrixDSymArithTest, ApplyAndRandomFills) {
  const double av[] = {1, 2, 9, 4};
  TMatrixDSym a(2, av);
  // The lower 9 is replaced by the processed upper element, 2 + 1 = 3; handling it separately
  // would give 10.
  a.Apply(AddOne());
  EXPECT_EQ((std::vector<double>{2, 3, 3, 5}), Elements(a));
  TMatrixDSym p(1, 2);
  p.Apply(RowTimesCol());
  // Place (2, 1) holds 12 and not 21, because the action runs for (1, 2) and its result is
  // mirrored.
  EXPECT_EQ((std::vector<double>{11, 12, 12, 22}), Elements(p));

  TMatrixDSym r(4);
  double seed = 3;
  r.Randomize(-2, 2, seed);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(r(i, j), r(j, i));
      EXPECT_LE(std::fabs(r(i, j)), 2.0);
    }

  TMatrixDSym pd(5);
  seed = 7;
  pd.RandomizePD(-1, 1, seed);
  TVectorD values;
  pd.EigenVectors(values);
  for (int i = 0; i < 5; ++i) {
    // A symmetric matrix is positive definite exactly when all its eigenvalues are positive.
    EXPECT_GT(values(i), 0.0);
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(pd(i, j), pd(j, i));
  }
}

TEST(TMatrixDSymArithTest, EigenVectorsWithOtherLowerBound) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym a(1, 2);
  a(1, 1) = 2;
  a(1, 2) = a(2, 1) = 1;
  a(2, 2) = 2;
  TVectorD values;
  // With indices 1..2 the eigenvectors come back usable, but a default-constructed values vector
  // ends up invalid with an error. Callers must check it before reading eigenvalues.
  TMatrixD vectors = a.EigenVectors(values);
  EXPECT_EQ(1, vectors.GetRowLwb());
  EXPECT_FALSE(values.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(const TVectorD &)|vectors not compatible", rec.Last());
}

TEST(TMatrixDSymArithTest, FreeOperators) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym a = Sym2(1, 0, 1), b = Sym2(1, 1, 0);
  // Logical and relational operators work per element and return matrices of 1 and 0. For a > b
  // the pairs are 1>1, 0>1, 0>1 and 1>0, giving 0, 0, 0, 1.
  EXPECT_EQ((std::vector<double>{1, 0, 0, 0}), Elements(a && b));
  EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), Elements(a || b));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 1}), Elements(a > b));
  EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), Elements(a >= b));
  EXPECT_EQ((std::vector<double>{1, 1, 1, 0}), Elements(a <= b));
  EXPECT_EQ((std::vector<double>{0, 1, 1, 0}), Elements(a < b));
  EXPECT_EQ((std::vector<double>{4, 3, 3, 2}), Elements(5.0 - Sym2(1, 2, 3)));
  EXPECT_EQ((std::vector<double>{2, 1, 1, 1}), Elements(a + b));
  EXPECT_EQ((std::vector<double>{0, -1, -1, 1}), Elements(a - b));
  EXPECT_EQ((std::vector<double>{2, 0, 0, 2}), Elements(2.0 * a));
  // The scalar is added to every element, not just to the diagonal.
  EXPECT_EQ((std::vector<double>{3, 2, 2, 3}), Elements(a + 2.0));

  TMatrixDSym c(3);
  TMatrixDSym r = a && c;
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ("2000|0|operator&&(const TMatrixDSym&,const TMatrixDSym&)|matrices not compatible", rec.Last());

  TMatrixDSym z1(2), z2(2);
  z2(0, 1) = -0.0;
  // Equality follows the bit pattern, not the numeric value: -0.0 differs from 0.0, while two NaNs
  // with identical bits compare equal.
  EXPECT_FALSE(z1 == z2);
  z1(1, 1) = z2(1, 1) = std::numeric_limits<double>::quiet_NaN();
  z2(0, 1) = 0.0;
  EXPECT_TRUE(z1 == z2);
}

TEST(TMatrixDSymArithTest, MixedWithGeneralMatrices) {
  ErrorState state;
  RecordingHandler rec;
  const double sv[] = {1, 2, 7, 3}; // stored lower element is ignored
  TMatrixDSym s(2, sv);
  const double gv[] = {1, 0, 2, 1};
  TMatrixD g(2, 2, gv);
  const double mirrored[] = {1, 2, 2, 3};
  // sm is the general matrix that s should act as. Running each mixed operator on both shows
  // whether the lower 7 leaks into a result.
  TMatrixD sm(2, 2, mirrored);

  EXPECT_EQ(Elements(g + sm), Elements(g + s));
  EXPECT_EQ(Elements(g + sm), Elements(s + g));
  EXPECT_EQ(Elements(g - sm), Elements(g - s));
  EXPECT_EQ(Elements(sm - g), Elements(s - g));
  EXPECT_EQ(Elements(g * sm), Elements(g * s));
  EXPECT_EQ(Elements(sm * g), Elements(s * g));
  // The right factor is built from the mirrored array because a symmetric right operand is read in
  // full, including its lower triangle.
  EXPECT_EQ(Elements(sm * sm), Elements(s * TMatrixDSym(2, mirrored)));
  EXPECT_EQ(Elements(g < sm), Elements(g < s));
  // With the symmetric matrix on the left, each relation must equal its reversed form: s > g is g
  // < s.
  EXPECT_EQ(Elements(g < sm), Elements(s > g));
  EXPECT_EQ(Elements(g >= sm), Elements(s <= g));
  EXPECT_EQ(Elements(g != sm), Elements(s != g));
  EXPECT_EQ(Elements(g && sm), Elements(s && g));

  TMatrixD t(g);
  Add(t, 0.5, s);
  // g + 0.5*sm gives 1 + 0.5, 0 + 1, 2 + 1 and 1 + 1.5.
  EXPECT_EQ((std::vector<double>{1.5, 1, 3, 2.5}), Elements(t));
  ElementMult(t, s);
  EXPECT_EQ((std::vector<double>{1.5, 2, 6, 7.5}), Elements(t));
  ElementDiv(t, s);
  EXPECT_EQ((std::vector<double>{1.5, 1, 3, 2.5}), Elements(t));

  TMatrixD wide(2, 3);
  TMatrixD bad = wide + s;
  EXPECT_FALSE(bad.IsValid());
  // The sum reports its mismatch under the name of operator+=, so the message doesn't name the
  // operator the caller wrote.
  EXPECT_EQ("2000|0|TLAObject::operator+=(const TMatrixDSym &)|matrices not compatible", rec.Last());
  TMatrixD rel = wide < s;
  EXPECT_EQ("2000|0|operator<(const TMatrixD&,const TMatrixDSym&)|matrices not compatible", rec.Last());
  TMatrixD swapped = s < wide;
  EXPECT_FALSE(swapped.IsValid());
  // Likewise s < wide is reported as operator> with the operands exchanged.
  EXPECT_EQ("2000|0|operator>(const TMatrixD&,const TMatrixDSym&)|matrices not compatible", rec.Last());

  TVectorD v(2);
  v(0) = 1;
  v(1) = 1;
  const TVectorD w = Sym2(2, 1, 3) * v;
  EXPECT_EQ(3.0, w(0));
  EXPECT_EQ(4.0, w(1));
}

} // namespace
