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
// serialised, also between processes. Nothing the logger meets reaches its
// caller: a line that cannot be written (the file cannot be opened, or its
// disk is full) is dropped whole, no part of it left in the file, and told
// to the system log only; a failing event sink costs that entry, and the
// file still gets its line.

#include "platform/rtl/Classes.h"

#include <atomic>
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
  static std::atomic<int> LogLevel; // set on a reset while other threads log

  // Where events go (the system log unless replaced); the message carries id
  // and category.
  using EventSink =
      std::function<void(int level, uint16_t category, uint32_t eventId, const std::string &message)>;
  static void SetEventSink(EventSink sink);
  // The time the logger stamps and names files with (the system clock unless
  // replaced).
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static void SetClock(Clock clock);

  // Event ids: the two top bits are the severity class (00 success, 01
  // information, 10 warning, 11 error), the low 16 the message number.
  // The file text of each, with its insertion strings s1 and s2, is
  // makeErrorMessage's.
  static constexpr uint32_t ServiceStarted = 0x00000103;
  static constexpr uint32_t DatabaseConnected = 0x00000121;
  static constexpr uint32_t DatabaseClosed = 0x00000122;
  static constexpr uint32_t PingReceived = 0x00000127;
  static constexpr uint32_t DesignReceived = 0x00000129;
  static constexpr uint32_t SessionReceived = 0x00000130;
  static constexpr uint32_t SendingStarted = 0x40000105;
  static constexpr uint32_t ServiceStopped = 0x40000106;
  static constexpr uint32_t TransferAborted = 0x40000114;
  static constexpr uint32_t AssociationInitiated = 0x40000118;
  static constexpr uint32_t AssociationClosed = 0x40000119;
  static constexpr uint32_t ResetRequested = 0x40000120;
  static constexpr uint32_t SendFailed = 0x80000104;
  static constexpr uint32_t TransferFailed = 0x80000113;
  static constexpr uint32_t TransferWithoutEOF = 0x80000115;
  static constexpr uint32_t AssociationError = 0x80000117;
  static constexpr uint32_t InsertWarning = 0x80000123;
  static constexpr uint32_t SendingImages = 0x80000125;
  static constexpr uint32_t DatabaseConnectFailed = 0xC0000101;
  static constexpr uint32_t CreateTablesFailed = 0xC0000102;
  static constexpr uint32_t DatabaseLogFailed = 0xC0000107;
  static constexpr uint32_t PushFailed = 0xC0000108;
  static constexpr uint32_t DatabaseError = 0xC0000109;
  static constexpr uint32_t NotificationMailFailed = 0xC0000110;
  static constexpr uint32_t RegistryWriteFailed = 0xC0000111;
  static constexpr uint32_t RegistryReadFailed = 0xC0000112;
  static constexpr uint32_t ToolkitError = 0xC0000116;
  // The log file could not be opened (reported to the system log only).
  static constexpr uint32_t LogFileFailed = 0xC0000124;
  static constexpr uint32_t DesignReceiveError = 0xC0000126;
  static constexpr uint32_t SessionReceiveError = 0xC0000128;

  static constexpr long MaxFileSize = 262144;
  static constexpr long KeptOnCut = 200000;

private:
  static LogUnit *fInstance;
};
