/*
 * Runs the perfusion actions on the active series and turns their results into derived series, one
 * per requested map. performAction picks and checks the series, then opens the perfusion window or
 * starts one of two analyses, which sort the images into one time-ordered list per slice, feed a
 * PerfusionUnit and pass its maps to createOutputMaps. Settings and batch state live in shared
 * singletons, so a flag changed here affects later steps such as map choice and naming. The window
 * and the converted series are found again through the domain cookies "AIFWin" and
 * "ArithmeticDomain", which AIFWinClose clears.
 */
#include "plugins/bolusflow/PerfusionPluginInstance.h"

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionUnit.h"

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "modloader/ModulePath.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/Palette.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <exception>
#include <memory>

namespace {

// The position of an entry is the index performAction switches on: 0 opens the window, 1 makes the
// maps, 2 runs the vessel analysis. Reordering entries means changing that switch, and count must
// match the number of entries.
const PluginTable kTable{
    .name = "Bolusflow",
    .count = 3,
    .actions = {
        {"Perfusion analysis", "Opens the Perfusion Module dialog for the current image series", kMenuAction},
        {"Batch Perfusion analysis",
         "Creates perfusion maps from current image series using default settings or Batch analysis"},
        {"VAI GUI analysis", "Performs VAI analysis"}}};

// Returns a reference to one static, which setPackage overwrites. The constructor reads it, so a
// replacement has to be set before the instance is created. The function's own address serves to
// find the path of the module it lives in.
PluginPackage &Package() {
  static PluginPackage package{.path = ModulePathOf(&Package)};
  return package;
}

// Clears the vessel-analysis flag when an action ends, however it ends.
struct ClearVAIMode {
  ~ClearVAIMode() { PerfusionAttrib::GetInstance()->fRunFromVAI = false; }
};

// Builds the name ending from the current flags; with both set it gives
// "_LeakageCorrected_VesselMasked", with neither an empty string.
std::string Suffixes() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  return std::string(p.fLeakageCorrect ? "_LeakageCorrected" : "") +
         (p.fRemoveVessels ? "_VesselMasked" : "");
}

// The kind codes are those of OutputName and MapKinds, so a new kind needs a look at all three.
// The inverted flag is reset on entry and becomes true only for kind 8 when leakage of both signs
// is detected; the caller needs no initial value.
PaletteType PaletteOf(int kind, bool &inverted) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  inverted = false;
  switch (kind) {
  case 4:
    return ptJet;
  case 7:
  case 10:
  case 12:
  case 13:
    return ptGreyscale;
  case 11:
  case 14:
    return ptHot;
  case 8:
    if (p.fDetectPosNegLeakage) {
      inverted = true;
      return ptFlow;
    }
    return ptHot;
  // Signed areas share the palette of the direction and peak shift maps; unsigned ones use the
  // default palette.
  case 16:
    return p.fSignedVortexAreas ? ptFlow : ptPerfusion;
  case 17:
  case 20:
    return ptFlow;
  default:
    return ptPerfusion;
  }
}

} // namespace

void PerfusionPluginInstance::setPackage(const PluginPackage &package) { Package() = package; }

PerfusionPluginInstance::PerfusionPluginInstance() : PluginInstanceBase(kTable, Package()) {}

PerfusionPluginInstance::PerfusionPluginInstance(VLMHostInterface *h) : PerfusionPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

// Settings read in init are written back here, except during a batch run or when no host was ever
// attached, so neither case overwrites the user's file.
PerfusionPluginInstance::~PerfusionPluginInstance() {
  if (!TBatchAttrib::GetInstance()->bRunState && host)
    PerfusionAttrib::GetInstance()->SaveToFile();
}

void PerfusionPluginInstance::init(VLMHostInterface *h) {
  PluginInstanceBase::init(h);
  PerfusionAttrib::GetInstance()->LoadFromFile(nullptr);
}

// The action index is ignored: all entries are enabled or disabled together. A series that carries
// the "DCEWin" cookie is refused even if it allows image arithmetic.
bool PerfusionPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = host ? host->getActiveDomainIF() : nullptr;
  if (!d || d->getCookie("DCEWin"))
    return false;
  return d->canDoImageArithm();
}

// Offers the text to the batch run first and shows a dialog only if that does not take it, so an
// unattended run is not stopped by a message box. The leading newline goes only into the batch
// text.
void PerfusionPluginInstance::Tell(const std::string &text, bool afterNewline) const {
  if (!RunFeedback::PassToBatch((afterNewline ? "\n" : "") + text))
    showGeneralMessage(itWarning, dtOK, "Perfusion analysis", text);
}

// Kinds 0, 1 and 2 are variants of one map, told apart by their suffixes. With leakage correction
// and vessel removal both on, 0 gets both endings, 1 only "_VesselMasked" and 2 only
// "_LeakageCorrected". Unknown codes give "Map".
std::string PerfusionPluginInstance::OutputName(int kind) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  switch (kind) {
  case 0:
    return "rBVMap" + Suffixes();
  case 3:
    return "rBFMap" + Suffixes();
  case 4:
    return "MTTMap" + Suffixes();
  case 5:
    // The same kind holds a delay after deconvolution and a time to peak without it, so the name
    // follows the flag as it stands when the maps are written.
    return (p.fDoAIFDeconv ? "DelayMap" : "TTPMap") + Suffixes();
  case 10:
    return "Brain_mask";
  case 11:
    return "Variance_map";
  case 7:
    return "Mean_baseline";
  case 6:
    return "Chi_square_map";
  case 1:
    return std::string("rBVMap") + (p.fRemoveVessels ? "_VesselMasked" : "");
  case 2:
    return std::string("rBVMap") + (p.fLeakageCorrect ? "_LeakageCorrected" : "");
  case 8:
    return "Leakage_map";
  case 9:
    return "ExtractionFraction_map";
  case 12:
    return "Vessel_mask";
  case 13:
    return "Lesion_mask";
  case 14:
    return "RegularizationIndex_map";
  case 18:
    return "VAI_Vf_map";
  case 15:
    return "VAI_VSI_map";
  case 16:
    return "VAI_VtxArea_map";
  case 17:
    return "VAI_VtxDir_map";
  case 19:
    return "VAI_VCaliber_map";
  case 20:
    return "VAI_PeakShift_map";
  case 21:
    return "rBVmap_SE";
  default:
    return "Map";
  }
}

// The order of the result matters: createOutputMaps pairs entry m with image m of the unit and
// with output series m. Some maps need more than their own flag, because they exist only with a
// certain fit type, threshold type or correction.
std::vector<int> PerfusionPluginInstance::MapKinds(bool vai) const {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::vector<int> kinds;
  auto add = [&](bool condition, int kind) {
    if (condition)
      kinds.push_back(kind);
  };
  add(p.fMakeBVmap, 0);
  add(p.fMakeBFmap, 3);
  add(p.fMakeMTTmap, 4);
  add(p.fMakeTTPmap, 5);
  add(p.fMakeBrainMask, 10);
  add(p.fMakeVarianceMap, 11);
  add(p.fMakeMeanBaselineImage, 7);
  add(p.fMakeChiSquareMap && p.FPfit_type == 2, 6);
  add(p.fMakeUncorrectedCBV && p.fMakeLeakageMap, 1);
  add(p.fMakeUnmaskedCBV && p.fRemoveVessels && p.fMakeBVmap, 2);
  add(p.fMakeLeakageMap, 8);
  add(p.fMakeExtractionMap, 9);
  add(p.fMakeVesselMask, 12);
  add(p.fMakeLesionMask, 13);
  add(p.fMakeRegIndexMap && p.SVDThresType == 1, 14);
  if (vai) {
    add(p.fMakeVAIVolFraction, 18);
    add(p.fMakeVAIVesselSizeIndex, 15);
    add(p.fMakeVAIVortexArea, 16);
    add(p.fMakeVAIVortexDirection, 17);
    add(p.fMakeVAIVesselCaliber, 19);
    add(p.fMakeVAIPeakShift, 20);
    // With nothing selected, an ordinary analysis still makes the blood volume map, so its list is
    // never empty.
    add(p.fMakeCBVfromSE, 21);
  } else if (kinds.empty()) {
    kinds.push_back(0);
  }
  return kinds;
}

// Checks run from cheap refusals to changes of the displayed series. A refused series still
// answers true; false is returned only when a run started from the vessel analysis has no
// perfusion domain.
bool PerfusionPluginInstance::performAction(unsigned index) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  currentDomain = host ? host->getActiveDomainIF() : nullptr;
  if (p.fRunFromVAI) {
    currentDomain = VAIAttrib::GetInstance()->getPerfDomain();
    if (!currentDomain)
      return false;
  }
  // Declared before the remaining checks so that each later return, and an exception too, resets
  // the flag.
  ClearVAIMode clearAtEnd;
  WinDomainInterface *d = currentDomain;
  if (!d)
    return true;
  // A batch run ends here, since nobody can confirm; an interactive run only gets a warning and
  // goes on.
  if (d->hasRGBimages()) {
    if (RunFeedback::PassToBatch("\nThe input dataset contains RGB images. \nAnalysis aborted."))
      return true;
    showGeneralMessage(
        itWarning, dtOK, "Perfusion analysis",
        "Series contains RGB images:\nFor RGB images the perfusion analysis is done\nbased on the "
        "pixel values in the RED color channel only");
  }
  // Prefers the array sorted by dynamic scan, where the order of images is the order of time, and
  // falls back to the active one.
  ImageList *images =
      d->getDynScanSortImageArray() ? d->getDynScanSortImageArray() : d->getActiveImageArray();
  const int count = images ? images->Count() : 0;
  // A flat series this long is probably several slices not recognised as such. 400 images pass
  // without a question, 401 raise it; a batch run stops instead of asking.
  if (!d->isMultiDim() && count > 400) {
    if (RunFeedback::PassToBatch("\nThe input dataset does not seem to be a dynamic "
                                 "dataset \nor it was not recognized as Dicom images\n"))
      return true;
    const std::string text =
        std::string("The input dataset does not seem to be a dynamic dataset ") +
        "(Velmorane was not able to detect that it contains several slices and volumes). " +
        "Proceeding with the analysis may produce erroneous results.\n\n" +
        "Note that to ensure that dynamic datasets are properly recognized you " +
        "should load your DICOM images using either the File->DICOM Reader of File->DICOM Server.\n\n" +
        "This error can also occur if dataset is incomplete (files are missing).\n\n" +
        "Do you still want to continue with the analysis?";
    // 6 is the Yes answer of the dialog; closing it any other way ends the action.
    if (showGeneralMessage(itWarning, dtYesNo, "Perfusion analysis", text) != 6)
      return true;
  }
  // Five images are the minimum. A missing image array counts as 0 and ends here as well, so
  // images is not null further down.
  if (count <= 4) {
    Tell("Too few dynamic timepoints for perfusion analysis", true);
    d->setScrollComboEnabled(true);
    return true;
  }
  nImage *current = d->getCurrentImage();
  const bool fromDicom =
      current && current->GetImageParameters() && current->GetImageParameters()->fileType == FT_DICOM;
  // One time point with two or more slices is a plain volume. The test is limited to DICOM files,
  // so series of other types go on to the analysis.
  if (d->getDynScanCount() == 1 && d->getSliceCount() >= 2 && fromDicom) {
    Tell("No dynamic data detected. Perfusion analysis cannot be performed.", true);
    d->setScrollComboEnabled(true);
    return true;
  }
  // Goes to the first selector entry before reading the echo count, then to entry 1 and the middle
  // image: with 20 images that is index 10. Runs started from the vessel analysis skip the block
  // and with it the multi-echo refusal.
  if (d->isMultiDim() && !p.fRunFromVAI) {
    d->scrollComboChange(0u);
    d->scrollAndUpdate(0, true);
    if (d->getTeCount() > 1) {
      Tell("Cannot perform perfusion analysis on multi-echo datasets", true);
      d->setScrollComboEnabled(true);
      return true;
    }
    d->setSelectedItem(1);
    d->scrollComboChange(1u);
    d->scrollAndUpdate(d->getImageCount() / 2, true);
  }
  switch (index) {
  case 2:
    doVAIAnalysis(d);
    break;
  case 1:
    doPerfusionMaps(d);
    break;
  case 0: {
    // The cookie marks a window already open on this series, so a second request does nothing.
    if (d->getCookie("AIFWin"))
      break;
    // Until a perfusion window can be made, the series is left as it is.
    if (!AIFWindowInterface::hasMaker())
      break;
    d->polyRoiClose();
    if (d->isMultiDim())
      d->setScrollComboEnabled(false);
    else
      d->scrollAndUpdate(0, true);
    // The selector is locked before the window is made, so a maker that answers null must lead to
    // unlocking it again. The cookie is set only on success, as the other methods cast whatever it
    // holds and use it.
    AIFWindowInterface *window = AIFWindowInterface::Create(d, images, this);
    if (!window) {
      d->setScrollComboEnabled(true);
      break;
    }
    d->setCookie("AIFWin", window);
    d->setCanRoi(false);
    d->setZoom(false, true);
    break;
  }
  default:
    break;
  }
  return true;
}

// Works with or without an open perfusion window. With one, the window is minimised during the run
// and supplies the chosen AIF; without one, the slice mode follows the series and deconvolution
// may be switched off.
void PerfusionPluginInstance::doPerfusionMaps(WinDomainInterface *d) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  BusyCursorScope cursor;
  auto *aifWindow = static_cast<AIFWindowInterface *>(d->getCookie("AIFWin"));
  if (d->getSelectedItem() != 1) {
    d->setSelectedItem(1);
    d->scrollComboChange(1u);
    d->scrollAndUpdate(d->getImageCount() / 2, true);
  }
  AIFAttrib *aifRecord = nullptr;
  if (aifWindow) {
    aifWindow->minimise();
    if (p.fDoAIFDeconv && !p.doBlindAIFDetection)
      aifRecord = aifWindow->getAIFAttrib();
  }
  // Later assignments win: a batch AIF replaces the window's choice, and a user-defined one in a
  // vessel run replaces both.
  if (b.bRunning && b.iAIFMode == 2 && b.pAIF)
    aifRecord = b.pAIF;
  if (p.fRunFromVAI && b.pAIF && VAIAttrib::GetInstance()->userDefinedAIF)
    aifRecord = b.pAIF;
  if (!aifWindow) {
    p.doMultiSlicePerfusion = d->isMultiDim();
    if (!b.bRunning && !p.fRunFromVAI && p.fDoAIFDeconv && !p.doBlindAIFDetection && !aifRecord) {
      Tell("AIF Deconvolution is not performed in shortcut-mode unless blind AIF detection is "
           "selected.\nAnalysis "
           "performed without AIF deconvolution.",
           false);
      // Has to happen before the unit is built and the outputs are named; kind 5 then comes out as
      // "TTPMap" and not "DelayMap".
      p.fDoAIFDeconv = false;
    }
  }
  const std::vector<int> kinds = MapKinds(false);
  const int mapCount = static_cast<int>(kinds.size());
  const int slices = d->getSliceCount();
  const int scans = d->getDynScanCount();
  // Amounts to at least two slices, a scan count other than 1 and the multi-slice setting.
  // Otherwise a single list is built from the sorted or active images.
  const bool multiSlice = (scans != 1 || slices <= 1) && slices >= 2 && p.doMultiSlicePerfusion;
  const int sliceCount = multiSlice ? slices : 1;
  std::vector<std::unique_ptr<ImageList>> lists;
  SliceLists sliceLists;
  ImageList *all = d->getAllImageArray();
  ImageList *images =
      d->getDynScanSortImageArray() ? d->getDynScanSortImageArray() : d->getActiveImageArray();
  bool sliced = true;
  for (int s = 0; s < sliceCount && sliced; ++s) {
    auto list = std::make_unique<ImageList>();
    if (multiSlice) {
      for (int t = 0; t < scans; ++t) {
        // Index of slice s at time t for the two storage orders. With 10 slices and 40 scans,
        // slice 3 at time 2 is image 23 when whole volumes follow each other, and image 122 when
        // each slice holds its full time course.
        const int k = d->getSeqSlices() ? slices * t + s : scans * s + t;
        // A series with missing images leads to an index past the end; the whole analysis is then
        // dropped, not just this slice.
        if (!all || k < 0 || k >= all->Count()) {
          sliced = false;
          break;
        }
        list->Add(all->getItem(k));
      }
    } else {
      const int n = scans >= 2 ? scans : d->getImageCount();
      if (!images || n > images->Count()) {
        sliced = false;
        break;
      }
      for (int i = 0; i < n; ++i)
        list->Add(images->getItem(i));
    }
    // The unit gets raw pointers while lists keeps ownership. Moving the unique_ptr leaves the
    // list at the same address, and lists is declared before the unit, so it outlives it.
    sliceLists.push_back(list.get());
    lists.push_back(std::move(list));
  }
  if (!sliced) {
    Tell("Cannot determine number of slices / dynamic scans in image series", true);
  } else {
    // Catching here lets the code below hide the progress bar and restore the minimised window
    // after a failed run too.
    try {
      PerfusionUnit unit(&sliceLists, nullptr, aifRecord, &kinds, d, aifWindow == nullptr);
      std::unique_ptr<WinDomainIFList> outputs = d->newDerivedDomainIFList(mapCount, false, true, true);
      if (outputs && static_cast<int>(outputs->size()) >= mapCount)
        createOutputMaps(unit, kinds, *outputs, sliceCount, d);
    } catch (const std::exception &e) {
      Tell(std::string("Exception in Perfusion Module: ") + e.what(), true);
    }
  }
  d->setProgressBarVisible(false);
  if (aifWindow)
    aifWindow->restore();
}

// Splits each slice's time course into two echo series of equal length and gives the unit both. It
// does not use the perfusion window: the AIF comes from the batch settings, or stays null.
void PerfusionPluginInstance::doVAIAnalysis(WinDomainInterface *d) {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  BusyCursorScope cursor;
  if (!d->isMultiDim())
    b.sExternalErrors += "\nNo dynamic data detected";
  if (d->getSelectedItem() != 1) {
    d->setSelectedItem(1);
    d->scrollComboChange(1u);
    d->scrollAndUpdate(d->getImageCount() / 2, true);
  }
  AIFAttrib *aifRecord = nullptr;
  if (!b.bRunning) {
    if (b.pAIF && VAIAttrib::GetInstance()->userDefinedAIF)
      aifRecord = b.pAIF;
  } else if (b.iAIFMode == 2 && b.pAIF) {
    aifRecord = b.pAIF;
  }
  const std::vector<int> kinds = MapKinds(true);
  const int slices = d->getSliceCount();
  const int scans = d->getDynScanCount();
  const int half = scans / 2;
  ImageList *all = d->getAllImageArray();
  // Must come before the first image access: it guarantees at least two time points per slice,
  // which the echo time comparison reads, and enough images for each index built by at.
  if (half < 1 || !all || slices < 1 || static_cast<long>(slices) * scans > all->Count()) {
    Tell("Cannot perform VAI analysis: the series does not hold two echoes per slice", true);
    return;
  }
  std::vector<std::unique_ptr<ImageList>> owned;
  SliceLists first, second;
  auto at = [&](int i, int j) { return all->getItem(d->getSeqSlices() ? i + j * slices : i * scans + j); };
  const nImage *a = at(0, 0), *bImage = at(0, 1);
  const float te0 = a->GetImageParameters() ? a->GetImageParameters()->echoTime : 0;
  const float te1 = bImage->GetImageParameters() ? bImage->GetImageParameters()->echoTime : 0;
  // Differing echo times in the first two images of slice 0 mean the echoes alternate; equal ones
  // mean all of the first echo comes before the second. With 80 scans, pair 3 is images 6 and 7 in
  // the first case, 3 and 43 in the second. An odd last scan is left out.
  const bool interleaved = te0 != te1;
  for (int i = 0; i < slices; ++i) {
    auto ge = std::make_unique<ImageList>(), se = std::make_unique<ImageList>();
    for (int j = 0; j < half; ++j) {
      ge->Add(at(i, interleaved ? 2 * j : j));
      se->Add(at(i, interleaved ? 2 * j + 1 : half + j));
    }
    first.push_back(ge.get());
    second.push_back(se.get());
    owned.push_back(std::move(ge));
    owned.push_back(std::move(se));
  }
  PerfusionUnit unit(&first, &second, aifRecord, &kinds, d, true);
  std::unique_ptr<WinDomainIFList> outputs =
      d->newDerivedDomainIFList(static_cast<int>(kinds.size()), false, true, true);
  if (outputs && outputs->size() >= kinds.size())
    createOutputMaps(unit, kinds, *outputs, slices, d);
}

// Asks the unit for one slice at a time and appends map m of that slice to output m, so each
// output series grows in slice order.
void PerfusionPluginInstance::createOutputMaps(PerfusionUnit &unit, const std::vector<int> &kinds,
                                               WinDomainIFList &outputs, int sliceCount,
                                               WinDomainInterface *source) {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // Batch runs and the greyscale option override the palette of each kind, including its
  // inversion.
  const bool grey = b.bRunState || b.bOpDcmAsGreyscale;
  // Maps of a NIfTI series are written back mirrored as their source was.
  const nImage *current = source ? source->getCurrentImage() : nullptr;
  const bool fromNifti =
      current && current->GetImageParameters() && current->GetImageParameters()->fileType == FT_NIFTI;
  for (int c = 0; c < sliceCount; ++c) {
    ImageList *images = unit.CreateOutputMaps(c);
    for (size_t m = 0; m < kinds.size() && static_cast<int>(m) < images->Count(); ++m) {
      WinDomainInterface *out = outputs[m];
      if (!out)
        continue;
      if (fromNifti && host)
        host->copySeriesMirrorFlags(source, out);
      std::string name = OutputName(kinds[m]);
      out->addImage(images->getItem(static_cast<int>(m)), nullptr, &name, true);
      // Name and palette belong to the whole series, so they are set once, with the first slice.
      if (c == 0) {
        out->setContainerName(name, true);
        bool inverted = false;
        const PaletteType palette = PaletteOf(kinds[m], inverted);
        out->setPalette(grey ? ptGreyscale : palette);
        if (!grey && inverted)
          out->setPaletteInverted(true);
      }
    }
    // Releases the slice's working data before the next slice starts; the images have been handed
    // to the outputs by then.
    unit.CleanUpTempParameters();
  }
}

// Refills the derived series that the perfusion window works on, either with converted images or
// with the originals. It does nothing when no window is open.
void PerfusionPluginInstance::updateDynPerfSeries(WinDomainInterface *d) {
  auto *aifWindow = static_cast<AIFWindowInterface *>(d->getCookie("AIFWin"));
  if (!aifWindow)
    return;
  // Each converted image gets its own display window.
  ArithmAttrib::GetInstance()->commonDisplayWindow = false;
  auto *arith = static_cast<WinDomainInterface *>(d->getCookie("ArithmeticDomain"));
  ImageList *images =
      d->getDynScanSortImageArray() ? d->getDynScanSortImageArray() : d->getActiveImageArray();
  BusyCursorScope cursor;
  try {
    // An existing derived series is emptied and reused, so the window keeps its pointer; a new one
    // is stored in the cookie and announced to the window.
    if (arith) {
      arith->clearImages();
    } else {
      arith = d->newDerivedDomainIF(true, true, true, d->getComponent());
      if (!arith)
        return;
      d->setCookie("ArithmeticDomain", arith);
      aifWindow->setArithmDomain(arith);
    }
    if (aifWindow->wantsSignalConversion() && images) {
      ArithmAttrib &a = *ArithmAttrib::GetInstance();
      // The conversion takes its reference position from the pre-bolus start setting, so it has to
      // be set before the arithmetic runs.
      a.SourceCurrentIndex = GeneralAttrib::GetInstance()->preBolusMin;
      a.ShowNoiseLevel = true;
      ArithmUnit unit(nullptr);
      unit.doIntraSeriesArithmetics(images, arith);
      if (ImageList *out = unit.GetOutputImages())
        for (int i = 0; i < out->Count(); ++i)
          arith->addImage(out->getItem(i), nullptr, nullptr, true);
    } else if (images) {
      for (int i = 0; i < images->Count(); ++i)
        arith->addImage(images->getItem(i), nullptr, nullptr, true);
    }
    // The curve is refreshed only after the series has been filled, since it is drawn from the new
    // images.
    aifWindow->updateMeanSICurve(true);
    // Its region curves followed the images just replaced.
    if (BaseWinInterface *w = arith->getBaseWinIF(); w && w->getRoiCurvesWin())
      w->performGuiCommand(RoiCurvesWinClose);
  } catch (const std::exception &e) {
    Tell(e.what(), true);
    if (arith)
      arith->Delete();
    // Clearing the cookie after the deletion keeps later calls from using the deleted series; the
    // next update creates a new one.
    d->setCookie("ArithmeticDomain", nullptr);
  }
}

// Shows the window's AIF pixels on the original and the derived series alike. Without a pixel
// list, an open region is closed, but only if a derived series exists.
void PerfusionPluginInstance::updateAIFPixels(WinDomainInterface *d) {
  auto *arith = static_cast<WinDomainInterface *>(d->getCookie("ArithmeticDomain"));
  auto *aifWindow = static_cast<AIFWindowInterface *>(d->getCookie("AIFWin"));
  if (!aifWindow)
    return;
  TPointList *pixels = aifWindow->GetAIFPixels();
  if (pixels) {
    nImage *a = arith ? arith->getCurrentImage() : nullptr, *own = d->getCurrentImage();
    // One list of positions is used for both series, so their widths must agree; otherwise neither
    // is changed.
    if (a && own && a->width != own->width) {
      showGeneralMessage(itWarning, dtOK, "Perfusion analysis",
                         "Raw images and derived images must have same size");
      return;
    }
    d->setSegmentPixels(pixels);
    if (arith)
      arith->setSegmentPixels(pixels);
  } else if (arith) {
    d->polyRoiClose();
  }
}

// Undoes the locks set when the window was opened and detaches the derived series without deleting
// it. Clearing "AIFWin" lets action 0 open a window again.
void PerfusionPluginInstance::AIFWinClose(WinDomainInterface *d) {
  if (auto *arith = static_cast<WinDomainInterface *>(d->getCookie("ArithmeticDomain"))) {
    arith->setCookie("AIFWin", nullptr);
    arith->setCanRoi(true);
    d->setCookie("ArithmeticDomain", nullptr);
  }
  d->setScrollComboEnabled(true);
  d->setCookie("AIFWin", nullptr);
  d->setCanRoi(true);
  // Drops the pixel list, which was obtained from the window that is closing.
  d->setSegmentPixels(nullptr);
}
