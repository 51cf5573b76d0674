#pragma once
// The curve-fitting plug-in "Fitbench" as the host sees it: one action, with
// no menu entry, that the region curve window runs by index to open the
// curve-fit frame in its panel (cookie "CurveFitFrameParent") and to get the
// data-modelling domain (cookie "DataModDomainInterface"); the window's
// observer (cookie "DataModDomainObserver") is attached to that domain.
// Main thread only.

#include "modloader/PluginInfo.h"

class TCurveFitFrameRules;
class VLMHostInterface;

// The curve-fit frame as the plug-in reaches it; the user interface installs
// the frame's singleton here.
class CurveFitFrameAccess {
public:
  virtual ~CurveFitFrameAccess() = default;
  // The frame, made on first use.
  virtual TCurveFitFrameRules &getInstance() = 0;
  // `parent` is the panel a cookie holds; raises when it is none.
  virtual void setParent(void *parent) = 0;
  // Raises without a parent; tells the domain the frame's width.
  virtual void Show() = 0;
};

// Installs `access` (null: none) and returns the previous one.
CurveFitFrameAccess *setCurveFitFrameAccess(CurveFitFrameAccess *access);

class DataModPluginInstance final : public PluginInstanceBase {
public:
  DataModPluginInstance();
  // Registers itself with the host.
  explicit DataModPluginInstance(VLMHostInterface *host);

  // The active window domain can do image arithmetic.
  bool isActionEnabled(unsigned i) override;
  // Index 0 opens the frame for the active window; every index answers true
  // and the frame's errors pass to the caller.
  bool performAction(unsigned i) override;

  void initDataMod();
  void closeDataMod() {}

  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);
};

// The package's entry and exit: one instance, registered with the host that
// ModloaderReference holds (nothing without one), deleted at unload.
void loadDataMod();
void unloadDataMod();
DataModPluginInstance *loadedDataModInstance();
