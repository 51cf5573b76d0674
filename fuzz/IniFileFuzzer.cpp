// An ini file through the run-time library's reader: every section and key
// listed and read as text, number and flag.

#include "fuzz/FuzzSupport.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("input.ini", data, size);
  plat::TIniFile ini(path);
  plat::TStringList sections, keys;
  ini.ReadSections(&sections);
  for (int s = 0; s < sections.Count() && s < 64; ++s) {
    const std::string section = sections.Get(s);
    ini.ReadSection(section, &keys);
    for (int k = 0; k < keys.Count() && k < 256; ++k) {
      const std::string key = keys.Get(k);
      ini.ReadString(section, key, "");
      ini.ReadInteger(section, key, 0);
      ini.ReadFloat(section, key, 0);
      ini.ReadBool(section, key, false);
      ini.ValueExists(section, key);
    }
    ini.SectionExists(section);
  }
  ini.ReadString("Settings", "Missing", "default");
  return 0;
}
