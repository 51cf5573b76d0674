/*
 * Decides how main window commands show, from a table keyed by command name. An entry pairs a
 * rule, run against a domain, with a fallback for the time without an active window. The lookup
 * settles unknown names first, then loading, then the reformat command, then the active window and
 * last the fallback. One array of palette names serves both the palette rules and the reverse
 * lookup. The remaining functions list the names and step through the display sizes.
 */
#include "app/MainActionRules.h"

#include "app/domain/WinDomain.h"

#include <functional>
#include <map>

namespace {

using Rule = std::function<MainActionState(WinDomain &, const MainActionContext &)>;

// How a command behaves without an active window.
enum NoWindow { Off, AnyWindow, OwnChecked, AsRule };

struct Entry {
  // Runs only when there is a domain to pass, so the rules use it without a null check.
  Rule rule;
  NoWindow noWindow;
};

MainActionState Enabled(bool on) { return {on, false, false}; }
MainActionState Mode(bool on, bool checked) { return {on, checked, true}; }

// The position is the palette type: fModifyHotPalAction stands at index 2 and so means type 2.
// Reordering the names would change both the check marks and PaletteTypeOfAction.
const char *const kPaletteActions[8] = {
    "fModifyGreyPalAction", "fModifyPerfPalAction", "fModifyHotPalAction", "fModifyCardPalAction",
    "fModifyFlowPalAction", "fModifyBonePalAction", "fModifyJetPalAction", "fModifyModelPalAction"};

const std::map<std::string, Entry> &Rules() {
  static const std::map<std::string, Entry> rules = [] {
    using C = const MainActionContext &;
    // Keys must match the commands' object names letter for letter, since a name that is not found
    // counts as a command without a rule and shows enabled. The second value matters only while no
    // window is active: fEditDeleteAction then goes off, while fFileSaveAction stays enabled as
    // long as some window exists.
    std::map<std::string, Entry> r = {
        {"fFileCloseAllAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fFileSaveAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fEditCopyToClpbdAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fEditDuplicateAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fEditCopyColbarAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fEditDeleteAction",
         {[](WinDomain &d, C c) { return Enabled(!d.isMultiDim() && c.anyWindow); }, Off}},
        {"fModifyLevelWidthAction", {[](WinDomain &d, C) { return Enabled(d.canChangeWinLW()); }, Off}},
        {"fModifySmoothAction",
         {[](WinDomain &d, C c) {
            return Mode(d.canSmooth(c.pictureWidth, c.pictureHeight), d.getSmoothOn());
          },
          Off}},
        {"fModifyZoomAction", {[](WinDomain &d, C) { return Mode(true, d.getZoomOn()); }, Off}},
        {"fModifyPanAction",
         {[](WinDomain &d, C) {
            // Panning needs zoom and gives way to the line profile, distance and ROI modes, yet
            // the check mark follows getPanOn even while the command is disabled.
            return Mode(d.getZoomOn() && !d.getLineProfileOn() && !d.getDistanceOn() && !d.getRoiOn(),
                        d.getPanOn());
          },
          Off}},
        {"fModifyImgSizeAction", {[](WinDomain &, C) { return Enabled(true); }, Off}},
        {"fModifyInvPalAction", {[](WinDomain &d, C) { return Mode(true, d.getPaletteInverted()); }, Off}},
        {"fModiyDcmEditAction", {[](WinDomain &d, C) { return Enabled(d.canEditDicom()); }, AnyWindow}},
        {"fModifyPixelEditorAction",
         {[](WinDomain &d, C) { return Mode(d.canPixelEdit(), d.pixelEditorOn); }, Off}},
        {"fViewInfoAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fViewMovieAction", {[](WinDomain &d, C) { return Enabled(d.canMovie()); }, Off}},
        {"fViewZoomPanAction", {[](WinDomain &, C) { return Enabled(true); }, Off}},
        {"fMeasureRoiMeasureAction", {[](WinDomain &d, C) { return Mode(d.canRoi(), d.getRoiOn()); }, Off}},
        {"fMeasureRoiStatAction",
         {[](WinDomain &d, C) {
            const bool can = d.canShowRoiData();
            return Mode(can, d.roiDisplayWinShown);
          },
          Off}},
        {"fMeasureRoiHistAction",
         {[](WinDomain &d, C) { return Mode(d.getRoiOn(), d.showHistogram); }, OwnChecked}},
        {"fMeasureRoiBufferAction",
         {[](WinDomain &d, C c) { return Mode(d.canDisplayRoiBuffer(), c.roiBufferViewOpen); }, Off}},
        {"fMeasureRoiCurveAction", {[](WinDomain &d, C) { return Enabled(d.canShowRoiCurve()); }, Off}},
        {"fMeasureRoiLdBfrAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fMeasureRoiSvBfrAction",
         {[](WinDomain &d, C) { return Enabled(d.canSaveRoiBuffer()); }, AnyWindow}},
        {"fMeasureRoiToBfrAction", {[](WinDomain &d, C) { return Enabled(d.canRoiToBuffer()); }, Off}},
        {"fMeasureRoiClrBfrAction", {[](WinDomain &d, C) { return Enabled(d.canClearRoiBuffer()); }, Off}},
        {"fMeasureRoiLdAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fMeasureRoiPstAction", {[](WinDomain &, C) { return Enabled(true); }, AnyWindow}},
        {"fMeasureRoiSvAction", {[](WinDomain &d, C) { return Enabled(d.canSaveRoiPos()); }, AnyWindow}},
        {"fMeasureRoiCpAction", {[](WinDomain &d, C) { return Enabled(d.canSaveRoiPos()); }, AnyWindow}},
        {"fMeasureRoiMskAction",
         {[](WinDomain &d, C) { return Enabled(d.getPolyRoi() != nullptr); }, AnyWindow}},
        {"fMeasureLnPrflAction", {[](WinDomain &d, C) { return Mode(true, d.getLineProfileOn()); }, Off}},
        {"fMeasureLinePrflCopyAction", {[](WinDomain &d, C) { return Enabled(d.getLineProfileOn()); }, Off}},
        {"fMeasureLinePrfPasteAction", {[](WinDomain &, C c) { return Enabled(c.clipboardHasText); }, Off}},
        {"fMeasureDistAction", {[](WinDomain &d, C) { return Mode(true, d.getDistanceOn()); }, Off}},
        {"fProcessArthmAction", {[](WinDomain &d, C) { return Enabled(d.canDoImageArithm()); }, Off}},
        {"fProcessClpsAction", {[](WinDomain &d, C) { return Enabled(d.canCollapse()); }, Off}},
        {"fProcessSbtrAction", {[](WinDomain &d, C) { return Enabled(d.canSubtract()); }, Off}},
        {"fProcessSegmAction", {[](WinDomain &d, C) { return Enabled(!d.hasRGBimages()); }, Off}},
        {"fProcessRslcAction", {[](WinDomain &d, C) { return Enabled(d.canReslice()); }, AnyWindow}},
        {"fProcessGsSmoothAction", {[](WinDomain &d, C) { return Enabled(d.canGaussSmooth()); }, AnyWindow}},
        // The reformat command follows the host's active domain, window or not.
        {"fProcessMprAction", {[](WinDomain &d, C) { return Enabled(d.canMPR()); }, AsRule}},
    };
    // The rule outlives this loop, so it captures type by value. The eight commands share one
    // enabled state, and the check mark goes to the one whose index equals the active palette
    // type.
    for (int type = 0; type < 8; ++type)
      r[kPaletteActions[type]] = {
          [type](WinDomain &d, C) { return Mode(d.canSetPalette(), d.getActivePaletteType() == type); },
          AnyWindow};
    return r;
  }();
  return rules;
}

} // namespace

MainActionState MainActionRule(const std::string &action, const MainActionContext &context) {
  const auto it = Rules().find(action);
  if (it == Rules().end())
    return {true, false, false};
  const Entry &entry = it->second;
  // setsChecked is false in this empty state, which is what keeps the check marks as they are
  // during a load.
  if (context.loading)
    return {};
  // Has to come before the test of context.active, or an active window's domain would answer in
  // place of the host's.
  if (entry.noWindow == AsRule)
    return context.hostActiveDomain ? entry.rule(*context.hostActiveDomain, context) : MainActionState{};
  if (context.active)
    return entry.rule(*context.active, context);
  MainActionState s;
  // Without an active window the check mark is set for plain commands too, and it is cleared
  // unless the OwnChecked case below turns it on.
  s.setsChecked = true;
  switch (entry.noWindow) {
  case AnyWindow:
    s.enabled = context.anyWindow;
    break;
  case OwnChecked:
    // A checked histogram command stays checked and enabled here; an unchecked one is disabled.
    s.enabled = context.ownChecked;
    s.checked = context.ownChecked;
    break;
  default:
    break;
  }
  return s;
}

const std::vector<std::string> &MainActionRuleNames() {
  // Taken from the map, so the names come out sorted and cannot drift from the rules.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto &[name, entry] : Rules())
      n.push_back(name);
    return n;
  }();
  return names;
}

int PaletteTypeOfAction(const std::string &action) {
  for (int type = 0; type < 8; ++type)
    if (action == kPaletteActions[type])
      return type;
  return -1;
}

// The text names the size NextDisplaySize would switch to, so the two switches must change
// together: Size512 is labelled 768x768 and moves on to Size768.
ImageSizeLabel ImageSizeCommandLabel(DisplaySize size) {
  switch (size) {
  case Size768:
    return {"Shrink image", "Shrink image size to 256x256", 64};
  case Size512:
    return {"Expand image", "Expand image size to 768x768", 26};
  default:
    return {"Expand image", "Expand image size to 512x512", 26};
  }
}

bool NextDisplaySize(DisplaySize size, DisplaySize &next) {
  switch (size) {
  case Size256:
    next = Size512;
    return true;
  case Size512:
    next = Size768;
    return true;
  case Size768:
    next = Size256;
    return true;
  // next keeps its old value here, so the caller has to look at the result first.
  default:
    return false;
  }
}
