/*
 * Connects the spin labelling analysis to the host: loadASL creates one instance, which registers
 * itself, and the host drives it through performAction. That call picks the series, stores it in
 * aslDomain and checks its dynamic scans before it either quantifies at once or opens the ASL
 * window. The output methods read aslDomain again for their slice templates, so they add nothing
 * until an action has set it. A perfusion series can finally pass through normalizeOutput, which
 * rewrites stored pixels and scale factors. Settings are shared through ASLAttrib, loaded in init
 * and saved by the destructor.
 */
#include "plugins/spinlabel/ASLPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/ASLAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/spinlabel/ASLUnit.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#ifndef VELM_SPINLABEL_VERSION
// Fallback for a build that does not define the version itself.
#define VELM_SPINLABEL_VERSION "0.0.0"
#endif

namespace {

// Owned here: created by loadASL, deleted by unloadASL.
ASLPluginInstance *gInstance = nullptr;

// The version block is the one this library was built with.
PluginPackage gPackage = BuiltInPluginPackage("libSpinlabelModule.so", VELM_SPINLABEL_VERSION);

// The position of an entry is the index performAction receives, so reordering the entries means
// changing the tests on i there.
const PluginTable kTable{.name = "Spinlabel",
                         .count = 2,
                         .actions = {{"ASL analysis", "Opens the ASL Analysis Module interface", kMenuAction},
                                     {"ASL batch analysis", "Run ASL Analysis in shortcut or batch mode"}}};

// A function-local static is built on first use, so setFormState works even if it is called while
// other globals are still being initialised.
ASLPluginInstance::FormState &FormStateSetter() {
  static ASLPluginInstance::FormState state;
  return state;
}

void SetFormState(QWidget *form, bool minimised) {
  if (form && FormStateSetter())
    FormStateSetter()(form, minimised);
}

// The cookie is an untyped pointer, so the cast holds only while performAction stores an
// ASLWindowInterface pointer under this name.
ASLWindowInterface *FormOf(WinDomainInterface *domain) {
  return domain ? static_cast<ASLWindowInterface *>(domain->getCookie("ASLForm")) : nullptr;
}

} // namespace

VELM_DEFINE_MAKER_SLOT(ASLWindowInterface)

// ---- Package

ASLPluginInstance *loadASL() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return nullptr;
  // A second load hands back the existing instance and does not register again.
  if (!gInstance)
    gInstance = new ASLPluginInstance(host);
  return gInstance;
}

void unloadASL() {
  // Deleting also saves the settings through the destructor. With the pointer reset, a second
  // unload does nothing and a later load starts afresh.
  delete gInstance;
  gInstance = nullptr;
}

void ASLPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

ASLPluginInstance::FormState ASLPluginInstance::setFormState(FormState state) {
  // Returns the function installed before, so a caller can put it back.
  return std::exchange(FormStateSetter(), std::move(state));
}

// ---- Instance

ASLPluginInstance::ASLPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

ASLPluginInstance::ASLPluginInstance(VLMHostInterface *h) : ASLPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

ASLPluginInstance::~ASLPluginInstance() { ASLAttrib::GetInstance()->SaveToFile(); }

void ASLPluginInstance::init(VLMHostInterface *h) {
  PluginInstanceBase::init(h);
  ASLAttrib::GetInstance()->LoadFromFile();
}

// The index is ignored: both actions need the same kind of active window.
bool ASLPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = host ? host->getActiveDomainIF() : nullptr;
  return d && (d->isMultiDim() || d->isMosaic());
}

WinDomainInterface *ASLPluginInstance::getActiveDomainIF() {
  return host ? host->getActiveDomainIF() : nullptr;
}

void ASLPluginInstance::Report(const std::string &text) {
  if (TBatchAttrib::GetInstance()->bRunning) {
    TBatchAttrib::AppendExternalError("\n" + text);
    return;
  }
  showGeneralMessage(itInformation, dtOK, "Velmorane", text);
}

WinDomainInterface *ASLPluginInstance::initASLSession(WinDomainInterface *domain) {
  if (!domain || !domain->isMosaic())
    return domain;
  WinDomainInterface *split = domain->splitMosaic(domain->isVisual(), false);
  if (!split)
    return nullptr;
  // Done only after the split has succeeded, so a failed split leaves the mosaic window as it was.
  SetFormState(domain->getComponent(), true);
  split->setImageSize(Size256);
  return split;
}

// False means that the series was refused by one of the checks. A missing domain, an unknown index
// and an exception during the batch run all return true.
bool ASLPluginInstance::performAction(unsigned i) {
  // Replaced on each call, before the index is looked at. The output methods work on this domain
  // and not on the window that is active later.
  aslDomain = initASLSession(getActiveDomainIF());
  WinDomainInterface *d = aslDomain;
  if (!d)
    return true;
  const int n = d->getDynScanCount();
  // Label and control scans are subtracted in pairs: 60 dynamics give 30 pairs, 61 leave one
  // without a partner.
  if (n % 2 != 0) {
    Report("Image series does not contain an even number of dynamic scans required for ASL label-control "
           "subtraction.\nASL analysis cannot be performed on selected dataset");
    return false;
  }
  // Odd counts are gone by now, so this refuses 0 and 2; the smallest series accepted has 4
  // dynamics, or two pairs.
  if (n <= 3) {
    Report("Image series does not contain sufficient number of dynamic scans. \nASL analysis cannot be "
           "performed on selected dataset");
    return false;
  }
  ImageList *all = d->getAllImageArray();
  const nImage *current = d->getCurrentImage();
  if (all && current && !TASLUnit::PairedSizesAgree(*all, d->getSliceCount(), n / 2, current->pixelCount)) {
    Report(TASLUnit::kSizesDiffer);
    return false;
  }
  ASLAttrib *a = ASLAttrib::GetInstance();
  if (i == 1) {
    // A series whose lists do not hold its pairs raises on the way: the
    // host gets a message, not the exception.
    try {
      auto unit = std::make_unique<TASLUnit>(d);
      unit->Execute();
      // With both maps wanted, two windows are requested: perfusion goes to the first and the
      // average to the second. With one map, its images go to the only window.
      const bool perf = a->fDoPerfMap, avg = a->fDoAvgMap;
      std::unique_ptr<WinDomainIFList> windows =
          d->newDerivedDomainIFList(perf && avg ? 2 : 1, false, true, true);
      if (perf)
        createPerfOutput(unit.get(), windows.get());
      if (avg)
        createAvgOutput(unit.get(), windows.get());
      // The results are already rendered into the output images, so the unit can go before
      // normalisation, which reads just the window.
      unit.reset();
      // Only a perfusion series is normalised to the global CBF.
      if (a->CBFNormType == 3 && !a->fSliceWiseNorm && perf && windows && !windows->empty())
        normalizeOutput(windows->front());
    } catch (const std::exception &e) {
      Report(std::string("Exception in Spinlabel: ") + e.what());
    }
    return true;
  }
  if (i == 0) {
    // One form per domain: while the cookie is set, the action leaves the open form alone.
    if (d->getCookie("ASLForm"))
      return true;
    d->setSelectedItem(1);
    d->scrollComboChange(1u);
    d->scrollAndUpdate(1, true);
    // If no form comes back the cookie stays unset, so the next call of this action tries again.
    ASLWindowInterface *form = ASLWindowInterface::Create(d->getComponent(), d, this, host);
    if (form) {
      form->showWindow();
      d->setCookie("ASLForm", form);
    }
    return true;
  }
  return true;
}

// Builds one output image from a reference slice. The unique_ptr keeps ownership across addImage,
// so the local image is destroyed on return.
void ASLPluginInstance::addSliceImage(WinDomainInterface *window, nImage *reference, const std::string &name,
                                      const std::string &description,
                                      const std::function<void(nImage *)> &render) {
  auto image = std::make_unique<nImage>(nullptr, name);
  image->copyImageParams(reference, false);
  if (reference->GetImageParameters())
    image->CopyAttributes(reference->GetImageParameters(), false);
  // The parameters are copied first and the pixels allocated next, because render writes straight
  // into them.
  image->Allocate();
  render(image.get());
  // Set after the attributes were copied, otherwise the description of the reference would replace
  // it.
  image->GetImageParameters()->seriesDescription = description;
  std::string caption = description;
  window->addImage(image.get(), nullptr, &caption, true);
}

void ASLPluginInstance::createPerfOutput(TASLUnit *unit, WinDomainIFList *windows) {
  ImageList *slices = aslDomain ? aslDomain->getSliceSortImageArray() : nullptr;
  if (!slices || !windows || windows->empty())
    return;
  BusyCursorScope busy;
  WinDomainInterface *out = windows->front();
  const std::string description = "ASL perfusion image";
  // Bounded by both counts, as s indexes the template list and the slices of the unit alike.
  for (int s = 0; s < slices->Count() && s < unit->getSliceCount(); ++s) {
    nImage *reference = slices->getItem(s);
    addSliceImage(out, reference, reference->fileName + "_avg", description,
                  [&](nImage *image) { unit->getASLSlicePixels(image, s); });
    out->setContainerName(description, true);
  }
}

void ASLPluginInstance::createAvgOutput(TASLUnit *unit, WinDomainIFList *windows) {
  ImageList *slices = aslDomain ? aslDomain->getSliceSortImageArray() : nullptr;
  if (!slices || !windows || windows->empty())
    return;
  BusyCursorScope busy;
  // Mirrors the window count chosen in performAction: the second window if there are two,
  // otherwise the only one.
  WinDomainInterface *out = windows->size() > 1 ? (*windows)[1] : windows->front();
  for (int s = 0; s < slices->Count() && s < unit->getSliceCount(); ++s) {
    nImage *reference = slices->getItem(s);
    addSliceImage(out, reference, reference->fileName, "Average raw data image",
                  [&](nImage *image) { unit->getAvgSlicePixels(image, s); });
  }
}

// Works in three passes: the mean of the non-zero scaled pixels, the rescaled values in a float
// buffer, then new 16-bit pixels with one common scale. Example: with a global CBF of 50 and a
// mean of 40 the factor is 1.25, so a pixel of 800 at scale 0.1 goes from 80 to 100.
void ASLPluginInstance::normalizeOutput(WinDomainInterface *window) {
  ImageList *images = window ? window->getActiveImageArray() : nullptr;
  if (!images)
    return;
  ASLAttrib *a = ASLAttrib::GetInstance();
  const float g = a->fGlobalCBF;
  float total = 0;
  int counted = 0;
  size_t all = 0;
  for (int k = 0; k < images->Count(); ++k) {
    const nImage *im = images->getItem(k);
    all += static_cast<size_t>(im->pixelCount);
    for (int i = 0; i < im->pixelCount; ++i)
      if (im->pixels[i] != 0) {
        total += im->pixels[i] * im->pixelScale;
        ++counted;
      }
  }
  // Nothing to scale: the series stays, and so does every stored value.
  if (counted == 0 || total == 0) {
    a->Stats.Mean = 0;
    return;
  }
  const float mean = total / counted;
  // One flat buffer for all images; p runs through it in the same order in both loops below, which
  // keeps value and pixel matched.
  std::vector<float> scaled(all);
  float largest = -10000, smallest = 10000;
  size_t p = 0;
  for (int k = 0; k < images->Count(); ++k) {
    const nImage *im = images->getItem(k);
    for (int i = 0; i < im->pixelCount; ++i, ++p) {
      scaled[p] = im->pixels[i] * im->pixelScale * (g / mean);
      largest = std::max(largest, scaled[p]);
      smallest = std::min(smallest, scaled[p]);
    }
  }
  // Keeps the range above zero for the division that follows.
  if (largest <= smallest)
    largest = smallest + 1;
  // Only the range sets the factor and no offset is subtracted, so zero stays zero. With SclMax
  // 4000, values from -20 to 80 give h = 40 and stored pixels from -800 to 3200.
  const float h = GeneralSettings::GetInstance()->SclMax / (largest - smallest);
  float kept = 0;
  int keptCount = 0;
  p = 0;
  for (int k = 0; k < images->Count(); ++k) {
    nImage *im = images->getItem(k);
    for (int i = 0; i < im->pixelCount; ++i, ++p) {
      // Truncation goes towards zero: at h = 40 a value of 0.02 becomes 0.8 and is stored as 0,
      // which also drops it from the mean below.
      const double v = std::trunc(static_cast<double>(scaled[p]) * h);
      // Converting a double outside the 16-bit range is undefined, hence the clamp before the
      // cast.
      im->pixels[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
      if (im->pixels[i] != 0) {
        kept += scaled[p];
        ++keptCount;
      }
    }
    // The inverse of h, so pixel times scale gives the normalised value again: 4000 at 1/40 reads
    // as 100.
    im->pixelScale = 1.0f / h;
  }
  // Averages the values before truncation, over the pixels that are still non-zero after it, so it
  // can differ slightly from the global CBF.
  a->Stats.Mean = keptCount ? kept / keptCount : 0.0f;
}

// Takes its pixels from the open ASL window, not from a quantification unit, so without a form
// nothing is created.
void ASLPluginInstance::createOutput() {
  ASLWindowInterface *form = FormOf(aslDomain);
  ImageList *slices = aslDomain ? aslDomain->getSliceSortImageArray() : nullptr;
  if (!form || !slices)
    return;
  std::unique_ptr<WinDomainIFList> windows = aslDomain->newDerivedDomainIFList(1, false, true, true);
  if (!windows || windows->empty())
    return;
  WinDomainInterface *out = windows->front();
  {
    // The inner block ends the busy cursor before normalisation starts.
    BusyCursorScope busy;
    for (int s = 0; s < slices->Count(); ++s) {
      nImage *reference = slices->getItem(s);
      addSliceImage(out, reference, reference->fileName, "ASL perfusion image",
                    [&](nImage *image) { form->getSlicePixels(image, s); });
    }
  }
  if (ASLAttrib::GetInstance()->CBFNormType == 3)
    normalizeOutput(out);
}

void ASLPluginInstance::createTimeSeriesOutput() {
  ASLWindowInterface *form = FormOf(aslDomain);
  ImageList *source = aslDomain ? aslDomain->getAllImageArray() : nullptr;
  if (!form || !source)
    return;
  // n is the number of slices and p the number of label/control pairs.
  const int n = aslDomain->getSliceCount(), p = aslDomain->getDynScanCount() / 2;
  WinDomainInterface *out = aslDomain->newDerivedDomainIF(false, true, true, nullptr);
  if (!out)
    return;
  BusyCursorScope busy;
  // The window stays minimised while images are added and is restored as the last step.
  SetFormState(out->getComponent(), true);
  std::unique_ptr<RunProgress> progress = RunFeedback::CreateProgress();
  if (progress) {
    progress->setMax(p - 1);
    progress->setStep(1);
    // The loop below has no cancel check, so no button is offered.
    progress->setCancelVisible(false);
    progress->setPos(0);
    progress->Show();
  }
  const bool seq = aslDomain->getSeqSlices();
  const std::string description = "ASL time series";
  for (int q = 0; q < p; ++q) {
    for (int s = 0; s < n; ++s) {
      // Picks the first scan of pair q for slice s in either storage order. With 20 slices, 30
      // pairs, q = 2 and s = 5, slices stored together per dynamic give 2*2*20+5 = 85, and
      // dynamics stored together per slice give 4+5*60 = 304.
      nImage *reference = source->getItem(seq ? 2 * q * n + s : 2 * q + s * 2 * p);
      auto image = std::make_unique<nImage>(nullptr, "ASLTimeSeriesImage");
      image->copyImageParams(reference, false);
      if (reference->GetImageParameters())
        image->CopyAttributes(reference->GetImageParameters(), false);
      image->Allocate();
      image->dynamicNo = q + 1;
      // Counts from 1 with the slice running fastest, the order the relabelling below is told: q =
      // 2, s = 5 and 20 slices give 46.
      image->imageNo = q * n + s + 1;
      form->getTimeSlicePixels(image.get(), s, q);
      std::string caption = description;
      out->addImage(image.get(), nullptr, &caption, false);
    }
    if (progress) {
      progress->setStatText("Subtracting volume " + std::to_string(q + 1) + " of " + std::to_string(p) +
                            " ...");
      progress->Step();
    }
    // Lets the windows repaint, but holds back user input so that a click cannot interfere with
    // the series half way.
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
  }
  // The series record is the main program's; its host re-labels it, over
  // the images just added.
  if (host)
    host->relabelSeriesSlicesDynScans(out, n, p, SeriesOrder::SlicesConsecutive, AllImages::FromActive);
  out->setMultiDim("Slice", "Dyn. scan");
  out->setScrollComboEnabled(true);
  out->updateScrollBar();
  progress.reset();
  SetFormState(out->getComponent(), false);
}

// Clears only the cookie. Afterwards action 0 can open a new form, and the outputs that need a
// form return early.
void ASLPluginInstance::ASLFormClose(WinDomainInterface *domain) {
  if (domain)
    domain->setCookie("ASLForm", nullptr);
}
