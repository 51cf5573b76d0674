/*
 * Runs the start, stop, status and detached-spawn calls against small shell scripts instead of a
 * real daemon. Each test writes its scripts into a folder of its own, and the files those scripts
 * leave behind show what was run and with which arguments. The status checks use a unit name that
 * systemd is not expected to know, so that the program folder and the lock file decide.
 */
#include "platform/service/ServiceControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using plat::TServiceQuery;
using plat::TServiceStarter;

namespace {

// The name carries the process id, so parallel runs stay apart, and ends with '/' so that callers
// can append file names directly: process 4321 and "prog" give "svcctl-4321-prog/".
std::string Folder(const std::string &name) {
  const char *tmp = std::getenv("VELM_TEST_TMP");
  const std::string dir =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/svcctl-" + std::to_string(getpid()) + "-" + name + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A program that records its arguments in <folder>log.
void WriteProgram(const std::string &folder, const std::string &name) {
  // The temporary stream closes at the end of this statement, so the script is complete before
  // anything runs it.
  std::ofstream(folder + name) << "#!/bin/sh\necho \"$@\" >> " << folder << "log\n";
  ::chmod((folder + name).c_str(), 0755);
}

std::string Slurp(const std::string &file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForFile(const std::string &file) {
  // Gives up after 200 waits of 10 ms, about two seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::filesystem::exists(file);
}

} // namespace

TEST(ServiceControl, ProgramFolderStartAndStop) {
  const std::string dir = Folder("prog");
  EXPECT_NE(TServiceStarter::StartProgram(dir, "daemon"), 0);
  WriteProgram(dir, "daemon");
  EXPECT_EQ(TServiceStarter::StartProgram(dir, "daemon"), 0);
  EXPECT_EQ(TServiceStarter::StopProgram(dir, "daemon"), 0);
  // The start passes no argument, so echo writes an empty line. The log is read without waiting,
  // so both scripts must have ended when the calls return.
  EXPECT_EQ(Slurp(dir + "log"), "\n--stop\n");
}

TEST(ServiceControl, InstalledStatusCodes) {
  const std::string dir = Folder("installed");
  // No program and no unit of that name: not installed.
  TServiceQuery q = plat::QueryInstalledStatus("velm-no-such-unit", dir + "d.pid", dir, "daemon");
  EXPECT_EQ(q.stage, TServiceQuery::NoService);
  EXPECT_EQ(q.error, plat::kServiceNotInstalled);

  WriteProgram(dir, "daemon");
  q = plat::QueryInstalledStatus("velm-no-such-unit", dir + "d.pid", dir, "daemon");
  EXPECT_EQ(q.stage, TServiceQuery::Answered);
  // The folder exists but d.pid was never created, which counts as nobody holding the lock.
  EXPECT_EQ(q.state, plat::TServiceState::Stopped);

  // The pid file's folder is gone: the state cannot be read.
  q = plat::QueryInstalledStatus("velm-no-such-unit", dir + "gone/d.pid", dir, "daemon");
  EXPECT_EQ(q.stage, TServiceQuery::NoManager);
  // The caller sees this fixed code, not the ENOENT that the lock query records for a missing
  // folder.
  EXPECT_EQ(q.error, plat::kServiceAccessDenied);
}

TEST(ServiceControl, SpawnDetachedReturnsAtOnce) {
  const std::string dir = Folder("spawn");
  std::ofstream(dir + "slow") << "#!/bin/sh\nsleep 1\necho \"$@\" > " << dir << "done\n";
  ::chmod((dir + "slow").c_str(), 0755);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::SpawnDetached(dir + "slow", {"/Receptor", "Start"}), 0);
  // The script sleeps for a second, so a call that waited for it could not return within 900 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  EXPECT_FALSE(std::filesystem::exists(dir + "done"));
  ASSERT_TRUE(WaitForFile(dir + "done"));
  // The shell creates the file before echo writes to it, so its existence alone does not mean the
  // text is there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Slurp(dir + "done"), "/Receptor Start\n");
  EXPECT_NE(plat::SpawnDetached(dir + "missing", {}), 0);
}
