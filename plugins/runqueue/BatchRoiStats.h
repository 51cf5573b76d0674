#pragma once
// The statistics of a region's pixel values for the batch ROI run: mean,
// SD, median, quartiles, extremes, the values at a percentile and its
// mirror, the means of the two tails, the count and, on request, the
// normalised histogram with its peak. Plain functions of the value list and
// the batch statistics switches; they touch no image, window or file.

#include "parameters/Stats.h"

#include <vector>

struct StatSettings;

namespace batchroi {

using Histogram = std::vector<std::pair<double, double>>;

// Sorts `values` ascending in place (stable) and fills every field of `stats`
// but the histogram ones; then, when the settings ask for a histogram and
// the values are not one per time point, calls getHistogram. Nothing
// happens to `stats` for an empty list.
void computeRoiStats(std::vector<float> &values, Stats &stats, bool timeResolved,
                     const StatSettings &settings);
// The same with the batch settings' switches.
void computeRoiStats(std::vector<float> &values, Stats &stats, bool timeResolved);

// `values` sorted ascending and not empty, `stats` holding the extremes and
// the percentile values. Sets stats.histogram to a new list of (centre,
// relative frequency) entries that the caller deletes, and the peak's
// height and centre (the first of equal heights; 0 and 0 when none is
// positive, as when no value falls into the range).
void getHistogram(const std::vector<float> &values, Stats &stats, const StatSettings &settings);

// Deletes the record's histogram.
void freeHistogram(Stats &stats);

} // namespace batchroi
