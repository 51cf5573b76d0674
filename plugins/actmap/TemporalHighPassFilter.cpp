/*
 * Replaces each pixel's time series by a filtered copy, slice by slice. Both public filters lead
 * to FilterData, which builds one gain table and reuses it, together with the work buffers, for
 * every pixel. Convolve transforms a series, multiplies it by the gains and transforms it back. It
 * also zeroes its input, and FilterData relies on that for the padding of the next pixel.
 */
#include "plugins/actmap/TemporalHighPassFilter.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/actmap/TBOLDProcess.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/StoredPixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

TemporalHighPassFilter::~TemporalHighPassFilter() = default;

void TemporalHighPassFilter::HpButterworthFilter(const double &cutoff, const int &n, const int &count,
                                                 double *filter, const double &tr) {
  for (int i = 0; i < count; ++i) {
    // r is frequency times cut-off period, so the gain is one half at r = 1. With n = 512, tr = 2
    // and cutoff = 100, i = 10 gives r = 0.977 and a gain of 0.488. Only the odd (real) slots are
    // written; the caller supplies zeros in the even ones.
    const double r = (static_cast<double>(i) / n) * (cutoff / tr);
    filter[2 * i + 1] = r * r / (1.0 + r * r);
  }
}

void TemporalHighPassFilter::LpButterworthFilter(const double &cutoff, const int &n, const int &count,
                                                 double *filter, const double &tr) {
  for (int i = 0; i < count; ++i) {
    const double r = (static_cast<double>(i) / n) * (cutoff / tr);
    // The complement of the high-pass gain: for the same i the two add up to 1.
    filter[2 * i + 1] = 1.0 / (1.0 + r * r);
  }
}

int TemporalHighPassFilter::Convolve(double *data, double *filter, double *out, const int &n,
                                     const int &count) {
  MathUtils::realft(data, static_cast<unsigned long>(n), 1);
  for (int j = 1; j <= count; ++j) {
    const int i = 2 * j - 1;
    // A complex product of bin and gain. FilterData's gains have zero imaginary parts, so there it
    // only scales the bin.
    out[i] = data[i] * filter[i] - data[i + 1] * filter[i + 1];
    out[i + 1] = data[i] * filter[i + 1] + data[i + 1] * filter[i];
  }
  MathUtils::realft(out, static_cast<unsigned long>(n), -1);
  // A forward and an inverse realft together multiply the data by n/2.
  const double norm = 2.0 / n;
  for (int k = 1; k <= n; ++k) {
    out[k] *= norm;
    // data holds the spectrum by now. The caller rewrites only the slots of the series, so
    // leftovers would end up in the next pixel's padding.
    data[k] = 0.0;
  }
  return n;
}

void TemporalHighPassFilter::HpFilterData(const double &cutoff, const double &tr, BOLDThread *thread) {
  FilterData(cutoff, tr, thread, true);
}

void TemporalHighPassFilter::LpFilterData(const double &cutoff, const double &tr, BOLDThread *thread) {
  FilterData(cutoff, tr, thread, false);
}

void TemporalHighPassFilter::FilterData(const double &cutoff, const double &tr, BOLDThread *thread,
                                        bool highPass) {
  // Written as a negation so that a NaN tr is turned away as well.
  if (!(tr > 0.0) || !fWinDomain)
    return;
  const bool seq = fWinDomain->getSeqDynScans();
  const int d = fWinDomain->getDynScanCount();
  const int s = fWinDomain->getSliceCount();
  const nImage *current = fWinDomain->getCurrentImage();
  const int p = current ? current->pixelCount : 0;
  if (d <= 0 || s <= 0 || p <= 0)
    return;
  // b becomes the smallest power of two not below d. For d = 200, b = 256, n = 512 and o = 100, so
  // the series fills slots 101 to 300.
  int b = 2;
  while (b < d)
    b *= 2;
  const int n = 2 * b;
  const int o = d / 2;
  std::vector<double> data(n + 1, 0.0), out(n + 1, 0.0), filter(n + 1, 0.0);
  if (highPass)
    HpButterworthFilter(cutoff, n, b, filter.data(), tr);
  else
    LpButterworthFilter(cutoff, n, b, filter.data(), tr);
  // Pixels go through in blocks: a block's series are gathered plane by
  // plane and stored back the same way, so each plane is visited once per
  // block rather than once per pixel.
  constexpr int kBlock = 32;
  std::vector<int16_t *> planes(d);
  std::vector<double> series(static_cast<std::size_t>(kBlock) * d);
  std::vector<int16_t> stored(static_cast<std::size_t>(kBlock) * d);
  for (int slice = 0; slice < s; ++slice) {
    ImageList list;
    fWinDomain->generateImageArray(slice + 1, d, s, seq, &list);
    for (int k = 0; k < d; ++k)
      planes[k] = list.getItem(k)->pixels.get();
    for (int j0 = 0; j0 < p; j0 += kBlock) {
      // The last block may be shorter than 32 pixels.
      const int count = std::min(kBlock, p - j0);
      for (int k = 0; k < d; ++k) {
        const int16_t *plane = planes[k] + j0;
        for (int jj = 0; jj < count; ++jj)
          series[static_cast<std::size_t>(jj) * d + k] = plane[jj];
      }
      for (int jj = 0; jj < count; ++jj) {
        const double *v = series.data() + static_cast<std::size_t>(jj) * d;
        double mean = 0.0;
        for (int k = 0; k < d; ++k)
          mean += v[k];
        mean /= d;
        // Removing the mean avoids a jump where the series meets the zero padding. It is added
        // back after filtering, so even the high-pass keeps the pixel's brightness level.
        for (int k = 0; k < d; ++k)
          data[o + 1 + k] = v[k] - mean;
        Convolve(data.data(), filter.data(), out.data(), n, b);
        int16_t *result = stored.data() + static_cast<std::size_t>(jj) * d;
        for (int k = 0; k < d; ++k)
          result[k] = utilities::RoundToShort(out[o + 1 + k] + mean);
      }
      for (int k = 0; k < d; ++k) {
        int16_t *plane = planes[k] + j0;
        for (int jj = 0; jj < count; ++jj)
          plane[jj] = stored[static_cast<std::size_t>(jj) * d + k];
      }
    }
    if (thread)
      thread->StepProgress();
  }
}
