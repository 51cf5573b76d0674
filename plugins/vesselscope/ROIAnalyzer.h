#pragma once
// The region curve analyser of the vessel analysis: it turns the dual-echo
// signal curves of the user's region into ΔR2 curves, builds reference
// curves from every voxel of the functional series whose curve looks like a
// bolus passage, fits gamma-variate and Gaussian bolus models to a curve and
// removes the leakage share of a curve. Its input comes from the multi-channel
// domain of the window it is bound to; baseline and timing from the perfusion
// settings. One instance for the process; main thread only (the
// Levenberg-Marquardt routine keeps state between the steps of a fit).

#include "stagechain/TMCDomainInterface.h"
#include "utilities/Observable.h"
#include "utilities/math/MathUtils.h"

#include <cstdint>
#include <memory>
#include <vector>

class WinDomainInterface;

// Where the bolus lies in a smoothed curve s[1..m] and the start values taken
// from it. Indexes are 1-based like the fit data; peak is 0 when no value
// exceeds the scan's start.
struct BolusWindow {
  int peak = 0;
  float peakValue = 0.0f;
  int first = 1;         // gamma variate: last index before the peak at or below 0.2 of it
  int last = 0;          // end of the fitted points
  float riseTime = 0.0f; // gamma variate: (peak - first) x dt, 0.1 s when 0
  float start[5] = {};   // start parameters, 1-based in fit order
};

class ROIAnalyzer : public Observer {
public:
  // The multi-channel aspects the analyser is attached for; it acts on none.
  static constexpr int kInterestAspects[2] = {38, 48};

  static ROIAnalyzer *getInstance();
  // Detaches the analyser from its domain, then frees it.
  static void deleteInstance();

  ROIAnalyzer(const ROIAnalyzer &) = delete;
  ROIAnalyzer &operator=(const ROIAnalyzer &) = delete;

  // Binds the window and the multi-channel domain of its cookie
  // "MCDomainInterface" and observes that domain; a plat::Exception without it.
  void setInterface(WinDomainInterface *window);
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // ΔR2 of the region's echo-1 curve into out1 and of its echo-2 curve into
  // out2 (null: echo 1 only), one value per dynamic of the region curve.
  void convertSIR2(float *out1, float *out2);
  // Renews the noise level, the echo times, the mean ΔR2 curves of the valid
  // voxels and their running sums from the functional series; answers the
  // number of dynamics, 0 when nothing was computed.
  int extractMeanCurves();
  // The validity test of one voxel's fDynCount signal values per echo.
  void isValidDynCurve(float *curve1, float *curve2, bool *valid1, bool *valid2);

  // Fit a model to n ΔR2 values and write n x fSamplesPerInterval samples of
  // it into out (zeros when no model was made). The answer is not used.
  bool doGammaFit(float *curve, int n, float *out);
  bool doGaussFit(float *curve, int n, float *out);
  // The Levenberg-Marquardt loop on 1-based data; n dynamics size the model
  // curve. True when a model curve was made.
  bool fitGammaCurve(float *x, float *y, float *sig, int ndata, int n, float *params, int *fitFlags,
                     int parameterCount);
  bool fitGaussCurve(float *x, float *y, float *sig, int ndata, int n, float *params, int *fitFlags,
                     int parameterCount);
  void getGammaCurve(int count, float step);
  void getGaussCurve(int count, float step);

  // Removes K1 x cumulative curve from the fDynCount values of curve, K1 fitted
  // with the echo's mean and cumulative curves.
  void getWeisskoffLeakage(float *curve, bool echo2);

  // The bolus windows and start values of the two fits on a smoothed curve
  // s[1..m] sampled every dt seconds.
  static BolusWindow gaussWindow(const float *s, int m, float dt);
  static BolusWindow gammaWindow(const float *s, int m, float dt, float *xWork, float *yWork);

  // ---- State, for the panel and the strip
  int fDynCount = 0;
  int16_t fNoiseLevel = 1;
  TMCDomainInterface *fMCDomain = nullptr;
  WinDomainInterface *fDomain = nullptr;
  WinDomainInterface *fFuncDomain = nullptr;
  float fEchoTime1 = 0.0f, fEchoTime2 = 0.0f; // seconds; 0 until an extraction reads them
  // Empty when absent; the second mean and cumulative curves exist only with two echoes.
  std::vector<float> fMeanCurve1, fMeanCurve2;
  std::vector<float> fCumulativeCurve1, fCumulativeCurve2;
  std::vector<float> fModelCurve; // empty: no model
  float fLeakageCoefficient = 0.0f;
  float fGammaOnset = 0.0f, fGammaAlpha = 0.0f, fGammaRate = 0.0f, fGammaScale = 0.0f;
  float fGaussCentre = 0.0f, fGaussWidth = 0.0f, fGaussAmplitude = 0.0f;
  MathUtils::ModelFunc fModelFunction = nullptr;
  int fSamplesPerInterval = 1;

private:
  ROIAnalyzer() = default;
  ~ROIAnalyzer() = default;
  friend struct std::default_delete<ROIAnalyzer>;

  // The fit data of doGammaFit and doGaussFit; false when there is no peak
  // inside the curve to fit.
  struct FitData;
  bool prepareFit(const float *curve, int n, FitData &data);
  bool runFit(float *x, float *y, float *sig, int ndata, int n, float *params, int *fitFlags,
              int parameterCount, MathUtils::ModelFunc model);
  bool finishFit(bool made, int n, float *out);

  static std::unique_ptr<ROIAnalyzer> fInstance;
};
