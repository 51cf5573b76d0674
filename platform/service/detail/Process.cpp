/*
 * Spawns a child, optionally collects its standard output through a pipe, and turns its end into
 * one integer. The pipe is drained before the child is reaped, so output larger than the pipe's
 * buffer cannot leave both sides waiting. Failures to start come back negative, apart from the
 * exit codes.
 */
#include "platform/service/detail/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace plat::service_detail {

int RunAndWait(const std::string &program, std::vector<std::string> args, bool searchPath, std::string *out) {
  int pipeFd[2] = {-1, -1};
  if (out && ::pipe2(pipeFd, O_CLOEXEC) != 0)
    return -errno;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out)
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), program);
  std::vector<char *> argv;
  // The pointers refer into args, so they are taken only after the insert, which may move the
  // strings.
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end is closed before reading: while it stays open, read never sees the end
  // of the output.
  if (out) {
    ::close(pipeFd[1]);
    if (rc == 0) {
      char buf[512];
      ssize_t n;
      while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
          out->append(buf, size_t(n));
    }
    ::close(pipeFd[0]);
  }
  if (rc != 0)
    return -rc;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal gives 128 plus its number: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool SystemdRuns() {
  struct stat st {};
  return ::stat("/run/systemd/system", &st) == 0;
}

std::string WithoutLineEnds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace plat::service_detail
