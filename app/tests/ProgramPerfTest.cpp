// The program started as a user starts it, for an unattended perfusion run:
// no display, folders of its own; its exit code and its log.

#include "tagkit/tests/TestEnv.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

void WriteMR(const std::string &path, int z) {
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(z)).c_str());
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// The program's exit code; -1 when it did not end by itself within a minute.
int RunProgram(const std::string &arguments, const std::string &scratch) {
  for (const char *sub : {"common", "config", "runtime"})
    fs::create_directories(scratch + "/" + sub);
  fs::permissions(scratch + "/runtime", fs::perms::owner_all);
  fs::create_directories(scratch + "/case/here");
  // Started in a folder of the case: a log without an input folder goes beside it.
  const std::string command =
      "cd " + scratch +
      "/case/here && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VELM_COMMON_DIR=" + scratch +
      "/common XDG_CONFIG_HOME=" + scratch + "/config XDG_RUNTIME_DIR=" + scratch +
      "/runtime timeout 60 " VELM_PROGRAM " " + arguments + " >" + scratch + "/output.txt 2>&1";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
    return -1;
  return WEXITSTATUS(status);
}

} // namespace

TEST(ProgramPerfusionRun, FailedRunsEndTheProgramWithAnErrorCode) {
  const std::string scratch = tagkit_test::NewPath("program");
  const std::string input = scratch + "/case/series";
  fs::create_directories(input);
  for (int i = 0; i < 41; ++i)
    WriteMR(input + "/IM" + std::to_string(1000 + i), i % 2);

  const int uneven = RunProgram("-perf -ipath " + input, scratch);
  EXPECT_GT(uneven, 0) << tagkit_test::ReadAll(scratch + "/output.txt");
  const std::string log = tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
  EXPECT_NE(log.find("Cannot determine number of slices / dynamic scans in image series:" + input + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\r\nVelmorane perfusion analysis terminated at: "), std::string::npos);

  fs::remove(scratch + "/case/Velmorane_log.txt");
  EXPECT_GT(RunProgram("/PERF /ipath " + scratch + "/case/none", scratch), 0);
  EXPECT_NE(tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt").find("does not exist."),
            std::string::npos);
}
