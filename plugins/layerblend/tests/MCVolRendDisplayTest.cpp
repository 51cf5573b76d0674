/*
 * Checks what the panel's handlers send to the domain and leave in its controls. A test sets
 * control values and the domain's r_ answers, calls a handler or sends aspect numbers through
 * Send, then compares the recorded calls and the control fields. Calls filters the record by
 * operation name, so queries a test does not name cannot fail it; comparing domain.calls whole
 * catches those too. The record grows until cleared, so multi-step tests clear it between steps.
 * In the chart model the bottom axis changes only in Redraw, so a curve must be drawn before pixel
 * positions mean anything.
 */
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/layerblend/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using Strings = std::vector<std::string>;

// ---- Co-registration check

TEST(MCVolRendCoreg, ButtonTogglesTheCheckAndItsPanel) {
  // The loop keeps one fixture on purpose: the first press turns the check on, the second turns it
  // off. Tracing mode is set on both presses, before the toggle. The caption is read after an
  // action update.
  DisplayFixture f;
  MCVolRendPanel &p = *f.panel;
  for (bool on : {true, false}) {
    f.domain.calls.clear();
    p.CheckCoregBitBtnClick();
    EXPECT_EQ(p.fCoregCheckOn, on);
    EXPECT_EQ(f.Calls({"setInteractionMode", "toggleCheckCoreg"}),
              (Strings{"setInteractionMode(1, true)",
                       std::string("toggleCheckCoreg(") + (on ? "true)" : "false)")}));
    EXPECT_EQ(f.c().CoregPanelVisible, on);
    p.ProcessActionUpdate();
    EXPECT_EQ(f.c().checkCoregCaption, on ? "Hide struct <-> func coreg" : "Show struct <-> func coreg");
  }
}

// The flag and the panel's visibility may differ: aspect 20 clears the flag while the panel stays
// open. The next press goes by the flag, so it switches the check on and does not close the panel.
TEST(MCVolRendCoreg, PixelEditingEndsTheCheckButLeavesThePanel) {
  DisplayFixture f;
  MCVolRendPanel &p = *f.panel;
  p.CheckCoregBitBtnClick();
  f.domain.calls.clear();
  f.Send({20});
  EXPECT_FALSE(p.fCoregCheckOn);
  EXPECT_EQ(f.Calls({"toggleCheckCoreg"}), Strings{"toggleCheckCoreg(false)"});
  EXPECT_TRUE(f.c().CoregPanelVisible);
  // The next press turns the check on again.
  p.CheckCoregBitBtnClick();
  EXPECT_TRUE(p.fCoregCheckOn);
  EXPECT_TRUE(f.c().CoregPanelVisible);
}

// One changed edit sends all six values. The shift goes without notification and the rotation with
// it, so listeners hear once, when both are in place. With fApplyGuiEdits off, values written from
// code are not sent back to the domain.
TEST(MCVolRendCoreg, EditsSendShiftThenRotationOnlyWhenApplied) {
  DisplayFixture f;
  MCVolRendPanel &p = *f.panel;
  MCPanelControls &c = f.c();
  c.XTrans = 1.5, c.YTrans = -2, c.ZTrans = 0.125;
  c.XRot = 10, c.YRot = 20, c.ZRot = -30;
  p.XTransSpinEditChange();
  EXPECT_EQ(f.Calls({"setOvlShift", "setOvlRotn"}),
            (Strings{"setOvlShift(1.5, -2, 0.125, false)", "setOvlRotn(10, 20, -30, true)"}));
  f.domain.calls.clear();
  p.fApplyGuiEdits = false;
  p.XTransSpinEditChange();
  EXPECT_TRUE(f.Calls({"setOvlShift", "setOvlRotn"}).empty());
}

// Zeroing six edits could send a shift and a rotation for each; instead the domain gets a single
// reset. fApplyGuiEdits must be true again afterwards, or later edits by the user would reach
// nothing.
TEST(MCVolRendCoreg, ResetZeroesTheEditsWithOneResetAndNoShift) {
  DisplayFixture f;
  MCPanelControls &c = f.c();
  c.XTrans = c.YTrans = c.ZTrans = 4;
  c.XRot = c.YRot = c.ZRot = 5;
  f.panel->CoregResetBitBtnClick();
  EXPECT_EQ(f.domain.Count("resetCoregTranslations"), 1);
  EXPECT_TRUE(f.Calls({"setOvlShift", "setOvlRotn"}).empty());
  for (double v : {c.XTrans, c.YTrans, c.ZTrans, c.XRot, c.YRot, c.ZRot})
    EXPECT_EQ(v, 0);
  EXPECT_TRUE(f.panel->fApplyGuiEdits);
}

// ---- Window and display controls

TEST(MCVolRendWindow, WindowEditsTargetTheirViewerOnlyWhenReady) {
  // Each row pairs a handler with its calls. The structural edits first make window 1 active and
  // the functional ones window 4, so the limit is set with its own viewer active; the flag after
  // the value tells the two apart.
  struct Case {
    void (MCVolRendPanel::*handler)();
    Strings calls;
  };
  const Case cases[] = {
      {&MCVolRendPanel::MPRwMaxSpinEditChange, {"setActiveDispWin(1, true)", "setWinMax(300, true, true)"}},
      {&MCVolRendPanel::MPRwMinSpinEditChange, {"setActiveDispWin(1, true)", "setWinMin(-20, true, true)"}},
      {&MCVolRendPanel::FwMaxSpinEditChange, {"setActiveDispWin(4, true)", "setWinMax(900, false, true)"}},
      {&MCVolRendPanel::FwMinSpinEditChange, {"setActiveDispWin(4, true)", "setWinMin(7, false, true)"}},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    f.c().MPRwMax = 300, f.c().MPRwMin = -20, f.c().FwMax = 900, f.c().FwMin = 7;
    (f.panel.get()->*k.handler)();
    EXPECT_EQ(f.Calls({"setActiveDispWin", "setWinMax", "setWinMin"}), k.calls);
    f.domain.calls.clear();
    // Before the panel is ready, a handler may not even change the active window, so the whole
    // record has to be empty.
    f.panel->fGuiReady = false;
    (f.panel.get()->*k.handler)();
    EXPECT_TRUE(f.domain.calls.empty());
  }
}

// The whole record is compared, so a handler that starts to ask the domain something, or makes a
// second call, fails here.
TEST(MCVolRendWindow, SimpleControlsMakeTheirSingleCall) {
  struct Case {
    void (MCVolRendPanel::*handler)();
    std::string call;
  };
  const Case cases[] = {
      {&MCVolRendPanel::MPRWinLevelResetBitBtnClick, "resetWinLevelWidth(true)"},
      {&MCVolRendPanel::FuncWinLevelWidthActionExecute, "resetWinLevelWidth(false)"},
      {&MCVolRendPanel::LinkLWCheckBoxClick, "setLinkLevelWidth(false)"},
      {&MCVolRendPanel::LinkZoomCheckBoxClick, "setLinkZoom(true)"},
      {&MCVolRendPanel::MPRIntplOnClick, "setInterpolation(true, true)"},
      {&MCVolRendPanel::MPRIntplOffClick, "setInterpolation(false, true)"},
      {&MCVolRendPanel::OvlOpacityTrackBarChange, "setOvlOpacity(0.37, true)"},
      {&MCVolRendPanel::LMDColorEditChange, "setOverlayMaskColor(65280, true)"},
      {&MCVolRendPanel::ClearOvlButtonClick, "clearPixEditOvl()"},
      {&MCVolRendPanel::ToggleOverlayActionExecute, "toggleOverlay()"},
      {&MCVolRendPanel::RoiSourceImUdlRadioButtonClick, "setIsRoiFromOvl(false)"},
      {&MCVolRendPanel::RoiSourceActionExecute, "setIsRoiFromOvl(true)"},
      {&MCVolRendPanel::ShowLesionMaskCurveBitBtnClick, "showMaskRoiIntensityCurve()"},
      {&MCVolRendPanel::StatsScopeAllRadioButtonClick, "setVOIStatsScope(2)"},
      {&MCVolRendPanel::StatsScopeVOIRadioButtonClick, "setVOIStatsScope(1)"},
      {&MCVolRendPanel::StatsScopeMaskRadioButtonClick, "setVOIStatsScope(0)"},
      {&MCVolRendPanel::ShowNoiseLevelCheckBoxClick, "showNoiseLevel(true)"},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    // Values are chosen to show the conversions: track bar position 37 becomes opacity 0.37, and
    // colour 0x00FF00 is recorded as 65280.
    f.c().LinkLW = false, f.c().LinkZoom = true, f.c().OvlOpacityPos = 37, f.c().MaskColour = 0x00FF00;
    f.c().ShowNoiseLevel = true;
    (f.panel.get()->*k.handler)();
    EXPECT_EQ(f.domain.calls, Strings{k.call});
  }
}

// The fake plugin writes into the domain's record, which puts both objects' calls in one list and
// lets their order be checked. If the action ran first, the mask would not yet be an overlay when
// the viewer is called.
TEST(MCVolRendWindow, VolumeViewerGetsTheMaskFirst) {
  DisplayFixture f;
  velm_test::FakePlugin volumetrix("Volumetrix");
  volumetrix.onPerform = [&](unsigned i) {
    f.domain.calls.push_back("performAction(" + std::to_string(i) + ")");
  };
  f.panel->fVolumetrixPlugin = &volumetrix;
  f.panel->VolRendButtonClick();
  EXPECT_EQ(f.domain.calls, (Strings{"addMaskAsDomainOvl()", "performAction(3)"}));
}

// The toggle needs an overlay and no co-registration check: the third row has an overlay but the
// check is on, so it is disabled. The caption follows getOverlayOn alone, the volume button
// follows pixel editing, and the functional window controls need a functional domain.
TEST(MCVolRendWindow, ActionUpdatesFollowTheDomain) {
  struct Case {
    bool hasOverlay, overlayOn, coreg, pixEdit, func;
    bool toggleEnabled;
    const char *caption;
    bool volRendEnabled;
  };
  const Case cases[] = {
      {true, true, false, true, true, true, "Hide overlay", true},
      {true, false, false, false, false, true, "Show overlay", false},
      {true, true, true, true, true, false, "Hide overlay", true},
      {false, false, false, true, false, false, "Show overlay", false},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    CookieWinDomain func;
    f.domain.r_getHasOverlay = k.hasOverlay;
    f.domain.r_getOverlayOn = k.overlayOn;
    f.domain.r_getPixEditOn = k.pixEdit;
    f.domain.r_getFuncDomain = k.func ? &func : nullptr;
    f.domain.r_getOvlName = "ktrans";
    // The check's state is set on the panel's own flag here, not through the domain's
    // getCheckCoregStatusOn.
    f.panel->fCoregCheckOn = k.coreg;
    f.panel->ActionsUpdate();
    const MCPanelControls &c = f.c();
    EXPECT_EQ(c.ToggleOvlEnabled, k.toggleEnabled);
    EXPECT_EQ(c.ToggleOvlCaption, k.caption);
    EXPECT_EQ(c.CurrentOvlName, "ktrans");
    EXPECT_EQ(c.ShowMaskAsVolRendEnabled, k.volRendEnabled);
    EXPECT_EQ(c.FuncWinEnabled, k.func);
    EXPECT_EQ(c.RoiSourceEnabled, k.hasOverlay);
  }
}

// ---- Overlay window

TEST(MCVolRendOverlay, TrackBarScalesTheTopAndShowsLevelAndWidth) {
  // The top is the upper edit times position / 255 and the lower edit stays: 400 x 128 / 255 =
  // 200.784. The label shows level and width, here (0 + 200.784) / 2 = 100.4 and 200.8. In these
  // rows a level below 1 gets three decimals, 1.00 two and 11.0 one, and the width uses the same
  // number. The domain's default range 0 to 255 makes imgToByte an identity, so the sent values
  // can be read directly.
  struct Case {
    double low, high; // the edits
    int position;
    bool symmetric;
    char point;
    Strings calls;
    const char *label;
  };
  const Case cases[] = {
      {0, 400, 128, false, '.', {"imgToByte(200.784)", "setOvlWinMax(200.784, true)"}, "100.4 / 200.8"},
      {0, 400, 128, false, ',', {"imgToByte(200.784)", "setOvlWinMax(200.784, true)"}, "100,4 / 200,8"},
      {0, 4, 128, false, '.', {"imgToByte(2.00784)", "setOvlWinMax(2.00784, true)"}, "1.00 / 2.01"},
      {0, 1, 128, false, '.', {"imgToByte(0.501961)", "setOvlWinMax(0.501961, true)"}, "0.251 / 0.502"},
      {2, 20, 255, false, '.', {"imgToByte(20)", "setOvlWinMax(20, true)"}, "11.0 / 18.0"},
      // Symmetric about zero: both ends from the scaled width.
      {-50,
       50,
       255,
       true,
       '.',
       {"imgToByte(50)", "setOvlWinMax(50, false)", "imgToByte(-50)", "setOvlWinMin(-50, true)"},
       "0.000 / 100.000"},
      // Both ends equal: a window of no width.
      {10,
       10,
       128,
       true,
       '.',
       {"imgToByte(0)", "setOvlWinMax(0, false)", "imgToByte(-0)", "setOvlWinMin(-0, true)"},
       "0.000 / 0.000"},
  };
  for (const Case &k : cases) {
    // In the symmetric rows the width is scaled and split about zero: 100 x 255 / 255 gives 50 and
    // -50. A zero width gives a lower end of negative zero, which is recorded as "-0".
    DisplayFixture f;
    f.panel->decimalPoint = k.point;
    f.panel->fSymmetricOvlWindow = k.symmetric;
    f.c().ovlWMin = k.low, f.c().ovlWMax = k.high, f.c().OvlWinPos = k.position;
    f.panel->OvlWinMinMaxTrackBarChange();
    EXPECT_EQ(f.Calls({"imgToByte", "setOvlWinMax", "setOvlWinMin"}), k.calls) << k.label;
    EXPECT_EQ(f.c().CurrentOvlWinLWText, k.label);
    // Written from code the window edits reach nothing; the label still follows.
    f.domain.calls.clear();
    f.panel->fApplyGuiEdits = false;
    f.panel->OvlWinMinMaxTrackBarChange();
    EXPECT_TRUE(f.domain.calls.empty());
    EXPECT_EQ(f.c().CurrentOvlWinLWText, k.label);
  }
}

// Leaving the lower edit sends both ends, because the track bar's top is applied after it; leaving
// the upper edit sends the top alone. Position 255 keeps the top at the full 255.
TEST(MCVolRendOverlay, EditsLeavingFocusApplyTheWindowWhenReady) {
  DisplayFixture f;
  f.c().ovlWMin = 10, f.c().ovlWMax = 255, f.c().OvlWinPos = 255;
  f.panel->ovlWMinSpinEditExit();
  EXPECT_EQ(f.Calls({"setOvlWinMin", "setOvlWinMax"}),
            (Strings{"setOvlWinMin(10, true)", "setOvlWinMax(255, true)"}));
  f.domain.calls.clear();
  f.panel->ovlWMaxSpinEditExit();
  EXPECT_EQ(f.Calls({"setOvlWinMin", "setOvlWinMax"}), Strings{"setOvlWinMax(255, true)"});
  f.domain.calls.clear();
  f.panel->fGuiReady = false;
  f.panel->ovlWMinSpinEditExit();
  f.panel->ovlWMaxSpinEditExit();
  EXPECT_TRUE(f.domain.calls.empty());
}

TEST(MCVolRendOverlay, ResetShowsHalfOfTheWholeRange) {
  DisplayFixture f;
  double range[2] = {-3, 510};
  f.domain.r_getOvlPixValRange = range;
  // The domain maps -3..510 to 0..255, so the whole range goes out as 255 and 0. Position 128 then
  // puts the top at 510 x 128 / 255 = 256, sent as (256 + 3) x 255 / 513 = 128.743. The level is
  // (-3 + 256) / 2 = 126.5 and the width 259.
  f.domain.low = -3, f.domain.high = 510;
  // Any position other than 128 will do here: it proves that the reset moves the track bar itself.
  f.c().OvlWinPos = 17;
  f.panel->OvlWinLevelResetBitBtnClick();
  // The range reaches the edits without being sent; the track bar then applies half of it.
  EXPECT_EQ(f.Calls({"setOvlWinMax", "setOvlWinMin"}),
            (Strings{"setOvlWinMax(255, false)", "setOvlWinMin(0, true)", "setOvlWinMax(128.743, true)"}));
  EXPECT_EQ(f.c().ovlWMin, -3);
  EXPECT_EQ(f.c().ovlWMax, 510);
  EXPECT_EQ(f.c().OvlWinPos, 128);
  EXPECT_EQ(f.c().CurrentOvlWinLWText, "126.5 / 259.0");
}

// The box index is not the palette type: 0, 1, 2 and 3 map to types 2, 1, 6 and 4. Only index 3
// makes the overlay window symmetric. With negative exclusion already off, even that entry sends
// no cutoff.
TEST(MCVolRendOverlay, PalettesMapToTheirTypes) {
  const std::pair<int, const char *> cases[] = {{0, "setOvlPalette(2, true)"},
                                                {1, "setOvlPalette(1, true)"},
                                                {2, "setOvlPalette(6, true)"},
                                                {3, "setOvlPalette(4, true)"}};
  for (const auto &[index, call] : cases) {
    DisplayFixture f;
    int refreshed = 0;
    f.panel->histogramColoursChanged = [&] { ++refreshed; };
    f.c().ExclNeg = false;
    f.c().PalIndex = index;
    f.panel->PalComboBoxChange();
    EXPECT_EQ(f.Calls({"setOvlPalette"}), Strings{call});
    EXPECT_EQ(f.panel->fSymmetricOvlWindow, index == 3);
    EXPECT_EQ(f.c().ColorBarIndex, index);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(f.Calls({"setOvlPxCutoff"}).size(), 0u);
  }
}

// The symmetric palette shows values on both sides of zero, so excluding negative ones has to end
// before the window is centred. The palette must go out first and the new cutoff second.
TEST(MCVolRendOverlay, FlowTurnsNegativeExclusionOffRescalesAndCentresTheWindow) {
  DisplayFixture f;
  double range[2] = {-100, 300};
  f.domain.r_getOvlPixValRange = range;
  f.domain.low = -100, f.domain.high = 300;
  f.domain.r_getHasOverlay = true;
  f.c().ExclNeg = true;
  f.c().PalIndex = 3;
  f.panel->PalComboBoxChange();
  EXPECT_FALSE(f.c().ExclNeg);
  const Strings calls = f.Calls({"setOvlPalette", "setOvlPxCutoff", "setOvlWinMax", "setOvlWinMin"});
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "setOvlPalette(4, true)");
  EXPECT_EQ(calls[1], "setOvlPxCutoff(1, false, true)");
  // The last window sent is symmetric: w' = 400 x 128 / 255 about zero.
  const double width = 400.0 * 128 / 255;
  const float top = static_cast<float>((static_cast<float>(width / 2) + 100.0) * 255 / 400);
  const float bottom = static_cast<float>((static_cast<float>(-width / 2) + 100.0) * 255 / 400);
  ASSERT_GE(calls.size(), 2u);
  // The expected numbers are written with the stream's default precision, to match the text in the
  // record. The casts to float above keep the rounding the same.
  auto shown = [](float v) {
    std::ostringstream s;
    s << v;
    return s.str();
  };
  // The last two calls are taken from the end of the list, since the rescale may send windows of
  // its own before them.
  EXPECT_EQ(calls[calls.size() - 2], "setOvlWinMax(" + shown(top) + ", false)");
  EXPECT_EQ(calls.back(), "setOvlWinMin(" + shown(bottom) + ", true)");
  EXPECT_EQ(f.c().CurrentOvlWinLWText, "0.000 / 200.784");
}

// The cutoff edit holds a percentage and the domain gets a fraction: 98 goes out as 0.98 with the
// boxes ticked, and as 1 with them unticked, whatever the edit says. During the co-registration
// check neither the cutoff nor the window is sent.
TEST(MCVolRendOverlay, RescaleSendsTheCutoffUnlessTheCheckIsOn) {
  struct Case {
    bool excludeAbove, excludeNeg, coreg;
    Strings calls;
  };
  const Case cases[] = {
      {true, true, false, {"setOvlPxCutoff(0.98, true, false)"}},
      {false, false, false, {"setOvlPxCutoff(1, false, false)"}},
      {true, true, true, {}},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    f.c().OvlPxCutoff = 98;
    f.c().ExcludeAbove = k.excludeAbove;
    f.c().ExclNeg = k.excludeNeg;
    f.domain.r_getCheckCoregStatusOn = k.coreg;
    f.panel->UpdatePxScaleBitBtnClick();
    EXPECT_EQ(f.Calls({"setOvlPxCutoff"}), k.calls);
    // The window goes back to the whole range after a rescale only.
    EXPECT_EQ(f.domain.Count("setOvlWinMin"), k.coreg ? 0 : 1);
  }
}

TEST(MCVolRendOverlay, PaletteColoursDropTheTopByte) {
  // Red ends up in the lowest byte and blue in the third: {1, 2, 3} becomes 0x030201. The entries'
  // fourth byte, 0xFF and 0x7F here, must not show in the result.
  const PaletteEntries entries = {{1, 2, 3, 0xFF}, {0xFF, 0, 0x80, 0x7F}};
  EXPECT_EQ(MCVolRendPanel::PaletteAsTColor(entries), (std::vector<int>{0x030201, 0x8000FF}));

  // Each palette box entry reads its own file.
  namespace fs = std::filesystem;
  // The process number in the folder name keeps parallel runs of the tests apart.
  const fs::path dir = fs::temp_directory_path() / ("lbpal" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char *files[] = {"Hot.pal", "French.pal", "Jet.pal", "Flow.pal"};
  // Each file holds two colours that depend on i, so reading the wrong file shows up: file 2 gives
  // red 2, then blue 12, which is 12 << 16.
  for (int i = 0; i < 4; ++i)
    std::ofstream(dir / files[i]) << i << ";0;0\n0;0;" << 10 + i << "\n";
  TPaletteManager &m = *TPaletteManager::GetInstance();
  // The palette manager is shared by the whole process. Its folder is put back before the
  // temporary one is removed, or later tests would look for palettes in a folder that is gone.
  const std::string kept = m.GetPaletteDirectory();
  m.SetPaletteDirectory(dir.string());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(MCVolRendPanel::getPaletteAsTColor(MCVolRendPanel::PaletteOfIndex(i)),
              (std::vector<int>{i, (10 + i) << 16}))
        << files[i];
  m.SetPaletteDirectory(kept);
  fs::remove_all(dir);
}

// ---- Region statistics

TEST(MCVolRendStats, CaptionNamesTheActiveWindowAndItsPlane) {
  // Plane numbers 0, 1 and 2 read SAGITTAL, AXIAL and CORONAL. An unknown number such as 7, or
  // window 4, leaves the plane name out. The space before the closing bracket is part of the text.
  struct Case {
    int window;
    int orient;
    const char *caption;
  };
  const Case cases[] = {{2, 1, "Active window: AXIAL (window 2 )"},
                        {1, 0, "Active window: SAGITTAL (window 1 )"},
                        {3, 2, "Active window: CORONAL (window 3 )"},
                        {3, 7, "Active window: (window 3 )"},
                        {4, 1, "Active window: (window 4 )"}};
  for (const Case &k : cases) {
    struct OrientDomain : LinearMCDomain {
      int orient[3] = {0, 0, 0};
      void getPlaneOrients(int *out) override {
        Rec("getPlaneOrients", out);
        std::copy(orient, orient + 3, out);
      }
    } domain;
    // There are three plane slots for windows 1 to 3. For window 4 the value goes into slot 0 to
    // stay inside the array, and the caption must not pick AXIAL up from there.
    domain.orient[k.window <= 3 ? k.window - 1 : 0] = k.orient;
    domain.r_getActiveDispWin = k.window;
    CookieWinDomain window;
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    MCVolRendPanel p;
    p.SetWinDomain(&window);
    p.updateRoiStats();
    EXPECT_EQ(p.controls.StatsCaption, k.caption);
  }
}

// The mean uses the decimals edit, or the domain's number when automatic: the last row ignores 8
// and shows one decimal. Area and volume ignore both and show four significant digits: 0.05 reads
// 0.05000 and 250 reads 250.0. The decimal point chosen on the panel applies to all of them.
TEST(MCVolRendStats, DecimalsApplyToValuesButNotToSizes) {
  struct Case {
    bool autoDec;
    int decimals, domainDecimals;
    char point;
    float area, volume;
    const char *mean, *area_, *volume_;
  };
  const Case cases[] = {
      {false, 3, 0, '.', 0.05f, 250, "12.346", "0.05000", "250.0"},
      {false, 0, 5, '.', 250, 0.5f, "12", "250.0", "0.5000"},
      {true, 8, 1, ',', 5, 50, "12,3", "5,000", "50,00"},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    ROIstruct r;
    r.mean = 12.34567f, r.median = 2, r.sd = 0.25f, r.max = 100, r.min = -1;
    r.area = k.area, r.volume = k.volume, r.count = 1234;
    f.domain.r_getRoiStats = &r;
    f.domain.r_getNumberOfDecimals = k.domainDecimals;
    f.panel->decimalPoint = k.point;
    f.c().AutoDec = k.autoDec;
    f.c().Decimals = k.decimals;
    f.panel->DecimalsSpinEdit1Change();
    EXPECT_EQ(f.c().MeanText, k.mean);
    EXPECT_EQ(f.c().AreaText, k.area_);
    EXPECT_EQ(f.c().VolumeText, k.volume_);
    EXPECT_EQ(f.c().VoxCountText, "1234");
  }
  // The automatic box runs the same refresh. Switched off, it puts the edit's two decimals on the
  // median, deviation, maximum and minimum alike.
  DisplayFixture f;
  ROIstruct r;
  r.median = 2, r.sd = 0.25f, r.max = 100, r.min = -1;
  f.domain.r_getRoiStats = &r;
  f.c().AutoDec = false, f.c().Decimals = 2;
  f.panel->AutoDecCheckBoxClick();
  EXPECT_EQ((Strings{f.c().MedianText, f.c().SDText, f.c().MaxText, f.c().MinText}),
            (Strings{"2.00", "0.25", "100.00", "-1.00"}));
}

// Aspect 14 fills in the numbers in both cases. The page changes only without dynamic scans, so a
// user working on a dynamic series is not moved off the current page.
TEST(MCVolRendStats, StatisticsAspectBringsThePageForwardWithoutDynamics) {
  for (bool dynamic : {false, true}) {
    DisplayFixture f;
    ROIstruct r;
    r.count = 9;
    f.domain.r_getRoiStats = &r;
    f.domain.r_hasDynScans = dynamic;
    f.c().page = MCPanelControls::pgDisplayOptions;
    f.Send({14});
    EXPECT_EQ(f.c().page, dynamic ? MCPanelControls::pgDisplayOptions : MCPanelControls::pgRoiStats);
    EXPECT_EQ(f.c().VoxCountText, "9");
  }
}

TEST(MCVolRendStats, CursorSizeMustBeAnInteger) {
  DisplayFixture f;
  f.c().ROISizeText = "9";
  f.panel->ROISizeComboBoxChange();
  EXPECT_EQ(f.domain.calls, Strings{"setRoiCursorSize(9)"});
  f.domain.calls.clear();
  f.c().ROISizeText = "abc";
  // The text is converted before anything is sent, so a bad size raises the error and leaves the
  // domain untouched. ADD_FAILURE catches the case where nothing is thrown.
  try {
    f.panel->ROISizeComboBoxChange();
    ADD_FAILURE() << "no error";
  } catch (const plat::EConvertError &e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_TRUE(f.domain.calls.empty());
}

TEST(MCVolRendStats, ZeroValueExclusionGoesToTheSettings) {
  DisplayFixture f;
  f.c().ROiExcludeZerovals = false;
  f.panel->ROiExcludeZerovalsCheckBoxClick();
  EXPECT_FALSE(MCAttrib::GetInstance()->roiExcludeZeroVals);
}

// ---- Scopes and noise level

TEST(MCVolRendScope, WholeImageSetsTheScopeBeforeMarking) {
  // The order differs between the rows: the VOI and mask scopes mark the mask as modified first
  // and set the scope second, the whole image does the reverse. The full record is compared, so
  // evening out the order fails the test.
  struct Case {
    void (MCVolRendPanel::*handler)();
    Strings calls;
  };
  const Case cases[] = {
      {&MCVolRendPanel::VoiScopeRadioButtonClick, {"setIsModifiedMaskVoi(true)", "setVOIAnalysisScope(1)"}},
      {&MCVolRendPanel::MaskScopeRadioButtonClick, {"setIsModifiedMaskVoi(true)", "setVOIAnalysisScope(0)"}},
      {&MCVolRendPanel::WholeImageScopeRadioButtonClick,
       {"setVOIAnalysisScope(2)", "setIsModifiedMaskVoi(true)"}},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    (f.panel.get()->*k.handler)();
    EXPECT_EQ(f.domain.calls, k.calls);
  }
}

// The level goes out unscaled. The display is refreshed only while its box is ticked, but the
// reprocessing flag is set either way, because the level counts even when it is not shown.
TEST(MCVolRendScope, NoiseLevelIsSentShownAndMarksForReprocessing) {
  for (bool shown : {false, true}) {
    DisplayFixture f;
    f.panel->fReprocessData = false;
    f.c().NoiseLevelPos = 37;
    f.c().ShowNoiseLevel = shown;
    f.panel->SetNoiseLevelTrackBarChange();
    Strings expected{"setNoiseLevel(37)"};
    if (shown)
      expected.push_back("showNoiseLevel(true)");
    EXPECT_EQ(f.domain.calls, expected);
    EXPECT_EQ(f.c().NoiseLevelText, "37");
    EXPECT_TRUE(f.panel->fReprocessData);
  }
}

// ---- Intensity curve

namespace {

// Values whose signal-difference conversion is known.
void SetCurve(DisplayFixture &f, std::list<float> &curve, const std::vector<float> &times) {
  f.domain.r_getMCDynVoxelList = &curve;
  f.domain.SetTimes(times);
  f.c().SIConvIndex = 2;
}

} // namespace

// Scan times are used only when there is one for every point; a longer list is fine and its extra
// entry is ignored. Otherwise point i stands at i x 2.5, so the fourth is at 7.5.
TEST(MCVolRendCurve, PointsStandAtTheScanTimesOrAtIndexTimesResolution) {
  struct Case {
    std::vector<float> times;
    std::vector<double> x;
  };
  const Case cases[] = {
      {{0, 1.5, 4, 9}, {0, 1.5, 4, 9}},
      {{0, 1.5, 4, 9, 12}, {0, 1.5, 4, 9}},
      // A list shorter than the curve: every point falls back, not only the missing ones.
      {{0, 1.5, 4}, {0, 2.5, 5, 7.5}},
      {{}, {0, 2.5, 5, 7.5}},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    std::list<float> curve = {10, 20, 30, 60};
    SetCurve(f, curve, k.times);
    // This removes the list altogether, which is a different case from a list with no entries.
    if (k.times.empty())
      f.domain.times.reset();
    f.c().TempRes = 2.5;
    f.domain.r_getActiveDispWin = 4;
    // The expected heights come from convertSIR1 itself, so the test checks that the points use
    // the conversion, not the formula. The buffer needs one float for each point of the curve.
    std::vector<float> converted(4);
    f.panel->convertSIR1(converted.data(), 2);
    f.panel->updateDynCurve();
    ASSERT_EQ(f.c().roiSeries.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(f.c().roiSeries[i].first, k.x[i]) << i;
      EXPECT_EQ(f.c().roiSeries[i].second, converted[i]) << i;
    }
    EXPECT_TRUE(f.c().markerSeries.empty());
    EXPECT_EQ(f.chart->redraws, 1);
  }
}

// The range is read back from the chart into the edits after drawing, so the edits show what the
// automatic axis chose.
TEST(MCVolRendCurve, FixedAxisKeepsTheRangeAndFreeOneFollows) {
  DisplayFixture f;
  std::list<float> curve = {10, 20, 30};
  SetCurve(f, curve, {0, 2, 4});
  f.domain.r_getActiveDispWin = 4;
  f.panel->updateDynCurve();
  const double low = f.chart->leftMin, high = f.chart->leftMax;
  EXPECT_EQ(f.c().MinY, low);
  EXPECT_EQ(f.c().MaxY, high);
  // Fixed: a taller curve leaves the axis where it was.
  f.c().FixYaxis = true;
  f.panel->FixYaxisCheckBoxClick();
  EXPECT_FALSE(f.chart->leftAuto);
  // The peak rises from 20 to 2000, far past the old axis, so a range that still followed the
  // curve could not pass unnoticed.
  curve = {10, 2000, 30};
  f.panel->updateDynCurve();
  EXPECT_EQ(f.chart->leftMin, low);
  EXPECT_EQ(f.chart->leftMax, high);
  // Free again: the axis and the edits follow the curve.
  f.c().FixYaxis = false;
  f.panel->FixYaxisCheckBoxClick();
  f.panel->updateDynCurve();
  EXPECT_TRUE(f.chart->leftAuto);
  EXPECT_GT(f.c().MaxY, high);
  EXPECT_EQ(f.c().MaxY, f.chart->leftMax);
}

TEST(MCVolRendCurve, LeftAxisCaptionAndEnablingRules) {
  // Display 1 gives R2* whatever the conversion and disables the conversion box. Otherwise
  // conversions 0 and 1 give R1, and conversion 2 gives SI for display 0 or Mo for display 2. The
  // mask curve needs both dynamic scans and a mask.
  struct Case {
    int echoes, display, conversion;
    bool dynamic, mask;
    const char *caption;
    int displayAfter;
    bool convEnabled, maskCurveEnabled;
  };
  const Case cases[] = {
      {3, 0, 0, true, true, "delta R1 (1/sec)", 0, true, true},
      {3, 2, 1, true, false, "delta R1 (1/sec)", 2, true, false},
      {3, 0, 2, false, true, "delta SI (a.u)", 0, true, false},
      {3, 1, 2, true, true, "delta R2*(1/sec)", 1, false, true},
      {3, 2, 2, true, true, "delta Mo (a.u)", 2, true, true},
      // A single echo puts the display back to the raw echo.
      {1, 1, 2, true, true, "delta SI (a.u)", 0, true, true},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    // Only the mask's presence matters in this test, so a single bool stands behind the pointer.
    // The number of echoes is the length of the echo time list.
    bool mask = true;
    f.domain.te = std::make_unique<std::list<float>>(static_cast<size_t>(k.echoes), 10.0f);
    f.domain.r_hasDynScans = k.dynamic;
    f.domain.r_getResampledLesionMask = k.mask ? &mask : nullptr;
    f.c().MEDispIndex = k.display;
    f.c().SIConvIndex = k.conversion;
    f.panel->RoiIntensityUpdateActionUpdate();
    const MCPanelControls &c = f.c();
    EXPECT_EQ(c.leftAxisTitle, k.caption);
    EXPECT_EQ(c.MEDispIndex, k.displayAfter);
    EXPECT_EQ(c.MEDispEnabled, k.echoes > 1);
    EXPECT_EQ(c.SIConvEnabled, k.convEnabled);
    EXPECT_EQ(c.ShowRoiIntensityEnabled, k.dynamic);
    EXPECT_EQ(c.ShowLesionMaskCurveEnabled, k.maskCurveEnabled);
  }
}

// Opening and closing both go back to tracing mode, and that is the only call the domain gets. The
// caption and the glyph name the next action, so they change with the panel.
TEST(MCVolRendCurve, ChartButtonOpensAndClosesThePanel) {
  DisplayFixture f;
  for (bool open : {true, false}) {
    f.domain.calls.clear();
    f.panel->ShowRoiIntensityBitBtnClick();
    EXPECT_EQ(f.c().ChartPanelVisible, open);
    EXPECT_EQ(f.c().ShowRoiIntensityCaption, open ? "Hide ROI Intensity curve" : "Show ROI Intensity curve");
    EXPECT_EQ(f.c().ShowRoiIntensityGlyph, open ? 0 : 1);
    EXPECT_EQ(f.domain.calls, Strings{"setInteractionMode(1, true)"});
  }
}

// ---- Marker line

TEST(MCVolRendMarker, NearestScan) {
  // Positions outside the scans go to the nearest end: -4 gives 0 and 100 gives 3. Halfway between
  // two scans the later one wins, so 5 between 4 and 6 gives index 3. A single scan is chosen for
  // any position.
  struct Case {
    std::vector<float> times;
    float x;
    int index;
  };
  const Case cases[] = {
      {{0, 2, 4, 6}, 0, 0}, {{0, 2, 4, 6}, 0.5f, 1}, {{0, 2, 4, 6}, 2.9f, 1}, {{0, 2, 4, 6}, 3.1f, 2},
      {{0, 2, 4, 6}, 5, 3}, {{0, 2, 4, 6}, 100, 3},  {{0, 2, 4, 6}, -4, 0},   {{7}, -10, 0},
      {{7}, 7, 0},          {{7}, 1000, 0},
  };
  for (const Case &k : cases) {
    DisplayFixture f;
    f.domain.SetTimes(k.times);
    EXPECT_EQ(f.panel->findNearestIndex(k.x), k.index) << k.x;
  }
  // Without a time list the result is -1, so a caller has to test it before using it as an index.
  DisplayFixture f;
  EXPECT_EQ(f.panel->findNearestIndex(3), -1);
}

TEST(MCVolRendMarker, DrawnAtItsScanAcrossTheLeftAxisOutsideTheMprWindows) {
  struct Case {
    int window;
    std::vector<float> times;
    double x; // marker at index 2; NAN: not drawn
  };
  // The marker starts at scan 2. With four times it stands at the third one, 7; with two or none
  // it falls back to 2 x 2.5 = 5, by the same rule as the curve's points. Window 2 draws no
  // marker.
  const Case cases[] = {{4, {0, 3, 7, 9}, 7}, {4, {0, 3}, 5}, {4, {}, 5}, {2, {0, 3, 7, 9}, NAN}};
  for (const Case &k : cases) {
    DisplayFixture f;
    std::list<float> curve = {1, 5, 3, 2};
    SetCurve(f, curve, k.times);
    if (k.times.empty())
      f.domain.times.reset();
    f.c().TempRes = 2.5;
    f.c().ChartPanelVisible = true;
    f.domain.r_getActiveDispWin = k.window;
    f.Send({12});
    // NAN marks the row without a marker. It is not equal even to itself, so it needs isnan and
    // cannot be compared.
    if (std::isnan(k.x)) {
      EXPECT_TRUE(f.c().markerSeries.empty());
      continue;
    }
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_EQ(f.c().markerSeries, (Points{{k.x, f.chart->leftMin}, {k.x, f.chart->leftMax}}));
  }
}

namespace {

// A curve over scans at 0, 2, ... 18 s drawn with its marker at scan 2.
void Drawn(DisplayFixture &f, std::list<float> &curve) {
  curve = {0, 1, 4, 9, 7, 5, 4, 3, 2, 1.5f};
  SetCurve(f, curve, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18});
  f.c().ChartPanelVisible = true;
  f.domain.r_getActiveDispWin = 4;
  f.Send({12});
}

} // namespace

TEST(MCVolRendMarker, PressNearTheMarkerStartsADrag) {
  DisplayFixture f;
  std::list<float> curve;
  Drawn(f, curve);
  // The marker at 4 s stands at column 100 + 4 x 400 / 18, rounded to 189. It can be caught within
  // four columns on either side, 185 to 193; 184 and 194 already miss.
  const int at = f.chart->PositionOfBottom(4);
  for (int dx : {-4, 0, 4}) {
    f.panel->ROIIntensityChartMouseDown(true, at + dx);
    EXPECT_TRUE(f.panel->fMarkerDragging) << dx;
    f.panel->ROIIntensityChartMouseUp();
    EXPECT_FALSE(f.panel->fMarkerDragging);
  }
  for (int dx : {-5, 5, 60}) {
    f.panel->ROIIntensityChartMouseDown(true, at + dx);
    EXPECT_FALSE(f.panel->fMarkerDragging) << dx;
  }
  // Only the left button; a hidden marker cannot be caught.
  f.panel->ROIIntensityChartMouseDown(false, at);
  EXPECT_FALSE(f.panel->fMarkerDragging);
  f.chart->markerActive = false;
  f.panel->ROIIntensityChartMouseDown(true, at);
  EXPECT_FALSE(f.panel->fMarkerDragging);
}

TEST(MCVolRendMarker, PressFillsTheAnalysisLimitUntilThatWasDragged) {
  DisplayFixture f;
  std::list<float> curve;
  Drawn(f, curve);
  f.c().LastImgText = "3";
  f.panel->ROIIntensityChartMouseDown(true, 480);
  EXPECT_FALSE(f.panel->fMarkerDragging);
  EXPECT_EQ(f.c().LastImgText, "9");
  // A move without a drag changes nothing.
  f.panel->ROIIntensityChartMouseMove(300);
  EXPECT_EQ(f.panel->fMarkerIdx, 2);
  // The flag says that the limit was set by dragging the marker. From then on a press must leave
  // the user's value alone.
  f.panel->fLastImgSet = true;
  f.c().LastImgText = "5";
  f.panel->ROIIntensityChartMouseDown(true, 480);
  EXPECT_EQ(f.c().LastImgText, "5");
}

// The chosen item decides which edit a drag writes: 0 the baseline end, 1 the maximum time to
// peak, 2 the last image. The press lands on the marker itself, so the drag starts before the
// move.
TEST(MCVolRendMarker, DraggingWritesTheChosenEdit) {
  for (int item : {0, 1, 2}) {
    DisplayFixture f;
    std::list<float> curve;
    Drawn(f, curve);
    f.c().MarkedImageAsIndex = item;
    f.panel->ROIIntensityChartMouseDown(true, f.chart->PositionOfBottom(4));
    ASSERT_TRUE(f.panel->fMarkerDragging);
    f.panel->ROIIntensityChartMouseMove(f.chart->PositionOfBottom(11.2));
    // 11.2 is taken as 11, as near 10 as 12: the later scan.
    EXPECT_EQ(f.panel->fMarkerIdx, 6);
    // Both arrays follow the order of the items, so entry i of each belongs to item i. The other
    // two edits and flags must stay untouched.
    const std::string *edits[] = {&f.c().baselineMaxText, &f.c().maxTTPText, &f.c().LastImgText};
    const bool *flags[] = {&f.panel->fBaselineSet, &f.panel->fMaxTTPSet, &f.panel->fLastImgSet};
    for (int i = 0; i < 3; ++i) {
      if (i == item) {
        EXPECT_EQ(*edits[i], "6") << item;
      } else {
        EXPECT_NE(*edits[i], "6") << item;
      }
      EXPECT_EQ(*flags[i], i == item) << item;
    }
    // The marker follows, across the left axis truncated to whole numbers.
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_EQ(f.c().markerSeries,
              (Points{{12, std::trunc(f.chart->leftMin)}, {12, std::trunc(f.chart->leftMax)}}));
    f.panel->ROIIntensityChartMouseUp();
    // After the release the same kind of move no longer counts, so the marker stays at scan 6.
    f.panel->ROIIntensityChartMouseMove(f.chart->PositionOfBottom(2));
    EXPECT_EQ(f.panel->fMarkerIdx, 6);
  }
}

TEST(MCVolRendMarker, DraggingBeyondTheAxisPinsTheMarkerAtTheLastScan) {
  DisplayFixture f;
  std::list<float> curve;
  Drawn(f, curve);
  f.panel->ROIIntensityChartMouseDown(true, f.chart->PositionOfBottom(4));
  // Column 5000 stands for 4900 x 18 / 400 = 220.5 s, far beyond the last scan at 18 s. The index
  // must stop at 9, or it would point past the curve.
  f.panel->ROIIntensityChartMouseMove(5000);
  EXPECT_EQ(f.panel->fMarkerIdx, 9);
  EXPECT_EQ(f.c().baselineMaxText, "9");
  EXPECT_EQ(f.c().markerSeries.front().first, 18);
  // Without a time list a drag moves nothing.
  f.domain.times.reset();
  // The button is still down, so this move does reach the drag code. With no times there is no
  // nearest scan, and the marker keeps its index instead of taking -1.
  f.panel->ROIIntensityChartMouseMove(f.chart->PositionOfBottom(4));
  EXPECT_EQ(f.panel->fMarkerIdx, 9);
}
