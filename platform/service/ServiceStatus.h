#pragma once
// The state of a system service, as the workstation asks for it: systemd's
// view of the unit where systemd runs, otherwise whether the daemon's
// program holds the lock it keeps while it runs (ServiceLock.h).

#include <string>

namespace plat {

enum class TServiceState {
  Stopped,
  StartPending,
  StopPending,
  Running,
  ContinuePending,
  PausePending,
  Paused
};

struct TServiceQuery {
  enum Stage {
    NoManager, // neither systemd nor the lock file's folder can be asked
    NoService, // the service is not known
    Answered
  };
  Stage stage = NoManager;
  int error = 0; // the system error code of a failed stage
  TServiceState state = TServiceState::Stopped;
};

// The state a systemd ActiveState names ("active", "activating", ...).
TServiceState ServiceStateFromSystemd(const std::string &activeState);

class TServiceControl {
public:
  virtual ~TServiceControl() = default;
  // unit: the systemd unit's name without ".service"; lockFile and program:
  // the file the daemon holds locked while it runs without systemd, and the
  // daemon's program name.
  virtual TServiceQuery QueryStatus(const std::string &unit, const std::string &lockFile,
                                    const std::string &program) = 0;

  // The machine's service manager; tests put a fake in its place (null
  // restores the real one).
  static TServiceControl &Instance();
  static void SetInstance(TServiceControl *control);
};

// The real one: systemd where /run/systemd/system exists and systemctl
// answers, else the daemon's lock.
class TSystemServiceControl : public TServiceControl {
public:
  TServiceQuery QueryStatus(const std::string &unit, const std::string &lockFile,
                            const std::string &program) override;
  // The lock alone: running while the program holds it; NoManager where
  // the lock file's folder cannot be read, or its holder cannot be told.
  static TServiceQuery QueryLockFile(const std::string &lockFile, const std::string &program);
};

} // namespace plat
