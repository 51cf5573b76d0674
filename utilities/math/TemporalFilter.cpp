/*
 * Filters one series at a time: the constructor sizes the padded buffers and fills the gains,
 * FilterSeries loads the mean-free samples, and Convolve transforms, scales and transforms back.
 * The buffers are members that every call overwrites, so one object must not filter two series at
 * once.
 */
#include "utilities/math/TemporalFilter.h"

#include "utilities/math/MathUtils.h"
#include "utilities/math/StoredPixels.h"

namespace utilities {

void TemporalFilter::HpButterworthFilter(const double &cutoff, const int &n, const int &count, double *filter,
                                         const double &tr) {
  for (int i = 0; i < count; ++i) {
    // r is the bin's frequency over the cut-off frequency; with cutoff 100, tr 2 and n 256 it
    // reaches 1, a gain of one half, near bin 5.12.
    const double r = (static_cast<double>(i) / n) * (cutoff / tr);
    filter[2 * i + 1] = r * r / (1.0 + r * r);
  }
}

void TemporalFilter::LpButterworthFilter(const double &cutoff, const int &n, const int &count, double *filter,
                                         const double &tr) {
  for (int i = 0; i < count; ++i) {
    const double r = (static_cast<double>(i) / n) * (cutoff / tr);
    filter[2 * i + 1] = 1.0 / (1.0 + r * r);
  }
}

int TemporalFilter::Convolve(double *data, double *filter, double *out, const int &n, const int &count) {
  MathUtils::realft(data, static_cast<unsigned long>(n), 1);
  for (int j = 1; j <= count; ++j) {
    const int i = 2 * j - 1;
    out[i] = data[i] * filter[i] - data[i + 1] * filter[i + 1];
    out[i + 1] = data[i] * filter[i + 1] + data[i + 1] * filter[i];
  }
  MathUtils::realft(out, static_cast<unsigned long>(n), -1);
  // The inverse realft returns n/2 times the series.
  const double norm = 2.0 / n;
  for (int k = 1; k <= n; ++k) {
    out[k] *= norm;
    // FilterSeries writes only its own window, so the padding around it has to be zero again for
    // the next series.
    data[k] = 0.0;
  }
  return n;
}

TemporalFilter::TemporalFilter(double cutoff, double tr, int length, bool highPass) : fLength(length) {
  // Length 100 gives b 128, fN 256 and fOffset 50, so the samples fill slots 51 to 150.
  int b = 2;
  while (b < length)
    b *= 2;
  fCount = b;
  fN = 2 * b;
  fOffset = length / 2;
  fData.assign(static_cast<size_t>(fN) + 1, 0.0);
  fOut.assign(static_cast<size_t>(fN) + 1, 0.0);
  fFilter.assign(static_cast<size_t>(fN) + 1, 0.0);
  if (highPass)
    HpButterworthFilter(cutoff, fN, fCount, fFilter.data(), tr);
  else
    LpButterworthFilter(cutoff, fN, fCount, fFilter.data(), tr);
}

void TemporalFilter::FilterSeries(const double *series, int16_t *stored) {
  const int d = fLength, o = fOffset;
  double mean = 0.0;
  for (int k = 0; k < d; ++k)
    mean += series[k];
  mean /= d;
  for (int k = 0; k < d; ++k)
    fData[o + 1 + k] = series[k] - mean;
  Convolve(fData.data(), fFilter.data(), fOut.data(), fN, fCount);
  for (int k = 0; k < d; ++k)
    stored[k] = RoundToShort(fOut[o + 1 + k] + mean);
}

} // namespace utilities
