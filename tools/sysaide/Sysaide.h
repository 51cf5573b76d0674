#pragma once
// Sysaide: the few actions that need more rights than the workstation's
// programs have, done on their behalf in a process of their own: the local
// AE title and the database folder written to the machine-wide registry, and
// the receiving service started or stopped. Progress goes to the standard
// output, each failure to the standard error as "caption: text", and the
// outcome to the exit code: 0 done, 1 failed, 2 a command line it cannot
// carry out.
#include <iosfwd>
#include <string>
#include <vector>

namespace sysaide {

inline constexpr const char *RegistryKey = "SOFTWARE\\Ambrelle\\Velmorane";
inline constexpr const char *ServiceName = "Velm_Receptor";
inline constexpr const char *ServiceProgram = "receptor";

// The file the service holds locked while it runs without systemd.
std::string LockFile();
// The folder of the running program (ending with '/').
std::string OwnFolder();

inline constexpr const char *Usage =
    "Usage: sysaide [/A <AE title>] [/D <database folder>] [/Receptor start|stop]\n"
    "  /A         writes the local AE title to the machine-wide registry\n"
    "  /D         writes the database folder to the machine-wide registry\n"
    "  /Receptor  starts or stops the receiving service\n"
    "Switches begin with / or -, in any letter case. -h, --help: this text.\n";

class Sysaide {
public:
  Sysaide(std::ostream &out, std::ostream &err);

  // The command line without the program's name; the exit code. No
  // parameter, or one that is neither a switch above nor its value, prints
  // Usage and gives 2; -h or --help prints it and gives 0.
  int Main(const std::vector<std::string> &args);

  // True when the value was written.
  bool SetAETitle(const std::string &title);
  bool SetDBPath(const std::string &path);
  // True when the service ends running, or stopped.
  bool TurnReceptorOn();
  bool TurnReceptorOff();

  // Where the service's program lies, for a machine without its unit.
  std::string programFolder = OwnFolder();
  // How long a start may go without progress, and the limit of each wait
  // for a stop, in milliseconds.
  int waitHintMs = 10000;
  int stopLimitMs = 10000;

private:
  bool SaveToRegistry(const std::string &name, const std::string &value);
  void Message(const std::string &caption, const std::string &text);

  std::ostream &fOut;
  std::ostream &fErr;
};

} // namespace sysaide
