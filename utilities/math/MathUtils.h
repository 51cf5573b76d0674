#pragma once
// MathUtils: the numeric toolbox of the analysis modules. Every routine is a
// static member working on arrays with inclusive index ranges (nearly always
// starting at 1), allocated and released by the routines below. Failures are
// raised as plat::Exception through nrerror (or the silent plat::EAbort).

#include <complex>
#include <cstdint>
#include <list>
#include <string>

class TVectorD;
class TMatrixD;

// A position in voxel units, voxel centres at integer coordinates.
struct FloatPoint {
  float x, y, z;
};

class MathUtils {
public:
  MathUtils() = default;

  // ---- Arrays with inclusive index ranges
  // A vector over [nl, nh] is one heap block of nh - nl + 2 elements; the
  // returned pointer is offset so that v[nl] is the block's second element.
  // Matrices and tensors keep all their elements in one block, rows (and
  // planes) one after the other, so m[nrl] + ncl walks every element.
  // Allocators never return null: a failure raises nrerror with the text of
  // the failing block, after handing back the blocks already taken.
  static float *vector(int32_t nl, int32_t nh);
  static void free_vector(float *v, int32_t nl, int32_t nh);
  static int *ivector(int32_t nl, int32_t nh);
  static void free_ivector(int *v, int32_t nl, int32_t nh);
  static double *dvector(int32_t nl, int32_t nh);
  static void free_dvector(double *v, int32_t nl, int32_t nh);
  static uint32_t *lvector(int32_t nl, int32_t nh);
  static void free_lvector(uint32_t *v, int32_t nl, int32_t nh);
  static long double *dvector_long(int32_t nl, int32_t nh);
  static void free_dvector_long(long double *v, int32_t nl, int32_t nh);

  static float **GetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static void FreeMatrix(float **m, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static double **GetDMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static void FreeDMatrix(double **m, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static int **iGetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static void iFreeMatrix(int **m, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static bool **BoolGetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static void BoolFreeMatrix(bool **m, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static unsigned char **ByteGetMatrix(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static void ByteFreeMatrix(unsigned char **m, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch);
  static long double **dmatrix_long(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
  static void free_dmatrix_long(long double **m, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);

  static float ***GetTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                            unsigned ndh);
  static void FreeTensor(float ***t, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                         unsigned ndh);
  static unsigned char ***GetByteTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                                        unsigned ndh);
  static void FreeByteTensor(unsigned char ***t, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch,
                             unsigned ndl, unsigned ndh);
  static short ***GetShortTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                                 unsigned ndh);
  static void FreeShortTensor(short ***t, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch,
                              unsigned ndl, unsigned ndh);

  // Raises plat::Exception carrying text; never returns.
  [[noreturn]] static void nrerror(const std::string &text);
  // Halves go towards plus infinity: 2.5 -> 3, -2.5 -> -2.
  static int round(float x);
  // Smallest power of two, at least 1, not below n.
  static int GetSmallestInPowerOf2(int n);

  // ---- Fourier transforms and frequency filters
  // Complex sequences are 1-based and interleaved (re at 2k-1, im at 2k).
  // Forward (+1) is sum h[j] exp(+2 pi i jk/N); the inverse (-1) does not
  // divide by N. Sizes must be powers of two (refused otherwise); a size of
  // 1 or an empty size leaves the data unchanged.
  static void FFT1D(float *data, unsigned long N, int sign);
  static void FFT1D(double *data, unsigned long N, int sign);
  static void complex_FFT(float *data, unsigned int *dims, int ndim, int sign);
  static void fourn(float *data, unsigned long *dims, int ndim, int sign);
  static void twofft(float *x1, float *x2, float *s1, float *s2, unsigned long n);
  static void twofft(double *x1, double *x2, double *s1, double *s2, unsigned long n);
  static void realft(float *data, unsigned long n, int sign);
  static void realft(double *data, unsigned long n, int sign);
  static void FFT2D(float ***data, float **nyq, unsigned d1, unsigned d2, unsigned d3, int sign);
  static void rlft3(float ***data, float **nyq, unsigned long d1, unsigned long d2, unsigned long d3,
                    int sign);
  static void convlv(float *data, unsigned long n, float *response, unsigned long m, int sign, float *result);
  static void Filter1D(float *data, int N, float cut);
  static void LowPassFilter1D(float *y, int n, int percent);
  // FFTSmooth keeps its tables and work space per thread, so worker threads
  // may smooth at once, and applies the smoothing window itself. Filter acts
  // on a spectrum in FFT2D's layout placed for it on its thread; there is
  // none outside a smoothing, so it then does nothing.
  static void FFTSmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                        int minValue, bool isByte);
  static void Filter(int percentY, int percentX, int rows, int cols);

  // ---- Smoothing kernels and volume interpolation
  static void GaussSmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                          int minValue, bool isByte, int x0, int x1, int y0, int y1);
  static float FastSmooth(short *image, unsigned index, unsigned total, int width, float *mean);
  static float FastSmoothF(float *image, unsigned index, unsigned total, int width, float *mean);
  static float **MakeGaussKernel(float w, int *size);
  static void Gauss2DSmooth(short *image, int index, int width, int height, float **kernel, int size,
                            float *value);
  static void Gauss2DSmoothF(float *image, int index, int width, int height, float **kernel, int size,
                             float *value);
  static void Gauss3DSmooth(short **slices, int nx, int ny, int nz, float **work, float *zbuffer, float hx,
                            float hy, float hz, float *kx, float *ky, float *kz, float *edge);
  static float NN(FloatPoint p, short *volume, int nx, int ny, int nz);
  static float NN(FloatPoint p, float *volume, int nx, int ny, int nz);
  static float NN(FloatPoint p, short **slices, int nx, int ny, int nz);
  static float TriLinear(FloatPoint p, short *volume, int nx, int ny, int nz, float outside);
  static float TriLinear(FloatPoint p, float *volume, int nx, int ny, int nz, float outside);
  static float TriLinear(FloatPoint p, short **slices, int nx, int ny, int nz, float outside);
  static float TriCubic(FloatPoint p, short *volume, int nx, int ny, int nz);
  static float TriCubic(FloatPoint p, float *volume, int nx, int ny, int nz);
  static float TriCubic(FloatPoint p, short **slices, int nx, int ny, int nz);
  static void FillCatmullRomFactors(float *w, float t);

  // ---- Dense linear algebra on 1-based row-pointer matrices
  static void ludcmp(float **a, int n, int *pivots, float *parity);
  static void d_ludcmp(double **a, int n, int *pivots, double *parity);
  static void lubksb(float **lu, int n, int *pivots, float *b);
  static void d_lubksb(double **lu, int n, int *pivots, double *b);
  static void InvertMatrix(float **inverse, float **a, int n);
  static void InvertDMatrix(double **inverse, double **a, int n);
  // Results are formed in a temporary and copied as one block of rows x cols
  // elements from c[1][1] on, so c may be an operand.
  static void MMult(float **c, float **a, float **b, int rows, int inner = 0, int cols = 0);
  static void DMMult(double **c, double **a, double **b, int rows, int inner = 0, int cols = 0);
  static void TMMult(float **c, float **a, float **b, int inner, int rows = 0, int cols = 0);
  static void TDMMult(double **c, double **a, double **b, int inner, int rows = 0, int cols = 0);
  static void MAdd(float **c, float **a, float **b, int rows, int cols = 0);
  static void DMAdd(double **c, double **a, double **b, int rows, int cols = 0);
  static void MSubtr(float **c, float **a, float **b, int rows, int cols = 0);
  static void DMSubtr(double **c, double **a, double **b, int rows, int cols = 0);
  static void svdcmp(float **a, int m, int n, float *w, float **v);
  static void dsvdcmp(float **a, int m, int n, float *w, float **v);
  static void dsvdcmp_double(double **a, int m, int n, double *w, double **v);
  static void svbksb(float **u, float *w, float **v, int m, int n, float *b, float *x);
  static void dsvbksb(double **u, double *w, double **v, int m, int n, float *b, double *x);
  static void jacobi(float **a, int n, float *d, float **v, int *rotations);
  static void eigsrt(float *d, float **v, int n);
  static void rotate(float **a, float s, float tau, int i, int j, int k, int l);
  static float pythag(float p, float q);
  static float dpythag(float p, float q);
  static long double dpythag_long(long double p, long double q);

  // ---- Callbacks of the fits and minimisers
  // Model: value at x into *y, partial derivatives into derivs[1..na].
  using ModelFunc = void (*)(float x, float *a, float *y, float *derivs, int na);
  // Basis functions of lfit at x into afunc[1..ma].
  using BasisFunc = void (*)(float x, float *afunc, int ma);
  // Basis values of svdfit's data point i (1-based) from a zero-based input.
  using SvdBasisFunc = void (*)(float dt, float *input, int i, float *afunc);
  // Simplex cost of p[1..ndim] against x[1..n], y[1..n].
  using CostFunc = float (*)(float *p, float *x, float *y, int n);
  using ObjectiveFunc = double (*)(TVectorD &x, void *user);
  using PlainObjectiveFunc = double (*)(TVectorD &x);
  using LineFunc = double (*)(double x, TVectorD &p, TVectorD &xi, PlainObjectiveFunc func);

  // ---- Deconvolution of tissue curves by an arterial input function
  static void aif2matrix(float *aif, float **A, int n);
  static void SVD_aif(float *aif, int n, float **A, float **V, float *w, float *wmax, bool extraColumn,
                      float s);
  static void SVD_deconv(float **U, float **V, float *w, float threshold, float *c, int n, float reserved1,
                         float *peak, float *reserved2, float *reserved3, int *peakIndex, float *r,
                         bool extraColumn);
  static void SVD_deconv_tikhonov(float **U, float **V, float *w, float lambda, float *c, int n,
                                  float reserved1, float *peak, float *reserved2, float *reserved3,
                                  int *peakIndex, float *r, bool extraColumn);
  static float get_Tikhonov_lambda(float **U, float **V, float *w, float *c, int n, float lambdaStart,
                                   int steps);
  static void getSVDResErr(float *c, float **A, float *r, int n, float *fitted, float *squaredError);
  static float getSVD_oscillation(float *r, float peak, int n);
  static float getAUC(float *y, float *t, int n, bool equalSpacing);
  static void FFT_deconv(std::complex<float> *aifSpectrum, float *c, int cutPercent, int n, int L, float dt,
                         float *peak, float *area, float *ratio, bool wiener, int noisePower);

  // ---- Least-squares fitting
  // The fit context read by the model callbacks. It and the state of the
  // Levenberg-Marquardt iteration live per thread, so worker threads may
  // fit at once; a fit and its callbacks run on one thread.
  static thread_local float *fitAuxCurve;
  static thread_local int fitAuxCount;
  static thread_local float fitAuxScalar;
  static thread_local float *fitAbscissae;
  static thread_local int fitPointIndex;

  static void mrqmin(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma, float **covar,
                     float **alpha, float *chisq, ModelFunc funcs, float *lambda, float *rchisq,
                     float *auxCurve, int auxCount, float auxScalar);
  static void mrqcof(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma, float **alpha,
                     float *beta, float *chisq, float *rchisq, ModelFunc funcs);
  static void covstr(float **covar, int ma, int *ia, int mfit);
  static void gaussj(float **a, int n, float **b, int m);
  static void lfit(float *x, float *y, float *sig, int ndat, float *a, int *ia, int ma, float **covar,
                   float *chisq, BasisFunc funcs);
  static void svdfit(float *x, float *y, float *input, int first, int last, float *a, int ma,
                     SvdBasisFunc funcs);
  static void LinFit(float *x, float *y, float &a, float &b, int n);
  static void lin_fit(float *x, float *y, int n, float *sig, float *b, float *a, float *siga, float *sigb,
                      float *r, float *z, float *t, float *prob, float *chi2, float *q);
  static float dfridr(float (*func)(float), float x, float h, float *err);

  // ---- Model curves and simplex fitting
  static void R1exp(float x, float *a, float *y, float *derivs, int na);
  static void R1mod_exp(float x, float *a, float *y, float *derivs, int na);
  static void R1fromFAfit(float x, float *a, float *y, float *derivs, int na);
  static void MonoExp(float x, float *a, float *y, float *derivs, int na);
  static void BiExp(float x, float *a, float *y, float *derivs, int na);
  static void MonoExpLeakage(float x, float *a, float *y, float *derivs, int na);
  static void GaussFit(float x, float *a, float *y, float *derivs, int na);
  static void LorentzFit(float x, float *a, float *y, float *derivs, int na);
  static void ResLeakFit(float x, float *a, float *y, float *derivs, int na);
  static void QuadFit(float x, float *a, float *y, float *derivs, int na);
  static void GammaVarFit(float x, float *a, float *y, float *derivs, int na);
  static void LeakageFit(float x, float *a, float *y, float *derivs, int na);
  static void PermConvFit(float x, float *a, float *y, float *derivs, int na);
  // The integral from s[1] to x of the curve c, taken linearly between its
  // samples s[1..m], against e^(-rate (x - tau)); its derivative by the rate
  // into dRate when given. Past s[m] the curve counts as 0; intervals that do
  // not move forward add nothing.
  static double ExpConvolution(const float *s, const float *c, int m, double x, double rate,
                               double *dRate = nullptr);
  // The same integral at every sample time, out[i] for x = s[i] (i = 1..m);
  // s must not fall.
  static void ExpConvolutionAtSamples(const float *s, const float *c, int m, double rate, double *out);
  static void Polygon(float x, float *p, int n);
  static void LeakageCorr(float dt, float *input, int n, float *afunc);
  static float R2exp_simplex(float *p, float *x, float *y, int n);
  static float LeakageFit_simplex(float *p, float *x, float *y, int n);
  static float PermConvFit_simplex(float *p, float *x, float *y, int n);
  static void amoeba(float *x, float *y, float *p, int ndim, CostFunc funk, int *nfunk, int npts, float *aux);
  static float amotry(float *x, float *y, float **simplex, float *yv, float *psum, int ndim, CostFunc funk,
                      int ihi, float fac, int npts);

  // ---- Bolus arrival, curve tail and gamma-variate fitting
  static int BAT(float *c, int n, int first);
  static int BAT(float *c, float *t, int n, int first);
  static bool GammaFit(float *c, float *t, unsigned n, float dt, float *chisq, float *params, float *area,
                       float *t0, bool replaceCurve, bool skipFilter);
  static void findCurveTail(float *c, int n, float *level, bool byDescent);
  static int IndexOf(float x, float *a, int n);
  static int nearestIndexOf(float x, float *a, int n);

  // ---- One-dimensional minimisation, Powell's method and cubic splines
  // Points and directions are indexed from 0; the directions are xi's columns.
  static void Powell(TVectorD &p, TMatrixD &xi, double ftol, int &iter, double &fret, ObjectiveFunc func,
                     void *user);
  static void Linmin(TVectorD &p, TVectorD &xi, double &fret, ObjectiveFunc func, void *user);
  static void Mnbrak(double &ax, double &bx, double &cx, double &fa, double &fb, double &fc, TVectorD &p,
                     TVectorD &xi, ObjectiveFunc func, void *user);
  static double Brent(double ax, double bx, double cx, double tol, double &xmin, TVectorD &p, TVectorD &xi,
                      ObjectiveFunc func, void *user);
  static double F1dim(double x, TVectorD &p, TVectorD &xi, ObjectiveFunc func, void *user);
  static void powell(TVectorD &p, TMatrixD &xi, double ftol, int &iter, double &fret,
                     PlainObjectiveFunc func);
  static void linmin(TVectorD &p, TVectorD &xi, double &fret, PlainObjectiveFunc func);
  static void mnbrak(double &ax, double &bx, double &cx, double &fa, double &fb, double &fc, LineFunc f,
                     TVectorD &p, TVectorD &xi, PlainObjectiveFunc func);
  static double brent(double ax, double bx, double cx, double tol, double &xmin, LineFunc f, TVectorD &p,
                      TVectorD &xi, PlainObjectiveFunc func);
  static double f1dim(double x, TVectorD &p, TVectorD &xi, PlainObjectiveFunc func);
  static void spline(double *x, double *y, int n, double yp1, double ypn, double *y2);
  static void splint(double *xa, double *ya, double *y2a, int n, double x, double *y);

  // ---- Statistics, tests, sorting and histogram limits
  static float gammaln(float x);
  static double gammaln(double x);
  static float gammp(float a, float x);
  static float gammq(float a, float x);
  static void gser(float *gamser, float a, float x, float *gln);
  static void gcf(float *gammcf, float a, float x, float *gln);
  static double betai(double a, double b, double x);
  static double betacf(double a, double b, double x);
  static float avevar(float *data, unsigned long n, float *ave, float *var);
  static void ttest(float *data1, unsigned long m, float *data2, unsigned long n, float *t, float *prob);
  static void pttest(float *data1, float *data2, unsigned long n, float *t, float *prob);
  static double Pearsons(float *x, float *y, int n);
  static double PearsonCorrelationCoefficient(double *x, double *y, unsigned n);
  static double GetMedianValue(std::list<double> *values);
  static float select(unsigned long k, unsigned long n, float *arr);
  static void sort(unsigned long n, float *arr);
  static void isort(unsigned long n, int *arr);
  static void IndexSort(float *arr, int *indx, unsigned long n);
  static void findImgHistLimits(const short *img, unsigned n, short &high, short &low, float frac,
                                bool skipZeros);
  // The same for n values whose smallest and largest the caller knows.
  static void findImgHistLimits(const short *img, unsigned n, int lo, int hi, short &high, short &low,
                                float frac, bool skipZeros);
  static short findImNoiseCutoff(short *img, unsigned n);
  static float eliminateOutlayers(float *data, unsigned n, float frac);
  static float getBgVar(float mean, int *levels, int *counts, int split, int nbins, int total);

  // ---- Curve derivatives, correlation and peak search
  static void Grad(float *y, int n, bool normalize);
  static void Laplacian(float *y, int n);
  static int xcorr(float *x, float *y, int n);
  static void autocorr(float *y, int n);
  static void fastTempSmooth(float *y, unsigned int n);
  static void FindPeak(float *y, int n, float &peak, int &index);
  static void FindPeaks(float *y, int n, float &peak1, float &peak2, int &index1, int &index2);
};
