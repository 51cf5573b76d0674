#pragma once
// The settings of the pixel mask command: pixels above, below or equal to a
// limit are replaced by values of their own, or the series is rescaled to a
// global average pixel value. The caller owns the record.

#include <cstdint>

struct RescaleSettingsStruct {
  float greaterThan = 0;
  float lessThan = 0;
  float equalTo = 0;
  float greaterValue = 0;
  float lessValue = 0;
  float equalValue = 0;
  float targetAverage = 0;
  uint8_t setLess = 0;
  uint8_t setGreater = 0;
  uint8_t setEqual = 0;
  uint8_t rescale = 0;
};
