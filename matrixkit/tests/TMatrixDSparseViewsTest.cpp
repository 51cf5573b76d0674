/*
 * Tests row and diagonal views, which read and write a sparse matrix through a reference to it,
 * and the product of a sparse matrix with a vector. A write through a view can insert elements and
 * so replace the matrix's arrays, which is why the tests check both the view and the matrix after
 * it. The cases also fix which operations fill a whole row or diagonal and which touch stored
 * elements only. Errors raised by a view show up as an invalid matrix.
 */
#include "matrixkit/TMatrixDSparse.h"
#include "matrixkit/TVectorD.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// Reads through the read-only access, which never inserts.
double At(const TMatrixDSparse &m, int i, int j) { return m(i, j); }

std::vector<int> RowIndex(const TMatrixDSparse &m) {
  // There is no null check here, so callers must pass a matrix whose index arrays exist.
  return std::vector<int>(m.GetRowIndexArray(), m.GetRowIndexArray() + m.GetNrows() + 1);
}
std::vector<int> ColIndex(const TMatrixDSparse &m) {
  return std::vector<int>(m.GetColIndexArray(), m.GetColIndexArray() + m.GetNoElements());
}

// 3 x 5 with bounds 1..3 x 2..6; row 1 stores columns 3 and 5.
TMatrixDSparse Sample() {
  // The triplets use the matrix numbering, while ColIndex shows offsets from 2: columns 3 and 5
  // appear as 1 and 3.
  int row[] = {1, 1, 2, 3};
  int col[] = {3, 5, 2, 4};
  double data[] = {1.0, 2.0, 3.0, 4.0};
  return TMatrixDSparse(1, 3, 2, 6, 4, row, col, data);
}

TEST(TMatrixDSparseRowTest, ReadsAbsentElementsAsZero) {
  const TMatrixDSparse m = Sample();
  TMatrixDSparseRow_const r = m[1];
  EXPECT_EQ(2, r.GetNindex());
  // The view's row index counts from 0, so row number 1 gives 0.
  EXPECT_EQ(0, r.GetRowIndex());
  EXPECT_EQ(1.0, r(3));
  EXPECT_EQ(2.0, r[5]);
  EXPECT_EQ(0.0, r(4));
  EXPECT_EQ(0.0, r(2));
  // Reading absent elements through the const view has inserted nothing.
  EXPECT_EQ(4, m.NonZeros());
}

TEST(TMatrixDSparseRowTest, WritingAnAbsentElementInsertsIt) {
  TMatrixDSparse m = Sample();
  TMatrixDSparseRow r = m[1];
  r(4) = 7.0;
  EXPECT_EQ(3, r.GetNindex());
  // Column 4 goes between 3 and 5, as offset 2, and each row end from row 1 on grows by one: 0, 2,
  // 3, 4 becomes 0, 3, 4, 5.
  EXPECT_EQ((std::vector<int>{0, 3, 4, 5}), RowIndex(m));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 2}), ColIndex(m));
  EXPECT_EQ(7.0, r(4));
  EXPECT_EQ(7.0, At(m, 1, 4));
  r(3) = 8.0; // the view's pointers were re-read after the insertion
  EXPECT_EQ(8.0, At(m, 1, 3));
}

TEST(TMatrixDSparseRowTest, ScalarsTouchOnlyStoredElements) {
  TMatrixDSparse m = Sample();
  TMatrixDSparseRow r = m[1];
  r = 5.0;
  EXPECT_EQ(5.0, At(m, 1, 3));
  EXPECT_EQ(5.0, At(m, 1, 5));
  EXPECT_EQ(0.0, At(m, 1, 2));
  r += 1.0;
  r *= 2.0;
  // (5 + 1) * 2 = 12 at a stored position, while absent column 6 still reads 0.
  EXPECT_EQ(12.0, At(m, 1, 5));
  EXPECT_EQ(0.0, At(m, 1, 6));
  EXPECT_EQ(4, m.NonZeros());
}

TEST(TMatrixDSparseRowTest, RowAndVectorCopiesStoreTheWholeRow) {
  TMatrixDSparse m = Sample();
  TMatrixDSparseRow target = m[3];
  target = m[1];
  // Copying a row stores all five columns, zeros included, so the 4 formerly at (3, 4) becomes a
  // stored zero.
  EXPECT_EQ(5, target.GetNindex());
  EXPECT_EQ(1.0, At(m, 3, 3));
  EXPECT_EQ(0.0, At(m, 3, 4));

  const double v[] = {1, 0, 0, 0, 9};
  TVectorD vec(2, 6, v);
  TMatrixDSparseRow r2 = m[2];
  r2 = vec;
  // Row 1 keeps its two elements; rows 2 and 3 now store five each, giving 2, 2 + 5 = 7 and 7 + 5
  // = 12.
  EXPECT_EQ((std::vector<int>{0, 2, 7, 12}), RowIndex(m));
  EXPECT_EQ(9.0, At(m, 2, 6));

  // Sum and product with another row write only this view's row.
  TMatrixDSparse n = Sample();
  TMatrixDSparseRow a = n[2];
  a += n[1];
  // Row 2 was 3 0 0 0 0 and gains 0 1 0 2 0, which gives 3 1 0 2 0.
  EXPECT_EQ(3.0, At(n, 2, 2));
  EXPECT_EQ(1.0, At(n, 2, 3));
  EXPECT_EQ(2.0, At(n, 2, 5));
  TMatrixDSparseRow b = n[1];
  b *= n[2];
  // Column 3 gives 1 * 1 = 1. Column 2 is absent in row 1, so 0 * 3 stays 0.
  EXPECT_EQ(1.0, At(n, 1, 3));
  EXPECT_EQ(0.0, At(n, 1, 2));
  EXPECT_EQ(1.0, At(n, 2, 3));
}

TEST(TMatrixDSparseRowTest, MisuseIsReported) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse m = Sample();
  TMatrixDSparseRow_const bad(m, 4);
  EXPECT_EQ("2000|0|TMatrixDSparseRow_const(const TMatrixDSparse &,int)|row index out of bounds", rec.Last());
  // A view that could not be set up refers to no matrix.
  EXPECT_EQ(nullptr, bad.GetMatrix());

  TMatrixDSparseRow r = m[1];
  // Column 1 lies below the lower bound 2: the access reports it and still yields a readable 0.
  EXPECT_EQ(0.0, r(1));
  // Only the leading number is compared, since stoi stops at the first bar.
  EXPECT_EQ(5000, std::stoi(rec.Last()));

  TVectorD shortVec(4);
  r = shortVec;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-row length", rec.Last());
  // The length mismatch of 4 against 5 is charged to the matrix behind the view.
  EXPECT_FALSE(m.IsValid());

  // The rows of other have four columns against five, so neither copying nor adding is possible.
  TMatrixDSparse a = Sample(), other(1, 2, 0, 3);
  other(1, 0) = 1.0;
  TMatrixDSparseRow ra = a[1];
  ra = other[1];
  EXPECT_EQ("2000|0|operator=(const TMatrixDSparseRow_const &)|matrix rows not compatible", rec.Last());
  TMatrixDSparse b = Sample();
  TMatrixDSparseRow rb = b[1];
  rb += other[1];
  EXPECT_EQ("2000|0|operator+=(const TMatrixDSparseRow_const &)|different row lengths", rec.Last());
  EXPECT_FALSE(b.IsValid());
}

TEST(TMatrixDSparseDiagTest, ReadsAndFillsTheDiagonal) {
  TMatrixDSparse m(0, 2, 0, 4);
  m(2, 2) = 6.0;
  TMatrixDSparseDiag_const dc(m);
  // The diagonal of a 3 x 5 matrix has the length of the shorter side, 3.
  EXPECT_EQ(3, dc.GetNdiags());
  EXPECT_EQ(6.0, dc(2));
  EXPECT_EQ(0.0, dc(0));

  TMatrixDSparse z(3, 3);
  TMatrixDSparseDiag d(z);
  // Unlike a scalar assigned to a row, one assigned to the diagonal inserts the missing elements,
  // even for the value 0.
  d = 0.0;
  EXPECT_EQ(3, z.NonZeros());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), ColIndex(z));
  d += 2.0;
  d *= 3.0;
  // (0 + 2) * 3 = 6 in each of the three positions.
  EXPECT_EQ(6.0, At(z, 1, 1));

  TMatrixDSparse w(3, 3);
  TMatrixDSparseDiag dw(w);
  dw = TMatrixDSparseDiag_const(m);
  // The diagonal 0, 0, 6 of m is copied with its zeros, so three elements are stored.
  EXPECT_EQ(3, w.NonZeros());
  EXPECT_EQ(6.0, At(w, 2, 2));
  dw += TMatrixDSparseDiag_const(z);
  // 6 + 6 = 12, and the product below gives 12 * 6 = 72.
  EXPECT_EQ(12.0, At(w, 2, 2));
  dw *= TMatrixDSparseDiag_const(z);
  EXPECT_EQ(72.0, At(w, 2, 2));
  const double v[] = {1, 2, 3};
  dw = TVectorD(3, v);
  EXPECT_EQ(2.0, At(w, 1, 1));
}

TEST(TMatrixDSparseDiagTest, LengthMismatchIsReported) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSparse a(3, 3), b(2, 2);
  TMatrixDSparseDiag d(a);
  d = TMatrixDSparseDiag_const(b);
  EXPECT_EQ("2000|0|operator=(const TMatrixDSparseDiag_const &)|matrix-diagonal's different length",
            rec.Last());
  EXPECT_FALSE(a.IsValid());
  TMatrixDSparse c(3, 3);
  TMatrixDSparseDiag dc(c);
  dc = TVectorD(2);
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-diagonal length", rec.Last());
}

TEST(TMatrixDSparseVectorTest, SparseTimesVector) {
  const TMatrixDSparse m = Sample();
  const double v[] = {1, 2, 3, 4, 5};
  const TVectorD x(2, 6, v);
  const TVectorD y = m * x;
  EXPECT_EQ(1, y.GetLwb());
  EXPECT_EQ(3, y.GetNrows());
  // Row 1 picks x(3) = 2 and x(5) = 4. The vector's bounds match the columns 2..6, and the result
  // takes the row bounds 1..3.
  EXPECT_EQ(2.0 * 1 + 4.0 * 2, y(1));
  EXPECT_EQ(3.0, y(2));
  EXPECT_EQ(12.0, y(3));

  ErrorState state;
  RecordingHandler rec;
  // The length 5 fits, but the bounds 0..4 do not match 2..6, which is enough for a refusal.
  TVectorD wrong(5);
  TVectorD r = m * wrong;
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixDSparse &)|vector and matrix incompatible",
            rec.Last());
}

} // namespace
