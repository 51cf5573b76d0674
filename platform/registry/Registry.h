#pragma once
// Registry values: named text values under hierarchical keys, kept as an ini
// file in the common configuration folder (one section per key, the key path
// including its hive, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Tessaro"). Key and
// value names match without regard to case.
//
// File: $VELM_COMMON_DIR (default /var/lib/Tessaro/Velmorane/) + "Config/Registry.ini".

#include <string>

namespace plat {

class Registry {
public:
  static constexpr const char *LocalMachine = "HKEY_LOCAL_MACHINE";

  // The ini file that holds the values.
  static std::string FileName();
  // False when the key or the value does not exist (value is then unchanged).
  static bool ReadValue(const std::string &hive, const std::string &key, const std::string &name,
                        std::string &value);
  // Creates the key when missing. Raises plat::EIniFileException when the
  // file cannot be written.
  static void WriteValue(const std::string &hive, const std::string &key, const std::string &name,
                         const std::string &value);
  static void DeleteValue(const std::string &hive, const std::string &key, const std::string &name);
  static bool KeyExists(const std::string &hive, const std::string &key);
};

} // namespace plat
