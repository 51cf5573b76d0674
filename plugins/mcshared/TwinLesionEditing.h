#pragma once
// The "Lesion segmentation" page of an analysis panel over a multi-channel
// domain without its widgets: the control values of the page, the handlers
// that store the user's settings where Volumetrix's lesion segmenter reads
// them (MCAttrib, for every panel), its commands on the domain, registering,
// leaving and loading the mask, and the enabling of the page's buttons.
// Header only. A panel derived from TwinVolRendPanel derives from
// TwinLesionEditing over itself too; a panel whose page differs hides the
// handlers that differ with its own.
//
// The panel gives `controls` (with the page's values below), fMCDomain,
// fWinDomain, decimalPoint, fileDialog, a guard Bound() (the shared handlers
// of a panel whose traits guard the domain do nothing before there is one)
// and CheckMaskScope(), which checks the "Current Lesion mask" scope as a
// click would.

#include "parameters/MCAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/mcshared/MCPanelNumbers.h"
#include "plugins/mcshared/PanelFileDialog.h"
#include "regionkit/ROIstruct.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"

#include <string>

// The control values of the "Lesion segmentation" page.
struct TwinLesionEditControls {
  int segMode = 2; // 2 seed growing, 1 erase, 0 add
  int sgMode = 0;  // 2 replace, 1 remove, 0 add
  bool SG3D = true;
  int BrushSize = 5;
  int SISens = 100;
  bool UseRoundCurs = true;
  int SGThrsPos = 70, SGRngPos = 30;
  // The effect-size track bar runs from 1 to the track bar's default maximum.
  int MorphEffectSizePos = 1, MorphEffectSizeMax = 10;
  int MaskOpacityPos = 50;
  int MaskColour = 0x0000FF; // "Mask color:", 0x00BBGGRR
  std::string LesionVolText, LesionVoxCountText;
  bool RegisterLesionMaskEnabled = false, SaveMaskEnabled = false, MorphOpEnabled = false;
  bool ClearOvlEnabled = false, UndoMaskEnabled = false, ExitSegmEnabled = false;
  bool SetOvlAsMaskEnabled = false, ToggleLesionMaskEnabled = true;
};

template <class Self> class TwinLesionEditing {
public:
  // ---- Segmenter settings: each only stores the value, which the
  // segmenter reads at its next use.
  void AddRadioButtonClick() { SegmenterSettings().drawTool = 0; }
  void EraseRadioButtonClick() { SegmenterSettings().drawTool = 1; }
  void SeedGrowingRadioButtonClick() { SegmenterSettings().drawTool = 2; }
  void BrushSizeSpinEditChange() { SegmenterSettings().brushSize = self().controls.BrushSize; }
  void UseRoundCursCheckBoxClick() { SegmenterSettings().roundCursor = self().controls.UseRoundCurs; }
  void SGAddRadioButtonClick() { SegmenterSettings().seedGrowMode = 0; }
  void RemoveRadioButtonClick() { SegmenterSettings().seedGrowMode = 1; }
  void SGReplaceRadioButtonClick() { SegmenterSettings().seedGrowMode = 2; }
  void SG2DRadioButtonClick() { SegmenterSettings().seedGrow3D = false; }
  void SG3DRadioButtonClick() { SegmenterSettings().seedGrow3D = true; }
  void SISensSpinEditChange() { SegmenterSettings().seedGrowSensitivity = self().controls.SISens; }

  // ---- Segmenter commands. A 3D seed growing is slow: a track bar reaches
  // it once, when the thumb is let go (`endOfScroll`); in 2D at every step.
  void SGThrsTrackBarTrack(bool endOfScroll) {
    if (EditedDomain() && (!self().controls.SG3D || endOfScroll))
      EditedDomain()->setPixEditThres(self().controls.SGThrsPos);
  }
  void SGRngTrackBarTrack(bool endOfScroll) {
    if (EditedDomain() && (!self().controls.SG3D || endOfScroll))
      EditedDomain()->setPixEditSeedRange(self().controls.SGRngPos);
  }
  void DilateButtonClick() { MorphOp(1); }
  void ErodeButtonClick() { MorphOp(0); }
  void AddOutlButtonClick() { MorphOp(2); }    // "Closing"
  void RemoveOutlButtonClick() { MorphOp(3); } // "Opening"
  void SaveButtonClick() {
    if (EditedDomain())
      EditedDomain()->saveLesionMask(false);
  }
  void UndoButtonClick() {
    if (EditedDomain())
      EditedDomain()->undoLesionMask();
  }
  void MaskOpacityTrackBarChange() {
    if (EditedDomain())
      EditedDomain()->setOvlMaskOpacity(static_cast<float>(self().controls.MaskOpacityPos / 100.0), true);
  }
  void ToggleLesionMaskActionExecute() {
    if (EditedDomain())
      EditedDomain()->setDisplayLesionMask(!EditedDomain()->getLesionMaskOn());
  }
  // Enabled exactly while pixel editing is off.
  void ToggleLesionMaskActionUpdate() {
    if (EditedDomain())
      self().controls.ToggleLesionMaskEnabled = !EditedDomain()->getPixEditOn();
  }

  // ---- Registering and leaving.
  // "Register >>": the mask becomes the lesion mask of the analysis, pixel
  // editing ends and the analysis scope becomes the mask, which is hidden.
  void RegLesionMaskClick() {
    TMCDomainInterface *d = EditedDomain();
    if (!d)
      return;
    if (!d->getFuncDomain()) {
      EditMessage("Functional dataset must be loaded before lesion mask can be registered");
      return;
    }
    d->setActiveLesionMask();
    d->setGuiPixEditOff();
    d->setIsModifiedMaskVoi(true);
    self().CheckMaskScope();
    d->setDisplayLesionMask(false);
    d->setInteractionMode(TMCDomainInterface::imSliceWidget, true);
  }
  // "EXIT segmentation": back to the cursor mode, the mask hidden.
  void ExitSegmBitBtnClick() {
    TMCDomainInterface *d = EditedDomain();
    if (!d)
      return;
    if (d->targetVoiOn())
      d->toggleTargetVoi();
    d->setInteractionMode(TMCDomainInterface::imSliceWidget, true);
    d->setDisplayLesionMask(false);
    d->setGuiPixEditOff();
  }
  // The buttons that act on the mask while pixel editing is on.
  void RegisterLesionMaskActionUpdate() {
    TMCDomainInterface *d = EditedDomain();
    if (!d)
      return;
    TwinLesionEditControls &c = self().controls;
    const bool editing = d->getPixEditOn();
    c.RegisterLesionMaskEnabled = editing && d->getFuncDomain() != nullptr;
    c.ClearOvlEnabled = c.UndoMaskEnabled = c.ExitSegmEnabled = editing;
    c.SaveMaskEnabled = c.MorphOpEnabled = c.RegisterLesionMaskEnabled;
  }

  // ---- Loading a mask from a NIfTI file.
  void SetOvlAsMaskActionUpdate() {
    if (EditedDomain())
      self().controls.SetOvlAsMaskEnabled = EditedDomain()->getPixEditOn();
  }
  // The file's overlay on the bound window becomes the lesion mask.
  void SetOvlAsMaskActionExecute() {
    Self &p = self();
    if (!EditedDomain())
      return;
    std::string path;
    const PanelFileDialog request{false, "Load lesion mask", "NIfTI-1 (*.nii)|*.nii", ".nii", "Image.nii"};
    if (!p.fileDialog || !p.fileDialog(request, path))
      return;
    plat::TStringList files;
    files.Add(path);
    p.fWinDomain->deleteOverlayLists();
    p.fWinDomain->addOvlFromFile(&files);
    if (!p.fWinDomain->hasOverlaySpecList()) {
      EditMessage("Failed to load lesion mask as overlay");
      return;
    }
    TMCDomainInterface &d = *EditedDomain();
    if (d.getOverlayOn())
      d.toggleOverlay();
    d.setDomainOvlAsMask();
    if (WinDomainInterface *func = d.getFuncDomain())
      func->deleteOverlay(true);
  }

  // The mask's volume and voxel count (the domain's aspect 50).
  void updateLesionDimStats() {
    const ROIstruct *r = EditedDomain() ? EditedDomain()->getLesionStats() : nullptr;
    if (!r)
      return;
    TwinLesionEditControls &c = self().controls;
    c.LesionVolText = PanelFixed(r->volume, PanelSizeDecimals(r->volume), self().decimalPoint);
    c.LesionVoxCountText = std::to_string(r->count);
  }

private:
  Self &self() { return static_cast<Self &>(*this); }
  static MCAttrib &SegmenterSettings() { return *MCAttrib::GetInstance(); }
  static void EditMessage(const std::string &text) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", text);
  }
  // The domain the handlers act on; none while a guarding panel has none.
  TMCDomainInterface *EditedDomain() { return self().Bound() ? self().fMCDomain : nullptr; }
  // The operation and its strength are stored before the command, so that
  // the segmenter reads both.
  void MorphOp(int operation) {
    if (!EditedDomain())
      return;
    SegmenterSettings().morphOperation = operation;
    SegmenterSettings().morphSize = self().controls.MorphEffectSizePos;
    EditedDomain()->doMorphOp();
  }
};
