#pragma once
// Filters the time series of every pixel of a dynamic series along time in
// the frequency domain with the squared magnitude of a first-order
// Butterworth response, high-pass or low-pass, and stores the result in the
// series' 16-bit pixels. Each series is mean-removed and centred in zero
// padding of at least twice its length. Arrays are indexed from 1, as the real
// FFT expects. Runs on the caller's thread and reports progress only through
// the thread given.

class BOLDThread;
class WinDomainInterface;

class TemporalHighPassFilter {
public:
  explicit TemporalHighPassFilter(WinDomainInterface *domain) : fWinDomain(domain) {}
  TemporalHighPassFilter(const TemporalHighPassFilter &) = default;
  TemporalHighPassFilter &operator=(const TemporalHighPassFilter &) = default;
  virtual ~TemporalHighPassFilter();

  // The cut-off is a period in the unit of tr; nothing changes when tr <= 0.
  void HpFilterData(const double &cutoff, const double &tr, BOLDThread *thread);
  void LpFilterData(const double &cutoff, const double &tr, BOLDThread *thread);
  // filter[2i+1] for i = 0 .. count-1; nothing when count <= 0.
  static void HpButterworthFilter(const double &cutoff, const int &n, const int &count, double *filter,
                                  const double &tr);
  static void LpButterworthFilter(const double &cutoff, const int &n, const int &count, double *filter,
                                  const double &tr);
  // Filters data[1..n] into out[1..n] and zeroes data; answers n.
  static int Convolve(double *data, double *filter, double *out, const int &n, const int &count);

private:
  void FilterData(const double &cutoff, const double &tr, BOLDThread *thread, bool highPass);

  WinDomainInterface *fWinDomain;
};
