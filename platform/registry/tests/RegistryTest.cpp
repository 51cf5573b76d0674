#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override {
    const char *base = std::getenv("VELM_TEST_TMP");
    dir =
        std::string(base && *base ? base : "/tmp") + "/platform_registry." + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(dir);
    ::setenv("VELM_COMMON_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VELM_COMMON_DIR");
    std::filesystem::remove_all(dir);
  }
};

TEST_F(RegistryTest, ValuesLiveInTheCommonConfigurationFolder) {
  using plat::Registry;
  EXPECT_EQ(Registry::FileName(), dir + "Config/Registry.ini");
  std::string value = "unchanged";
  EXPECT_FALSE(Registry::ReadValue(Registry::LocalMachine, "SOFTWARE\\Tessaro", "InstallDir", value));
  EXPECT_EQ(value, "unchanged");

  Registry::WriteValue(Registry::LocalMachine, "SOFTWARE\\Tessaro", "InstallDir", "/opt/velm");
  EXPECT_TRUE(Registry::KeyExists(Registry::LocalMachine, "software\\tessaro"));
  EXPECT_TRUE(Registry::ReadValue(Registry::LocalMachine, "\\SOFTWARE\\TESSARO", "installdir", value));
  EXPECT_EQ(value, "/opt/velm");

  Registry::DeleteValue(Registry::LocalMachine, "SOFTWARE\\Tessaro", "InstallDir");
  EXPECT_FALSE(Registry::ReadValue(Registry::LocalMachine, "SOFTWARE\\Tessaro", "InstallDir", value));
}

} // namespace
