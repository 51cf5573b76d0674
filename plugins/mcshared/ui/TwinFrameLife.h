#pragma once
// The life of an analysis frame over a multi-channel domain (Layerblend's
// and Vesselscope's share it): its parent, its binding, its showing, and how
// a handler of its panel runs between handing the widgets' values in and
// showing the values it leaves. Header only. The frame derives from a
// QWidget first and from TwinFrameLife over itself, and gives Gather(),
// Scatter(), logic() (its headless panel) and kImproperParent.

#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"

#include <QObject>
#include <QWidget>

#include <exception>
#include <functional>

class WinDomainInterface;

template <class Self> class TwinFrameLife {
public:
  // Re-parents the frame to a widget; anything else raises kImproperParent.
  void setParent(QObject *parent) {
    auto *w = qobject_cast<QWidget *>(parent);
    if (!w)
      throw plat::Exception(Self::kImproperParent);
    self().QWidget::setParent(w);
  }
  void SetWinDomain(WinDomainInterface *domain) { self().logic().SetWinDomain(domain); }
  // Loads the controls from the settings and the domain; raises without a parent.
  void Show() {
    Self &f = self();
    f.Gather();
    f.logic().Show(f.parentWidget() != nullptr, f.width());
    f.setVisible(true);
    f.Scatter();
  }
  // Runs a handler of the panel between handing the controls in and showing
  // them; a failure shows in an error box. Values being shown are no edits:
  // nothing runs while the frame writes them.
  void Run(const std::function<void()> &handler) {
    if (fWriting)
      return;
    Self &f = self();
    f.Gather();
    try {
      handler();
    } catch (const plat::EAbort &) {
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "Error", e.what());
    }
    f.Scatter();
  }

protected:
  bool fWriting = false;

private:
  Self &self() { return static_cast<Self &>(*this); }
};
