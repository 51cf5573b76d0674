/*
 * Points the folder environment variables into one scratch folder during static initialisation, so
 * they are in place before main runs. NewPath numbers file names inside it, and a static object's
 * destructor removes it at exit. The remaining helpers move whole files through strings and wrap
 * toolkit calls in GoogleTest checks.
 */
#include "tagkit/tests/TestEnv.h"

#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tagkit_test {

namespace {
std::string makeScratch() {
  const char *base = getenv("VELM_TEST_TMP");
  std::string root = base && *base ? base : "/tmp";
  mkdir(root.c_str(), 0775);
  std::string tmpl = root + "/tagkit-XXXXXX";
  std::string dir = mkdtemp(tmpl.data()) ? tmpl : root;
  dir += "/";
  for (const char *sub : {"common", "config", "tmp", "docs"})
    mkdir((dir + sub).c_str(), 0775);
  // Never the user's own folders.
  setenv("VELM_COMMON_DIR", (dir + "common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
  setenv("TMPDIR", (dir + "tmp").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir + "docs").c_str(), 1);
  return dir;
}
// Set before any test touches a folder.
const std::string gScratch = makeScratch();
int gCounter = 0;
// The scratch folder goes when the process ends.
struct Sweeper {
  // Declared after gScratch and so destroyed before it, which keeps the path valid here. The error
  // code keeps a failed removal from throwing out of a destructor.
  ~Sweeper() {
    std::error_code ec;
    std::filesystem::remove_all(gScratch, ec);
  }
} gSweeper;
} // namespace

const std::string &Scratch() { return gScratch; }

std::string NewPath(const std::string &name) { return gScratch + std::to_string(++gCounter) + "_" + name; }

std::string ReadAll(const std::string &file) {
  std::ifstream f(file, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string &file, const std::string &bytes) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string StripMeta(const std::string &b) {
  // preamble, "DICM", then (0002,0000) UL with the group's length
  size_t pos = 132;
  // The casts stop a negative char from spreading its sign bits. Bytes C8 00 00 00 at offset 140
  // give 200, so the data set starts at 132 + 12 + 200 = 344. The input must reach at least that
  // far.
  uint32_t groupLength = uint8_t(b[pos + 8]) | uint8_t(b[pos + 9]) << 8 | uint8_t(b[pos + 10]) << 16 |
                         uint32_t(uint8_t(b[pos + 11])) << 24;
  return b.substr(pos + 12 + groupLength);
}

std::string PublicTestFiles() {
  const char *dir = VELM_PUBLIC_SAMPLES;
  struct stat st;
  return stat((std::string(dir) + "MR_small.dcm").c_str(), &st) == 0 ? dir : "";
}

void WriteMergeIni() {
  const std::string folder = filesFolders::getConfigFolder();
  ASSERT_EQ(plat::MC_Write_Default_MergeINI((folder + "merge.ini").c_str()), plat::MC_NORMAL_COMPLETION);
}

int NewMessage() {
  int id = -1;
  // EXPECT, because ASSERT returns without a value and would not compile in an int function.
  EXPECT_EQ(plat::MC_Open_Empty_Message(&id), plat::MC_NORMAL_COMPLETION);
  return id;
}

} // namespace tagkit_test
