#pragma once
// What the instances of the analysis modules share of their package: the
// table of keys their ten version texts are read under, the package file
// they were loaded from with the version block it was built with, and the
// names of their actions. Each module holds its own table and package, each
// instance its own ten texts.

#include "modloader/ModloaderReference.h"
#include "modloader/PluginVersion.h"
#include "modloader/VLMHostInterface.h"

#include <memory>
#include <string>
#include <vector>

// The ten version keys in text order, and the language and code-page block
// ("040904E4") they are looked up in.
struct PluginVersionTable {
  PluginVersionTable();
  PluginVersionKeys keys;
  std::string languageBlock;
};

// A module's package as loaded: its file and the version block it carries
// under its language block. A package built without version constants
// carries no block.
struct PluginPackage {
  std::string path;
  std::string languageBlock;
  PluginVersionBlock block;
};

// The package of the loaded file that holds `symbol` (no path when it is in
// none). With a version: the product's block for that version, naming the
// module and its file; without (null): no block.
PluginPackage MakePluginPackage(const void *symbol, const char *version, const std::string &moduleName);

template <class R, class... A>
PluginPackage MakePluginPackage(R (*function)(A...), const char *version, const std::string &moduleName) {
  return MakePluginPackage(reinterpret_cast<const void *>(function), version, moduleName);
}

// The name and description of one action.
struct PluginActionText {
  const char *name;
  const char *description;
};

// An instance's ten version texts and the answers every module gives alike.
class PluginInfo {
public:
  static constexpr const char *kActionNotFound = "Action not found!";

  // Each text whose key the package's block holds, in the table's language
  // block, takes the block's value; the others stay as they are, and a
  // package without a block (or with another language block) leaves all ten.
  void updatePluginInfo(const PluginVersionTable &table, const PluginPackage &package);
  const PluginVersionTexts &getVersionTexts() const { return texts; }
  // Text 8, "ProductVersion".
  const std::string &getVersion() const { return texts[8]; }

  // The package file's name without its folder.
  static std::string getPackageName(const PluginPackage &package);
  static std::string getQualifiedActionName(const std::string &moduleName, const std::string &actionName) {
    return moduleName + "::" + actionName;
  }
  // The action's name or description; "Action not found!" beyond the list.
  static std::string getActionName(const std::vector<PluginActionText> &actions, unsigned index);
  static std::string getActionDescription(const std::vector<PluginActionText> &actions, unsigned index);

private:
  PluginVersionTexts texts;
};

// Makes a module's one instance and registers it with the host that loaded
// the module. Nothing without a host or when the instance exists already;
// if the host throws, the global stays null. The host's answer.
template <class Instance> bool RegisterModuleInstance(Instance *&global) {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host || global)
    return false;
  auto instance = std::make_unique<Instance>();
  global = instance.get();
  bool registered = false;
  try {
    registered = host->registerPlugin(global);
  } catch (...) {
    global = nullptr;
    throw;
  }
  instance.release();
  return registered;
}
