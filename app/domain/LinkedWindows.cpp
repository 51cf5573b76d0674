/*
 * Keeps linked windows in step by observing their domains and copying changed state from one to
 * the rest. linkWindow stores a domain and its observable at the same index; obsUpdate uses that
 * index to find the source, and handleAspects passes the change to every other domain.
 * updateWinDomainIntf copies only what both the aspect bits and the link switches allow.
 */
#include "app/domain/LinkedWindows.h"

#include "parameters/GeneralSettings.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"

#include <algorithm>

LinkedWindows *LinkedWindows::instance = nullptr;

namespace {

bool Has(unsigned long long aspects, int n) { return (aspects >> n) & 1ull; }
constexpr unsigned long long kAll = ~0ull;

} // namespace

LinkedWindows *LinkedWindows::getInstance() {
  if (!instance)
    instance = new LinkedWindows();
  return instance;
}

void LinkedWindows::clearInstance() {
  if (!instance)
    return;
  // Detaches from the observables first, so none keeps a pointer to the deleted object.
  instance->unlinkAllWindows();
  delete instance;
  instance = nullptr;
}

// A bit handled in updateWinDomainIntf must also be listed here, or obsUpdate drops a change that
// carries it alone.
void LinkedWindows::defineMyAspects() {
  aspectMask = 0;
  for (int n : {0, 17, 16, 18, 19, 7, 8, 24, 10, 33})
    aspectMask |= 1ull << n;
}

void LinkedWindows::linkWindow(WinDomainInterface *domain) {
  if (!domain || std::find(domains.begin(), domains.end(), domain) != domains.end())
    return;
  Observable *o = domain->getObservable();
  if (o)
    o->attach(this);
  domain->markWindowLinked(true);
  domains.push_back(domain);
  // Pushed even when null, to keep both vectors parallel.
  observables.push_back(o);
  if (domains.size() >= 2)
    updateWinDomainIntf(0, static_cast<int>(domains.size()) - 1, kAll);
}

void LinkedWindows::unlinkWindow(int index) {
  if (index < 0 || index >= count())
    return;
  WinDomainInterface *d = domains[static_cast<size_t>(index)];
  Observable *o = observables[static_cast<size_t>(index)];
  d->markWindowLinked(false);
  if (o)
    o->detach(this);
  domains.erase(domains.begin() + index);
  observables.erase(observables.begin() + index);
}

void LinkedWindows::unlinkAllWindows() {
  // Runs backwards because each unlink shifts the later entries down.
  for (int i = count() - 1; i >= 0; --i)
    unlinkWindow(i);
}

void LinkedWindows::obsUpdate(Observable *source, unsigned long long aspects) {
  // While a copy is running, notifications from the window being changed are ignored; otherwise
  // they would be copied back to the source.
  if (busy || !(aspects & aspectMask))
    return;
  const auto it = std::find(observables.begin(), observables.end(), source);
  if (it == observables.end())
    return;
  handleAspects(static_cast<int>(it - observables.begin()), aspects);
}

void LinkedWindows::handleAspects(int index, unsigned long long aspects) {
  // Tested first and ended with a return, since nothing may be copied from a domain that is going
  // away.
  if (Has(aspects, 0)) {
    // The domain goes away: it must not be called back any more.
    Observable *o = observables[static_cast<size_t>(index)];
    if (o)
      o->detach(this);
    domains.erase(domains.begin() + index);
    observables.erase(observables.begin() + index);
    return;
  }
  for (int j = 0; j < count(); ++j)
    if (j != index)
      updateWinDomainIntf(index, j, aspects);
}

void LinkedWindows::updateWinDomainIntf(int from, int to, unsigned long long aspects) {
  WinDomainInterface *src = domains[static_cast<size_t>(from)];
  WinDomainInterface *dst = domains[static_cast<size_t>(to)];
  const GeneralSettings *gs = GeneralSettings::GetInstance();
  busy = true;
  if (gs->linkPalette && Has(aspects, 24)) {
    dst->setPalette(src->getActivePaletteType());
    dst->setPaletteInverted(src->getPaletteInverted());
  }
  // Either bit moves the scroll position, but only bit 17 makes the second argument true.
  if (gs->linkScroll && (Has(aspects, 16) || Has(aspects, 17)))
    dst->scrollAndUpdate(static_cast<int>(src->getScrollBarPosition()), Has(aspects, 17));
  if (gs->linkResizing && Has(aspects, 10))
    dst->setImageSize(src->getImageSize());
  if (gs->linkZoomPan && (Has(aspects, 19) || Has(aspects, 18))) {
    if (TRect *r = src->getZoomRect()) {
      // The target receives a pointer to this local copy, not to the source's own rectangle.
      TRect copy = *r;
      dst->setZoom(true, true);
      dst->setZoomRect(&copy, Has(aspects, 19));
    } else {
      dst->setZoom(false, true);
    }
  }
  if (gs->linkZoomPan && Has(aspects, 7))
    dst->setPan(src->getPanOn());
  if (gs->linkSmooth && Has(aspects, 8))
    dst->setSmooth(src->getSmoothOn(), true);
  if (gs->linkWL && Has(aspects, 33)) {
    nImage *a = src->getCurrentImage(), *b = dst->getCurrentImage();
    if (a && b) {
      b->copyWLSettings(a);
      dst->rescaleAll();
    }
  }
  busy = false;
}
