#include "platform/service/ServiceStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
  for (const auto &[text, state] : table)
    EXPECT_EQ(plat::ServiceStateFromSystemd(text), state) << text;
}

TEST(ServiceStatus, PidFile) {
  const char *tmp = std::getenv("VELM_TEST_TMP");
  const std::string dir =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/service-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);

  TServiceQuery q = TSystemServiceControl::QueryPidFile(dir + "receptor.pid");
  EXPECT_EQ(q.stage, TServiceQuery::Answered);
  EXPECT_EQ(q.state, TServiceState::Stopped);

  std::ofstream(dir + "receptor.pid") << getpid() << "\n";
  q = TSystemServiceControl::QueryPidFile(dir + "receptor.pid");
  EXPECT_EQ(q.state, TServiceState::Running);

  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  std::ofstream(dir + "receptor.pid") << child << "\n";
  EXPECT_EQ(TSystemServiceControl::QueryPidFile(dir + "receptor.pid").state, TServiceState::Stopped);

  q = TSystemServiceControl::QueryPidFile(dir + "missing/receptor.pid");
  EXPECT_EQ(q.stage, TServiceQuery::NoManager);
  EXPECT_NE(q.error, 0);
  std::filesystem::remove_all(dir);
}
