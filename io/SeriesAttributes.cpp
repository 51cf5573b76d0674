/*
 * Works out the Laterality and Patient Orientation values for a newly written object. Orientation
 * text is parsed into six cosines, Letters names the row and column directions, and
 * WritePatientOrientation splits the joined result into two attribute values. Text that cannot be
 * parsed gives an empty string, which is written as an empty attribute.
 */
#include "io/SeriesAttributes.h"

#include "platform/rtl/SysUtils.h"
#include "tagkit/BodyParts.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace io {

namespace {

// Components smaller than this are rounding noise of the written cosines.
constexpr double kNoise = 1e-3;

// The letters of one direction, its largest component first: +x is the
// patient's left, +y posterior, +z head.
std::string Letters(const double *v) {
  // The stable sort keeps x, y, z order for components of equal size. For example (0.8, 0, -0.6)
  // gives "LF": x leads, z follows, and y is below kNoise.
  std::array<int, 3> order = {0, 1, 2};
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return std::fabs(v[a]) > std::fabs(v[b]); });
  static const char positive[] = {'L', 'P', 'H'}, negative[] = {'R', 'A', 'F'};
  std::string out;
  for (int axis : order)
    if (std::fabs(v[axis]) >= kNoise)
      out += v[axis] > 0 ? positive[axis] : negative[axis];
  return out;
}

} // namespace

std::optional<std::string> WrittenLaterality(const OptText &bodyPart, const OptText &laterality) {
  const std::string side = laterality ? plat::Trim(*laterality) : std::string();
  const std::string part = bodyPart ? plat::Trim(*bodyPart) : std::string();
  // A blank body part counts as unknown and so still gets a Laterality value.
  if (!part.empty() && UnpairedBodyPart(part))
    return std::nullopt;
  return side;
}

std::string PatientOrientationOf(const OptText &imageOrientation) {
  if (!imageOrientation)
    return {};
  double v[6];
  size_t start = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t cut = imageOrientation->find('\\', start);
    // The sixth piece, and no earlier one, must be the last; fewer or more than six numbers are
    // refused.
    if ((cut == std::string::npos) != (i == 5))
      return {};
    const std::string piece =
        plat::Trim(imageOrientation->substr(start, cut == std::string::npos ? cut : cut - start));
    char *end = nullptr;
    v[i] = std::strtod(piece.c_str(), &end);
    // The empty check is needed because strtod reads an empty piece as 0 without complaint.
    // Refusing NaN also keeps the sort in Letters well ordered.
    if (piece.empty() || *end != '\0' || !std::isfinite(v[i]))
      return {};
    start = cut + 1;
  }
  const std::string row = Letters(v), column = Letters(v + 3);
  if (row.empty() || column.empty())
    return {};
  return row + "\\" + column;
}

bool WritePatientOrientation(DicomIO &io, int id, const OptText &imageOrientation) {
  const std::string named = PatientOrientationOf(imageOrientation);
  if (named.empty())
    return io.WriteEmptyAttribute(id, DicomTags::PatientOrientation);
  // Letters never produces a backslash, so the first one found is the separator.
  const size_t cut = named.find('\\');
  return io.WriteAttribute(id, DicomTags::PatientOrientation, plat::Variant(named.substr(0, cut))) &&
         io.AddValue(id, DicomTags::PatientOrientation, plat::Variant(named.substr(cut + 1)));
}

} // namespace io
