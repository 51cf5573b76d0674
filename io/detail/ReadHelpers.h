#pragma once
// The attribute reads the DICOM load repeats: each stores into its field only
// when the attribute is present (an empty attribute gives an empty text) and
// says whether it did. Numbers that the field cannot hold are cut to it.

#include "pixstore/ImagePar.h"
#include "tagkit/DicomIO.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

class nImage;

namespace io::detail {

// The vendors' private attributes and the diffusion values of one file.
void LoadVendorValues(DicomIO *io, nImage *image, int fileId);

// Toward zero, within the int range (a NaN is 0).
inline int TruncToInt(double v) {
  if (std::isnan(v))
    return 0;
  return static_cast<int>(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

// floor(v + 0.5), within the int range.
inline int RoundHalfUp(double v) { return TruncToInt(std::floor(v + 0.5)); }

inline bool ReadText(DicomIO &io, int id, unsigned long tag, OptText &field) {
  std::string v;
  if (!io.ReadAttribute(id, tag, v))
    return false;
  field = std::move(v);
  return true;
}

// All values joined by "\" in file order.
inline bool ReadJoined(DicomIO &io, int id, unsigned long tag, OptText &field) {
  std::string *values = nullptr;
  const int n = io.ReadAttribute(id, tag, &values);
  if (n < 0)
    return false;
  const std::unique_ptr<std::string[]> owned(n > 0 ? values : nullptr);
  std::string joined;
  for (int i = 0; i < n; ++i)
    joined += (i ? "\\" : "") + values[i];
  field = std::move(joined);
  return true;
}

inline bool ReadReal(DicomIO &io, int id, unsigned long tag, float &field) {
  float v;
  if (!io.ReadAttribute(id, tag, v))
    return false;
  field = v;
  return true;
}

inline bool ReadInteger(DicomIO &io, int id, unsigned long tag, int &field) {
  int v;
  if (!io.ReadAttribute(id, tag, v))
    return false;
  field = v;
  return true;
}

} // namespace io::detail
