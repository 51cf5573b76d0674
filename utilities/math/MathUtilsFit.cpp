// Least-squares fitting: Levenberg-Marquardt, Gauss-Jordan, linear fits by
// normal equations and by SVD, straight lines and a numerical derivative.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include "platform/rtl/Exception.h"

#include <cmath>
#include <utility>

using utilities::WorkMatrix;
using utilities::WorkVector;
using utilities::detail::FPGuard;

// Fits models to data by least squares on 1-based float arrays and keeps the iteration state per
// thread. The nonlinear fit advances one step per call: Curvature sums the normal equations,
// GaussJordan solves them, and MarquardtStep accepts or rejects the trial parameters, with lambda
// carrying the control from call to call. The working buffers and last accepted chi-square live in
// gFit between those calls, while the fields below are left for a model function to read during
// evaluation. Inside, failures travel as false returns; the public mrqmin, mrqcof and gaussj turn
// them into plat::Abort. The linear, SVD and straight-line fits and the derivative finish in a
// single call and keep nothing afterwards.
thread_local float *MathUtils::fitAuxCurve = nullptr;
thread_local int MathUtils::fitAuxCount = 0;
thread_local float MathUtils::fitAuxScalar = 0.0f;
thread_local float *MathUtils::fitAbscissae = nullptr;
// Set to the 1-based number of the current point before each model call, so a model can look up
// per-point data that x alone does not identify.
thread_local int MathUtils::fitPointIndex = 0;

namespace {

// The iteration state kept between the calls of one fit on this thread.
struct FitState {
  float *atry = nullptr, *beta = nullptr, *da = nullptr;
  float **oneda = nullptr;
  // These are the sizes the buffers were allocated with. Release passes them back as bounds, so
  // they must not change while the buffers are held.
  int ma = 0, mfit = 0;
  float ochisq = 0.0f, orchisq = 0.0f;

  bool Open() const { return atry && beta && da && oneda; }
  // Each pointer is tested separately because an allocation may throw halfway through opening.
  // Nulling them afterwards makes a second call harmless and makes Open report false.
  void Release() {
    if (oneda)
      MathUtils::FreeMatrix(oneda, 1, mfit, 1, 1);
    if (da)
      MathUtils::free_vector(da, 1, ma);
    if (beta)
      MathUtils::free_vector(beta, 1, ma);
    if (atry)
      MathUtils::free_vector(atry, 1, ma);
    atry = beta = da = nullptr;
    oneda = nullptr;
  }
  ~FitState() { Release(); }
};

// One state per thread means one open fit per thread: starting another frees the buffers of the
// first.
thread_local FitState gFit;

// Counts the nonzero flags, which gives the size of the reduced system: flags 1, 0, 1 give 2.
// Parameters with a zero flag are held at their value in a.
int CountFitted(const int *ia, int ma) {
  int mfit = 0;
  for (int j = 1; j <= ma; ++j)
    if (ia[j])
      ++mfit;
  return mfit;
}

// mrqcof with a status: false when the sums met a floating-point fault.
bool Curvature(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma, float **alpha,
               float *beta, float *chisq, float *rchisq, MathUtils::ModelFunc funcs) {
  FPGuard guard;
  WorkVector<float> dydaV(1, ma);
  float *dyda = dydaV.get();
  for (int l = 1; l <= ma; ++l)
    dyda[l] = 0.0f;
  const int mfit = CountFitted(ia, ma);
  for (int j = 1; j <= mfit; ++j) {
    // Only the lower triangle is cleared and summed; the upper one is mirrored from it after the
    // last point.
    for (int k = 1; k <= j; ++k)
      alpha[j][k] = 0.0f;
    beta[j] = 0.0f;
  }
  *chisq = 0.0f;
  if (rchisq)
    *rchisq = 0.0f;
  for (int i = 1; i <= ndata; ++i) {
    MathUtils::fitPointIndex = i;
    float ymod = 0.0f;
    funcs(x[i], a, &ymod, dyda, ma);
    // Weight of the point, so sig must not be zero: a sig of 0.5 gives a weight of 4.
    const float sig2i = 1.0f / (sig[i] * sig[i]);
    const float dy = y[i] - ymod;
    // l walks all parameters while j counts only the fitted ones, packing the sums into rows 1 to
    // mfit. With flags 1, 0, 1, parameter 3 lands in row 2, and its products with parameters 1 and
    // 3 go to columns 1 and 2.
    for (int j = 0, l = 1; l <= ma; ++l) {
      if (!ia[l])
        continue;
      const float wt = dyda[l] * sig2i;
      ++j;
      for (int k = 0, m = 1; m <= l; ++m)
        if (ia[m])
          alpha[j][++k] += wt * dyda[m];
      beta[j] += dy * wt;
    }
    *chisq += dy * dy * sig2i;
    // rchisq sums squared residuals relative to the data, ignoring sig: y 4 against a model value
    // of 3 adds 0.0625. Points with y equal to 0 are left out because the ratio has no value
    // there.
    if (rchisq && y[i] != 0.0f)
      *rchisq += dy * dy / (y[i] * y[i]);
  }
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k)
      alpha[k][j] = alpha[j][k];
  return !guard.Fired();
}

// gaussj with a status: false for a singular matrix or a floating-point fault.
bool GaussJordan(float **a, int n, float **b, int m) {
  FPGuard guard;
  WorkVector<int> indxcV(1, n), indxrV(1, n), ipivV(1, n);
  int *indxc = indxcV.get(), *indxr = indxrV.get(), *ipiv = ipivV.get();
  for (int j = 1; j <= n; ++j)
    ipiv[j] = 0;
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    int irow = 0, icol = 0;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1)
        continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          // The comparison includes equality so that a matrix of zeros still yields a pivot
          // position; the zero pivot test further down then rejects it. A NaN fails the comparison
          // and is never chosen.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          return false;
        }
      }
    }
    // No element compared at all (only NaN left): as singular as a zero pivot.
    if (icol == 0)
      return false;
    ++ipiv[icol];
    // Moves the pivot onto the diagonal by exchanging rows. b follows, so its solutions need no
    // reordering, but the inverse ends up with its columns permuted.
    if (irow != icol) {
      for (int l = 1; l <= n; ++l)
        std::swap(a[irow][l], a[icol][l]);
      for (int l = 1; l <= m; ++l)
        std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0.0f)
      return false;
    const float pivinv = 1.0f / a[icol][icol];
    // Writing 1 before the scaling lets the inverse grow in the space of a. For a = 2 and b = 6, a
    // becomes 0.5 and b becomes 3.
    a[icol][icol] = 1.0f;
    for (int l = 1; l <= n; ++l)
      a[icol][l] *= pivinv;
    for (int l = 1; l <= m; ++l)
      b[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol)
        continue;
      const float dum = a[ll][icol];
      a[ll][icol] = 0.0f;
      for (int l = 1; l <= n; ++l)
        a[ll][l] -= a[icol][l] * dum;
      for (int l = 1; l <= m; ++l)
        b[ll][l] -= b[icol][l] * dum;
    }
  }
  // Undoes the column permutation of the inverse. The exchanges must run in the reverse of the
  // order in which they were recorded.
  for (int l = n; l >= 1; --l)
    if (indxr[l] != indxc[l])
      for (int k = 1; k <= n; ++k)
        std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  return !guard.Fired();
}

} // namespace

// Frees the buffers of a fit abandoned before its closing call with lambda 0; does nothing if none
// is open.
void utilities::detail::ReleaseFitState() { gFit.Release(); }

// The caller starts with a negative lambda, repeats the call with lambda as it was returned, and
// finishes with lambda set to 0 to get the covariances. ma, ia and the data must stay the same
// throughout, since the buffers and alpha were built from them. False means the fit has failed and
// its state is gone.
bool utilities::detail::MarquardtStep(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma,
                                      float **covar, float **alpha, float *chisq, MathUtils::ModelFunc funcs,
                                      float *lambda, float *rchisq, float *auxCurve, int auxCount,
                                      float auxScalar) {
  MathUtils::fitAuxCurve = auxCurve;
  MathUtils::fitAuxCount = auxCount;
  MathUtils::fitAuxScalar = auxScalar;
  MathUtils::fitAbscissae = x;
  FitState &st = gFit;
  // Every way out below that is not a step taken closes the iteration.
  auto fail = [&st] {
    st.Release();
    return false;
  };
  try {
    FPGuard guard;
    if (*lambda < 0.0f) {
      st.Release();
      st.ma = ma;
      st.mfit = CountFitted(ia, ma);
      st.atry = MathUtils::vector(1, ma);
      st.beta = MathUtils::vector(1, ma);
      st.da = MathUtils::vector(1, ma);
      st.oneda = MathUtils::GetMatrix(1, st.mfit, 1, 1);
      *lambda = 0.0001f;
      if (!Curvature(x, y, sig, ndata, a, ia, ma, alpha, st.beta, chisq, rchisq, funcs))
        return fail();
      st.ochisq = *chisq;
      // Pass rchisq on every call of a fit or on none: a rejected step writes this saved value
      // back.
      if (rchisq)
        st.orchisq = *rchisq;
      for (int j = 1; j <= ma; ++j)
        st.atry[j] = a[j];
    }
    // With no fit open, a call with a nonnegative lambda changes no results and still reports
    // success.
    if (!st.Open())
      return true;
    const int mfit = st.mfit;
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k)
        covar[j][k] = alpha[j][k];
      // Enlarging the diagonal shortens the step and turns it towards steepest descent; a small
      // lambda leaves nearly the plain Gauss-Newton step. With lambda 0 the matrix is alpha
      // itself, so its inverse is the covariance matrix.
      covar[j][j] = alpha[j][j] * (1.0f + *lambda);
      st.oneda[j][1] = st.beta[j];
    }
    if (!GaussJordan(covar, mfit, st.oneda, 1))
      return fail();
    for (int j = 1; j <= mfit; ++j)
      st.da[j] = st.oneda[j][1];
    // The closing call takes no step: a stays as last accepted, covar is spread to full parameter
    // order, and the buffers are freed.
    if (*lambda == 0.0f) {
      MathUtils::covstr(covar, ma, ia, mfit);
      st.Release();
      return true;
    }
    // Divides two kinds of fault: one met up to here ends the fit, whereas one met while forming
    // or evaluating the trial only rejects the step.
    if (guard.Restart())
      return fail();
    for (int j = 0, l = 1; l <= ma; ++l)
      if (ia[l])
        st.atry[l] = a[l] + st.da[++j];
    // A trial step so long that the parameters or the model overflow there
    // is a step too far, not a failed fit: it is rejected like any step that
    // does not lower the chi-square, and the next one is shorter.
    const bool trialEvaluated =
        !guard.Restart() && Curvature(x, y, sig, ndata, st.atry, ia, ma, covar, st.da, chisq, rchisq, funcs);
    // covar and da now hold the curvature and gradient of the trial point, and become the current
    // ones only if chi-square fell. Otherwise alpha, beta and a stay put and the next call solves
    // the same system with a larger lambda: 0.0001 becomes 0.001, against 0.00001 after a success.
    if (trialEvaluated && *chisq < st.ochisq) {
      *lambda = static_cast<float>(*lambda * 0.1);
      st.ochisq = *chisq;
      if (rchisq)
        st.orchisq = *rchisq;
      for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= mfit; ++k)
          alpha[j][k] = covar[j][k];
        st.beta[j] = st.da[j];
      }
      for (int l = 1; l <= ma; ++l)
        if (ia[l])
          a[l] = st.atry[l];
    } else {
      *lambda = static_cast<float>(*lambda * 10.0);
      *chisq = st.ochisq;
      if (rchisq)
        *rchisq = st.orchisq;
    }
    if (guard.Fired())
      return fail();
    return true;
  } catch (...) {
    // what is left to raise here: a failed allocation, or a model function's own exception
    return fail();
  }
}

void MathUtils::mrqmin(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma, float **covar,
                       float **alpha, float *chisq, ModelFunc funcs, float *lambda, float *rchisq,
                       float *auxCurve, int auxCount, float auxScalar) {
  if (!utilities::detail::MarquardtStep(x, y, sig, ndata, a, ia, ma, covar, alpha, chisq, funcs, lambda,
                                        rchisq, auxCurve, auxCount, auxScalar))
    plat::Abort();
}

void MathUtils::mrqcof(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma, float **alpha,
                       float *beta, float *chisq, float *rchisq, ModelFunc funcs) {
  bool ok = false;
  try {
    ok = Curvature(x, y, sig, ndata, a, ia, ma, alpha, beta, chisq, rchisq, funcs);
  } catch (...) {
  }
  if (!ok)
    plat::Abort();
}

// Spreads the packed mfit by mfit covariances to their places in the full ma by ma matrix, with
// zeros for held parameters. Flags 1, 0, 1 move the variance in [2][2] to [3][3] and leave row and
// column 2 zero.
void MathUtils::covstr(float **covar, int ma, int *ia, int mfit) {
  for (int i = mfit + 1; i <= ma; ++i)
    for (int j = 1; j <= i; ++j)
      covar[i][j] = covar[j][i] = 0.0f;
  int k = mfit;
  // Runs from the highest parameter down so that a packed row is moved before its place is needed
  // by a lower one. Both columns and rows are exchanged to keep the matrix symmetric.
  for (int j = ma; j >= 1; --j) {
    if (!ia[j])
      continue;
    for (int i = 1; i <= ma; ++i)
      std::swap(covar[i][k], covar[i][j]);
    for (int i = 1; i <= ma; ++i)
      std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

void MathUtils::gaussj(float **a, int n, float **b, int m) {
  bool ok = false;
  try {
    ok = GaussJordan(a, n, b, m);
  } catch (...) {
  }
  if (!ok)
    plat::Abort();
}

void MathUtils::lfit(float *x, float *y, float *sig, int ndat, float *a, int *ia, int ma, float **covar,
                     float *chisq, BasisFunc funcs) {
  const int mfit = CountFitted(ia, ma);
  if (mfit == 0)
    nrerror("lfit: no parameters to be fitted");
  WorkMatrix<float> beta(1, ma, 1, 1);
  WorkVector<float> afuncV(1, ma);
  float *afunc = afuncV.get();
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k)
      covar[j][k] = 0.0f;
    beta[j][1] = 0.0f;
  }
  for (int i = 1; i <= ndat; ++i) {
    funcs(x[i], afunc, ma);
    float ym = y[i];
    // The part of the model due to held parameters is taken off the data first, so only the fitted
    // ones have to explain the rest.
    if (mfit < ma)
      for (int j = 1; j <= ma; ++j)
        if (!ia[j])
          ym -= a[j] * afunc[j];
    const float sig2i = 1.0f / (sig[i] * sig[i]);
    for (int j = 0, l = 1; l <= ma; ++l) {
      if (!ia[l])
        continue;
      const float wt = afunc[l] * sig2i;
      ++j;
      for (int k = 0, m = 1; m <= l; ++m)
        if (ia[m])
          covar[j][++k] += wt * afunc[m];
      beta[j][1] += ym * wt;
    }
  }
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k)
      covar[k][j] = covar[j][k];
  gaussj(covar, mfit, beta.get(), 1);
  for (int j = 0, l = 1; l <= ma; ++l)
    if (ia[l])
      a[l] = beta[++j][1];
  *chisq = 0.0f;
  for (int i = 1; i <= ndat; ++i) {
    funcs(x[i], afunc, ma);
    float sum = 0.0f;
    for (int j = 1; j <= ma; ++j)
      sum += a[j] * afunc[j];
    const float d = (y[i] - sum) / sig[i];
    *chisq += d * d;
  }
}

// Fits samples first to last, both inclusive, where y counts from 1 and input from 0. For first 5
// and last 8, n is 4, yy[1] is y[5] and input0[0] is input[4].
void MathUtils::svdfit(float *x, float *y, float *input, int first, int last, float *a, int ma,
                       SvdBasisFunc funcs) {
  const int n = last - first + 1;
  WorkVector<float> b(1, n), sig(1, n), yy(1, n), afunc(1, ma), w(1, ma);
  // The callback reads the input curve from index 0.
  WorkVector<float> copy(1, n);
  float *input0 = copy.get() + 1;
  for (int k = 1; k <= n; ++k) {
    // Unit errors make the fit unweighted; the divisions by sig below then change nothing.
    sig[k] = 1.0f;
    yy[k] = y[first + k - 1];
  }
  for (int k = 0; k < n; ++k)
    input0[k] = input[first - 1 + k];
  // The spacing of the first two abscissae stands for the whole curve, so x needs two points and
  // even steps.
  const float dt = x[2] - x[1];
  WorkMatrix<float> A(1, n, 1, ma), V(1, ma, 1, ma);
  for (int i = 1; i <= n; ++i) {
    funcs(dt, input0, i, afunc.get());
    for (int j = 1; j <= ma; ++j)
      A[i][j] = afunc[j] / sig[i];
    b[i] = yy[i] / sig[i];
  }
  svdcmp(A.get(), n, ma, w.get(), V.get());
  float wmax = 0.0f;
  for (int j = 1; j <= ma; ++j)
    if (w[j] > wmax)
      wmax = w[j];
  // Singular values below this fraction of the largest mark combinations of basis functions the
  // data cannot tell apart. Zeroing them makes the back-substitution drop those directions instead
  // of dividing by a tiny number.
  const float thresh = 1.0e-5f * wmax;
  for (int j = 1; j <= ma; ++j)
    if (w[j] < thresh)
      w[j] = 0.0f;
  svbksb(A.get(), w.get(), V.get(), n, ma, b.get(), a);
}

// Unweighted line a + b * x. The points (1,2), (2,4), (3,6) give sxy 4 and stt 2, hence b 2 and a
// 0. For n of 0 or less b is 0 and a is not written.
void MathUtils::LinFit(float *x, float *y, float &a, float &b, int n) {
  b = 0.0f;
  if (n <= 0)
    return;
  float sx = 0.0f, sy = 0.0f;
  for (int i = 1; i <= n; ++i) {
    sx += x[i];
    sy += y[i];
  }
  const float mx = sx / n;
  float sxy = 0.0f, stt = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float d = x[i] - mx;
    sxy += d * y[i];
    stt += d * d;
  }
  // When stt is 0 because all x are equal, sxy is 0 as well, so the line is flat at the mean of y.
  b = stt != 0.0f ? sxy / stt : sxy;
  a = (sy - sx * b) / n;
}

// Weighted line a + b * x with optional statistics, each skipped when its pointer is null. z, t
// and prob are filled only along with r, prob also needs t, and q needs chi2.
void MathUtils::lin_fit(float *x, float *y, int n, float *sig, float *b, float *a, float *siga, float *sigb,
                        float *r, float *z, float *t, float *prob, float *chi2, float *q) {
  *b = 0.0f;
  // Without an intercept pointer the line is forced through the origin, unweighted; sig is not
  // read and no statistic is written.
  if (!a) {
    float sxy = 0.0f, sxx = 0.0f;
    for (int i = 1; i <= n; ++i) {
      sxy += x[i] * y[i];
      sxx += x[i] * x[i];
    }
    *b = sxy / sxx;
    return;
  }
  float ss = 0.0f, sx = 0.0f, sy = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float wt = 1.0f / (sig[i] * sig[i]);
    ss += wt;
    sx += x[i] * wt;
    sy += y[i] * wt;
  }
  // Measuring x from its weighted mean decouples the slope from the intercept and reduces rounding
  // error.
  const float sxoss = sx / ss;
  float st2 = 0.0f, sty = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float ti = (x[i] - sxoss) / sig[i];
    st2 += ti * ti;
    sty += ti * y[i] / sig[i];
  }
  *b = sty / st2;
  *a = (sy - sx * *b) / ss;
  if (siga)
    *siga = std::sqrt((1.0f + sx * sx / (ss * st2)) / ss);
  if (sigb)
    *sigb = std::sqrt(1.0f / st2);
  if (!r && !z && !t && !prob && !chi2 && !q)
    return;
  if (r) {
    float mx = 0.0f, my = 0.0f;
    for (int i = 1; i <= n; ++i) {
      mx += x[i];
      my += y[i];
    }
    mx /= n;
    my /= n;
    float sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
    for (int i = 1; i <= n; ++i) {
      const float dx = x[i] - mx, dy = y[i] - my;
      sxx += dx * dx;
      syy += dy * dy;
      sxy += dx * dy;
    }
    const float rr = sxy / std::sqrt(sxx * syy);
    *r = rr;
    // Keeps the logarithm and the quotient below finite for a perfect correlation: r = 1 gives a z
    // of about 23.4.
    const double tiny = static_cast<double>(1.0e-20f);
    if (z)
      *z = static_cast<float>(0.5 * std::log((1.0 + rr + tiny) / (1.0 - rr + tiny)));
    if (t) {
      const double df = n - 2;
      const double tv = rr * std::sqrt(df / ((1.0 - rr + tiny) * (1.0 + rr + tiny)));
      *t = static_cast<float>(tv);
      // A line through two points has no degree of freedom to test its
      // slope with: no evidence, probability 1.
      if (prob)
        *prob = df > 0 ? static_cast<float>(betai(0.5 * df, 0.5, df / (df + tv * tv))) : 1.0f;
    }
  }
  if (chi2) {
    float c2 = 0.0f;
    for (int i = 1; i <= n; ++i) {
      const float d = (y[i] - *a - *b * x[i]) / sig[i];
      c2 += d * d;
    }
    *chi2 = c2;
    // Nor a chi-square to judge: Q 1, as the fitted curve's goodness of fit
    // takes it below three points.
    if (q)
      *q = n > 2 ? gammq(0.5f * (n - 2), 0.5f * c2) : 1.0f;
  }
}

// Central differences at shrinking steps, extrapolated to step zero by Ridders' method. h is the
// starting step and must not be zero; err receives the error estimate of the returned value.
float MathUtils::dfridr(float (*func)(float), float x, float h, float *err) {
  constexpr int kTab = 10;
  constexpr float kCon = 1.4f;
  WorkMatrix<float> tab(1, kTab, 1, kTab);
  float **a = tab.get();
  float ans = 0.0f;
  float hh = h;
  a[1][1] = (func(x + hh) - func(x - hh)) / (2.0f * hh);
  *err = 1.0e30f;
  for (int i = 2; i <= kTab; ++i) {
    hh /= kCon;
    a[1][i] = (func(x + hh) - func(x - hh)) / (2.0f * hh);
    // The error of a central difference runs in even powers of the step, so each order cancels one
    // with the next power of 1.4 squared. This constant and the 1.4 * 1.4 below must follow kCon
    // if it changes.
    float fac = 1.96f;
    for (int j = 2; j <= i; ++j) {
      a[j][i] = (a[j - 1][i] * fac - a[j - 1][i - 1]) / (fac - 1.0f);
      fac = static_cast<float>(fac * (1.4 * 1.4));
      // The error estimate is the larger difference from the two lower-order entries this one was
      // built from; the entry with the smallest estimate is the answer.
      const float errt = std::fmax(std::fabs(a[j][i] - a[j - 1][i]), std::fabs(a[j][i] - a[j - 1][i - 1]));
      if (errt <= *err) {
        *err = errt;
        ans = a[j][i];
      }
    }
    // Once the highest order moves by twice the best error or more, rounding is taking over and
    // smaller steps would only make it worse.
    if (std::fabs(a[i][i] - a[i - 1][i - 1]) >= 2.0f * *err)
      break;
  }
  return ans;
}
