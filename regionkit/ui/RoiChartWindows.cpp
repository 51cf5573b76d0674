// The region chart windows of each window domain: opened, fed and closed
// through the window links the domain calls, one of each kind per domain.

#include "regionkit/RoiChartWindowLinks.h"
#include "regionkit/RoiWindowLinks.h"
#include "regionkit/ui/THistogramForm.h"
#include "regionkit/ui/TRoiIntensityForm.h"
#include "regionkit/ui/TValueBufferForm.h"

#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

namespace {

// Answers the windows' messages with the image window's requests.
class HostTarget : public RoiMessageTarget {
public:
  // The domain's requests as std::function members. Open replaces the whole set on each call, so a
  // window that is already open reports to the latest host.
  RoiChartHost host;
  void Dispatch(TMessage &m) override {
    // Only the low 16 bits carry the buffer row: an LParam of 0x00020005 gives row 5. Messages
    // without a row ignore it.
    const int row = static_cast<int>(m.LParam & 0xFFFF);
    switch (m.Msg) {
    case CM_ROIUPDATESCOPE:
      Call(host.scopeChanged);
      break;
    case 0x8230:
      Closed(rcCurves);
      break;
    case 0x83C0:
      Closed(rcHistogram);
      break;
    case 0x84C4:
      Closed(rcValueBuffer);
      break;
    case 0x84D8:
      Call(host.showFromBuffer, row);
      break;
    case 0x84EC:
      Call(host.deleteFromBuffer, row);
      break;
    case 0x8514:
      Call(host.updateInBuffer, row);
      break;
    case 0x865E:
      Call(host.saveBuffer);
      break;
    default:
      break;
    }
  }

private:
  // A host may leave any request unset; calling an empty std::function would throw, so it is
  // skipped.
  template <typename F, typename... A> static void Call(const F &f, A... a) {
    if (f)
      f(a...);
  }
  void Closed(RoiChartWindowKind kind) { Call(host.closed, kind); }
};

// The windows of one domain. The QPointers turn null by themselves when Qt deletes a window, so a
// null pointer means "not open". The windows get a raw pointer to target, which sits on the heap
// and stays with the map entry; no function here erases an entry, so the target is still there
// while a window closes.
struct DomainWindows {
  QPointer<TRoiIntensityForm> curves;
  QPointer<THistogramForm> histogram;
  QPointer<TValueBufferForm> buffer;
  std::unique_ptr<HostTarget> target = std::make_unique<HostTarget>();
};

std::map<WinDomainInterface *, DomainWindows> &Windows() {
  static std::map<WinDomainInterface *, DomainWindows> windows;
  return windows;
}

QWidget *Window(DomainWindows &w, RoiChartWindowKind kind) {
  switch (kind) {
  case rcCurves:
    return w.curves;
  case rcHistogram:
    return w.histogram;
  default:
    return w.buffer;
  }
}

void Open(const RoiChartHost &host, RoiChartWindowKind kind) {
  if (!host.domain)
    return;
  // The first opening creates the entry. The other links look it up with find, so asking about an
  // unknown domain adds nothing to the map.
  DomainWindows &w = Windows()[host.domain];
  w.target->host = host;
  if (QWidget *open = Window(w, kind)) {
    // Also brings back a window that Hide put away, with its curves and settings intact, since
    // hiding does not destroy it.
    open->show();
    open->raise();
    return;
  }
  switch (kind) {
  case rcCurves:
    w.curves = new TRoiIntensityForm(host.owner, w.target.get(), host.domain, host.curveImages, host.scope,
                                     host.allImages);
    w.curves->seriesDescriptor = host.seriesDescription.empty() ? "No descriptor" : host.seriesDescription;
    w.curves->show();
    break;
  case rcHistogram:
    w.histogram = new THistogramForm(host.owner, w.target.get(), host.domain);
    w.histogram->show();
    // Asking for the values replaces the editor's list, which the caller
    // may still hold: the new window asks once the caller is done.
    QTimer::singleShot(0, w.histogram.data(), [window = w.histogram] {
      // The captured QPointer is null if the window was closed before the timer fired.
      if (window)
        window->UpdateFromDomain();
    });
    break;
  case rcValueBuffer:
    w.buffer = new TValueBufferForm(host.owner, w.target.get(), host.images, host.domain);
    w.buffer->setWindowTitle(QString::fromStdString("ROI Buffer - " + host.seriesDescription));
    w.buffer->show();
    break;
  }
}

void Close(WinDomainInterface *domain, RoiChartWindowKind kind) {
  auto it = Windows().find(domain);
  if (it == Windows().end())
    return;
  // The pointer is not reset here: it clears when the window is really destroyed, and the window
  // reports its closing itself through target.
  if (QWidget *open = Window(it->second, kind))
    open->close();
}

void Hide(WinDomainInterface *domain, RoiChartWindowKind kind) {
  auto it = Windows().find(domain);
  if (it != Windows().end())
    if (QWidget *open = Window(it->second, kind))
      open->hide();
}

bool IsOpen(WinDomainInterface *domain, RoiChartWindowKind kind) {
  auto it = Windows().find(domain);
  // A hidden window counts as open, because it still exists.
  return it != Windows().end() && Window(it->second, kind) != nullptr;
}

// The initialiser runs once during static initialisation and registers the links before any window
// is asked for; the constant exists only to trigger it.
const bool kInstalled = [] {
  RoiChartWindowLinks links;
  links.open = Open;
  links.close = Close;
  links.hide = Hide;
  links.isOpen = IsOpen;
  links.curvesWindow = [](WinDomainInterface *domain) -> TRoiIntensityForm * {
    auto it = Windows().find(domain);
    return it == Windows().end() ? nullptr : it->second.curves.data();
  };
  links.updateHistogram = [](WinDomainInterface *domain, RoiValueList *values) {
    auto it = Windows().find(domain);
    // Values for a domain without a histogram window are dropped; that window fetches its own when
    // it opens.
    if (it != Windows().end() && it->second.histogram)
      it->second.histogram->UpdateCurve(values);
  };
  setRoiChartWindowLinks(std::move(links));
  setRoiWindowLinks({[](TRoiIntensityForm *window) {
    if (window)
      window->UpdateDynamicROI();
  }});
  return true;
}();

} // namespace
