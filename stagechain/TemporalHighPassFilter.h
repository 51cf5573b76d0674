#pragma once
// Filters the time series of every pixel of a dynamic series along time
// (utilities::TemporalFilter: a first-order Butterworth response, high-pass
// or low-pass, in the frequency domain) and stores the result in the series'
// 16-bit pixels. Runs on the caller's thread and reports progress, one step
// per slice, only through the progress given.

class RunProgress;
class WinDomainInterface;

class TemporalHighPassFilter {
public:
  explicit TemporalHighPassFilter(WinDomainInterface *domain) : fWinDomain(domain) {}
  TemporalHighPassFilter(const TemporalHighPassFilter &) = default;
  TemporalHighPassFilter &operator=(const TemporalHighPassFilter &) = default;
  virtual ~TemporalHighPassFilter();

  // The cut-off is a period in the unit of tr; nothing changes when tr <= 0.
  void HpFilterData(const double &cutoff, const double &tr, RunProgress *progress);
  void LpFilterData(const double &cutoff, const double &tr, RunProgress *progress);

private:
  void FilterData(const double &cutoff, const double &tr, RunProgress *progress, bool highPass);

  WinDomainInterface *fWinDomain;
};
