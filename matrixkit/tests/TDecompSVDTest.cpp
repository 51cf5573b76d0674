/*
 * Checks a singular value decomposition in three ways: by rebuilding the input from the factors,
 * against values worked out by hand, and against stored bit patterns. ExpectSound is the shared
 * judge. It asks the object for its singular values, which makes the object decompose on demand,
 * and then measures the rebuilt matrix and the orthogonality of both factors. Tests that expect
 * error messages put a recorder in place first, because constructors already report bad shapes.
 * The closing part feeds generated matrices through the decomposition and hashes the results in a
 * fixed order, so the stored constants depend on the generator, the seeds and the list of shapes
 * as well as on the arithmetic.
 */
#include "matrixkit/TDecompSVD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TestSupport.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"

namespace {

using mktest::ErrorState;
using mktest::Numbers;
const auto Hex = velm_test::OutputHash::HexOf;
using mktest::RecordingHandler;

// Walks the flat element array, so row and column lower bounds play no part. A matrix without
// elements gives 0.
double MaxAbs(const TMatrixD &m) {
  double r = 0;
  for (int k = 0; k < m.GetNoElements(); ++k)
    r = std::max(r, std::fabs(m.GetMatrixArray()[k]));
  return r;
}

// Shape and index bounds are compared with non-fatal checks, so a mismatch is reported and the
// element comparison still runs. The loop stops at the smaller element count and therefore stays
// inside both arrays.
double MaxAbsDiff(const TMatrixD &a, const TMatrixD &b) {
  EXPECT_EQ(a.GetNrows(), b.GetNrows());
  EXPECT_EQ(a.GetNcols(), b.GetNcols());
  EXPECT_EQ(a.GetRowLwb(), b.GetRowLwb());
  EXPECT_EQ(a.GetColLwb(), b.GetColLwb());
  double r = 0;
  for (int k = 0; k < a.GetNoElements() && k < b.GetNoElements(); ++k)
    r = std::max(r, std::fabs(a.GetMatrixArray()[k] - b.GetMatrixArray()[k]));
  return r;
}

// Q^T Q = I for a matrix with orthonormal columns.
double OrthogonalityError(const TMatrixD &q) {
  // The product is square, of the order of q's column count. Copying it before UnitMatrix gives
  // the identity the same shape and lower bounds, which MaxAbsDiff insists on.
  const TMatrixD qtq(q, TMatrixDBase::kTransposeMult, q);
  TMatrixD unit(qtq);
  unit.UnitMatrix();
  return MaxAbsDiff(qtq, unit);
}

// Rebuilt matrix, orthogonal factors, and non-negative non-increasing
// singular values.
void ExpectSound(TDecompSVD &svd, const TMatrixD &a, double rel) {
  // This call has to come before the kDecompDone check: it starts the decomposition if none has
  // been done, and callers rely on that by passing freshly built objects.
  const TVectorD &sig = svd.GetSig();
  // A failure here leaves this helper at once, but the calling test goes on.
  ASSERT_TRUE(svd.TestBit(TDecompBase::kDecompDone));
  for (int i = sig.GetLwb(); i <= sig.GetUpb(); ++i) {
    EXPECT_GE(sig(i), 0.0);
    // The first value has no predecessor, so the order check starts one place after the lower
    // bound.
    if (i > sig.GetLwb()) {
      EXPECT_LE(sig(i), sig(i - 1));
    }
  }
  // GetMatrix multiplies the factors back together. The permitted error is relative to the largest
  // entry of a, so one value of rel suits tiny and huge matrices alike.
  const TMatrixD back = svd.GetMatrix();
  EXPECT_LE(MaxAbsDiff(a, back), rel * MaxAbs(a));
  // The factors have unit columns whatever the scale of a, hence a fixed limit here instead of a
  // relative one.
  EXPECT_LE(OrthogonalityError(svd.GetU()), 1e-13);
  EXPECT_LE(OrthogonalityError(svd.GetV()), 1e-13);
}

TEST(TDecompSVDTest, RandomMatricesAtExtremeScales) {
  double seed = 17;
  for (int trial = 0; trial < 5; ++trial) {
    TMatrixD a(20, 10);
    a.Randomize(-1, 1, seed);
    TDecompSVD ref(a);
    // Taken as a copy, the reference values for the unscaled matrix that the three scaled runs are
    // held against.
    const TVectorD sig = ref.GetSig();
    // Entries of a lie in [-1, 1], so the rebuild error that ExpectSound permits is at most about
    // 1e-12, 1e-32 and 1e8 for these three scales.
    for (double scale : {1.0, 1e-20, 1e20}) {
      SCOPED_TRACE(scale);
      TMatrixD s(a);
      s *= scale;
      TDecompSVD svd(s);
      ExpectSound(svd, s, 1e-12);
      // Scaling the matrix scales the singular values and nothing else.
      for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(sig(i), svd.GetSig()(i) / scale, 1e-12 * sig(0));
    }
  }
}

TEST(TDecompSVDTest, LowerBoundsOfTheFactors) {
  // Rows run from 1 to 5 and columns from 3 to 5, a 5 x 3 matrix. With different lower bounds for
  // rows and columns, a factor that takes the wrong one is noticed.
  TMatrixD a(1, 5, 3, 5);
  double seed = 3;
  a.Randomize(-2, 2, seed);
  TDecompSVD svd(a);
  ExpectSound(svd, a, 1e-13);
  // U takes its row bound from the rows of a. Its column bound, both bounds of V and the bound of
  // the singular values come from the columns.
  EXPECT_EQ(1, svd.GetU().GetRowLwb());
  EXPECT_EQ(3, svd.GetU().GetColLwb());
  EXPECT_EQ(3, svd.GetV().GetRowLwb());
  EXPECT_EQ(3, svd.GetV().GetColLwb());
  EXPECT_EQ(3, svd.GetSig().GetLwb());
  EXPECT_EQ(3, svd.GetV().GetNrows());
}

TEST(TDecompSVDTest, KnownSingularValues) {
  // One column: its Euclidean norm.
  const double col[] = {2, -3, 6};
  TDecompSVD one(TMatrixD(3, 1, col));
  // sqrt(4 + 9 + 36) = 7. V is 1 x 1 here, so its entry can be 1 or -1, and the zero tolerance in
  // the next check demands exactly that.
  EXPECT_NEAR(7.0, one.GetSig()(0), 1e-14);
  EXPECT_NEAR(1.0, std::fabs(one.GetV()(0, 0)), 0);

  // A diagonal matrix with negative entries: the magnitudes, sorted; V is a
  // signed permutation matching them.
  const double diag[] = {-1, 0, 0, 0, 3, 0, 0, 0, -2};
  const TMatrixD d(3, 3, diag);
  TDecompSVD dsvd(d);
  EXPECT_EQ(3.0, dsvd.GetSig()(0));
  EXPECT_EQ(2.0, dsvd.GetSig()(1));
  EXPECT_EQ(1.0, dsvd.GetSig()(2));
  // The value 3 comes from column 1 of d, 2 from column 2 and 1 from column 0, so the unit entries
  // of V sit at (1, 0), (2, 1) and (0, 2). Their signs are left open, hence the fabs.
  const TMatrixD &v = dsvd.GetV();
  EXPECT_EQ(1.0, std::fabs(v(1, 0)));
  EXPECT_EQ(1.0, std::fabs(v(2, 1)));
  EXPECT_EQ(1.0, std::fabs(v(0, 2)));
  ExpectSound(dsvd, d, 1e-15);

  // Zero columns give exact zeros on the bidiagonal; they must not stop the
  // iteration. [0 1; 0 1] has singular values sqrt(2) and 0.
  const double z2[] = {0, 1, 0, 1};
  TDecompSVD zs(TMatrixD(2, 2, z2));
  EXPECT_NEAR(std::sqrt(2.0), zs.GetSig()(0), 1e-15);
  EXPECT_NEAR(0.0, zs.GetSig()(1), 1e-15);
  ExpectSound(zs, TMatrixD(2, 2, z2), 1e-15);
  // [0 1 2; 0 3 4; 0 5 6; 0 7 8] and one with a zero middle column: singular
  // values from the non-zero columns, and one 0.
  const double z4[] = {0, 1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8};
  const double m4[] = {1, 0, 2, 3, 0, 4, 5, 0, 6, 7, 0, 8};
  // Both arrays hold the columns (1, 3, 5, 7) and (2, 4, 6, 8) and differ only in where the zero
  // column stands, so they share one set of singular values.
  for (const double *data : {z4, m4}) {
    const TMatrixD a(4, 3, data);
    TDecompSVD svd(a);
    ExpectSound(svd, a, 1e-14);
    // The singular values of [1 2; 3 4; 5 6; 7 8].
    EXPECT_NEAR(14.269095499261482, svd.GetSig()(0), 1e-13);
    // The squares of the two non-zero values add up to 204, the sum of the squared entries 1 + 4 +
    // 9 + 16 + 25 + 36 + 49 + 64.
    EXPECT_NEAR(0.6268282324175406, svd.GetSig()(1), 1e-13);
    EXPECT_NEAR(0.0, svd.GetSig()(2), 1e-14);
  }
}

TEST(TDecompSVDTest, ZeroMatrix) {
  TDecompSVD svd(TMatrixD(3, 2));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(0.0, svd.GetSig()(i));
  // With a zero smallest singular value there is no finite ratio, and -1 is returned while the
  // condition still counts as known. After a failed decomposition the same -1 comes with the flag
  // unset.
  EXPECT_EQ(-1.0, svd.Condition());
  EXPECT_TRUE(svd.TestBit(TDecompBase::kDecompCondKnown));
  TVectorD b(3);
  b = 5.0;
  // Every singular value is zero and gets cut off, so the solution elements become 0 instead of
  // being divided by zero, and the call succeeds.
  EXPECT_TRUE(svd.Solve(b));
  EXPECT_EQ(0.0, b(0));
  EXPECT_EQ(0.0, b(1));
  EXPECT_EQ(5.0, b(2)); // beyond the n solution elements
  // Starting from 1 shows that Det writes both numbers.
  double d1 = 1, d2 = 1;
  svd.Det(d1, d2);
  EXPECT_EQ(0.0, d1);
  EXPECT_EQ(0.0, d2);
}

TEST(TDecompSVDTest, SolvesAndCutOff) {
  // Least squares: the line fit through (1, 1), (2, 2), (3, 2).
  const double v[] = {1, 1, 1, 2, 1, 3};
  TMatrixD a(3, 2, v);
  // Rows now run from 2 to 4 and columns still from 0. The right-hand side below has to start at 2
  // to match.
  a.Shift(2, 0);
  TDecompSVD ls(a);
  TVectorD b(2, 4);
  b(2) = 1, b(3) = 2, b(4) = 2;
  bool ok = false;
  // This form leaves b alone and returns a shorter vector: two unknowns, numbered from b's lower
  // bound 2 and not from the column bound 0. The normal equations 3p + 6q = 5 and 6p + 14q = 11
  // give p = 2/3 and q = 1/2.
  const TVectorD x = ls.Solve(b, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(2, x.GetNrows());
  EXPECT_EQ(2, x.GetLwb());
  EXPECT_NEAR(2.0 / 3.0, x(2), 1e-14);
  EXPECT_NEAR(0.5, x(3), 1e-14);
  // The column form takes the first n elements, as the vector form does.
  TMatrixD cm(2, 4, 7, 8);
  cm(2, 8) = 1, cm(3, 8) = 2, cm(4, 8) = 2;
  // The view writes through to column 8 of cm, the second of its two columns, so its elements are
  // not adjacent in memory. The last row lies beyond the two unknowns and keeps its right-hand
  // side.
  TMatrixDColumn col(cm, 8);
  ASSERT_TRUE(ls.Solve(col));
  EXPECT_NEAR(2.0 / 3.0, cm(2, 8), 1e-14);
  EXPECT_NEAR(0.5, cm(3, 8), 1e-14);
  EXPECT_EQ(2.0, cm(4, 8));

  // Square: A x = b and A^T y = c.
  const double s[] = {4, 1, 2, -1, 3, 0, 2, 5, 7};
  const TMatrixD sq(3, 3, s);
  TDecompSVD svd(sq);
  TVectorD c(3);
  c(0) = 3, c(1) = 1, c(2) = -4;
  // Solve overwrites its argument, so c is kept for checking the product sq * y.
  TVectorD y(c);
  ASSERT_TRUE(svd.Solve(y));
  TVectorD back = sq * y;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(c(i), back(i), 1e-13);
  TVectorD z = svd.TransSolve(c, ok);
  ASSERT_TRUE(ok);
  back = TMatrixD(TMatrixD::kTransposed, sq) * z;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(c(i), back(i), 1e-13);
  TMatrixD tm(3, 1);
  for (int i = 0; i < 3; ++i)
    tm(i, 0) = c(i);
  TMatrixDColumn tcol(tm, 0);
  ASSERT_TRUE(svd.TransSolve(tcol));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(z(i), tm(i, 0), 1e-15);

  // A singular value equal to the largest times the tolerance is cut off.
  const double tol = std::ldexp(1.0, -20);
  const double dd[] = {1, 0, 0, tol};
  // The singular values are 1 and 2^-20. With t = 2^-20 the second one equals the limit and is
  // dropped, giving 0; with t = 2^-21 it is kept, giving 1 / 2^-20 = 1048576.
  for (double t : {tol, tol / 2}) {
    TDecompSVD cut(TMatrixD(2, 2, dd), t);
    TVectorD r(2);
    r(0) = 1, r(1) = 1;
    ASSERT_TRUE(cut.Solve(r));
    EXPECT_NEAR(1.0, std::fabs(r(0)), 1e-15);
    EXPECT_NEAR(t == tol ? 0.0 : 1.0 / tol, std::fabs(r(1)), 1e-9);
  }
}

TEST(TDecompSVDTest, ConditionDetAndInverse) {
  const double dg[] = {4, 0, 0, 0, -2, 0, 0, 0, 1};
  TDecompSVD d(TMatrixD(3, 3, dg));
  // Largest over smallest singular value: 4 / 1.
  EXPECT_EQ(4.0, d.Condition());
  double d1, d2;
  d.Det(d1, d2);
  // The determinant is d1 * 2^d2. It is built from singular values, which carry no sign, so the
  // result is 4 * 2 * 1 = 8 although the product of the diagonal is -8.
  EXPECT_EQ(8.0, d1 * std::ldexp(1.0, static_cast<int>(d2)));

  const double s[] = {4, 1, 2, -1, 3, 0, 2, 5, 7};
  const TMatrixD sq(3, 3, s);
  TDecompSVD svd(sq);
  svd.Det(d1, d2);
  // 4 * (21 - 0) - 1 * (-7 - 0) + 2 * (-5 - 6) = 84 + 7 - 22 = 69.
  EXPECT_NEAR(69.0, d1 * std::ldexp(1.0, static_cast<int>(d2)), 1e-12);
  const TMatrixD inv = svd.Invert();
  const TMatrixD prod = sq * inv;
  TMatrixD unit(3, 3);
  unit.UnitMatrix();
  EXPECT_LE(MaxAbsDiff(unit, prod), 1e-14);

  // The pseudo-inverse of a rank-one matrix, and of a tall one.
  const double r1[] = {1, 1, 1, 1};
  TDecompSVD rank1(TMatrixD(2, 2, r1));
  TMatrixD p(2, 2);
  // The singular values are 2 and 0. The zero one is cut off, which leaves the transpose divided
  // by 2^2, so each entry is 1/4.
  EXPECT_TRUE(rank1.Invert(p));
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(0.25, p.GetMatrixArray()[k], 1e-15);
  const double v[] = {1, 1, 1, 2, 1, 3};
  TDecompSVD tall(TMatrixD(3, 2, v));
  const TMatrixD pi = tall.Invert();
  ASSERT_EQ(2, pi.GetNrows());
  ASSERT_EQ(3, pi.GetNcols());
  // For a tall matrix the result is inverse(A^T A) * A^T, of shape 2 x 3. A^T A is [3 6; 6 14]
  // with determinant 6, and entry (0, 0) is (14 - 6) / 6 = 8/6.
  const double expected[2][3] = {{8, 2, -4}, {-3, 0, 3}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(expected[i][j] / 6.0, pi(i, j), 1e-14);
}

TEST(TDecompSVDTest, ShapeErrors) {
  ErrorState state;
  // The recorder must exist before the decompositions, since the shape errors are raised while
  // they are constructed.
  RecordingHandler rec;
  const double v[] = {1, 2, 3, 4, 5, 6};
  TDecompSVD wide(TMatrixD(2, 3, v));
  EXPECT_EQ("2000|0|TLAObject::TDecompSVD(const TMatrixD &|matrix rows should be >= columns", rec.Last());
  EXPECT_FALSE(wide.Decompose());
  TDecompSVD byCount(2, 3);
  EXPECT_EQ("2000|0|TLAObject::TDecompSVD(int,int|matrix rows should be >= columns", rec.Last());
  TDecompSVD byBounds(1, 2, 1, 3);
  EXPECT_EQ("2000|0|TLAObject::TDecompSVD(int,int,int,int|matrix rows should be >= columns", rec.Last());
  // Clearing first makes the emptiness check below mean that solving with a refused matrix adds no
  // second message; it just fails and invalidates the vector.
  rec.Clear();
  TVectorD w(2);
  EXPECT_FALSE(wide.Solve(w));
  EXPECT_FALSE(w.IsValid());
  EXPECT_TRUE(rec.Messages().empty());

  TDecompSVD tall(TMatrixD(3, 2, v));
  // Two elements where the matrix has three rows.
  TVectorD b2(2);
  EXPECT_FALSE(tall.Solve(b2));
  EXPECT_FALSE(b2.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  TMatrixD m2(2, 1);
  TMatrixDColumn c2(m2, 0);
  EXPECT_FALSE(tall.Solve(c2));
  EXPECT_FALSE(m2.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Solve(TMatrixDColumn &|vector and matrix incompatible", rec.Last());
  TVectorD t2(2);
  EXPECT_FALSE(tall.TransSolve(t2));
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TVectorD &|matrix should be square", rec.Last());
  // Three rows fit the matrix, so the refusal comes from its shape and not from the length of the
  // column. A failed column call invalidates the whole matrix behind the view.
  TMatrixD tm(3, 1);
  TMatrixDColumn tc(tm, 0);
  EXPECT_FALSE(tall.TransSolve(tc));
  EXPECT_FALSE(tm.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TMatrixDColumn &|matrix should be square", rec.Last());

  const double s[] = {1, 2, 3, 4};
  TDecompSVD sq(TMatrixD(2, 2, s));
  // The length is right but the elements are numbered from 1 while the matrix starts at 0, which
  // is enough to be refused.
  TVectorD shifted(1, 2);
  EXPECT_FALSE(sq.TransSolve(shifted));
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TVectorD &|vector and matrix incompatible", rec.Last());
  TMatrixD small(3, 3);
  EXPECT_FALSE(sq.Invert(small));
  EXPECT_FALSE(small.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Invert(TMatrixD &|Input matrix has wrong shape", rec.Last());
}

TEST(TDecompSVDTest, NoConvergenceMarksTheDecompositionFailed) {
  ErrorState state;
  RecordingHandler rec;
  // Ordered comparisons with NaN are false, and here the iteration runs into its step limit
  // instead of settling.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double v[] = {nan, 1, 1, 1};
  TDecompSVD svd(TMatrixD(2, 2, v));
  EXPECT_FALSE(svd.Decompose());
  EXPECT_TRUE(svd.TestBit(TDecompBase::kDecompSingular));
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ("2000|0|TDecompSVD::Diagonalize|no convergence after 21 steps", rec.Last());
  // From here on the failure must show in return values and invalid results alone; the last check
  // requires that no further message was recorded.
  rec.Clear();
  TVectorD b(2);
  EXPECT_FALSE(svd.Solve(b));
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(-1.0, svd.Condition());
  EXPECT_FALSE(svd.TestBit(TDecompBase::kDecompCondKnown));
  double d1 = 1, d2 = 1;
  svd.Det(d1, d2);
  EXPECT_EQ(0.0, d1);
  EXPECT_FALSE(svd.GetMatrix().IsValid());
  EXPECT_FALSE(svd.Invert().IsValid());
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TDecompSVDTest, CopiesAndSetMatrix) {
  const double s[] = {4, 1, 2, -1, 3, 0, 2, 5, 7};
  TMatrixD sq(3, 3, s);
  sq.Shift(1, 1);
  TDecompSVD svd(sq);
  // A copy, because SetMatrix below discards the results it came from.
  const TVectorD sig = svd.GetSig();
  TDecompSVD copy(svd);
  TDecompSVD assigned;
  assigned = svd;
  for (TDecompSVD *d : {&copy, &assigned}) {
    EXPECT_EQ(sig(1), d->GetSig()(1));
    EXPECT_EQ(0.0, MaxAbsDiff(svd.GetU(), d->GetU()));
  }
  // A new matrix of the same shape after a decomposition starts over.
  svd.SetMatrix(sq);
  // SetMatrix itself does not decompose. The GetSig call inside ExpectSound starts the new run,
  // which must reproduce the old values exactly.
  EXPECT_FALSE(svd.TestBit(TDecompBase::kDecompDone));
  EXPECT_EQ(-1.0, svd.GetCondition());
  ExpectSound(svd, sq, 1e-14);
  EXPECT_EQ(sig(3), svd.GetSig()(3));
}

TEST(TDecompSVDTest, PrintShowsTheBaseFieldsThenTheMembers) {
  const double s[] = {1, 2, 3, 4};
  TDecompSVD d(TMatrixD(2, 2, s));
  d.Decompose();
  testing::internal::CaptureStdout();
  d.Print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, out.find("fTol       = 2.2204e-16\nfDet1      = 0.0000e+00\nfDet2      = 0.0000e+00\n"));
  // Each search begins at the previous hit, so the names must appear in this order. Once one is
  // missing, pos is npos and the later searches fail too.
  size_t pos = out.find("fColLwb    = 0\n");
  for (const char *name : {"\"fU\"", "\"fV\"", "fSig"}) {
    pos = out.find(name, pos);
    EXPECT_NE(std::string::npos, pos) << name;
  }
}

// ---- Outputs held to the bit

enum class Kind { kRandom, kGraded, kRepeatedColumns, kEqualValues };

TMatrixD MakeMatrix(Kind kind, int m, int n) {
  TMatrixD a(m, n);
  // The seed mixes kind and shape, for example 100 * 1 + 7 * 5 + 5 = 140 for a graded 5 x 5
  // matrix. Reordering the enumerators changes the seeds and with them the stored hashes.
  Numbers r(100 * static_cast<int>(kind) + 7 * m + n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double v = r.Next();
      // Column j is scaled by 2^(-4j), a factor of 16 from one column to the next. With 100
      // columns the last is scaled by 2^-396, about 6e-120.
      if (kind == Kind::kGraded) // columns over many decades
        v = std::ldexp(v, -4 * j);
      else if (kind == Kind::kEqualValues) // orthogonal columns of equal length: ties in the sort
        v = i == j ? (j % 2 ? -2.0 : 2.0) : 0.0;
      a(i, j) = v;
    }
  // Columns 2, 5, 8 and so on become copies of columns 0, 3, 6, which makes the matrix rank
  // deficient. With fewer than three columns nothing is copied.
  if (kind == Kind::kRepeatedColumns)
    for (int j = 2; j < n; j += 3)
      for (int i = 0; i < m; ++i)
        a(i, j) = a(i, j - 2);
  return a;
}

// U, V and the singular values over shapes on both sides of the loops' blocks.
uint64_t SvdHash(Kind kind) {
  // One running hash covers the full list of shapes, so adding, removing or reordering a shape
  // changes the result.
  velm_test::OutputHash h;
  const int shapes[][2] = {{1, 1},  {2, 2},   {3, 2},  {5, 5},     {8, 3},    {9, 9},
                           {17, 9}, {40, 40}, {64, 1}, {100, 100}, {300, 100}};
  for (const auto &shape : shapes) {
    const int m = shape[0], n = shape[1];
    TDecompSVD svd(MakeMatrix(kind, m, n));
    h.Value(svd.Decompose());
    h.Array(svd.GetSig().GetMatrixArray(), n);
    // U is square of order m even for tall input, 90000 elements for 300 x 100. The cast makes the
    // multiplication happen in size_t.
    h.Array(svd.GetU().GetMatrixArray(), static_cast<size_t>(m) * m);
    h.Array(svd.GetV().GetMatrixArray(), static_cast<size_t>(n) * n);
  }
  return h.Get();
}

TEST(TDecompSVDTest, OutputsKeepTheirBits) {
  const struct {
    Kind kind;
    uint64_t hash;
  } cases[] = {{Kind::kRandom, 0xaf9b0b7ef8283c70ull},
               {Kind::kGraded, 0xa47a1ab2098c7381ull},
               {Kind::kRepeatedColumns, 0x867a796cf3004bdbull},
               {Kind::kEqualValues, 0x3a949269a96e73f3ull}};
  // The constants stay the same whenever the lambda is run, so the kernel forms have to agree to
  // the last bit. Comparing hex strings makes a failure print the value in the form the table
  // uses.
  velm_test::ForEachKernelForm([&] {
    for (const auto &c : cases)
      EXPECT_EQ(Hex(SvdHash(c.kind)), Hex(c.hash)) << "kind " << static_cast<int>(c.kind);
  });
}

} // namespace
