#include "platform/service/ServiceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace plat {

namespace {

// The pid /proc/locks gives for the exclusive flock on the file of that
// device and inode: 0 when none holds it, -1 when the table cannot be read.
pid_t ExclusiveFlockHolder(dev_t device, ino_t inode, int &error) {
  std::ifstream in("/proc/locks");
  if (!in) {
    error = errno ? errno : ENOENT;
    return -1;
  }
  // "1: FLOCK  ADVISORY  WRITE 7343 fe:00:10953204 0 EOF"; a waiter's line
  // has "->" after the number.
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, type, advisory, mode, where;
    long pid = 0;
    if (!(fields >> number >> type >> advisory >> mode >> pid >> where) || type != "FLOCK" || mode != "WRITE")
      continue;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &ino) == 3 && ino == inode &&
        maj == major(device) && min == minor(device))
      // A holder outside this process's pid namespace is shown as 0.
      return pid > 0 ? pid_t(pid) : (error = ESRCH, -1);
  }
  if (in.bad()) {
    error = EIO;
    return -1;
  }
  return 0;
}

} // namespace

TLockHolder FlockHolder(const std::string &lockFile, const std::string &program) {
  TLockHolder holder;
  struct stat st {};
  // A link or anything else in the file's place is no lock of the daemon:
  // what it names may be locked by anyone.
  if (::lstat(lockFile.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      holder.kind = TLockHolder::Unknown;
      holder.error = errno;
    }
    return holder;
  }
  if (!S_ISREG(st.st_mode))
    return holder;
  const pid_t pid = ExclusiveFlockHolder(st.st_dev, st.st_ino, holder.error);
  if (pid == 0)
    return holder;
  holder.kind = TLockHolder::Unknown;
  if (pid < 0)
    return holder;
  holder.pid = pid;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  if (!std::getline(comm, holder.program)) {
    // Gone meanwhile, or hidden from this account.
    holder.error = ESRCH;
    return holder;
  }
  holder.kind = holder.program == program.substr(0, 15) ? TLockHolder::Daemon : TLockHolder::Other;
  return holder;
}

} // namespace plat
