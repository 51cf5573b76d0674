// The lesion handlers of the analysis panel: the segmenter's settings and
// commands, registering and loading the lesion mask, the lesion statistics
// and their histogram, and the copy and save of the panel's results.

#include "parameters/MCAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/layerblend/MCLesionHistogram.h"
#include "plugins/layerblend/MCPanelNumbers.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/layerblend/TwinPanelLesion.h"
#include "regionkit/ROIstruct.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/StringEdit.h"

#include <list>

namespace {

constexpr auto kCursorMode = TMCDomainInterface::imSliceWidget;

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

MCAttrib &Settings() { return *MCAttrib::GetInstance(); }

using Lesion = TwinPanelLesion<MCVolRendPanel, MCAttrib>;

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
  Lesion::writeLesionStats(*this);
  updateLesionHistogram();
}

void MCVolRendPanel::updateLesionHistogram() { Lesion::updateLesionHistogram(*this, Settings()); }

void MCVolRendPanel::HistOptionsBitBtnClick() {
  if (histOptionsDialog)
    histOptionsDialog();
  updateLesionHistogram();
}

void MCVolRendPanel::ExclZeroValPxCheckBoxClick() { Settings().exclZeroValPx = controls.ExclZeroValPx; }

void MCVolRendPanel::UpdateLesionStatsBitBtnClick() {
  Lesion::UpdateLesionStatsBitBtnClick(*this, Settings());
}
void MCVolRendPanel::UpdateLesionStatsActionUpdate() { Lesion::UpdateLesionStatsActionUpdate(*this); }
void MCVolRendPanel::ShowHistBitBtnClick() { Lesion::ShowHistBitBtnClick(*this); }

// ---- Copy and save

std::vector<std::string> MCVolRendPanel::roiStatsLines() const {
  const MCPanelControls &c = controls;
  return {"Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels",
          TwinJoined({&c.MeanText, &c.MedianText, &c.SDText, &c.MaxText, &c.MinText, &c.AreaText,
                      &c.VolumeText, &c.VoxCountText})};
}

std::vector<std::string> MCVolRendPanel::lesionStatsLines() const { return Lesion::lesionStatsLines(*this); }

std::vector<std::string> MCVolRendPanel::histDataLines() const {
  return Lesion::histDataLines(*this, Settings());
}

void MCVolRendPanel::reformatForSave(StringEdit *list) {
  list->add("Time (s):;Mean ROI:;");
  for (const auto &[x, y] : controls.roiSeries)
    list->add(TwinGeneral(x, 7, 3, decimalPoint) + ";" + TwinGeneral(y, 7, 3, decimalPoint));
}

void MCVolRendPanel::CopyRoiStatsButtonClick() { TwinCopyLines(roiStatsLines()); }
void MCVolRendPanel::CopyLesionStatsButtonClick() { TwinCopyLines(lesionStatsLines()); }
void MCVolRendPanel::CopyHistDataBitBtnClick() { TwinCopyLines(histDataLines()); }

void MCVolRendPanel::CopyDataBitBtnClick() {
  StringEdit list;
  reformatForSave(&list);
  list.copyToClipboard();
}

void MCVolRendPanel::SavePxlBitBtnClick() { Lesion::SavePxlBitBtnClick(*this); }
