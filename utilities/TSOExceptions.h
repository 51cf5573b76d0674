#pragma once
// Turns a system fault code into the program's ordinary exception, so that
// the usual error handling deals with it like any other failure.

class TSOExceptions {
public:
  // Raises plat::Exception: "Access violation", "Floating point error",
  // "Integer division by zero", or "Unmapped errorcode: " and the code as a
  // signed decimal. Only the low 32 bits select the message.
  [[noreturn]] static void ThrowExceptionFromSEHError(long long code);
};
