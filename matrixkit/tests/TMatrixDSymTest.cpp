/*
 * Covers the life of a TMatrixDSym: construction, storage, borrowed arrays, resizing, sub-windows,
 * assignment and element access. Elements are stored as a full square and symmetry is not enforced
 * on every write, so several tests look at both triangles. Misuse is expected to leave a message
 * and, in many cases, an invalid object, which is why failing calls use fresh matrices or come
 * last for the one they spoil.
 */
#include "matrixkit/TMatrixDSym.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SymTestSupport.h"
#include "TestSupport.h"

namespace {

using mktest::Elements;
using mktest::ErrorState;
using mktest::RecordingHandler;
using mktest::Sym2;

TEST(TMatrixDSymTest, ConstructionAndTolerance) {
  TMatrixDSym m(3);
  EXPECT_TRUE(m.IsValid());
  EXPECT_EQ(3, m.GetNrows());
  EXPECT_EQ(0, m.GetRowLwb());
  // 2^-52 is the gap between 1.0 and the next double.
  EXPECT_EQ(std::pow(2.0, -52), m.GetTol());
  EXPECT_EQ(0.0, m.Sum());

  TMatrixDSym b(-1, 1);
  EXPECT_EQ(3, b.GetNcols());
  EXPECT_EQ(-1, b.GetColLwb());

  // The array is stored as given, without a symmetry test.
  const double v[] = {1, 2, 3, 4};
  TMatrixDSym asym(2, v, "");
  EXPECT_TRUE(asym.IsValid());
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), Elements(asym));

  // The copy takes the default tolerance; assignment never copies it.
  asym.SetTol(1e-3);
  TMatrixDSym copy(asym);
  EXPECT_EQ(std::pow(2.0, -52), copy.GetTol());
  TMatrixDSym target(2);
  target = asym;
  EXPECT_EQ(std::pow(2.0, -52), target.GetTol());
  EXPECT_EQ(Elements(asym), Elements(target));
}

TEST(TMatrixDSymTest, InObjectAndHeapStorage) {
  TMatrixDSym small(5), large(6);
  const char *const smallBegin = reinterpret_cast<const char *>(&small);
  const char *const p = reinterpret_cast<const char *>(small.GetMatrixArray());
  // Address comparison shows where the elements live: 25 of them for order 5 lie inside the object
  // itself, while the 36 of order 6 lie outside it.
  EXPECT_TRUE(p >= smallBegin && p < smallBegin + sizeof(small));
  const char *const largeBegin = reinterpret_cast<const char *>(&large);
  const char *const q = reinterpret_cast<const char *>(large.GetMatrixArray());
  EXPECT_FALSE(q >= largeBegin && q < largeBegin + sizeof(large));
}

TEST(TMatrixDSymTest, Creators) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym a = Sym2(1, 2, 3);
  EXPECT_EQ(0.0, TMatrixDSym(TMatrixDBase::kZero, a).Sum());
  EXPECT_TRUE(TMatrixDSym(TMatrixDBase::kUnit, a).IsUnitMatrix());
  EXPECT_EQ(Elements(a), Elements(TMatrixDSym(TMatrixDBase::kTransposed, a)));
  // A * A for the symmetric operand.
  EXPECT_EQ((std::vector<double>{5, 8, 8, 13}), Elements(TMatrixDSym(TMatrixDBase::kAtA, a)));
  TMatrixDSym inv(TMatrixDBase::kInverted, a);
  // The determinant is 1*3 - 2*2 = -1, so the inverse is [[3, -2], [-2, 1]] / -1.
  EXPECT_NEAR(-3.0, inv(0, 0), 1e-14);
  EXPECT_NEAR(2.0, inv(0, 1), 1e-14);
  EXPECT_NEAR(-1.0, inv(1, 1), 1e-14);
  EXPECT_EQ(std::pow(2.0, -52), inv.GetTol());

  // A^T A of a general 3x2 matrix.
  const double g[] = {1, 2, 3, 4, 5, 6};
  TMatrixDSym ata(TMatrixDBase::kAtA, TMatrixD(3, 2, g));
  // Column products: 1 + 9 + 25 = 35, 2 + 12 + 30 = 44 and 4 + 16 + 36 = 56.
  EXPECT_EQ((std::vector<double>{35, 44, 44, 56}), Elements(ata));
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixDSym bad(static_cast<TMatrixDBase::EMatrixCreatorsOp1>(7), a);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(
      "2000|0|TLAObject::TMatrixDSym(EMatrixCreatorOp1,const TMatrixDSym)|operation 7 not yet implemented",
      rec.Last());
  // A general source is refused for kUnit, although the same creator works with a symmetric source
  // above.
  TMatrixDSym badG(TMatrixDBase::kUnit, TMatrixD(3, 2, g));
  EXPECT_FALSE(badG.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TMatrixDSym(EMatrixCreatorOp1,const TMatrixD)|operation 1 not yet implemented",
            rec.Last());

  TMatrixDSym x(1, 3), y(1, 3);
  mktest::FillIndexed(x);
  y = 1.0;
  TMatrixDSym sum(x, TMatrixDBase::kPlus, y);
  EXPECT_EQ(1, sum.GetRowLwb());
  EXPECT_EQ(x(2, 3) + 1, sum(2, 3));
  TMatrixDSym diff(x, TMatrixDBase::kMinus, y);
  // This reads the stored lower element, 31 - 1 = 30; taking the mirror of (1, 3) would give 12.
  EXPECT_EQ(x(3, 1) - 1, diff(3, 1));
  TMatrixDSym op2(x, TMatrixDBase::kInvMult, y);
  EXPECT_FALSE(op2.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TMatrixDSym(EMatrixCreatorOp2)|operation 2 not yet implemented", rec.Last());
}

TEST(TMatrixDSymTest, UseSharesStorage) {
  ErrorState state;
  RecordingHandler rec;
  double data[4] = {1, 2, 2, 5};
  TMatrixDSym m;
  // The matrix works directly on the caller's array, which must therefore outlive it. With indices
  // 1..2, element (2, 2) is data[3].
  m.Use(1, 2, data);
  EXPECT_FALSE(m.IsOwner());
  EXPECT_EQ(5.0, m(2, 2));
  TMatrixDSym other;
  other.Use(m);
  // Both matrices refer to the same array, so the write shows up in data[0].
  other(1, 1) = 7;
  EXPECT_EQ(7.0, data[0]);
  // A borrowed array can't be reallocated, so resizing is refused and the matrix becomes invalid.
  m.ResizeTo(3, 3);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_FALSE(m.IsValid());
  TMatrixDSym bad;
  // Order 0 turns into an upper index of -1, below the lower index 0.
  bad.Use(0, data);
  EXPECT_EQ("2000|0|TLAObject::Use|row_upb=-1 < row_lwb=0", rec.Last());
}

TEST(TMatrixDSymTest, Resize) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym m = Sym2(1, 2, 4);
  m.ResizeTo(3, 3);
  // Old elements keep their row and column and the new places are zero; copying the array linearly
  // would scatter them.
  EXPECT_EQ((std::vector<double>{1, 2, 0, 2, 4, 0, 0, 0, 0}), Elements(m));
  // Growing past the in-object store and back.
  m.ResizeTo(7, 7);
  EXPECT_EQ(4.0, m(1, 1));
  EXPECT_EQ(0.0, m(6, 6));
  m.ResizeTo(2, 2);
  EXPECT_EQ((std::vector<double>{1, 2, 2, 4}), Elements(m));

  m.ResizeTo(2, 3);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int)|nrows != ncols", rec.Last());
  TMatrixDSym n(3);
  n.ResizeTo(0, 2, 1, 2);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int,int,int)|row_lwb != col_lwb", rec.Last());

  // By index: the overlap keeps its indices.
  TMatrixDSym k(3);
  mktest::FillIndexed(k);
  // Indices 0..2 become 1..3. Only rows and columns 1 and 2 exist in both ranges, so 11 stays at
  // (1, 1) and everything with index 3 is zero.
  k.ResizeTo(1, 3, 1, 3);
  EXPECT_EQ(1, k.GetRowLwb());
  EXPECT_EQ(11.0, k(1, 1));
  EXPECT_EQ(22.0, k(2, 2));
  EXPECT_EQ(21.0, k(2, 1));
  EXPECT_EQ(0.0, k(3, 3));
  EXPECT_EQ(0.0, k(1, 3));
  EXPECT_EQ(std::pow(2.0, -52), k.GetTol());

  TMatrixDSym s(2);
  s.Shift(1, 2);
  EXPECT_EQ("2000|0|TLAObject::Shift|row_shift != col_shift", rec.Last());
  TMatrixDSym t(2);
  // Equal shifts are accepted, because the row and column lower bounds stay the same.
  t.Shift(3, 3);
  EXPECT_EQ(3, t.GetColLwb());
}

TEST(TMatrixDSymTest, Windows) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym m(3);
  mktest::FillIndexed(m);
  TMatrixDSym target;
  // With "S" the window is renumbered from 0; the second call shows that it otherwise keeps the
  // source index 1.
  m.GetSub(1, 2, target, "S");
  EXPECT_EQ(0, target.GetRowLwb());
  EXPECT_EQ((std::vector<double>{11, 12, 21, 22}), Elements(target));
  TMatrixDSym kept;
  m.GetSub(1, 2, kept, "");
  EXPECT_EQ(1, kept.GetRowLwb());
  m.GetSub(2, 1, kept, "");
  EXPECT_EQ("2000|0|TLAObject::GetSub|row_upb < row_lwb", rec.Last());
  // The failed extraction invalidates the target, never the source.
  EXPECT_FALSE(kept.IsValid());
  EXPECT_TRUE(m.IsValid());

  TMatrixD general;
  // Rows 0..1 and columns 1..2 hold 01, 02, 11 and 12.
  m.GetSub(0, 1, 1, 2, general, "");
  EXPECT_EQ((std::vector<double>{1, 2, 11, 12}), Elements(general));
  EXPECT_EQ(1, general.GetColLwb());
  m.GetSub(0, 3, 0, 1, general, "");
  EXPECT_EQ("2000|0|TLAObject::GetSub|row_upb out of bounds", rec.Last());

  rec.Clear();
  // A symmetric result needs equal row and column bounds, so this off-diagonal window yields an
  // invalid matrix without elements. The overload with a general target above accepts such
  // windows.
  TMatrixDSym window = m.GetSub(0, 1, 1, 2, "");
  EXPECT_FALSE(window.IsValid());
  EXPECT_EQ(0, window.GetNoElements());
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(int,int,int,int)|row_lwb != col_lwb", rec.Last());

  TMatrixDSym z(3);
  const double row[] = {5, 6};
  // The row covers (0, 1) and (0, 2), both above the diagonal, and nothing is stored.
  z.SetSub(0, 1, TMatrixD(1, 2, row));
  EXPECT_EQ(0.0, z.Sum());
  // Below the diagonal each value is written together with its mirror, so the sum is 2 * (5 + 6) =
  // 22.
  z.SetSub(2, 0, TMatrixD(1, 2, row));
  EXPECT_EQ(5.0, z(2, 0));
  EXPECT_EQ(5.0, z(0, 2));
  EXPECT_EQ(6.0, z(2, 1));
  EXPECT_EQ(6.0, z(1, 2));
  EXPECT_EQ(22.0, z.Sum());

  TMatrixDSym d(3);
  // The source's corner goes to (1, 1), which puts its 2 at (1, 2) and its 3 at (2, 2).
  d.SetSub(1, Sym2(1, 2, 3));
  EXPECT_EQ(2.0, d(1, 2));
  EXPECT_EQ(3.0, d(2, 2));
  const double asym[] = {1, 2, 3, 4};
  d.SetSub(0, TMatrixD(2, 2, asym));
  EXPECT_EQ("2000|0|TLAObject::SetSub|source matrix is not symmetric", rec.Last());
  EXPECT_FALSE(d.IsValid());
  TMatrixDSym e(3);
  // Order 2 placed at index 2 would need index 3, one past the end.
  e.SetSub(2, Sym2(1, 2, 3));
  EXPECT_EQ("2000|0|TLAObject::SetSub|source matrix too large", rec.Last());
}

TEST(TMatrixDSymTest, AssignmentAndAccess) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym a(2), b(3);
  a = b;
  EXPECT_EQ("2000|0|TLAObject::operator=|matrices not compatible", rec.Last());
  EXPECT_FALSE(a.IsValid());

  TMatrixDSym m(1, 2);
  m = 4.0;
  EXPECT_EQ(16.0, m.Sum());
  m[1][2] = 3.0;
  EXPECT_EQ(3.0, m(1, 2));
  EXPECT_EQ(4.0, m(2, 1)); // a single element, not mirrored
  const TMatrixDSym &cm = m;
  EXPECT_EQ(3.0, cm[1][2]);

  rec.Clear();
  // Row 3 lies outside 1..2. The returned element is ignored; only the message counts.
  m(3, 1);
  ASSERT_FALSE(rec.Messages().empty());
  EXPECT_EQ(0u, rec.Last().find("5000|1|"));

  rec.Clear();
  m.SetRowIndexArray(nullptr);
  EXPECT_EQ("1000|0|TLAObject::SetRowIndexArray(int *)|may not use this method", rec.Last());
}

} // namespace
