/*
 * Runs the plug-in's four actions and puts the results into image windows. performAction picks a
 * domain, refuses data it cannot analyse, then opens the analysis window or calls doDCEMaps, which
 * builds slice groups, lets a DCEUnit compute and passes its images to createOutputMaps. The
 * analysis window and the converted series are found again through the cookies "DCEWin" and
 * "ArithmeticDomain" on the domain, so both must be cleared when the window goes. For
 * multi-channel runs dceFromMC in the shared MCAttrib must be set before doDCEMaps and cleared
 * afterwards.
 */
#include "plugins/ktransmap/DCEPluginInstance.h"

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/ktransmap/DCEAnalysisWindow.h"
#include "plugins/ktransmap/DCEUnit.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <exception>
#include <memory>
#include <utility>

#ifndef VELM_KTRANSMAP_VERSION
#define VELM_KTRANSMAP_VERSION "0.0.0"
#endif

namespace {

DCEPluginInstance *gInstance = nullptr;

// The version block is the one this library was built with.
PluginPackage gPackage = BuiltInPluginPackage("libKtransmapModule.so", VELM_KTRANSMAP_VERSION);

const PluginTable kTable{
    .name = "Ktransmap",
    .count = 4,
    .actions = {{"DCE analysis", "Opens the DCE analysis Module for the current image series", kMenuAction},
                {"Batch DCE analysis", "Run DCE analysis in batch mode"},
                {"Chanblend DCE analysis (Mo)", "Run DCE analysis in multi-channel mode (Mo)"},
                {"Chanblend DCE analysis (R2)", "Run DCE analysis in multi-channel mode (R2)"}}};

// The order of the output windows.
std::vector<int> RequestedCodes(const PermeabilityAttrib &s) {
  // Row order, not code order, decides the order of the windows: with K12, Ve and Vp switched on
  // the result is 0, 3, 2. Each code is also an index into kTitles, so a code and its title must
  // change together.
  const std::pair<int, bool> switches[] = {
      {0, s.fDoK12map},     {1, s.fDoK21map},    {3, s.fDoVpMap},    {2, s.fDoVeMap},    {6, s.fDoWashInMap},
      {7, s.fDoWashOutMap}, {8, s.fDoTTPmap},    {9, s.fDoAUCmap},   {10, s.fDoPeakMap}, {4, s.fDoBFmap},
      {5, s.fDoBATmap},     {11, s.fDoModelMap}, {12, s.fDoErrorMap}};
  std::vector<int> codes;
  for (const auto &[code, on] : switches)
    if (on)
      codes.push_back(code);
  return codes;
}

const char *Title(int code) {
  static const char *const kTitles[13] = {"K12 (Ktrans) map",
                                          "K21 map",
                                          "Ve (distribution volume) map",
                                          "Vp (plasma volume) map",
                                          "Blood flow (perfusion) map",
                                          "Bolus arrival time map",
                                          "Wash-in map",
                                          "Wash-out map",
                                          "Time to peak map",
                                          "Area under curve map",
                                          "Peak enhancement map",
                                          "Incremental kinetic model selection map",
                                          "RMS model error map"};
  return code >= 0 && code < 13 ? kTitles[code] : "";
}

PaletteType PaletteOf(int code) {
  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  if (batch.bRunning && batch.bOpDcmAsGreyscale)
    return ptGreyscale;
  switch (code) {
  case 3:
  case 4:
  case 10:
    return ptPerfusion;
  case 11:
    return ptModel;
  case 5:
    return PermeabilityAttrib::GetInstance()->fEstimatePixelWiseDelay ? ptFlow : ptHot;
  default:
    return ptHot;
  }
}

// The sorted dynamic series comes first, the active images are the fallback. The result can still
// be null, which performAction counts as zero images and SliceGroups turns into an empty group.
ImageList *SourceImages(WinDomainInterface *d) {
  ImageList *list = d->getDynScanSortImageArray();
  return list ? list : d->getActiveImageArray();
}

const char kManyImagesQuestion[] =
    "The input dataset does not seem to be a dynamic dataset (Velmorane was not able to detect that it "
    "contains "
    "several slices and volumes). Proceeding with the analysis may produce erroneous results.\n\nNote that "
    "to "
    "ensure that dynamic datasets are properly recognized you should load your DICOM images using either the "
    "File->DICOM Reader of File->DICOM Server.\n\nThis error can also occur if dataset is incomplete (files "
    "are "
    "missing).\n\nDo you still want to continue with the analysis?";

constexpr int kYes = 6;

} // namespace

VELM_DEFINE_MAKER_SLOT(DCEAnalysisWindow)

// ---- Package

void loadDCE() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  // One instance per package: a second load keeps the registered one.
  if (!host || gInstance)
    return;
  auto instance = std::make_unique<DCEPluginInstance>();
  // Set before registerPlugin, because registering makes the host call init and loadedDCEInstance
  // already answers by then. release hands ownership to the pointer that unloadDCE deletes.
  gInstance = instance.release();
  host->registerPlugin(gInstance);
}

void unloadDCE() {
  delete gInstance;
  gInstance = nullptr;
}

DCEPluginInstance *loadedDCEInstance() { return gInstance; }

void DCEPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

// ---- Instance

DCEPluginInstance::DCEPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

// The delegated constructor finishes first, so the base already has its table and package when the
// host calls back into init.
DCEPluginInstance::DCEPluginInstance(VLMHostInterface *h) : DCEPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

DCEPluginInstance::~DCEPluginInstance() { PermeabilityAttrib::GetInstance()->SaveToFile(); }

void DCEPluginInstance::init(VLMHostInterface *h) {
  PluginInstanceBase::init(h);
  PermeabilityAttrib::GetInstance()->LoadFromFile();
}

bool DCEPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = host ? host->getActiveDomainIF() : nullptr;
  return d && d->canDoImageArithm();
}

WinDomainInterface *DCEPluginInstance::getActiveDomainIF() {
  return host ? host->getActiveDomainIF() : nullptr;
}

void DCEPluginInstance::Report(const std::string &text) {
  if (RunFeedback::PassToBatch("\n" + text))
    return;
  showGeneralMessage(itInformation, dtOK, "Velmorane", text);
}

// Returns false only when there is no domain to work on or the multi-channel domain contains none.
// Refusals, a declined question and an unknown action number return true, because they were dealt
// with here.
bool DCEPluginInstance::performAction(unsigned i) {
  MCAttrib &mc = *MCAttrib::GetInstance();
  bool multiEcho = false;
  WinDomainInterface *d = nullptr;
  // Actions 2 and 3 take their domain from the multi-channel module instead of the active window,
  // and dceFromMC makes doDCEMaps use that module's AIF and time points.
  if (i == 2 || i == 3) {
    currentDomain = mc.getDomain();
    if (!currentDomain)
      return false;
    mc.dceFromMC = true;
    multiEcho = mc.multiEchoR2;
  } else {
    currentDomain = getActiveDomainIF();
    if (!currentDomain)
      return false;
  }
  d = currentDomain;
  // The request flag holds only while this call runs.
  struct ClearRequest {
    MCAttrib &mc;
    // Runs on every return below and on an exception. A flag left set would make a later
    // single-series run pick up the multi-channel AIF and times.
    ~ClearRequest() { mc.dceFromMC = false; }
  } clearRequest{mc};

  if (d->hasRGBimages())
    showGeneralMessage(
        itInformation, dtOK, "Velmorane",
        "Series contain RGB images:\nFor RGB images the DCE analysis is done\nbased on the pixel "
        "values in the RED color channel only");

  ImageList *images = SourceImages(d);
  const int n = images ? images->Count() : 0;
  const bool batchRun = TBatchAttrib::GetInstance()->bRunning;
  // A series without recognised dimensions and with more than 200 images, such as 201, needs a
  // confirmation; a batch run skips the question and goes on. An answer other than Yes ends the
  // action as handled.
  if (!d->isMultiDim() && n > 200 && !batchRun &&
      showGeneralMessage(itWarning, dtYesNo, "Warning", kManyImagesQuestion) != kYes)
    return true;
  auto refuse = [d](const char *text) {
    Report(text);
    d->setScrollComboEnabled(true);
    return true;
  };
  // Five images is the least accepted. A missing list counts as zero and is refused here too, so
  // images is not null further down.
  if (n <= 4)
    return refuse("Too few dynamic timepoints for DCE analysis");
  if (d->getDynScanCount() == 1 && d->getSliceCount() >= 2) {
    const nImage *current = d->getCurrentImage();
    const ImagePar *par = current ? current->GetImageParameters() : nullptr;
    if (par && par->fileType == FT_DICOM)
      return refuse("No dynamic data detected. DCE analysis cannot be performed.");
  }
  // The view is set to position 0 before the echoes are counted, and after the check it moves to
  // the middle image, for example 30 of 60. A multi-echo R2 request skips this whole block.
  if (d->isMultiDim() && !multiEcho) {
    d->scrollComboChange(0u);
    d->scrollAndUpdate(0, true);
    if (d->getTeCount() >= 2)
      return refuse("Cannot perform DCE analysis on multi-echo datasets");
    d->setSelectedItem(1);
    d->scrollComboChange(1u);
    d->scrollAndUpdate(d->getImageCount() / 2, true);
  }

  switch (i) {
  case 0: {
    if (d->getCookie("DCEWin"))
      break;
    // The window comes from the user interface's maker; without it nothing opens.
    DCEAnalysisWindow *window = DCEAnalysisWindow::Create(d->getComponent(), images, d, this);
    if (!window)
      break;
    d->polyRoiClose();
    d->setCookie("DCEWin", window);
    d->setCanRoi(false);
    d->setZoom(false, true);
    window->UpdateImageParameters(d->getZoomRect(), d->getDisplayedImageSize());
    window->showOnMainPage();
    break;
  }
  case 1:
    doDCEMaps(d);
    break;
  case 2:
  case 3: {
    const char *wanted = i == 2 ? "MoSeries" : "R2Series";
    const int k = d->getNumberOfContainedDomains();
    if (k <= 0)
      return false;
    WinDomainInterface *s = d->getContainedDomainIF(k - 1);
    // The last contained domain is tried first, then the one before it: with k = 3 these are
    // indexes 2 and 1. If neither carries the wanted description nothing runs. A single contained
    // domain is used whatever its description says.
    if (s && s->getSeriesDescription() == wanted) {
      doDCEMaps(s);
    } else if (k >= 2) {
      s = d->getContainedDomainIF(k - 2);
      if (s && s->getSeriesDescription() == wanted)
        doDCEMaps(s);
    } else if (s) {
      doDCEMaps(s);
    }
    break;
  }
  default:
    break;
  }
  return true;
}

void DCEPluginInstance::doDCEMaps(WinDomainInterface *domain) {
  if (!domain)
    return;
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  MCAttrib &mc = *MCAttrib::GetInstance();
  auto *window = static_cast<DCEAnalysisWindow *>(domain->getCookie("DCEWin"));
  if (window)
    window->setMinimised(true);
  BusyCursorScope cursor(domain->getBaseWinIF(), BusyCursor);

  // Later sources win: the window's AIF, then the batch's own AIF in mode 2, then the
  // multi-channel module's. With neither a window nor a multi-channel request the times stay null,
  // and DCEUnit then takes the sampling from the images or the settings.
  AIFAttrib *aif = window ? window->getAIFAttrib() : nullptr;
  const TFloatPtrList *times = window ? window->getXvalues() : nullptr;
  if (batch.bRunning && batch.iDCEAIFMode == 2 && batch.pAIF)
    aif = batch.pAIF;
  if (mc.dceFromMC) {
    aif = mc.aif;
    times = mc.timePoints;
  }
  const std::vector<int> codes = RequestedCodes(s);
  const int mapCount = static_cast<int>(codes.size());

  // owned must outlive unit, which keeps only pointers to groups and codes, while groups itself
  // holds plain pointers into owned.
  const std::vector<std::unique_ptr<ImageList>> owned = SliceGroups(domain);
  std::vector<ImageList *> groups;
  for (const auto &g : owned)
    groups.push_back(g.get());

  try {
    DCEUnit unit(domain, &groups, &codes, aif, times);
    // Multi-channel maps are attached to the module's own domain, not to the contained series they
    // were computed from.
    WinDomainInterface *target = mc.dceFromMC && mc.getDomain() ? mc.getDomain() : domain;
    std::vector<WinDomainInterface *> outputs;
    if (mapCount > 0)
      if (std::unique_ptr<WinDomainIFList> made = target->newDerivedDomainIFList(mapCount, false, true, true))
        outputs = *made;
    createOutputMaps(&unit, codes, outputs, static_cast<int>(groups.size()));
  } catch (const std::exception &e) {
    Report(std::string("Exception in Ktransmap: ") + e.what());
  }
  // Reached after success and after a reported failure, so the progress bar and the minimised
  // window are put back in both cases.
  domain->setProgressBarVisible(false);
  if (window)
    window->setMinimised(false);
}

std::vector<std::unique_ptr<ImageList>> DCEPluginInstance::SliceGroups(WinDomainInterface *domain) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  std::vector<std::unique_ptr<ImageList>> owned;
  const int slices = domain->getSliceCount();
  const int dynamics = domain->getDynScanCount();
  ImageList *all = domain->getAllImageArray();
  if (slices >= 2 && s.fDoAllSlices && all) {
    const bool slicesFastest = domain->getSeqSlices();
    for (int sl = 0; sl < slices; ++sl) {
      auto group = std::make_unique<ImageList>();
      for (int j = 0; j < dynamics; ++j) {
        // With 3 slices and 10 dynamics, slice 1 takes images 1, 4, 7 and so on when slices run
        // fastest, and 10 to 19 when the dynamics of a slice lie together. Indexes beyond the list
        // are skipped, so an incomplete series gives shorter groups.
        const int index = slicesFastest ? sl + j * slices : j + sl * dynamics;
        if (index >= 0 && index < all->Count())
          group->Add(all->getItem(index));
      }
      owned.push_back(std::move(group));
    }
  } else {
    ImageList *source = SourceImages(domain);
    // Without a recognised time dimension every image counts as one time point. The single group
    // is returned even when it is empty, and DCEUnit then refuses it.
    const int n = dynamics >= 2 ? dynamics : domain->getImageCount();
    auto group = std::make_unique<ImageList>();
    for (int j = 0; source && j < n && j < source->Count(); ++j)
      group->Add(source->getItem(j));
    owned.push_back(std::move(group));
  }
  return owned;
}

void DCEPluginInstance::createOutputMaps(DCEUnit *unit, const std::vector<int> &codes,
                                         const std::vector<WinDomainInterface *> &outputs, int groupCount) {
  // Map i of a group goes to output i, so codes and outputs must share one order.
  const int count = std::min(static_cast<int>(codes.size()), static_cast<int>(outputs.size()));
  const nImage *current = currentDomain ? currentDomain->getCurrentImage() : nullptr;
  const bool fromNifti =
      current && current->GetImageParameters() && current->GetImageParameters()->fileType == FT_NIFTI;
  for (int g = 0; g < groupCount; ++g) {
    // Each slice group adds one image to each window, so 5 groups give a map series of 5 images.
    // The unit's images are temporary: they are added to the windows before CleanUpTempParameters
    // runs for the group.
    ImageList *images = unit->CreateOutputMaps(g);
    for (int i = 0; i < count && i < images->Count(); ++i) {
      WinDomainInterface *out = outputs[static_cast<size_t>(i)];
      if (!out)
        continue;
      const int code = codes[static_cast<size_t>(i)];
      if (fromNifti && host)
        host->copySeriesMirrorFlags(currentDomain, out);
      std::string title = Title(code);
      out->addImage(images->getItem(i), nullptr, &title, true);
      if (g == 0)
        out->setContainerName(title, true);
      out->setPalette(PaletteOf(code));
    }
    unit->CleanUpTempParameters();
  }
}

void DCEPluginInstance::updateDynPerfSeries(WinDomainInterface *domain) {
  if (!domain)
    return;
  auto *window = static_cast<DCEAnalysisWindow *>(domain->getCookie("DCEWin"));
  if (!window)
    return;
  // Each converted image gets its own display window.
  ArithmAttrib::GetInstance()->commonDisplayWindow = false;
  auto *conv = static_cast<WinDomainInterface *>(domain->getCookie("ArithmeticDomain"));
  ImageList *source = SourceImages(domain);
  BusyCursorScope cursor(domain->getBaseWinIF(), BusyCursor);
  std::unique_ptr<ArithmUnit> unit;
  try {
    // The converted series is made on the first update and kept under the cookie; later updates
    // empty it and fill it again, so the same domain is reused.
    if (conv) {
      conv->clearImages();
    } else {
      conv = domain->newDerivedDomainIF(true, true, true, domain->getComponent());
      domain->setCookie("ArithmeticDomain", conv);
      window->setArithmDomain(conv);
    }
    if (!conv)
      return;
    if (window->isSignalConversionOn()) {
      ArithmAttrib &arithm = *ArithmAttrib::GetInstance();
      arithm.SourceCurrentIndex = GeneralAttrib::GetInstance()->preBolusMin;
      arithm.ShowNoiseLevel = true;
      unit = std::make_unique<ArithmUnit>(nullptr);
      unit->doIntraSeriesArithmetics(source, conv);
      if (ImageList *out = unit->GetOutputImages())
        for (int k = 0; k < out->Count(); ++k)
          conv->addImage(out->getItem(k), nullptr, nullptr, true);
      unit.reset();
    } else if (source) {
      for (int k = 0; k < source->Count(); ++k)
        conv->addImage(source->getItem(k), nullptr, nullptr, true);
    }
    window->updateMeanSICurve(true);
    // Its region curves followed the images just replaced.
    if (BaseWinInterface *w = conv->getBaseWinIF(); w && w->getRoiCurvesWin())
      w->performGuiCommand(RoiCurvesWinClose);
  } catch (const std::exception &e) {
    Report(e.what());
    // The cookie is dropped before the window closes, so a DCEWinClose that follows does not reach
    // into a converted series whose update failed half-way.
    domain->setCookie("ArithmeticDomain", nullptr);
    unit.reset();
    window->closeWindow();
  }
}

void DCEPluginInstance::updateAIFPixels(WinDomainInterface *domain) {
  if (!domain)
    return;
  auto *conv = static_cast<WinDomainInterface *>(domain->getCookie("ArithmeticDomain"));
  auto *window = static_cast<DCEAnalysisWindow *>(domain->getCookie("DCEWin"));
  TPointList *pixels = window ? window->GetAIFPixels() : nullptr;
  // Pixels with a converted series go to both series, pixels alone go to the raw one, a converted
  // series without pixels only leads to polyRoiClose on the raw one, and with neither nothing
  // happens.
  if (pixels && conv) {
    BaseWinInterface *a = domain->getBaseWinIF();
    BaseWinInterface *b = conv->getBaseWinIF();
    // The same pixel list is used on both series, so their windows must have equal width; a
    // missing window counts as width 0.
    if ((a ? a->getFormWidth() : 0) != (b ? b->getFormWidth() : 0)) {
      showGeneralMessage(itInformation, dtOK, "Velmorane",
                         "Raw images and converted images must have same size");
      return;
    }
    domain->setSegmentPixels(pixels);
    conv->setSegmentPixels(pixels);
  } else if (pixels) {
    domain->setSegmentPixels(pixels);
  } else if (conv) {
    domain->polyRoiClose();
  }
}

void DCEPluginInstance::DCEWinClose(WinDomainInterface *domain) {
  if (!domain)
    return;
  // The converted domain is not deleted here, only unlinked in both directions, and it may have
  // regions of its own again.
  if (auto *conv = static_cast<WinDomainInterface *>(domain->getCookie("ArithmeticDomain"))) {
    conv->setCookie("DCEWin", nullptr);
    conv->setCanRoi(true);
    domain->setCookie("ArithmeticDomain", nullptr);
  }
  domain->setScrollComboEnabled(true);
  domain->setCookie("DCEWin", nullptr);
  domain->setCanRoi(true);
  domain->setSegmentPixels(nullptr);
}
