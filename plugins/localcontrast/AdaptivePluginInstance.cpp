/*
 * Runs the plug-in's menu action, from the settings dialog to a new series of equalised images.
 * performAction takes the active domain, lets TAdaptive ask for the options, opens a derived
 * domain and then passes the images one by one through EqualisedImage into it. The module's load
 * and unload functions drive the single instance kept in gInstance.
 */
#include "plugins/localcontrast/AdaptivePluginInstance.h"

#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/localcontrast/TAdaptive.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

const PluginTable kTable{
    .name = "Localcontrast",
    .count = 1,
    .actions = {{"Adaptive histogram analysis", "Opens the Adaptive Histogram Analysis Module interface",
                 kMenuAction}}};
PluginPackage gPackage;
AdaptivePluginInstance *gInstance = nullptr;

const char *const kDescription = "Adaptive Histogram equalized image";
const char *const kNoMemory = "Not enough memory for adaptive histogram equalization.";

// The equalised copy of one image: minimum 0, maximum and window the range.
std::unique_ptr<nImage> EqualisedImage(nImage *source, const TAdaptive &adaptive, bool *enoughMemory) {
  const int n = std::max(0, source->width) * std::max(0, source->height);
  auto pixels = std::make_unique<int16_t[]>(static_cast<size_t>(n));
  const int16_t maximum = source->imageMax, minimum = source->imageMin;
  *enoughMemory = true;
  // A spread below 4 is copied unchanged: 100 … 103 is copied, 100 … 104 is equalised. The
  // subtraction is done in int because two int16_t extremes can lie up to 65535 apart.
  if (int{maximum} - minimum < 4)
    std::copy(source->pixels.get(), source->pixels.get() + n, pixels.get());
  else
    *enoughMemory = adaptive.doAdaptiveHistAnalysis(source->pixels.get(), pixels.get(), source->width,
                                                    source->height, maximum, minimum) != 0;
  // Not always maximum - minimum: 50 … 1000 gives 1000, -100 … 900 also 1000, and -20000 … 20000
  // is capped at 32767, so the casts below lose nothing.
  const int range = AdaptiveOutputMaximum(maximum, minimum);

  auto image = std::make_unique<nImage>(nullptr, source->filePath);
  image->copyImageParams(source, true);
  if (source->GetImageParameters())
    image->CopyAttributes(source->GetImageParameters(), true);
  if (ImagePar *parameters = image->GetImageParameters())
    parameters->seriesDescription = std::string(kDescription);
  // Set after the copies above, so these values stand whatever the source's parameters held. A
  // range of 1000 gives width 1000 and level 500.
  image->imageMin = 0;
  image->imageMax = static_cast<int16_t>(range);
  image->windowMin = 0;
  image->windowMax = static_cast<int16_t>(range);
  image->windowWidth = range;
  image->windowLevel = range / 2;
  image->pixels = std::move(pixels);
  return image;
}

} // namespace

void loadAdaptive() { RegisterModuleInstance(gInstance); }

void unloadAdaptive() {
  // Deleting null does nothing and the pointer is cleared, so a repeated unload is harmless.
  delete gInstance;
  gInstance = nullptr;
}

AdaptivePluginInstance *loadedAdaptiveInstance() { return gInstance; }

AdaptivePluginInstance::AdaptivePluginInstance() : PluginInstanceBase(kTable, gPackage) {}

AdaptivePluginInstance::AdaptivePluginInstance(VLMHostInterface *h) : AdaptivePluginInstance() {
  if (h)
    h->registerPlugin(this);
}

// loadLocalcontrast calls this before loadAdaptive, so the package is filled in when registration
// starts.
void AdaptivePluginInstance::setPackage(const PluginPackage &package) { gPackage = package; }

bool AdaptivePluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *domain = host ? host->getActiveDomainIF() : nullptr;
  return domain && !domain->isMultiDim();
}

bool AdaptivePluginInstance::performAction(unsigned) {
  WinDomainInterface *domain = host ? host->getActiveDomainIF() : nullptr;
  if (!domain || domain->isMultiDim())
    return false;
  BusyCursorScope cursor;
  TAdaptive adaptive;
  if (!adaptive.setOptions())
    return false;
  ImageList *images = domain->getActiveImageArray();
  // Requested only after the dialog's OK, so cancelling creates no derived domain.
  std::unique_ptr<WinDomainIFList> targets = domain->newDerivedDomainIFList(1, false, true, true);
  WinDomainInterface *target = targets && !targets->empty() ? targets->front() : nullptr;
  if (!target)
    return false;
  std::string description = kDescription;
  for (int i = 0; images && i < images->Count(); ++i) {
    nImage *source = images->getItem(i);
    bool enoughMemory = true;
    std::unique_ptr<nImage> image;
    try {
      image = EqualisedImage(source, adaptive, &enoughMemory);
    } catch (const std::bad_alloc &) {
      enoughMemory = false;
    }
    // Reached both when the counters could not be had and when an allocation threw; the current
    // image is dropped.
    if (!enoughMemory) {
      // The images made so far stay in the new window.
      cursor.Restore();
      showGeneralMessage(itError, dtOK, "Velmorane", kNoMemory);
      return false;
    }
    // The unique_ptr keeps ownership and destroys the image at the end of this pass.
    target->addImage(image.get(), nullptr, &description, true);
  }
  return true;
}
