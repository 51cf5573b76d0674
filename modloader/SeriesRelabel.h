#pragma once
// How a module asks the host to re-label a window's series record
// (VLMHostInterface::relabelSeriesSlicesDynScans): the stored order of the
// two dimensions, and where the record's all-image array comes from.

// Which dimension varies fastest in the stored order.
enum class SeriesOrder { SlicesConsecutive, DynamicsConsecutive };

// Keep: the record's own all-image array (a one-list series first gets one
// holding its active array). FromActive: a new one holding the active array,
// the images a module has just added.
enum class AllImages { Keep, FromActive };
