/*
 * Finds the folders the program works in and creates most of them as they are asked for, so a
 * plain getter can change the disk. A root comes from an environment variable or a fixed default,
 * AddLevels hangs the product's levels below it, and the result ends in a slash so that callers
 * can append a name directly. The personal and temporary folders come back empty when no usable
 * root is found, and callers have to test for that. The rest looks up another product's
 * installation through the registry and its ini file, and creates, deletes or shares files and
 * folders.
 */
#include "utilities/filesFolders.h"

#include "utilities/MessageSink.h"

#include "platform/registry/Registry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A variable set to nothing counts as unset, so callers test only for an empty string.
std::string Env(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

std::string WithSlash(std::string p) {
  if (!p.empty() && p.back() != '/')
    p += '/';
  return p;
}

bool DirExists(const std::string &p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whatever stat finds that is not a folder counts, not just regular files.
bool FileExists(const std::string &p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Appends each level to `base`, creating the folders that are missing.
std::string AddLevels(std::string base, std::initializer_list<const char *> levels) {
  // An empty base stays empty; adding levels to it would create folders relative to the current
  // directory.
  if (base.empty())
    return base;
  base = WithSlash(base);
  for (const char *level : levels) {
    // Levels are joined as they stand, so each one has to bring its own trailing slash.
    base += level;
    if (!DirExists(base))
      ::mkdir(base.c_str(), 0777);
  }
  return base;
}

// The product folder below the machine-wide application data.
std::string CommonProduct(std::initializer_list<const char *> extra) {
  // The variable names the product folder itself, so "Tessaro/" and "Velmorane/" are added only
  // below the default root.
  std::string dir = Env("VELM_COMMON_DIR");
  if (dir.empty())
    dir = AddLevels("/var/lib/", {"Tessaro/", "Velmorane/"});
  else
    filesFolders::CreateDirR(dir);
  return AddLevels(WithSlash(dir), extra);
}

std::string MachineDataFolder() {
  std::string dir = Env("VELM_COMMON_DIR");
  if (dir.empty())
    return "/var/lib/";
  // Climbs two levels, from the product folder to the root above both names:
  // "/srv/Tessaro/Velmorane/" becomes "/srv/Tessaro/", then "/srv/". A relative name with fewer
  // levels ends up empty.
  for (int up = 0; up < 2; ++up) {
    while (dir.size() > 1 && dir.back() == '/')
      dir.pop_back();
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  }
  return dir;
}

std::string UserConfigBase() {
  std::string base = Env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one, since it would depend on the current
  // directory.
  if (base.empty() || base[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty())
      return std::string();
    base = WithSlash(home) + ".config";
  }
  filesFolders::CreateDirR(base);
  // CreateDirR reports no failure, so the folder is looked up again before it is handed out.
  return DirExists(base) ? WithSlash(base) : std::string();
}

std::string PersonalProduct(std::initializer_list<const char *> extra) {
  std::string base = UserConfigBase();
  if (base.empty())
    return base;
  std::string dir = AddLevels(base, {"Tessaro/", "Velmorane/"});
  return AddLevels(dir, extra);
}

// A registry value read into a 511-byte buffer of 16-bit characters.
std::string RegistryFolder(const std::string &key) {
  std::string value;
  if (!plat::Registry::ReadValue(plat::Registry::LocalMachine, key, "InstallDir", value))
    return std::string();
  // The limit counts bytes with the terminator: 254 UTF-16 units need 510 and pass, 255 need 512
  // and are refused.
  if ((plat::Utf8ToUtf16(value).size() + 1) * 2 > 511)
    return std::string();
  return WithSlash(value);
}

} // namespace

std::string filesFolders::getCommonVelmoraneFolder() { return CommonProduct({}); }
std::string filesFolders::getPersonalVelmoraneFolder() { return PersonalProduct({}); }
std::string filesFolders::getCommonLogFolder() { return CommonProduct({"Logfiles/"}); }
std::string filesFolders::getUserLogFolder() { return PersonalProduct({"Logfiles/"}); }
std::string filesFolders::getConfigFolder() { return CommonProduct({"Config/"}); }
std::string filesFolders::getDBFolder() { return CommonProduct({"DicomDB/"}); }
std::string filesFolders::getDefaultImageDataFolder() { return CommonProduct({"DicomData/"}); }
std::string filesFolders::GetBOLDDesignFileFolder() { return CommonProduct({"BOLD_Designs/"}); }
// Creates the folder if needed, but only names the lock file.
std::string filesFolders::getReceptorLockFile() { return getCommonVelmoraneFolder() + "receptor.lock"; }

std::string filesFolders::getPersonalDocuments() {
  std::string dir = Env("XDG_DOCUMENTS_DIR");
  if (dir.empty()) {
    std::string home = Env("HOME");
    if (!home.empty())
      dir = WithSlash(home) + "Documents";
  }
  if (!dir.empty())
    CreateDirR(dir);
  // Falls back to the root folder, never to an empty string, when no documents folder can be found
  // or made.
  return DirExists(dir) ? WithSlash(dir) : std::string("/");
}

std::string filesFolders::getWinFolder() { return "/usr"; }

std::string filesFolders::getTempFolder() {
  std::string base = Env("TMPDIR");
  if (base.empty())
    base = "/tmp";
  // The system folder is shared by all users: the product's folder is made
  // per user and private, and refused when someone else owns it.
  const std::string dir = WithSlash(base) + "Velmorane-" + std::to_string(::geteuid());
  ::mkdir(dir.c_str(), 0700);
  struct stat st;
  // mkdir's result is not consulted because the folder normally exists from an earlier call; this
  // test decides instead. lstat makes a link in that place fail it.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return std::string();
  // An existing folder keeps its old mode through mkdir, so group and other bits are cleared here.
  if ((st.st_mode & 077) != 0)
    ::chmod(dir.c_str(), st.st_mode & 07700);
  return dir + "/";
}

std::string filesFolders::getNewTempFile() {
  std::string dir = getTempFolder();
  if (dir.empty())
    return dir;
  // The 4 is the length of ".tmp", which mkstemps has to leave alone behind the six X's.
  return utilities::CreateUniqueFile(dir + "~XXXXXX.tmp", 4);
}

std::string utilities::CreateUniqueFile(const std::string &pathTemplate, int suffixLength) {
  // mkstemps writes the chosen name over the X's, so it needs a writable, terminated copy.
  std::vector<char> buf(pathTemplate.begin(), pathTemplate.end());
  buf.push_back('\0');
  const int fd = ::mkstemps(buf.data(), suffixLength);
  if (fd < 0)
    return std::string();
  ::close(fd);
  // The empty file stays on disk to reserve the name; removing it is up to the caller.
  return std::string(buf.data());
}

std::string filesFolders::GetRegInstallPath() { return RegistryFolder("SOFTWARE\\Tessaro"); }

std::string filesFolders::GetPdloInstallDir() {
  return RegistryFolder("SOFTWARE\\Wow6432Node\\Ambrelle\\Pallido");
}

bool filesFolders::IsPdloInstalled() {
  std::string dir = GetPdloInstallDir();
  // A registry entry alone is not enough: the program file has to be there too.
  return !dir.empty() && FileExists(dir + "bin/Pallido.exe");
}

std::string filesFolders::GetPdloDBIniPath() {
  if (!IsPdloInstalled())
    return std::string();
  std::string base = MachineDataFolder();
  if (base.empty())
    return std::string();
  for (const char *candidate :
       {"Tessaro/Pallido/Config/Receptor.ini", "Tessaro/Shared/Config/Receptor.ini"}) {
    std::string file = base + candidate;
    if (FileExists(file)) {
      // The first file that exists decides, even when its DBFolder is empty; the second is then
      // not read.
      plat::TIniFile ini(file);
      return plat::Trim(ini.ReadString("ReceptorSettings", "DBFolder", ""));
    }
  }
  return std::string();
}

bool filesFolders::IsValidDBPath(const std::string &path) {
  if (!IsPdloInstalled())
    return true;
  std::string theirs = GetPdloDBIniPath();
  // Compared as text once both end in a slash, so "/data/db" and "/data/db/" count as the same
  // folder.
  if (!theirs.empty() && WithSlash(theirs) == WithSlash(path)) {
    showGeneralMessage(itError, dtOK, "Invalid path",
                       "Path to the database folder cannot be the same as the path used by Pallido. Please "
                       "select a different folder in Receptor.ini.");
    return false;
  }
  return true;
}

void filesFolders::CreateDirR(const std::string &path) {
  if (path.empty() || DirExists(path))
    return;
  std::string dir = path;
  while (!dir.empty() && dir.back() == '/')
    dir.pop_back();
  if (dir.empty())
    return;
  // Parents come first, because mkdir makes one level only: for "/a/b/c" the recursion climbs
  // until it meets an existing folder, then creates downwards.
  size_t slash = dir.rfind('/');
  // A relative name without a folder part has no parent to create.
  if (slash != std::string::npos && slash > 0)
    CreateDirR(dir.substr(0, slash));
  ::mkdir(dir.c_str(), 0777);
}

void filesFolders::DeleteDirR(const std::string &path) {
  if (!DirExists(path))
    return;
  std::string dir = WithSlash(path);
  if (DIR *d = ::opendir(dir.c_str())) {
    // Names are collected before anything is deleted, since removing entries during readdir can
    // disturb the listing. It also closes the handle before the recursion, so deep trees do not
    // hold one open per level.
    std::vector<std::string> names;
    while (dirent *e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    ::closedir(d);
    for (const std::string &name : names) {
      std::string entry = dir + name;
      struct stat st;
      // A link is removed as a link: what it points to is left alone.
      if (::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        DeleteDirR(entry);
      else
        ::unlink(entry.c_str());
    }
  }
  ::rmdir(dir.c_str());
}

void filesFolders::FileAllowAll(const std::string &path) {
  // The file itself, never what a link in its place names (in a folder the
  // group may write, a link may name any file of this account), and only a
  // plain one: opened without waiting, a FIFO would hold the caller.
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return;
  // The name may have passed to another file since lstat, so the type is tested again on the
  // opened file and fchmod acts on that same file. Mode 0600 becomes 0660, and 0646 becomes 0664.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd, (st.st_mode & 07777 & ~S_IWOTH) | S_IRGRP | S_IWGRP);
  ::close(fd);
}

// Gives the group full use of the folder and takes write access from others: 0700 becomes 02770.
// The set-group-ID bit makes new entries inherit the folder's group, so files from different
// accounts stay shared.
void filesFolders::DirAllowAll(const std::string &path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  ::chmod(path.c_str(), (st.st_mode & 07777 & ~S_IWOTH) | S_IRGRP | S_IWGRP | S_IXGRP | S_ISGID);
}
