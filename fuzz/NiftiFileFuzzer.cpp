// An Analyze/NIfTI file through the program's reader into a windowless
// domain: a ".nii" file, or, without the single-file magic "n+1", a
// ".hdr"/".img" pair split after the 348-byte header. The reader raises the run-time library's exceptions on
// files it refuses, which is its way of saying no.

#include "fuzz/FuzzSupport.h"

#include "app/domain/WinDomain.h"
#include "app/fileio/AnalyzeFileIO.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path;
  if (size > 348 && std::memcmp(data + 344, "n+1", 4) != 0) {
    path = fuzzsupport::WriteInput("input.hdr", data, 348);
    fuzzsupport::WriteInput("input.img", data + 348, size - 348);
  } else {
    path = fuzzsupport::WriteInput("input.nii", data, size);
  }
  plat::TStringList files;
  files.Add(path);
  WinDomain domain;
  ImageAnalyzeFileIO reader;
  try {
    reader.loadImageSeries(&files, &domain, 1, 1, 1, nullptr, nullptr);
  } catch (const plat::Exception &) {
  } catch (const std::exception &) {
  }
  return 0;
}
