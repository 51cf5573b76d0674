/*
 * Picks a message by fault code and throws on every path, as [[noreturn]] requires.
 */
#include "utilities/TSOExceptions.h"

#include "platform/rtl/Exception.h"

#include <cstdint>
#include <string>

void TSOExceptions::ThrowExceptionFromSEHError(long long code) {
  // The cast drops the sign extension: -1073741819 becomes 0xC0000005 and matches the first case.
  switch (static_cast<uint32_t>(code)) {
  case 0xC0000005u:
    throw plat::Exception("Access violation");
  case 0xC000008Eu: // division by zero
  case 0xC0000090u: // invalid operation
  case 0xC0000091u: // overflow
  case 0xC0000093u: // underflow
    throw plat::Exception("Floating point error");
  case 0xC0000094u:
    throw plat::Exception("Integer division by zero");
  default:
    throw plat::Exception("Unmapped errorcode: " + std::to_string(code));
  }
}
