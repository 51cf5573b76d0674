#pragma once
// Shared helpers of the numeric toolbox tests.

#include "platform/rtl/Exception.h"

#include <string>

// The message of the plat::Exception raised by f, or "<no error>".
template <class F> std::string ErrorText(F f) {
  try {
    f();
  } catch (const plat::Exception &e) {
    return e.Message();
  }
  return "<no error>";
}
