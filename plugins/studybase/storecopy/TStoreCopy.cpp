/*
 * Copies the files named in InstanceTable one by one from the old store folder to the new one and
 * words the time left. CopyAll walks the rows and hands each path to CopyOne, which splits it,
 * makes the folders below the new root and leaves the bytes to CopyFileExclusive. A file that
 * fails is counted and the walk goes on, so one bad path does not end the copy. The last folder
 * made is remembered from one file to the next.
 */
#include "plugins/studybase/storecopy/TStoreCopy.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace studybase {

namespace {

// A folder that is already there counts as made, a plain file of that name does not. mkdir makes
// one level only, so the parent must exist.
bool MakeFolder(const std::string &path) {
  if (::mkdir(path.c_str(), 0777) == 0)
    return true;
  struct stat st {};
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders of a store path and its file name; false for a path that
// would leave the folder it is put below.
bool SplitStorePath(const std::string &relative, std::vector<std::string> &parts) {
  parts.clear();
  std::string part;
  for (char c : relative) {
    if (c == '\\' || c == '/') {
      // Leading and doubled separators yield no part: "\P\1\\a.dcm" becomes P, 1, a.dcm.
      if (!part.empty())
        parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // An empty path, or one ending in a separator, names no file.
  if (part.empty())
    return false;
  parts.push_back(part);
  for (const std::string &p : parts)
    if (p == "." || p == "..")
      return false;
  return true;
}

} // namespace

std::string RemainingTimeText(double days) {
  double within = days - std::floor(days);
  // The small addition keeps a product just under a whole second, such as 79.9999999, from being
  // cut to 79. It can also lift a value up to the full day, which the next check turns into 0.
  int64_t seconds = int64_t(std::floor(within * 86400.0 + 1e-6));
  if (seconds >= 86400)
    seconds = 0;
  const int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, secs = seconds % 60;
  if (hours != 0)
    return std::to_string(hours) + " hour. " + std::to_string(minutes) + " min. ";
  // Seconds appear beside the minutes only during the last minute counted: 80 s gives "1 min. 20
  // sec. ", 320 s just "5 min. ".
  if (minutes != 0)
    return std::to_string(minutes) + " min. " +
           (minutes <= 1 ? std::to_string(secs) + " sec. " : std::string());
  if (secs != 0)
    return std::to_string(secs) + " sec. ";
  return std::string();
}

// With 2001 rows the first estimate comes at n = 310, since 301 to 309 are not multiples of ten.
bool EstimateDue(int64_t rows, int64_t n) { return rows > 2000 && n >= 301 && n % 10 == 0; }

int CopyFileExclusive(const std::string &source, const std::string &target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved before close, which may change errno. A folder passes fstat without setting an error,
    // and a result of 0 would read as success, hence EINVAL.
    const int e = errno ? errno : EINVAL;
    ::close(in);
    return e;
  }
  // O_EXCL makes the check and the creation one step. An existing target fails here, ahead of the
  // unlink below, and so is neither truncated nor removed.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  int error = 0;
  off_t left = st.st_size;
  bool plain = false;
  while (left > 0 && !plain) {
    // The null offsets make the call advance both descriptors' own positions, so the plain loop
    // below can carry on from where this one stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
    if (n > 0) {
      left -= n;
    } else if (n == 0) {
      break;
    } else if (errno == EINTR) {
      // These errors mean that the kernel or the file systems cannot do this kind of copy, for
      // instance between two disks; reading and writing still can.
      continue;
    } else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      plain = true;
    } else {
      error = errno;
      break;
    }
  }
  if (plain) {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        if (n < 0)
          error = errno;
        break;
      }
      // write may take fewer bytes than offered, so the rest is offered again.
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out, buf + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
          continue;
        if (w <= 0) {
          error = errno ? errno : EIO;
          break;
        }
        done += w;
      }
      if (error)
        break;
    }
  }
  // close can be the first call to report a failed write; an earlier error keeps precedence.
  if (::close(out) != 0 && !error)
    error = errno;
  ::close(in);
  // A partial copy would pass for a whole file at the next attempt.
  if (error)
    ::unlink(target.c_str());
  return error;
}

TStoreCopy::TStoreCopy(plat::TIBDatabase &db, std::string oldFolder, std::string newFolder)
    : fDb(db), fOld(std::move(oldFolder)), fNew(std::move(newFolder)) {}

bool TStoreCopy::CopyOne(const std::string &relative) {
  std::vector<std::string> parts;
  if (!SplitStorePath(relative, parts))
    return false;
  std::string target = fNew, source = fOld;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    target += "/" + parts[i];
    source += "/" + parts[i];
  }
  // Files of one series follow each other: their folder is made once.
  if (target != fLastFolder) {
    // Made level by level from the root, which CopyAll has made.
    std::string folder = fNew;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      folder += "/" + parts[i];
      if (!MakeFolder(folder))
        return false;
    }
    // Set only once every level exists, so after a failure the next file tries the folders again.
    fLastFolder = target;
  }
  target += "/" + parts.back();
  source += "/" + parts.back();
  return CopyFileExclusive(source, target) == 0;
}

bool TStoreCopy::CopyAll() {
  plat::TIBTransaction tr(fDb);
  plat::TIBQuery q(fDb, tr);
  q.SetSQL("SELECT \"Path\" FROM \"InstanceTable\"");
  q.Open();
  // The full count is needed before the first copy, for OnStart and the estimates; First then goes
  // back to the start.
  q.FetchAll();
  const int64_t rows = q.RecordCount();
  q.First();
  fHadErrors = !MakeFolder(fNew);
  const Clock::time_point start = Now();
  if (OnStart)
    OnStart(rows);
  int64_t n = 0;
  for (; !q.Eof(); q.Next()) {
    const std::string path = q.Fields(0).AsString();
    if (path == "0")
      continue;
    if (CopyOne(path)) {
      ++fCopied;
    } else {
      fHadErrors = true;
      ++fFailed;
    }
    // Failed files count too, as they are also done with.
    ++n;
    if (OnStep)
      OnStep(n);
    if (EstimateDue(rows, n) && OnEstimate) {
      // In days, as RemainingTimeText expects: 1 s for 310 of 2001 files leaves 1691 / 310, about
      // 5.45 s, shown as "5 sec. ".
      const double elapsedDays = std::chrono::duration<double>(Now() - start).count() / 86400.0;
      OnEstimate(RemainingTimeText(double(rows - n) * elapsedDays / double(n)));
    }
  }
  q.Close();
  if (tr.InTransaction())
    tr.Commit();
  return !fHadErrors;
}

} // namespace studybase
