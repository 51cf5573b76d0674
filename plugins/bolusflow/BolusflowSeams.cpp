/*
 * Keeps a replaceable seed function in a function-local static and takes the low 32 bits of the
 * steady clock while it is empty.
 */
#include "plugins/bolusflow/BolusflowSeams.h"

#include <chrono>

VELM_DEFINE_MAKER_SLOT(AIFWindowInterface)

std::function<uint32_t()> &BolusflowSeams::seedSource() {
  static std::function<uint32_t()> source;
  return source;
}

uint32_t BolusflowSeams::NextSeed() {
  if (seedSource())
    return seedSource()();
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
