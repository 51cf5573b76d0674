/*
 * Filters a dynamic series in place, slice by slice: the pixel planes of a slice's scans are
 * gathered into one time series per pixel, filtered and written back over the originals. Both
 * public methods share this path and differ only in the high-pass flag.
 */
#include "stagechain/TemporalHighPassFilter.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/TemporalFilter.h"

#include <algorithm>
#include <vector>

TemporalHighPassFilter::~TemporalHighPassFilter() = default;

void TemporalHighPassFilter::HpFilterData(const double &cutoff, const double &tr, RunProgress *progress) {
  FilterData(cutoff, tr, progress, true);
}

void TemporalHighPassFilter::LpFilterData(const double &cutoff, const double &tr, RunProgress *progress) {
  FilterData(cutoff, tr, progress, false);
}

void TemporalHighPassFilter::FilterData(const double &cutoff, const double &tr, RunProgress *progress,
                                        bool highPass) {
  // Written as a negation so that a NaN tr is rejected as well.
  if (!(tr > 0.0) || !fWinDomain)
    return;
  const bool seq = fWinDomain->getSeqDynScans();
  const int d = fWinDomain->getDynScanCount();
  const int s = fWinDomain->getSliceCount();
  const nImage *current = fWinDomain->getCurrentImage();
  // The current image's pixel count is used for every plane, so the planes must all hold at least
  // that many pixels.
  const int p = current ? current->pixelCount : 0;
  if (d <= 0 || s <= 0 || p <= 0)
    return;
  utilities::TemporalFilter filter(cutoff, tr, d, highPass);
  // Pixels go through in blocks: a block's series are gathered plane by
  // plane and stored back the same way, so each plane is visited once per
  // block rather than once per pixel.
  constexpr int kBlock = 32;
  std::vector<int16_t *> planes(d);
  // Pixel jj of a block at scan k sits at jj * d + k, which keeps each series contiguous for
  // FilterSeries. With d = 100, pixel 2 at scan 5 is element 205.
  std::vector<double> series(static_cast<std::size_t>(kBlock) * d);
  std::vector<int16_t> stored(static_cast<std::size_t>(kBlock) * d);
  for (int slice = 0; slice < s; ++slice) {
    ImageList list;
    fWinDomain->generateImageArray(slice + 1, d, s, seq, &list);
    for (int k = 0; k < d; ++k)
      planes[k] = list.getItem(k)->pixels.get();
    for (int j0 = 0; j0 < p; j0 += kBlock) {
      // The last block may be shorter: 70 pixels give blocks of 32, 32 and 6.
      const int count = std::min(kBlock, p - j0);
      for (int k = 0; k < d; ++k) {
        const int16_t *plane = planes[k] + j0;
        for (int jj = 0; jj < count; ++jj)
          series[static_cast<std::size_t>(jj) * d + k] = plane[jj];
      }
      for (int jj = 0; jj < count; ++jj)
        filter.FilterSeries(series.data() + static_cast<std::size_t>(jj) * d,
                            stored.data() + static_cast<std::size_t>(jj) * d);
      for (int k = 0; k < d; ++k) {
        int16_t *plane = planes[k] + j0;
        for (int jj = 0; jj < count; ++jj)
          plane[jj] = stored[static_cast<std::size_t>(jj) * d + k];
      }
    }
    if (progress)
      progress->Step();
  }
}
