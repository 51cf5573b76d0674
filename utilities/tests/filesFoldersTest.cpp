/*
 * Checks the folder, temporary file, registry and permission helpers against a scratch tree under
 * root. The fixture swaps in a message sink that records instead of showing, so a test can check
 * both a refusal and the text the user would get. Tests build their state through environment
 * variables, registry values and small ini files, then compare the returned paths and what is on
 * disk. Returned folders are mostly expected with a closing slash, and an empty string stands for
 * failure.
 */
#include "utilities/filesFolders.h"

#include "ScratchEnv.h"

#include "utilities/MessageSink.h"

#include "platform/registry/Registry.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stands in for the user's message box: it keeps each message in order and answers 1 at once, so
// no test waits for a click.
struct RecordingSink : MessageSink {
  struct Shown {
    EIconType icon;
    EDialogType buttons;
    std::string headline, information;
  };
  std::vector<Shown> shown;
  int showMessage(EIconType icon, EDialogType buttons, const std::string &headline,
                  const std::string &information) override {
    shown.push_back({icon, buttons, headline, information});
    return 1;
  }
};

class FoldersTest : public ScratchEnv {
protected:
  RecordingSink sink;
  // The sink that was active before the test. It has to be put back in TearDown, since the
  // fixture's own sink dies with the test object.
  MessageSink *previousSink = nullptr;
  void SetUp() override {
    ScratchEnv::SetUp();
    previousSink = setMessageSink(&sink);
  }
  void TearDown() override {
    setMessageSink(previousSink);
    ScratchEnv::TearDown();
  }

  // Fakes an installed companion product: a program file, its registry entry and up to two
  // Receptor.ini files. An empty folder argument leaves that ini file out altogether, which is how
  // a test forces the fallback from the product's own file to the shared one.
  void installPallido(const std::string &dbFolderInOwnIni, const std::string &dbFolderInSharedIni) {
    std::string install = root + "opt/Pallido";
    writeFile(install + "/bin/Pallido.exe", "");
    plat::Registry::WriteValue(plat::Registry::LocalMachine, "SOFTWARE\\Wow6432Node\\Ambrelle\\Pallido",
                               "InstallDir", install);
    if (!dbFolderInOwnIni.empty())
      writeFile(root + "common/Tessaro/Pallido/Config/Receptor.ini",
                "[ReceptorSettings]\nDBFolder=" + dbFolderInOwnIni + "\n");
    if (!dbFolderInSharedIni.empty())
      writeFile(root + "common/Tessaro/Shared/Config/Receptor.ini",
                "[ReceptorSettings]\nDBFolder=" + dbFolderInSharedIni + "\n");
  }
};

// Each getter must create its folder as well as name it.
TEST_F(FoldersTest, ProductFoldersAreCreatedLevelByLevel) {
  struct Case {
    std::string (*get)();
    std::string expected;
  };
  const std::vector<Case> cases = {
      {filesFolders::getPersonalVelmoraneFolder, "config/Tessaro/Velmorane/"},
      {filesFolders::getUserLogFolder, "config/Tessaro/Velmorane/Logfiles/"},
      {filesFolders::getCommonVelmoraneFolder, "common/Tessaro/Velmorane/"},
      {filesFolders::getCommonLogFolder, "common/Tessaro/Velmorane/Logfiles/"},
      {filesFolders::getConfigFolder, "common/Tessaro/Velmorane/Config/"},
      {filesFolders::getDBFolder, "common/Tessaro/Velmorane/DicomDB/"},
      {filesFolders::getDefaultImageDataFolder, "common/Tessaro/Velmorane/DicomData/"},
      {filesFolders::GetBOLDDesignFileFolder, "common/Tessaro/Velmorane/BOLD_Designs/"},
  };
  // Shows that the fixture has not made the tree already, so the folders found below come from the
  // getters.
  ASSERT_FALSE(fs::exists(root + "config"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.get(), root + c.expected);
    EXPECT_TRUE(fs::is_directory(root + c.expected));
  }
}

// The order is XDG_CONFIG_HOME, then .config under HOME. With neither there is no sensible place,
// and the result is empty rather than a path at the root.
TEST_F(FoldersTest, PersonalFolderFallsBackToHomeConfig) {
  setEnv("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(filesFolders::getPersonalVelmoraneFolder(), root + "home/.config/Tessaro/Velmorane/");
  setEnv("HOME", std::nullopt);
  EXPECT_EQ(filesFolders::getPersonalVelmoraneFolder(), "");
}

// Without both variables the documents folder is "/", unlike the personal folder, which is then
// empty. The system folder is the one path here expected without a closing slash.
TEST_F(FoldersTest, DocumentsAndSystemFolder) {
  EXPECT_EQ(filesFolders::getPersonalDocuments(), root + "docs/");
  setEnv("XDG_DOCUMENTS_DIR", std::nullopt);
  setEnv("HOME", std::nullopt);
  EXPECT_EQ(filesFolders::getPersonalDocuments(), "/");
  std::string win = filesFolders::getWinFolder();
  // Calling back() on an empty string is undefined, so the test must stop here if there is none.
  ASSERT_FALSE(win.empty());
  EXPECT_NE(win.back(), '/');
}

TEST_F(FoldersTest, TemporaryFolderIsPrivateAndFilesAreUnique) {
  const std::string tmp = root + "tmp/";
  fs::create_directories(tmp);
  // The effective user id in the name gives each user a separate folder below a shared temporary
  // directory.
  const std::string expected = tmp + "Velmorane-" + std::to_string(::geteuid()) + "/";
  EXPECT_EQ(filesFolders::getTempFolder(), expected);
  struct stat st;
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // Only the owner may read, enter or change the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string a = filesFolders::getNewTempFile(), b = filesFolders::getNewTempFile();
  EXPECT_TRUE(fs::is_regular_file(a));
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test.
  EXPECT_EQ(a.rfind(expected + "~", 0), 0u);
  EXPECT_EQ(fs::path(a).extension(), ".tmp");
}

// A link that already sits under the expected name must not be accepted as the private folder,
// even though it leads to a real directory. The refusal carries through: without a folder, no
// temporary file is made either.
TEST_F(FoldersTest, TemporaryFolderPlantedAsLinkIsRefused) {
  const std::string tmp = root + "tmp/";
  fs::create_directories(root + "elsewhere");
  fs::create_directories(tmp);
  fs::create_directory_symlink(root + "elsewhere", tmp + "Velmorane-" + std::to_string(::geteuid()));
  EXPECT_EQ(filesFolders::getTempFolder(), "");
  EXPECT_EQ(filesFolders::getNewTempFile(), "");
}

// The suffix length says where the placeholder ends: the six characters before the suffix must all
// be X. For "~XXXXXX.tmp" with length 3 those six are "XXXXX.", so the call fails; with
// "short-XXXXX.txt" and 4 they are "-XXXXX". A length of 40 points ahead of the placeholder, and a
// missing parent folder is not created.
TEST_F(FoldersTest, UniqueFilesKeepTheirSuffix) {
  struct Case {
    const char *name;
    int suffixLength;
    bool made;
  } cases[] = {
      {"DicomDump-XXXXXX.txt", 4, true}, {"plainXXXXXX", 0, true},      {"~XXXXXX.tmp", 3, false},
      {"noPlaceholder.txt", 4, false},   {"short-XXXXX.txt", 4, false}, {"XXXXXX.txt", 40, false},
      {"missing/XXXXXX.txt", 4, false},
  };
  for (const Case &c : cases) {
    const std::string pathTemplate = root + c.name;
    const std::string a = utilities::CreateUniqueFile(pathTemplate, c.suffixLength);
    if (!c.made) {
      EXPECT_EQ(a, "") << c.name;
      continue;
    }
    const std::string b = utilities::CreateUniqueFile(pathTemplate, c.suffixLength);
    EXPECT_NE(a, b) << c.name;
    for (const std::string &path : {a, b}) {
      // Equal length comes first because the offsets below are worked out from the template and
      // then applied to the path.
      ASSERT_EQ(path.size(), pathTemplate.size()) << c.name;
      EXPECT_TRUE(fs::is_regular_file(path)) << path;
      EXPECT_EQ(fs::file_size(path), 0u) << path;
      // Only the six placeholders change.
      const size_t at = pathTemplate.size() - c.suffixLength - 6;
      EXPECT_EQ(path.substr(0, at), pathTemplate.substr(0, at)) << path;
      EXPECT_EQ(path.substr(at + 6), pathTemplate.substr(at + 6)) << path;
      EXPECT_NE(path.substr(at, 6), "XXXXXX") << path;
    }
  }
}

TEST_F(FoldersTest, InstallFolderFromRegistry) {
  EXPECT_EQ(filesFolders::GetRegInstallPath(), "");
  const std::string key = "SOFTWARE\\Tessaro";
  plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "InstallDir", "/opt/velm");
  EXPECT_EQ(filesFolders::GetRegInstallPath(), "/opt/velm/");
  // 254 characters fit a 511-byte buffer of 16-bit characters with the zero; 255 do not.
  const std::string fits = "/" + std::string(253, 'a');
  // The value has 1 + 253 = 254 characters; with the zero that is 255 units or 510 bytes. One more
  // character needs 512 bytes, and the result is then empty, not a shortened path.
  plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "InstallDir", fits);
  EXPECT_EQ(filesFolders::GetRegInstallPath(), fits + "/");
  plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "InstallDir", fits + "b");
  EXPECT_EQ(filesFolders::GetRegInstallPath(), "");
}

// The registry entry decides whether the product counts as installed. A Receptor.ini left on disk
// is ignored without it, so even the folder named there is accepted and no message appears.
TEST_F(FoldersTest, CompanionProductAbsentAcceptsAnyPath) {
  EXPECT_FALSE(filesFolders::IsPdloInstalled());
  writeFile(root + "common/Tessaro/Pallido/Config/Receptor.ini", "[ReceptorSettings]\nDBFolder=/db/\n");
  EXPECT_EQ(filesFolders::GetPdloDBIniPath(), "");
  EXPECT_TRUE(filesFolders::IsValidDBPath("/db/"));
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FoldersTest, CompanionProductDatabaseFolderIsRefused) {
  installPallido("  /data/pallido/db  ", "/data/shared/db");
  EXPECT_TRUE(filesFolders::IsPdloInstalled());
  EXPECT_EQ(filesFolders::GetPdloInstallDir(), root + "opt/Pallido/");
  EXPECT_EQ(filesFolders::GetPdloDBIniPath(), "/data/pallido/db"); // its own file wins, blanks stripped

  // Only the folder from the file that won is barred; the one in the shared file is free to use.
  EXPECT_TRUE(filesFolders::IsValidDBPath("/data/shared/db"));
  EXPECT_TRUE(filesFolders::IsValidDBPath("/Data/pallido/db/")); // case counts
  EXPECT_TRUE(sink.shown.empty());

  // The ini value has no closing slash and the candidate has one, yet they count as the same
  // folder.
  EXPECT_FALSE(filesFolders::IsValidDBPath("/data/pallido/db/"));
  // The sink was empty just before, so this message belongs to the refused call; the size check
  // also guards the index below.
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].icon, itError);
  EXPECT_EQ(sink.shown[0].buttons, dtOK);
  EXPECT_EQ(sink.shown[0].headline, "Invalid path");
  EXPECT_EQ(sink.shown[0].information,
            "Path to the database folder cannot be the same as the path used by Pallido. "
            "Please select a different folder in Receptor.ini.");
}

// The slash is on the other side this time: the ini value ends in one and the candidate does not.
// The getter returns the value as written, so the comparison must level the difference.
TEST_F(FoldersTest, CompanionProductSharedSettingsFileIsTheFallback) {
  installPallido("", "/data/shared/db/");
  EXPECT_EQ(filesFolders::GetPdloDBIniPath(), "/data/shared/db/");
  EXPECT_FALSE(filesFolders::IsValidDBPath("/data/shared/db"));
}

TEST_F(FoldersTest, CreateAndDeleteTrees) {
  filesFolders::CreateDirR(root + "a/b/c/");
  EXPECT_TRUE(fs::is_directory(root + "a/b/c"));

  // A relative name, with and without a folder part.
  const auto cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is changed only for the two relative
  // calls and then restored for later tests.
  fs::current_path(root);
  filesFolders::CreateDirR("single");
  filesFolders::CreateDirR("rel/sub");
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_directory(root + "single"));
  EXPECT_TRUE(fs::is_directory(root + "rel/sub"));

  writeFile(root + "a/file.txt", "x");
  writeFile(root + "a/b/c/deep.txt", "y");
  writeFile(root + "keep/precious.txt", "z");
  // The link lies inside the tree to be deleted and its target outside, so a deletion that
  // followed links would destroy precious.txt.
  fs::create_directory_symlink(root + "keep", root + "a/b/link");
  filesFolders::DeleteDirR(root + "a");
  EXPECT_FALSE(fs::exists(root + "a"));
  EXPECT_TRUE(fs::exists(root + "keep/precious.txt")); // a link is removed, not followed

  filesFolders::DeleteDirR(root + "missing"); // nothing happens
}

// Both start with no group rights and write access for everyone. The file goes from 0606 to 0664
// and the folder from 0707 to 02775: the group gains access, others lose writing. The leading 2 is
// the set-group-ID bit, which makes new entries inherit the folder's group; the mask 07777 is
// needed to see it.
TEST_F(FoldersTest, AccessForTheGroupNeverTheWorld) {
  const std::string file = root + "f.ini", dir = root + "d";
  writeFile(file, "");
  fs::create_directory(dir);
  ::chmod(file.c_str(), 0606);
  ::chmod(dir.c_str(), 0707);
  filesFolders::FileAllowAll(file);
  filesFolders::DirAllowAll(dir);
  struct stat st;
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  ::stat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 02775u);

  filesFolders::FileAllowAll(root + "none"); // missing: ignored
  filesFolders::DirAllowAll(file);           // not a folder: ignored
  ::stat(file.c_str(), &st);
  // Folder rights applied to the file would have shown up as 02775.
  EXPECT_EQ(st.st_mode & 07777, 0664u);

  // A link in a file's place (in a folder the group may write) is not
  // followed: what it names keeps its mode.
  const std::string other = root + "other.dat";
  writeFile(other, "");
  ::chmod(other.c_str(), 0600);
  fs::create_symlink(other, root + "linked.ini");
  filesFolders::FileAllowAll(root + "linked.ini");
  ::stat(other.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
