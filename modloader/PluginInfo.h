#pragma once
// What the instances of the analysis modules share: the table of keys their
// ten version texts are read under, the package file they were loaded from
// with the version block it was built with, the table of their actions, and
// the instance base that answers the host from those tables. Each module
// holds its own action table and package, each instance its own ten texts.

#include "modloader/ModloaderReference.h"
#include "modloader/PluginVersion.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"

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

// The language and code-page block of the product's version blocks.
inline constexpr const char *kPluginLanguageBlock = "040904E4";

// A module's package: its file and the version block it carries under its
// language block. A package built without version constants carries no
// block; a module that carries its block built in names it here, with the
// file it is known by until it loads.
struct PluginPackage {
  std::string path{};
  std::string languageBlock = kPluginLanguageBlock;
  PluginVersionBlock block{};
};

// The package of the loaded file that holds `symbol` (no path when it is in
// none). With a version: the product's block for that version, naming the
// module and its file; without (null): no block.
PluginPackage MakePluginPackage(const void *symbol, const char *version, const std::string &moduleName);

template <class R, class... A>
PluginPackage MakePluginPackage(R (*function)(A...), const char *version, const std::string &moduleName) {
  return MakePluginPackage(reinterpret_cast<const void *>(function), version, moduleName);
}

// The package of a module that carries its block built in: the product's
// block for `version` with `extra` after it, under the file name the module
// is known by until it says where it was loaded from.
PluginPackage BuiltInPluginPackage(const std::string &file, const std::string &version,
                                   PluginVersionBlock extra = {});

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

private:
  PluginVersionTexts texts;
};

// Where the host offers an action: its menu, a shortcut key, a modifier key
// combined with a mouse action.
enum PluginActionFlag : unsigned { kMenuAction = 1, kShortCutAction = 2, kCombinedAction = 4 };

// One action of a module: its name, description and flags.
struct PluginAction {
  const char *name;
  const char *description;
  unsigned flags = 0;
};

// What a module tells the host of itself: its name, how many actions the
// host offers (the list may hold more, run by index only), the actions by
// index, and what every index beyond the list answers.
struct PluginTable {
  const char *name;
  unsigned count;
  std::vector<PluginAction> actions{};
  PluginAction beyond{PluginInfo::kActionNotFound, PluginInfo::kActionNotFound};

  const PluginAction &action(unsigned index) const {
    return index < actions.size() ? actions[index] : beyond;
  }
};

// The overrides of VLMPluginInstanceInterface that every module answers from
// its table and its package. A module's instance derives from it and writes
// isActionEnabled and performAction; it overrides init (calling this one
// first) where it also loads its settings.
class PluginInstanceBase : public VLMPluginInstanceInterface {
public:
  // Keeps the host and reads the version texts.
  void init(VLMHostInterface *h) override {
    host = h;
    updatePluginInfo();
  }
  std::string getName() override { return table->name; }
  std::string getPackageName() override { return PluginInfo::getPackageName(*package); }
  unsigned getNumActions() override { return table->count; }
  std::string getActionName(unsigned i) override { return table->action(i).name; }
  std::string getActionDescription(unsigned i) override { return table->action(i).description; }
  // The instance's name and its action's name, as it answers them.
  std::string getQualifiedActionName(unsigned i) override {
    return PluginInfo::getQualifiedActionName(getName(), getActionName(i));
  }
  bool isMenuAction(unsigned i) override { return (table->action(i).flags & kMenuAction) != 0; }
  bool isShortCutAction(unsigned i) override { return (table->action(i).flags & kShortCutAction) != 0; }
  bool isCombinedAction(unsigned i) override { return (table->action(i).flags & kCombinedAction) != 0; }

  // The ten texts from the package's version block.
  void updatePluginInfo();
  std::string getVersion() const { return info.getVersion(); }
  const PluginVersionTexts &getVersionTexts() const { return info.getVersionTexts(); }
  VLMHostInterface *getHost() const { return host; }

protected:
  // Both outlive the instance; the module may set the package up to the
  // host's call of init.
  PluginInstanceBase(const PluginTable &table, const PluginPackage &package)
      : table(&table), package(&package) {}
  ~PluginInstanceBase() = default;

  VLMHostInterface *host = nullptr;

private:
  const PluginTable *table;
  const PluginPackage *package;
  PluginInfo info;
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
