// The VAI panel's display rules: the co-registration check beside the
// pipeline's progress bar, the overlay toggle's state, the analysis scopes,
// the noise level, the dynamic-data panel and the handlers it shares with
// the multi-channel panel.

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/PipeLineController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Hands the multi-channel domain to the panel by way of the window's cookie, the route
// SetWinDomain uses in this fixture; other keys get null.
class CarrierWindow : public StubWinDomain {
public:
  void *cookie = nullptr;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
};

// Notes the baseline end the analyser extracts its mean curves with.
class ExtractingMCDomain : public RecordingMCDomain {
public:
  std::vector<int> baselineAtExtraction;
  MCVolumeList *get4DScanList(bool structural) override {
    Rec("get4DScanList", structural);
    // The setting is read at the moment of the call, so the log shows whether the new baseline had
    // been stored before the extraction began. A value stored too late would appear here as the
    // old one.
    baselineAtExtraction.push_back(VAIAttrib::Perfusion().fBaselineMax);
    return nullptr;
  }
};

// Connects a panel to a domain that logs its calls, with the real analyser behind it. Tests set
// the domain's r_ fields as answers, call a handler, and then check the panel's controls and the
// call log.
struct VAIDisplayTest : ::testing::Test {
  ExtractingMCDomain domain;
  CarrierWindow window;
  StubWinDomain functional;
  std::unique_ptr<VAIVolRendPanel> panel;
  int barShown = 0;

  void SetUp() override {
    ROIAnalyzer::deleteInstance();
    // A void pointer carries no type, so the address stored must already be that of the interface
    // part. Storing the address of the domain object itself could be wrong if that base does not
    // lie at its start.
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    panel = std::make_unique<VAIVolRendPanel>();
    panel->SetWinDomain(&window);
    panel->progressBarChanged = [this] { ++barShown; };
    // Attaching the panel may already have logged calls; the tests compare complete logs and need
    // an empty one.
    domain.calls.clear();
  }
  void TearDown() override {
    panel.reset();
    // The controller outlives the test, so its current task is cleared for the next one.
    PipeLineController::getInstance()->SetCurrentTask(nullptr);
  }
  VAIPanelControls &c() { return panel->controls; }
};

TEST_F(VAIDisplayTest, CoregCheckTogglesAndHidesAProgressBarLeftVisible) {
  domain.r_getFuncDomain = &functional;
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    domain.calls.clear();
    barShown = 0;
    // Made visible before each click, as a finished pipeline may leave it. The toggle has to hide
    // it and report the change once, both when switching on and when switching off.
    c().ProgressBar.visible = true;
    panel->ToggleCoregActionExecute();
    EXPECT_EQ(panel->fCoregCheckOn, on);
    EXPECT_EQ(c().CoregPanelVisible, on);
    EXPECT_FALSE(c().ProgressBar.visible);
    EXPECT_EQ(barShown, 1);
    EXPECT_EQ(domain.calls, (Calls{"setInteractionMode(1, true)",
                                   std::string("toggleCheckCoreg(") + (on ? "true" : "false") + ")"}));
    panel->ToggleCoregActionUpdate();
    EXPECT_TRUE(c().CheckCoregEnabled);
    // The caption names what the next click would do, so it reads "Hide" while the check is on.
    EXPECT_EQ(c().checkCoregCaption, on ? "Hide struct <-> func coreg" : "Show struct <-> func coreg");
  }
  domain.r_getFuncDomain = nullptr;
  panel->ToggleCoregActionUpdate();
  EXPECT_FALSE(c().CheckCoregEnabled);
}

TEST_F(VAIDisplayTest, OverlayActionFollowsTheOverlayAndIsDisabledDuringTheCheck) {
  struct Case {
    bool has, coreg, on;
    bool enabled;
    const char *caption;
  };
  // Enabled needs an overlay and no running check, while tick and caption follow the overlay's
  // display alone. An overlay that is on during the check therefore reads "Hide overlay" but
  // cannot be clicked.
  const std::vector<Case> cases = {
      {true, false, true, true, "Hide overlay"},
      {true, true, true, false, "Hide overlay"},
      {true, true, false, false, "Show overlay"},
      {false, false, false, false, "Show overlay"},
  };
  domain.r_getOvlName = "rCBV";
  for (const Case &k : cases) {
    SCOPED_TRACE(k.caption);
    domain.r_getHasOverlay = k.has;
    domain.r_getCheckCoregStatusOn = k.coreg;
    domain.r_getOverlayOn = k.on;
    // The domain's check state holds, not the panel's flag.
    panel->fCoregCheckOn = !k.coreg;
    panel->ToggleOverlayActionUpdate();
    EXPECT_EQ(c().ToggleOvlEnabled, k.enabled);
    EXPECT_EQ(c().ToggleOvlChecked, k.on);
    EXPECT_EQ(c().ToggleOvlCaption, k.caption);
    EXPECT_EQ(c().CurrentOvlName, "rCBV");
  }
}

TEST_F(VAIDisplayTest, ScopeButtonsSetOnlyTheScope) {
  panel->VoiScopeRadioButtonClick();
  panel->doGaussFitRadioButtonClick();
  panel->doGammaFitRadioButtonClick();
  // The VOI scope button and both fit buttons reach no domain call; mask and all pass 0 and 2.
  EXPECT_TRUE(domain.calls.empty());
  panel->MaskScopeRadioButtonClick();
  panel->ScopeAllRadioButtonClick();
  EXPECT_EQ(domain.calls, (Calls{"setVOIAnalysisScope(0)", "setVOIAnalysisScope(2)"}));
}

// Moving the track bar sends the level to the domain each time, but asks for its display only when
// the box is ticked. Unticking the box sends an explicit false, as the last step shows.
TEST_F(VAIDisplayTest, NoiseLevelTrackBarShowsTheLevelWhileAsked) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    domain.calls.clear();
    c().NoiseLevelPos = 37;
    c().ShowNoiseLevel = show;
    panel->SetNoiseLevelTrackBarChange();
    EXPECT_EQ(c().NoiseLevelText, "37");
    Calls expected{"setNoiseLevel(37)"};
    if (show)
      expected.push_back("showNoiseLevel(true)");
    EXPECT_EQ(domain.calls, expected);
  }
  domain.calls.clear();
  c().ShowNoiseLevel = false;
  panel->ShowNoiseLevelCheckBoxClick();
  EXPECT_EQ(domain.calls, (Calls{"showNoiseLevel(false)"}));
}

TEST_F(VAIDisplayTest, DynamicDataPageEnabling) {
  bool mask = true;
  struct Case {
    bool *mask;
    bool func, settings;
    int echoes;
  };
  // Each control has its own condition: the mask curve needs a resampled mask, the region data a
  // functional series, and the input function button the open settings panel. The loops need
  // exactly two echoes, so both 1 and 3 disable them.
  for (const Case &k :
       std::vector<Case>{{&mask, true, true, 2}, {nullptr, false, false, 1}, {&mask, true, false, 3}}) {
    domain.r_getResampledLesionMask = k.mask;
    domain.r_getFuncDomain = k.func ? &functional : nullptr;
    domain.r_getTEcount = k.echoes;
    c().DynSettingsPanelVisible = k.settings;
    panel->RoiIntensityUpdateActionUpdate();
    EXPECT_EQ(c().ShowLesionMaskCurveEnabled, k.mask != nullptr);
    EXPECT_EQ(c().ShowRoiIntensityEnabled, k.func);
    EXPECT_EQ(c().SetAsAIFEnabled, k.settings);
    EXPECT_EQ(c().ShowLoopsEnabled, k.echoes == 2);
  }
}

// The button opens and closes chart and settings together, and its caption and glyph describe the
// next click. No domain call is involved, so opening the page extracts nothing by itself.
TEST_F(VAIDisplayTest, DynamicDataButtonTogglesBothPanelsAlone) {
  ASSERT_FALSE(c().ChartPanelVisible);
  panel->ShowRoiIntensityBitBtnClick();
  EXPECT_TRUE(c().ChartPanelVisible && c().DynSettingsPanelVisible);
  EXPECT_EQ(c().ShowRoiIntensityCaption, "Hide ROI dynamic data");
  EXPECT_EQ(c().ShowRoiIntensityGlyph, 0);
  panel->ShowRoiIntensityBitBtnClick();
  EXPECT_FALSE(c().ChartPanelVisible || c().DynSettingsPanelVisible);
  EXPECT_EQ(c().ShowRoiIntensityCaption, "Show ROI dynamic data");
  EXPECT_EQ(c().ShowRoiIntensityGlyph, 1);
  EXPECT_TRUE(domain.calls.empty());
}

TEST_F(VAIDisplayTest, MouseUpEndsTheBaselineAtTheMarkerAndRebuildsTheCurves) {
  std::vector<std::string> order;
  // The curve update is a replaceable callback, so this stub stands in for the real rebuild and
  // notes that it was asked for once.
  panel->updateDynCurves = [&] { order.push_back("curves"); };
  // Dragged or not, with either marking choice.
  for (int choice : {0, 1}) {
    SCOPED_TRACE(choice);
    order.clear();
    domain.baselineAtExtraction.clear();
    // Put back to 2 in every round, so the 7 or 8 seen afterwards must come from this mouse
    // release.
    VAIAttrib::Perfusion().fBaselineMax = 2;
    c().MarkedImageAsIndex = choice;
    panel->fMarkerIdx = 7 + choice;
    panel->fMarkerDragging = choice == 0;
    panel->ROIIntensityChartMouseUp();
    EXPECT_FALSE(panel->fMarkerDragging);
    EXPECT_EQ(VAIAttrib::Perfusion().fBaselineMax, 7 + choice);
    // One extraction, made with the new baseline: the setting has to be stored before the mean
    // curves are read again, or they would be built on the old range.
    EXPECT_EQ(domain.baselineAtExtraction, (std::vector<int>{7 + choice}));
    EXPECT_EQ(order, (std::vector<std::string>{"curves"}));
  }
}

TEST_F(VAIDisplayTest, SharedHandlersReachTheDomainWithThePanelsControls) {
  struct Case {
    const char *name;
    void (VAIVolRendPanel::*handler)();
    Calls calls;
  };
  // The level handlers first make their window active, 1 for the MPR and 4 for the functional
  // view, because the level call that follows carries no window number. The full log is compared,
  // so a swapped order fails.
  const std::vector<Case> cases = {
      {"MPR max",
       &VAIVolRendPanel::MPRwMaxSpinEditChange,
       {"setActiveDispWin(1, true)", "setWinMax(300, true, true)"}},
      {"func min",
       &VAIVolRendPanel::FwMinSpinEditChange,
       {"setActiveDispWin(4, true)", "setWinMin(7, false, true)"}},
      {"link", &VAIVolRendPanel::LinkLWCheckBoxClick, {"setLinkLevelWidth(true)"}},
      {"opacity", &VAIVolRendPanel::OvlOpacityTrackBarChange, {"setOvlOpacity(0.25, true)"}},
      {"ROI size", &VAIVolRendPanel::ROISizeComboBoxChange, {"setRoiCursorSize(5)"}},
      {"stats mask", &VAIVolRendPanel::StatsScopeMaskRadioButtonClick, {"setVOIStatsScope(0)"}},
      {"stats all", &VAIVolRendPanel::StatsScopeAllRadioButtonClick, {"setVOIStatsScope(2)"}},
      {"source", &VAIVolRendPanel::RoiSourceActionExecute, {"setIsRoiFromOvl(true)"}},
      {"level reset", &VAIVolRendPanel::MPRWinLevelResetBitBtnClick, {"resetWinLevelWidth(true)"}},
  };
  // Marks the panel as loaded, so that handlers which ignore changes during loading respond.
  panel->fGuiReady = true;
  c().MPRwMax = 300, c().FwMin = 7;
  // The track bar counts in percent: 25 reaches the domain as 0.25.
  c().OvlOpacityPos = 25;
  c().ROISizeText = "5";
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    domain.calls.clear();
    (panel.get()->*k.handler)();
    EXPECT_EQ(domain.calls, k.calls);
  }
  // Without a domain they do nothing.
  panel->DetachFromDomain();
  // These calls carry no expectation; the test passes if each handler returns with no domain to
  // call.
  for (const Case &k : cases)
    (panel.get()->*k.handler)();
}

TEST_F(VAIDisplayTest, PaletteChangeResetsTheWindowAndRefreshesTheHistogram) {
  int refreshed = 0;
  panel->histogramColoursChanged = [&] { ++refreshed; };
  // The panel counts palettes from 0 and the domain from 1 here: index 3 is sent as palette 4,
  // while the colour bar keeps index 3.
  c().PalIndex = 3; // flow: signed values
  // Excluding negative values would hide half of a signed map, so choosing this palette has to
  // clear the option.
  c().ExclNeg = true;
  c().OvlWinPos = 10;
  panel->PalComboBoxChange();
  EXPECT_TRUE(panel->fSymmetricOvlWindow);
  EXPECT_FALSE(c().ExclNeg);
  EXPECT_EQ(c().OvlWinPos, 128);
  EXPECT_EQ(c().ColorBarIndex, 3);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(domain.calls.front(), "setOvlPalette(4, true)");
}

TEST_F(VAIDisplayTest, ProcessingOptionsAndTheZeroValueSettingLeaveTheDisplay) {
  panel->GaussKernelSpinEditChange();
  panel->ADCSpinEditChange();
  EXPECT_TRUE(domain.calls.empty());
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  const bool kept = vai.roiExcludeZeroVals;
  // Setting the box to the opposite of the current value makes the change visible whatever the
  // setting was before.
  c().ROiExcludeZerovals = !kept;
  panel->ROiExcludeZerovalsCheckBoxClick();
  EXPECT_EQ(vai.roiExcludeZeroVals, !kept);
  EXPECT_TRUE(domain.calls.empty());
  vai.roiExcludeZeroVals = kept;
}

} // namespace
