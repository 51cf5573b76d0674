/*
 * Turns the host's action numbers into brain extraction runs on an image domain. performAction
 * picks the domain, refuses four-dimensional series and dispatches to the configuration window, a
 * self-owned background unit or a run on the caller's stack. The window's button comes back
 * through runBetFromConfig, which may first store a centre and radius in the static
 * TSegmentationAttrib and then takes the same path as action 1. The instance holds at most one
 * configuration window and remembers the domain it was last opened for.
 */
#include "plugins/skullstrip/SegmentationPluginInstance.h"

#include "modloader/VLMHostInterface.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/skullstrip/TBETThread.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"

#include <filesystem>

namespace {

// Action 2 has no texts; neither has any index beyond it.
const PluginTable kTable{
    .name = "Skullstrip",
    .count = 3,
    .actions = {{"Brain extraction", "Configurable extraction of brain tissue from the current window",
                 kMenuAction},
                {"Automated brain extraction", "Automated extraction of brain tissue from the current window "
                                               "using the currently configured parameters."}},
    .beyond = {"", ""}};
PluginPackage gPackage;
SegmentationPluginInstance *gInstance = nullptr;

const char *const kVolumetrix = "Volumetrix";

} // namespace

VELM_DEFINE_MAKER_SLOT(BETConfigWindow)

// ---- Package entry and exit

void loadSegmentation() { RegisterModuleInstance(gInstance); }

// Deleting null does nothing and the pointer is reset, so a second call has no effect.
void unloadSegmentation() {
  delete gInstance;
  gInstance = nullptr;
}

SegmentationPluginInstance *loadedSegmentationInstance() { return gInstance; }

// ---- The instance

SegmentationPluginInstance::SegmentationPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

SegmentationPluginInstance::SegmentationPluginInstance(VLMHostInterface *h) : SegmentationPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

SegmentationPluginInstance::~SegmentationPluginInstance() {
  // The window's destructor forgets it through ConfigUnitDeleted.
  delete configUnit;
}

void SegmentationPluginInstance::setPackage(const PluginPackage &package) { gPackage = package; }

void SegmentationPluginInstance::init(VLMHostInterface *h) {
  configUnit = nullptr;
  PluginInstanceBase::init(h);
}

bool SegmentationPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *domain = host ? host->getActiveDomainIF() : nullptr;
  return domain && domain->canDoImageArithm();
}

WinDomainInterface *SegmentationPluginInstance::ActionDomain() {
  // A running pipeline comes first, so activating another window meanwhile does not redirect its
  // step.
  if (PipeLineController *pipeline = PipeLineController::peekInstance(); pipeline && pipeline->Running())
    return pipeline->GetCurrentTask()->GetRefDomain();
  return host ? host->getActiveDomainIF() : nullptr;
}

bool SegmentationPluginInstance::performAction(unsigned i) {
  WinDomainInterface *domain = ActionDomain();
  if (!domain)
    return false;
  // Checked ahead of the switch, so the configuration window is refused for such a series too.
  if (domain->isMultiDim()) {
    showGeneralMessage(itWarning, dtOK, "Warning",
                       "Brain extraction is not implemented for four-dimensional series.");
    return false;
  }
  switch (i) {
  case 0:
    configureBet(domain);
    break;
  case 1:
    runBet(domain);
    break;
  case 2:
    runSequential(domain);
    break;
  default:
    break;
  }
  return true;
}

bool SegmentationPluginInstance::HasVolumetrix() const {
  return host && host->getPlugin(std::string(kVolumetrix)) != nullptr;
}

void SegmentationPluginInstance::configureBet(WinDomainInterface *domain) {
  // Replaced on every call, also when an open window is reused, so runBetFromConfig reads the
  // region of the latest domain.
  configDomain = domain;
  const bool volumetrix = HasVolumetrix();
  if (!configUnit) {
    configUnit = BETConfigWindow::Create(domain->getComponent(), domain, this);
    if (configUnit && volumetrix)
      configUnit->SetShow3DMeshBoxVisible(true);
  }
  if (configUnit)
    configUnit->ShowWindow();
}

void SegmentationPluginInstance::runBet(WinDomainInterface *domain) {
  // The unit deletes itself when its window closes or its run is aborted.
  auto *unit = new TBETUnit(this, domain);
  // From here the unit governs its own lifetime, so the pointer is not kept.
  unit->Run();
}

void SegmentationPluginInstance::runSequential(WinDomainInterface *domain) {
  // The thread object can live on the stack because the work is done inside ExecuteSequential,
  // before the object goes out of scope.
  TBETThread thread(true, this, domain, nullptr, false, false);
  thread.ExecuteSequential();
}

void SegmentationPluginInstance::visualize3DMesh() {
  if (VLMPluginInstanceInterface *viewer = host ? host->getPlugin(std::string(kVolumetrix)) : nullptr)
    viewer->performAction(1);
}

void SegmentationPluginInstance::runBetFromConfig(bool silent) {
  if (silent)
    return;
  if (TSegmentationAttrib::fgUserDefinedCOG && configDomain) {
    // Cleared first, so that without a window or image parameters the run does not pick up a
    // centre from an earlier one.
    TSegmentationAttrib::SetCOG(std::nullopt);
    BaseWinInterface *window = configDomain->getBaseWinIF();
    nImage *image = configDomain->getCurrentImage();
    const ImagePar *parameters = image ? image->GetImageParameters() : nullptr;
    if (window && parameters) {
      const TRect rect = window->getActiveRect();
      int cx = rect.left + (rect.right - rect.left) / 2, cy = rect.top + (rect.bottom - rect.top) / 2;
      int kx = rect.left, ky = rect.top;
      int centreX = 0, centreY = 0, cornerX = 0, cornerY = 0;
      // Window points are mapped to image pixels before the spacing is applied, so the centre and
      // radius are measured in the image and not on the screen.
      configDomain->getNearestImagePixelPoint(cx, cy, &centreX, &centreY);
      configDomain->getNearestImagePixelPoint(kx, ky, &cornerX, &cornerY);
      const int position = configDomain->getCurrentIndex() + 1;
      const double sx = parameters->pixelSpacingRow, sy = parameters->pixelSpacingColumn;
      // The slice index starts at 0: index 40 gives position 41, and with a slice spacing of 2 the
      // centre lies at z = 80.
      const TVector3D<double> cog(centreX * sx, centreY * sy,
                                  (position - 1) * double(parameters->sliceSpacing));
      TSegmentationAttrib::SetCOG(cog);
      // Twice the distance from centre to left edge, measured along x: pixels 120 and 70 at
      // spacing 1 give 100. With the centre at z = 80 that exceeds the depth and becomes 79.
      double radius = 2.0 * (centreX - cornerX) * sx;
      if (radius > cog.z)
        radius = cog.z - 1;
      TSegmentationAttrib::fgR = radius;
      window->displayActiveRect(false);
    }
  }
  // Goes through performAction and not runBet, so the domain is looked up again and the
  // four-dimensional check applies.
  performAction(1);
}

std::string SegmentationPluginInstance::MeshFilePath(const std::string &name) {
  const std::filesystem::path path(name);
  // An empty name stays empty; joined with the folder it would turn into the folder's own path.
  if (name.empty() || path.is_absolute())
    return name;
  return (std::filesystem::path(filesFolders::getPersonalDocuments()) / path).string();
}
