/*
 * Tests matrices that are first described by a small object holding bounds, and get their elements
 * when a real matrix is constructed or assigned from it. Haar and Hilbert contents are compared
 * with written-out values, both through these descriptions and through the functions that fill an
 * existing matrix. The failure tests count the recorded messages, so the recorder is cleared
 * between cases. A refused assignment leaves its target invalid, whereas a refused Haar fill is
 * judged by its message and, in one case, by the zeros left behind.
 */
#include "matrixkit/TMatrixDLazy.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TMatrixDSym.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// This is compared as a prefix, with find returning 0, so whatever text follows it in a message
// does not matter to the tests.
const std::string kViolated = "5000|1||name has been violated";

using mktest::Elements;
using mktest::OrthonormalDeviation;

TEST(TMatrixDLazyTest, HaarBasisOfOrderTwo) {
  ErrorState state;
  RecordingHandler rec;
  const double h = 0.5 * std::sqrt(2.0); // second level: (1 / sqrt(4)) * sqrt(2)
  // Columns: constant, level 1, then the two level-2 vectors.
  const std::vector<double> full = {0.5, 0.5,  h,  0, //
                                    0.5, 0.5,  -h, 0, //
                                    0.5, -0.5, 0,  h, //
                                    0.5, -0.5, 0,  -h};
  // A column count of 0 asks for the full basis, here 2^2 = 4 columns for 4 rows.
  TMatrixD m(THaarMatrixD(2, 0));
  ASSERT_TRUE(m.IsValid());
  EXPECT_EQ(4, m.GetNrows());
  EXPECT_EQ(4, m.GetNcols());
  EXPECT_EQ(full, Elements(m));
  EXPECT_LE(OrthonormalDeviation(m), 1e-15);

  // A nonzero count keeps the leading columns, so three(i, j) must equal entry i * 4 + j of the
  // full row-major table.
  TMatrixD three(THaarMatrixD(2, 3));
  ASSERT_EQ(3, three.GetNcols());
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(full[i * 4 + j], three(i, j)) << i << "," << j;
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixDLazyTest, HaarBasesAreOrthonormal) {
  ErrorState state;
  RecordingHandler rec;
  for (int order = 1; order <= 6; ++order) {
    TMatrixD m(THaarMatrixD(order, 0));
    ASSERT_EQ(1 << order, m.GetNrows());
    EXPECT_LE(OrthonormalDeviation(m), 1e-15) << order;
    // The last level holds one +f and one -f per column, f = 2^((order-1)/2) / sqrt(n).
    const double f = std::pow(2.0, (order - 1) / 2.0) / std::sqrt(static_cast<double>(1 << order));
    // Column n / 2 is the first one of the last level, and its two nonzero entries sit in rows 0
    // and 1. For order 3 that is column 4 of 8, with f = 2 / sqrt(8), about 0.7071.
    EXPECT_NEAR(f, m(0, (1 << order) / 2), 1e-15);
    EXPECT_NEAR(-f, m(1, (1 << order) / 2), 1e-15);
  }
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixDLazyTest, HilbertValuesAndBounds) {
  ErrorState state;
  RecordingHandler rec;
  const std::vector<double> twoByThree = {1, 1.0 / 2, 1.0 / 3, 1.0 / 2, 1.0 / 3, 1.0 / 4};
  TMatrixD a(THilbertMatrixD(2, 3));
  EXPECT_EQ(0, a.GetRowLwb());
  EXPECT_EQ(0, a.GetColLwb());
  EXPECT_EQ(twoByThree, Elements(a));

  // Values depend on the position counted from the lower bounds, not on the index itself: b(5, 1)
  // is 1 and b(6, 3) is 1 / (1 + 2 + 1) = 1/4.
  TMatrixD b(THilbertMatrixD(5, 6, 1, 3));
  EXPECT_EQ(5, b.GetRowLwb());
  EXPECT_EQ(6, b.GetRowUpb());
  EXPECT_EQ(1, b.GetColLwb());
  EXPECT_EQ(3, b.GetColUpb());
  EXPECT_EQ(twoByThree, Elements(b));

  TMatrixDSym s(10, 12);
  MakeHilbertMat(s);
  EXPECT_EQ(1.0, s(10, 10));
  // Index 12 is position 2 in the range 10..12, which gives 1 / (2 + 2 + 1).
  EXPECT_EQ(1.0 / 5, s(12, 12));
  EXPECT_EQ((std::vector<double>{1, 1.0 / 2, 1.0 / 3, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 3, 1.0 / 4, 1.0 / 5}),
            Elements(s));

  TMatrixDSym fromLazy(THilbertMatrixDSym(-1, 1));
  EXPECT_EQ(-1, fromLazy.GetRowLwb());
  EXPECT_EQ(-1, fromLazy.GetColLwb());
  EXPECT_EQ(Elements(s), Elements(fromLazy));
  // Beyond the in-object store the same formula fills the heap array.
  TMatrixDSym big(THilbertMatrixDSym(7));
  EXPECT_EQ(1.0 / 13, big(6, 6));
  EXPECT_EQ(1.0 / 7, big(2, 4));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixDLazyTest, AssignmentNeedsTheLazyBounds) {
  ErrorState state;
  RecordingHandler rec;
  const std::string general =
      "2000|0|TLAObject::operator=(const TMatrixDLazy&)|matrix is incompatible with the assigned Lazy matrix";
  const std::string sym = "2000|0|TLAObject::operator=(const TMatrixDSymLazy&)|matrix is incompatible with "
                          "the assigned Lazy matrix";

  TMatrixD fits(3, 3);
  const double *storage = fits.GetMatrixArray();
  fits = THilbertMatrixD(3, 3);
  EXPECT_TRUE(fits.IsValid());
  // An unchanged address shows that the assignment fills the storage the target already has, so
  // pointers into it stay usable.
  EXPECT_EQ(storage, fits.GetMatrixArray());
  EXPECT_EQ(1.0 / 5, fits(2, 2));
  EXPECT_TRUE(rec.Messages().empty());

  // The first two targets have one column or one row too many. The last two are 3x3 like the
  // source but start at 1 in one dimension, so matching sizes alone are not enough.
  struct Case {
    int rl, ru, cl, cu;
  } cases[] = {{0, 2, 0, 3}, {0, 3, 0, 2}, {1, 3, 0, 2}, {0, 2, 1, 3}};
  for (const Case &c : cases) {
    rec.Clear();
    TMatrixD m(c.rl, c.ru, c.cl, c.cu);
    m = THilbertMatrixD(3, 3);
    EXPECT_FALSE(m.IsValid());
    EXPECT_EQ(std::vector<std::string>{general}, rec.Messages());
    // A Hilbert fill would have put 1 here, so the zero shows that the bounds are compared before
    // anything is written.
    EXPECT_EQ(0.0, Elements(m)[0]);
  }

  rec.Clear();
  TMatrixDSym s(2, 4);
  s = THilbertMatrixDSym(2, 4);
  EXPECT_TRUE(s.IsValid());
  EXPECT_EQ(1.0 / 3, s(2, 4));
  // TMatrixDSym(3) has the right size but covers 0..2 instead of 2..4, and the second one runs to
  // 5. The loop variable is const, so an assignable copy is made from it.
  for (const TMatrixDSym &wrong : {TMatrixDSym(3), TMatrixDSym(2, 5)}) {
    TMatrixDSym t(wrong);
    t = THilbertMatrixDSym(2, 4);
    EXPECT_FALSE(t.IsValid());
  }
  EXPECT_EQ((std::vector<std::string>{sym, sym}), rec.Messages());

  // An invalid target fails the assertion check before any comparison.
  rec.Clear();
  // The shape fits, so the invalid state is the one thing that can be refused here. The recorded
  // message is the assertion text and not the incompatibility error.
  TMatrixD invalid(3, 3);
  invalid.Invalidate();
  invalid = THilbertMatrixD(3, 3);
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find(kViolated));
}

TEST(TMatrixDLazyTest, ConstructorAssertions) {
  ErrorState state;
  RecordingHandler rec;
  // The temporaries are dropped without being turned into a matrix, so the messages come from the
  // descriptions themselves. The largest order accepted is 30, as 2^31 rows would not fit a 32-bit
  // int.
  const std::vector<std::pair<const char *, std::function<void()>>> failing = {
      {"Haar order 0", [] { THaarMatrixD(0, 0); }},
      {"Haar order -1", [] { THaarMatrixD(-1, 2); }},
      {"Haar negative columns", [] { THaarMatrixD(3, -1); }},
      {"Haar order 31", [] { THaarMatrixD(31, 0); }},
      {"Haar order 40", [] { THaarMatrixD(40, 4); }},
      {"Hilbert no rows", [] { THilbertMatrixD(0, 3); }},
      {"Hilbert no columns", [] { THilbertMatrixD(2, 0); }},
      {"Hilbert empty row range", [] { THilbertMatrixD(3, 2, 0, 1); }},
      {"Hilbert empty column range", [] { THilbertMatrixD(0, 1, 5, 4); }},
      {"symmetric Hilbert no rows", [] { THilbertMatrixDSym(0); }},
      {"symmetric Hilbert empty range", [] { THilbertMatrixDSym(4, 3); }},
  };
  for (const auto &[what, make] : failing) {
    rec.Clear();
    make();
    // One message per case also shows that a constructor reports a single violation, even when its
    // arguments could upset later steps.
    ASSERT_EQ(1u, rec.Messages().size()) << what;
    EXPECT_EQ(0u, rec.Last().find(kViolated)) << what;
  }

  rec.Clear();
  // Reading the bounds needs no elements. Turning this object into a matrix would need 2^30
  // doubles, which is 8 GiB for its single column.
  const THaarMatrixD top(30, 1);
  EXPECT_EQ((1 << 30) - 1, top.GetRowUpb());
  EXPECT_EQ(0, top.GetColUpb());
  const THaarMatrixD haar(3, 0);
  EXPECT_EQ(7, haar.GetRowUpb());
  EXPECT_EQ(7, haar.GetColUpb());
  const THilbertMatrixD hilbert(-2, -1, 4, 4);
  EXPECT_EQ(-2, hilbert.GetRowLwb());
  EXPECT_EQ(4, hilbert.GetColUpb());
  EXPECT_TRUE(rec.Messages().empty());

  // No check in the bases: the shape they describe is the caller's business.
  const THilbertMatrixDSym empty;
  EXPECT_EQ(0, empty.GetRowUpb());
  // FillIn is pure virtual in the base, so a stub is needed to get an object. Upper bounds are
  // count - 1 with no range check: -5 rows give -6 and 3 columns give 2.
  struct Plain : TMatrixDLazy {
    Plain() : TMatrixDLazy(-5, 3) {}
    void FillIn(TMatrixD &) const override {}
  } plain;
  EXPECT_EQ(-6, plain.GetRowUpb());
  EXPECT_EQ(2, plain.GetColUpb());
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixDLazyTest, HaarFillChecksItsShape) {
  ErrorState state;
  RecordingHandler rec;
  // Fewer rows than columns, and more columns than the basis has.
  TMatrixD wide(THaarMatrixD(1, 3));
  EXPECT_EQ(2, wide.GetNrows());
  EXPECT_EQ(3, wide.GetNcols());
  // The target still gets the described 2x3 shape, but its elements stay zero because the shape is
  // refused before the fill.
  EXPECT_EQ(std::vector<double>(6, 0.0), Elements(wide));
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find(kViolated));

  rec.Clear();
  TMatrixD tooMany(THaarMatrixD(2, 5));
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find(kViolated));

  rec.Clear();
  TMatrixD invalid(4, 4);
  invalid.Invalidate();
  MakeHaarMat(invalid);
  TMatrixD noColumns(4, 0);
  MakeHaarMat(noColumns);
  // One message comes from the invalid target and one from the target without columns.
  EXPECT_EQ(2u, rec.Messages().size());
}

TEST(TMatrixDLazyTest, HaarFillOfOtherRowCounts) {
  ErrorState state;
  RecordingHandler rec;
  // Six rows, two columns: the constant column and the level-1 column, both
  // at the first level's factor.
  const double f = 1.0 / std::sqrt(6.0);
  TMatrixD six(6, 2);
  MakeHaarMat(six);
  // The table is row-major: rows 0 to 2 hold (f, f) and rows 3 to 5 hold (f, -f), as the level-1
  // column changes sign at row 6 / 2 = 3.
  EXPECT_EQ((std::vector<double>{f, f, f, f, f, f, f, -f, f, -f, f, -f}), Elements(six));
  EXPECT_TRUE(rec.Messages().empty());

  // The lower bounds play no part: the same values by position.
  TMatrixD shifted(3, 8, -1, 0);
  MakeHaarMat(shifted);
  EXPECT_TRUE(shifted.IsValid());
  EXPECT_EQ(Elements(six), Elements(shifted));
  EXPECT_TRUE(rec.Messages().empty());

  // Three rows: the second level's last block is cut at the last row, so every
  // write stays inside the matrix.
  const double g = 1.0 / std::sqrt(3.0);
  TMatrixD three(3, 3);
  MakeHaarMat(three);
  EXPECT_EQ((std::vector<double>{g, g, 0, g, -g, 0, g, 0, g}), Elements(three));
  EXPECT_TRUE(rec.Messages().empty());

  // The same on the heap: eleven rows, whose first level ends in a block that
  // starts at the last row.
  const double e = 1.0 / std::sqrt(11.0);
  TMatrixD eleven(11, 3);
  MakeHaarMat(eleven);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(e, eleven(i, 0)) << i;
    // Integer division gives 11 / 2 = 5, so column 1 is +e in rows 0..4 and -e in rows 5..9. Row
    // 10 is left for column 2, where there is room for a single positive entry.
    EXPECT_EQ(i < 5 ? e : (i < 10 ? -e : 0.0), eleven(i, 1)) << i;
    EXPECT_EQ(i == 10 ? e : 0.0, eleven(i, 2)) << i;
  }
  EXPECT_TRUE(rec.Messages().empty());

  // Six square: the levels run out with a row left unfilled.
  TMatrixD square(6, 6);
  MakeHaarMat(square);
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find(kViolated));
}

TEST(TMatrixDLazyTest, CopiesKeepTheBoundsAndAssignmentChangesNothing) {
  ErrorState state;
  RecordingHandler rec;
  THilbertMatrixD source(5, 6, 1, 3);
  source.SetUniqueID(7);
  const THilbertMatrixD copy(source);
  // The copy takes over the bounds but not the ID 7 that was set on the source.
  EXPECT_EQ(0u, copy.GetUniqueID());
  EXPECT_EQ(5, copy.GetRowLwb());
  EXPECT_EQ(6, copy.GetRowUpb());
  EXPECT_EQ(1, copy.GetColLwb());
  EXPECT_EQ(3, copy.GetColUpb());

  THilbertMatrixD target(2, 2);
  // Both the bounds and the ID of the target survive: it still describes 0..1 by 0..1, not 5..6 by
  // 1..3.
  target = source;
  EXPECT_EQ(1, target.GetRowUpb());
  EXPECT_EQ(0, target.GetColLwb());
  EXPECT_EQ(0u, target.GetUniqueID());

  const THaarMatrixD haar(2, 3);
  const THaarMatrixD haarCopy(haar);
  // Building a matrix through the base reference goes through the virtual FillIn, so the copy must
  // still produce the Haar elements and the 3 columns it was given.
  const TMatrixDLazy &asBase = haarCopy;
  EXPECT_EQ(Elements(TMatrixD(haar)), Elements(TMatrixD(asBase)));

  const THilbertMatrixDSym sym(2, 4);
  const THilbertMatrixDSym symCopy(sym);
  EXPECT_EQ(2, symCopy.GetRowLwb());
  EXPECT_EQ(4, symCopy.GetRowUpb());
  EXPECT_TRUE(rec.Messages().empty());
}

} // namespace
