// Saving a string list over a file a user keeps: a write that fails part-way
// leaves the old file, the old file's mode and symbolic link survive, and a
// folder that takes no new file is still written in place.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SaveToFile : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    const char *base = std::getenv("VELM_TEST_TMP");
    dir = fs::path(base && *base ? base : "/tmp") / "platform_rtl" /
          (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms(0755), ec);
    fs::remove_all(dir, ec);
  }
  static void Write(const fs::path &file, const std::string &text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> Names(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static plat::TStringList Lines(int n, const std::string &line) {
    plat::TStringList list;
    for (int i = 0; i < n; ++i)
      list.Add(line);
    return list;
  }
  // 0 when the save went through, 1 when it raised EFCreateError, 2 otherwise.
  static int Save(const plat::TStringList &list, const std::string &file) {
    try {
      list.SaveToFile(file);
      return 0;
    } catch (const plat::EFCreateError &) {
      return 1;
    } catch (...) {
      return 2;
    }
  }
};

TEST_F(SaveToFile, AWriteThatFailsPartWayKeepsTheOldFile) {
  const fs::path file = dir / "regions.txt";
  Write(file, "old line\r\n");
  ::chmod(file.c_str(), 0640);
  const plat::TStringList big = Lines(500, "a line of a region file that does not fit");
  // The child's files cannot grow past 1000 bytes: the write fails half-way.
  EXPECT_EQ(velm_test::RunInChild({1000}, [&] { return Save(big, file.string()); }), 1);
  EXPECT_EQ(Read(file), "old line\r\n");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"regions.txt"});

  // One that fits replaces it with its mode kept; a missing file is made.
  EXPECT_EQ(velm_test::RunInChild({1000}, [&] { return Save(Lines(2, "new"), file.string()); }), 0);
  EXPECT_EQ(Read(file), "new\r\nnew\r\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Save(Lines(1, "made"), (dir / "new.txt").string()), 0);
  EXPECT_EQ(Read(dir / "new.txt"), "made\r\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"new.txt", "regions.txt"}));
}

TEST_F(SaveToFile, ASymbolicLinkStaysALinkToTheRewrittenFile) {
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "linked");
  Write(dir / "real" / "mask.txt", "old\r\n");
  fs::create_symlink("../real/mask.txt", dir / "linked" / "mask.txt");
  EXPECT_EQ(
      velm_test::RunInChild(
          {1000}, [&] { return Save(Lines(100, "0 1 1 0 1"), (dir / "linked" / "mask.txt").string()); }),
      1);
  EXPECT_EQ(Read(dir / "real" / "mask.txt"), "old\r\n");
  EXPECT_EQ(Save(Lines(1, "new"), (dir / "linked" / "mask.txt").string()), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "linked" / "mask.txt"));
  EXPECT_EQ(Read(dir / "real" / "mask.txt"), "new\r\n");
  EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"mask.txt"});
  EXPECT_EQ(Names(dir / "linked"), std::vector<std::string>{"mask.txt"});
}

// Permission bits bind a user that is not root: the child gives root's up.
TEST_F(SaveToFile, AFolderThatTakesNoNewFileIsWrittenInPlace) {
  const fs::path file = dir / "config.txt";
  Write(file, "old\r\n");
  ::chmod(file.c_str(), 0666);
  const fs::path locked = dir / "locked.txt";
  Write(locked, "kept\r\n");
  ::chmod(locked.c_str(), 0644);
  if (::geteuid() != 0) {
    // Without root the test's own user stands in: a folder it may not write.
    ::chmod(locked.c_str(), 0444);
  }
  fs::permissions(dir, fs::perms(0555));
  const velm_test::ChildLimits nobody{RLIM_INFINITY, true};
  EXPECT_EQ(velm_test::RunInChild(nobody, [&] { return Save(Lines(1, "new"), file.string()); }), 0);
  EXPECT_EQ(Read(file), "new\r\n");
  // A file its user may not write is refused, as an in-place write is.
  fs::permissions(dir, fs::perms(0777));
  EXPECT_EQ(velm_test::RunInChild(nobody, [&] { return Save(Lines(1, "lost"), locked.string()); }), 1);
  EXPECT_EQ(Read(locked), "kept\r\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"config.txt", "locked.txt"}));
}

} // namespace
