// The reformat window on the offscreen platform: views and annotations
// shown, mouse events through the widgets, the scan from its action (also
// closed mid-scan), the co-registration state told of drags, and the main
// window's refusal of an empty series.

#include "app/mpr/ui/TMPRForm.h"
#include "app/mpr/tests/FakeCoreg.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "app/ui/TMainForm.h"
#include "pixstore/BaseWinInterface.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Every test gets its own domain holding one underlay and one overlay series. The overlay spec is
// copied from the underlay's, so both share the 48 x 48 x 12 grid and differ only in their voxel
// values.
class MPRForm : public ::testing::Test {
protected:
  void SetUp() override {
    DefaultMPRSettings();
    SeriesSpec s;
    s.nx = s.ny = 48;
    s.nz = 12;
    // Each axis has its own weight, so a step along x, y or z changes the value by a different
    // amount. The largest value is 20 * 47 + 10 * 47 + 5 * 11 = 1465, well within a short.
    s.value = [](int x, int y, int z) { return static_cast<short>(20 * x + 10 * y + 5 * z); };
    MakeSeries(d, s);
    SeriesSpec o = s;
    // A hard edge in x: columns 0 to 24 hold 0, columns 25 to 47 hold 900.
    o.value = [](int x, int, int) { return static_cast<short>(x > 24 ? 900 : 0); };
    AddOverlaySeries(d, o);
  }
  // Runs pending events without entering an event loop. processEvents alone leaves deleteLater
  // requests pending here, so they are sent explicitly; without that a closed form would never go
  // away. Several rounds are run because handling one event may post further ones.
  static void Settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Delivers the event synchronously, so its effects can be checked on the next line. The point is
  // in the widget's own coordinates. As in Qt, b is the button that changed and held the state
  // afterwards: a press includes the button, a release does not, and a move passes NoButton for b.
  static void Mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  WinDomain d;
};

TEST_F(MPRForm, ShowsTheThreeViewsWithTheirAnnotations) {
  // On the heap, because closing this form deletes it; the QPointer turns null when that happens.
  QPointer<TMPRForm> form = new TMPRForm(nullptr, &d);
  form->resize(600, 600);
  form->show();
  Settle();
  ASSERT_TRUE(form->IsBuilt());
  EXPECT_EQ(form->StatusPanel(1)->text(), "Image volume coordinate system");
  for (int v = 1; v <= 3; ++v) {
    // Views are numbered from 1, the model's pictures from 0.
    const TRGBBitmap &pic = form->Model().fViewPics[static_cast<size_t>(v - 1)];
    EXPECT_TRUE(std::any_of(pic.pixels.begin(), pic.pixels.end(), [](uint8_t c) { return c != 0; })) << v;
    EXPECT_TRUE(form->Line(v, true)->isVisible());
    EXPECT_TRUE(form->OrientationLabel(v)->isVisible());
  }
  EXPECT_EQ(form->OrientationLabel(3)->text(), "P");
  form->Action("fTransAction")->trigger();
  EXPECT_TRUE(form->ResetButton(1)->isVisible());
  EXPECT_EQ(form->ResetButton(2)->text(), "Translation");
  EXPECT_EQ(form->StatusPanel(2)->text(), "Translation");
  // The modes exclude each other: choosing scale must uncheck translation.
  form->Action("fSclAction")->trigger();
  EXPECT_FALSE(form->Action("fTransAction")->isChecked());
  EXPECT_TRUE(form->Action("fSclAction")->isChecked());
  form->close();
  Settle();
  EXPECT_TRUE(form.isNull());
}

TEST_F(MPRForm, MouseEventsMoveTheCrossHairs) {
  TMPRForm form(nullptr, &d);
  // The form lives on the stack, so a close must not delete it.
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.resize(600, 600);
  form.show();
  Settle();
  MPRViewImage *img = form.ViewImage(1);
  // A point off the centre, so that both lines have to move to reach it.
  const QPoint at(img->width() / 5, img->height() / 4);
  Mouse(img, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(img, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form.Line(1, true)->y(), at.y());
  EXPECT_EQ(form.Line(1, false)->x(), at.x());
  // The model's line and the widget's line must agree on the position.
  EXPECT_EQ(form.Model().HLine(1).fTop, at.y());
  // The partner lines in the other views followed.
  EXPECT_NE(form.Line(3, false)->x(), form.ViewImage(3)->width() / 2);
  form.Action("fLineUpAction")->trigger();
  // The action shifts the horizontal line by one pixel from where the click left it.
  EXPECT_EQ(form.Line(1, true)->y(), at.y() - 1);
}

TEST_F(MPRForm, ScanFromItsActionAndClosingMidScan) {
  {
    TMPRForm form(nullptr, &d);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    Settle();
    QAction *scan = form.Action("fResampleAllPlanes");
    scan->trigger();
    EXPECT_FALSE(scan->isEnabled()) << "one scan at a time";
    // The scan's end is seen through the event queue, so events are pumped until the action is
    // enabled again. The 2000 rounds of at least 1 ms each bound the wait, and the check after the
    // loop reports a scan that did not finish.
    for (int i = 0; i < 2000 && !scan->isEnabled(); ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(scan->isEnabled());
    EXPECT_TRUE(form.Model().StackValid());
    // The scan covers the overlay volume too, not just the underlay.
    EXPECT_NE(form.Model().fOvlVols[0]->GetMPRData(), nullptr);
  }
  QPointer<TMPRForm> form = new TMPRForm(nullptr, &d);
  form->show();
  Settle();
  form->Action("fResampleAllPlanes")->trigger();
  Settle(3);
  // Makes sure the close really falls into a running scan; otherwise the rest would prove nothing.
  ASSERT_TRUE(form->Model().ScanRunning());
  form->close();
  Settle();
  EXPECT_TRUE(form.isNull());
}

TEST_F(MPRForm, OverlayDragsTellTheCoregistration) {
  FakeCoreg coreg;
  TInteractionFrames::GetInstance()->SetManCoregDomainIF(&coreg);
  {
    TMPRForm form(nullptr, &d);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    Settle();
    MPRModel &m = form.Model();
    // Component 1 is the overlay here. The field is set directly, so both update calls are made by
    // hand before the drag.
    m.fActvComp = 1;
    m.UpdateActvComp();
    m.UpdateAxlTrf();
    form.Action("fTransAction")->trigger();
    MPRViewImage *img = form.ViewImage(1);
    Mouse(img, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    Mouse(img, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton);
    Mouse(img, QEvent::MouseButtonRelease, {30, 25}, Qt::LeftButton, Qt::NoButton);
    // Press, move and release together count as one update.
    EXPECT_EQ(coreg.updates, 1);
    EXPECT_FALSE(m.fOvlMgnTrf->HasUnitTranslation());
    EXPECT_TRUE(m.fUdlMgnTrf->HasUnitTranslation()) << "the underlay stays where it is";
    // The domain's overlay messages: transparency and hiding tell the state, the colour bar toggles.
    for (uint32_t msg : {0x85F0u, 0x8488u, 0x844Cu}) {
      TMessage t;
      t.Msg = msg;
      form.Dispatch(t);
    }
    EXPECT_EQ(coreg.visualizations, 3);
    // Remembered first, so the check holds whichever state the colour bar starts in.
    const bool bar = m.fColBar;
    TMessage hide;
    hide.Msg = 0x84B0;
    form.Dispatch(hide);
    EXPECT_NE(m.fColBar, bar);
    EXPECT_EQ(form.Action("fViewColBarAction")->isChecked(), m.fColBar);
  }
  // The singleton outlives this test but coreg does not, so the pointer is taken back after the
  // form is gone.
  TInteractionFrames::GetInstance()->SetManCoregDomainIF(nullptr);
}

TEST_F(MPRForm, TheDomainClosingClosesTheWindow) {
  auto other = std::make_unique<WinDomain>();
  MakeSeries(*other, SeriesSpec{});
  QPointer<TMPRForm> form = new TMPRForm(nullptr, other.get());
  form->show();
  Settle();
  ASSERT_TRUE(form->IsBuilt());
  // Destroys the domain under an open window. The form must drop its series at once, before any
  // event runs; its own deletion follows with the events in Settle.
  other.reset();
  EXPECT_FALSE(form->IsBuilt()) << "nothing of the series is kept";
  Settle();
  EXPECT_TRUE(form.isNull());
}

TEST(MPRLaunch, AnEmptySeriesIsRefused) {
  TMainForm main;
  WinDomain empty;
  // Must exist before the launch to collect the message it raises.
  MessageCatcher messages;
  main.launchMPR(&empty);
  EXPECT_TRUE(main.findChildren<TMPRForm *>().isEmpty());
  // An assertion, since the next line reads the first element.
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "The series holds no image.");
}

} // namespace
