#pragma once
// What the main program's plug-in host offers every plug-in module: the image
// windows' domains, the other modules by name and their actions by index,
// named objects the modules hand each other (cookies), and loading and
// unloading of module packages. The host is owned by the main window; nobody
// deletes it through this interface.
//
// Main thread only.

#include "modloader/SeriesRelabel.h"
#include "utilities/TModifier.h"

#include <string>

class MainFormInterface;
class TMenuItem;
class TShortCutList;
class VLMPluginInstanceInterface;
class WinDomainInterface;
namespace plat {
class TStringList;
}

class VLMHostInterface {
public:
  virtual std::string getName() = 0;
  // The registry's current domain, else the active image window's; null when neither.
  virtual WinDomainInterface *getActiveDomainIF() = 0;
  virtual WinDomainInterface *getNamedDomainIF(const std::string &name) = 0;
  virtual WinDomainInterface *getCurrentDomainIF() = 0;
  // The domain of the index-th child window of the main window, when that is an image window.
  virtual WinDomainInterface *getDomainIF(int index) = 0;
  virtual void setCurrentDomainIF(WinDomainInterface *domain) = 0;
  // Every registered domain, windowless ones included.
  virtual int getNumberOfDomains() = 0;
  virtual void clearAllDomains() = 0;
  virtual MainFormInterface *getMainFormIF() = 0;
  // By package file name, else by module name with ".bpl", ".dll" or ".so"
  // taken off; letter case counts. Null when nothing matches.
  virtual VLMPluginInstanceInterface *getPlugin(const std::string &packageName) = 0;
  virtual VLMPluginInstanceInterface *getPlugin(unsigned short shortcut) = 0;
  virtual VLMPluginInstanceInterface *getPlugin(TModifier modifier) = 0;
  // Action indexes answer all bits set (-1) when nothing matches.
  virtual unsigned getActionIndex(unsigned short shortcut) = 0;
  virtual unsigned getActionIndex(TModifier modifier) = 0;
  virtual unsigned getActionIndex(const std::string &actionName) = 0;
  // The host owns neither the cookie pointers nor what they point to.
  virtual void setCookie(const std::string &name, void *value) = 0;
  virtual void *getCookie(const std::string &name) = 0;
  virtual void getLoadedPlugins(plat::TStringList *list) = 0;
  virtual bool loadPlugin(const std::string &fileName) = 0;
  virtual void unloadPlugin(const std::string &name) = 0;
  virtual bool registerPlugin(VLMPluginInstanceInterface *plugin, TMenuItem *menu, TShortCutList *shortcuts,
                              plat::TStringList *modifiers) = 0;
  virtual bool registerPlugin(VLMPluginInstanceInterface *plugin) = 0;
  // Gives `to`'s series record the three flags the Analyze/NIfTI reader set
  // in `from`'s, for maps a module derives from such a series: the two
  // mirror flags and whether the series came from NIfTI-1, without which
  // the writer ignores them (and a dropped overlay counts as co-registered
  // only with it). The record is the main program's own. Nothing when
  // either has no record.
  virtual void copySeriesMirrorFlags(WinDomainInterface *from, WinDomainInterface *to) = 0;
  // Re-labels `window`'s series record as `slices` x `dynamics` images
  // stored in `order`: the all-image array as `all` says, the image count
  // from it, new empty slice- and dynamic-sorted arrays of those sizes, and
  // the active array refilled with the all-image array in its order. The
  // images and their numbers stay as they are; the caller switches the
  // window's scroll dimensions. Nothing when there is no record or no image
  // list.
  virtual void relabelSeriesSlicesDynScans(WinDomainInterface *window, int slices, int dynamics,
                                           SeriesOrder order, AllImages all) = 0;
  // Gives `to`'s series record the layout values of `from`'s: slice count,
  // dynamic count and whether slices and dynamics are stored consecutively.
  // Nothing when either has no record.
  virtual void copySeriesLayout(WinDomainInterface *from, WinDomainInterface *to) = 0;

  // A quoted name would otherwise fit the text and the key-combination
  // overloads alike.
  VLMPluginInstanceInterface *getPlugin(const char *packageName) {
    return getPlugin(std::string(packageName));
  }
  unsigned getActionIndex(const char *actionName) { return getActionIndex(std::string(actionName)); }

protected:
  ~VLMHostInterface() = default;
};
