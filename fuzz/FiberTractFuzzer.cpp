// A fibre tract file through its reader: the stream the tracker saves and
// the 3D viewer reads back. Malformed input raises plat::Exception, which is
// the reader's way of saying no.

#include "fuzz/FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/FiberTractStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("tracts.ftr", data, size);
  try {
    const FiberTractData d = ReadFiberTractFile(path);
    // What was read must be consistent enough to walk.
    size_t points = 0;
    for (const auto &set : d.sets)
      for (const auto &fiber : set.fibers) {
        if (fiber.points.size() != fiber.voxels.size() ||
            fiber.statistics.size() != 2u * FiberTractData::AttributeCount(d.attributeFlags))
          __builtin_trap();
        points += fiber.points.size();
      }
    (void)points;
  } catch (const plat::Exception &) {
  }
  return 0;
}
