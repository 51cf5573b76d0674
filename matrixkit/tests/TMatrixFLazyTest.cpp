/*
 * Checks that matrices described by a lazy object, Haar or Hilbert, get the right elements when a
 * float matrix is built from the object, assigned from it or handed to the free fill functions.
 * The lazy object carries the bounds, and its FillIn writes into the matrix that receives it. Each
 * test sets up an ErrorState and then a RecordingHandler, whose collected messages are compared as
 * text. Element comparisons are exact, so the expected values are rounded to float in the same
 * steps as the fill.
 */
#include "matrixkit/TMatrixFLazy.h"

#include "matrixkit/TMatrixF.h"
#include "matrixkit/TMatrixFSym.h"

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

// Tested with find(...) equal to 0, so it has to stand at the start of a message; what follows it
// is left open.
const std::string kViolated = "5000|1||name has been violated";

using mktest::Elements;
using mktest::OrthonormalDeviation;

TEST(TMatrixFLazyTest, HaarBasisInSinglePrecision) {
  ErrorState state;
  RecordingHandler rec;
  // The product is taken in double and rounded to float once; the comparisons below are exact, so
  // rounding in other steps could fail them.
  const float h = static_cast<float>(0.5f * std::sqrt(2.0));
  const std::vector<float> full = {0.5f, 0.5f,  h,  0, //
                                   0.5f, 0.5f,  -h, 0, //
                                   0.5f, -0.5f, 0,  h, //
                                   0.5f, -0.5f, 0,  -h};
  TMatrixF m(THaarMatrixF(2, 0));
  ASSERT_TRUE(m.IsValid());
  EXPECT_EQ(full, Elements(m));
  // A second argument of 3 keeps the first three columns, while the 0 above gives all 2^2 = 4.
  TMatrixF three(THaarMatrixF(2, 3));
  ASSERT_EQ(3, three.GetNcols());
  EXPECT_EQ(h, three(0, 2));
  EXPECT_EQ(-0.5f, three(3, 1));

  // The level factor is rounded to float anew at every level.
  for (int order = 1; order <= 6; ++order) {
    const int n = 1 << order;
    TMatrixF basis(THaarMatrixF(order, 0));
    EXPECT_LE(OrthonormalDeviation(basis), 1e-6) << order;
    float f = static_cast<float>(1.0 / std::sqrt(static_cast<double>(static_cast<float>(n))));
    EXPECT_EQ(f, basis(n - 1, 0)) << order;
    // Runs order - 1 times. For order 3, n is 8 and f goes from 0.354 to 0.5 to 0.707, the size of
    // the entries in column n / 2 = 4.
    for (int level = 1; level < order; ++level)
      f = static_cast<float>(f * std::sqrt(2.0));
    EXPECT_EQ(f, basis(0, n / 2)) << order;
    EXPECT_EQ(-f, basis(1, n / 2)) << order;
  }
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixFLazyTest, HaarFillChecksAndStaysInside) {
  ErrorState state;
  RecordingHandler rec;
  // Three rows: the last block is cut at the last row.
  const float g = static_cast<float>(1.0 / std::sqrt(3.0));
  // Column 2 starts with g at row 2; the matching -g would fall on row 3, outside the matrix.
  TMatrixF three(3, 3);
  MakeHaarMat(three);
  EXPECT_EQ((std::vector<float>{g, g, 0, g, -g, 0, g, 0, g}), Elements(three));
  // Bounds 3..8 and -1..0 give six rows and two columns. The fill goes by position, so the sign in
  // the second column changes after three rows whatever the indexes are.
  TMatrixF six(3, 8, -1, 0);
  MakeHaarMat(six);
  const float e = static_cast<float>(1.0 / std::sqrt(6.0));
  EXPECT_EQ((std::vector<float>{e, e, e, e, e, e, e, -e, e, -e, e, -e}), Elements(six));
  EXPECT_TRUE(rec.Messages().empty());

  // Fewer rows than columns, and a square count whose levels leave a row unfilled.
  TMatrixF wide(THaarMatrixF(1, 3));
  // Two rows cannot carry three columns: the matrix stays at zero.
  EXPECT_EQ(std::vector<float>(6, 0.0f), Elements(wide));
  TMatrixF square(6, 6);
  MakeHaarMat(square);
  ASSERT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Messages()[0].find(kViolated));
  EXPECT_EQ(0u, rec.Messages()[1].find(kViolated));
}

TEST(TMatrixFLazyTest, HilbertValuesRoundedToFloat) {
  ErrorState state;
  RecordingHandler rec;
  const std::vector<float> twoByThree = {
      1, 0.5f, static_cast<float>(1.0 / 3), 0.5f, static_cast<float>(1.0 / 3), 0.25f};
  TMatrixF a(THilbertMatrixF(2, 3));
  EXPECT_EQ(twoByThree, Elements(a));
  // An element depends on its distance from the lower bounds: (5, 1) is position (0, 0) and holds
  // 1 / (0 + 0 + 1).
  TMatrixF b(THilbertMatrixF(5, 6, 1, 3));
  EXPECT_EQ(5, b.GetRowLwb());
  EXPECT_EQ(3, b.GetColUpb());
  EXPECT_EQ(twoByThree, Elements(b));

  TMatrixFSym s(10, 12);
  MakeHilbertMat(s);
  EXPECT_EQ(1.0f, s(10, 10));
  // (12, 12) lies two steps from the lower bound 10 in both directions, which gives 1 / (2 + 2 +
  // 1).
  EXPECT_EQ(static_cast<float>(1.0 / 5), s(12, 12));
  const TMatrixFSym fromLazy(THilbertMatrixFSym(-1, 1));
  EXPECT_TRUE(fromLazy.IsValid());
  EXPECT_EQ(-1, fromLazy.GetColLwb());
  EXPECT_EQ(Elements(s), Elements(fromLazy));
  const TMatrixFSym big(THilbertMatrixFSym(7));
  EXPECT_EQ(static_cast<float>(1.0 / 13), big(6, 6));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixFLazyTest, AssignmentNeedsTheLazyBounds) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF fits(3, 3);
  // Remembered to show that a fitting assignment fills the existing storage and allocates nothing
  // new.
  const float *storage = fits.GetMatrixArray();
  fits = THilbertMatrixF(3, 3);
  EXPECT_TRUE(fits.IsValid());
  EXPECT_EQ(storage, fits.GetMatrixArray());
  EXPECT_EQ(0.2f, fits(2, 2));
  TMatrixFSym symFits(2, 4);
  symFits = THilbertMatrixFSym(2, 4);
  EXPECT_EQ(static_cast<float>(1.0 / 3), symFits(2, 4));
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixF wrong(3, 4);
  wrong = THilbertMatrixF(3, 3);
  EXPECT_FALSE(wrong.IsValid());
  EXPECT_EQ(
      "2000|0|TLAObject::operator=(const TMatrixFLazy&)|matrix is incompatible with the assigned Lazy matrix",
      rec.Last());
  TMatrixFSym symWrong(2, 5);
  symWrong = THilbertMatrixFSym(2, 4);
  EXPECT_FALSE(symWrong.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixFSymLazy&)|matrix is incompatible with the assigned "
            "Lazy matrix",
            rec.Last());
}

TEST(TMatrixFLazyTest, SymmetricFillIsChecked) {
  ErrorState state;
  RecordingHandler rec;
  // Writes one side of the diagonal only. The symmetry test that follows FillIn marks the matrix
  // invalid but leaves the elements as they were filled.
  struct Lopsided : TMatrixFSymLazy {
    Lopsided() : TMatrixFSymLazy(2) {}
    void FillIn(TMatrixFSym &m) const override { m(1, 0) = 1; }
  };
  // The braces matter: with parentheses this line would declare a function.
  const TMatrixFSym m{Lopsided()};
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), Elements(m));
  EXPECT_EQ("2000|0|TLAObject::TMatrixFSym(TMatrixFSymLazy)|matrix not symmetric", rec.Last());
}

TEST(TMatrixFLazyTest, ConstructorAssertionsAndCopies) {
  ErrorState state;
  RecordingHandler rec;
  // Order 31 would ask for 2^31 rows, one more than a 32-bit int can hold. The constructors report
  // and then return, so the loop can go on.
  const std::vector<std::pair<const char *, std::function<void()>>> failing = {
      {"Haar order 0", [] { THaarMatrixF(0, 0); }},
      {"Haar negative columns", [] { THaarMatrixF(3, -1); }},
      {"Haar order 31", [] { THaarMatrixF(31, 0); }},
      {"Hilbert no rows", [] { THilbertMatrixF(0, 3); }},
      {"Hilbert empty column range", [] { THilbertMatrixF(0, 1, 5, 4); }},
      {"symmetric Hilbert empty range", [] { THilbertMatrixFSym(4, 3); }},
  };
  for (const auto &[what, make] : failing) {
    // Without this the count of 1 below would include the reports of earlier cases.
    rec.Clear();
    make();
    ASSERT_EQ(1u, rec.Messages().size()) << what;
    EXPECT_EQ(0u, rec.Last().find(kViolated)) << what;
  }

  // Copies take a fresh object part and the source's bounds; assignment changes nothing.
  rec.Clear();
  THilbertMatrixF source(5, 6, 1, 3);
  source.SetUniqueID(7);
  const THilbertMatrixF copy(source);
  EXPECT_EQ(0u, copy.GetUniqueID());
  EXPECT_EQ(5, copy.GetRowLwb());
  EXPECT_EQ(3, copy.GetColUpb());
  THilbertMatrixF target(2, 2);
  target = source;
  // Still the upper bound of its own 2 x 2 shape, not the 6 of the source.
  EXPECT_EQ(1, target.GetRowUpb());
  const THaarMatrixF haar(2, 3);
  const THaarMatrixF haarCopy(haar);
  EXPECT_EQ(Elements(TMatrixF(haar)), Elements(TMatrixF(haarCopy)));
  const THilbertMatrixFSym symCopy{THilbertMatrixFSym(2, 4)};
  EXPECT_EQ(2, symCopy.GetRowLwb());
  EXPECT_EQ(4, symCopy.GetRowUpb());
  EXPECT_TRUE(rec.Messages().empty());
}

} // namespace
