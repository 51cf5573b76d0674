// The receiving service's control: its state from a program folder, the
// admin program started detached, and commands on the configured port.

#include "plugins/studybase/maintenance/TReceptorControl.h"

#include "platform/rtl/Exception.h"
#include "plugins/studybase/tests/CommandListener.h"
#include "plugins/studybase/tests/ServiceStandIn.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using studybase::TReceptorControl;
using studybase::TReceptorState;
namespace fs = std::filesystem;

namespace {

using Listener = studybase_test::OneShotListener;

// Asks again every 50 ms, up to 200 times or about ten seconds, and returns at the first yes.
// Starting and ending a process take an unknown time, so a single look would not do.
bool Eventually(const std::function<bool()> &done) {
  for (int i = 0; i < 200; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string ProgramFolder(const std::string &name) {
  // The trailing slash matters: callers append file names directly.
  const std::string dir = studybase_test::Scratch() + name + "/";
  fs::create_directories(dir);
  return dir;
}

} // namespace

TEST(ReceptorControl, StateFromTheProgramFolder) {
  const std::string empty = ProgramFolder("noreceptor");
  TReceptorState s = TReceptorControl(empty).ReadState();
  EXPECT_EQ(s.kind, TReceptorState::Unreachable);
  EXPECT_EQ(s.message, "Unable to find the systemd unit Velm_Receptor.service (1060)\nUnable to control "
                       "Receptor running state from "
                       "Velmorane, but Receptor will still function as usual.");

  const std::string folder = ProgramFolder("withreceptor");
  // An executable with this name is what turns the state from Unreachable into Stopped.
  std::ofstream(folder + "receptor") << "#!/bin/sh\n";
  ::chmod((folder + "receptor").c_str(), 0755);
  const std::string standIn = studybase_test::ServiceStandIn(folder + "standin/");
  EXPECT_EQ(TReceptorControl(folder).ReadState().kind, TReceptorState::Stopped);
  // An old pid file naming a live process proves nothing, nor does a lock
  // held by a process of another program.
  fs::create_directories(filesFolders::getCommonVelmoraneFolder() + "Receptor");
  std::ofstream(filesFolders::getCommonVelmoraneFolder() + "Receptor/receptor.pid") << ::getpid() << "\n";
  // Opened with O_CLOEXEC so that a child process does not inherit the descriptor; an flock lasts
  // until the last copy of its descriptor is closed.
  const int lock = ::open(TReceptorControl::LockFile().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // Both the pid file and the lock now point to this test process, which is alive but is not the
  // service's program.
  EXPECT_EQ(TReceptorControl(folder).ReadState().kind, TReceptorState::Stopped);
  ::close(lock);
  // The service's program holding its lock runs.
  FILE *service = ::popen((standIn + " & echo $!").c_str(), "r");
  pid_t pid = 0;
  ASSERT_EQ(std::fscanf(service, "%d", &pid), 1);
  ::pclose(service);
  EXPECT_TRUE(
      Eventually([&] { return TReceptorControl(folder).ReadState().kind == TReceptorState::Running; }));
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(
      Eventually([&] { return TReceptorControl(folder).ReadState().kind == TReceptorState::Stopped; }));
}

TEST(ReceptorControl, SysaideRunsDetachedWithItsArguments) {
  const std::string folder = ProgramFolder("sysaide");
  // The folder holds no sysaide yet, so the start itself has to report a failure.
  EXPECT_NE(TReceptorControl(folder).RunSysaide(true), 0);
  // The script writes to a temporary name and renames it, so the file args appears with its full
  // content and the loop below cannot read half a line.
  std::ofstream(folder + "sysaide") << "#!/bin/sh\necho \"$@\" > " << folder << "args.tmp && mv " << folder
                                    << "args.tmp " << folder << "args\n";
  ::chmod((folder + "sysaide").c_str(), 0755);
  EXPECT_EQ(TReceptorControl(folder).RunSysaide(false), 0);
  // RunSysaide returns without waiting for the program, so its output is awaited here for at most
  // two seconds.
  for (int i = 0; i < 200 && !fs::exists(folder + "args"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(folder + "args");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "/Receptor Stop");
}

TEST(ReceptorControl, CommandsGoToTheConfiguredPortByteForByte) {
  // The wait is a static member, so the zero also holds for tests that run later in the same
  // process.
  TReceptorControl::CommandWaitMs = 0;
  Listener l;
  ReceptorAttrib::GetInstance()->quillPort = l.port;
  std::string got;
  // Take runs on its own thread because SendCommand on this one needs a partner that reads at the
  // same time.
  std::thread t([&] { got = l.Take(); });
  TReceptorControl::SendCommand("RESET");
  // got is written by the other thread and may be read only after the join.
  t.join();
  // The command ends with CR LF and is followed by a line EOT of its own.
  EXPECT_EQ(got, "RESET\r\nEOT\r\n");

  // Nobody listening: the connect error, nothing sent.
  const int port = l.port;
  ::close(l.fd);
  l.fd = -1;
  ReceptorAttrib::GetInstance()->quillPort = port;
  EXPECT_THROW(TReceptorControl::SendCommand("RESET"), plat::Exception);
}
