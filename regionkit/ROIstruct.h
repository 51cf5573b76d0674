#pragma once
// A statistics record as the segmentation dialog, the curve window and the
// curve-fitting module exchange it: it begins with these six floats, in this order.
// The multi-channel lesion statistics use the four values after them.

#include <cstdint>

struct ROIstruct {
  float mean = 0;
  float max = 0;
  float min = 0;
  float area = 0; // mm^2
  float sd = 0;
  float median = 0;
  float volume = 0; // ml
  int32_t count = 0;
  float kurtosis = 0;
  float skewness = 0;
};
