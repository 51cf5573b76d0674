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
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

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

// The last component of a received name, as sent.
std::string RawNamePart(const std::string &name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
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

const char *kTemporaryPrefix = ".receiving-";
// The received sessions' folder in the common folder.
const char *kSessionsFolder = "Sessions/";

// What an exchange has put into a folder: its temporaries go in every case,
// the names it gave unless it keeps them. Ended before the final answer, so
// that the peer finds the folder as the answer says; at the latest when the
// exchange ends.
struct Received {
  std::vector<std::string> temporaries;
  std::vector<std::string> named;
  Received() = default;
  Received(const Received &) = delete;
  Received &operator=(const Received &) = delete;
  ~Received() { End(false); }
  void End(bool keep) {
    for (const std::string &t : temporaries)
      ::unlink(t.c_str());
    if (!keep)
      for (const std::string &n : named)
        ::unlink(n.c_str());
    temporaries.clear();
    named.clear();
  }
  // A new temporary of the folder, open for writing; -1 (errno set) when it
  // cannot be made.
  int Temporary(const std::string &folder) {
    std::string path = folder + kTemporaryPrefix + "XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0)
      temporaries.push_back(path);
    return fd;
  }
};

// Gives a whole design its name in the folder: the first of name,
// stem1.ext, stem2.ext, ... that no file has. "" on success, else the error.
std::string NameDesign(const std::string &temporary, const std::string &folder, const std::string &name,
                       std::string &path) {
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int k = 0; k < 100000; ++k) {
    path = folder + (k == 0 ? name : stem + std::to_string(k) + ext);
    if (::link(temporary.c_str(), path.c_str()) == 0)
      return std::string();
    if (errno != EEXIST)
      break;
  }
  const std::string error = std::string("Failed to save file. ") + std::strerror(errno);
  path.clear();
  return error;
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
  return studydb::SafeFolderName(RawNamePart(name), "unnamed");
}

void TSocketHandler::RemoveTemporaries() {
  // Without a common folder there is nothing of ours to look at (a relative
  // folder would be the working directory's).
  const std::string product = ReceptorFilesFolders::getVelmFolder();
  if (product.empty())
    return;
  for (const std::string &folder :
       {ReceptorFilesFolders::GetBOLDDesignFileFolder(), product + kSessionsFolder}) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec)) {
      std::error_code is;
      if (e.path().filename().string().rfind(kTemporaryPrefix, 0) == 0 && !e.is_directory(is) &&
          fs::remove(e.path(), is))
        Log("Removed " + e.path().string() + ", left by an interrupted transfer.");
    }
  }
}

std::string TSocketHandler::SessionFolder() {
  const std::string folder = ReceptorFilesFolders::getVelmFolder() + kSessionsFolder;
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
  int fd = -1;
  int64_t received = 0;
  Received files;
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
    std::string folder;
    if (error.empty()) {
      // The name is given only to the whole design (below).
      folder = ReceptorFilesFolders::GetBOLDDesignFileFolder();
      fd = files.Temporary(folder);
      if (fd < 0)
        error = std::string("Failed to save file. ") + std::strerror(errno);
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
    std::string path;
    if (error.empty() && (!CloseDurably(fd) || !written))
      error = "Failed to save file.";
    if (error.empty())
      error = NameDesign(files.temporaries.front(), folder, name, path);
    if (error.empty()) {
      files.named.push_back(path);
      std::unique_lock<std::mutex> registering(Registration());
      const int design = jobLog.AddDesign(path, "BOLD");
      registering.unlock();
      if (design < 0)
        error = "Failed to save file. Insert in database failed.";
    }
    files.End(error.empty());
    if (error.empty()) {
      Send(c, "OK");
    } else {
      Send(c, "FAIL");
      Send(c, error);
    }
    Send(c, "EOT");
  } catch (const std::exception &e) {
    std::string address;
    try {
      address = c->RemoteHost();
    } catch (...) {
    }
    error = "Unexpected error when receiving design file from " + address + "\n" + e.what();
  }
  if (fd >= 0)
    ::close(fd);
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
  // Refused at once: the rest of the session is not read.
  const auto refuse = [&](const std::string &text) {
    Send(c, "FAIL");
    Send(c, text);
    Send(c, "EOT");
    Event(LogUnit::SessionReceiveError, text, 0);
    return false;
  };
  try {
    const int64_t n = Number(ReadLine(c));
    std::string last = ReadLine(c);
    if (n <= 0)
      return refuse("Session did not contain any files.");
    // Every entry is kept until the files come: the count and the names are
    // bounded, so that a peer cannot make the service hold more.
    if (n > MaxSessionFiles)
      return refuse("Too many files in session.");
    std::vector<Entry> entries;
    for (int64_t i = 0; i < n && strcasecmp(last.c_str(), "EOT") == 0; ++i) {
      Log("Reading session-files info (" + std::to_string(i + 1) + " / " + std::to_string(n) + ")");
      Send(c, "OK");
      std::string line;
      try {
        line = ReadLine(c, MaxSessionNameLine);
      } catch (const NClientSocket::LineTooLong &) {
        return refuse("File name too long.");
      }
      if (RawNamePart(line).size() > MaxFileNamePart)
        return refuse("File name too long.");
      Entry e;
      e.name = FileNamePart(line);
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
    std::vector<std::string> stored;      // the paths of the session's files, in order
    std::vector<std::string> temporaries; // where each has arrived
    Received files;
    for (size_t i = 0; filesPhase && i < entries.size(); ++i) {
      const Entry &e = entries[i];
      Log("Getting file " + std::to_string(i + 1));
      Send(c, "OK");
      stored.push_back(folder + e.name);
      // After an error the bytes are taken and dropped: the session fails.
      const int fd = error.empty() ? files.Temporary(folder) : -1;
      const bool createFailed = error.empty() && fd < 0;
      if (createFailed)
        error = std::string("Failed to save file. ") + std::strerror(errno);
      bool written = true;
      const int64_t received = ReceiveBytes(c, e.size, fd, written);
      if (createFailed) {
        // Their "EOT" too, so that the answer comes where the peer reads it.
        ReadLine(c);
        break;
      }
      std::string failure;
      if (received != e.size)
        failure = ExpectedText(e.size, received);
      else if (fd >= 0 && (!written || ::fsync(fd) != 0))
        failure = "Failed to save file.";
      if (fd >= 0) {
        AllowGroup(fd);
        ::close(fd);
        temporaries.push_back(files.temporaries.back());
      }
      if (!failure.empty() && error.empty())
        error = failure;
      if (ReadLine(c) != "EOT") {
        error = kMissingEOT;
        break;
      }
    }
    // The whole session has arrived: its files take their names.
    for (size_t i = 0; filesPhase && error.empty() && i < stored.size(); ++i) {
      const int fd = ::open(temporaries[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      bool created = false;
      error = fd < 0 ? std::string("Failed to save file. ") + std::strerror(errno)
                     : PlaceSessionFile(fd, temporaries[i], stored[i], created);
      if (fd >= 0)
        ::close(fd);
      if (created)
        files.named.push_back(stored[i]);
    }
    if (error.empty()) {
      Send(c, "RECEIVED");
      std::unique_lock<std::mutex> registering(Registration());
      const int session = jobLog.AddSession(stored.front());
      if (session < 0) {
        registering.unlock();
        error = "Failed to save session file. Insert in database failed.";
        files.End(false);
        Send(c, "FAIL");
        Send(c, error);
        Send(c, "EOT");
      } else {
        files.End(true);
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
      files.End(false);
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
