#pragma once
// A statistics record as the segmentation dialog, the curve window and the
// curve-fitting module exchange it: it begins with these six floats, in this order.

struct ROIstruct {
  float mean = 0;
  float max = 0;
  float min = 0;
  float area = 0; // mm^2
  float sd = 0;
  float median = 0;
};
