/*
 * Collects the files of a folder and imports them one at a time, logging each outcome and
 * reporting to the host. A run goes through `BeginScan`, one or more `ScanSelectedFolder` calls,
 * `EndScan`, `ImportSelectedFolder`, `LogResult` and `EndImport`. The steps share `context` and
 * `message`, which `Log` writes as one entry, and `fCount`, whose slots change meaning between
 * scan and import. `TImportLog` opens its file on the first entry and keeps it locked until it is
 * destroyed.
 */
#include "plugins/studybase/import/FolderImport.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studybase {

// The marks are searched anywhere in the name, so "scan.dcm.bak" counts, while "scan.Dcm" does
// not. The answer only affects the scan's counts: files of both kinds are listed and imported.
bool AssumedDicomName(const std::string &name) {
  for (const char *mark : {".dcm", ".DCM", ".dicom", ".DICOM", ".dc", ".DC"})
    if (name.find(mark) != std::string::npos)
      return true;
  return name.find('.') == std::string::npos;
}

namespace {

// Characters, not bytes: the label counts what the user sees.
size_t Characters(const std::string &s) {
  // UTF-8 continuation bytes have the top bits 10 and are left out, so a two-byte letter counts
  // once.
  return size_t(std::count_if(s.begin(), s.end(),
                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Low byte first: the unit 0x20AC is written as AC 20.
void AppendUnit(std::string &out, unsigned unit) {
  out += char(unit & 0xFF);
  out += char(unit >> 8);
}

// The names of a folder's entries, sorted by name in byte order, without
// "." and "..".
std::vector<std::string> Names(const std::string &folder) {
  std::vector<std::string> names;
  DIR *d = ::opendir(folder.c_str());
  // A folder that cannot be opened looks the same as an empty one.
  if (!d)
    return names;
  while (const dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..")
      names.push_back(n);
  }
  ::closedir(d);
  // `readdir` promises no order; sorting makes the list, and so the import and its log,
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Avoids a double slash when the folder is the root or was given with a trailing one.
std::string Join(const std::string &folder, const std::string &name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

// "/data/mr/patient01/series02/image0001.dcm" has 41 characters and becomes
// ".../series02/image0001.dcm". The names themselves are never cut, so a long file name can still
// exceed the limit.
std::string ShownPath(const std::string &path) {
  if (Characters(path) < 32)
    return path;
  const size_t last = path.rfind('/');
  if (last == std::string::npos)
    return path;
  // With the only slash at index 0, `last - 1` would wrap around to the largest value and the
  // search would find that same slash again.
  const size_t parent = last == 0 ? std::string::npos : path.rfind('/', last - 1);
  const std::string parentName =
      parent == std::string::npos ? path.substr(0, last) : path.substr(parent + 1, last - parent - 1);
  return ".../" + parentName + "/" + path.substr(last + 1);
}

std::string Utf16le(const std::string &utf8) {
  std::string out;
  // Enough for any input: one byte gives at most one unit of two bytes, and a four-byte sequence
  // gives two units.
  out.reserve(utf8.size() * 2);
  const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    unsigned cp = c;
    size_t len = 1;
    // The lead byte sets the length and the first bits. E2 82 AC starts with 2, then becomes 0x82
    // and finally 0x20AC. Bytes that cannot lead, such as 0x80 or 0xC0, keep length 1 and fail the
    // next test.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07;
    // A sequence cut off by the end of the text is rejected here, before the loop could read past
    // it.
    bool valid = c < 0x80 || (len > 1 && i + len <= n);
    for (size_t k = 1; valid && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Well-formed bytes can still spell a forbidden value: a longer form than needed, a surrogate,
    // or a number above 0x10FFFF. Two-byte forms need no check for excess length, since leads
    // start at 0xC2.
    if (valid && len > 1 &&
        ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
         (cp >= 0xD800 && cp <= 0xDFFF)))
      valid = false;
    // Only the first byte is consumed as a character of its own; the following ones are examined
    // afresh. A final E2 82 thus gives U+00E2 and U+0082, and no input is dropped.
    if (!valid) {
      cp = c;
      len = 1;
    }
    // Values beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which splits into D83D
    // and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10));
      AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
    i += len;
  }
  return out;
}

// Closing also releases the lock, after which another dialog may rotate this log.
TImportLog::~TImportLog() {
  if (fFd >= 0)
    ::close(fFd);
}

// For n = 3, "ImportLog.txt" gives "ImportLog3.txt"; a path without ".txt" simply gets the number
// appended.
std::string TImportLog::Generation(int n) const {
  const size_t at = fPath.rfind(".txt");
  if (at == std::string::npos)
    return fPath + std::to_string(n);
  return fPath.substr(0, at) + std::to_string(n) + ".txt" + fPath.substr(at + 4);
}

bool TImportLog::Open() {
  struct stat st {};
  if (::stat(fPath.c_str(), &st) == 0) {
    // A log that another dialog still holds cannot be moved away.
    const int held = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock belongs to the open file, not to the process, so this separate descriptor also
    // detects a log held by another object in the same program. Closing it gives up the trial
    // lock.
    if (held >= 0) {
      const bool free = ::flock(held, LOCK_EX | LOCK_NB) == 0;
      ::close(held);
      if (!free)
        return false;
    }
    // Oldest first: the second generation must move to third place before the current log takes
    // its name, or it would be overwritten. The old third one is lost.
    const std::string second = Generation(2), third = Generation(3);
    if (::stat(second.c_str(), &st) == 0) {
      ::unlink(third.c_str());
      ::rename(second.c_str(), third.c_str());
    }
    ::rename(fPath.c_str(), second.c_str());
  }
  const int fd = ::open(fPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0)
    return false;
  // The lock is kept for as long as the log is open. FF FE is the byte order mark for the
  // little-endian units that `Utf16le` produces.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, "\xFF\xFE", 2) != 2) {
    ::close(fd);
    return false;
  }
  // Set only after every step succeeded, so `Log` can take a non-negative value as ready for
  // writing.
  fFd = fd;
  return true;
}

TImportLog::Result TImportLog::Log(const std::string &context, const std::string &message) {
  if (!fOn)
    return Off;
  // Switching off here means a failure is reported once, and the import continues without a log.
  if (fFd < 0 && !Open()) {
    fOn = false;
    return Failed;
  }
  const std::string bytes = Utf16le("\r\n" + context + "\r\n" + message + "\r\n");
  ::lseek(fFd, 0, SEEK_END);
  const char *p = bytes.data();
  size_t left = bytes.size();
  // `write` may take fewer bytes than offered, so the loop goes on from where it stopped.
  while (left > 0) {
    const ssize_t n = ::write(fFd, p, left);
    if (n <= 0)
      break;
    p += n;
    left -= size_t(n);
  }
  return Written;
}

} // namespace studybase

// The format follows the C locale in force at the time of the call.
std::string TFolderImportHost::NowText() {
  char text[128];
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(text, sizeof text, "%x %X", &local);
  return text;
}

TFolderImport::TFolderImport(TFolderImportHost &host, std::string logPath, TDBFormServices *db)
    : fHost(host), fDb(db), fLog(std::move(logPath)) {}

TFolderImport::~TFolderImport() = default;

void TFolderImport::Log() {
  if (fLog.Log(context, message) == studybase::TImportLog::Failed)
    fHost.LogFailed();
}

// Needed before the first scan of a run, because scanning only appends and counts up. Several
// folders can be scanned after one call and then form a single list.
void TFolderImport::BeginScan() {
  context.clear();
  fFiles.clear();
  fCancelled = false;
  message = "----------------------------------------------------------------"
            "\r\nImport started: " +
            fHost.NowText();
  Log();
  std::fill(std::begin(fCount), std::end(fCount), 0);
}

bool TFolderImport::ScanSelectedFolder(const std::string &folder, bool subfolders) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    context = folder;
    message = "Folder does not exist.";
    Log();
    return false;
  }
  // Read once and walked twice: folders in the first pass, files in the second. A folder with
  // "a.dcm" and "sub/b.dcm" therefore lists "sub/b.dcm" first.
  const std::vector<std::string> names = studybase::Names(folder);
  if (subfolders)
    for (const auto &name : names) {
      const std::string path = studybase::Join(folder, name);
      // Hidden folders are skipped like hidden files; a folder link is not
      // followed (a link to a parent would recurse without end).
      if (name[0] == '.' || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        continue;
      // The result is ignored, so a sub-folder that disappears meanwhile is logged but does not
      // fail the whole scan.
      ScanSelectedFolder(path, true);
    }
  for (const auto &name : names) {
    const std::string path = studybase::Join(folder, name);
    // Unlike the folder pass this uses `stat`, so a link to a regular file is accepted; pipes,
    // sockets and devices are left out.
    if (name[0] == '.' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (studybase::AssumedDicomName(name))
      ++fCount[0];
    else
      ++fCount[1];
    ++fCount[3];
    fFiles.push_back(path);
  }
  return true;
}

// Writes two entries and leaves the counts in `message`, which is also the returned text.
std::string TFolderImport::EndScan() {
  message = "Scan result:";
  Log();
  message = "Files found: \r\n"
            "\r\nAssumed dicom: \t\t" +
            std::to_string(fCount[0]) + "\r\nAssumed non dicom: \t" + std::to_string(fCount[1]) +
            "\r\nTotal: \t\t\t" + std::to_string(fCount[3]);
  Log();
  return message;
}

bool TFolderImport::ImportSelectedFolder() {
  // While this pointer is set, `Importing` is true and `Cancel` can reach the copy in progress.
  fImporter = std::make_unique<DicomImporter>(fDb, &fHost);
  std::fill(std::begin(fCount), std::end(fCount), 0);
  const int32_t listed = int32_t(fFiles.size());
  // The total doubles as the index of the next file, so it must grow by exactly one per pass. A
  // cancelled flag set before the start means no file is imported.
  while (fCount[TFolderImportHost::Total] < listed && !fCancelled) {
    // Refers into the list, so a host callback must not change it, for instance through
    // `EndImport`, while the loop runs.
    const std::string &path = fFiles[size_t(fCount[TFolderImportHost::Total])];
    context = path;
    fHost.ShowFile(studybase::ShownPath(path));
    int r;
    std::string error;
    try {
      r = fImporter->ImportImage(path, fHost.SpeedLabel());
      error = fImporter->getfLastError();
    } catch (const std::exception &e) {
      // One file's failure never ends the import.
      r = 0;
      error = e.what();
    }
    TFolderImportHost::Counter chosen;
    // 1 is skipped and 0 failed; every other value counts as imported. An exception arrives here
    // as 0 with its own text.
    if (r == 1) {
      message = "Skipped: " + error;
      chosen = TFolderImportHost::Skipped;
    } else if (r == 0) {
      message = "Error: " + error;
      chosen = TFolderImportHost::Failed;
    } else {
      message = "Inserted into Database";
      chosen = TFolderImportHost::Imported;
    }
    Log();
    fHost.ShowCount(chosen, ++fCount[chosen]);
    fHost.ShowCount(TFolderImportHost::Total, ++fCount[TFolderImportHost::Total]);
    fHost.StepProgress();
    // Keys are checked once after each file, so Escape takes effect when the current file is
    // finished.
    if (fHost.TakeKey() == 1) {
      context.clear();
      message = "Import aborted by user.";
      Log();
      // The rest of the list counts as skipped: with 10 files and Escape after the fourth, 6 are
      // added and the total jumps to 10. `Cancel` does no such filling up, so its total stays at
      // the files handled.
      fCount[TFolderImportHost::Skipped] += listed - fCount[TFolderImportHost::Total];
      fCount[TFolderImportHost::Total] = listed;
      fHost.ShowCount(TFolderImportHost::Skipped, fCount[TFolderImportHost::Skipped]);
      fHost.ShowCount(TFolderImportHost::Total, listed);
      fHost.FillProgress();
      break;
    }
  }
  fHost.ClearSpeed();
  fImporter.reset();
  return true;
}

// The entry is written under the context the import left: the last file's path, or an empty one
// after Escape.
std::string TFolderImport::LogResult() {
  message = "Result: \r\n"
            "\r\nImported: \t\t" +
            std::to_string(fCount[TFolderImportHost::Imported]) + "\r\nFailed: \t\t\t" +
            std::to_string(fCount[TFolderImportHost::Failed]) + "\r\nSkipped: \t\t\t" +
            std::to_string(fCount[TFolderImportHost::Skipped]) + "\r\nTotal: \t\t\t" +
            std::to_string(fCount[TFolderImportHost::Total]);
  Log();
  return message;
}

// Only the list goes; the counters keep the result until the next scan or import.
void TFolderImport::EndImport() { fFiles.clear(); }

// The flag stays set until the next `BeginScan`. It is a plain bool, so the call belongs on the
// importing thread, for example inside a host callback.
void TFolderImport::Cancel() {
  fCancelled = true;
  if (fImporter)
    fImporter->Cancel();
}
