/*
 * Keeps the panel's control values in step with the VAI settings, the multi-channel domain and the
 * pipeline's progress, without touching a widget. SetWinDomain comes first: it binds the domain
 * and registers the panel as an observer, and Show then loads the controls from the settings.
 * After that, obsUpdate routes pipeline notifications to the progress bar and domain notifications
 * to the curves and translation edits. The sequence handlers carry edits the other way, from the
 * controls into the settings and the domain. Most domain access is guarded, because fMCDomain is
 * null before binding and after DetachFromDomain.
 */
#include "plugins/vesselscope/VAIVolRendPanel.h"

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/TMCDomainInterface.h"
#include "stagechain/Task.h"

#include <list>

namespace {

// The window levels show as whole numbers.
int Truncated(float v) { return static_cast<int>(v); }

} // namespace

VAIVolRendPanel::VAIVolRendPanel() {
  VAIPanelControls &c = controls;
  c.page = VAIPanelControls::pgDisplayOptions;
  fMarkerIdx = 2;
  // The setting, the field and the edit text must start from the same baseline end, because
  // ProcessBitBtnClick parses the text back into the field and then into the setting.
  VAIAttrib::Perfusion().fBaselineMax = 2;
  fBaselineMax = 2;
  fLastImg = 0;
  c.baselineMaxText = std::to_string(fBaselineMax);
  c.LastImgText = std::to_string(fLastImg);
  c.ScopeAll = true;
  c.MarkedImageAsIndex = 0;
  // While fLastImgSet is false, processing ignores the 0 shown in the edit and runs to the last
  // dynamic.
  fLastImgSet = fBaselineSet = false;
  fCoregCheckOn = fSeqParConfirmed = fSymmetricOvlWindow = fFuncNotDicom = false;
  fApplyGuiEdits = true;
  // Bolusflow finds the baseline range until the user moves the marker.
  VAIAttrib::GetInstance()->autoBolusRange = true;
  c.ShowRoiIntensityCaption = "Show ROI dynamic data";
  c.segMode = 0; // "Add voxels", as Show leaves it too
  // These hooks capture this, so they hold only while the panel stays at its address.
  updateDynCurves = [this] { rebuildDynCurves(); };
  overlayTrackBarChanged = [this] { OvlWinMinMaxTrackBarChange(); };
  roiStatsChanged = [this] { updateRoiStats(); };
  lesionStatsChanged = [this] { updateLesionStats(); };
  lesionSizeChanged = [this] { updateLesionDimStats(); };
  histogramColoursChanged = [this] { updateLesionHistogram(); };
}

VAIVolRendPanel::~VAIVolRendPanel() {
  // The controller may have gone first.
  if (PipeLineController *pipeline = PipeLineController::peekInstance(); pipeline && pipeline == fPipeline)
    pipeline->detach(this);
  ROIAnalyzer::deleteInstance();
  // Bolusflow must not reach the user AIF once the panel has gone.
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  // Only the panel's own curve is withdrawn; a pointer set by someone else stays.
  if (fUserAIF && batch.pAIF == fUserAIF.get())
    batch.pAIF = nullptr;
}

void VAIVolRendPanel::SetWinDomain(WinDomainInterface *domain) {
  BindDomain(domain);
  ROIAnalyzer::getInstance()->setInterface(fWinDomain);
  // fPipeline doubles as the attached flag, so binding another window later does not register the
  // panel twice.
  if (!fPipeline) {
    fPipeline = PipeLineController::getInstance();
    fPipeline->attach(this);
  }
}

void VAIVolRendPanel::DetachFromDomain() {
  if (!fMCDomain)
    return;
  fMCDomain->detach(this);
  // The analyser too: Volumetrix deletes the domain before the panel and
  // the analyser go.
  ROIAnalyzer *analyser = ROIAnalyzer::getInstance();
  // The analyser is detached only if it is bound to this same domain; one bound elsewhere keeps
  // its binding.
  if (analyser->fMCDomain == fMCDomain) {
    fMCDomain->detach(analyser);
    analyser->fMCDomain = nullptr;
  }
  // Cleared last, since the detach calls above still need it. A second call then returns at once.
  fMCDomain = nullptr;
}

void VAIVolRendPanel::Show(bool hasParent, int frameWidth) {
  // If the parent check throws, the flag stays false until a later Show runs to its end.
  fGuiReady = false;
  if (!hasParent)
    throw plat::Exception(kMissingParent);
  VAIPanelControls &c = controls;
  MCAttrib &mc = *MCAttrib::GetInstance();
  const VAIAttrib &vai = *VAIAttrib::GetInstance();
  const PerfusionAttrib &perf = VAIAttrib::Perfusion();
  if (fMCDomain) {
    fMCDomain->setFrameWidth(frameWidth);
    // The cast cuts towards zero, so 99.9 shows as 99 and -0.5 as 0.
    c.MPRwMax = Truncated(fMCDomain->getWinMax(true));
    c.MPRwMin = Truncated(fMCDomain->getWinMin(true));
  }
  // The panel always opens in "Add voxels" mode.
  mc.drawTool = 0;
  c.segMode = 0;
  // Only modes 1 and 2 pass through; any other stored value selects 0.
  c.sgMode = mc.seedGrowMode == 2 || mc.seedGrowMode == 1 ? mc.seedGrowMode : 0;
  c.SG3D = mc.seedGrow3D;
  c.BrushSize = mc.brushSize;
  c.SISens = vai.seedGrowSensitivity;
  c.ExclZeroValPx = vai.exclZeroValPx;
  c.ROiExcludeZerovals = vai.roiExcludeZeroVals;
  c.doGaussFit = vai.doGaussFit;
  c.UseDcmSeqPar = vai.useDicomSeqPar;
  if (fMCDomain)
    c.TESortIndex = fMCDomain->isSeqEchoes(false) ? 0 : 1;
  c.UseRoundCurs = mc.roundCursor;
  // The setting holds seconds, the edit milliseconds.
  c.TE1 = perf.fTE;
  c.TE2 = perf.fTE2;
  // A setting of 1.5 s shows as 1500; SeqParUpdate divides by 1000 on the way back.
  c.TD = static_cast<double>(perf.fDelT) * 1000.0;
  c.isSingleEchoSeries = false;
  fGuiReady = true;
}

void VAIVolRendPanel::obsUpdate(Observable *source, unsigned long long aspects) {
  auto has = [aspects](int n) { return Domain::containsAspect(aspects, n); };
  if (fPipeline && source == fPipeline) {
    // Only the first of these the set carries is handled.
    if (has(5))
      InitProgressBar();
    else if (has(7))
      SetProgressBar();
    else if (has(6))
      StepProgressBar();
    else if (has(4) || has(8))
      StopProgressBar();
    // Pipeline aspects must not fall through, since the same numbers would be read as domain
    // aspects below.
    return;
  }
  if (!fMCDomain || source != static_cast<Observable *>(fMCDomain))
    return;
  VAIPanelControls &c = controls;
  bool shifted = false;
  DomainNotified(
      aspects,
      [&] {
        // A hidden chart or another page skips the rebuild, which fits a model to each curve.
        if (c.ChartPanelVisible && c.page == VAIPanelControls::pgDynamicRoiAnalysis && updateDynCurves)
          updateDynCurves();
      },
      [&](const double *shift) {
        // A shift set from a viewer is shown only: while the widget writes
        // the translation edits their handlers must not push it back.
        fApplyGuiEdits = false;
        shifted = true;
        c.XTrans = shift[0];
        c.YTrans = shift[1];
        c.ZTrans = shift[2];
      });
  // Edits are released only after DomainNotified has returned, and only if the shift handler ran,
  // so a block set elsewhere is left alone.
  if (shifted)
    fApplyGuiEdits = true;
}

// Takes the range and position from the running task and shows the bar. With no current task the
// bar stays as it was.
void VAIVolRendPanel::InitProgressBar() {
  Task *task = PipeLineController::getInstance()->GetCurrentTask();
  if (!task)
    return;
  VAIPanelControls::Bar &bar = controls.ProgressBar;
  bar.minimum = 0;
  bar.maximum = task->GetProgressMax();
  bar.value = task->GetProgressValue();
  bar.visible = true;
  if (progressBarChanged)
    progressBarChanged();
}

// Refreshes maximum and value only; visibility and minimum remain as InitProgressBar set them.
void VAIVolRendPanel::SetProgressBar() {
  Task *task = PipeLineController::getInstance()->GetCurrentTask();
  if (!task)
    return;
  VAIPanelControls::Bar &bar = controls.ProgressBar;
  bar.maximum = task->GetProgressMax();
  bar.value = task->GetProgressValue();
  if (progressBarChanged)
    progressBarChanged();
}

void VAIVolRendPanel::StepProgressBar() {
  // Steps are counted here without asking the task; the next SetProgressBar replaces the count
  // with the task's own value.
  ++controls.ProgressBar.value;
  if (progressBarChanged)
    progressBarChanged();
  if (progressStepped)
    progressStepped();
}

void VAIVolRendPanel::StopProgressBar() {
  controls.ProgressBar.value = 0;
  controls.ProgressBar.visible = false;
  if (progressBarChanged)
    progressBarChanged();
}

// ---- "Image format" page

void VAIVolRendPanel::SeqParUpdate() {
  // Writes the edits to the settings and passes the domain one or two echo times. For a single
  // echo fTE2 keeps its earlier value, so isSingleEchoSeries tells whether it counts.
  const VAIPanelControls &c = controls;
  PerfusionAttrib &perf = VAIAttrib::Perfusion();
  VAIAttrib::GetInstance()->isSingleEchoSeries = c.isSingleEchoSeries;
  std::list<float> echoTimes;
  echoTimes.push_back(static_cast<float>(c.TE1));
  perf.fTE = static_cast<float>(c.TE1);
  if (!c.isSingleEchoSeries) {
    echoTimes.push_back(static_cast<float>(c.TE2));
    perf.fTE2 = static_cast<float>(c.TE2);
  }
  // The domain copies the list.
  if (fMCDomain)
    fMCDomain->setTEValues(&echoTimes, false);
  perf.fDelT = static_cast<float>(c.TD / 1000.0);
}

void VAIVolRendPanel::SeqParUpdateBitBtnClick() {
  // The new timing has to be stored before the domain update and the curve extraction that follow.
  SeqParUpdate();
  if (fMCDomain && fMCDomain->getFuncDomain())
    fMCDomain->update4DParameters(false);
  ROIAnalyzer::getInstance()->extractMeanCurves();
  // Lets ProcessBitBtnClick accept a series that is not DICOM.
  fSeqParConfirmed = true;
}

void VAIVolRendPanel::TESortComboBoxChange() {
  // Index 0, all echoes per dynamic, maps to true, the inverse of the mapping in Show.
  if (fMCDomain)
    fMCDomain->setSeqEchoes(controls.TESortIndex == 0, false);
}

void VAIVolRendPanel::UseDcmParCheckBoxClick() {
  VAIAttrib::GetInstance()->useDicomSeqPar = controls.UseDcmSeqPar;
}

void VAIVolRendPanel::updateFuncDomainSpecs() {
  // The panel's echo times replace the series' own.
  SeqParUpdate();
  WinDomainInterface *func = fMCDomain ? fMCDomain->getFuncDomain() : nullptr;
  // Each link may be null, and a null at any point ends the method with only the sequence
  // parameters updated.
  nImage *image = func ? func->getCurrentImage() : nullptr;
  const ImagePar *par = image ? image->GetImageParameters() : nullptr;
  if (!par)
    return;
  fFuncNotDicom = par->fileType != FT_DICOM;
  int lower = 0, upper = 0;
  {
    TImageVolume volume(func, nullptr, true);
    volume.FindNoiseRange(lower, upper, -1, false);
  }
  VAIPanelControls &c = controls;
  // The upper bound limits the slider and the lower one is its start: a range of 40 to 300 gives a
  // maximum of 300 with the slider at 40.
  c.NoiseLevelMax = upper;
  c.NoiseLevelPos = lower;
  c.NoiseLevelText = std::to_string(lower);
  fMCDomain->setNoiseLevel(static_cast<short>(lower));
}
