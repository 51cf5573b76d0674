// The analysis panel's construction, binding, observer reactions and the
// sequence parameters of its "Image format" page.

#include "pixstore/TImageVolume.h"
#include "platform/rtl/Exception.h"
#include "plugins/layerblend/tests/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Position of the first call of `name` in the log, or -1.
int FirstCall(const RecordingMCDomain &d, const std::string &name) {
  // The opening parenthesis is part of the comparison, so a name that merely begins another does
  // not match: "getWinMax" finds "getWinMax(false)" but would pass over an entry such as
  // "getWinMaxima(". An entry shorter than the name compares unequal and is skipped.
  for (size_t i = 0; i < d.calls.size(); ++i)
    if (d.calls[i].compare(0, name.size() + 1, name + "(") == 0)
      return static_cast<int>(i);
  // -1 lies below each real position, so an order check with EXPECT_GT fails for a call that was
  // not made.
  return -1;
}

TEST(MCVolRendPanel, ConstructionDefaults) {
  // The settings are reached through GetInstance() and outlive a single test, so the reset has to
  // come before the panel is built.
  ResetSettings();
  MCVolRendPanel p;
  const MCPanelControls &c = p.controls;
  EXPECT_EQ(c.baselineMaxText, "2");
  EXPECT_EQ(c.maxTTPText, "0");
  EXPECT_EQ(c.LastImgText, "0");
  EXPECT_EQ(c.page, MCPanelControls::pgDisplayOptions);
  EXPECT_TRUE(c.VoiScope.on);
  EXPECT_FALSE(c.MaskScope.on || c.WholeImageScope.on);
  EXPECT_TRUE(c.LinearSIR1Conv);
  EXPECT_FALSE(c.ChartPanelVisible || c.HistPanelVisible || c.ShowRoiIntensityEnabled || c.ShowHistEnabled);
  EXPECT_EQ(p.fKinModel, 200);
  EXPECT_TRUE(p.fReprocessData && p.fApplyGuiEdits);
  EXPECT_FALSE(p.fFuncNotDicom || p.fCoregCheckOn || p.fSymmetricOvlWindow || p.fUserAIF);
  EXPECT_EQ(p.fMarkerIdx, 2);
  // "SI->delSI" is shown with code 2 until the box is touched.
  EXPECT_EQ(c.SIConvIndex, 2);
  EXPECT_EQ(p.fSIConvCode, 2);
  // Pairs of box index and resulting code. Index 2 comes first because it is the index already
  // shown: running the handler on it moves the code from 2 to 1, so the same text stands for two
  // codes depending on whether the box was touched. Indexes 1 and 5 share code 4.
  const int codes[][2] = {{2, 1}, {0, 3}, {1, 4}, {5, 4}};
  for (const auto &[index, code] : codes) {
    p.controls.SIConvIndex = index;
    p.SIConvComboBoxChange();
    EXPECT_EQ(p.fSIConvCode, code) << index;
  }
}

TEST(MCVolRendPanel, BindingAndShowFailures) {
  ResetSettings();
  MCVolRendPanel p;
  CookieWinDomain bare;
  // FAIL() returns from the test when nothing is thrown; catching by hand lets the exact message
  // be compared, tab included.
  try {
    p.SetWinDomain(&bare);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TMCVolRendFrame::SetWinDomain():\tNo interface.");
  }
  // A refused domain must leave both pointers null, so the panel is not left half bound.
  EXPECT_EQ(p.fMCDomain, nullptr);
  EXPECT_EQ(p.fWinDomain, nullptr);
  try {
    p.Show(false, 495);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TMCVolRendFrame::Show():\tMissing parent.");
  }
  EXPECT_FALSE(p.fGuiReady);
}

TEST(MCVolRendPanel, ShowLoadsSettingsAndDomain) {
  // The settings are changed after the fixture has built its panel and before Show(), so the
  // checks below hold only if Show() reads them itself.
  PanelFixture f;
  MCAttrib &mc = *MCAttrib::GetInstance();
  mc.drawTool = 1;
  mc.seedGrowMode = 2;
  mc.seedGrow3D = false;
  mc.brushSize = 7;
  mc.seedGrowSensitivity = 55;
  mc.exclZeroValPx = false;
  mc.roiExcludeZeroVals = false;
  mc.useDicomPar = false;
  mc.roundCursor = false;
  f.domain.r_getOvlPxCutoff = 0.95f;
  f.domain.r_isSeqEchoes = false;
  // The window bounds lose their fraction towards zero: 812.7 becomes 812, not 813, and -3.6
  // becomes -3, where rounding down would give -4.
  f.domain.r_getWinMax = 812.7f;
  f.domain.r_getWinMin = -3.6f;
  // Both flags start as true so that the last check proves Show() clears them.
  f.panel->fSeqParConfirmed = f.panel->fEchoTimesSet = true;
  f.panel->Show(true, 495);
  const MCPanelControls &c = f.panel->controls;
  // Comparing the whole list also checks that the call was made exactly once.
  EXPECT_EQ(f.domain.Calls("setFrameWidth"), std::vector<std::string>{"setFrameWidth(495)"});
  EXPECT_EQ(c.MPRwMax, 812);
  EXPECT_EQ(c.MPRwMin, -3);
  EXPECT_EQ(c.segMode, 1);
  EXPECT_EQ(c.sgMode, 2);
  EXPECT_FALSE(c.SG3D);
  EXPECT_EQ(c.BrushSize, 7);
  EXPECT_EQ(c.SISens, 55);
  EXPECT_FALSE(c.ExclZeroValPx || c.ROiExcludeZerovals || c.UseDcmPar || c.UseRoundCurs);
  // Index 1 stands for isSeqEchoes being false, the same pairing TESortComboBoxChange() uses in
  // the other direction.
  EXPECT_EQ(c.TESortIndex, 1);
  // The cutoff is a fraction in the domain and a percentage in the control: 0.95 shows as 95.
  EXPECT_EQ(c.OvlPxCutoff, 95);
  EXPECT_TRUE(c.ExclNeg);
  EXPECT_FALSE(c.ExcludeAbove);
  EXPECT_EQ(c.histFrequencyAxisTitle, "Rel. frequency");
  EXPECT_TRUE(f.panel->fGuiReady);
  EXPECT_FALSE(f.panel->fSeqParConfirmed || f.panel->fEchoTimesSet);
}

TEST(MCVolRendPanel, DestructorClearsHandedOverPointers) {
  ResetSettings();
  TFloatPtrList times;
  AIFAttrib aif;
  // Held by pointer so that the destructor can be run in mid-test, while the two objects it has to
  // let go of are still alive.
  auto p = std::make_unique<MCVolRendPanel>();
  // Both objects live on the stack, so the destructor may only reset the shared pointers, not
  // delete what they point to. Left set, they would dangle once the test returns.
  MCAttrib::GetInstance()->timePoints = &times;
  MCAttrib::GetInstance()->aif = &aif;
  p.reset();
  EXPECT_EQ(MCAttrib::GetInstance()->timePoints, nullptr);
  EXPECT_EQ(MCAttrib::GetInstance()->aif, nullptr);
}

// ---- Observer

TEST(MCVolRendPanelObserver, OneNotificationRunsEachReactionInOrder) {
  PanelFixture f;
  f.domain.r_getActiveDispWin = 4;
  double shift[3] = {1.5, -2, 3};
  f.domain.r_getOvlShift = shift;
  f.domain.r_getOvlPxVal = 0.5f;
  f.domain.r_byteToImg = 7.5f;
  int trackBar = 0;
  f.panel->overlayTrackBarChanged = [&] { ++trackBar; };
  // Calls logged while the fixture was set up would give FirstCall() positions that are too early.
  f.domain.calls.clear();
  // 62 is listed first here, yet its getOvlPxVal is expected last: the sequence of reactions is
  // the panel's own and does not follow the order in which the aspects are given.
  f.Send({62, 60, 56, 20, 5, 4});
  const char *order[] = {"getWinMax",     "getOvlWinMax", "toggleCheckCoreg",
                         "toggleOverlay", "getOvlShift",  "getOvlPxVal"};
  int last = -1;
  for (const char *name : order) {
    // Strictly rising positions prove the order, and a missing call fails here as -1.
    const int at = FirstCall(f.domain, name);
    EXPECT_GT(at, last) << name;
    last = at;
  }
  EXPECT_EQ(trackBar, 1);
  // The control shows what byteToImg returns, 7.5, and not the raw value from getOvlWinMax.
  EXPECT_EQ(f.panel->controls.ovlWMax, 7.5);
  EXPECT_EQ(f.panel->controls.page, MCPanelControls::pgLesionSegmentation);
  EXPECT_EQ(f.domain.Calls("toggleCheckCoreg"), std::vector<std::string>{"toggleCheckCoreg(false)"});
  EXPECT_EQ(f.panel->controls.XTrans, 1.5);
  EXPECT_EQ(f.panel->controls.ZTrans, 3);
}

TEST(MCVolRendPanelObserver, CurveAspectWithHiddenChartLeavesOthersActing) {
  PanelFixture f;
  std::list<float> curve = {1, 2, 3};
  f.domain.r_getMCDynVoxelList = &curve;
  double shift[3] = {4, 5, 6};
  f.domain.r_getOvlShift = shift;
  f.domain.r_byteToImg = 2;
  // A single recognisable point: while the chart is hidden it must survive, and once the chart is
  // open it must be replaced.
  f.panel->controls.roiSeries = {{0, 9}};
  int stats = 0;
  f.panel->roiStatsChanged = [&] { ++stats; };
  // Aspect 12 has nothing to do with the chart hidden. Skipping it must not end the handling of
  // the notification, so 5, 14 and 60 still have to show their effects.
  f.Send({12, 5, 14, 60});
  EXPECT_EQ(f.domain.Count("getMCDynVoxelList"), 0);
  EXPECT_EQ(f.panel->controls.roiSeries.size(), 1u);
  EXPECT_EQ(f.panel->controls.ovlWMin, 2);
  EXPECT_EQ(f.panel->controls.page, MCPanelControls::pgRoiStats);
  EXPECT_EQ(stats, 1);
  EXPECT_EQ(f.panel->controls.YTrans, 5);

  // With the chart open the curve and its marker line are drawn; the marker
  // only while the functional viewer is the active one.
  f.panel->controls.ChartPanelVisible = true;
  f.domain.r_getActiveDispWin = 4;
  f.Send({12});
  // Three points are the curve alone; had the curve been appended to the old point there would be
  // four.
  EXPECT_EQ(f.panel->controls.roiSeries.size(), 3u);
  EXPECT_EQ(f.panel->controls.markerSeries.size(), 2u);
}

TEST(MCVolRendPanelObserver, OverlayValueDecimalsAndWindowTargets) {
  PanelFixture f;
  // Values below 1 get three decimals, others two. The choice depends on the value before
  // rounding, so 0.9999 becomes "1.000" while 1.0 becomes "1.00".
  const std::pair<float, const char *> values[] = {
      {0.5f, "0.500"}, {5.0f, "5.00"}, {0.9999f, "1.000"}, {1.0f, "1.00"}};
  for (const auto &[v, text] : values) {
    f.domain.r_getOvlPxVal = v;
    f.Send({62});
    EXPECT_EQ(f.panel->controls.OvlPxValText, text);
  }
  // The domain still returns 1.0 from the last pass of the loop, so only the separator changes.
  f.panel->decimalPoint = ',';
  f.Send({62});
  EXPECT_EQ(f.panel->controls.OvlPxValText, "1,00");

  f.domain.r_getWinMax = 300.9f;
  f.domain.r_getWinMin = 20.2f;
  // The active viewer decides both the target controls and the argument: 4 fills the Fw pair and
  // asks with false, 3 fills the MPR pair and asks with true. The MPR maximum still being 0 after
  // the first notification shows that the other pair is left alone.
  f.domain.r_getActiveDispWin = 4;
  f.Send({4});
  EXPECT_EQ(f.panel->controls.FwMax, 300);
  EXPECT_EQ(f.panel->controls.FwMin, 20);
  EXPECT_EQ(f.domain.Calls("getWinMax").back(), "getWinMax(false)");
  EXPECT_EQ(f.panel->controls.MPRwMax, 0);
  f.domain.r_getActiveDispWin = 3;
  f.Send({4});
  EXPECT_EQ(f.panel->controls.MPRwMax, 300);
  EXPECT_EQ(f.domain.Calls("getWinMax").back(), "getWinMax(true)");
  EXPECT_TRUE(f.panel->fGuiReady);
}

TEST(MCVolRendPanelObserver, FunctionalSeriesSpecs) {
  PanelFixture f;
  auto dicom = MakeFunctional(3, true, 35, 0, 25);
  f.domain.r_getFuncDomain = dicom.get();
  f.Send({28});
  const MCPanelControls &c = f.panel->controls;
  EXPECT_EQ(c.TR, 35);
  EXPECT_EQ(c.TD, 35); // a delay time of 0 shows TR
  EXPECT_EQ(c.Flip, 25);
  const GeneralAttrib &g = *GeneralAttrib::GetInstance();
  EXPECT_EQ(g.flipAngle, 25);
  EXPECT_EQ(g.TR, 35);
  EXPECT_EQ(g.TD, 35);
  EXPECT_FALSE(f.panel->fFuncNotDicom);
  int lower = 0, upper = 0;
  // The expected noise range is computed from the same series with a separate volume object, so it
  // follows the test data instead of fixed numbers.
  TImageVolume(dicom.get(), nullptr, true).FindNoiseRange(lower, upper, -1, false);
  EXPECT_EQ(c.NoiseLevelMax, upper);
  EXPECT_EQ(c.NoiseLevelPos, lower);
  EXPECT_EQ(c.NoiseLevelText, std::to_string(lower));
  // Without this, the comparisons above could pass with both sides at zero.
  EXPECT_GT(upper, 0);

  // A NIfTI series keeps the edits' values.
  auto nifti = MakeFunctional(3, false, 99, 99, 60);
  // This series carries 99, 99 and 60, values that differ from the edits, so any that leaked into
  // the controls or settings would be noticed. The flip angle is cut to a whole number, 15.7 to
  // 15, while TR and TD keep their fractions.
  f.domain.r_getFuncDomain = nifti.get();
  f.panel->controls.TR = 12.5;
  f.panel->controls.TD = 40;
  f.panel->controls.Flip = 15.7;
  f.Send({28});
  EXPECT_TRUE(f.panel->fFuncNotDicom);
  EXPECT_EQ(c.TR, 12.5);
  EXPECT_EQ(g.flipAngle, 15);
  EXPECT_EQ(g.TR, 12.5f);
  EXPECT_EQ(g.TD, 40.0f);
}

TEST(MCVolRendPanelObserver, ParameterMapList) {
  PanelFixture f;
  CookieWinDomain a, b, c;
  a.name = "Ktrans";
  c.name = "Ve";
  // The map without a name gets a substitute ending in its zero-based position: b is second, hence
  // "NoSeriesName_1".
  MCDomainList maps = {&a, &b, &c};
  f.domain.r_getParDomains = &maps;
  f.Send({47});
  EXPECT_EQ(f.panel->controls.LesionStatsIPDataItems,
            (std::vector<std::string>{"Ktrans", "NoSeriesName_1", "Ve"}));
  EXPECT_EQ(f.panel->controls.LesionStatsIPDataIndex, 0);
  MCDomainList none;
  f.domain.r_getParDomains = &none;
  // An empty list of maps leaves the box as it was. Index 2 is set first because the earlier 0
  // could not be told from a reset.
  f.panel->controls.LesionStatsIPDataIndex = 2;
  f.Send({47});
  EXPECT_EQ(f.panel->controls.LesionStatsIPDataItems.size(), 3u);
  EXPECT_EQ(f.panel->controls.LesionStatsIPDataIndex, 2);
}

TEST(MCVolRendPanelObserver, OtherObservablesAndViewerToggles) {
  PanelFixture f;
  Domain other;
  other.attach(f.panel.get());
  f.domain.calls.clear();
  // The panel is attached to this second domain too, but aspects coming from it must not lead to
  // any call on the panel's own domain.
  other.notify(Domain::makeAspectSet(4) | Domain::makeAspectSet(56));
  EXPECT_TRUE(f.domain.calls.empty());

  f.domain.r_getLesionMaskOn = true;
  f.domain.r_getOverlayOn = true;
  f.Send({55, 20});
  EXPECT_EQ(f.domain.Calls("setDisplayLesionMask"), std::vector<std::string>{"setDisplayLesionMask(false)"});
  EXPECT_EQ(f.domain.Count("toggleOverlay"), 1); // aspect 20 with the overlay on
  f.panel->fCoregCheckOn = true;
  f.domain.r_getOverlayOn = false;
  f.Send({20});
  // The count is cumulative, so 1 means that the second notification added no toggle. With the
  // overlay off, aspect 20 only clears the coregistration flag.
  EXPECT_EQ(f.domain.Count("toggleOverlay"), 1);
  EXPECT_FALSE(f.panel->fCoregCheckOn);
}

// ---- Sequence parameters

struct DialogCall {
  std::vector<float> shown;
  std::string caption, prompt;
  // The defaults are the opposite of what the echo time test expects, so its checks cannot pass
  // unless the dialog was really called.
  bool first = true, second = false;
};

// Answers the values-list dialog with `answer` (when set) and OK or Cancel.
MCVolRendPanel::ValuesDialog Answer(DialogCall &call, bool ok,
                                    std::optional<std::vector<float>> answer = {}) {
  // The record is captured by reference and must outlive each use of the returned function; the
  // answer is copied, so a temporary vector may be passed.
  return [&call, ok, answer](std::vector<float> &v, const std::string &caption, const std::string &prompt,
                             bool a, bool b) {
    // Recorded before the answer is written, so `shown` holds what the panel offered and not what
    // the user gave back.
    call = {v, caption, prompt, a, b};
    // OK without an answer accepts the offered list unchanged; Cancel never touches it.
    if (ok && answer)
      v = *answer;
    return ok;
  };
}

TEST(MCVolRendPanelSequence, UpdateSettingsBuildsScanTimes) {
  PanelFixture f;
  CookieWinDomain func;
  f.domain.r_getFuncDomain = &func;
  f.domain.r_getDynScansCount = 40;
  f.panel->controls.TempRes = 2;
  f.panel->controls.Flip = 30.9;
  f.panel->controls.TR = 4.5;
  f.panel->controls.TD = 100;
  f.panel->SeqParUpdateBitBtnClick();
  std::vector<float> expected;
  // Scan i starts at i times the temporal resolution: 40 scans 2 apart run from 0 to 78, not 80.
  for (int i = 0; i < 40; ++i)
    expected.push_back(2.0f * i);
  EXPECT_EQ(f.domain.Times(), expected);
  EXPECT_EQ(f.domain.Times().back(), 78.0f);
  EXPECT_EQ(f.domain.Count("update4DParameters"), 1);
  EXPECT_TRUE(f.panel->fSeqParConfirmed);
  EXPECT_EQ(GeneralAttrib::GetInstance()->flipAngle, 30);
  EXPECT_EQ(GeneralAttrib::GetInstance()->TR, 4.5f);
  // Times already there are kept, and a count of 0 hands nothing over.
  f.domain.SetTimes({5, 6});
  f.panel->SeqParUpdateBitBtnClick();
  EXPECT_EQ(f.domain.Times(), (std::vector<float>{5, 6}));
  // With the list gone and a scan count of 0 there is nothing to build. The count of 1 below is
  // the handover from the first click.
  f.domain.times.reset();
  f.domain.r_getDynScansCount = 0;
  f.panel->SeqParUpdateBitBtnClick();
  EXPECT_EQ(f.domain.Count("setTempXaxisData"), 1);
}

TEST(MCVolRendPanelSequence, NiftiNeedsEchoTimeDialog) {
  PanelFixture f;
  CookieWinDomain func;
  f.domain.r_getFuncDomain = &func;
  f.panel->fFuncNotDicom = true;
  // For a series that is not DICOM the update is refused until the echo time dialog has been used:
  // only the message appears, and neither the flag nor the domain changes.
  f.panel->SeqParUpdateBitBtnClick();
  EXPECT_EQ(f.messages.texts,
            std::vector<std::string>{"No TE-values defined.\nSet TE's by pressing <Set Echo Times> "});
  EXPECT_FALSE(f.panel->fSeqParConfirmed);
  EXPECT_EQ(f.domain.Count("update4DParameters"), 0);

  // A cancelled dialog still counts as used.
  DialogCall call;
  f.panel->fReprocessData = false;
  f.panel->valuesDialog = Answer(call, false);
  f.panel->EdiTEBitBtnClick();
  EXPECT_EQ(call.caption, "Echo time (TE) values");
  EXPECT_EQ(call.prompt, "Set echo times, TE (msec) ");
  EXPECT_FALSE(call.first);
  EXPECT_TRUE(call.second);
  EXPECT_TRUE(f.panel->fEchoTimesSet && f.panel->fReprocessData);
  EXPECT_EQ(f.domain.Count("setTEValues"), 0);
  // The same click now succeeds, although the cancelled dialog passed no echo times to the domain.
  f.panel->SeqParUpdateBitBtnClick();
  EXPECT_TRUE(f.panel->fSeqParConfirmed);
}

TEST(MCVolRendPanelSequence, EchoTimesReplacedOrRefused) {
  PanelFixture f;
  DialogCall call;
  f.panel->valuesDialog = Answer(call, true, std::vector<float>{12, 30, 48});
  f.panel->EdiTEBitBtnClick();
  ASSERT_TRUE(f.domain.te);
  EXPECT_EQ(std::vector<float>(f.domain.te->begin(), f.domain.te->end()), (std::vector<float>{12, 30, 48}));
  EXPECT_EQ(f.panel->controls.TEcount, 3);
  // The dialog opens on the domain's values; the domain's list is refilled.
  const std::list<float> *held = f.domain.te.get();
  f.panel->valuesDialog = Answer(call, true, std::vector<float>{5, 10});
  f.panel->EdiTEBitBtnClick();
  EXPECT_EQ(call.shown, (std::vector<float>{12, 30, 48}));
  // The same list object must be kept, since the domain's pointer to it may not change; only its
  // contents are replaced.
  EXPECT_EQ(f.domain.te.get(), held);
  EXPECT_EQ(f.domain.te->size(), 2u);

  PanelFixture g;
  // Confirming an empty list is treated more strictly than cancelling: it brings up the message
  // and leaves both flags false, so the echo times do not count as set.
  g.panel->valuesDialog = Answer(call, true, std::vector<float>{});
  g.panel->fReprocessData = false;
  g.panel->EdiTEBitBtnClick();
  EXPECT_EQ(g.messages.texts, std::vector<std::string>{"At least one TE value must be specified"});
  EXPECT_FALSE(g.panel->fEchoTimesSet || g.panel->fReprocessData);
  EXPECT_EQ(g.domain.Count("setTEValues"), 0);
}

TEST(MCVolRendPanelSequence, DynamicScanTimesEditedInPlaceOrBuilt) {
  PanelFixture f;
  f.domain.SetTimes({0, 1, 2});
  const TFloatPtrList *held = f.domain.times.get();
  // The addresses of the list and of its first element are kept to show that the edit writes
  // through the existing floats. Nothing is allocated anew for that element, and no handover
  // through setTempXaxisData is needed.
  const float *first = (*held)[0].get();
  DialogCall call;
  f.panel->fReprocessData = false;
  f.panel->valuesDialog = Answer(call, true, std::vector<float>{0, 5, 10});
  f.panel->EditDynScanTimesClick();
  EXPECT_EQ(call.caption, "Dynamic scan-time values");
  EXPECT_EQ(call.prompt, "Edit dynamic time-points (sec)");
  EXPECT_EQ(call.shown, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(f.domain.times.get(), held);
  EXPECT_EQ((*held)[0].get(), first);
  EXPECT_EQ(f.domain.Times(), (std::vector<float>{0, 5, 10}));
  EXPECT_EQ(f.domain.Count("setTempXaxisData"), 0);
  EXPECT_TRUE(f.panel->fReprocessData);

  // Without times the dialog opens on a list of its own, handed over on OK only.
  PanelFixture g;
  g.domain.r_getDynScansCount = 4;
  g.panel->controls.TempRes = 1.5;
  g.panel->valuesDialog = Answer(call, false);
  g.panel->EditDynScanTimesClick();
  // Built from the count and the resolution: 4 scans at 1.5 give 0, 1.5, 3 and 4.5.
  EXPECT_EQ(call.shown, (std::vector<float>{0, 1.5f, 3, 4.5f}));
  EXPECT_FALSE(g.domain.times);
  // No answer is given, so OK hands over the offered times as they stand.
  g.panel->valuesDialog = Answer(call, true);
  g.panel->EditDynScanTimesClick();
  EXPECT_EQ(g.domain.Times(), (std::vector<float>{0, 1.5f, 3, 4.5f}));
}

TEST(MCVolRendPanelSequence, EchoOrderAndDisplayType) {
  PanelFixture f;
  f.panel->fReprocessData = false;
  f.panel->controls.TESortIndex = 1;
  f.panel->TESortComboBoxChange();
  EXPECT_EQ(f.domain.Calls("setSeqEchoes"), std::vector<std::string>{"setSeqEchoes(false, false)"});
  EXPECT_TRUE(f.panel->fReprocessData);

  f.panel->controls.UseDcmPar = false;
  f.panel->UseDcmParCheckBoxClick();
  EXPECT_FALSE(MCAttrib::GetInstance()->useDicomPar);

  // "R2*" shows "SI->delSI" and locks it; the code handed on stays.
  f.panel->controls.SIConvIndex = 0;
  f.panel->SIConvComboBoxChange();
  f.panel->controls.MEDispIndex = 1;
  // The handler changes the shown index without running SIConvComboBoxChange(), which would have
  // turned index 2 into code 1. Code 3, chosen through index 0, therefore stays in force.
  f.panel->MEDispComboBoxChange();
  EXPECT_EQ(f.domain.Calls("setMEDisplayType").back(), "setMEDisplayType(1)");
  EXPECT_EQ(f.panel->controls.SIConvIndex, 2);
  EXPECT_FALSE(f.panel->controls.SIConvEnabled);
  EXPECT_EQ(f.panel->fSIConvCode, 3);
  f.panel->controls.MEDispIndex = 0;
  f.panel->MEDispComboBoxChange();
  EXPECT_TRUE(f.panel->controls.SIConvEnabled);
  // Unlocking does not bring back index 0, so the box goes on showing 2 beside code 3 until it is
  // touched again.
  EXPECT_EQ(f.panel->controls.SIConvIndex, 2);
  EXPECT_EQ(f.panel->fSIConvCode, 3);
}

} // namespace
