/*
 * Builds each folder path by appending fixed levels to the common product folder, creating missing
 * levels on the way, so asking for a path also has an effect on disk. No result is cached: a
 * folder removed while the service runs is made again by the next call, which main.cpp relies on
 * when it rewrites its pid file. The check against the companion product climbs one level above
 * the common folder and reads that product's settings file from there.
 */
#include "receptor/service/ReceptorFilesFolders.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/filesFolders.h"

#include <initializer_list>
#include <string>
#include <sys/stat.h>

namespace {

bool DirExists(const std::string &p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string &p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The product folder plus the levels, each made when missing; the last one
// is opened to the group when this call made it and `grant` asks for it.
std::string Levels(std::initializer_list<const char *> levels, bool grant) {
  std::string dir = filesFolders::getCommonVelmoraneFolder();
  if (dir.empty())
    return dir;
  if (dir.back() != '/')
    dir += '/';
  bool made = false;
  for (const char *level : levels) {
    dir += level;
    // Reset for each level, so only the last one can be granted: when both "Receptor/" and
    // "Logfiles/" are new, "Receptor/" keeps the mode mkdir gave it. A failed mkdir also leaves
    // this false, and the path is returned all the same.
    made = false;
    if (!DirExists(dir))
      made = ::mkdir(dir.c_str(), 0775) == 0;
  }
  if (made && grant)
    ReceptorFilesFolders::DirAllowAll(dir);
  return dir;
}

// The folder that holds the product folders of the maker (".../Tessaro/").
std::string MakerFolder() {
  std::string dir = filesFolders::getCommonVelmoraneFolder();
  while (!dir.empty() && dir.back() == '/')
    dir.pop_back();
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

} // namespace

std::string ReceptorFilesFolders::getVelmFolder() { return Levels({}, false); }
std::string ReceptorFilesFolders::getConfigFolder() { return Levels({"Config/"}, true); }
std::string ReceptorFilesFolders::getLogFolder() { return Levels({"Receptor/", "Logfiles/"}, true); }
std::string ReceptorFilesFolders::getDBFolder() { return Levels({"DicomDB/"}, false); }
std::string ReceptorFilesFolders::getDefaultDataFolder() { return Levels({"DicomData/"}, false); }
std::string ReceptorFilesFolders::GetBOLDDesignFileFolder() { return Levels({"BOLD_Designs/"}, true); }

void ReceptorFilesFolders::DirAllowAll(const std::string &folder) { filesFolders::DirAllowAll(folder); }
void ReceptorFilesFolders::FileAllowAll(const std::string &file) { filesFolders::FileAllowAll(file); }
void ReceptorFilesFolders::CreateDirR(const std::string &folder) { filesFolders::CreateDirR(folder); }

std::string ReceptorFilesFolders::GetPdloInstallDir() { return filesFolders::GetPdloInstallDir(); }

bool ReceptorFilesFolders::IsPdloInstalled() {
  const std::string dir = GetPdloInstallDir();
  return !dir.empty() && FileExists(dir + "bin/Pallido");
}

bool ReceptorFilesFolders::GetPdloDICOMConfig(std::string &aeTitle, std::string &port) {
  if (!IsPdloInstalled())
    return false;
  const std::string base = MakerFolder();
  if (base.empty())
    return false;
  // The first file that exists decides, even when its values are empty; the second is then not
  // read.
  for (const char *candidate : {"Pallido/Config/Receptor.ini", "Shared/Config/Receptor.ini"}) {
    const std::string file = base + candidate;
    if (!FileExists(file))
      continue;
    plat::TIniFile ini(file);
    aeTitle = plat::Trim(ini.ReadString("ReceptorSettings", "AETitle", ""));
    port = plat::Trim(ini.ReadString("ReceptorSettings", "quillPort", ""));
    return true;
  }
  return false;
}

bool ReceptorFilesFolders::HasValidDICOMConfig(const std::string &aeTitle, const std::string &port) {
  std::string theirTitle, theirPort;
  if (!GetPdloDICOMConfig(theirTitle, theirPort))
    return true;
  // Both must differ: the same title on another port is still a conflict. The comparison is of
  // exact texts, so case counts and "0104" differs from "104".
  return aeTitle != theirTitle && port != theirPort;
}
