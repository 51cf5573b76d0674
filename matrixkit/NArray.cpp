/*
 * Reports a failed index check through TError and returns false, which BoundsOk passes on as its
 * own result.
 */
#include "matrixkit/NArray.h"

#include "matrixkit/TError.h"

#include <cstdint>

bool NArray::OutOfBoundsError(const char *where, int at) const {
  unsigned address = static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu);
  TError::Error(where, "index %d out of bounds (size: %d, this: 0x%08x)", at, fSize, address);
  return false;
}
