/*
 * Checks the mapping of systemd's state names and the lock-based query, using real flocks on a
 * temporary file. The test process first holds the lock itself, then a forked child does, so the
 * holder's pid and program name come from the live /proc. The steps build on one another: each
 * expects the lock to be free or held as the step before left it.
 */
#include "platform/service/ServiceStatus.h"
#include "platform/service/ServiceLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using plat::TServiceQuery;
using plat::TServiceState;
using plat::TSystemServiceControl;

TEST(ServiceStatus, SystemdStates) {
  const std::pair<const char *, TServiceState> table[] = {{"active", TServiceState::Running},
                                                          {"reloading", TServiceState::Running},
                                                          {"activating", TServiceState::StartPending},
                                                          {"deactivating", TServiceState::StopPending},
                                                          {"inactive", TServiceState::Stopped},
                                                          {"failed", TServiceState::Stopped},
                                                          {"", TServiceState::Stopped}};
  // The empty text stands for any name the mapping does not know: it falls through to Stopped.
  for (const auto &[text, state] : table)
    EXPECT_EQ(plat::ServiceStateFromSystemd(text), state) << text;
}

// The daemon runs while its program holds the lock, whatever a number in a
// file says; this test program stands in for the daemon.
TEST(ServiceStatus, RunningWhileTheDaemonsProgramHoldsItsLock) {
  const char *tmp = std::getenv("VELM_TEST_TMP");
  const std::string dir =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/service-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  // This has to match the test executable's name, because the holder is recognised by its process
  // name. Both sides are compared as "platform_servic", the first 15 characters.
  const std::string lock = dir + "daemon.lock", self = "platform_service_tests";
  const auto state = [&](const std::string &program) {
    const TServiceQuery q = TSystemServiceControl::QueryLockFile(lock, program);
    EXPECT_EQ(q.stage, TServiceQuery::Answered);
    return q.state;
  };
  // The folder exists but the lock file does not yet, which is an answer and not a failure.
  EXPECT_EQ(state(self), TServiceState::Stopped);
  std::ofstream(lock) << getpid() << "\n";
  EXPECT_EQ(state(self), TServiceState::Stopped) << "a number in the file is no proof";

  // An flock needs no write access, so a read-only descriptor is enough.
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(state(self), TServiceState::Running);
  // Another program holds it (the system keeps 15 characters of the name).
  EXPECT_EQ(state("receptor"), TServiceState::Stopped);
  plat::TLockHolder holder = plat::FlockHolder(lock, "receptor");
  EXPECT_EQ(holder.kind, plat::TLockHolder::Other);
  EXPECT_EQ(holder.pid, getpid());
  EXPECT_EQ(holder.program, self.substr(0, 15));
  // A link in the lock file's place is no lock: what it names may be anyone's.
  std::filesystem::create_symlink(lock, dir + "linked.lock");
  // The target is still locked by this process here, so Nobody shows that the link itself was not
  // followed.
  EXPECT_EQ(plat::FlockHolder(dir + "linked.lock", self).kind, plat::TLockHolder::Nobody);
  ::close(fd);
  // That was the only descriptor of the locked open file, so closing it released the lock.
  EXPECT_EQ(state(self), TServiceState::Stopped);

  // The holder is the process that took the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child opens the file itself, so the lock is its own and is listed under its pid. It
    // keeps the parent's process name after the fork, which is why the query below finds Daemon.
    const int mine = ::open(lock.c_str(), O_RDONLY);
    ::flock(mine, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    _exit(0);
  }
  char c;
  // Blocks until the child has written its byte, which it does only after flock returned, so the
  // query cannot run too early.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  holder = plat::FlockHolder(lock, self);
  EXPECT_EQ(holder.kind, plat::TLockHolder::Daemon);
  EXPECT_EQ(holder.pid, child);
  ::kill(child, SIGKILL);
  // Waiting for the child's end makes sure its descriptors are closed and the lock is gone before
  // the next query.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(state(self), TServiceState::Stopped);

  const TServiceQuery q = TSystemServiceControl::QueryLockFile(dir + "missing/daemon.lock", self);
  // Without the folder the query stops before it looks for a holder, so this differs from the
  // missing file above, which was answered as Stopped.
  EXPECT_EQ(q.stage, TServiceQuery::NoManager);
  EXPECT_NE(q.error, 0);
  std::filesystem::remove_all(dir);
}
