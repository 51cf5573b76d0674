#include "receptor/commands/TSocketHandler.h"

#include "platform/rtl/SysUtils.h"
#include "receptor/commands/NClientSocket.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ServiceJobLog.h"
#include "studydb/SafeFolderName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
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
std::string ReadLine(const std::shared_ptr<NClientSocket> &c) {
  TSocketHandler::WaitToReceive(c, TSocketHandler::DataWaitSeconds);
  return c->ReadLine(TSocketHandler::LineTimeoutMs);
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
    if (fd >= 0 && written) {
      for (int off = 0; off < n;) {
        const ssize_t w = ::write(fd, buf.data() + off, size_t(n - off));
        if (w <= 0) {
          written = false;
          break;
        }
        off += int(w);
      }
    }
    received += n;
    Send(c, std::to_string(received));
  }
  return received;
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
  return SafeFolderName(last, "unnamed");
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
    const int64_t n = Number(ReadLine(c));
    const int destination = static_cast<int>(Number(ReadLine(c)));
    const int priority = static_cast<int>(Number(ReadLine(c)));
    const std::string user = ReadLine(c);
    std::vector<std::string> images;
    for (;;) {
      const std::string line = ReadLine(c);
      if (line.empty())
        throw std::runtime_error("no image line in time");
      if (line == "EOT")
        break;
      images.push_back(line);
    }
    if (n != int64_t(images.size())) {
      const std::string strings[2] = {std::to_string(n), std::to_string(images.size())};
      LogUnit::GetInstance()->ReportSystemEvent(LogUnit::TransferAborted, 1, 2, strings, 1);
      return false;
    }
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
    if (!error.empty()) {
      Send(c, "FAIL");
      Send(c, error);
    } else if (!CloseDurably(fd) || !written) {
      error = "Failed to save file.";
      Send(c, "FAIL");
      Send(c, error);
    } else {
      ReceptorFilesFolders::FileAllowAll(path);
      if (jobLog.AddDesign(path, "BOLD") < 0) {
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
      int fd = -1;
      bool createFailed = false;
      if (!Exists(path)) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        if (fd < 0) {
          error = std::string("Failed to save file. ") + std::strerror(errno);
          createFailed = true;
        } else {
          made.push_back(path);
        }
      }
      bool written = true;
      const int64_t received = ReceiveBytes(c, e.size, fd, written);
      const bool closed = CloseDurably(fd);
      if (createFailed) {
        // The bytes (and their "EOT") are taken and dropped, so that the
        // answer comes where the peer reads it.
        ReadLine(c);
        break;
      }
      if (received != e.size) {
        if (error.empty())
          error = ExpectedText(e.size, received);
        if (!made.empty() && made.back() == path) {
          ::unlink(path.c_str());
          made.pop_back();
        }
      } else if (!written || !closed) {
        if (error.empty())
          error = "Failed to save file.";
        if (!made.empty() && made.back() == path) {
          ::unlink(path.c_str());
          made.pop_back();
        }
      } else {
        ReceptorFilesFolders::FileAllowAll(path);
      }
      stored.push_back(path);
      if (ReadLine(c) != "EOT") {
        error = kMissingEOT;
        break;
      }
    }
    if (error.empty()) {
      Send(c, "RECEIVED");
      const int session = jobLog.AddSession(stored.front());
      if (session < 0) {
        error = "Failed to save session file. Insert in database failed.";
        ::unlink(stored.front().c_str());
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
