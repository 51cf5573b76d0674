/*
 * Holds the results of one analysis and keeps them in step: a model is estimated, contrasts are
 * tested on it, and each usable contrast gets one statistics object whose t values widen a common
 * range. That range converts between thresholds and scroll bar positions. ProcessStat and
 * UpdateMap throw until ProcessGLM has left a model. Statistics are keyed by the contrast's
 * address, so removing one contrast shifts indices without upsetting the others' entries. The
 * process also observes its map windows and empties their slots as they close.
 */
#include "plugins/actmap/CBOLDProcess.h"

#include "matrixkit/TVectorD.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/BOLDThresholds.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/CBOLDGeneralLinearModel.h"
#include "plugins/actmap/CBOLDStatisticalMethods.h"
#include "plugins/actmap/TBOLDProcess.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

CBOLDProcess::CBOLDProcess(WinDomainInterface *domain, CBOLDDesign *design)
    : fDesign(design), fWinDomain(domain), fTMin(DBL_MAX), fTMax(DBL_MIN) {}

CBOLDProcess::~CBOLDProcess() {
  // Both steps can still notify observers and close windows, so they run here while all members
  // are alive. Contrasts go from the last to the first, which keeps the remaining indices
  // unchanged.
  ClearGLM();
  while (!fContrasts.empty())
    RemoveContrast(static_cast<int>(fContrasts.size()) - 1);
  fStatistics.clear();
  // Map domains are this process's: none may keep calling it.
  for (std::unique_ptr<WindowList> *list : {&fStatWinList, &fBetaWinList}) {
    if (!*list)
      continue;
    // The list is copied and dropped first, and each window is detached before its deletion, so no
    // closing window calls back into an object that is being destroyed.
    const WindowList windows = **list;
    list->reset();
    for (WinDomainInterface *window : windows)
      if (window) {
        window->getObservable()->detach(this);
        window->Delete();
      }
  }
}

// ---- Model

bool CBOLDProcess::ProcessGLM(const bool &smooth, double &fwhm, BOLDThread *thread) {
  // Dropping a model notifies and closes windows: that belongs on the main thread.
  auto clear = [&] {
    if (thread)
      thread->Synchronize([this] { ClearGLM(); });
    else
      ClearGLM();
  };
  if (fModel)
    clear();
  fModel = std::make_unique<CBOLDGeneralLinearModel>(this, fDesign, fWinDomain);
  // On false the new model is dropped again, so GetModel returns null; the previous one is already
  // gone by then.
  if (!fModel->ProcessData(smooth, fwhm, thread)) {
    clear();
    return false;
  }
  // Success is not announced here; NotifyGLMFinished does that separately.
  return true;
}

void CBOLDProcess::ClearGLM() {
  if (!fModel)
    return;
  if (fBetaWinList) {
    // Works on a copy, because a closing window comes back through obsUpdate, which blanks its
    // slot and may reset fBetaWinList during the loop.
    const WindowList windows = *fBetaWinList;
    for (WinDomainInterface *window : windows)
      if (window)
        CloseWindow(window);
  }
  fModel.reset();
  notify(makeAspectSet(1));
}

double CBOLDProcess::GetDf() const { return fModel ? fModel->GetDf() : 0.0; }

// ---- Contrasts

void CBOLDProcess::SetContrastFromFile() {
  if (!fDesign)
    return;
  std::vector<BOLDContrast *> copies;
  // The copies arrive as plain pointers and are owned by fContrasts from here on. They are
  // appended, so contrasts already present stay.
  fDesign->GetCopyContrastVec(copies);
  for (BOLDContrast *c : copies)
    fContrasts.emplace_back(c);
}

void CBOLDProcess::InitiateContrast() {
  // The new contrast is sized to the design's columns, or to 0 while there is no design matrix.
  const TMatrixD *design = fDesign ? fDesign->GetDesignMatrix() : nullptr;
  auto contrast = std::make_unique<BOLDContrast>();
  contrast->InitContrast(design ? design->GetNcols() : 0);
  fContrasts.push_back(std::move(contrast));
}

void CBOLDProcess::RemoveContrast(const int &k) {
  const BOLDContrast *contrast = fContrasts.at(k).get();
  // The map has to go before the contrast: RemoveMap finds it by index k and by the contrast's
  // address, and both are lost after the erase.
  if (fStatistics.count(contrast))
    RemoveMap(k);
  fContrasts.erase(fContrasts.begin() + k);
}

TVectorD *CBOLDProcess::GetContrast(const int &k) const { return fContrasts.at(k)->GetContrast(); }
std::string CBOLDProcess::GetContrastName(const int &k) const { return fContrasts.at(k)->GetContrastName(); }
void CBOLDProcess::SetContrastName(const int &k, const std::string &name) {
  fContrasts.at(k)->SetContrastName(name);
}
std::string CBOLDProcess::GetContrastTitle(const int &k) const {
  return fContrasts.at(k)->GetContrastTitle();
}
bool CBOLDProcess::CheckContrast(const int &k) const { return fContrasts.at(k)->CheckContrast(); }
bool CBOLDProcess::IsValidStatMap(const int &k) const {
  return fStatistics.count(fContrasts.at(k).get()) != 0;
}

CBOLDStatisticalMethods *CBOLDProcess::GetStatistics(const int &k) const {
  auto it = fStatistics.find(fContrasts.at(k).get());
  return it == fStatistics.end() ? nullptr : it->second.get();
}

// ---- Statistics

void CBOLDProcess::EnterStatistics(const int &k) {
  auto statistics = std::make_unique<CBOLDStatisticalMethods>(this);
  // Calculated before it is stored, so an exception leaves neither an entry nor a changed range.
  statistics->CalculateStats(k);
  // The range spans all maps: one from -3 to 5 and one from -6 to 4 give -6 to 5.
  fTMin = std::min(fTMin, statistics->GetTMin());
  fTMax = std::max(fTMax, statistics->GetTMax());
  fStatistics[fContrasts.at(k).get()] = std::move(statistics);
}

void CBOLDProcess::ProcessStat() {
  if (!fModel)
    throw plat::Exception("CBOLDProcess::ProcessStat() :  GLM should have been estimated...");
  bool any = false;
  for (int k = 0; k < GetNoOfContrasts(); ++k) {
    // Contrasts that already have statistics are skipped, not recalculated; UpdateMap is the way
    // to refresh one.
    if (!CheckContrast(k) || IsValidStatMap(k))
      continue;
    EnterStatistics(k);
    any = true;
  }
  if (any)
    notify(makeAspectSet(2));
}

bool CBOLDProcess::UpdateMap(const int &k) {
  if (!fModel)
    throw plat::Exception("CBOLDProcess::UpdateMap() :  GLM should have been estimated...");
  if (!CheckContrast(k))
    return false;
  // Existing statistics are recalculated in the same object, so pointers obtained from
  // GetStatistics stay valid.
  if (CBOLDStatisticalMethods *existing = GetStatistics(k))
    existing->CalculateStats(k);
  else
    EnterStatistics(k);
  notify(makeAspectSet(3));
  return true;
}

void CBOLDProcess::RemoveMap(const int &k) {
  // An empty list is an error, whereas a contrast without a map among others that have one is
  // passed over silently.
  if (fStatistics.empty())
    throw plat::Exception("CBOLDProcess::RemoveMap() : No statistical maps in list...");
  auto it = fStatistics.find(fContrasts.at(k).get());
  if (it == fStatistics.end())
    return;
  // Erased before the window closes, so IsValidStatMap already answers false for whoever reacts to
  // the closing.
  fStatistics.erase(it);
  CloseStatWin(k, true);
  // The t range starts afresh only when the last map is gone; until then it keeps its extent.
  if (fStatistics.empty()) {
    fTMin = DBL_MAX;
    fTMax = DBL_MIN;
    notify(makeAspectSet(4));
  }
}

void CBOLDProcess::ClearStat() {
  // The check before each removal matters, since RemoveMap throws once the list is empty.
  for (int k = GetNoOfContrasts() - 1; k >= 0; --k)
    if (IsValidStatMap(k))
      RemoveMap(k);
}

double CBOLDProcess::GetTvalueThreshold(const int &k) const {
  const CBOLDStatisticalMethods *statistics = GetStatistics(k);
  return statistics ? statistics->GetThreshold() : 0.0;
}

void CBOLDProcess::SetTvalueThreshold(const int &k, const double &t) {
  if (CBOLDStatisticalMethods *statistics = GetStatistics(k))
    statistics->SetThreshold(t);
}

// A range from -7.5 to 6 gives 7.5, so one scale serves both signs.
double CBOLDProcess::GetMaxFabsStat() const { return std::max(fTMax, std::fabs(fTMin)); }

void CBOLDProcess::GetTMax(double &max) const {
  // Without statistics the caller's value is left untouched.
  if (!fStatistics.empty())
    max = GetMaxFabsStat();
}

void CBOLDProcess::GetTThreshold(double &t, const int &position, const int &range) const {
  if (fStatistics.empty())
    throw plat::Exception("CBOLDProcess::GetTThreshold() : Statistical estimation has yet to be performed!");
  // Position 50 of a range of 200 with a largest absolute t of 8 gives 2; GetScrollPosition turns
  // 2 back into 50. The range must not be 0.
  t = position * (GetMaxFabsStat() / range);
}

void CBOLDProcess::GetScrollPosition(const double &t, int &position, const int &range) const {
  if (fStatistics.empty())
    throw plat::Exception(
        "CBOLDProcess::GetScrollPosition() : Statistical estimation has yet to be performed!");
  const double m = GetMaxFabsStat();
  // Maps whose t values are all 0 have no scale to place a threshold on.
  position = m > 0.0 ? actmap::BarPosition(range * (t / m)) : 0;
}

// ---- Observation

bool CBOLDProcess::ForgetClosing(WindowList &list, Observable *source) {
  // The slot is taken by reference so that blanking it changes the list itself. It is not erased,
  // because a window's place in the list is its contrast or regressor index.
  for (WinDomainInterface *&slot : list) {
    if (slot && slot->getObservable() == source) {
      slot->clearImages();
      source->detach(this);
      slot = nullptr;
      break;
    }
  }
  return std::all_of(list.begin(), list.end(), [](WinDomainInterface *w) { return w == nullptr; });
}

void CBOLDProcess::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!Domain::containsAspect(aspects, 0))
    return;
  // The source is not looked up first, so a closing beta window also sends aspect 5 as long as the
  // list of statistical windows exists.
  if (fStatWinList) {
    if (ForgetClosing(*fStatWinList, source))
      fStatWinList.reset();
    notify(makeAspectSet(5));
  }
  if (fBetaWinList && ForgetClosing(*fBetaWinList, source))
    fBetaWinList.reset();
}

void CBOLDProcess::CloseWindow(WinDomainInterface *window) {
  // The map domains have no other owner; going, they tell their observers.
  window->Delete();
}
