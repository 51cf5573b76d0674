/*
 * Applies the preprocessing steps to one domain in a fixed order: noise level first, then motion
 * correction, smoothing and band-pass filtering, as far as the settings switch them on. Each step
 * works on the same domain, so a later one sees what an earlier one left. Call init before
 * Execute, because it supplies both the domain and the settings object that Execute reads
 * unchecked. The motion vectors belong to this object and are shared with the domain through a
 * cookie.
 */
#include "plugins/netmap/RestingStatePreprocess.h"

#include "matrixkit/TVectorD.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/TRestingStateAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/netmap/RestingStateDomain.h"
#include "stagechain/TemporalHighPassFilter.h"
#include "utilities/geometry/GaussSmoothStruct.h"

#include <stdexcept>

namespace {

RestingStatePreprocess *gPreprocess = nullptr;

constexpr const char *kNoCoregistration = "Automatic coregistration frame could not be started.";

void SetStatus(const char *text) { RestingStateDomain::GetInstance(nullptr)->SetStatusText(text); }

} // namespace

RestingStatePreprocess *RestingStatePreprocess::instance() {
  if (!gPreprocess)
    gPreprocess = new RestingStatePreprocess();
  return gPreprocess;
}

void RestingStatePreprocess::DeleteInstance() { delete gPreprocess; }

RestingStatePreprocess::~RestingStatePreprocess() {
  FreeMotion();
  // Clearing the global lets the next instance() call build a fresh object instead of returning a
  // deleted one.
  if (gPreprocess == this)
    gPreprocess = nullptr;
}

void RestingStatePreprocess::FreeMotion() {
  if (!fMotion)
    return;
  // The unique_ptr frees only the vector of pointers, so the elements have to be deleted first.
  for (TVectorD *v : *fMotion)
    delete v;
  fMotion.reset();
}

void RestingStatePreprocess::init(WinDomainInterface *domain) {
  fDomain = domain;
  fReady = true;
  // The list stays until the next correction replaces it: the domain's
  // cookie may still point at it.
  fAligner = nullptr;
  fSettings = TRestingStateAttrib::GetInstance();
}

void RestingStatePreprocess::Execute() {
  FindNoiseLevel(fNoiseLevel, fNoiseMaximum);
  // An exception from this step ends the run, so smoothing and filtering are then skipped.
  if (fSettings->DoMoCo) {
    SetStatus("Motion Correcting...");
    MotionCorrection();
  }
  if (fSettings->doGaussianSmooth) {
    SetStatus("Smoothing...");
    GaussianSmoothing();
  }
  if (fSettings->doBandPassFilter) {
    SetStatus("Band-pass filtering...");
    BandpassFiltering();
  }
  SetStatus("");
}

void RestingStatePreprocess::FindNoiseLevel(int &level, int &maximum) {
  if (!fDomain)
    return;
  const nImage *current = fDomain->getCurrentImage();
  // Remembers the displayed dynamic so that the scrolling below can be undone. dynamicNo counts
  // from 1 and the scroll position from 0: dynamic 5 is restored as 4, and without a current image
  // the view returns to position 0.
  const int dynamic = current ? current->dynamicNo : 1;
  fDomain->scrollAndUpdate(0, true);
  fDomain->scrollComboChange(1u);
  fNoiseVolume = std::make_unique<TImageVolume>(fDomain, nullptr, false);
  fDomain->scrollComboChange(2u);
  fDomain->scrollAndUpdate(dynamic - 1, true);
  fNoiseVolume->FindNoiseRange(level, maximum, -1, false);
}

void RestingStatePreprocess::MotionCorrection() {
  if (!fDomain)
    return;
  FreeMotion();
  fMotion = std::make_unique<MotionVectors>();
  // The cookie must be replaced before the module runs, since the list it pointed at until now has
  // just been freed.
  fDomain->setCookie("Translation Vectors", fMotion.get());

  // The position is kept as plain numbers, not as the image pointer, because the series is split
  // and merged before it is restored.
  const nImage *current = fDomain->getCurrentImage();
  const int dynamic = current ? current->dynamicNo : 1;
  const int slice = current ? current->sliceNo : 1;
  // Looked up before the split: without the module the series stays whole.
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!fAligner)
    fAligner = host ? host->getPlugin("Aligner") : nullptr;
  if (!fAligner)
    throw plat::Exception(kNoCoregistration);

  fDomain->splitMultiDim(0);
  // The module works on the active window: the host brings the form to the front.
  if (fDomain->getComponent() && host)
    host->setCurrentDomainIF(fDomain);
  if (!fAligner->performAction(3))
    throw plat::Exception(kNoCoregistration);
  fDomain->mergeMultiDim();
  fDomain->setCurrentImage(dynamic - 1, slice - 1);
}

void RestingStatePreprocess::GaussianSmoothing() {
  if (!fReady || !fDomain)
    return;
  GaussSmoothStruct description;
  nImage *current = fDomain->getCurrentImage();
  fDomain->setGaussRes(&description, current ? current->GetImageParameters() : nullptr);
  // The widths are written after setGaussRes, so the user's settings win over anything that call
  // may have put there.
  description.fwhhX = static_cast<float>(fSettings->FWHMX);
  description.fwhhY = static_cast<float>(fSettings->FWHMY);
  description.fwhhZ = static_cast<float>(fSettings->FWHMZ);
  fDomain->smoothImages(&description, fSettings->Smooth3D, nullptr);
}

void RestingStatePreprocess::BandpassFiltering() {
  if (!fDomain)
    return;
  TemporalHighPassFilter filter(fDomain);
  const double tr = static_cast<float>(fSettings->TRms);
  // With a cutoff in hertz the quotient is a period in milliseconds: 0.01 gives 100000. The
  // low-pass runs second, through the same filter object.
  filter.HpFilterData(1000.0 / fSettings->HpCutoff, tr, nullptr);
  filter.LpFilterData(1000.0 / fSettings->LpCutoff, tr, nullptr);
}

// A missing list is reported like a bad parameter index. The volume index is passed straight on,
// so the caller must keep it within the vector.
double RestingStatePreprocess::getTransVecElement(int parameter, int volume) const {
  if (!fMotion || parameter < 0 || static_cast<size_t>(parameter) >= fMotion->size())
    throw std::out_of_range("invalid vector<T> subscript");
  return (*(*fMotion)[static_cast<size_t>(parameter)])[volume];
}
