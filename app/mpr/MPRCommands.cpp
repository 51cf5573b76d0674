// The View, window/level and overlay commands of the reformat window's menus.

#include "app/mpr/MPRModel.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

void MPRModel::SetSliceOrder(bool inverted) {
  // InvertSliceOrder takes no target state, so this comparison keeps a repeated request from
  // flipping the volumes a second time.
  if (!IsBuilt() || fUdlVol->IsInverseSliceOrder() == inverted)
    return;
  fUdlVol->InvertSliceOrder();
  for (auto &v : fOvlVols)
    v->InvertSliceOrder();
  fInvSliceOrder = inverted;
  UpdatePxls();
}

void MPRModel::SetLWPrst(int preset) {
  if (!IsBuilt())
    return;
  TAttWin &a = *fUdlVol;
  if (preset >= 0 && preset < 4) {
    const WinLWPreset &p = GeneralSettings::GetInstance()->winLW[preset];
    a.level = p.Level;
    // The cast drops the fraction, so a preset width of 0.6 would become 0; the lower bound makes
    // it 1.
    a.width = std::max(1, static_cast<int>(p.Width));
  } else {
    a.level = a.defaultLevel;
    a.width = a.defaultWidth;
  }
  WinMinMax(a);
  for (int v = 1; v <= 3; ++v)
    UpdateBitmap(v);
  if (onDiffusionWindowLevel)
    onDiffusionWindowLevel(a.width, a.level);
}

void MPRModel::ZeroBelowThreshold() {
  if (!HasOverlays())
    return;
  // An index past the end falls back to the last overlay: 5 with two overlays gives 1. On an empty
  // list size() - 1 would wrap around, hence the guard above.
  const size_t i = fCurrOvlIndex ? std::min<size_t>(*fCurrOvlIndex, fOvlVols.size() - 1) : 0;
  TAttWin &a = *fOvlVols[i];
  a.windowMin = GeneralSettings::GetInstance()->OvCutoff;
  a.UpdateWinLevelWidth();
  for (int v = 1; v <= 3; ++v)
    UpdateBitmap(v);
}

void MPRModel::SetCrdLblsState(int state) {
  fCrdLblsState = state;
  // The state is kept even when the pointer is in no view (fHoverPanel 0); otherwise the label
  // changes at once, without waiting for a move.
  if (!IsBuilt() || fHoverPanel < 1 || fHoverPanel > 3)
    return;
  const int k = fHoverPanel - 1;
  TPixelPlane3D pointer;
  PointerPlane(k, pointer);
  fCrdLbls[static_cast<size_t>(k)].text = DisplayCoordinate(fMouseCol, fMouseRow, pointer);
}

void MPRModel::ImportPixLbls(const std::string &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    throw plat::Exception("Cannot open file " + fileName + ".");
  std::vector<std::string> labels;
  std::string line;
  while (std::getline(in, line)) {
    // Files written on other systems end their lines with a carriage return.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Blank lines are kept because MouseMove uses the rounded pixel value as the index; dropping
    // one would shift the later labels.
    labels.push_back(line);
  }
  fPixLbls = std::move(labels);
}
