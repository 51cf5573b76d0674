/*
 * Solves sparse symmetric systems in three phases that hand results on through shared member
 * arrays. SetMatrix analyses the pattern and sizes the workspaces, Decompose loads the upper
 * triangle and factorises it, and Solve substitutes and checks the residual. When the residual is
 * too large, Solve raises the pivoting threshold and runs the first two phases again. The static
 * phase routines report through the info array, whose first two entries decide whether Decompose
 * succeeds, retries with more space or gives up.
 */
#pragma once
// Sparse symmetric (possibly indefinite) decomposition by the multifrontal
// method: minimum-degree analysis and assembly tree, factorisation with 1x1
// and 2x2 pivots under threshold pivoting, substitution with iterative
// refinement. The phases work on arrays indexed from 1; entry 0 is unused.

#include "matrixkit/TArrayD.h"
#include "matrixkit/TArrayI.h"
#include "matrixkit/TDecompBase.h"
#include "matrixkit/TMatrixDSparse.h"

class TDecompSparse : public TDecompBase {
public:
  TDecompSparse();
  TDecompSparse(int nRows, int nr_nonZeros, int verbose);
  TDecompSparse(int row_lwb, int row_upb, int nr_nonZeros, int verbose);
  TDecompSparse(const TMatrixDSparse &a, int verbose);
  TDecompSparse(const TDecompSparse &another);
  TDecompSparse &operator=(const TDecompSparse &source);
  ~TDecompSparse() override {}

  const TMatrixDBase &GetDecompMatrix() const override;
  int GetNrows() const override { return fMatrix.GetNrows(); }
  int GetNcols() const override { return fMatrix.GetNcols(); }
  void Det(double &d1, double &d2) override;
  bool Decompose() override;
  bool Solve(TVectorD &b) override;
  TVectorD Solve(const TVectorD &b, bool &ok) override;
  bool Solve(TMatrixDColumn &b) override;
  // A symmetric matrix is its own transpose.
  bool TransSolve(TVectorD &b) override { return Solve(b); }
  TVectorD TransSolve(const TVectorD &b, bool &ok) override;
  bool TransSolve(TMatrixDColumn &b) override;
  void Print(const char *option = "") const override;

  // Has to precede Decompose, which returns false without a matrix.
  virtual void SetMatrix(const TMatrixDSparse &a);

  void InitParam();
  void SetVerbose(int v);
  double GetThresholdPivoting() const { return fRealControl[1]; }
  double GetTreatAsZero() const { return fRealControl[3]; }
  // Takes effect at the next factorisation. From 0.01 upwards Solve accepts its first solution
  // without refactorising; below that, Solve may raise the value itself, and it stays raised.
  void SetThresholdPivoting(double piv) { fRealControl[1] = piv; }
  void SetTreatAsZero(double tol) { fRealControl[3] = tol; }
  // In Decompose 0 is success, 1 and 3 are success with a remark, and negative values are
  // failures, of which -3 and -4 lead to a retry.
  int ErrorFlag() const { return fInfo[1]; }
  // Its meaning follows ErrorFlag: the number of ignored entries for 1, the apparent rank for 3,
  // the length needed for -3, the stage reached for -5.
  int IError() const { return fInfo[2]; }
  int MinRealWorkspace() const { return fInfo[5]; }
  int MinIntWorkspace() const { return fInfo[6]; }
  // Results of the phases, entries 1..15 (see ErrorFlag and IError for 1 and 2).
  int GetInfo(int i) const { return (i >= 0 && i < 21) ? fInfo[i] : 0; }
  int GetNsteps() const { return fNsteps; }

  static int NonZerosUpperTriang(const TMatrixDSparse &a);
  // b is filled from b[0]; Decompose passes fFact's array plus 1 to keep entry 0 free.
  static void CopyUpperTriang(const TMatrixDSparse &a, double *b);
  // Offset of row iy in a packed upper triangle of order ix. For ix = 4 the rows hold 4, 3, 2 and
  // 1 entries, and iy = 1 to 4 gives 0, 4, 7 and 9. The product is always even, so the division is
  // exact.
  static int IDiag(int ix, int iy) { return ((iy - 1) * (2 * ix - iy + 2)) / 2; }

  // With iflag 1 the order is read from Aikeep and repaired if it is no permutation; otherwise it
  // is computed. Short Aikeep and Aiw1 are enlarged, but a short Aiw ends with info[1] = -3 and
  // the needed length in info[2].
  static void InitPivot(int n, int nz, TArrayI &Airn, TArrayI &Aicn, TArrayI &Aiw, TArrayI &Aikeep,
                        TArrayI &Aiw1, int &nsteps, int iflag, int *icntl, double *cntl, int *info,
                        double &ops);
  static void Factor(int n, int nz, TArrayI &Airn, TArrayI &Aicn, TArrayD &Aa, TArrayI &Aiw, TArrayI &Aikeep,
                     int nsteps, int &maxfrt, TArrayI &Aiw1, int *icntl, double *cntl, int *info);
  static void Solve(int n, TArrayD &Aa, TArrayI &Aiw, TArrayD &Aw, int maxfrt, TVectorD &b, TArrayI &Aiw1,
                    int nsteps, int *icntl, int *info);

protected:
  int fVerbose;
  int fIntControl[31];
  double fRealControl[6];
  int fInfo[21];
  double fPrecision;
  // Three columns of n + 1 entries: each variable's pivot position, then per step the variables
  // eliminated and the children assembled.
  TArrayI fOrdering;
  TArrayI fIw;
  TArrayI fIwWork;
  TArrayI fIwSteps;
  int fNsteps;
  int fMaxfrt;
  TArrayD fWork;
  double fIPessimism;
  double fRPessimism;
  TMatrixDSparse fMatrix;
  int fNrows;
  int fNnonZeros;
  // Holds the matrix entries from index 1 when Factor is called, and the factors when Solve reads
  // it.
  TArrayD fFact;
  TArrayI fRowFact;
  TArrayI fColFact;

private:
  // Analysis: graph of A + A^T, minimum degree on the quotient graph, its
  // list compression, the lists and tree of a given order, post-order with
  // amalgamation, and the storage estimates.
  static void InitPivot_sub1(int n, int nz, const int *irn, const int *icn, int *iw, int *ipe, int *mark,
                             int &iwfr, const int *icntl, int *info);
  static void InitPivot_sub2(int n, int *iw, int lw, int &iwfr, int *ipe, int *nv, int *flag, int *nxt,
                             int *lst, int *ipd, int *buf, int tagStart, double fratio, int *info);
  // Moves the lists, so callers must read their starts from ipe again afterwards.
  static void InitPivot_sub2a(int n, int *ipe, int *iw, int &iwfr, int *info);
  static void InitPivot_sub3(int n, int nz, const int *irn, const int *icn, const int *pos, int *iw, int *ipe,
                             int *mark, int &iwfr, const int *icntl, int *info);
  // Each variable's parent is the member of its list that comes earliest in the given order.
  static void InitPivot_sub4(int n, int *iw, int lw, int &iwfr, int *ipe, int *nv, int *pos, int *invp,
                             int *childHead, int *childNext, int *buf, int *info);
  // Overwrites ipe with the front sizes per step, after reading the parents out of it.
  static void InitPivot_sub5(int n, int *ipe, const int *nv, int *iw, int *ikeep, int &nsteps, int minElim);
  static void InitPivot_sub6(int n, int nz, const int *irn, const int *icn, const int *ikeep, int nsteps,
                             const int *nd, int *iw, double &ops, int *info);
  // Factorisation: entries into pivot rows at the array ends, the
  // multifrontal elimination, and the compression of the two stacks.
  static void Factor_sub1(int n, int nz, const int *irn, const int *icn, double *a, int la, int *iw, int liw,
                          const int *pos, int *iw1, int &noff, const int *icntl, int *info);
  static void Factor_sub2(int n, double *a, int la, int *iw, int liw, const int *ikeep, int nsteps,
                          int &maxfrt, int *iw1, int noff, const int *icntl, const double *cntl, int *info);
  static void Factor_sub3(double *a, int &top, int &end, int liveEnd, int *info);
  static void Factor_sub3(int *iw, int &top, int &end, int liveEnd, int *info);
  // Substitutions over the blocks of the factors.
  static void Solve_sub1(const double *a, const int *iw, double *w, double *rhs, int *iw1, int nblk,
                         const int *icntl);
  static void Solve_sub2(const double *a, const int *iw, double *w, double *rhs, const int *iw1, int nblk,
                         int nreal, const int *icntl);

  void SizeArrays(int n, int nz);
  template <class Array>
  void GrowWorkspace(Array &array, double &pessimism, const char *before, const char *after);
};
