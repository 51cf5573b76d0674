#pragma once
// Message reporting of the matrix library: every message of the library and of
// the deliverables built on it passes through the one process-wide TError
// state (handler, abort level, message-box switch).
//
// Texts are UTF-8; formats are printf-style, so "%s" takes a narrow string.
// Formatting buffers are per thread and output lines are written whole under
// one lock, so several threads may report at the same time.
//
// std::string is only declared here: callers of the functions that take or
// give one include <string> themselves.

#include "matrixkit/detail/StdFunction.h"

#include <cstdarg>
#include <cstddef>
#include <iosfwd>

#define MK_PRINTF_FORMAT(fmtpos, argpos) __attribute__((format(printf, fmtpos, argpos)))

class TError {
public:
  enum ELevel { kInfo = 0, kWarning = 1000, kError = 2000, kBreak = 3000, kSysError = 4000, kFatal = 5000 };
  // Icon of the modal message box, chosen by the exact level.
  enum EIcon { kIconNone, kIconInformation, kIconWarning, kIconError };

  using ErrorHandlerFunc_t = void (*)(int level, bool abort, const char *location, const char *message);
  // Shows a modal box with the text and caption; installed by a user interface.
  using MessageBoxSink_t = std::function<void(const char *text, const char *caption, EIcon icon)>;
  // Receives what the platform would send to a debugger.
  using DebugSink_t = std::function<void(const char *text)>;

  TError() {}
  TError(const TError &) {}
  ~TError() {}
  TError &operator=(const TError &) { return *this; }

  static void Info(const char *location, const char *fmt, ...) MK_PRINTF_FORMAT(2, 3);
  static void Warning(const char *location, const char *fmt, ...) MK_PRINTF_FORMAT(2, 3);
  static void Error(const char *location, const char *fmt, ...) MK_PRINTF_FORMAT(2, 3);
  static void Break(const char *location, const char *fmt, ...) MK_PRINTF_FORMAT(2, 3);
  static void SysError(const char *location, const char *fmt, ...) MK_PRINTF_FORMAT(2, 3);
  static void Fatal(const char *location, const char *fmt, ...) MK_PRINTF_FORMAT(2, 3);
  static void AbstractMethod(const char *method);
  static void MayNotUse(const char *method);

  // Formats the message into this thread's buffer and calls the installed handler.
  static void ErrorHandler(int level, const char *location, const char *fmt, va_list ap);
  static void DefaultErrorHandler(int level, bool abort, const char *location, const char *message);

  static ErrorHandlerFunc_t SetErrorHandler(ErrorHandlerFunc_t handler);
  static ErrorHandlerFunc_t GetErrorHandler();
  static void SetErrorAbortLevel(int level);
  static int GetErrorAbortLevel();
  static void SetUseMessageBox(bool on);
  static bool GetUseMessageBox();

  // Writes the formatted text to standard error and the debug sink.
  static void DebugPrint(const char *fmt, ...) MK_PRINTF_FORMAT(1, 2);
  // Shows a modal box with the text and the formatted caption; the caption alone
  // goes to the debug sink. Without a box sink, or off the main thread, the text
  // goes to standard error as with the box switched off.
  static void DebugPrint(int level, const char *text, const char *captionFmt, ...) MK_PRINTF_FORMAT(3, 4);

  // File name of the source unit that holds TError.
  static const char *NFile();

  // The assertion check: reports the fixed assertion message at level 5000 when
  // cond is false. Returns cond, so a check whose handler returned can end the
  // operation: `if (!MK_ASSERT(IsValid())) return;`.
  static bool Assert(bool cond, int line) __attribute__((cold));
  static std::string AssertionFormat();

  // The support address named by the assertion message.
  static void SetSupportAddress(const std::string &address);
  static std::string GetSupportAddress();
  // The address built in (MATRIXKIT_SUPPORT_ADDRESS), used until a site sets its own.
  static std::string BuiltInSupportAddress();

  // Replaceable sinks (an empty function removes the sink).
  static void SetMessageBoxSink(MessageBoxSink_t sink);
  static void SetDebugSink(DebugSink_t sink);
  static EIcon IconForLevel(int level);
  static const char *LevelWord(int level);

  // Capacity in characters of the calling thread's handler buffer (0 before first use).
  static std::size_t HandlerBufferCapacity();
};

// printf-style formatting into this thread's ring of 4096 characters; results
// below 2048 characters stay readable until the ring wraps over them.
char *Form(const char *fmt, ...) MK_PRINTF_FORMAT(1, 2);
char *VForm(const char *fmt, va_list ap);

// The check inlines to one test; only a failure calls into the library.
#define MK_ASSERT(cond)                                                                                      \
  (__builtin_expect(static_cast<bool>(cond), 1) ? true : TError::Assert(false, __LINE__))
