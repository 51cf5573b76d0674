#pragma once
// A scratch ini file for the settings tests: every product folder points
// below $VELM_TEST_TMP and the program's manager is opened on a fresh
// personal "Velmorane.ini".

#include "parameters/ScreenSize.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/tests/ScratchEnv.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class SettingsTest : public ScratchEnv {
protected:
  void SetUp() override {
    ScratchEnv::SetUp();
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    cwd = std::filesystem::current_path();
  }
  // Loading the general settings changes the process's current folder.
  void TearDown() override {
    std::filesystem::current_path(cwd);
    setScreenSizeProvider(nullptr);
    ScratchEnv::TearDown();
  }

  std::filesystem::path cwd;

  IniSeriesdesk &ini() { return *IniSeriesdesk::getInstance(nullptr); }
  std::string fileName() { return IniSeriesdesk::getFileName(); }

  // The key names of a section, in file order.
  std::vector<std::string> keysOf(const std::string &section) {
    plat::TStringList keys;
    plat::TIniFile(fileName()).ReadSection(section, &keys);
    return keys.Lines();
  }
  std::string value(const std::string &section, const std::string &key) {
    return plat::TIniFile(fileName()).ReadString(section, key, "<missing>");
  }
  void put(const std::string &section, const std::string &key, const std::string &text) {
    plat::TIniFile(fileName()).WriteString(section, key, text);
  }
  bool hasSection(const std::string &section) { return plat::TIniFile(fileName()).SectionExists(section); }
  // Every key and value of a section, in file order.
  std::vector<std::pair<std::string, std::string>> entries(const std::string &section) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &k : keysOf(section))
      out.emplace_back(k, value(section, k));
    return out;
  }
};
