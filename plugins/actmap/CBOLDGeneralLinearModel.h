#pragma once
// The general linear model Y = X b + e fitted to the time series of every
// pixel, slice by slice, by least squares with the pseudo-inverse formed once
// per run. Data and model may be smoothed along time first; the degrees of
// freedom are then the effective ones of the smoothed model. Keeps per slice
// the betas of every pixel and the residual variance. Computed on the run's
// worker; nothing else touches it meanwhile.

#include "matrixkit/TMatrixD.h"

#include <memory>
#include <vector>

class BOLDThread;
class CBOLDDesign;
class CBOLDProcess;
class TGaussianSmoothDomain;
class WinDomainInterface;

struct betaStruct {
  double min = 0.0;
  double max = 0.0;
};

class CBOLDGeneralLinearModel {
public:
  CBOLDGeneralLinearModel(CBOLDProcess *process, CBOLDDesign *design, WinDomainInterface *domain);
  CBOLDGeneralLinearModel(const CBOLDGeneralLinearModel &) = delete;
  CBOLDGeneralLinearModel &operator=(const CBOLDGeneralLinearModel &) = delete;
  ~CBOLDGeneralLinearModel();

  void SetTempSmoothParam();
  // False only when smoothing is asked for with a width <= 0. A design that
  // cannot be estimated raises plat::Exception.
  bool ProcessData(const bool &smooth, const double &fwhm, BOLDThread *thread);
  void EstimateGLM(const int &slice, const int &sliceCount, const TMatrixD &X, const TMatrixD &P,
                   const bool &smooth);

  const std::vector<TMatrixD> &GetBetaMatrices() const { return fBetaMatrices; }
  // Out-of-range indices raise std::out_of_range.
  const std::vector<TMatrixD> &GetGivenBeta(int j) const { return *fBetaImages.at(j); }
  const betaStruct &GetBetaRange(const int &j) const { return fBetaRanges.at(j); }
  int GetNoOfBetas() const { return static_cast<int>(fBetaImages.size()); }
  TMatrixD *GetDesMatProdTransInv() const { return fXtXInv.get(); }
  double GetDf() const { return fDf; }
  const std::vector<TMatrixD> &GetError2Matrices() const { return fErrorMatrices; }

private:
  // v := S (v - mean) + mean over n values, through the scratch array.
  void SmoothMeanPreserving(double *v, int n, int stride, std::vector<double> &scratch) const;

  CBOLDDesign *fDesign;
  WinDomainInterface *fWinDomain;
  std::unique_ptr<TGaussianSmoothDomain> fTempFilter;
  double fInitialFwhm = 4.0;
  double fDf = 0.0;
  std::unique_ptr<TMatrixD> fXtXInv;
  std::vector<TMatrixD> fBetaMatrices;
  std::vector<std::unique_ptr<std::vector<TMatrixD>>> fBetaImages;
  std::vector<betaStruct> fBetaRanges;
  std::vector<TMatrixD> fErrorMatrices;
};
