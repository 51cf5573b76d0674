/*
 * Runs a child process behind two pipes and talks to it line by line through stdio streams. Start
 * wires the pipes, spawns the child and returns the object only after the greeting line has
 * arrived; on any later failure the half-built object is destroyed, and its destructor cleans up
 * through Stop. Ask pairs one flushed write with one blocking read, so requests and answers stay
 * in step only while each request gets exactly one line back.
 */
#include "benchsupport/PythonPeer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::unique_ptr<PythonPeer> PythonPeer::Start(const std::string &interpreter,
                                              const std::vector<std::string> &arguments, bool quiet) {
  auto peer = std::unique_ptr<PythonPeer>(new PythonPeer());
  int in[2], out[2];
  if (pipe(in) != 0)
    return nullptr;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child keeps only the copies on 0 and 1; a leftover write end of its own stdin would keep
  // it from ever seeing end of file.
  for (int fd : {in[0], in[1], out[0], out[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  if (quiet)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{interpreter};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // argv points into the strings of args, which must not change until the spawn.
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&peer->fPid, interpreter.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the child's ends closed here, ReadRaw gets end of file when the child dies instead of
  // blocking.
  close(in[0]);
  close(out[1]);
  // The streams are opened before rc is checked so that Stop closes both descriptors after a
  // failed spawn too.
  peer->fTo = fdopen(in[1], "w");
  peer->fFrom = fdopen(out[0], "r");
  if (rc != 0) {
    peer->fPid = -1;
    return nullptr;
  }
  std::string line;
  if (!peer->ReadRaw(line) || line != "ready\n")
    return nullptr;
  return peer;
}

std::unique_ptr<PythonPeer> PythonPeer::StartScript(const std::string &interpreter, const std::string &script,
                                                    const std::vector<std::string> &extra, bool quiet) {
  std::vector<std::string> arguments{"-c", script};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return Start(interpreter, arguments, quiet);
}

PythonPeer::~PythonPeer() { Stop(); }

bool PythonPeer::WriteLine(const std::string &line) {
  return fTo && std::fputs((line + "\n").c_str(), fTo) >= 0 && std::fflush(fTo) == 0;
}

bool PythonPeer::ReadRaw(std::string &line) {
  line.clear();
  if (!fFrom)
    return false;
  char chunk[256];
  // A line longer than the chunk comes in pieces: 600 characters and a newline arrive as 255, 255
  // and 91.
  while (std::fgets(chunk, sizeof chunk, fFrom)) {
    line += chunk;
    if (line.back() == '\n')
      break;
  }
  return !line.empty();
}

bool PythonPeer::ReadLine(std::string &line) {
  if (!ReadRaw(line))
    return false;
  if (line.back() == '\n')
    line.pop_back();
  return true;
}

bool PythonPeer::Ask(const std::string &request, std::string &answer) {
  return WriteLine(request) && ReadLine(answer);
}

// Closing the streams first gives the child its end of input; waiting before that could block
// forever. The members are reset, so a second call does nothing.
void PythonPeer::Stop() {
  if (fTo)
    std::fclose(fTo);
  if (fFrom)
    std::fclose(fFrom);
  fTo = fFrom = nullptr;
  if (fPid > 0)
    waitpid(fPid, nullptr, 0);
  fPid = -1;
}
