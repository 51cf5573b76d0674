#include "platform/service/ServiceControl.h"
#include "platform/service/detail/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plat {

namespace {

using service_detail::RunAndWait;

TServiceStarter *gStarter = nullptr;

bool IsFile(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Systemctl(const std::string &verb, const std::string &unit) {
  const int rc = RunAndWait("systemctl", {verb, unit + ".service"}, true);
  return rc < 0 ? -rc : rc;
}

} // namespace

bool TServiceStarter::SystemdKnows(const std::string &unit) {
  if (!service_detail::SystemdRuns())
    return false;
  std::string answer;
  if (RunAndWait("systemctl", {"show", "--property=LoadState", "--value", unit + ".service"}, true,
                 &answer) != 0)
    return false;
  answer = service_detail::WithoutLineEnds(answer);
  return !answer.empty() && answer != "not-found";
}

int TServiceStarter::StartProgram(const std::string &programFolder, const std::string &program) {
  const std::string path = programFolder + program;
  if (!IsFile(path))
    return ENOENT;
  const int rc = RunAndWait(path, {}, false);
  return rc < 0 ? -rc : rc;
}

int TServiceStarter::StopProgram(const std::string &programFolder, const std::string &program) {
  const std::string path = programFolder + program;
  if (!IsFile(path))
    return ENOENT;
  const int rc = RunAndWait(path, {"--stop"}, false);
  return rc < 0 ? -rc : rc;
}

bool TServiceStarter::IsInstalled(const std::string &unit, const std::string &programFolder,
                                  const std::string &program) {
  return SystemdKnows(unit) || IsFile(programFolder + program);
}

int TServiceStarter::Start(const std::string &unit, const std::string &programFolder,
                           const std::string &program) {
  return SystemdKnows(unit) ? Systemctl("start", unit) : StartProgram(programFolder, program);
}

int TServiceStarter::Stop(const std::string &unit, const std::string &programFolder,
                          const std::string &program) {
  return SystemdKnows(unit) ? Systemctl("stop", unit) : StopProgram(programFolder, program);
}

TServiceStarter &TServiceStarter::Instance() {
  static TServiceStarter system;
  return gStarter ? *gStarter : system;
}

void TServiceStarter::SetInstance(TServiceStarter *starter) { gStarter = starter; }

TServiceQuery QueryInstalledStatus(const std::string &unit, const std::string &lockFile,
                                   const std::string &programFolder, const std::string &program) {
  TServiceQuery q;
  if (!TServiceStarter::Instance().IsInstalled(unit, programFolder, program)) {
    q.stage = TServiceQuery::NoService;
    q.error = kServiceNotInstalled;
    return q;
  }
  q = TServiceControl::Instance().QueryStatus(unit, lockFile, program);
  if (q.stage == TServiceQuery::NoManager)
    q.error = kServiceAccessDenied;
  else if (q.stage == TServiceQuery::NoService)
    q.error = kServiceNotInstalled;
  return q;
}

std::string ServiceQueryFailureText(const TServiceQuery &query, const std::string &unit) {
  const std::string code = " (" + std::to_string(query.error) + ")";
  switch (query.stage) {
  case TServiceQuery::NoManager:
    return "Unable to read the state of the systemd unit " + unit + ".service" + code;
  case TServiceQuery::NoService:
    return "Unable to find the systemd unit " + unit + ".service" + code;
  case TServiceQuery::Answered:
    break;
  }
  return {};
}

int SpawnDetached(const std::string &path, const std::vector<std::string> &args) {
  std::vector<std::string> all = args;
  all.insert(all.begin(), path);
  std::vector<char *> argv;
  for (auto &a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return errno;
  // Two forks: the program is nobody's child here, so no zombie stays behind
  // and it keeps running after this process ends.
  const pid_t first = ::fork();
  if (first < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return e;
  }
  if (first == 0) {
    ::setsid();
    const pid_t second = ::fork();
    if (second != 0) {
      if (second < 0) {
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
      }
      ::_exit(0);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execv(path.c_str(), argv.data());
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an error arrives before that.
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return n == sizeof error ? error : 0;
}

} // namespace plat
