#include "matrixkit/TDecompSparse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

TMatrixDSparse FromDense(int n, const std::vector<double> &d, int lwb = 0) {
  TMatrixD dense(lwb, lwb + n - 1, lwb, lwb + n - 1, d.data());
  return TMatrixDSparse(dense);
}

TEST(TDecompSparseTest, SwapMatrixNeedsOneTwoByTwoPivot) {
  const TMatrixDSparse a = FromDense(2, {0, 1, 1, 0});
  TDecompSparse d(a, 0);
  EXPECT_TRUE(d.Decompose());
  EXPECT_EQ(0, d.ErrorFlag());
  EXPECT_EQ(1, d.GetInfo(14));
  EXPECT_EQ(1, d.GetInfo(15));
  const double bv[] = {1, 2};
  TVectorD b(2, bv);
  EXPECT_TRUE(d.Solve(b));
  EXPECT_NEAR(2.0, b(0), 1e-15);
  EXPECT_NEAR(1.0, b(1), 1e-15);
}

TEST(TDecompSparseTest, SingularMatrixIsRankDeficient) {
  const TMatrixDSparse a = FromDense(2, {1, 1, 1, 1});
  TDecompSparse d(a, 0);
  EXPECT_EQ(1, d.GetNsteps());
  EXPECT_TRUE(d.Decompose());
  EXPECT_EQ(3, d.ErrorFlag());
  EXPECT_EQ(1, d.IError());
}

TEST(TDecompSparseTest, DiagonalMatrixIsOneStepPerVariable) {
  const TMatrixDSparse a = FromDense(4, {2, 0, 0, 0, 0, -4, 0, 0, 0, 0, 5, 0, 0, 0, 0, -1}, 1);
  TDecompSparse d(a, 0);
  EXPECT_EQ(4, d.GetNsteps());
  ASSERT_TRUE(d.Decompose());
  EXPECT_EQ(0, d.ErrorFlag());
  EXPECT_EQ(2, d.GetInfo(15));
  TVectorD b(1, 4);
  for (int i = 1; i <= 4; ++i)
    b(i) = i;
  ASSERT_TRUE(d.Solve(b));
  EXPECT_EQ(1, b.GetLwb());
  EXPECT_DOUBLE_EQ(0.5, b(1));
  EXPECT_DOUBLE_EQ(-0.5, b(2));
  EXPECT_DOUBLE_EQ(0.6, b(3));
  EXPECT_DOUBLE_EQ(-4.0, b(4));

  const TMatrixDSparse tiny = FromDense(2, {1e-13, 0, 0, 1});
  TDecompSparse dt(tiny, 0);
  EXPECT_TRUE(dt.Decompose());
  EXPECT_EQ(3, dt.ErrorFlag());
  EXPECT_EQ(1, dt.IError());
}

TEST(TDecompSparseTest, IndefiniteSystemsSolveLikeTheDenseOnes) {
  double seed = 3;
  for (int n : {5, 12, 30}) {
    // A random symmetric pattern with an indefinite, mostly small diagonal.
    TMatrixD dense(n, n);
    for (int i = 0; i < n; ++i) {
      dense(i, i) = (i % 3 == 0) ? 0.0 : (Drand(seed) - 0.5);
      for (int j = i + 1; j < n; ++j)
        if (Drand(seed) < 0.25 || j == i + 1) {
          const double v = Drand(seed) * 2 - 1;
          dense(i, j) = v;
          dense(j, i) = v;
        }
    }
    const TMatrixDSparse a(dense);
    TDecompSparse d(a, 0);
    ASSERT_TRUE(d.Decompose()) << n;
    TVectorD x(n);
    for (int i = 0; i < n; ++i)
      x(i) = i + 1.0;
    const TVectorD rhs = dense * x;
    TVectorD b(rhs);
    ASSERT_TRUE(d.Solve(b));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x(i), b(i), 1e-8) << n << " " << i;
  }
}

TEST(TDecompSparseTest, StarPatternAndLowerTriangleOnly) {
  // The centre couples to every leaf; the leaves go first.
  const int n = 5;
  TMatrixD dense(n, n);
  for (int i = 0; i < n; ++i)
    dense(i, i) = 4.0;
  for (int i = 1; i < n; ++i)
    dense(0, i) = dense(i, 0) = 1.0;
  const TMatrixDSparse star(dense);
  ErrorState state;
  RecordingHandler rec;
  testing::internal::CaptureStdout();
  TDecompSparse d(star, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("ikeep[0][.]=\n5 ")) << out; // the centre is pivoted last
  d.SetVerbose(0);
  ASSERT_TRUE(d.Decompose());
  TVectorD b(n);
  b = 1.0;
  TVectorD x(b);
  ASSERT_TRUE(d.Solve(x));
  const TVectorD back = dense * x;
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(1.0, back(i), 1e-12);

  // Only the upper triangle is read: a lower-triangle matrix is seen as its diagonal.
  TMatrixD lower(2, 2);
  lower(0, 0) = 2;
  lower(1, 0) = 5;
  lower(1, 1) = 4;
  EXPECT_EQ(2, TDecompSparse::NonZerosUpperTriang(TMatrixDSparse(lower)));
}

TEST(TDecompSparseTest, EmptyMatrixSolvesToZero) {
  TMatrixDSparse a(3, 3);
  TDecompSparse d(a, 0);
  ASSERT_TRUE(d.Decompose());
  EXPECT_EQ(3, d.ErrorFlag());
  EXPECT_EQ(0, d.IError());
  TVectorD b(3);
  b = 1.0;
  EXPECT_TRUE(d.Solve(b));
  EXPECT_EQ(0.0, b.NormInf());
  EXPECT_DOUBLE_EQ(0.01, d.GetThresholdPivoting());
}

TEST(TDecompSparseTest, DefiniteModeStopsOnZeroPivotsAndRetriesSignChanges) {
  ErrorState state;
  RecordingHandler rec;
  // A zero pivot in definite mode stops the factorisation: no usable factors.
  const TMatrixDSparse zeroPivot = FromDense(2, {1, 0, 0, 0});
  TDecompSparse d(zeroPivot, 0);
  d.SetThresholdPivoting(-0.1);
  EXPECT_FALSE(d.Decompose());
  EXPECT_EQ(-5, d.ErrorFlag());
  EXPECT_EQ(1, d.IError()); // the zero pivot is the higher-numbered root, ordered first
  TVectorD b(2);
  b = 1.0;
  EXPECT_FALSE(d.Solve(b));
  EXPECT_FALSE(b.IsValid());

  // Pivots of both signs with u = 0: code 2 on every try.
  const TMatrixDSparse mixed = FromDense(2, {1, 0, 0, -1});
  TDecompSparse e(mixed, 0);
  e.SetThresholdPivoting(0.0);
  EXPECT_FALSE(e.Decompose());
  EXPECT_EQ(2, e.ErrorFlag());
}

TEST(TDecompSparseTest, ControlsAndRefusedOperations) {
  ErrorState state;
  RecordingHandler rec;
  TDecompSparse d;
  d.SetVerbose(5);
  TDecompSparse copy(d);
  EXPECT_EQ(1e-8, copy.GetThresholdPivoting());
  EXPECT_EQ(1e-12, copy.GetTreatAsZero());
  EXPECT_EQ(0, TDecompSparse::IDiag(4, 1));
  EXPECT_EQ(4, TDecompSparse::IDiag(4, 2));
  EXPECT_EQ(7, TDecompSparse::IDiag(4, 3));
  EXPECT_EQ(9, TDecompSparse::IDiag(4, 4));

  const TMatrixDSparse spd = FromDense(2, {2, 1, 1, 2});
  TDecompSparse s(spd, 0);
  double d1 = 3, d2 = 4;
  s.Det(d1, d2);
  EXPECT_EQ(3.0, d1);
  EXPECT_EQ("1000|0|TLAObject::Det(double&,double&)|may not use this method", rec.Last());
  TMatrixD B(2, 2);
  EXPECT_FALSE(s.MultiSolve(B));
  EXPECT_FALSE(B.IsValid());
  TVectorD wrong(3);
  EXPECT_FALSE(s.Solve(wrong));
  EXPECT_FALSE(wrong.IsValid());
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  bool ok = false;
  const double bv[] = {3, 3};
  const TVectorD x = s.Solve(TVectorD(2, bv), ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(1.0, x(0), 1e-14);

  // Entries beyond the order of a non-square matrix are refused by the analysis.
  TMatrixDSparse wide(2, 3);
  wide(0, 2) = 1.0;
  wide(0, 0) = 1.0;
  TDecompSparse w(wide, 0);
  EXPECT_EQ("2000|0|TLAObject::SetMatrix(const TMatrixDSparse &|detected 1 entries out of rage in row/col indices; "
            "ignored",
            rec.Last());
  EXPECT_FALSE(w.Decompose());

  const TMatrixDSparse empty(0, 0);
  TDecompSparse z(empty, 0);
  EXPECT_EQ("2000|0|TLAObject::SetMatrix(const TMatrixDSparse &|nRows  = 0 out of range", rec.Last());
  EXPECT_FALSE(z.Decompose());
}

TEST(TDecompSparseTest, AnalysisWithAGivenOrderAndItsChecks) {
  ErrorState state;
  RecordingHandler rec;
  // Tridiagonal 3 x 3 upper triangle: (1,1) (1,2) (2,2) (2,3) (3,3).
  TArrayI irn(6), icn(6), iw(40), ikeep(12), iw1(8);
  const int rows[] = {0, 1, 1, 2, 2, 3}, cols[] = {0, 1, 2, 2, 3, 3};
  for (int k = 1; k <= 5; ++k) {
    irn[k] = rows[k];
    icn[k] = cols[k];
  }
  ikeep[1] = 3;
  ikeep[2] = 2;
  ikeep[3] = 1;
  int icntl[31] = {0, 1, 0, 0, 2139062143, 1};
  double cntl[6] = {0, 1e-8, 1.0, 1e-12, 0, 0};
  int info[21] = {};
  int nsteps = 0;
  double ops = 0;
  TDecompSparse::InitPivot(3, 5, irn, icn, iw, ikeep, iw1, nsteps, 1, icntl, cntl, info, ops);
  EXPECT_EQ(0, info[1]);
  EXPECT_EQ(2, nsteps); // 2 and 1 share a front of two; 3 has its own
  EXPECT_EQ(3, ikeep[1]);
  EXPECT_EQ(1, ikeep[3]);
  EXPECT_GT(ops, 0.0);

  TArrayI small(10);
  TDecompSparse::InitPivot(3, 5, irn, icn, small, ikeep, iw1, nsteps, 0, icntl, cntl, info, ops);
  EXPECT_EQ(-3, info[1]);
  EXPECT_EQ(20, info[2]);
  EXPECT_EQ("2000|0|TDecompSparse::InitPivot|info[1]= -3; liw too small, must be increased from 9 to at least 20",
            rec.Last());
}

// Gives the factorisation less real workspace than it needs.
class StarvedDecomp : public TDecompSparse {
public:
  StarvedDecomp(const TMatrixDSparse &a, int verbose) : TDecompSparse(a, verbose) {}
  void StarveFactors(int size) { fFact.Set(size); }
  int FactSize() const { return fFact.GetSize(); }
};

TEST(TDecompSparseTest, TooLittleRealSpaceIsEnlargedAndRetried) {
  ErrorState state;
  RecordingHandler rec;
  const TMatrixDSparse a = FromDense(2, {0, 1, 1, 0});
  testing::internal::CaptureStdout();
  StarvedDecomp d(a, 1);
  d.StarveFactors(4);
  EXPECT_TRUE(d.Decompose());
  testing::internal::GetCapturedStdout();
  const auto msgs = rec.Messages();
  auto has = [&](const std::string &m) { return std::find(msgs.begin(), msgs.end(), m) != msgs.end(); };
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|insufficient factorization space: 4"));
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|reseting to: 5"));
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|reseting to: 6"));
  EXPECT_EQ(6, d.FactSize());
  const double bv[] = {1, 2};
  TVectorD b(2, bv);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(d.Solve(b));
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(2.0, b(0), 1e-15);
}

TEST(TDecompSparseTest, VerboseRunReportsItsPhases) {
  ErrorState state;
  RecordingHandler rec;
  const std::vector<double> values = {4, 1, 0, 1, 0, 2, 0, 2, 5};
  const TMatrixDSparse a = FromDense(3, values);
  testing::internal::CaptureStdout();
  TDecompSparse d(a, 1);
  ASSERT_TRUE(d.Decompose());
  TVectorD b(3);
  b = 1.0;
  ASSERT_TRUE(d.Solve(b));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Leaving with nsteps ="));
  EXPECT_NE(std::string::npos, out.find("entering Factor with n=3 nz=4"));
  EXPECT_NE(std::string::npos, out.find("leaving Solve with:"));
  const auto msgs = rec.Messages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ("0|0|TDecompSparse::InitPivot|Start with n = 3  nz = 4  liw = 23  iflag = 0", msgs.front());
  const TMatrixD dense(3, 3, values.data());
  const TVectorD back = dense * b;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(1.0, back(i), 1e-12);
}

} // namespace
