#include "modloader/PluginInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void InThisProgram() {}
} // namespace

TEST(PluginInfo, VersionTextsComeFromABlockOnlyInTheTablesLanguage) {
  const PluginVersionTable table;
  EXPECT_EQ(table.languageBlock, "040904E4");
  EXPECT_STREQ(table.keys[0], "CompanyName");
  EXPECT_STREQ(table.keys[8], "ProductVersion");
  EXPECT_STREQ(table.keys[9], "Comments");

  // Built without version constants: no block, every text stays empty.
  PluginInfo bare;
  bare.updatePluginInfo(table, MakePluginPackage(&InThisProgram, nullptr, "Sample"));
  for (const std::string &text : bare.getVersionTexts())
    EXPECT_EQ(text, "");

  PluginInfo info;
  const PluginPackage package = MakePluginPackage(&InThisProgram, "4.2.1", "Sample");
  info.updatePluginInfo(table, package);
  EXPECT_EQ(info.getVersion(), "4.2.1");
  EXPECT_EQ(info.getVersionTexts()[2], "4.2.1.0");
  EXPECT_EQ(info.getVersionTexts()[3], "Sample");
  EXPECT_EQ(info.getVersionTexts()[6], "libSampleModule.so");
  EXPECT_EQ(info.getVersionTexts()[7], "Velmorane");

  // A key the block lacks keeps its text; so does every key of a block in
  // another language.
  PluginInfo kept = info;
  PluginPackage partial = package;
  partial.block = {{"ProductVersion", "5.0"}};
  kept.updatePluginInfo(table, partial);
  EXPECT_EQ(kept.getVersion(), "5.0");
  EXPECT_EQ(kept.getVersionTexts()[3], "Sample");
  partial.languageBlock = "041104B0";
  partial.block = {{"ProductVersion", "6.0"}};
  kept.updatePluginInfo(table, partial);
  EXPECT_EQ(kept.getVersion(), "5.0");
}

TEST(PluginInfo, PackageAndActionNames) {
  const PluginPackage package = MakePluginPackage(&InThisProgram, nullptr, "Sample");
  EXPECT_EQ(PluginInfo::getPackageName(package), "modloader_tests");
  EXPECT_EQ(PluginInfo::getPackageName(PluginPackage{}), "");

  const std::vector<PluginActionText> actions = {{"First", "Opens the first"}, {"Second", "Runs the second"}};
  EXPECT_EQ(PluginInfo::getActionName(actions, 1), "Second");
  EXPECT_EQ(PluginInfo::getActionDescription(actions, 0), "Opens the first");
  EXPECT_EQ(PluginInfo::getActionName(actions, 2), "Action not found!");
  EXPECT_EQ(PluginInfo::getActionDescription(actions, 99), "Action not found!");
  EXPECT_EQ(PluginInfo::getQualifiedActionName("Sample", PluginInfo::getActionName(actions, 5)),
            "Sample::Action not found!");
}
