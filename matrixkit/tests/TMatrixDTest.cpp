/*
 * Exercises the dense double matrix from construction through resizing, adoption of outside
 * arrays, block copies, sorting, reductions, comparisons and printing. The tests mostly fill a
 * matrix with 10 * row + column through FillIndexed, run an operation, then compare single
 * elements or the whole row-by-row store from Elements, so a misplaced value shows where it came
 * from. Error paths run under a RecordingHandler, whose last message is compared as one
 * bar-separated string. An operation that reports an error often leaves its matrix invalid, so
 * tests call MakeValid before they go on with the same object. Two tests leave the default handler
 * in place instead and expect a failed check to end in EAbort.
 */
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

using mktest::FillIndexed;

// Tells whether the elements sit in the matrix object's own bytes by testing the array address
// against the range from &m to &m + sizeof(TMatrixD). This is how the tests distinguish inline
// storage from a separate allocation.
bool InsideObject(const TMatrixD &m) {
  const char *p = reinterpret_cast<const char *>(m.GetMatrixArray());
  const char *o = reinterpret_cast<const char *>(&m);
  return p >= o && p < o + sizeof(TMatrixD);
}

using mktest::Elements;

// ---- construction and storage

TEST(TMatrixDTest, SmallMatricesLiveInsideTheObject) {
  // The element count decides, not the shape: 5x5 and 1x25 both hold 25 elements and stay inline,
  // while 5x6 needs 30 and goes outside the object.
  TMatrixD small(5, 5), thin(1, 25), large(5, 6);
  EXPECT_TRUE(InsideObject(small));
  EXPECT_TRUE(InsideObject(thin));
  EXPECT_FALSE(InsideObject(large));
  EXPECT_EQ(30, large.GetNoElements());
  EXPECT_EQ(TMatrixDBase::kDefaultTol, small.GetTol());
  EXPECT_TRUE(small == 0.0);
}

TEST(TMatrixDTest, EmptyAndNegativeShapes) {
  ErrorState state;
  RecordingHandler rec;
  // Zero rows make a valid matrix with a null array, even though five columns were asked for. A
  // negative count, as in the next construction, is reported and leaves the matrix invalid.
  TMatrixD empty(0, 5, TMatrixDBase::kDefaultTol, false);
  EXPECT_TRUE(empty.IsValid());
  EXPECT_EQ(0, empty.GetNoElements());
  EXPECT_EQ(nullptr, empty.GetMatrixArray());
  TMatrixD bad(-1, 3, TMatrixDBase::kDefaultTol, false);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Allocate|no_rows=-1 no_cols=3", rec.Last());
  // Default construction gives tolerance 0, not kDefaultTol, and the matrix still counts as the
  // owner of its storage.
  TMatrixD def;
  EXPECT_EQ(0.0, def.GetTol());
  EXPECT_TRUE(def.IsOwner());
}

TEST(TMatrixDTest, ToleranceAndFixFlag) {
  TMatrixD fixed(2, 2, 1e-3, true), plain(2, 2);
  plain.SetTol(0.5);
  // Assignment normally brings the source's tolerance along, but the fixed flag blocks that: 0.5
  // is ignored and 1e-3 stays.
  fixed = plain;
  EXPECT_EQ(1e-3, fixed.GetTol());
  EXPECT_TRUE(fixed.TestBit(0x400));
  TMatrixD copy(fixed);
  EXPECT_EQ(1e-3, copy.GetTol());
  TMatrixD other(2, 2);
  // The tolerance value travels from a fixed source, but the flag does not, so this target's
  // tolerance can still be changed later.
  other = fixed;
  EXPECT_EQ(1e-3, other.GetTol());
  EXPECT_FALSE(other.TestBit(0x400));
  // A negative tolerance is refused and the call returns the value in force, 1e-3. Zero is
  // accepted, as the last two lines check.
  EXPECT_EQ(1e-3, other.SetTol(-0.5));
  EXPECT_EQ(1e-3, other.GetTol());
  other.SetTol(0);
  EXPECT_EQ(0.0, other.GetTol());
}

TEST(TMatrixDTest, CopiesAndMovesAreIndependent) {
  // Both sizes are square, 4x4 with 16 elements inside the object and 6x6 with 36 outside it, so
  // copying and moving run against both kinds of storage.
  for (int n : {4, 6}) {
    TMatrixD a(1, n, 2, n + 1);
    FillIndexed(a);
    TMatrixD b(a);
    EXPECT_TRUE(b == a);
    b(1, 2) = -1;
    EXPECT_EQ(12.0, a(1, 2));
    // Moving duplicates the elements instead of taking over the array. Writing 99 into c(2, 3)
    // therefore leaves 23 in b, and the two arrays have different addresses, for the large matrix
    // as well.
    TMatrixD c(std::move(b));
    EXPECT_EQ(-1.0, c(1, 2));
    c(2, 3) = 99;
    EXPECT_EQ(23.0, b(2, 3)); // the moved-from matrix keeps its own elements
    EXPECT_NE(c.GetMatrixArray(), b.GetMatrixArray());
    TMatrixD d(1, n, 2, n + 1);
    d = c;
    // Self-assignment must leave the elements alone; the -1 set before the move is still expected
    // in d(1, 2) afterwards.
    d = d;
    c(1, 2) = 5;
    EXPECT_EQ(-1.0, d(1, 2));
    EXPECT_EQ(1, d.GetRowLwb());
    EXPECT_EQ(2, d.GetColLwb());
  }
}

TEST(TMatrixDTest, DataConstructorsReadRowOrColumnOrder) {
  const double data[] = {1, 2, 3, 4, 5, 6};
  const float fdata[] = {1, 2, 3, 4, 5, 6};
  // Without an option the data is read row by row. With "f" or "F" it is read column by column, so
  // 1, 2 fill the first column and the row-by-row store becomes 1 3 5 2 4 6. In the bounded
  // matrix, (2, 0) starts the second row and takes the fourth value, 4.
  TMatrixD rows(2, 3, data), cols(2, 3, data, "f"), fcols(2, 3, fdata, "F"), bounded(1, 2, 0, 2, data);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6}), Elements(rows));
  EXPECT_EQ((std::vector<double>{1, 3, 5, 2, 4, 6}), Elements(cols));
  EXPECT_EQ(Elements(cols), Elements(fcols));
  EXPECT_EQ(4.0, bounded(2, 0));
  double back[6];
  // Writing out in the same column order undoes the reordering, so the original sequence 1 to 6
  // returns.
  cols.GetMatrix2Array(back, "F");
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6}), std::vector<double>(back, back + 6));
}

TEST(TMatrixDTest, ResizeKeepsTheOverlapAndZeroFillsTheRest) {
  TMatrixD m(2, 5);
  FillIndexed(m);
  // One dimension grows while the other shrinks. The row length drops from 5 to 4, so row 1 has to
  // move from offset 5 to offset 4 while column 4 is discarded and row 2 is zeroed.
  m.ResizeTo(3, 4);
  EXPECT_TRUE(InsideObject(m));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(i < 2 ? 10.0 * i + j : 0.0, m(i, j)) << i << "," << j;

  TMatrixD n(3, 2);
  FillIndexed(n);
  // Here rows grow from 2 to 3 elements, so row 1 moves from offset 2 to offset 3. Within one
  // buffer, zeroing (0, 2) at offset 2 before that move would lose the 10 stored there.
  n.ResizeTo(2, 3);
  EXPECT_EQ((std::vector<double>{0, 1, 0, 10, 11, 0}), Elements(n));

  TMatrixD g(5, 5);
  FillIndexed(g);
  // Going from 25 to 30 elements moves the data out of the object; the shrink to 2x2 further down
  // brings it back inside. The surviving elements must come through both transfers.
  g.ResizeTo(5, 6);
  EXPECT_FALSE(InsideObject(g));
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(10.0 * i + j, g(i, j));
    EXPECT_EQ(0.0, g(i, 5));
  }
  g.ResizeTo(2, 2);
  EXPECT_TRUE(InsideObject(g));
  EXPECT_EQ((std::vector<double>{0, 1, 10, 11}), Elements(g));
}

TEST(TMatrixDTest, ResizeWithLowerBounds) {
  TMatrixD m(1, 3, 1, 3);
  FillIndexed(m);
  m.SetTol(0.25);
  // Asking for the shape the matrix already has changes nothing: the lower bounds stay at 1 and
  // the tolerance at 0.25.
  m.ResizeTo(3, 3, -1);
  EXPECT_EQ(1, m.GetRowLwb());
  EXPECT_EQ(0.25, m.GetTol());
  // A real change of shape through the two-count form resets the lower bounds to 0 and the
  // tolerance to the default. Elements are carried over by position, so the old (1, 1), holding
  // 11, becomes (0, 0).
  m.ResizeTo(4, 4, -1);
  EXPECT_EQ(0, m.GetRowLwb());
  EXPECT_EQ(0, m.GetColLwb());
  EXPECT_EQ(TMatrixDBase::kDefaultTol, m.GetTol());
  EXPECT_EQ(11.0, m(0, 0));
  EXPECT_EQ(33.0, m(2, 2));
  EXPECT_EQ(0.0, m(3, 3));

  TMatrixD b(1, 3, 1, 3);
  FillIndexed(b);
  // The form with explicit bounds carries elements over by index instead. The old (1, 1) stays at
  // (1, 1), and the new row 0 and column 0 are zero.
  b.ResizeTo(0, 2, 0, 2, -1);
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j)
      EXPECT_EQ((i >= 1 && j >= 1) ? 10.0 * i + j : 0.0, b(i, j));

  TMatrixD big(-3, 4, 2, 6); // heap to heap with shifted bounds
  FillIndexed(big);
  // The old range is rows -3..4 and columns 2..6, the new one rows -1..6 and columns 4..9. They
  // share rows -1..4 and columns 4..6, so (-1, 4) keeps 10 * -1 + 4 = -6, while (5, 6) and (2, 7)
  // lie outside the overlap and become 0.
  big.ResizeTo(-1, 6, 4, 9, -1);
  EXPECT_EQ(-6.0, big(-1, 4));
  EXPECT_EQ(46.0, big(4, 6));
  EXPECT_EQ(0.0, big(5, 6));
  EXPECT_EQ(0.0, big(2, 7));

  TMatrixD z(5, 9, 5, 9);
  // An upper bound one below the lower bound means zero rows and is a legal shape. The column
  // lower bound 5 is kept, and the empty matrix can grow again.
  z.ResizeTo(5, 4, 5, 9);
  EXPECT_EQ(0, z.GetNoElements());
  EXPECT_EQ(0, z.GetNrows());
  EXPECT_EQ(5, z.GetColLwb());
  z.ResizeTo(2, 2);
  EXPECT_EQ(4, z.GetNoElements());
}

TEST(TMatrixDTest, AdoptedStorageRefusesResizing) {
  ErrorState state;
  RecordingHandler rec;
  double data[6] = {1, 2, 3, 4, 5, 6};
  TMatrixD m;
  // Use makes the matrix work directly on the caller's array, so a write to (1, 2) lands in data[1
  // * 3 + 2]. The array has to outlive the matrix's use of it.
  m.Use(2, 3, data);
  EXPECT_FALSE(m.IsOwner());
  EXPECT_EQ(data, m.GetMatrixArray());
  m(1, 2) = 60;
  EXPECT_EQ(60.0, data[5]);
  // Resizing is refused even for the shape the matrix already has, because ownership alone settles
  // it.
  m.ResizeTo(2, 3);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_FALSE(m.IsValid());
  // The refusal marked the matrix invalid. Without this call the next resize would fail the
  // validity check and never reach the ownership report of the four-bound overload.
  m.MakeValid();
  m.ResizeTo(0, 1, 0, 2);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int,int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_EQ(data, m.GetMatrixArray());

  TMatrixD reversed;
  // The bounds come as first and last row, then first and last column, so 3, 1 is a reversed row
  // range and is rejected before the data is used.
  reversed.Use(3, 1, 0, 0, data);
  EXPECT_EQ("2000|0|TLAObject::Use|row_upb=1 < row_lwb=3", rec.Last());
  reversed.MakeValid();
  reversed.Use(0, 1, 4, 2, data);
  EXPECT_EQ("2000|0|TLAObject::Use|col_upb=2 < col_lwb=4", rec.Last());

  TMatrixD owner(2, 2), window;
  window.Use(owner);
  window(1, 1) = 7;
  EXPECT_EQ(7.0, owner(1, 1));
  // Clearing a window drops its hold on the shared elements but leaves the owner's contents alone,
  // as the 7 written through the window shows.
  window.Clear();
  EXPECT_EQ(nullptr, window.GetMatrixArray());
  EXPECT_EQ(7.0, owner(1, 1));
}

TEST(TMatrixDTest, FailedAllocationInResizeLeavesTheElements) {
  ErrorState state;
  // With the message box off, the default handler's text can be read from stderr, which the
  // capture below relies on.
  TError::SetUseMessageBox(false);
  TMatrixD m(2, 2);
  m(1, 1) = 4;
  const double *before = m.GetMatrixArray();
  testing::internal::CaptureStderr();
  // The bad row count is first reported by Allocate, then a failed check throws. The matrix must
  // come out of the exception with its old array still in place.
  EXPECT_THROW(m.ResizeTo(-1, 3, -1), plat::EAbort);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u,
            err.find("Error in <TLAObject::Allocate>: no_rows=-1 no_cols=3\nFatal: name has been violated"));
  EXPECT_EQ(before, m.GetMatrixArray());
  // Offset 3 is element (1, 1) of the 2x2 store. Reading it through the raw array avoids depending
  // on the bounds the matrix holds after the exception.
  EXPECT_EQ(4.0, m.GetMatrixArray()[3]);
}

TEST(TMatrixDTest, GetSubAndSetSub) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(0, 3, 0, 3);
  FillIndexed(m);
  TMatrixD shifted, kept;
  // With "s" the extracted block is renumbered from 0; with an empty option it keeps the source's
  // indices, so the same block then runs from 1 to 2.
  m.GetSub(1, 2, 1, 2, shifted, "s");
  EXPECT_EQ(0, shifted.GetRowLwb());
  EXPECT_EQ((std::vector<double>{11, 12, 21, 22}), Elements(shifted));
  m.GetSub(1, 2, 1, 2, kept, "");
  EXPECT_EQ(1, kept.GetRowLwb());
  EXPECT_EQ(2, kept.GetColUpb());
  EXPECT_EQ(22.0, kept(2, 2));
  // The overload without a target returns the block by value, and a null option gives the same
  // result as the empty one.
  EXPECT_EQ(kept, m.GetSub(1, 2, 1, 2, nullptr));

  // The rows pair a requested range with its report. In {0, 1, 0, -1} the range is both reversed
  // and outside the matrix, and the bounds message is the one expected, so reversal is tested
  // after the limits.
  struct Case {
    int rl, ru, cl, cu;
    const char *message;
  } cases[] = {{-1, 2, 0, 1, "row_lwb out of bounds"},
               {0, 1, 4, 4, "col_lwb out of bounds"},
               {0, 4, 0, 1, "row_upb out of bounds"},
               {0, 1, 0, -1, "col_upb out of bounds"},
               {2, 1, 0, 1, "row_upb < row_lwb || col_upb < col_lwb"}};
  for (const Case &c : cases) {
    // A new target is built per case because the failing call invalidates the target, while the
    // source stays valid.
    TMatrixD target(1, 1);
    m.GetSub(c.rl, c.ru, c.cl, c.cu, target);
    EXPECT_EQ(std::string("2000|0|TLAObject::GetSub|") + c.message, rec.Last());
    EXPECT_FALSE(target.IsValid());
    EXPECT_TRUE(m.IsValid());
  }

  // A target that refuses the new shape receives nothing.
  double storage[1] = {-5};
  TMatrixD window;
  window.Use(1, 1, storage);
  // The window would have to grow from 1x1 to 3x3 but does not own its array. The resize is
  // refused, and the copy must then be skipped, since nine elements would overrun storage.
  m.GetSub(0, 2, 0, 2, window);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int,int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_EQ(-5.0, storage[0]);

  TMatrixD t(3, 3), src(2, 2);
  src = 1.0;
  // Two rows starting at row 2 would reach row 3 of a 3x3 matrix. The target is the one marked
  // invalid, so it is made valid again before the next attempt.
  t.SetSub(2, 0, src);
  EXPECT_EQ("2000|0|TLAObject::SetSub|source matrix too large", rec.Last());
  EXPECT_FALSE(t.IsValid());
  t.MakeValid();
  t.SetSub(-1, 0, src);
  EXPECT_EQ("2000|0|TLAObject::SetSub|row_lwb outof bounds", rec.Last());
  t.MakeValid();
  t.SetSub(0, 3, src);
  EXPECT_EQ("2000|0|TLAObject::SetSub|col_lwb outof bounds", rec.Last());
  t.MakeValid();
  TMatrixD src2(5, 6, 7, 8); // bounds of the source play no part
  FillIndexed(src2);
  // The block goes in by position, so the source's (5, 7) with value 57 lands in (1, 1) and its
  // (6, 8) with value 68 in (2, 2).
  t.SetSub(1, 1, src2);
  EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 57, 58, 0, 67, 68}), Elements(t));
}

TEST(TMatrixDTest, CreatorOperations) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD p(1, 3, 0, 2);
  FillIndexed(p);
  // The prototype supplies the shape and bounds. The unit matrix has its ones where row index
  // equals column index, so with rows 1..3 and columns 0..2 they are at (1, 1) and (2, 2), and row
  // 3 is all zero.
  TMatrixD zero(TMatrixDBase::kZero, p), unit(TMatrixDBase::kUnit, p);
  EXPECT_TRUE(zero.IsValid());
  EXPECT_EQ(1, zero.GetRowLwb());
  EXPECT_TRUE(zero == 0.0);
  EXPECT_EQ((std::vector<double>{0, 1, 0, 0, 0, 1, 0, 0, 0}), Elements(unit));

  TMatrixD sum(p, TMatrixDBase::kPlus, p), diff(p, TMatrixDBase::kMinus, unit);
  EXPECT_EQ(2.0 * 32, sum(3, 2));
  EXPECT_EQ(11.0 - 1, diff(1, 1));
  EXPECT_EQ(12.0, diff(1, 2));
  TMatrixD other(3, 3);
  // Both operands are 3x3, but one starts at row 1 and the other at row 0. Different bounds are
  // enough to make them incompatible.
  TMatrixD bad(p, TMatrixDBase::kMinus, other);
  EXPECT_EQ("2000|0|TLAObject::operator=-(const TMatrixD &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(bad.IsValid());

  TMatrixD ata(TMatrixDBase::kAtA, p); // 3x3 prototype with rows 1..3: P-transpose P
  EXPECT_EQ(0, ata.GetRowLwb());
  // The product takes its row and column indices from the columns of p. Element (0, 0) is column 0
  // times itself, 100 + 400 + 900 = 1400.
  EXPECT_EQ(10.0 * 10 + 20 * 20 + 30 * 30, ata(0, 0));
  EXPECT_EQ(11.0 * 12 + 21 * 22 + 31 * 32, ata(1, 2));

  // The casts produce operation codes the constructors do not handle. The result is an invalid
  // matrix without elements, not an exception.
  TMatrixD none(static_cast<TMatrixDBase::EMatrixCreatorsOp1>(5), p);
  EXPECT_EQ("2000|0|TLAObject::TMatrixD(EMatrixCreatorOp1)|operation 5 not yet implemented", rec.Last());
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(0, none.GetNoElements());
  TMatrixD none2(p, static_cast<TMatrixDBase::EMatrixCreatorsOp2>(-1), p);
  EXPECT_EQ("2000|0|TLAObject::TMatrixD(EMatrixCreatorOp2)|operation -1 not yet implemented", rec.Last());
}

TEST(TMatrixDTest, StorageHelpers) {
  TMatrixD m(2, 2);
  // New_m allocates for 30 elements, but for 3 it hands back the object's own inline store, so q
  // aliases the elements of m. A count of 0 gives null.
  double *p = m.New_m(30);
  double *q = m.New_m(3);
  EXPECT_EQ(m.GetMatrixArray(), q);
  EXPECT_EQ(nullptr, m.New_m(0));
  double src[30];
  for (int i = 0; i < 30; ++i)
    src[i] = i;
  m.Memcpy_m(p, src, 30, 30, 30);
  EXPECT_EQ(29.0, p[29]);
  // Delete_m takes the element count along with the pointer and sets the pointer to null.
  m.Delete_m(30, p);
  EXPECT_EQ(nullptr, p);
  // Overlapping moves inside the object store.
  double *s = m.GetMatrixArray();
  s[0] = 1, s[1] = 2, s[2] = 3, s[3] = 4;
  // Shifting up by one must read the old values: a plain front-to-back copy would spread the 1 and
  // give 1 1 1 1. The move back down below tests the opposite direction, where a back-to-front
  // copy would give 3 3 3 3.
  m.Memcpy_m(s + 1, s, 3, 4, 4);
  EXPECT_EQ((std::vector<double>{1, 1, 2, 3}), Elements(m));
  m.Memcpy_m(s, s + 1, 3, 4, 4);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 3}), Elements(m));

  ErrorState state;
  RecordingHandler rec;
  // A dense matrix has no row or column index arrays, so the setters just report and the getter
  // returns null.
  m.SetRowIndexArray(nullptr);
  EXPECT_EQ("1000|0|TLAObject::SetRowIndexArray(int *)|may not use this method", rec.Last());
  m.SetColIndexArray(nullptr);
  EXPECT_EQ("1000|0|TLAObject::SetColIndexArray(int *)|may not use this method", rec.Last());
  EXPECT_EQ(nullptr, m.GetRowIndexArray());
}

// ---- the base: shape, rows, predicates, sorts

TEST(TMatrixDBaseTest, BoundsAndShift) {
  TMatrixD m(1, 3, 0, 3);
  FillIndexed(m);
  EXPECT_EQ(3, m.GetRowUpb());
  EXPECT_EQ(3, m.GetColUpb());
  // Shift renames the indices without moving elements: the former (1, 3) with value 13 is now (0,
  // 5).
  m.Shift(-1, 2);
  EXPECT_EQ(0, m.GetRowLwb());
  EXPECT_EQ(2, m.GetColLwb());
  EXPECT_EQ(2, m.GetRowUpb());
  EXPECT_EQ(5, m.GetColUpb());
  EXPECT_EQ(13.0, m(0, 5));
}

TEST(TMatrixDBaseTest, InsertAndExtractRow) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(1, 2, 1, 3);
  const double v[] = {7, 8, 9};
  m.InsertRow(2, 1, v);
  EXPECT_EQ((std::vector<double>{0, 0, 0, 7, 8, 9}), Elements(m));
  // The optional count writes part of a row: two values from column 2 on fill columns 2 and 3.
  // Three would run past column 3, which the next call checks.
  m.InsertRow(1, 2, v, 2);
  EXPECT_EQ((std::vector<double>{0, 7, 8, 7, 8, 9}), Elements(m));
  m.InsertRow(1, 2, v, 3);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|row length 3 out of range", rec.Last());
  EXPECT_FALSE(m.IsValid());
  m.MakeValid();
  m.InsertRow(3, 1, v);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|row 3 out of matrix range", rec.Last());
  m.MakeValid();
  m.InsertRow(1, 0, v);
  EXPECT_EQ("2000|0|TLAObject::InsertRow|column 0 out of matrix range", rec.Last());
  m.MakeValid();
  double out[3] = {};
  m.ExtractRow(2, 2, out, 2);
  EXPECT_EQ(8.0, out[0]);
  EXPECT_EQ(9.0, out[1]);
  // An extraction that is out of range reports but leaves the matrix valid, unlike a failed
  // insertion.
  m.ExtractRow(2, 2, out, 3);
  EXPECT_EQ("2000|0|TLAObject::ExtractRow|row length 3 out of range", rec.Last());
  EXPECT_TRUE(m.IsValid());
}

TEST(TMatrixDBaseTest, ShapePredicates) {
  TMatrixD sym(3, 3);
  sym(0, 1) = sym(1, 0) = 2;
  EXPECT_TRUE(sym.IsSymmetric());
  // Both dimensions are 3, but the row indices 0..2 and column indices 1..3 differ, and that alone
  // rules out symmetry.
  TMatrixD shifted(0, 2, 1, 3);
  EXPECT_FALSE(shifted.IsSymmetric());
  TMatrixD d(2, 2);
  d(0, 1) = -1;
  EXPECT_FALSE(d.IsDiagonal());
  // An off-diagonal value as small as 1e-40 counts as zero, while the -1 before it does not, so
  // the test must look at magnitude and not just at sign.
  d(0, 1) = 1e-40;
  EXPECT_TRUE(d.IsDiagonal());
  EXPECT_FALSE(d.IsUnitMatrix());
  d.UnitMatrix();
  EXPECT_TRUE(d.IsUnitMatrix());
  // NaN compares unequal to everything, so its pair (0, 1) and (1, 0) cannot match.
  d(1, 0) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(d.IsSymmetric());
  EXPECT_TRUE(TMatrixD(2, 3).IsQuadratic() == false);
}

TEST(TMatrixDBaseTest, CompatibilityAndEquality) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD a(0, 1, 0, 1), b(1, 2, 1, 2);
  // The last argument turns on reporting; without it a mismatch gives false in silence. Validity
  // is checked before bounds, and matrix 1 before matrix 2, as the following reports show.
  EXPECT_FALSE(AreCompatible(a, b, 1));
  EXPECT_EQ("2000|0|AreCompatible|matrices 1 and 2 not compatible", rec.Last());
  b.Invalidate();
  EXPECT_FALSE(AreCompatible(a, b, 1));
  EXPECT_EQ("2000|0|AreCompatible|matrix 2 invalid", rec.Last());
  a.Invalidate();
  EXPECT_FALSE(AreCompatible(a, b, 1));
  EXPECT_EQ("2000|0|AreCompatible|matrix 1 invalid", rec.Last());
  rec.Clear();
  EXPECT_FALSE(AreCompatible(a, b));
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixD p(2, 2), q(2, 2);
  // Floating-point comparison treats 0.0 and -0.0 as equal, yet the matrices are expected to
  // differ, so equality here depends on the stored bits.
  q(1, 1) = -0.0;
  EXPECT_FALSE(p == q);
  q(1, 1) = 0.0;
  EXPECT_TRUE(p == q);
}

TEST(TMatrixDBaseTest, LexSorts) {
  int first[] = {2, 1, 1, 2}, second[] = {1, 5, 2, 0};
  // The data encodes its own keys as 10 * first + second, so after sorting it shows whether values
  // moved with their pairs.
  double data[] = {21, 15, 12, 20};
  TMatrixDBase::DoubleLexSort(4, first, second, data);
  EXPECT_EQ((std::vector<int>{1, 1, 2, 2}), std::vector<int>(first, first + 4));
  EXPECT_EQ((std::vector<int>{2, 5, 0, 1}), std::vector<int>(second, second + 4));
  EXPECT_EQ((std::vector<double>{12, 15, 20, 21}), std::vector<double>(data, data + 4));
  int one[] = {3}, two[] = {4};
  double d1[] = {5};
  TMatrixDBase::DoubleLexSort(1, one, two, d1);
  EXPECT_EQ(3, one[0]);

  // Many entries exercise the larger gaps.
  std::vector<int> f(300), s(300);
  std::vector<double> v(300);
  for (int i = 0; i < 300; ++i) {
    // The remainders stay below 31 and 17, so f * 100 + s identifies a pair uniquely and the
    // second loop can prove that all three arrays moved together.
    f[i] = (i * 7919) % 31;
    s[i] = (i * 104729) % 17;
    v[i] = f[i] * 100 + s[i];
  }
  TMatrixDBase::DoubleLexSort(300, f.data(), s.data(), v.data());
  for (int i = 1; i < 300; ++i)
    ASSERT_TRUE(f[i - 1] < f[i] || (f[i - 1] == f[i] && s[i - 1] <= s[i]));
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(f[i] * 100 + s[i], v[i]);

  // Keys read through the permutation stay in place; moved keys travel along.
  int kf[] = {2, 1, 1, 2}, ks[] = {1, 5, 2, 0}, index[] = {0, 1, 2, 3};
  // With both flags 0 the keys stay put and the permutation is sorted. The result 2 1 3 0 lists
  // the positions of the pairs (1,2), (1,5), (2,0) and (2,1) in ascending order.
  TMatrixDBase::IndexedLexSort(4, kf, 0, ks, 0, index);
  EXPECT_EQ((std::vector<int>{2, 1, 3, 0}), std::vector<int>(index, index + 4));
  EXPECT_EQ((std::vector<int>{2, 1, 1, 2}), std::vector<int>(kf, kf + 4));
  int mf[] = {2, 1, 1, 2}, ms[] = {1, 5, 2, 0}, index2[] = {0, 1, 2, 3};
  // With both flags 1 the key arrays are rearranged along with the permutation.
  TMatrixDBase::IndexedLexSort(4, mf, 1, ms, 1, index2);
  EXPECT_EQ((std::vector<int>{2, 1, 3, 0}), std::vector<int>(index2, index2 + 4));
  EXPECT_EQ((std::vector<int>{1, 1, 2, 2}), std::vector<int>(mf, mf + 4));
  EXPECT_EQ((std::vector<int>{2, 5, 0, 1}), std::vector<int>(ms, ms + 4));
}

TEST(TMatrixDBaseTest, DeterminantOfTheBaseIsAbstract) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(2, 2);
  double d1 = 1, d2 = 1;
  // The qualified name bypasses the override and runs the base version. Both outputs start at 1,
  // so the zeros must have been written by the call.
  EXPECT_EQ(0.0, m.TMatrixDBase::Determinant());
  m.TMatrixDBase::Determinant(d1, d2);
  EXPECT_EQ(0.0, d1 + d2);
  EXPECT_EQ("1000|0|TLAObject::Determinant()|this method must be overridden!", rec.Last());
}

// ---- whole-matrix operations

TEST(TMatrixDOpsTest, ElementWiseTransformations) {
  TMatrixD m(1, 2, 0, 1);
  m(1, 0) = 1e-20;
  m(1, 1) = 1e-33;
  m(2, 0) = -4;
  m(2, 1) = 9;
  // Trim clears 1e-33 but leaves 1e-20 as it is.
  m.Trim();
  EXPECT_EQ((std::vector<double>{1e-20, 0, -4, 9}), Elements(m));
  m.Abs();
  EXPECT_EQ(4.0, m(2, 0));
  m.Sqrt();
  EXPECT_EQ(3.0, m(2, 1));
  m.Sqr();
  EXPECT_EQ(9.0, m(2, 1));
  m.Zero();
  EXPECT_TRUE(m == 0.0);

  TMatrixD u(1, 3, 0, 2);
  u = 5.0;
  u.UnitMatrix();
  EXPECT_EQ((std::vector<double>{0, 1, 0, 0, 0, 1, 0, 0, 0}), Elements(u));

  TMatrixD s(2, 2);
  s(0, 0) = -1;
  s.Sqrt();
  EXPECT_TRUE(std::isnan(s(0, 0)));
}

TEST(TMatrixDOpsTest, Reductions) {
  const double nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  TMatrixD m(1, 3, 1, 3, nine);
  EXPECT_EQ(15.0, m.Trace());
  // The flag says whether the diagonal is included: 2 + 3 + 6 = 11 without it, plus the trace 15
  // makes 26.
  EXPECT_EQ(26.0, m.UpperDiagSum(true));
  EXPECT_EQ(11.0, m.UpperDiagSum(false));
  EXPECT_EQ(45.0, m.Sum());
  // E2Norm is the sum of squares without a root: 1 + 4 + ... + 81 = 285.
  EXPECT_EQ(285.0, m.E2Norm());
  EXPECT_EQ(9, m.NonZeros());
  EXPECT_EQ(1.0, m.Min());
  EXPECT_EQ(9.0, m.Max());
  const double four[] = {1, -2, 3, 4};
  TMatrixD r(2, 2, four);
  // Row and column norms are the largest sums of absolute values: row 1 gives 3 + 4 = 7, column 1
  // gives 2 + 4 = 6. NormInf and Norm1 return the same two values.
  EXPECT_EQ(7.0, r.RowNorm());
  EXPECT_EQ(7.0, r.NormInf());
  EXPECT_EQ(6.0, r.ColNorm());
  EXPECT_EQ(6.0, r.Norm1());
  TMatrixD empty(0, 0);
  EXPECT_EQ(0.0, empty.RowNorm());
  EXPECT_EQ(0.0, empty.ColNorm());
  EXPECT_EQ(0.0, empty.Min());
  EXPECT_EQ(0.0, empty.Max());
}

TEST(TMatrixDOpsTest, ComparisonsWithAScalar) {
  TMatrixD m(2, 2);
  m = 2.0;
  EXPECT_TRUE(m == 2.0);
  // A comparison with a scalar holds when all elements satisfy it, so a single NaN makes m > 0.0
  // false, though NaN still counts as different from 0.
  EXPECT_TRUE(m > 1.0);
  EXPECT_TRUE(m >= 2.0);
  EXPECT_FALSE(m < 2.0);
  EXPECT_TRUE(m <= 2.0);
  EXPECT_TRUE(m != 0.0);
  m(1, 1) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(m > 0.0);
  EXPECT_TRUE(m != 0.0);
  TMatrixD empty;
  // With no elements, == and < hold trivially. The != operator follows another rule, false against
  // 0 and true against 1, so it is not the negation of ==.
  EXPECT_TRUE(empty == 1.0);
  EXPECT_TRUE(empty < 1.0);
  EXPECT_FALSE(empty != 0.0);
  EXPECT_TRUE(empty != 1.0);
}

TEST(TMatrixDOpsTest, RandomGenerator) {
  double seed = 1;
  double r = Drand(seed);
  // A draw replaces the seed with 16807 * seed mod 2147483647 and returns it scaled by
  // 4.656612875e-10. Seed 1 thus becomes 16807.
  EXPECT_EQ(16807.0, seed);
  EXPECT_EQ(16807.0 * 4.656612875e-10, r);
  Drand(seed);
  EXPECT_EQ(std::fmod(16807.0 * 16807.0, 2147483647.0), seed);
  double big = 2147483646;
  Drand(big);
  EXPECT_EQ(2147466840.0, big); // 16807 * (p - 1) mod p = p - 16807
  // Zero is a fixed point of the multiplication, so a generator seeded with 0 keeps returning 0.
  double zero = 0;
  EXPECT_EQ(0.0, Drand(zero));
  EXPECT_EQ(0.0, zero);
  double fs = 1;
  EXPECT_EQ(static_cast<float>(16807.0 * 4.656612875e-10), Frand(fs));

  TMatrixD a(3, 4), b(3, 4);
  double s1 = 7, s2 = 7;
  // Equal seeds must produce equal matrices, and the seed variables are advanced in place so that
  // a later call can continue the sequence.
  a.Randomize(-1, 1, s1);
  b.Randomize(-1, 1, s2);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a > -1.0);
  EXPECT_TRUE(a < 1.0);
  EXPECT_EQ(s1, s2);

  // An empty range fills its value and advances the seed once per element.
  double s3 = 7, s4 = 7;
  TMatrixD c(2, 3);
  c.Randomize(2.5, 2.5, s3);
  EXPECT_TRUE(c == 2.5);
  for (int i = 0; i < 6; ++i)
    Drand(s4);
  EXPECT_EQ(s4, s3);
}

struct Doubler : TElementActionD {
  void Operate(double &e) const override { e *= 2; }
};
// Apply supplies the current position in the matrix's own indices. Element (2, -1) therefore gets
// 10 * 2 - 1 = 19, not a value based on its offset.
struct PositionWriter : TElementPosActionD {
  void Operate(double &e) const override { e = 10 * fCurRow + fCurCol; }
};

TEST(TMatrixDOpsTest, ApplyAndNormByDiag) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(2, 3, -1, 0);
  m.Apply(PositionWriter());
  EXPECT_EQ((std::vector<double>{19, 20, 29, 30}), Elements(m));
  m.Apply(Doubler());
  EXPECT_EQ(60.0, m(3, 0));

  TMatrixD n(2, 2);
  n = 6.0;
  TVectorD v(0, 1);
  v(0) = 4;
  v(1) = -9;
  // With "d" an element is divided by sqrt(|v(i) * v(j)|): the corner gets 6 / 4 = 1.5 and the
  // off-diagonal 6 / sqrt(36) = 1. The negative entry shows that the absolute value is used. An
  // empty option multiplies and restores the 6s.
  n.NormByDiag(v, "d");
  EXPECT_EQ((std::vector<double>{1.5, 1, 1, 6.0 / 9}), Elements(n));
  n.NormByDiag(v, "");
  EXPECT_EQ((std::vector<double>{6, 6, 6, 6}), Elements(n));
  TVectorD shortv(1);
  n.NormByDiag(shortv, "D");
  EXPECT_EQ("2000|0|TLAObject::NormByDiag|vector shorter than matrix diagonal", rec.Last());
  EXPECT_FALSE(n.IsValid());
}

TEST(TMatrixDOpsTest, PrintKeepsTheLayout) {
  ErrorState state;
  std::string shown;
  TLAObject::SetShowMessageSink([&](const std::string &t) { shown = t; });
  TMatrixD m(1, 2, 0, 2);
  m(1, 0) = 1.5;
  m(2, 2) = -12345.678;
  // Two columns per block split the three columns into a block with 0 and 1 and another with 2.
  // Values print with four significant digits, so -12345.678 appears as -1.235e+04.
  m.Print("m", 2);
  const std::string rule(66, '-');
  EXPECT_EQ("\n2x3 matrix \"m\" is as follows"
            "\n\n     |        0  |        1  |\n" +
                rule +
                "\n   1 |        1.5           0 \n   2 |          0           0 \n"
                "\n\n     |        2  |\n" +
                rule + "\n   1 |          0 \n   2 | -1.235e+04 \n\n",
            shown);
  m.Print("zero", 0); // a block holds at least one column
  EXPECT_NE(std::string::npos, shown.find("|        2  |"));
  m.Print("five");
  EXPECT_NE(std::string::npos, shown.find("|        0  |        1  |        2  |\n"));

  RecordingHandler rec;
  m.Invalidate();
  shown.clear();
  m.Print("bad");
  EXPECT_EQ("", shown);
  EXPECT_EQ("2000|0|TLAObject::Print|Matrix is invalid", rec.Last());
  // The sink captured the local string by reference, so it is removed before that string goes out
  // of scope.
  TLAObject::SetShowMessageSink(nullptr);
}

TEST(TMatrixDOpsTest, CompareAndVerify) {
  ErrorState state;
  RecordingHandler rec;
  const double d1[] = {1, 2, 3, 4}, d2[] = {1, 2.5, 3, 5};
  TMatrixD a(2, 2, d1), b(2, 2, d2);
  testing::internal::CaptureStdout();
  // The largest gap is |4 - 5| at (1, 1), relative to the mean of the two values: 1 / 4.5 =
  // 0.222222. The norms are sums of absolute values, and the last figure is 1.5 / sqrt(10 * 11.5)
  // = 0.139876.
  Compare(a, b);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, out.find("\n\nComparison of two TMatrices:\n\nMaximal discrepancy    \t\t1"
                         "\n   occured at the point\t\t(1,1)\n Matrix 1 element is    \t\t4"
                         "\n Matrix 2 element is    \t\t5\n Absolute error v2[i]-v1[i]\t\t1"
                         "\n Relative error\t\t\t\t0.222222\n"
                         "\n||Matrix 1||   \t\t\t10\n||Matrix 2||   \t\t\t11.5"
                         "\n||Matrix1-Matrix2||\t\t\t\t1.5"
                         "\n||Matrix1-Matrix2||/sqrt(||Matrix1|| ||Matrix2||)\t0.139876\n\n"))
      << out;
  TMatrixD c(3, 2);
  Compare(a, c);
  EXPECT_EQ("2000|0|Compare(const TMatrixDBase &,const TMatrixDBase &)|matrices are incompatible",
            rec.Last());
  EXPECT_EQ(1.25, E2Norm(a, b));
  // A sum of squares cannot be negative, so -1 marks incompatible operands unmistakably.
  EXPECT_EQ(-1.0, E2Norm(a, c));
  EXPECT_EQ("2000|0|E2Norm|matrices not compatible", rec.Last());

  TMatrixD zero(2, 2);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(VerifyMatrixValue(zero, 5, 1, 1));
  EXPECT_EQ("Largest dev for (0,0); dev = |0 - 5| = 5\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("2000|0|VerifyElementValue|Deviation > 1\n", rec.Last());
  // The limit is inclusive: a deviation of 0 passes with 0 allowed, just as a deviation of 1
  // passes with 1 allowed in the identity check below.
  EXPECT_TRUE(VerifyMatrixValue(zero, 0, 1, 0));
  EXPECT_TRUE(VerifyMatrixValue(zero, 0.5, 0, 1));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(VerifyMatrixIdentity(a, b, 1, 0.5));
  EXPECT_EQ("Largest dev for (1,1); dev = |4 - 5| = 1\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("2000|0|VerifyMatrixValue|Deviation > 0.5\n", rec.Last());
  EXPECT_TRUE(VerifyMatrixIdentity(a, b, 0, 1));
  TMatrixD shiftedZero(1, 2, 1, 2);
  rec.Clear();
  // Matrices with different bounds are rejected before elements are compared, and with the verbose
  // argument at 0 nothing is reported.
  EXPECT_FALSE(VerifyMatrixIdentity(zero, shiftedZero, 0, 1));
  EXPECT_TRUE(rec.Messages().empty());
  EXPECT_TRUE(VerifyMatrixIdentity(zero, TMatrixD(2, 2), 1, 0));
}

// ---- failed checks

TEST(TMatrixDChecksTest, FailedAssertionAbortsWithTheDefaultHandler) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  TMatrixD m(2, 2);
  testing::internal::CaptureStderr();
  EXPECT_THROW(m(2, 0) = 1, plat::EAbort);
  std::string err = testing::internal::GetCapturedStderr();
  // The message is matched in two pieces, so the source line number printed between them is free
  // to change.
  EXPECT_EQ(0u, err.find("Fatal: name has been violated (line "));
  EXPECT_NE(std::string::npos, err.find(" of `TError.cpp'). Please report this to Tessaro, by e-mail to "));
  EXPECT_TRUE(m == 0.0);

  m.Invalidate();
  testing::internal::CaptureStderr();
  EXPECT_THROW(m.Sum(), plat::EAbort);
  testing::internal::GetCapturedStderr();
}

TEST(TMatrixDChecksTest, ReturningHandlerEndsTheOperationWithoutTouchingStorage) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m(1, 2, 1, 2);
  // When the handler returns, the element reference must still point somewhere. The 5 goes to a
  // scratch element, and the next bad read gives 0 rather than that 5. The two accesses make
  // exactly two reports.
  m(3, 3) = 5;                 // writes a scratch element
  EXPECT_EQ(0.0, m(0, 1) + 0); // reads give 0
  EXPECT_TRUE(m == 0.0);
  EXPECT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find("5000|1||name has been violated"));

  m.Invalidate();
  rec.Clear();
  // Three operations on an invalid matrix make one report apiece and change neither elements nor
  // shape.
  m = 3.0;
  m.Zero();
  m.ResizeTo(5, 5);
  EXPECT_EQ(3u, rec.Messages().size());
  m.MakeValid();
  EXPECT_TRUE(m == 0.0);
  EXPECT_EQ(2, m.GetNrows());

  TMatrixD invalid(2, 2);
  invalid.Invalidate();
  // Copying an invalid matrix gives an invalid copy with no elements.
  TMatrixD copy(invalid);
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(0, copy.GetNoElements());
}

} // namespace
