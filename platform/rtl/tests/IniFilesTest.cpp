#include "platform/rtl/IniFiles.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class TIniFileTest : public ::testing::Test {
protected:
  std::string file;
  void SetUp() override {
    const char *base = std::getenv("VELM_TEST_TMP");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/platform_rtl/" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
                      std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    file = dir + "/test.ini";
    std::filesystem::remove(file);
  }
  void TearDown() override { std::filesystem::remove_all(std::filesystem::path(file).parent_path()); }
  void write(const std::string &text) { std::ofstream(file, std::ios::binary) << text; }
  std::string read() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(TIniFileTest, NamesIgnoreCaseAndOrderIsKept) {
  write("; comment\r\n[Alpha]\r\nOne = 1 \r\nTwo=2\r\n\r\n[Beta]\r\nx=\r\n");
  plat::TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("alpha", "ONE", "d"), "1");
  EXPECT_EQ(ini.ReadString("BETA", "x", "d"), ""); // present but empty
  EXPECT_EQ(ini.ReadString("Beta", "y", "d"), "d");
  EXPECT_EQ(ini.ReadString("Gamma", "x", "d"), "d");

  ini.WriteString("ALPHA", "two", "22");  // replaces, keeps the stored spelling
  ini.WriteString("alpha", "Three", "3"); // appended after the last key of the section
  ini.WriteString("Gamma", "k", "v");
  EXPECT_EQ(read(), "; comment\n[Alpha]\nOne=1\nTwo=22\nThree=3\n\n[Beta]\nx=\n\n[Gamma]\nk=v\n");

  plat::TStringList list;
  ini.ReadSection("ALPHA", &list);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"One", "Two", "Three"}));
  ini.ReadSections(&list);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(TIniFileTest, TypedValues) {
  plat::TIniFile ini(file);
  ini.WriteInteger("S", "i", -12);
  ini.WriteFloat("S", "f", 0.1);
  ini.WriteBool("S", "b", true);
  ini.WriteString("S", "t", "abc");
  ini.WriteString("S", "big", "5000000000");
  EXPECT_EQ(ini.ReadInteger("S", "i", 0), -12);
  EXPECT_EQ(ini.ReadInteger("S", "t", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "big", 7), 7); // beyond 32 bits
  EXPECT_EQ(ini.ReadFloat("S", "f", 0), 0.1);
  EXPECT_EQ(ini.ReadFloat("S", "t", 2.5), 2.5);
  EXPECT_TRUE(ini.ReadBool("S", "b", false));
  EXPECT_TRUE(ini.ReadBool("S", "i", false));
  EXPECT_FALSE(ini.ReadBool("S", "missing", false));
  EXPECT_EQ(read(), "[S]\ni=-12\nf=0.1\nb=1\nt=abc\nbig=5000000000\n");
}

TEST_F(TIniFileTest, DecimalsArePointsUnderACommaLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  plat::TIniFile ini(file);
  ini.WriteFloat("S", "f", 1.25);
  double back = ini.ReadFloat("S", "f", 0);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(ini.ReadString("S", "f", ""), "1.25");
  EXPECT_EQ(back, 1.25);
}

TEST_F(TIniFileTest, EraseDeleteAndWritesBySomeoneElse) {
  plat::TIniFile a(file), b(file);
  a.WriteString("One", "k", "1");
  a.WriteString("Two", "k", "2");
  EXPECT_EQ(b.ReadString("one", "k", ""), "1"); // written through, seen by the other
  b.EraseSection("ONE");
  EXPECT_FALSE(a.SectionExists("One"));
  a.DeleteKey("two", "K");
  EXPECT_TRUE(b.SectionExists("Two"));
  EXPECT_FALSE(b.ValueExists("Two", "k"));
  a.UpdateFile();
  EXPECT_EQ(read(), "[Two]\n");
}

TEST_F(TIniFileTest, HeldWritesReachTheFileTogether) {
  write("[S]\nold=1\n");
  plat::TIniFile ini(file);
  ini.BeginUpdate();
  ini.BeginUpdate();
  ini.WriteString("S", "a", "1");
  ini.WriteInteger("T", "b", 2);
  ini.DeleteKey("S", "old");
  EXPECT_EQ(ini.ReadString("S", "a", ""), "1"); // read back before they are written
  EXPECT_FALSE(ini.ValueExists("S", "old"));
  ini.EndUpdate();
  EXPECT_EQ(read(), "[S]\nold=1\n"); // the inner end writes nothing yet
  ini.EndUpdate();
  EXPECT_EQ(read(), "[S]\na=1\n\n[T]\nb=2\n");
  ini.EndUpdate();                // one too many changes nothing
  ini.WriteString("S", "a", "3"); // and writes go straight to the file again
  EXPECT_EQ(read(), "[S]\na=3\n\n[T]\nb=2\n");

  // A file that cannot be written fails at the end, as the write would have.
  plat::TIniFile lost(std::filesystem::path(file).parent_path().string() + "/missing/folder/x.ini");
  lost.BeginUpdate();
  EXPECT_NO_THROW(lost.WriteString("S", "k", "v"));
  EXPECT_THROW(lost.EndUpdate(), plat::EIniFileException);
  EXPECT_EQ(lost.ReadString("S", "k", "d"), "d");
}

TEST_F(TIniFileTest, UnwritableFileRaises) {
  plat::TIniFile ini(std::filesystem::path(file).parent_path().string() + "/missing/folder/x.ini");
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_THROW(ini.WriteString("S", "k", "v"), plat::EIniFileException);
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d"); // a failed write changes nothing
}

TEST_F(TIniFileTest, AWriteThatDoesNotFitKeepsTheFileAsItWas) {
  write("[S]\nkept=1\nother=two\n");
  ::chmod(file.c_str(), 0640);
  {
    plat::TIniFile ini(file);
    ini.WriteString("S", "kept", "2");
  }
  EXPECT_EQ(read(), "[S]\nkept=2\nother=two\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Writes past this size fail: the new text does not fit.
  struct rlimit kept;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = kept;
  small.rlim_cur = 30;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool raised = false;
  try {
    plat::TIniFile ini(file);
    ini.WriteString("S", "long", std::string(100, 'x'));
  } catch (const plat::EIniFileException &) {
    raised = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  EXPECT_EQ(read(), "[S]\nkept=2\nother=two\n");
  // No half-written file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

} // namespace
