/*
 * Exercises a sparse symmetric solver both through its object and through the static routines
 * beneath it. Work passes through three stages: InitPivot analyses the pattern and finds a pivot
 * order, Factor uses that order on the numerical values, and Solve applies the factors to a
 * right-hand side in place. Constructing an object with a matrix runs the analysis, so controls
 * and workspace sizes can be altered between construction and Decompose. The static routines
 * number rows, columns and array elements from 1, which is why arrays here are one longer than
 * their contents. Many tests build a right-hand side from a known solution, or multiply back, and
 * bound the difference.
 */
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

// Takes the full square row by row, so d must hold n * n values. Zeros are not stored in the
// sparse result, which is why a zero on the diagonal reduces the entry count that the solver sees.
TMatrixDSparse FromDense(int n, const std::vector<double> &d, int lwb = 0) {
  TMatrixD dense(lwb, lwb + n - 1, lwb, lwb + n - 1, d.data());
  return TMatrixDSparse(dense);
}

TEST(TDecompSparseTest, SwapMatrixNeedsOneTwoByTwoPivot) {
  const TMatrixDSparse a = FromDense(2, {0, 1, 1, 0});
  TDecompSparse d(a, 0);
  EXPECT_TRUE(d.Decompose());
  EXPECT_EQ(0, d.ErrorFlag());
  // Both diagonal entries are 0, so neither can serve as a pivot alone. The pair is taken as one
  // 2x2 pivot (info 14), and its eigenvalues 1 and -1 give one negative (info 15).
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
  // Known before Decompose, because the constructor has already analysed the pattern.
  EXPECT_EQ(1, d.GetNsteps());
  // Rank deficiency is not a failure: eliminating the first variable leaves 1 - 1 * 1 / 1 = 0, and
  // the call returns true with code 3 and the rank, 1, in IError.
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
  // The negative entries -4 and -1 are counted.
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

  // 1e-13 lies below the 1e-12 that is treated as zero, so this diagonal matrix is reported with
  // rank 1 instead of 2.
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
      // Zeros at every third place rule out those variables as first pivots of their own; the
      // other diagonal values stay between -0.5 and 0.5.
      dense(i, i) = (i % 3 == 0) ? 0.0 : (Drand(seed) - 0.5);
      // Neighbours i and i + 1 are coupled whatever the draw says, so the pattern hangs together
      // as one chain. The draw comes first in the condition and is therefore made for them as
      // well.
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
    // Built from the known x, so the solution can be compared element by element.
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
  // Variable 1 is the centre with a coupling to the four others, while each leaf has just that one
  // neighbour.
  const TMatrixDSparse star(dense);
  ErrorState state;
  RecordingHandler rec;
  // Output is captured around the constructor because a verbose object prints its analysis there.
  testing::internal::CaptureStdout();
  TDecompSparse d(star, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("ikeep[0][.]=\n5 ")) << out; // the centre is pivoted last
  // Capturing has ended, so printing is switched off before the factorisation.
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
  // The diagonal entries 2 and 4 are counted and the 5 below the diagonal is not.
  EXPECT_EQ(2, TDecompSparse::NonZerosUpperTriang(TMatrixDSparse(lower)));
}

TEST(TDecompSparseTest, EmptyMatrixSolvesToZero) {
  TMatrixDSparse a(3, 3);
  TDecompSparse d(a, 0);
  ASSERT_TRUE(d.Decompose());
  // No entries means rank 0, reported as code 3 like other rank deficiencies. Solving still
  // succeeds and sets the unknowns to 0, whatever the right-hand side.
  EXPECT_EQ(3, d.ErrorFlag());
  EXPECT_EQ(0, d.IError());
  TVectorD b(3);
  b = 1.0;
  EXPECT_TRUE(d.Solve(b));
  EXPECT_EQ(0.0, b.NormInf());
  // A default-constructed object reports 1e-8 for this threshold; here it stands at 0.01 after the
  // factorisation.
  EXPECT_DOUBLE_EQ(0.01, d.GetThresholdPivoting());
}

TEST(TDecompSparseTest, DefiniteModeStopsOnZeroPivotsAndRetriesSignChanges) {
  ErrorState state;
  RecordingHandler rec;
  // A zero pivot in definite mode stops the factorisation: no usable factors.
  const TMatrixDSparse zeroPivot = FromDense(2, {1, 0, 0, 0});
  TDecompSparse d(zeroPivot, 0);
  // Set between construction and Decompose: the analysis is already done, and the factorisation
  // reads the threshold.
  d.SetThresholdPivoting(-0.1);
  EXPECT_FALSE(d.Decompose());
  EXPECT_EQ(-5, d.ErrorFlag());
  EXPECT_EQ(1, d.IError()); // the zero pivot is the higher-numbered root, ordered first
  TVectorD b(2);
  b = 1.0;
  // After a failed factorisation Solve fails too and invalidates the vector instead of leaving old
  // numbers in it.
  EXPECT_FALSE(d.Solve(b));
  EXPECT_FALSE(b.IsValid());

  // Pivots of both signs with u = 0: code 2 on every try.
  const TMatrixDSparse mixed = FromDense(2, {1, 0, 0, -1});
  TDecompSparse e(mixed, 0);
  e.SetThresholdPivoting(0.0);
  // Code 2 makes Decompose return false, unlike code 3 for rank deficiency, which returns true.
  EXPECT_FALSE(e.Decompose());
  EXPECT_EQ(2, e.ErrorFlag());
}

TEST(TDecompSparseTest, ControlsAndRefusedOperations) {
  ErrorState state;
  RecordingHandler rec;
  TDecompSparse d;
  d.SetVerbose(5);
  // The copy is taken from an object without a matrix, and the two controls must still read as
  // their defaults.
  TDecompSparse copy(d);
  EXPECT_EQ(1e-8, copy.GetThresholdPivoting());
  EXPECT_EQ(1e-12, copy.GetTreatAsZero());
  // Offset of row k in an upper triangle of order 4 packed row by row. The rows hold 4, 3, 2 and 1
  // elements, so they start at 0, 4, 4 + 3 = 7 and 7 + 2 = 9.
  EXPECT_EQ(0, TDecompSparse::IDiag(4, 1));
  EXPECT_EQ(4, TDecompSparse::IDiag(4, 2));
  EXPECT_EQ(7, TDecompSparse::IDiag(4, 3));
  EXPECT_EQ(9, TDecompSparse::IDiag(4, 4));

  const TMatrixDSparse spd = FromDense(2, {2, 1, 1, 2});
  TDecompSparse s(spd, 0);
  double d1 = 3, d2 = 4;
  s.Det(d1, d2);
  // The refused call leaves the caller's number as it was.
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
  // [2 1; 1 2] times (1, 1) is (3, 3).
  const TVectorD x = s.Solve(TVectorD(2, bv), ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(1.0, x(0), 1e-14);

  // Entries beyond the order of a non-square matrix are refused by the analysis.
  TMatrixDSparse wide(2, 3);
  // The order is the row count, 2, so column index 2 is outside 0 to 1. The entry at (0, 0) is in
  // range, which leaves one to be reported.
  wide(0, 2) = 1.0;
  wide(0, 0) = 1.0;
  TDecompSparse w(wide, 0);
  EXPECT_EQ(
      "2000|0|TLAObject::SetMatrix(const TMatrixDSparse &|detected 1 entries out of rage in row/col indices; "
      "ignored",
      rec.Last());
  EXPECT_FALSE(w.Decompose());

  const TMatrixDSparse empty(0, 0);
  // The constructor reports the empty shape and leaves an object that cannot be decomposed.
  TDecompSparse z(empty, 0);
  EXPECT_EQ("2000|0|TLAObject::SetMatrix(const TMatrixDSparse &|nRows  = 0 out of range", rec.Last());
  EXPECT_FALSE(z.Decompose());
}

TEST(TDecompSparseTest, AnalysisWithAGivenOrderAndItsChecks) {
  ErrorState state;
  RecordingHandler rec;
  // Tridiagonal 3 x 3 upper triangle: (1,1) (1,2) (2,2) (2,3) (3,3).
  TArrayI irn(6), icn(6), iw(40), ikeep(12), iw1(8);
  // Element 0 is a filler in both lists, since the routines read from index 1.
  const int rows[] = {0, 1, 1, 2, 2, 3}, cols[] = {0, 1, 2, 2, 3, 3};
  for (int k = 1; k <= 5; ++k) {
    irn[k] = rows[k];
    icn[k] = cols[k];
  }
  // On entry ikeep[i] is the position of variable i in the pivot order, so this asks for variable
  // 3 first, then 2, then 1.
  ikeep[1] = 3;
  ikeep[2] = 2;
  ikeep[3] = 1;
  int icntl[31] = {0, 1, 0, 0, 2139062143, 1};
  // Elements 1 and 3 match what the object reports as pivoting threshold and treat-as-zero limit,
  // 1e-8 and 1e-12.
  double cntl[6] = {0, 1e-8, 1.0, 1e-12, 0, 0};
  int info[21] = {};
  int nsteps = 0;
  double ops = 0;
  // The 1 after nsteps tells the analysis to keep the order in ikeep; the calls that pass 0 let it
  // choose one.
  TDecompSparse::InitPivot(3, 5, irn, icn, iw, ikeep, iw1, nsteps, 1, icntl, cntl, info, ops);
  EXPECT_EQ(0, info[1]);
  EXPECT_EQ(2, nsteps); // 2 and 1 share a front of two; 3 has its own
  EXPECT_EQ(3, ikeep[1]);
  EXPECT_EQ(1, ikeep[3]);
  EXPECT_GT(ops, 0.0);

  // The factorisation refuses a tree it cannot use: steps out of range or
  // a pivot order that is not a permutation.
  const double vals[] = {0, 2, 1, 3, 1, 4};
  struct Tree {
    int nsteps, pos1;
  };
  // With three variables, 0 and 4 steps are out of range. In the other two, variable 1 gets
  // position 2, already held by variable 2, or position 9, which does not exist. All four end in
  // code -7.
  for (const Tree &t : {Tree{0, 3}, Tree{4, 3}, Tree{2, 2}, Tree{2, 9}}) {
    // Fresh arrays for each tree: the position is changed in a copy, so the valid ikeep is still
    // there for the successful run afterwards.
    TArrayI keep(ikeep), fiw(40), work(4);
    keep[1] = t.pos1;
    TArrayD fact(20);
    // The leading 0 in vals fills the unused element, so value k lands beside irn[k] and icn[k].
    std::copy(vals, vals + 6, fact.GetArray());
    int maxfrt = 0;
    TDecompSparse::Factor(3, 5, irn, icn, fact, fiw, keep, t.nsteps, maxfrt, work, icntl, cntl, info);
    EXPECT_EQ(-7, info[1]) << t.nsteps << " " << t.pos1;
  }
  EXPECT_EQ("2000|0|TDecompSparse::Factor|info[1]= -7; nsteps is out of range", rec.Last());
  {
    TArrayI keep(ikeep), fiw(40), work(4);
    TArrayD fact(20);
    std::copy(vals, vals + 6, fact.GetArray());
    int maxfrt = 0;
    TDecompSparse::Factor(3, 5, irn, icn, fact, fiw, keep, nsteps, maxfrt, work, icntl, cntl, info);
    EXPECT_EQ(0, info[1]);
    // Eliminating 3 involves variables 3 and 2, and the next front holds 2 and 1, so the largest
    // front has order 2.
    EXPECT_EQ(2, maxfrt);
  }

  // Ten elements leave 9 usable ones. Without a given order the analysis needs 2 * 5 + 3 * 3 + 1 =
  // 20, the figure returned in info[2].
  TArrayI small(10);
  TDecompSparse::InitPivot(3, 5, irn, icn, small, ikeep, iw1, nsteps, 0, icntl, cntl, info, ops);
  EXPECT_EQ(-3, info[1]);
  EXPECT_EQ(20, info[2]);
  EXPECT_EQ(
      "2000|0|TDecompSparse::InitPivot|info[1]= -3; liw too small, must be increased from 9 to at least 20",
      rec.Last());
}

// A random symmetric matrix of order n: each upper off-diagonal position is
// set with probability `density`; the diagonal is `diag` plus noise, with
// every third value 0 when `holes` is set (forcing 2x2 and delayed pivots).
TMatrixD RandomSymmetric(int n, double density, double diag, bool holes, double &seed) {
  // The seed is passed by reference and moves on with each draw, so consecutive calls give
  // different matrices and the order of calls matters.
  TMatrixD m(n, n);
  for (int i = 0; i < n; ++i) {
    // No number is drawn for a hole, so the same seed gives different off-diagonal entries with
    // and without holes.
    m(i, i) = (holes && i % 3 == 0) ? 0.0 : diag + Drand(seed) - 0.5;
    for (int j = i + 1; j < n; ++j)
      if (Drand(seed) < density) {
        const double v = Drand(seed) * 2 - 1;
        m(i, j) = v;
        m(j, i) = v;
      }
  }
  return m;
}

// kron(path(m), ones(k, k)) plus a diagonal shift: groups of k variables with
// identical neighbourhoods.
TMatrixD GroupedPath(int m, int k) {
  const int n = m * k;
  TMatrixD a(n, n);
  // i / k is the group of variable i, and variables couple within a group and with the groups next
  // to it. For k = 3 a row has at most 8 ones off the diagonal against 12 on it, which keeps the
  // matrix diagonally dominant.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (std::abs(i / k - j / k) <= 1)
        a(i, j) = (i == j) ? 4.0 * k : 1.0;
  return a;
}

// The upper-triangle entries of a as 1-based row and column numbers.
void UpperEntries(const TMatrixDSparse &a, TArrayI &irn, TArrayI &icn) {
  const int nz = TDecompSparse::NonZerosUpperTriang(a);
  // One extra element, since numbering starts at 1; callers get the entry count back as the size
  // minus 1.
  irn.Set(nz + 1);
  icn.Set(nz + 1);
  int k = 1;
  // Entries are listed in storage order, row by row. Factor pairs values with indices by position,
  // so the values that CopyUpperTriang delivers have to follow the same order.
  for (int r = 0; r < a.GetNrows(); ++r)
    for (int e = a.GetRowIndexArray()[r]; e < a.GetRowIndexArray()[r + 1]; ++e)
      if (a.GetColIndexArray()[e] >= r) {
        irn[k] = r + 1;
        icn[k] = a.GetColIndexArray()[e] + 1;
        ++k;
      }
}

double MaxError(const TMatrixD &dense, TDecompSparse &d) {
  const int n = dense.GetNrows();
  TVectorD x(n);
  // The known solution cycles through 1.0 to 2.5 in steps of 0.25.
  for (int i = 0; i < n; ++i)
    x(i) = 1.0 + (i % 7) * 0.25;
  TVectorD b = dense * x;
  // Solve replaces b by the solution. A failed solve returns a number far above the limits used by
  // the callers, so their comparisons fail.
  if (!d.Solve(b))
    return 1e300;
  double err = 0;
  for (int i = 0; i < n; ++i)
    err = std::max(err, std::fabs(b(i) - x(i)));
  return err;
}

TEST(TDecompSparseTest, LargerSystemsOfManyPatternsSolve) {
  struct Case {
    const char *name;
    int n;
    double density, diag;
    bool holes;
  };
  const Case cases[] = {
      {"sparse definite", 200, 0.02, 8.0, false},
      {"sparse indefinite", 150, 0.03, 0.0, true},
      {"denser indefinite", 80, 0.2, 0.0, true},
      {"very sparse", 300, 0.004, 1.0, false},
      {"full", 40, 1.0, 0.0, false},
  };
  // The cases share one random sequence, so adding or moving a case changes the matrices of those
  // after it.
  double seed = 11;
  for (const Case &c : cases) {
    const TMatrixD dense = RandomSymmetric(c.n, c.density, c.diag, c.holes, seed);
    const TMatrixDSparse a(dense);
    TDecompSparse d(a, 0);
    ASSERT_TRUE(d.Decompose()) << c.name;
    EXPECT_LT(MaxError(dense, d), 1e-7) << c.name;
  }
  // Arrow: one variable coupled to all others goes into the dense set.
  TMatrixD arrow(60, 60);
  for (int i = 0; i < 60; ++i) {
    arrow(i, i) = 3.0 + i % 5;
    // For i = 0 this replaces the 3 just stored at (0, 0) by 100, which outweighs the 59 ones in
    // that row.
    arrow(0, i) = arrow(i, 0) = (i == 0) ? 100.0 : 1.0;
    // Starting at 2 keeps the coupling of 1 between variables 0 and 1 from being overwritten with
    // 0.5.
    if (i > 1)
      arrow(i, i - 1) = arrow(i - 1, i) = 0.5;
  }
  const TMatrixDSparse sa(arrow);
  TDecompSparse da(sa, 0);
  ASSERT_TRUE(da.Decompose());
  EXPECT_LT(MaxError(arrow, da), 1e-9);
}

// Exposes the workspaces and the controls of the object.
class OpenDecomp : public TDecompSparse {
public:
  OpenDecomp(const TMatrixDSparse &a, int verbose) : TDecompSparse(a, verbose) {}
  // References to the object's own arrays and a pointer to its controls: changes made through them
  // between construction and Decompose take effect in the factorisation.
  TArrayI &Iw() { return fIw; }
  TArrayD &Fact() { return fFact; }
  int *IntControl() { return fIntControl; }
};

TEST(TDecompSparseTest, IdenticalNeighbourhoodsAreEliminatedTogether) {
  // Groups of three variables with the same neighbours: each group is
  // eliminated in one step, its members at consecutive positions.
  const TMatrixD dense = GroupedPath(10, 3);
  const TMatrixDSparse a(dense);
  TDecompSparse d(a, 0);
  const int n = 30;
  // ikeep consists of three blocks and iw1 of two, each with n + 1 elements because element 0 of a
  // block is unused.
  TArrayI irn, icn, iw(4 * 500), ikeep(3 * (n + 1)), iw1(2 * (n + 1));
  UpperEntries(a, irn, icn);
  const int nz = irn.GetSize() - 1;
  int icntl[31] = {0, 0, 0, 0, 2139062143, 1};
  double cntl[6] = {0, 1e-8, 1.0, 1e-12, 0, 0};
  int info[21] = {};
  int nsteps = 0;
  double ops = 0;
  TDecompSparse::InitPivot(n, nz, irn, icn, iw, ikeep, iw1, nsteps, 0, icntl, cntl, info, ops);
  ASSERT_EQ(0, info[1]);
  // Groups 0 and 1 end in the dense set, eliminated last as one root.
  ASSERT_EQ(10, nsteps);
  // The second block of ikeep, from n + 1 on, holds the number of variables eliminated at each
  // step.
  for (int s = 1; s <= nsteps - 2; ++s)
    EXPECT_EQ(3, ikeep[(n + 1) + s]) << s;
  // Group g consists of variables 3g + 1 to 3g + 3. Three distinct positions with a spread of 2
  // must be consecutive.
  for (int g = 2; g < 10; ++g) {
    const int p0 = std::min({ikeep[3 * g + 1], ikeep[3 * g + 2], ikeep[3 * g + 3]});
    const int p1 = std::max({ikeep[3 * g + 1], ikeep[3 * g + 2], ikeep[3 * g + 3]});
    EXPECT_EQ(2, p1 - p0) << g;
  }
  // The object made its own analysis when constructed; the arrays above do not feed into it.
  ASSERT_TRUE(d.Decompose());
  EXPECT_LT(MaxError(dense, d), 1e-12);
}

TEST(TDecompSparseTest, CompressingTheAnalysisWorkspaceKeepsTheOrdering) {
  double seed = 5;
  const int n = 120;
  const TMatrixDSparse a(RandomSymmetric(n, 0.03, 1.0, false, seed));
  TArrayI irn, icn;
  UpperEntries(a, irn, icn);
  const int nz = irn.GetSize() - 1;
  int icntl[31] = {0, 0, 0, 0, 2139062143, 1};
  double cntl[6] = {0, 1e-8, 1.0, 1e-12, 0, 0};
  // One analysis of the same matrix: workspace length and the value for icntl[4] go in, the
  // ordering and its statistics come out.
  struct Run {
    int liw, tagStart;
    TArrayI ikeep;
    int nsteps = 0;
    int info[21] = {};
    double ops = 0;
  };
  Run runs[] = {{10 * (2 * nz + 3 * n + 1), 2139062143, {}}, // roomy
                {2 * nz + 3 * n + 1, 2139062143, {}},        // the least accepted
                {10 * (2 * nz + 3 * n + 1), n, {}}};         // tags reset often
  for (Run &r : runs) {
    // One more than liw, because element 0 does not count towards the usable length.
    TArrayI iw(r.liw + 1), iw1(2 * (n + 1));
    r.ikeep.Set(3 * (n + 1));
    icntl[4] = r.tagStart;
    TDecompSparse::InitPivot(n, nz, irn, icn, iw, r.ikeep, iw1, r.nsteps, 0, icntl, cntl, r.info, r.ops);
    ASSERT_EQ(0, r.info[1]);
  }
  // info[11] counts compressions of the workspace: none with ten times the minimum, at least one
  // with the bare minimum.
  EXPECT_EQ(0, runs[0].info[11]);
  EXPECT_GT(runs[1].info[11], 0);
  // Space and tag resets may cost time but must not influence the result, so steps, operation
  // count and the whole of ikeep have to match the roomy run exactly.
  for (const Run *r : {&runs[1], &runs[2]}) {
    EXPECT_EQ(runs[0].nsteps, r->nsteps);
    EXPECT_EQ(runs[0].ops, r->ops);
    for (int k = 0; k < 3 * (n + 1); ++k)
      ASSERT_EQ(runs[0].ikeep[k], r->ikeep[k]) << k;
    for (int k = 3; k <= 8; ++k)
      EXPECT_EQ(runs[0].info[k], r->info[k]);
  }

  // The order found, given back in the least workspace accepted, yields a
  // tree the factorisation solves with.
  TArrayI iw(nz + 3 * n + 1 + 1), iw1(2 * (n + 1)), ikeep(runs[0].ikeep);
  int nsteps = 0, info[21] = {};
  double ops = 0;
  // The last run left icntl[4] at n, so the large value is put back.
  icntl[4] = 2139062143;
  TDecompSparse::InitPivot(n, nz, irn, icn, iw, ikeep, iw1, nsteps, 1, icntl, cntl, info, ops);
  ASSERT_EQ(0, info[1]);
  for (int k = 6; k <= 25; ++k)
    icntl[k] = 10;
  // info[5] and info[6] are the analysis's figures for real and integer space. Three times as much
  // leaves room for pivots that are delayed.
  TArrayD fact(1 + 3 * info[5]);
  TArrayI fiw(1 + 3 * info[6]), work(n + 1);
  // Values start at element 1, in line with irn and icn.
  TDecompSparse::CopyUpperTriang(a, fact.GetArray() + 1);
  int maxfrt = 0;
  TDecompSparse::Factor(n, nz, irn, icn, fact, fiw, ikeep, nsteps, maxfrt, work, icntl, cntl, info);
  ASSERT_EQ(0, info[1]);
  TVectorD x(n), b(n);
  for (int i = 0; i < n; ++i)
    x(i) = i % 5 - 2.0;
  b = TMatrixD(a) * x;
  TArrayD w(n + 1);
  // Needs maxfrt, the factor arrays and the step count exactly as Factor left them, and overwrites
  // b with the solution.
  TDecompSparse::Solve(n, fact, fiw, w, maxfrt, b, work, nsteps, icntl, info);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(x(i), b(i), 1e-9) << i;
}

TEST(TDecompSparseTest, DenseKernelGivesTheSameSolution) {
  double seed = 21;
  const TMatrixD dense = RandomSymmetric(90, 0.15, 0.0, true, seed);
  const TMatrixDSparse a(dense);
  TVectorD x0(90), x1(90);
  for (int i = 0; i < 90; ++i)
    x0(i) = std::sin(i + 1.0);
  x1 = x0;
  OpenDecomp sparse(a, 0), dense1(a, 0);
  // These controls are set before the first Solve, which also performs the factorisation, so they
  // govern both stages.
  for (int k = 6; k <= 25; ++k) {
    sparse.IntControl()[k] = 2139062143; // never through the work vector
    dense1.IntControl()[k] = 1;          // always
  }
  ASSERT_TRUE(sparse.Solve(x0));
  ASSERT_TRUE(dense1.Solve(x1));
  // Compared for equality and not within a tolerance: the two routes have to round identically.
  for (int i = 0; i < 90; ++i)
    ASSERT_EQ(x0(i), x1(i)) << i;
  const TVectorD back = dense * x0;
  for (int i = 0; i < 90; ++i)
    EXPECT_NEAR(std::sin(i + 1.0), back(i), 1e-9);
}

TEST(TDecompSparseTest, FactorisationSpaceErrorsAndRetries) {
  ErrorState state;
  RecordingHandler rec;
  double seed = 8;
  const TMatrixD dense = RandomSymmetric(70, 0.08, 0.0, true, seed);
  const TMatrixDSparse a(dense);

  // Reference: the workspaces as sized by the analysis, no compression.
  OpenDecomp ref(a, 0);
  ASSERT_TRUE(ref.Decompose());
  EXPECT_EQ(0, ref.GetInfo(12));
  EXPECT_EQ(0, ref.GetInfo(13));
  TVectorD xr(70);
  xr = 1.0;
  ASSERT_TRUE(ref.Solve(xr));

  // Tight arrays: the factorisation compresses its stacks, or stops with
  // the length it needs; given that length it gets further.
  for (int which = 0; which < 2; ++which) {
    // The first pass shortens the real array and the second the integer array.
    OpenDecomp d(a, 0);
    TArrayI irn, icn;
    UpperEntries(a, irn, icn);
    const int nz = irn.GetSize() - 1;
    int needed = which == 0 ? nz + 2 * 70 + 1 : nz + 1; // the entry checks' minimum
    int info[21] = {}, maxfrt = 0, codes = 0;
    int icntl[31] = {0, 0, 0, 0, 2139062143, 1};
    // Taken from a real object so that the direct calls run with the same block controls.
    for (int k = 6; k <= 25; ++k)
      icntl[k] = d.IntControl()[k];
    double cntl[6] = {0, 1e-8, 1.0, 1e-12, 0, 0};
    TArrayI ikeep(3 * 71), iw1(2 * 71), iwa(2 * (2 * nz + 3 * 70 + 1));
    int nsteps = 0;
    double ops = 0;
    TDecompSparse::InitPivot(70, nz, irn, icn, iwa, ikeep, iw1, nsteps, 0, icntl, cntl, info, ops);
    ASSERT_EQ(0, info[1]);
    // Each attempt reloads the values into new arrays, since Factor works in place. The array not
    // under test is made 40 times its estimate, so a shortage can come only from the other.
    for (int attempt = 0; attempt < 40; ++attempt) {
      TArrayD fact(which == 0 ? needed + 1 : 1 + 40 * info[5]);
      TArrayI iw(which == 1 ? needed + 1 : 1 + 40 * info[6]);
      TDecompSparse::CopyUpperTriang(a, fact.GetArray() + 1);
      TArrayI work(71);
      TDecompSparse::Factor(70, nz, irn, icn, fact, iw, ikeep, nsteps, maxfrt, work, icntl, cntl, info);
      // -4 reports too little real space and -3 too little integer space. info[2] is the length
      // asked for; it must exceed what was just tried, or the next attempt would be no different.
      if (info[1] == (which == 0 ? -4 : -3)) {
        EXPECT_GT(info[2], needed) << which;
        needed = info[2];
        ++codes;
        continue;
      }
      ASSERT_GE(info[1], 0) << which;
      // Success in tight space must have involved compression: info[12] counts it for the real
      // array, info[13] for the integer one.
      EXPECT_GT(info[which == 0 ? 12 : 13], 0) << which;
      break;
    }
    // The first length is expected to be too short, so at least one attempt must have been turned
    // away.
    EXPECT_GT(codes, 0) << which;
  }

  // Through the object: too small an integer workspace is enlarged.
  testing::internal::CaptureStdout();
  OpenDecomp small(a, 1);
  // Shrinks the array after the constructor sized it and before Decompose uses it.
  small.Iw().Set(60);
  ASSERT_TRUE(small.Decompose());
  testing::internal::GetCapturedStdout();
  const auto msgs = rec.Messages();
  EXPECT_NE(msgs.end(),
            std::find(msgs.begin(), msgs.end(), "0|0|TLAObject::Decompose()|insufficient space of fIw: 60"));
  small.SetVerbose(0);
  TVectorD xs(70);
  xs = 1.0;
  ASSERT_TRUE(small.Solve(xs));
  for (int i = 0; i < 70; ++i)
    EXPECT_NEAR(xr(i), xs(i), 1e-12);
}

// Gives the factorisation less real workspace than it needs.
class StarvedDecomp : public TDecompSparse {
public:
  StarvedDecomp(const TMatrixDSparse &a, int verbose) : TDecompSparse(a, verbose) {}
  // Has to be called after construction, which sizes the array, and before Decompose.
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
  // Looks through the full list, because the retries record several messages and later ones follow
  // those of interest.
  auto has = [&](const std::string &m) { return std::find(msgs.begin(), msgs.end(), m) != msgs.end(); };
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|insufficient factorization space: 4"));
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|reseting to: 5"));
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|reseting to: 6"));
  // The front is formed while the entries of A still wait at the end of
  // the array, so one more enlargement is needed.
  EXPECT_TRUE(has("0|0|TLAObject::Decompose()|reseting to: 8"));
  // The array went from 4 to 5, 6 and then 8, and stays at the length that worked.
  EXPECT_EQ(8, d.FactSize());
  const double bv[] = {1, 2};
  TVectorD b(2, bv);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(d.Solve(b));
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(2.0, b(0), 1e-15);

  // Shorter than the entries themselves: they are not copied in, and the
  // array grows as for any other shortage.
  const TMatrixDSparse c = FromDense(3, {4, 1, 1, 1, 4, 1, 1, 1, 4});
  StarvedDecomp e(c, 0);
  // The upper triangle has 6 entries, so two elements cannot even hold the input.
  e.StarveFactors(2);
  ASSERT_TRUE(e.Decompose());
  EXPECT_GT(e.FactSize(), 9);
  TVectorD y(3);
  // Each row of c adds up to 6, so the solution is 1 throughout.
  y = 6.0;
  ASSERT_TRUE(e.Solve(y));
  EXPECT_NEAR(1.0, y(2), 1e-14);
}

TEST(TDecompSparseTest, VerboseRunReportsItsPhases) {
  ErrorState state;
  RecordingHandler rec;
  const std::vector<double> values = {4, 1, 0, 1, 0, 2, 0, 2, 5};
  const TMatrixDSparse a = FromDense(3, values);
  // Started before construction, so that the output of analysis, factorisation and solution ends
  // up in one string.
  testing::internal::CaptureStdout();
  TDecompSparse d(a, 1);
  ASSERT_TRUE(d.Decompose());
  TVectorD b(3);
  b = 1.0;
  ASSERT_TRUE(d.Solve(b));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Leaving with nsteps ="));
  // The upper triangle has five places on or beside the diagonal, but the zero at (1, 1) is not
  // stored, which leaves nz = 4.
  EXPECT_NE(std::string::npos, out.find("entering Factor with n=3 nz=4"));
  EXPECT_NE(std::string::npos, out.find("leaving Solve with:"));
  const auto msgs = rec.Messages();
  // front() needs a non-empty list, so this check has to stop the test.
  ASSERT_FALSE(msgs.empty());
  // The analysis speaks first. Its workspace of 23 is above the 2 * 4 + 3 * 3 + 1 = 18 that it
  // requires.
  EXPECT_EQ("0|0|TDecompSparse::InitPivot|Start with n = 3  nz = 4  liw = 23  iflag = 0", msgs.front());
  const TMatrixD dense(3, 3, values.data());
  const TVectorD back = dense * b;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(1.0, back(i), 1e-12);
}

} // namespace
