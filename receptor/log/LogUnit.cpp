/*
 * Turns numbered events into English text, sends them to a sink or to syslog, and adds the same
 * text to one log file per day. ReportSystemEvent builds the message, hands it out and then calls
 * logToFile, which archives the files of other days, deletes old archived ones and appends the
 * line. A failure to write the file goes back through ReportSystemEvent, marked so that it does
 * not reach the file again. gFileLock serialises the file work and gSeamLock guards the
 * replaceable sink and clock; logToFile takes gSeamLock while it holds gFileLock, so nothing may
 * take them the other way round.
 */
#include "receptor/log/LogUnit.h"

#include "platform/registry/Registry.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "tagkit/ReceptorAttrib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

std::string LogUnit::fServiceName = "Receptor";
std::string LogUnit::BasePath;
// The highest level still reported: with 2, levels 0 to 2 pass and 3 is dropped. Atomic because
// reporting threads read it without a lock.
std::atomic<int> LogUnit::LogLevel{2};
LogUnit *LogUnit::fInstance = nullptr;

namespace {

std::mutex gFileLock;
std::mutex gSeamLock;
LogUnit::EventSink gSink;
LogUnit::Clock gClock;

// The clock runs while gSeamLock is held, so it must not report an event or replace the sink or
// clock: that would lock the same mutex twice.
std::chrono::system_clock::time_point Now() {
  std::lock_guard<std::mutex> g(gSeamLock);
  return gClock ? gClock() : std::chrono::system_clock::now();
}

struct tm Local(std::chrono::system_clock::time_point t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  struct tm out;
  localtime_r(&s, &out);
  return out;
}

// Fixed formats: the same in every locale.
std::string DateText(const struct tm &t) {
  // tm_year counts from 1900 and tm_mon from 0, so 124, 0, 5 gives "2024.01.05". The same text
  // names the day's file.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

std::string TimeText(const struct tm &t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// The default when no sink is set. Id and category go unused here because EventMessage has already
// put them at the head of the message.
void SystemLog(int level, uint16_t, uint32_t, const std::string &message) {
  static std::once_flag opened;
  static std::string ident;
  std::call_once(opened, [] {
    // openlog keeps the pointer it is given, so the name is copied into a static string. A later
    // change of fServiceName does not reach syslog.
    ident = LogUnit::fServiceName;
    ::openlog(ident.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
  });
  const int priority = level == 0 ? LOG_ERR : level == 1 ? LOG_WARNING : LOG_INFO;
  ::syslog(priority, "%s", message.c_str());
}

bool IsDir(const std::string &p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat makes a dangling link count as existing too, so a name taken in any form is not renamed
// over.
bool Exists(const std::string &p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Plain files of a folder whose names match the pattern.
std::vector<std::string> Matching(const std::string &folder, const char *pattern) {
  // The names are gathered before anything is done with them, so callers can rename or delete
  // files while they loop. The folder must end in '/', as names are joined to it directly; one
  // that cannot be opened gives an empty list.
  std::vector<std::string> names;
  DIR *d = ::opendir(folder.c_str());
  if (!d)
    return names;
  while (dirent *e = ::readdir(d)) {
    if (::fnmatch(pattern, e->d_name, 0) != 0)
      continue;
    struct stat st;
    const std::string path = folder + e->d_name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

const char *Text(uint32_t id) {
  switch (id) {
  case LogUnit::ServiceStarted:
    return "Service started successfully.";
  case LogUnit::DatabaseConnected:
    return "Connection to database was established.";
  case LogUnit::ServiceStopped:
    return "Service stopped.";
  case LogUnit::ResetRequested:
    return "Reset of Receptor was requested.";
  case LogUnit::TransferFailed:
    return "An error occured during transfer of images. Please try again. If problem persists, please "
           "contact "
           "Tessaro for support.";
  case LogUnit::TransferWithoutEOF:
    return "Transfer information did not contain an EOF. \nTransfer was not registered.";
  case LogUnit::DatabaseConnectFailed:
    return "Connection to Dicom Database failed.";
  case LogUnit::PushFailed:
    return "Pushing images to Receptor failed.";
  case LogUnit::RegistryWriteFailed:
    return "An error occured when trying to register data in the registry.";
  case LogUnit::RegistryReadFailed:
    return "An error occured when trying to retrieve data from the registry.";
  default:
    // nullptr tells makeErrorMessage that the id has no fixed text.
    return nullptr;
  }
}

// The message of a system-log entry: id, category and the event's text.
std::string EventMessage(uint32_t id, uint16_t category, const std::string &text) {
  char head[32];
  // Id 16 in category 1 gives "0x00000010 [1] ". The longest head has 19 characters, so it fits.
  std::snprintf(head, sizeof head, "0x%08X [%u] ", unsigned(id), unsigned(category));
  return head + text;
}

// Appends the line to the day's file (opened exclusively) and cuts it when it
// grew too long. "" when that went well, else what failed: a line that
// cannot be written whole is taken out again, so that the file never holds
// half of one.
std::string Append(const std::string &file, const std::string &line) {
  // O_NOFOLLOW makes the open fail when the day's file name is a symbolic link, so the line cannot
  // land in the link's target.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0)
    return std::strerror(errno);
  // gFileLock covers only the threads of this process; flock also holds off other processes that
  // lock the file. Closing the descriptor releases it.
  if (::flock(fd, LOCK_EX) != 0) {
    // Saved before close, which may change errno.
    const std::string failure = std::strerror(errno);
    ::close(fd);
    return failure;
  }
  std::string failure;
  // Measured under the lock, so cutting back to this length after a failed write removes only this
  // line's bytes and not a line another process added.
  const off_t before = ::lseek(fd, 0, SEEK_END);
  if (before < 0)
    failure = std::strerror(errno);
  size_t written = 0;
  while (failure.empty() && written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    // A write that returns 0 sets no errno, so it is reported as EIO; it also ends the loop, which
    // would otherwise spin.
    if (n <= 0) {
      failure = std::strerror(n < 0 ? errno : EIO);
      if (written > 0 && ::ftruncate(fd, before) != 0)
        failure += std::string("; the part written could not be taken out: ") + std::strerror(errno);
    } else {
      written += size_t(n);
    }
  }
  const off_t size = before + off_t(written);
  // The new line is already in the file, so the tail that is kept ends with it. KeptOnCut must not
  // exceed MaxFileSize, or the read offset could become negative.
  if (failure.empty() && size > LogUnit::MaxFileSize) {
    std::vector<char> tail(LogUnit::KeptOnCut);
    // A short read is no error and leaves errno alone; clearing it first lets that case be told
    // apart and reported as EIO.
    errno = 0;
    if (::pread(fd, tail.data(), tail.size(), size - off_t(tail.size())) != ssize_t(tail.size())) {
      failure = std::strerror(errno ? errno : EIO);
    } else if (::ftruncate(fd, 0) != 0) {
      failure = std::strerror(errno);
    } else {
      const ssize_t n = ::pwrite(fd, tail.data(), tail.size(), 0);
      // Searches backwards through the n bytes written for the last newline and cuts just after
      // it. With n = 10 and a newline at index 6, 7 bytes stay; with no newline, or when the write
      // failed outright, the file ends up empty.
      if (n != ssize_t(tail.size())) {
        failure = std::strerror(n < 0 ? errno : ENOSPC);
        // What came back keeps whole lines only.
        const auto end =
            std::find(std::make_reverse_iterator(tail.begin() + std::max<ssize_t>(n, 0)), tail.rend(), '\n');
        (void)!::ftruncate(fd, off_t(tail.rend() - end));
      }
    }
  }
  ::close(fd);
  return failure;
}

// Set by logToFile just before it reports its own failure, and per thread so that reports from
// other threads still reach the file.
thread_local bool tOwnReport = false;

} // namespace

LogUnit::LogUnit(plat::TComponent *, const std::string &serviceName) {
  fServiceName = serviceName;
  LogLevel = ReceptorAttrib::GetInstance()->logLevel;
}

// Deleting the shared object lets the next GetInstance build a new one, which reads the log level
// again.
LogUnit::~LogUnit() {
  if (fInstance == this)
    fInstance = nullptr;
}

LogUnit *LogUnit::GetInstance() {
  if (!fInstance)
    fInstance = new LogUnit(nullptr, fServiceName);
  return fInstance;
}

// An empty sink brings back syslog. A report already under way works on its own copy, so the old
// sink may still be called after this returns.
void LogUnit::SetEventSink(EventSink sink) {
  std::lock_guard<std::mutex> g(gSeamLock);
  gSink = std::move(sink);
}

void LogUnit::SetClock(Clock clock) {
  std::lock_guard<std::mutex> g(gSeamLock);
  gClock = std::move(clock);
}

std::string LogUnit::makeErrorMessage(uint32_t eventId, uint16_t stringCount, const std::string *strings) {
  const bool has1 = strings && stringCount >= 1, has2 = strings && stringCount >= 2;
  const std::string s1 = has1 ? strings[0] : std::string(), s2 = has2 ? strings[1] : std::string();
  // Drops a phrase together with its lead-in when its string was not given: SendingStarted with
  // only "A" reads "Sending of images to A started."
  auto opt = [](bool has, const std::string &before, const std::string &s, const std::string &after = "") {
    return has ? before + s + after : std::string();
  };
  switch (eventId) {
  case LogUnit::PingReceived:
    return "Receptor received a ping from '" + opt(has1, "", s1, "'.");
  case LogUnit::DesignReceived:
    return "A design file was received from " + opt(has1, "", s1, ".");
  case LogUnit::SessionReceived:
    return "A session was received from " + opt(has1, "", s1, ".");
  case LogUnit::SendingStarted:
    return "Sending of images" + opt(has1, " to ", s1) + opt(has2, " at ", s2) + " started.";
  case LogUnit::TransferAborted:
    return "An error occured during transfer of images." +
           opt(has1, " The number of images requested transfered was: ", s1) +
           opt(has2, " The number of images registered for transfer was: ", s2) + " Transfer aborted.";
  case LogUnit::AssociationInitiated:
    return "Association" + opt(has1, " from ", s1) + " initiated.";
  case LogUnit::AssociationClosed:
    return "Association" + opt(has1, " with ", s1) + " closed.";
  case LogUnit::SendFailed:
    return "Error trying to send images" + opt(has1, " to ", s1) + opt(has2, " at ", s2) + ".";
  case LogUnit::AssociationError:
    return "There was an error with an incoming association." + opt(has1, " ", s1);
  case LogUnit::InsertWarning:
    return "A warning occured when trying to insert image in the database." + opt(has1, " - ", s1);
  case LogUnit::SendingImages:
    return "Sending images" + opt(has1, " to ", s1) + opt(has2, " - ", s2) + ".";
  case LogUnit::CreateTablesFailed:
    return "Cannot create tables in the database." + opt(has1, "\n", s1);
  case LogUnit::DatabaseLogFailed:
    return "Logging to MySQL database failed." + opt(has1, " Message to be logged was: ", s1) +
           opt(has2, " Error: ", s2);
  case LogUnit::DatabaseError:
    return "There was an error communication with the Database." + opt(has1, " Error returned: ", s1);
  case LogUnit::NotificationMailFailed:
    return "There was an error trying to mail a notification of an aborted transmission." +
           opt(has1, " Error returned: ", s1);
  case LogUnit::ToolkitError:
    return "There is an error in the MergeCom library." + opt(has1, " ", s1);
  case LogUnit::DesignReceiveError:
    return "An error occured when receiving a design file. " + opt(has1, "", s1, ".");
  case LogUnit::SessionReceiveError:
    return "An error occured when receiving a session. " + opt(has1, "", s1, ".");
  default:
    break;
  }
  // An id with no case above and none in Text gets the database closing message, so a new event
  // needs a case in one of the two.
  const char *t = Text(eventId);
  return t ? t : "Connection to database was closed.";
}

void LogUnit::ReportSystemEvent(uint32_t eventId, uint16_t category, uint16_t stringCount,
                                const std::string *strings, int level) {
  if (level > LogLevel)
    return;
  const bool own = tOwnReport || eventId == LogFileFailed;
  // Cleared before the sink runs, so that events the sink itself reports on this thread are
  // treated as ordinary ones.
  tOwnReport = false;
  // A report that cannot be made costs that report, never its caller's work.
  try {
    const std::string text = own ? std::string("The log file could not be written.") +
                                       (strings && stringCount >= 1 ? strings[0] : std::string())
                                 : makeErrorMessage(eventId, stringCount, strings);
    // Copied under the lock but called outside it, so the sink may itself report events or replace
    // the sink without a deadlock.
    EventSink sink;
    {
      std::lock_guard<std::mutex> g(gSeamLock);
      sink = gSink;
    }
    try {
      if (sink)
        sink(level, category, eventId, EventMessage(eventId, category, text));
      else
        SystemLog(level, category, eventId, EventMessage(eventId, category, text));
    } catch (...) {
      // The file still gets its line.
    }
    // This ends the loop between the two methods: a report about the failed file is not written to
    // that file.
    if (!own)
      logToFile(text, level);
  } catch (...) {
  }
}

void LogUnit::logToFile(const std::string &text, int level) {
  if (level > LogLevel)
    return;
  // Whatever fails here costs the line, never the caller's work: the caller
  // may be in the middle of an association, a command or a send.
  try {
    std::string failure;
    {
      // The block ends before the failure is reported, since a sink that logs would otherwise lock
      // gFileLock a second time.
      std::lock_guard<std::mutex> g(gFileLock);
      // One reading serves both the stamp and the file name, so a line made around midnight lands
      // in the file of the day it shows.
      const struct tm now = Local(Now());
      const std::string line = DateText(now) + " " + TimeText(now) + " -\t" + text + "\r\n";
      if (BasePath.empty())
        BasePath = ReceptorFilesFolders::getLogFolder();
      std::string folder = BasePath;
      if (!folder.empty() && folder.back() != '/')
        folder += '/';
      if (!IsDir(folder))
        ::mkdir(folder.c_str(), 0775);
      const std::string today = "Receptor_" + DateText(now) + ".txt";
      const std::string archive = folder + "OLD/";
      if (!IsDir(archive))
        ::mkdir(archive.c_str(), 0775);
      // Files of other days move to OLD with each logged line, not at a set hour. One whose name
      // is already taken there stays where it is.
      for (const std::string &name : Matching(folder, "Receptor_*.txt"))
        if (name != today && !Exists(archive + name))
          ::rename((folder + name).c_str(), (archive + name).c_str());
      struct tm midnight = now;
      midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
      {
        // A caller must not hold this lock when it logs, as the same thread would then lock it
        // twice.
        std::lock_guard<std::mutex> g(ReceptorAttrib::Lock());
        midnight.tm_mday -= ReceptorAttrib::GetInstance()->archiveLogDays;
      }
      // Daylight saving may differ on the earlier day, so mktime is left to work it out. It also
      // normalises the day: 3 March less 5 days is day -2, which becomes 26 February in a common
      // year.
      midnight.tm_isdst = -1;
      const std::time_t cutOff = std::mktime(&midnight);
      for (const char *pattern : {"Receptor_*.txt", "Receptormerge_*"})
        for (const std::string &name : Matching(archive, pattern)) {
          struct stat st;
          // Renaming keeps the modification time, so age counts from the last write and not from
          // the move to OLD.
          if (::stat((archive + name).c_str(), &st) == 0 && st.st_mtime < cutOff)
            ::unlink((archive + name).c_str());
        }
      failure = Append(folder + today, line);
    }
    if (!failure.empty()) {
      // Told to the system log only: the file is what failed.
      const std::string reason = "\r\n" + failure;
      // The message text starts on a new line after the fixed sentence, and level 0 lets it
      // through whenever LogLevel is not negative.
      tOwnReport = true;
      ReportSystemEvent(LogFileFailed, 1, 1, &reason, 0);
      // Needed when the level check returned before the mark was consumed; otherwise this thread's
      // next event would be taken for a file failure.
      tOwnReport = false;
    }
  } catch (...) {
    tOwnReport = false;
  }
}

bool LogUnit::AddEventSource(const std::string &sourceName, const std::string &messageFile) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + sourceName;
  // Stops at the first write that throws, and the values written before it remain, so false can
  // mean a partly registered source.
  try {
    plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "EventMessageFile", messageFile);
    plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "TypesSupported", "7");
    plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "CategoryMessageFile", messageFile);
    plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "CategoryCount", "1");
  } catch (const std::exception &) {
    return false;
  }
  return true;
}
