// Series arithmetic of the window domain: which images go into each
// computation of the arithmetic unit, in which groups and order, and the
// derived window that collects the results; and the reaction to a window
// dropped onto this one.

#include "app/domain/WinDomain.h"

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/SeriesPatient.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <exception>
#include <memory>
#include <string>

namespace {

// Turns the current series, or this series and a dropped one, into a derived window of computed
// images. doImageArithmetics is the branching point and takes its choice from the type passed in
// and from the ArithmAttrib singleton, which also carries the operation codes and the second
// series. Each branch opens the derived window first, lets an ArithmUnit compute and moves the
// unit's outputs across. A std::exception on the way is shown and the derived window discarded. A
// drop enters through dragDropDomain, which becomes an overlay, a plugin action or, by way of
// secondSeries, a computation on two series.
const char *const kSameConfiguration =
    "Source- and target series must have same multi-dimensional configuration.";
const char *const kSameSlices = "Source- and target series must have same number of slices";

// A failed computation leaves no result window behind.
void DiscardDerived(WinDomainInterface *derived) {
  if (!derived)
    return;
  // The domain is deleted directly only when it has no window. Otherwise the window is asked to
  // close and the domain is not touched again here.
  if (BaseWinInterface *win = derived->getBaseWinIF())
    win->CloseWindow();
  else
    derived->Delete();
}

void ShowFailure(const std::exception &e) { showGeneralMessage(itInformation, dtOK, "Velmorane", e.what()); }

// Adds every output of the unit, each with its own series description.
void AddOutputs(WinDomainInterface *derived, ArithmUnit &unit, OverlaySpecList *specs = nullptr) {
  ImageList *out = unit.GetOutputImages();
  if (!derived || !out)
    return;
  for (int i = 0; i < out->Count(); ++i) {
    nImage *img = out->getItem(i);
    const ImagePar *p = img->GetImageParameters();
    // A local copy, because addImage takes the description by pointer. An image without a
    // description passes null instead of the address of an empty text.
    std::string description = p && p->seriesDescription ? *p->seriesDescription : std::string();
    derived->addImage(img, specs, p && p->seriesDescription ? &description : nullptr, true);
  }
}

} // namespace

void WinDomain::doImageArithmetics(ParMapType type) {
  // 5 is the value doAritmOpOnDraggedWinDomain casts in after it has set secondSeries. For all
  // other types the code in imArithmType decides.
  if (static_cast<int32_t>(type) == 5)
    doInterSeriesArithmetics();
  else if (ArithmAttrib::GetInstance()->imArithmType == 11)
    doPCASLQuant();
  else
    doIntraSeriesArithmetics();
}

void WinDomain::doIntraSeriesArithmetics() {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  ImageSeries &s = imageSeries;
  // A list already set is kept; only a null one falls back to the active images.
  // doInterSeriesArithmetics, by contrast, sets it anew on each run.
  if (!roiCurveImages)
    roiCurveImages = s.activeImageArray.get();
  if (!roiCurveImages)
    return;
  // Taken before the next block, which may point roiCurveImages at one of the sort arrays. The
  // ungrouped runs below work on this earlier list.
  ImageList *list = roiCurveImages;
  const ImagePar *p = currentImage ? currentImage->GetImageParameters() : nullptr;
  const ImageFileType imageType = p ? p->fileType : FT_DICOM;
  const bool dicomLike = imageType == FT_DICOM || imageType == FT_ACRNEMA;
  const std::string selected = getSelectedItemText();
  if (multiDim && (selected == SERIES_SLICE || selected == SERIES_DYNSCAN || selected == SERIES_ECHO)) {
    a.SourceCurrentIndex = selected == SERIES_SLICE ? 0 : currentIndex;
    roiCurveImages = s.dynScanSortImageArray ? s.dynScanSortImageArray.get() : s.teSortImageArray.get();
  }
  // The normal cursor afterwards, whatever the window showed before.
  const BusyCursorScope busy(baseWin, BusyCursor, NormalCursor);
  WinDomainInterface *derived = newDerivedDomainIF(false, true, true, nullptr);
  try {
    ArithmUnit unit(nullptr);
    const int S = s.sliceCount;
    const int V = s.dynScanCount;
    const int code = a.imArithmType;
    // Group g of `count` images: one slice through all its volumes.
    auto group = [&](int g, int count) {
      ImageList out;
      ImageList *all = s.allImageArray ? s.allImageArray.get() : s.activeImageArray.get();
      for (int v = 0; v < count; ++v) {
        // With slices running fastest a group is picked in steps of S: for S = 3, slice g = 1 and
        // two volumes the indices are 1 and 4. In the other order the group is one run: g = 1 and
        // count = 2 give 2 and 3.
        const int index = s.seqSlices ? g + v * S : g * count + v;
        // Indices past the end are skipped, so an incomplete series gives a shorter group rather
        // than an error.
        if (all && index < all->Count())
          out.Add(all->getItem(index));
      }
      return out;
    };
    if (code == 0 || code == 1 || code == 2 || (code >= 4 && code <= 7) || code == 10) {
      // One run per slice is made only when the whole series is selected and has several slices.
      // Any other selection is computed in a single run over the list.
      const bool perSlice = S > 1 && selected == SERIES_ALL;
      const int groups = perSlice ? S : 1;
      if (perSlice)
        a.SourceCurrentIndex = 0;
      for (int g = 0; g < groups; ++g) {
        ImageList images = perSlice ? group(g, V) : *list;
        unit.doIntraSeriesArithmetics(&images, this);
        ImageList *out = unit.GetOutputImages();
        for (int k = 0; out && k < out->Count(); ++k) {
          // Numbered before AddOutputs hands the images on, so the derived window receives them
          // with their final numbers. In the second group (g = 1) the first output becomes slice
          // 2, dynamic 1.
          out->getItem(k)->sliceNo = g + 1;
          out->getItem(k)->dynamicNo = k + 1;
        }
        AddOutputs(derived, unit);
      }
      if (derived) {
        derived->setImageGeometry(&s.geometry);
        if (perSlice) {
          ImageSeries *ds = derived->getImageSeries();
          ds->dynScanCount = V;
          ds->sliceCount = S;
          // The groups were added slice by slice, so all outputs of the first slice come before
          // those of the second. The two order flags must say so.
          ds->seqDynScans = true;
          ds->seqSlices = false;
          if (imageType == FT_DICOM)
            derived->set4D(true, false);
          else
            setup4DDerivedWin(derived, derived, nullptr);
        }
      }
    } else if (code == 8 || code == 9 || code == 3) {
      // A series with fewer than two dynamic scans is grouped by its echoes instead.
      const int count = V >= 2 ? V : s.teCount;
      bool perSlice = S >= 2 && selected == SERIES_ALL;
      // With overlay specs present an average is made in one run over the whole list, and the
      // specs then go along with the outputs. Runs per slice pass no specs.
      if (code == 3 && overlaySpecs)
        perSlice = false;
      const int groups = perSlice ? S : 1;
      bool blocks = false;
      for (int g = 0; g < groups; ++g) {
        ImageList images = perSlice ? group(g, count) : *list;
        if (code != 3) {
          unit.GetVarianceMap(&images, code == 9);
          AddOutputs(derived, unit);
          continue;
        }
        // A block size below 1, or one larger than the group, gives one plain average: with a size
        // of 4, three images are averaged together and ten go to the block average. Once a group
        // has used blocks, the later ones do too.
        if (!blocks && (a.blockSize < 1 || images.Count() < a.blockSize)) {
          unit.doImAverage(&images);
        } else {
          unit.doBlockAverage(&images, this);
          blocks = true;
        }
        AddOutputs(derived, unit, perSlice ? nullptr : overlaySpecs.get());
      }
      if (code == 3 && derived) {
        derived->setImageGeometry(&s.geometry);
        // Only for a single volume averaged from offset 0: each output then stands for blockSize
        // slices, so the distance between slices in the copied geometry no longer fits.
        if (blocks && V == 1 && S > 1 && a.blockOffset == 0) {
          if (dicomLike)
            derived->setModifiedDicomGeometry(derived);
          else if (imageType == FT_NIFTI) {
            float **m = derived->getImageGeometry_M();
            if (m && s.geometry.M)
              for (int r = 1; r <= 3; ++r)
                m[r][3] = s.geometry.M[r][3] * static_cast<float>(a.blockSize);
          }
        }
        if (perSlice && blocks) {
          ImageSeries *ds = derived->getImageSeries();
          ds->sliceCount = S;
          // perSlice implies at least two slices, so the divisor is not zero. 12 outputs over 3
          // slices give 4 volumes; with a single volume the 4D setup is left out.
          ds->dynScanCount = derived->getImageCount() / S;
          if (ds->dynScanCount > 1)
            setup4DDerivedWin(derived, derived, nullptr);
        }
      }
    }
  } catch (const std::exception &e) {
    // A failure in one group drops the whole derived window, including the groups already added to
    // it.
    ShowFailure(e);
    DiscardDerived(derived);
  }
  setProgressBarVisible(false);
}

void WinDomain::doInterSeriesArithmetics() {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  roiCurveImages = imageSeries.activeImageArray.get();
  const BusyCursorScope busy(baseWin, BusyCursor, NormalCursor);
  WinDomainInterface *derived = newDerivedDomainIF(false, true, true, nullptr);
  WinDomainInterface *dragged = a.secondSeries;
  if (!dragged)
    return;
  try {
    // Thrown rather than returned, so that the handler below shows the text and also discards the
    // derived window opened above.
    if (multiDim != dragged->isMultiDim())
      throw plat::Exception(kSameConfiguration);
    if (multiDim && getSliceCount() != dragged->getSliceCount())
      throw plat::Exception(kSameSlices);
    // Brings both windows to their first entry and first image before anything is read from them.
    // They are not moved back afterwards.
    for (WinDomainInterface *d : {static_cast<WinDomainInterface *>(this), dragged}) {
      d->setSelectedItem(0);
      d->scrollComboChange(0u);
      d->scrollAndUpdate(0, true);
    }
    // Operation 8 joins the two series without computing: the images of this one are added first,
    // then those of the other.
    if (a.dd_imArithmType == 8) {
      if (derived) {
        for (int i = 0; roiCurveImages && i < roiCurveImages->Count(); ++i) {
          nImage *img = roiCurveImages->getItem(i);
          std::string description = img->parameters && img->parameters->seriesDescription
                                        ? *img->parameters->seriesDescription
                                        : std::string();
          derived->addImage(img, nullptr, &description, true);
        }
        ImageList *other = dragged->getActiveImageArray();
        ImageList *added = derived->getActiveImageArray();
        // Marks where the second series starts in the derived list; images before this index keep
        // their numbers.
        const int before = added ? added->Count() : 0;
        for (int i = 0; other && i < other->Count(); ++i) {
          nImage *img = other->getItem(i);
          std::string description = img->parameters && img->parameters->seriesDescription
                                        ? *img->parameters->seriesDescription
                                        : std::string();
          derived->addImage(img, nullptr, &description, true);
        }
        if (multiDim) {
          // The appended volumes follow this series' volumes.
          added = derived->getActiveImageArray();
          for (int i = before; added && i < added->Count(); ++i)
            added->getItem(i)->dynamicNo += getDynScanCount();
          setup4DDerivedWin(derived, this, dragged);
        }
      }
    } else {
      ArithmUnit unit(nullptr);
      unit.doInterSeriesArithmetics(this, dragged, this);
      AddOutputs(derived, unit);
      ImageList *other = dragged->getActiveImageArray();
      // The result takes over this series' slices and volumes only when both lists hold the same
      // number of images. Operations 5 and 6 stay a plain series.
      if (derived && multiDim && roiCurveImages && other && roiCurveImages->Count() == other->Count() &&
          a.dd_imArithmType != 5 && a.dd_imArithmType != 6)
        setup4DDerivedWin(derived, this, nullptr);
    }
  } catch (const std::exception &e) {
    ShowFailure(e);
    DiscardDerived(derived);
  }
}

void WinDomain::doPCASLQuant() {
  const BusyCursorScope busy(baseWin, BusyCursor, NormalCursor);
  WinDomainInterface *derived = newDerivedDomainIF(false, true, true, nullptr);
  try {
    ArithmUnit unit(nullptr);
    // The unit gets the domain itself instead of an image list, so no groups are formed here.
    unit.doGEpCASLquant(this);
    AddOutputs(derived, unit);
  } catch (const std::exception &e) {
    ShowFailure(e);
    DiscardDerived(derived);
  }
}

// Gives derived the slice and volume layout of source, and with other the volumes of both. Nothing
// happens without a derived series or a source; source may be derived itself.
void WinDomain::setup4DDerivedWin(WinDomainInterface *derived, WinDomainInterface *source,
                                  WinDomainInterface *other) {
  ImageSeries *ds = derived ? derived->getImageSeries() : nullptr;
  if (!ds || !source)
    return;
  ImageList *active = derived->getActiveImageArray();
  ds->imageCount = active ? active->Count() : 0;
  if (ArithmAttrib::GetInstance()->dd_imArithmType == 8 && other) {
    // Only the volumes add up: 5 and 3 give 8. The slice count comes from source alone, since
    // doInterSeriesArithmetics has already refused series whose slice counts differ.
    ds->dynScanCount = source->getDynScanCount() + other->getDynScanCount();
    ds->sliceCount = source->getSliceCount();
  } else {
    ds->dynScanCount = source->getDynScanCount();
    ds->sliceCount = source->getSliceCount();
  }
  // Read before the derived series is changed further, because source can be that same window.
  const bool seqSlices = source->getSeqSlices();
  ds->dynScanSortImageArray = std::make_unique<ImageList>();
  ds->sliceSortImageArray = std::make_unique<ImageList>();
  derived->setMultiDim(SERIES_SLICE, SERIES_DYNSCAN);
  // A list of its own, separate from the active one, that starts with the same images.
  ds->allImageArray = active ? std::make_unique<ImageList>(*active) : std::make_unique<ImageList>();
  ds->seqSlices = seqSlices;
  ds->seqDynScans = !seqSlices;
  derived->setScrollComboEnabled(true);
  derived->updateScrollBar();
}

// ---- Drag and drop

void WinDomain::dragDropDomain(WinDomain *dropped) {
  if (!dropped)
    return;
  // Read once at the start, since keyModifierUp is called on the dropped window further down.
  const plat::TShiftState keys = dropped->getKeyModifier().getShiftState();
  // Whatever the keys, another patient's series joins only when the user agrees.
  if (!AcceptPatientOf(dropped, {this})) {
    dropped->keyModifierUp();
    return;
  }
  // Ctrl is tested before Alt, so with both held the drop becomes an overlay.
  if (keys.Contains(plat::ssCtrl)) {
    addWinDomainAsOverlay(dropped, false);
    return;
  }
  if (keys.Contains(plat::ssAlt)) {
    doAritmOpOnDraggedWinDomain(dropped);
    dropped->keyModifierUp();
    return;
  }
  if (dropped->hasValidKeyModifier()) {
    performKeyModifierAction(dropped);
    return;
  }
  // The question is asked only when the volumes are not co-registered and neither series came from
  // NIfTI. Any answer but OK ends the drop with nothing added.
  if (!isCoregisteredToIF(dropped) && !imageSeries.fromNifti && !dropped->imageSeries.fromNifti &&
      showGeneralMessage(itInformation, dtOKCancel, "Velmorane", "Volumes are not co-registered. Proceed?") !=
          1)
    return;
  addWinDomainAsOverlay(dropped, true);
}

void WinDomain::doAritmOpOnDraggedWinDomain(WinDomain *dropped) {
  ImageList *theirs = dropped ? dropped->getActiveImageArray() : nullptr;
  if (!theirs)
    return;
  ImageList *ours = getActiveImageArray();
  auto error = [](const char *text) { showGeneralMessage(itError, dtOK, "Velmorane", text); };
  // The order matters: missing and empty lists are caught before First() is called on either side.
  const bool sizesDiffer = getMatrixDiffers() || dropped->getMatrixDiffers() || !ours || ours->Count() == 0 ||
                           theirs->Count() == 0 || ours->First()->pixelCount != theirs->First()->pixelCount;
  if (sizesDiffer) {
    error("Image series have different matrix size. Cannot perform arithemic operation.");
    return;
  }
  if (hasRGBimages() || dropped->hasRGBimages()) {
    error("Cannot perform arithemic operations on RGB (color) images.");
    return;
  }
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  if (a.dd_imArithmType == 8) {
    // A series counts as 4D here when it has several slices and all of them are selected. Both
    // sides must agree, as a merge cannot line up volumes with single images.
    const bool ours4D = getSliceCount() >= 2 && getSelectedItemText() == SERIES_ALL;
    const bool theirs4D = dropped->getSliceCount() > 1 && dropped->getSelectedItemText() == SERIES_ALL;
    if (ours4D != theirs4D) {
      error("Cannot merge 4D with 3D data!");
      return;
    }
    // A merge puts the second list behind the first. That yields whole volumes one after another
    // only if each list already runs through all slices of a volume before the next.
    if (imageSeries.seqDynScans || dropped->imageSeries.seqDynScans) {
      error("4D Image series must be sorted as all slices per dynamic scan for merging");
      return;
    }
  }
  // Must be set before the call below, which finds the second series only through this field.
  a.secondSeries = dropped;
  doImageArithmetics(static_cast<ParMapType>(5));
}

void WinDomain::performKeyModifierAction(WinDomain *dropped) {
  if (!dropped)
    return;
  // The dropped domain is contained in this one only while the plugin acts. Both directions are
  // undone at the end, also when no host or action was found.
  addContainedDomain(dropped);
  const TModifier modifier = dropped->getKeyModifier();
  if (VLMHostInterface *host = ModloaderReference::getInstance()->getReference()) {
    // Converted to a signed value so that a negative index can mean that no action belongs to this
    // modifier.
    const int index = static_cast<int>(host->getActionIndex(modifier));
    if (index >= 0)
      if (VLMPluginInstanceInterface *plugin = host->getPlugin(modifier))
        plugin->performAction(static_cast<unsigned>(index));
  }
  dropped->keyModifierUp();
  removeContainedDomain(dropped);
  dropped->removeContainedDomain(this);
}
