/*
 * Gives matrix objects their member messages, status copying and text output. The member report
 * functions go through the virtual DoError, which puts the class name before the location and
 * passes the message to TError::ErrorHandler. ShowMessage is independent of that path and uses a
 * replaceable sink guarded by its own mutex.
 */
#include "matrixkit/TLAObject.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

void TLAObject::Copy(TLAObject &target) const {
  target.fUniqueID = fUniqueID;
  // The target keeps its own kTolFixed and ends up without kCanDelete and kMustCleanup. Source
  // 0x02000411 copied onto target 0x02000000 gives 0x02000000.
  uint32_t fixed = target.fBits & kTolFixed;
  target.fBits = (fBits & ~(kCarryMask | kTolFixed)) | fixed;
}

void TLAObject::DoError(int level, const char *location, const char *fmt, va_list ap) const {
  // The joined location sits in this thread's Form ring while ErrorHandler formats into another
  // buffer, so the two texts do not overwrite each other.
  TError::ErrorHandler(level, Form("%s::%s", ClassName(), location), fmt, ap);
}

const char *TLAObject::ClassName() const { return "TLAObject"; }
const char *TLAObject::GetName() const { return "TLAObject"; }
const char *TLAObject::GetTitle() const { return "Basic linear algebra object"; }

void TLAObject::Print(const char *) const {
  // GetName and GetTitle are virtual, so a derived class shows its own texts here.
  std::printf("OBJ: %s\t%s\t%s\n", "TLAObject", GetName(), GetTitle());
  std::fflush(stdout);
}

// Unlike MK_REPORT this calls the virtual DoError, so a derived class can redirect its messages by
// overriding one method.
#define MK_MEMBER_REPORT(level)                                                                              \
  va_list ap;                                                                                                \
  va_start(ap, fmt);                                                                                         \
  try {                                                                                                      \
    DoError(level, location, fmt, ap);                                                                       \
  } catch (...) {                                                                                            \
    va_end(ap);                                                                                              \
    throw;                                                                                                   \
  }                                                                                                          \
  va_end(ap)

void TLAObject::Info(const char *location, const char *fmt, ...) const { MK_MEMBER_REPORT(TError::kInfo); }
void TLAObject::Warning(const char *location, const char *fmt, ...) const {
  MK_MEMBER_REPORT(TError::kWarning);
}
void TLAObject::Error(const char *location, const char *fmt, ...) const { MK_MEMBER_REPORT(TError::kError); }
void TLAObject::SysError(const char *location, const char *fmt, ...) const {
  MK_MEMBER_REPORT(TError::kSysError);
}
void TLAObject::Fatal(const char *location, const char *fmt, ...) const { MK_MEMBER_REPORT(TError::kFatal); }

void TLAObject::AbstractMethod(const char *method) const {
  Warning(method, "this method must be overridden!");
}
void TLAObject::MayNotUse(const char *method) const { Warning(method, "may not use this method"); }

namespace {
std::mutex gSinkMutex;
TLAObject::ShowMessageSink_t gShowSink;
} // namespace

void TLAObject::SetShowMessageSink(ShowMessageSink_t sink) {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  gShowSink = std::move(sink);
}

void TLAObject::ShowMessage(const std::string &text) {
  ShowMessageSink_t sink;
  {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    // Copied under the lock and called after it, so a sink may replace itself through
    // SetShowMessageSink.
    sink = gShowSink;
  }
  if (sink) {
    sink(text);
    return;
  }
  // Writes by size, so embedded zeros are kept; no line end is added.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
