#include "platform/service/ServiceStatus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace plat {

namespace {

TServiceControl *gInstance = nullptr;

// systemctl's answer, "" when it cannot be run.
std::string Systemctl(const std::vector<std::string> &args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {"systemctl"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "systemctl", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0)
        text.append(buf, size_t(n));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(out[0]);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

bool DirectoryOf(const std::string &file, int &error) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  return true;
}

} // namespace

TServiceState ServiceStateFromSystemd(const std::string &activeState) {
  if (activeState == "active" || activeState == "reloading" || activeState == "refreshing")
    return TServiceState::Running;
  if (activeState == "activating")
    return TServiceState::StartPending;
  if (activeState == "deactivating")
    return TServiceState::StopPending;
  return TServiceState::Stopped;
}

TServiceControl &TServiceControl::Instance() {
  static TSystemServiceControl system;
  return gInstance ? *gInstance : system;
}

void TServiceControl::SetInstance(TServiceControl *control) { gInstance = control; }

TServiceQuery TSystemServiceControl::QueryPidFile(const std::string &pidFile) {
  TServiceQuery q;
  if (!DirectoryOf(pidFile, q.error))
    return q;
  q.stage = TServiceQuery::Answered;
  std::ifstream in(pidFile);
  long pid = 0;
  if (!(in >> pid) || pid <= 0)
    return q;
  // EPERM: alive, but another user's.
  if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
    q.state = TServiceState::Running;
  return q;
}

TServiceQuery TSystemServiceControl::QueryStatus(const std::string &unit, const std::string &pidFile) {
  struct stat st {};
  if (::stat("/run/systemd/system", &st) == 0) {
    const std::string answer =
        Systemctl({"show", "--property=LoadState,ActiveState", "--value", unit + ".service"});
    const size_t nl = answer.find('\n');
    if (nl != std::string::npos) {
      const std::string load = answer.substr(0, nl), active = answer.substr(nl + 1);
      if (load != "not-found") {
        TServiceQuery q;
        q.stage = TServiceQuery::Answered;
        q.state = ServiceStateFromSystemd(active);
        // A daemon started by hand beside an idle unit runs all the same.
        if (q.state == TServiceState::Stopped) {
          const TServiceQuery byPid = QueryPidFile(pidFile);
          if (byPid.stage == TServiceQuery::Answered)
            q.state = byPid.state;
        }
        return q;
      }
    }
  }
  return QueryPidFile(pidFile);
}

} // namespace plat
