// The panel's display controls as the user reaches them: the pages
// "Display options", "Overlay", "ROI stats" and "Dynamic ROI analysis", and
// the marker line dragged on the intensity chart with the mouse.

#include "plugins/layerblend/tests/DisplayTestSupport.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// A number as the panel writes it, with the system's decimal separator.
QString Local(QString text) { return text.replace('.', QLocale().decimalPoint()); }

// The panel shown in a host window, bound to the linear domain.
struct Shown {
  // Members go only after the destructor body has run, so the panel singleton is given up while
  // the domain, window and host it was bound to still exist.
  LinearMCDomain domain;
  CookieWinDomain window;
  MessageCatcher messages;
  QWidget host;
  TMCVolRendFrame *frame;

  Shown() {
    // The settings sit in a singleton shared by all tests of the process, so they are reset before
    // the panel is built; otherwise one test's values would reach the next.
    ResetSettings();
    // The cookie holds the interface pointer, not the address of the LinearMCDomain itself; the
    // two can differ when a class has several bases.
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    frame = TMCVolRendFrame::getInstance();
    // The parent comes first because Show() throws "Missing parent." on a panel without one.
    frame->setParent(&host);
    frame->SetWinDomain(&window);
    host.resize(frame->size());
    frame->Show();
    host.show();
    // Delivers the pending show and layout events, so a test starts with widgets that have their
    // final geometry.
    QApplication::processEvents();
  }
  ~Shown() { TMCVolRendFrame::deleteInstance(); }
  // Stands in for a change the domain reports. In the tests below 60 refreshes the shift edits, 4
  // the window levels, 14 the ROI statistics and 12 the intensity curve.
  void Send(int aspect) { domain.notify(Domain::makeAspectSet(aspect)); }
  // Picks the recorded calls to the given names, in the order they were made and not in the order
  // of the names. The "(" ends the match, so "setWin" would not pick up "setWinMax(321, true,
  // true)".
  Strings Calls(std::initializer_list<const char *> names) const {
    Strings out;
    for (const std::string &call : domain.calls)
      for (const char *n : names)
        if (call.rfind(std::string(n) + "(", 0) == 0)
          out.push_back(call);
    return out;
  }
};

TEST(MCVolRendDisplayFrame, FormOfTheDisplayPages) {
  TMCVolRendFrame f;
  EXPECT_EQ(f.ExclNegCheckBox->text(), "Set negative values to zero");
  EXPECT_EQ(f.ExcludeAboveCheckBox->text(), "Exclude above");
  EXPECT_EQ(f.UpdatePxScaleBitBtn->text(), "<= Update");
  EXPECT_EQ(f.ToggleOvlBitBtn->text(), "Show overlay");
  EXPECT_EQ(f.XTransSpinEdit->decimals(), 3);
  // Only the inner line edit is read-only: typing is blocked, while the arrows still step the
  // value, which stepUp() relies on in the next test.
  EXPECT_TRUE(f.XTransSpinEdit->findChild<QLineEdit *>()->isReadOnly());
  EXPECT_EQ(f.DecimalsSpinEdit1->minimum(), 0);
  EXPECT_EQ(f.DecimalsSpinEdit1->maximum(), 8);
  EXPECT_EQ(f.DecimalsSpinEdit1->value(), 1);
  EXPECT_TRUE(f.AutoDecCheckBox->isChecked());
  EXPECT_EQ(f.AutoDecCheckBox->text(), "Auto");
  EXPECT_EQ(f.CopyRoiStatsButton->text(), "Copy stats >>");
  EXPECT_EQ(f.ROiExcludeZerovalsCheckBox->toolTip(), "Exclude zero-value voxels from analysis");
  EXPECT_TRUE(f.RoiSourceImUdlRadioButton->isChecked());
  EXPECT_EQ(f.RoiSourceImUdlRadioButton->text(), "Image underlay ");
  EXPECT_EQ(f.RoiSourceImOvlRadioButton->text(), "Image overlay");
  EXPECT_TRUE(f.StatsScopeAllRadioButton->isChecked());
  EXPECT_EQ(f.StatsScopeMaskRadioButton->text(), "Mask");
  EXPECT_EQ(f.FixYaxisCheckBox->text(), "Fix y-axis scale: ");
  EXPECT_FALSE(f.FixYaxisCheckBox->isChecked());
  EXPECT_EQ(f.MinYEdit->decimals(), 3);
  EXPECT_EQ(f.ShowLesionMaskCurveBitBtn->text(), "Show lesion TIC");
  EXPECT_EQ(f.ROISizeComboBox->currentText(), "1");

  RoiChart &chart = *f.ROIIntensityChart;
  EXPECT_EQ(chart.LeftTitle(), "Signal Intensity (a.u.)");
  // Series 0 is the marker and series 1 the curve; the later tests address them by these indices.
  // 8454143 below is 0x80FFFF.
  EXPECT_EQ(chart.Series(0)->colour, 0x0000FF);
  EXPECT_EQ(chart.Series(0)->lineWidth, 3);
  EXPECT_TRUE(chart.Series(0)->inLegend);
  EXPECT_EQ(chart.Series(1)->colour, 8454143);
  EXPECT_FALSE(chart.Series(1)->inLegend);
  auto *view = qobject_cast<QtCharts::QChartView *>(chart.View());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->chart()->backgroundBrush().color(), QColor(Qt::black));
  // One legend box, the marker's.
  const auto boxes = chart.findChildren<QCheckBox *>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0]->text(), "Marker");
}

TEST(MCVolRendDisplayFrame, CoregistrationFromItsControls) {
  Shown s;
  TMCVolRendFrame &f = *s.frame;
  f.CheckCoregBitBtn->click();
  // Called by hand to bring the panel's captions and visibility up to date without waiting for the
  // application to become idle.
  f.IdleUpdate();
  EXPECT_FALSE(f.CoregPanel->isHidden());
  EXPECT_EQ(f.CheckCoregBitBtn->text(), "Hide struct <-> func coreg");
  EXPECT_EQ(s.Calls({"toggleCheckCoreg"}), Strings{"toggleCheckCoreg(true)"});

  s.domain.calls.clear();
  // One step takes y from 0 to 1, yet all three shifts and all three rotations are sent: the shift
  // first with false, then the rotation with true.
  f.YTransSpinEdit->stepUp();
  EXPECT_EQ(s.Calls({"setOvlShift", "setOvlRotn"}),
            (Strings{"setOvlShift(0, 1, 0, false)", "setOvlRotn(0, 0, 0, true)"}));

  // A shift set from a viewer reaches the edits and is not sent back.
  double shift[3] = {2.5, -1, 4};
  s.domain.r_getOvlShift = shift;
  s.domain.calls.clear();
  // Writing a spin box from code also emits valueChanged, so the handler must tell a refresh from
  // a user's edit; without that the domain would get its own shift back as a new request.
  s.Send(60);
  EXPECT_EQ(f.XTransSpinEdit->value(), 2.5);
  EXPECT_EQ(f.ZTransSpinEdit->value(), 4);
  EXPECT_TRUE(s.Calls({"setOvlShift", "setOvlRotn"}).empty());

  s.domain.calls.clear();
  // The reset zeroes three edits, but the domain hears of it through the one reset call and not
  // through a shift per edit.
  f.CoregResetBitBtn->click();
  EXPECT_EQ(s.domain.Count("resetCoregTranslations"), 1);
  EXPECT_TRUE(s.Calls({"setOvlShift", "setOvlRotn"}).empty());
  for (QDoubleSpinBox *e : {f.XTransSpinEdit, f.YTransSpinEdit, f.ZTransSpinEdit})
    EXPECT_EQ(e->value(), 0);

  f.CheckCoregBitBtn->click();
  f.IdleUpdate();
  EXPECT_TRUE(f.CoregPanel->isHidden());
  EXPECT_EQ(f.CheckCoregBitBtn->text(), "Show struct <-> func coreg");
}

TEST(MCVolRendDisplayFrame, WindowEditsFromTheUserOnly) {
  Shown s;
  TMCVolRendFrame &f = *s.frame;
  s.domain.calls.clear();
  // setValue() emits valueChanged just as typing does, so it serves as the user's edit here. The
  // window must be made active before its maximum is set, hence the check on the order of both
  // calls.
  f.MPRwMaxSpinEdit->setValue(321);
  EXPECT_EQ(s.Calls({"setActiveDispWin", "setWinMax"}),
            (Strings{"setActiveDispWin(1, true)", "setWinMax(321, true, true)"}));
  // Levels the domain reports are written without being sent back.
  s.domain.r_getWinMax = 700;
  s.domain.calls.clear();
  s.Send(4);
  EXPECT_EQ(f.MPRwMaxSpinEdit->value(), 700);
  EXPECT_TRUE(s.Calls({"setActiveDispWin", "setWinMax"}).empty());

  velm_test::FakePlugin volumetrix("Volumetrix");
  f.logic().fVolumetrixPlugin = &volumetrix;
  f.VolRendButton->click();
  // One click hands the mask to the domain once and asks the plug-in for a single action, number
  // 3.
  EXPECT_EQ(s.domain.Count("addMaskAsDomainOvl"), 1);
  EXPECT_EQ(volumetrix.performed, std::vector<unsigned>{3});

  s.domain.calls.clear();
  // The slider runs from 0 to 100 and the domain takes a fraction, so 25 is sent as 0.25.
  // Comparing the whole call list also proves that neither control sends anything else.
  f.OvlOpacityTrackBar->setValue(25);
  f.MPRIntplOff->click();
  EXPECT_EQ(s.domain.calls, (Strings{"setOvlOpacity(0.25, true)", "setInterpolation(false, true)"}));
  EXPECT_TRUE(f.LMDColorEdit->styleSheet().contains("#ff0000"));
  // Takes the colour as the dialog would return it, so no modal dialog has to be answered. Pure
  // green is 255 * 256 = 65280; an invalid QColor stands for a cancelled dialog.
  f.PickMaskColour(QColor(0, 255, 0));
  EXPECT_EQ(s.Calls({"setOverlayMaskColor"}), Strings{"setOverlayMaskColor(65280, true)"});
  EXPECT_TRUE(f.LMDColorEdit->styleSheet().contains("#00ff00"));
  // A cancelled colour dialog sends nothing.
  f.PickMaskColour(QColor());
  EXPECT_EQ(s.domain.Count("setOverlayMaskColor"), 1);
}

TEST(MCVolRendDisplayFrame, OverlayWindowAndPalette) {
  Shown s;
  TMCVolRendFrame &f = *s.frame;
  s.domain.r_getHasOverlay = true;
  s.domain.r_getOverlayOn = true;
  s.domain.r_getOvlName = "Ktrans";
  f.IdleUpdate();
  EXPECT_TRUE(f.ToggleOvlBitBtn->isEnabled());
  EXPECT_EQ(f.ToggleOvlBitBtn->text(), "Hide overlay");
  EXPECT_EQ(f.CurrentOvlName->text(), "Ktrans");

  s.domain.low = 0, s.domain.high = 400;
  f.ovlWMaxSpinEdit->setValue(400);
  // The slider starts at 128, and setting a value it already has emits nothing; going to 127 first
  // makes the next line a real change.
  f.OvlWinMinMaxTrackBar->setValue(127);
  f.OvlWinMinMaxTrackBar->setValue(128);
  // With a range of 0 to 400, slider position 128 of 255 gives 400 * 128 / 255 = 200.8, the second
  // number; the first is half of it, 100.4.
  EXPECT_EQ(f.CurrentOvlWinLW->text(), Local("100.4 / 200.8"));

  double range[2] = {-10, 30};
  s.domain.r_getOvlPixValRange = range;
  f.PalComboBox->setCurrentIndex(3);
  // setCurrentIndex() does not emit activated, which Qt keeps for the user's own choice, so the
  // test emits it to reach the handler.
  emit f.PalComboBox->activated(3);
  // Index 3 is "Flow". Choosing it stops the zeroing of negative values, makes the window
  // symmetric, loads the overlay's range of -10 to 30 into the edits and centres the slider. The
  // domain gets the index plus one, 4.
  EXPECT_FALSE(f.ExclNegCheckBox->isChecked());
  EXPECT_TRUE(f.logic().fSymmetricOvlWindow);
  EXPECT_EQ(f.ovlWMinSpinEdit->value(), -10);
  EXPECT_EQ(f.ovlWMaxSpinEdit->value(), 30);
  EXPECT_EQ(f.OvlWinMinMaxTrackBar->value(), 128);
  EXPECT_EQ(s.Calls({"setOvlPalette"}), Strings{"setOvlPalette(4, true)"});
}

TEST(MCVolRendDisplayFrame, StatisticsAndCursorSize) {
  Shown s;
  TMCVolRendFrame &f = *s.frame;
  ROIstruct r;
  r.mean = 12.34567f, r.area = 0.05f, r.volume = 250, r.count = 77;
  s.domain.r_getRoiStats = &r;
  s.domain.r_getActiveDispWin = 4;
  // The box starts checked, so this click turns the automatic decimals off and lets the 3 set
  // below take effect: 12.34567 shows as 12.346.
  f.AutoDecCheckBox->click();
  f.DecimalsSpinEdit1->setValue(3);
  s.Send(14);
  EXPECT_EQ(f.TabControl->currentWidget(), f.RoiStatsTabSheet);
  EXPECT_EQ(f.StatsGroupBox->title(), "Active window: (window 4 )");
  EXPECT_EQ(f.MeanEdit1->text(), Local("12.346"));
  // The 3 decimals do not apply to area and volume: 0.05 shows with five and 250 with one, which
  // is four significant digits in both cases.
  EXPECT_EQ(f.RoiAreaEdit1->text(), Local("0.05000"));
  EXPECT_EQ(f.RoiVolEdit1->text(), Local("250.0"));
  EXPECT_EQ(f.VoxCountEdit1->text(), "77");

  s.domain.calls.clear();
  // The box is editable, so text that is no number can reach the handler. The error is shown and
  // nothing is sent: after both attempts the call list holds only the 9 from index 2.
  f.ROISizeComboBox->setCurrentText("abc");
  emit f.ROISizeComboBox->activated(0);
  EXPECT_EQ(s.messages.texts, Strings{"'abc' is not a valid integer value"});
  f.ROISizeComboBox->setCurrentIndex(2);
  emit f.ROISizeComboBox->activated(2);
  EXPECT_EQ(s.domain.calls, Strings{"setRoiCursorSize(9)"});

  s.domain.calls.clear();
  f.WholeImageScopeRadioButton->click();
  f.StatsScopeVOIRadioButton->click();
  EXPECT_EQ(s.domain.calls,
            (Strings{"setVOIAnalysisScope(2)", "setIsModifiedMaskVoi(true)", "setVOIStatsScope(1)"}));
}

// The chart open on the dynamic page with a curve over scans 0, 2, ... 18 s.
struct Charted : Shown {
  // A flat baseline of 100 over scans 0 to 2, then a peak of 150 at scan 3, that is at 6 s. The
  // domain gets a pointer to this list, so a test may assign new values to it but must keep the
  // object.
  std::list<float> curve = {100, 100, 100, 150, 120, 110, 105, 103, 101, 100};

  Charted() {
    domain.r_getMCDynVoxelList = &curve;
    domain.SetTimes({0, 2, 4, 6, 8, 10, 12, 14, 16, 18});
    domain.r_getActiveDispWin = 4;
    domain.r_hasDynScans = true;
    frame->TabControl->setCurrentWidget(frame->DynAnalysisTabSheet);
    // The curve button is disabled on a new panel, and click() does nothing on a disabled button;
    // the idle update enables it from the data set above.
    frame->IdleUpdate();
    frame->ShowRoiIntensityBitBtn->click();
    QApplication::processEvents();
    // The curve is sent once the chart is open, since aspect 12 draws nothing in a hidden chart.
    Send(12);
    QApplication::processEvents();
  }
  // A QGraphicsView gets its mouse events through its viewport, so presses and moves must be sent
  // there and not to the view.
  QWidget *Viewport() { return qobject_cast<QGraphicsView *>(frame->ROIIntensityChart->View())->viewport(); }
  // A move with the left button held (or not), as the chart's viewport gets it.
  void Move(QPoint pos, bool held) {
    // A move changes no button, so button() is NoButton and the held one appears only in
    // buttons(), which is where a drag is recognised.
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton, {});
    QApplication::sendEvent(Viewport(), &move);
  }
  // The pixel at time x, halfway up the left axis, so that it falls inside the plot whatever the
  // current scale is.
  QPoint At(double x) {
    RoiChart &c = *frame->ROIIntensityChart;
    return c.PositionOf(QPointF(x, 0.5 * (c.LeftMin() + c.LeftMax())));
  }
};

TEST(MCVolRendDisplayFrame, ChartButtonAndCurve) {
  Charted s;
  TMCVolRendFrame &f = *s.frame;
  EXPECT_FALSE(f.ChartPanel->isHidden());
  EXPECT_EQ(f.ShowRoiIntensityBitBtn->text(), "Hide ROI Intensity curve");
  const RoiChartSeries &curve = *f.ROIIntensityChart->Series(1);
  ASSERT_EQ(curve.points.size(), 10u);
  // Scan 3 lies at 3 * 2 = 6 s, and its 150 is drawn as the rise of 50 over the baseline of 100.
  EXPECT_EQ(curve.points[3], QPointF(6, 50));
  const RoiChartSeries &marker = *f.ROIIntensityChart->Series(0);
  ASSERT_EQ(marker.points.size(), 2u);
  // The baseline limit is 2 on a new panel, and scan 2 was taken at 4 s; the marker stands there
  // over the full height of the axis.
  EXPECT_EQ(marker.points[0].x(), 4);
  EXPECT_EQ(marker.points[0].y(), f.ROIIntensityChart->LeftMin());
  EXPECT_EQ(marker.points[1].y(), f.ROIIntensityChart->LeftMax());
  EXPECT_EQ(f.MaxYEdit->value(), f.ROIIntensityChart->LeftMax());
  // The marker is a stair line; the top scale numbers the curve's scans.
  EXPECT_TRUE(marker.stairs);
  EXPECT_EQ(f.ROIIntensityChart->TopTitle(), "Scan number");
  const std::vector<std::pair<int, double>> scans = f.ROIIntensityChart->TopNumbers();
  ASSERT_EQ(scans.size(), 10u);
  EXPECT_EQ(scans[9], (std::pair<int, double>{9, 18}));

  // A fixed axis keeps its scale for a taller curve.
  const double top = f.ROIIntensityChart->LeftMax();
  f.FixYaxisCheckBox->click();
  s.curve = {100, 100, 100, 900, 120, 110, 105, 103, 101, 100};
  s.Send(12);
  EXPECT_EQ(f.ROIIntensityChart->LeftMax(), top);
  f.FixYaxisCheckBox->click();
  s.Send(12);
  EXPECT_GT(f.ROIIntensityChart->LeftMax(), top);

  f.ShowRoiIntensityBitBtn->click();
  EXPECT_TRUE(f.ChartPanel->isHidden());
  EXPECT_EQ(f.ShowRoiIntensityBitBtn->text(), "Show ROI Intensity curve");
  // Counted since the fixture was built, as the calls are not cleared here: opening and closing
  // the chart make two.
  EXPECT_EQ(s.domain.Count("setInteractionMode"), 2);
}

TEST(MCVolRendDisplayFrame, MarkerDraggedWithTheMouse) {
  Charted s;
  TMCVolRendFrame &f = *s.frame;
  QWidget *viewport = s.Viewport();
  ASSERT_TRUE(viewport);
  // Index 2 makes the marker stand for the analysis limit, so a drag writes to LastImgEdit.
  f.MarkedImageAsComboBox->setCurrentIndex(2);
  // Away from the marker: no drag, but the analysis limit takes the last scan.
  QTest::mousePress(viewport, Qt::LeftButton, {}, s.At(14));
  EXPECT_FALSE(f.logic().fMarkerDragging);
  EXPECT_EQ(f.LastImgEdit->text(), "9");
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, s.At(14));

  QTest::mousePress(viewport, Qt::LeftButton, {}, s.At(4));
  EXPECT_TRUE(f.logic().fMarkerDragging);
  // 10.4 s lies between scan 5 at 10 s and scan 6 at 12 s. The marker snaps to scan 5, so the edit
  // reads 5 and the line is drawn at 10, not at 10.4.
  s.Move(s.At(10.4), true);
  EXPECT_EQ(f.LastImgEdit->text(), "5");
  EXPECT_TRUE(f.logic().fLastImgSet);
  EXPECT_EQ(f.ROIIntensityChart->Series(0)->points[0].x(), 10);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, s.At(10.4));
  EXPECT_FALSE(f.logic().fMarkerDragging);
  // After the release the mouse moves the marker no more.
  s.Move(s.At(16), false);
  // 16 s would be scan 8; an index still at 5 shows that the release ended the drag.
  EXPECT_EQ(f.logic().fMarkerIdx, 5);
}

} // namespace
