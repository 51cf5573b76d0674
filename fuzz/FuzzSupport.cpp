#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {
std::string MakeScratch() {
  // every run writes its input and the listings there: memory when it can be
  struct stat shm;
  const char *base = std::getenv("TMPDIR");
  if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velm-fuzz-XXXXXX";
  std::string dir = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
  dir += "/";
  for (const char *sub : {"common", "config", "tmp", "docs"})
    mkdir((dir + sub).c_str(), 0700);
  // never the user's own folders
  setenv("VELM_COMMON_DIR", (dir + "common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
  setenv("TMPDIR", (dir + "tmp").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir + "docs").c_str(), 1);
  return dir;
}

// The scratch folder goes with the process.
struct Sweeper {
  std::string dir;
  ~Sweeper() {
    std::error_code ec;
    if (!dir.empty() && dir != "/tmp/")
      std::filesystem::remove_all(dir, ec);
  }
};
} // namespace

const std::string &Scratch() {
  static const std::string dir = MakeScratch();
  static const Sweeper sweeper{dir};
  return dir;
}

std::string WriteInput(const char *name, const uint8_t *data, size_t size) {
  const std::string path = Scratch() + name;
  if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
    if (size)
      std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

} // namespace fuzzsupport
