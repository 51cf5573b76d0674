#include "platform/registry/Registry.h"

#include "platform/rtl/IniFiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace plat {

namespace {

std::string SectionOf(const std::string &hive, const std::string &key) {
  std::string k = key;
  while (!k.empty() && k.front() == '\\')
    k.erase(0, 1);
  return hive + "\\" + k;
}

} // namespace

std::string Registry::FileName() {
  const char *common = std::getenv("VELM_COMMON_DIR");
  std::string folder = common && *common ? common : "/var/lib/Tessaro/Velmorane/";
  if (folder.back() != '/')
    folder += '/';
  return folder + "Config/Registry.ini";
}

bool Registry::ReadValue(const std::string &hive, const std::string &key, const std::string &name,
                         std::string &value) {
  TIniFile ini(FileName());
  const std::string section = SectionOf(hive, key);
  if (!ini.ValueExists(section, name))
    return false;
  value = ini.ReadString(section, name, "");
  return true;
}

void Registry::WriteValue(const std::string &hive, const std::string &key, const std::string &name,
                          const std::string &value) {
  const std::string file = FileName();
  std::error_code ec; // a folder that cannot be made shows as the write's failure
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  TIniFile ini(file);
  ini.WriteString(SectionOf(hive, key), name, value);
}

void Registry::DeleteValue(const std::string &hive, const std::string &key, const std::string &name) {
  TIniFile ini(FileName());
  ini.DeleteKey(SectionOf(hive, key), name);
}

bool Registry::KeyExists(const std::string &hive, const std::string &key) {
  TIniFile ini(FileName());
  return ini.SectionExists(SectionOf(hive, key));
}

} // namespace plat
