/*
 * Checks the arithmetic of the double vector: element-wise functions, norms, comparisons with a
 * scalar, selection by a second vector, products with matrices, and the free functions that
 * combine vectors. Small vectors are built in place by V and their raw storage is compared through
 * Elements. Misuse is expected to leave a message in the RecordingHandler, and in several
 * operations also to mark the target invalid. Message counts and validity carry over from step to
 * step within a test, so the order of the statements matters.
 */
#include "matrixkit/TVectorD.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// Builds a vector from a list, with the upper bound set to lwb + size - 1: three values with lwb 5
// get the bounds 5..7. The list is destroyed on return, so the vector has to hold its own copy of
// the values.
TVectorD V(std::vector<double> e, int lwb = 0) {
  return TVectorD(lwb, lwb + static_cast<int>(e.size()) - 1, e.data());
}

// Reads the storage from its first element and ignores the lower bound, so vectors with different
// bounds but equal values give equal results.
std::vector<double> Elements(const TVectorD &v) {
  return std::vector<double>(v.GetMatrixArray(), v.GetMatrixArray() + v.GetNrows());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TVectorDArithmeticTest, ElementWiseFunctionsAndChecks) {
  ErrorState state;
  RecordingHandler rec;
  // The root of a negative element is refused: -1 stays as it is and one message is reported,
  // while 4 still becomes 2.
  TVectorD s = V({4, -1});
  s.Sqrt();
  EXPECT_EQ(2.0, s(0));
  EXPECT_EQ(-1.0, s(1));
  EXPECT_EQ(1u, rec.Messages().size());
  // NaN passes through Invert without a message. The count is still 1 before the zero vector is
  // inverted and 2 after it.
  TVectorD inv = V({2, kNaN});
  inv.Invert();
  EXPECT_EQ(0.5, inv(0));
  EXPECT_TRUE(std::isnan(inv(1)));
  TVectorD zero = V({2, 0});
  zero.Invert();
  EXPECT_EQ(0.5, zero(0));
  EXPECT_EQ(2u, rec.Messages().size());
  TVectorD n = V({3, 4});
  n.Normalize();
  EXPECT_EQ((std::vector<double>{0.6, 0.8}), Elements(n));
  // A zero vector has no length to divide by, so Normalize reports the third message.
  TVectorD nn = V({0, 0});
  nn.Normalize();
  EXPECT_EQ(3u, rec.Messages().size());

  TVectorD f = V({-1.5, 2.5, -3});
  f.Abs();
  EXPECT_EQ((std::vector<double>{1.5, 2.5, 3}), Elements(f));
  f.Floor();
  EXPECT_EQ((std::vector<double>{1, 2, 3}), Elements(f));
  // The squares 1, 4, 9 become 1.5, 4.5, 9.5 and are rounded up to 2, 5, 10.
  f.Sqr();
  f += 0.5;
  f.Ceil();
  EXPECT_EQ((std::vector<double>{2, 5, 10}), Elements(f));
  f -= 1;
  f *= 2;
  EXPECT_EQ((std::vector<double>{2, 8, 18}), Elements(f));
  f.Zero();
  EXPECT_TRUE(f == 0.0);
  f = 3.0;
  EXPECT_TRUE(f == 3.0);
}

TEST(TVectorDArithmeticTest, NormsAndStatistics) {
  TVectorD v = V({3, 1, 1}, 5);
  // MinIndex returns a position counted from 0, not an index within the bounds 5..7. Of the two
  // equal minima the first one wins.
  EXPECT_EQ(1.0, v.MinIndex());
  EXPECT_EQ(1.0, v.Min());
  EXPECT_EQ(3.0, v.Max());
  EXPECT_EQ(5.0, v.Norm1());
  EXPECT_EQ(11.0, v.Norm2Sqr());
  EXPECT_EQ(3.0, v.NormInf());
  EXPECT_EQ(5.0, v.Sum());
  // NaN counts as non-zero, so only the 0 is left out.
  EXPECT_EQ(2, V({1, 0, kNaN}).NonZeros());
  TVectorD empty;
  // An empty vector has no minimum position, which -1 signals, while the value functions fall back
  // to 0.
  EXPECT_EQ(-1.0, empty.MinIndex());
  EXPECT_EQ(0.0, empty.NormInf());
  EXPECT_EQ(0.0, empty.Min());

  // IsZero and Trim ignore the sign and treat 1e-33 as zero but 1e-31 as a real value.
  EXPECT_TRUE(V({1e-33, -1e-33}).IsZero());
  EXPECT_FALSE(V({1e-31}).IsZero());
  TVectorD t = V({1e-33, 1e-31});
  t.Trim();
  EXPECT_EQ((std::vector<double>{0, 1e-31}), Elements(t));

  // A comparison with a scalar holds only if it holds for each element. The single 0 makes !=
  // false here, so != is not the negation of ==.
  EXPECT_FALSE(V({1, 0}) != 0.0);
  EXPECT_TRUE(V({1, 2}) != 0.0);
  // With no elements there is nothing to contradict a comparison, so an empty vector satisfies
  // both of these.
  EXPECT_TRUE(empty != 0.0);
  EXPECT_TRUE(empty == 7.0);
  // NaN fails an ordering test but satisfies !=, as the floating-point rules demand.
  EXPECT_FALSE(V({1, kNaN}) > 0.0);
  EXPECT_TRUE(V({1, kNaN}) != 0.0);
  EXPECT_TRUE(V({1, 2}) >= 1.0);
  EXPECT_TRUE(V({1, 2}) <= 2.0);
  EXPECT_TRUE(V({1, 2}) < 3.0);
}

TEST(TVectorDArithmeticTest, SelectionVectors) {
  ErrorState state;
  RecordingHandler rec;
  TVectorD sel = V({0, 1, 0});
  // A vector matches if it has no non-zero element where the selection is zero. The 2 at the last
  // position breaks this in the next vector.
  EXPECT_TRUE(V({0, 7, 0}).MatchesNonZeroPattern(sel));
  TVectorD notMatching = V({0, 7, 2});
  EXPECT_FALSE(notMatching.MatchesNonZeroPattern(sel));
  // Only the selected positions are examined, so the -5 at position 0 does not count.
  EXPECT_TRUE(V({-5, 2, 3}).SomePositive(V({0, 1, 1})));
  TVectorD v = V({1, 2, 3});
  v.AddSomeConstant(10, sel);
  EXPECT_EQ((std::vector<double>{1, 12, 3}), Elements(v));
  // Negative zero counts as zero and NaN as non-zero in a selection: the 1 is cleared, while 12
  // and 3 stay.
  v.SelectNonZeros(V({-0.0, kNaN, 1}));
  EXPECT_EQ((std::vector<double>{0, 12, 3}), Elements(v));

  // The reaction to a wrong length differs by method. The two queries return false and
  // AddSomeConstant only reports, all three leaving the vector valid, whereas SelectNonZeros marks
  // it invalid.
  TVectorD shorter = V({1});
  EXPECT_FALSE(v.MatchesNonZeroPattern(shorter));
  EXPECT_EQ("2000|0|TLAObject::MatchesNonZeroPattern(const TVectorD&)|vector's not compatible", rec.Last());
  EXPECT_TRUE(v.IsValid());
  EXPECT_FALSE(v.SomePositive(shorter));
  EXPECT_EQ("2000|0|TLAObject::SomePositive(const TVectorD&)|vector's not compatible", rec.Last());
  v.AddSomeConstant(1, shorter);
  EXPECT_EQ(
      "2000|0|TLAObject::AddSomeConstant(double,const TVectorD &)(const TVectorD&)|vector's not compatible",
      rec.Last());
  EXPECT_TRUE(v.IsValid());
  v.SelectNonZeros(shorter);
  EXPECT_EQ("2000|0|TLAObject::SelectNonZeros(const TVectorD &|vector's not compatible", rec.Last());
  EXPECT_FALSE(v.IsValid());
  // Clears the flag left by the previous refusal, so that the next operation starts from a valid
  // vector.
  v.MakeValid();
  v += shorter;
  EXPECT_EQ("2000|0|TLAObject::operator+=(const TVectorD &)|vector's not compatible", rec.Last());
  v.MakeValid();
  v -= shorter;
  EXPECT_EQ("2000|0|TLAObject::operator-=(const TVectorD &)|vector's not compatible", rec.Last());
}

// Stores the current index in the element. For bounds 3..5 the result is 3, 4, 5, which shows that
// fCurRow follows the vector's own bounds and is not an offset from 0.
struct IndexWriter : TElementPosActionD {
  void Operate(double &e) const override { e = fCurRow; }
};

TEST(TVectorDArithmeticTest, ApplyAndRandomize) {
  TVectorD v(3, 5);
  v.Apply(IndexWriter());
  EXPECT_EQ((std::vector<double>{3, 4, 5}), Elements(v));
  // Randomize advances the seed it is given, so two separate variables with the same start value
  // are needed to get the same sequence twice.
  double s1 = 9, s2 = 9;
  TVectorD a(4), b(4);
  a.Randomize(-2, 2, s1);
  b.Randomize(-2, 2, s2);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a < 2.0);
  EXPECT_TRUE(a > -2.0);
  // A range of zero width still uses one draw per element. After four elements the seed equals one
  // advanced by four direct calls of Drand.
  double s3 = 9, s4 = 9;
  a.Randomize(1.5, 1.5, s3);
  EXPECT_TRUE(a == 1.5);
  for (int i = 0; i < 4; ++i)
    Drand(s4);
  EXPECT_EQ(s4, s3);
}

TEST(TVectorDArithmeticTest, MatrixProducts) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD a(0, 1, 0, 2);
  mktest::FillIndexed(a);
  TVectorD v = V({1, 2, 3});
  // The matrix rows are (0, 1, 2) and (10, 11, 12), so the product has 2 elements, 8 and 68.
  TVectorD r = a * v;
  EXPECT_EQ(2, r.GetNrows());
  EXPECT_EQ((std::vector<double>{0 + 2 + 6, 10 + 22 + 36}), Elements(r));

  // A 2x3 matrix turns 3 elements into 2, which means a resize. The vector only borrows this array
  // and may not resize it, so the product is refused.
  double storage[3] = {1, 2, 3};
  TVectorD window;
  window.Use(3, storage);
  window *= a;
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixD &)|vector has to be resized but not owner",
            rec.Last());
  EXPECT_FALSE(window.IsValid());
  TVectorD wrong = V({1, 2});
  wrong *= a;
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixD &)|vector and matrix incompatible", rec.Last());

  // Ones on the anti-diagonal reverse the order of the elements, which makes a mix-up of rows and
  // columns with the input visible.
  TMatrixD anti(3, 3);
  anti(0, 2) = anti(1, 1) = anti(2, 0) = 1;
  TVectorD f = V({1, 2, 3}, 7); // the vector's own lower bound plays no part
  f.FastPreMult(anti);
  EXPECT_EQ((std::vector<double>{3, 2, 1}), Elements(f));

  const int n = 120; // above the small work array
  TMatrixD big(n, n);
  big.UnitMatrix();
  big *= 2.0;
  TVectorD longv(n);
  longv = 1.5;
  longv *= big;
  EXPECT_TRUE(longv == 3.0);
}

TEST(TVectorDArithmeticTest, FreeFunctions) {
  ErrorState state;
  RecordingHandler rec;
  // Equal lengths are not enough: bounds 0..2 and 1..3 are incompatible, and the product then
  // returns 0 along with the message.
  EXPECT_EQ(0.0, V({1, 2, 3}) * V({1, 2, 3}, 1));
  EXPECT_EQ("2000|0|operator*(const TVectorD &,const TVectorD &)|vector's are incompatible", rec.Last());
  EXPECT_EQ(14.0, V({1, 2, 3}) * V({1, 2, 3}));
  // Equality between vectors does not follow floating-point rules: 0.0 and -0.0 differ, while NaN
  // equals NaN. Bounds must agree too, and an invalid vector is not even equal to itself.
  EXPECT_FALSE(V({0.0}) == V({-0.0}));
  EXPECT_FALSE(V({1}) == V({1}, 1));
  TVectorD invalid = V({1});
  invalid.Invalidate();
  EXPECT_FALSE(invalid == invalid);
  EXPECT_TRUE(V({kNaN}) == V({kNaN}));

  EXPECT_FALSE(AreCompatible(invalid, V({1}), 1));
  EXPECT_EQ("2000|0|AreCompatible|vector 1 not initialized", rec.Last());
  EXPECT_FALSE(AreCompatible(V({1}), invalid, 1));
  EXPECT_EQ("2000|0|AreCompatible|vector 2 not initialized", rec.Last());
  EXPECT_FALSE(AreCompatible(V({1}), V({1, 2}), 1));
  EXPECT_EQ("2000|0|AreCompatible|vectors 1 and 2 not compatible", rec.Last());

  EXPECT_EQ((std::vector<double>{4, 6}), Elements(V({1, 2}) + V({3, 4})));
  EXPECT_EQ((std::vector<double>{-2, -2}), Elements(V({1, 2}) - V({3, 4})));
  EXPECT_EQ((std::vector<double>{2, 4}), Elements(2.0 * V({1, 2})));

  TVectorD t = V({0.1, 0.2});
  Add(t, -1.0, V({0.3, 0.7}));
  // The expected value is written as an expression because the comparison is exact. In binary
  // arithmetic 0.1 - 0.3 is not the same number as -0.2.
  EXPECT_EQ(0.1 - 0.3, t(0));
  Add(t, 2.0, V({1, 1}));
  EXPECT_EQ(1 * 2.0 + (0.1 - 0.3), t(0));
  TVectorD d = V({1, 1});
  // Adds 2 * 1 / 0 and 2 * 1 / 2 to the ones. Without a selection vector the zero divisor is used
  // as it is and yields infinity.
  AddElemDiv(d, 2.0, V({1, 1}), V({0, 2}));
  EXPECT_TRUE(std::isinf(d(0)));
  EXPECT_EQ(2.0, d(1));
  TVectorD m = V({1, 1});
  AddElemMult(m, 1.0, V({2, 3}), V({4, 5}));
  EXPECT_EQ((std::vector<double>{9, 16}), Elements(m));
  // The selection limits the update to the first element, 9 - 2*4 = 1, and 16 is left alone.
  AddElemMult(m, -1.0, V({2, 3}), V({4, 5}), V({1, 0}));
  EXPECT_EQ((std::vector<double>{1, 16}), Elements(m));
  // The lengths are checked before anything is written, so the target becomes invalid but keeps 1
  // and 16.
  AddElemMult(m, 1.0, V({2, 3}), V({4}));
  EXPECT_EQ(
      "2000|0|AddElemMult(TVectorD &,double,const TVectorD &,const TVectorD &)|vector's are incompatible",
      rec.Last());
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ((std::vector<double>{1, 16}), Elements(m));
  m.MakeValid();
  AddElemDiv(m, 1.0, V({2, 3}), V({4, 5}), V({1}));
  EXPECT_EQ(
      "2000|0|AddElemDiv(TVectorD &,double,const TVectorD &,const TVectorD &,onst TVectorD &)|vector's are "
      "incompatible",
      rec.Last());
  m.MakeValid();
  ElementMult(m, V({2, 0.5}));
  EXPECT_EQ((std::vector<double>{2, 8}), Elements(m));
  // Only the second element is selected: 8 / 4 = 2, while the first stays 2.
  ElementDiv(m, V({2, 4}), V({0, 1}));
  EXPECT_EQ((std::vector<double>{2, 2}), Elements(m));
  ElementDiv(m, V({2, 4}), V({0}));
  EXPECT_EQ("2000|0|ElementDiv(TVectorD &,const TVectorD &,const TVectorD &)|vector's are incompatible",
            rec.Last());
  EXPECT_FALSE(m.IsValid());
}

TEST(TVectorDArithmeticTest, CompareAndVerify) {
  ErrorState state;
  RecordingHandler rec;
  testing::internal::CaptureStdout();
  // The largest difference is |2 - 4| = 2 at index 1. The relative error divides it by the mean of
  // the two values, 2 / 3, and the last line is 2 / sqrt(3 * 5) = 0.516398.
  Compare(V({1, 2}), V({1, 4}));
  EXPECT_EQ("\n\nComparison of two TVectorDs:\n\nMaximal discrepancy    \t\t2\n   occured at the point\t\t(1)"
            "\n Vector 1 element is    \t\t2\n Vector 2 element is    \t\t4\n Absolute error v2[i]-v1[i]\t\t2"
            "\n Relative error\t\t\t\t0.666667\n\n||Vector 1||   \t\t\t3\n||Vector 2||   \t\t\t5"
            "\n||Vector1-Vector2||\t\t\t\t2\n||Vector1-Vector2||/sqrt(||Vector1|| ||Vector2||)\t0.516398\n\n",
            testing::internal::GetCapturedStdout());
  Compare(V({1}), V({1, 2}));
  EXPECT_EQ("2000|0|Compare(const TVectorD &,const TVectorD &)|vectors are incompatible", rec.Last());

  rec.Clear();
  testing::internal::CaptureStdout();
  // A passing check prints nothing, so the captured text comes from the failing call alone. The
  // printed line shows the deviation found, 0.5, whereas the reported message shows the limit,
  // 0.1.
  EXPECT_TRUE(VerifyVectorValue(V({1, 1, 1}), 1, 1, 0.1));
  EXPECT_FALSE(VerifyVectorValue(V({1, 1.5, 1}), 1, 1, 0.1));
  EXPECT_EQ("Largest dev for (1); dev = |1.5 - 1| = 0.5\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("2000|0|VerifyVectorValue|Deviation > 0.1\n", rec.Last());
  // Vectors with different bounds cannot be identical, whatever they hold, so this fails although
  // both contain a single 1.
  EXPECT_FALSE(VerifyVectorIdentity(V({1}), V({1}, 1), 1, 1));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(VerifyVectorIdentity(V({1, 2}), V({1, 3}), 1, 0.5));
  EXPECT_EQ("Largest dev for (1); dev = |2 - 3| = 1\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("2000|0|VerifyVectorIdentity|Deviation > 0.5\n", rec.Last());
}

} // namespace
