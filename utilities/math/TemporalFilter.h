#pragma once
// The temporal filter of one pixel's time series, in the frequency domain,
// with the squared magnitude of a first-order Butterworth response, high-pass
// or low-pass. Each series is mean-removed and centred in zero padding of at
// least twice its length, filtered, given its mean back and stored as 16-bit
// values. Arrays are indexed from 1, as the real FFT expects.

#include <cstdint>
#include <vector>

namespace utilities {

class TemporalFilter {
public:
  // For series of `length` values (at least 1); the cut-off is a period in
  // the unit of tr. The padding and the gains are set up once, the work
  // arrays kept for every series.
  TemporalFilter(double cutoff, double tr, int length, bool highPass);

  // Filters series[0 .. length-1] into stored[0 .. length-1].
  void FilterSeries(const double *series, int16_t *stored);

  // filter[2i+1] for i = 0 .. count-1; nothing when count <= 0.
  static void HpButterworthFilter(const double &cutoff, const int &n, const int &count, double *filter,
                                  const double &tr);
  static void LpButterworthFilter(const double &cutoff, const int &n, const int &count, double *filter,
                                  const double &tr);
  // Filters data[1..n] into out[1..n] and zeroes data; answers n.
  static int Convolve(double *data, double *filter, double *out, const int &n, const int &count);

private:
  int fLength, fCount, fN, fOffset;
  std::vector<double> fData, fOut, fFilter;
};

} // namespace utilities
