/*
 * Code under test reaches this host through the ModloaderReference singleton, and its calls end up
 * in public fields that the test presets or reads directly. FakePlugin does the same for one
 * plug-in: it logs action indices and gives a preset answer. A FakeHost must exist before the
 * tested code asks for the host, and hosts that overlap must end in reverse order of creation,
 * since each holds a plain pointer to the one before.
 */
#pragma once
// The plug-in host of the tests. While it lives it stands in
// ModloaderReference (the one it replaced comes back after it). `active` is
// its active domain and, until setCurrentDomainIF names another, its current
// one. Plug-ins added by name record the actions performed on them; plug-ins
// that register are initialised and kept in order; both are found by name,
// and every name asked for is kept. Cookies are kept; the domain count is
// what a test sets, and clearing counts; mirror-flag copies are recorded.
// Everything else answers empty.

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velm_test {

class FakePlugin : public VLMPluginInstanceInterface {
public:
  explicit FakePlugin(std::string name) : name(std::move(name)) {}
  void init(VLMHostInterface *) override {}
  std::string getName() override { return name; }
  // A plug-in named "Foo" reports "libFooModule.so".
  std::string getPackageName() override { return "lib" + name + "Module.so"; }
  unsigned getNumActions() override { return 0; }
  std::string getActionName(unsigned) override { return {}; }
  std::string getActionDescription(unsigned) override { return {}; }
  std::string getQualifiedActionName(unsigned) override { return {}; }
  bool isActionEnabled(unsigned) override { return true; }
  bool isMenuAction(unsigned) override { return false; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  // Accepts whatever index it is given, although getNumActions answers 0. The index is logged
  // before onPerform runs, so the callback already sees its own call in performed; answer is read
  // afterwards, so the callback can still change the result.
  bool performAction(unsigned index) override {
    performed.push_back(index);
    if (onPerform)
      onPerform(index);
    return answer;
  }

  std::string name;
  std::vector<unsigned> performed;
  std::function<void(unsigned)> onPerform;
  bool answer = true;
};

class FakeHost : public VLMHostInterface {
public:
  // The previous reference is read in the initialiser, before the body overwrites it.
  FakeHost() : replaced(ModloaderReference::getInstance()->getReference()) {
    ModloaderReference::getInstance()->setReference(this);
  }
  // Restores the earlier host only while this one is still installed, so a reference that
  // something else has set since is left alone.
  ~FakeHost() {
    ModloaderReference &reference = *ModloaderReference::getInstance();
    if (reference.getReference() == this)
      reference.setReference(replaced);
  }
  FakeHost(const FakeHost &) = delete;
  FakeHost &operator=(const FakeHost &) = delete;

  // Adding a name twice returns the first plug-in with its record intact. The reference stays
  // valid as more are added, because map nodes do not move.
  FakePlugin &Add(const std::string &name) { return plugins.try_emplace(name, name).first->second; }

  using VLMHostInterface::getActionIndex;
  using VLMHostInterface::getPlugin;
  std::string getName() override { return "fake host"; }
  WinDomainInterface *getActiveDomainIF() override { return active; }
  WinDomainInterface *getNamedDomainIF(const std::string &) override { return nullptr; }
  // Setting the current domain to null makes this fall back to active again.
  WinDomainInterface *getCurrentDomainIF() override { return current ? current : active; }
  WinDomainInterface *getDomainIF(int) override { return nullptr; }
  void setCurrentDomainIF(WinDomainInterface *domain) override { current = domain; }
  int getNumberOfDomains() override { return domains; }
  // Changes the two counters only; active and current keep their pointers.
  void clearAllDomains() override {
    ++cleared;
    domains = 0;
  }
  MainFormInterface *getMainFormIF() override { return mainFormIF; }
  // The name is logged before the search, so failed lookups count too. Plug-ins from Add win over
  // registered ones of the same name, and among registered ones the earliest wins.
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    lookups.push_back(name);
    auto it = plugins.find(name);
    if (it != plugins.end())
      return &it->second;
    for (VLMPluginInstanceInterface *p : registered)
      if (p->getName() == name)
        return p;
    return nullptr;
  }
  VLMPluginInstanceInterface *getPlugin(unsigned short) override { return nullptr; }
  VLMPluginInstanceInterface *getPlugin(TModifier) override { return nullptr; }
  // The largest unsigned value, since 0 could be taken for a first action.
  unsigned getActionIndex(unsigned short) override { return ~0u; }
  unsigned getActionIndex(TModifier) override { return ~0u; }
  unsigned getActionIndex(const std::string &) override { return ~0u; }
  void setCookie(const std::string &name, void *value) override { cookies[name] = value; }
  // A cookie stored as null and one never set give the same answer.
  void *getCookie(const std::string &name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  void getLoadedPlugins(plat::TStringList *) override {}
  bool loadPlugin(const std::string &) override { return false; }
  void unloadPlugin(const std::string &) override {}
  // Menu items, shortcuts and the string list are dropped; only the plug-in is passed on.
  bool registerPlugin(VLMPluginInstanceInterface *plugin, TMenuItem *, TShortCutList *,
                      plat::TStringList *) override {
    return registerPlugin(plugin);
  }
  // As the program's host: the plug-in is initialised first, then found.
  bool registerPlugin(VLMPluginInstanceInterface *plugin) override {
    // During init the plug-in is not yet listed, so a lookup of its own name finds it only if Add
    // made one of that name.
    plugin->init(this);
    registered.push_back(plugin);
    return true;
  }
  void copySeriesMirrorFlags(WinDomainInterface *from, WinDomainInterface *to) override {
    mirrorCopies.emplace_back(from, to);
  }
  void relabelSeriesSlicesDynScans(WinDomainInterface *window, int slices, int dynamics, SeriesOrder order,
                                   AllImages all) override {
    relabels.push_back({window, slices, dynamics, order, all});
  }
  void copySeriesLayout(WinDomainInterface *from, WinDomainInterface *to) override {
    layoutCopies.emplace_back(from, to);
  }

  WinDomainInterface *active = nullptr;
  WinDomainInterface *current = nullptr;
  MainFormInterface *mainFormIF = nullptr;
  int domains = 0;
  int cleared = 0;
  std::map<std::string, FakePlugin> plugins;
  // Not owned: a registered plug-in must live as long as lookups may reach it. Registering one
  // twice lists it twice.
  std::vector<VLMPluginInstanceInterface *> registered;
  std::map<std::string, void *> cookies;
  std::vector<std::string> lookups;
  std::vector<std::pair<WinDomainInterface *, WinDomainInterface *>> mirrorCopies;
  // The arguments of one relabelSeriesSlicesDynScans call, kept in call order; nothing is
  // relabelled.
  struct Relabel {
    WinDomainInterface *window;
    int slices, dynamics;
    SeriesOrder order;
    AllImages all;
  };
  std::vector<Relabel> relabels;
  std::vector<std::pair<WinDomainInterface *, WinDomainInterface *>> layoutCopies;

private:
  VLMHostInterface *replaced;
};

} // namespace velm_test
