/*
 * Turns printf-style reports into text and hands them to one process-wide handler. The level
 * functions go through Report to ErrorHandler, which formats into a per-thread buffer, works out
 * the abort flag and calls the installed handler. The default handler passes the text on to the
 * DebugPrint overloads, which feed standard error, the box sink and the debug sink. Handler,
 * levels and box switch are atomics; the sinks and the support address share one mutex. Form and
 * VForm are separate and return short-lived per-thread strings.
 */
#include "matrixkit/TError.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<TError::ErrorHandlerFunc_t> gHandler{&TError::DefaultErrorHandler};
// SysError (4000) stays just below this level, so by default it reports and returns, while 4001
// and above ask for an abort.
std::atomic<int> gAbortLevel{4001};
std::atomic<bool> gUseMessageBox{true};
// -1 means not set yet. The first run of DefaultErrorHandler turns it into 0, which still lets
// kInfo (0) through.
std::atomic<int> gIgnoreLevel{-1};

// Settings that are not a single word: guarded, and copied out before use so
// that no lock is held while a sink runs.
std::mutex gSettingsMutex;
// Hands out a reference to the shared string, so callers hold gSettingsMutex for as long as they
// use it.
std::string &SupportAddress() {
  static std::string address = MATRIXKIT_SUPPORT_ADDRESS;
  return address;
}
TError::MessageBoxSink_t gBoxSink;
TError::DebugSink_t gDebugSink;

// One lock for standard error, so that every line arrives whole.
std::mutex gOutputMutex;

// The library is loaded by the main thread before any worker exists.
const std::thread::id gMainThread = std::this_thread::get_id();

// Messages are formatted in the "C" locale: "." is the decimal separator
// whatever locale the program runs in.
class CLocaleScope {
public:
  CLocaleScope() {
    // Created once and kept for the life of the process. uselocale switches the calling thread
    // only, so other threads keep their locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    fOld = uselocale(c);
  }
  ~CLocaleScope() { uselocale(fOld); }
  CLocaleScope(const CLocaleScope &) = delete;
  CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
  locale_t fOld;
};

// A formatting buffer that grows by doubling until the text fits and never
// shrinks. One per thread and purpose, so concurrent reports cannot mix.
struct GrowingBuffer {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 2048;

  const char *Format(const char *fmt, va_list ap) {
    CLocaleScope scope;
    for (;;) {
      if (!data)
        data.reset(new char[capacity]);
      // vsnprintf consumes the list it is given, so each attempt needs a fresh copy of ap.
      va_list copy;
      va_copy(copy, ap);
      int n = std::vsnprintf(data.get(), capacity, fmt, copy);
      va_end(copy);
      // n leaves out the terminating zero, so n equal to capacity is already cut off. A text of
      // 5000 characters takes the buffer from 2048 through 4096 to 8192.
      if (n >= 0 && static_cast<std::size_t>(n) < capacity)
        return data.get();
      data.reset();
      capacity *= 2;
    }
  }
};

// The buffers are separate because one report uses them together: DefaultErrorHandler passes the
// message held in tHandlerBuffer as an argument to DebugPrint. With a shared buffer, formatting
// would overwrite its own input.
thread_local GrowingBuffer tHandlerBuffer;
thread_local GrowingBuffer tDebugBuffer;
thread_local GrowingBuffer tCaptionBuffer;

void WriteStderr(const char *text) {
  std::lock_guard<std::mutex> lock(gOutputMutex);
  std::fwrite(text, 1, std::strlen(text), stderr);
  std::fflush(stderr);
}

void ToDebugger(const char *text) {
  TError::DebugSink_t sink;
  {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    // gSettingsMutex is not recursive, so calling a copy after the unlock lets a sink call
    // SetDebugSink without deadlock.
    sink = gDebugSink;
  }
  if (sink)
    sink(text);
}

void Report(int level, const char *location, const char *fmt, va_list ap) {
  TError::ErrorHandler(level, location, fmt, ap);
}

bool HasText(const char *s) { return s && *s; }

} // namespace

// Expects parameters named location and fmt in the enclosing function. An installed handler may
// throw, and the catch block makes sure va_end still runs before the exception travels on.
#define MK_REPORT(level)                                                                                     \
  va_list ap;                                                                                                \
  va_start(ap, fmt);                                                                                         \
  try {                                                                                                      \
    Report(level, location, fmt, ap);                                                                        \
  } catch (...) {                                                                                            \
    va_end(ap);                                                                                              \
    throw;                                                                                                   \
  }                                                                                                          \
  va_end(ap)

void TError::Info(const char *location, const char *fmt, ...) { MK_REPORT(kInfo); }
void TError::Warning(const char *location, const char *fmt, ...) { MK_REPORT(kWarning); }
void TError::Error(const char *location, const char *fmt, ...) { MK_REPORT(kError); }
void TError::Break(const char *location, const char *fmt, ...) { MK_REPORT(kBreak); }
void TError::SysError(const char *location, const char *fmt, ...) { MK_REPORT(kSysError); }
void TError::Fatal(const char *location, const char *fmt, ...) { MK_REPORT(kFatal); }

void TError::AbstractMethod(const char *method) { Warning(method, "this method must be overridden!"); }
void TError::MayNotUse(const char *method) { Warning(method, "may not use this method"); }

void TError::ErrorHandler(int level, const char *location, const char *fmt, va_list ap) {
  // The message lives in this thread's buffer until its next report, so a handler that keeps the
  // text, or reports again itself, must copy it first.
  const char *message = tHandlerBuffer.Format(fmt, ap);
  // kFatal sets the flag even when the abort level was raised above 5000. The flag is only passed
  // on; ending the program is left to the handler.
  bool abort = level == kFatal || level >= gAbortLevel.load();
  gHandler.load()(level, abort, location, message);
}

// Works on ranges, so 2500 reads "Error" and a negative level "Info", whereas IconForLevel gives
// 2500 no icon.
const char *TError::LevelWord(int level) {
  if (level < 1000)
    return "Info";
  if (level < 2000)
    return "Warning";
  if (level < 3000)
    return "Error";
  if (level < 4000)
    return "*** Break ***";
  if (level < 5000)
    return "SysError";
  return "Fatal";
}

TError::EIcon TError::IconForLevel(int level) {
  switch (level) {
  case kInfo:
    return kIconInformation;
  case kWarning:
    return kIconWarning;
  case kError:
  case kBreak:
  case kSysError:
  case kFatal:
    return kIconError;
  default:
    return kIconNone;
  }
}

void TError::DefaultErrorHandler(int level, bool abort, const char *location, const char *message) {
  int unset = -1;
  gIgnoreLevel.compare_exchange_strong(unset, 0);
  // A message dropped here also skips the abort at the end.
  if (level < gIgnoreLevel.load())
    return;
  const char *word = LevelWord(level);
  bool isBreak = level >= 3000 && level < 4000;
  // With the box on, word and location become the caption and the message is the body. The leading
  // int argument selects the box overload of DebugPrint.
  if (gUseMessageBox.load()) {
    if (!isBreak && HasText(location))
      DebugPrint(level, message, "%s in <%s>", word, location);
    else
      DebugPrint(level, message, "%s", word);
  } else if (isBreak) {
    DebugPrint("%s %s\n", word, message);
  } else if (HasText(location)) {
    DebugPrint("%s in <%s>: %s\n", word, location, message);
  } else {
    DebugPrint("%s: %s\n", word, message);
  }
  std::fflush(stderr);
  // Comes last so that the message is already written when the program ends.
  if (abort) {
    DebugPrint("aborting\n");
    std::fflush(stderr);
    plat::Abort();
  }
}

// Returns the previous handler so that a caller can put it back later. The handler must not be
// null, because ErrorHandler calls it without a test.
TError::ErrorHandlerFunc_t TError::SetErrorHandler(ErrorHandlerFunc_t handler) {
  return gHandler.exchange(handler);
}
TError::ErrorHandlerFunc_t TError::GetErrorHandler() { return gHandler.load(); }
void TError::SetErrorAbortLevel(int level) { gAbortLevel.store(level); }
int TError::GetErrorAbortLevel() { return gAbortLevel.load(); }
void TError::SetUseMessageBox(bool on) { gUseMessageBox.store(on); }
bool TError::GetUseMessageBox() { return gUseMessageBox.load(); }

void TError::DebugPrint(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char *text = tDebugBuffer.Format(fmt, ap);
  va_end(ap);
  WriteStderr(text);
  ToDebugger(text);
}

void TError::DebugPrint(int level, const char *text, const char *captionFmt, ...) {
  va_list ap;
  va_start(ap, captionFmt);
  const char *caption = tCaptionBuffer.Format(captionFmt, ap);
  va_end(ap);
  MessageBoxSink_t box;
  // Off the main thread box stays empty, which leads to the standard error branch below just as a
  // missing sink does.
  if (std::this_thread::get_id() == gMainThread) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    box = gBoxSink;
  }
  if (box) {
    box(text ? text : "", caption, IconForLevel(level));
  } else {
    // No box can be shown here: the line the switched-off box would write.
    bool isBreak = level >= 3000 && level < 4000;
    // Gives the same layout as DefaultErrorHandler with the box off, for example "Error in <Foo>:
    // text", or "*** Break *** text" without a colon.
    std::string line = std::string(caption) + (isBreak ? " " : ": ") + (text ? text : "") + "\n";
    WriteStderr(line.c_str());
  }
  ToDebugger(caption);
}

const char *TError::NFile() {
  static const std::string name = __FILE__;
  return name.c_str();
}

// The result is itself a format taking a string, an int and a string, in the order Assert passes
// them. An address "a%b" is stored as "a%%b" and prints as "a%b" again.
std::string TError::AssertionFormat() {
  // The address is part of the fixed text, not an argument: keep a per-cent
  // sign in it from being read as a conversion.
  std::string address;
  for (char c : GetSupportAddress()) {
    address += c;
    if (c == '%')
      address += '%';
  }
  return "%s has been violated (line %d of `%s'). Please report this to Tessaro, by e-mail to " + address +
         ".";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
bool TError::Assert(bool cond, int line) {
  if (!cond) {
    std::string fmt = AssertionFormat();
    std::string file = plat::ExtractFileName(NFile());
    // The empty location keeps "in <...>" out of the default output. Control gets past this call
    // only if the installed handler returns.
    Fatal("", fmt.c_str(), "name", line, file.c_str());
  }
  return cond;
}
#pragma GCC diagnostic pop

void TError::SetSupportAddress(const std::string &address) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  SupportAddress() = address;
}

std::string TError::GetSupportAddress() {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  return SupportAddress();
}

std::string TError::BuiltInSupportAddress() { return MATRIXKIT_SUPPORT_ADDRESS; }

// A report already running on another thread may still call the old sink through its own copy.
void TError::SetMessageBoxSink(MessageBoxSink_t sink) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  gBoxSink = std::move(sink);
}

void TError::SetDebugSink(DebugSink_t sink) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  gDebugSink = std::move(sink);
}

// capacity starts at 2048 before anything is allocated, so the pointer decides whether the buffer
// exists.
std::size_t TError::HandlerBufferCapacity() { return tHandlerBuffer.data ? tHandlerBuffer.capacity : 0; }

namespace {

constexpr std::size_t kRingSize = 4096;
constexpr std::size_t kRingSlice = 2048;

// Per-thread ring, so Form results of different threads never overlap.
struct FormRing {
  char ring[kRingSize];
  std::size_t pos = 0;
  std::unique_ptr<char[]> heap;
  std::size_t heapCapacity = 0;
};
thread_local FormRing tForm;

} // namespace

char *VForm(const char *fmt, va_list ap) {
  CLocaleScope scope;
  FormRing &f = tForm;
  // Keeps the start at 2047 or lower, so a full slice of 2048 still ends inside the 4096
  // characters. Wrapping to 0 lets new results overwrite the oldest ones.
  if (f.pos > kRingSlice - 1)
    f.pos = 0;
  char *start = f.ring + f.pos;
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(start, kRingSlice, fmt, copy);
  va_end(copy);
  if (n >= 0 && static_cast<std::size_t>(n) < kRingSlice) {
    // Steps past the text and its zero. A text that is too long leaves pos alone, so the next
    // result reuses the space of the cut-off attempt.
    f.pos += static_cast<std::size_t>(n) + 1;
    return start;
  }
  // Too long for the ring: the separate heap buffer, valid until the next long result.
  std::size_t wanted = n < 0 ? kRingSlice : static_cast<std::size_t>(n);
  for (;;) {
    if (f.heapCapacity < wanted) {
      f.heapCapacity = 2 * wanted;
      f.heap.reset(new char[f.heapCapacity]);
    }
    va_copy(copy, ap);
    n = std::vsnprintf(f.heap.get(), f.heapCapacity, fmt, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < f.heapCapacity)
      return f.heap.get();
    // Picks the next size so that the capacity test above must grow the buffer. With capacity 6000
    // and n = 6000 only the zero is missing: wanted becomes 6001 and the buffer 12002.
    if (n < 0)
      wanted = 2 * f.heapCapacity;
    else if (static_cast<std::size_t>(n) == f.heapCapacity)
      wanted = static_cast<std::size_t>(n) + 1;
    else
      wanted = static_cast<std::size_t>(n);
  }
}

char *Form(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *s = VForm(fmt, ap);
  va_end(ap);
  return s;
}
