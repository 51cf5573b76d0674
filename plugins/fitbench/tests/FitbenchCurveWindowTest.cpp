// Fitbench in the region curve window itself, offscreen: "Data Modelling
// ..." opens the frame in the window's panel, and a T2 fit of a region curve
// adds the fitted curve to the chart and a report to the results window.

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
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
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

} // namespace

TEST(FitbenchCurveWindow, FitsARegionCurveInTheRegionCurveWindow) {
  *TDataModAttrib::GetInstance() = TDataModAttrib();
  *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
  RecordingSink sink;
  InstallCurveFitFrame(true);
  {
    SettingsGuard guard;
    velm_test::FakeHost host;
    loadDataMod();
    CurveWindowDomain domain;
    host.active = &domain;
    RecordingOwner owner;
    ImageSeries series(Decay());
    ImageList *list = &series.list;
    RoiUpdateScope scope = ruCurrentToLast;
    QPointer<TRoiIntensityForm> form =
        new TRoiIntensityForm(nullptr, &owner, &domain, &list, &scope, &series.list);
    form->show();
    QApplication::processEvents();
    form->UpdateDynamicROI();

    form->Curvefit1->trigger();
    ASSERT_TRUE(form->dataModOpen);
    TCurveFitFrame *frame = TCurveFitFrame::existingInstance();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), form->fRightPanel);
    EXPECT_EQ(form->fRightPanel->width(), 450);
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
    delete form.data();
    unloadDataMod();
  }
  FlushFrames();
  InstallCurveFitFrame(false);
}
