#pragma once
// MathUtils: the numeric toolbox of the analysis modules. Every routine is a
// static member working on arrays with inclusive index ranges (nearly always
// starting at 1), allocated and released by the routines below. Failures are
// raised as plat::Exception through nrerror (or the silent plat::EAbort).

#include <cstdint>
#include <list>
#include <string>

// A position in voxel units, voxel centres at integer coordinates.
struct FloatPoint {
  float x, y, z;
};

class MathUtils {
public:
  MathUtils() = default;

  // ---- Arrays with inclusive index ranges ---------------------------------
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

  static float ***GetTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl, unsigned ndh);
  static void FreeTensor(float ***t, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                         unsigned ndh);
  static unsigned char ***GetByteTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                                        unsigned ndh);
  static void FreeByteTensor(unsigned char ***t, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch,
                             unsigned ndl, unsigned ndh);
  static short ***GetShortTensor(unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                                 unsigned ndh);
  static void FreeShortTensor(short ***t, unsigned nrl, unsigned nrh, unsigned ncl, unsigned nch, unsigned ndl,
                              unsigned ndh);

  // Raises plat::Exception carrying text; never returns.
  [[noreturn]] static void nrerror(const std::string &text);
  // Halves go towards plus infinity: 2.5 -> 3, -2.5 -> -2.
  static int round(float x);
  // Smallest power of two, at least 1, not below n.
  static int GetSmallestInPowerOf2(int n);

  // ---- Fourier transforms and frequency filters ---------------------------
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
  static void rlft3(float ***data, float **nyq, unsigned long d1, unsigned long d2, unsigned long d3, int sign);
  static void convlv(float *data, unsigned long n, float *response, unsigned long m, int sign, float *result);
  static void Filter1D(float *data, int N, float cut);
  static void LowPassFilter1D(float *y, int n, int percent);
  // Spectrum state lives per thread, so worker threads may smooth at once;
  // Filter acts on the spectrum of the FFTSmooth running on its thread.
  static void FFTSmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                        int minValue, bool isByte);
  static void Filter(int percentY, int percentX, int rows, int cols);

  // ---- Smoothing kernels and volume interpolation -------------------------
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

  // ---- Dense linear algebra on 1-based row-pointer matrices ---------------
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

  // ---- Statistics, tests, sorting and histogram limits --------------------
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
  static void findImgHistLimits(short *img, unsigned n, short &high, short &low, float frac, bool skipZeros);
  static short findImNoiseCutoff(short *img, unsigned n);
  static float eliminateOutlayers(float *data, unsigned n, float frac);
  static float getBgVar(float mean, int *levels, int *counts, int split, int nbins, int total);

  // ---- Curve derivatives, correlation and peak search ---------------------
  static void Grad(float *y, int n, bool normalize);
  static void Laplacian(float *y, int n);
  static int xcorr(float *x, float *y, int n);
  static void autocorr(float *y, int n);
  static void fastTempSmooth(float *y, unsigned int n);
  static void FindPeak(float *y, int n, float &peak, int &index);
  static void FindPeaks(float *y, int n, float &peak1, float &peak2, int &index1, int &index2);
};
