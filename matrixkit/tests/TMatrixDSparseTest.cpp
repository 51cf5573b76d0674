/*
 * Tests the compressed-row matrix on its own: building and editing its structure, arithmetic, and
 * reshaping. Small cases compare the raw row-end, column and value arrays, which the helpers copy
 * into vectors, so that stored zeros and dropped elements become visible. Larger random cases turn
 * operands and results into dense matrices and use dense arithmetic as the reference. Error cases
 * create a RecordingHandler first, provoke the error, then compare the exact message and check
 * which matrix became invalid.
 */
#include "matrixkit/TMatrixDSparse.h"
#include "matrixkit/TVectorD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

std::vector<int> RowIndex(const TMatrixDSparse &m) {
  const int *p = m.GetRowIndexArray();
  // There is one more row end than there are rows. A null array gives an empty vector, so a
  // comparison fails instead of reading through null.
  return p ? std::vector<int>(p, p + m.GetNrows() + 1) : std::vector<int>();
}
std::vector<int> ColIndex(const TMatrixDSparse &m) {
  const int *p = m.GetColIndexArray();
  return p ? std::vector<int>(p, p + m.GetNoElements()) : std::vector<int>();
}
std::vector<double> Values(const TMatrixDSparse &m) {
  const double *p = m.GetMatrixArray();
  return p ? std::vector<double>(p, p + m.GetNoElements()) : std::vector<double>();
}

// The dense form, read from the raw arrays (element access reports on an empty structure).
TMatrixD ToDense(const TMatrixDSparse &m) {
  // Positions that m does not store are not written below, so the result relies on a new TMatrixD
  // holding zeros.
  TMatrixD d(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb());
  const int *ri = m.GetRowIndexArray();
  // Stored indices count from 0, so the lower bounds are added back for element access. A null row
  // index skips the walk.
  for (int r = 0; r < m.GetNrows() && ri; ++r)
    for (int k = ri[r]; k < ri[r + 1]; ++k)
      d(r + m.GetRowLwb(), m.GetColIndexArray()[k] + m.GetColLwb()) = m.GetMatrixArray()[k];
  return d;
}

// Compares by raw position, so two matrices with different bounds but equal shape and values give
// 0.
double MaxDiff(const TMatrixD &a, const TMatrixD &b) {
  EXPECT_EQ(a.GetNrows(), b.GetNrows());
  EXPECT_EQ(a.GetNcols(), b.GetNcols());
  double d = 0;
  for (int i = 0; i < a.GetNoElements(); ++i)
    d = std::max(d, std::fabs(a.GetMatrixArray()[i] - b.GetMatrixArray()[i]));
  return d;
}

// Checks the storage invariants: row ends never decrease, end at the count,
// columns strictly ascend inside the column range.
void ExpectInvariants(const TMatrixDSparse &m) {
  const std::vector<int> ri = RowIndex(m);
  const std::vector<int> ci = ColIndex(m);
  // ASSERT rather than EXPECT: it leaves the helper before ri is indexed with a size that does not
  // fit.
  ASSERT_EQ(static_cast<size_t>(m.GetNrows() + 1), ri.size());
  EXPECT_EQ(0, ri[0]);
  EXPECT_EQ(m.GetNoElements(), ri.back());
  for (int r = 0; r < m.GetNrows(); ++r) {
    EXPECT_LE(ri[r], ri[r + 1]);
    for (int k = ri[r]; k < ri[r + 1]; ++k) {
      EXPECT_GE(ci[k], 0);
      EXPECT_LT(ci[k], m.GetNcols());
      // The strict comparison rejects a repeated column as well as a wrong order.
      if (k > ri[r]) {
        EXPECT_LT(ci[k - 1], ci[k]);
      }
    }
  }
}

// SetSparseIndex must come first, because Randomize fills only the slots that exist. The seed goes
// by reference, so its state carries over to the next call.
TMatrixDSparse RandomSparse(int n, int slots, double &seed) {
  TMatrixDSparse m(n, n);
  m.SetSparseIndex(slots);
  m.Randomize(-1.0, 1.0, seed);
  return m;
}

// ---- storage and construction

TEST(TMatrixDSparseStorageTest, TripletsBuildTheStructureAndComeBackSorted) {
  int row[] = {1, 0, 0};
  int col[] = {1, 2, 0};
  double data[] = {2.0, 0.0, 5.0};
  // The zero at (0, 2) is not stored, so three triplets leave two elements.
  TMatrixDSparse m(0, 1, 0, 2, 3, row, col, data);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), RowIndex(m));
  EXPECT_EQ((std::vector<int>{0, 1}), ColIndex(m));
  EXPECT_EQ((std::vector<double>{5.0, 2.0}), Values(m));
  EXPECT_EQ(2, m.NonZeros());
  // The constructor sorts the caller's arrays in place by row, then column. The zero stays in them
  // even though the matrix drops it.
  EXPECT_EQ((std::vector<int>{0, 0, 1}), std::vector<int>(row, row + 3));
  EXPECT_EQ((std::vector<int>{0, 2, 1}), std::vector<int>(col, col + 3));
  EXPECT_EQ((std::vector<double>{5.0, 0.0, 2.0}), std::vector<double>(data, data + 3));

  int row1[] = {2, 1, 1};
  int col1[] = {1, 2, 0};
  double data1[] = {2.0, 0.0, 5.0};
  // Triplets use the matrix's own numbering, while the stored indices count from 0, so the arrays
  // equal those of the unshifted case.
  TMatrixDSparse shifted(1, 2, 0, 2, 3, row1, col1, data1);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), RowIndex(shifted));
  EXPECT_EQ((std::vector<int>{0, 1}), ColIndex(shifted));
  EXPECT_EQ(5.0, shifted(1, 0));
  EXPECT_EQ(2.0, shifted(2, 1));
}

TEST(TMatrixDSparseStorageTest, RepeatedTripletsBecomeOneSummedElement) {
  int row[] = {0, 0, 1, 1, 0};
  int col[] = {1, 1, 0, 0, 0};
  double data[] = {2.0, 3.0, 4.0, -4.0, 1.0};
  TMatrixDSparse m(0, 1, 0, 1, 5, row, col, data);
  // (0, 1) sums to 2 + 3 = 5. (1, 0) sums to 4 - 4 = 0 and is dropped, which leaves row 1 empty
  // and repeats the row end 2.
  EXPECT_EQ((std::vector<int>{0, 2, 2}), RowIndex(m));
  EXPECT_EQ((std::vector<int>{0, 1}), ColIndex(m));
  EXPECT_EQ((std::vector<double>{1.0, 5.0}), Values(m));
  ExpectInvariants(m);
}

TEST(TMatrixDSparseStorageTest, NaNTripletsAreKeptAndNoTripletsIsAnError) {
  int row[] = {0};
  int col[] = {0};
  // NaN compares unequal to zero, so the dropping of zeros must not remove it.
  double data[] = {std::numeric_limits<double>::quiet_NaN()};
  TMatrixDSparse m(0, 0, 0, 0, 1, row, col, data);
  EXPECT_EQ(1, m.NonZeros());

  ErrorState state;
  RecordingHandler rec;
  // A triplet count of 0 is refused and leaves the matrix invalid, unlike a matrix built from its
  // shape alone.
  TMatrixDSparse none(0, 1, 0, 1, 0, row, col, data);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ("2000|0|TLAObject::SetMatrixArray(int,int*,int*,double*|nr <= 0", rec.Last());
}

TEST(TMatrixDSparseStorageTest, ReadingAnEmptyStructureReportsAndGivesZero) {
  ErrorState state;
  RecordingHandler rec;
  // A matrix built from its shape has its row ends, all 0, but no elements.
  TMatrixDSparse m(3, 3);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), RowIndex(m));
  EXPECT_EQ(0, m.NonZeros());
  // The failed read also prints to stdout, so the output is captured and compared too.
  testing::internal::CaptureStdout();
  // The const reference selects the reading access. The non-const one would insert an element here
  // instead of reporting.
  const TMatrixDSparse &cm = m;
  EXPECT_EQ(0.0, cm(1, 1));
  EXPECT_EQ("fNrowIndex = 4 fRowIndex[fNrowIndex-1] = 0\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("2000|0|TLAObject::operator=()(int,int) const|row/col indices are not set", rec.Last());
  // A read that reports an error does not invalidate the matrix.
  EXPECT_TRUE(m.IsValid());
}

TEST(TMatrixDSparseStorageTest, DenseConversionStoresTheNonZeros) {
  const double d[] = {0, 3, 0, 0};
  TMatrixD dense(2, 2, d);
  TMatrixDSparse m(dense);
  EXPECT_EQ((std::vector<int>{0, 1, 1}), RowIndex(m));
  EXPECT_EQ((std::vector<int>{1}), ColIndex(m));
  EXPECT_EQ((std::vector<double>{3.0}), Values(m));
}

TEST(TMatrixDSparseStorageTest, AssignmentNeedsTheSameStructure) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse a(2, 2), b(2, 2);
  a(0, 0) = 1.0;
  b(1, 1) = 2.0;
  // Both store one element, but at different positions. Assignment does not restructure the
  // target: it refuses and invalidates it.
  a = b;
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDSparse &)|matrices not compatible", rec.Last());

  TMatrixDSparse c(2, 2);
  // Writing a zero creates the position (1, 1), which gives c the structure of b.
  c(1, 1) = 0.0;
  c = b;
  EXPECT_TRUE(c.IsValid());
  EXPECT_EQ(2.0, c(1, 1));

  const double d[] = {1, 2, 3, 4};
  // A dense source is read only at stored positions: 4 goes to (1, 1), while 1, 2 and 3 have no
  // place.
  c = TMatrixD(2, 2, d);
  EXPECT_EQ((std::vector<double>{4.0}), Values(c));
  c = TMatrixD(3, 2);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixD &)|matrices not compatible", rec.Last());
}

TEST(TMatrixDSparseStorageTest, WriteAccessInsertsAStoredZero) {
  TMatrixDSparse m(2, 3);
  m(0, 1) = 4.0;
  // Non-const access inserts the element before the assignment happens, so even a zero takes a
  // slot.
  m(1, 0) = 0.0;
  EXPECT_EQ(2, m.NonZeros());
  // The new element goes ahead of (0, 1) to keep columns ascending, so later elements move up and
  // the row ends grow from 1, 2 to 2, 3.
  m(0, 0) = 1.0;
  EXPECT_EQ((std::vector<int>{0, 2, 3}), RowIndex(m));
  EXPECT_EQ((std::vector<int>{0, 1, 0}), ColIndex(m));
  EXPECT_EQ((std::vector<double>{1.0, 4.0, 0.0}), Values(m));
  // The position exists by now, so only its value changes and the count stays at 3.
  m(0, 1) = 5.0;
  EXPECT_EQ(3, m.NonZeros());
  EXPECT_EQ(5.0, m(0, 1));
}

TEST(TMatrixDSparseStorageTest, InsertAndExtractRowCheckTheBlock) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse m(2, 3);
  const double v[] = {1, 0, 3};
  m.InsertRow(1, 0, v);
  // InsertRow stores the zero as well: three elements in row 1, not two.
  EXPECT_EQ((std::vector<int>{0, 0, 3}), RowIndex(m));
  double out[3] = {9, 9, 9};
  m.ExtractRow(1, 0, out, 3);
  EXPECT_EQ((std::vector<double>{1, 0, 3}), std::vector<double>(out, out + 3));
  double out2[2] = {9, 9};
  // Extraction starts at column 1, so the leading 1 is skipped.
  m.ExtractRow(1, 1, out2, 2);
  EXPECT_EQ((std::vector<double>{0, 3}), std::vector<double>(out2, out2 + 2));
  EXPECT_TRUE(rec.Messages().empty());

  m.ExtractRow(2, 0, out, 3);
  EXPECT_EQ("2000|0|TLAObject::ExtractRow|row 2 out of matrix range", rec.Last());
  // A failed extraction leaves the matrix valid, whereas the failed insertion below invalidates
  // it.
  EXPECT_TRUE(m.IsValid());
  // Length 0 stands for the full row, hence the 3 in the message. Three values starting at column
  // 1 do not fit into three columns.
  m.InsertRow(0, 1, v, 0);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|row length 3 out of range", rec.Last());
  EXPECT_FALSE(m.IsValid());
  TMatrixDSparse k(2, 3);
  k.InsertRow(0, 3, v, 1);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|column 3 out of matrix range", rec.Last());
}

TEST(TMatrixDSparseStorageTest, UnitMatrixZeroAndAllocate) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse m(3, 2);
  m.UnitMatrix();
  // A 3 x 2 matrix has two diagonal elements, so the last row stays empty and repeats the row end
  // 2.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 2}), RowIndex(m));
  EXPECT_EQ((std::vector<int>{0, 1}), ColIndex(m));
  EXPECT_EQ((std::vector<double>{1, 1}), Values(m));
  m.Zero();
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), RowIndex(m));
  // Zero removes the elements, not just their values, and keeps the row ends.
  EXPECT_EQ(nullptr, m.GetMatrixArray());

  TMatrixDSparse u(TMatrixDBase::kUnit, TMatrixDSparse(1, 3, 2, 4));
  // Ones go where row and column numbers are equal. Rows 1..3 and columns 2..4 share 2 and 3, so
  // row 1 gets none.
  EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), RowIndex(u));

  TMatrixDSparse bad;
  bad.Allocate(-1, 2, 0, 0, 1, 0);
  EXPECT_EQ("2000|0|TLAObject::Allocate|no_rows=-1 no_cols=2 non_zeros=0", rec.Last());
  EXPECT_FALSE(bad.IsValid());
  TMatrixDSparse empty;
  // Zero rows and columns are accepted, while the negative count above is an error.
  empty.Allocate(0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(empty.IsValid());

  TMatrixDSparse op(TMatrixDBase::kInverted, m);
  EXPECT_FALSE(op.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TMatrixDSparse(EMatrixCreatorOp1)|operation 3 not yet implemented",
            rec.Last());
}

TEST(TMatrixDSparseStorageTest, SetSparseIndexShrinksAndCopiesStructure) {
  int row[] = {0, 0, 1, 1, 1};
  int col[] = {0, 1, 0, 1, 2};
  double data[] = {1, 2, 3, 4, 5};
  TMatrixDSparse m(0, 1, 0, 2, 5, row, col, data);
  // Shrinking keeps the first three elements in storage order and cuts the row ends to match: 0,
  // 2, 5 becomes 0, 2, 3.
  m.SetSparseIndex(3);
  EXPECT_EQ(3, m.NonZeros());
  EXPECT_EQ((std::vector<int>{0, 2, 3}), RowIndex(m));
  EXPECT_EQ((std::vector<double>{1, 2, 3}), Values(m));

  TMatrixDSparse a(2, 2), b(2, 2), u(2, 2);
  a(0, 1) = 1;
  b(0, 0) = 2;
  b(0, 1) = 3;
  b(1, 1) = 4;
  // The result is the union of both structures. (0, 1) is in a and b but appears once, giving two
  // elements in row 0 and one in row 1.
  u.SetSparseIndexAB(a, b);
  EXPECT_EQ((std::vector<int>{0, 2, 3}), RowIndex(u));
  EXPECT_EQ((std::vector<int>{0, 1, 1}), ColIndex(u));
}

TEST(TMatrixDSparseStorageTest, UseNeverFreesOrRewritesTheCallersArrays) {
  ErrorState state;
  RecordingHandler rec;
  int ri[] = {0, 1, 2};
  int ci[] = {0, 1};
  double el[] = {1.0, 2.0};
  {
    // The inner block ends the life of m before the arrays are checked, so its destructor is
    // covered as well.
    TMatrixDSparse m;
    m.Use(2, 2, 2, ri, ci, el);
    EXPECT_FALSE(m.IsOwner());
    EXPECT_EQ(2.0, m(1, 1));
    m(0, 1) = 7.0; // inserts: new arrays, the caller's stay as they were
    EXPECT_EQ((std::vector<int>{0, 2, 3}), RowIndex(m));
    EXPECT_EQ(7.0, m(0, 1));
    // The insertion has not turned m into an owner: the resize is still refused.
    m.ResizeTo(3, 3);
    EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int,int)|Not owner of data array,cannot resize", rec.Last());
    EXPECT_FALSE(m.IsValid());
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2}), std::vector<int>(ri, ri + 3));
  EXPECT_EQ((std::vector<int>{0, 1}), std::vector<int>(ci, ci + 2));
  EXPECT_EQ((std::vector<double>{1.0, 2.0}), std::vector<double>(el, el + 2));

  TMatrixDSparse bad;
  // The row bounds 2..1 are the wrong way round, which is reported by name and value.
  bad.Use(2, 1, 0, 1, 0, ri, ci, el);
  EXPECT_EQ("2000|0|TLAObject::Use|row_upb=1 < row_lwb=2", rec.Last());
}

TEST(TMatrixDSparseStorageTest, AreCompatibleComparesStructures) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse a(2, 2), b(2, 2);
  a(0, 0) = 1;
  b(0, 1) = 1;
  testing::internal::CaptureStdout();
  // Shape, element count and row ends agree here; only the column of the single element differs.
  EXPECT_FALSE(AreCompatible(a, b, 1));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ("2000|0|AreCompatible|matrices 1 and 2 have different colIndex", rec.Last());
  // With column bounds 1..2 the matrices already differ in range, so the general message comes
  // instead of the one about colIndex.
  b.ResizeTo(0, 1, 1, 2);
  EXPECT_FALSE(AreCompatible(a, b, 1));
  EXPECT_EQ("2000|0|AreCompatible|matrices 1 and 2 not compatible", rec.Last());
}

// ---- arithmetic

TEST(TMatrixDSparseArithTest, RandomProductsAndSumsEqualTheDenseResults) {
  double seed = 4357;
  for (int trial = 0; trial < 3; ++trial) {
    const TMatrixDSparse a = RandomSparse(50, 125, seed);
    const TMatrixDSparse b = RandomSparse(50, 125, seed);
    ExpectInvariants(a);
    const TMatrixD da = ToDense(a), db = ToDense(b);
    // The dense reference for AMultBt, which multiplies by the transpose of its second operand.
    TMatrixD dbt(TMatrixD::kTransposed, db);

    EXPECT_LT(MaxDiff(ToDense(a * b), da * db), 1e-12);
    EXPECT_LT(MaxDiff(ToDense(a + b), da + db), 1e-12);
    EXPECT_LT(MaxDiff(ToDense(a - b), da - db), 1e-12);
    EXPECT_LT(MaxDiff(ToDense(a * db), da * db), 1e-12);
    EXPECT_LT(MaxDiff(ToDense(da * b), da * db), 1e-12);
    EXPECT_LT(MaxDiff(ToDense(a + db), da + db), 1e-12);
    EXPECT_LT(MaxDiff(ToDense(da - b), da - db), 1e-12);

    // c starts without a shape. The flag 1 lets each call build shape and structure anew, so one
    // target serves all four products.
    TMatrixDSparse c;
    c.AMultBt(a, b, 1);
    EXPECT_LT(MaxDiff(ToDense(c), da * dbt), 1e-12);
    c.AMultBt(a, db, 1);
    EXPECT_LT(MaxDiff(ToDense(c), da * dbt), 1e-12);
    c.AMultBt(da, b, 1);
    EXPECT_LT(MaxDiff(ToDense(c), da * dbt), 1e-12);
    c.AMultB(a, db, 1);
    EXPECT_LT(MaxDiff(ToDense(c), da * db), 1e-12);
    ExpectInvariants(c);

    // The in-place forms run on copies, because a and da remain the reference for the checks that
    // follow.
    TMatrixDSparse inPlace(a);
    inPlace *= b;
    EXPECT_LT(MaxDiff(ToDense(inPlace), da * db), 1e-12);
    TMatrixDSparse sum(a);
    sum += b;
    EXPECT_LT(MaxDiff(ToDense(sum), da + db), 1e-12);
    sum -= b;
    // Adding and then subtracting b can leave rounding residues, so the values are compared within
    // a tolerance and the structure is not.
    EXPECT_LT(MaxDiff(ToDense(sum), da), 1e-12);
  }
}

TEST(TMatrixDSparseArithTest, SumWithItsNegativeStoresNothing) {
  double seed = 11;
  const TMatrixDSparse a = RandomSparse(50, 125, seed);
  TMatrixDSparse minus(a);
  minus *= -1.0;
  TMatrixDSparse sum(a + minus);
  // Each pair x and -x adds to exactly 0, so no element may be stored: 50 rows leave 51 row ends
  // of 0.
  EXPECT_EQ(0, sum.NonZeros());
  EXPECT_EQ(std::vector<int>(51, 0), RowIndex(sum));
  TMatrixDSparse self(a);
  // Operand and target are the same object, so the operator has to read its operand before
  // replacing the arrays.
  self -= self;
  EXPECT_EQ(0, self.NonZeros());
}

TEST(TMatrixDSparseArithTest, BuiltProductsSkipEmptyRowsAndZeroResults) {
  // Middle row of a stores nothing.
  int ra[] = {0, 2, 2};
  int ca[] = {0, 0, 2};
  double va[] = {1, 2, 3};
  TMatrixDSparse a(0, 2, 0, 2, 3, ra, ca, va);
  const double full[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  TMatrixDSparse b{TMatrixD(3, 3, full)};
  TMatrixDSparse c(a * b);
  const std::vector<int> ri = RowIndex(c);
  EXPECT_EQ(ri[1], ri[2]);
  // Row 2 is 2 times (1, 2, 3) plus 3 times (7, 8, 9), that is 23, 28, 33, so three elements are
  // stored.
  EXPECT_EQ(3, ri[3] - ri[2]);
  ExpectInvariants(c);

  // First row of the product is exactly zero: [1,-1] times [[1],[1]].
  int r2[] = {0, 0, 1};
  int c2[] = {0, 1, 0};
  double v2[] = {1, -1, 2};
  TMatrixDSparse x(0, 1, 0, 1, 3, r2, c2, v2);
  int r3[] = {0, 1};
  int c3[] = {0, 0};
  double v3[] = {1, 1};
  TMatrixDSparse y(0, 1, 0, 0, 2, r3, c3, v3);
  TMatrixDSparse p(x * y);
  // Row 0 stores nothing because its sum cancels; row 1 gives 2 * 1 = 2.
  EXPECT_EQ((std::vector<int>{0, 0, 1}), RowIndex(p));
  EXPECT_EQ((std::vector<double>{2.0}), Values(p));

  // Without the build flag the existing structure takes every value, zeros included.
  TMatrixDSparse q(2, 1);
  // The nines create both slots and would remain visible if Mult skipped a value.
  q(0, 0) = 9.0;
  q(1, 0) = 9.0;
  q.Mult(x, y);
  EXPECT_EQ((std::vector<double>{0.0, 2.0}), Values(q));
}

TEST(TMatrixDSparseArithTest, ShapeAndSelfChecks) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse a(2, 2), b(3, 3), c(2, 2);
  a(0, 0) = 1;
  b(0, 0) = 1;
  c.APlusB(a, b, 1);
  EXPECT_EQ("2000|0|TLAObject::APlusB(const TMatrixDSparse &,const TMatrixDSparse &|matrices not compatible",
            rec.Last());
  // A shape mismatch in a sum leaves the target valid, while the one in AMultBt below invalidates
  // it.
  EXPECT_TRUE(c.IsValid());
  c.AMinusB(a, TMatrixD(3, 3), 1);
  EXPECT_EQ("2000|0|TLAObject::AMinusB(const TMatrixDSparse &,const TMatrixD &|matrices not compatible",
            rec.Last());
  // A times the transpose of B needs equal column counts; here they are 2 and 3.
  c.AMultBt(a, b, 1);
  EXPECT_EQ("2000|0|TLAObject::AMultBt|A and B columns incompatible", rec.Last());
  EXPECT_FALSE(c.IsValid());
  TMatrixDSparse self(a);
  // A target that is also an operand would be overwritten while still being read, so it is
  // refused.
  self.APlusB(self, a, 1);
  EXPECT_EQ("2000|0|TLAObject::APlusB|this = &a", rec.Last());
  EXPECT_FALSE(self.IsValid());
  TMatrixDSparse d(2, 2);
  d(0, 0) = 1;
  d.AMultBt(a, d, 1);
  EXPECT_EQ("2000|0|TLAObject::AMultB|this = &b", rec.Last());

  // Without the build flag a target of the wrong shape is refused, not overrun.
  TMatrixDSparse e(2, 2), target(1, 1);
  e(0, 0) = 1;
  e(1, 1) = 1;
  target(0, 0) = 1;
  // The product is 2 x 2, but target has room for one element.
  target.AMultBt(e, e, 0);
  EXPECT_FALSE(target.IsValid());
  EXPECT_EQ("2000|0|TLAObject::AMultBt|this matrix has wrong shape", rec.Last());

  // This constructor supports only some of the operation codes; the others are reported by number
  // and leave an invalid matrix.
  TMatrixDSparse op(a, TMatrixDBase::kTransposeMult, a);
  EXPECT_FALSE(op.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TMatrixDSparse(EMatrixCreatorOp2)|operation 1 not yet implemented",
            rec.Last());
}

TEST(TMatrixDSparseArithTest, DenseOperandsAndScalarsTouchOnlyStoredPositions) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse a(2, 2);
  a(0, 0) = 5.0;
  const double d[] = {1, 1, 1, 1};
  const TMatrixD ones(2, 2, d);
  TMatrixDSparse b(a);
  // The in-place form adds at stored positions only: 5 + 1 = 6, and the other three ones are
  // ignored.
  b += ones;
  EXPECT_EQ(1, b.NonZeros());
  EXPECT_EQ(6.0, b(0, 0));
  b -= ones;
  EXPECT_EQ(5.0, b(0, 0));

  TMatrixDSparse c(2.0 - a);
  // 2 - 5 = -3. The scalar does not reach absent positions, so (1, 1) reads 0 and not 2. As c is
  // not const, that read goes through the inserting access.
  EXPECT_EQ(-3.0, c(0, 0));
  EXPECT_EQ(0.0, c(1, 1));
  TMatrixDSparse e(a + 1.0);
  EXPECT_EQ(6.0, e(0, 0));
  EXPECT_EQ(1, e.NonZeros());
  EXPECT_EQ(10.0, (a * 2.0)(0, 0));

  // The free operators convert the dense operand and give the union structure.
  EXPECT_EQ(4, (a + ones).NonZeros());

  TMatrixDSparse f(2, 2);
  // Without stored elements there is nothing to fill, which counts as an error rather than as an
  // empty operation.
  f = 3.0;
  EXPECT_FALSE(f.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(double|row/col indices are not set", rec.Last());

  TMatrixDSparse g(2, 2);
  g(1, 1) = 2.0;
  // Equal shape is not enough: g stores (1, 1) and a stores (0, 0), so the element-wise product is
  // refused.
  ElementMult(g, a);
  EXPECT_FALSE(g.IsValid());
  EXPECT_EQ("2000|0|ElementMult(TMatrixDSparse &,const TMatrixDSparse &)|matrices not compatible",
            rec.Last());
  // h follows the chain 5 * 5 = 25, 25 / 5 = 5, 5 + 2 * 5 = 15; its structure equals that of a
  // throughout.
  TMatrixDSparse h(a);
  ElementMult(h, a);
  EXPECT_EQ(25.0, h(0, 0));
  ElementDiv(h, a);
  EXPECT_EQ(5.0, h(0, 0));
  Add(h, 2.0, a);
  EXPECT_EQ(15.0, h(0, 0));
}

TEST(TMatrixDSparseArithTest, NormsAndSymmetryByPosition) {
  const double d[] = {1, -2, 0, 3};
  TMatrixDSparse m{TMatrixD(2, 2, d)};
  // Row norm is the largest sum of absolute values in a row: 1 + 2 = 3 and 3. By column the sums
  // are 1 and 2 + 3 = 5.
  EXPECT_EQ(3.0, m.RowNorm());
  EXPECT_EQ(5.0, m.ColNorm());

  // The single 1 at (0, 1) has no counterpart at (1, 0).
  const double upper[] = {0, 1, 0, 0};
  EXPECT_FALSE(TMatrixDSparse(TMatrixD(2, 2, upper)).IsSymmetric());
  const double sym[] = {2, 1, 0, 1, 0, 3, 0, 3, 4};
  EXPECT_TRUE(TMatrixDSparse(TMatrixD(3, 3, sym)).IsSymmetric());
  // Same value sequence, mirrored structure: not symmetric.
  const double lower[] = {1, 0, 1, 1};
  const double other[] = {1, 1, 0, 1};
  EXPECT_FALSE(TMatrixDSparse(TMatrixD(2, 2, lower)).IsSymmetric());
  EXPECT_FALSE(TMatrixDSparse(TMatrixD(2, 2, other)).IsSymmetric());
  // A stored zero mirrors an absent element.
  TMatrixDSparse s(2, 2);
  s(0, 1) = 0.0;
  s(0, 0) = 1.0;
  EXPECT_TRUE(s.IsSymmetric());
}

TEST(TMatrixDSparseArithTest, RandomFillingStaysInsideItsSlots) {
  double seed = 77;
  TMatrixDSparse none(3, 3);
  // No slots were set, so there is nothing to fill and the row ends stay 0.
  none.Randomize(0, 1, seed);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), RowIndex(none));

  TMatrixDSparse over(2, 2);
  // Ten slots exceed the four positions of a 2 x 2 matrix, so filling has to stop at four without
  // repeating a column.
  over.SetSparseIndex(10);
  over.Randomize(0, 1, seed);
  EXPECT_EQ(4, over.NonZeros());
  ExpectInvariants(over);

  // Two equal seeds let the test draw the same number that RandomizePD draws. The only diagonal
  // element is then that number plus 1e-08.
  double s1 = 5, s2 = 5;
  TMatrixDSparse one(1, 1);
  one.SetSparseIndex(1);
  one.RandomizePD(0, 1, s1);
  EXPECT_EQ(1, one.NonZeros());
  EXPECT_DOUBLE_EQ(Drand(s2) + 1e-08, one(0, 0));

  // 2 is fewer than the six diagonal elements, 12 lies in between, and 40 exceeds the 36
  // positions.
  for (int slots : {2, 12, 40}) {
    TMatrixDSparse pd(6, 6);
    pd.SetSparseIndex(slots);
    pd.RandomizePD(0, 1, seed);
    ExpectInvariants(pd);
    EXPECT_TRUE(pd.IsSymmetric());
    const TMatrixD dd = ToDense(pd);
    for (int i = 0; i < 6; ++i) {
      double off = 0;
      for (int j = 0; j < 6; ++j)
        if (j != i)
          off += std::fabs(dd(i, j));
      // A symmetric matrix whose diagonal exceeds the absolute sum of the rest of each row is
      // positive definite. As off is at least 0, all six diagonal elements must be positive, even
      // when only 2 slots were asked for.
      EXPECT_GT(dd(i, i), off);
    }
  }
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse rect(2, 3);
  rect.RandomizePD(0, 1, seed);
  EXPECT_EQ("2000|0|TLAObject::RandomizePD(double &|matrix should be square", rec.Last());
}

TEST(TMatrixDSparseArithTest, DenseWalksSeeOnlyStoredElements) {
  TMatrixDSparse m(3, 3);
  m(2, 2) = 4.0;
  m(0, 2) = 1.0;
  EXPECT_EQ(4.0, m.Trace());
  // The flag decides whether the diagonal counts: 1 + 4 = 5 with it, 1 without it.
  EXPECT_EQ(5.0, m.UpperDiagSum(true));
  EXPECT_EQ(1.0, m.UpperDiagSum(false));
  EXPECT_FALSE(m.IsDiagonal());
  TMatrixDSparse u(TMatrixDBase::kUnit, m);
  EXPECT_TRUE(u.IsUnitMatrix());
  EXPECT_TRUE(u.IsDiagonal());
  // The walk sets fCurRow and fCurCol before it calls Operate, which is const but changes the
  // element through its reference.
  struct AddPos : TElementPosActionD {
    void Operate(double &e) const override { e += 10 * fCurRow + fCurCol; }
  };
  m.Apply(AddPos());
  // 4 + 10 * 2 + 2 = 26 and 1 + 0 + 2 = 3. The count of 2 afterwards shows that absent positions
  // were not visited.
  EXPECT_EQ(26.0, m(2, 2));
  EXPECT_EQ(3.0, m(0, 2));
  EXPECT_EQ(2, m.NonZeros());
}

// ---- resizing, sub-matrices, transposition

TEST(TMatrixDSparseShapeTest, ResizeKeepsOffsetsOrNumbers) {
  int row[] = {1, 2, 3};
  int col[] = {1, 3, 2};
  double data[] = {1, 2, 3};
  TMatrixDSparse m(1, 3, 1, 3, 3, row, col, data);
  // Resizing by counts moves the bounds to 0 and keeps offsets: (1, 1) becomes (0, 0), while the
  // other two elements have offsets outside 2 x 2 and are dropped.
  m.ResizeTo(2, 2, -1);
  EXPECT_EQ(0, m.GetRowLwb());
  EXPECT_EQ((std::vector<int>{0, 1, 1}), RowIndex(m));
  EXPECT_EQ(1.0, m(0, 0));

  int row2[] = {0, 1, 1, 2};
  int col2[] = {0, 1, 2, 2};
  double data2[] = {1, 2, 3, 4};
  TMatrixDSparse n(0, 2, 0, 2, 4, row2, col2, data2);
  // Resizing by bounds keeps element numbers instead: (1, 1), (1, 2) and (2, 2) stay, (0, 0) falls
  // outside, and the new row 3 is empty.
  n.ResizeTo(1, 3, 1, 3);
  EXPECT_EQ((std::vector<int>{0, 2, 3, 3}), RowIndex(n));
  EXPECT_EQ(2.0, n(1, 1));
  EXPECT_EQ(3.0, n(1, 2));
  EXPECT_EQ(4.0, n(2, 2));

  // The triplet arrays can be reused because they are already in order, so the constructor's
  // sorting leaves them unchanged.
  TMatrixDSparse k(0, 2, 0, 2, 4, row2, col2, data2);
  // The last argument limits the elements to two, and the first two in storage order survive: (0,
  // 0) and (1, 1).
  k.ResizeTo(0, 2, 0, 2, 2);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 2}), RowIndex(k));
  ExpectInvariants(k);

  TMatrixDSparse e(0, 2, 0, 2, 4, row2, col2, data2);
  e.ResizeTo(0, 2, 0);
  EXPECT_EQ(0, e.NonZeros());
  EXPECT_EQ(0, e.GetNrows());
  EXPECT_EQ(2, e.GetNcols());
  // With no rows there is still one row end, 0.
  EXPECT_EQ((std::vector<int>{0}), RowIndex(e));
}

TEST(TMatrixDSparseShapeTest, GetSubIntoSparseAndDenseTargets) {
  ErrorState state;
  RecordingHandler rec;
  const double d[] = {1, 0, 2, 0, 3, 0, 4, 0, 5};
  TMatrixDSparse m{TMatrixD(3, 3, d)};
  TMatrixDSparse t;
  // The option "s" makes the result's bounds start at 0. The window holds 0 3 over 4 0, so each
  // row stores one element.
  m.GetSub(1, 2, 0, 1, t, "s");
  EXPECT_EQ(0, t.GetRowLwb());
  EXPECT_EQ(1, t.GetRowUpb());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), RowIndex(t));
  EXPECT_EQ((std::vector<double>{3, 4}), Values(t));
  // Without the option the window keeps its numbering, so the 4 is found at (2, 0).
  TMatrixDSparse t2 = m.GetSub(1, 2, 0, 1);
  EXPECT_EQ(1, t2.GetRowLwb());
  EXPECT_EQ(4.0, t2(2, 0));

  // The nines show that GetSub writes zeros into a dense target for absent elements.
  const double nines[] = {9, 9, 9, 9};
  TMatrixD dense(1, 2, 0, 1, nines);
  m.GetSub(1, 2, 0, 1, dense);
  EXPECT_EQ(0.0, dense(1, 0));
  EXPECT_EQ(3.0, dense(1, 1));
  EXPECT_EQ(4.0, dense(2, 0));
  EXPECT_EQ(0.0, dense(2, 1));

  m.GetSub(2, 1, 0, 1, t);
  EXPECT_EQ("2000|0|TLAObject::GetSub|row_upb < row_lwb || col_upb < col_lwb", rec.Last());
  // The failure invalidates the target and leaves the source usable.
  EXPECT_FALSE(t.IsValid());
  EXPECT_TRUE(m.IsValid());
  TMatrixDSparse t3;
  m.GetSub(0, 1, 3, 3, t3);
  EXPECT_EQ("2000|0|TLAObject::GetSub|col_lwb out-of-bounds", rec.Last());
  m.GetSub(-1, 1, 0, 0, t3);
  EXPECT_EQ("2000|0|TLAObject::GetSub|row_lwb out-of-bounds", rec.Last());
  // SetSub names a corner, and row 3 lies just past the last row 2.
  m.SetSub(3, 0, TMatrixD(1, 1));
  EXPECT_EQ("2000|0|TLAObject::SetSub|row_lwb out-of-bounds", rec.Last());
}

TEST(TMatrixDSparseShapeTest, SetSubReplacesTheWindow) {
  ErrorState state;
  RecordingHandler rec;
  const double d[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  TMatrixDSparse m{TMatrixD(3, 3, d)};
  const double s[] = {0, 1, 2, 0};
  m.SetSub(1, 1, TMatrixD(2, 2, s));
  // Of nine ones the window removes four, and the source adds back its two nonzero values: 9 - 4 +
  // 2 = 7.
  EXPECT_EQ(7, m.NonZeros());
  EXPECT_EQ((std::vector<int>{0, 3, 5, 7}), RowIndex(m));
  EXPECT_EQ(0.0, m(1, 1));
  EXPECT_EQ(1.0, m(1, 2));
  EXPECT_EQ(2.0, m(2, 1));
  ExpectInvariants(m);

  TMatrixDSparse sp(2, 2);
  sp(0, 0) = 0.0;
  m.SetSub(0, 0, sp);
  // A stored zero in a sparse source is copied, unlike a zero in a dense one. Row 0 thus holds (0,
  // 0) and (0, 2), and row 1 keeps only (1, 2).
  EXPECT_EQ((std::vector<int>{0, 2, 3, 5}), RowIndex(m));
  EXPECT_EQ(0.0, m(0, 0));

  // Two rows starting at row 2 would need a row 3.
  m.SetSub(2, 0, TMatrixD(2, 2));
  EXPECT_EQ("2000|0|TLAObject::SetSub|source matrix too large", rec.Last());
  EXPECT_FALSE(m.IsValid());
}

TEST(TMatrixDSparseShapeTest, TransposeDropsStoredZerosAndChecksTheShape) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse m(2, 3);
  m(0, 2) = 5.0;
  m(1, 0) = 0.0;
  m(1, 1) = 2.0;
  TMatrixDSparse t(TMatrixDBase::kTransposed, m);
  EXPECT_EQ(3, t.GetNrows());
  EXPECT_EQ(2, t.NonZeros());
  // The stored zero of m would be the only element in row 0 of the transpose. It is dropped, so
  // the row ends begin 0, 0.
  EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), RowIndex(t));
  EXPECT_EQ(5.0, t(2, 0));

  TMatrixDSparse zeros(2, 2);
  zeros(0, 1) = 0.0;
  // With only zeros to drop, the result still needs a full set of row ends.
  TMatrixDSparse tz(TMatrixDBase::kTransposed, zeros);
  EXPECT_EQ(0, tz.NonZeros());
  EXPECT_EQ((std::vector<int>{0, 0, 0}), RowIndex(tz));

  // Transposing in place keeps the shape, so a 2 x 3 matrix is refused and invalidated.
  m.T();
  EXPECT_EQ("2000|0|TLAObject::Transpose|matrix has wrong shape", rec.Last());
  EXPECT_FALSE(m.IsValid());
  TMatrixDSparse sq(2, 2);
  sq(0, 1) = 3.0;
  sq.T();
  EXPECT_EQ(3.0, sq(1, 0));
  EXPECT_EQ(1, sq.NonZeros());
}

TEST(TMatrixDSparseShapeTest, AtACreatorGivesTheNormalMatrix) {
  const double d[] = {1, 2, 0, 3, 0, 4};
  const TMatrixD a(2, 3, d);
  TMatrixDSparse ata(TMatrixDBase::kAtA, TMatrixDSparse(a));
  TMatrixD at(TMatrixD::kTransposed, a);
  // The dense product of the transpose with a serves as reference for the 3 x 3 result.
  EXPECT_LT(MaxDiff(ToDense(ata), at * a), 1e-12);
}

} // namespace
