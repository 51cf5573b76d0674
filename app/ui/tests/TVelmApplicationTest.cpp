// A failure thrown out of an event handler is shown and the program goes on.

#include "app/ui/TVelmApplication.h"
#include "app/tests/AppTestSupport.h"
#include "platform/rtl/Exception.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Runs its handler for the program's own event; counts what it got.
class Thrower : public QObject {
public:
  std::function<void()> handler;
  int handled = 0;
  bool event(QEvent *e) override {
    if (e->type() != QEvent::User)
      return QObject::event(e);
    // Counted before the handler runs, so an event whose handler throws counts too: one failing
    // and one quiet delivery make 2.
    ++handled;
    if (handler)
      handler();
    return true;
  }
};

} // namespace

TEST(TVelmApplication, AFailureInAHandlerIsShownAndTheNextEventIsDeliveredAsBefore) {
  struct Case {
    std::function<void()> fail;
    std::vector<std::string> shown;
  };
  // EAbort is the silent failure: nothing may be shown for it. 42 is no std::exception and still
  // gets a general text.
  const Case cases[] = {
      {[] { throw std::runtime_error("Could not open file."); }, {"Could not open file."}},
      {[] { throw plat::EInOutError("Disk full"); }, {"Disk full"}},
      {[] { throw plat::EAbort(); }, {}},
      {[] { throw 42; }, {"An unknown error occurred."}},
  };
  for (const Case &c : cases) {
    MessageCatcher messages;
    Thrower target;
    target.handler = c.fail;
    QEvent first(QEvent::User);
    // The throw leaves event() before its return true, so the delivery reports false. The second
    // one has no handler, reports true and must add no text.
    EXPECT_FALSE(NotifyShowingFailures(*qApp, &target, &first));
    EXPECT_EQ(messages.texts, c.shown);
    target.handler = nullptr;
    QEvent second(QEvent::User);
    EXPECT_TRUE(NotifyShowingFailures(*qApp, &target, &second));
    EXPECT_EQ(target.handled, 2);
    EXPECT_EQ(messages.texts, c.shown);
  }
}
