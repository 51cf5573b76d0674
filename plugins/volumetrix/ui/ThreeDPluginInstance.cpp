/*
 * Connects the host's numbered actions to the 3D viewers and owns what some of them build.
 * loadThreeD makes and registers the instance, init clears old state and loads the settings,
 * performAction turns an index into a launch or close call, and the destructor saves the settings.
 * The reformat viewers share one remembered domain: action 4 sets it, actions 3 and 5 use it, and
 * action 6 or a new init clears it.
 */
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "plugins/volumetrix/ui/TMIPViewer.h"
#include "stagechain/ui/TInteractionFrames.h"

#include <stdexcept>
#include <utility>

#ifndef VELM_VOLUMETRIX_VERSION
#define VELM_VOLUMETRIX_VERSION "0.0.0"
#endif
#ifndef VELM_VOLUMETRIX_DESCRIPTION
#define VELM_VOLUMETRIX_DESCRIPTION "3D viewers"
#endif
#ifndef VELM_VOLUMETRIX_MODULE_FILE
#define VELM_VOLUMETRIX_MODULE_FILE "libVolumetrixModule.so"
#endif

namespace {

ThreeDPluginInstance *gInstance = nullptr;

// The version block is the one this library was built with.
PluginPackage gPackage = BuiltInPluginPackage(VELM_VOLUMETRIX_MODULE_FILE, VELM_VOLUMETRIX_VERSION,
                                              {{"FileDescription", VELM_VOLUMETRIX_DESCRIPTION},
                                               {"InternalName", "Volumetrix"},
                                               {"OriginalFileName", VELM_VOLUMETRIX_MODULE_FILE}});

// Seven host actions without names, none enabled: other modules run them by index.
const PluginTable kTable{.name = "Volumetrix", .count = 7, .actions = {}, .beyond = {"", ""}};

} // namespace

// ---- Package

void loadThreeD() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host || gInstance)
    return;
  // The unique_ptr keeps ownership until registerPlugin has returned. If that call throws, the
  // instance is freed and gInstance stays null, so a later load can try again.
  auto instance = std::make_unique<ThreeDPluginInstance>();
  host->registerPlugin(instance.get());
  gInstance = instance.release();
}

void unloadThreeD() {
  delete gInstance;
  gInstance = nullptr;
}

ThreeDPluginInstance *loadedThreeDInstance() { return gInstance; }

void ThreeDPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

// Built on the first call, so code that installs makers during static initialisation does not
// depend on the order of source files.
ThreeDViewerMakers &ThreeDPluginInstance::Makers() {
  static ThreeDViewerMakers makers;
  return makers;
}

// ---- Instance

ThreeDPluginInstance::ThreeDPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

// Delegation completes the object before the host receives it. A null host leaves it unregistered.
ThreeDPluginInstance::ThreeDPluginInstance(VLMHostInterface *h) : ThreeDPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

// The members go after this body, in reverse order of declaration: first the reformat viewers,
// then the multi-channel domain.
ThreeDPluginInstance::~ThreeDPluginInstance() {
  ThreeDAttrib::SaveToFile();
  TMIPViewer::deleteInstance();
  if (Makers().deleteFiberTractsViewer)
    Makers().deleteFiberTractsViewer();
}

// Drops what earlier actions built before the base takes the host. A domain left over here would
// make launchMPRViewer refuse a different one.
void ThreeDPluginInstance::init(VLMHostInterface *h) {
  mcDomain.reset();
  mprViewers.reset();
  mprDomain = nullptr;
  PluginInstanceBase::init(h);
  ThreeDAttrib::LoadFromFile();
}

// True means that the index is known, not that a viewer opened: action 5 without a remembered
// domain builds nothing and still answers true. Exceptions from the launch methods pass through to
// the caller.
bool ThreeDPluginInstance::performAction(unsigned i) {
  switch (i) {
  case 0:
    launchMIPViewer();
    return true;
  case 1:
    closeMIPViewer();
    return true;
  case 2:
    launchFiberTractsViewer();
    return true;
  case 3:
    launchVolViewer();
    return true;
  case 4:
    launchMPRViewer(false);
    return true;
  case 5:
    launchMPRViewer(true);
    return true;
  case 6:
    deleteMPRViewer();
    deleteVolViewer();
    return true;
  case 7:
    // The maker runs while the former domain still exists; the assignment then frees that one,
    // even when the maker returns null.
    if (Makers().mcDomain)
      mcDomain = Makers().mcDomain(getActiveDomain());
    return true;
  default:
    return false;
  }
}

WinDomainInterface *ThreeDPluginInstance::getActiveDomain() {
  return host ? host->getActiveDomainIF() : nullptr;
}

void ThreeDPluginInstance::launchMIPViewer() {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  QWidget *parent = frames->GetViewingWindow();
  if (!parent)
    throw std::runtime_error("ThreeDPluginInstance::launchMIPViewer():\tMissing parent: ThreeDViewerParent");
  WinDomainInterface *domain = frames->GetActiveWinDomain();
  TMIPViewer *viewer = TMIPViewer::getInstance();
  viewer->setParent(parent);
  viewer->init(domain);
  viewer->show();
}

void ThreeDPluginInstance::closeMIPViewer() {
  TMIPViewer::getInstance();
  TMIPViewer::deleteInstance();
}

void ThreeDPluginInstance::launchFiberTractsViewer() {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  QWidget *parent = frames->GetViewingWindow();
  if (!parent)
    throw std::runtime_error(
        "ThreeDPluginInstance::launchFiberTracts():\tMissing parent: ThreeDViewerParent");
  TDiffusionDomainInterface *diffusion = frames->GetDiffusionDomainIF();
  if (!diffusion)
    throw std::runtime_error(
        "ThreeDPluginInstance::launchFiberTractsViewer():\tMissing DiffusionDomainInterface.");
  if (Makers().fiberTractsViewer)
    Makers().fiberTractsViewer(this, parent, diffusion, frames->GetBOLDDomainIF());
}

// Uses the domain of the reformat viewers, not the host's active one, so the maker receives null
// before action 4 and after action 6.
void ThreeDPluginInstance::launchVolViewer() {
  if (Makers().volViewer)
    Makers().volViewer(this, mprDomain);
}

void ThreeDPluginInstance::launchMPRViewer(bool fourthPanel) {
  if (fourthPanel) {
    if (!mprDomain)
      return;
    if (!mprViewers)
      mprViewers = std::make_unique<std::vector<std::unique_ptr<ThreeDComponent>>>();
    if (Makers().mprViewer)
      if (auto viewer = Makers().mprViewer(this, mprDomain, 4))
        mprViewers->push_back(std::move(viewer));
    return;
  }
  WinDomainInterface *active = getActiveDomain();
  // Open viewers stay bound to their domain; after a switch, action 6 has to run before action 4
  // works again.
  if (mprDomain && mprDomain != active)
    return;
  // Frees the former viewers, a fourth panel included, before the new ones are made.
  mprViewers = std::make_unique<std::vector<std::unique_ptr<ThreeDComponent>>>();
  mprViewers->reserve(4);
  mprDomain = active;
  for (int panel = 1; panel <= 3; ++panel)
    if (Makers().mprViewer)
      if (auto viewer = Makers().mprViewer(this, mprDomain, panel))
        mprViewers->push_back(std::move(viewer));
}

void ThreeDPluginInstance::deleteMPRViewer() {
  // Cleared first, so code that runs while the viewers are destroyed already sees no reformat
  // domain.
  mprDomain = nullptr;
  if (mprViewers) {
    // In list order.
    for (auto &viewer : *mprViewers)
      viewer.reset();
    mprViewers.reset();
  }
  mcDomain.reset();
}

void ThreeDPluginInstance::deleteVolViewer() {
  if (Makers().deleteVolViewer)
    Makers().deleteVolViewer();
}
