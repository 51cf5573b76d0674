#pragma once
// Abstract base of the matrix decompositions: tolerance, determinant,
// condition number, the lower bounds of the matrix as set and the status bits;
// plus the elementary Householder reflections and Givens rotations.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

class TDecompBase : public TLAObject {
public:
  enum EDecompStatus : uint32_t {
    kInit = 0x4000,
    kPatternSet = 0x8000,
    kValuesSet = 0x10000,
    kMatrixSet = 0x20000,
    kDecomposed = 0x40000,
    kDetermined = 0x80000,
    kCondition = 0x100000,
    kSingular = 0x200000,
  };
  // The names the decompositions use for their states.
  static constexpr uint32_t kDecompHasMatrix = kMatrixSet;
  static constexpr uint32_t kDecompDone = kDecomposed;
  static constexpr uint32_t kDecompDetKnown = kDetermined;
  static constexpr uint32_t kDecompCondKnown = kCondition;
  static constexpr uint32_t kDecompSingular = kSingular;

  TDecompBase();
  TDecompBase(const TDecompBase &another);
  TDecompBase &operator=(const TDecompBase &source);
  ~TDecompBase() override {}

  virtual const TMatrixDBase &GetDecompMatrix() const = 0;
  virtual int GetNrows() const = 0;
  virtual int GetNcols() const = 0;
  virtual double Condition();
  virtual void Det(double &d1, double &d2);
  virtual bool Decompose() = 0;
  virtual bool Solve(TVectorD &b) = 0;
  virtual TVectorD Solve(const TVectorD &b, bool &ok) = 0;
  virtual bool Solve(TMatrixDColumn &b) = 0;
  virtual bool TransSolve(TVectorD &b) = 0;
  virtual TVectorD TransSolve(const TVectorD &b, bool &ok) = 0;
  virtual bool TransSolve(TMatrixDColumn &b) = 0;
  virtual bool MultiSolve(TMatrixD &B);

  void Print(const char *option = "") const override;

  double SetTol(double newTol) {
    const double old = fTol;
    if (newTol >= 0)
      fTol = newTol;
    return old;
  }
  double GetTol() const { return fTol; }
  double GetDet1() const { return fDet1; }
  double GetDet2() const { return fDet2; }
  double GetCondition() const { return fCondition; }
  int GetRowLwb() const { return fRowLwb; }
  int GetColLwb() const { return fColLwb; }
  void ResetStatus() {
    ResetBit(kInit | kPatternSet | kValuesSet | kMatrixSet | kDecomposed | kDetermined | kCondition |
             kSingular);
  }

protected:
  int Hager(double &est, int iter = 5);
  static void DiagProd(const TVectorD &diag, double tol, double &d1, double &d2);

  // The check that opens every solve: true when the factors are there
  // (decomposing first when needed) and the right-hand side fits them.
  // `misfit`, asked only once the factors are there, gives what is wrong with
  // the right-hand side (null: nothing); that text is then reported at
  // `location`. Either failure invalidates rhs; a failed decomposition says no
  // more than it said itself.
  template <class Misfit> bool ReadyToSolve(TLAObject &rhs, const char *location, Misfit misfit) {
    if (TestBit(kSingular) || (!TestBit(kDecomposed) && !Decompose())) {
      rhs.SetBit(kInvalid);
      return false;
    }
    if (const char *problem = misfit()) {
      Error(location, "%s", problem);
      rhs.SetBit(kInvalid);
      return false;
    }
    return true;
  }
  // The misfit of a right-hand side of `nrows` rows from `lwb` where the
  // factors want `wantRows` rows from `wantLwb`.
  static const char *RowsMisfit(int nrows, int lwb, int wantRows, int wantLwb) {
    return (nrows != wantRows || lwb != wantLwb) ? "vector and matrix incompatible" : nullptr;
  }

  double fTol;
  double fDet1;
  double fDet2;
  double fCondition;
  int fRowLwb;
  int fColLwb;
};

bool DefHouseHolder(const TVectorD &vc, int lp, int l, double &up, double &b, double tol = 0.0);
void ApplyHouseHolder(const TVectorD &vc, double up, double b, int lp, int l, TMatrixDRow &cr);
void ApplyHouseHolder(const TVectorD &vc, double up, double b, int lp, int l, TMatrixDColumn &cc);
void ApplyHouseHolder(const TVectorD &vc, double up, double b, int lp, int l, TVectorD &cv);
void DefGivens(double a, double b, double &c, double &s);
void DefAplGivens(double &a, double &b, double &c, double &s);
void ApplyGivens(double &z1, double &z2, double c, double s);
