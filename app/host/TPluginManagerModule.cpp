/*
 * Loads module libraries with dlopen, runs their load functions and turns the plugins they
 * register into menu actions, shortcuts and look-ups. loadPlugin sets the package being loaded,
 * calls the module's load function, and registerPlugin, reached from there, records the plugin in
 * that package and appends its actions. The action list is also the index for the getPlugin and
 * getActionIndex look-ups. Unloading goes the other way: actions are dropped first, then the
 * module's unload function runs and the library is closed. The domain functions pass requests on
 * to WinDomainContainer and to the owner frame, which may be null.
 */
#include "app/host/TPluginManagerModule.h"

#include "app/domain/ImageSeries.h"
#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/ActionFailures.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <link.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <utility>

// Set by getInstance and reset by the destructor, so after deleteInstance a later getInstance
// makes a new host.
TPluginManagerModule *TPluginManagerModule::instance = nullptr;

namespace {

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values other than EOF, which a plain char above 127 can be.
std::string Lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The size test must come first: without it the unsigned subtraction would wrap for a tail longer
// than the text.
bool EndsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// <Name> of lib<Name>Module.so (and of other file names, the base name
// without "lib" in front and "Module" at the end).
std::string ModuleName(const std::string &fileName) {
  // For "plugins/libDemoModule.so" the steps leave "libDemoModule.so", "libDemoModule",
  // "DemoModule" and at last "Demo". loadPlugin and ClosePackage build the symbol names from the
  // result, here loadDemo and unloadDemo, so letter case is kept.
  std::string name = plat::ExtractFileName(fileName);
  const std::string ext = plat::ExtractFileExt(name);
  name.resize(name.size() - ext.size());
  if (name.rfind("lib", 0) == 0)
    name.erase(0, 3);
  if (EndsWith(name, "Module"))
    name.resize(name.size() - 6);
  return name;
}

// Menu captions can carry "&" as the mnemonic mark, so it is taken out before an item is compared
// with an action's caption.
std::string NoAmpersands(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// The value of the line "name=value" of a list; "" when there is none.
std::string ValueOf(const plat::TStringList &list, const std::string &name) {
  // The length test keeps line[name.size()] in range, and the test for '=' keeps "Open" from
  // matching "OpenAll=F2". Letter case counts, and the first matching line wins.
  for (const std::string &line : list.Lines())
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '=')
      return line.substr(name.size() + 1);
  return {};
}

// Null when the library exports no such symbol; callers test for that before calling.
PluginEntryFunction EntryPoint(void *handle, const std::string &name) {
  return reinterpret_cast<PluginEntryFunction>(dlsym(handle, name.c_str()));
}

using AddressRanges = std::vector<std::pair<uintptr_t, uintptr_t>>;

// The loaded segments of every library mapped now, one entry per library.
std::vector<AddressRanges> MappedLibraries() {
  std::vector<AddressRanges> libraries;
  // The callback must be a plain function pointer, so the lambda captures nothing and gets the
  // vector through the data argument.
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        AddressRanges ranges;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &segment = info->dlpi_phdr[i];
          // Program headers hold addresses relative to the library; adding dlpi_addr gives the
          // real ones. The end is exclusive and uses p_memsz, so zero-filled data beyond the
          // file's content is included.
          if (segment.p_type == PT_LOAD)
            ranges.emplace_back(info->dlpi_addr + segment.p_vaddr,
                                info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
        }
        // Leaving out libraries without loaded segments lets MappedSince call front() on each
        // entry.
        if (!ranges.empty())
          static_cast<std::vector<AddressRanges> *>(data)->push_back(std::move(ranges));
        // Zero continues the walk; any other value would end it after this library.
        return 0;
      },
      &libraries);
  return libraries;
}

// The segments of the libraries mapped since `before` was taken.
AddressRanges MappedSince(const std::vector<AddressRanges> &before) {
  AddressRanges added;
  for (const AddressRanges &library : MappedLibraries()) {
    // A library is recognised by its first segment's address range, which stays the same for as
    // long as it is mapped.
    const bool old = std::any_of(before.begin(), before.end(),
                                 [&](const AddressRanges &b) { return b.front() == library.front(); });
    if (!old)
      added.insert(added.end(), library.begin(), library.end());
  }
  return added;
}

// The address ranges a module library's first loading mapped, by its handle.
// A library stays mapped until the process ends, so loading it again maps
// nothing new and hands back the same handle: its ranges are the ones its
// first loading found.
std::map<void *, AddressRanges> &RangesOfLibraries() {
  // Made at first use and kept outside the host, so the ranges are still known when a host is
  // deleted and another one loads the same library.
  static std::map<void *, AddressRanges> ranges;
  return ranges;
}

} // namespace

// ---- Shortcuts

TShortCut TextToShortCut(const std::string &text) {
  // Names are in lower case because the text is lowered before it is compared with them.
  static const std::pair<const char *, unsigned> kNamed[] = {
      {"bksp", 0x08}, {"tab", 0x09},   {"enter", 0x0D}, {"esc", 0x1B},  {"space", 0x20},
      {"pgup", 0x21}, {"pgdn", 0x22},  {"end", 0x23},   {"home", 0x24}, {"left", 0x25},
      {"up", 0x26},   {"right", 0x27}, {"down", 0x28},  {"ins", 0x2D},  {"del", 0x2E}};
  unsigned modifiers = 0;
  std::string rest = text;
  // Takes prefixes off one at a time, in any order and letter case. "Ctrl+Shift+F2" sets 0x4000,
  // then 0x2000, and leaves "F2"; the key code is 0x70 + 1 = 0x71, so the result is 0x6071.
  for (;;) {
    const std::string lower = Lower(rest);
    if (lower.rfind("shift+", 0) == 0) {
      modifiers |= 0x2000;
      rest.erase(0, 6);
    } else if (lower.rfind("ctrl+", 0) == 0) {
      modifiers |= 0x4000;
      rest.erase(0, 5);
    } else if (lower.rfind("alt+", 0) == 0) {
      modifiers |= 0x8000;
      rest.erase(0, 4);
    } else {
      break;
    }
  }
  const std::string key = Lower(rest);
  unsigned code = 0;
  // A letter or digit is its own upper-case character code: "Alt+x" gives 0x58 for 'X' and 0x8058
  // in all. A lone "f" is taken here as a letter, which is why the function key branch asks for at
  // least two characters.
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    code = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(key[0])));
  } else if (key.size() >= 2 && key[0] == 'f' &&
             std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = std::stoi(key.substr(1));
    // Only F1 to F24 exist here; "F0" or "F25" leaves the code at 0 and so yields no shortcut.
    if (n >= 1 && n <= 24)
      code = 0x70 + static_cast<unsigned>(n - 1);
  } else {
    for (const auto &[name, value] : kNamed)
      if (key == name)
        code = value;
  }
  // Modifiers without a known key, such as "Ctrl+", give 0 and not a bare modifier value.
  return code ? static_cast<TShortCut>(code | modifiers) : 0;
}

// ---- TPluginAction

TPluginAction::TPluginAction(VLMPluginInstanceInterface *plugin, unsigned index)
    : plugin(plugin), actionIndex(index) {
  // Caption and hint are read once and kept. Later comparisons with menu items and action names
  // use this caption, not a fresh answer from the module.
  if (plugin) {
    caption = plugin->getActionName(index);
    hint = plugin->getActionDescription(index);
  }
  // enabled starts as true, so this notifies only when the module reports the action as disabled.
  Update();
}

// Tells observers that the action is going away, so that they can drop their pointer to it while
// it still exists.
TPluginAction::~TPluginAction() { notify(makeAspectSet(0)); }

// Observers hear of a change only, not of each poll, so calling this often is cheap for them. The
// result says whether there is a module, not whether the state changed.
bool TPluginAction::Update() {
  if (!plugin)
    return false;
  const bool now = plugin->isActionEnabled(actionIndex);
  if (now != enabled) {
    enabled = now;
    notify(makeAspectSet(1));
  }
  return true;
}

// True means that the module was asked to act, not that the action succeeded: a failure is
// reported inside RunReportingFailure.
bool TPluginAction::Execute() {
  if (!plugin)
    return false;
  // A menu item or a shortcut: what the module lets out is reported with the
  // action's name, and the program goes on.
  RunReportingFailure(caption, [this] { plugin->performAction(actionIndex); });
  return true;
}

// Notifies even when the value is unchanged, unlike Update.
void TPluginAction::setShortCut(TShortCut value) {
  shortCut = value;
  notify(makeAspectSet(1));
}

// ---- The host singleton

TPluginManagerModule *TPluginManagerModule::getInstance(HostFrameInterface *owner, TMenuItem *pluginMenu) {
  // Owner and menu count only on the call that makes the host; later calls return the existing one
  // and ignore their arguments. The lists for shortcuts and modifiers are null here, so plugins
  // registered through the one-argument registerPlugin get neither from this host.
  if (!instance) {
    instance = new TPluginManagerModule(owner, pluginMenu, nullptr, nullptr);
    ModloaderReference::getInstance()->setReference(instance);
  }
  return instance;
}

TPluginManagerModule *TPluginManagerModule::getInstance(HostFrameInterface *owner) {
  return getInstance(owner, nullptr);
}

TPluginManagerModule *TPluginManagerModule::peekInstance() { return instance; }

// Does nothing when there is no host; the destructor resets the pointer.
void TPluginManagerModule::deleteInstance() { delete instance; }

// A host made this way has no menu and no lists, and is neither published nor returned by
// peekInstance.
TPluginManagerModule::TPluginManagerModule(HostFrameInterface *owner) : owner(owner) {}

TPluginManagerModule::TPluginManagerModule(HostFrameInterface *owner, TMenuItem *pluginMenu,
                                           TShortCutList *shortcuts, plat::TStringList *modifiers)
    : owner(owner), pluginMenu(pluginMenu), shortcutList(shortcuts), modifierList(modifiers) {}

// The packages are unloaded while the host is still published and its cookies still exist, because
// the modules' unload functions run now and may call back into it. The reference and the instance
// pointer are cleared only if they name this object, so destroying a separately made host leaves
// the single one in place.
TPluginManagerModule::~TPluginManagerModule() {
  unloadPlugins();
  cookies.clear();
  if (ModloaderReference::getInstance()->getReference() == this)
    ModloaderReference::getInstance()->setReference(nullptr);
  if (instance == this)
    instance = nullptr;
}

// Decides in loadPlugin whether load and unload functions are expected: "bpl" libraries must have
// a load function, "dll" ones are just opened.
std::string TPluginManagerModule::getPluginType(const std::string &fileName) {
  const std::string ext = Lower(plat::ExtractFileExt(fileName));
  if (ext == ".bpl" || ext == ".so")
    return "bpl";
  if (ext == ".dll")
    return "dll";
  return "unknown";
}

// ---- Packages

bool TPluginManagerModule::Package::Holds(const void *address) const {
  // Ranges are half open: 0x1000 to 0x2000 holds 0x1FFF but not 0x2000.
  const auto a = reinterpret_cast<uintptr_t>(address);
  return std::any_of(code.begin(), code.end(), [a](const auto &r) { return a >= r.first && a < r.second; });
}

void TPluginManagerModule::ClosePackage(const Package &package) {
  // Also run by the host's destructor: what the module's unload lets out is
  // reported, and the library is closed all the same. Closing it does not
  // unmap it (it was opened to stay): texts and tables of the module that the
  // window system's selection, the clipboard or the application object still
  // hold stay valid until the process ends, when the application object frees
  // them after the host has gone.
  if (package.isModule)
    if (PluginEntryFunction unload = EntryPoint(package.handle, "unload" + package.moduleName))
      RunReportingFailure("Unloading module " + package.moduleName, unload);
  dlclose(package.handle);
}

bool TPluginManagerModule::loadPlugin(const std::string &fileName) {
  // Cleared first, so that GetLastLoadError never shows the reason of an earlier call.
  lastLoadError.clear();
  const std::string type = getPluginType(fileName);
  // The key is the name exactly as the caller gave it; other spellings of the same file are caught
  // by device and inode below.
  if (packages.count(fileName))
    return true;
  if (type == "unknown") {
    lastLoadError = fileName + " is not a module library.";
    return false;
  }
  // A bare name is looked for in the current folder, as a file name is.
  const std::string path = fileName.find('/') == std::string::npos ? "./" + fileName : fileName;
  // The same file under another name: the loader would hand back the mapped
  // library, and its load function would run a second time.
  struct stat file {};
  // A failed stat does not end the load: dlopen is still tried and gives the reason. The file's
  // identity is then neither compared nor stored.
  const bool found = ::stat(path.c_str(), &file) == 0;
  if (found)
    for (const auto &[name, loaded] : packages)
      if (loaded.device == file.st_dev && loaded.inode == file.st_ino)
        return true;
  // Must be taken before dlopen, since the new library and the ones it brings are found by
  // comparing with this list.
  const std::vector<AddressRanges> before = MappedLibraries();
  // A module library is never unmapped (see ClosePackage): loaded again after
  // an unload, it is the same library, its static data as the unload left it,
  // and only its load function runs again.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and its result kept.
    const char *reason = dlerror();
    lastLoadError =
        "The module " + fileName + " could not be loaded:\n" + (reason ? reason : "unknown reason");
    return false;
  }
  Package package;
  package.handle = handle;
  package.moduleName = ModuleName(fileName);
  package.isModule = type == "bpl";
  if (found) {
    package.device = file.st_dev;
    package.inode = file.st_ino;
  }
  if (package.isModule) {
    // The entry point's name comes from the file name, so renaming a module file without its
    // exported functions makes it fail here.
    PluginEntryFunction load = EntryPoint(handle, "load" + package.moduleName);
    if (!load) {
      lastLoadError = "The module " + fileName + " has no function load" + package.moduleName + ".";
      dlclose(handle);
      return false;
    }
    // Marks where this module's actions begin; after a failure the list is cut back to this
    // length.
    const size_t actionsBefore = actions.size();
    std::string failure;
    // A module may load another one from its load function.
    Package *const outer = std::exchange(loading, &package);
    try {
      load();
    } catch (const std::exception &e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown error";
    }
    // Restored after a failure as well, so that registrations that follow go to the outer package,
    // or to none, and not to this local object.
    loading = outer;
    if (!failure.empty()) {
      // Whatever the module registered before it failed goes; the library
      // stays mapped, as objects of it may still be referenced.
      while (actions.size() > actionsBefore) {
        // Works from the back of the list. The menu items go first, found by caption, while the
        // action they show still exists; pop_back then destroys the action, which notifies its
        // observers.
        TPluginAction *action = actions.back().get();
        if (pluginMenu)
          for (int i = pluginMenu->Count() - 1; i >= 0; --i)
            if (NoAmpersands(pluginMenu->ItemCaption(i)) == action->getCaption())
              pluginMenu->Remove(i);
        actions.pop_back();
      }
      lastLoadError = "The module " + fileName + " failed while loading:\n" + failure;
      return false;
    }
  }
  // On a first load the entry is new and empty and takes the ranges just mapped. On a reload
  // nothing new is mapped, and the ranges stored earlier are used again, so Holds still works.
  AddressRanges &ranges = RangesOfLibraries()[handle];
  for (const auto &range : MappedSince(before))
    if (std::find(ranges.begin(), ranges.end(), range) == ranges.end())
      ranges.push_back(range);
  package.code = ranges;
  // Entered only after the load function has succeeded. A module that this one loaded from its
  // load function is therefore already in the map.
  packages.emplace(fileName, std::move(package));
  return true;
}

void TPluginManagerModule::unloadPlugin(const std::string &name) {
  // Looks for the exact name used for loading first, then falls back to getPlugin. A name known to
  // neither is ignored, while a plugin found without a package under that name raises an
  // exception.
  auto entry = packages.find(name);
  // The name it was loaded with (a path too) names its own instance.
  VLMPluginInstanceInterface *plugin = entry != packages.end() && !entry->second.plugins.empty()
                                           ? entry->second.plugins.front()
                                           : getPlugin(name);
  if (!plugin)
    return;
  if (entry == packages.end())
    throw plat::Exception(name + " was not found in the internal plugin list; unloading aborted!");
  // A window whose code went with the library would fail at its next event;
  // closing it for the user could lose what it holds.
  if (owner) {
    const Package &loaded = entry->second;
    // Asked before the package, menu or actions are touched, so a refusal leaves the module loaded
    // and working.
    const std::string window = owner->openWindowOf([&loaded](const void *a) { return loaded.Holds(a); });
    if (!window.empty())
      throw plat::Exception("The module " + name + " cannot be unloaded while its window \"" + window +
                            "\" is open.");
  }
  // A copy, because erasing the entry destroys the original while the handle and module name are
  // still needed by ClosePackage at the end.
  const Package package = entry->second;
  packages.erase(entry);
  if (pluginMenu)
    for (unsigned j = 0; j < plugin->getNumActions(); ++j) {
      const std::string caption = plugin->getActionName(j);
      for (int i = pluginMenu->Count() - 1; i >= 0; --i)
        if (NoAmpersands(pluginMenu->ItemCaption(i)) == caption)
          pluginMenu->Remove(i);
    }
  // Everything asked of the plugin is asked before ClosePackage, which runs the module's unload
  // function. The actions hold pointers to the plugin, so they too go before it.
  const std::string moduleName = plugin->getName();
  actions.erase(std::remove_if(actions.begin(), actions.end(),
                               [&](const std::unique_ptr<TPluginAction> &a) {
                                 return a->getPlugin() && a->getPlugin()->getName() == moduleName;
                               }),
                actions.end());
  ClosePackage(package);
}

void TPluginManagerModule::unloadPlugins() {
  // The actions call into the modules: they go before the libraries do.
  actions.clear();
  // Packages are closed in the order of their names, as the map keeps them, not in the order they
  // were loaded.
  for (const auto &[name, package] : packages)
    ClosePackage(package);
  packages.clear();
}

std::vector<std::string> TPluginManagerModule::ListModuleFiles(const std::string &folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code typeError;
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(typeError))
      continue;
    // "lib" and "Module.so" take 12 characters, so a longer name leaves at least one for the
    // module's own name; "libModule.so" is passed over. Letter case counts here, unlike in the
    // sorting.
    if (name.size() > 12 && name.rfind("lib", 0) == 0 && EndsWith(name, "Module.so"))
      files.push_back(name);
  }
  // Names that differ only in letter case are ordered by their bytes, so the load order does not
  // depend on the order in which the folder is read.
  std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  return files;
}

void TPluginManagerModule::LoadModuleFolder(const std::string &folder,
                                            const std::function<void(const std::string &)> &status,
                                            const std::function<void(const std::string &)> &failed) {
  std::error_code ec;
  // Kept for the way back. loadPlugin looks for a bare name in the current folder, which is why
  // the folder is entered before the loop.
  const std::filesystem::path before = std::filesystem::current_path(ec);
  std::filesystem::current_path(folder, ec);
  // When the folder cannot be entered nothing is loaded, and neither status nor failed is called.
  if (!ec)
    for (const std::string &file : ListModuleFiles(folder)) {
      if (status)
        status("Loading module: " + file);
      if (!loadPlugin(file) && failed)
        failed(lastLoadError);
    }
  if (!before.empty())
    std::filesystem::current_path(before, ec);
}

// ---- Registration

bool TPluginManagerModule::registerPlugin(VLMPluginInstanceInterface *plugin, TMenuItem *menu,
                                          TShortCutList *shortcuts, plat::TStringList *modifiers) {
  if (!plugin)
    return false;
  // Set only while a load function runs. A plugin registered at another time gets its actions but
  // belongs to no package.
  if (loading)
    loading->plugins.push_back(plugin);
  // The plugin receives the host before it is asked for its actions, so it can use the host when
  // answering.
  plugin->init(this);
  const unsigned n = plugin->getNumActions();
  for (unsigned i = 0; i < n; ++i) {
    // Each action is held by pointer, so its address stays the same when the vector grows; menu
    // items keep that address.
    actions.push_back(std::make_unique<TPluginAction>(plugin, i));
    TPluginAction *action = actions.back().get();
    if (menu && plugin->isMenuAction(i))
      menu->AddActionItem(action);
    // An action without a line in the list gets the empty text, which TextToShortCut turns into 0,
    // no shortcut.
    if (shortcuts && plugin->isShortCutAction(i))
      action->setShortCut(TextToShortCut(ValueOf(*shortcuts, plugin->getQualifiedActionName(i))));
    if (modifiers && plugin->isCombinedAction(i))
      action->setActionModifier(TModifier(ValueOf(*modifiers, plugin->getQualifiedActionName(i))));
  }
  return true;
}

bool TPluginManagerModule::registerPlugin(VLMPluginInstanceInterface *plugin) {
  return registerPlugin(plugin, pluginMenu, shortcutList, modifierList);
}

void TPluginManagerModule::copySeriesMirrorFlags(WinDomainInterface *from, WinDomainInterface *to) {
  // Needs an image series on both sides; if either is missing, nothing is changed.
  ImageSeries *source = from ? from->getImageSeries() : nullptr;
  ImageSeries *target = to ? to->getImageSeries() : nullptr;
  if (!source || !target)
    return;
  target->rowsMirrored = source->rowsMirrored;
  target->columnsMirrored = source->columnsMirrored;
  target->fromNifti = source->fromNifti;
}

void TPluginManagerModule::relabelSeriesSlicesDynScans(WinDomainInterface *window, int slices, int dynamics,
                                                       SeriesOrder order, AllImages all) {
  if (ImageSeries *series = window ? window->getImageSeries() : nullptr)
    series->relabel(slices, dynamics, order, all);
}

void TPluginManagerModule::copySeriesLayout(WinDomainInterface *from, WinDomainInterface *to) {
  ImageSeries *source = from ? from->getImageSeries() : nullptr;
  ImageSeries *target = to ? to->getImageSeries() : nullptr;
  if (source && target)
    target->copyLayout(*source);
}

// ---- Look-ups

TPluginAction *
TPluginManagerModule::FindAction(const std::function<bool(const TPluginAction &)> &match) const {
  // Actions without a plugin are skipped before match is called, so the look-ups may use
  // getPlugin() without testing it. With several matches the one registered first wins.
  for (const auto &action : actions)
    if (action->getPlugin() && match(*action))
      return action.get();
  return nullptr;
}

VLMPluginInstanceInterface *TPluginManagerModule::getPlugin(const std::string &packageName) {
  // Compares the package name as given first, then the plugin's own name with the library
  // extension cut off: "Demo.bpl" looks for "Demo". Only the extension goes, so "libDemoModule.so"
  // looks for "libDemoModule". The search runs over actions, so a plugin without any cannot be
  // found.
  if (TPluginAction *a =
          FindAction([&](const TPluginAction &x) { return x.getPlugin()->getPackageName() == packageName; }))
    return a->getPlugin();
  std::string stripped = packageName;
  const std::string type = getPluginType(packageName);
  if (type != "unknown") {
    const std::string ext = Lower(plat::ExtractFileExt(packageName));
    const std::string marker = type == "dll" ? ".dll" : ext == ".so" ? ".so" : ".bpl";
    const size_t at = packageName.find(marker);
    stripped = at == std::string::npos ? std::string() : packageName.substr(0, at);
  }
  if (TPluginAction *a =
          FindAction([&](const TPluginAction &x) { return x.getPlugin()->getName() == stripped; }))
    return a->getPlugin();
  return nullptr;
}

VLMPluginInstanceInterface *TPluginManagerModule::getPlugin(unsigned short shortcut) {
  TPluginAction *a = FindAction([&](const TPluginAction &x) { return x.getShortCut() == shortcut; });
  return a ? a->getPlugin() : nullptr;
}

VLMPluginInstanceInterface *TPluginManagerModule::getPlugin(TModifier modifier) {
  TPluginAction *a = FindAction([&](const TPluginAction &x) { return x.getActionModifier() == modifier; });
  return a ? a->getPlugin() : nullptr;
}

// The index counts within the action's own plugin, so it is of use only together with getPlugin
// for the same shortcut. Both use the same test and order and thus pick the same action. ~0u means
// none, as 0 is a valid index.
unsigned TPluginManagerModule::getActionIndex(unsigned short shortcut) {
  TPluginAction *a = FindAction([&](const TPluginAction &x) { return x.getShortCut() == shortcut; });
  return a ? a->getActionIndex() : ~0u;
}

unsigned TPluginManagerModule::getActionIndex(TModifier modifier) {
  TPluginAction *a = FindAction([&](const TPluginAction &x) { return x.getActionModifier() == modifier; });
  return a ? a->getActionIndex() : ~0u;
}

// Searches the captions of all modules, so when two modules share an action name the first one
// registered answers.
unsigned TPluginManagerModule::getActionIndex(const std::string &actionName) {
  TPluginAction *a = FindAction([&](const TPluginAction &x) { return x.getCaption() == actionName; });
  return a ? a->getActionIndex() : ~0u;
}

// ---- Cookies and loaded packages

void TPluginManagerModule::setCookie(const std::string &name, void *value) {
  // Replaces an earlier cookie whose name differs at most in letter case. Only the pointer is
  // stored and the host never frees it, so whoever sets it must keep the object alive.
  const std::string key = Lower(name);
  cookies.erase(
      std::remove_if(cookies.begin(), cookies.end(),
                     [&](const std::pair<std::string, void *> &c) { return Lower(c.first) == key; }),
      cookies.end());
  cookies.emplace_back(name, value);
}

void *TPluginManagerModule::getCookie(const std::string &name) {
  const std::string key = Lower(name);
  for (const auto &[n, value] : cookies)
    if (Lower(n) == key)
      return value;
  // A cookie set to null looks the same to the caller as one that was never set.
  return nullptr;
}

void TPluginManagerModule::getLoadedPlugins(plat::TStringList *list) {
  if (!list)
    return;
  // Adds to what the list already holds and leaves out names it contains, so the caller's own
  // entries stay.
  for (const auto &[name, package] : packages)
    if (list->IndexOf(name) < 0)
      list->Add(name);
}

// ---- Domains and the main window

std::string TPluginManagerModule::getName() { return "VLM Host Plugin Manager"; }

WinDomainInterface *TPluginManagerModule::getActiveDomainIF() {
  // The container's current domain comes first; the active child window is asked only when there
  // is none.
  if (WinDomain *current = WinDomainContainer::getInstance()->GetCurrentDomain())
    return current;
  return owner ? owner->getActiveChildDomainIF() : nullptr;
}

WinDomainInterface *TPluginManagerModule::getNamedDomainIF(const std::string &name) {
  return WinDomainContainer::getInstance()->GetDomain(name);
}

WinDomainInterface *TPluginManagerModule::getCurrentDomainIF() {
  return WinDomainContainer::getInstance()->GetCurrentDomain();
}

WinDomainInterface *TPluginManagerModule::getDomainIF(int index) {
  return owner ? owner->getChildDomainIF(index) : nullptr;
}

void TPluginManagerModule::setCurrentDomainIF(WinDomainInterface *domain) {
  if (!domain)
    return;
  // Only a WinDomain can become the container's current one. The window of any other domain is
  // still brought to the front.
  if (auto *d = dynamic_cast<WinDomain *>(domain))
    WinDomainContainer::getInstance()->SetCurrentDomain(d);
  if (QWidget *component = domain->getComponent(); component && owner)
    owner->bringToFront(component);
}

int TPluginManagerModule::getNumberOfDomains() {
  return WinDomainContainer::getInstance()->GetNumberOfDomains();
}

void TPluginManagerModule::clearAllDomains() {
  // The container is emptied first and the image windows are closed after it; without an owner
  // only the first step happens.
  WinDomainContainer::getInstance()->DeleteAll();
  if (owner)
    owner->closeAllImageWindows();
}

MainFormInterface *TPluginManagerModule::getMainFormIF() { return owner ? owner->getMainFormIF() : nullptr; }
