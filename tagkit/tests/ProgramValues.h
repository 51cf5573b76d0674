#pragma once
// A file's values as the program shows them: its pixels as the reader
// delivers them (through their rescale) times the program's pixel scale.

#include "tagkit/DicomIO.h"

#include <string>
#include <vector>

namespace velm_test {

inline std::vector<double> ProgramValues(const std::string &file) {
  DicomIO io;
  FRAMEDATA *frames = nullptr;
  std::vector<double> values;
  if (io.ReadPixels(file, &frames) <= 0)
    return values;
  float scale = 1;
  io.ReadPrivateAttribute(file, "AMB_Velm_ATT", 0x0077, 0x01, scale, plat::FL);
  for (int k = 0; k < frames->dim * frames->dim; ++k)
    values.push_back(frames->pixels[k] * double(scale));
  DicomIO::DeleteFrameData(frames, true);
  return values;
}

} // namespace velm_test
