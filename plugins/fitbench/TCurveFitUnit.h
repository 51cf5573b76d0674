#pragma once
// Fits one model to one region curve for the data-modelling domain: the
// constructor prepares the model's samples, weights and start values (the
// kinetic model does its whole analysis there), fitCurve runs the engine,
// getFittedCurve evaluates the result. Vectors are 1-based, as the toolbox's.

#include "plugins/fitbench/TDataModDomain.h"
#include "utilities/Observable.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <string>
#include <vector>

// The weighted straight line y = a + b x of the line fit.
struct LinearFitResults {
  float a = 0, b = 0;       // intercept, slope
  float siga = 0, sigb = 0; // their standard errors
  float r = 0, z = 0, t = 0, prob = 0;
  float chi2 = 0, q = 0;
};

// Descriptors of a measured curve; its last sample is left out.
struct RawCurveDescriptors {
  float peak = -1000.0f;
  int peakIndex = 0; // 1-based
  float timeOfPeak = 0;
  float auc = 0;
};

struct KineticResults {
  float tissueArrival = 0, tissueWashIn = 0, tissueWashOut = 0;
  float aifWashIn = 0, aifWashOut = 0, aifArrival = 0;
  RawCurveDescriptors aif;
  float residuePeakFlow = 0, residueAUC = 0, residueBV = 0, residueMTT = 0, residueDelay = 0;
  float residueKtrans = 0, residueVe = 0, residueKep = 0;
  int lag = 0; // AIF-tissue lag in scans
  float r2 = 0;
  int first = 0, count = 0;   // the linear model's rows: samples first .. first + count - 1
  std::vector<float> residue; // 0-based
};

class TCurveFitUnit : public Observer {
public:
  // Reads the domain's lists, range and model and runs the model's set-up;
  // its errors leave the constructor.
  explicit TCurveFitUnit(TDataModDomain *domain);
  ~TCurveFitUnit();
  TCurveFitUnit(const TCurveFitUnit &) = delete;
  TCurveFitUnit &operator=(const TCurveFitUnit &) = delete;

  // False when the engine raised an error; lastError() tells which.
  bool fitCurve();
  void doLSQFit();
  void doLinFit();
  // Owned by the unit.
  std::vector<ROIstruct> *getFittedCurve();
  // The simplex engine needs an objective, which no model installs.
  void doSimplexFit();

  void initiateParameter();
  void freeParameters();
  void setVectors();
  int findNearestIndex(float t) const;
  float findBasicKinModParam(float &auc, float &timeOfPeak, int &peakIndex, float &peak,
                             const float *curve) const;
  void findWashInWashOutParams(const float *curve, int &first, int &last, int peakIndex, float peak,
                               float &washIn, float &washOut, float &arrival, bool detect) const;
  void makeSyntheticAIF(float *aif);
  static float getChiSq(float **design, const float *y, const float *p, int model, int count);

  void obsUpdate(Observable *, unsigned long long) override {}

  // ---- What the fit found, for the reports and the tests
  DataModel model() const { return fModel; }
  int n() const { return fN; }
  int ma() const { return fMa; }
  const float *x() const { return fX.get(); }
  const float *y() const { return fY.get(); }
  const float *sigma() const { return fSig.get(); }
  const float *a() const { return fA.get(); }
  const int *ia() const { return fIa.get(); }
  const float *aifVector() const { return fAIFVec.get(); }
  const float *kineticFittedCurve() const { return fKinFit.get(); }
  MathUtils::ModelFunc modelFunction() const { return fFunc; }
  float **covariance() const { return fMatrices.covar.get(); }
  int xmin() const { return fXmin; }
  int xmax() const { return fXmax; }
  const LinearFitResults &linear() const { return fLin; }
  const RawCurveDescriptors &raw() const { return fRaw; }
  const KineticResults &kinetic() const { return fKin; }
  float chiSq() const { return fChiSq; }
  float relError() const { return fRelErr; }
  float sse() const { return fSSE; }
  double pearson() const { return fPearson; }
  float q() const { return fQ; }
  int iterations() const { return fIterations; }
  bool deconvolution() const { return fDeconv; }
  const std::string &lastError() const { return fLastError; }
  TDataModDomain *domain() const { return fDomain; }

private:
  void initIRFit();
  void initMultiFAFit();
  void initExpFit();
  void initDWIFit();
  void initGammaFit();
  void initLinFit();
  void initKinModFit();
  void findInitKinFitParams();
  void findKinParamsFromDeconv();
  void findKinParamsFromResidue(float *aif, int count, float dt);
  void solveLinearKineticModel(int first, int count);
  float value(int i) const;

  int fN = 0;
  int fMa = 0;
  utilities::WorkVector<float> fA, fKinFit, fX, fY, fSig, fAIFVec;
  utilities::WorkVector<int> fIa;
  utilities::FitMatrices fMatrices;
  LinearFitResults fLin;
  float fChiSq = 0, fRelErr = 0, fSSE = 0, fQ = 0;
  double fPearson = 0;
  RawCurveDescriptors fRaw;
  KineticResults fKin;
  bool fDeconv = false;
  int fIterations = 0;
  std::vector<float> *fXdata = nullptr;
  std::vector<ROIstruct> *fYdata = nullptr;
  std::vector<float> *fAIFList = nullptr;
  std::vector<ROIstruct> fFitted;
  int fXmin = 0, fXmax = 0;
  TDataModDomain *fDomain = nullptr;
  MathUtils::ModelFunc fFunc = nullptr;
  MathUtils::CostFunc fSimplexObjective = nullptr;
  DataModel fModel = dmLinear;
  std::string fLastError;
};
