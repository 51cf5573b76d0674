/*
 * Delivers an event and turns an exception from its handler into a message, so that the event loop
 * goes on.
 */
#include "app/ui/TVelmApplication.h"

#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"

#include <exception>

bool NotifyShowingFailures(QApplication &app, QObject *receiver, QEvent *event) {
  try {
    // The qualified call avoids the virtual notify, which would lead back here endlessly.
    return app.QApplication::notify(receiver, event);
  } catch (const plat::EAbort &) {
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Velmorane", e.what());
  } catch (...) {
    showGeneralMessage(itError, dtOK, "Velmorane", "An unknown error occurred.");
  }
  return false;
}
