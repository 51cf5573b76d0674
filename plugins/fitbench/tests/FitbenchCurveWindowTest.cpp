// Fitbench in the region curve window itself, offscreen: "Data Modelling
// ..." opens the frame in the window's panel, and a T2 fit of a region curve
// adds the fitted curve to the chart and a report to the results window.

#include "parameters/GeneralAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "plugins/fitbench/DataModPluginInstance.h"
#include "plugins/fitbench/TDataModAttrib.h"
#include "plugins/fitbench/tests/FitbenchUiSupport.h"
#include "plugins/fitbench/ui/TCurveFitFrame.h"
#include "plugins/fitbench/ui/TDataModResultsWin.h"
#include "regionkit/tests/ChartTestSupport.h"
#include "regionkit/tests/RegionkitTestSupport.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TRoiIntensityForm.h"
#include "testsupport/FakeHost.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

// ---- In the region curve window

namespace {

class CurveWindowDomain : public FakeRoiDomain {
public:
  Observable observable;
  std::map<std::string, void *> cookies;
  Observable *getObservable() override { return &observable; }
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  int getSliceCount() override { return 1; }
  bool getSeqSlices() override { return true; }
  bool canDoImageArithm() override { return true; }
};

std::vector<float> Decay() {
  std::vector<float> v;
  for (int i = 1; i <= 32; ++i)
    v.push_back(900.0f * std::exp(-0.02f * 10.0f * i) + 5.0f);
  return v;
}

// The region curve window over a series of region means, with Fitbench
// loaded on a host whose active window is the curve window's.
struct CurveWindow {
  explicit CurveWindow(const std::vector<float> &means, float sd = 1.0f) : series(means, sd) {
    loadDataMod();
    host.active = &domain;
    form = new TRoiIntensityForm(nullptr, &owner, &domain, &list, &scope, &series.list);
    form->show();
    QApplication::processEvents();
    form->UpdateDynamicROI();
  }
  ~CurveWindow() {
    delete form.data();
    unloadDataMod();
  }
  SettingsGuard guard;
  velm_test::FakeHost host;
  CurveWindowDomain domain;
  RecordingOwner owner;
  ImageSeries series;
  ImageList *list = &series.list;
  RoiUpdateScope scope = ruCurrentToLast;
  QPointer<TRoiIntensityForm> form;
};

// The region's curve selected and "Fit Curve": the fitted curve the chart
// gained, null when none or a message came.
const RoiChartSeries *FitTheCurve(TRoiIntensityForm *form, TCurveFitFrame *frame, const RecordingSink &sink) {
  form->ROIIntensityChartClickSeries(2, 0, Qt::LeftButton, Qt::NoModifier, QPoint());
  const int before = form->ROIIntensityChart->SeriesCount();
  frame->FitBitBtn->click();
  EXPECT_TRUE(sink.texts.empty()) << sink.texts.front();
  if (!sink.texts.empty() || form->ROIIntensityChart->SeriesCount() != before + 1)
    return nullptr;
  return form->ROIIntensityChart->Series(before);
}

} // namespace

TEST(FitbenchCurveWindow, FitsARegionCurveInTheRegionCurveWindow) {
  *TDataModAttrib::GetInstance() = TDataModAttrib();
  *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
  RecordingSink sink;
  InstallCurveFitFrame(true);
  {
    CurveWindow window(Decay());
    CurveWindowDomain &domain = window.domain;
    TRoiIntensityForm *form = window.form;

    form->Curvefit1->trigger();
    ASSERT_TRUE(form->dataModOpen);
    TCurveFitFrame *frame = TCurveFitFrame::existingInstance();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), form->fRightPanel);
    EXPECT_EQ(form->fRightPanel->width(), 450);
    // The frame shows whole, or scrolls to "Fit Curve" at its bottom right
    // (the test's screen is narrower than the window).
    QApplication::processEvents();
    form->fRightScroll->ensureWidgetVisible(frame->FitBitBtn);
    QWidget *view = form->fRightScroll->viewport();
    const QRect fit(frame->FitBitBtn->mapTo(view, QPoint(0, 0)), frame->FitBitBtn->size());
    EXPECT_TRUE(view->rect().contains(fit))
        << fit.right() << "," << fit.bottom() << " in " << view->width() << " x " << view->height();
    EXPECT_EQ(domain.cookies["DataModDomainInterface"],
              static_cast<TDataModDomainInterface *>(frame->domain()));

    // A T2 fit of the region curve over echo times 10 .. 320 ms.
    form->curves.xValues.clear();
    for (int i = 1; i <= 32; ++i)
      form->curves.xValues.push_back(10.0f * i);
    form->curves.xScale = xsEchoTime;
    form->curves.rangeStart = 0;
    form->curves.rangeEnd = 31;
    form->ROIIntensityChartClickSeries(2, 0, Qt::LeftButton, Qt::NoModifier, QPoint());
    const int before = form->ROIIntensityChart->SeriesCount();
    frame->PageControl->setCurrentIndex(cpExponential);
    frame->FitBitBtn->click();
    EXPECT_TRUE(sink.texts.empty()) << sink.texts.front();
    ASSERT_EQ(form->ROIIntensityChart->SeriesCount(), before + 1);
    EXPECT_TRUE(form->ROIIntensityChart->Series(before)->title.startsWith("T2 relaxation fit"));
    ASSERT_NE(frame->resultsWindow(), nullptr);
    const std::vector<std::string> lines = frame->resultsWindow()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "R2/R2* mono-exponential fit:");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(28, '-')), 1);

    // "<< Hide" closes the panel of the window.
    frame->HideButton->click();
    EXPECT_FALSE(form->dataModOpen);
  }
  FlushFrames();
  InstallCurveFitFrame(false);
}

// A linear fit over the image range typed in the frame (after a request with
// no curve selected, which leaves the frame without the curve's points): the
// range lines mark the typed points, the line is fitted over them, as a
// plain least-squares fit of those points gives, and drawn at them.
TEST(FitbenchCurveWindow, ALinearFitUsesTheRangeTyped) {
  *TDataModAttrib::GetInstance() = TDataModAttrib();
  RecordingSink sink;
  std::vector<QString> boxes;
  TMessageBoxes::TestHook() = [&](TMessageBoxes::Kind, const QString &text) {
    boxes.push_back(text);
    return false;
  };
  InstallCurveFitFrame(true);
  {
    // A bolus: a steep rise over images 0 .. 24, then a plateau slowly falling.
    std::vector<float> y;
    for (int i = 0; i < 40; ++i)
      y.push_back(i < 25 ? 300.0f + 10.0f * i : 600.5f - 0.01f * i + ((i % 3) - 1) * 0.4f);
    CurveWindow window(y, 0.0f);
    TRoiIntensityForm *form = window.form;
    form->Curvefit1->trigger();
    TCurveFitFrame *frame = TCurveFitFrame::existingInstance();
    ASSERT_NE(frame, nullptr);
    frame->PageControl->setCurrentIndex(cpLinear);
    frame->FitBitBtn->click(); // no curve selected yet
    EXPECT_EQ(boxes,
              std::vector<QString>{"No series has been selected.\nPlease click on desired series for data "
                                   "modelling"});
    // Typed as a user types, one digit after the other.
    for (int v : {2, 25})
      frame->LinMinEdit->setValue(v);
    for (int v : {3, 39})
      frame->LinMaxEdit->setValue(v);
    EXPECT_EQ(form->curves.rangeStart, 25);
    EXPECT_EQ(form->curves.rangeEnd, 39);
    const std::vector<float> &x = form->curves.xValues;
    ASSERT_EQ(x.size(), 40u);
    EXPECT_EQ(form->MinLabel->text(), QString("Min: %1 (25)").arg(double(x[25]), 0, 'f', 1));
    EXPECT_EQ(form->MaxLabel->text(), QString("Max: %1 (39)").arg(double(x[39]), 0, 'f', 1));
    // The readouts apart from each other, in the chart's bottom corners.
    EXPECT_FALSE(form->MinLabel->geometry().intersects(form->MaxLabel->geometry()));
    EXPECT_GT(form->MinLabel->y(), form->ROIIntensityChart->height() / 2);

    const RoiChartSeries *fitted = FitTheCurve(form, frame, sink);
    ASSERT_NE(fitted, nullptr);
    EXPECT_TRUE(fitted->title.startsWith("Linear fit"));
    // Least squares over images 25 .. 39.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 25; i <= 39; ++i) {
      sx += x[i];
      sy += y[i];
      sxx += double(x[i]) * x[i];
      sxy += double(x[i]) * y[i];
    }
    const double n = 15, slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), intercept = (sy - slope * sx) / n;
    ASSERT_EQ(fitted->points.size(), 15u);
    for (size_t k = 0; k < fitted->points.size(); ++k) {
      EXPECT_DOUBLE_EQ(fitted->points[k].x(), x[25 + k]);
      EXPECT_NEAR(fitted->points[k].y(), intercept + slope * x[25 + k], 0.01) << k;
    }
    frame->HideButton->click();
  }
  TMessageBoxes::TestHook() = nullptr;
  FlushFrames();
  InstallCurveFitFrame(false);
}

// Choosing "Linear" with the range lines at images 4 and 28: the range boxes
// read 4 and 28, and the line is fitted over those images and drawn at them.
TEST(FitbenchCurveWindow, TheLinearPageStartsFromTheRangeLines) {
  *TDataModAttrib::GetInstance() = TDataModAttrib();
  RecordingSink sink;
  SettingsGuard keep;
  GeneralAttrib::GetInstance()->preBolusMax = 4;
  GeneralAttrib::GetInstance()->lastDynamic = 29;
  InstallCurveFitFrame(true);
  {
    // Flat before image 4, a straight rise over 4 .. 28, a plateau after.
    std::vector<float> y;
    for (int i = 0; i < 32; ++i)
      y.push_back(300.0f + 12.0f * static_cast<float>(std::clamp(i, 4, 28) - 4));
    CurveWindow window(y, 0.0f);
    TRoiIntensityForm *form = window.form;
    ASSERT_EQ(form->curves.rangeStart, 4);
    ASSERT_EQ(form->curves.rangeEnd, 28);
    form->Curvefit1->trigger();
    TCurveFitFrame *frame = TCurveFitFrame::existingInstance();
    ASSERT_NE(frame, nullptr);
    frame->PageControl->setCurrentIndex(cpLinear);
    EXPECT_EQ(frame->LinMinEdit->value(), 4);
    EXPECT_EQ(frame->LinMaxEdit->value(), 28);

    const RoiChartSeries *fitted = FitTheCurve(form, frame, sink);
    ASSERT_NE(fitted, nullptr);
    const std::vector<float> &x = form->curves.xValues;
    ASSERT_EQ(fitted->points.size(), 25u);
    for (size_t k = 0; k < fitted->points.size(); ++k) {
      EXPECT_DOUBLE_EQ(fitted->points[k].x(), x[4 + k]) << k;
      EXPECT_NEAR(fitted->points[k].y(), y[4 + k], 0.01) << k;
    }
    frame->HideButton->click();
  }
  FlushFrames();
  InstallCurveFitFrame(false);
}
