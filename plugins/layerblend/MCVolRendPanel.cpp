/*
 * Sets the panel's start values, loads its controls from the settings and the domain, reacts to
 * the domain's notifications and handles the scan parameters of the image format page. The
 * handlers read `controls` and write to the domain or to the shared settings objects. Changes to
 * echo times, scan times or echo order raise fReprocessData. SeqParUpdateBitBtnClick confirms the
 * parameters, and each completed Show withdraws that confirmation.
 */
#include "plugins/layerblend/MCVolRendPanel.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"

#include <cmath>
#include <cstdio>
#include <list>

namespace {

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

// The window levels show as whole numbers.
int Truncated(float v) { return static_cast<int>(v); }

} // namespace

MCVolRendPanel::MCVolRendPanel() {
  controls.page = MCPanelControls::pgDisplayOptions;
  controls.ShowRoiIntensityCaption = "Show ROI Intensity curve";
  fMarkerIdx = 2;
  fBaselineMax = 2;
  fMaxTTP = 0;
  fLastImg = 0;
  // The texts are made from the members so that both start out equal; the header's "10" for
  // maxTTPText gives way to "0" here.
  controls.baselineMaxText = std::to_string(fBaselineMax);
  controls.maxTTPText = std::to_string(fMaxTTP);
  controls.LastImgText = std::to_string(fLastImg);
  controls.VoiScope.on = true;
  controls.MaskScope.on = controls.WholeImageScope.on = false;
  controls.MarkedImageAsIndex = 0;
  fLastImgSet = fMaxTTPSet = fBaselineSet = false;
  controls.KinModelIndex = 0;
  controls.SIConvIndex = 2;
  // Kept equal to SIConvIndex at the start; the two can differ later, since MEDispComboBoxChange
  // moves the index alone.
  fSIConvCode = 2;
  fKinModel = 200;
  // The linear approximation is the default although the form leaves it off.
  controls.LinearSIR1Conv = true;
  // These callbacks capture `this`, so they hold only while the panel lives at its present
  // address; a copied panel's callbacks would still call the first one.
  overlayTrackBarChanged = [this] { OvlWinMinMaxTrackBarChange(); };
  roiStatsChanged = [this] { updateRoiStats(); };
  lesionStatsChanged = [this] { updateLesionStats(); };
  lesionSizeChanged = [this] { updateLesionDimStats(); };
  histogramColoursChanged = [this] { updateLesionHistogram(); };
}

MCVolRendPanel::~MCVolRendPanel() {
  // The settings object is a singleton that outlives the panel, so pointers left in it would
  // dangle.
  MCAttrib &mc = *MCAttrib::GetInstance();
  mc.timePoints = nullptr;
  mc.aif = nullptr;
}

void MCVolRendPanel::Show(bool hasParent, int frameWidth) {
  // Stays false while the controls are being filled, and also when the missing parent makes the
  // function throw.
  fGuiReady = false;
  if (!hasParent)
    throw plat::Exception("TMCVolRendFrame::Show():\tMissing parent.");
  MCPanelControls &c = controls;
  const MCAttrib &mc = *MCAttrib::GetInstance();
  if (fMCDomain) {
    fMCDomain->setFrameWidth(frameWidth);
    c.MPRwMax = Truncated(fMCDomain->getWinMax(true));
    c.MPRwMin = Truncated(fMCDomain->getWinMin(true));
  }
  c.segMode = mc.drawTool;
  c.sgMode = mc.seedGrowMode;
  c.SG3D = mc.seedGrow3D;
  c.BrushSize = mc.brushSize;
  c.SISens = mc.seedGrowSensitivity;
  c.ExclZeroValPx = mc.exclZeroValPx;
  c.ROiExcludeZerovals = mc.roiExcludeZeroVals;
  c.UseDcmPar = mc.useDicomPar;
  if (fMCDomain)
    c.TESortIndex = fMCDomain->isSeqEchoes(false) ? 0 : 1;
  c.UseRoundCurs = mc.roundCursor;
  // The domain keeps a fraction, the edit a percentile.
  if (fMCDomain)
    c.OvlPxCutoff = static_cast<int>(std::lround(fMCDomain->getOvlPxCutoff() * 100.0));
  c.ExcludeAbove = false;
  c.ExclNeg = true;
  c.histFrequencyAxisTitle = "Rel. frequency";
  fGuiReady = true;
  // Both flags start over with each Show, so the sequence parameters have to be confirmed again.
  fSeqParConfirmed = false;
  fEchoTimesSet = false;
}

// Display windows 0 to 3 count as structural, the higher ones as functional. The domain is
// dereferenced unchecked, so callers need one.
bool MCVolRendPanel::activeIsStructural() { return fMCDomain->getActiveDispWin() < 4; }

void MCVolRendPanel::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!fMCDomain || source != static_cast<Observable *>(fMCDomain))
    return;
  MCPanelControls &c = controls;
  DomainNotified(
      aspects,
      [&] {
        // A hidden chart is not recomputed.
        if (!c.ChartPanelVisible)
          return;
        c.markerSeries.clear();
        updateDynCurve();
        // Comes after the curve, because updateDynCurve clears the marker and the line spans the
        // left axis.
        setupRangeLine();
      },
      [&](const double *shift) {
        c.XTrans = shift[0];
        c.YTrans = shift[1];
        c.ZTrans = shift[2];
      });
}

void MCVolRendPanel::updateFuncDomainSpecs() {
  WinDomainInterface *func = fMCDomain->getFuncDomain();
  nImage *image = func ? func->getCurrentImage() : nullptr;
  const ImagePar *par = image ? image->GetImageParameters() : nullptr;
  // Without a functional image the controls, the settings and fFuncNotDicom all keep their values.
  if (!par)
    return;
  MCPanelControls &c = controls;
  fFuncNotDicom = par->fileType != FT_DICOM;
  if (!fFuncNotDicom) {
    c.TR = par->repetitionTime;
    // A delay time of 0 counts as not given and the repetition time takes its place: TR 30 with
    // delay 0 gives TD 30.
    c.TD = par->delayTime == 0 ? par->repetitionTime : par->delayTime;
    c.Flip = par->flipAngle;
  }
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  // The settings hold whole degrees, so 12.5 becomes 12. For an image that is not DICOM these
  // three lines pass on the values already in the controls.
  g.flipAngle = static_cast<int32_t>(c.Flip);
  g.TR = static_cast<float>(c.TR);
  g.TD = static_cast<float>(c.TD);
  int lower = 0, upper = 0;
  {
    // The inner block destroys the volume as soon as the range has been read.
    TImageVolume volume(func, nullptr, true);
    volume.FindNoiseRange(lower, upper, -1, false);
  }
  c.NoiseLevelMax = upper;
  c.NoiseLevelPos = lower;
  c.NoiseLevelText = std::to_string(lower);
}

// ---- "Image format" page

namespace {

// N scan times i x resolution (seconds, the first scan at 0).
TFloatPtrList ScanTimes(int n, double resolution) {
  // For n = 4 and a resolution of 2 the list is 0, 2, 4, 6; for n = 0 it is empty.
  TFloatPtrList times;
  for (int i = 0; i < n; ++i)
    times.push_back(std::make_unique<float>(static_cast<float>(i * resolution)));
  return times;
}

bool Empty(const TFloatPtrList *times) { return !times || times->empty(); }

} // namespace

void MCVolRendPanel::SeqParUpdateBitBtnClick() {
  MCPanelControls &c = controls;
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  g.flipAngle = static_cast<int32_t>(c.Flip);
  g.TR = static_cast<float>(c.TR);
  g.TD = static_cast<float>(c.TD);
  const bool hasFunc = fMCDomain && fMCDomain->getFuncDomain();
  // Fills in evenly spaced times only where the domain has none, so listed or edited times survive
  // an update.
  if (hasFunc && Empty(fMCDomain->getTempXaxisData(false))) {
    TFloatPtrList times = ScanTimes(fMCDomain->getDynScansCount(false), c.TempRes);
    if (!times.empty())
      fMCDomain->setTempXaxisData(&times, false);
  }
  // A DICOM image passes at once; another one needs fEchoTimesSet, or the message appears and
  // nothing is confirmed.
  if (fEchoTimesSet || !fFuncNotDicom) {
    if (hasFunc)
      fMCDomain->update4DParameters(false);
    fSeqParConfirmed = true;
  } else {
    Message("No TE-values defined.\nSet TE's by pressing <Set Echo Times> ");
  }
}

void MCVolRendPanel::EdiTEBitBtnClick() {
  std::list<float> *held = fMCDomain->getTEValues(false);
  std::vector<float> values;
  // The dialog works on a copy, so cancelling leaves the domain's list as it was.
  if (held)
    values.assign(held->begin(), held->end());
  // With no dialog installed this counts as cancelled.
  const bool ok = valuesDialog &&
                  valuesDialog(values, "Echo time (TE) values", "Set echo times, TE (msec) ", false, true);
  if (ok && values.empty()) {
    Message("At least one TE value must be specified");
    return;
  }
  if (ok) {
    std::list<float> made;
    // An existing list is refilled in place; the local one serves only when the domain has none.
    std::list<float> &target = held ? *held : made;
    target.assign(values.begin(), values.end());
    fMCDomain->setTEValues(&target, false);
    controls.TEcount = static_cast<int>(values.size());
  }
  fEchoTimesSet = true;
  fReprocessData = true;
}

void MCVolRendPanel::EditDynScanTimesClick() {
  TFloatPtrList *held = fMCDomain->getTempXaxisData(false);
  TFloatPtrList built;
  if (Empty(held))
    built = ScanTimes(fMCDomain->getDynScansCount(false), controls.TempRes);
  // Refers to the domain's own list when that has entries, so the edits below reach it directly;
  // otherwise to the evenly spaced times built here.
  TFloatPtrList &list = Empty(held) ? built : *held;
  std::vector<float> values;
  for (const auto &t : list)
    values.push_back(t ? *t : 0.0f);
  const bool ok = valuesDialog && valuesDialog(values, "Dynamic scan-time values",
                                               "Edit dynamic time-points (sec)", false, true);
  if (!ok)
    return;
  // The dialog edits the listed values in place.
  list.resize(values.size());
  // Growing the list adds null pointers: going from 3 to 5 values leaves slots 3 and 4 null, and
  // these get a new float while the first three are overwritten.
  for (size_t i = 0; i < values.size(); ++i)
    if (list[i])
      *list[i] = values[i];
    else
      list[i] = std::make_unique<float>(values[i]);
  // Still empty means the edits went into the local list, which has to be handed over; a list
  // edited in place is already the domain's.
  if (Empty(fMCDomain->getTempXaxisData(false)))
    fMCDomain->setTempXaxisData(&list, false);
  fReprocessData = true;
}

void MCVolRendPanel::TESortComboBoxChange() {
  fMCDomain->setSeqEchoes(controls.TESortIndex == 0, false);
  fReprocessData = true;
}

void MCVolRendPanel::UseDcmParCheckBoxClick() { MCAttrib::GetInstance()->useDicomPar = controls.UseDcmPar; }

void MCVolRendPanel::MEDispComboBoxChange() {
  MCPanelControls &c = controls;
  // The box index is cast straight to the enum, so the order of the box entries must match the
  // enum's values.
  fMCDomain->setMEDisplayType(static_cast<TMCDomainInterface::eMEDisplayType>(c.MEDispIndex));
  if (c.MEDispIndex == 1) {
    // Set from code: the conversion code handed on keeps its value.
    c.SIConvIndex = 2;
    c.SIConvEnabled = false;
  } else {
    // Only the box is enabled again; an index forced to 2 above is not put back.
    c.SIConvEnabled = true;
  }
}
