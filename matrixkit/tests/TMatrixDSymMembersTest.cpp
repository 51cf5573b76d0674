/*
 * Covers the places where general matrices, vectors and views accept a TMatrixDSym operand. A
 * lopsided matrix, its mirrored form and an unsymmetric general one are combined so that each
 * expected value tells whether the upper triangle or the whole stored square was read. That choice
 * differs between operations, so a change to one of them shouldn't be copied to the others
 * unchecked.
 */
#include "matrixkit/TMatrixDSym.h"

#include <gtest/gtest.h>

#include <vector>

#include "SymTestSupport.h"
#include "TestSupport.h"

namespace {

using mktest::Elements;
using mktest::ErrorState;
using mktest::RecordingHandler;
using mktest::Sym2;

// [[1, 2], [7, 3]]: the stored lower element is not the mirror of the upper one.
TMatrixDSym Lopsided() {
  const double v[] = {1, 2, 7, 3};
  return TMatrixDSym(2, v);
}

// What Lopsided() amounts to when only its upper triangle counts.
TMatrixD Mirrored() {
  const double v[] = {1, 2, 2, 3};
  return TMatrixD(2, 2, v);
}

// Deliberately unsymmetric, so that a swapped operand order or a missed transpose changes the
// product.
TMatrixD General() {
  const double v[] = {1, 0, 2, 1};
  return TMatrixD(2, 2, v);
}

TEST(TMatrixDSymMembersTest, ConversionAndAssignment) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym s(1, 2);
  mktest::FillIndexed(s);
  s.SetTol(1e-3);
  TMatrixD g(s);
  EXPECT_EQ(Elements(s), Elements(g));
  EXPECT_EQ(1, g.GetRowLwb());
  // Conversion to a general matrix carries the tolerance along, unlike copying one symmetric
  // matrix to another.
  EXPECT_EQ(1e-3, g.GetTol());
  TMatrixD t(1, 2, 1, 2);
  t = s;
  EXPECT_EQ(Elements(s), Elements(t));
  // The order matches, but the indices run 0..1 instead of 1..2, which is enough for the
  // assignment to be refused.
  TMatrixD wrong(2, 2);
  wrong = s;
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDSym &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(wrong.IsValid());
}

TEST(TMatrixDSymMembersTest, ProductsReadTheUpperTriangle) {
  const TMatrixDSym s = Lopsided();
  const TMatrixD m = Mirrored(), g = General();
  const TMatrixD gt(TMatrixDBase::kTransposed, g);
  struct Case {
    TMatrixD got, expected;
  };
  // G x S shows the effect: the mirrored operand gives [[1, 2], [4, 7]], while the stored 7 would
  // turn the 4 into 9. In S - G the reference converts s with its lower element, so that place
  // holds 7 - 2 = 5. S x S mixes both readings and gives [[15, 8], [23, 13]], which isn't
  // symmetric.
  const std::vector<Case> cases = {
      {TMatrixD(g, TMatrixDBase::kMult, s), TMatrixD(g, TMatrixDBase::kMult, m)},
      {TMatrixD(s, TMatrixDBase::kMult, g), TMatrixD(m, TMatrixDBase::kMult, g)},
      // The right symmetric operand of S x S is read in full.
      {TMatrixD(s, TMatrixDBase::kMult, s),
       TMatrixD(m, TMatrixDBase::kMult, TMatrixD(2, 2, s.GetMatrixArray()))},
      {TMatrixD(g, TMatrixDBase::kTransposeMult, s), TMatrixD(gt, TMatrixDBase::kMult, m)},
      {TMatrixD(s, TMatrixDBase::kTransposeMult, g), TMatrixD(m, TMatrixDBase::kMult, g)},
      {TMatrixD(s, TMatrixDBase::kMultTranspose, g), TMatrixD(m, TMatrixDBase::kMult, gt)},
      {TMatrixD(g, TMatrixDBase::kMultTranspose, s), TMatrixD(g, TMatrixDBase::kMult, m)},
      {TMatrixD(g, TMatrixDBase::kPlus, s), g + m},
      {TMatrixD(s, TMatrixDBase::kMinus, g), TMatrixD(s) - g},
      {TMatrixD(s, TMatrixDBase::kInvMult, s), TMatrixD(TMatrixDBase::kUnit, g)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The sizes must agree first, because the loop below reads four elements straight from both
    // arrays.
    ASSERT_EQ(cases[i].expected.GetNoElements(), cases[i].got.GetNoElements()) << i;
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(cases[i].expected.GetMatrixArray()[k], cases[i].got.GetMatrixArray()[k], 1e-14) << i;
  }

  // Mult adds into the target.
  TMatrixD acc(2, 2);
  acc = 1.0;
  acc.Mult(g, s);
  // g times the mirrored matrix is [[1, 2], [4, 7]], so the target filled with ones ends as 2, 3,
  // 5, 8.
  const TMatrixD gm = TMatrixD(g, TMatrixDBase::kMult, m) + 1.0;
  EXPECT_EQ(Elements(gm), Elements(acc));
  TMatrixD acc2(2, 2);
  acc2.Mult(s, g);
  EXPECT_EQ(Elements(TMatrixD(m, TMatrixDBase::kMult, g)), Elements(acc2));
}

TEST(TMatrixDSymMembersTest, ProductChecks) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD wide(2, 3), t;
  // wide has 3 columns against 2 rows of the symmetric operand, so no product exists and the
  // target is invalidated.
  t.AMultB(wide, Sym2(1, 2, 3), 1);
  EXPECT_EQ("2000|0|TLAObject::AMultB|A rows and B columns incompatible", rec.Last());
  EXPECT_FALSE(t.IsValid());
  TMatrixD self(2, 2);
  // The target may not also be an operand, since writing the result would destroy elements that
  // are still to be read.
  self.AMultB(self, Sym2(1, 2, 3), 0);
  EXPECT_EQ("2000|0|TLAObject::AMultB|this == &a", rec.Last());
  TMatrixD self2(2, 2);
  self2.AMultB(Sym2(1, 2, 3), self2, 0);
  EXPECT_EQ("2000|0|TLAObject::AMultB|this == &b", rec.Last());
}

TEST(TMatrixDSymMembersTest, InPlaceWithSymmetricOperand) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixDSym s = Lopsided();
  TMatrixD g = General();
  // The row (2, 1) becomes (2*1 + 1*7, 2*2 + 1*3) = (9, 7). By contrast, += and -= below use the
  // mirrored upper element.
  g *= s; // the whole stored square is read
  const double full[] = {1, 2, 7, 3};
  EXPECT_EQ(Elements(TMatrixD(General(), TMatrixDBase::kMult, TMatrixD(2, 2, full))), Elements(g));
  TMatrixD h = General();
  h += s;
  EXPECT_EQ(Elements(General() + Mirrored()), Elements(h));
  h -= s;
  EXPECT_EQ(Elements(General()), Elements(h));

  TMatrixD wide(2, 3);
  wide *= s;
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixDSym &)|source matrix has wrong shape", rec.Last());
  TMatrixD w2(2, 3);
  w2 -= s;
  EXPECT_EQ("2000|0|TLAObject::operator=-(const TMatrixDSym &)|matrices not compatible", rec.Last());

  TVectorD v(2);
  v(0) = 1;
  v(1) = 1;
  // Despite the operand order, this computes matrix times vector: 2 + 1 = 3 and 1 + 3 = 4.
  v *= Sym2(2, 1, 3);
  EXPECT_EQ(3.0, v(0));
  EXPECT_EQ(4.0, v(1));
  TVectorD v3(3);
  v3 *= Sym2(2, 1, 3);
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixDSym &)|vector and matrix incompatible", rec.Last());
}

TEST(TMatrixDSymMembersTest, Views) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym s(1, 3);
  mktest::FillIndexed(s);
  TMatrixDRow_const r(s, 2);
  // FillIndexed leaves row*10 + column in each element, so 23 identifies row 2, column 3.
  EXPECT_EQ(23.0, r(3));
  TMatrixDColumn c(s, 3);
  c(1) = -1;
  EXPECT_EQ(-1.0, s(1, 3));
  EXPECT_EQ(31.0, s(3, 1)); // a view does not keep the matrix symmetric
  TMatrixDDiag d(s);
  EXPECT_EQ(3, d.GetNdiags());
  d = 0.0;
  EXPECT_EQ(0.0, s(2, 2));
  TMatrixDFlat_const f(s);
  // The flat view counts from 0 along the rows, so index 1 is element (1, 2) even though the
  // matrix starts at 1.
  EXPECT_EQ(12.0, f(1));
  TMatrixDSub sub(s, 2, 3, 2, 3);
  sub = 5.0;
  EXPECT_EQ(5.0, s(3, 2));
  // The window is given in matrix indices but is itself indexed from 0: (0, 2) is s(1, 3), set to
  // -1 through the column view above.
  TMatrixDSub_const subc(s, 1, 1, 1, 3);
  EXPECT_EQ(-1.0, subc(0, 2));

  TMatrixDRow bad(s, 4);
  EXPECT_EQ("2000|0|TMatrixDRow_const(const TMatrixDSym &,int)|row index out of bounds", rec.Last());
  TMatrixDColumn_const badc(s, 0);
  EXPECT_EQ("2000|0|TMatrixDColumn_const(const TMatrixDSym &,int)|column index out of bounds", rec.Last());

  TMatrixD m(2, 2);
  m = 1.0;
  TMatrixDSub msub(m, 0, 1, 0, 1);
  // Each row (1, 1) times [[1, 2], [2, 3]] becomes (3, 5), written through the view into m.
  msub *= Sym2(1, 2, 3);
  EXPECT_EQ(3.0, m(0, 0));
  EXPECT_EQ(5.0, m(1, 1));
  // A 2x1 window can't be multiplied in place by an order 2 matrix.
  TMatrixDSub wrongSub(m, 0, 1, 0, 0);
  wrongSub *= Sym2(1, 2, 3);
  EXPECT_EQ("2000|0|operator*=(const TMatrixDSym &)|source matrix has wrong shape", rec.Last());
}

} // namespace
