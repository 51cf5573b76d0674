#include "receptor/commands/TSocketHandler.h"

#include "platform/rtl/SysUtils.h"
#include "receptor/commands/NClientSocket.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ServiceJobLog.h"
#include "studydb/DicomStore.h"
#include "studydb/SafeFolderName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char *kMissingEOT = "Missing 'EOT' in transfer";

void Log(const std::string &text) { LogUnit::GetInstance()->logToFile(text, 2); }

void Event(uint32_t id, const std::string &text, int level) {
  LogUnit::GetInstance()->ReportSystemEvent(id, 1, 1, &text, level);
}

void Send(const std::shared_ptr<NClientSocket> &c, const std::string &line) { c->SendText(line + "\r\n"); }

// A line as the exchanges read it after the command: data first, then the line.
std::string ReadLine(const std::shared_ptr<NClientSocket> &c,
                     size_t maxLength = NClientSocket::MaxLineLength) {
  TSocketHandler::WaitToReceive(c, TSocketHandler::DataWaitSeconds);
  return c->ReadLine(TSocketHandler::LineTimeoutMs, maxLength);
}

// Connections are served side by side; what they register goes in one at a time.
std::mutex &Registration() {
  static std::mutex lock;
  return lock;
}

// Received files are opened to the owner's group, through the descriptor
// this exchange created them with (never by name, which another may have
// replaced meanwhile).
void AllowGroup(int fd) {
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd, (st.st_mode & 07777 & ~S_IWOTH) | S_IRGRP | S_IWGRP);
}

// A whole decimal number (sign allowed) or throws.
int64_t Number(const std::string &text) {
  const std::string t = plat::Trim(text);
  size_t used = 0;
  const long long v = std::stoll(t, &used);
  if (used != t.size())
    throw std::invalid_argument("'" + text + "' is not a number");
  return v;
}

std::string SizeLimitText() {
  return "Failed to receive file. Size limit is " + std::to_string(TSocketHandler::MaxFileSize) + " bytes.";
}

std::string ExpectedText(int64_t size, int64_t received) {
  return "Failed to receive file. Expected " + std::to_string(size) + " bytes." + " Received " +
         std::to_string(received) + " bytes.";
}

bool Exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool WriteAll(int fd, const char *bytes, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    bytes += w;
    n -= size_t(w);
  }
  return true;
}

// Takes up to `size` bytes in rounds, answering the count after each, and
// writes them to fd (when it is open). A round without data ends it.
int64_t ReceiveBytes(const std::shared_ptr<NClientSocket> &c, int64_t size, int fd, bool &written) {
  std::vector<char> buf(64 * 1024);
  int64_t received = 0;
  written = true;
  for (int64_t round = 0; round < size && received < size; ++round) {
    if (!TSocketHandler::WaitToReceive(c, TSocketHandler::DataWaitSeconds))
      break;
    const int want = static_cast<int>(std::min<int64_t>(int64_t(buf.size()), size - received));
    const int n = c->ReceiveBuf(buf.data(), want);
    if (n <= 0)
      continue;
    if (fd >= 0 && written)
      written = WriteAll(fd, buf.data(), size_t(n));
    received += n;
    Send(c, std::to_string(received));
  }
  return received;
}

// Whether the two open files hold the same bytes; b must be a regular file.
bool SameBytes(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
    return false;
  std::vector<char> x(64 * 1024), y(64 * 1024);
  for (off_t at = 0; at < sa.st_size;) {
    const ssize_t n = ::pread(a, x.data(), x.size(), at);
    if (n <= 0 || ::pread(b, y.data(), size_t(n), at) != n || std::memcmp(x.data(), y.data(), size_t(n)) != 0)
      return false;
    at += n;
  }
  return true;
}

// A session file received into a temporary file of the folder, then given
// its name only where no file has it: an existing file is never changed,
// chmod'ed or followed through a link. "" on success, else the error text.
std::string PlaceSessionFile(int temporary, const std::string &temporaryPath, const std::string &path,
                             bool &created) {
  created = false;
  if (::link(temporaryPath.c_str(), path.c_str()) == 0) {
    created = true;
    return std::string();
  }
  if (errno != EEXIST)
    return std::string("Failed to save file. ") + std::strerror(errno);
  // The same bytes under the name are accepted as they stand; other bytes,
  // or anything but a plain file, are not taken for them.
  const int existing = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const bool same = existing >= 0 && SameBytes(temporary, existing);
  if (existing >= 0)
    ::close(existing);
  return same ? std::string() : "Failed to save file. A different file of that name exists.";
}

bool CloseDurably(int &fd) {
  if (fd < 0)
    return true;
  const bool ok = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  fd = -1;
  return ok && closed;
}

} // namespace

bool TSocketHandler::WaitToReceive(const std::shared_ptr<NClientSocket> &c, int seconds) {
  // Woken by the arrival itself: a sleep between checks would cost each
  // acknowledged round of a file up to a slice.
  if (c->WaitForData(0))
    return true;
  for (int i = 0; i < seconds * 5; ++i)
    if (c->WaitForData(200))
      return true;
  return false;
}

std::string TSocketHandler::FileNamePart(const std::string &name) {
  const size_t cut = name.find_last_of("\\/:");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  return studydb::SafeFolderName(last, "unnamed");
}

std::string TSocketHandler::SessionFolder() {
  const std::string folder = ReceptorFilesFolders::getVelmFolder() + "Sessions/";
  if (!Exists(folder)) {
    ReceptorFilesFolders::CreateDirR(folder);
    ReceptorFilesFolders::DirAllowAll(folder);
  }
  return folder;
}

bool TSocketHandler::OnConnectSeries(const std::shared_ptr<NClientSocket> &c, ServiceJobLog &jobLog) {
  try {
    // Every line is bounded, and so are the image lines by the announced
    // count: a peer cannot make the service hold more than the job it names.
    const int64_t n = Number(ReadLine(c, MaxJobLine));
    if (n > MaxJobImages)
      throw std::invalid_argument("too many images");
    const int destination = static_cast<int>(Number(ReadLine(c, MaxJobLine)));
    const int priority = static_cast<int>(Number(ReadLine(c, MaxJobLine)));
    const std::string user = ReadLine(c, MaxJobUserLine);
    std::vector<std::string> images;
    for (;;) {
      const std::string line = ReadLine(c, MaxJobLine);
      if (line.empty())
        throw std::runtime_error("no image line in time");
      if (line == "EOT")
        break;
      images.push_back(line);
      if (int64_t(images.size()) > n)
        break;
    }
    if (n != int64_t(images.size())) {
      const std::string strings[2] = {std::to_string(n), std::to_string(images.size())};
      LogUnit::GetInstance()->ReportSystemEvent(LogUnit::TransferAborted, 1, 2, strings, 1);
      return false;
    }
    std::lock_guard<std::mutex> registering(Registration());
    return jobLog.AddJobToLog(images, destination, priority, user);
  } catch (...) {
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::TransferFailed, 1, 0, nullptr, 1);
    return false;
  }
}

bool TSocketHandler::OnConnectDesign(const std::shared_ptr<NClientSocket> &c, ServiceJobLog &jobLog) {
  std::string error;
  std::string path;
  int fd = -1;
  int64_t received = 0;
  try {
    const std::string name = FileNamePart(ReadLine(c));
    const std::string sizeLine = ReadLine(c);
    const std::string third = ReadLine(c);
    int64_t size = 0;
    if (third != "EOT") {
      error = kMissingEOT;
    } else {
      size = Number(sizeLine);
      if (size < 0)
        throw std::invalid_argument("negative size");
      if (size > MaxFileSize)
        error = SizeLimitText();
    }
    if (error.empty()) {
      const std::string folder = ReceptorFilesFolders::GetBOLDDesignFileFolder();
      const size_t dot = name.find_last_of('.');
      const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
      const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
      for (int k = 0; k < 100000 && fd < 0; ++k) {
        path = folder + (k == 0 ? name : stem + std::to_string(k) + ext);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        if (fd < 0 && errno != EEXIST)
          break;
      }
      if (fd < 0) {
        error = std::string("Failed to save file. ") + std::strerror(errno);
        path.clear();
      }
    }
    bool written = true;
    if (error.empty()) {
      Send(c, "OK");
      received = ReceiveBytes(c, size, fd, written);
      if (received != size)
        error = ExpectedText(size, received);
      else if (ReadLine(c) != "EOT")
        error = "\nFailed to receive file. No EOT received.";
    }
    Send(c, std::to_string(received));
    if (error.empty())
      AllowGroup(fd);
    if (!error.empty()) {
      Send(c, "FAIL");
      Send(c, error);
    } else if (!CloseDurably(fd) || !written) {
      error = "Failed to save file.";
      Send(c, "FAIL");
      Send(c, error);
    } else {
      std::unique_lock<std::mutex> registering(Registration());
      const int design = jobLog.AddDesign(path, "BOLD");
      registering.unlock();
      if (design < 0) {
        error = "Failed to save file. Insert in database failed.";
        Send(c, "FAIL");
        Send(c, error);
      } else {
        Send(c, "OK");
      }
    }
    Send(c, "EOT");
    if (fd >= 0)
      ::close(fd);
    if (!error.empty() && !path.empty())
      ::unlink(path.c_str());
  } catch (const std::exception &e) {
    std::string address;
    try {
      address = c->RemoteHost();
    } catch (...) {
    }
    error = "Unexpected error when receiving design file from " + address + "\n" + e.what();
    if (fd >= 0)
      ::close(fd);
  }
  if (!error.empty()) {
    Event(LogUnit::DesignReceiveError, error, 0);
    return false;
  }
  return true;
}

bool TSocketHandler::OnConnectSession(const std::shared_ptr<NClientSocket> &c, ServiceJobLog &jobLog) {
  struct Entry {
    std::string name;
    int64_t size = 0;
  };
  std::string error;
  std::vector<std::string> stored; // paths of the session's files, in order
  std::vector<std::string> made;   // the ones this exchange created
  try {
    const int64_t n = Number(ReadLine(c));
    std::string last = ReadLine(c);
    if (n <= 0) {
      error = "Session did not contain any files.";
      Send(c, "FAIL");
      Send(c, error);
      Send(c, "EOT");
      Event(LogUnit::SessionReceiveError, error, 0);
      return false;
    }
    std::vector<Entry> entries;
    for (int64_t i = 0; i < n && strcasecmp(last.c_str(), "EOT") == 0; ++i) {
      Log("Reading session-files info (" + std::to_string(i + 1) + " / " + std::to_string(n) + ")");
      Send(c, "OK");
      Entry e;
      e.name = FileNamePart(ReadLine(c));
      e.size = Number(ReadLine(c));
      last = ReadLine(c);
      if (e.size < 0)
        throw std::invalid_argument("negative size");
      entries.push_back(e);
    }
    Log("Session files info received");
    if (int64_t(entries.size()) < n || last != "EOT")
      error = kMissingEOT;
    for (const Entry &e : entries)
      if (error.empty() && e.size > MaxFileSize)
        error = SizeLimitText();
    const bool filesPhase = error.empty();
    const std::string folder = filesPhase ? SessionFolder() : std::string();
    for (size_t i = 0; filesPhase && i < entries.size(); ++i) {
      const Entry &e = entries[i];
      Log("Getting file " + std::to_string(i + 1));
      Send(c, "OK");
      const std::string path = folder + e.name;
      // Received beside its place, so that the name is given only to a
      // whole file.
      std::string temporary = folder + ".receiving-XXXXXX";
      int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
      const bool createFailed = fd < 0;
      if (createFailed)
        error = std::string("Failed to save file. ") + std::strerror(errno);
      bool written = true;
      const int64_t received = ReceiveBytes(c, e.size, fd, written);
      if (createFailed) {
        // The bytes (and their "EOT") are taken and dropped, so that the
        // answer comes where the peer reads it.
        ReadLine(c);
        break;
      }
      std::string failure;
      if (received != e.size)
        failure = ExpectedText(e.size, received);
      else if (!written || ::fsync(fd) != 0)
        failure = "Failed to save file.";
      if (failure.empty()) {
        AllowGroup(fd);
        bool created = false;
        failure = PlaceSessionFile(fd, temporary, path, created);
        if (created)
          made.push_back(path);
      }
      ::close(fd);
      ::unlink(temporary.c_str());
      if (!failure.empty() && error.empty())
        error = failure;
      stored.push_back(path);
      if (ReadLine(c) != "EOT") {
        error = kMissingEOT;
        break;
      }
    }
    if (error.empty()) {
      Send(c, "RECEIVED");
      std::unique_lock<std::mutex> registering(Registration());
      const int session = jobLog.AddSession(stored.front());
      if (session < 0) {
        registering.unlock();
        error = "Failed to save session file. Insert in database failed.";
        // Only what this exchange created goes: a file that was there
        // before may be another session's.
        for (const std::string &file : made)
          ::unlink(file.c_str());
        Send(c, "FAIL");
        Send(c, error);
        Send(c, "EOT");
      } else {
        std::string address;
        try {
          address = c->RemoteHost();
        } catch (...) {
        }
        const int logId = jobLog.AddSessionToLog(session, address);
        if (logId >= 0)
          for (size_t i = 1; i < stored.size(); ++i)
            jobLog.AddFilesToLog(logId, stored[i]);
        registering.unlock();
        Send(c, "OK");
        Send(c, "EOT");
      }
    } else {
      Send(c, "FAIL");
      Send(c, error);
      Send(c, "EOT");
    }
  } catch (const std::exception &e) {
    std::string address;
    try {
      address = c->RemoteHost();
    } catch (...) {
    }
    error = "Unexpected error when receiving session from " + address + "\n" + e.what();
  }
  if (!error.empty()) {
    Event(LogUnit::SessionReceiveError, error, 0);
    return false;
  }
  return true;
}

std::string TSocketHandler::SessionFilePath(const std::string &stored) {
  // A bare name is a received file of the Sessions folder.
  if (stored.find_first_of("/\\") == std::string::npos)
    return SessionFolder() + stored;
  return stored;
}

bool TSocketHandler::InSessionFolder(const std::string &path) {
  return studydb::StrictlyInside(studydb::RealPath(path), studydb::RealPath(SessionFolder()));
}
