/*
 * Checks the LU decomposition in three ways: against small matrices worked by hand, element by
 * element against a plainly written Crout routine, and against stored hashes of whole outputs. A
 * solve, determinant or inverse triggers the factorisation when it hasn't run yet, and failures
 * are read back from the recorded messages. MakeMatrix and RightHandSide seed their numbers from
 * the size, and the former from the kind too, so DecompositionHash gets the same input for each
 * kernel form. The Givens and Householder helpers are covered as well.
 */
#include "matrixkit/TDecompLU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"

namespace {

using mktest::ErrorState;
using mktest::Numbers;
const auto Hex = velm_test::OutputHash::HexOf;
using mktest::RecordingHandler;

// Elements are given by rows: [a b; c d].
TMatrixD Make2(double a, double b, double c, double d) {
  const double v[] = {a, b, c, d};
  return TMatrixD(2, 2, v);
}

// Crout's method written plainly, each sum in the library's eight interleaved
// partial sums: the decomposition must give exactly these numbers, however
// its sums are grouped and vectorised.
double EightSums(const double *a, const double *b, int n) {
  // Floating-point addition isn't associative, so the grouping is part of the result. With n = 10,
  // products 0 to 7 go to s[0] to s[7], and the left-over products 8 and 9 both go to s[0].
  double s[8] = {};
  int k = 0;
  for (; k + 8 <= n; k += 8)
    for (int l = 0; l < 8; ++l)
      s[l] += a[k + l] * b[k + l];
  for (; k < n; ++k)
    s[0] += a[k] * b[k];
  // The pairwise order of this last sum matters to the bits as well.
  return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Factors a, stored by rows, in place: U on and above the diagonal, L below it with its unit
// diagonal left out. index[j] receives the row exchanged with row j.
void PlainCrout(std::vector<double> &a, int n, std::vector<int> &index) {
  std::vector<double> scale(n), col(n);
  for (int i = 0; i < n; ++i) {
    double largest = 0;
    for (int j = 0; j < n; ++j)
      largest = std::max(largest, std::fabs(a[i * n + j]));
    // Pivots are compared relative to the largest element of their row; a row of zeros gets scale
    // 0 instead of a division by zero.
    scale[i] = largest == 0 ? 0 : 1 / largest;
  }
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k)
      col[k] = a[k * n + j];
    // Rows must go upwards: the sum for row i uses the elements of col above it, which must
    // already be those of U.
    for (int i = 0; i < j; ++i)
      col[i] -= EightSums(&a[i * n], col.data(), i);
    double largest = 0;
    int imax = 0;
    for (int i = j; i < n; ++i) {
      col[i] -= EightSums(&a[i * n], col.data(), j);
      // With >= the last of several equal candidates wins. The tie test below depends on this rule
      // in the library.
      if (scale[i] * std::fabs(col[i]) >= largest) {
        largest = scale[i] * std::fabs(col[i]);
        imax = i;
      }
    }
    // The column goes back before the exchange, so that its elements move along with their rows.
    for (int k = 0; k < n; ++k)
      a[k * n + j] = col[k];
    if (imax != j) {
      for (int k = 0; k < n; ++k)
        std::swap(a[imax * n + k], a[j * n + k]);
      // One direction is enough: row j is finished and its scale is not read again.
      scale[imax] = scale[j];
    }
    index[j] = imax;
    // Multiplying by the reciprocal can round differently from dividing by the pivot, so the form
    // has to match the library's.
    const double tmp = 1.0 / a[j * n + j];
    for (int i = j + 1; i < n; ++i)
      a[i * n + j] *= tmp;
  }
}

TEST(TDecompLUTest, CroutSumsKeepTheMethodsOrder) {
  // For 5 and 8 the sums have at most 7 terms and stay in s[0]; 37 reaches 36 terms, four full
  // blocks and a remainder of 4.
  for (int n : {5, 8, 37}) {
    TMatrixD m(n, n);
    double seed = 11 + n;
    m.Randomize(-1, 1, seed);
    std::vector<double> plain(m.GetMatrixArray(), m.GetMatrixArray() + n * n);
    std::vector<int> plainIndex(n), index(n);
    PlainCrout(plain, n, plainIndex);
    double sign = 0;
    int nrZeros = 0;
    // The tiny tolerance keeps pivot rejection out of a test that is about rounding.
    ASSERT_TRUE(TDecompLU::DecomposeLUCrout(m, index.data(), sign, 1e-300, nrZeros));
    EXPECT_EQ(plainIndex, index);
    for (int k = 0; k < n * n; ++k)
      ASSERT_EQ(plain[k], m.GetMatrixArray()[k]) << "n=" << n << " k=" << k;
  }
}

TEST(TDecompLUTest, BothVariantsOnATie) {
  TMatrixD m = Make2(1, 1, 1, -1);
  // The last argument picks the variant: 1 is Crout with scaled pivots, 0 is Gauss. Both
  // candidates in column 0 are equal; Crout takes row 1 and flips the sign, Gauss stays with row
  // 0. The determinant is -0.125 * 2^4 = -2 either way.
  TDecompLU crout(m, 0.0, 1), gauss(m, 0.0, 0);
  double d1, d2;
  crout.Det(d1, d2);
  EXPECT_EQ(-0.125, d1);
  EXPECT_EQ(4.0, d2);
  EXPECT_EQ(1, crout.GetIndex()[0]);
  EXPECT_EQ(1, crout.GetIndex()[1]);
  EXPECT_EQ(-1.0, crout.GetSign());
  gauss.Det(d1, d2);
  EXPECT_EQ(-0.125, d1);
  EXPECT_EQ(4.0, d2);
  EXPECT_EQ(0, gauss.GetIndex()[0]);
  EXPECT_EQ(1, gauss.GetIndex()[1]);
  EXPECT_EQ(1.0, gauss.GetSign());
  // Rebuilding also undoes the row exchange, so -1 is back in the second row.
  TMatrixD back = crout.GetMatrix();
  EXPECT_EQ(-1.0, back(1, 1));
  EXPECT_EQ(1.0, back(1, 0));
}

TEST(TDecompLUTest, SingularMatrix) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD m = Make2(1, 2, 2, 4);
  // Row 1 is twice row 0. The factorisation reports first, then the inversion adds its own
  // message; its count is 0 because no diagonal element was tested against the tolerance.
  m.Invert();
  auto msgs = rec.Messages();
  ASSERT_EQ(2u, msgs.size());
  EXPECT_EQ("2000|0|TDecompLU::DecomposeLUCrout|matrix is singular", msgs[0]);
  EXPECT_EQ("2000|0|TDecompLU::InvertLU|matrix is singular, 0 diag elements < tolerance of 2.2204e-16",
            msgs[1]);
  EXPECT_FALSE(m.IsValid());

  rec.Clear();
  // The Gauss variant gets through the factorisation with a zero pivot, which is then reported by
  // Solve's tolerance check. The Crout variant below already fails while factoring, and Solve adds
  // no message.
  TDecompLU gauss(Make2(1, 2, 2, 4), 0.0, 0);
  double d1, d2;
  gauss.Det(d1, d2);
  EXPECT_EQ(0.0, d1);
  EXPECT_EQ(0.0, d2);
  TVectorD b(2);
  b(0) = 1;
  EXPECT_FALSE(gauss.Solve(b));
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &b)|LU[1,1]=0.0000e+00 < 2.2204e-16", rec.Last());
  EXPECT_FALSE(b.IsValid());

  TDecompLU crout(Make2(1, 2, 2, 4), 0.0, 1);
  TVectorD c(2);
  EXPECT_FALSE(crout.Solve(c));
  EXPECT_FALSE(c.IsValid());
  EXPECT_EQ("2000|0|TDecompLU::DecomposeLUCrout|matrix is singular", rec.Last());

  // A singular decomposition hands back an empty invalid matrix, no abort.
  TDecompLU singular(Make2(1, 2, 2, 4), 0.0, 1);
  TMatrixD rebuilt = singular.GetMatrix();
  EXPECT_FALSE(rebuilt.IsValid());
  EXPECT_EQ(0, rebuilt.GetNrows());
}

TEST(TDecompLUTest, SolveAndTransSolve) {
  ErrorState state;
  RecordingHandler rec;
  const double v[] = {2, 1, 1, 1, 3, 2, 1, 0, 0};
  TMatrixD a(3, 3, v);
  TDecompLU lu(a);
  TVectorD x(0, 2);
  x(0) = 4, x(1) = 5, x(2) = 6;
  TVectorD b(0, 2);
  for (int i = 0; i < 3; ++i)
    b(i) = a(i, 0) * 4 + a(i, 1) * 5 + a(i, 2) * 6;
  bool ok = false;
  // This overload returns the solution and leaves b intact; b is used again for the column solve.
  TVectorD sol = lu.Solve(b, ok);
  EXPECT_TRUE(ok);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(x(i), sol(i), 1e-13);
  // Formed with the rows and columns of a swapped, so TransSolve must return the same x.
  TVectorD bt(0, 2);
  for (int i = 0; i < 3; ++i)
    bt(i) = a(0, i) * 4 + a(1, i) * 5 + a(2, i) * 6;
  EXPECT_TRUE(lu.TransSolve(bt));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(x(i), bt(i), 1e-13);

  TMatrixD cols(3, 2);
  for (int i = 0; i < 3; ++i)
    cols(i, 1) = b(i);
  TMatrixDColumn col(cols, 1);
  // The view writes through: the solution lands in column 1 of cols.
  EXPECT_TRUE(lu.Solve(col));
  EXPECT_NEAR(5.0, cols(1, 1), 1e-13);

  TVectorD shifted(1, 3);
  // The length fits, but the bounds 1..3 differ from the matrix's 0..2.
  EXPECT_FALSE(lu.Solve(shifted));
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  EXPECT_FALSE(shifted.IsValid());

  TMatrixD inv = lu.Invert();
  TMatrixD prod(inv, TMatrixDBase::kMult, a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(i == j ? 1.0 : 0.0, prod(i, j), 1e-14);
  TMatrixD wrong(2, 2);
  lu.Invert(wrong);
  EXPECT_EQ("2000|0|TLAObject::Invert(TMatrixD &|Input matrix has wrong shape", rec.Last());
  EXPECT_GT(lu.Condition(), 1.0);
}

TEST(TDecompLUTest, ConstructionChecks) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixD rect(2, 3);
  TDecompLU lu(rect);
  EXPECT_EQ("2000|0|TLAObject::TDecompLU(const TMatrixD &|matrix should be square", rec.Last());
  EXPECT_FALSE(lu.Decompose());
  TMatrixD own = Make2(2, 0, 0, 4);
  own.SetTol(1e-3);
  // A negative tolerance means that the matrix's own is taken.
  TDecompLU tolFromMatrix(own, -1.0);
  EXPECT_EQ(1e-3, tolFromMatrix.GetTol());
  TMatrixD empty(0, 0);
  double det = 0;
  // Inverting a matrix without elements succeeds, and its determinant is the empty product 1.
  EXPECT_TRUE(TDecompLU::InvertLU(empty, 1e-16, &det));
  EXPECT_EQ(1.0, det);
  TMatrixD small = Make2(1e-20, 0, 0, 1);
  // Here the factorisation succeeds and one diagonal element, 1e-20, lies below the tolerance,
  // hence the count of 1. The determinant pointer may be null.
  EXPECT_FALSE(TDecompLU::InvertLU(small, 1e-16, nullptr));
  EXPECT_EQ("2000|0|TDecompLU::InvertLU|matrix is singular, 1 diag elements < tolerance of 1.0000e-16",
            rec.Last());
  TMatrixD rect2(2, 3);
  EXPECT_FALSE(TDecompLU::InvertLU(rect2, 1e-16, nullptr));
  EXPECT_EQ("2000|0|TDecompLU::InvertLU|matrix should be square", rec.Last());
}

TEST(TDecompLUTest, ReflectionsAndRotations) {
  double c, s;
  // The rotation turns (3, 4) onto the first axis: c = 0.6, s = 0.8 give 5 and 0.
  DefGivens(3, 4, c, s);
  EXPECT_NEAR(5.0, c * 3 + s * 4, 1e-15);
  EXPECT_NEAR(0.0, c * 4 - s * 3, 1e-15);
  double a = -3, b = 4;
  DefAplGivens(a, b, c, s);
  EXPECT_NEAR(5.0, a, 1e-15);
  // The second component is set to exactly 0, not merely rounded to it.
  EXPECT_EQ(0.0, b);
  double z1 = 1, z2 = 2;
  // With c = 0 and s = 1 the new pair is (z2, -z1).
  ApplyGivens(z1, z2, 0, 1);
  EXPECT_EQ(2.0, z1);
  EXPECT_EQ(-1.0, z2);

  TVectorD vc(3);
  vc(0) = 3, vc(1) = 4, vc(2) = 0;
  double up, beta;
  ASSERT_TRUE(DefHouseHolder(vc, 0, 1, up, beta));
  TVectorD t(vc);
  // The vector (3, 4, 0) has length 5; the reflection gives its first component the sign opposite
  // to the old one, hence -5. t is a separate copy because vc supplies the reflection itself.
  ApplyHouseHolder(vc, up, beta, 0, 1, t);
  EXPECT_NEAR(-5.0, t(0), 1e-14);
  EXPECT_NEAR(0.0, t(1), 1e-14);
  TVectorD zero(2);
  // A zero vector defines no reflection.
  EXPECT_FALSE(DefHouseHolder(zero, 0, 1, up, beta));
  ErrorState state;
  RecordingHandler rec;
  TVectorD shortv(2);
  ApplyHouseHolder(vc, up, beta, 0, 1, shortv);
  EXPECT_EQ("2000|0|ApplyHouseHolder(const TVectorD &,..,TVectorD &)|vector too short", rec.Last());
}

} // namespace

namespace {

TEST(TDecompLUTest, ConditionDeterminantCacheAndPrint) {
  TMatrixD d(2, 2);
  d(0, 0) = 1;
  d(1, 1) = 4;
  TDecompLU lu(d);
  EXPECT_DOUBLE_EQ(4.0, lu.Condition()); // |A|_1 = 4, |A^-1|_1 = 1
  EXPECT_TRUE(lu.TestBit(TDecompBase::kDecompCondKnown));
  double d1, d2;
  // The determinant 4 is kept as 0.25 * 2^4.
  lu.Det(d1, d2);
  EXPECT_EQ(0.25, d1);
  EXPECT_EQ(4.0, d2);
  EXPECT_TRUE(lu.TestBit(TDecompBase::kDecompDetKnown));
  lu.ResetStatus();
  // A false result for the combined mask means that both bits are clear.
  EXPECT_FALSE(lu.TestBit(TDecompBase::kDecompHasMatrix | TDecompBase::kDecompDone));
  EXPECT_FALSE(lu.Decompose()); // no matrix set any more
  lu.SetMatrix(d);
  testing::internal::CaptureStdout();
  lu.Print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, out.find("fTol       = 2.2204e-16\nfDet1      = 2.5000e-01\nfDet2      = 4.0000e+00\n"
                         "fCondition = 4.0000e+00\nfRowLwb    = 0\nfColLwb    = 0\nfImplicitPivot = 1\n"
                         "fSign          = 1.000000\nfIndex:\n[0] = 0\n[1] = 1\n"))
      << out;

  TMatrixD b(2, 2);
  b(0, 0) = 1;
  b(1, 0) = 8;
  TDecompLU copy(lu);
  // The right-hand side is solved in place: 1/1 = 1 and 8/4 = 2 in column 0.
  EXPECT_TRUE(copy.MultiSolve(b));
  EXPECT_EQ(1.0, b(0, 0));
  EXPECT_EQ(2.0, b(1, 0));
}

// ---- Outputs held to the bit

enum class Kind { kRandom, kDominant, kScaled, kSparseIntegers, kRankDeficient };

TMatrixD MakeMatrix(Kind kind, int n) {
  TMatrixD m(n, n);
  Numbers r(1000 * static_cast<int>(kind) + n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // One number is drawn per element whatever the kind, which keeps the sequence in step with
      // the elements.
      double v = r.Next();
      switch (kind) {
      case Kind::kRandom:
        break;
      case Kind::kDominant:
        v += i == j ? n : 0;
        break;
      case Kind::kScaled: // rows and columns over many decades
        // The power of two runs from -33 to 53 and changes the exponent alone, barring overflow or
        // underflow. For i = j = 1 it is 21 - 33 + 10 = -2, so v is divided by 4.
        v = std::ldexp(v, 3 * ((i * 7) % 23) - 33 + 2 * ((j * 5) % 11));
        break;
      case Kind::kSparseIntegers: // ties and exact zeros
        // For example 0.5 becomes 0 and 0.7 becomes round(2.8) = 3, which makes equal pivot
        // candidates likely.
        v = std::fabs(v) < 0.6 ? 0.0 : std::round(4 * v);
        if (i == j)
          v += 1;
        break;
      case Kind::kRankDeficient:
        break;
      }
      m(i, j) = v;
    }
  // Below three rows the last one would coincide with row 0 or 1, which it is summed from.
  if (kind == Kind::kRankDeficient && n >= 3)
    for (int j = 0; j < n; ++j)
      m(n - 1, j) = m(0, j) + m(1, j); // exact in binary only by chance: near-singular
  return m;
}

TVectorD RightHandSide(int n) {
  TVectorD b(n);
  Numbers r(77 + n);
  for (int i = 0; i < n; ++i)
    b(i) = r.Next();
  return b;
}

// Factors, pivots, sign, solutions and determinant of both variants, and
// the in-place inverse, over sizes on both sides of the sums' blocks.
uint64_t DecompositionHash(Kind kind, bool inverse) {
  velm_test::OutputHash h;
  for (int n : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 33, 64, 100, 127, 300}) {
    const TMatrixD a = MakeMatrix(kind, n);
    if (inverse) {
      TMatrixD inv = a;
      double det = 0;
      TDecompLU::InvertLU(inv, 1e-300, &det);
      // Validity and determinant enter the hash even after a failed inversion; the elements only
      // if there is an inverse.
      h.Value(inv.IsValid()).Value(det);
      if (inv.IsValid())
        h.Array(inv.GetMatrixArray(), static_cast<size_t>(n) * n);
      continue;
    }
    for (int implicit : {1, 0}) {
      TDecompLU lu(a, 1e-300, implicit);
      const bool ok = lu.Decompose();
      // A failed factorisation still contributes its sign, pivots and partial factors, so these
      // are held fixed too.
      h.Value(ok).Value(lu.GetSign()).Array(lu.GetIndex(), n);
      h.Array(lu.GetLU().GetMatrixArray(), static_cast<size_t>(n) * n);
      if (!ok)
        continue;
      // Two equal vectors, since each solve overwrites its argument.
      TVectorD x = RightHandSide(n), y = RightHandSide(n);
      h.Value(lu.Solve(x)).Array(x.GetMatrixArray(), n);
      h.Value(lu.TransSolve(y)).Array(y.GetMatrixArray(), n);
      double d1, d2;
      lu.Det(d1, d2);
      h.Value(d1).Value(d2);
    }
  }
  return h.Get();
}

TEST(TDecompLUTest, OutputsKeepTheirBits) {
  ErrorState state;
  RecordingHandler quiet;
  const struct {
    Kind kind;
    uint64_t factors, inverse;
  } cases[] = {
      {Kind::kRandom, 0x2ffdc4fd30f1275full, 0x28fa04c963c2e3f2ull},
      {Kind::kDominant, 0xa5f227c2bbd0fa37ull, 0xdb9f38c559311aaaull},
      {Kind::kScaled, 0x6eac28f563569b0bull, 0x65b599c553abb526ull},
      {Kind::kSparseIntegers, 0xbf49eab3663ac949ull, 0xdc4189306b78bab8ull},
      {Kind::kRankDeficient, 0x97a0f8478ece5ad5ull, 0x4825e3293e455312ull},
  };
  // The expected values are the same for each kernel form, so the forms must agree with one
  // another to the last bit.
  velm_test::ForEachKernelForm([&] {
    for (const auto &c : cases) {
      EXPECT_EQ(Hex(DecompositionHash(c.kind, false)), Hex(c.factors)) << "kind " << static_cast<int>(c.kind);
      EXPECT_EQ(Hex(DecompositionHash(c.kind, true)), Hex(c.inverse)) << "kind " << static_cast<int>(c.kind);
    }
  });
}

} // namespace
