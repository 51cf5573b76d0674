#pragma once
// The haemodynamic response: a gamma-variate peak minus a scaled gamma-variate
// undershoot, each given by its peak time and width, sampled at the window's
// BOLD accuracy and normalised to sum 1. Aspects: 0 a parameter changed,
// 1 a new response was computed. Main thread only.

#include "utilities/NApplicationGlobals.h"

#include <memory>

class TVectorD;
class WinDomainInterface;
namespace plat {
class TComponent;
}

class BoldResponseFunction : public Domain {
public:
  // Takes the parameters from the domain's settings and computes the
  // response; a failure of the computation leaves the constructor.
  BoldResponseFunction(plat::TComponent *owner, WinDomainInterface *domain);
  BoldResponseFunction(const BoldResponseFunction &) = delete;
  BoldResponseFunction &operator=(const BoldResponseFunction &) = delete;
  ~BoldResponseFunction() override;

  void SetDefaultHRFValues();
  void SetHrfLenSec(const double &value);
  void SetHrfPeak1(const double &value);
  void SetHrfFwhm1(const double &value);
  void SetHrfPeak2(const double &value);
  void SetHrfFwhm2(const double &value);
  void SetHrfDip(const double &value);
  double GetHrfLenSec() const { return fLength; }
  double GetHrfPeak1() const { return fPeak1; }
  double GetHrfFwhm1() const { return fFwhm1; }
  double GetHrfPeak2() const { return fPeak2; }
  double GetHrfFwhm2() const { return fFwhm2; }
  double GetHrfDip() const { return fDip; }

  // Mode 0 recomputes; any other mode does nothing.
  void ComputeResponseFunction(const int &mode);
  void HemodynamicResponseFunction();
  void NotifyResponseFunctionUpdate() { notify(makeAspectSet(0)); }
  void NotifyResponseFunctionNew() { notify(makeAspectSet(1)); }
  // Null before the first computation and after a failed one.
  TVectorD *GetResponseFunction() const { return fResponse.get(); }
  Observable *getObservable() { return this; }

private:
  std::unique_ptr<TVectorD> fResponse;
  WinDomainInterface *fWinDomain;
  double fLength = 0.0;
  double fPeak1 = 0.0;
  double fFwhm1 = 0.0;
  double fPeak2 = 0.0;
  double fFwhm2 = 0.0;
  double fDip = 0.0;
};
