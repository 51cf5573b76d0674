#pragma once
// The tools of the windows over a multi-channel domain without their widgets
// (Layerblend's and Vesselscope's share this body; each instantiates it over
// a traits class of its own): the four flags
// the window keeps, the calls each button and action makes on the
// multi-channel domain, and the enabled and checked states the actions take
// when they are updated. The flags are a cache of the domain's state: ROI
// measuring on ends pixel editing, the VOI and tracing; pixel editing on ends
// ROI measuring and the VOI; the VOI on ends ROI measuring; ROI measuring off
// restores tracing. The widget mirrors `buttons` and the states of Update().
//
// Traits give three choices:
//   kFlagsFromDomain       Reset and the ROI and segmentation actions first
//                          refresh the flags from the domain; otherwise they
//                          go by the window's own flags
//   kSegmentationNeedsVoi  lesion segmentation refuses to start without a VOI
//   kButtonsSetTracing     the two interaction buttons set the tracing flag
//                          and end pixel editing; tracing then ends pixel
//                          editing and the VOI over a structural viewer only

#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

// Down (checked) states of the tool buttons the handlers set.
struct MCToolButtons {
  bool pixTraceDown = true;
  bool imgInteractionDown = false;
  bool lesionSegmDown = false;
  bool voiDown = false;
};

// What the action updates leave on the controls.
struct MCToolStates {
  int roiIcon = -1; // masked-list icon of the ROI shape button; -1 leaves it
  bool roiChecked = false, roiEnabled = true;
  bool pixEditChecked = false, pixEditEnabled = true;
  bool pixTraceEnabled = true, imgInteractionEnabled = true;
  bool voiChecked = false, voiEnabled = true;
  bool maskEnabled = true, ovlEnabled = true;
};

template <class Traits> class TwinFormTools {
public:
  static constexpr const char *kNoVoi =
      "Volume of interest must be defined before initiating lesion segmentation";

  explicit TwinFormTools(TMCDomainInterface *domain = nullptr) : fMCDomain(domain) {}
  void setDomain(TMCDomainInterface *domain) { fMCDomain = domain; }
  TMCDomainInterface *domain() const { return fMCDomain; }

  // The switch-off steps the handlers share.
  void setRoiOff() {
    fRoiOn = false;
    if (fMCDomain)
      fMCDomain->setRoiState(false, true);
  }
  void setPixelEditOff() {
    buttons.lesionSegmDown = false;
    fPixEditOn = false;
    if (fMCDomain)
      fMCDomain->setPixEditState(false, true);
  }
  void setVoiOff() {
    if (fMCDomain && fMCDomain->targetVoiOn())
      fMCDomain->toggleTargetVoi();
    fVoiOn = false;
    buttons.voiDown = false;
  }
  void setPxTraceModeOff() {
    fPxTraceOn = false;
    buttons.imgInteractionDown = true;
    buttons.pixTraceDown = false;
    if constexpr (Traits::kButtonsSetTracing) {
      ImgInteractionToolButtonClick();
      return;
    }
    if (fMCDomain)
      fMCDomain->setInteractionMode(TMCDomainInterface::imNone, true);
  }

  void PixTraceInteractionToolButtonClick() {
    if (!fMCDomain)
      return;
    buttons.pixTraceDown = true;
    buttons.imgInteractionDown = false;
    if constexpr (Traits::kButtonsSetTracing)
      fPxTraceOn = true;
    // The functional viewer (display window 4) keeps the structural VOI.
    if (!Traits::kButtonsSetTracing || fMCDomain->getActiveDispWin() < 4) {
      if (fPixEditOn)
        setPixelEditOff();
      if (fMCDomain->targetVoiOn())
        setVoiOff();
    }
    if (fRoiOn)
      setRoiOff();
    fMCDomain->setInteractionMode(TMCDomainInterface::imSliceWidget, true);
  }
  void ImgInteractionToolButtonClick() {
    if (!fMCDomain)
      return;
    buttons.pixTraceDown = false;
    buttons.imgInteractionDown = true;
    if constexpr (Traits::kButtonsSetTracing) {
      fPxTraceOn = false; // the image button is down
      if (fPixEditOn)
        setPixelEditOff();
    }
    fMCDomain->setInteractionMode(TMCDomainInterface::imNone, true);
  }
  void ResetToolButtonClick() {
    if (!fMCDomain)
      return;
    if constexpr (Traits::kFlagsFromDomain)
      fRoiOn = fMCDomain->getRoiOn();
    if (fRoiOn)
      setRoiOff();
    if (fPixEditOn)
      setPixelEditOff();
    if constexpr (Traits::kFlagsFromDomain)
      fVoiOn = fMCDomain->targetVoiOn();
    if (fVoiOn)
      setVoiOff();
    fMCDomain->Reset();
  }
  // The shape of the next ROI drawn; nothing else changes.
  void SetRoiShape(TMCDomainInterface::eRoiType type) {
    if (fMCDomain)
      fMCDomain->setRoiType(type);
  }
  void fRoiActionExecute() {
    if (!fMCDomain)
      return;
    fRoiOn = !fRoiOn;
    if constexpr (Traits::kFlagsFromDomain)
      fVoiOn = fMCDomain->getVoiIsSet();
    if (fRoiOn) {
      if (fPixEditOn)
        setPixelEditOff();
      if (fVoiOn)
        setVoiOff();
      if (fPxTraceOn)
        setPxTraceModeOff();
    } else {
      fMCDomain->setInteractionMode(TMCDomainInterface::imSliceWidget, true);
      fPxTraceOn = true;
      buttons.pixTraceDown = true;
      buttons.imgInteractionDown = false;
    }
    fMCDomain->setRoiState(fRoiOn, true);
  }
  void PixEditActionExecute() {
    if (!fMCDomain)
      return;
    if constexpr (Traits::kSegmentationNeedsVoi) {
      if (!fMCDomain->getVoiIsSet() && !fPixEditOn) {
        showGeneralMessage(itInformation, dtOK, kNoVoi, "");
        return;
      }
    }
    BusyCursorScope busy;
    fPixEditOn = !fPixEditOn;
    if constexpr (Traits::kFlagsFromDomain)
      fVoiOn = fMCDomain->targetVoiOn();
    if (fPixEditOn) {
      if (fRoiOn)
        setRoiOff();
      if (fVoiOn)
        setVoiOff();
    } else {
      fMCDomain->setDisplayLesionMask(false);
    }
    fMCDomain->setPixEditState(fPixEditOn, true);
    pixEditChecked = fPixEditOn;
    buttons.lesionSegmDown = fPixEditOn;
  }
  // Runs only while the action is enabled (a structural panel active).
  void fVoiActionExecute() {
    if (!fMCDomain || fMCDomain->getActiveDispWin() >= 4)
      return;
    fVoiOn = fMCDomain->targetVoiOn();
    if (fVoiOn && fRoiOn)
      setRoiOff();
    fMCDomain->setIsModifiedMaskVoi(true);
    voiChecked = fVoiOn;
    fMCDomain->toggleTargetVoi();
    fMCDomain->setIsModifiedMaskVoi(true);
    const bool on = fMCDomain->targetVoiOn();
    buttons.voiDown = on;
    fMCDomain->setInteractionMode(on ? TMCDomainInterface::imNone : TMCDomainInterface::imSliceWidget, true);
  }
  void ToggleMaskActionExecute() {
    if (fMCDomain)
      fMCDomain->toggleMaskGUI();
  }
  void ToggleOvlActionExecute() {
    if (fMCDomain)
      fMCDomain->toggleOverlayGUI();
  }
  // Pixel editing switched off elsewhere (the domain's aspect 52).
  void PixEditSwitchedOff() {
    fPixEditOn = false;
    if (fMCDomain)
      fMCDomain->setPixEditState(false, true);
    pixEditChecked = false;
    buttons.lesionSegmDown = false;
  }

  // The update handlers of the four actions and the two buttons.
  MCToolStates Update() const {
    MCToolStates s;
    s.roiChecked = fRoiOn;
    s.roiEnabled = !fPixEditOn;
    if (!fMCDomain)
      return s;
    s.roiIcon = RoiIcon(fMCDomain->getRoiType());
    const bool structural = fMCDomain->getActiveDispWin() < 4;
    const bool pixEdit = fMCDomain->getPixEditOn();
    s.pixEditEnabled = structural;
    s.pixEditChecked = pixEdit;
    s.pixTraceEnabled = s.imgInteractionEnabled = !pixEdit;
    s.voiEnabled = structural;
    s.voiChecked = fMCDomain->targetVoiOn();
    s.maskEnabled = !pixEdit;
    s.ovlEnabled = fMCDomain->getHasOverlay() && !fMCDomain->getCheckCoregStatusOn();
    return s;
  }
  // The ROI button's icon for a shape: 57, 29 or 60; -1 for another value.
  static int RoiIcon(int roiType) {
    switch (roiType) {
    case TMCDomainInterface::rtSpline:
      return 57;
    case TMCDomainInterface::rtFreehand:
      return 29;
    case TMCDomainInterface::rtRectangle:
      return 60;
    default:
      return -1;
    }
  }

  bool fRoiOn = false;
  bool fPixEditOn = false;
  bool fVoiOn = false;
  bool fPxTraceOn = true;
  MCToolButtons buttons;
  // Checked states the executes set between two updates.
  bool pixEditChecked = false;
  bool voiChecked = false;

private:
  TMCDomainInterface *fMCDomain;
};
