/*
 * The fixture redirects the folders through environment variables: SetUp sets them by way of
 * setEnv, which remembers the earlier values, and TearDown puts those back and deletes the folder.
 */
#pragma once
// Points every product folder at a fresh scratch folder below $VELM_TEST_TMP
// for the duration of a test, so that no test touches a user's files.

#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

class ScratchEnv : public ::testing::Test {
protected:
  std::string root; // ends with '/'

  void SetUp() override {
    const char *base = std::getenv("VELM_TEST_TMP");
    std::string top = base && *base ? base : std::filesystem::temp_directory_path().string();
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep tests running at the same time apart.
    root = top + "/utilities/" + info->test_suite_name() + "." + info->name() + "." +
           std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    setEnv("VELM_COMMON_DIR", root + "common/Tessaro/Velmorane/");
    setEnv("XDG_CONFIG_HOME", root + "config");
    setEnv("TMPDIR", root + "tmp");
    setEnv("XDG_DOCUMENTS_DIR", root + "docs");
    setEnv("HOME", root + "home");
  }

  void TearDown() override {
    // Done while the variables and the folder are still in place, since the destructor may flush
    // settings to disk. If the test used no manager, getInstance creates one just to be deleted.
    delete IniSeriesdesk::getInstance(); // a fresh shared manager for the next test
    for (auto &[name, old] : saved) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // With an error code, a failed cleanup does not throw.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void setEnv(const std::string &name, const std::optional<std::string> &value) {
    // Only the first call for a name saves the old value; a later one would save the test's own.
    if (!saved.count(name)) {
      const char *old = std::getenv(name.c_str());
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

  static void writeFile(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string readFile(const std::string &path) {
    // A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

private:
  // An empty optional marks a variable that was not set before, so it is unset again instead of
  // becoming "".
  std::map<std::string, std::optional<std::string>> saved;
};
