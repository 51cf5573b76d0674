#pragma once
// A python3 process that a benchmark program compares itself with: started
// behind two pipes (its stdin and stdout), it says "ready" once its imports
// went through and then answers one line for every line it is sent. Closing
// its stdin ends it.

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class PythonPeer {
public:
  // The interpreter run with the arguments given (argv[1] on), its stderr
  // sent to /dev/null when quiet; null when it cannot start or its first
  // line is not "ready" (a module it imports is missing).
  static std::unique_ptr<PythonPeer> Start(const std::string &interpreter,
                                           const std::vector<std::string> &arguments, bool quiet = false);
  // The same for an inline script: `interpreter -c script extra...`.
  static std::unique_ptr<PythonPeer> StartScript(const std::string &interpreter, const std::string &script,
                                                 const std::vector<std::string> &extra = {},
                                                 bool quiet = false);
  ~PythonPeer();
  PythonPeer(const PythonPeer &) = delete;
  PythonPeer &operator=(const PythonPeer &) = delete;

  // One line to the peer, the newline added and flushed; false when it is gone.
  bool WriteLine(const std::string &line);
  // The peer's next line without its newline; false when it sent nothing more.
  bool ReadLine(std::string &line);
  // A request line and its answer.
  bool Ask(const std::string &request, std::string &answer);
  // Closes both pipes and waits for the process to end.
  void Stop();

private:
  PythonPeer() = default;
  // The next line with its newline, if it had one.
  bool ReadRaw(std::string &line);

  pid_t fPid = -1;
  FILE *fTo = nullptr;
  FILE *fFrom = nullptr;
};
