#pragma once
// Helpers shared by the matrix library's tests: saving the process-wide
// message settings and recording the messages a test provokes.

#include "matrixkit/TError.h"
#include "matrixkit/TLAObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace mktest {

// Restores the message settings and output sinks a test changes.
class ErrorState {
public:
  ErrorState()
      : fHandler(TError::GetErrorHandler()), fAbort(TError::GetErrorAbortLevel()),
        fBox(TError::GetUseMessageBox()), fAddress(TError::GetSupportAddress()) {}
  ~ErrorState() {
    TError::SetErrorHandler(fHandler);
    TError::SetErrorAbortLevel(fAbort);
    TError::SetUseMessageBox(fBox);
    TError::SetSupportAddress(fAddress);
    TError::SetMessageBoxSink(nullptr);
    TError::SetDebugSink(nullptr);
    TLAObject::SetShowMessageSink(nullptr);
  }
  ErrorState(const ErrorState &) = delete;
  ErrorState &operator=(const ErrorState &) = delete;

private:
  TError::ErrorHandlerFunc_t fHandler;
  int fAbort;
  bool fBox;
  std::string fAddress;
};

// Installs a handler that returns, recording "level|abort|location|message".
class RecordingHandler {
public:
  RecordingHandler() : fPrevious(TError::SetErrorHandler(&Handler)) { Store().clear(); }
  ~RecordingHandler() { TError::SetErrorHandler(fPrevious); }
  RecordingHandler(const RecordingHandler &) = delete;
  RecordingHandler &operator=(const RecordingHandler &) = delete;

  static void Handler(int level, bool abort, const char *location, const char *message) {
    std::lock_guard<std::mutex> lock(Mutex());
    Store().push_back(std::to_string(level) + "|" + (abort ? "1" : "0") + "|" + (location ? location : "") +
                      "|" + message);
  }
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Store();
  }
  std::string Last() const {
    auto m = Messages();
    return m.empty() ? std::string() : m.back();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Store().clear();
  }

private:
  static std::vector<std::string> &Store() {
    static std::vector<std::string> s;
    return s;
  }
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
  TError::ErrorHandlerFunc_t fPrevious;
};

// Fills m(i, j) = 10 * i + j over the matrix's own index ranges.
template <class Matrix> void FillIndexed(Matrix &m) {
  for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i)
    for (int j = m.GetColLwb(); j <= m.GetColUpb(); ++j)
      m(i, j) = 10 * i + j;
}

// The stored elements in storage order.
template <class Matrix> auto Elements(const Matrix &m) {
  using Element = std::remove_const_t<std::remove_pointer_t<decltype(m.GetMatrixArray())>>;
  return std::vector<Element>(m.GetMatrixArray(), m.GetMatrixArray() + m.GetNoElements());
}

// Largest deviation of H^T H from the unit matrix, by position, computed in double.
template <class Matrix> double OrthonormalDeviation(const Matrix &h) {
  const auto *p = h.GetMatrixArray();
  const int n = h.GetNrows(), c = h.GetNcols();
  double worst = 0;
  for (int a = 0; a < c; ++a)
    for (int b = 0; b < c; ++b) {
      double s = 0;
      for (int i = 0; i < n; ++i)
        s += static_cast<double>(p[i * c + a]) * p[i * c + b];
      worst = std::max(worst, std::fabs(s - (a == b ? 1.0 : 0.0)));
    }
  return worst;
}

// Deterministic numbers in [-1, 1) (splitmix64), independent of the library.
class Numbers {
public:
  explicit Numbers(uint64_t seed) : fState(seed) {}
  double Next() {
    uint64_t z = (fState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  }

private:
  uint64_t fState;
};

} // namespace mktest
