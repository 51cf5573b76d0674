#pragma once
// Exceptions of the run-time library: the base of every failure the program
// reports, and the silent abort that ends an operation without a message.

#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : fMessage(std::move(message)) {}
  const std::string &Message() const noexcept { return fMessage; }
  const char *what() const noexcept override { return fMessage.c_str(); }

private:
  std::string fMessage;
};

// Ends the current operation; handlers that show failures stay silent for it.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// A text that is not a number (or not an integer).
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// An index or value outside its permitted range.
class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// A file that could not be read or written.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

[[noreturn]] void Abort();

} // namespace plat
