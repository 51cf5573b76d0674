#pragma once
// A helper program that a test starts: the one its variable names (ctest
// sets it), else the one of that name beside the test program, where the
// build puts both, so that the test program also runs on its own.

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace velm_test {

inline std::string HelperProgram(const char *variable, const std::string &name) {
  if (const char *set = std::getenv(variable); set && *set)
    return set;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return name;
  const std::string path(self, size_t(n));
  return path.substr(0, path.find_last_of('/') + 1) + name;
}

} // namespace velm_test
