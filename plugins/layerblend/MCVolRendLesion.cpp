// The lesion handlers of the analysis panel: the segmenter's settings and
// commands, registering and loading the lesion mask, the lesion statistics
// and their histogram, and the copy and save of the panel's results.

#include "parameters/MCAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/layerblend/MCLesionHistogram.h"
#include "plugins/layerblend/MCPanelNumbers.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/volumetrix/multichannel/TMCDomainInterface.h"
#include "regionkit/ROIstruct.h"
#include "utilities/MessageSink.h"
#include "utilities/StringEdit.h"

#include <list>

namespace {

constexpr auto kCursorMode = TMCDomainInterface::imSliceWidget;

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

std::string General(double v, int precision, int digits, char point) {
  return plat::FloatToStrF(v, plat::TFloatFormat::ffGeneral, precision, digits, point);
}

std::string Joined(std::initializer_list<const std::string *> texts) {
  std::string line;
  bool first = true;
  for (const std::string *t : texts) {
    if (!first)
      line += ';';
    line += *t;
    first = false;
  }
  return line;
}

void CopyLines(const std::vector<std::string> &lines) {
  StringEdit list;
  for (const std::string &l : lines)
    list.add(l);
  list.copyToClipboard();
}

MCAttrib &Settings() { return *MCAttrib::GetInstance(); }

} // namespace

// ---- Segmenter settings

void MCVolRendPanel::AddRadioButtonClick() { Settings().drawTool = 0; }
void MCVolRendPanel::EraseRadioButtonClick() { Settings().drawTool = 1; }
void MCVolRendPanel::SeedGrowingRadioButtonClick() { Settings().drawTool = 2; }
void MCVolRendPanel::BrushSizeSpinEditChange() { Settings().brushSize = controls.BrushSize; }
void MCVolRendPanel::UseRoundCursCheckBoxClick() { Settings().roundCursor = controls.UseRoundCurs; }
void MCVolRendPanel::SGAddRadioButtonClick() { Settings().seedGrowMode = 0; }
void MCVolRendPanel::RemoveRadioButtonClick() { Settings().seedGrowMode = 1; }
void MCVolRendPanel::SGReplaceRadioButtonClick() { Settings().seedGrowMode = 2; }
void MCVolRendPanel::SG2DRadioButtonClick() { Settings().seedGrow3D = false; }
void MCVolRendPanel::SG3DRadioButtonClick() { Settings().seedGrow3D = true; }
void MCVolRendPanel::SISensSpinEditChange() { Settings().seedGrowSensitivity = controls.SISens; }

// ---- Segmenter commands

// A 3D seed growing is slow: it runs once, when the thumb is let go.
void MCVolRendPanel::SGThrsTrackBarTrack(bool endOfScroll) {
  if (controls.SG3D && !endOfScroll)
    return;
  fMCDomain->setPixEditThres(controls.SGThrsPos);
}

void MCVolRendPanel::SGRngTrackBarTrack(bool endOfScroll) {
  if (controls.SG3D && !endOfScroll)
    return;
  fMCDomain->setPixEditSeedRange(controls.SGRngPos);
}

namespace {

void MorphOp(TMCDomainInterface &d, int operation, int size) {
  Settings().morphOperation = operation;
  Settings().morphSize = size;
  d.doMorphOp();
}

} // namespace

void MCVolRendPanel::DilateButtonClick() { MorphOp(*fMCDomain, 1, controls.MorphEffectSizePos); }
void MCVolRendPanel::ErodeButtonClick() { MorphOp(*fMCDomain, 0, controls.MorphEffectSizePos); }
void MCVolRendPanel::AddOutlButtonClick() { MorphOp(*fMCDomain, 2, controls.MorphEffectSizePos); }
void MCVolRendPanel::RemoveOutlButtonClick() { MorphOp(*fMCDomain, 3, controls.MorphEffectSizePos); }
void MCVolRendPanel::SaveButtonClick() { fMCDomain->saveLesionMask(false); }
void MCVolRendPanel::UndoButtonClick() { fMCDomain->undoLesionMask(); }
void MCVolRendPanel::MaskOpacityTrackBarChange() {
  fMCDomain->setOvlMaskOpacity(static_cast<float>(controls.MaskOpacityPos / 100.0), true);
}
void MCVolRendPanel::ToggleLesionMaskActionExecute() {
  fMCDomain->setDisplayLesionMask(!fMCDomain->getLesionMaskOn());
}
void MCVolRendPanel::ToggleLesionMaskActionUpdate() {
  controls.ToggleLesionMaskEnabled = !fMCDomain->getPixEditOn();
}

void MCVolRendPanel::RegLesionMaskClick() {
  TMCDomainInterface &d = *fMCDomain;
  if (!d.getFuncDomain()) {
    Message("Functional dataset must be loaded before lesion mask can be registered");
    return;
  }
  d.setActiveLesionMask();
  d.setGuiPixEditOff();
  d.setIsModifiedMaskVoi(true);
  // The analysis scope follows the mask through the scope button.
  controls.MaskScope.on = true;
  controls.VoiScope.on = controls.WholeImageScope.on = false;
  MaskScopeRadioButtonClick();
  d.setDisplayLesionMask(false);
  d.setInteractionMode(kCursorMode, true);
}

void MCVolRendPanel::ExitSegmBitBtnClick() {
  TMCDomainInterface &d = *fMCDomain;
  if (d.targetVoiOn())
    d.toggleTargetVoi();
  d.setInteractionMode(kCursorMode, true);
  d.setDisplayLesionMask(false);
  d.setGuiPixEditOff();
}

void MCVolRendPanel::RegisterLesionMaskActionUpdate() {
  MCPanelControls &c = controls;
  const bool editing = fMCDomain->getPixEditOn();
  c.RegisterLesionMaskEnabled = editing && fMCDomain->getFuncDomain() != nullptr;
  c.ClearOvlEnabled = c.UndoMaskEnabled = c.ExitSegmEnabled = editing;
  c.SaveMaskEnabled = c.MorphOpEnabled = c.RegisterLesionMaskEnabled;
}

void MCVolRendPanel::SetOvlAsMaskActionUpdate() { controls.SetOvlAsMaskEnabled = fMCDomain->getPixEditOn(); }

void MCVolRendPanel::SetOvlAsMaskActionExecute() {
  std::string path;
  const PanelFileDialog request{false, "Load lesion mask", "NIfTI-1 (*.nii)|*.nii", ".nii", "Image.nii"};
  if (!fileDialog || !fileDialog(request, path))
    return;
  plat::TStringList files;
  files.Add(path);
  fWinDomain->deleteOverlayLists();
  fWinDomain->addOvlFromFile(&files);
  if (!fWinDomain->hasOverlaySpecList()) {
    Message("Failed to load lesion mask as overlay");
    return;
  }
  TMCDomainInterface &d = *fMCDomain;
  if (d.getOverlayOn())
    d.toggleOverlay();
  d.setDomainOvlAsMask();
  if (WinDomainInterface *func = d.getFuncDomain())
    func->deleteOverlay(true);
}

void MCVolRendPanel::updateLesionDimStats() {
  const ROIstruct *r = fMCDomain->getLesionStats();
  if (!r)
    return;
  controls.LesionVolText = PanelFixed(r->volume, PanelSizeDecimals(r->volume), decimalPoint);
  controls.LesionVoxCountText = std::to_string(r->count);
}

// ---- Lesion statistics and histogram

void MCVolRendPanel::updateLesionStats() {
  if (const ROIstruct *r = fMCDomain->getLesionStats()) {
    MCPanelControls &c = controls;
    const int d = c.LesionDecimals;
    const char p = decimalPoint;
    c.LesionMeanText = PanelFixed(r->mean, d, p);
    c.LesionMedianText = PanelFixed(r->median, d, p);
    c.LesionSDText = PanelFixed(r->sd, d, p);
    c.LesionMaxText = PanelFixed(r->max, d, p);
    c.LesionMinText = PanelFixed(r->min, d, p);
    c.LesionSkewnessText = PanelFixed(r->skewness, d, p);
    c.LesionKurtosisText = PanelFixed(r->kurtosis, d, p);
    c.LesionVoxelCountText = std::to_string(r->count);
  }
  updateLesionHistogram();
}

void MCVolRendPanel::updateLesionHistogram() {
  std::list<double> *values = fMCDomain->getRoiPxls();
  if (!values)
    return;
  MCPanelControls &c = controls;
  c.histBars.clear();
  if (histChart)
    histChart->Redraw();
  if (values->empty())
    return;
  SortVoxelValues(*values);
  const MCAttrib &mc = Settings();
  LesionHistogramSettings hist;
  hist.bins = mc.histBinCount;
  hist.relative = mc.histRelFreq;
  hist.perValue = mc.histContinuous;
  hist.usePalette = mc.histUsePalColors;
  hist.decimalPoint = decimalPoint;
  if (histChart) {
    histChart->SetBottomAutomatic(mc.histAutoXscale);
    histChart->SetLeftAutomatic(true);
    hist.manualRange = !histChart->BottomAutomatic();
    hist.axisMin = histChart->BottomMin();
    hist.axisMax = histChart->BottomMax();
  } else {
    hist.manualRange = !mc.histAutoXscale;
    hist.axisMin = mc.histXscaleMin;
    hist.axisMax = mc.histXscaleMax;
  }
  // Red bars need no palette.
  const std::vector<int> palette =
      hist.usePalette ? getPaletteAsTColor(fMCDomain->getOvlPaletteType()) : std::vector<int>{};
  c.histBars = LesionHistogramBars(*values, hist, palette);
  if (histChart)
    histChart->Redraw();
}

void MCVolRendPanel::HistOptionsBitBtnClick() {
  if (histOptionsDialog)
    histOptionsDialog();
  updateLesionHistogram();
}

void MCVolRendPanel::ExclZeroValPxCheckBoxClick() { Settings().exclZeroValPx = controls.ExclZeroValPx; }

void MCVolRendPanel::UpdateLesionStatsBitBtnClick() {
  if (histChart) {
    histChart->SetBottomAutomatic(true);
    histChart->SetLeftAutomatic(true);
  }
  Settings().histAutoXscale = true;
  fMCDomain->updateLesionStats(controls.LesionStatsIPDataIndex);
}

void MCVolRendPanel::UpdateLesionStatsActionUpdate() {
  MCPanelControls &c = controls;
  c.UpdateLesionStatsEnabled = !c.LesionStatsIPDataItems.empty();
  c.StatsScopeMaskEnabled = fMCDomain->getResampledLesionMask() != nullptr;
  c.ShowHistEnabled = c.UpdateLesionStatsEnabled;
}

void MCVolRendPanel::ShowHistBitBtnClick() {
  MCPanelControls &c = controls;
  c.HistPanelVisible = !c.HistPanelVisible;
  c.ShowHistCaption = c.HistPanelVisible ? "Hide histogram" : "Show histogram";
  c.ShowHistGlyph = c.HistPanelVisible ? 0 : 1;
}

// ---- Copy and save

std::vector<std::string> MCVolRendPanel::roiStatsLines() const {
  const MCPanelControls &c = controls;
  return {"Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels",
          Joined({&c.MeanText, &c.MedianText, &c.SDText, &c.MaxText, &c.MinText, &c.AreaText, &c.VolumeText,
                  &c.VoxCountText})};
}

std::vector<std::string> MCVolRendPanel::lesionStatsLines() const {
  const MCPanelControls &c = controls;
  const int i = c.LesionStatsIPDataIndex;
  const std::string map =
      i >= 0 && static_cast<size_t>(i) < c.LesionStatsIPDataItems.size() ? c.LesionStatsIPDataItems[i] : "";
  return {"------------- Parametric map name: " + map + " -------------------",
          "Mean;Median;SD;Max;Min;Skewness;Kurtosis;#pixels",
          Joined({&c.LesionMeanText, &c.LesionMedianText, &c.LesionSDText, &c.LesionMaxText, &c.LesionMinText,
                  &c.LesionSkewnessText, &c.LesionKurtosisText, &c.LesionVoxelCountText})};
}

std::vector<std::string> MCVolRendPanel::histDataLines() const {
  const bool relative = Settings().histRelFreq;
  std::vector<std::string> lines;
  lines.reserve(controls.histBars.size());
  for (const HistBar &b : controls.histBars)
    lines.push_back(General(b.x, 7, 6, decimalPoint) + ";" +
                    (relative ? General(b.y, 7, 7, decimalPoint) : General(b.y, 6, 2, decimalPoint)));
  return lines;
}

void MCVolRendPanel::reformatForSave(StringEdit *list) {
  list->add("Time (s):;Mean ROI:;");
  for (const auto &[x, y] : controls.roiSeries)
    list->add(General(x, 7, 3, decimalPoint) + ";" + General(y, 7, 3, decimalPoint));
}

void MCVolRendPanel::CopyRoiStatsButtonClick() { CopyLines(roiStatsLines()); }
void MCVolRendPanel::CopyLesionStatsButtonClick() { CopyLines(lesionStatsLines()); }
void MCVolRendPanel::CopyHistDataBitBtnClick() { CopyLines(histDataLines()); }

void MCVolRendPanel::CopyDataBitBtnClick() {
  StringEdit list;
  reformatForSave(&list);
  list.copyToClipboard();
}

void MCVolRendPanel::SavePxlBitBtnClick() {
  std::list<double> *values = fMCDomain->getRoiPxls();
  if (!values) {
    Message("No pixel data found!");
    return;
  }
  SortVoxelValues(*values);
  std::string path;
  const PanelFileDialog request{true, "Save Lesion Pixel values", "Text files|.txt|All files|.*", ".txt",
                                "LesionPixels"};
  if (!fileDialog || !fileDialog(request, path))
    return;
  StringEdit list;
  for (double v : *values)
    list.add(General(v, 7, 6, decimalPoint));
  list.saveToFile(path);
}
