/*
 * Pins down the symmetric float matrix: its storage, construction, exchange with the double
 * matrix, resizing, sub-blocks, inversion, eigenvectors and element-wise operators. Both triangles
 * are stored, so several cases plant unequal halves to show which triangle an operation reads or
 * where an element lands. Failures show in the target's IsValid mark, in the text collected by the
 * RecordingHandler, or in both. Sym2 and RandomPD build the operands, while UnitDeviation and
 * Mirrored judge the inverses.
 */
#include "matrixkit/TMatrixFSym.h"

#include "matrixkit/TMatrixDSym.h"
#include "matrixkit/TMatrixFSymCramerInv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// Compared as the beginning of a message, so the text after it is not pinned down.
const std::string kViolated = "5000|1||name has been violated";
// 2^-52 is a power of two and survives the conversion to float without rounding.
const float kTol = static_cast<float>(std::ldexp(1.0, -52));

using mktest::Elements;

// [[a, b], [b, d]].
TMatrixFSym Sym2(float a, float b, float d) {
  // b fills both off-diagonal places, so the symmetry test of the constructor passes unless b is
  // NaN.
  const float v[] = {a, b, b, d};
  return TMatrixFSym(2, v);
}

// A well-conditioned symmetric matrix of order n: random L * L^T plus n on the diagonal.
TMatrixFSym RandomPD(int n, double seed) {
  // seed is taken by value: RandomizePD advances this copy, and the caller's number stays as it
  // was.
  TMatrixFSym m(n);
  m.RandomizePD(-1, 1, seed);
  for (int i = 0; i < n; ++i)
    m(i, i) += static_cast<float>(n);
  return m;
}

// Largest deviation of a * b from the unit matrix, computed in double.
double UnitDeviation(const TMatrixFSym &a, const TMatrixFSym &b) {
  // Walks the raw arrays row by row, so index bounds play no part. Both matrices must have the
  // order of a.
  const int n = a.GetNrows();
  const float *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double worst = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Summing in double keeps the rounding of the check itself far below the float errors it
      // measures.
      double s = 0;
      for (int k = 0; k < n; ++k)
        s += static_cast<double>(ap[i * n + k]) * bp[k * n + j];
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

// Compares each element below the diagonal with its mirror image, exactly. A NaN off the diagonal
// gives false.
bool Mirrored(const TMatrixFSym &m) {
  for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i)
    for (int j = m.GetRowLwb(); j < i; ++j)
      if (m(i, j) != m(j, i))
        return false;
  return true;
}

// True when the elements lie within the bytes of the matrix object itself, false when they are on
// the heap or there are none.
bool InObject(const TMatrixFSym &m) {
  const char *const begin = reinterpret_cast<const char *>(&m);
  const char *const p = reinterpret_cast<const char *>(m.GetMatrixArray());
  return p >= begin && p < begin + sizeof(m);
}

TEST(TMatrixFSymTest, StorageAndTolerance) {
  // Order 5, with 25 elements, is still held inside the object; order 6 goes to the heap. Tests
  // that resize across this limit exercise the move between the two.
  TMatrixFSym small(5), large(6);
  EXPECT_TRUE(InObject(small));
  EXPECT_FALSE(InObject(large));
  EXPECT_EQ(std::vector<float>(36, 0.0f), Elements(large));
  EXPECT_EQ(kTol, small.GetTol());
  EXPECT_EQ(kTol, large.GetTol());

  // Default construction gives a valid matrix without storage, and its tolerance is 0 instead of
  // kTol.
  TMatrixFSym empty;
  EXPECT_TRUE(empty.IsValid());
  EXPECT_EQ(nullptr, empty.GetMatrixArray());
  EXPECT_EQ(0.0f, empty.GetTol());

  TMatrixFSym bounded(-1, 1);
  EXPECT_EQ(3, bounded.GetNcols());
  EXPECT_EQ(-1, bounded.GetColLwb());

  // In-object moves pick the overlap-safe direction.
  float up[] = {1, 2, 3, 4, 5}, down[] = {1, 2, 3, 4, 5};
  // Source and target overlap with the target one place higher, so copying must start at the end;
  // from the front the 1 would spread and give 1, 1, 1, 1, 5.
  small.Memcpy_m(up + 1, up, 3, 5, 5);
  // Here the target is one place lower and copying must start at the front.
  small.Memcpy_m(down, down + 1, 3, 5, 5);
  EXPECT_EQ((std::vector<float>{1, 1, 2, 3, 5}), std::vector<float>(up, up + 5));
  EXPECT_EQ((std::vector<float>{2, 3, 4, 4, 5}), std::vector<float>(down, down + 5));
}

TEST(TMatrixFSymTest, ArrayConstructorsTestSymmetry) {
  ErrorState state;
  RecordingHandler rec;
  const float asym[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Two reports for one failure, first from setting the array and then from the constructor. The
  // elements are still stored as given.
  TMatrixFSym bad(3, asym, "");
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ((std::vector<std::string>{
                "2000|0|TLAObject::SetMatrixArray|Matrix is not symmetric after Set",
                "2000|0|TLAObject::TMatrixFSym(int,float*,const char*)|matrix not symmetric"}),
            rec.Messages());
  EXPECT_EQ(std::vector<float>(asym, asym + 9), Elements(bad));

  rec.Clear();
  // The form with bounds runs the same test but reports under its own signature.
  TMatrixFSym badBounds(1, 3, asym, "");
  EXPECT_EQ("2000|0|TLAObject::TMatrixFSym(int,int,float*,const char*)|matrix not symmetric", rec.Last());

  rec.Clear();
  const float sym[] = {1, 2, 3, 2, 4, 5, 3, 5, 6};
  TMatrixFSym good(3, sym, "");
  EXPECT_TRUE(good.IsValid());
  EXPECT_EQ(std::vector<float>(sym, sym + 9), Elements(good));
  // Column by column reads the transpose, which is the same matrix.
  TMatrixFSym byColumn(3, sym, "F");
  EXPECT_EQ(Elements(good), Elements(byColumn));
  EXPECT_TRUE(rec.Messages().empty());

  // A NaN never equals its mirror image.
  const float withNaN[] = {1, NAN, NAN, 1};
  // The NaNs have to sit off the diagonal to fail the test; LogicalAndComparisonOperators puts one
  // on the diagonal and gets no report.
  TMatrixFSym nan(2, withNaN);
  EXPECT_FALSE(nan.IsValid());
}

TEST(TMatrixFSymTest, CopiesAndConversions) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixFSym a = Sym2(1, 2, 3);
  // Tolerance and id are both set away from their defaults so that the copy can be seen to take
  // them over.
  a.SetTol(1e-3f);
  a.SetUniqueID(7);
  // Unlike the double matrix, the copy takes the source's tolerance.
  const TMatrixFSym copy(a);
  EXPECT_EQ(Elements(a), Elements(copy));
  EXPECT_EQ(1e-3f, copy.GetTol());
  EXPECT_EQ(7u, copy.GetUniqueID());
  TMatrixFSym target(2);
  target = a;
  EXPECT_EQ(1e-3f, target.GetTol());

  // Widened to double with the tolerance; rounded back to float.
  const TMatrixDSym wide(a);
  EXPECT_EQ((std::vector<double>{1, 2, 2, 3}),
            std::vector<double>(wide.GetMatrixArray(), wide.GetMatrixArray() + 4));
  // Widening keeps the float value of 1e-3, which differs from the double 0.001, so the expected
  // value needs the cast.
  EXPECT_EQ(static_cast<double>(1e-3f), wide.GetTol());
  // Bounds 1..2, with element (2, 2) left at zero; the narrowed copy is to keep both.
  TMatrixDSym d(1, 2);
  d(1, 1) = 0.1;
  d(1, 2) = d(2, 1) = 1.0 / 3.0;
  d.SetTol(1e-9);
  // Each element is rounded to float on its own: 1/3 in double becomes 1.0f / 3.0f.
  const TMatrixFSym narrow(d);
  EXPECT_EQ((std::vector<float>{0.1f, 1.0f / 3.0f, 1.0f / 3.0f, 0.0f}), Elements(narrow));
  EXPECT_EQ(1, narrow.GetRowLwb());
  EXPECT_EQ(1e-9f, narrow.GetTol());
  TMatrixDSym wideTarget(2);
  wideTarget = a;
  EXPECT_EQ(static_cast<double>(1e-3f), wideTarget.GetTol());
  EXPECT_TRUE(rec.Messages().empty());

  // Shape mismatches, each with its own location.
  TMatrixFSym other(3);
  // Assignment does not resize. Order 2 into order 3 marks the target invalid, and each of the
  // three source and target pairings below reports its own text.
  other = a;
  EXPECT_FALSE(other.IsValid());
  EXPECT_EQ("2000|0|operator=(const TMatrixFSym &|matrices not compatible", rec.Last());
  TMatrixFSym fromDouble(3);
  fromDouble = d;
  EXPECT_FALSE(fromDouble.IsValid());
  EXPECT_EQ("2000|0|operator=(const TMatrixDSym &|matrices not compatible", rec.Last());
  TMatrixDSym toDouble(3);
  toDouble = a;
  EXPECT_FALSE(toDouble.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=|matrices not compatible", rec.Last());

  // Self-assignment changes nothing.
  TMatrixFSym &self = target;
  target = self;
  EXPECT_TRUE(target.IsValid());
  EXPECT_EQ(Elements(a), Elements(target));
}

TEST(TMatrixFSymTest, UseLaysTheMatrixOverCallerStorage) {
  ErrorState state;
  RecordingHandler rec;
  // Belongs to the test and has to outlive the matrices laid over it.
  float data[] = {1, 2, 3, 2, 4, 5, 3, 5, 6};
  TMatrixFSym m;
  // An upper bound below the lower one is refused, and the matrix is marked invalid.
  m.Use(2, 1, data);
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Use|row_upb=1 < row_lwb=2", rec.Last());

  TMatrixFSym view;
  view.Use(1, 3, data);
  EXPECT_TRUE(view.IsValid());
  EXPECT_FALSE(view.IsOwner());
  EXPECT_EQ(3, view.GetNrows());
  EXPECT_EQ(1, view.GetColLwb());
  // With bounds 1..3, (3, 3) is position (2, 2), which is data[2 * 3 + 2].
  view(3, 3) = 9;
  EXPECT_EQ(9.0f, data[8]);
  TMatrixFSym shared;
  // Takes over the bounds and the pointer of view, so both matrices now refer to data and neither
  // owns it.
  shared.Use(view);
  EXPECT_EQ(data, shared.GetMatrixArray());
  EXPECT_EQ(3, shared.GetRowUpb());

  // Resizing would have to replace storage the matrix does not own, so it is refused. After the
  // refusal below, shared still points to data.
  view.ResizeTo(2, 2);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_FALSE(view.IsValid());
  shared.ResizeTo(0, 1, 0, 1);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int,int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_EQ(data, shared.GetMatrixArray());

  // The short form starts at 0; the index setters may not be used.
  TMatrixFSym byCount;
  byCount.Use(3, data);
  EXPECT_EQ(0, byCount.GetRowLwb());
  int indexes[1];
  // The setter only warns; the row index array stays null, as checked at the end.
  byCount.SetRowIndexArray(indexes);
  EXPECT_EQ("1000|0|TLAObject::SetRowIndexArray(int *)|may not use this method", rec.Last());
  byCount.SetColIndexArray(indexes);
  EXPECT_EQ("1000|0|TLAObject::SetColIndexArray(int *)|may not use this method", rec.Last());
  EXPECT_EQ(nullptr, byCount.GetRowIndexArray());
}

TEST(TMatrixFSymTest, Creators) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixFSym a = Sym2(1, 2, 3);
  EXPECT_EQ(std::vector<float>(4, 0.0f), Elements(TMatrixFSym(TMatrixFBase::kZero, a)));
  EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), Elements(TMatrixFSym(TMatrixFBase::kUnit, a)));
  EXPECT_EQ(Elements(a), Elements(TMatrixFSym(TMatrixFBase::kTransposed, a)));
  // a^T * a for [[1, 2], [2, 3]]: 1 + 4 = 5, 2 + 6 = 8 and 4 + 9 = 13.
  EXPECT_EQ((std::vector<float>{5, 8, 8, 13}), Elements(TMatrixFSym(TMatrixFBase::kAtA, a)));
  // Read as 3 x 2, the columns are (1, 3, 5) and (2, 4, 6). Their products 35, 44 and 56 form a
  // result whose order is the column count.
  const float g[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ((std::vector<float>{35, 44, 44, 56}),
            Elements(TMatrixFSym(TMatrixFBase::kAtA, TMatrixF(3, 2, g))));
  TMatrixFSym b(1, 2);
  b(1, 1) = 10;
  b(1, 2) = b(2, 1) = 20;
  b(2, 2) = 30;
  TMatrixFSym a1(a);
  // Brings a1 to the bounds 1..2 of b; the sum and the difference are built on these bounds.
  a1.Shift(1, 1);
  const TMatrixFSym sum(a1, TMatrixFBase::kPlus, b), diff(a1, TMatrixFBase::kMinus, b);
  EXPECT_EQ((std::vector<float>{11, 22, 22, 33}), Elements(sum));
  EXPECT_EQ((std::vector<float>{-9, -18, -18, -27}), Elements(diff));
  EXPECT_EQ(1, sum.GetRowLwb());
  EXPECT_TRUE(rec.Messages().empty());

  // The float matrix has no inverting creator.
  const TMatrixFSym inverted(TMatrixFBase::kInverted, a);
  // The refused creator leaves a matrix with no elements at all, not one with zeros. The number in
  // the text is the value of the enumerator, so reordering the enum would change these messages.
  EXPECT_FALSE(inverted.IsValid());
  EXPECT_EQ(0, inverted.GetNoElements());
  EXPECT_EQ(
      "2000|0|TLAObject::TMatrixFSym(EMatrixCreatorOp1,const TMatrixFSym)|operation 3 not yet implemented",
      rec.Last());
  const TMatrixFSym general(TMatrixFBase::kUnit, TMatrixF(2, 2));
  EXPECT_FALSE(general.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TMatrixFSym(EMatrixCreatorOp1,const TMatrixF)|operation 1 not yet implemented",
            rec.Last());
  const TMatrixFSym product(a, TMatrixFBase::kMult, a);
  EXPECT_FALSE(product.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TMatrixFSym(EMatrixCreatorOp2)|operation 0 not yet implemented", rec.Last());
}

TEST(TMatrixFSymTest, TransposeAndAtMultA) {
  ErrorState state;
  RecordingHandler rec;
  const float v[] = {1, 2, 3, 2, 4, 5, 3, 5, 6};
  const TMatrixFSym s(3, v);
  TMatrixFSym t(3);
  t.Transpose(s);
  EXPECT_EQ(Elements(s), Elements(t));
  // Transpose needs a target of the source's shape and does not resize it.
  TMatrixFSym small(2);
  small.Transpose(s);
  EXPECT_FALSE(small.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Transpose|matrix has wrong shape", rec.Last());

  // With constr 0 the product is added to what the matrix holds.
  TMatrixFSym c(2);
  // Unit matrix plus a^T * a = {5, 8, 8, 13}, which raises only the diagonal, to 6 and 14.
  c.UnitMatrix();
  c.AtMultA(Sym2(1, 2, 3), 0);
  EXPECT_EQ((std::vector<float>{6, 8, 8, 14}), Elements(c));
  // Re-allocating releases the old heap storage (checked under the sanitizers).
  TMatrixFSym big(7);
  // With 1 as last argument the old order does not matter: order 7 becomes order 2.
  big.AtMultA(Sym2(1, 2, 3), 1);
  EXPECT_EQ((std::vector<float>{5, 8, 8, 13}), Elements(big));

  // The wrong order with constr 0 fails before anything is written.
  rec.Clear();
  TMatrixFSym wrong(3);
  // A 4 x 2 source gives a product of order 2, which cannot be added to a matrix of order 3.
  wrong.AtMultA(TMatrixF(4, 2), 0);
  wrong.AtMultA(Sym2(1, 2, 3), 0);
  ASSERT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Messages()[0].find(kViolated));
  EXPECT_EQ(std::vector<float>(9, 0.0f), Elements(wrong));
}

TEST(TMatrixFSymTest, Resize) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixFSym m = Sym2(1, 2, 3);
  // Growing keeps the elements at their indexes and sets the new row and column to zero.
  m.ResizeTo(3, 3);
  EXPECT_EQ((std::vector<float>{1, 2, 0, 2, 3, 0, 0, 0, 0}), Elements(m));
  m.ResizeTo(2, 2);
  EXPECT_EQ((std::vector<float>{1, 2, 2, 3}), Elements(m));
  // Order 0 is allowed and gives up the storage, so the pointer becomes null.
  m.ResizeTo(0, 0);
  EXPECT_EQ(0, m.GetNoElements());
  EXPECT_EQ(nullptr, m.GetMatrixArray());

  // In-object to heap and back, every kept element at its (i, j).
  TMatrixFSym five(5);
  // Fills (i, j) with 10 * i + j. These values are not symmetric, so an element that ended up at
  // its mirror place would be noticed.
  mktest::FillIndexed(five);
  const std::vector<float> before = Elements(five);
  five.ResizeTo(6, 6);
  EXPECT_FALSE(InObject(five));
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(i < 5 && j < 5 ? 10.0f * i + j : 0.0f, five(i, j)) << i << "," << j;
  five.ResizeTo(5, 5);
  EXPECT_TRUE(InObject(five));
  EXPECT_EQ(before, Elements(five));

  // The bounds form keeps elements by index.
  TMatrixFSym three(3);
  mktest::FillIndexed(three);
  // Old indexes 0..2 and new ones 1..3 share 1 and 2. Hence 11, 12, 21 and 22 survive and move to
  // the front, and index 3 starts at zero.
  three.ResizeTo(1, 3, 1, 3);
  EXPECT_EQ((std::vector<float>{11, 12, 0, 21, 22, 0, 0, 0, 0}), Elements(three));
  EXPECT_EQ(1, three.GetRowLwb());
  // The counts form keeps the bounds of a matrix of that count; another count starts at 0.
  three.ResizeTo(3, 3);
  EXPECT_EQ(1, three.GetRowLwb());
  three.ResizeTo(2, 2);
  EXPECT_EQ(0, three.GetRowLwb());
  EXPECT_TRUE(rec.Messages().empty());

  struct Case {
    int rl, ru, cl, cu;
    const char *expected;
  };
  // A symmetric matrix needs equal row and column bounds. The lower bounds are tested first: the
  // first case differs in both and reports only row_lwb.
  for (const Case &c : {Case{0, 2, 1, 3, "2000|0|TLAObject::ResizeTo|row_lwb != col_lwb"},
                        Case{0, 2, 0, 3, "2000|0|TLAObject::ResizeTo|row_upb != col_upb"}}) {
    TMatrixFSym r(3);
    r.ResizeTo(c.rl, c.ru, c.cl, c.cu);
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(c.expected, rec.Last());
    // The refusal comes before the storage is touched, so all nine elements are still there.
    EXPECT_EQ(9, r.GetNoElements());
  }
  TMatrixFSym r(2);
  r.ResizeTo(2, 3);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int)|nrows != ncols", rec.Last());
  TMatrixFSym same(2);
  // Resizing a matrix to its own shape leaves it valid.
  same.ResizeTo(same);
  EXPECT_TRUE(same.IsValid());
}

TEST(TMatrixFSymTest, GetSubAndShift) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixFSym m(4);
  mktest::FillIndexed(m);
  struct Case {
    const char *option;
    int lwb;
  };
  // "S" in either case lets the result start at 0, while the empty option keeps the lower bound 1
  // of the source range.
  for (const Case &c : {Case{"S", 0}, Case{"s", 0}, Case{"", 1}}) {
    TMatrixFSym target;
    m.GetSub(1, 2, target, c.option);
    EXPECT_EQ(c.lwb, target.GetRowLwb()) << c.option;
    EXPECT_EQ((std::vector<float>{11, 12, 21, 22}), Elements(target)) << c.option;
  }
  TMatrixF block;
  // Rows 0..1 and columns 1..3 do not form a symmetric block, so the result goes to a general
  // matrix.
  m.GetSub(0, 1, 1, 3, block, "");
  EXPECT_EQ(1, block.GetColLwb());
  EXPECT_EQ((std::vector<float>{1, 2, 3, 11, 12, 13}), Elements(block));
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixFSym target;
  // The range is wrong, but the mark goes on the target; the source stays valid and is used
  // further below.
  m.GetSub(2, 1, target);
  EXPECT_EQ("2000|0|TLAObject::GetSub|row_upb < row_lwb", rec.Last());
  EXPECT_FALSE(target.IsValid());
  EXPECT_TRUE(m.IsValid());
  m.GetSub(0, 1, 0, 7, block);
  EXPECT_EQ("2000|0|TLAObject::GetSub|col_upb out of bounds", rec.Last());
  // A symmetric result needs equal ranges: its resize refuses and nothing is copied.
  const TMatrixFSym refused = m.GetSub(0, 1, 1, 2, "");
  EXPECT_FALSE(refused.IsValid());
  EXPECT_EQ(0, refused.GetNoElements());
  EXPECT_EQ("2000|0|TLAObject::ResizeTo|row_lwb != col_lwb", rec.Last());

  // Unequal shifts are reported and still applied.
  m.Shift(1, 2);
  EXPECT_EQ("2000|0|TLAObject::Shift|row_shift != col_shift", rec.Last());
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ(1, m.GetRowLwb());
  EXPECT_EQ(2, m.GetColLwb());
  TMatrixFSym n(2);
  // Equal shifts move both bounds alike and keep the matrix valid.
  n.Shift(3, 3);
  EXPECT_EQ(3, n.GetColLwb());
  EXPECT_TRUE(n.IsValid());
}

TEST(TMatrixFSymTest, SetSub) {
  ErrorState state;
  RecordingHandler rec;
  const float bv[] = {1, 2, 3, 4};
  const TMatrixF b(2, 2, bv);
  TMatrixFSym m(3);
  // Puts the block at rows 1..2 and columns 0..1. b(1, 0) = 3 goes to (2, 0) and its mirror (0,
  // 2), and b(0, 1) = 2 to (1, 1).
  m.SetSub(1, 0, b);
  // b(0, 1) lands only on the diagonal; the block's lower part is mirrored.
  EXPECT_EQ((std::vector<float>{0, 1, 3, 1, 2, 4, 3, 4, 0}), Elements(m));
  TMatrixFSym unchanged(3);
  // Row 0 and column 1 put the block on and above the diagonal; nothing is written and nothing is
  // reported.
  unchanged.SetSub(0, 1, b);
  EXPECT_EQ(std::vector<float>(9, 0.0f), Elements(unchanged));

  TMatrixFSym onDiagonal(3);
  // The form with one index places a symmetric source on the diagonal, here over rows and columns
  // 1..2.
  onDiagonal.SetSub(1, Sym2(5, 6, 7));
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 5, 6, 0, 6, 7}), Elements(onDiagonal));
  EXPECT_TRUE(rec.Messages().empty());

  struct Case {
    int row;
    // The base type lets the table hold general and symmetric sources side by side.
    const TMatrixFBase *source;
    const char *expected;
  };
  const TMatrixFSym three(3);
  const TMatrixFSym one(1);
  // The source's elements decide and not its type: b is square but holds 2 against 3. Order 3
  // placed at row 1 would reach past the end, and row 5 lies outside already.
  for (const Case &c : {Case{1, &b, "2000|0|TLAObject::SetSub|source matrix is not symmetric"},
                        Case{1, &three, "2000|0|TLAObject::SetSub|source matrix too large"},
                        Case{5, &one, "2000|0|TLAObject::SetSub|row_lwb outof bounds"}}) {
    // A new target for each case, as the failure before has marked its own one invalid.
    TMatrixFSym target(3);
    target.SetSub(c.row, *c.source);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(c.expected, rec.Last());
  }
  TMatrixFSym target(3);
  target.SetSub(3, 0, b);
  EXPECT_EQ("2000|0|TLAObject::SetSub|row_lwb out of bounds", rec.Last());
}

TEST(TMatrixFSymTest, InvertFast) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixFSym one(1);
  one(0, 0) = 4;
  double det = 0;
  one.InvertFast(&det);
  EXPECT_EQ(0.25f, one(0, 0));
  EXPECT_EQ(4.0, det);
  TMatrixFSym zero(1);
  // 1 / 0 is not carried out into the result unnoticed: the matrix becomes invalid, though no
  // message is sent.
  zero.InvertFast();
  EXPECT_FALSE(zero.IsValid());

  // The determinant is 4*3 - 2*2 = 8, so the inverse holds 3/8, -2/8 and 4/8, all exact in float.
  TMatrixFSym two = Sym2(4, 2, 3);
  two.InvertFast(&det);
  EXPECT_EQ((std::vector<float>{0.375f, -0.25f, -0.25f, 0.5f}), Elements(two));
  EXPECT_EQ(8.0, det);

  // The closed forms and the Bunch-Kaufman orders give the inverse.
  for (int n : {2, 3, 4, 5, 6, 7, 9}) {
    // The seed changes with the order, so the matrices are not built from the same draws, yet each
    // run repeats them.
    const TMatrixFSym a = RandomPD(n, 11 + n);
    TMatrixFSym inv(a);
    double d = 0;
    inv.InvertFast(&d);
    ASSERT_TRUE(inv.IsValid()) << n;
    // The allowed difference grows with the determinant, since with n added to the diagonal it
    // rises quickly with the order.
    EXPECT_NEAR(a.Determinant(), d, 1e-5 * std::fabs(d)) << n;
    EXPECT_LT(UnitDeviation(a, inv), 1e-5) << n;
    EXPECT_TRUE(Mirrored(inv)) << n;
  }
  // Twice the unit matrix at an order far above those of the loop; its inverse has 0.5 on the
  // diagonal without rounding.
  TMatrixFSym big(257);
  big.UnitMatrix();
  big *= 2.0f;
  big.InvertFast();
  EXPECT_TRUE(big.IsValid());
  EXPECT_EQ(0.5f, big(256, 256));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TMatrixFSymTest, SingularInversions) {
  ErrorState state;
  RecordingHandler rec;
  // A singular matrix never comes back looking inverted; the elements stay.
  for (int n = 2; n <= 6; ++n) {
    TMatrixFSym a(n);
    // v = (1, ..., n) gives the matrix v * v^T of rank 1, singular from order 2 on; for n = 2 it
    // is {1, 2, 2, 4}. Integer entries make the determinant come out as exactly 0.
    TVectorF v(n);
    for (int i = 0; i < n; ++i)
      v(i) = static_cast<float>(i + 1);
    a.Rank1Update(v, 1.0f);
    const std::vector<float> before = Elements(a);
    // A value no determinant here can take, so it shows whether InvertFast wrote one. Order 3
    // leaves it at -1; the other orders store 0.
    double det = -1;
    a.InvertFast(&det);
    EXPECT_FALSE(a.IsValid()) << n;
    EXPECT_EQ(before, Elements(a)) << n;
    EXPECT_EQ(n == 3 ? -1.0 : 0.0, det) << n;
  }
  // For these orders the failure shows only in the invalid mark, so callers have to test IsValid.
  EXPECT_TRUE(rec.Messages().empty());

  // Beyond the closed forms the failed decomposition is refused on the way back.
  TMatrixFSym zero(8);
  // The inverse is worked out in a double matrix and assigned back. After the failure that
  // assignment does not fit, so the report comes from operator= and the elements stay.
  zero.Invert();
  EXPECT_FALSE(zero.IsValid());
  EXPECT_EQ(std::vector<float>(64, 0.0f), Elements(zero));
  EXPECT_EQ("2000|0|operator=(const TMatrixDSym &|matrices not compatible", rec.Last());
}

TEST(TMatrixFSymTest, ClosedFormsInSinglePrecision) {
  ErrorState state;
  RecordingHandler rec;
  // 2x2: determinant and quotients in float.
  const float b = 0.1f;
  TMatrixFSym two = Sym2(1, b, 3);
  double det = 0;
  EXPECT_TRUE(TMatrixFSymCramerInv::Inv2x2(two, &det));
  // Built from float operands to follow the float arithmetic of the 2 x 2 form; computing it in
  // double would give another last digit.
  const float d2 = 1.0f * 3.0f - b * b;
  EXPECT_EQ(static_cast<double>(d2), det);
  EXPECT_EQ((std::vector<float>{3.0f / d2, -b / d2, -b / d2, 1.0f / d2}), Elements(two));

  // 3x3: each cofactor is a float difference widened to double.
  const float x = 1.1f, y = 0.3f;
  // A block [[x, y], [y, x]] beside a lone 1, so the determinant is x*x - y*y, about 1.21 - 0.09 =
  // 1.12.
  const float v3[] = {x, y, 0, y, x, 0, 0, 0, 1};
  TMatrixFSym three(3, v3);
  EXPECT_TRUE(TMatrixFSymCramerInv::Inv3x3(three, &det));
  // The subtraction is done in float and only its result is widened, in contrast to the double
  // arithmetic of the next line.
  const double c22 = x * x - y * y;
  // Scale factor for the cofactors, in effect 1 / 1.12. The x above and below cancels on paper but
  // not in rounding, so it stays in the formula.
  const double s = static_cast<double>(x) / (static_cast<double>(x) * c22);
  EXPECT_EQ(1.0 / s, det);
  EXPECT_EQ(static_cast<float>(c22 * s), three(2, 2));
  EXPECT_EQ(static_cast<float>(x * s), three(0, 0));
  EXPECT_EQ(static_cast<float>(-y * s), three(1, 0));
  EXPECT_TRUE(Mirrored(three));

  // A zero column 0: singular, the determinant not reported, the elements kept.
  const float z3[] = {0, 0, 0, 0, 1, 2, 0, 2, 5};
  TMatrixFSym singular(3, z3);
  // Set to a value that would be overwritten if the function stored a determinant.
  det = -1;
  EXPECT_FALSE(TMatrixFSymCramerInv::Inv3x3(singular, &det));
  EXPECT_EQ(-1.0, det);
  EXPECT_EQ(std::vector<float>(z3, z3 + 9), Elements(singular));
  // Called directly, the 3 x 3 form signals failure by its return value alone. InvertFast at this
  // order leaves the matrix invalid, as SingularInversions shows.
  EXPECT_TRUE(singular.IsValid());

  // Singular 4x4 stays valid, 6x6 is marked invalid; both report 0.
  TMatrixFSym four(4), six(6);
  EXPECT_FALSE(TMatrixFSymCramerInv::Inv4x4(four, &det));
  EXPECT_EQ(0.0, det);
  EXPECT_TRUE(four.IsValid());
  EXPECT_FALSE(TMatrixFSymCramerInv::Inv6x6(six, &det));
  EXPECT_FALSE(six.IsValid());
  EXPECT_TRUE(rec.Messages().empty());

  // The wrong order is reported, marked on the matrix and returned as false.
  TMatrixFSym wrong(3);
  EXPECT_FALSE(TMatrixFSymCramerInv::Inv2x2(wrong, &det));
  EXPECT_EQ("2000|0|Inv2x2|matrix should be square 2x2", rec.Last());
  EXPECT_FALSE(wrong.IsValid());
  TMatrixFSym five(5);
  // The shape is refused here without a place to store the determinant.
  EXPECT_FALSE(TMatrixFSymCramerInv::Inv6x6(five, nullptr));
  EXPECT_EQ("2000|0|Inv6x6|matrix should be square 6x6", rec.Last());
}

TEST(TMatrixFSymTest, DeterminantRank1AndSimilarity) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixFSym a = Sym2(2, 1, 2);
  EXPECT_NEAR(3.0, a.Determinant(), 1e-12);
  double d1, d2;
  // The two-argument form splits the value into d1 * 2^d2, which can express results beyond the
  // range of a double.
  a.Determinant(d1, d2);
  EXPECT_NEAR(3.0, d1 * std::pow(2.0, d2), 1e-12);
  // No under/overflow warning, unlike the double matrix.
  TMatrixFSym big(10);
  // The product of ten diagonal elements of 100 is 1e20; the tolerance of 1e8 is a relative error
  // of 1e-12.
  for (int i = 0; i < 10; ++i)
    big(i, i) = 100;
  EXPECT_NEAR(1e20, big.Determinant(), 1e8);
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixFSym r(2);
  TVectorF v(2);
  v(0) = 1;
  v(1) = 2;
  // Adds 2 * v * v^T to zeros: for v = (1, 2) that is 2*1, 2*2 and 2*4.
  r.Rank1Update(v, 2);
  EXPECT_EQ((std::vector<float>{2, 4, 4, 8}), Elements(r));
  r.Rank1Update(TVectorF(1), 1);
  EXPECT_EQ("2000|0|TLAObject::Rank1Update|vector too short", rec.Last());
  EXPECT_FALSE(r.IsValid());

  const float bv[] = {1, 2, 3, 4, 5, 6};
  TMatrixFSym s = Sym2(1, 2, 3);
  // Forms B * S * B^T, so a 3 x 2 matrix B turns order 2 into order 3. Row (1, 2) gives 1*1 +
  // 2*(1*2*2) + 4*3 = 21 at (0, 0).
  s.Similarity(TMatrixF(3, 2, bv));
  EXPECT_EQ(3, s.GetNrows());
  EXPECT_EQ(0, s.GetRowLwb());
  EXPECT_EQ((std::vector<float>{21, 47, 73, 47, 105, 163, 73, 163, 253}), Elements(s));
  TMatrixFSym st = Sym2(1, 2, 3);
  // Forms B^T * S * B with a 2 x 3 matrix B. Its column (1, 4) gives 1*1 + 2*(1*2*4) + 16*3 = 65
  // at (0, 0).
  st.SimilarityT(TMatrixF(2, 3, bv));
  EXPECT_EQ((std::vector<float>{65, 88, 111, 88, 119, 150, 111, 150, 189}), Elements(st));
  TMatrixFSym ss = Sym2(1, 2, 3);
  ss.Similarity(Sym2(1, 1, 0));
  // [[1,1],[1,0]] S [[1,1],[1,0]] = [[8, 3], [3, 1]].
  EXPECT_EQ((std::vector<float>{8, 3, 3, 1}), Elements(ss));

  // A product that does not fit: the product's report, then the assertion; nothing written.
  rec.Clear();
  TMatrixFSym untouched = Sym2(1, 2, 3);
  // B would need two columns to meet the order 2 matrix but has three.
  untouched.Similarity(TMatrixF(2, 3, bv));
  ASSERT_EQ(2u, rec.Messages().size());
  EXPECT_NE(std::string::npos, rec.Messages()[0].find("A rows and B columns incompatible"));
  EXPECT_EQ(0u, rec.Messages()[1].find(kViolated));
  EXPECT_EQ((std::vector<float>{1, 2, 2, 3}), Elements(untouched));
}

// The action gets the element by reference and changes it in place; Apply decides which elements
// it sees.
struct AddOne : TElementActionF {
  void Operate(float &e) const override { e += 1; }
};
struct AddOneD : TElementActionD {
  void Operate(double &e) const override { e += 1; }
};
struct Square : TElementActionF {
  void Operate(float &e) const override { e = e * e + 0.5f; }
};
struct SquareD : TElementActionD {
  void Operate(double &e) const override { e = e * e + 0.5; }
};
// fCurRow and fCurCol come from the base class and hold the index of the element being visited,
// counted with the matrix bounds.
struct RowTimesCol : TElementPosActionF {
  void Operate(float &e) const override { e = static_cast<float>(10 * fCurRow + fCurCol); }
};

TEST(TMatrixFSymTest, ApplyMatchesTheDoubleMatrix) {
  // The upper triangle is handed to the action; its result lands on both
  // sides, whatever the lower triangle held.
  TMatrixFSym f(2);
  TMatrixDSym d(2);
  const float v[] = {1, 2, 9, 4};
  for (int i = 0; i < 4; ++i) {
    // Writing through the array stores 9 opposite the 2 and skips any symmetry test, which sets up
    // the unequal halves.
    f.GetMatrixArray()[i] = v[i];
    d.GetMatrixArray()[i] = v[i];
  }
  f.Apply(AddOne());
  d.Apply(AddOneD());
  EXPECT_EQ((std::vector<float>{2, 3, 3, 5}), Elements(f));
  // 2, 3 and 5 become 4.5, 9.5 and 25.5, exact in both precisions, so the two matrices can be
  // compared for equality.
  f.Apply(Square());
  d.Apply(SquareD());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<float>(d.GetMatrixArray()[i]), f.GetMatrixArray()[i]) << i;

  TMatrixFSym p(1, 2);
  // Bounds 1..2 show in the values. (2, 1) holds 12, not 21, because it receives the result of (1,
  // 2).
  p.Apply(RowTimesCol());
  EXPECT_EQ((std::vector<float>{11, 12, 12, 22}), Elements(p));
}

TEST(TMatrixFSymTest, RandomFills) {
  ErrorState state;
  RecordingHandler rec;
  // The same draws as the double matrix from the same seed, rounded; equal seeds after.
  TMatrixFSym f(4);
  TMatrixDSym d(4);
  // Both seeds are passed by reference and advanced. Ending equal shows that both types make the
  // same number of draws.
  double sf = 12345, sd = 12345;
  f.Randomize(-1, 3, sf);
  d.Randomize(-1, 3, sd);
  EXPECT_EQ(sd, sf);
  EXPECT_NE(12345.0, sf);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(static_cast<float>(d.GetMatrixArray()[i]), f.GetMatrixArray()[i]) << i;
  TMatrixFSym again(4);
  // Starting again from the first seed repeats the fill; sf could not be used, as it has moved on.
  double s2 = 12345;
  again.Randomize(-1, 3, s2);
  EXPECT_EQ(Elements(f), Elements(again));

  // An empty range gives its value everywhere; the seed advances as for any range.
  TMatrixFSym flat(3);
  TMatrixDSym flatD(3);
  // Three runs from one start: sref follows an ordinary range of 0 to 1 and says where the two
  // empty ranges must end.
  double sflat = 12345, sflatD = 12345, sref = 12345;
  flat.Randomize(2.5f, 2.5f, sflat);
  flatD.Randomize(2.5, 2.5, sflatD);
  TMatrixFSym(3).Randomize(0, 1, sref);
  EXPECT_EQ(std::vector<float>(9, 2.5f), Elements(flat));
  EXPECT_EQ(std::vector<double>(9, 2.5),
            std::vector<double>(flatD.GetMatrixArray(), flatD.GetMatrixArray() + 9));
  EXPECT_EQ(sref, sflat);
  EXPECT_EQ(sref, sflatD);

  // L * L^T: symmetric, the first diagonal element the square of the first draw.
  TMatrixFSym pd(3);
  // first starts where seed does, so the Drand call below repeats the first draw made inside
  // RandomizePD.
  double seed = 99, first = 99;
  pd.RandomizePD(-1, 1, seed);
  // Maps a draw to the range -1 to 1: shifted by alpha over the width, -1 / 2, then scaled by the
  // width 2. A draw of 0.75 gives 0.5, and the element is 0.25.
  const float l00 = static_cast<float>((Drand(first) + (-0.5)) * 2.0);
  EXPECT_EQ(l00 * l00, pd(0, 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(pd(i, i), 0.0f);
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(pd(i, j), pd(j, i));
  }
  EXPECT_TRUE(rec.Messages().empty());

  // A matrix whose bounds were shifted apart is not square.
  TMatrixFSym shifted(2);
  // Unequal shifts mark the matrix invalid, so MakeValid has to clear that before each call below
  // for the bounds to be what is tested.
  shifted.Shift(0, 1);
  shifted.MakeValid();
  shifted.Randomize(0, 1, seed);
  EXPECT_EQ("2000|0|TLAObject::Randomize(float,float,double &|matrix should be square", rec.Last());
  shifted.MakeValid();
  // RandomizePD reports under the name RandomizeSym.
  shifted.RandomizePD(0, 1, seed);
  EXPECT_EQ("2000|0|TLAObject::RandomizeSym(float,float,double &|matrix should be square", rec.Last());
}

TEST(TMatrixFSymTest, EigenVectors) {
  const TMatrixFSym a = Sym2(2, 1, 2);
  TVectorF values;
  const TMatrixF vectors = a.EigenVectors(values);
  ASSERT_EQ(2, values.GetNrows());
  EXPECT_EQ(0, values.GetLwb());
  // The eigenvalues 2 + 1 and 2 - 1 come in descending order.
  EXPECT_NEAR(3.0f, values(0), 1e-6);
  EXPECT_NEAR(1.0f, values(1), 1e-6);
  const float r = static_cast<float>(1.0 / std::sqrt(2.0));
  // An eigenvector is fixed only up to its sign. The size is tested through fabs, and the signs
  // only relative to each other: equal in column 0, opposite in column 1.
  EXPECT_NEAR(r, std::fabs(vectors(0, 0)), 1e-6);
  EXPECT_NEAR(vectors(0, 0), vectors(1, 0), 1e-6);
  EXPECT_NEAR(vectors(0, 1), -vectors(1, 1), 1e-6);

  // Other lower bounds: the vectors keep them, the values come by position.
  TMatrixFSym b(a);
  // The same elements under bounds 1..2, so the eigenvalues stay 3 and 1.
  b.Shift(1, 1);
  TVectorF shiftedValues;
  const TMatrixF shiftedVectors = b.EigenVectors(shiftedValues);
  EXPECT_EQ(1, shiftedVectors.GetRowLwb());
  ASSERT_TRUE(shiftedValues.IsValid());
  EXPECT_EQ(0, shiftedValues.GetLwb());
  EXPECT_NEAR(3.0f, shiftedValues(0), 1e-6);
}

TEST(TMatrixFSymTest, ScalarAndElementWiseOperations) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixFSym a = Sym2(1, 2, 3);
  EXPECT_EQ((std::vector<float>{4, 3, 3, 2}), Elements(5.0f - a));
  EXPECT_EQ((std::vector<float>{2, 3, 3, 4}), Elements(a + 1.0f));
  EXPECT_EQ(Elements(a + 1.0f), Elements(1.0f + a));
  EXPECT_EQ((std::vector<float>{0, 1, 1, 2}), Elements(a - 1.0f));
  EXPECT_EQ((std::vector<float>{2, 4, 4, 6}), Elements(2.0f * a));
  EXPECT_EQ(Elements(2.0f * a), Elements(a * 2.0f));
  EXPECT_EQ((std::vector<float>{2, 4, 4, 6}), Elements(a + a));
  EXPECT_EQ(std::vector<float>(4, 0.0f), Elements(a - a));
  TMatrixFSym set(2);
  set = 7.0f;
  EXPECT_EQ(std::vector<float>(4, 7.0f), Elements(set));

  // Only b's upper triangle is read.
  TMatrixFSym lop(2);
  // Upper 10 and lower 99 tell the triangles apart: 2 + 10 = 12 appears on both sides of t, and
  // the 99 has no effect.
  lop(0, 1) = 10;
  lop(1, 0) = 99;
  TMatrixFSym t = Sym2(1, 2, 3);
  t += lop;
  EXPECT_EQ((std::vector<float>{1, 12, 12, 3}), Elements(t));
  // Adds 2 * 1 to each element of {1, 12, 12, 3}.
  Add(t, 2.0f, Sym2(1, 1, 1));
  EXPECT_EQ((std::vector<float>{3, 14, 14, 5}), Elements(t));
  ElementMult(t, Sym2(1, 1, 1));
  EXPECT_EQ((std::vector<float>{3, 14, 14, 5}), Elements(t));
  // 3/3, 14/2 and 5/5, all exact.
  ElementDiv(t, Sym2(3, 2, 5));
  EXPECT_EQ((std::vector<float>{1, 7, 7, 1}), Elements(t));
  EXPECT_TRUE(rec.Messages().empty());

  // A zero divisor stops the walk; what was visited before keeps its new value.
  TMatrixFSym u = Sym2(4, 6, 8);
  // The walk divides 4 by 2 at (0, 0), meets the zero at (0, 1) and stops, so 8 stays although its
  // divisor is 1.
  ElementDiv(u, Sym2(2, 0, 1));
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ(0u, rec.Last().find(kViolated));
  EXPECT_EQ((std::vector<float>{2, 6, 6, 8}), Elements(u));

  struct Case {
    std::function<void(TMatrixFSym &, const TMatrixFSym &)> op;
    const char *expected;
  };
  const TMatrixFSym other(3);
  // The shape check comes before any write: after each refusal x is invalid but holds its old
  // elements. The locations here carry no parameter list.
  for (const Case &c : {Case{[](TMatrixFSym &x, const TMatrixFSym &y) { x += y; },
                             "2000|0|operator+=|matrices not compatible"},
                        Case{[](TMatrixFSym &x, const TMatrixFSym &y) { x -= y; },
                             "2000|0|operator-=|matrices not compatible"},
                        Case{[](TMatrixFSym &x, const TMatrixFSym &y) { Add(x, 1.0f, y); },
                             "2000|0|Add|matrices not compatible"},
                        Case{[](TMatrixFSym &x, const TMatrixFSym &y) { ElementMult(x, y); },
                             "2000|0|ElementMult|matrices not compatible"},
                        Case{[](TMatrixFSym &x, const TMatrixFSym &y) { ElementDiv(x, y); },
                             "2000|0|ElementDiv|matrices not compatible"}}) {
    // Fresh for each case, so the invalid mark can come only from the operation under test.
    TMatrixFSym x = Sym2(1, 2, 3);
    c.op(x, other);
    EXPECT_FALSE(x.IsValid()) << c.expected;
    EXPECT_EQ(c.expected, rec.Last());
    EXPECT_EQ((std::vector<float>{1, 2, 2, 3}), Elements(x));
  }
}

TEST(TMatrixFSymTest, LogicalAndComparisonOperators) {
  ErrorState state;
  RecordingHandler rec;
  // Truth is stored as 1 and falsehood as 0; only (1, 1) is non-zero in both operands.
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), Elements(Sym2(0, 1, 1) && Sym2(1, 0, 1)));
  EXPECT_EQ(std::vector<float>(4, 1.0f), Elements(Sym2(1, 0, 1) || Sym2(0, 1, 0)));
  const TMatrixFSym a = Sym2(1, 2, 3), b = Sym2(2, 2, 1);
  // a and b agree at 2 off the diagonal, so those two elements separate > and < from >= and <=.
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), Elements(a > b));
  EXPECT_EQ((std::vector<float>{0, 1, 1, 1}), Elements(a >= b));
  EXPECT_EQ((std::vector<float>{1, 1, 1, 0}), Elements(a <= b));
  EXPECT_EQ((std::vector<float>{1, 0, 0, 0}), Elements(a < b));
  // A NaN is non-zero and fails every comparison.
  const TMatrixFSym n = Sym2(NAN, 0, 1);
  EXPECT_EQ(1.0f, (n && a)(0, 0));
  EXPECT_EQ(0.0f, (n >= a)(0, 0));
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixFSym shifted(a);
  // The same order and elements, but bounds 1..2 against 0..1 are enough to make the operands
  // incompatible. The result then has no elements.
  shifted.Shift(1, 1);
  const TMatrixFSym r = a > shifted;
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ(0, r.GetNoElements());
  EXPECT_EQ("2000|0|operator>(const TMatrixFSym&,const TMatrixFSym&)|matrices not compatible", rec.Last());
  const TMatrixFSym s = a || shifted;
  EXPECT_EQ("2000|0|operator||(const TMatrixFSym&,const TMatrixFSym&)|matrices not compatible", rec.Last());
}

} // namespace
