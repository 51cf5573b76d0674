#pragma once
// Starting and stopping a system service, and whether it is installed: the
// systemd unit where systemd runs and knows it, otherwise the daemon program
// in the program folder (started detached, stopped with --stop).

#include "platform/service/ServiceStatus.h"

#include <string>
#include <vector>

namespace plat {

// The system error codes the service queries report.
constexpr int kServiceNotInstalled = 1060; // the service is not known
constexpr int kServiceAccessDenied = 5;    // the service manager cannot be read

class TServiceStarter {
public:
  virtual ~TServiceStarter() = default;
  // Whether systemd knows the unit, else whether `program` exists in
  // `programFolder` (ending with '/').
  virtual bool IsInstalled(const std::string &unit, const std::string &programFolder,
                           const std::string &program);
  // 0 when the service was started or stopped (or asked to be), else the
  // system error or the program's exit code. Waits for systemctl or for the
  // program to return.
  virtual int Start(const std::string &unit, const std::string &programFolder, const std::string &program);
  virtual int Stop(const std::string &unit, const std::string &programFolder, const std::string &program);

  // Whether systemd runs on this machine and knows the unit.
  static bool SystemdKnows(const std::string &unit);
  // The program-folder forms alone: "<folder><program>" and "... --stop".
  static int StartProgram(const std::string &programFolder, const std::string &program);
  static int StopProgram(const std::string &programFolder, const std::string &program);

  static TServiceStarter &Instance();
  // Tests put a fake in its place (null restores the real one).
  static void SetInstance(TServiceStarter *starter);
};

// The state of a service that may not be installed: NoService with
// kServiceNotInstalled when it is not, NoManager with kServiceAccessDenied
// when its state cannot be read, else the answer of QueryStatus.
TServiceQuery QueryInstalledStatus(const std::string &unit, const std::string &lockFile,
                                   const std::string &programFolder, const std::string &program);

// What a failed query tells the user about the service's systemd unit
// ("<unit>.service"), with the system error code; empty for an answer.
std::string ServiceQueryFailureText(const TServiceQuery &query, const std::string &unit);

// Runs a program detached (its own session, standard streams on /dev/null)
// and returns at once; 0 or the error of the start.
int SpawnDetached(const std::string &path, const std::vector<std::string> &args);

} // namespace plat
