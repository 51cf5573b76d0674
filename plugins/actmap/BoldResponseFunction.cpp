/*
 * Samples the haemodynamic response from six shape parameters and tells observers about changes.
 * The constructor copies the parameters from the shared settings and computes once. After that the
 * setters only store a value and send the parameter notice; the sampled curve stays as it was
 * until ComputeResponseFunction(0) or HemodynamicResponseFunction runs.
 */
#include "plugins/actmap/BoldResponseFunction.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/BOLDAttrib.h"

#include <cmath>

BoldResponseFunction::BoldResponseFunction(plat::TComponent *, WinDomainInterface *domain)
    : fWinDomain(domain) {
  SetDefaultHRFValues();
  HemodynamicResponseFunction();
}

// Defined here because the header only forward-declares TVectorD, and the unique_ptr needs the
// complete type to delete it.
BoldResponseFunction::~BoldResponseFunction() = default;

void BoldResponseFunction::SetDefaultHRFValues() {
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  fLength = settings->HrfLenSec;
  fPeak1 = settings->HrfPeak1;
  fFwhm1 = settings->HrfFwhm1;
  fPeak2 = settings->HrfPeak2;
  fFwhm2 = settings->HrfFwhm2;
  fDip = settings->HrfDip;
  NotifyResponseFunctionUpdate();
}

void BoldResponseFunction::SetHrfLenSec(const double &value) {
  fLength = value;
  NotifyResponseFunctionUpdate();
}
void BoldResponseFunction::SetHrfPeak1(const double &value) {
  fPeak1 = value;
  NotifyResponseFunctionUpdate();
}
void BoldResponseFunction::SetHrfFwhm1(const double &value) {
  fFwhm1 = value;
  NotifyResponseFunctionUpdate();
}
void BoldResponseFunction::SetHrfPeak2(const double &value) {
  fPeak2 = value;
  NotifyResponseFunctionUpdate();
}
void BoldResponseFunction::SetHrfFwhm2(const double &value) {
  fFwhm2 = value;
  NotifyResponseFunctionUpdate();
}
void BoldResponseFunction::SetHrfDip(const double &value) {
  fDip = value;
  NotifyResponseFunctionUpdate();
}

void BoldResponseFunction::ComputeResponseFunction(const int &mode) {
  if (mode == 0)
    HemodynamicResponseFunction();
}

void BoldResponseFunction::HemodynamicResponseFunction() {
  // Dropped before the accuracy check, so a throw leaves no outdated curve; pointers obtained
  // earlier from GetResponseFunction end here.
  fResponse.reset();
  const double a = BOLDAttrib::GetInstance(fWinDomain)->GetAccuracy();
  if (a <= 0.0)
    throw plat::Exception(
        "BOLDAttrib::GetInstance(fWinDomain)->GetAccuracy() : Should be greater than zero. ");
  // A length of 30 s at accuracy 10 gives 300 samples, at 0 to 29.9 s.
  const int n = static_cast<int>(std::floor(fLength * a + 0.5));
  TVectorD h(n > 0 ? n : 0);
  const double l2 = std::log(2.0);
  // The exponent e is the rate r times the peak time, which puts each curve's maximum, of value 1,
  // exactly at its peak. Peak 5 and width 5 give e1 = 5.545 and r1 = 1.109.
  const double e1 = 8.0 * l2 * fPeak1 * fPeak1 / (fFwhm1 * fFwhm1);
  const double r1 = 8.0 * l2 * fPeak1 / (fFwhm1 * fFwhm1);
  const double e2 = 8.0 * l2 * fPeak2 * fPeak2 / (fFwhm2 * fFwhm2);
  const double r2 = 8.0 * l2 * fPeak2 / (fFwhm2 * fFwhm2);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = i * (1.0 / a);
    if (t >= fLength)
      break;
    const double g1 = std::pow(t / fPeak1, e1) * std::exp(-(t - fPeak1) * r1);
    const double g2 = std::pow(t / fPeak2, e2) * std::exp(-(t - fPeak2) * r2);
    h[i] = g1 - fDip * g2;
    sum += h[i];
  }
  // With the sum at 1, a constant stimulus longer than the response levels off at its own
  // amplitude.
  h *= 1.0 / sum;
  fResponse = std::make_unique<TVectorD>(h);
  NotifyResponseFunctionNew();
}
