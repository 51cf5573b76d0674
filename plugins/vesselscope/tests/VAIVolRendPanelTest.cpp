// The VAI analysis panel without widgets: what construction and Show load,
// the binding to the domain, the analyser and the pipeline, the progress of
// the pipeline's running task, and the perfusion series parameters.

#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Keeps a copy of the echo times the panel hands it.
class EchoMCDomain : public RecordingMCDomain {
public:
  // Null until the panel calls setTEValues or a test plants a list. The fake owns the list, and
  // getTEValues lends out a plain pointer that the next setTEValues call invalidates.
  std::unique_ptr<std::list<float>> te;
  void setTEValues(std::list<float> *values, bool structural) override {
    Rec("setTEValues", values, structural);
    te = std::make_unique<std::list<float>>(*values);
  }
  std::list<float> *getTEValues(bool structural) override {
    Rec("getTEValues", structural);
    return te.get();
  }
};

// The image window that carries the multi-channel domain.
class CarrierWindow : public StubWinDomain {
public:
  // Has to hold a TMCDomainInterface * converted to void *, not a pointer to the derived fake. A
  // void * carries no type, so a cast back to the interface is only valid from that same pointer
  // type.
  void *cookie = nullptr;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
};

// A functional series of n images of 8 x 8, DICOM or not.
std::unique_ptr<WinDomain> Functional(int n, bool dicom, const std::function<int(int, int)> &pixel) {
  // The pixel function receives the image index and the flat pixel index, 0 to 63, and its result
  // is narrowed to 16 bits, so keep values within that range.
  auto d = std::make_unique<WinDomain>();
  FillSeries(*d, n, [&](int i) {
    return NewImage(8, 8, [&](nImage &im, ImagePar &p) {
      p.fileType = dicom ? FT_DICOM : FT_NIFTI;
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = static_cast<int16_t>(pixel(i, k));
    });
  });
  d->imageSeries.sliceCount = n;
  return d;
}

// The settings are shared instances that outlive a test. Assigning a default object over each one
// resets the values while pointers and references to the instance stay valid.
void ResetSettings() {
  *MCAttrib::GetInstance() = MCAttrib();
  *VAIAttrib::GetInstance() = VAIAttrib();
  *PerfusionAttrib::GetInstance() = PerfusionAttrib();
  *GeneralAttrib::GetInstance() = GeneralAttrib();
}

// Merges the aspects into one bit set, so the order in the braces is lost: {5, 4} and {4, 5} send
// the same notification, and the receiver decides which aspect it handles first.
unsigned long long Aspects(std::initializer_list<int> aspects) {
  unsigned long long set = 0;
  for (int a : aspects)
    set |= Domain::makeAspectSet(a);
  return set;
}

// The panel is declared last and so destroyed first, while the domain and the window it was bound
// to still exist.
struct VAIPanelTest : ::testing::Test {
  EchoMCDomain domain;
  CarrierWindow window;
  double shift[3] = {0, 0, 0};
  std::unique_ptr<VAIVolRendPanel> panel;

  // The settings are reset and the old analyser deleted before the panel is built, so nothing from
  // an earlier test reaches the binding. The recorded calls are cleared last; each test therefore
  // counts only what happens after binding.
  void SetUp() override {
    ResetSettings();
    ROIAnalyzer::deleteInstance();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    panel = std::make_unique<VAIVolRendPanel>();
    panel->SetWinDomain(&window);
    domain.calls.clear();
  }
  void TearDown() override {
    panel.reset();
    // The controller is a shared instance too: a task left current here would still be current in
    // the next test.
    PipeLineController::getInstance()->SetCurrentTask(nullptr);
    ResetSettings();
  }
  PerfusionAttrib &perf() { return VAIAttrib::Perfusion(); } // the panel's own
};

TEST_F(VAIPanelTest, ConstructionSetsTheMarkerTheBaselineAndHidesTheChart) {
  // Drops the fixture's panel first, so that the values planted below can only be changed by the
  // constructor of the fresh one.
  panel.reset();
  // Values the constructor must overwrite: the baseline goes from 7 to 2 and the automatic bolus
  // range from false to true. Starting from the expected values would prove nothing.
  perf().fBaselineMax = 7;
  VAIAttrib::GetInstance()->autoBolusRange = false;
  VAIVolRendPanel fresh;
  const VAIPanelControls &c = fresh.controls;
  EXPECT_EQ(fresh.fMarkerIdx, 2);
  EXPECT_EQ(perf().fBaselineMax, 2);
  EXPECT_TRUE(VAIAttrib::GetInstance()->autoBolusRange);
  EXPECT_EQ(c.baselineMaxText, "2");
  EXPECT_EQ(c.LastImgText, "0");
  EXPECT_FALSE(c.ChartPanelVisible || c.DynSettingsPanelVisible || c.HistPanelVisible ||
               c.HysteresisChartVisible);
  EXPECT_FALSE(c.ShowRoiIntensityEnabled || c.ShowHistEnabled);
  EXPECT_EQ(c.ShowRoiIntensityCaption, "Show ROI dynamic data");
  EXPECT_EQ(c.ShowRoiIntensityGlyph, 1);
  EXPECT_EQ(c.ShowHistCaption, "Show histogram");
  EXPECT_TRUE(c.ScopeAll);
  EXPECT_EQ(c.page, VAIPanelControls::pgDisplayOptions);
  EXPECT_FALSE(fresh.fSeqParConfirmed || fresh.fCoregCheckOn || fresh.fFuncNotDicom);
  EXPECT_TRUE(fresh.fApplyGuiEdits);
}

TEST_F(VAIPanelTest, ShowOpensInAddModeAndLoadsTheSequenceParameters) {
  MCAttrib &mc = *MCAttrib::GetInstance();
  // Show must reset this tool to 0 and bring segMode along, whereas the seed grow mode, brush size
  // and sensitivity below are taken over into the controls unchanged.
  mc.drawTool = 2;
  mc.seedGrowMode = 1;
  mc.brushSize = 9;
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  vai.seedGrowSensitivity = 42;
  vai.useDicomSeqPar = false;
  vai.doGaussFit = true;
  perf().fTE = 32;
  perf().fTE2 = 95;
  // Seconds in the settings, milliseconds in the control: 1.5 is shown as a TD of 1500.
  perf().fDelT = 1.5f;
  // The fraction is cut off, not rounded: 812.9 must give an MPRwMax of 812.
  domain.r_getWinMax = 812.9f;
  domain.r_isSeqEchoes = false;
  // Ticked by hand against the setting, so the false expected after Show proves that Show loads
  // the box again.
  panel->controls.isSingleEchoSeries = true;
  panel->Show(true, 502);
  const VAIPanelControls &c = panel->controls;
  EXPECT_EQ(mc.drawTool, 0);
  EXPECT_EQ(c.segMode, 0);
  EXPECT_EQ(c.sgMode, 1);
  EXPECT_EQ(c.BrushSize, 9);
  EXPECT_EQ(c.SISens, 42);
  EXPECT_FALSE(c.UseDcmSeqPar);
  EXPECT_TRUE(c.doGaussFit);
  EXPECT_EQ(c.TE1, 32);
  EXPECT_EQ(c.TE2, 95);
  EXPECT_EQ(c.TD, 1500);
  EXPECT_FALSE(c.isSingleEchoSeries);
  EXPECT_EQ(c.TESortIndex, 1);
  EXPECT_EQ(c.MPRwMax, 812);
  EXPECT_EQ(domain.Calls("setFrameWidth"), (Calls{"setFrameWidth(502)"}));
  EXPECT_TRUE(panel->fGuiReady);

  // A confirmation holds for the panel's life; a new panel starts unconfirmed.
  panel->SeqParUpdateBitBtnClick();
  panel->Show(true, 502);
  EXPECT_TRUE(panel->fSeqParConfirmed);
  // The new panel is constructed before the assignment destroys the old one, so for a moment both
  // exist. The confirmation must not travel between them.
  panel = std::make_unique<VAIVolRendPanel>();
  EXPECT_FALSE(panel->fSeqParConfirmed);
}

TEST_F(VAIPanelTest, BindingAndShowFailures) {
  // Its cookie stays null, so the window itself is valid but offers no multi-channel domain. The
  // panel must report this with the same text as for a null window.
  CarrierWindow bare;
  const struct {
    WinDomainInterface *window;
    bool parent;
    const char *message;
  } table[] = {
      {nullptr, true, "TVAIVolRendFrame::SetWinDomain():\tNo interface."},
      {&bare, true, "TVAIVolRendFrame::SetWinDomain():\tNo interface."},
      {&window, false, "TVAIVolRendFrame::Show():\tMissing parent."},
  };
  for (const auto &row : table) {
    // A new panel for each row, since a failed binding should not influence the next. The first
    // two rows throw in SetWinDomain and never reach Show; the third binds properly and throws in
    // Show.
    VAIVolRendPanel p;
    try {
      p.SetWinDomain(row.window);
      p.Show(row.parent, 100);
      ADD_FAILURE() << row.message;
    } catch (const plat::Exception &e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST_F(VAIPanelTest, BindsTheAnalyserAndLeavesWithIt) {
  // SetUp deleted the previous analyser, so the pointers checked here were set when the fixture's
  // panel was bound.
  ROIAnalyzer *analyser = ROIAnalyzer::getInstance();
  EXPECT_EQ(analyser->fDomain, &window);
  EXPECT_EQ(analyser->fMCDomain, &domain);
  // The panel hears the pipeline from binding on.
  Task task("InterCoreg", 0, nullptr, nullptr);
  // The task has to be current before its progress starts, because the bar is reached through the
  // controller and not by the task directly.
  PipeLineController::getInstance()->SetCurrentTask(&task);
  task.InitProgress("Co-registration", 0, 20);
  EXPECT_TRUE(panel->controls.ProgressBar.visible);

  // Before Volumetrix deletes the domain the window lets go of it, for the
  // analyser as well.
  panel->DetachFromDomain();
  // Detaching clears the domain pointer in two places, the panel and the shared analyser. Clearing
  // only the panel's would leave the analyser with a pointer to a deleted domain.
  EXPECT_EQ(ROIAnalyzer::getInstance()->fMCDomain, nullptr);
  EXPECT_EQ(panel->fMCDomain, nullptr);
  domain.notify(Aspects({60})); // reaches no one
  EXPECT_EQ(domain.Count("getOvlShift"), 0);

  // The task is still current at this point, so the step that follows would run into the destroyed
  // panel if it were still registered with the pipeline.
  panel.reset();
  // Neither a new notification nor the analyser reaches the old panel.
  task.StepProgress();
  EXPECT_EQ(ROIAnalyzer::getInstance()->fDomain, nullptr);
  PipeLineController::getInstance()->SetCurrentTask(nullptr);
}

TEST_F(VAIPanelTest, PipelineProgressOnTheBar) {
  Task task("InterCoreg", 0, nullptr, nullptr);
  // Gives the task value 3 of 40, the numbers a row shows wherever the panel reads the bar from
  // the current task.
  task.SetProgress(3, 40);
  using Bar = VAIPanelControls::Bar;
  // Bars read minimum, maximum, value, visible. Aspects 5 and 7 load the bar from the current task
  // and do nothing without one; 6 adds one to the value, 3 to 4, even without a task; 4 and 8 set
  // the value to 0 and hide the bar; 2 and 3 are ignored.
  const struct {
    std::initializer_list<int> aspects;
    bool withTask;
    Bar before, after;
    int repaints, steps;
  } table[] = {
      // 5 comes first: 4 in the same set is not handled.
      {{5, 4}, true, {0, 100, 0, false}, {0, 40, 3, true}, 1, 0},
      {{5, 7}, false, {0, 100, 9, false}, {0, 100, 9, false}, 0, 0},
      {{7}, true, {0, 100, 9, true}, {0, 40, 3, true}, 1, 0},
      {{6}, false, {0, 40, 3, true}, {0, 40, 4, true}, 1, 1},
      {{4, 8}, false, {0, 40, 3, true}, {0, 40, 0, false}, 1, 0},
      {{8}, true, {0, 40, 3, true}, {0, 40, 0, false}, 1, 0},
      {{2, 3}, true, {0, 40, 3, true}, {0, 40, 3, true}, 0, 0},
  };
  int repaints = 0, steps = 0;
  panel->progressBarChanged = [&] { ++repaints; };
  panel->progressStepped = [&] { ++steps; };
  for (const auto &row : table) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(row.aspects)));
    // The task is switched before the bar and the counters are set, so that nothing the switch
    // itself triggers is counted for the row.
    PipeLineController::getInstance()->SetCurrentTask(row.withTask ? &task : nullptr);
    panel->controls.ProgressBar = row.before;
    repaints = steps = 0;
    PipeLineController::getInstance()->notify(Aspects(row.aspects));
    const Bar &bar = panel->controls.ProgressBar;
    EXPECT_EQ(bar.minimum, row.after.minimum);
    EXPECT_EQ(bar.maximum, row.after.maximum);
    EXPECT_EQ(bar.value, row.after.value);
    EXPECT_EQ(bar.visible, row.after.visible);
    EXPECT_EQ(repaints, row.repaints);
    EXPECT_EQ(steps, row.steps);
  }
  // The domain's aspects of the same numbers leave the bar alone.
  panel->controls.ProgressBar = {0, 40, 3, true};
  // The panel must tell the two senders apart. Taken for pipeline aspects, 4 or 8 would zero and
  // hide the bar, and 6 would move it to 4.
  domain.notify(Aspects({4, 5, 6, 8}));
  EXPECT_EQ(panel->controls.ProgressBar.value, 3);
  EXPECT_TRUE(panel->controls.ProgressBar.visible);
}

TEST_F(VAIPanelTest, AShiftFromAViewerIsShownAndNotPushedBack) {
  shift[0] = 1.5;
  shift[1] = -2;
  shift[2] = 3.25;
  domain.r_getOvlShift = shift;
  // Starts as true, so the check below also fails if the callback is never reached. The callback
  // samples the flag while the notification is still being handled; afterwards it must be true
  // again.
  bool applyWhileShown = true;
  panel->afterNotification = [&] { applyWhileShown = panel->fApplyGuiEdits; };
  domain.notify(Aspects({60}));
  EXPECT_EQ(panel->controls.XTrans, 1.5);
  EXPECT_EQ(panel->controls.YTrans, -2);
  EXPECT_EQ(panel->controls.ZTrans, 3.25);
  EXPECT_FALSE(applyWhileShown);
  EXPECT_TRUE(panel->fApplyGuiEdits);
  // The complete call list: the shift is read once and no setter follows, so showing it in the
  // controls did not send it back to the viewers.
  EXPECT_EQ(domain.calls, (Calls{"getOvlShift()"}));
}

TEST_F(VAIPanelTest, DynamicCurvesRedrawOnlyWhenTheirChartIsShown) {
  int redraws = 0;
  panel->updateDynCurves = [&] { ++redraws; };
  // A redraw needs both conditions, the chart visible and the dynamic analysis page open; the
  // second and third rows each lack one of them.
  const struct {
    bool chart;
    int page, redraws;
  } table[] = {{true, VAIPanelControls::pgDynamicRoiAnalysis, 1},
               {false, VAIPanelControls::pgDynamicRoiAnalysis, 0},
               {true, VAIPanelControls::pgRoiStats, 0}};
  shift[0] = 4;
  domain.r_getOvlShift = shift;
  for (const auto &row : table) {
    redraws = 0;
    panel->controls.ChartPanelVisible = row.chart;
    panel->controls.page = row.page;
    // Set back to 0 so that the 4 expected below must come from this row's notification.
    panel->controls.XTrans = 0;
    domain.notify(Aspects({12, 60}));
    EXPECT_EQ(redraws, row.redraws);
    EXPECT_EQ(panel->controls.XTrans, 4); // the rest of the set is still handled
  }
}

// Aspect 12 sits in the middle of the set, so leaving the handler early at the hidden chart would
// lose the effects of the others checked here.
TEST_F(VAIPanelTest, AHiddenChartSkipsOnlyTheCurveAspect) {
  int redraws = 0, overlay = 0, stats = 0;
  panel->updateDynCurves = [&] { ++redraws; };
  panel->overlayTrackBarChanged = [&] { ++overlay; };
  panel->roiStatsChanged = [&] { ++stats; };
  // The value text uses the panel's own separator and two decimals, so 12.5 becomes 12,50.
  panel->decimalPoint = ',';
  panel->controls.ChartPanelVisible = false;
  panel->controls.page = VAIPanelControls::pgDynamicRoiAnalysis;
  domain.r_getActiveDispWin = 4;
  domain.r_getWinMax = 640.7f;
  domain.r_getOvlPxVal = 12.5f;
  shift[2] = 7;
  domain.r_getOvlShift = shift;
  domain.notify(Aspects({4, 12, 5, 14, 60, 62}));
  const VAIPanelControls &c = panel->controls;
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(c.FwMax, 640);
  EXPECT_EQ(overlay, 1);
  EXPECT_EQ(stats, 1);
  EXPECT_EQ(c.page, VAIPanelControls::pgRoiStats); // no dynamic scans in the active viewer
  EXPECT_EQ(c.ZTrans, 7);
  EXPECT_EQ(c.OvlPxValText, "12,50");
  EXPECT_TRUE(panel->fGuiReady);
}

TEST_F(VAIPanelTest, UpdateHandsTheEchoTimesAndStoresTheTemporalResolution) {
  // With a single echo only TE1 is handed over and the stored second echo time keeps its 105,
  // although the control says 98. With two echoes both are handed over and 98 is stored.
  const struct {
    bool singleEcho;
    std::list<float> handed;
    float te2;
  } table[] = {{false, {28, 98}, 98}, {true, {28}, 105}};
  for (const auto &row : table) {
    perf().fTE2 = 105;
    // Emptied for each row, so the assertion after the click proves that this click handed a list
    // over; it also guards the dereference that follows.
    domain.te.reset();
    domain.calls.clear();
    VAIPanelControls &c = panel->controls;
    c.isSingleEchoSeries = row.singleEcho;
    c.TE1 = 28;
    c.TE2 = 98;
    c.TD = 1500;
    panel->SeqParUpdateBitBtnClick();
    ASSERT_TRUE(domain.te);
    EXPECT_EQ(*domain.te, row.handed);
    EXPECT_EQ(perf().fTE, 28);
    EXPECT_EQ(perf().fTE2, row.te2);
    EXPECT_FLOAT_EQ(perf().fDelT, 1.5f);
    EXPECT_EQ(VAIAttrib::GetInstance()->isSingleEchoSeries, row.singleEcho);
    // No functional series: no 4D parameters, but the analyser extracts and the update is confirmed.
    EXPECT_EQ(domain.Count("update4DParameters"), 0);
    EXPECT_EQ(domain.Count("get4DScanList"), 1);
    EXPECT_TRUE(panel->fSeqParConfirmed);
  }
  // With a functional series present the same click additionally updates the 4D parameters, and
  // the analyser still extracts exactly once.
  auto func = Functional(2, true, [](int, int k) { return k; });
  domain.r_getFuncDomain = func.get();
  domain.calls.clear();
  panel->SeqParUpdateBitBtnClick();
  EXPECT_EQ(domain.Calls("update4DParameters"), (Calls{"update4DParameters(false)"}));
  EXPECT_EQ(domain.Count("get4DScanList"), 1);
}

TEST_F(VAIPanelTest, SortingAndTheDicomBox) {
  // Index 1 must arrive as false and index 0 as true, the reverse of a plain conversion of the
  // index to bool.
  panel->controls.TESortIndex = 1;
  panel->TESortComboBoxChange();
  panel->controls.TESortIndex = 0;
  panel->TESortComboBoxChange();
  EXPECT_EQ(domain.Calls("setSeqEchoes"), (Calls{"setSeqEchoes(false, false)", "setSeqEchoes(true, false)"}));
  // Setting and control are made to disagree, so a handler that copied more than the DICOM box
  // would be noticed.
  VAIAttrib::GetInstance()->isSingleEchoSeries = false;
  panel->controls.UseDcmSeqPar = false;
  panel->controls.isSingleEchoSeries = true;
  panel->UseDcmParCheckBoxClick();
  EXPECT_FALSE(VAIAttrib::GetInstance()->useDicomSeqPar);
  EXPECT_FALSE(VAIAttrib::GetInstance()->isSingleEchoSeries); // applied by "Update" only
}

TEST_F(VAIPanelTest, ANewFunctionalSeriesTakesThePanelsEchoTimesAndItsNoiseLevel) {
  // The largest pixel is 5 * 3 + 63 * 63 = 3984, well within 16 bits.
  auto func = Functional(4, false, [](int i, int k) { return 5 * i + k * k; });
  domain.r_getFuncDomain = func.get();
  // Three times are planted, and the panel's two must replace the whole list, not merge with it.
  domain.te = std::make_unique<std::list<float>>(std::list<float>{12, 45, 80}); // the series' own
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  // Unusual values that must survive the notification, since this series is not DICOM.
  g.TR = 777;
  g.flipAngle = 7;
  panel->controls.TE1 = 31;
  panel->controls.TE2 = 102;
  domain.notify(Aspects({28}));
  EXPECT_EQ(*domain.te, (std::list<float>{31, 102}));
  EXPECT_TRUE(panel->fFuncNotDicom);
  int lower = 0, upper = 0;
  // The expected range is computed from the same series with the same arguments instead of being
  // written out, so this test checks how the panel uses the result, not the algorithm. The check
  // on upper keeps two zeros from passing as a match.
  TImageVolume(func.get(), nullptr, true).FindNoiseRange(lower, upper, -1, false);
  EXPECT_GT(upper, 0);
  const VAIPanelControls &c = panel->controls;
  EXPECT_EQ(c.NoiseLevelMax, upper);
  EXPECT_EQ(c.NoiseLevelPos, lower);
  EXPECT_EQ(c.NoiseLevelText, std::to_string(lower));
  EXPECT_EQ(domain.Calls("setNoiseLevel"), (Calls{"setNoiseLevel(" + std::to_string(lower) + ")"}));
  EXPECT_EQ(g.TR, 777);
  EXPECT_EQ(g.flipAngle, 7);
}

} // namespace
