/*
 * Runs one resting-state analysis on a source series: it checks that the series qualifies, derives
 * a working copy, preprocesses that copy and turns the engine's correlation images into windows.
 * PrepareDomains makes the copy, PreProcess works on it and hands copy and source to
 * RestingStateProcess, and the map methods then query that engine, so they have to run in this
 * order. The analysis is a singleton that lives until its destructor clears gAnalysis. A negative
 * TRms or FWHMX in the shared settings means the value is still to be derived. fPreprocessed
 * becomes null when its window closes, so the steps that use it test it first.
 */
#include "plugins/netmap/RestingStateDomain.h"

#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TRestingStateAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TAttWin.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/netmap/RestingStatePreprocess.h"
#include "plugins/netmap/RestingStateProcess.h"
#include "regionkit/TPolyRoi.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>

namespace {

RestingStateDomain *gAnalysis = nullptr;

constexpr double kDefaultTemporalResolution = 3000.0; // ms

// The stored value of `threshold` in a map of pixel scale `scale`.
int OverlayLimit(double threshold, float scale) {
  // A scale of zero counts as 1 to keep the division finite. A threshold of 0.5 at scale 0.25
  // gives a stored value of 2.
  return MathUtils::round(static_cast<float>(threshold / (scale == 0.0f ? 1.0f : scale)));
}

// Falls back to 1 when there is no current image, no overlay list or no such entry, so
// OverlayLimit then just rounds the threshold itself. The index must not be negative.
float OverlayScale(WinDomainInterface *domain, int overlay) {
  const nImage *image = domain->getCurrentImage();
  if (!image || !image->overlays || overlay >= static_cast<int>(image->overlays->size()))
    return 1.0f;
  return (*image->overlays)[static_cast<size_t>(overlay)]->scale;
}

void SetOverlayPaletteType(WinDomainInterface *domain, int overlay, PaletteType type) {
  OverlaySpecList *specs = domain->getOverlaySpecList();
  if (!specs || overlay >= static_cast<int>(specs->size()))
    return;
  // The spec is edited in place in the domain's own list, then passed back so that the domain
  // applies the new type.
  OverlaySpec *spec = (*specs)[static_cast<size_t>(overlay)];
  spec->paletteType = type;
  domain->setOverlayPalette(spec);
}

} // namespace

RestingStateDomain *RestingStateDomain::GetInstance(WinDomainInterface *domain) {
  // The first call creates the analysis even for a null domain. From then on a call with a domain
  // throws until the destructor has run.
  if (!gAnalysis) {
    gAnalysis = new RestingStateDomain(domain);
    return gAnalysis;
  }
  if (domain)
    throw plat::Exception("RestingStateDomain already initialized with domain");
  return gAnalysis;
}

RestingStateDomain::RestingStateDomain(WinDomainInterface *domain)
    : fSource(domain), fSettings(TRestingStateAttrib::GetInstance()) {}

RestingStateDomain::~RestingStateDomain() {
  // PreProcess gave both singletons the preprocessed domain, so they are deleted before its window
  // is closed.
  RestingStatePreprocess::DeleteInstance();
  RestingStateProcess::DeleteInstance();
  // The next series derives them again.
  fSettings->TRms = -1.0;
  // PrepareDomains tests FWHMX alone and then fills all three widths, so FWHMY and FWHMZ need no
  // reset.
  fSettings->FWHMX = -1.0;
  ClosePreprocessed();
  if (gAnalysis == this)
    gAnalysis = nullptr;
  // The plugin is told last, when the window is closed and GetInstance would already create a new
  // analysis.
  if (fPlugin)
    fPlugin->performAction(100);
}

void RestingStateDomain::PreprocessedWatch::obsUpdate(Observable *from, unsigned long long aspects) {
  if (!Domain::containsAspect(aspects, 0))
    return;
  // The closing series keeps notifying until it is gone: the watch leaves
  // it now, since the analysis may be freed before then.
  if (from)
    from->detach(this);
  // Just the pointer is dropped. The window is already going away, so it must not be closed again
  // from here.
  fOwner.fPreprocessed = nullptr;
}

void RestingStateDomain::SetPreprocessed(WinDomainInterface *domain) {
  // The watch leaves the old domain before it joins the new one, so a replaced series can no
  // longer clear the pointer to its successor.
  if (fPreprocessed && fPreprocessed->getObservable())
    fPreprocessed->getObservable()->detach(&fWatch);
  fPreprocessed = domain;
  if (fPreprocessed && fPreprocessed->getObservable())
    fPreprocessed->getObservable()->attach(&fWatch);
}

void RestingStateDomain::ClosePreprocessed() {
  WinDomainInterface *domain = fPreprocessed;
  // Detaching before the window closes keeps the watch from being notified by a close that starts
  // here. The local pointer is needed because this call clears the member.
  SetPreprocessed(nullptr);
  if (domain)
    if (BaseWinInterface *window = domain->getBaseWinIF())
      window->CloseWindow();
}

// ---- Checks and the preprocessed copy

bool RestingStateDomain::CheckValidityOfDomain() {
  if (!fSource)
    return false;
  if (fSource->hasRGBimages()) {
    showGeneralMessage(itInformation, dtOK, "Velmorane",
                       "Resting state analysis cannot be performed on RGB images.");
    return false;
  }
  if (!fSource->isMultiDim()) {
    showGeneralMessage(itWarning, dtOK, "Velmorane",
                       "The input dataset does not seem to be a dynamic dataset "
                       "(Velmorane was not able to detect that it contains several slices and volumes). "
                       "Aborting analysis.");
    return false;
  }
  const nImage *current = fSource->getCurrentImage();
  const ImagePar *attributes = current ? current->GetImageParameters() : nullptr;
  // Images without parameters are treated as DICOM. One dynamic scan with 30 slices is therefore
  // refused for DICOM or unknown files, while other file types pass on to the echo check.
  const bool dicom = !attributes || attributes->fileType == FT_DICOM;
  if (fSource->getDynScanCount() == 1 && fSource->getSliceCount() >= 2 && dicom) {
    showGeneralMessage(itInformation, dtOK, "Velmorane",
                       "No dynamic data detected. Resting state analysis cannot be performed.");
    fSource->setScrollComboEnabled(true);
    return false;
  }
  if (fSource->getTeCount() < 2)
    return true;
  showGeneralMessage(itInformation, dtOK, "Velmorane",
                     "Cannot perform resting state analysis on multi-echo datasets");
  fSource->setScrollComboEnabled(true);
  return false;
}

void RestingStateDomain::PrepareDomains() {
  if (!fSource)
    return;
  fSource->setScrollComboEnabled(false);
  fSource->polyRoiClose();
  fSource->setCanRoi(false);
  fSource->setZoom(false, true);
  // The source stands on its first image while it is copied, and is switched to scrolling by slice
  // afterwards.
  fSource->scrollComboChange(0u);
  fSource->scrollAndUpdate(0, true);

  WinDomainInterface *copy = fSource->newDerivedDomainIF(true, true, false, fSource->getComponent());
  // A failed derivation is stored as null too, which turns PreProcess, AlignDomains and CreateROI
  // into no-ops.
  SetPreprocessed(copy);
  if (copy) {
    std::string description = "Preprocessed images";
    copy->copyImages(fSource, false, &description, true, fSettings->ExcludeStart, fSettings->ExcludeEnd);
    copy->set4D(true, false);
    copy->setScrollComboEnabled(false);
  }
  fSource->scrollComboChange(1u);
  if (!copy)
    return;

  // Widths default to twice the voxel spacing, so 3 mm pixels give 6 mm. Values of zero or more
  // are kept, which lets user settings survive RedoPreprocessing.
  if (fSettings->FWHMX < 0.0) {
    const nImage *current = copy->getCurrentImage();
    const ImagePar *p = current ? current->GetImageParameters() : nullptr;
    if (p) {
      fSettings->FWHMX = static_cast<float>(2.0f * p->pixelSpacingRow);
      fSettings->FWHMY = static_cast<float>(2.0f * p->pixelSpacingColumn);
      fSettings->FWHMZ = static_cast<float>(2.0f * p->sliceSpacing);
      fSettings->Smooth3D = true;
    }
  }
  if (fSettings->TRms < 0.0) {
    // One volume to the next: the copy lists the slices of a volume one after
    // the other, so neighbouring images are slices of one volume (the slice
    // interval, or no interval at all when a volume carries one time).
    ImageList *images = copy->getActiveImageArray();
    // With 30 slices per volume this compares images 0 and 30, the same slice in two successive
    // volumes. The lower bound of 1 keeps an image from being compared with itself when the slice
    // count is 0.
    const int next = copy->getSeqSlices() ? std::max(1, copy->getSliceCount()) : 1;
    double tr = 0.0;
    if (images && images->Count() > next) {
      nImage *first = images->getItem(0);
      nImage *second = images->getItem(next);
      // Setting 2 takes the repetition time from the image parameters. Otherwise the time between
      // the two images is converted to milliseconds, so 2.5 s becomes 2500.
      if (GeneralSettings::GetInstance()->tempResIdent == 2)
        tr = first->GetImageParameters() ? first->GetImageParameters()->repetitionTime : 0.0;
      else
        tr = second->GetDeltaImTime(first) * 1000.0;
    }
    // Zero and negative intervals count as not found. The value stored either way is positive, so
    // a repeated preparation neither derives it again nor repeats the warning.
    if (tr > 0.0) {
      fSettings->TRms = tr;
    } else {
      fSettings->TRms = kDefaultTemporalResolution;
      showGeneralMessage(
          itWarning, dtOK, "Velmorane",
          plat::Format("Unable to extract temporal resolution for image series.\nDefault value "
                       "%.2f ms used.",
                       kDefaultTemporalResolution));
    }
  }
}

void RestingStateDomain::AlignDomains() {
  if (!fPreprocessed || !fSource)
    return;
  // Read before the slice scroll below replaces it. With the source at index 12 and the copy at
  // 40, the copy goes to 12 in dimension 1 and then to 40 in dimension 2.
  const int own = fPreprocessed->getCurrentIndex();
  fPreprocessed->scrollComboChange(1u);
  fPreprocessed->scrollAndUpdate(fSource->getCurrentIndex(), true);
  fPreprocessed->scrollComboChange(2u);
  fPreprocessed->scrollAndUpdate(own, true);
}

void RestingStateDomain::PreProcess() {
  if (!fPreprocessed)
    return;
  RestingStatePreprocess *preprocess = RestingStatePreprocess::instance();
  preprocess->init(fPreprocessed);
  preprocess->Execute();
  AlignDomains();
  // The noise figures are results of Execute, so they are read after it and then passed to the
  // copy for display.
  noiseLevel = preprocess->getNoiseLevel();
  noiseMax = preprocess->getNoiseMaximum();
  fPreprocessed->setNoiseLevel(noiseLevel);
  fPreprocessed->cmUpdateNoiseLevel();
  // The correlation engine is set up after Execute so that it starts from the preprocessed images.
  // Observers are notified last, when the noise values and the engine are both ready.
  RestingStateProcess::GetInstance()->Initialize(fPreprocessed, fSource);
  notify(makeAspectSet(1));
}

// Just the slice follows the source; the copy keeps its own dynamic.
void RestingStateDomain::UpdatePreProcessedDomain() { AlignDomains(); }

void RestingStateDomain::RedoPreprocessing() {
  // The region lives on the copy that is about to be closed, so it is saved first and loaded into
  // the new copy. PrepareDomains starts again from the source, so preprocessing is not applied on
  // top of earlier results.
  const bool roiOn = fPreprocessed && fPreprocessed->getRoiOn();
  if (roiOn)
    fPreprocessed->saveRoiPos(false);
  ClosePreprocessed();
  PrepareDomains();
  PreProcess();
  if (roiOn && fPreprocessed) {
    fPreprocessed->loadRoiPos(false);
    fPreprocessed->cmPolyRoiUpdate(false);
    fPreprocessed->hideRoiDisplayWin();
  }
}

void RestingStateDomain::SetToMiddleSlices() {
  if (!fSource)
    return;
  // Indices start at 0: 30 slices give index 14, the fifteenth slice. This relies on the source
  // scrolling by slice, as PrepareDomains leaves it.
  fSource->scrollAndUpdate(fSource->getSliceCount() / 2 - 1, true);
  notify(makeAspectSet(2));
}

void RestingStateDomain::CreateROI() {
  if (!fPreprocessed)
    return;
  fPreprocessed->setRoi(true);
  TPolyRoi *roi = fPreprocessed->getPolyRoi();
  if (roi)
    roi->UpdateRoi(ruAllImages, false, false);
  fPreprocessed->hideRoiDisplayWin();
  if (roi)
    roi->NotifyChange(false);
}

// ---- Status

void RestingStateDomain::SetStatusText(const std::string &text) {
  // The notification carries no text, so the new text must be stored before observers come to read
  // it.
  fStatusText = text;
  notifyStatusTextChanged();
}

void RestingStateDomain::notifyStatusTextChanged() { notify(makeAspectSet(0)); }

// ---- Maps

void RestingStateDomain::Process(RestingStateAnalysisType type) {
  switch (type) {
  case ratCorrelationMap:
    doCorrelation();
    break;
  case ratPositiveOverlay:
  case ratNegativeOverlay:
  case ratPositiveNegativeOverlay:
    doCorrelationOverlay(type);
    break;
  default:
    break;
  }
}

// Callers must make sure that fSource is set. A null list yields a domain without images, and null
// comes back when the derivation fails.
WinDomainInterface *RestingStateDomain::DerivedDomain(ImageList *images, const std::string &title,
                                                      QWidget *owner) {
  WinDomainInterface *domain = fSource->newDerivedDomainIF(true, true, false, owner);
  if (!domain)
    return nullptr;
  std::string description = title;
  for (int i = 0; images && i < images->Count(); ++i)
    domain->addImage(images->getItem(i), nullptr, &description, true);
  // The copies keep their own descriptions; the window shows the title.
  domain->setSeriesDescription(title);
  return domain;
}

WinDomainInterface *RestingStateDomain::doCorrelation() {
  if (!fSource || !fPreprocessed)
    return nullptr;
  // The image lists belong to this local object and end with the function, while the derived
  // domain lives on with its own copies.
  CorrelationMaps maps = RestingStateProcess::GetInstance()->ComputeAllSlices(cotCorrelation);
  return DerivedDomain(maps.correlation.get(), fSource->getSeriesDescription() + " Correlation map",
                       fPreprocessed->getComponent());
}

void RestingStateDomain::doCorrelationOverlay(RestingStateAnalysisType type) {
  // The plain correlation map is opened for each overlay type as well. Its null result also covers
  // a missing source or copy. `last` then tracks the newest window, which becomes the owner of the
  // next one; a failed derivation leaves the previous owner in place.
  WinDomainInterface *last = doCorrelation();
  if (!last)
    return;
  const int output = type == ratPositiveOverlay   ? cotPositive
                     : type == ratNegativeOverlay ? cotNegative
                                                  : cotPositiveNegative;
  CorrelationMaps maps = RestingStateProcess::GetInstance()->ComputeAllSlices(output);
  const std::string series = fSource->getSeriesDescription();
  WinDomainInterface *positive = nullptr, *negative = nullptr;
  if (maps.positive) {
    positive = DerivedDomain(maps.positive.get(), series + "Positive Correlation map", last->getComponent());
    last = positive ? positive : last;
  }
  if (maps.negative) {
    negative = DerivedDomain(maps.negative.get(), series + "Negative Correlation map", last->getComponent());
    last = negative ? negative : last;
  }
  const bool roiOn = fPreprocessed->getRoiOn();
  if (roiOn)
    fPreprocessed->saveRoiPos(false);

  WinDomainInterface *anatomy =
      DerivedDomain(fSource->getSliceSortImageArray(), series, last->getComponent());
  if (!anatomy)
    return;
  if (positive) {
    anatomy->addWinDomainAsOverlay(positive, false);
    SetOverlayPaletteType(anatomy, 0, ptHot);
    // The scale is that of the overlay just added, so it can be read only after the add.
    // Correlation 1 is the upper limit and the user's threshold the lower one.
    const float s = OverlayScale(anatomy, 0);
    anatomy->updateOverlayWinMax(0, OverlayLimit(1.0, s));
    anatomy->updateOverlayWinMin(0, OverlayLimit(fSettings->PosThreshold, s));
  }
  if (negative) {
    anatomy->addWinDomainAsOverlay(negative, false);
    // Overlays are numbered in the order they were added: the negative map is 1 behind a positive
    // one and 0 on its own.
    const int k = positive ? 1 : 0;
    SetOverlayPaletteType(anatomy, k, ptBlue);
    const float s = OverlayScale(anatomy, k);
    anatomy->updateOverlayWinMax(k, OverlayLimit(1.0, s));
    anatomy->updateOverlayWinMin(k, OverlayLimit(fSettings->NegThreshold, s));
  }
  anatomy->setOverlayPaletteVisible(false, false);
  if (roiOn) {
    anatomy->loadRoiPos(false);
    // The source's index serves both as scroll position and as list position in the anatomy, whose
    // images must therefore be in slice order.
    const int index = fSource->getCurrentIndex();
    anatomy->scrollAndUpdate(index, true);
    anatomy->setRoiUpdateScope(ruCurrentImage);
    // The region stays on the current slice only.
    ImageList *images = anatomy->getActiveImageArray();
    for (int i = 0; images && i < images->Count(); ++i)
      if (i != index)
        images->getItem(i)->currentRoi.reset();
  }
}

// Reads from the same preprocessing singleton that PreProcess runs, so the values belong to that
// run.
double RestingStateDomain::GetTranslationElement(int parameter, int volume) {
  return RestingStatePreprocess::instance()->getTransVecElement(parameter, volume);
}

void RestingStateDomain::GoToSlice(int index) {
  if (fSource)
    fSource->scrollAndUpdate(index, true);
}

WinDomainInterface *RestingStateDomain::createDomain(ImageList *list, const std::string &title,
                                                     QWidget *owner) {
  // DerivedDomain uses fSource unchecked, hence the test here.
  return fSource ? DerivedDomain(list, title, owner) : nullptr;
}
