// The tool in this process: its command line, the registry values, and the
// service's start and stop against a scripted service manager.
#include "tools/sysaide/Sysaide.h"

#include "platform/registry/Registry.h"
#include "platform/service/ServiceControl.h"
#include "receptor/tests/Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using plat::TServiceQuery;
using plat::TServiceState;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

TServiceQuery Answer(TServiceState state) {
  TServiceQuery q;
  q.stage = TServiceQuery::Answered;
  q.state = state;
  return q;
}

TServiceQuery NoAnswer() { return TServiceQuery{}; }

// Answers the scripted states in turn, the last one for ever after.
struct ScriptedControl : plat::TServiceControl {
  std::vector<TServiceQuery> script{Answer(TServiceState::Stopped)};
  size_t next = 0;
  int queries = 0;
  TServiceQuery QueryStatus(const std::string &, const std::string &, const std::string &) override {
    ++queries;
    const TServiceQuery q = script[std::min(next, script.size() - 1)];
    ++next;
    return q;
  }
};

// Records the requests; a request may give the control a new script.
struct RecordingStarter : plat::TServiceStarter {
  ScriptedControl *control = nullptr;
  bool installed = true;
  int startResult = 0, stopResult = 0;
  std::vector<TServiceQuery> afterRequest; // empty: the script goes on
  std::vector<std::string> requests;
  std::string aeTitleAtRequest;
  bool IsInstalled(const std::string &, const std::string &, const std::string &) override {
    return installed;
  }
  int Start(const std::string &unit, const std::string &, const std::string &program) override {
    return Request("start " + unit + " " + program, startResult);
  }
  int Stop(const std::string &unit, const std::string &, const std::string &program) override {
    return Request("stop " + unit + " " + program, stopResult);
  }
  int Request(const std::string &what, int result) {
    requests.push_back(what);
    plat::Registry::ReadValue(plat::Registry::LocalMachine, sysaide::RegistryKey, "LocalAE",
                              aeTitleAtRequest);
    if (!afterRequest.empty()) {
      control->script = afterRequest;
      control->next = 0;
    }
    return result;
  }
};

class SysaideTest : public ::testing::Test {
protected:
  void SetUp() override {
    common = receptor_test::NewCommonDir();
    starter.control = &control;
    plat::TServiceControl::SetInstance(&control);
    plat::TServiceStarter::SetInstance(&starter);
  }
  void TearDown() override {
    plat::TServiceControl::SetInstance(nullptr);
    plat::TServiceStarter::SetInstance(nullptr);
  }
  int Run(const std::vector<std::string> &args) {
    out.str("");
    err.str("");
    sysaide::Sysaide tool(out, err);
    tool.waitHintMs = waitHintMs;
    tool.stopLimitMs = stopLimitMs;
    return tool.Main(args);
  }
  // The value, "<none>" when it is not there.
  static std::string Registry(const std::string &name) {
    std::string value = "<none>";
    plat::Registry::ReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Ambrelle\\Velmorane", name, value);
    return value;
  }

  std::string common;
  ScriptedControl control;
  RecordingStarter starter;
  std::ostringstream out, err;
  int waitHintMs = 300, stopLimitMs = 300;
};

} // namespace

TEST_F(SysaideTest, RegistrySwitchesWriteTheirValuesInOrder) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string aeTitle, dbPath, err;
  };
  const std::vector<Case> cases = {
      {{"/A", "STORE1", "-d", "store/db"}, 0, "STORE1", "store/db", ""},
      {{"-a", "STORE1", "/D", "store/db"}, 0, "STORE1", "store/db", ""},
      {{"/A", "X", "/D"}, 2, "X", "<none>", "Missing value after /D.\n"},
      // The title comes first: a title switch without its value ends the run.
      {{"/D", "folder", "-a"}, 2, "<none>", "<none>", "Missing value after -a.\n"},
      {{"/Receptor"}, 2, "<none>", "<none>", "Missing value after /Receptor.\n"},
      // The switch is found by its first letter, its value taken unchanged.
      {{"/Apple", "Ström ÅE", "/a"}, 0, "Ström ÅE", "<none>", ""},
      // Nothing to do, or a word that is no switch: the usage, and nothing done.
      {{"A", "X", "D", "Y"}, 2, "<none>", "<none>", std::string("Unknown parameter: A\n") + sysaide::Usage},
      {{"/A", "X", "--verbose"},
       2,
       "<none>",
       "<none>",
       std::string("Unknown parameter: --verbose\n") + sysaide::Usage},
      {{}, 2, "<none>", "<none>", sysaide::Usage},
      // A value is taken as it stands, also one that reads like a request for help.
      {{"/A", "-h"}, 0, "-h", "<none>", ""},
  };
  for (const Case &c : cases) {
    fs::remove(plat::Registry::FileName());
    EXPECT_EQ(Run(c.args), c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(Registry("LocalAE"), c.aeTitle) << ::testing::PrintToString(c.args);
    EXPECT_EQ(Registry("DBPath"), c.dbPath) << ::testing::PrintToString(c.args);
    EXPECT_EQ(err.str(), c.err) << ::testing::PrintToString(c.args);
  }
  EXPECT_TRUE(starter.requests.empty());
}

TEST_F(SysaideTest, HelpPrintsTheUsageAndDoesNothing) {
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"/Receptor", "start", "--help"}}) {
    EXPECT_EQ(Run(args), 0) << args[0];
    EXPECT_EQ(out.str(), sysaide::Usage);
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_TRUE(starter.requests.empty());
  EXPECT_FALSE(fs::exists(plat::Registry::FileName()));
}

TEST_F(SysaideTest, RegistryThatCannotBeMadeEndsTheRunWithOneMessage) {
  fs::create_directories(common);
  std::ofstream(common + "Config") << "not a folder\n";
  EXPECT_EQ(Run({"/A", "X", "/D", "Y", "/Receptor", "start"}), 1);
  EXPECT_EQ(err.str(), "Error: SaveToRegistry: Could not create the registry key.\nPossibly you do not have "
                       "sufficient rights.\n");
  EXPECT_TRUE(starter.requests.empty());
}

TEST_F(SysaideTest, ReceptorWordsAndTheOrderOfTheActions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> requests;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"/Receptor", "Start"}, 0, {"start Velm_Receptor receptor"}, ""},
      {{"-receptor", "START"}, 0, {"start Velm_Receptor receptor"}, ""},
      {{"/Receptor", "foo"}, 2, {}, "Unknown Receptor action: foo (use start or stop).\n"},
      {{"/Receptor", "start", "/A", "X"}, 0, {"start Velm_Receptor receptor"}, ""},
  };
  for (const Case &c : cases) {
    starter.requests.clear();
    starter.afterRequest = {Answer(TServiceState::Running)};
    control.script = {Answer(TServiceState::Stopped)};
    control.next = 0;
    EXPECT_EQ(Run(c.args), c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(starter.requests, c.requests) << ::testing::PrintToString(c.args);
    EXPECT_EQ(err.str(), c.err) << ::testing::PrintToString(c.args);
  }
  // The title was written before the service was asked to start.
  EXPECT_EQ(starter.aeTitleAtRequest, "X");
}

TEST_F(SysaideTest, StartEndsWithTheStateTheServiceReaches) {
  using S = TServiceState;
  struct Case {
    const char *what;
    std::vector<TServiceQuery> before, after; // the answers before and after the request
    int startResult;
    bool installed;
    int code;
    size_t requests;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"started",
       {Answer(S::Stopped)},
       {Answer(S::Stopped), Answer(S::StartPending), Answer(S::Running)},
       0,
       true,
       0,
       1,
       ""},
      // The service runs: it is not started twice, and that is success.
      {"running already", {Answer(S::Running)}, {}, 1, true, 0, 0, ""},
      {"never advances",
       {Answer(S::Stopped)},
       {Answer(S::StartPending)},
       0,
       true,
       1,
       1,
       "Receptor - Error: \n\nReceptor last exit code: 0\n"},
      {"refused",
       {Answer(S::Stopped)},
       {},
       EACCES,
       true,
       1,
       1,
       "Receptor - Error: Permission denied\n\nReceptor last exit code: 13\n"},
      {"not installed",
       {Answer(S::Stopped)},
       {},
       0,
       false,
       1,
       0,
       "Receptor - Error: Unable to find the systemd unit Velm_Receptor.service (1060)\n\nReceptor last exit "
       "code: "
       "0\n"},
      {"status lost",
       {Answer(S::Stopped)},
       {Answer(S::StartPending), NoAnswer()},
       0,
       true,
       1,
       1,
       "Receptor - Error: \n\nReceptor last exit code: 0\n"},
  };
  for (const Case &c : cases) {
    control.script = c.before;
    control.next = 0;
    starter.afterRequest = c.after;
    starter.startResult = c.startResult;
    starter.installed = c.installed;
    starter.requests.clear();
    const auto begin = steady_clock::now();
    EXPECT_EQ(Run({"/Receptor", "start"}), c.code) << c.what;
    const auto took = steady_clock::now() - begin;
    EXPECT_EQ(err.str(), c.err) << c.what;
    EXPECT_EQ(starter.requests.size(), c.requests) << c.what;
    EXPECT_EQ(out.str().rfind("Turning Receptor on. Please wait...", 0), 0u) << c.what;
    if (std::string(c.what) == "never advances") {
      // Given up once a wait hint passed without progress, not before.
      EXPECT_GE(took, std::chrono::milliseconds(waitHintMs)) << c.what;
      EXPECT_LT(took, std::chrono::seconds(3)) << c.what;
    }
  }
}

TEST_F(SysaideTest, StopEndsWithTheStateTheServiceReaches) {
  using S = TServiceState;
  struct Case {
    const char *what;
    std::vector<TServiceQuery> before, after;
    int stopResult;
    int code;
    size_t requests;
    std::string err;
  };
  const std::string info = "Receptor - information: ";
  const std::vector<Case> cases = {
      {"stopped", {Answer(S::Running)}, {Answer(S::StopPending), Answer(S::Stopped)}, 0, 0, 1, ""},
      {"already stopped",
       {Answer(S::Stopped)},
       {},
       0,
       1,
       0,
       info + "Receptor already stopped\n\nReceptor last exit code: 0\n"},
      // A stop under way is waited for; no second one is asked.
      {"stopping", {Answer(S::Running), Answer(S::StopPending), Answer(S::Stopped)}, {}, 0, 0, 0, ""},
      {"never stops",
       {Answer(S::Running)},
       {},
       0,
       1,
       1,
       info + "Stopping Receptor timed out...\n\nReceptor last exit code: 0\n"},
      {"stuck stopping",
       {Answer(S::Running), Answer(S::StopPending)},
       {},
       0,
       1,
       0,
       info + "Trying to stop Receptor timed out... \n\nReceptor last exit code: 0\n"},
      {"refused",
       {Answer(S::Running)},
       {},
       5,
       1,
       1,
       info + "Receptor - Unexpected error trying to stop service\n\nReceptor last exit code: 5\n"},
      {"no status",
       {Answer(S::Running), NoAnswer()},
       {},
       0,
       1,
       0,
       info + "Error getting current status of Receptor\n\nReceptor last exit code: 0\n"},
      {"status lost",
       {Answer(S::Running), Answer(S::Running)},
       {NoAnswer()},
       0,
       1,
       1,
       info + "Receptor - Unexpected error trying to stop service\n\nReceptor last exit code: 0\n"},
  };
  for (const Case &c : cases) {
    control.script = c.before;
    control.next = 0;
    starter.afterRequest = c.after;
    starter.stopResult = c.stopResult;
    starter.requests.clear();
    EXPECT_EQ(Run({"/Receptor", "stop"}), c.code) << c.what;
    EXPECT_EQ(err.str(), c.err) << c.what;
    EXPECT_EQ(starter.requests.size(), c.requests) << c.what;
    EXPECT_EQ(out.str().rfind("Turning Receptor off. Please wait...", 0), 0u) << c.what;
  }
}
