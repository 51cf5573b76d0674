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

// A module as the table makes it: two listed actions, a third the host
// offers beyond the list, and one run by index only.
class SampleInstance final : public PluginInstanceBase {
public:
  explicit SampleInstance(const PluginTable &table, const PluginPackage &package)
      : PluginInstanceBase(table, package) {}
  bool isActionEnabled(unsigned) override { return true; }
  bool performAction(unsigned) override { return true; }
};

TEST(PluginInfo, AnInstanceAnswersFromItsTableAndPackage) {
  const PluginTable table{.name = "Sample",
                          .count = 3,
                          .actions = {{"First", "Opens the first", kMenuAction | kCombinedAction},
                                      {"Second", "Runs the second", kShortCutAction}}};
  PluginPackage package = MakePluginPackage(&InThisProgram, "4.2.1", "Sample");
  SampleInstance plugin(table, package);
  EXPECT_EQ(plugin.getName(), "Sample");
  EXPECT_EQ(plugin.getNumActions(), 3u);
  EXPECT_EQ(plugin.getActionName(1), "Second");
  EXPECT_EQ(plugin.getActionDescription(0), "Opens the first");
  EXPECT_EQ(plugin.getQualifiedActionName(0), "Sample::First");
  for (unsigned beyond : {2u, 99u}) {
    EXPECT_EQ(plugin.getActionName(beyond), "Action not found!");
    EXPECT_EQ(plugin.getActionDescription(beyond), "Action not found!");
    EXPECT_FALSE(plugin.isMenuAction(beyond) || plugin.isShortCutAction(beyond) ||
                 plugin.isCombinedAction(beyond));
  }
  EXPECT_EQ(plugin.getQualifiedActionName(5), "Sample::Action not found!");
  EXPECT_TRUE(plugin.isMenuAction(0) && plugin.isCombinedAction(0) && !plugin.isShortCutAction(0));
  EXPECT_TRUE(!plugin.isMenuAction(1) && !plugin.isCombinedAction(1) && plugin.isShortCutAction(1));

  // The texts are read when the host calls init; the package is the one the
  // module set, read as it stands then.
  EXPECT_EQ(plugin.getVersion(), "");
  package.block.emplace_back("Comments", "built here");
  plugin.init(nullptr);
  EXPECT_EQ(plugin.getVersion(), "4.2.1");
  EXPECT_EQ(plugin.getVersionTexts()[9], "built here");
  EXPECT_EQ(plugin.getPackageName(), "modloader_tests");
  EXPECT_EQ(PluginInfo::getPackageName(PluginPackage{}), "");

  // What every index beyond the list answers is the table's, too.
  const PluginTable same{
      .name = "Same", .count = 1, .actions = {{"One", "The one", kMenuAction}}, .beyond = {"One", "The one"}};
  SampleInstance one(same, package);
  EXPECT_EQ(one.getActionName(7), "One");
  EXPECT_EQ(one.getActionDescription(7), "The one");
  EXPECT_TRUE(one.isMenuAction(0));
  EXPECT_FALSE(one.isMenuAction(7));
}
