// The general float matrix with symmetric operands, views and vectors.

#include "matrixkit/TMatrixF.h"
#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorF.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// Elements are listed row by row. The constructor gets only a pointer, so data must hold at least
// nrows * ncols of them.
TMatrixF Make(int nrows, int ncols, std::vector<float> data) { return TMatrixF(nrows, ncols, data.data()); }

using mktest::Elements;

// [[2, 1, 0], [1, 3, -1], [0, -1, 4]]
TMatrixFSym Sym3() {
  // Both triangles are written out and have to agree, since building from an array tests the
  // symmetry.
  const float data[9] = {2, 1, 0, 1, 3, -1, 0, -1, 4};
  return TMatrixFSym(3, data);
}

TEST(TMatrixFMixedTest, ConstructionAndAssignmentFromSymmetric) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixFSym s = Sym3();
  // Unlike the default tolerance, so g below can have this value only from s.
  s.SetTol(1e-4f);
  const TMatrixF g(s);
  EXPECT_EQ(Elements(s), Elements(g));
  EXPECT_EQ(1e-4f, g.GetTol());

  TMatrixF h(3, 3);
  h = s;
  EXPECT_EQ(Elements(s), Elements(h));
  // A target of another order is not resized by the assignment; it is marked invalid.
  TMatrixF wrong(2, 2);
  wrong = s;
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixFSym &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(wrong.IsValid());
}

// Operations with a symmetric operand are set against the same ones on gs, a general copy of s.
// The entries are small integers, so float products and sums are exact and can be compared for
// equality; only the inverse at the end needs a tolerance.
TEST(TMatrixFMixedTest, ProductsWithSymmetricOperandsMatchTheGeneralOnes) {
  const TMatrixFSym s = Sym3();
  const TMatrixF gs(s);
  const TMatrixF a = Make(3, 3, {1, 2, 0, -1, 1, 3, 2, 0, 1});
  struct Case {
    TMatrixF got;
    TMatrixF expected;
    const char *what;
  };
  // Hands an empty matrix to the call; the last argument 1 in the cases below lets the product
  // allocate it.
  auto product = [](auto f) {
    TMatrixF t;
    f(t);
    return t;
  };
  // Since s equals its transpose, "St A" is expected to be gs * a and "A St" to be a * gs.
  const Case cases[] = {
      {product([&](TMatrixF &t) { t.AMultB(a, s, 1); }), a * gs, "A S"},
      {product([&](TMatrixF &t) { t.AMultB(s, a, 1); }), gs * a, "S A"},
      {product([&](TMatrixF &t) { t.AMultB(s, s, 1); }), gs * gs, "S S"},
      {product([&](TMatrixF &t) { t.AtMultB(a, s, 1); }), TMatrixF(a, TMatrixF::kTransposeMult, gs), "At S"},
      {product([&](TMatrixF &t) { t.AtMultB(s, a, 1); }), gs * a, "St A"},
      {product([&](TMatrixF &t) { t.AMultBt(s, a, 1); }), TMatrixF(gs, TMatrixF::kMultTranspose, a), "S At"},
      {product([&](TMatrixF &t) { t.AMultBt(a, s, 1); }), a * gs, "A St"},
      {a * s, a * gs, "operator* A S"},
      {s * a, gs * a, "operator* S A"},
      {s * s, gs * gs, "operator* S S"},
      {TMatrixF(a, TMatrixF::kTransposeMult, s), TMatrixF(a, TMatrixF::kTransposeMult, gs), "creator At S"},
      {TMatrixF(s, TMatrixF::kMultTranspose, a), TMatrixF(gs, TMatrixF::kMultTranspose, a), "creator S At"},
      {TMatrixF(a, TMatrixF::kPlus, s), a + gs, "creator A+S"},
      {TMatrixF(s, TMatrixF::kMinus, a), gs - a, "creator S-A"},
      {TMatrixF(s, TMatrixF::kMinus, s), TMatrixF(3, 3), "creator S-S"},
      {a + s, a + gs, "A + S"},
      {s - a, gs - a, "S - A"},
      {a - s, a - gs, "A - S"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.got.IsValid()) << c.what;
    EXPECT_EQ(Elements(c.expected), Elements(c.got)) << c.what;
  }

  // Without the allocate flag the product is added to what the target holds.
  TMatrixF acc(3, 3);
  // Element (0, 0) of a * s is 1*2 + 2*1 + 0*0 = 4, so acc holds 5 there after the call.
  acc = 1.0f;
  acc.AMultB(a, s, 0);
  EXPECT_EQ(Elements(a * gs + 1.0f), Elements(acc));

  // Gives s^-1 * a in one step. Inverting first and multiplying afterwards rounds differently,
  // hence the comparison within 1e-6.
  const TMatrixF inv(s, TMatrixF::kInvMult, a);
  TMatrixF sinv(gs);
  sinv.Invert();
  const TMatrixF expected = sinv * a;
  for (int k = 0; k < 9; ++k)
    EXPECT_NEAR(expected.GetMatrixArray()[k], inv.GetMatrixArray()[k], 1e-6);
}

TEST(TMatrixFMixedTest, InPlaceOperationsWithSymmetricOperands) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixFSym s = Sym3();
  const TMatrixF gs(s);
  const TMatrixF a = Make(3, 3, {1, 2, 0, -1, 1, 3, 2, 0, 1});
  TMatrixF t(a);
  t *= s;
  EXPECT_EQ(Elements(a * gs), Elements(t));
  t = a;
  // Adding s and taking it away again leads back to a exactly, as sums of small integers lose
  // nothing in float.
  t += s;
  EXPECT_EQ(Elements(a + gs), Elements(t));
  t -= s;
  EXPECT_EQ(Elements(a), Elements(t));

  TMatrixF c(a);
  // Element (0, 0) becomes 1 + 2*2 = 5, and 5*2 = 10 after the element-wise product with s.
  Add(c, 2.0f, s);
  EXPECT_EQ(Elements(a + 2.0f * gs), Elements(c));
  ElementMult(c, s);
  TMatrixF c2(a + 2.0f * gs);
  ElementMult(c2, gs);
  EXPECT_EQ(Elements(c2), Elements(c));
  TMatrixF ones(3, 3);
  ones = 1.0f;
  TMatrixFSym twos(3);
  twos = 2.0f;
  ElementDiv(ones, twos);
  EXPECT_TRUE(ones == 0.5f);

  // Order 2 against the order 3 of a, so the shapes conflict in each case below.
  const TMatrixFSym small(2);
  struct Case {
    std::function<void()> run;
    std::string message;
  };
  const Case cases[] = {
      {[&] {
         // Works on a copy, because a is const and shared by the cases.
         TMatrixF x(a);
         x *= small;
       },
       "2000|0|TLAObject::operator*=(const TMatrixFSym &)|source matrix has wrong shape"},
      {[&] {
         TMatrixF x(a);
         x += small;
       },
       "2000|0|TLAObject::operator+=(const TMatrixFSym &)|matrices not compatible"},
      {[&] {
         TMatrixF x(a);
         x -= small;
       },
       "2000|0|TLAObject::operator=-(const TMatrixFSym &)|matrices not compatible"},
      {[&] {
         TMatrixF x(a);
         Add(x, 1.0f, small);
       },
       "2000|0|Add(TMatrixF &,float,const TMatrixFSym &)|matrices not compatible"},
      {[&] {
         TMatrixF x(a);
         ElementMult(x, small);
       },
       "2000|0|ElementMult(TMatrixF &,const TMatrixFSym &)|matrices not compatible"},
      {[&] {
         TMatrixF x(a);
         ElementDiv(x, small);
       },
       "2000|0|ElementDiv(TMatrixF &,const TMatrixFSym &)|matrices not compatible"},
      {[&] {
         // The target may be empty, as flag 1 allocates it; the conflict lies between the operands
         // alone.
         TMatrixF x;
         x.AtMultB(a, small, 1);
       },
       "2000|0|TLAObject::AtMultB|A rows and B columns incompatible"},
      {[&] {
         // A symmetric left operand is its own transpose, so the call ends in the plain product
         // and the report names AMultB.
         TMatrixF x;
         x.AtMultB(small, a, 1);
       },
       "2000|0|TLAObject::AMultB|A rows and B columns incompatible"},
  };
  for (const Case &c : cases) {
    c.run();
    EXPECT_EQ(c.message, rec.Last());
  }
}

TEST(TMatrixFMixedTest, LogicAndComparisonWithSymmetricOperands) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixFSym s = Sym3();
  const TMatrixF gs(s);
  // Some elements equal those of s, such as 2 at (0, 0) and 3 at (1, 1); these tell > from >= and
  // < from <=.
  const TMatrixF a = Make(3, 3, {2, 2, 0, -1, 3, 3, 0, 0, 1});
  EXPECT_EQ(Elements(a > gs), Elements(a > s));
  EXPECT_EQ(Elements(gs > a), Elements(s > a));
  EXPECT_EQ(Elements(a <= gs), Elements(a <= s));
  EXPECT_EQ(Elements(gs >= a), Elements(s >= a));
  EXPECT_EQ(Elements(gs < a), Elements(s < a));
  // The operands stand in opposite order on the two sides, as the result of && does not depend on
  // it.
  EXPECT_EQ(Elements(a && gs), Elements(s && a));
  EXPECT_EQ(Elements(a || gs), Elements(a || s));
  EXPECT_EQ(Elements(a != gs), Elements(s != a));

  const TMatrixF other(2, 2);
  const TMatrixFSym small(2);
  // The failure shows in the returned matrix, which comes back invalid; the operands are const.
  EXPECT_FALSE((a > small).IsValid());
  EXPECT_EQ("2000|0|operator>(const TMatrixF&,const TMatrixFSym&)|matrices not compatible", rec.Last());
  EXPECT_FALSE((small > a).IsValid()); // reported as its mirror
  EXPECT_EQ("2000|0|operator<(const TMatrixF&,const TMatrixFSym&)|matrices not compatible", rec.Last());
  EXPECT_FALSE((a && small).IsValid());
  EXPECT_EQ("2000|0|operator&&(const TMatrixF&,const TMatrixFSym&)|matrices not compatible", rec.Last());
}

TEST(TMatrixFMixedTest, ScalingByViews) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixF a = Make(2, 2, {1, 2, 3, 4});
  const TMatrixF d = Make(2, 2, {2, 9, 9, 4});
  TMatrixF t(a);
  // A diagonal view scales column j by d(j, j), here 2 and 4, so the second element goes from 2 to
  // 8.
  t *= TMatrixFDiag_const(d);
  EXPECT_EQ((std::vector<float>{2, 8, 6, 16}), Elements(t));
  t /= TMatrixFDiag_const(d);
  EXPECT_EQ(Elements(a), Elements(t));
  // A column view scales row i by its element i, here 9 and 4, so row 0 becomes 9, 18.
  t *= TMatrixFColumn_const(d, 1);
  EXPECT_EQ((std::vector<float>{9, 18, 12, 16}), Elements(t));
  t /= TMatrixFColumn_const(d, 1);
  // A row view scales column j by its element j, here 2 and 9. The division just before has
  // brought t back to a, which the expected values rely on.
  t *= TMatrixFRow_const(d, 0);
  EXPECT_EQ((std::vector<float>{2, 18, 6, 36}), Elements(t));
  t /= TMatrixFRow_const(d, 0);
  EXPECT_EQ(Elements(a), Elements(t));

  // Views of this matrix have length 3 and cannot scale the 2 x 2 matrix x.
  const TMatrixF wide(3, 3);
  struct Case {
    std::function<void(TMatrixF &)> run;
    std::string message;
  };
  const Case cases[] = {
      {[&](TMatrixF &x) { x /= TMatrixFDiag_const(wide); },
       "2000|0|TLAObject::operator/=(const TMatrixFDiag_const &)|wrong diagonal length"},
      {[&](TMatrixF &x) { x *= TMatrixFColumn_const(wide, 0); },
       "2000|0|TLAObject::operator*=(const TMatrixFColumn_const &)|wrong column length"},
      {[&](TMatrixF &x) { x /= TMatrixFColumn_const(wide, 0); },
       "2000|0|TLAObject::operator/=(const TMatrixFColumn_const &)|wrong column matrix"},
      {[&](TMatrixF &x) { x *= TMatrixFRow_const(wide, 0); },
       "2000|0|TLAObject::operator*=(const TMatrixFRow_const &)|wrong row length"},
      {[&](TMatrixF &x) { x /= TMatrixFRow_const(wide, 0); },
       "2000|0|TLAObject::operator/=(const TMatrixFRow_const &)|wrong row length"},
  };
  for (const Case &c : cases) {
    // Built anew for each case because a failed scaling leaves its target invalid.
    TMatrixF x(a);
    c.run(x);
    EXPECT_EQ(c.message, rec.Last());
    EXPECT_FALSE(x.IsValid());
  }
}

TEST(TMatrixFMixedTest, VectorUpdates) {
  ErrorState state;
  RecordingHandler rec;
  const float v1[2] = {1, 2}, v2[3] = {1, 10, 100};
  const TVectorF u(2, v1), w(3, v2);
  TMatrixF m(2, 3);
  // Adds 2 * u(i) * w(j) to a matrix of zeros: at (1, 2) that is 2 * 2 * 100 = 400.
  m.Rank1Update(u, w, 2.0f);
  EXPECT_EQ((std::vector<float>{2, 20, 200, 4, 40, 400}), Elements(m));
  // With "D" row i is divided by u(i), so row 0 stays and row 1 is halved.
  m.NormByColumn(u, "D");
  EXPECT_EQ((std::vector<float>{2, 20, 200, 2, 20, 200}), Elements(m));
  // With "M" column j is multiplied by w(j), so the 200 in column 2 becomes 20000.
  m.NormByRow(w, "M");
  EXPECT_EQ((std::vector<float>{2, 200, 20000, 2, 200, 20000}), Elements(m));

  TMatrixF sq(2, 2);
  sq.Rank1Update(u, 1.0f);
  EXPECT_EQ((std::vector<float>{1, 2, 2, 4}), Elements(sq));
  sq.NormByDiag(u, "D"); // divided by sqrt(|u_i u_j|)
  EXPECT_EQ(1.0f, sq(0, 0));
  // 2 / sqrt(1 * 2) has no exact float value, unlike the diagonal with 1 / 1 and 4 / 2, so this
  // one is compared approximately.
  EXPECT_FLOAT_EQ(1.4142135f, sq(0, 1));
  EXPECT_EQ(2.0f, sq(1, 1));

  TMatrixF big(3, 3);
  big.Rank1Update(u, 1.0f);
  EXPECT_EQ("2000|0|TLAObject::Rank1Update|vector too short", rec.Last());
  TMatrixF big2(3, 3);
  big2.NormByRow(u, "D");
  EXPECT_EQ("2000|0|TLAObject::NormByRow|vector shorter than matrix column", rec.Last());
  // Clears the invalid mark left by the failed NormByRow before the matrix is used again.
  big2.MakeValid();
  big2.NormByDiag(u, "D");
  EXPECT_EQ("2000|0|TLAObject::NormByDiag|vector shorter than matrix diagonal", rec.Last());
}

TEST(TMatrixFMixedTest, EigenVectorsOfANonSymmetricMatrixWarnOnce) {
  ErrorState state;
  RecordingHandler rec;
  // Upper triangular, so the eigenvalues are the diagonal elements 2 and 3. Both are real: the
  // warning comes from the lack of symmetry, not from an imaginary part that was dropped.
  const TMatrixF m = Make(2, 2, {2, 1, 0, 3});
  TVectorF values;
  const TMatrixF vectors = m.EigenVectors(values);
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ("1000|0|TLAObject::EigenVectors(TVectorF &)|Only real part of eigen-values will be returned",
            rec.Messages()[0]);
  ASSERT_EQ(2, values.GetNrows());
  EXPECT_EQ(0, values.GetLwb());
  ASSERT_TRUE(vectors.IsValid());
  // Each column is an eigenvector for its eigenvalue.
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 2; ++i) {
      // Row i of m times column k of vectors, compared with the eigenvalue times element i of that
      // same column.
      float mv = 0;
      for (int j = 0; j < 2; ++j)
        mv += m(i, j) * vectors(j, k);
      EXPECT_NEAR(values(k) * vectors(i, k), mv, 1e-5);
    }
  }
  // The sum equals the trace 2 + 3, in whatever order the values come.
  EXPECT_NEAR(5.0f, values(0) + values(1), 1e-5);

  rec.Clear();
  const TMatrixFSym s = Sym3();
  // A general matrix with symmetric elements gives no warning, so the elements decide and not the
  // type. The vector of values grows from 2 to 3 on reuse.
  TMatrixF(s).EigenVectors(values);
  EXPECT_TRUE(rec.Messages().empty());
  EXPECT_EQ(3, values.GetNrows());
}

} // namespace
