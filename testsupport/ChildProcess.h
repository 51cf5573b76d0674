#pragma once
// Runs a piece of a test in a child process, for conditions a test program
// must not put itself in: files that cannot grow past a size (RLIMIT_FSIZE,
// with SIGXFSZ ignored, so that a write past it fails with EFBIG as on a full
// disk instead of ending the process), or a user without root's right to
// ignore permission bits. The body answers the child's exit status; it must
// not use the test framework's assertions, whose failures the parent never
// sees.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

namespace velm_test {

struct ChildLimits {
  rlim_t fileSize = RLIM_INFINITY;
  // Under root the child runs as the user "nobody" (65534).
  bool unprivileged = false;
};

// The body's answer, or -1 when the child could not start, could not take
// its limits or ended by a signal.
inline int RunInChild(const ChildLimits &limits, const std::function<int()> &body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit size { limits.fileSize, limits.fileSize };
    if (limits.fileSize != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &size) != 0)
      ::_exit(255);
    if (limits.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(255);
    const int status = body();
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
    return -1;
  return WEXITSTATUS(status);
}

} // namespace velm_test
