#pragma once
// Stand-ins for what the pipeline reaches: a host that finds plug-ins by
// name, plug-ins that record the actions performed on them, and window
// domains that can close and be split.

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/tests/StubWinDomain.h"
#include "utilities/NApplicationGlobals.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class FakePlugin : public VLMPluginInstanceInterface {
public:
  explicit FakePlugin(std::string name) : name(std::move(name)) {}
  void init(VLMHostInterface *) override {}
  std::string getName() override { return name; }
  std::string getPackageName() override { return "lib" + name + "Module.so"; }
  unsigned getNumActions() override { return 0; }
  std::string getActionName(unsigned) override { return {}; }
  std::string getActionDescription(unsigned) override { return {}; }
  std::string getQualifiedActionName(unsigned) override { return {}; }
  bool isActionEnabled(unsigned) override { return true; }
  bool isMenuAction(unsigned) override { return false; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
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

// Knows plug-ins by module name only; everything else answers empty.
class FakeHost : public VLMHostInterface {
public:
  FakeHost() { ModloaderReference::getInstance()->setReference(this); }
  ~FakeHost() { ModloaderReference::getInstance()->setReference(nullptr); }
  FakeHost(const FakeHost &) = delete;
  FakeHost &operator=(const FakeHost &) = delete;

  FakePlugin &Add(const std::string &name) { return plugins.try_emplace(name, name).first->second; }

  using VLMHostInterface::getActionIndex;
  using VLMHostInterface::getPlugin;
  std::string getName() override { return "fake host"; }
  WinDomainInterface *getActiveDomainIF() override { return nullptr; }
  WinDomainInterface *getNamedDomainIF(const std::string &) override { return nullptr; }
  WinDomainInterface *getCurrentDomainIF() override { return nullptr; }
  WinDomainInterface *getDomainIF(int) override { return nullptr; }
  void setCurrentDomainIF(WinDomainInterface *) override {}
  int getNumberOfDomains() override { return 0; }
  void clearAllDomains() override {}
  MainFormInterface *getMainFormIF() override { return nullptr; }
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    lookups.push_back(name);
    auto it = plugins.find(name);
    return it == plugins.end() ? nullptr : &it->second;
  }
  VLMPluginInstanceInterface *getPlugin(unsigned short) override { return nullptr; }
  VLMPluginInstanceInterface *getPlugin(TModifier) override { return nullptr; }
  unsigned getActionIndex(unsigned short) override { return ~0u; }
  unsigned getActionIndex(TModifier) override { return ~0u; }
  unsigned getActionIndex(const std::string &) override { return ~0u; }
  void setCookie(const std::string &, void *) override {}
  void *getCookie(const std::string &) override { return nullptr; }
  void getLoadedPlugins(plat::TStringList *) override {}
  bool loadPlugin(const std::string &) override { return false; }
  void unloadPlugin(const std::string &) override {}
  bool registerPlugin(VLMPluginInstanceInterface *, TMenuItem *, TShortCutList *,
                      plat::TStringList *) override {
    return false;
  }
  bool registerPlugin(VLMPluginInstanceInterface *) override { return false; }

  std::map<std::string, FakePlugin> plugins;
  std::vector<std::string> lookups;
};

// A domain that can close (aspect 0) and be split into single domains.
class FakeDomain : public StubWinDomain {
public:
  explicit FakeDomain(bool multiDim = false) : multiDim(multiDim) {}
  ~FakeDomain() { Close(); }
  FakeDomain(const FakeDomain &) = delete;
  FakeDomain &operator=(const FakeDomain &) = delete;

  // Tells the observers, as a domain does when it goes away.
  void Close() {
    if (!closed)
      observable.notify(Domain::makeAspectSet(0));
    closed = true;
  }
  Observable *getObservable() override { return &observable; }
  bool isMultiDim() override { return multiDim; }
  void splitMultiDim(int) override {
    multiDim = false;
    ++splits;
  }
  void mergeMultiDim() override {
    multiDim = true;
    ++merges;
  }

  Domain observable;
  bool multiDim;
  bool closed = false;
  int splits = 0;
  int merges = 0;
};
