#pragma once
// Small helpers shared by the image container's tests.

#include "platform/rtl/Exception.h"

#include <functional>
#include <string>

// The message of the exception `f` raises, or "<no error>".
inline std::string Message(const std::function<void()> &f) {
  try {
    f();
  } catch (const plat::Exception &e) {
    return e.Message();
  }
  return "<no error>";
}
