#pragma once
// A fresh common product folder for a test: <scratch>/Tessaro/Velmorane/ in
// the run's test folder, set as $VELM_COMMON_DIR.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace receptor_test {

inline std::string NewCommonDir() {
  static int counter = 0;
  const char *base = std::getenv("VELM_TEST_TMP");
  const std::string root = std::string(base && *base ? base : "/tmp/velm-testtmp") + "/receptor-" +
                           std::to_string(::getpid()) + "-" + std::to_string(++counter) + "/";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string common = root + "Tessaro/Velmorane/";
  setenv("VELM_COMMON_DIR", common.c_str(), 1);
  return common;
}

inline void WriteFile(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

} // namespace receptor_test
