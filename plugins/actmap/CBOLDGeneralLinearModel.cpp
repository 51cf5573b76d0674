/*
 * Fits the design matrix to the time series of each slice's pixels by least squares and keeps the
 * weights and the error variance. ProcessData prepares what the slices share, namely the design
 * (smoothed on request), its pseudo-inverse and the degrees of freedom, and then calls EstimateGLM
 * once per slice. Smoothing has to hit design and data alike, so both pass through the same
 * filter. The filter takes its length and time step from the settings on construction, so those
 * must be final by then. Results are appended in slice order.
 */
#include "plugins/actmap/CBOLDGeneralLinearModel.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/TBOLDProcess.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <algorithm>
#include <cstring>

CBOLDGeneralLinearModel::CBOLDGeneralLinearModel(CBOLDProcess *, CBOLDDesign *design,
                                                 WinDomainInterface *domain)
    : fDesign(design), fWinDomain(domain) {
  SetTempSmoothParam();
}

CBOLDGeneralLinearModel::~CBOLDGeneralLinearModel() = default;

void CBOLDGeneralLinearModel::SetTempSmoothParam() {
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  // Has to match the width given to the filter below, because ProcessData compares against it to
  // decide whether the width must be set again.
  fInitialFwhm = 4.0;
  fTempFilter = std::make_unique<TGaussianSmoothDomain>();
  fTempFilter->SetDimensionState(TGaussianSmoothDomain::dim1D);
  fTempFilter->SetDimensions(settings->Volumes, 1, 1);
  fTempFilter->SetWidths(4.0, 1.0, 1.0);
  // The step along the series is the repetition time, so the filter width is in the same unit: a
  // width of 4 at a repetition time of 2 spans two volumes.
  fTempFilter->SetResolutions(settings->RepetitionTime, 1.0, 1.0);
}

// Smooths n values that lie stride apart, which lets a matrix column be filtered in place: column
// c of a row-major matrix with p columns starts at c and has stride p. The scratch buffer needs at
// least n entries, and n should equal the length the filter was set up for.
void CBOLDGeneralLinearModel::SmoothMeanPreserving(double *v, int n, int stride,
                                                   std::vector<double> &scratch) const {
  double mean = 0.0;
  for (int t = 0; t < n; ++t)
    mean += v[static_cast<std::size_t>(t) * stride];
  mean /= n;
  // Only the deviations from the mean are filtered, so the level is not pulled down at the ends of
  // the series. The constant column has deviations of 0 and stays constant.
  for (int t = 0; t < n; ++t)
    scratch[t] = v[static_cast<std::size_t>(t) * stride] - mean;
  fTempFilter->Process(scratch.data());
  for (int t = 0; t < n; ++t)
    v[static_cast<std::size_t>(t) * stride] = scratch[t] + mean;
}

bool CBOLDGeneralLinearModel::ProcessData(const bool &smooth, const double &fwhm, BOLDThread *thread) {
  const TMatrixD *design = fDesign ? fDesign->GetDesignMatrix() : nullptr;
  if (!design)
    throw plat::Exception("Could not estimate GLM. There is a miss-match in the number of rows in the design "
                          "matrix and the number of volumes included in the estimation.");
  // Works on a copy, since smoothing changes the columns and the design must keep its own matrix.
  TMatrixD X(*design);
  // Dropped first, so that a run that fails early does not leave the inverse of a previous one
  // behind.
  fXtXInv.reset();
  const int n = X.GetNrows();
  const int p = X.GetNcols();
  std::vector<double> scratch(std::max(n, 1));

  if (smooth) {
    if (fwhm <= 0.0) {
      const std::string text =
          "The FWHM for the temporal smoothing filter for the general linear model (GLM) "
          "is not correct. Please correct the kernel size.";
      if (thread)
        thread->Inform(text);
      else
        showGeneralMessage(itInformation, dtOK, "Velmorane", text);
      return false;
    }
    if (fwhm != fInitialFwhm)
      fTempFilter->SetWidths(fwhm, 1.0, 1.0);
    for (int c = 0; c < p; ++c)
      SmoothMeanPreserving(X.GetMatrixArray() + c, n, p, scratch);
  }

  TMatrixD Xt(p, n);
  // Taken after the smoothing, so the pseudo-inverse belongs to the matrix that is really fitted.
  Xt.Transpose(X);
  TMatrixD XtX(p, p);
  XtX.Mult(Xt, X);
  XtX.Invert(nullptr);
  // The general inverse only marks a singular matrix; estimating with it
  // would give numbers without meaning.
  if (!XtX.IsValid())
    throw plat::Exception("Could not estimate GLM. The design matrix is singular.");
  fXtXInv = std::make_unique<TMatrixD>(XtX);
  // P is the pseudo-inverse: multiplied by a pixel's series it gives the weights, one row for each
  // column of the design. It is the same for every pixel, so it is computed once.
  TMatrixD P(p, n);
  P.Mult(XtX, Xt);

  if (smooth) {
    // R becomes the identity minus X times P, the matrix that turns a series into its residuals.
    // It has n by n entries, so 200 volumes take 40000 values.
    TMatrixD XP(n, n);
    XP.Mult(X, P);
    TMatrixD R(n, n);
    double *r = R.GetMatrixArray();
    const double *xp = XP.GetMatrixArray();
    for (int i = 0; i < n * n; ++i)
      r[i] = -xp[i];
    for (int i = 0; i < n; ++i)
      r[static_cast<std::size_t>(i) * n + i] += 1.0;
    // Smoothing makes neighbouring volumes correlated. Filtering the columns of R twice multiplies
    // it by that correlation, as the covariance of filtered noise contains the filter two times.
    for (int pass = 0; pass < 2; ++pass)
      for (int c = 0; c < n; ++c)
        SmoothMeanPreserving(r + c, n, n, scratch);
    double trace = 0.0, traceRR = 0.0;
    for (int i = 0; i < n; ++i) {
      trace += r[static_cast<std::size_t>(i) * n + i];
      // Adds up the trace of the matrix times itself. The smoothed matrix need not be symmetric,
      // so the mirrored element is used and not the square.
      for (int k = 0; k < n; ++k)
        traceRR += r[static_cast<std::size_t>(i) * n + k] * r[static_cast<std::size_t>(k) * n + i];
    }
    // Effective degrees of freedom. Without smoothing both traces would be n minus p, and the
    // ratio would give that as well: for 100 volumes and 3 columns, 97 * 97 / 97 = 97.
    fDf = trace * trace / traceRR;
  } else {
    fDf = n - design->GetNcols();
  }

  const int slices = fWinDomain ? fWinDomain->getSliceCount() : 0;
  if (thread)
    thread->InitProgress("Estimating GLM", slices);
  for (int slice = 0; slice < slices; ++slice) {
    EstimateGLM(slice, slices, X, P, smooth);
    if (thread)
      thread->StepProgress();
  }
  if (thread)
    thread->StopProgress();
  return true;
}

// Estimates one slice and appends its results. It relies on ProcessData having set the degrees of
// freedom, and X and P must come from the same smoothed or unsmoothed design.
void CBOLDGeneralLinearModel::EstimateGLM(const int &slice, const int &sliceCount, const TMatrixD &X,
                                          const TMatrixD &P, const bool &smooth) {
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  const int d = fWinDomain->getDynScanCount();
  // The volumes used run from first up to but not including last. With 100 scans and offsets of 4
  // and 2 these are 4 to 97, which makes 94.
  const int last = d - settings->VolumeEndOffset;
  const int first = settings->VolumeStartOffset;
  const int noise = fWinDomain->getNoiseLevel();
  const int n = settings->Volumes;
  ImageList list;
  fWinDomain->generateImageArray(slice + 1, d, sliceCount, fWinDomain->getSeqDynScans(), &list);
  if (n <= settings->MinDynScans)
    throw plat::Exception("Could not estimate GLM. There are not enough volumes included in the paradigm.");
  // The design matrix and the volume count in the settings are held separately, so they are
  // compared before rows are indexed by volume.
  if (X.GetNrows() != n)
    throw plat::Exception("Could not estimate GLM. There is a miss-match in the number of rows in the design "
                          "matrix and the number of volumes included in the estimation.");
  // The first volume used supplies the image size for the slice and the intensities for the
  // threshold.
  const nImage *reference = list.getItem(first);
  const int w = reference->width;
  const int h = reference->height;
  const int p = X.GetNcols();
  const int pixels = w * h;
  TMatrixD E(h, w);
  TMatrixD B(p, pixels);
  double *e = E.GetMatrixArray();
  double *b = B.GetMatrixArray();
  const double *x = X.GetMatrixArray();
  const double *pinv = P.GetMatrixArray();

  // The estimated pixels' series side by side (row t holds every such
  // pixel's value at volume t), so that the sums below run along contiguous
  // rows; each sum still adds its terms in time order.
  const int count = std::max(0, std::min(n, last - first));
  const bool threshold = settings->VoxelThresholdOn;
  // Maps a position in the compact arrays back to its pixel in the image. Only the reference
  // volume is compared with the noise level, so a pixel is either in for the whole series or out.
  std::vector<int> estimated;
  estimated.reserve(pixels);
  for (int k = 0; k < pixels; ++k)
    if (!threshold || reference->pixels[k] > noise)
      estimated.push_back(k);
  const int m = static_cast<int>(estimated.size());
  std::vector<double> y(static_cast<std::size_t>(n) * m, 0.0);
  for (int u = 0; u < count; ++u) {
    const int16_t *plane = list.getItem(first + u)->pixels.get();
    double *row = y.data() + static_cast<std::size_t>(u) * m;
    for (int i = 0; i < m; ++i)
      row[i] = plane[estimated[i]];
  }
  // Each pixel's series is a column of y, hence the stride of m.
  if (smooth) {
    std::vector<double> scratch(n);
    for (int i = 0; i < m; ++i)
      SmoothMeanPreserving(y.data() + i, n, m, scratch);
  }
  std::vector<double> beta(static_cast<std::size_t>(p) * m, 0.0), ssr(m, 0.0), fit(m);
  // Multiplies P by the data, one volume at a time.
  for (int t = 0; t < n; ++t) {
    const double *row = y.data() + static_cast<std::size_t>(t) * m;
    for (int i = 0; i < p; ++i) {
      const double weight = pinv[static_cast<std::size_t>(i) * n + t];
      double *acc = beta.data() + static_cast<std::size_t>(i) * m;
      for (int j = 0; j < m; ++j)
        acc[j] += weight * row[j];
    }
  }
  // Builds the fitted values for one volume at a time and adds the squared residuals to each
  // pixel's sum, so the fit buffer needs only one row.
  for (int t = 0; t < n; ++t) {
    const double *row = y.data() + static_cast<std::size_t>(t) * m;
    const double *xt = x + static_cast<std::size_t>(t) * p;
    std::fill(fit.begin(), fit.end(), 0.0);
    for (int i = 0; i < p; ++i) {
      const double weight = xt[i];
      const double *bi = beta.data() + static_cast<std::size_t>(i) * m;
      for (int j = 0; j < m; ++j)
        fit[j] += weight * bi[j];
    }
    for (int j = 0; j < m; ++j) {
      const double r = row[j] - fit[j];
      ssr[j] += r * r;
    }
  }
  // Spreads the compact results back to their places in the full image, through the list of
  // estimated pixels.
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < m; ++j)
      b[static_cast<std::size_t>(i) * pixels + estimated[j]] = beta[static_cast<std::size_t>(i) * m + j];
  for (int j = 0; j < m; ++j)
    e[estimated[j]] = ssr[j];

  for (int j = 0; j < p; ++j) {
    TMatrixD image(h, w);
    std::memcpy(image.GetMatrixArray(), b + static_cast<std::size_t>(j) * pixels, sizeof(double) * pixels);
    // The first slice creates one list per design column and later slices append to it, so the
    // position in a list is the slice index.
    while (static_cast<int>(fBetaImages.size()) < j + 1) {
      fBetaImages.push_back(std::make_unique<std::vector<TMatrixD>>());
      fBetaRanges.push_back(betaStruct{});
    }
    // The range of a column's weights is widened slice by slice. An image without pixels has no
    // extremes to add.
    if (pixels > 0) {
      fBetaRanges[j].min = std::min(fBetaRanges[j].min, image.Min());
      fBetaRanges[j].max = std::max(fBetaRanges[j].max, image.Max());
    }
    fBetaImages[j]->push_back(std::move(image));
  }
  // Moved only now, because the images above are copied through a pointer into this matrix.
  fBetaMatrices.push_back(std::move(B));
  // Turns the sum of squared residuals into the error variance.
  E *= 1.0 / fDf;
  fErrorMatrices.push_back(std::move(E));
}
