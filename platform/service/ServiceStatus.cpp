/*
 * Decides whether a daemon runs from two sources in turn: systemctl's view of the unit, then the
 * flock on the daemon's lock file. A missing answer or an unknown unit falls through to the lock,
 * and a stopped unit has the lock asked as well. Callers reach this through one replaceable
 * instance, whose pointer is borrowed and never deleted here.
 */
#include "platform/service/ServiceStatus.h"
#include "platform/service/ServiceLock.h"
#include "platform/service/detail/Process.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

TServiceControl *gInstance = nullptr;

// systemctl's answer, "" when it cannot be run.
std::string Systemctl(const std::vector<std::string> &args) {
  // The exit code is dropped: a run that cannot start leaves the text empty, which QueryStatus
  // takes as no answer.
  std::string text;
  service_detail::RunAndWait("systemctl", args, true, &text);
  return service_detail::WithoutLineEnds(text);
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

TServiceQuery TSystemServiceControl::QueryLockFile(const std::string &lockFile, const std::string &program) {
  TServiceQuery q;
  // Checked first because FlockHolder reports Nobody for a missing folder too, which would come
  // out as an answered Stopped.
  if (!DirectoryOf(lockFile, q.error))
    return q;
  const TLockHolder holder = FlockHolder(lockFile, program);
  if (holder.kind == TLockHolder::Unknown) {
    q.error = holder.error;
    return q;
  }
  q.stage = TServiceQuery::Answered;
  // Nobody and Other both keep the default Stopped: a lock held by another program does not count.
  if (holder.kind == TLockHolder::Daemon)
    q.state = TServiceState::Running;
  return q;
}

TServiceQuery TSystemServiceControl::QueryStatus(const std::string &unit, const std::string &lockFile,
                                                 const std::string &program) {
  if (service_detail::SystemdRuns()) {
    const std::string answer =
        Systemctl({"show", "--property=LoadState,ActiveState", "--value", unit + ".service"});
    // The values come one per line: "loaded", a line end and "inactive" split at index 6. Without
    // a line end the lock decides.
    const size_t nl = answer.find('\n');
    if (nl != std::string::npos) {
      const std::string load = answer.substr(0, nl), active = answer.substr(nl + 1);
      if (load != "not-found") {
        TServiceQuery q;
        q.stage = TServiceQuery::Answered;
        q.state = ServiceStateFromSystemd(active);
        // A daemon started by hand beside an idle unit runs all the same.
        if (q.state == TServiceState::Stopped) {
          // A lock that cannot be read leaves the unit's own Stopped standing.
          const TServiceQuery byLock = QueryLockFile(lockFile, program);
          if (byLock.stage == TServiceQuery::Answered)
            q.state = byLock.state;
        }
        return q;
      }
    }
  }
  return QueryLockFile(lockFile, program);
}

} // namespace plat
