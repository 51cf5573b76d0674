/*
 * Turns values and typed text from the settings dialog into stored numbers, control states and
 * display text, and maps page captions to help sections. The functions keep no state and can be
 * called in any order. Text that does not parse as a number comes back as nullopt from the voxel
 * and scale-maximum parsers, while the integer parser falls back to 0.
 */
#include "parameters/ui/TGenSettingsRules.h"

#include "platform/rtl/SysUtils.h"

#include <cctype>

std::string TGenSettingsRules::FileSizeText(int pixelFormat, int width, int height, int slices, int scans,
                                            int offset, int sliceOffset) {
  // The 64-bit type keeps the whole left-to-right product in 64 bits; with int factors a large
  // series could overflow.
  const int64_t b = pixelFormat == 0 ? 1 : 2;
  const int64_t size = b * width * height * slices * scans + offset + int64_t{sliceOffset} * (slices - 1);
  return "Est. file size (bytes): " + std::to_string(size);
}

int TGenSettingsRules::PixelFormatOfItem(int item) {
  switch (item) {
  case 1:
    return 2;
  case 2:
    return 16;
  case 3:
    return 64;
  default:
    return 4;
  }
}

// Inverse of PixelFormatOfItem for items 0 to 3; any unlisted format shows as item 0, which maps
// back to 4.
int TGenSettingsRules::ItemOfPixelFormat(int spmFormat) {
  switch (spmFormat) {
  case 64:
    return 3;
  case 16:
    return 2;
  case 2:
    return 1;
  default:
    return 0;
  }
}

int32_t TGenSettingsRules::LeadingInteger(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  // Accumulation stops once v passes INT32_MAX, so long digit runs cannot overflow 64 bits and end
  // up clamped; "12ab" gives 12.
  int64_t v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    if (v <= INT32_MAX)
      v = v * 10 + (text[i] - '0');
  if (negative)
    v = -v;
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(v);
}

std::optional<TGenSettingsRules::VoxelEdit> TGenSettingsRules::VoxelEdited(const std::string &text) {
  double v = 0;
  if (!plat::TryStrToFloat(text, v))
    return std::nullopt;
  // Zero or negative sizes become 1, with "1" as replacement text; otherwise the typed text
  // stands.
  if (v <= 0)
    return VoxelEdit{1.0f, std::string("1")};
  return VoxelEdit{static_cast<float>(v), std::nullopt};
}

std::optional<int16_t> TGenSettingsRules::SclMaxTyped(const std::string &text) {
  int64_t v = 0;
  if (!plat::TryStrToInt64(text, v))
    return std::nullopt;
  // Clamped before narrowing, so 40000 gives 32767 instead of wrapping negative.
  if (v >= 32768)
    v = 32767;
  // No lower limit: the value is taken as the 16-bit field takes it.
  return static_cast<int16_t>(v);
}

TGenSettingsRules::RawFormatState TGenSettingsRules::RawFormat(bool autoFormat, bool brukerChecked) {
  // With automatic format on, brukerChecked has no effect.
  if (autoFormat)
    return {false, false, false, false, true};
  return {true, true, brukerChecked, brukerChecked, false};
}

// Matching is exact and case-sensitive, so a renamed page caption must be changed here too.
std::optional<int> TGenSettingsRules::HelpSection(const std::string &page) {
  if (page == "Image Save")
    return 68;
  if (page == "Image Formats")
    return 69;
  if (page == "Various")
    return 70;
  if (page == "Image Linking")
    return 72;
  if (page == "Win L/W Presets")
    return 73;
  if (page == "Multi-Planar Reformat")
    return 98;
  return std::nullopt;
}
