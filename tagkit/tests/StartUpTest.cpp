// Toolkit start-up and the receiving-service settings.

#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"
#include "tagkit/tests/TestEnv.h"

#include "platform/rtl/IniFiles.h"
#include "testsupport/ChildProcess.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace tagkit_test;

namespace {

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

void StoreSettings(const std::string &title, const std::string &folder) {
  plat::TIniFile ini(ReceptorAttrib::SettingsFile());
  ini.WriteString("ReceptorSettings", "AETitle", title);
  ini.WriteString("ReceptorSettings", "DBFolder", folder);
}

} // namespace

TEST(ReceptorAttribTest, AFirstLoadWritesTheDefaults) {
  std::remove(ReceptorAttrib::SettingsFile().c_str());
  ReceptorAttrib a;
  EXPECT_EQ(a.quillPort, 65431);
  EXPECT_EQ(a.archiveLogDays, 30);
  EXPECT_EQ(a.logLevel, 1);
  std::string data = filesFolders::getDefaultImageDataFolder();
  data.pop_back();
  EXPECT_EQ(a.DBFolder, data);
  EXPECT_EQ(a.AETitle, a.getDefaultAETitle().substr(0, 16));
  EXPECT_EQ(a.AETitle.rfind("VX_", 0), 0u);
  plat::TIniFile ini(ReceptorAttrib::SettingsFile());
  EXPECT_EQ(ini.ReadInteger("ReceptorSettings", "quillPort", 0), 65431);
  EXPECT_EQ(ini.ReadInteger("ReceptorSettings", "archiveLogDays", 0), 30);
  EXPECT_EQ(ini.ReadString("ReceptorSettings", "AETitle", ""), a.AETitle);
  struct stat st;
  ASSERT_EQ(stat(ReceptorAttrib::SettingsFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0060, 0060); // the service's group may read and write it
  EXPECT_EQ(st.st_mode & 0002, 0);
}

TEST(ReceptorAttribTest, LoadedValuesAreNormalisedAndWrittenBack) {
  struct Case {
    std::string title, folder, wantTitle, wantFolder;
  };
  const std::string dir = Scratch() + "images";
  const Case cases[] = {
      {"MY AE!", dir + "/", "MYAE", dir},
      {"ABCDEFGHIJKLMNOPQRST", dir, "ABCDEFGHIJKLMNOP", dir},
      {"  SPACED  ", dir + "/sub/", "SPACED", dir + "/sub"},
      // Nothing but characters that go: the default title, never an empty one.
      {"....", dir, ReceptorAttrib().getDefaultAETitle().substr(0, 16), dir},
  };
  for (const Case &c : cases) {
    StoreSettings(c.title, c.folder);
    ReceptorAttrib a;
    EXPECT_EQ(a.AETitle, c.wantTitle);
    EXPECT_EQ(a.DBFolder, c.wantFolder);
    struct stat st;
    EXPECT_EQ(stat(c.wantFolder.c_str(), &st), 0); // made
    plat::TIniFile ini(ReceptorAttrib::SettingsFile());
    EXPECT_EQ(ini.ReadString("ReceptorSettings", "AETitle", ""), c.wantTitle);
  }
}

TEST(ReceptorAttribTest, AFileHoldingTheValuesIsLeftAndOneThatCannotBeWrittenIsReadAllTheSame) {
  const std::string dir = Scratch() + "images";
  StoreSettings("MY AE!", dir + "/");
  // A file that cannot grow (as on a full disk): the values as read and
  // normalised, the failure told, the file as it was.
  const int status = velm_test::RunInChild({size_t(64)}, [&] {
    ReceptorAttrib a;
    plat::TIniFile ini(ReceptorAttrib::SettingsFile());
    return a.AETitle == "MYAE" && a.DBFolder == dir &&
                   a.writeBackFailure.rfind("Unable to write to " + ReceptorAttrib::SettingsFile(), 0) == 0 &&
                   ini.ReadString("ReceptorSettings", "AETitle", "") == "MY AE!"
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
  // Written back once; a load that finds the values as it would write
  // them leaves the file alone.
  ReceptorAttrib written;
  EXPECT_TRUE(written.writeBackFailure.empty());
  struct stat before, after;
  ASSERT_EQ(stat(ReceptorAttrib::SettingsFile().c_str(), &before), 0);
  ReceptorAttrib again;
  ASSERT_EQ(stat(ReceptorAttrib::SettingsFile().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(again.AETitle, "MYAE");
}

TEST(ReceptorAttribTest, ACommandPortThatIsNoPortKeepsThePortInUseAndTheFileWhatWasWritten) {
  const auto port = [](const std::string &value) {
    plat::TIniFile ini(ReceptorAttrib::SettingsFile());
    ini.WriteString("ReceptorSettings", "quillPort", value);
  };
  port("5000");
  ReceptorAttrib a;
  EXPECT_EQ(a.quillPort, 5000);
  EXPECT_EQ(a.refusedPort, "");
  // The socket layer would bind the system's choice for 0 and wrap the others.
  for (const std::string typo : {"0", "70000", "654310", "-1", "abc", "99999999999"}) {
    port(typo);
    ReceptorAttrib first; // the workstation's start: the default
    EXPECT_EQ(first.quillPort, 65431) << typo;
    EXPECT_EQ(first.refusedPort, typo);
    a.LoadFromFile(); // a load while one is in use keeps it
    EXPECT_EQ(a.quillPort, 5000) << typo;
    EXPECT_EQ(a.refusedPort, typo);
    plat::TIniFile ini(ReceptorAttrib::SettingsFile());
    EXPECT_EQ(ini.ReadString("ReceptorSettings", "quillPort", ""), typo);
  }
  port("65535");
  a.LoadFromFile();
  EXPECT_EQ(a.quillPort, 65535);
  EXPECT_EQ(a.refusedPort, "");
  // An empty value is a missing one: the port in use, written back.
  port("");
  a.LoadFromFile();
  EXPECT_EQ(a.quillPort, 65535);
  EXPECT_EQ(a.refusedPort, "");
  plat::TIniFile ini(ReceptorAttrib::SettingsFile());
  EXPECT_EQ(ini.ReadString("ReceptorSettings", "quillPort", ""), "65535");
}

TEST(ReceptorAttribTest, TitleChecks) {
  ReceptorAttrib a;
  EXPECT_EQ(a.CheckThisAETitle("  "), "LocalAETitle can't be empty.");
  EXPECT_EQ(a.CheckThisAETitle("A B"), "AE Title can't contain spaces, or any of these characters: \n"
                                       "\\!\"#\xC2\xA4%&/()=?+}][{|\xC2\xA7.,:;*'~ ");
  EXPECT_EQ(a.CheckThisAETitle("AB\xC2\xA7"), a.CheckThisAETitle("A B"));
  EXPECT_EQ(a.CheckThisAETitle("ABCDEFGHIJKLMNOPQ"), "Local AE Title can not be more than 16 letters.");
  EXPECT_EQ(a.CheckThisAETitle("ABCDEFGH"), "");
  // Bytes are counted, in ASCII: 16 letters of 17 bytes, and letters beyond
  // ASCII at all, are refused, naming the first such letter.
  EXPECT_EQ(
      a.CheckThisAETitle("R\xC3\x96NTGEN_STATION1"),
      "AE Title can only contain ASCII letters, digits and punctuation: \"\xC3\x96\" is not one of them.");
  EXPECT_EQ(a.CheckThisAETitle("AB\tC"),
            "AE Title can only contain ASCII letters, digits and punctuation: \"\t\" is not one of them.");
  EXPECT_EQ(a.CheckThisAETitle("VX_-@$^<>_`16abc"), "");
  EXPECT_EQ(a.CheckThisAETitle("...."), a.CheckThisAETitle("A B"));
  EXPECT_EQ(a.RemoveIllegalChars("a\xC2\xA4"
                                 "b.c"),
            "abc");
  // What is kept is kept byte for byte, bytes that are no UTF-8 among it.
  EXPECT_EQ(a.RemoveIllegalChars("A.B\xFF\xC3"), "AB\xFF\xC3");
}

// One rule for the settings page and the receiving service's load: a scanner
// can call a title of ASCII letters, digits and punctuation only.
TEST(ReceptorAttribTest, TheCharactersNoScannerCanCallAreNamed) {
  using T = ReceptorAttrib::TitleCharacters;
  const struct {
    const char *title;
    T kind;
    const char *character;
  } rows[] = {
      {"VX_-@$^<>_`16abc", T::Callable, ""},
      {"AB\tCD", T::Control, "\t"},
      {"AB\rCD", T::Control, "\r"},
      {"AB\xC2\x85", T::Control, "\xC2\x85"},
      {"AB CD", T::Other, " "},
      {"AB\xC2\xA0"
       "CD",
       T::Other, "\xC2\xA0"},
      {"AB\xE2\x80\x8B"
       "CD",
       T::Other, "\xE2\x80\x8B"},
      {"\xC3\x84", T::Other, "\xC3\x84"},
      {"A\xF0\x9F\x98\x80", T::Other, "\xF0\x9F\x98\x80"},
      {"AB\xFF\xFE", T::NotUtf8, "\xFF"},
      {"AB\xC3", T::NotUtf8, "\xC3"},
      {"AB\xED\xA0\x80", T::NotUtf8, "\xED"},
  };
  ReceptorAttrib a;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.title);
    std::string character;
    EXPECT_EQ(ReceptorAttrib::Uncallable(row.title, &character), row.kind);
    EXPECT_EQ(character, row.character);
    // The page refuses each, naming it (a space has a text of its own).
    if (row.kind != T::Callable && std::string(row.title).find(' ') == std::string::npos) {
      EXPECT_EQ(a.CheckThisAETitle(row.title),
                "AE Title can only contain ASCII letters, digits and punctuation: \"" +
                    std::string(row.character) + "\" is not one of them.");
    }
  }
}

// A load never writes back bytes it did not read: a title of bytes that are
// no UTF-8 stays as written, one holding a carriage return (which ends the
// reader's line) keeps the file as it is.
TEST(ReceptorAttribTest, ALoadKeepsTheBytesOfTheTitleItRead) {
  for (const std::string title : {"AB\xFF\xFE"
                                  "CD",
                                  "AB\rCD"}) {
    SCOPED_TRACE(title);
    const std::string text = "[ReceptorSettings]\nAETitle=" + title + "\nquillPort=65431\n";
    FILE *f = std::fopen(ReceptorAttrib::SettingsFile().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ReceptorAttrib a;
    std::string held(text.size() + 64, '\0');
    f = std::fopen(ReceptorAttrib::SettingsFile().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    held.resize(std::fread(held.data(), 1, held.size(), f));
    std::fclose(f);
    EXPECT_NE(held.find("AETitle=" + title + "\n"), std::string::npos) << held;
  }
}

TEST(InitUnitTest, MissingConfigurationThenInitOnce) {
  std::remove(InitUnit::getMergeIniPath().c_str());
  InitUnit unit(nullptr);
  EXPECT_EQ(InitUnit::GetInstance(nullptr), &unit);
  EXPECT_EQ(unit.getfLastError(), "Unknown error.");
  const std::string before = Cwd();
  EXPECT_FALSE(unit.Init());
  EXPECT_EQ(unit.getfLastError().rfind("merge.ini not found!\n", 0), 0u);
  EXPECT_EQ(Cwd(), before);
  EXPECT_FALSE(unit.getIsInitialized());

  WriteMergeIni();
  ASSERT_TRUE(unit.Init()) << unit.getfLastError();
  EXPECT_EQ(Cwd(), before);
  const int app = unit.getApplicationID();
  EXPECT_TRUE(unit.Init()); // the second call changes nothing
  EXPECT_EQ(unit.getApplicationID(), app);
  char title[17];
  ASSERT_EQ(plat::MC_Get_Application_Title(app, title, 17), plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(title), ReceptorAttrib::GetInstance()->AETitle);

  // a changed title takes effect with a reset
  const std::string old = ReceptorAttrib::GetInstance()->AETitle;
  ReceptorAttrib::GetInstance()->AETitle = "NEWTITLE";
  EXPECT_TRUE(unit.Reset());
  ASSERT_EQ(plat::MC_Get_Application_Title(unit.getApplicationID(), title, 17), plat::MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(title), "NEWTITLE");
  ReceptorAttrib::GetInstance()->AETitle = old;

  EXPECT_TRUE(unit.Release());
  EXPECT_FALSE(unit.getIsRegistered());
  EXPECT_FALSE(unit.getIsInitialized());
  EXPECT_EQ(plat::MC_Get_Application_Title(app, title, 17), plat::MC_INVALID_APPLICATION_ID);
}

TEST(InitUnitTest, OwnerDestroysTheInstance) {
  WriteMergeIni();
  {
    plat::TComponent owner(nullptr);
    InitUnit *unit = InitUnit::GetInstance(&owner);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->Init());
    EXPECT_EQ(InitUnit::GetInstance(nullptr), unit); // later owners are ignored
  }
  // gone with its owner, and the library released
  InitUnit fresh(nullptr);
  EXPECT_EQ(InitUnit::GetInstance(nullptr), &fresh);
  EXPECT_EQ(plat::MC_Library_Release(), plat::MC_LIBRARY_NOT_INITIALIZED);
}
