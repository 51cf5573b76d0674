/*
 * Exercises the single-precision matrix class from construction and storage through conversion,
 * arithmetic, inversion and printing, using small matrices whose results can be worked out by
 * hand. Elements are compared exactly where the float arithmetic is predictable and within a bound
 * where rounding builds up. Tests that expect refusals put a RecordingHandler in place before the
 * calls, then compare the recorded text and often the matrix's validity flag. That flag stays down
 * after a refusal until MakeValid, so the order of calls inside a test matters. Several expected
 * values hold only if intermediate sums or minors are rounded to float, so widening an accumulator
 * would make those tests fail.
 */
#include "matrixkit/TMatrixF.h"
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TMatrixFCramerInv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::FillIndexed;
using mktest::RecordingHandler;

// A power of two has a one-bit significand, so this double converts to float without rounding. The
// exact comparisons of the default tolerance rely on that.
constexpr double kTwoToMinus52 = 2.220446049250313e-16;

// The values are given row by row. Only a pointer reaches the constructor, so the vector must hold
// at least nrows * ncols values.
TMatrixF Make(int nrows, int ncols, std::vector<float> data) { return TMatrixF(nrows, ncols, data.data()); }

using mktest::Elements;

// Tells inline storage from separate storage by asking whether the element array starts within the
// bytes of the object itself. The end is exclusive, since o + sizeof(TMatrixF) is already past the
// object.
bool InsideObject(const TMatrixF &m) {
  const char *p = reinterpret_cast<const char *>(m.GetMatrixArray());
  const char *o = reinterpret_cast<const char *>(&m);
  return p >= o && p < o + sizeof(TMatrixF);
}

// ---- base: state, tolerance, transfer

TEST(TMatrixFBaseTest, ToleranceIsTheDoubleDefault) {
  TMatrixF bounds(1, 3, 2, 4);
  EXPECT_EQ(static_cast<float>(kTwoToMinus52), bounds.GetTol());
  EXPECT_EQ(kTwoToMinus52, static_cast<double>(bounds.GetTol())); // exact as a float
  TMatrixF sized(2, 2);
  EXPECT_EQ(bounds.GetTol(), sized.GetTol());

  // A negative tolerance is ignored. SetTol returns the value that was in force before the call,
  // which is why setting 0.5 below still yields the default.
  EXPECT_EQ(bounds.GetTol(), bounds.SetTol(-1.0f));
  EXPECT_EQ(static_cast<float>(kTwoToMinus52), bounds.GetTol());
  EXPECT_EQ(static_cast<float>(kTwoToMinus52), bounds.SetTol(0.5f));
  EXPECT_EQ(0.5f, bounds.GetTol());

  TMatrixF fixed(2, 2, 1e-3f, true);
  EXPECT_EQ(1e-3f, fixed.GetTol());
  fixed = sized;
  EXPECT_EQ(1e-3f, fixed.GetTol()); // a fixed tolerance is kept on assignment
}

TEST(TMatrixFBaseTest, StorageInsideTheObjectUpTo25Elements) {
  TMatrixF small(5, 5);
  // 5 x 5 is exactly 25 elements and still fits in the object; 5 x 6 is 30 and does not.
  TMatrixF large(5, 6);
  EXPECT_TRUE(InsideObject(small));
  EXPECT_FALSE(InsideObject(large));
  FillIndexed(large);
  TMatrixF copy(large);
  // Writing to the copy must leave the source alone, which shows that the two do not share their
  // separate storage.
  copy(0, 0) = -1;
  EXPECT_EQ(0.0f, large(0, 0));
  EXPECT_EQ(45.0f, copy(4, 5));

  // Shrinking to 6 elements brings the storage back into the object and keeps the overlapping
  // upper left block: 0, 1, 2 from row 0 and 10, 11, 12 from row 1.
  large.ResizeTo(2, 3);
  EXPECT_TRUE(InsideObject(large));
  EXPECT_EQ((std::vector<float>{0, 1, 2, 10, 11, 12}), Elements(large));
}

TEST(TMatrixFBaseTest, RowPiecesCopyExactlyTheRequestedCount) {
  ErrorState state;
  RecordingHandler rec;
  // Rows run from 1 to 2 and columns from 1 to 3, and FillIndexed gives element (i, j) the value
  // 10 * i + j. Two elements from row 2, column 2 are therefore 22 and 23.
  TMatrixF m(1, 2, 1, 3);
  FillIndexed(m);
  float out[4] = {-7, -7, -7, -7};
  m.ExtractRow(2, 2, out, 2);
  EXPECT_EQ(22.0f, out[0]);
  EXPECT_EQ(23.0f, out[1]);
  // The -7 filler survives, so nothing is written past the requested count.
  EXPECT_EQ(-7.0f, out[2]);

  // Two elements from column 3 would need column 4. The refused read leaves the matrix valid,
  // whereas the refused InsertRow below invalidates it.
  m.ExtractRow(2, 3, out, 2);
  EXPECT_EQ("2000|0|TLAObject::ExtractRow|row length 2 out of range", rec.Last());
  EXPECT_TRUE(m.IsValid());

  const float row[3] = {5, 6, 7};
  // Without a count the whole row length of 3 is assumed, and from column 2 that would run to
  // column 4.
  m.InsertRow(1, 2, row);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|row length 3 out of range", rec.Last());
  EXPECT_FALSE(m.IsValid());
  m.MakeValid();
  m.InsertRow(3, 1, row);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|row 3 out of matrix range", rec.Last());
}

TEST(TMatrixFBaseTest, ColumnOrderTransfer) {
  const float cols[6] = {1, 2, 3, 4, 5, 6};
  TMatrixF m(2, 3, cols, "F");
  // The input is read down the columns: 1, 2 form column 0 and 3, 4 column 1, so row 0 becomes 1,
  // 3, 5. The option letter works in either case, as the way back with "f" shows.
  EXPECT_EQ((std::vector<float>{1, 3, 5, 2, 4, 6}), Elements(m));
  float back[6];
  m.GetMatrix2Array(back, "f");
  EXPECT_EQ(0, std::memcmp(cols, back, sizeof back));
}

TEST(TMatrixFBaseTest, NormsAndReductionsInFloat) {
  const TMatrixF m = Make(2, 2, {1, -2, 3, 4});
  // The row norm is the largest sum of magnitudes in a row, 3 + 4 = 7; the column norm is the same
  // by columns, 2 + 4 = 6.
  EXPECT_EQ(7.0f, m.RowNorm());
  EXPECT_EQ(6.0f, m.ColNorm());
  EXPECT_EQ(7.0f, m.NormInf());
  EXPECT_EQ(6.0f, m.Norm1());
  // E2Norm is the sum of squares with no root taken: 1 + 4 + 9 + 16 = 30.
  EXPECT_EQ(30.0f, m.E2Norm());
  EXPECT_EQ(6.0f, m.Sum());
  EXPECT_EQ(-2.0f, m.Min());
  EXPECT_EQ(4.0f, m.Max());
  EXPECT_EQ(4, m.NonZeros());

  // Accumulated in float: 1e8 + 1 is 1e8 in single precision.
  const TMatrixF big = Make(1, 3, {1e8f, 1, -1e8f});
  EXPECT_EQ(0.0f, big.Sum());
}

TEST(TMatrixFBaseTest, PredicatesUseTheSquaredTolerance) {
  TMatrixF m = Make(2, 2, {1, 1e-31f, 0, 1});
  EXPECT_FALSE(m.IsDiagonal()); // 1e-31 exceeds (2^-52)^2, about 4.9e-32
  EXPECT_FALSE(m.IsUnitMatrix());
  m.Trim();
  EXPECT_EQ(1e-31f, m(0, 1));
  // The bound is now (1e-15)^2 = 1e-30, which is above 1e-31, so the off-diagonal element counts
  // as zero.
  m.SetTol(1e-15f);
  EXPECT_TRUE(m.IsDiagonal());
  EXPECT_TRUE(m.IsUnitMatrix());
  // Symmetry does not use the tolerance: 1e-31 against 0 is still a difference. It holds only once
  // Trim has stored a real zero.
  EXPECT_FALSE(m.IsSymmetric());
  m.Trim();
  EXPECT_EQ(0.0f, m(0, 1));
  EXPECT_TRUE(m.IsSymmetric());
}

TEST(TMatrixFBaseTest, ElementWiseTransformations) {
  TMatrixF m = Make(2, 2, {-4, 9, 2, -1});
  m.Abs();
  EXPECT_EQ((std::vector<float>{4, 9, 2, 1}), Elements(m));
  m.Sqrt();
  EXPECT_EQ(std::sqrt(2.0f), m(1, 0));
  EXPECT_EQ(3.0f, m(0, 1));
  m.Sqr();
  EXPECT_EQ(9.0f, m(0, 1));
  m.UnitMatrix();
  EXPECT_TRUE(m.IsUnitMatrix());

  // The position seen by the action follows the matrix's own bounds, not offsets from zero. With
  // rows 1 to 2 and columns 3 to 4 a zero matrix becomes 13, 14, 23, 24.
  struct AddPosition : TElementPosActionF {
    void Operate(float &e) const override { e += 10.0f * fCurRow + fCurCol; }
  };
  TMatrixF p(1, 2, 3, 4);
  p.Apply(AddPosition());
  EXPECT_EQ((std::vector<float>{13, 14, 23, 24}), Elements(p));
  struct Negate : TElementActionF {
    void Operate(float &e) const override { e = -e; }
  };
  p.Apply(Negate());
  EXPECT_EQ(-24.0f, p(2, 4));
  EXPECT_TRUE(p < 0.0f);
  // A comparison with a scalar must hold for every element. Here -13 <= -14 fails, although the
  // other three elements pass.
  EXPECT_FALSE(p <= -14.0f);
  EXPECT_TRUE(p != 0.0f);
}

TEST(TMatrixFBaseTest, ByteWiseEqualityAndDifferenceNorm) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF a(2, 2), b(2, 2);
  // Negative zero equals zero in arithmetic but differs in its sign bit, so a comparison of bytes
  // tells them apart.
  b(1, 1) = -0.0f;
  EXPECT_FALSE(a == b);
  b(1, 1) = 0.0f;
  EXPECT_TRUE(a == b);

  b(0, 0) = 3;
  EXPECT_EQ(9.0f, E2Norm(a, b));
  // This is also 2 x 2, but its columns start at 1. Matching sizes are not enough; the lower
  // bounds must agree too.
  TMatrixF shifted(0, 1, 1, 2);
  // A sum of squared differences cannot be negative, so -1 marks the refusal.
  EXPECT_EQ(-1.0f, E2Norm(a, shifted));
  EXPECT_EQ("2000|0|E2Norm|matrices not compatible", rec.Last());

  Compare(a, shifted);
  EXPECT_EQ("2000|0|Compare(const TMatrixFBase &,const TMatrixFBase &)|matrices are incompatible",
            rec.Last());
}

TEST(TMatrixFBaseTest, CompatibilityMessages) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF f(2, 2), fbad(2, 2);
  TMatrixD d(2, 2), dbad(2, 2);
  fbad.Invalidate();
  dbad.Invalidate();
  struct Case {
    bool result;
    std::string message;
  };
  // The elements of a braced list are evaluated from left to right, so the recorded messages line
  // up with the cases by index.
  const Case cases[] = {
      {AreCompatible(fbad, d, 1), "2000|0|AreCompatible|matrix 1 not valid"},
      {AreCompatible(f, dbad, 1), "2000|0|AreCompatible|matrix 2 not valid"},
      {AreCompatible(fbad, f, 1), "2000|0|AreCompatible|matrix 1 not valid"},
      {AreCompatible(d, fbad, 1), "2000|0|AreCompatible|matrix 2 not valid"},
      {AreCompatible(f, TMatrixD(2, 3), 1), "2000|0|AreCompatible|matrices 1 and 2 not compatible"},
      {AreCompatible(dbad, d, 1), "2000|0|AreCompatible|matrix 1 invalid"}, // the double pair keeps its text
  };
  ASSERT_EQ(6u, rec.Messages().size());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FALSE(cases[i].result) << i;
    EXPECT_EQ(cases[i].message, rec.Messages()[i]) << i;
  }
  rec.Clear();
  EXPECT_TRUE(AreCompatible(f, d, 1));
  // Without the third argument the refusal is reported by the return value alone.
  EXPECT_FALSE(AreCompatible(fbad, d));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixFBaseTest, VerifyIdentityRefusesSilently) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF a(2, 2), b(2, 2), shifted(1, 2, 0, 1);
  EXPECT_TRUE(VerifyMatrixIdentity(a, b, 1, 0.0f)); // two zero matrices, through the walk
  // Differing bounds and an invalid operand both yield false without a message, even with the
  // verbose argument set to 1.
  EXPECT_FALSE(VerifyMatrixIdentity(a, shifted, 1, 1.0f));
  b.Invalidate();
  EXPECT_FALSE(VerifyMatrixIdentity(a, b, 1, 1.0f));
  EXPECT_TRUE(rec.Messages().empty());

  b.MakeValid();
  b(1, 0) = 0.5f;
  // The limit is inclusive: a deviation of exactly 0.5 passes with a limit of 0.5, while the same
  // deviation fails against 0.25.
  EXPECT_TRUE(VerifyMatrixIdentity(a, b, 0, 0.5f));
  EXPECT_FALSE(VerifyMatrixIdentity(a, b, 1, 0.25f));
  EXPECT_EQ("2000|0|VerifyMatrixValue|Deviation > 0.25\n", rec.Last());
  EXPECT_FALSE(VerifyMatrixValue(b, 0.0f, 1, 0.25f));
  EXPECT_EQ("2000|0|VerifyElementValue|Deviation > 0.25\n", rec.Last());
}

TEST(TMatrixFBaseTest, RandomizeFollowsTheDoubleSequence) {
  TMatrixF f(2, 3);
  TMatrixD d(2, 3);
  double fseed = 12345, dseed = 12345;
  // Both matrices must take the same draws from equal seeds, with the float one rounding each
  // double value at the end. Equal final seeds show that the same number of draws was made.
  f.Randomize(0, 1, fseed);
  d.Randomize(0, 1, dseed);
  EXPECT_EQ(fseed, dseed);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(static_cast<float>(d(i, j)), f(i, j));

  // An empty range fills its one value; the seed advances once per element.
  double seed = 7, reference = 7;
  f.Randomize(2.5f, 2.5f, seed);
  // Drand advances its argument, so six calls reproduce the seed's path over the 2 x 3 elements.
  for (int k = 0; k < 6; ++k)
    Drand(reference);
  EXPECT_EQ(reference, seed);
  EXPECT_TRUE(f == 2.5f);
}

TEST(TMatrixFBaseTest, PrintShowsTheNameUnquotedInBlocksOfFive) {
  ErrorState state;
  std::string shown;
  TLAObject::SetShowMessageSink([&](const std::string &t) { shown = t; });
  TMatrixF m(2, 7);
  m(0, 1) = 1.5f;
  m(1, 6) = -2;
  m.Print("A");
  // The rule is as wide as a full block: 6 characters for the row label and 5 cells of 12 make 66.
  // The second block holds only two columns but keeps the same width.
  const std::string rule(66, '-');
  const std::string zero = "          0 ";
  EXPECT_EQ("\n2x7 matrix A is as follows"
            "\n\n     |        0  |        1  |        2  |        3  |        4  |\n" +
                rule + "\n   0 |" + zero + "        1.5 " + zero + zero + zero + "\n   1 |" + zero + zero +
                zero + zero + zero +
                "\n"
                "\n\n     |        5  |        6  |\n" +
                rule + "\n   0 |" + zero + zero + "\n   1 |" + zero + "         -2 \n\n",
            shown);

  RecordingHandler rec;
  // Emptied so that the check below proves the refused Print sent nothing to the sink.
  shown.clear();
  m.Invalidate();
  m.Print("A");
  EXPECT_EQ("", shown);
  EXPECT_EQ("2000|0|TLAObject::Print|Matrix is invalid", rec.Last());
}

TEST(TMatrixFBaseTest, BaseDeterminantIsAbstract) {
  ErrorState state;
  RecordingHandler rec;
  // The qualified call reaches the base implementation directly, which reports an error and
  // returns 0.
  struct Bare : TMatrixF {
    double BaseDet() const { return TMatrixFBase::Determinant(); }
  } bare;
  EXPECT_EQ(0.0, bare.BaseDet());
  EXPECT_NE(std::string::npos, rec.Last().find("TLAObject::Determinant()|"));
}

TEST(TMatrixFTest, AdoptedStorageAndWindows) {
  ErrorState state;
  RecordingHandler rec;
  float data[6] = {1, 2, 3, 4, 5, 6};
  TMatrixF m;
  // The matrix works on the caller's array, so it must not outlive it. Element (1, 2) is data[1 *
  // 3 + 2], that is data[5].
  m.Use(2, 3, data);
  EXPECT_FALSE(m.IsOwner());
  m(1, 2) = 60;
  EXPECT_EQ(60.0f, data[5]);
  // Borrowed storage cannot be resized, and the attempt invalidates the matrix, so MakeValid is
  // needed before going on.
  m.ResizeTo(3, 3);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_FALSE(m.IsValid());
  m.MakeValid();
  m.SetRowIndexArray(nullptr);
  EXPECT_EQ("1000|0|TLAObject::SetRowIndexArray(int *)|may not use this method", rec.Last());
  m.SetColIndexArray(nullptr);
  EXPECT_EQ("1000|0|TLAObject::SetColIndexArray(int *)|may not use this method", rec.Last());

  const TMatrixF sub = m.GetSub(0, 1, 1, 2, "S");
  EXPECT_EQ((std::vector<float>{2, 3, 5, 60}), Elements(sub));
  // Without the "S" option the window keeps the source's indices, so both lower bounds are 1.
  const TMatrixF kept = m.GetSub(1, 1, 1, 2);
  EXPECT_EQ(1, kept.GetRowLwb());
  EXPECT_EQ(1, kept.GetColLwb());
  m.GetSub(0, 2, 0, 0);
  EXPECT_EQ("2000|0|TLAObject::GetSub|row_upb out of bounds", rec.Last());

  TMatrixF target(3, 3);
  target.SetSub(1, 1, sub);
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 2, 3, 0, 5, 60}), Elements(target));
  // Placed at (2, 2), the 2 x 2 source would need row and column 3 of a matrix that ends at 2.
  target.SetSub(2, 2, sub);
  EXPECT_EQ("2000|0|TLAObject::SetSub|source matrix too large", rec.Last());
  EXPECT_FALSE(target.IsValid());
}

// ---- conversion to and from double

TEST(TMatrixFTest, ConversionNarrowsAndWidens) {
  TMatrixD d(1, 2, 0, 1);
  // 1e300 lies beyond the float range and becomes infinity; 1e-50 lies below the smallest
  // subnormal float and becomes 0.
  d(1, 0) = 1e300;
  d(1, 1) = 0.1;
  d(2, 0) = 1e-50;
  d.SetTol(1e-3);
  TMatrixF f(d);
  EXPECT_EQ(1, f.GetRowLwb());
  EXPECT_EQ(std::numeric_limits<float>::infinity(), f(1, 0));
  EXPECT_EQ(0.1f, f(1, 1));
  EXPECT_EQ(0.0f, f(2, 0));
  EXPECT_EQ(1e-3f, f.GetTol());

  // Widening is exact but restores nothing: infinity stays, and 0.1 comes back as the double value
  // of 0.1f.
  TMatrixD back(f);
  EXPECT_EQ(std::numeric_limits<double>::infinity(), back(1, 0));
  EXPECT_EQ(static_cast<double>(0.1f), back(1, 1));
  EXPECT_EQ(static_cast<double>(1e-3f), back.GetTol());

  f(2, 1) = 0.25f;
  back = f;
  EXPECT_EQ(0.25, back(2, 1));
  d = f;
  EXPECT_EQ(0.25, d(2, 1));
}

TEST(TMatrixFTest, ConversionAssignmentRefusesOtherShapes) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF f(2, 2);
  TMatrixD d(2, 3);
  f = d;
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixF &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(f.IsValid());
  TMatrixF g(2, 2);
  // The opposite direction, into a double matrix, is refused with the same location text.
  d = g;
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixF &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(d.IsValid());
}

// ---- products and arithmetic

TEST(TMatrixFTest, ProductsAccumulateInFloat) {
  const TMatrixF a = Make(1, 3, {1e8f, 1, -1e8f});
  const TMatrixF b = Make(3, 1, {1, 1, 1});
  EXPECT_EQ(0.0f, (a * b)(0, 0)); // a double accumulator would give 1
  TMatrixF t;
  // Multiplying by the transpose of the transposed b forms the same product a * b, so this path
  // must lose the 1 as well.
  t.AMultBt(a, TMatrixF(TMatrixF::kTransposed, b), 1);
  EXPECT_EQ(0.0f, t(0, 0));

  const TMatrixF m = Make(2, 3, {1, 2, 3, 4, 5, 6});
  // Element (0, 0) is 1 * 1 + 4 * 4 = 17 and element (0, 1) is 1 * 2 + 4 * 5 = 22.
  const TMatrixF ata(TMatrixF::kAtA, m);
  EXPECT_EQ((std::vector<float>{17, 22, 27, 22, 29, 36, 27, 36, 45}), Elements(ata));
  TMatrixF sq = Make(2, 2, {1, 2, 3, 4});
  // The source is also the target, so the old elements must stay readable until they are no longer
  // needed. With row 0 already replaced by 7, 10, element (1, 0) would come out as 3 * 7 + 4 * 3 =
  // 33 instead of 15.
  sq *= sq;
  EXPECT_EQ((std::vector<float>{7, 10, 15, 22}), Elements(sq));
}

TEST(TMatrixFTest, ProductRefusalsAndTexts) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF t;
  // The product of A transposed and B sums over rows, so 2 rows against 3 are refused.
  t.AtMultB(TMatrixF(2, 2), TMatrixF(3, 2), 1);
  EXPECT_EQ("2000|0|TLAObject::AtMultB|A rows and B columns incompatible", rec.Last());
  EXPECT_FALSE(t.IsValid());

  TMatrixF a(2, 2);
  a.AMultB(a, TMatrixF(2, 2), 1);
  EXPECT_EQ("2000|0|TLAObject::AMultB|this == &a", rec.Last());

  // A target of the wrong shape is refused before anything is written.
  TMatrixF wrong = Make(1, 2, {5, 6});
  wrong.AMultB(TMatrixF(2, 2), TMatrixF(2, 2), 0);
  EXPECT_NE(std::string::npos, rec.Last().find("violated"));
  EXPECT_EQ((std::vector<float>{5, 6}), Elements(wrong));

  TMatrixF x(2, 2);
  x -= TMatrixF(2, 3);
  EXPECT_EQ("2000|0|TLAObject::operator=-(const TMatrixF &)|matrices not compatible", rec.Last());
  TMatrixF y(2, 2);
  y *= TMatrixF(3, 3);
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixF &)|source matrix has wrong shape", rec.Last());
  TMatrixF z(TMatrixF(2, 2), static_cast<TMatrixFBase::EMatrixCreatorsOp2>(9), TMatrixF(2, 2));
  EXPECT_EQ("2000|0|TLAObject::TMatrixF(EMatrixCreatorOp2)|operation 9 not yet implemented", rec.Last());
  TMatrixF w(static_cast<TMatrixFBase::EMatrixCreatorsOp1>(7), TMatrixF(2, 2));
  EXPECT_EQ("2000|0|TLAObject::TMatrixF(EMatrixCreatorOp1)|operation 7 not yet implemented", rec.Last());
}

TEST(TMatrixFTest, ElementWiseOperatorsAndTheirTexts) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixF a = Make(2, 2, {1, 0, 3, -1});
  const TMatrixF b = Make(2, 2, {1, 1, 2, -1});
  EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), Elements(a > b));
  EXPECT_EQ((std::vector<float>{1, 0, 1, 1}), Elements(a >= b));
  // Any nonzero element counts as true, including -1; only the 0 in a gives 0.
  EXPECT_EQ((std::vector<float>{1, 0, 1, 1}), Elements(a && b));
  EXPECT_EQ((std::vector<float>{0, 1, 1, 0}), Elements(a != b));
  EXPECT_EQ((std::vector<float>{1, 2, -1, 3}), Elements(2.0f - a));
  EXPECT_EQ((std::vector<float>{2, 1, 5, -2}), Elements(a + b - 1.0f + 1.0f));
  EXPECT_EQ((std::vector<float>{3, 2, 7, -3}), Elements(a + 2.0f * b + (a - b) * 0.0f));
  TMatrixF c(a);
  // The target is updated in place as c + 2 * b, and the division and multiplication below carry
  // on from it: 7 becomes 7 / 2 = 3.5, then 3.5 * 3 = 10.5.
  Add(c, 2.0f, b);
  EXPECT_EQ((std::vector<float>{3, 2, 7, -3}), Elements(c));
  ElementDiv(c, b);
  EXPECT_EQ((std::vector<float>{3, 2, 3.5f, 3}), Elements(c));
  ElementMult(c, a);
  EXPECT_EQ((std::vector<float>{3, 0, 10.5f, -3}), Elements(c));

  const TMatrixF other(2, 3);
  struct Case {
    TMatrixF result;
    const char *location;
  };
  const Case cases[] = {
      {a > other, "operator>(const TMatrixF&,const TMatrixF&)"},
      {a < other, "operator<(const TMatrixF&,const TMatrixF&)"},
      {a || other, "operator||(const TMatrixF&,const TMatrixF&)"},
      {a <= other, "operator<=(const TMatrixF&,const TMatrixF&)"},
  };
  ASSERT_EQ(4u, rec.Messages().size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(cases[i].result.IsValid());
    EXPECT_EQ(std::string("2000|0|") + cases[i].location + "|matrices not compatible", rec.Messages()[i]);
  }
  TMatrixF d(a);
  Add(d, 1.0f, other);
  EXPECT_EQ("2000|0|Add(TMatrixF &,float,const TMatrixF &)|matrices not compatible", rec.Last());
  TMatrixF e(a);
  ElementMult(e, other);
  EXPECT_EQ("2000|0|ElementMult(TMatrixF &,const TMatrixF &)|matrices not compatible", rec.Last());
}

// ---- inversion, determinant, eigen-analysis

TEST(TMatrixFTest, InvertFastOfOneElement) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF m = Make(1, 1, {4});
  double det = -1;
  m.InvertFast(&det);
  EXPECT_EQ(0.25f, m(0, 0));
  EXPECT_EQ(4.0, det);

  TMatrixF zero(1, 1);
  // The preset -1 distinguishes a determinant that was written as 0 from one that was never
  // written.
  det = -1;
  zero.InvertFast(&det);
  EXPECT_EQ("2000|0|TLAObject::InvertFast|matrix is singular", rec.Last());
  EXPECT_FALSE(zero.IsValid());
  EXPECT_EQ(0.0, det);

  TMatrixF row(1, 3);
  row.InvertFast();
  EXPECT_EQ("2000|0|TLAObject::Invert()|matrix should be square", rec.Last());
  EXPECT_FALSE(row.IsValid());
}

// An invertible matrix with a dominant diagonal.
TMatrixF Dominant(int n) {
  // The diagonal is 2n and the other elements lie between -2 and 2, so their magnitudes in a row
  // add up to at most 2(n - 1). That is strict diagonal dominance, which guarantees an inverse.
  TMatrixF m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      m(i, j) = (i == j) ? 2.0f * n : static_cast<float>((i * 7 + j * 3) % 5) - 2.0f;
  return m;
}

TEST(TMatrixFTest, InversionsGiveTheIdentity) {
  // Sizes 2 to 6 take InvertFast through the closed formulas, and from 7 on it shares the LU path
  // with Invert.
  for (int n : {2, 3, 4, 5, 6, 7, 12, 257}) {
    const TMatrixF m = Dominant(n);
    TMatrixF fast(m), lu(m);
    double detFast = 0, detLu = 0;
    fast.InvertFast(&detFast);
    lu.Invert(&detLu);
    ASSERT_TRUE(fast.IsValid() && lu.IsValid()) << n;
    // At n = 257 the diagonal product alone is 514^257, about 10^697, while a double ends near
    // 10^308.
    if (n <= 12) { // larger determinants overflow
      // Compared as a ratio because the determinants grow quickly with n, which would make a fixed
      // absolute bound meaningless.
      EXPECT_NEAR(1.0, detFast / m.Determinant(), 1e-5) << n;
      EXPECT_NEAR(1.0, detLu / m.Determinant(), 1e-5) << n;
    }
    const TMatrixF one = m * fast;
    const TMatrixF one2 = m * lu;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(i == j ? 1.0 : 0.0, one(i, j), 1e-5) << n;
        EXPECT_NEAR(i == j ? 1.0 : 0.0, one2(i, j), 1e-5) << n;
      }
  }
}

TEST(TMatrixFTest, SingularInvertReportsTheLUTextThenTheAssignment) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF m(10, 10);
  FillIndexed(m); // rank 2
  const std::vector<float> before = Elements(m);
  double det = 99;
  m.Invert(&det);
  const auto msgs = rec.Messages();
  // Guards the index msgs.size() - 2 below. Only the first and the last two messages are checked,
  // so the number in between is left open.
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(0u, msgs.front().find("2000|0|TDecompLU::"));
  EXPECT_NE(std::string::npos, msgs[msgs.size() - 2].find("matrix is singular"));
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixF &)|matrices not compatible", msgs.back());
  EXPECT_FALSE(m.IsValid());
  // The refused assignment leaves the old elements in place and only lowers the validity flag; the
  // determinant argument keeps its 99.
  EXPECT_EQ(before, Elements(m));
  EXPECT_EQ(99.0, det);

  // Above six rows InvertFast takes the same road.
  rec.Clear();
  TMatrixF n(7, 7);
  n.InvertFast();
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixF &)|matrices not compatible", rec.Last());
}

TEST(TMatrixFTest, InvertingCreatorsCountPivotsBelowTheSmallestNormalFloat) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF d(2, 2);
  // 1e-30 is far below the default tolerance of about 2.2e-16 but above the smallest normal float,
  // about 1.18e-38, so it is accepted as a pivot.
  d(0, 0) = 1e-30f;
  d(1, 1) = 2;
  const TMatrixF inv(TMatrixF::kInverted, d);
  ASSERT_TRUE(inv.IsValid());
  EXPECT_FLOAT_EQ(1e30f, inv(0, 0));
  EXPECT_EQ(0.5f, inv(1, 1));
  EXPECT_EQ(d.GetTol(), inv.GetTol()); // the temporary tolerance is put back
  EXPECT_TRUE(rec.Messages().empty());

  // The inverse of d times the second matrix gives 1e-30 / 1e-30 = 1 and 4 / 2 = 2.
  const TMatrixF product(d, TMatrixF::kInvMult, Make(2, 2, {1e-30f, 0, 0, 4}));
  ASSERT_TRUE(product.IsValid());
  EXPECT_FLOAT_EQ(1.0f, product(0, 0));
  EXPECT_EQ(2.0f, product(1, 1));

  // 1e-39 is subnormal in float, below the threshold these creators use, so the decomposition
  // refuses it.
  d(0, 0) = 1e-39f;
  const TMatrixF refused(TMatrixF::kInverted, d);
  EXPECT_FALSE(refused.IsValid());
  ASSERT_FALSE(rec.Messages().empty());
  EXPECT_EQ(0u, rec.Messages().front().find("2000|0|TDecompLU::"));
}

TEST(TMatrixFTest, DeterminantGoesThroughDouble) {
  const TMatrixF m = Make(3, 3, {2, 0, 1, 1, 3, 0, 0, 1, 4});
  // Expanded along row 0: 2 * (3 * 4 - 0 * 1) + 1 * (1 * 1 - 3 * 0) = 25.
  EXPECT_NEAR(25.0, m.Determinant(), 1e-12);
  double d1 = 0, d2 = 0;
  m.Determinant(d1, d2);
  // The two-part form stands for d1 * 2^d2.
  EXPECT_NEAR(25.0, d1 * std::pow(2.0, d2), 1e-12);
}

TEST(TMatrixFTest, TransposeInPlaceAndIntoATarget) {
  TMatrixF m(1, 2, 0, 2);
  FillIndexed(m);
  // Transposing swaps the bounds along with the elements: rows become 0 to 2 and columns 1 to 2,
  // so t(2, 1) is the old m(1, 2) = 12.
  TMatrixF t(TMatrixF::kTransposed, m);
  EXPECT_EQ(0, t.GetRowLwb());
  EXPECT_EQ(1, t.GetColLwb());
  EXPECT_EQ(22.0f, t(2, 2));
  EXPECT_EQ(12.0f, t(2, 1));
  m.T();
  EXPECT_EQ(Elements(t), Elements(m));
  EXPECT_EQ(t.GetColLwb(), m.GetColLwb());
}

// ---- closed-form inversion

TEST(TMatrixFCramerInvTest, ShapeAndSingularity) {
  ErrorState state;
  RecordingHandler rec;
  // Three rows and three columns, yet refused, because the row and column lower bounds differ.
  TMatrixF wrong(1, 3, 0, 2);
  EXPECT_FALSE(TMatrixFCramerInv::Inv3x3(wrong, nullptr));
  EXPECT_EQ("2000|0|Inv3x3|matrix should be square 3x3", rec.Last());
  EXPECT_FALSE(wrong.IsValid());

  TMatrixF right(1, 3, 1, 3);
  right(1, 1) = 2;
  right(2, 2) = 4;
  right(3, 3) = 8;
  double det = 0;
  EXPECT_TRUE(TMatrixFCramerInv::Inv3x3(right, &det));
  EXPECT_EQ(64.0, det);
  EXPECT_EQ(0.125f, right(3, 3));
  EXPECT_EQ(1, right.GetRowLwb());

  for (int n = 2; n <= 6; ++n) {
    TMatrixF singular(n, n);
    det = -1;
    singular.InvertFast(&det);
    EXPECT_EQ("2000|0|Inv" + std::to_string(n) + "x" + std::to_string(n) + "|matrix is singular", rec.Last());
    EXPECT_FALSE(singular.IsValid());
    EXPECT_EQ(n == 3 ? -1.0 : 0.0, det) << n; // 3x3 reports only on success
  }
}

TEST(TMatrixFCramerInvTest, MinorsOfOrderTwoAreFormedInFloat) {
  // (1 + 2^-12)^2 - 1 is 2^-11 + 2^-24; in float the square rounds to 1 + 2^-11.
  const float x = 1.0f + std::ldexp(1.0f, -12);
  // Float spacing just above 1 is 2^-23, so the term 2^-24 in x * x is exactly half a step and the
  // tie rounds to the even neighbour, 1 + 2^-11. Subtracting 1 leaves 2^-11.
  TMatrixF m = Make(2, 2, {x, 1, 1, x});
  double det = 0;
  EXPECT_TRUE(TMatrixFCramerInv::Inv2x2(m, &det));
  EXPECT_EQ(std::ldexp(1.0, -11), det);
  // 3x3: the cofactors are float, the determinant of the adjugate double;
  // element (0, 0) is cofactor (0, 0) over the determinant, 1 with double cofactors.
  TMatrixF m3 = Make(3, 3, {1, 0, 0, 0, x, 1, 0, 1, x});
  EXPECT_TRUE(TMatrixFCramerInv::Inv3x3(m3, &det));
  EXPECT_EQ(std::ldexp(1.0, -11) + std::ldexp(1.0, -24), det);
  // The float cofactor 2^-11 divided by the double determinant 2^-11 + 2^-24 is 1 / (1 + 2^-13).
  EXPECT_EQ(static_cast<float>(1.0 / (1.0 + std::ldexp(1.0, -13))), m3(0, 0));
  // 4x4 and 5x5: the minors of order 2 are float.
  TMatrixF m4 = Make(4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, x, 1, 0, 0, 1, x});
  EXPECT_TRUE(TMatrixFCramerInv::Inv4x4(m4, &det));
  EXPECT_EQ(std::ldexp(1.0, -11), det);
  TMatrixF m5(5, 5);
  m5.UnitMatrix();
  m5(3, 3) = m5(4, 4) = x;
  m5(3, 4) = m5(4, 3) = 1;
  EXPECT_TRUE(TMatrixFCramerInv::Inv5x5(m5, &det));
  EXPECT_EQ(std::ldexp(1.0, -11), det);

  const TMatrixF five = Dominant(5);
  TMatrixF twice(five);
  // Inverting twice must lead back to the start. The bound of 1e-4 is 1e-5 relative to the
  // diagonal value of 10.
  twice.InvertFast();
  twice.InvertFast();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      EXPECT_NEAR(five(i, j), twice(i, j), 1e-5 * 10);
}

} // namespace
