// The program as an installer starts it: silent, judged by its exit code.
#include "tools/dbamend/tests/DbamendTestEnv.h"

#include "tools/dbamend/Dbamend.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace dbamend_test;

TEST(Program, SilentRunsEndWithTheirOutcomeAndPrintNothing) {
  Install(Kind::Current);
  for (const char *flag : {"/s", "-S"}) {
    std::string out;
    EXPECT_EQ(RunProgram({flag}, &out), 0) << flag;
    EXPECT_EQ(out, "") << flag;
  }
}

TEST(Program, SilentRunWithoutDatabaseFolderEndsWithOne) {
  const std::string common = std::getenv("VELM_COMMON_DIR");
  std::filesystem::remove_all(common + "/DicomDB");
  std::ofstream(common + "/DicomDB") << "not a folder\n";
  std::string out;
  EXPECT_EQ(RunProgram({"-S"}, &out), 1);
  EXPECT_EQ(out, "");
}

// A failing unit is rolled back and the run ends with 2; once the cause is
// gone, the next run inserts what the failed one left out.
TEST(Program, FailedKeywordUnitIsRolledBackAndReported) {
  Install(Kind::Old1, NarrowKeywords);
  EXPECT_EQ(RunProgram({"-S"}), 2);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"TypeRecognition\""), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TRID_TRIG'"), "1");
  Execute("ALTER TABLE \"TypeRecognition\" ALTER \"Keyword\" TYPE VARCHAR(16)");
  EXPECT_EQ(RunProgram({"-S"}), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"TypeRecognition\""), "8");
}

// A parameter the program does not know (a mistyped switch, a request for
// help) must not run the upgrade on the installed database.
TEST(Program, UsageForAnyOtherParameterLeavesTheDatabaseAlone) {
  Install(Kind::Old1);
  const std::string before = Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'QRLog'");
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--silent"}, {"-S", "now"}}) {
    std::string out;
    EXPECT_EQ(RunProgram(args, &out), 2) << args[0];
    EXPECT_EQ(out.rfind("Usage: dbamend [/S]\n", 0), 0u) << out;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'QRLog'"), before);
  EXPECT_EQ(before, "0");
}
