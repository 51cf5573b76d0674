#pragma once
// The plain-text report of a finished fit, one report per model family, as
// lines appended below what the results window already shows. The values
// come from the fitting unit; the T1, T2, DWI and kinetic reports read their
// settings again, since the variant shown is the one the settings name now.

#include "plugins/fitbench/TCurveFitUnit.h"

#include <string>
#include <vector>

// What a report prints of one fit. Vectors are 1-based as the unit's.
struct CurveFitReportValues {
  DataModel model = dmLinear;
  int n = 0;
  std::vector<double> a;       // parameters a1 .. ama
  std::vector<double> covDiag; // cov(i,i)
  double sse = 0, relError = 0, pearson = 0, q = 0, chiSq = 0;
  int iterations = 0;
  LinearFitResults linear;
  RawCurveDescriptors raw;
  KineticResults kinetic;

  double par(int i) const { return i > 0 && i < static_cast<int>(a.size()) ? a[i] : 0.0; }
  double cov(int i) const { return i > 0 && i < static_cast<int>(covDiag.size()) ? covDiag[i] : 0.0; }
};

CurveFitReportValues ReportValuesOf(const TCurveFitUnit &unit);

// Appends the report of the model to `memo`.
void DisplayCurveFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
void DisplayCurveFitResults(const TCurveFitUnit &unit, std::vector<std::string> &memo);

void DisplayLinFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
void DisplayGammaFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
void DisplayIRFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
void DisplayExpFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
void DisplayDWIFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
void DisplayKinModFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo);
