// A transformation text file through its reader; the reader raises the
// run-time library's file and conversion exceptions on bad input, which is
// its way of saying no.

#include "fuzz/FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("input.txt", data, size);
  try {
    TGeomTransformation t = TGeomTransformationUtils::ReadTransformation(path);
    TGeomTransformationUtils::WriteTransformation(path + ".out", t);
  } catch (const plat::Exception &) {
  } catch (const std::exception &) {
  }
  return 0;
}
