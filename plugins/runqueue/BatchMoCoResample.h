#pragma once
// The plain rules of the batch resampling run: the names it looks for and
// how resampled values are stored.

#include <cstdint>
#include <string>

namespace batchresample {

// The name forced to end in ".nii": "ref" and "ref.nii" give ref.nii,
// "ref.img" gives ref.img.nii.
std::string NiftiName(const std::string &name);
// A resampled value as stored: truncated toward zero, saturated to 16 bits,
// NaN as 0.
int16_t StoredValue(float value);
// Makes `folder` (relative to the current one) current, creating it when
// missing; the message when that fails and the current folder stays.
std::string EnterOutputFolder(const std::string &folder);

} // namespace batchresample
