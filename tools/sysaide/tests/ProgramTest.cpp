// The program with the real receiving service, which runs detached and is
// found through its lock (no systemd unit here): started and stopped
// from the command line.
#include "tools/sysaide/Sysaide.h"

#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using receptor_test::Process;
using receptor_test::ServiceSetup;
namespace fs = std::filesystem;

namespace {

// Runs the program with files limited to `maxFileBytes`; its exit code and
// standard error (through a pipe, which the limit does not reach).
int RunLimited(const std::vector<std::string> &args, rlim_t maxFileBytes, std::string &err) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN); // a longer write fails instead of ending the process
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char *> argv = {const_cast<char *>(SYSAIDE_PROGRAM)};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(SYSAIDE_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
    err.append(buf, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The registry's file opens, but the value does not fit on the disk.
TEST(Program, ValueThatCannotBeWrittenIsReportedAsSuch) {
  receptor_test::NewCommonDir();
  std::string err;
  EXPECT_EQ(RunLimited({"/A", "A_TITLE_LONGER_THAN_THE_LIMIT", "/D", "x"}, 16, err), 1);
  EXPECT_EQ(err, "Error: SaveToRegistry: Could not save the value in the registry.\nPossibly you do not have "
                 "sufficient rights.\n");
}

TEST(Program, StartsAndStopsTheServiceThroughItsLock) {
  ServiceSetup setup;
  receptor_test::StopsTheDetachedService guard;
  ASSERT_EQ(sysaide::LockFile(), setup.common + "receptor.lock");
  fs::remove_all(setup.common + "Receptor");
  Process start({SYSAIDE_PROGRAM, "/Receptor", "start"});
  ASSERT_EQ(start.Wait(), 0) << start.Output();
  EXPECT_TRUE(receptor_test::Alive(receptor_test::DetachedServicePid()));
  EXPECT_TRUE(setup.WaitForLog("Service started successfully."));

  // A second start leaves the running service as it is, in reach of a stop.
  const pid_t pid = receptor_test::DetachedServicePid();
  Process again({SYSAIDE_PROGRAM, "-receptor", "START"});
  EXPECT_EQ(again.Wait(), 0) << again.Output();
  EXPECT_EQ(again.Output().find("Receptor - Error"), std::string::npos) << again.Output();
  EXPECT_EQ(receptor_test::DetachedServicePid(), pid);

  Process stop({SYSAIDE_PROGRAM, "/Receptor", "Stop"});
  EXPECT_EQ(stop.Wait(), 0) << stop.Output();
  EXPECT_FALSE(receptor_test::Alive(pid));

  Process stopped({SYSAIDE_PROGRAM, "/Receptor", "stop"});
  EXPECT_EQ(stopped.Wait(), 1);
  EXPECT_NE(stopped.Output().find(
                "Receptor - information: Receptor already stopped\n\nReceptor last exit code: 0\n"),
            std::string::npos)
      << stopped.Output();
}
