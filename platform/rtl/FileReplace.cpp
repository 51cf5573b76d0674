#include "platform/rtl/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

int WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR)
      return errno;
    if (n > 0)
      done += static_cast<size_t>(n);
  }
  return 0;
}

int WriteInPlace(const std::string &path, std::string_view bytes, bool *opened) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno;
  if (opened)
    *opened = true;
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && !error)
    error = errno;
  return error;
}

// The file a name stands for: the target of a symbolic link, else the name.
std::string Target(const std::string &fileName) {
  struct stat link;
  if (::lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
    return fileName;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(fileName, ec);
  return ec ? fileName : real.string();
}

} // namespace

int ReplaceFileContents(const std::string &fileName, std::string_view bytes, bool *opened) {
  if (opened)
    *opened = false;
  const std::string target = Target(fileName);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return WriteInPlace(target, bytes, opened);
  if (exists && ::access(target.c_str(), W_OK) != 0)
    return errno;

  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".new";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    const int error = errno;
    // A folder that takes no new file (or a name with no room for the
    // temporary's suffix): the file is written where it is.
    if (error == EACCES || error == EPERM || error == ENAMETOOLONG)
      return WriteInPlace(target, bytes, opened);
    return error;
  }
  if (opened)
    *opened = true;
  if (exists) {
    // A new file gets the creation mode under the user's umask, a rewritten
    // one keeps its own, and its group where the user may give it (the group
    // first: a change of group clears set-id bits).
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
  }
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && !error)
    error = errno;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0)
    error = errno;
  if (error)
    ::unlink(temp.c_str());
  return error;
}

} // namespace plat
