#pragma once
// Calls a handler when a widget loses the focus: the "exit" of a field, which
// a line edit with a validator does not report for texts it finds
// incomplete (a blank number field among them).

#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"

#include <QEvent>
#include <QObject>

#include <functional>

namespace actmap::detail {

// Runs a handler of the event loop; what it raises is shown as the
// application shows an error, instead of crossing the loop.
inline void Guarded(const std::function<void()> &handler) {
  try {
    handler();
  } catch (const plat::EAbort &) {
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Velmorane", e.what());
  }
}

class FieldExit : public QObject {
public:
  FieldExit(QObject *watched, std::function<void()> handler) : QObject(watched), handler(std::move(handler)) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::FocusOut && handler)
      handler();
    return false;
  }

private:
  std::function<void()> handler;
};

} // namespace actmap::detail
