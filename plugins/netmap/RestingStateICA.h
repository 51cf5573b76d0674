#pragma once
// Independent component analysis of a resting-state series: FastICA (the
// fixed-point method with symmetric decorrelation and the tanh contrast)
// over a matrix of voxel courses, the row-pointer matrix routines it runs
// on, the singular value decomposition it whitens and decorrelates with,
// and the driver that fills the matrix from an image domain and turns the
// sources into images.
//
// A matrix is `rows` pointers to rows of `cols` doubles (0-based). No
// routine checks the sizes it is given. Allocation failures and singular
// matrices raise plat::Exception.

#include <cstdint>

class ImageList;
class WinDomainInterface;

// ---- Element functions: value, parameter -> value

using ica_fx = double (*)(double x, double par);
double fx_div_c(double x, double c);
double fx_inv_sqrt(double x, double par);
double fx_inv(double x, double par);
double fx_tanh(double x, double par);
double fx_1sub_sqr(double x, double par);
// 0 ... 1 from a 15-bit generator (0 ... 32767 over 32767.0); the parameter
// is ignored.
double fx_rand(double x, double par);
// Restarts the generator of fx_rand; until the first call it is seeded from
// the clock.
void fx_rand_seed(uint32_t seed);

// ---- Storage

// "Error allocating memory!" when the storage cannot be had.
double **mat_create(int rows, int cols);
double *vect_create(int n);
void mat_delete(double **m, int rows, int cols);
void vect_delete(double *v);

// ---- Routines

void mat_zeroize(double **m, int rows, int cols);
void vect_zeroize(double *v, int n);
void vect_apply_fx(double *v, int n, ica_fx fx, double par);
void mat_apply_fx(double **m, int rows, int cols, ica_fx fx, double par);
void mat_copy(double **a, int rows, int cols, double **b);
void mat_mean_rows(double **m, int rows, int cols, double *v);
// The largest diagonal element, starting from m[0][0].
double mat_max_diag(double **m, int rows, int cols);
// m := n x n zeros with v on the diagonal.
void mat_diag(double *v, int n, double **m);
// b (cols x rows) := the transpose of a.
void mat_transpose(double **a, int rows, int cols, double **b);
// Gauss-Jordan with partial pivoting; "Inversion error: Singular matrix!"
// for a pivot of at most 2^-52.
void mat_inverse(double **a, int n, double **b);
void mat_sub(double **a, double **b, int rows, int cols, double **c);
// c (ra x cb) := a . b over the inner length ca; c must be neither operand.
void mat_mult(double **a, int ra, int ca, double **b, int rb, int cb, double **c);
// means := the column means; each column loses its mean.
void mat_center(double **m, int rows, int cols, double *means);
void mat_decenter(double **m, int rows, int cols, double *means);

// Golub-Reinsch: a (m x n, m >= n) becomes U, w the n singular values (not
// negative, not sorted), v (n x n) V itself. With m < n it only writes
// "You must augment A with extra zero rows.\n" to standard error; a value
// that takes more than 30 iterations writes "No convergence in 30
// iterations.\n" and leaves the partial result.
void svdcmp(double **a, int m, int n, double *w, double **v);
// Orders w descending and the columns of u (m x n) and v (n x n) with it.
void svd_sort_descending(double **u, int m, int n, double *w, double **v);

// FastICA's stop measure: max over i of ||m_ii| - 1| (m = W1 . W^T, n x n).
double ica_limit(double **m, int n);

// Where a run of fastICA spent its time: the iterations of the fixed point alone.
struct FastICATimes {
  int iterations = 0;
  double iterationSeconds = 0;
};

// X (rows x cols): observations by variables, returned unchanged. Fills K
// (cols x compc) the transposed whitening, W (compc x compc) the transposed
// unmixing, A (compc x compc) the mixing and S (rows x compc) the sources.
// Answers the number of iterations run; `times`, when given, gets their time.
int fastICA(double **X, int rows, int cols, int compc, double **K, double **W, double **A, double **S,
            FastICATimes *times = nullptr);

// The analysis of one series: one row per voxel (slice, row, column), one
// column per dynamic; the sources become one image per component.
class RestingStateICA {
public:
  static RestingStateICA *instance();
  // Deletes the instance when there is one.
  static void DeleteInstance();
  ~RestingStateICA();
  RestingStateICA(const RestingStateICA &) = delete;
  RestingStateICA &operator=(const RestingStateICA &) = delete;

  void initialize(WinDomainInterface *domain, int components);
  // Pixel (slice s, row y, column x) of dynamic d goes to row
  // s * rows * columns + y * columns + x, column d.
  void getData();
  void allocateOutputMaps(int components);
  // Answers FastICA's iteration count.
  int doICA();
  // One "OUTPUT MAP" image per component (numbered from 1), pixels
  // trunc(100 * S) of the first slice's voxels. The caller owns the list and
  // its images.
  ImageList *exportOutputMapAsImgList();

  double **mat_create(int rows, int cols);

  double **dataMatrix() const { return fData; }
  double **outputMaps() const { return fMaps; }
  int getVoxelCount() const { return fVoxels; }
  int getDynamicCount() const { return fDynamics; }

private:
  RestingStateICA() = default;
  void FreeAll();

  double **fData = nullptr;
  double **fMaps = nullptr;
  int fVoxels = 0;
  int fSlices = 0;
  int fDynamics = 0;
  int fRows = 0;
  int fColumns = 0;
  int fComponents = 0;
  int fMapComponents = 0;
  WinDomainInterface *fDomain = nullptr;
};
