/*
 * Builds the folder tree of the image store, hands out running file numbers in it, and maps
 * between paths on disk and the paths that database rows keep. A writer gets a folder from
 * MakeSeriesFolder and passes it to StoreNumbering::Claim, which counts on from the highest number
 * found on disk and, after FollowRowsOf, in the rows. A file claimed under its temporary name is
 * locked through TemporaryHold, and TakeTemporary uses that lock to tell a file being written from
 * one left behind. Lookup and clean-up resolve real paths first, so that they act only inside the
 * root.
 */
#include "studydb/DicomStore.h"

#include "platform/rtl/SysUtils.h"
#include "studydb/DicomDatabase.h"
#include "studydb/SafeFolderName.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studydb {

namespace {

// strchr also finds the terminating NUL of `chars`, so NUL characters in `s` are dropped along
// with the listed ones.
std::string Without(const std::string &s, const char *chars) {
  std::string r;
  for (const char c : s)
    if (!std::strchr(chars, c))
      r += c;
  return r;
}

std::string StripTrailing(std::string s) {
  // The last character stays, so a root of "/" does not become an empty string.
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
    s.pop_back();
  return s;
}

// Whole decimal number, or -1.
long long NumberOf(const std::string &text) {
  // Nine digits at most keep the value within an int, to which FileNumber casts it.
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
  // The prefix is compared as text, with nothing resolved. With root "/store",
  // "/store/DOE/1/2/7.dcm" becomes "\DOE\1\2\7.dcm"; a path that does not begin with the root is
  // kept whole.
  std::string rel = path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
  for (char &c : rel)
    if (c == '/')
      c = '\\';
  if (rel.empty() || rel.front() != '\\')
    rel = "\\" + rel;
  return rel;
}

// Blanks turn into '_' before the cut, so the trim after it does not shorten the name: "VAN DER
// BERG" gives "VAN_DER_" here, but "VAN DER" in SeriesPatientFolder. The fallback "Anonymou" is
// "Anonymous" cut to 8.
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
  // The characters are removed after the cut, so the name can end up shorter than 8: "AB/CDEFGHI"
  // gives "ABCDEFG", where SaverPatientFolder gives "ABCDEFGH".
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
  // Errors are ignored here and for the folders below. A folder that could not be made shows up
  // when Claim fails to create a file in it.
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  std::string path = root + "/";
  for (const std::string *part : {&patient, &study, &series}) {
    path += *part + "/";
    ::mkdir(path.c_str(), 0775);
  }
  // The path ends with '/', which Claim relies on when it appends the file name.
  return path;
}

int FileNumber(const std::string &file, const std::string &prefix, const std::string &extension) {
  // A file still under its temporary name holds its number too.
  const std::string name = FinalName(file);
  // Names match without regard to case: files copied in from other
  // systems often carry upper-case names (IMG1.DCM).
  if (name.size() < prefix.size() + extension.size() ||
      strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0 ||
      strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0)
    return -1;
  // With prefix "IMG" and extension ".dcm", "IMG12.DCM.part" is first reduced to "IMG12.DCM"; the
  // dot is then at 5 and the middle "12" gives 12. A dot inside the prefix is refused, as the
  // length of the middle would wrap around.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < prefix.size())
    return -1;
  return static_cast<int>(NumberOf(name.substr(prefix.size(), dot - prefix.size())));
}

int HighestFileNumber(const std::string &folder, const std::string &prefix, const std::string &extension) {
  // Starting at 0 lets the -1 of foreign names drop out. A folder that is missing or cannot be
  // read also gives 0.
  int highest = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    highest = std::max(highest, FileNumber(it->path().filename().string(), prefix, extension));
  return highest;
}

bool HighestNumberNamed(const std::string &databasePath, const std::string &root, const std::string &folder,
                        const std::string &prefix, const std::string &extension, int &highest,
                        std::string &error) {
  highest = 0;
  struct stat st;
  // An embedded database file that does not exist has no rows, so the answer is 0 without opening
  // a connection. Any other stat error goes on to Acquire, which reports the trouble.
  if (DBSettings::Server().empty() && ::stat(databasePath.c_str(), &st) != 0 && errno == ENOENT)
    return true;
  // The rows name files with '\\' (every writer of the store), some older
  // ones perhaps with '/'.
  const std::string relative = RelativeStorePath(StripTrailing(root), folder);
  // Both spellings have the same length, so one offset cuts the folder off either kind of row
  // below. The separator at their end keeps folder 1 from matching the rows of folder 10.
  std::string slashed = relative;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  try {
    DicomDatabase::Lease lease = DicomDatabase::Acquire(databasePath);
    plat::TIBTransaction &tr = lease->Transaction();
    // A transaction that is already running on the connection is used but left open; only one
    // started here is committed.
    const bool own = !tr.InTransaction();
    if (own)
      tr.StartTransaction();
    plat::TIBQuery &q = lease->Statement(
        R"(SELECT "Path" FROM "InstanceTable" WHERE "Path" STARTING WITH ? OR "Path" STARTING WITH ?)");
    q.SetString(0, relative, true);
    q.SetString(1, slashed, true);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const std::string path = q.Fields(0).AsString();
      // For the folder "\DOE\1\2\" the row "\DOE\1\2\7.dcm" leaves "7.dcm", which counts as 7. A
      // rest that still holds a separator belongs to a deeper folder and is skipped.
      const std::string name = path.substr(std::min(path.size(), relative.size()));
      if (name.find_first_of("\\/") == std::string::npos)
        highest = std::max(highest, FileNumber(name, prefix, extension));
    }
    q.Close();
    if (own)
      tr.Commit();
    return true;
  } catch (const std::exception &e) {
    error = std::string("The database's rows of ") + folder + " could not be read: " + e.what();
    return false;
  }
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

void StoreNumbering::FollowRowsOf(const std::string &databasePath, const std::string &root) {
  if (databasePath == fDatabase && root == fRoot)
    return;
  // The remembered numbers belong to the previous database and root, so they are dropped when
  // either changes.
  fDatabase = databasePath;
  fRoot = root;
  fNamed.clear();
}

std::string StoreNumbering::Claim(const std::string &folder, unsigned mode, bool temporary) {
  fFailure.clear();
  // Without fRemember the folder is scanned for each claim, but its rows are still read only once,
  // through fNamed. When reading them fails, fLastFolder is left unchanged, so the next claim
  // tries again.
  if (!fRemember || folder != fLastFolder) {
    int named = 0;
    if (!fDatabase.empty()) {
      const auto known = fNamed.find(folder);
      if (known != fNamed.end()) {
        named = known->second;
      } else {
        // Unsure of the rows, no number is safe to take.
        if (!HighestNumberNamed(fDatabase, fRoot, folder, "", ".dcm", named, fFailure))
          return std::string();
        // Bounds the memory of a long-running writer; a forgotten folder only costs another read
        // of its rows.
        if (fNamed.size() > 256)
          fNamed.clear();
        fNamed[folder] = named;
      }
    }
    fLastFolder = folder;
    // With files up to 5 on disk and rows up to 7, the first number tried is 8.
    fLastNumber = std::max(HighestFileNumber(folder), named);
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
    // O_EXCL makes the creation atomic: of several writers trying the same name, one succeeds and
    // the others get EEXIST.
    const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      ::close(fd);
      struct stat st;
      // Only ENOENT proves the other name free. lstat does not follow links, so even a dangling
      // link there holds the number.
      if (::lstat(other.c_str(), &st) != 0 && errno == ENOENT)
        return file;
      ::unlink(mine.c_str());
      // unlink may have changed errno; setting it sends the loop on to the next number.
      errno = EEXIST;
    }
    // Other errors, such as a missing folder or a full disk, would not be cured by another number,
    // so the claim ends.
    if (errno != EEXIST)
      return std::string();
    if (fRescanWhenTaken && !rescanned) {
      rescanned = true;
      // If the count stands at 5 and others hold up to 20, the next try is 21. This happens once
      // per claim; later collisions advance one by one.
      fLastNumber = std::max(fLastNumber, HighestFileNumber(folder));
    }
  }
  return std::string();
}

TemporaryHold::TemporaryHold(const std::string &temporary)
    : fFd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC)) {
  // Waits while TakeTemporary holds its shared lock. The lock belongs to the open file, not to its
  // name, so it lasts through a rename until the destructor closes the descriptor.
  if (fFd >= 0)
    ::flock(fFd, LOCK_EX);
}

TemporaryHold::~TemporaryHold() {
  if (fFd >= 0)
    ::close(fFd);
}

TemporaryFile TakeTemporary(const std::string &temporary, const std::string &sopInstanceUID) {
  // The descriptor stays open until the state is settled, since closing it gives up the shared
  // lock. Two callers can share that lock, but the rename lets only one of them get Named.
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return TemporaryFile::Other;
  // Held shared meanwhile: no writer takes it up while it is named.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const std::string holds = InstanceInFile(temporary);
  TemporaryFile state = TemporaryFile::Other;
  if (held)
    // One still being written has no header yet.
    state = holds.empty() || holds == sopInstanceUID ? TemporaryFile::Committing : TemporaryFile::Other;
  else if (holds == sopInstanceUID && RenameWithoutReplacing(temporary, FinalName(temporary)).empty())
    state = TemporaryFile::Named;
  ::close(fd);
  return state;
}

std::string RenameWithoutReplacing(const std::string &from, const std::string &to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  // Other errors, such as EEXIST for a name already taken, are final and must not reach the
  // fallback.
  if (errno != EINVAL && errno != ENOSYS)
    return std::strerror(errno);
  // A file system without the flag: a link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0)
    return std::strerror(errno);
  ::unlink(from.c_str());
  return {};
}

std::string InstanceInFile(const std::string &file) {
  std::string uid;
  DicomIO io;
  if (!io.ReadAttribute(file, DicomTags::SOPInstanceUID, uid))
    return std::string();
  return uid;
}

void RemoveEmptiedFolders(const std::string &file, const std::string &root) {
  const std::string realRoot = RealPath(root);
  if (realRoot.empty())
    return;
  std::string path = file;
  // For "/store/DOE/1/2/7.dcm" this tries 2, 1 and DOE, then stops at the root. rmdir itself
  // refuses a folder that is not empty, so a file added meanwhile is not lost.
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
  // The '/' behind the root keeps "/store2/a" out of "/store". The root itself does not count as
  // inside.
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
  // Links and ".." are resolved before the comparison, so a path leading out of the store is
  // refused by where it really ends.
  const std::string file = RealPath(StorePathOnDisk(realRoot, relative));
  struct stat st;
  if (realRoot.empty() || !StrictlyInside(file, realRoot) || ::stat(file.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return std::string();
  return file;
}

} // namespace studydb
