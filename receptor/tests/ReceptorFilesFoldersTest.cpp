/*
 * Checks the folder getters, the loading of the service settings and the test for clashes with a
 * Pallido installation, using real files and directories. Each test first takes a common directory
 * from NewCommonDir, then writes ini files below it, and only then calls the code that reads them.
 * The getters create what they return, so the folder tests look at the disk as well as at the
 * returned text.
 */
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ReceptorServiceAttrib.h"
#include "receptor/tests/Scratch.h"

#include "platform/registry/Registry.h"
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using receptor_test::NewCommonDir;
using receptor_test::WriteFile;

namespace {

// A path that stat cannot read leaves the zeroed struct, so the mode is 0 and a check for a set
// bit fails.
mode_t Mode(const std::string &p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode;
}

// The body holds key=value lines that bring their own newlines; all of them land in the one
// section.
void Settings(const std::string &common, const std::string &body) {
  WriteFile(common + "Config/Receptor.ini", "[ReceptorSettings]\n" + body);
}

} // namespace

TEST(ReceptorFilesFolders, MakesTheSixFoldersAndOpensTheSharedOnesToTheGroupOnly) {
  const std::string common = NewCommonDir();
  const struct {
    std::string (*get)();
    const char *relative;
    bool shared;
  } cases[] = {{&ReceptorFilesFolders::getVelmFolder, "", false},
               {&ReceptorFilesFolders::getConfigFolder, "Config/", true},
               {&ReceptorFilesFolders::getLogFolder, "Receptor/Logfiles/", true},
               {&ReceptorFilesFolders::getDBFolder, "DicomDB/", false},
               {&ReceptorFilesFolders::getDefaultDataFolder, "DicomData/", false},
               {&ReceptorFilesFolders::GetBOLDDesignFileFolder, "BOLD_Designs/", true}};
  for (const auto &c : cases) {
    const std::string dir = c.get();
    EXPECT_EQ(dir, common + c.relative);
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    const mode_t m = Mode(dir);
    EXPECT_FALSE(m & S_IWOTH) << dir;
    // Group write alone would not do: with the setgid bit, files made in the folder take the
    // folder's group.
    if (c.shared) {
      EXPECT_TRUE((m & S_IWGRP) && (m & S_ISGID)) << dir;
    }
  }
  // A folder that was there already keeps its rights.
  const std::string logs = common + "Receptor/Logfiles/";
  ::chmod(logs.c_str(), 0700);
  // Called for its effect: a second call must not apply the shared rights again. The mask 07777
  // keeps the setgid bit in the comparison, so 0700 also shows that this bit did not come back.
  ReceptorFilesFolders::getLogFolder();
  EXPECT_EQ(Mode(logs) & 07777, 0700u);
}

TEST(ReceptorServiceAttrib, LoadsTheServiceKeysAndNeverWritesThemBack) {
  const std::string common = NewCommonDir();
  // Each value needs correcting: 10 is loaded as 30, the peer loses its blanks, and the folder
  // loses its closing slash and is created.
  Settings(common, "RetryTimer=10\ncontrolPeers= 10.0.0.7 \nDBFolder=" + common + "deep/store/\n");
  ReceptorServiceAttrib a;
  EXPECT_EQ(a.RetryTimer, 30);
  EXPECT_EQ(a.controlPeers, "10.0.0.7");
  EXPECT_EQ(a.DBFolder, common + "deep/store");
  EXPECT_TRUE(std::filesystem::is_directory(common + "deep/store"));
  EXPECT_EQ(ReceptorAttrib::GetInstance()->DBFolder, a.DBFolder); // the process-wide settings follow

  // Read afresh from disk: DBFolder was stored without its slash, while RetryTimer still has the
  // 10 of the file and not the 30 in memory.
  plat::TIniFile ini(common + "Config/Receptor.ini");
  EXPECT_EQ(ini.ReadString("ReceptorSettings", "DBFolder", ""), common + "deep/store");
  EXPECT_EQ(ini.ReadInteger("ReceptorSettings", "RetryTimer", -1), 10);
}

TEST(ReceptorServiceAttrib, MissingRetryTimerKeepsTheDefaultThenTheCurrentValue) {
  const std::string common = NewCommonDir();
  Settings(common, "quillPort=65000\n");
  ReceptorServiceAttrib a;
  EXPECT_EQ(a.RetryTimer, 300);
  EXPECT_EQ(a.controlPeers, "127.0.0.1,::1");
  EXPECT_EQ(a.DBFolder + "/", ReceptorFilesFolders::getDefaultDataFolder());
  // The key is still missing at the second load, so the 120 set here stays and 300 does not
  // return.
  a.RetryTimer = 120;
  a.LoadFromFile();
  EXPECT_EQ(a.RetryTimer, 120);
  EXPECT_EQ(a.quillPort, 65000);
}

TEST(ReceptorFilesFolders, PallidoConfigurationClashes) {
  const struct {
    bool installed;
    const char *ownFile;    // Pallido/Config/Receptor.ini, null for none
    const char *sharedFile; // Shared/Config/Receptor.ini
    const char *title;
    const char *port;
    bool valid;
  } cases[] = {
      {false, "AETitle=VX_A\nquillPort=1\n", nullptr, "VX_A", "1", true},
      {true, nullptr, nullptr, "VX_A", "1", true},
      {true, "AETitle=VX_A\nquillPort=2\n", nullptr, "VX_A", "1", false},
      {true, "AETitle= PDLO \nquillPort=1\n", nullptr, "VX_A", "1", false},
      {true, "AETitle=PDLO\nquillPort=2\n", nullptr, "VX_A", "1", true},
      {true, "AETitle=PDLO\nquillPort=2\n", "AETitle=VX_A\nquillPort=1\n", "VX_A", "1", true},
      {true, nullptr, "AETitle=VX_A\nquillPort=2\n", "VX_A", "1", false},
  };
  // An equal title or an equal port is a clash, but only with Pallido installed. Its own file goes
  // before the shared one: in the sixth row PDLO/2 decides and the shared VX_A/1 is not looked at.
  for (const auto &c : cases) {
    const std::string common = NewCommonDir();
    const std::string tessaro = common + "../";
    const std::string install = tessaro + "PallidoInstall/";
    plat::Registry::WriteValue(plat::Registry::LocalMachine, "SOFTWARE\\Wow6432Node\\Ambrelle\\Pallido",
                               "InstallDir", install.substr(0, install.size() - 1));
    // The registry value is there in each case; the program file in bin is what makes it count as
    // installed.
    if (c.installed)
      WriteFile(install + "bin/Pallido", "");
    if (c.ownFile)
      WriteFile(tessaro + "Pallido/Config/Receptor.ini", std::string("[ReceptorSettings]\n") + c.ownFile);
    if (c.sharedFile)
      WriteFile(tessaro + "Shared/Config/Receptor.ini", std::string("[ReceptorSettings]\n") + c.sharedFile);
    EXPECT_EQ(ReceptorFilesFolders::GetPdloInstallDir(), install);
    EXPECT_EQ(ReceptorFilesFolders::IsPdloInstalled(), c.installed);
    EXPECT_EQ(ReceptorFilesFolders::HasValidDICOMConfig(c.title, c.port), c.valid)
        << (c.ownFile ? c.ownFile : "-") << " / " << (c.sharedFile ? c.sharedFile : "-");
  }
  // The files of the last row are still in place, so its shared VX_A and 2 replace x and y.
  std::string title = "x", port = "y";
  EXPECT_TRUE(ReceptorFilesFolders::GetPdloDICOMConfig(title, port));
  EXPECT_EQ(title, "VX_A");
  EXPECT_EQ(port, "2");
}
