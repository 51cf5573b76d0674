#pragma once
// The state of a system service, as the workstation asks for it: systemd's
// view of the unit where systemd runs, otherwise whether the process named
// by the daemon's pid file is alive.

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
    NoManager, // neither systemd nor the pid file's folder can be asked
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
  // unit: the systemd unit's name without ".service"; pidFile: the pid file
  // the daemon writes when it runs without systemd.
  virtual TServiceQuery QueryStatus(const std::string &unit, const std::string &pidFile) = 0;

  // The machine's service manager; tests put a fake in its place (null
  // restores the real one).
  static TServiceControl &Instance();
  static void SetInstance(TServiceControl *control);
};

// The real one: systemd where /run/systemd/system exists and systemctl
// answers, else the pid file.
class TSystemServiceControl : public TServiceControl {
public:
  TServiceQuery QueryStatus(const std::string &unit, const std::string &pidFile) override;
  // The pid file alone.
  static TServiceQuery QueryPidFile(const std::string &pidFile);
};

} // namespace plat
