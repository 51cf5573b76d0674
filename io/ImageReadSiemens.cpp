// The Siemens measurement protocol ("### ASCCONV" block of the CSA header):
// lines of "key = value" from which the slice geometry, fields of view, base
// resolution, slice mode, b-value and image-numbering flags are taken.

#include "io/ImageRead.h"

#include "io/detail/IODetail.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"

#include <string>

using io::detail::Trim;

namespace {

// The value of a key whose window of `window` characters starts at 0-based
// `from`: the text between the window's first "=" and its first line feed,
// trimmed; empty when either is missing or the line ends first.
std::string ValueAt(const std::string &text, size_t from, size_t window) {
  const std::string w = from < text.size() ? text.substr(from, window) : std::string();
  const size_t eq = w.find('=');
  const size_t lf = w.find('\n');
  if (eq == std::string::npos || lf == std::string::npos || lf < eq)
    return {};
  return Trim(w.substr(eq + 1, lf - eq - 1));
}

// Where a key's window starts: one character after the key's end (the blank
// that separates a key from its "=").
size_t WindowStart(size_t at, const std::string &key) { return at + key.size() + 1; }

// The value of the key's first occurrence; empty when the key is absent.
std::string Value(const std::string &text, const std::string &key, size_t window = 20) {
  const size_t at = text.find(key);
  return at == std::string::npos ? std::string() : ValueAt(text, WindowStart(at, key), window);
}

// Stores a number only when the key has one.
bool Float(const std::string &text, const std::string &key, float &field) {
  double v;
  const std::string s = Value(text, key);
  if (s.empty() || !plat::TryStrToFloat(s, v))
    return false;
  field = static_cast<float>(v);
  return true;
}

bool Integer(const std::string &s, int &field) {
  int32_t v;
  if (s.empty() || !plat::TryStrToInt(s, v))
    return false;
  field = v;
  return true;
}

} // namespace

void ImageRead::parseSiemensASCCONV(nImage *image, std::string text) {
  ImagePar &p = *image->GetImageParameters();
  const char *axes[3] = {".dSag", ".dCor", ".dTra"};
  for (int i = 0; i < 3; ++i)
    Float(text, std::string("asSlice[0].sPosition") + axes[i], p.firstSlicePosition[i]);

  // The slice count may first occur in a binary part whose window starts
  // with NUL; its next occurrence is the protocol's.
  const std::string sizeKey = "sSliceArray.lSize";
  if (const size_t at = text.find(sizeKey); at != std::string::npos) {
    const size_t window = WindowStart(at, sizeKey);
    if (window < text.size() && text[window] == '\0') {
      const size_t again = text.find(sizeKey, window);
      if (again != std::string::npos)
        Integer(ValueAt(text, WindowStart(again, sizeKey), 200), p.numberOfSlices);
    } else {
      Integer(ValueAt(text, window, 200), p.numberOfSlices);
    }
  }

  const int last = p.numberOfSlices - 1;
  if (last < 1) {
    for (int i = 0; i < 3; ++i)
      p.lastSlicePosition[i] = p.firstSlicePosition[i];
  } else {
    for (int i = 0; i < 3; ++i)
      Float(text, "asSlice[" + std::to_string(last) + "].sPosition" + axes[i], p.lastSlicePosition[i]);
  }

  Float(text, "asSlice[0].dPhaseFOV", p.phaseFieldOfView);
  Float(text, "asSlice[0].dReadoutFOV", p.readoutFieldOfView);
  int resolution;
  if (Integer(Value(text, "sKSpace.lBaseResolution", 50), resolution)) {
    if (Value(text, "sKSpace.uc2DInterpolation", 35) == "0x1")
      resolution *= 2;
    p.baseResolution = resolution;
  }
  if (const std::string mode = Value(text, "sSliceArray.ucMode", 50); !mode.empty())
    p.sliceAcquisitionOrder = mode;
  int b;
  if (p.diffusionBValue < 10 && Integer(Value(text, "sDiffusion.alBValue[1]", 50), b))
    p.diffusionBValue = b * p.diffusionBValue;
  if (last > 0) {
    if (text.find("sSliceArray.ucImageNumbTra") != std::string::npos)
      p.transversalNumbering = true;
    if (text.find("sSliceArray.ucImageNumbSag") != std::string::npos)
      p.sagittalNumbering = true;
    if (text.find("sSliceArray.ucImageNumbCor") != std::string::npos)
      p.coronalNumbering = true;
  }
  p.protocolParsed = true;
}
