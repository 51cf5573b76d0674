#pragma once
// Special functions, probability densities, distributions and quantiles,
// line shapes (Landau, Vavilov, Voigt) and cylinder functions of the math
// namespace. Free functions of doubles without state, safe from any thread;
// a bad argument is reported through TError::Error with the function's
// qualified name as location, and the function returns a neutral value.

namespace TMath {

// Gamma, beta, error functions and the dilogarithm.
double LnGamma(double z);
double Gamma(double z);
double Gamma(double a, double x);
double GamSer(double a, double x);
double GamCf(double a, double x);
double Beta(double p, double q);
double BetaCf(double x, double a, double b);
double BetaIncomplete(double x, double a, double b);
double Erf(double x);
double Erfc(double x);
double ErfInverse(double x);
double DiLog(double x);

// Densities.
double BreitWigner(double x, double mean = 0, double gamma = 1);
double Gaus(double x, double mean = 0, double sigma = 1, bool normalized = false);
double Poisson(double x, double par);
double PoissonI(double x, double par);
double BetaDist(double x, double p, double q);
double CauchyDist(double x, double t = 0, double s = 1);
double FDist(double F, double N, double M);
double GammaDist(double x, double gamma, double mu = 0, double beta = 1);
double LaplaceDist(double x, double alpha = 0, double beta = 1);
double LogNormal(double x, double sigma, double theta = 0, double m = 1);
double Student(double T, double ndf);

// Distributions.
double Prob(double chi2, int ndf);
double KolmogorovProb(double z);
double Freq(double x);
double BetaDistI(double x, double p, double q);
double BinomialI(double p, int n, int k);
double FDistI(double F, double N, double M);
double LaplaceDistI(double x, double alpha = 0, double beta = 1);
double StudentI(double T, double ndf);

// Quantiles.
double NormQuantile(double p);
double ChisquareQuantile(double p, double ndf);
double StudentQuantile(double p, double ndf, bool lowerTail = true);

// Line shapes.
double Landau(double x, double location = 0, double sigma = 1, bool normalized = false);
double LandauI(double x);
double Vavilov(double x, double kappa, double beta2);
double VavilovI(double x, double kappa, double beta2);
// shape: 14 doubles, edgeworth: 9, cumulative (read only when mode is true):
// steps + 1 doubles, at most 201.
void VavilovSet(double kappa, double beta2, bool mode, double *cumulative, double *shape, double *edgeworth,
                int &kind, int &steps);
double VavilovDenEval(double lambda, const double *shape, const double *edgeworth, int kind);
double Voigt(double x, double sigma, double width, int r = 4);

// Cylinder functions.
double BesselI0(double x);
double BesselI1(double x);
double BesselK0(double x);
double BesselK1(double x);
double BesselI(int n, double x);
double BesselK(int n, double x);
double BesselJ0(double x);
double BesselJ1(double x);
double BesselY0(double x);
double BesselY1(double x);
double StruveH0(double x);
double StruveH1(double x);
double StruveL0(double x);
double StruveL1(double x);

} // namespace TMath
