/*
 * Tests the chart widget and the windows built on it: curves, histogram, region buffer, axis
 * options and series properties. ChartDomain stands in for the image window's domain and lets a
 * test raise notifications on its observable, while FakeDataMod plays the curve-fitting side,
 * which meets the window through cookies of that domain. Most curve tests go through CurveWindow,
 * which builds a shown window over images with known means. In those tests the first region curve
 * is chart series 2, so curve n of the window's own list is series n + 2 as long as curves are
 * just appended.
 */
#include "parameters/TT1RelaxationAttrib.h"
#include "regionkit/RoiChartWindowLinks.h"
#include "regionkit/RoiWindowLinks.h"
#include "regionkit/TDataModDomainInterface.h"
#include "regionkit/tests/ChartTestSupport.h"
#include "regionkit/tests/RegionkitTestSupport.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TAxisOptionsForm.h"
#include "regionkit/ui/THistogramForm.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "regionkit/ui/TRoiIntensityForm.h"
#include "regionkit/ui/TSeriesPropsForm.h"
#include "regionkit/ui/TValueBufferForm.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/Clipboard.h"
#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace regionkit;

namespace {

// A domain whose answers are plain fields. Tests change them directly and then call
// observable.notify with the bit of the aspect, as the real domain would announce it.
class ChartDomain : public FakeRoiDomain {
public:
  Observable observable;
  // The pointers are stored without their type, so a reader has to cast back to exactly the type
  // the writer converted from.
  std::map<std::string, void *> cookies;
  nImage *current = nullptr;
  RoiValueList *sorted = nullptr;
  int bufferClears = 0;
  Observable *getObservable() override { return &observable; }
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  // The lookup through count keeps a mere question from inserting an empty entry.
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  int getSliceCount() override { return 1; }
  bool getSeqSlices() override { return true; }
  nImage *getCurrentImage() override { return current; }
  RoiValueList *getSortedRoiList() override { return sorted; }
  void clearRoiBuffer() override { ++bufferClears; }
};

// The data-modelling domain of a fake curve-fitting plug-in.
class FakeDataMod : public TDataModDomainInterface, public Observable {
public:
  DataModel model = dmGammaVariate;
  // Both stay null until the window hands over its data, so a test can tell from y whether a fit
  // request was refused.
  std::vector<float> *x = nullptr;
  std::vector<ROIstruct> *y = nullptr;
  std::vector<ROIstruct> fitted;
  int xDataOffset = 3;
  int first = -1, last = -1;
  // Plays one fit: bit 1 makes the window deliver the selected curve through setModelData, and bit
  // 2 then tells it to fetch the fitted curve. The order matters, since the result belongs to the
  // input delivered just before.
  void doDataMod() override {
    notify(1ULL << 1);
    notify(1ULL << 2);
  }
  // Bit 0 announces that the fitting side is closing.
  void end() override { notify(1ULL << 0); }
  void setModelData(std::vector<float> *xs, std::vector<ROIstruct> *ys) override {
    x = xs;
    y = ys;
  }
  void setXaxisScale(XAxisScale) override {}
  void setYaxisScale(YAxisScale) override {}
  void setXdataRange(int f, int l) override {
    first = f;
    last = l;
  }
  void setDataModel(DataModel m) override { model = m; }
  void setAIF(std::vector<float> *) override {}
  void updateXDataRangeVals() override {}
  DataModel getDataModel() override { return model; }
  XAxisScale getXaxisScale() override { return xsTime; }
  // This and getXmax are read when bit 3 is notified; 5 and 14 then turn up as the window's range.
  int getXmin() override { return 5; }
  int getXmax() override { return 14; }
  int getXDataOffset() override { return xDataOffset; }
  int getXAxisOffset() override { return 0; }
  std::vector<ROIstruct> *getFittedCurve() override { return &fitted; }
  int getFrameWidth() override { return frameWidth; }
  int frameWidth = 240;
  // The fake is its own observable, so attaching to it and notifying through it use one list of
  // observers.
  Observable *getObservable() override { return this; }
};

// Gives image i the mean 100 + i, so a point's height tells which image it came from: with 40
// images the last one is 139.
std::vector<float> Ramp(int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    v.push_back(100.0f + static_cast<float>(i));
  return v;
}

// Bundles a curve window with the objects it points to. Members are built in the order of their
// declaration, so series exists before list takes its address, and guard, being first, is
// destroyed last.
struct CurveWindow {
  explicit CurveWindow(int n) : series(Ramp(n)), list(&series.list) {
    // The window receives the address of the list pointer and of the scope, so both have to stay
    // in place as long as it lives.
    form = new TRoiIntensityForm(nullptr, &owner, &domain, &list, &scope, &series.list);
    form->show();
    QApplication::processEvents();
    // Reads the images once, so tests start with a filled first curve.
    form->UpdateDynamicROI();
  }
  // The form goes before the members it points to. If a test has already deleted it, the QPointer
  // is null and the delete does nothing.
  ~CurveWindow() { delete form.data(); }
  RoiChartSeries *Series(int i) { return form->ROIIntensityChart->Series(i); }
  SettingsGuard guard;
  ChartDomain domain;
  RecordingOwner owner;
  ImageSeries series;
  ImageList *list;
  RoiUpdateScope scope = ruCurrentToLast;
  QPointer<TRoiIntensityForm> form;
};

} // namespace

TEST(TRoiIntensityForm, DrawsOnePointPerImageAndAddsACurveOnlyOnceDataArrived) {
  CurveWindow w(40);
  ASSERT_EQ(w.form->ROIIntensityChart->SeriesCount(), 3);
  ASSERT_EQ(w.Series(2)->points.size(), 40u);
  EXPECT_DOUBLE_EQ(w.Series(2)->points[39].x(), 39);
  EXPECT_DOUBLE_EQ(w.Series(2)->points[39].y(), 139);
  // The second click comes before the new curve has received data, so it must not add another:
  // three series become four and not five.
  w.form->Addcurve1Click();
  w.form->Addcurve1Click();
  EXPECT_EQ(w.form->ROIIntensityChart->SeriesCount(), 4);
  EXPECT_EQ(w.Series(3)->title, "ROI #2");
  // Colours are 0x00BBGGRR, so this is a green.
  EXPECT_EQ(w.Series(3)->colour, 0x008000);
  // Adding a curve has also switched the scope from "current to last" to all images.
  EXPECT_EQ(w.scope, ruAllImages);
  // The region changed: the new curve fills, the held one keeps its values.
  w.series.at(0)->currentRoi->stats[rsMean] = 7;
  // Bit 31 tells the window that region values changed. Image 0 now has mean 7, which the new
  // curve shows, while the held curve keeps its 100.
  w.domain.observable.notify(1ULL << 31);
  EXPECT_DOUBLE_EQ(w.Series(3)->points[0].y(), 7);
  EXPECT_DOUBLE_EQ(w.Series(2)->points[0].y(), 100);
  // From the 20th colour on the chart's free colours are used.
  for (int k = 0; k < 18; ++k)
    w.form->AddRoiListToChart("x", false, 2, 0, 0, 1);
  // Eighteen more curves join the two already there, so the colour index reaches 20 and the last
  // colour must differ from palette entries 1 to 19.
  const int last = w.Series(w.form->ROIIntensityChart->SeriesCount() - 1)->colour;
  EXPECT_EQ(w.form->curves.colourIndex, 20);
  for (int k = 1; k <= 19; ++k)
    EXPECT_NE(last, *CurvePaletteColour(k));
  // The domain closes: the window no longer reaches it, its images or its owner.
  w.domain.observable.notify(1ULL << 0);
  // The count is taken after the domain closed; the two calls below would normally send messages
  // or change the scope, and now must do neither.
  const size_t sent = w.owner.messages.size();
  w.form->UpdateDynamicROI();
  w.form->SetScope(1);
  EXPECT_EQ(w.owner.messages.size(), sent);
  EXPECT_EQ(w.scope, ruAllImages);
}

TEST(TRoiIntensityForm, SelectsReadsOutAndDragsTheRangeLines) {
  CurveWindow w(40);
  w.Series(2)->points[3].setY(120.5);
  // A click with Shift reads out the point, here index 3 with the height set above, and releasing
  // the button hides the label again.
  w.form->ROIIntensityChartClickSeries(2, 3, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
  EXPECT_EQ(w.form->Label1->text(), "(  3.0; 120.5)");
  EXPECT_TRUE(w.form->Label1->isVisible());
  w.form->ROIIntensityChartMouseUp(Qt::LeftButton, QPoint(50, 50));
  EXPECT_FALSE(w.form->Label1->isVisible());

  RoiChart *chart = w.form->ROIIntensityChart;
  struct Case {
    int line;
    double x;
    int index;
  } cases[] = {{1, 20.5, 21}, {0, 4.6, 5}};
  for (const Case &k : cases) {
    // The drag is set up through its state fields, so the release alone is tested. PositionOf
    // turns the chart value into the pixel a mouse event would carry.
    w.form->dragging = true;
    w.form->draggedLine = k.line;
    w.form->ROIIntensityChartMouseUp(Qt::LeftButton, chart->PositionOf(QPointF(k.x, 110)));
    EXPECT_FALSE(w.form->dragging);
    EXPECT_EQ(k.line == 1 ? w.form->curves.rangeEnd : w.form->curves.rangeStart, k.index);
  }
  // The range is also written to the shared settings, the start as preBolusMax and the end as
  // lastDynamic.
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMax, 5);
  EXPECT_EQ(GeneralAttrib::GetInstance()->lastDynamic, 21);
  EXPECT_EQ(w.form->MinLabel->text(), "Min: 5.0 (5)");

  // Selection makes the curve current and feeds the AIF.
  uitest::MessageRecorder messages;
  // The command runs before a curve is selected and again after the click, which gives the two
  // messages in this order.
  w.form->SetAIFMenuClick();
  w.form->ROIIntensityChartClickSeries(2, 0, Qt::LeftButton, Qt::NoModifier, QPoint());
  EXPECT_EQ(w.form->selectedSeries, w.Series(2));
  // The markers of the selected curve turn grey.
  EXPECT_EQ(w.Series(2)->markerColour, 0x808080);
  w.form->SetAIFMenuClick();
  ASSERT_EQ(messages.texts.size(), 2);
  EXPECT_EQ(messages.texts[0], "No curve selected.");
  EXPECT_EQ(messages.texts[1], "40 values successfully copied to AIF");
  EXPECT_EQ(w.form->curves.aifValues.size(), 40u);
  w.form->UpdateActionUpdate();
  // With a single curve the delete command stays disabled, even though that curve is selected.
  EXPECT_FALSE(w.form->DeleteCurveAction->isEnabled());
}

TEST(TRoiIntensityForm, TransformsAndTheLowPassCommand) {
  CurveWindow w(40);
  w.form->FFT1Click();
  // The 40 values come back as 64 points, the next power of two.
  EXPECT_EQ(w.Series(2)->points.size(), 64u);
  w.form->UpdateActionUpdate();
  EXPECT_EQ(w.form->ROIIntensityChart->BottomTitle(), "Rel. Frequency");
  EXPECT_EQ(w.form->ROIIntensityChart->Title(), "ROI Fourier Transform");
  EXPECT_FALSE(w.form->Curvefit1->isEnabled());
  w.form->FFT1Click(); // off: the next update reads the plain values again
  w.form->UpdateDynamicROI();
  EXPECT_EQ(w.Series(2)->points.size(), 40u);

  GeneralAttrib::GetInstance()->tempSmooth = 0;
  // The expected values are computed before the command runs, as it adds a curve to the object
  // they are computed from.
  const std::vector<float> expected = w.form->curves.FilteredMeans(20);
  w.form->Lowpassfilter1Click();
  // The filtered values go into a new curve, ROI #2, at series 3; the source stays at series 2.
  ASSERT_EQ(w.form->ROIIntensityChart->SeriesCount(), 4);
  EXPECT_EQ(w.Series(3)->title, "ROI #2");
  ASSERT_EQ(w.Series(3)->points.size(), 40u);
  EXPECT_FLOAT_EQ(static_cast<float>(w.Series(3)->points[10].y()), expected[10]);
}

TEST(TRoiIntensityForm, CopiesAndImportsCurveText) {
  CurveWindow w(40);
  w.form->CopyDataClick();
  std::vector<std::string> lines = SplitLines(clipboard().getText());
  // One heading line and one line for each of the 40 points.
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[0], "X-value:;Mean#1:; SD#1:;");

  uitest::MessageRecorder messages;
  // The two lines have different numbers of fields, and the expected message reports the SD column
  // as invalid.
  clipboard().setText("12.5;3.0;7\r\n4;2\r\n");
  w.form->GetImportedData(false);
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_EQ(messages.texts[0], "Invalid SD values\nSD set to 1.0");
  // The import replaces the curve that was there. The first field, 12.5, is taken as the mean, and
  // the SD is 1.0 and not a number from the text.
  ASSERT_EQ(w.form->curves.curves.size(), 1u);
  ASSERT_EQ(w.form->curves.curves[0]->Count(), 2);
  EXPECT_FLOAT_EQ(w.form->curves.curves[0]->shownValues[0].mean, 12.5f);
  EXPECT_FLOAT_EQ(w.form->curves.curves[0]->shownValues[0].sd, 1.0f);
  EXPECT_EQ(w.form->curves.xValues.size(), 2u);

  // Text without numbers is refused as a whole, so the two values from the import before are still
  // there at the end.
  clipboard().setText("none\r\n");
  w.form->GetImportedData(false);
  EXPECT_EQ(messages.texts.back(),
            "No valid data points could be read.\nPlease make sure the data has a valid numeric format.");
  EXPECT_EQ(w.form->curves.curves[0]->Count(), 2);
}

TEST(TRoiIntensityForm, FitsThroughTheCurveFittingPlugin) {
  CurveWindow w(40);
  // The failed attempt below must leave no trace, so the width is kept for comparison.
  const int width = w.form->width();
  try {
    w.form->SetupDataModelling();
    FAIL() << "no error without the plug-in";
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "TRoiIntensityUnit::SetUpCurveFitFrame():\tData modelling has not been loaded.");
  }
  EXPECT_EQ(w.form->width(), width);
  EXPECT_FALSE(w.form->dataModOpen);

  FakeHost host;
  FakeDataMod dataMod;
  FakePlugin &plugin = host.Add("Fitbench");
  // Stands for the plug-in's start. The window must have published its panel and its observer as
  // cookies by then; the plug-in answers with its own interface and attaches the observer.
  plugin.onPerform = [&](unsigned) {
    EXPECT_TRUE(w.domain.cookies["CurveFitFrameParent"]);
    // FakeDataMod has two bases, so their addresses may differ. The conversion to
    // TDataModDomainInterface has to come before the pointer loses its type, or the window would
    // cast back to a wrong address.
    w.domain.setCookie("DataModDomainInterface", static_cast<TDataModDomainInterface *>(&dataMod));
    dataMod.attach(static_cast<Observer *>(w.domain.cookies["DataModDomainObserver"]));
  };
  w.form->SetupDataModelling();
  // With fitting already open the second call must not start the plug-in again, hence a single
  // performed entry.
  w.form->SetupDataModelling();
  EXPECT_EQ(plugin.performed.size(), 1u);
  EXPECT_TRUE(w.form->dataModOpen);
  // The panel takes its width from getFrameWidth of the fake.
  EXPECT_EQ(w.form->fRightPanel->width(), 240);
  w.form->UpdateActionUpdate();
  EXPECT_TRUE(w.form->MinLabel->isVisible());

  // Hold the first curve, fill ROI #2, select it and fit.
  w.form->Addcurve1Click();
  w.form->UpdateDynamicROI();
  uitest::MessageRecorder messages;
  // No curve is selected yet, so the window answers with a message and hands over no data: y stays
  // null.
  dataMod.doDataMod();
  EXPECT_EQ(messages.texts.value(0),
            "No series has been selected.\nPlease click on desired series for data modelling");
  EXPECT_EQ(dataMod.y, nullptr);
  // Series 3 is ROI #2, which is curves[1] in the window's list.
  w.form->ROIIntensityChartClickSeries(3, 0, Qt::LeftButton, Qt::NoModifier, QPoint());
  // Five fitted values are fewer than the 40 of the input, so the size check below can tell the
  // two curves apart.
  dataMod.fitted.assign(5, ROIstruct{});
  dataMod.fitted[0].mean = 42;
  const int before = w.form->ROIIntensityChart->SeriesCount();
  dataMod.doDataMod();
  EXPECT_EQ(dataMod.y, &w.form->curves.curves[1]->shownValues);
  ASSERT_EQ(w.form->ROIIntensityChart->SeriesCount(), before + 1);
  RoiChartSeries *fit = w.Series(before);
  EXPECT_EQ(fit->title, "Gamma var fit (ROI #2)");
  EXPECT_EQ(fit->penStyle, 2);
  EXPECT_EQ(fit->lineWidth, 4);
  EXPECT_FALSE(fit->markersVisible);
  ASSERT_EQ(fit->points.size(), 5u);
  // The fitted curve is shifted by the fake's data offset: its first value stands at x = 3 and not
  // at 0.
  EXPECT_DOUBLE_EQ(fit->points[0].x(), 3);
  EXPECT_DOUBLE_EQ(fit->points[0].y(), 42);
  EXPECT_TRUE(w.form->curves.curves.back()->isFitted);

  // A fitted curve is refused as input.
  w.form->ROIIntensityChartClickSeries(before, 0, Qt::LeftButton, Qt::NoModifier, QPoint());
  // Only the request for input is raised, so a refusal can be seen without a new result being
  // drawn.
  dataMod.notify(1ULL << 1);
  EXPECT_EQ(messages.texts.back(),
            "Cannot do data modelling on a fitted curve.\nPlease select an other curve as input.");

  // Makes the window fetch the range from the fitting side, which answers 5 and 14.
  dataMod.notify(1ULL << 3);
  EXPECT_EQ(w.form->curves.rangeStart, 5);
  EXPECT_EQ(w.form->curves.rangeEnd, 14);
  dataMod.end();
  EXPECT_FALSE(w.form->dataModOpen);
  w.form->UpdateActionUpdate();
  EXPECT_FALSE(w.form->MinLabel->isVisible());
  // Closed: the window is detached, so reopening attaches it once only.
  dataMod.notify(1ULL << 1);
  EXPECT_EQ(messages.texts.back(),
            "Cannot do data modelling on a fitted curve.\nPlease select an other curve as input.");
  // Counted before reopening: one notification must then add exactly one message. An observer
  // attached twice would add two.
  const int shown = messages.texts.size();
  w.form->SetupDataModelling();
  dataMod.notify(1ULL << 1);
  EXPECT_EQ(messages.texts.size(), shown + 1);
  // Deleted while fitting is open, to check that the destructor detaches it from dataMod, which
  // lives on and notifies once more.
  delete w.form.data();
  dataMod.notify(1ULL << 1); // reaches no destroyed window
}

TEST(TRoiIntensityForm, TheWindowWidenedByTheFitPanelStaysOnItsScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // A throwaway window supplies the layout's spacing, so the expected widths follow the style in
  // use. It is gone at the end of this statement.
  const int gap = CurveWindow(1).form->centralWidget()->layout()->spacing(); // between chart and panel
  enum Placed { kStays, kAtTheRightEdge, kCapped };
  const struct {
    const char *name;
    int chart; // the window's width before
    int right; // room right of the window's frame before
    int panel;
    Placed placed;
    bool givesWay; // the chart narrows for the panel
  } cases[] = {
      {"fits: stays", 400, 300, 200, kStays, false},
      {"past the right edge: left by the overflow", 400, 10, 240, kAtTheRightEdge, false},
      {"wider than the screen: capped, the panel scrolls", 400, 100, area.width(), kCapped, false},
      {"a chart as wide as the screen gives a quarter to the panel", area.width(), 0, 300, kCapped, true},
  };
  // The cases cover the ways to find room for the panel: grow to the right, shift left by what is
  // missing, or stop at the screen's width and let the panel scroll. In the last case the chart
  // fills the screen already and has to become narrower.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int chart = c.chart;
    CurveWindow w(10);
    w.form->resize(chart, 300);
    QApplication::processEvents();
    // resize sets the size without the window frame, while move places the frame, so the
    // difference has to be added.
    const int frameMargins = w.form->frameGeometry().width() - w.form->width();
    // QRect::right() is the last pixel inside, hence the + 1. With a screen from 0 to 999, a chart
    // of 400, no frame and 300 of room, x is 1000 - 300 - 400 = 300, which leaves pixels 700 to
    // 999 free.
    w.form->move(area.right() + 1 - c.right - chart - frameMargins, area.top() + 40);
    QApplication::processEvents();
    const QRect before = w.form->frameGeometry();
    // Stops here if the window refused the width, since the positions below would then be
    // meaningless.
    ASSERT_EQ(w.form->width(), chart);
    FakeHost host;
    FakeDataMod dataMod;
    dataMod.frameWidth = c.panel;
    host.Add("Fitbench").onPerform = [&](unsigned) {
      // Publishing the interface is enough to open the panel; no observer is needed for a test of
      // sizes.
      w.domain.setCookie("DataModDomainInterface", static_cast<TDataModDomainInterface *>(&dataMod));
    };
    w.form->Curvefit1->trigger(); // Processing > Data Modelling
    ASSERT_TRUE(w.form->dataModOpen);
    QApplication::processEvents();
    const QRect frame = w.form->frameGeometry();
    EXPECT_EQ(frame.top(), before.top());
    EXPECT_EQ(frame.height(), before.height());
    switch (c.placed) {
    case kStays:
      EXPECT_EQ(frame.left(), before.left());
      // The window grows by the gap and the panel, so the chart keeps its width.
      EXPECT_EQ(frame.width(), before.width() + gap + c.panel);
      break;
    case kAtTheRightEdge:
      EXPECT_EQ(frame.right(), area.right());
      EXPECT_EQ(frame.width(), before.width() + gap + c.panel);
      break;
    case kCapped:
      EXPECT_EQ(frame.left(), area.left());
      EXPECT_EQ(frame.width(), area.width());
      break;
    }
    // The panel keeps its full width in every case; where there is too little room, the scroll
    // area around it becomes narrower instead.
    EXPECT_EQ(w.form->fRightPanel->width(), c.panel);
    const int margins = frame.width() - w.form->width();
    if (c.givesWay) { // the panel's view takes a quarter of the window, the gap is the chart's
      // The quarter is taken from the window without its frame: a screen 800 wide with no margins
      // gives the panel's view 200.
      EXPECT_EQ(w.form->fRightScroll->width(), (area.width() - margins) / 4);
      EXPECT_EQ(w.form->ROIIntensityChart->width(), w.form->width() - gap - w.form->fRightScroll->width());
    } else {
      EXPECT_EQ(w.form->ROIIntensityChart->width(), chart);
    }
    QScrollBar *bar = w.form->fRightScroll->horizontalScrollBar();
    EXPECT_EQ(bar->maximum() > 0, c.placed == kCapped);
    if (c.placed == kCapped) { // the panel's right end ("Fit Curve") can be scrolled to
      // The scroll range is the part of the panel that does not fit into the viewport.
      EXPECT_EQ(bar->maximum(), c.panel - w.form->fRightScroll->viewport()->width());
    }
    w.form->CloseDataModelling();
    // Closing the panel gives its room back. The case where the chart became narrower is left out
    // of this check.
    if (!c.givesWay) {
      EXPECT_EQ(w.form->width(), chart);
    }
    EXPECT_FALSE(w.form->fRightScroll->isVisible());
  }
}

TEST(TRoiIntensityForm, TheFitPanelsHeightGrowsTheWindowWithinItsScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  enum Placed { kTopStays, kAtTheBottom, kCapped };
  const struct {
    const char *name;
    int below; // room below the window's frame before
    int panelHeight;
    Placed placed;
  } cases[] = {
      {"room below: the window grows down", 250, 300, kTopStays},
      {"near the bottom: up by the overflow", 10, 300, kAtTheBottom},
      {"taller than the screen: capped, the panel scrolls down", 100, area.height() + 100, kCapped},
  };
  // The window starts 200 high and the panel asks for 300, so it has to grow by at least 100. With
  // 250 below the frame it can grow downwards; with 10 it has to move up; a panel higher than the
  // screen ends in scrolling.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CurveWindow w(10);
    w.form->resize(300, 200);
    QApplication::processEvents();
    const int frameMargins = w.form->frameGeometry().height() - w.form->height();
    // As in the width test, bottom() is the last pixel inside, so the + 1 makes the room below
    // come out as given.
    w.form->move(area.left() + 20, area.bottom() + 1 - c.below - 200 - frameMargins);
    QApplication::processEvents();
    const QRect before = w.form->frameGeometry();
    FakeHost host;
    FakeDataMod dataMod;
    dataMod.frameWidth = 200;
    host.Add("Fitbench").onPerform = [&](unsigned) {
      // A frame that needs its height, as the plug-in's does.
      auto *panel = static_cast<QWidget *>(w.domain.cookies["CurveFitFrameParent"]);
      auto *column = new QVBoxLayout(panel);
      auto *frame = new QWidget;
      // The minimum height of a child in the panel's layout is what makes the panel demand its
      // height; an empty panel would not make the window grow.
      frame->setMinimumHeight(c.panelHeight);
      column->addWidget(frame);
      w.domain.setCookie("DataModDomainInterface", static_cast<TDataModDomainInterface *>(&dataMod));
    };
    w.form->Curvefit1->trigger();
    ASSERT_TRUE(w.form->dataModOpen);
    QApplication::processEvents();
    const QRect frame = w.form->frameGeometry();
    EXPECT_EQ(frame.left(), before.left());
    QScrollBar *down = w.form->fRightScroll->verticalScrollBar();
    switch (c.placed) {
    case kTopStays:
      EXPECT_EQ(frame.top(), before.top());
      break;
    case kAtTheBottom:
      EXPECT_EQ(frame.bottom(), area.bottom());
      break;
    case kCapped:
      EXPECT_EQ(frame.top(), area.top());
      EXPECT_EQ(frame.height(), area.height());
      break;
    }
    if (c.placed == kCapped) {
      EXPECT_GT(down->maximum(), 0);
    } else { // the whole panel shows
      // The viewport may be higher than the panel, for instance where the chart needs more height,
      // so equality is not required.
      EXPECT_GE(w.form->fRightScroll->viewport()->height(), c.panelHeight);
      EXPECT_GT(frame.height(), before.height());
      EXPECT_EQ(down->maximum(), 0);
    }
  }
}

TEST(TSeriesPropsForm, UseAsDefaultShapesTheNextCurve) {
  CurveWindow w(10);
  TSeriesPropsForm dialog(w.form, w.Series(2));
  // Index 2 is "Dot" and is stored as the pen style unchanged, which is why 2 is expected again
  // below.
  dialog.LStyleCombo->setCurrentIndex(2);
  dialog.LWidthSpinEdit->setValue(3);
  dialog.LLegendEdit->setText("first");
  dialog.UseAsDefaultCheckBox->setChecked(true);
  // The dialog is not run modally; clicking OK calls the slot at once.
  dialog.CloseBitBtn->click();
  EXPECT_EQ(w.Series(2)->title, "first");
  EXPECT_EQ(RoiAttrib::GetInstance()->defPenStyle, 2);
  EXPECT_EQ(RoiAttrib::GetInstance()->defLineWidth, 3);
  w.form->Addcurve1Click();
  EXPECT_EQ(w.Series(3)->penStyle, 2);
  EXPECT_EQ(w.Series(3)->lineWidth, 3);
  // The new curve takes the default line style and width but still gets its own palette colour, as
  // the colour is not a default.
  EXPECT_EQ(w.Series(3)->colour, 0x008000);
}

TEST(TAxisOptionsForm, WorksOnCopiesUntilOk) {
  SettingsGuard guard;
  // Kept to compare with after Cancel, and to put the shared settings back at the end, since OK
  // with echo times changes them.
  const TT2RelaxationAttrib t2 = *TT2RelaxationAttrib::GetInstance();
  ImageSeries series({1, 1, 1});
  for (int i = 0; i < 3; ++i)
    series.at(i)->GetImageParameters()->modality = MOD_CT;
  std::vector<float> x = {0, 1, 2};
  YAxisScale y = ysNone;
  XAxisScale xs = xsImageNumber;
  RoiChart chart;
  uitest::MessageRecorder messages;
  {
    TAxisOptionsForm dialog(nullptr, &chart, &x, &series.list, &y, &xs);
    EXPECT_TRUE(dialog.UseDicomXButton->isEnabled());
    dialog.XScaleTypeComboBox->setCurrentIndex(2);
    // Changing the index from code is followed by an explicit call of the handler, as for a choice
    // made by the user.
    dialog.XScaleTypeComboBoxChange(true);
    EXPECT_EQ(messages.texts.value(0),
              "Echo time Dicom tag is only defined for MR objects.\nPlease specify TE times manually");
    // After the refusal the dialog falls back to evenly spaced values.
    EXPECT_TRUE(dialog.ConstXvalSpaceButton->isChecked());
    dialog.MinXvalEdit->setValue(10);
    dialog.DeltaXvalEdit->setValue(5);
    dialog.UpdateButtonClick();
    // Three images with start 10 and step 5 give 10, 15 and 20. They are in the working copy only;
    // Cancel must leave x, the scale and the echo-time settings as they were.
    EXPECT_EQ(dialog.WorkingValues(), (std::vector<float>{10, 15, 20}));
    dialog.CancelButton->click();
  }
  EXPECT_EQ(x, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(TT2RelaxationAttrib::GetInstance()->fDelTE, t2.fDelTE);
  EXPECT_EQ(xs, xsImageNumber);

  // NIfTI files carry no DICOM header, so the choice to read x-values from it is disabled.
  series.at(0)->GetImageParameters()->fileType = FT_NIFTI;
  TAxisOptionsForm dialog(nullptr, &chart, &x, &series.list, &y, &xs);
  EXPECT_FALSE(dialog.UseDicomXButton->isEnabled());
  EXPECT_TRUE(dialog.ConstXvalSpaceButton->isChecked());
  dialog.YScaleTypeComboBox->setCurrentIndex(2);
  EXPECT_TRUE(dialog.BaselineMinSpinEdit->isEnabled());
  dialog.BaselineMinSpinEdit->setValue(5);
  dialog.BaselineMaxSpinEdit->setValue(5);
  dialog.XScaleTypeComboBox->setCurrentIndex(2);
  dialog.XScaleTypeComboBoxChange(true);
  dialog.OKButton->click();
  // The edit counts images from 1 and the setting from 0, so 5 is stored as 4.
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMin, 4);
  EXPECT_EQ(y, ysPercentChange);
  EXPECT_EQ(xs, xsEchoTime);
  EXPECT_EQ(x, dialog.WorkingValues());
  *TT2RelaxationAttrib::GetInstance() = t2;
}

TEST(THistogramForm, DrawsHoldsAndKeepsItsOwnValues) {
  SettingsGuard guard;
  RoiAttrib::GetInstance()->HistBinCount = 999; // clamped
  ChartDomain domain;
  RecordingOwner owner;
  QPointer<THistogramForm> form = new THistogramForm(nullptr, &owner, &domain);
  // The stored 999 is out of range and the window limits it to 256.
  EXPECT_EQ(form->binCount, 256);
  form->binCount = 20;
  std::vector<float> storage(6, 4.0f);
  RoiValueList list;
  // The list holds pointers to the floats, so the loop needs a reference; the address of a copy
  // would be invalid after the pass.
  for (float &v : storage)
    list.push_back(&v);
  form->UpdateCurve(&list);
  RoiChartSeries *s = form->HistoChart->Series(0);
  ASSERT_EQ(s->points.size(), 20u);
  // Six equal values fall into the first bin, so its height is 6.
  EXPECT_DOUBLE_EQ(s->points[0].y(), 6);
  // The list is replaced by the editor: redraws use the window's copy.
  storage.assign(6, -1.0f);
  // The storage behind the list now holds -1 at the same addresses. A window that still read
  // through the list would draw its first bin at -1 instead of 4.
  form->show();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(form->HistoChart->Series(0)->points[0].x(), 4);

  form->CopyData1Click();
  // A copied line is bin value, semicolon, count.
  EXPECT_EQ(clipboard().getText().substr(0, 5), "4;6\r\n");
  form->ClearCurveButtonClick();
  EXPECT_EQ(form->HistoChart->SeriesCount(), 1);
  for (int k = 0; k < 10; ++k)
    form->HoldCurveButtonClick();
  // Ten holds make eleven series. The palette ends at index 9, so series 9 has its last colour and
  // entry 10 does not exist.
  EXPECT_EQ(form->HistoChart->Series(9)->colour, 32896);
  EXPECT_EQ(form->HistoChart->Series(10)->title, "ROI #11");
  EXPECT_FALSE(HistogramPaletteColour(10));
  form->ClearCurveButtonClick();
  // Clearing removes the curves but does not restart the palette.
  EXPECT_EQ(form->currentColour, 32896);

  uitest::MessageRecorder messages;
  // OptionsButtonClick blocks in a modal dialog, so the code that operates the dialog has to be
  // queued before that call and runs inside its event loop.
  uitest::WhenIdle([] {
    auto *d = qobject_cast<TImHistOptionsForm *>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    // The image histogram has no palette-colour setting.
    EXPECT_TRUE(d->UsePalColorsCheckBox->isHidden());
    // The invalid limit makes the first OK show a message and leave the dialog open. The second
    // OK, with a valid number, closes it; otherwise the test would hang.
    d->MinXEdit->setText("abc");
    d->OKButton->click();
    d->MinXEdit->setText("0");
    d->LinearRadioButton->setChecked(true);
    d->OKButton->click();
  });
  form->OptionsButtonClick();
  EXPECT_EQ(messages.texts.value(0), "Invalid number format in axis limit specifications");
  ASSERT_EQ(form->HistoChart->SeriesCount(), 1);
  EXPECT_EQ(form->HistoChart->Series(0)->title, "ROI #1");
  // "Linear" draws the histogram as a line instead of bars, with unchanged counts.
  EXPECT_FALSE(form->HistoChart->Series(0)->bars);
  EXPECT_DOUBLE_EQ(form->HistoChart->Series(0)->points[0].y(), 6);

  // "Rel. frequency" clears the logarithmic axis and divides by all values.
  uitest::WhenIdle([] {
    auto *d = qobject_cast<TImHistOptionsForm *>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    d->YScaleComboBox->setCurrentIndex(2);
    d->OKButton->click();
  });
  form->OptionsButtonClick();
  EXPECT_TRUE(RoiAttrib::GetInstance()->isRelHistFreqScale);
  EXPECT_FALSE(form->HistoChart->LeftLogarithmic());
  EXPECT_EQ(form->HistoChart->LeftTitle(), "Rel. Frequency");
  // All six values are in the first bin, and 6 / 6 gives 1.0.
  EXPECT_DOUBLE_EQ(form->HistoChart->Series(0)->points[0].y(), 1.0);

  form->close();
  QApplication::processEvents();
  // Closing reports to the owner once.
  EXPECT_EQ(owner.Count(0x83C0, 0), 1);
  // The program's event loop frees the closed window; here no loop runs, and
  // the window would outlive the domain and owner it points at.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

TEST(TValueBufferForm, ListsCopiesAndSendsRequests) {
  SettingsGuard guard;
  ImageSeries series({1, 1});
  nImage *image = series.at(0);
  image->imageNo = 3;
  image->decimals = 1;
  image->pixelSpacingKnown = true;
  image->roiBuffers = std::make_unique<RoiBufferList>();
  for (int k = 0; k < 2; ++k) {
    auto item = std::make_unique<RoiBufferItem>();
    // The bounds are left, top, right and bottom, so the width is 11 - 1 = 10 and the height 22 -
    // 2 = 20, as in the last fields of the copied row.
    item->bounds = {1, 2, 11, 22};
    // The means are 10.25 and 11.25. Both are exact in binary, and with one decimal the tie goes
    // to the even digit, so the second row reads 11.2 and not 11.3.
    item->stats[rsMean] = 10.25f + static_cast<float>(k);
    image->roiBuffers->push_back(std::move(item));
  }
  ChartDomain domain;
  domain.current = image;
  RecordingOwner owner;
  QPointer<TValueBufferForm> form = new TValueBufferForm(nullptr, &owner, &series.list, &domain);
  EXPECT_EQ(form->RoiBufferList->topLevelItemCount(), 2);
  EXPECT_EQ(form->RoiBufferList->headerItem()->text(3), "Area (mm^2)");
  EXPECT_EQ(form->CurrentImageLabel->text(), "Image # 3");
  form->CopyToClipboardButtonClick();
  const std::vector<std::string> lines = SplitLines(clipboard().getText());
  // A slice line, the headings and one line for each of the two regions.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Slice# 3;");
  EXPECT_EQ(lines[1], "ROI #;Mean;Median;SD;Max;Min;Area (mm^2);Xpos;Ypos;Width (pixels);Height (pixels);");
  EXPECT_EQ(lines[3], "2;11.2;0.0;0.0;0.0;0.0;0.0;1;2;10;20");

  form->RoiBufferList->setCurrentItem(form->RoiBufferList->topLevelItem(1));
  form->DeleteRoiButtonClick();
  ASSERT_FALSE(owner.messages.empty());
  EXPECT_EQ(owner.messages.back().Msg, 0x84ECu);
  // The parameter is the zero-based row, while the table and the copied text number the same
  // region 2.
  EXPECT_EQ(owner.messages.back().LParam, 1);
  // Bit 28 rebuilds the list and bit 3 then activates the selected region. As the rebuild dropped
  // the selection, row 0 is sent.
  domain.observable.notify(1ULL << 28); // rebuilt: no row selected
  domain.observable.notify(1ULL << 3);
  EXPECT_EQ(owner.messages.back().Msg, 0x84D8u);
  EXPECT_EQ(owner.messages.back().LParam, 0);

  uitest::MessageRecorder messages;
  // Replaces the file dialog, which would otherwise wait for a user. The replacement is shared by
  // the whole program and stays after this test.
  TValueBufferForm::FileChooser() = [](QWidget *) { return uitest::ScratchDir() + "/ROIvalues.txt"; };
  // Without its buffer the image supplies no rows, and the second image had none from the start.
  // Saving and copying therefore both end in a message.
  image->roiBuffers.reset();
  form->SaveAllButtonClick();
  EXPECT_EQ(messages.texts.value(0), "Nothing to save!");
  form->CopyToClipboardButtonClick();
  EXPECT_EQ(messages.texts.value(1), "Nothing to copy!");
  form->close();
  QApplication::processEvents();
  // The closing message has to be the last one the owner receives.
  EXPECT_EQ(owner.messages.back().Msg, 0x84C4u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

TEST(RoiChartWindowLinks, OpensOneWindowOfEachKindPerDomainAndReportsClosing) {
  SettingsGuard guard;
  ChartDomain domain;
  ImageSeries series(Ramp(5));
  ImageList *curveImages = &series.list;
  RoiUpdateScope scope = ruAllImages;
  std::vector<RoiChartWindowKind> closed;
  RoiChartHost host;
  host.domain = &domain;
  host.curveImages = &curveImages;
  host.images = &series.list;
  host.scope = &scope;
  host.seriesDescription = "dyn";
  // The host learns of a closed window through this callback; the order of the calls is compared
  // at the end.
  host.closed = [&](RoiChartWindowKind k) { closed.push_back(k); };
  const RoiChartWindowLinks &links = roiChartWindowLinks();
  ASSERT_TRUE(links.open);
  // The value list stores a pointer to this float, so the float must outlive it.
  float value = 2.5f;
  RoiValueList sorted{&value};
  domain.sorted = &sorted;
  // The curve window is requested twice, and the count below must still be one: an open window of
  // that kind is reused for the same domain.
  for (RoiChartWindowKind kind : {rcCurves, rcCurves, rcHistogram, rcValueBuffer})
    links.open(host, kind);
  QApplication::processEvents(); // the new histogram asks the domain for its values
  int histograms = 0;
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (auto *h = qobject_cast<THistogramForm *>(w)) {
      ++histograms;
      // A new histogram must fetch its values by itself, since this test hands it none.
      EXPECT_EQ(h->values, std::vector<float>{2.5f});
    }
  }
  EXPECT_EQ(histograms, 1);
  int curveWindows = 0;
  for (QWidget *w : QApplication::topLevelWidgets())
    curveWindows += qobject_cast<TRoiIntensityForm *>(w) != nullptr;
  EXPECT_EQ(curveWindows, 1);
  // The window is found through its domain, which serves as the key.
  TRoiIntensityForm *curves = links.curvesWindow(&domain);
  ASSERT_TRUE(curves);
  EXPECT_EQ(curves->windowTitle(), "Dynamic ROI Analysis - Series Descriptor: dyn");
  UpdateDynamicROI(curves); // the domain's direct call
  EXPECT_EQ(curves->ROIIntensityChart->Series(2)->points.size(), 5u);
  for (RoiChartWindowKind kind : {rcCurves, rcHistogram, rcValueBuffer}) {
    EXPECT_TRUE(links.isOpen(&domain, kind));
    links.close(&domain, kind);
  }
  QApplication::processEvents();
  // Closed windows are freed by a deferred delete, which has to be delivered before the domain and
  // the series on this stack go away.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(links.isOpen(&domain, rcCurves));
  // Every kind is reported exactly once, in the order of closing.
  EXPECT_EQ(closed, (std::vector<RoiChartWindowKind>{rcCurves, rcHistogram, rcValueBuffer}));
}

TEST(RoiChart, LegendBoxesHideSeriesAndAxesFollowTheData) {
  RoiChart chart;
  chart.resize(600, 400);
  chart.show();
  QApplication::processEvents();
  RoiChartSeries *a = chart.AddSeries("a");
  RoiChartSeries *range = chart.AddSeries("range");
  range->inLegend = false;
  a->points = {{0, 1}, {10, 5}};
  chart.Refresh(a);
  chart.Refresh(range);
  EXPECT_DOUBLE_EQ(chart.BottomMax(), 10);
  EXPECT_DOUBLE_EQ(chart.LeftMin(), 1);
  // The point goes to a pixel and back, and pixels are whole numbers, hence the tolerance of 0.1.
  const QPointF back = chart.ValueAt(chart.PositionOf(QPointF(4, 3)));
  EXPECT_NEAR(back.x(), 4, 0.1);
  EXPECT_NEAR(back.y(), 3, 0.1);
  int si = -1, pi = -1;
  // HitTest returns the series and point through its last two arguments: here series 0 and its
  // second point.
  EXPECT_TRUE(chart.HitTest(chart.PositionOf(QPointF(10, 5)), si, pi));
  EXPECT_EQ(si, 0);
  EXPECT_EQ(pi, 1);

  QList<QCheckBox *> boxes = chart.findChildren<QCheckBox *>();
  ASSERT_EQ(boxes.size(), 2); // built before "range" left the legend
  // Removing a series rebuilds the legend, so the boxes found before are stale and have to be
  // looked up again.
  chart.RemoveSeries(1);
  boxes = chart.findChildren<QCheckBox *>();
  ASSERT_EQ(boxes.size(), 1);
  boxes[0]->setChecked(false);
  EXPECT_FALSE(a->visible);
  // A hidden series can no longer be hit, even at the place of its point.
  EXPECT_FALSE(chart.HitTest(chart.PositionOf(QPointF(10, 5)), si, pi));

  chart.SetLeftLogarithmic(true);
  // The automatic range is turned off first, so the axis shows the given limits and not those of
  // the data.
  chart.SetLeftAutomatic(false);
  chart.SetLeftRange(1, 100);
  EXPECT_DOUBLE_EQ(chart.LeftMax(), 100);
  chart.SetLeftLogarithmic(false);
  EXPECT_FALSE(chart.LeftLogarithmic());
  // Once a series uses the free colour, the next question has to give another one.
  a->colour = chart.NextFreeColour();
  EXPECT_NE(chart.NextFreeColour(), a->colour);
  chart.CopyAsImage();
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

TEST(RoiChart, AutomaticAxesHoldWholeBarsButOnlyTheCurvesPoints) {
  // Frequencies of 2 and more: the lowest bar still rises from 0.
  for (bool bars : {true, false}) {
    RoiChart chart;
    RoiChartSeries *s = chart.AddSeries("ROI #1", bars);
    s->points = {{10, 2}, {11, 5}, {12, 9}};
    chart.Refresh(s);
    EXPECT_DOUBLE_EQ(chart.LeftMin(), bars ? 0 : 2) << bars;
    EXPECT_DOUBLE_EQ(chart.LeftMax(), 9) << bars;
    // A bar reaches 0.35 to either side of its x, so the axis runs from 10 - 0.35 = 9.65 to 12 +
    // 0.35 = 12.35. A curve needs just its points, 10 to 12.
    EXPECT_DOUBLE_EQ(chart.BottomMin(), bars ? 9.65 : 10) << bars;
    EXPECT_DOUBLE_EQ(chart.BottomMax(), bars ? 12.35 : 12) << bars;
  }
}

TEST(RoiChart, PointMarkersHoldPointsOnlyWhileShown) {
  RoiChart chart;
  RoiChartSeries *s = chart.AddSeries("curve");
  s->points = {QPointF(0, 1), QPointF(1, 3), QPointF(2, 2)};
  chart.Refresh(s);
  EXPECT_EQ(s->line->count(), 3);
  // The line has its points from the start, but hidden markers get none.
  EXPECT_EQ(s->markers->count(), 0);
  s->markersVisible = true;
  chart.Refresh(s);
  EXPECT_EQ(s->markers->count(), 3);
  EXPECT_TRUE(s->markers->isVisible());
  // Hidden again by the legend, by their style or with the series: no points left.
  for (auto hide :
       {+[](RoiChartSeries &x) { x.markerStyle = 9; }, +[](RoiChartSeries &x) { x.visible = false; },
        +[](RoiChartSeries &x) { x.markersVisible = false; }}) {
    // Undoes the previous way of hiding, so each pass tests one cause alone. Style 9 is "Nothing"
    // in the series dialog.
    s->markersVisible = true, s->markerStyle = 1, s->visible = true;
    chart.Refresh(s);
    // Confirms that the markers were filled again; otherwise the zero below would prove nothing.
    ASSERT_EQ(s->markers->count(), 3);
    hide(*s);
    chart.Refresh(s);
    EXPECT_EQ(s->markers->count(), 0);
    EXPECT_FALSE(s->markers->isVisible());
  }
}

TEST(RoiChart, StairsHoldEachValueUntilTheNextPointAndKeepTheirMarkersOnThePoints) {
  RoiChart chart;
  RoiChartSeries *s = chart.AddSeries("steps");
  s->stairs = true;
  s->markersVisible = true;
  s->points = {QPointF(0, 1), QPointF(2, 3), QPointF(5, 2)};
  chart.Refresh(s);
  // Before each later point a corner is inserted at the new x with the old y: between (0, 1) and
  // (2, 3) comes (2, 1). Three points thus become 2 * 3 - 1 = 5.
  EXPECT_EQ(s->line->points(), (QList<QPointF>{{0, 1}, {2, 1}, {2, 3}, {5, 3}, {5, 2}}));
  EXPECT_EQ(s->markers->points(), (QList<QPointF>{{0, 1}, {2, 3}, {5, 2}}));
  // Two points at one x, as a marker line: a plain vertical line.
  s->points = {QPointF(4, 0), QPointF(4, 9)};
  chart.Refresh(s);
  // At equal x the inserted corner (4, 0) coincides with the first point, so the drawn line is
  // still just the vertical one.
  EXPECT_EQ(s->line->points(), (QList<QPointF>{{4, 0}, {4, 0}, {4, 9}}));
}

TEST(RoiChart, TheTopScaleNumbersPointsAlongTheBottomAxisAndFollowsIt) {
  RoiChart chart;
  chart.resize(600, 400);
  chart.show();
  QApplication::processEvents();
  EXPECT_TRUE(chart.TopTitle().isEmpty());
  auto *view = qobject_cast<QtCharts::QChartView *>(chart.View());
  ASSERT_TRUE(view);
  const QList<QtCharts::QAbstractAxis *> axes = view->chart()->axes(Qt::Horizontal);
  ASSERT_EQ(axes.size(), 2);
  // The second horizontal axis is the top scale; the first is the bottom axis.
  QtCharts::QAbstractAxis *top = axes[1];
  chart.SetTopTitle("Scan number");
  EXPECT_EQ(chart.TopTitle(), "Scan number");
  // Shown once it has numbers too.
  EXPECT_FALSE(top->isVisible());
  using Numbers = std::vector<std::pair<int, double>>;
  chart.SetTopNumbers({0, 1.5, 3, 4.5});
  EXPECT_TRUE(top->isVisible());
  // A number is paired with its position on the bottom axis, so uneven spacing is possible.
  EXPECT_EQ(chart.TopNumbers(), (Numbers{{0, 0}, {1, 1.5}, {2, 3}, {3, 4.5}}));
  // 60 scans: every fifth, so that a dozen show; a position out of order is left out.
  std::vector<double> times;
  for (int i = 0; i < 60; ++i)
    times.push_back(2.0 * i);
  // Position 10 would be 20 but becomes 1, which lies before the 10 of number 5.
  times[10] = 1;
  chart.SetTopNumbers(times);
  const Numbers numbers = chart.TopNumbers();
  // Sixty scans in steps of five give 12 numbers, 0 to 55. Number 10 is dropped for its position,
  // which leaves 11, and 15 follows directly after 5.
  ASSERT_EQ(numbers.size(), 11u);
  EXPECT_EQ(numbers[0], (std::pair<int, double>{0, 0}));
  EXPECT_EQ(numbers[1], (std::pair<int, double>{5, 10}));
  EXPECT_EQ(numbers[2], (std::pair<int, double>{15, 30}));
  // The scale keeps the bottom axis' range.
  RoiChartSeries *s = chart.AddSeries("curve");
  s->points = {QPointF(3, 1), QPointF(40, 2)};
  chart.Refresh(s);
  for (QtCharts::QAbstractAxis *axis : axes) {
    auto *value = qobject_cast<QtCharts::QValueAxis *>(axis);
    // The two axes are of different classes without a common function for the limits, so the loop
    // tries both casts.
    auto *category = qobject_cast<QtCharts::QCategoryAxis *>(axis);
    ASSERT_TRUE(value || category);
    EXPECT_DOUBLE_EQ(value ? value->min() : category->min(), 3);
    EXPECT_DOUBLE_EQ(value ? value->max() : category->max(), 40);
  }
  // An empty list hides the scale although its title is still set.
  chart.SetTopNumbers({});
  EXPECT_FALSE(top->isVisible());
}
