/*
 * Writes the parts of an image object through DicomIO: transfer syntax, multi-valued text, pixel
 * spacing, size and private values, and formats times and legend labels. The writers work on the
 * object that the caller names by io and id and keep no state of their own. Where there is a
 * strict flag, it decides whether a failed write is passed on or counted as success.
 */
#include "plugins/studybase/detail/SaveSteps.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

using plat::Variant;

namespace studybase::detail {

plat::TRANSFER_SYNTAX SyntaxOf(int compression) {
  switch (compression) {
  case 1:
    return plat::JPEG_LOSSLESS_HIER_14;
  case 2:
    return plat::JPEG_BASELINE;
  case 3:
    return plat::RLE;
  // Any other number, 0 included, means uncompressed.
  default:
    return plat::EXPLICIT_LITTLE_ENDIAN;
  }
}

bool SetCompression(DicomIO &io, int id, int compression) {
  if (io.SetTransferSyntax(id, SyntaxOf(compression)))
    return true;
  // If the wanted syntax is refused, the object falls back to uncompressed, and if that is refused
  // too, the UID is written as a plain attribute. A result of true therefore does not prove that
  // the requested compression was set.
  return io.SetTransferSyntax(id, plat::EXPLICIT_LITTLE_ENDIAN) ||
         io.WriteAttribute(id, DicomTags::TransferSyntaxUID, Variant(kExplicitLittleEndianUid));
}

bool WriteMulti(DicomIO &io, int id, unsigned long tag, const std::optional<std::string> &text, bool strict) {
  if (!text || text->empty())
    return true;
  // The text "0.5\0.7" becomes a WriteAttribute of 0.5, which starts the attribute, and an
  // AddValue of 0.7. A trailing backslash adds an empty last value. After a failure the remaining
  // parts are dropped, even when strict is off and the result is true.
  size_t start = 0;
  for (bool first = true;; first = false) {
    const size_t cut = text->find('\\', start);
    const std::string part = text->substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    const bool ok = first ? io.WriteAttribute(id, tag, Variant(part)) : io.AddValue(id, tag, Variant(part));
    if (!ok)
      return !strict;
    if (cut == std::string::npos)
      return true;
    start = cut + 1;
  }
}

bool WriteSpacing(DicomIO &io, int id, const ImagePar &par, bool strict) {
  // A spacing of 1 by 1 without source text is taken as not known and left out; with source text
  // it is written.
  if (!par.pixelSpacingText && par.pixelSpacingRow == 1.0f && par.pixelSpacingColumn == 1.0f)
    return true;
  // Between rows (down a column) first; the record's row spacing is the step along a row.
  if (!io.WriteAttribute(id, DicomTags::PixelSpacing, Variant(par.pixelSpacingColumn)))
    return !strict;
  return io.AddValue(id, DicomTags::PixelSpacing, Variant(par.pixelSpacingRow)) || !strict;
}

bool HoldsNegative(const nImage &image) {
  const int16_t *p = image.pixels.get();
  // The checks come first because min_element on an empty range returns the end, which must not be
  // dereferenced.
  return p && image.pixelCount > 0 && *std::min_element(p, p + image.pixelCount) < 0;
}

bool HoldsOutsideBytes(const nImage &image) {
  const int16_t *p = image.pixels.get();
  if (image.isColour || !p || image.pixelCount <= 0)
    return false;
  const auto [lo, hi] = std::minmax_element(p, p + image.pixelCount);
  // Values from 0 to 255 give false; a single -1 or 256 gives true.
  return *lo < 0 || *hi > 255;
}

// The frame only borrows the image's pixel buffers, so the image must outlive it. If a size cannot
// be written, crop is already set but the frame is untouched.
bool ImageFrame(DicomIO &io, int id, const nImage &image, FRAMEDATA &frame, bool &crop) {
  crop = image.width == image.height;
  if (!io.WriteAttribute(id, DicomTags::Rows, Variant(image.height)) ||
      !io.WriteAttribute(id, DicomTags::Columns, Variant(image.width)))
    return false;
  frame.pixels = image.pixels.get();
  frame.green = image.isColour ? image.greenPixels.get() : nullptr;
  frame.blue = image.isColour ? image.bluePixels.get() : nullptr;
  // The longer side counts: an image of 512 by 256 gives 512.
  frame.dim = std::max(image.width, image.height);
  frame.samplesPerPixel = image.isColour ? 3 : 1;
  frame.next = nullptr;
  return true;
}

// The results of the writes are ignored, so a private value that fails does not stop the save. The
// velm flag governs only the first three values; those taken from the domain below are written
// without it.
void WriteVelmPrivate(DicomIO &io, int id, const nImage &image, WinDomainInterface *domain, bool velm) {
  if (velm) {
    if (image.pixelScale != 1.0f)
      io.WritePrivateAttribute(id, kVelmCreator, kPrivateGroup, 0x01, Variant(image.pixelScale), plat::FL);
    if (image.decimals != 1)
      io.WritePrivateAttribute(id, kVelmCreator, kPrivateGroup, 0x02, Variant(short(image.decimals)),
                               plat::SS);
    if (domain && domain->getActivePaletteType() != 0)
      io.WritePrivateAttribute(id, kVelmCreator, kPrivateGroup, 0x03,
                               Variant(short(domain->getActivePaletteType())), plat::SS);
  }
  if (!domain)
    return;
  if (const float *m = domain->getCoregTrfMatrix()) {
    // The matrix has 16 values. The first creates the attribute and the others are appended, so
    // they are skipped when the first fails.
    if (io.WritePrivateAttribute(id, kCoRegCreator, kPrivateGroup, 0x01, Variant(m[0]), plat::FL))
      for (int i = 1; i < 16; ++i)
        io.AddPrivateValue(id, kCoRegCreator, kPrivateGroup, 0x01, Variant(m[i]), plat::FL);
    const std::string ref = domain->getRefSeriesInsUID();
    if (ref != "0")
      io.WritePrivateAttribute(id, kCoRegCreator, kPrivateGroup, 0x02, Variant(ref), plat::UI);
    io.WritePrivateAttribute(id, kCoRegCreator, kPrivateGroup, 0x04, Variant(short(domain->getSliceCount())),
                             plat::SS);
  }
  // This stands outside the matrix block, so it is written even when there is no matrix.
  if (domain->getIsRealigned())
    io.WritePrivateAttribute(id, kCoRegCreator, kPrivateGroup, 0x03, Variant(short(1)), plat::SS);
}

CaptureTime FormatCaptureTime(int year, int month, int day, int hour, int minute, int second,
                              int millisecond) {
  char date[16], time[24];
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  // The milliseconds are padded to six digits: 14:05:09 and 7 ms gives "140509.007000".
  std::snprintf(time, sizeof time, "%02d%02d%02d.%03d000", hour, minute, second, millisecond);
  return {date, time};
}

CaptureTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two parts belong together.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FormatCaptureTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                           ms);
}

std::string LegendLabel(double value) {
  char text[48];
  // Precision 4: values of more than four integer digits go to exponent form.
  if (std::fabs(value) >= 10000.0)
    std::snprintf(text, sizeof text, "%.3E ", value);
  else
    std::snprintf(text, sizeof text, "%.1f ", value);
  return text;
}

} // namespace studybase::detail
