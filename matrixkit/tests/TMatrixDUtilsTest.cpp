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
  EXPECT_EQ(21.0, m[2][1]);
  m[4][-1] = 7;
  EXPECT_EQ(7.0, m(4, -1));
  const TMatrixD &c = m;
  EXPECT_EQ(30.0, c[3][0]);
  TMatrixDRow_const row = c[3];
  EXPECT_EQ(1, row.GetRowIndex());
  EXPECT_EQ(1, row.GetInc());
  EXPECT_EQ(&m, row.GetMatrix());
}

TEST(TMatrixDViewsTest, BadRowOrColumnLeavesTheViewUnbound) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(1, 2, 0, 1);
  TMatrixDRow above(m, 3), below(m, 0);
  EXPECT_EQ("2000|0|TMatrixDRow_const(const TMatrixD &,int)|row index out of bounds", rec.Last());
  EXPECT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(nullptr, above.GetMatrix());
  EXPECT_TRUE(m.IsValid());
  TMatrixDColumn_const col(m, 2);
  EXPECT_EQ("2000|0|TMatrixDColumn_const(const TMatrixD &,int)|column index out of bounds", rec.Last());

  // Element access through an unbound view fails the check instead of reading.
  rec.Clear();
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
  EXPECT_THROW(m[0][3] = 1, plat::EAbort);
  EXPECT_THROW(m[0][-1], plat::EAbort);
  EXPECT_THROW(TMatrixDColumn(m, 0)[2], plat::EAbort);
  EXPECT_THROW(TMatrixDDiag{m}[2], plat::EAbort);
  EXPECT_THROW(TMatrixDFlat{m}[6], plat::EAbort);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(m == 0.0);
}

TEST(TMatrixDViewsTest, DiagonalShapes) {
  TMatrixD wide(3, 5), tall(5, 3);
  TMatrixDDiag_const dw(wide), dt(tall);
  EXPECT_EQ(3, dw.GetNdiags());
  EXPECT_EQ(6, dw.GetInc());
  EXPECT_EQ(3, dt.GetNdiags());
  EXPECT_EQ(4, dt.GetInc());
  TMatrixDDiag d(wide);
  d = 2.0;
  d += 1.0;
  d *= 2.0;
  EXPECT_EQ(6.0, wide(2, 2));
  EXPECT_EQ(0.0, wide(0, 1));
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
  r3 = r2;                       // writable views copy elements
  EXPECT_EQ(21.0, m(3, 1));
  EXPECT_EQ(3, r3.GetRowIndex());
  TMatrixDRow_const a(m, 0), b(m, 1);
  a = b; // read-only views rebind
  EXPECT_EQ(1, a.GetRowIndex());
  EXPECT_EQ(0.0, m(0, 0));

  TMatrixD other(1, 4);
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
  TMatrixDRow(m, 2) = shifted;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-row length", rec.Last());
  m.MakeValid();
  TMatrixDColumn(m, 1) = shifted;
  EXPECT_EQ(0.0, m(1, 1));
  TMatrixDColumn(m, 1) = v;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-column length", rec.Last());
  m.MakeValid();
  TMatrixDDiag{m} = shifted; // lengths only
  TMatrixDFlat flat(m);
  TVectorD nine(9);
  nine(8) = 5;
  flat = nine;
  EXPECT_EQ(5.0, m(3, 2));
  TMatrixDFlat{m} = v;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != # matrix-elements", rec.Last());
  m.MakeValid();
  TMatrixDDiag{m} = nine;
  EXPECT_EQ("2000|0|operator=(const TVectorD &)|vector length != matrix-diagonal length", rec.Last());
  m.MakeValid();

  TMatrixD k(1, 3, 0, 2);
  FillIndexed(k);
  TVectorD fromRow(TMatrixDRow_const(k, 2)), fromCol(TMatrixDColumn_const(k, 1)), fromDiag{TMatrixDDiag_const(k)};
  EXPECT_EQ(0, fromRow.GetLwb());
  EXPECT_EQ(22.0, fromRow(2));
  EXPECT_EQ(1, fromCol.GetLwb());
  EXPECT_EQ(31.0, fromCol(3));
  EXPECT_EQ(0, fromDiag.GetLwb());
  EXPECT_EQ(32.0, fromDiag(2));
  TVectorD wrong(3);
  wrong = TMatrixDColumn_const(k, 1);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDColumn_const &)|vector and column not compatible",
            rec.Last());
  wrong.MakeValid();
  TVectorD four(4);
  four = TMatrixDRow_const(k, 1);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDRow_const &)|vector and row not compatible", rec.Last());
  four.MakeValid();
  four = TMatrixDDiag_const(k);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDDiag_const &)|vector and matrix-diagonal not compatible",
            rec.Last());
}

TEST(TMatrixDViewsTest, ColumnsOfDifferentWidthsPairUp) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD wide(3, 4), narrow(3, 2);
  FillIndexed(wide);
  TMatrixDColumn(narrow, 1) = TMatrixDColumn_const(wide, 3);
  EXPECT_EQ((std::vector<double>{0, 3, 0, 13, 0, 23}),
            std::vector<double>(narrow.GetMatrixArray(), narrow.GetMatrixArray() + 6));
  TMatrixDColumn(narrow, 0) += TMatrixDColumn_const(wide, 1);
  TMatrixDColumn(narrow, 0) *= TMatrixDColumn_const(wide, 1);
  EXPECT_EQ(21.0 * 21, narrow(2, 0));
  TMatrixDColumn c(narrow, 0);
  EXPECT_EQ(narrow(1, 0), static_cast<const TMatrixDColumn &>(c)[1]);
  EXPECT_EQ(narrow(1, 0), c[1]);
  c = 1.0;
  c += 1.0;
  c *= 4.0;
  EXPECT_EQ(8.0, narrow(2, 0));
  TMatrixD shifted(1, 3, 0, 1);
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
