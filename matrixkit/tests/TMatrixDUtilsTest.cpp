/*
 * Checks the views that give access to part of a matrix, namely rows, columns, diagonals, the flat
 * element sequence and rectangular windows, along with vector assignments and the conversion to
 * pointer-to-row arrays. A view holds the matrix and works on its elements directly, so tests
 * write through a view and then read the matrix. Operands that do not fit are reported and
 * invalidate the matrix being written to, which is why MakeValid follows those checks. A view that
 * could not be bound has a null matrix, and using it fails a check instead of touching elements.
 * The final tests cover overlapping windows and the ownership of converted arrays.
 */
#include "matrixkit/TMatrixDUtils.h"
#include "matrixkit/TVectorD.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

using mktest::FillIndexed;

TEST(TMatrixDViewsTest, DoubleSubscriptWithLowerBounds) {
  TMatrixD m(2, 4, -1, 1);
  FillIndexed(m);
  // Both subscripts use the matrix's own indices, so the first row is [2] and the first column is
  // [-1].
  EXPECT_EQ(21.0, m[2][1]);
  m[4][-1] = 7;
  EXPECT_EQ(7.0, m(4, -1));
  const TMatrixD &c = m;
  EXPECT_EQ(30.0, c[3][0]);
  TMatrixDRow_const row = c[3];
  // GetRowIndex counts from zero whatever the bounds: row 3 of rows 2..4 is at index 1.
  EXPECT_EQ(1, row.GetRowIndex());
  EXPECT_EQ(1, row.GetInc());
  EXPECT_EQ(&m, row.GetMatrix());
}

TEST(TMatrixDViewsTest, BadRowOrColumnLeavesTheViewUnbound) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(1, 2, 0, 1);
  // Rows run from 1 to 2, so 3 and 0 miss on either side. The constructors report and leave the
  // views unbound, but the matrix itself stays valid.
  TMatrixDRow above(m, 3), below(m, 0);
  EXPECT_EQ("2000|0|TMatrixDRow_const(const TMatrixD &,int)|row index out of bounds", rec.Last());
  EXPECT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(nullptr, above.GetMatrix());
  EXPECT_TRUE(m.IsValid());
  TMatrixDColumn_const col(m, 2);
  EXPECT_EQ("2000|0|TMatrixDColumn_const(const TMatrixD &,int)|column index out of bounds", rec.Last());

  // Element access through an unbound view fails the check instead of reading.
  rec.Clear();
  // The write through the unbound view must not reach the matrix; the first recorded message is
  // the failed check.
  below[0] = 3;
  EXPECT_EQ(0.0, m[0][0]);
  EXPECT_EQ(0u, rec.Messages().at(0).find("5000|1||name has been violated"));
  below = 2.0;
  EXPECT_TRUE(m == 0.0);
}

TEST(TMatrixDViewsTest, ElementIndexOutsideTheRowFailsTheCheck) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  TMatrixD m(2, 3);
  testing::internal::CaptureStderr();
  // In a 2x3 matrix, [0][3] would land on the storage of (1, 0), so the index has to be checked
  // against the row length and not against the whole array.
  EXPECT_THROW(m[0][3] = 1, plat::EAbort);
  EXPECT_THROW(m[0][-1], plat::EAbort);
  EXPECT_THROW(TMatrixDColumn(m, 0)[2], plat::EAbort);
  // Braces matter here: as a statement, TMatrixDDiag(m)[2] would declare an array named m instead
  // of indexing a temporary view.
  EXPECT_THROW(TMatrixDDiag{m}[2], plat::EAbort);
  EXPECT_THROW(TMatrixDFlat{m}[6], plat::EAbort);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(m == 0.0);
}

TEST(TMatrixDViewsTest, DiagonalShapes) {
  TMatrixD wide(3, 5), tall(5, 3);
  TMatrixDDiag_const dw(wide), dt(tall);
  EXPECT_EQ(3, dw.GetNdiags());
  // Neighbouring diagonal elements are one row plus one element apart, so the step is 5 + 1 = 6
  // for 3x5 and 3 + 1 = 4 for 5x3. Both have min(rows, columns) = 3 diagonal elements.
  EXPECT_EQ(6, dw.GetInc());
  EXPECT_EQ(3, dt.GetNdiags());
  EXPECT_EQ(4, dt.GetInc());
  TMatrixDDiag d(wide);
  d = 2.0;
  d += 1.0;
  d *= 2.0;
  EXPECT_EQ(6.0, wide(2, 2));
  EXPECT_EQ(0.0, wide(0, 1));
  // Three diagonal elements of (2 + 1) * 2 = 6 add up to 18, so nothing off the diagonal was
  // written.
  EXPECT_EQ(18.0, wide.Sum());
}

TEST(TMatrixDViewsTest, RowAssignmentCopiesOrRebinds) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(4, 3);
  FillIndexed(m);
  TMatrixDRow r2(m, 2), r3(m, 3);
  r2 = TMatrixDRow_const(m, 2); // same row: nothing happens
  EXPECT_EQ(21.0, m(2, 1));
  // Assigning one writable view to another copies row 2 into row 3, and r3 remains bound to row 3.
  // Read-only views cannot write, so a = b below changes which row a refers to and leaves the
  // elements alone.
  r3 = r2; // writable views copy elements
  EXPECT_EQ(21.0, m(3, 1));
  EXPECT_EQ(3, r3.GetRowIndex());
  TMatrixDRow_const a(m, 0), b(m, 1);
  a = b; // read-only views rebind
  EXPECT_EQ(1, a.GetRowIndex());
  EXPECT_EQ(0.0, m(0, 0));

  TMatrixD other(1, 4);
  // The rows have 3 and 4 elements. The error marks the viewed matrix invalid, not the view.
  r2 = TMatrixDRow_const(other, 0);
  EXPECT_EQ("2000|0|operator=(const TMatrixDRow_const &)|matrix rows not compatible", rec.Last());
  EXPECT_FALSE(m.IsValid());
  m.MakeValid();

  r2 += TMatrixDRow_const(m, 1);
  EXPECT_EQ(20.0 + 10, m(2, 0));
  r2 *= TMatrixDRow_const(m, 1);
  EXPECT_EQ(30.0 * 10, m(2, 0));
  r2 += TMatrixDRow_const(other, 0);
  EXPECT_EQ("2000|0|operator+=(const TMatrixDRow_const &)|different row lengths", rec.Last());
  m.MakeValid();
  r2 *= TMatrixDRow_const(other, 0);
  EXPECT_EQ("2000|0|operator*=(const TMatrixDRow_const &)|different row lengths", rec.Last());
  m.MakeValid();
  r2 = 1.0;
  r2 += 2.0;
  r2 *= 3.0;
  EXPECT_EQ(9.0, m(2, 2));
  EXPECT_EQ(0.0, m(1, 0) - 10);
}

TEST(TMatrixDViewsTest, ViewsAndVectors) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(1, 3, 0, 2);
  TVectorD v(0, 2);
  v(0) = 1, v(1) = 2, v(2) = 3;
  TMatrixDRow(m, 2) = v;
  EXPECT_EQ(3.0, m(2, 2));
  TVectorD shifted(1, 3);
  // The indices must match and not just the count: the vector runs 1..3 and the columns 0..2, so
  // it is refused here. The same vector fits a column further down, because the rows do run 1..3.
  TMatrixDRow(m, 2) = shifted;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-row length", rec.Last());
  m.MakeValid();
  TMatrixDColumn(m, 1) = shifted;
  EXPECT_EQ(0.0, m(1, 1));
  TMatrixDColumn(m, 1) = v;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-column length", rec.Last());
  m.MakeValid();
  // For the diagonal and the flat view just the number of elements counts, so a vector with bounds
  // 1..3 is accepted.
  TMatrixDDiag{m} = shifted; // lengths only
  TMatrixDFlat flat(m);
  TVectorD nine(9);
  nine(8) = 5;
  flat = nine;
  // The flat view follows storage order, so its entry 8 is the last element, (3, 2).
  EXPECT_EQ(5.0, m(3, 2));
  TMatrixDFlat{m} = v;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != # matrix-elements", rec.Last());
  m.MakeValid();
  TMatrixDDiag{m} = nine;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-diagonal length", rec.Last());
  m.MakeValid();

  TMatrixD k(1, 3, 0, 2);
  FillIndexed(k);
  // A vector built from a row takes the column bounds, 0..2, and one built from a column takes the
  // row bounds, 1..3. From a diagonal it starts at 0 and counts by position, so entry 2 is k(3, 2)
  // = 32. The braces keep fromDiag from being parsed as a function declaration.
  TVectorD fromRow(TMatrixDRow_const(k, 2)), fromCol(TMatrixDColumn_const(k, 1)),
      fromDiag{TMatrixDDiag_const(k)};
  EXPECT_EQ(0, fromRow.GetLwb());
  EXPECT_EQ(22.0, fromRow(2));
  EXPECT_EQ(1, fromCol.GetLwb());
  EXPECT_EQ(31.0, fromCol(3));
  EXPECT_EQ(0, fromDiag.GetLwb());
  EXPECT_EQ(32.0, fromDiag(2));
  TVectorD wrong(3);
  // The vector runs 0..2 and the column 1..3, so equal lengths are not enough here either.
  wrong = TMatrixDColumn_const(k, 1);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDColumn_const &)|vector and column not compatible",
            rec.Last());
  wrong.MakeValid();
  TVectorD four(4);
  four = TMatrixDRow_const(k, 1);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDRow_const &)|vector and row not compatible",
            rec.Last());
  four.MakeValid();
  four = TMatrixDDiag_const(k);
  EXPECT_EQ(
      "2000|0|TLAObject::operator=(const TMatrixDDiag_const &)|vector and matrix-diagonal not compatible",
      rec.Last());
}

TEST(TMatrixDViewsTest, ColumnsOfDifferentWidthsPairUp) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD wide(3, 4), narrow(3, 2);
  FillIndexed(wide);
  // The two columns lie 4 and 2 elements apart in memory, so source and target must advance by
  // their own steps. Column 3 of wide gives 3, 13 and 23.
  TMatrixDColumn(narrow, 1) = TMatrixDColumn_const(wide, 3);
  EXPECT_EQ((std::vector<double>{0, 3, 0, 13, 0, 23}),
            std::vector<double>(narrow.GetMatrixArray(), narrow.GetMatrixArray() + 6));
  TMatrixDColumn(narrow, 0) += TMatrixDColumn_const(wide, 1);
  TMatrixDColumn(narrow, 0) *= TMatrixDColumn_const(wide, 1);
  // Column 0 starts at zero, so adding gives 21 in row 2 and multiplying by the same column gives
  // 21 * 21.
  EXPECT_EQ(21.0 * 21, narrow(2, 0));
  TMatrixDColumn c(narrow, 0);
  EXPECT_EQ(narrow(1, 0), static_cast<const TMatrixDColumn &>(c)[1]);
  EXPECT_EQ(narrow(1, 0), c[1]);
  c = 1.0;
  c += 1.0;
  c *= 4.0;
  EXPECT_EQ(8.0, narrow(2, 0));
  TMatrixD shifted(1, 3, 0, 1);
  // The column has three elements like the target, but its rows are numbered 1..3 instead of 0..2,
  // which makes it incompatible.
  c = TMatrixDColumn_const(shifted, 0);
  EXPECT_EQ("2000|0|operator=(const TMatrixDColumn_const &)|matrix columns not compatible", rec.Last());
  narrow.MakeValid();
  c += TMatrixDColumn_const(shifted, 0);
  EXPECT_EQ("2000|0|operator+=(const TMatrixDColumn_const &)|different row lengths", rec.Last());
  narrow.MakeValid();
  c *= TMatrixDColumn_const(shifted, 0);
  EXPECT_EQ("2000|0|operator*=(const TMatrixDColumn_const &)|different row lengths", rec.Last());
}

TEST(TMatrixDViewsTest, DiagonalAndFlatCombinations) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD wide(3, 5), square(3, 3);
  FillIndexed(wide);
  // The diagonals have three elements in both matrices although the steps are 6 and 4, so
  // differing matrix shapes are no obstacle.
  TMatrixDDiag{square} = TMatrixDDiag_const(wide);
  EXPECT_EQ(22.0, square(2, 2));
  TMatrixDDiag{square} += TMatrixDDiag_const(wide);
  TMatrixDDiag{square} *= TMatrixDDiag_const(wide);
  EXPECT_EQ(44.0 * 22, square(2, 2));
  EXPECT_EQ(0.0, square(0, 1));
  TMatrixD two(2, 2);
  TMatrixDDiag{square} = TMatrixDDiag_const(two);
  EXPECT_EQ("2000|0|operator=(const TMatrixDDiag_const &)|diagonals not compatible", rec.Last());
  square.MakeValid();
  TMatrixDDiag{square} += TMatrixDDiag_const(two);
  EXPECT_EQ("2000|0|operator+=(const TMatrixDDiag_const &)|matrix-diagonal's different length", rec.Last());
  square.MakeValid();
  TMatrixDDiag{square} *= TMatrixDDiag_const(two);
  EXPECT_EQ("2000|0|operator*=(const TMatrixDDiag_const &)|matrix-diagonal's different length", rec.Last());
  square.MakeValid();

  TMatrixD a(2, 3), b(3, 2);
  FillIndexed(b);
  TMatrixDFlat{a} = TMatrixDFlat_const(b); // same count, any shape
  // The sixth element in storage order is b(2, 1) = 21 and lands in a(1, 2). Adding and
  // multiplying then give 42 * 21.
  EXPECT_EQ(21.0, a(1, 2));
  TMatrixDFlat{a} += TMatrixDFlat_const(b);
  TMatrixDFlat{a} *= TMatrixDFlat_const(b);
  EXPECT_EQ(42.0 * 21, a(1, 2));
  TMatrixDFlat fa(a);
  fa = 1.0;
  fa += 1.0;
  fa *= 1.5;
  EXPECT_TRUE(a == 3.0);
  TMatrixDFlat{a} = TMatrixDFlat_const(two);
  EXPECT_EQ("2000|0|operator=(const TMatrixDFlat_const &)|matrix lengths different", rec.Last());
  a.MakeValid();
  TMatrixDFlat{a} += TMatrixDFlat_const(two);
  EXPECT_EQ("2000|0|operator+=(const TMatrixDFlat_const &)|matrices lengths different", rec.Last());
  a.MakeValid();
  TMatrixDFlat{a} *= TMatrixDFlat_const(two);
  EXPECT_EQ("2000|0|operator*=(const TMatrixDFlat_const &)|matrices lengths different", rec.Last());

  rec.Clear();
  TMatrixD empty(0, 0);
  TMatrixDFlat{empty} = 4.0; // writes nothing
  EXPECT_TRUE(rec.Messages().empty());
}

} // namespace

namespace {

using mktest::Elements;

TEST(TMatrixDSubTest, WindowsReadWriteAndCopy) {
  ErrorState state;
  TMatrixD m(1, 4, 1, 4);
  FillIndexed(m);
  // The window is chosen with the matrix's indices, but its own elements count from 0, so
  // corner(0, 0) is m(4, 4).
  TMatrixDSub corner(m, 4, 4, 4, 4);
  EXPECT_EQ(44.0, corner(0, 0));
  corner(0, 0) = -1;
  EXPECT_EQ(-1.0, m(4, 4));

  // Overlapping copies see the source as it was before.
  TMatrixD down(m), up(m);
  // The blocks share (2, 2). Copying straight through from the top left would overwrite it with 11
  // before it is read for (3, 3), which must receive the old 22. The copy up and to the left tests
  // the other direction.
  TMatrixDSub(down, 2, 3, 2, 3) = TMatrixDSub_const(down, 1, 2, 1, 2);
  EXPECT_EQ(11.0, down(2, 2));
  EXPECT_EQ(12.0, down(2, 3));
  EXPECT_EQ(21.0, down(3, 2));
  EXPECT_EQ(22.0, down(3, 3));
  TMatrixDSub(up, 1, 2, 1, 2) = TMatrixDSub_const(up, 2, 3, 2, 3);
  EXPECT_EQ(22.0, up(1, 1));
  EXPECT_EQ(33.0, up(2, 2));

  TMatrixD twice(m);
  TMatrixDSub w(twice, 1, 2, 3, 4);
  // Source and target are the same window, so the elements double: (1, 3) goes from 13 to 26.
  w += TMatrixDSub_const(twice, 1, 2, 3, 4);
  EXPECT_EQ(26.0, twice(1, 3));
  w = 1.0;
  w += 1.0;
  w *= 3.0;
  EXPECT_EQ(6.0, twice(2, 4));
  // Element (2, 1) lies outside the window and must still have its original value.
  EXPECT_EQ(21.0, twice(2, 1));

  TMatrixD block(2, 2);
  block = 9.0;
  // A whole matrix is copied in by position; the block is numbered from 0 while the window covers
  // rows 1..2 and columns 3..4.
  w = block;
  EXPECT_EQ(9.0, twice(1, 4));
  w += block;
  EXPECT_EQ(18.0, twice(2, 3));
  TMatrixD whole(m);
  TMatrixDSub all(whole, 1, 4, 1, 4);
  all = whole; // the viewed matrix itself: nothing is written
  EXPECT_EQ(Elements(m), Elements(whole));
}

TEST(TMatrixDSubTest, ChecksAndReports) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(4, 4);
  // One range is reversed and the other reaches row 4 of a matrix with rows 0..3. Both fail a
  // check, which is the 5000 message, and leave the window unbound.
  TMatrixDSub_const reversed(m, 2, 1, 0, 0);
  EXPECT_EQ(nullptr, reversed.GetMatrix());
  TMatrixDSub_const past(m, 0, 4, 0, 0);
  EXPECT_EQ(nullptr, past.GetMatrix());
  EXPECT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find("5000|1||name has been violated"));

  TMatrixDSub a(m, 0, 1, 0, 1);
  a = TMatrixDSub_const(m, 0, 2, 0, 2);
  EXPECT_EQ("2000|0|operator=(const TMatrixDSub_const &)|sub matrices have different size", rec.Last());
  EXPECT_FALSE(m.IsValid());
  m.MakeValid();
  a += TMatrixDSub_const(m, 0, 2, 0, 2);
  EXPECT_EQ("2000|0|operator+=(const TMatrixDSub_const &)|sub matrices have different size", rec.Last());
  m.MakeValid();
  a = TMatrixD(3, 3);
  EXPECT_EQ("2000|0|operator=(const TMatrixDBase &)|sub matrices and matrix have different size", rec.Last());
  m.MakeValid();
  a += TMatrixD(3, 3);
  EXPECT_EQ("2000|0|operator+=(const TMatrixDBase &)|sub matrix and matrix have different size", rec.Last());
  m.MakeValid();
  // A factor from the right has to be square with the window's column count, here 2x2, because the
  // product must fit back into the window.
  a *= TMatrixD(3, 3);
  EXPECT_EQ("2000|0|operator*=(const TMatrixD &)|source matrix has wrong shape", rec.Last());
  m.MakeValid();
  TMatrixD other(3, 3);
  a *= TMatrixDSub_const(other, 0, 2, 0, 2);
  EXPECT_EQ("2000|0|operator*=(const TMatrixDSub_const &)|source sub matrix has wrong shape", rec.Last());
  EXPECT_FALSE(m.IsValid());
  EXPECT_TRUE(other.IsValid());
  m.MakeValid();

  TMatrixD r(2, 3);
  TMatrixDSub rw(r, 0, 1, 0, 2);
  TVectorD two(2), three(0, 2);
  // The update uses the vector for rows and columns alike, so for a 2x3 window it needs at least 3
  // elements.
  rw.Rank1Update(two, 1.0);
  EXPECT_EQ("2000|0|Rank1Update|vector too short", rec.Last());
  r.MakeValid();
  three(0) = 1, three(1) = 2, three(2) = 3;
  // Element (i, j) grows by 2 * v(i) * v(j), so (1, 2) receives 2 * 2 * 3 = 12.
  rw.Rank1Update(three, 2.0);
  EXPECT_EQ((std::vector<double>{2, 4, 6, 4, 8, 12}), Elements(r));
}

TEST(TMatrixDSubTest, MultiplicationFromTheRight) {
  for (int n : {100, 101}) {
    TMatrixD m(2, n + 1), unit(n, n);
    double seed = 4;
    m.Randomize(-1, 1, seed);
    unit.UnitMatrix();
    TMatrixD before(m);
    // The window leaves out column 0, so the product has to respect both the offset and the longer
    // row of the full matrix. Multiplying by the unit matrix must return exactly the old values,
    // column 0 included.
    TMatrixDSub(m, 0, 1, 1, n) *= unit;
    EXPECT_EQ(Elements(before), Elements(m)) << n;
  }
  TMatrixD sq(3, 3);
  FillIndexed(sq);
  TMatrixD expected(sq, TMatrixDBase::kMult, sq);
  // Target and factor are the same matrix. The expected product is computed beforehand, since
  // overwriting row 0 would otherwise falsify the factor for later rows.
  TMatrixDSub(sq, 0, 2, 0, 2) *= sq; // the factor as it was before
  EXPECT_EQ(Elements(expected), Elements(sq));
  TMatrixD w(3, 3);
  FillIndexed(w);
  // Factor and window overlap in row 1, so both blocks are copied out before w changes. The first
  // product element is 1 * 11 + 2 * 21 = 53.
  TMatrixD factor = TMatrixD(w).GetSub(1, 2, 1, 2, "S");
  TMatrixD rows = TMatrixD(w).GetSub(0, 1, 1, 2, "S");
  TMatrixD prod(rows, TMatrixDBase::kMult, factor);
  TMatrixDSub(w, 0, 1, 1, 2) *= TMatrixDSub_const(w, 1, 2, 1, 2);
  EXPECT_EQ(prod(0, 0), w(0, 1));
  EXPECT_EQ(prod(1, 1), w(1, 2));
}

TEST(TNRConverterTest, RoundTripsWithOffsets) {
  TMatrixD m(1, 4, 1, 4);
  FillIndexed(m);
  m(2, 3) = 0.1;
  // The two offsets choose the indices of the first element, so m(1, 1) is at a[1][1].
  float **a = TNRConverter::TMatrixDBaseToNRFloatMatrix(m, 1, 1);
  EXPECT_EQ(11.0f, a[1][1]);
  EXPECT_EQ(44.0f, a[4][4]);
  // The elements must also form one contiguous run in row order, so the loop recovers row and
  // column of entry k as k / 4 and k % 4.
  const float *block = &a[1][1];
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(static_cast<float>(m(1 + k / 4, 1 + k % 4)), block[k]);
  TMatrixD *back = TNRConverter::NRFloatMatrixToTMatrixD(a, 1, 4, 1, 4, 1, 1);
  EXPECT_EQ(1, back->GetRowLwb());
  EXPECT_EQ(34.0, (*back)(3, 4));
  // The value 0.1 went through float, so the returned double is the widened 0.1f and not 0.1
  // itself.
  EXPECT_EQ(static_cast<double>(0.1f), (*back)(2, 3));
  // The converter returns a new matrix that the caller has to delete. The row arrays are released
  // separately through FreeNRMatrix, with the offsets they were created with.
  delete back;
  // The overload that fills an existing array accepts a null target; the cast gives the bare null
  // pointer the type float **.
  TNRConverter::TMatrixDBaseToNRFloatMatrix(m, static_cast<float **>(nullptr), 1, 1);
  TNRConverter::FreeNRMatrix(a, 1, 1);

  double **d = TNRConverter::TMatrixDBaseToNRDoubleMatrix(m, 0, 0);
  // With offsets 0 the same matrix starts at d[0][0], and m(2, 3) is found at d[1][2], with 0.1
  // unchanged because no float is involved.
  EXPECT_EQ(11.0, d[0][0]);
  EXPECT_EQ(0.1, d[1][2]);
  TMatrixD copy(4, 4);
  TNRConverter::TMatrixDBaseToNRDoubleMatrix(m, d, 0, 0);
  TMatrixD *fromD = TNRConverter::NRDoubleMatrixToTMatrixD(d, 0, 3, 0, 3, 0, 0);
  EXPECT_EQ(44.0, (*fromD)(3, 3));
  delete fromD;
  TNRConverter::FreeNRMatrix(d, 0, 0);

  // A matrix without rows allocates and releases cleanly.
  TMatrixD empty(0, 3);
  double **e = TNRConverter::TMatrixDBaseToNRDoubleMatrix(empty, 1, 1);
  TNRConverter::FreeNRMatrix(e, 1, 1);
}

} // namespace
