#pragma once
// The arterial spin labelling plug-in "Spinlabel" as the host sees it.
// Action 0 opens the ASL window on the active image window (cookie
// "ASLForm"), action 1 quantifies the series at once with the stored
// settings, as the batch module and the shortcut do. The instance builds
// every output series: the batch perfusion and average series from the
// quantification unit, and the perfusion and subtraction time series the
// ASL window renders. Main thread only.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"
#include "pixstore/BaseWinInterface.h"

#include <array>
#include <functional>
#include <string>

class QWidget;
class TASLUnit;
class VLMHostInterface;
class WinDomainInterface;
class nImage;
class ASLPluginInstance;

// The ASL window as the plug-in sees it: the cookie "ASLForm" of its domain
// points to one. Windows come from the maker the user interface installs;
// without one, action 0 opens nothing.
class ASLWindowInterface
    : public MakerSlot<ASLWindowInterface,
                       ASLWindowInterface *(QWidget *owner, WinDomainInterface *domain,
                                            ASLPluginInstance *plugin, VLMHostInterface *host)> {
public:
  virtual ~ASLWindowInterface() = default;
  virtual void showWindow() = 0;
  // Renders the perfusion of one slice into the image's 16-bit pixels, with
  // its range, window and scale factor.
  virtual void getSlicePixels(nImage *image, int slice) = 0;
  // The same for the subtraction of one pair of one slice.
  virtual void getTimeSlicePixels(nImage *image, int slice, int pair) = 0;
};
VELM_DECLARE_MAKER_SLOT(ASLWindowInterface);

class ASLPluginInstance : public PluginInstanceBase {
public:
  // Minimises (true) or restores a window's form; installed by the user
  // interface, nothing without it.
  using FormState = std::function<void(QWidget *form, bool minimised)>;
  static FormState setFormState(FormState state);

  ASLPluginInstance();
  // Registers the instance with the host.
  explicit ASLPluginInstance(VLMHostInterface *host);
  // Saves the ASL settings; an open ASL window stays.
  virtual ~ASLPluginInstance();
  ASLPluginInstance(const ASLPluginInstance &) = default;
  ASLPluginInstance &operator=(const ASLPluginInstance &) = default;

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned i) override;
  bool performAction(unsigned i) override;

  // ---- The analysis and its outputs
  // The domain to analyse: a mosaic is split (null when that fails) and its
  // window minimised; any other domain as it is.
  WinDomainInterface *initASLSession(WinDomainInterface *domain);
  void createPerfOutput(TASLUnit *unit, WinDomainIFList *windows);
  void createAvgOutput(TASLUnit *unit, WinDomainIFList *windows);
  // Scales the window's series to a mean of the global CBF over its
  // non-zero pixels; a series without one is left as it is.
  void normalizeOutput(WinDomainInterface *window);
  void createOutput();
  void createTimeSeriesOutput();
  void ASLFormClose(WinDomainInterface *domain);
  WinDomainInterface *getActiveDomainIF();
  WinDomainInterface *getASLDomain() const { return aslDomain; }

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);
  // The message, or while a batch runs "\n" + message appended to its log.
  static void Report(const std::string &text);

private:
  // A new output image for slice s, named and described, rendered by
  // `render` and added to `window`.
  void addSliceImage(WinDomainInterface *window, nImage *reference, const std::string &name,
                     const std::string &description, const std::function<void(nImage *)> &render);

  WinDomainInterface *aslDomain = nullptr;
};

// The package's load and unload: one instance registered with the host that
// ModloaderReference holds; null without a host.
ASLPluginInstance *loadASL();
void unloadASL();
