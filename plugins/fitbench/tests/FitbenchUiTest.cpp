// The curve-fit frame and the results window offscreen, first in a stand-in
// curve window (a panel, an observer and the window's cookies), then in the
// region curve window itself; and the module through the workstation's host.

#include "parameters/GeneralAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/fitbench/DataModPluginInstance.h"
#include "plugins/fitbench/TDataModAttrib.h"
#include "plugins/fitbench/tests/FitbenchTestSupport.h"
#include "plugins/fitbench/tests/FitbenchUiSupport.h"
#include "plugins/fitbench/ui/TCurveFitFrame.h"
#include "plugins/fitbench/ui/TDataModResultsWin.h"
#include "testsupport/FakeHost.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

class CookieWindow : public StubWinDomain {
public:
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  // Looks up with find, so an unknown name gives null and adds no entry.
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  bool canDoImageArithm() override { return true; }
  std::map<std::string, void *> cookies;
};

class FitbenchUiTest : public FitbenchTest {
protected:
  // The general settings are one shared object that outlives a test, so they go back to their
  // defaults first. Without that, the smoothing of 25 that one test sets would still be there in
  // the next.
  void SetUp() override {
    FitbenchTest::SetUp();
    *GeneralAttrib::GetInstance() = GeneralAttrib();
    InstallCurveFitFrame(true);
    host.active = &window;
    loadDataMod();
    instance = loadedDataModInstance();
    panel.resize(450, 600);
    // The frame gets its parent from this cookie, so it has to be set before the first Open().
    window.cookies["CurveFitFrameParent"] = &panel;
  }
  // The order matters: the fake curve window refers to the frame's domain and goes first, then the
  // frame, and both are gone before the module is unloaded and the frame access withdrawn.
  void TearDown() override {
    curve.reset();
    FlushFrames();
    unloadDataMod();
    InstallCurveFitFrame(false);
    FitbenchTest::TearDown();
  }
  // Action 0 as the curve window runs it; the stand-in window's observer
  // attaches to the domain it finds.
  TCurveFitFrame &Open() {
    // The observer cookie is written only after the action has run, so the action of a first call
    // does not find it. Tests that call Open() twice run the action once more with the cookie in
    // place.
    EXPECT_TRUE(instance->performAction(0));
    auto *dm = static_cast<TDataModDomainInterface *>(window.cookies["DataModDomainInterface"]);
    // The fake window is kept while the domain stays at the same address and is rebuilt when
    // another domain appears.
    if (!curve || &curve->dm != dm) {
      curve = std::make_unique<FakeCurveWindow>(*dm);
      // Cast to Observer before it becomes a void pointer: the reader can only cast back to the
      // stored type, and a base may lie at another address than the whole object.
      window.cookies["DataModDomainObserver"] = static_cast<Observer *>(curve.get());
    }
    return *TCurveFitFrame::existingInstance();
  }
  // A T2 decay of 32 echoes, 10 ms apart.
  void T2Curve() {
    // The decay rate is 0.02 per ms, a T2 of 50 ms, on a baseline of 5. The first point is x = 10
    // with y = 900*exp(-0.2)+5, about 741.9; the last is x = 320 with y about 6.5.
    std::vector<float> x, y;
    for (int i = 1; i <= 32; ++i) {
      x.push_back(10.0f * i);
      y.push_back(900.0f * std::exp(-0.02f * 10.0f * i) + 5.0f);
    }
    curve->set(x, y, xsEchoTime);
  }

  velm_test::FakeHost host;
  CookieWindow window;
  QWidget panel;
  DataModPluginInstance *instance = nullptr;
  std::unique_ptr<FakeCurveWindow> curve;
};

} // namespace

TEST_F(FitbenchUiTest, OpensInThePanelOnceAndTellsItsWidth) {
  TCurveFitFrame &frame = Open();
  // The second request must find the frame of the first, hence one child in the panel afterwards.
  Open();
  EXPECT_EQ(panel.findChildren<TCurveFitFrame *>().size(), 1);
  EXPECT_EQ(frame.parentWidget(), &panel);
  EXPECT_EQ(frame.width(), 450);
  EXPECT_EQ(frame.domain()->getFrameWidth(), 450);
  EXPECT_EQ(window.cookies["DataModDomainInterface"], static_cast<TDataModDomainInterface *>(frame.domain()));
  ASSERT_EQ(frame.PageControl->count(), 6);
  const char *pages[] = {"Kinetic Modelling", "T1 relaxation", "Exponential fit", "Linear",
                         "Gamma var",         "Pre-process"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(frame.PageControl->tabText(i).toStdString(), pages[i]);
  EXPECT_EQ(frame.HideButton->text().toStdString(), "<< Hide");
  EXPECT_EQ(frame.FitBitBtn->text().toStdString(), "Fit Curve");
  EXPECT_TRUE(frame.StdAIF->isChecked());
  EXPECT_EQ(frame.KineticModelComboBox->count(), 5);

  // Wrong and missing parents.
  QObject notAWidget;
  // A plain QObject fails the widget cast before anything is changed, so the frame is still in its
  // panel after the exception.
  try {
    frame.setParent(&notAWidget);
    FAIL();
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "TCurveFitFrame::setParent():\tImproper parent (not TWinControl).");
  }
  FlushFrames();
  try {
    // The flush removed the frame, so this builds a new one that has no parent yet. It stays the
    // current instance until TearDown deletes it.
    TCurveFitFrame::getInstance()->Show();
    FAIL();
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "TCurveFitFrame::Show():\tMissing parent.");
  }
}

TEST_F(FitbenchUiTest, TheWidgetsFollowTheRules) {
  TCurveFitFrame &frame = Open();
  // Changing the page or an index emits its signal at once, so the rules have run by the next
  // line. The T1 page must be the current one, since a tab widget hides its other pages and
  // isVisibleTo() would then be false for everything on them.
  frame.PageControl->setCurrentIndex(cpT1);
  frame.SeqTypeComboBox->setCurrentIndex(2);
  // The panel is not shown here, so isVisible() would be false throughout; isVisibleTo() asks
  // whether the widget would show if the frame did.
  EXPECT_TRUE(frame.TRSpinEdit->isVisibleTo(&frame));
  EXPECT_FALSE(frame.IRGroupBox->isVisibleTo(&frame));
  EXPECT_FALSE(frame.LookLockerCheck->isEnabled());
  EXPECT_FALSE(frame.InvPulsCorrCheckBox->isEnabled());
  frame.FitBitBtn->click();
  EXPECT_EQ(frame.domain()->getDataModel(), dmT1MultiFlip);
  EXPECT_EQ(curve->seen.front(), 1);

  frame.SeqTypeComboBox->setCurrentIndex(0);
  EXPECT_TRUE(frame.IRGroupBox->isVisibleTo(&frame));
  EXPECT_TRUE(frame.T1BaselineOffsetBox->isEnabled());
  frame.RealButton->setChecked(true);
  EXPECT_FALSE(frame.T1BaselineOffsetBox->isEnabled());

  frame.PageControl->setCurrentIndex(cpKinetic);
  frame.KineticModelComboBox->setCurrentIndex(1);
  EXPECT_FALSE(frame.FixedVpSpinEdit->isEnabled());
  frame.KineticModelComboBox->setCurrentIndex(0);
  EXPECT_TRUE(frame.FixVpCheckBox->isEnabled());
  frame.SetUpSlopeCheckBox->setChecked(false);
  EXPECT_FALSE(frame.KinModMinRangeEdit->isEnabled());
  // Moves a2 off its default so that the reset has something to restore.
  frame.a2SpinEdit->setValue(1.0);
  frame.Button1->click();
  EXPECT_DOUBLE_EQ(frame.a2SpinEdit->value(), 4.77);
  EXPECT_DOUBLE_EQ(frame.m2SpinEdit->value(), 0.0111);

  // The periodic update leaves an edit being typed in as it is.
  frame.GammaVarTissue_aEdit->setText("7.5");
  // The cursor is the probe: setText() would move it to the end, position 3 in "7.5".
  frame.GammaVarTissue_aEdit->setCursorPosition(1);
  // Called directly, so the test need not wait for the timer.
  frame.FitCurveUpdate();
  EXPECT_EQ(frame.GammaVarTissue_aEdit->cursorPosition(), 1);

  frame.PageControl->setCurrentIndex(cpPreProcess);
  EXPECT_FALSE(frame.FitBitBtn->isEnabled());
  curve->seen.clear();
  frame.TempSmoothTrackBar->setValue(25);
  EXPECT_EQ(frame.FilterLabel->text().toStdString(), "25 %");
  EXPECT_EQ(GeneralAttrib::GetInstance()->tempSmooth, 25);
  // Exactly one notification: writing the slider's value back must not count as another move.
  EXPECT_EQ(curve->seen, std::vector<int>{5});

  // The linear edits send the range typed; aspect 4 writes them back
  // without sending.
  std::vector<float> x(20);
  frame.domain()->setModelData(&x, nullptr);
  frame.PageControl->setCurrentIndex(cpLinear);
  curve->seen.clear();
  // Each edit sends its own aspect 3, so the two edits give two entries in the list below.
  frame.LinMaxEdit->setValue(10);
  frame.LinMinEdit->setValue(4);
  EXPECT_EQ(frame.domain()->getXmin(), 4);
  EXPECT_EQ(frame.domain()->getXmax(), 10);
  EXPECT_EQ(frame.domain()->getXAxisOffset(), 4);
  EXPECT_EQ(curve->seen, (std::vector<int>{3, 3}));
  curve->seen.clear();
  frame.domain()->setXdataRange(7, 9);
  // The new range reaches the spin boxes, and their valueChanged signals must be ignored. A 3
  // beside the 4 would mean that the write-back had been taken for typing.
  frame.domain()->updateXDataRangeVals();
  EXPECT_EQ(frame.LinMinEdit->value(), 7);
  EXPECT_EQ(frame.LinMaxEdit->value(), 9);
  EXPECT_EQ(curve->seen, std::vector<int>{4});
}

TEST_F(FitbenchUiTest, ReportsGoToOneResultsWindowUntilItCloses) {
  TCurveFitFrame &frame = Open();
  Open();
  T2Curve();
  frame.PageControl->setCurrentIndex(cpExponential);
  frame.FitBitBtn->click();
  ASSERT_EQ(curve->fitted.size(), 32u);
  TDataModResultsWin *results = frame.resultsWindow();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->windowTitle().toStdString(), "Data Modelling results");
  EXPECT_TRUE(results->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(results->isVisible());
  const std::vector<std::string> first = results->Lines();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], "R2/R2* mono-exponential fit:");
  // A second fit of the same curve appends the same lines to the open window, so the text is the
  // first report twice.
  frame.FitBitBtn->click();
  EXPECT_EQ(frame.resultsWindow(), results);
  std::vector<std::string> both = first;
  both.insert(both.end(), first.begin(), first.end());
  EXPECT_EQ(results->Lines(), both);

  results->CloseButton->click();
  // No event loop runs in the test, so deferred deletions are carried out by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame.resultsWindow(), nullptr);
  frame.FitBitBtn->click();
  ASSERT_NE(frame.resultsWindow(), nullptr);
  EXPECT_EQ(frame.resultsWindow()->Lines(), first);
}

TEST_F(FitbenchUiTest, TheResultsWindowOpensCentredOnTheMainWindow) {
  QWidget main;
  main.setGeometry(300, 200, 900, 600);
  main.show();
  NApplicationGlobals::GetInstance()->mainForm = &main;
  TCurveFitFrame &frame = Open();
  Open();
  T2Curve();
  frame.PageControl->setCurrentIndex(cpExponential);
  frame.FitBitBtn->click();
  // The global points to a local widget. It is cleared before the assertion below, which can leave
  // the test early.
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
  TDataModResultsWin *results = frame.resultsWindow();
  ASSERT_NE(results, nullptr);
  // Not at the screen's corner over the main menu: on the main window's centre.
  const QPoint centre = main.frameGeometry().center(), at = results->frameGeometry().center();
  EXPECT_LE(std::abs(at.x() - centre.x()), 4) << at.x();
  EXPECT_LE(std::abs(at.y() - centre.y()), 4) << at.y();
  results->CloseButton->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FitbenchUiTest, HideEndsTheDomainAndTheNextRequestBuildsAFrame) {
  TCurveFitFrame &frame = Open();
  Open();
  T2Curve();
  frame.PageControl->setCurrentIndex(cpExponential);
  frame.FitBitBtn->click();
  // Guarded pointers, since both objects are destroyed during the test and a plain pointer could
  // not tell.
  QPointer<TDataModResultsWin> results = frame.resultsWindow();
  QPointer<TCurveFitFrame> hidden = &frame;
  curve->seen.clear();
  frame.HideButton->click();
  EXPECT_EQ(curve->seen, std::vector<int>{0});
  EXPECT_TRUE(results.isNull());
  EXPECT_EQ(TCurveFitFrame::existingInstance(), nullptr);
  // The frame is already out of its panel but still exists, because its deletion is only queued;
  // the flush on the next line carries it out.
  EXPECT_EQ(hidden->parentWidget(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(hidden.isNull());
  // Dropped before the next Open(), which compares addresses: a new domain placed where the old
  // one was would otherwise keep the old fake window.
  curve.reset();
  TCurveFitFrame &next = Open();
  EXPECT_EQ(next.parentWidget(), &panel);
  EXPECT_EQ(panel.findChildren<TCurveFitFrame *>().size(), 1);
}

// The frame as opened, written for a diff between two builds when
// VELM_WIDGET_TREE_DIR names a folder.
TEST_F(FitbenchUiTest, WidgetTreeForADiffBetweenBuilds) {
  TCurveFitFrame &frame = Open();
  if (!velm_test::WriteWidgetTree(&frame, "TCurveFitFrame"))
    GTEST_SKIP() << "VELM_WIDGET_TREE_DIR names no writable folder";
}
