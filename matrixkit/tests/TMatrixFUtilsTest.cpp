/*
 * Checks the view classes that give access to a row, column, diagonal, flat sequence or
 * rectangular block of a matrix. A view writes straight into the matrix it was built on, so the
 * tests change elements through a view and then read them back through the matrix. FillIndexed
 * gives element (i, j) the value 10*i + j, which lets an expected number show where it came from.
 * Tests that expect refusals read the reported texts from a RecordingHandler, then look at the
 * validity flag and the elements of the target.
 */
#include "matrixkit/TMatrixFUtils.h"
#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorF.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::FillIndexed;
using mktest::RecordingHandler;

using mktest::Elements;

TEST(TMatrixFViewsTest, LineViewsAddressTheRightElementsWithLowerBounds) {
  TMatrixF m(2, 4, -1, 1);
  FillIndexed(m);
  // With rows 2..4 and columns -1..1 the indices are the matrix's own, so (2, 1) holds 10*2 + 1 =
  // 21.
  EXPECT_EQ(21.0f, m[2][1]);
  m[4][-1] = 7;
  EXPECT_EQ(7.0f, m(4, -1));
  const TMatrixF &c = m;
  const TMatrixFRow_const row = c[3];
  // The view reports its row as an offset from the lower bound, so row 3 of rows 2..4 gives 1.
  // Elements are still addressed by the matrix's own column index: row[0] is column 0, which holds
  // 30.
  EXPECT_EQ(1, row.GetRowIndex());
  EXPECT_EQ(1, row.GetInc());
  EXPECT_EQ(&m, row.GetMatrix());
  EXPECT_EQ(30.0f, row[0]);

  // Both column read operators return the same element for every row index.
  TMatrixFColumn col(m, 0);
  const TMatrixFColumn &ccol = col;
  const TMatrixFColumn_const rcol(m, 0);
  // Elements are stored row by row, so going down a column skips one full row of 3 elements.
  // Column 0 in the range -1..1 has offset 1.
  EXPECT_EQ(3, col.GetInc());
  EXPECT_EQ(1, col.GetColIndex());
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(&m(i, 0), &ccol(i));
    EXPECT_EQ(&m(i, 0), &rcol(i));
    EXPECT_EQ(&m(i, 0), &col[i]);
  }
  col(3) = -5;
  EXPECT_EQ(-5.0f, m(3, 0));

  // The diagonal of a 2x3 matrix: 2 elements, step 4, counted from 0.
  TMatrixF wide(1, 2, 5, 7);
  FillIndexed(wide);
  TMatrixFDiag diag(wide);
  EXPECT_EQ(2, diag.GetNdiags());
  EXPECT_EQ(4, diag.GetInc());
  EXPECT_EQ(wide(2, 6), diag(1));
  // Only the two diagonal elements change: (1, 5) goes from 15 to 16 and (2, 6) from 26 to 27.
  diag += 1;
  EXPECT_EQ(16.0f, wide(1, 5));
  EXPECT_EQ(27.0f, wide(2, 6));

  // The flat view counts from 0 across the rows. With 3 columns, index 3 is the first element of
  // the second row, (2, 5).
  TMatrixFFlat flat(wide);
  EXPECT_EQ(wide(2, 5), flat[3]);
  flat *= 2;
  EXPECT_EQ(34.0f, wide(1, 7));
}

TEST(TMatrixFViewsTest, ElementIndexOutsideTheViewFailsTheCheck) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  TMatrixF m(2, 3);
  testing::internal::CaptureStderr();
  // Column 3 is one past the end of row 0, yet it still lies inside the 6 stored elements, where
  // it would hit (1, 0). The check must therefore use the length of the row and not the size of
  // the matrix.
  EXPECT_THROW(m[0][3] = 1, plat::EAbort);
  // These indices are also one past the end of their view: 2 rows in the column, 2 diagonal
  // elements, 6 elements in all, and 2 columns in the block.
  EXPECT_THROW((void)TMatrixFColumn_const(m, 0)(2), plat::EAbort);
  EXPECT_THROW((void)TMatrixFDiag_const(m)(2), plat::EAbort);
  EXPECT_THROW((void)TMatrixFFlat_const(m)(6), plat::EAbort);
  EXPECT_THROW((void)TMatrixFSub_const(m, 0, 1, 1, 2)(0, 2), plat::EAbort);
  testing::internal::GetCapturedStderr();
}

TEST(TMatrixFViewsTest, CopiesSumsAndProductsBetweenViews) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF a(1, 2, 1, 3), b(1, 2, 1, 3);
  FillIndexed(a);
  FillIndexed(b);
  // Row 1 receives 21, 22, 23 from row 2 of b, so both rows of a hold the same values afterwards.
  TMatrixFRow(a, 1) = TMatrixFRow_const(b, 2);
  EXPECT_EQ((std::vector<float>{21, 22, 23, 21, 22, 23}), Elements(a));
  // Multiplying one row by another works element by element and is no dot product: 21 * 11, 22 *
  // 12, 23 * 13.
  TMatrixFRow(a, 2) *= TMatrixFRow_const(b, 1);
  EXPECT_EQ((std::vector<float>{21, 22, 23, 21 * 11, 22 * 12, 23 * 13}), Elements(a));
  TMatrixFColumn(a, 3) += TMatrixFColumn_const(b, 1);
  EXPECT_EQ(23.0f + 11.0f, a(1, 3));
  // The braces matter here. With parentheses, TMatrixFDiag(a) = ... would be parsed as the
  // declaration of a new variable named a. The row and column views take two arguments and so do
  // not have this problem.
  TMatrixFDiag{a} = TMatrixFDiag_const(b);
  EXPECT_EQ(11.0f, a(1, 1));
  EXPECT_EQ(22.0f, a(2, 2));
  TMatrixFFlat{a} = TMatrixFFlat_const(b);
  EXPECT_EQ(Elements(b), Elements(a));

  // Copies of a view from itself change nothing and report nothing.
  TMatrixFRow self(a, 1);
  self = TMatrixFRow_const(a, 1);
  TMatrixFDiag{a} = TMatrixFDiag_const(a);
  TMatrixFFlat{a} = TMatrixFFlat_const(a);
  TMatrixFColumn(a, 2) = TMatrixFColumn_const(a, 2);
  EXPECT_EQ(Elements(b), Elements(a));
  EXPECT_TRUE(rec.Messages().empty());

  const float v[] = {-1, -2};
  // The vector's bounds 1..2 match the row numbers, so -2 lands in (2, 2). The diagonal assignment
  // below then puts -1 in (1, 1).
  TMatrixFColumn(a, 2) = TVectorF(1, 2, v);
  EXPECT_EQ(-2.0f, a(2, 2));
  TMatrixFDiag{a} = TVectorF(2, v);
  EXPECT_EQ(-1.0f, a(1, 1));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixFViewsTest, RefusalsReportAndInvalidateTheTargetMatrix) {
  ErrorState state;
  RecordingHandler rec;
  // The sources are chosen to clash with a 2x3 target. The shifted matrix has rows of the same
  // length 3 but with columns 1..3 instead of 0..2, so equal length alone is not enough for a row
  // operation. The tall one has 3 rows, which breaks columns (3 against 2), diagonals (3 against
  // 2) and flat views (9 against 6).
  TMatrixF a(2, 3), tall(3, 3), shifted(0, 1, 1, 3);
  // Each entry pairs one mismatched operation with the method name and text it must report. A new
  // entry has to fail on a 2x3 matrix with bounds starting at 0, because the loop below hands that
  // shape to each of them.
  struct Case {
    std::function<void(TMatrixF &)> run;
    std::string expected;
  } cases[] = {
      {[&](TMatrixF &t) { TMatrixFRow(t, 0) = TMatrixFRow_const(shifted, 0); },
       "operator=(const TMatrixFRow_const &)|matrix rows not compatible"},
      {[&](TMatrixF &t) { TMatrixFRow(t, 0) = TVectorF(2); },
       "operator=(const TVectorF &)|vector length != matrix-row length"},
      {[&](TMatrixF &t) { TMatrixFRow(t, 0) += TMatrixFRow_const(shifted, 0); },
       "operator+=(const TMatrixFRow_const &)|different row lengths"},
      {[&](TMatrixF &t) { TMatrixFRow(t, 0) *= TMatrixFRow_const(shifted, 0); },
       "operator*=(const TMatrixFRow_const &)|different row lengths"},
      {[&](TMatrixF &t) { TMatrixFColumn(t, 0) = TMatrixFColumn_const(tall, 0); },
       "operator=(const TMatrixFColumn_const &)|matrix columns not compatible"},
      {[&](TMatrixF &t) { TMatrixFColumn(t, 0) = TVectorF(3); },
       "operator=(const TVectorF &)|vector length != matrix-column length"},
      {[&](TMatrixF &t) { TMatrixFColumn(t, 0) += TMatrixFColumn_const(tall, 0); },
       "operator+=(const TMatrixFColumn_const &)|different row lengths"},
      {[&](TMatrixF &t) { TMatrixFColumn(t, 0) *= TMatrixFColumn_const(tall, 0); },
       "operator*=(const TMatrixFColumn_const &)|different row lengths"},
      {[&](TMatrixF &t) { TMatrixFDiag{t} = TMatrixFDiag_const(tall); },
       "operator=(const TMatrixFDiag_const &)|diagonals not compatible"},
      {[&](TMatrixF &t) { TMatrixFDiag{t} = TVectorF(3); },
       "operator=(const TVectorF &)|vector length != matrix-diagonal length"},
      {[&](TMatrixF &t) { TMatrixFDiag{t} += TMatrixFDiag_const(tall); },
       "operator+=(const TMatrixFDiag_const &)|matrix-diagonal's different length"},
      {[&](TMatrixF &t) { TMatrixFDiag{t} *= TMatrixFDiag_const(tall); },
       "operator*=(const TMatrixFDiag_const &)|matrix-diagonal's different length"},
      {[&](TMatrixF &t) { TMatrixFFlat{t} = TMatrixFFlat_const(tall); },
       "operator=(const TMatrixFFlat_const &)|matrix lengths different"},
      {[&](TMatrixF &t) { TMatrixFFlat{t} = TVectorF(5); },
       "operator=(const TVectorF &)|vector length != # matrix-elements"},
      {[&](TMatrixF &t) { TMatrixFFlat{t} += TMatrixFFlat_const(tall); },
       "operator+=(const TMatrixFFlat_const &)|matrices lengths different"},
      {[&](TMatrixF &t) { TMatrixFFlat{t} *= TMatrixFFlat_const(tall); },
       "operator*=(const TMatrixFFlat_const &)|matrices lengths different"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1).Rank1Update(TVectorF(1), 1); },
       "Rank1Update|vector too short"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) = TMatrixFSub_const(tall, 0, 2, 0, 1); },
       "operator=(const TMatrixFSub_const &)|sub matrices have different size"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) = tall; },
       "operator=(const TMatrixFBase &)|sub matrices and matrix have different size"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) += TMatrixFSub_const(tall, 0, 2, 0, 1); },
       "operator+=(const TMatrixFSub_const &)|sub matrices have different size"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) += tall; },
       "operator+=(const TMatrixFBase &)|sub matrix and matrix have different size"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) *= TMatrixFSub_const(tall, 0, 2, 0, 1); },
       "operator*=(const TMatrixFSub_const &)|source sub matrix has wrong shape"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) *= tall; },
       "operator*=(const TMatrixF &)|source matrix has wrong shape"},
      {[&](TMatrixF &t) { TMatrixFSub(t, 0, 1, 0, 1) *= TMatrixFSym(3); },
       "operator*=(const TMatrixFSym &)|source matrix has wrong shape"},
  };
  for (const Case &c : cases) {
    rec.Clear();
    // A refusal invalidates its target, so each case gets a fresh copy and the outcome of one
    // cannot leak into the next.
    TMatrixF t(a);
    FillIndexed(t);
    const std::vector<float> before = Elements(t);
    c.run(t);
    EXPECT_EQ("2000|0|" + c.expected, rec.Last());
    EXPECT_EQ(1u, rec.Messages().size()) << c.expected;
    EXPECT_FALSE(t.IsValid()) << c.expected;
    // The elements must be unchanged, which means the shapes are checked before the first write
    // and not halfway through the operation.
    EXPECT_EQ(before, Elements(t)) << c.expected;
  }

  // The constructors report and leave the view unbound and the matrix valid.
  rec.Clear();
  // Valid rows of both matrices are 0..1, valid columns are 0..2 for a and 0..1 for s. Each
  // constructor below gets an index just outside its range.
  TMatrixFSym s(2);
  TMatrixFRow_const r1(a, 2), r2(s, -1);
  TMatrixFColumn_const c1(a, 3), c2(s, 2);
  EXPECT_EQ((std::vector<std::string>{
                "2000|0|TMatrixFRow_const(const TMatrixF &,int)|row index out of bounds",
                "2000|0|TMatrixFRow_const(const TMatrixFSym &,int)|row index out of bounds",
                "2000|0|TMatrixFColumn_const(const TMatrixF &,int)|column index out of bounds",
                "2000|0|TMatrixFColumn_const(const TMatrixFSym &,int)|column index out of bounds"}),
            rec.Messages());
  // Code that builds a view from an unchecked index can detect the failure by this null matrix
  // pointer. The matrix itself does not carry the error, as the validity checks below show.
  EXPECT_EQ(nullptr, r1.GetMatrix());
  EXPECT_EQ(nullptr, c2.GetMatrix());
  EXPECT_EQ(2, r1.GetRowIndex()); // a bad row keeps its index
  EXPECT_TRUE(a.IsValid());
  EXPECT_TRUE(s.IsValid());
}

TEST(TMatrixFViewsTest, SubMatrixWindows) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF m(0, 3, 0, 4);
  FillIndexed(m);
  // The window covers rows 1..2 and columns 3..4, but its own indices start at 0, so w(1, 1) is
  // m(2, 4).
  const TMatrixFSub_const w(m, 1, 2, 3, 4);
  EXPECT_EQ(1, w.GetRowOff());
  EXPECT_EQ(3, w.GetColOff());
  EXPECT_EQ(m(1, 3), w(0, 0));
  EXPECT_EQ(m(2, 4), w(1, 1));

  // Overlapping blocks of one matrix are read through a copy.
  TMatrixF o(1, 3, 1, 3);
  FillIndexed(o);
  // Source and target share (2, 2). Copying directly in row order would overwrite its 22 with 11
  // before it is read for (3, 3), and the last element would end up as 11.
  TMatrixFSub(o, 2, 3, 2, 3) = TMatrixFSub_const(o, 1, 2, 1, 2);
  EXPECT_EQ((std::vector<float>{11, 12, 13, 21, 11, 12, 31, 21, 22}), Elements(o));
  // The block {11, 12, 21, 22} at the lower right is added to {11, 12, 21, 11} at the upper left,
  // which gives 22, 24, 42 and 33.
  TMatrixFSub(o, 1, 2, 1, 2) += TMatrixFSub_const(o, 2, 3, 2, 3);
  EXPECT_EQ((std::vector<float>{22, 24, 13, 42, 33, 12, 31, 21, 22}), Elements(o));

  // The product with the viewed matrix itself equals the product with a copy.
  TMatrixF p(0, 1, 0, 1), q(0, 1, 0, 1);
  FillIndexed(p);
  FillIndexed(q);
  const TMatrixF copy(p);
  // The target is also the right-hand factor, so rows already replaced must not feed later ones.
  // For {0, 1, 10, 11} the second row is 10*0 + 11*10 = 110 and 10*1 + 11*11 = 131.
  TMatrixFSub(p, 0, 1, 0, 1) *= p;
  TMatrixFSub(q, 0, 1, 0, 1) *= copy;
  EXPECT_EQ((std::vector<float>{10, 11, 110, 131}), Elements(q));
  EXPECT_EQ(Elements(q), Elements(p));

  TMatrixF r(0, 1, 0, 2);
  FillIndexed(r);
  // The target columns 1..2 and the factor columns 0..1 share column 1, so the factor has to keep
  // its old values until the whole product is done.
  TMatrixFSub(r, 0, 1, 1, 2) *= TMatrixFSub_const(r, 0, 1, 0, 1);
  // Row 0: (1, 2) x [[0, 1], [10, 11]] = (20, 23); row 1: (11, 12) x ... = (120, 143).
  EXPECT_EQ((std::vector<float>{0, 20, 23, 10, 120, 143}), Elements(r));

  TMatrixF z(2, 2);
  const float v[] = {1, 2};
  // The update adds 0.5 * v[i] * v[j] to each element. Starting from zeros, this gives 0.5, 1, 1
  // and 2.
  TMatrixFSub(z, 0, 1, 0, 1).Rank1Update(TVectorF(2, v), 0.5f);
  EXPECT_EQ((std::vector<float>{0.5f, 1, 1, 2}), Elements(z));
  TMatrixF block(0, 1, 0, 0);
  block(0, 0) = 8;
  block(1, 0) = 9;
  // Only the shape has to agree: a 2x1 matrix with bounds starting at 0 fills rows 2..3 of column
  // 4.
  TMatrixFSub(m, 2, 3, 4, 4) = block;
  EXPECT_EQ(8.0f, m(2, 4));
  EXPECT_EQ(9.0f, m(3, 4));
  TMatrixFSub(m, 2, 3, 4, 4) += block;
  EXPECT_EQ(18.0f, m(3, 4));
  TMatrixFSub(m, 0, 0, 0, 1) = 5;
  TMatrixFSub(m, 0, 0, 0, 1) *= 2;
  EXPECT_EQ(10.0f, m(0, 1));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixFViewsTest, ViewsOfASymmetricMatrix) {
  TMatrixFSym s(1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      s(i, j) = static_cast<float>(i * j);
  // Each element is i * j. Row and column views use the bounds 1..3, while the diagonal, flat and
  // block views count from 0. Diagonal index 2 and flat index 8 therefore both mean (3, 3), which
  // is 9, and block index (1, 0) means (3, 2), which is 6.
  EXPECT_EQ(6.0f, s[2][3]);
  EXPECT_EQ(6.0f, TMatrixFColumn_const(s, 2)(3));
  EXPECT_EQ(9.0f, TMatrixFDiag_const(s)(2));
  EXPECT_EQ(9.0f, TMatrixFFlat_const(s)(8));
  EXPECT_EQ(6.0f, TMatrixFSub_const(s, 2, 3, 2, 3)(1, 0));

  // A row view writes just the stored row and does not mirror the change. Here (1, 2) becomes 4
  // while (2, 1) stays 2, so the matrix is no longer symmetric afterwards.
  TMatrixFRow(s, 1) *= 2;
  EXPECT_EQ(4.0f, s(1, 2));
  EXPECT_EQ(2.0f, s(2, 1));

  // A block times a symmetric matrix reads the whole stored square.
  TMatrixF g(0, 0, 0, 1);
  g(0, 0) = 1;
  g(0, 1) = 1;
  TMatrixFSym t(2);
  t(0, 0) = 1;
  // Both halves are set by hand because the product reads both. The row (1, 1) times {1, 2, 2, 3}
  // gives 1 + 2 = 3 and 2 + 3 = 5.
  t(0, 1) = t(1, 0) = 2;
  t(1, 1) = 3;
  TMatrixFSub(g, 0, 0, 0, 1) *= t;
  EXPECT_EQ(3.0f, g(0, 0));
  EXPECT_EQ(5.0f, g(0, 1));
}

} // namespace
