#pragma once
// The plug-in instance of the analysis windows that open on one image window
// over a multi-channel domain of Volumetrix (Layerblend's and Vesselscope's).
// Both are one body; what differs (names, texts, settings, which image
// windows are accepted, the cookie that holds the window) is the traits
// class each plug-in gives, and each plug-in instantiates the body itself,
// so neither links the other. Header only. Main thread only.
//
// Action 0 opens the window on the active image window and records it in
// the window's cookie, action 1 closes it (the viewers and the multi-channel
// domain go with it), action 2 forgets it (its owner image window is
// destroying it). A handshake that raises records nothing.
//
// Traits give:
//   using Window                 the window interface (a TwinWindowInterface)
//   kName, kFormCookie           the plug-in's name and the window's cookie
//   kOpenName, kOpenDescription, kCloseName, kCloseDescription
//   kNoOrientation               the message for an undetermined orientation
//   kVersion                     the version the module was built as
//   bool Accepts(WinDomainInterface &)   an image window the actions work on
//   void LoadSettings(), SaveSettings()
//   std::string &PackagePath()   the loaded module file, defined once

#include "modloader/PluginVersion.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"

#include <functional>
#include <string>
#include <utility>

class QWidget;

// The window as the instance drives it. The maker is installed by the
// plug-in's user interface; its storage is defined once in the plug-in's
// instance unit, so all of the plug-in's libraries share it.
template <class Self> class TwinWindowInterface {
public:
  virtual ~TwinWindowInterface() = default;
  virtual void showWindow() = 0;
  // Back to the normal (not minimised, not maximised) state.
  virtual void restoreWindow() = 0;
  // Frees the process-wide analysis panel the window holds.
  virtual void deleteAnalysisFrame() = 0;
  virtual void cleanUp() = 0;
  // Frees the window; inside one of its own handlers, once that has returned.
  virtual void release() = 0;

  // A failed handshake raises; the window is gone then.
  using Maker = std::function<Self *(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host)>;
  // Installs the maker (empty: none) and returns the previous one.
  static Maker setMaker(Maker maker) { return std::exchange(Storage(), std::move(maker)); }
  static Self *Create(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host) {
    return Storage() ? Storage()(owner, domain, host) : nullptr;
  }

private:
  static Maker &Storage();
};

template <class Traits> class TwinPluginInstance : public VLMPluginInstanceInterface {
public:
  using Window = typename Traits::Window;

  TwinPluginInstance() = default;
  // Registers the instance with the host.
  explicit TwinPluginInstance(VLMHostInterface *h) {
    if (h)
      h->registerPlugin(this);
  }
  // Saves the plug-in's settings; an open window stays.
  virtual ~TwinPluginInstance() { Traits::SaveSettings(); }
  TwinPluginInstance(const TwinPluginInstance &) = default;
  TwinPluginInstance &operator=(const TwinPluginInstance &) = default;

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *h) override {
    host = h;
    FillPluginVersionTexts(StandardPluginVersionKeys(), ProductVersionBlock(Traits::kVersion), versionTexts);
    Traits::LoadSettings();
    form = nullptr;
  }
  std::string getName() override { return Traits::kName; }
  std::string getPackageName() override { return plat::ExtractFileName(Traits::PackagePath()); }
  unsigned getNumActions() override { return 3; }
  std::string getActionName(unsigned i) override {
    return i == 0 ? Traits::kOpenName : i == 1 ? Traits::kCloseName : "Action not found!";
  }
  std::string getActionDescription(unsigned i) override {
    return i == 0 ? Traits::kOpenDescription : i == 1 ? Traits::kCloseDescription : "Action not found!";
  }
  std::string getQualifiedActionName(unsigned i) override { return getName() + "::" + getActionName(i); }
  // One answer for every index.
  bool isActionEnabled(unsigned) override {
    WinDomainInterface *d = getActiveDomainIF();
    return d && Traits::Accepts(*d);
  }
  bool isMenuAction(unsigned i) override { return i == 0; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  bool performAction(unsigned i) override {
    activeDomain = getActiveDomainIF();
    if (i == 2) {
      form = nullptr;
      return false;
    }
    if (i == 1) {
      closeForm();
      return true;
    }
    if (i > 2 || !activeDomain)
      return false;
    if (activeDomain->getImageGeometryImOrient() == 3) {
      showGeneralMessage(itError, dtOK, Traits::kNoOrientation, "");
      return false;
    }
    if (form) {
      form->restoreWindow();
      return true;
    }
    // The window's handshake may raise: nothing is recorded then.
    Window *created = Window::Create(activeDomain->getComponent(), activeDomain, host);
    if (!created)
      return false;
    form = created;
    activeDomain->setCookie(Traits::kFormCookie, form);
    form->showWindow();
    return true;
  }

  // The "ProductVersion" text.
  std::string getVersion() const { return versionTexts[8]; }
  const PluginVersionTexts &getVersionTexts() const { return versionTexts; }

  WinDomainInterface *getActiveDomainIF() { return host ? host->getActiveDomainIF() : nullptr; }
  Window *getForm() const { return form; }

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path) { Traits::PackagePath() = path; }

protected:
  // Action 1: Volumetrix closes the viewers and the multi-channel domain,
  // then the window's panel and the window go.
  void closeForm() {
    VLMPluginInstanceInterface *volumetrix = host ? host->getPlugin("Volumetrix") : nullptr;
    if (!form)
      return;
    if (volumetrix) {
      try {
        volumetrix->performAction(6);
      } catch (...) {
        // The viewers are gone either way; the window still closes.
      }
    }
    Window *closing = std::exchange(form, nullptr);
    closing->deleteAnalysisFrame();
    closing->cleanUp();
    closing->release();
  }

private:
  VLMHostInterface *host = nullptr;
  PluginVersionTexts versionTexts;
  Window *form = nullptr;
  WinDomainInterface *activeDomain = nullptr;
};
