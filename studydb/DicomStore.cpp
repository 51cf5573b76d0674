#include "studydb/DicomStore.h"

#include "platform/rtl/SysUtils.h"
#include "studydb/SafeFolderName.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studydb {

namespace {

std::string Without(const std::string &s, const char *chars) {
  std::string r;
  for (const char c : s)
    if (!std::strchr(chars, c))
      r += c;
  return r;
}

std::string StripTrailing(std::string s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
    s.pop_back();
  return s;
}

// Whole decimal number, or -1.
long long NumberOf(const std::string &text) {
  if (text.empty() || text.size() > 9)
    return -1;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

} // namespace

std::string StoreRoot() {
  std::string root = ReceptorAttrib::StoreFolder();
  if (plat::Trim(root).empty())
    root = filesFolders::getDefaultImageDataFolder();
  return StripTrailing(root);
}

std::string RelativeStorePath(const std::string &root, const std::string &path) {
  std::string rel = path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
  for (char &c : rel)
    if (c == '/')
      c = '\\';
  if (rel.empty() || rel.front() != '\\')
    rel = "\\" + rel;
  return rel;
}

std::string SaverPatientFolder(const std::string &patientName) {
  std::string s = plat::Trim(Without(plat::Trim(patientName), "/"));
  for (char &c : s)
    if (c == ' ')
      c = '_';
  if (s.empty())
    s = "Anonymous";
  return SafeFolderName(plat::Trim(s.substr(0, 8)), "Anonymou");
}

std::string SeriesPatientFolder(const std::string &patientName) {
  std::string s = plat::Trim(patientName);
  if (s.empty())
    s = "Anonymous";
  return SafeFolderName(Without(plat::Trim(s.substr(0, 8)), "/\""), "Anonymou");
}

std::string StudyFolder(const std::string &studyId) {
  const std::string s = plat::Trim(studyId);
  return SafeFolderName(s.empty() ? "0" : plat::Trim(s.substr(0, 8)), "0");
}

std::string SeriesFolder(int seriesNumber) {
  return SafeFolderName(std::to_string(seriesNumber).substr(0, 8), "0");
}

std::string MakeSeriesFolder(const std::string &root, const std::string &patient, const std::string &study,
                             const std::string &series) {
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  std::string path = root + "/";
  for (const std::string *part : {&patient, &study, &series}) {
    path += *part + "/";
    ::mkdir(path.c_str(), 0775);
  }
  return path;
}

int HighestFileNumber(const std::string &folder, const std::string &prefix, const std::string &extension) {
  int highest = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A file still under its temporary name holds its number too.
    std::string name = it->path().filename().string();
    if (IsTemporaryName(name))
      name.erase(name.size() - std::strlen(TemporarySuffix));
    // Names match without regard to case: files copied in from other
    // systems often carry upper-case names (IMG1.DCM).
    if (name.size() < prefix.size() + extension.size() ||
        strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0 ||
        strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0)
      continue;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < prefix.size())
      continue;
    const long long n = NumberOf(name.substr(prefix.size(), dot - prefix.size()));
    if (n > highest)
      highest = static_cast<int>(n);
  }
  return highest;
}

int HighestFileNumber(const std::string &folder) { return HighestFileNumber(folder, "", ".dcm"); }

bool IsTemporaryName(const std::string &name) {
  const size_t n = std::strlen(TemporarySuffix);
  return name.size() > n && name.compare(name.size() - n, n, TemporarySuffix) == 0;
}

std::string TemporaryName(const std::string &file) { return file + TemporarySuffix; }

std::string FinalName(const std::string &temporary) {
  return IsTemporaryName(temporary) ? temporary.substr(0, temporary.size() - std::strlen(TemporarySuffix))
                                    : temporary;
}

std::string StoreNumbering::Claim(const std::string &folder, unsigned mode, bool temporary) {
  if (!fRemember || folder != fLastFolder) {
    fLastFolder = folder;
    fLastNumber = HighestFileNumber(folder);
  }
  // Another writer may hold the next numbers: move on past them.
  bool rescanned = false;
  for (int tries = 0; tries < 100000; ++tries) {
    const std::string file = folder + std::to_string(++fLastNumber) + ".dcm";
    // A number is held by its file under either name. Each writer creates
    // its own name first and then looks for the other: of two that meet,
    // at most one keeps the number.
    const std::string mine = temporary ? TemporaryName(file) : file;
    const std::string other = temporary ? file : TemporaryName(file);
    const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      ::close(fd);
      struct stat st;
      if (::lstat(other.c_str(), &st) != 0 && errno == ENOENT)
        return file;
      ::unlink(mine.c_str());
      errno = EEXIST;
    }
    if (errno != EEXIST)
      return std::string();
    if (fRescanWhenTaken && !rescanned) {
      rescanned = true;
      fLastNumber = std::max(fLastNumber, HighestFileNumber(folder));
    }
  }
  return std::string();
}

void RemoveEmptiedFolders(const std::string &file, const std::string &root) {
  const std::string realRoot = RealPath(root);
  if (realRoot.empty())
    return;
  std::string path = file;
  for (size_t cut = path.rfind('/'); cut != std::string::npos && cut > 0; cut = path.rfind('/')) {
    path.erase(cut);
    // Only folders strictly inside the store go.
    if (!StrictlyInside(RealPath(path), realRoot))
      return;
    if (::rmdir(path.c_str()) != 0)
      return;
  }
}

long long FileSize(const std::string &file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string RealPath(const std::string &path) {
  char *r = ::realpath(path.c_str(), nullptr);
  if (!r)
    return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

bool StrictlyInside(const std::string &real, const std::string &realRoot) {
  return !real.empty() && !realRoot.empty() && real.size() > realRoot.size() + 1 &&
         real.compare(0, realRoot.size(), realRoot) == 0 && real[realRoot.size()] == '/';
}

std::string StorePathOnDisk(const std::string &root, const std::string &relative) {
  std::string path = root;
  if (relative.empty() || (relative[0] != '\\' && relative[0] != '/'))
    path += '/';
  for (char c : relative)
    path += c == '\\' ? '/' : c;
  return path;
}

std::string StoreFileInside(const std::string &root, const std::string &relative) {
  if (relative.empty())
    return std::string();
  const std::string realRoot = RealPath(root);
  const std::string file = RealPath(StorePathOnDisk(realRoot, relative));
  struct stat st;
  if (realRoot.empty() || !StrictlyInside(file, realRoot) || ::stat(file.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return std::string();
  return file;
}

} // namespace studydb
