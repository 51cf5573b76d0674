#pragma once
// The analysis panels over a multi-channel domain (Layerblend's and
// Vesselscope's) react alike to most of the domain's notifications; this is
// that one body, which each panel runs from its obsUpdate with its own
// reactions to a new functional series (28, always the panel's
// updateFuncDomainSpecs), to a changed region curve (12) and to an overlay
// shift set from a viewer (60). The aspects are handled each on its own, in
// this order: 4, 28, 12, 5, 14, 49, 50, 20, 47, 55, 56, 60, 62. Header only.
//
// The panel gives `controls` (the window levels, the overlay window, the
// page, the derived-series list and the overlay pixel text by their control
// names), fMCDomain, fGuiReady, fCoregCheckOn, decimalPoint and the optional
// hooks overlayTrackBarChanged, roiStatsChanged, lesionStatsChanged and
// lesionSizeChanged.

#include "stagechain/TMCDomainInterface.h"
#include "utilities/NApplicationGlobals.h"

#include <cstdio>
#include <string>

// The derived series of the domain as the lesion statistics' input list;
// the list stays as it was when there are none.
template <class Panel> void UpdateDerivedDomainList(Panel &p) {
  MCDomainList *maps = p.fMCDomain->getParDomains();
  if (!maps || maps->empty())
    return;
  auto &c = p.controls;
  c.LesionStatsIPDataItems.clear();
  for (size_t i = 0; i < maps->size(); ++i) {
    WinDomainInterface *m = (*maps)[i];
    std::string name = m ? m->getContainerName() : std::string();
    c.LesionStatsIPDataItems.push_back(name.empty() ? "NoSeriesName_" + std::to_string(i) : name);
  }
  c.LesionStatsIPDataIndex = 0;
}

template <class Panel, class CurveChanged, class ShiftChanged>
void HandleDomainAspects(Panel &p, unsigned long long aspects, CurveChanged curveChanged,
                         ShiftChanged shiftChanged) {
  auto &c = p.controls;
  using Controls = std::decay_t<decltype(c)>;
  TMCDomainInterface &d = *p.fMCDomain;
  auto has = [aspects](int n) { return Domain::containsAspect(aspects, n); };
  // The window levels show as whole numbers.
  auto truncated = [](float v) { return static_cast<int>(v); };
  if (has(4)) {
    p.fGuiReady = false;
    if (d.getActiveDispWin() >= 4) {
      c.FwMax = truncated(d.getWinMax(false));
      c.FwMin = truncated(d.getWinMin(false));
    } else {
      c.MPRwMax = truncated(d.getWinMax(true));
      c.MPRwMin = truncated(d.getWinMin(true));
    }
    p.fGuiReady = true;
  }
  if (has(28))
    p.updateFuncDomainSpecs();
  if (has(12))
    curveChanged();
  if (has(5)) {
    // The domain holds both ends on the 0..255 display scale.
    const float high = d.byteToImg(static_cast<unsigned char>(d.getOvlWinMax()));
    const float low = d.byteToImg(static_cast<unsigned char>(d.getOvlWinMin()));
    p.fGuiReady = false;
    c.ovlWMax = high;
    c.ovlWMin = low;
    p.fGuiReady = true;
    if (p.overlayTrackBarChanged)
      p.overlayTrackBarChanged();
  }
  if (has(14)) {
    if (!d.hasDynScans(d.getActiveDispWin() < 4))
      c.page = Controls::pgRoiStats;
    if (p.roiStatsChanged)
      p.roiStatsChanged();
  }
  if (has(49) && p.lesionStatsChanged)
    p.lesionStatsChanged();
  if (has(50) && p.lesionSizeChanged)
    p.lesionSizeChanged();
  if (has(20)) {
    if (d.getOverlayOn())
      d.toggleOverlay();
    p.fCoregCheckOn = false;
    d.toggleCheckCoreg(false);
    c.page = Controls::pgLesionSegmentation;
  }
  if (has(47))
    p.updateDerivedDomainList();
  if (has(55))
    d.setDisplayLesionMask(!d.getLesionMaskOn());
  if (has(56))
    d.toggleOverlay();
  if (has(60))
    if (const double *shift = d.getOvlShift())
      shiftChanged(shift);
  if (has(62)) {
    const float v = d.getOvlPxVal();
    char text[64];
    std::snprintf(text, sizeof text, v < 1.0f ? "%.3f" : "%.2f", static_cast<double>(v));
    std::string shown = text;
    for (char &ch : shown)
      if (ch == '.')
        ch = p.decimalPoint;
    c.OvlPxValText = shown;
  }
}
