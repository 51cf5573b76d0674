#pragma once
// LogUnit: the receiving service's one logger. Every thread reports through
// it, to two places:
//   - the system log (syslog, ident = the service name), one entry per event
//     with its id and category in the message: "0x40000118 [1] Association
//     from STORESCU initiated.";
//   - a daily text file "Receptor_yyyy.mm.dd.txt" in BasePath, whose files of
//     other days move to BasePath + "OLD/" at the next write; archived files
//     older than the archiveLogDays setting are deleted then, and a file that
//     passes 262,144 bytes keeps its last 200,000.
// A message of level L (0 error, 1 warning, 2 information) is written only
// when L <= LogLevel. All state is shared by the process; file writes are
// serialised, also between processes. Nothing here raises.

#include "platform/rtl/Classes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class LogUnit {
public:
  LogUnit(plat::TComponent *owner, const std::string &serviceName);
  ~LogUnit();
  // No state of its own: copies share everything.
  LogUnit(const LogUnit &) {}
  LogUnit &operator=(const LogUnit &) { return *this; }

  static LogUnit *GetInstance();

  // `strings` holds `stringCount` insertion strings (null when none).
  void ReportSystemEvent(uint32_t eventId, uint16_t category, uint16_t stringCount,
                         const std::string *strings, int level);
  std::string makeErrorMessage(uint32_t eventId, uint16_t stringCount, const std::string *strings);
  void logToFile(const std::string &text, int level);
  // Registers the event source's message file and categories.
  static bool AddEventSource(const std::string &sourceName, const std::string &messageFile);

  static std::string fServiceName;
  // With a trailing '/'; the service's log folder until someone sets it.
  static std::string BasePath;
  static int LogLevel;

  // Where events go (the system log unless replaced); the message carries id
  // and category.
  using EventSink =
      std::function<void(int level, uint16_t category, uint32_t eventId, const std::string &message)>;
  static void SetEventSink(EventSink sink);
  // The time the logger stamps and names files with (the system clock unless
  // replaced).
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static void SetClock(Clock clock);

  static constexpr uint32_t LogFileFailed = 0xC0000124;
  static constexpr long MaxFileSize = 262144;
  static constexpr long KeptOnCut = 200000;

private:
  static LogUnit *fInstance;
};
