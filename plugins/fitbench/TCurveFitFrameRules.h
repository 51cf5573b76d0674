#pragma once
// What the curve-fit frame decides, apart from its widgets: the model of the
// open page, which options are enabled or shown, the settings each page
// writes back, the fit range kept in step with the curve window, and the
// frame's data-modelling domain. The frame copies its widgets into
// `controls` before each call and shows `controls` after it.

#include "plugins/fitbench/TDataModDomain.h"
#include "utilities/Observable.h"

#include <functional>
#include <memory>
#include <string>

enum CurveFitPage { cpKinetic = 0, cpT1 = 1, cpExponential = 2, cpLinear = 3, cpGamma = 4, cpPreProcess = 5 };

// The frame's controls, by page. `...Enabled` and `...Visible` are decided
// by TCurveFitFrameRules::update.
struct CurveFitControls {
  CurveFitPage page = cpKinetic;

  // Kinetic Modelling
  int kineticIndex = 0; // "Extended Tofts (Ktrans, kep, Vp)" .. "One-parameter (Vp)"
  bool fixVp = false, fixVpEnabled = true;
  double fixedVp = 0.2;
  bool fixedVpEnabled = true;
  bool autoDelay = false, autoDelayEnabled = true;
  double tissueDelay = 0;
  bool tissueDelayEnabled = true;
  double hematocrit = 0.45;
  bool washIn = false; // "Specify  wash-in range:"
  int kinMin = 0, kinMax = 0;
  bool kinRangeEnabled = true;
  bool aifFromCurve = false, aifFromCurveEnabled = true;
  bool stdAIF = true, stdAIFSpecsVisible = true;
  double r1 = 4.5, D = 0.1, a1 = 4.0, a2 = 4.78, m1 = 0.144, m2 = 0.011;

  // T1 relaxation
  int seqType = 0; // "Inversion Recovery (IR)", "Saturation Recovery (SR)", "Multi-flip angle"
  double tr = 50;
  bool trVisible = false, irGroupVisible = true;
  bool modulus = true;
  bool baselineOffset = false, baselineOffsetEnabled = true;
  bool lookLocker = false, lookLockerEnabled = true;
  bool invPulse = false, invPulseEnabled = true;
  int t1Weighting = 0;

  // Exponential fit
  bool multiEcho = true; // else multiple b-values
  bool biExp = false;
  bool baselineCorr = false;
  int t2Weighting = 0;

  // Linear
  int linMin = 0, linMax = 0;

  // Gamma var
  bool fixOnset = false, fixAmplitude = false;
  std::string gammaA = "7.00", gammaB = "1.00", gammaC = "2.00";
  int gammaMin = 0, gammaMax = 0;
  int lsqWeight = 100, lsqMin = 0, lsqMax = 0;

  // Pre-process
  int smoothing = 0;
  std::string filterLabel = "0%";

  bool fitEnabled = true;
};

class TCurveFitFrameRules : public Observer {
public:
  static constexpr int kFrameWidth = 450;
  static const char *const kKineticModels[5];

  // Creates the domain (bound to no window) and loads the controls from the
  // settings.
  TCurveFitFrameRules();
  ~TCurveFitFrameRules();
  TCurveFitFrameRules(const TCurveFitFrameRules &) = delete;
  TCurveFitFrameRules &operator=(const TCurveFitFrameRules &) = delete;

  // The list entry of a kinetic model code (the first for an unknown code)
  // and the code of an entry.
  static int KineticIndexOfCode(int code);
  static int KineticCodeOfIndex(int index);
  // False for the Pre-process page, which has no model.
  static bool ModelOfPage(const CurveFitControls &c, DataModel &model);

  void LoadFromSettings();
  // The update handler of "Fit Curve": the domain's model and the enabling.
  void Update();
  // "Fit Curve".
  void FitCurve();
  // False when the gamma-variate range was refused (its message shown).
  bool UpdateSettings();
  void KinModRangeChanged();
  void GammaVarRangeChanged();
  void LinMinChanged();
  void LinMaxChanged();
  void SmoothingChanged(int position);
  void Reset();
  // Ends fitting: aspect 0, then the domain is freed. Null afterwards.
  void End();

  // Aspect 4: the window's range into the open model's range edits.
  void obsUpdate(Observable *, unsigned long long aspects) override;

  TDataModDomain *domain() const { return fDomain.get(); }
  bool acceptEdits() const { return fAcceptEdits; }

  CurveFitControls controls;
  // Called while range values from the domain are written into `controls`
  // (edits not accepted), for the frame to show them.
  std::function<void()> onRangesWritten;

private:
  void StoreRange(int first, int last);
  // The domain's range into the open model's range edits and the x axis offset.
  void TakeRange();

  std::unique_ptr<TDataModDomain> fDomain;
  bool fAcceptEdits = true;
};
