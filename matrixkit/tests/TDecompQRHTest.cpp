/*
 * Checks the Householder QR decomposition of matrices with at least as many rows as columns:
 * least-squares and square solves, transposed solves, inverses, determinants and condition
 * numbers. LineFit and Square3 supply matrices whose answers are known by hand, with movable lower
 * bounds, because bounds must match as well as sizes. The factorisation runs on first use, is
 * remembered by a status bit and is dropped when a new matrix is set. The error tests pair each
 * refused call with its message, or with silence where the failure was already known.
 */
#include "matrixkit/TDecompQRH.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// The straight-line fit through (1, 1), (2, 2), (3, 2): its normal equations
// [3 6; 6 14] x = [5; 11] give x = (2/3, 1/2), residual (-1/6, 1/3, -1/6).
TMatrixD LineFit(int rowLwb = 0, int colLwb = 0) {
  const double v[] = {1, 1, 1, 2, 1, 3};
  TMatrixD a(3, 2, v);
  // Shift changes the index bounds; the elements stay as they are.
  a.Shift(rowLwb, colLwb);
  return a;
}

// The rows are (4, 1, 2), (-1, 3, 0), (2, 5, 7); the determinant is 84 + 7 - 22 = 69.
TMatrixD Square3(int lwb = 0) {
  const double v[] = {4, 1, 2, -1, 3, 0, 2, 5, 7};
  TMatrixD a(3, 3, v);
  a.Shift(lwb, lwb);
  return a;
}

TEST(TDecompQRHTest, LeastSquaresSolutionAndResidual) {
  for (int lwb : {0, 3}) {
    TDecompQRH qr(LineFit(lwb, 0));
    TVectorD b(lwb, lwb + 2);
    b(lwb) = 1, b(lwb + 1) = 2, b(lwb + 2) = 2;
    // The solve works in place on three elements: the two unknowns come first, and the residual
    // component takes the element left over.
    ASSERT_TRUE(qr.Solve(b));
    EXPECT_NEAR(2.0 / 3.0, b(lwb), 1e-15);
    EXPECT_NEAR(0.5, b(lwb + 1), 1e-15);
    // The last element is the signed residual component; its size is the residual norm.
    EXPECT_NEAR(std::sqrt(1.0 / 6.0), std::fabs(b(lwb + 2)), 1e-15);

    bool ok = false;
    TVectorD c(lwb, lwb + 2);
    c(lwb) = 1, c(lwb + 1) = 2, c(lwb + 2) = 2;
    TVectorD x = qr.Solve(c, ok);
    EXPECT_TRUE(ok);
    // The returned vector keeps the length of the right-hand side, 3, although there are two
    // unknowns.
    EXPECT_EQ(3, x.GetNrows());
    EXPECT_NEAR(2.0 / 3.0, x(lwb), 1e-15);
    EXPECT_EQ(1.0, c(lwb)); // the argument stays as it was
  }
}

TEST(TDecompQRHTest, FactorsAndLowerBounds) {
  TDecompQRH qr(LineFit(2, 5));
  // Asking for a factor runs the decomposition. Q takes the row bounds of A and R its column
  // bounds, while the inner index between them starts at 0.
  const TMatrixD &q = qr.GetQ();
  const TMatrixD &r = qr.GetR();
  EXPECT_EQ(2, q.GetRowLwb());
  EXPECT_EQ(0, q.GetColLwb());
  EXPECT_EQ(0, r.GetRowLwb());
  EXPECT_EQ(5, r.GetColLwb());
  EXPECT_EQ(0.0, r(1, 5)); // strictly lower part stays zero
  // R^T R = A^T A.
  EXPECT_NEAR(3.0, r(0, 5) * r(0, 5), 1e-14);
  // Products are compared because the sign of a row of R is a matter of convention. The sums over
  // t = 1, 2, 3 are 3 ones, 6 for t and 14 for t * t.
  EXPECT_NEAR(6.0, r(0, 5) * r(0, 6), 1e-14);
  EXPECT_NEAR(14.0, r(0, 6) * r(0, 6) + r(1, 6) * r(1, 6), 1e-13);
  EXPECT_TRUE(qr.TestBit(TDecompBase::kDecompDone));
}

TEST(TDecompQRHTest, SquareSolveTransSolveDetAndCondition) {
  for (int lwb : {0, 2}) {
    const TMatrixD a = Square3(lwb);
    TDecompQRH qr(a);
    TVectorD x(lwb, lwb + 2);
    x(lwb) = 1, x(lwb + 1) = -2, x(lwb + 2) = 0.5;
    // Solve must undo this product and return x in place of b.
    TVectorD b = a * x;
    ASSERT_TRUE(qr.Solve(b));
    for (int i = lwb; i <= lwb + 2; ++i)
      EXPECT_NEAR(x(i), b(i), 1e-14);

    // A^T y = c, checked through the residual; equal non-zero bounds are accepted.
    TVectorD c(lwb, lwb + 2);
    c(lwb) = 3, c(lwb + 1) = 1, c(lwb + 2) = -4;
    // c is kept for the residual, as TransSolve overwrites y.
    TVectorD y(c);
    ASSERT_TRUE(qr.TransSolve(y));
    const TMatrixD at(TMatrixD::kTransposed, a);
    const TVectorD back = at * y;
    for (int i = lwb; i <= lwb + 2; ++i)
      EXPECT_NEAR(c(i), back(i), 1e-13);

    // The column forms agree with the vector forms.
    TMatrixD cm(lwb, lwb + 2, 0, 1);
    for (int i = lwb; i <= lwb + 2; ++i)
      cm(i, 1) = c(i);
    // Column 1 of two, so that the solve has to step over the elements of the other column.
    TMatrixDColumn col(cm, 1);
    ASSERT_TRUE(qr.TransSolve(col));
    for (int i = lwb; i <= lwb + 2; ++i)
      EXPECT_DOUBLE_EQ(y(i), cm(i, 1));

    double d1, d2;
    qr.Det(d1, d2);
    // Just the size is checked: 69 = |d1| * 2^d2.
    EXPECT_NEAR(69.0, std::fabs(d1 * std::ldexp(1.0, static_cast<int>(d2))), 1e-12); // |det A| = 69
  }
  // 1-norm condition number of [4 1; 2 3]: 6 * 0.5.
  const double v[] = {4, 1, 2, 3};
  // The larger column sum is 4 + 2 = 6. The inverse is [3 -1; -2 4] / 10, whose columns both sum
  // to 0.5 in absolute value.
  TDecompQRH qr2(TMatrixD(2, 2, v));
  EXPECT_NEAR(3.0, qr2.Condition(), 1e-14);
}

TEST(TDecompQRHTest, InverseAndLeastSquaresInverse) {
  const TMatrixD a = Square3(1);
  TDecompQRH qr(a);
  TMatrixD inv = qr.Invert();
  ASSERT_TRUE(inv.IsValid());
  const TMatrixD prod = a * inv;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(i == j ? 1.0 : 0.0, prod(i, j), 1e-14);

  TDecompQRH ls(LineFit());
  // For a 3 x 2 matrix the result is the 2 x 3 matrix that maps a right-hand side to the
  // least-squares solution.
  const TMatrixD p = ls.Invert();
  ASSERT_EQ(2, p.GetNrows());
  ASSERT_EQ(3, p.GetNcols());
  // (A^T A)^-1 is [14 -6; -6 3] / 6, so the column for t is (14 - 6t, -6 + 3t) / 6; t = 1 gives
  // (8, -3) / 6.
  const double expected[2][3] = {{8, 2, -4}, {-3, 0, 3}}; // (A^T A)^-1 A^T times 6
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(expected[i][j] / 6.0, p(i, j), 1e-14);

  TMatrixD full(3, 3);
  // This form works in the caller's matrix, which is 3 x 3 here to match the rows of A; the result
  // begins at its upper left corner.
  EXPECT_TRUE(ls.Invert(full));
  EXPECT_NEAR(8.0 / 6.0, full(0, 0), 1e-14);
}

TEST(TDecompQRHTest, OneByOneAndSquareReflectionCount) {
  const double one[] = {-2.5};
  TDecompQRH qr1(TMatrixD(1, 1, one));
  // A single element needs no reflection: R is the matrix itself, sign included, and the
  // reflection data stay 0.
  EXPECT_EQ(-2.5, qr1.GetR()(0, 0));
  EXPECT_EQ(0.0, qr1.GetUp()(0));
  EXPECT_EQ(0.0, qr1.GetW()(0));

  // A square matrix uses n - 1 reflections: the last weight is 0.
  TDecompQRH qr3(Square3());
  EXPECT_EQ(0.0, qr3.GetW()(2));
  EXPECT_EQ(0.0, qr3.GetUp()(2));
  // The second and last reflection is a real one, so its weight can't be 0.
  EXPECT_NE(0.0, qr3.GetW()(1));
}

TEST(TDecompQRHTest, ShapeErrors) {
  ErrorState state;
  RecordingHandler rec;
  const double v[] = {1, 2, 3, 4, 5, 6};
  TDecompQRH wide(TMatrixD(2, 3, v));
  EXPECT_EQ("2000|0|TLAObject::TDecompQRH(const TMatrixD &|matrix rows should be >= columns", rec.Last());
  EXPECT_FALSE(wide.Decompose());
  TVectorD b(2);
  rec.Clear();
  // The shape was reported at construction; the solve just fails and invalidates b.
  EXPECT_FALSE(wide.Solve(b));
  EXPECT_FALSE(b.IsValid());
  EXPECT_TRUE(rec.Messages().empty());

  TDecompQRH byCount(2, 3);
  EXPECT_EQ("2000|0|TLAObject::TDecompQRH(int,int|matrix rows should be >= columns", rec.Last());
  TDecompQRH byBounds(1, 2, 1, 3);
  EXPECT_EQ("2000|0|TLAObject::TDecompQRH(int,int,int,int|matrix rows should be >= columns", rec.Last());
  // Bounds are inclusive: 0..4 are five rows and 1..3 three columns. The space is set up, but no
  // matrix counts as set.
  TDecompQRH sized(0, 4, 1, 3);
  EXPECT_EQ(5, sized.GetNrows());
  EXPECT_EQ(3, sized.GetNcols());
  EXPECT_EQ(0, sized.GetRowLwb());
  EXPECT_EQ(1, sized.GetColLwb());
  EXPECT_FALSE(sized.TestBit(TDecompBase::kDecompHasMatrix));

  TDecompQRH ls(LineFit());
  TVectorD shortB(2);
  EXPECT_FALSE(ls.Solve(shortB));
  EXPECT_FALSE(shortB.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  TVectorD shifted(1, 3);
  // Three elements are expected, but with bounds 0..2 instead of 1..3.
  EXPECT_FALSE(ls.Solve(shifted));
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  TMatrixD wrongRows(2, 2);
  TMatrixDColumn wc(wrongRows, 0);
  EXPECT_FALSE(ls.Solve(wc));
  // Refusing the column invalidates the matrix that it is a view of.
  EXPECT_FALSE(wrongRows.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Solve(TMatrixDColumn &|vector and matrix incompatible", rec.Last());

  TVectorD t3(3);
  // The length matches the rows; it is the 3 x 2 shape that rules out a transposed solve.
  EXPECT_FALSE(ls.TransSolve(t3));
  EXPECT_FALSE(t3.IsValid());
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TVectorD &|matrix should be square", rec.Last());
  TMatrixD tm(3, 1);
  TMatrixDColumn tc(tm, 0);
  EXPECT_FALSE(ls.TransSolve(tc));
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TMatrixDColumn &|matrix should be square", rec.Last());

  // Square with unequal lower bounds is not square for the transposed solve.
  TMatrixD sq = Square3();
  sq.Shift(0, 1);
  TDecompQRH skewed(sq);
  TVectorD s3(3);
  EXPECT_FALSE(skewed.TransSolve(s3));
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TVectorD &|matrix should be square", rec.Last());
  TDecompQRH sq2(Square3(2));
  TVectorD from0(3);
  // The matrix has bounds 2..4 both ways and passes the square test, so the vector's bounds are
  // what fails.
  EXPECT_FALSE(sq2.TransSolve(from0));
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TVectorD &|vector and matrix incompatible", rec.Last());

  TMatrixD small(2, 2);
  // The target has to match the three rows of A, not its two columns.
  EXPECT_FALSE(ls.Invert(small));
  EXPECT_FALSE(small.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Invert(TMatrixD &|Input matrix has wrong shape", rec.Last());
}

TEST(TDecompQRHTest, SingularColumnAndPivotTolerance) {
  ErrorState state;
  RecordingHandler rec;
  // Column 1 vanishes below the diagonal after the first reflection.
  const double v[] = {1, 2, 0, 0, 0, 0};
  TDecompQRH qr(TMatrixD(3, 2, v));
  // Column 1 is twice column 0, so nothing is left to build the second reflection from. The
  // failure is kept in a status bit; solve, determinant and inverse then fail or give 0 without
  // any message.
  EXPECT_FALSE(qr.Decompose());
  EXPECT_TRUE(qr.TestBit(TDecompBase::kDecompSingular));
  TVectorD b(3);
  EXPECT_FALSE(qr.Solve(b));
  EXPECT_FALSE(b.IsValid());
  double d1 = 1, d2 = 1;
  qr.Det(d1, d2);
  EXPECT_EQ(0.0, d1);
  EXPECT_EQ(0.0, d2);
  EXPECT_FALSE(qr.Invert().IsValid());
  EXPECT_TRUE(rec.Messages().empty());

  // |R(1,1)| equal to the tolerance passes; below it the solve reports.
  const double tol = 1e-10;
  const double at[] = {1, 0, 0, tol};
  TDecompQRH atTol(TMatrixD(2, 2, at), tol);
  TVectorD c(2);
  // The second unknown is tol / tol = 1.
  c(0) = 1, c(1) = tol;
  EXPECT_TRUE(atTol.Solve(c));
  EXPECT_NEAR(1.0, c(1), 1e-15);
  const double below[] = {1, 0, 0, tol / 2};
  TDecompQRH belowTol(TMatrixD(2, 2, below), tol);
  TVectorD e(2);
  // The diagonal element is half the tolerance: the factorisation is kept, and each solve reports
  // the element with its index.
  EXPECT_FALSE(belowTol.Solve(e));
  EXPECT_FALSE(e.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &)|R[1,1]=5.0000e-11 < 1.0000e-10", rec.Last());
  TVectorD f(2);
  EXPECT_FALSE(belowTol.TransSolve(f));
  EXPECT_EQ("2000|0|TLAObject::TransSolve(TVectorD &)|R[1,1]=5.0000e-11 < 1.0000e-10", rec.Last());
  double e1, e2;
  belowTol.Det(e1, e2);
  EXPECT_EQ(0.0, e1); // a diagonal element within the tolerance
}

TEST(TDecompQRHTest, CopiesAreDeepAndSetMatrixStartsOver) {
  TDecompQRH qr(Square3(1));
  TVectorD b(1, 3);
  b(1) = 1;
  ASSERT_TRUE(qr.Solve(b));
  TDecompQRH copy(qr);
  TDecompQRH assigned;
  assigned = qr;
  for (TDecompQRH *d : {&copy, &assigned}) {
    TVectorD c(1, 3);
    c(1) = 1;
    ASSERT_TRUE(d->Solve(c));
    // Compared exactly: the copies must repeat the original's arithmetic, not just come close.
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(b(i), c(i));
  }
  // A new matrix of the same shape after a decomposition: bounds and factors
  // are made afresh.
  qr.SetMatrix(Square3(1));
  // Done is cleared while HasMatrix is set, so the next Solve factors the new matrix.
  EXPECT_FALSE(qr.TestBit(TDecompBase::kDecompDone));
  EXPECT_TRUE(qr.TestBit(TDecompBase::kDecompHasMatrix));
  TVectorD x(1, 3);
  x(1) = 1;
  ASSERT_TRUE(qr.Solve(x));
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(b(i), x(i));
  // The lower bound 1 must be carried over again, not left from the first factorisation.
  EXPECT_EQ(1, qr.GetQ().GetRowLwb());
  EXPECT_EQ(1, qr.GetR().GetColLwb());
}

TEST(TDecompQRHTest, PrintShowsTheBaseFieldsThenTheMembers) {
  TDecompQRH d(Square3());
  d.Decompose();
  testing::internal::CaptureStdout();
  d.Print();
  const std::string out = testing::internal::GetCapturedStdout();
  // Both determinant fields are still 0, since Decompose alone doesn't compute them.
  EXPECT_EQ(0u, out.find("fTol       = 2.2204e-16\nfDet1      = 0.0000e+00\nfDet2      = 0.0000e+00\n"));
  size_t pos = out.find("fColLwb    = 0\n");
  for (const char *name : {"\"fQ\"", "\"fR\"", "fUp", "fW"}) {
    // Each search starts where the last name was found, which checks the order too. After a miss
    // the later searches start at npos and fail as well.
    pos = out.find(name, pos);
    EXPECT_NE(std::string::npos, pos) << name;
  }
}

} // namespace
