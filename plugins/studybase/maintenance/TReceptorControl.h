#pragma once
// The database window's ways of reaching the receiving service: its state
// (installed, running), the admin program that starts and stops it, and the
// service's command port on this machine.

#include <string>

namespace studybase {

struct TReceptorState {
  enum Kind { Running, Stopped, Unreachable };
  Kind kind = Stopped;
  std::string message; // for Unreachable: the text to show once
};

class TReceptorControl {
public:
  // programFolder: where the admin program and the service's program lie
  // (ending with '/'); "" takes the running program's folder.
  explicit TReceptorControl(std::string programFolder = std::string());

  const std::string &ProgramFolder() const { return fProgramFolder; }
  static std::string DefaultProgramFolder();
  // The file the service holds locked while it runs without systemd: its
  // state is read from the lock's holder, never from a number in a file.
  static std::string LockFile();

  // Stopped covers the stopped state only; every pending or paused state
  // counts as running.
  TReceptorState ReadState() const;
  // Starts "<folder>sysaide /Receptor Start" (or Stop) detached; 0 or the
  // system error of the start.
  int RunSysaide(bool start) const;
  // The system's text for an error code.
  static std::string SystemMessage(int error);

  // One command to the service's command port on 127.0.0.1 (quillPort of
  // the settings), as "<command>\r\nEOT\r\n"; the connection is closed
  // right after writing. Raises plat::Exception when it cannot connect
  // within the time-out or the write fails.
  static void SendCommand(const std::string &command, int connectTimeoutMs = 2000);
  // The pause after each command, in milliseconds.
  static inline int CommandWaitMs = 250;
  static std::string CommandBytes(const std::string &command) { return command + "\r\nEOT\r\n"; }

  static constexpr const char *ServiceName = "Velm_Receptor";
  static constexpr const char *ServiceProgram = "receptor";
  static constexpr const char *AdminProgram = "sysaide";
  static constexpr const char *DisabledHint =
      "DISABLED - user does not have required priveleges to control service running state.";

private:
  std::string fProgramFolder;
};

namespace detail {
// Writes the bytes to the service's command port on 127.0.0.1 and closes the
// connection. Raises plat::Exception when it cannot connect within the
// time-out or the write fails.
void WriteToReceptor(const std::string &bytes, int connectTimeoutMs);
} // namespace detail

} // namespace studybase
