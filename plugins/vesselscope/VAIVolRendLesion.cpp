// The VAI panel's lesion mask editing where it differs from the shared page
// (TwinLesionEditing): the target VOI beside the segmentation modes,
// registering the mask to the perfusion series without leaving the editing,
// saving it to the database, and the lesion statistics with their histogram.

#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/MCAttrib.h"
#include "plugins/mcshared/TwinPanelLesion.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"

namespace {

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

} // namespace

// The domain must not be null; the callers check it. The mode is chosen from the state after the
// toggle: no interaction while the target VOI is on, the slice widget once it is off.
void VAIVolRendPanel::switchTargetVoi() {
  TMCDomainInterface &d = *fMCDomain;
  d.toggleTargetVoi();
  d.setInteractionMode(d.targetVoiOn() ? TMCDomainInterface::imNone : TMCDomainInterface::imSliceWidget,
                       true);
}

void VAIVolRendPanel::ExitSegmBitBtnClick() {
  if (!fMCDomain)
    return;
  TMCDomainInterface &d = *fMCDomain;
  d.setDisplayLesionMask(false);
  // Tested first because the switch is a toggle and would turn on a VOI that is off.
  if (d.targetVoiOn())
    switchTargetVoi();
  d.setGuiPixEditOff();
}

void VAIVolRendPanel::AddRadioButtonClick() {
  TwinLesionEditing::AddRadioButtonClick();
  // Painting and the target VOI exclude each other: if the VOI button is down, it is toggled and
  // the flag cleared at once, without waiting for the next action update.
  if (controls.setTargetVoiDown && fMCDomain)
    switchTargetVoi();
  controls.setTargetVoiDown = false;
}

void VAIVolRendPanel::EraseRadioButtonClick() {
  TwinLesionEditing::EraseRadioButtonClick();
  if (controls.setTargetVoiDown && fMCDomain)
    switchTargetVoi();
  controls.setTargetVoiDown = false;
}

void VAIVolRendPanel::SeedGrowingRadioButtonClick() {
  if (!fGuiReady || !fMCDomain)
    return;
  TwinLesionEditing::SeedGrowingRadioButtonClick();
  // Seed growing needs a target VOI. When none is set, the user is told and taken to the VOI tool.
  if (fMCDomain->getVoiIsSet())
    return;
  Message("Please defined target VOI");
  // Recorded here so that a click on add or erase right afterwards knows it has a VOI to switch
  // off.
  controls.setTargetVoiDown = true;
  switchTargetVoi();
}

void VAIVolRendPanel::SetTargetVOIActionExecute() {
  if (fMCDomain)
    switchTargetVoi();
}

void VAIVolRendPanel::SetTargetVOIActionUpdate() {
  // The segmentation page's button shows the action's state as well.
  controls.TargetVOIChecked = controls.setTargetVoiDown = fMCDomain && fMCDomain->targetVoiOn();
}

void VAIVolRendPanel::SetTargetVOI2SpeedButtonClick() {
  if (!fMCDomain)
    return;
  // Editing ends first. That also turns a visible target VOI off, so the toggle below then starts
  // from the off state.
  if (fMCDomain->getPixEditOn())
    ExitSegmBitBtnClick();
  switchTargetVoi();
}

void VAIVolRendPanel::RegLesionMaskClick() {
  if (!fMCDomain)
    return;
  TMCDomainInterface &d = *fMCDomain;
  if (!d.getFuncDomain()) {
    Message("Functional dataset must be loaded before lesion mask can be registered");
    return;
  }
  d.setActiveLesionMask();
  d.setIsModifiedMaskVoi(true);
  d.setDisplayLesionMask(true);
}

void VAIVolRendPanel::RegisterLesionMaskActionUpdate() {
  VAIPanelControls &c = controls;
  // False without a domain, which also keeps the next line from dereferencing null.
  const bool editing = fMCDomain && fMCDomain->getPixEditOn();
  c.RegisterLesionMaskEnabled = editing && fMCDomain->getFuncDomain();
  // Saving and the morphology too, with or without a functional series.
  c.ClearOvlEnabled = c.UndoMaskEnabled = c.SaveMaskEnabled = c.MorphOpEnabled = c.ExitSegmEnabled =
      c.SaveMaskToDBEnabled = editing;
}

void VAIVolRendPanel::ToggleLesionMaskActionUpdate() {
  if (!fMCDomain)
    return;
  TwinLesionEditing::ToggleLesionMaskActionUpdate();
  // Set after the shared update, so this caption stands whatever that one left.
  controls.ToggleLesionMaskCaption = fMCDomain->getLesionMaskOn() ? "Hide lesion mask" : "Show lesion mask";
}

void VAIVolRendPanel::SaveMaskToDBBitBtnClick() {
  if (!fMCDomain)
    return;
  // Comes before the plug-in check, so the mask is generated even without a database, as the
  // message below says.
  fMCDomain->saveLesionMask(true);
  if (fStudybasePlugin)
    fStudybasePlugin->performAction(1);
  else
    Message("No valid database detected.\nMask has been generated as image series in main Velmorane space "
            "\nand can be save to file.");
}

// ---- "Lesion stats" page

void VAIVolRendPanel::updateLesionStats() {
  if (!fMCDomain)
    return;
  Lesion::writeLesionStats(*this);
  // Whatever the frequency setting.
  controls.histFrequencyAxisTitle = "Rel. frequency";
  updateLesionHistogram();
}

void VAIVolRendPanel::UpdateLesionStatsBitBtnClick() {
  if (!fMCDomain)
    return;
  // Leaves mask editing, and with it the target VOI, before the statistics are computed.
  if (fMCDomain->getPixEditOn())
    ExitSegmBitBtnClick();
  Lesion::UpdateLesionStatsBitBtnClick(*this, *VAIAttrib::GetInstance());
}
