#include "tools/sysaide/Sysaide.h"

#include "platform/registry/Registry.h"
#include "platform/service/ServiceControl.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace sysaide {

namespace {

using Clock = std::chrono::steady_clock;
using plat::TServiceState;

bool SameText(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsSwitch(const std::string &arg) { return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-'); }

// "/name" or "-name" in any letter case, as a parameter of its own.
bool Present(const std::vector<std::string> &args, const std::string &name) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string &a) { return IsSwitch(a) && SameText(a.substr(1), name); });
}

// The first parameter before the last that begins with the switch's first
// letter; -1 when only the last one does.
int Position(const std::vector<std::string> &args, char letter) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (IsSwitch(args[i]) && std::tolower(static_cast<unsigned char>(args[i][1])) == letter)
      return int(i);
  return -1;
}

// The service's state; `known` false when it could not be asked.
struct Status {
  bool known = false;
  TServiceState state = TServiceState::Stopped;
};

Status Query() {
  const plat::TServiceQuery q =
      plat::TServiceControl::Instance().QueryStatus(ServiceName, LockFile(), ServiceProgram);
  Status s;
  if (q.stage == plat::TServiceQuery::Answered) {
    s.known = true;
    s.state = q.state;
  }
  return s;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0))); }

std::string ExitText(int code) { return "Receptor last exit code: " + std::to_string(code); }

const char *const kRights = "Possibly you do not have sufficient rights.";

} // namespace

std::string LockFile() { return filesFolders::getReceptorLockFile(); }

std::string OwnFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "./";
  const std::string path(buf, size_t(n));
  return path.substr(0, path.find_last_of('/') + 1);
}

Sysaide::Sysaide(std::ostream &out, std::ostream &err) : fOut(out), fErr(err) {}

void Sysaide::Message(const std::string &caption, const std::string &text) {
  fErr << caption << ": " << text << std::endl;
}

namespace {
bool IsHelp(const std::string &a) { return a == "-h" || a == "--help"; }
} // namespace

int Sysaide::Main(const std::vector<std::string> &args) {
  // Nothing to do, or a word it does not know: the caller is shown how to
  // ask, rather than given success for nothing done.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (IsHelp(a)) {
      fOut << Usage;
      return 0;
    }
    // A switch is found by its first letter (as its value is looked for).
    const bool known = IsSwitch(a) && std::strchr("adrADR", a[1]) != nullptr;
    if (!known) {
      fErr << "Unknown parameter: " << a << "\n" << Usage;
      return 2;
    }
    ++i; // its value
  }
  if (args.empty()) {
    fErr << Usage;
    return 2;
  }
  // A switch without its value, or a word the service switch does not
  // know, is a caller's mistake: nothing is done for it, and the caller is
  // told so rather than given success.
  const auto missing = [&] {
    fErr << "Missing value after " << args.back() << "." << std::endl;
    return 2;
  };
  struct Value {
    const char *name;
    bool (Sysaide::*write)(const std::string &);
  };
  for (const Value &v : {Value{"A", &Sysaide::SetAETitle}, Value{"D", &Sysaide::SetDBPath}}) {
    if (!Present(args, v.name))
      continue;
    const int at = Position(args, char(std::tolower(v.name[0])));
    if (at < 0)
      return missing();
    if (!(this->*v.write)(args[size_t(at) + 1]))
      return 1;
  }
  if (Present(args, "Receptor")) {
    const int at = Position(args, 'r');
    if (at < 0)
      return missing();
    const std::string &action = args[size_t(at) + 1];
    if (SameText(action, "start"))
      return TurnReceptorOn() ? 0 : 1;
    if (SameText(action, "stop"))
      return TurnReceptorOff() ? 0 : 1;
    fErr << "Unknown Receptor action: " << action << " (use start or stop)." << std::endl;
    return 2;
  }
  return 0;
}

bool Sysaide::SetAETitle(const std::string &title) { return SaveToRegistry("LocalAE", title); }

bool Sysaide::SetDBPath(const std::string &path) { return SaveToRegistry("DBPath", path); }

bool Sysaide::SaveToRegistry(const std::string &name, const std::string &value) {
  // The key is the registry's file, made when missing and opened for writing.
  const std::string file = plat::Registry::FileName();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    Message("Error", std::string("SaveToRegistry: Could not create the registry key.\n") + kRights);
    return false;
  }
  ::close(fd);
  try {
    plat::Registry::WriteValue(plat::Registry::LocalMachine, RegistryKey, name, value);
  } catch (const std::exception &) {
    Message("Error", std::string("SaveToRegistry: Could not save the value in the registry.\n") + kRights);
    return false;
  }
  return true;
}

bool Sysaide::TurnReceptorOn() {
  fOut << "Turning Receptor on. Please wait..." << std::flush;
  const auto dot = [this] { fOut << '.' << std::flush; };
  std::string failure;
  int exitCode = 0;
  // A service that never ran has no folder for its lock file yet, and its
  // state could not be read without one.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(LockFile()).parent_path(), ec);
  const plat::TServiceQuery open =
      plat::QueryInstalledStatus(ServiceName, LockFile(), programFolder, ServiceProgram);
  dot();
  bool requested = false;
  if (open.stage != plat::TServiceQuery::Answered) {
    failure = plat::ServiceQueryFailureText(open, ServiceName);
  } else if (open.state == TServiceState::Running) {
    // A second daemon would be refused; the request fails as the service
    // manager's does, and the state read next decides.
    failure = "Receptor already running";
  } else if (const int rc =
                 plat::TServiceStarter::Instance().Start(ServiceName, programFolder, ServiceProgram);
             rc != 0) {
    failure = std::strerror(rc);
    exitCode = rc;
  } else {
    requested = true;
  }
  dot();
  // A started daemon that has not taken its lock yet is starting.
  const auto pending = [&](const Status &s) {
    return s.known &&
           (s.state == TServiceState::StartPending || (requested && s.state == TServiceState::Stopped));
  };
  Status s = Query();
  dot();
  Clock::time_point progress = Clock::now();
  TServiceState seen = s.state;
  while (failure.empty() && pending(s)) {
    Pause(std::clamp(waitHintMs / 10, 250, 1500));
    s = Query();
    dot();
    if (!s.known)
      break;
    if (s.state != seen) {
      seen = s.state;
      progress = Clock::now();
    } else if (Clock::now() - progress > std::chrono::milliseconds(waitHintMs)) {
      break;
    }
  }
  fOut << std::endl;
  if (s.known && s.state == TServiceState::Running)
    return true;
  Message("Receptor - Error", failure + "\n\n" + ExitText(exitCode));
  return false;
}

bool Sysaide::TurnReceptorOff() {
  fOut << "Turning Receptor off. Please wait..." << std::flush;
  const auto dot = [this] { fOut << '.' << std::flush; };
  std::string failure;
  int exitCode = 0;
  const plat::TServiceQuery open =
      plat::QueryInstalledStatus(ServiceName, LockFile(), programFolder, ServiceProgram);
  dot();
  if (open.stage != plat::TServiceQuery::Answered)
    failure = plat::ServiceQueryFailureText(open, ServiceName);
  const Clock::time_point start = Clock::now();
  const auto overLimit = [&] { return Clock::now() - start > std::chrono::milliseconds(stopLimitMs); };
  Status s;
  bool stopped = false;
  if (failure.empty()) {
    s = Query();
    dot();
    if (!s.known)
      failure = "Error getting current status of Receptor";
    else if (s.state == TServiceState::Stopped)
      failure = "Receptor already stopped";
  }
  // Waits while `waiting` holds, until the service stopped or the limit
  // since the stop began passed; `lost` is the failure of a query.
  const auto waitWhile = [&](const auto &waiting, const char *lost, const char *late) {
    while (failure.empty() && !stopped && waiting()) {
      Pause(waitHintMs / 10);
      s = Query();
      dot();
      if (!s.known)
        failure = lost;
      else if (s.state == TServiceState::Stopped)
        stopped = true;
      else if (overLimit())
        failure = late;
    }
  };
  // A stop under way is waited for before one is asked.
  waitWhile([&] { return s.state == TServiceState::StopPending; }, "Error trying to stop Receptor",
            "Trying to stop Receptor timed out... ");
  if (failure.empty() && !stopped) {
    if (const int rc = plat::TServiceStarter::Instance().Stop(ServiceName, programFolder, ServiceProgram);
        rc != 0) {
      failure = "Receptor - Unexpected error trying to stop service";
      exitCode = rc;
    }
    dot();
  }
  waitWhile([] { return true; }, "Receptor - Unexpected error trying to stop service",
            "Stopping Receptor timed out...");
  fOut << std::endl;
  if (stopped)
    return true;
  Message("Receptor - information", failure + "\n\n" + ExitText(exitCode));
  return false;
}

} // namespace sysaide
