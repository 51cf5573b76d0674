/*
 * Builds the packages that describe a module's file and version block, and fills an instance's
 * version texts from them. Instances keep only a pointer to their package and read it when the
 * texts are updated, so changes made to it before then still count.
 */
#include "modloader/PluginInfo.h"

#include "modloader/ModulePath.h"
#include "platform/rtl/SysUtils.h"

PluginVersionTable::PluginVersionTable()
    : keys(StandardPluginVersionKeys()), languageBlock(kPluginLanguageBlock) {}

PluginPackage MakePluginPackage(const void *symbol, const char *version, const std::string &moduleName) {
  PluginPackage package;
  package.path = ModulePathOf(symbol);
  if (version) {
    package.block = ProductVersionBlock(version);
    package.block.emplace_back("InternalName", moduleName);
    package.block.emplace_back("OriginalFileName", "lib" + moduleName + "Module.so");
  }
  return package;
}

PluginPackage BuiltInPluginPackage(const std::string &file, const std::string &version,
                                   PluginVersionBlock extra) {
  PluginPackage package{.path = file, .block = ProductVersionBlock(version)};
  package.block.insert(package.block.end(), extra.begin(), extra.end());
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

void PluginInstanceBase::updatePluginInfo() {
  // Built on the first call and then shared, since the keys do not vary between instances.
  static const PluginVersionTable table;
  info.updatePluginInfo(table, *package);
}
