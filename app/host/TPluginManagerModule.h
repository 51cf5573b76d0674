#pragma once
// The main program's side of the plug-in contract. At start-up the main
// window has the host load every module library of the plugins folder; each
// module registers its one instance while it is being loaded, and the host
// turns every action of it into a TPluginAction, shown in the "M&odules" menu
// when the module asks for it. Through VLMHostInterface the modules reach the
// image windows' domains, find each other by name, exchange cookies and load
// and unload packages.
//
// The logic has no user interface: the main window is reached through
// HostFrameInterface and the menu through TMenuItem, which the window
// implements. Main thread only.

#include "modloader/VLMHostInterface.h"
#include "platform/rtl/Classes.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/TModifier.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class QWidget;

// A key with its modifiers: the key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt. 0 is no shortcut.
using TShortCut = unsigned short;
// Texts such as "Ctrl+Shift+F2", "Alt+X", "Del"; 0 for an empty or unknown text.
TShortCut TextToShortCut(const std::string &text);

// One action of a module: runs the module's action of that index. Views of
// the action (menu items) observe it: aspect 0 when it goes away, 1 when its
// enabled state or shortcut changed.
class TPluginAction : public Domain {
public:
  TPluginAction(VLMPluginInstanceInterface *plugin, unsigned index);
  ~TPluginAction() override;
  TPluginAction(const TPluginAction &) = delete;
  TPluginAction &operator=(const TPluginAction &) = delete;

  // Takes the enabled state from the module; false without one.
  bool Update();
  // Performs the module's action; false without a module. What the action
  // raises is reported with its caption (ReportActionFailure).
  bool Execute();
  void OnActionExecute() { Execute(); }

  VLMPluginInstanceInterface *getPlugin() const { return plugin; }
  unsigned getActionIndex() const { return actionIndex; }
  TModifier getActionModifier() const { return modifier; }
  void setActionModifier(TModifier m) { modifier = m; }

  const std::string &getCaption() const { return caption; }
  const std::string &getHint() const { return hint; }
  bool getEnabled() const { return enabled; }
  TShortCut getShortCut() const { return shortCut; }
  void setShortCut(TShortCut value);

private:
  VLMPluginInstanceInterface *plugin;
  unsigned actionIndex;
  TModifier modifier;
  std::string caption;
  std::string hint;
  bool enabled = true;
  TShortCut shortCut = 0;
};

// The menu the host appends menu actions to (the main window's "M&odules").
class TMenuItem {
public:
  // Appends an item showing the action's caption, hint, enabled state and
  // shortcut, that runs it.
  virtual void AddActionItem(TPluginAction *action) = 0;
  virtual int Count() = 0;
  virtual std::string ItemCaption(int index) = 0;
  // Takes the item out of the menu.
  virtual void Remove(int index) = 0;

protected:
  ~TMenuItem() = default;
};

// name=value lines: a qualified action name and a shortcut text.
class TShortCutList : public plat::TStringList {};

// What the host needs of the main window.
class HostFrameInterface {
public:
  // Null when the window is not the main window.
  virtual MainFormInterface *getMainFormIF() = 0;
  // The domain of the active child window when that is an image window.
  virtual WinDomainInterface *getActiveChildDomainIF() = 0;
  // The domain of the index-th child window when that is an image window.
  virtual WinDomainInterface *getChildDomainIF(int index) = 0;
  // Brings the widget to the front when it is a window.
  virtual void bringToFront(QWidget *component) = 0;
  virtual void closeAllImageWindows() = 0;
  // The title of an open window whose class a module's code holds (`inModule`
  // answers for the address of a window object's table of virtual
  // operations); "" when no such window is open, as for a frame that shows
  // no windows of modules.
  virtual std::string openWindowOf(const std::function<bool(const void *)> &) { return {}; }

protected:
  ~HostFrameInterface() = default;
};

class TPluginManagerModule final : public VLMHostInterface {
public:
  // The single host: made on the first call and published in
  // ModloaderReference before any module is loaded.
  static TPluginManagerModule *getInstance(HostFrameInterface *owner, TMenuItem *pluginMenu);
  static TPluginManagerModule *getInstance(HostFrameInterface *owner);
  // The host if one was made.
  static TPluginManagerModule *peekInstance();
  static void deleteInstance();

  explicit TPluginManagerModule(HostFrameInterface *owner);
  TPluginManagerModule(HostFrameInterface *owner, TMenuItem *pluginMenu, TShortCutList *shortcuts,
                       plat::TStringList *modifiers);
  // Unloads every package and withdraws the host from ModloaderReference.
  ~TPluginManagerModule();
  TPluginManagerModule(const TPluginManagerModule &) = delete;
  TPluginManagerModule &operator=(const TPluginManagerModule &) = delete;

  // "bpl" for ".bpl" and ".so" (letter case ignored), "dll" for ".dll", else "unknown".
  static std::string getPluginType(const std::string &fileName);
  // Closes every package, after its actions are gone.
  void unloadPlugins();

  // Loads the module libraries lib<Name>Module.so of the folder in file-name
  // order, letter case ignored. status hears "Loading module: " and each file
  // name; a package that cannot be loaded is handed to failed with its reason
  // and skipped. The process's current folder is the plugins folder meanwhile.
  void LoadModuleFolder(const std::string &folder, const std::function<void(const std::string &)> &status,
                        const std::function<void(const std::string &)> &failed);
  // The module files of a folder in the order they are loaded.
  static std::vector<std::string> ListModuleFiles(const std::string &folder);
  // Why the last loadPlugin answered false.
  const std::string &GetLastLoadError() const { return lastLoadError; }

  const std::vector<std::unique_ptr<TPluginAction>> &PluginActionManager() const { return actions; }
  TMenuItem *getPluginMenu() const { return pluginMenu; }

  using VLMHostInterface::getActionIndex;
  using VLMHostInterface::getPlugin;
  std::string getName() override;
  WinDomainInterface *getActiveDomainIF() override;
  WinDomainInterface *getNamedDomainIF(const std::string &name) override;
  WinDomainInterface *getCurrentDomainIF() override;
  WinDomainInterface *getDomainIF(int index) override;
  void setCurrentDomainIF(WinDomainInterface *domain) override;
  int getNumberOfDomains() override;
  void clearAllDomains() override;
  MainFormInterface *getMainFormIF() override;
  VLMPluginInstanceInterface *getPlugin(const std::string &packageName) override;
  VLMPluginInstanceInterface *getPlugin(unsigned short shortcut) override;
  VLMPluginInstanceInterface *getPlugin(TModifier modifier) override;
  unsigned getActionIndex(unsigned short shortcut) override;
  unsigned getActionIndex(TModifier modifier) override;
  unsigned getActionIndex(const std::string &actionName) override;
  void setCookie(const std::string &name, void *value) override;
  void *getCookie(const std::string &name) override;
  void getLoadedPlugins(plat::TStringList *list) override;
  // A file already loaded under another name (a path, a bare name: the same
  // device and inode) answers true and runs nothing.
  bool loadPlugin(const std::string &fileName) override;
  // Finds the package also by the path it was loaded with. Refused, with an
  // exception naming the window, while a window of the module is open:
  // unloading would leave it without its code.
  void unloadPlugin(const std::string &name) override;
  bool registerPlugin(VLMPluginInstanceInterface *plugin, TMenuItem *menu, TShortCutList *shortcuts,
                      plat::TStringList *modifiers) override;
  bool registerPlugin(VLMPluginInstanceInterface *plugin) override;
  void copySeriesMirrorFlags(WinDomainInterface *from, WinDomainInterface *to) override;
  void relabelSeriesSlicesDynScans(WinDomainInterface *window, int slices, int dynamics, SeriesOrder order,
                                   AllImages all) override;
  void copySeriesLayout(WinDomainInterface *from, WinDomainInterface *to) override;

private:
  struct Package {
    void *handle = nullptr;
    std::string moduleName; // <Name> of lib<Name>Module.so
    bool isModule = false;  // has load<Name> and unload<Name>
    dev_t device = 0;       // the file, whatever name it was loaded by
    ino_t inode = 0;
    // The instances its loading registered, and the address ranges of the
    // libraries its loading mapped (the module's and the ones it brought).
    std::vector<VLMPluginInstanceInterface *> plugins;
    std::vector<std::pair<uintptr_t, uintptr_t>> code;
    bool Holds(const void *address) const;
  };
  static void ClosePackage(const Package &package);
  // The first action whose plug-in matches, or null.
  TPluginAction *FindAction(const std::function<bool(const TPluginAction &)> &match) const;

  HostFrameInterface *owner;
  TMenuItem *pluginMenu = nullptr;
  TShortCutList *shortcutList = nullptr;
  plat::TStringList *modifierList = nullptr;
  std::map<std::string, Package> packages;
  std::vector<std::pair<std::string, void *>> cookies;
  std::vector<std::unique_ptr<TPluginAction>> actions;
  std::string lastLoadError;
  Package *loading = nullptr; // the package whose load function runs now

  static TPluginManagerModule *instance;
};
