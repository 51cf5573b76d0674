#include "modloader/PluginInfo.h"

#include "modloader/ModulePath.h"
#include "platform/rtl/SysUtils.h"

namespace {
const char *const kLanguageBlock = "040904E4";
}

PluginVersionTable::PluginVersionTable() : keys(StandardPluginVersionKeys()), languageBlock(kLanguageBlock) {}

PluginPackage MakePluginPackage(const void *symbol, const char *version, const std::string &moduleName) {
  PluginPackage package;
  package.path = ModulePathOf(symbol);
  package.languageBlock = kLanguageBlock;
  if (version) {
    package.block = ProductVersionBlock(version);
    package.block.emplace_back("InternalName", moduleName);
    package.block.emplace_back("OriginalFileName", "lib" + moduleName + "Module.so");
  }
  return package;
}

void PluginInfo::updatePluginInfo(const PluginVersionTable &table, const PluginPackage &package) {
  if (package.block.empty() || package.languageBlock != table.languageBlock)
    return;
  FillPluginVersionTexts(table.keys, package.block, texts);
}

std::string PluginInfo::getPackageName(const PluginPackage &package) {
  return plat::ExtractFileName(package.path);
}

std::string PluginInfo::getActionName(const std::vector<PluginActionText> &actions, unsigned index) {
  return index < actions.size() ? actions[index].name : kActionNotFound;
}

std::string PluginInfo::getActionDescription(const std::vector<PluginActionText> &actions, unsigned index) {
  return index < actions.size() ? actions[index].description : kActionNotFound;
}
