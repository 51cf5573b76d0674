#pragma once
// Which process holds a daemon's lock: the exclusive flock it keeps on a
// plain file for as long as it runs. /proc/locks tells every account (a
// daemon's own /proc/<pid>/fd and exe are closed to other accounts), matched
// by the file's device and inode; the holder's program name, which every
// account reads too, tells the daemon from any other process. A number in a
// pid file proves nothing: it may name a process that took the number since.

#include <string>
#include <sys/types.h>

namespace plat {

struct TLockHolder {
  enum Kind {
    Nobody,  // no process holds the lock, or there is no lock file
    Daemon,  // `pid` holds it and runs the daemon's program
    Other,   // `pid` holds it and runs `program`, another one
    Unknown, // it cannot be told; `error` says why
  };
  Kind kind = Nobody;
  pid_t pid = 0;
  std::string program; // the holder's program name, as the system gives it
  int error = 0;
};

// The holder of the exclusive flock on `lockFile`, checked to run `program`
// (a file name; the system keeps the first 15 characters of it). Anything
// but a plain file in the lock file's place is no lock.
TLockHolder FlockHolder(const std::string &lockFile, const std::string &program);

} // namespace plat
