/*
 * Drives the lesion handlers of MCVolRendPanel directly and compares what they leave behind: calls
 * recorded by a fake domain, settings in MCAttrib, control values, message texts, dialogs, the
 * clipboard and written files. A typical test builds a LesionFixture, presets the domain's answers
 * through its r_ fields, sets controls, calls one handler and compares the recorded calls in
 * order. The histogram arithmetic is also tested without a panel, through LesionHistogramBars and
 * LesionColourIndex. MCAttrib, the palette manager, the clipboard and the C locale are shared by
 * the whole process, so tests preset the settings they depend on and put a changed palette
 * directory or locale back.
 */
#include "app/domain/WinDomain.h"
#include "app/fileio/AnalyzeFileIO.h"
#include "app/fileio/FileIOFactory.h"
#include "pixstore/TPaletteManager.h"
#include "plugins/layerblend/MCLesionHistogram.h"
#include "plugins/layerblend/tests/DisplayTestSupport.h"
#include "regionkit/ROIstruct.h"
#include "utilities/Clipboard.h"
#include "utilities/StringEdit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {

// The window domain the mask file is loaded through; it records the overlay
// calls and answers whether an overlay was found.
class OverlayWinDomain : public CookieWinDomain {
public:
  // Calls in order of arrival with their arguments spelled out, so that one comparison checks
  // order, number and arguments together.
  std::vector<std::string> calls;
  // The answer of hasOverlaySpecList; false plays a file from which no overlay could be read.
  bool loads = true;
  void deleteOverlayLists() override { calls.push_back("deleteOverlayLists"); }
  void addOvlFromFile(plat::TStringList *files) override {
    // Records the first path alone, so the list has to hold at least one entry.
    calls.push_back("addOvlFromFile(" + files->Get(0) + ")");
  }
  // Does not depend on what was added before: the test chooses the outcome, not the recorded
  // calls.
  bool hasOverlaySpecList() override { return loads; }
  void deleteOverlay(bool flag) override {
    calls.push_back(std::string("deleteOverlay(") + (flag ? "true)" : "false)"));
  }
};

// Joins the display fixture with two separate window domains. loader is the panel's own window,
// where the mask file is read; func plays the functional series and reaches the panel when a test
// puts it in r_getFuncDomain. Keeping them apart shows on which window an overlay was added and on
// which it was deleted.
struct LesionFixture : DisplayFixture {
  OverlayWinDomain func, loader;
  // Each file dialog the panel asked for, in order, including those answered with a cancel.
  std::vector<PanelFileDialog> dialogs;
  std::string answer; // "" cancels

  LesionFixture() {
    panel->fWinDomain = &loader;
    // The function keeps a pointer to this fixture, so a copied or moved fixture would still
    // record into the first one. It returns false for an empty answer, which the panel takes as a
    // cancel.
    panel->fileDialog = [this](const PanelFileDialog &request, std::string &path) {
      dialogs.push_back(request);
      path = answer;
      return !answer.empty();
    };
  }
  // The calls after the queries, which only read.
  Strings Commands() const {
    // rfind with position 0 can match at the start of the string alone, so it is a prefix test:
    // "getFuncDomain()" would be dropped, while "toggleTargetVoi()" stays because it begins with
    // neither prefix.
    Strings out;
    for (const std::string &call : domain.calls)
      if (call.rfind("get", 0) != 0 && call.rfind("targetVoiOn", 0) != 0)
        out.push_back(call);
    return out;
  }
};

std::string Clip() { return clipboard().getText(); }

// A scratch folder of its own, removed afterwards.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/lesionXXXXXX";
    dir = mkdtemp(name);
  }
  // Removes the whole tree, so tests need not delete the files they put in it, even when an ASSERT
  // leaves the test early.
  ~Scratch() { std::filesystem::remove_all(dir); }
};

// Binary mode keeps "\r\n" as written, which the line-end checks rely on. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

// ---- Segmenter settings and commands

TEST(MCLesionEditing, SettingHandlersStoreOnlyTheirValue) {
  // One row per handler: set prepares the control the handler reads and may be empty, stored tells
  // whether the expected value arrived in MCAttrib.
  struct Case {
    void (MCVolRendPanel::*handler)();
    std::function<void(MCPanelControls &)> set;
    std::function<bool(const MCAttrib &)> stored;
  };
  // The order of the rows matters, because the loop below picks the starting values by row index.
  const Case cases[] = {
      {&MCVolRendPanel::AddRadioButtonClick, {}, [](const MCAttrib &a) { return a.drawTool == 0; }},
      {&MCVolRendPanel::EraseRadioButtonClick, {}, [](const MCAttrib &a) { return a.drawTool == 1; }},
      {&MCVolRendPanel::SeedGrowingRadioButtonClick, {}, [](const MCAttrib &a) { return a.drawTool == 2; }},
      {&MCVolRendPanel::BrushSizeSpinEditChange, [](MCPanelControls &c) { c.BrushSize = 17; },
       [](const MCAttrib &a) { return a.brushSize == 17; }},
      {&MCVolRendPanel::UseRoundCursCheckBoxClick, [](MCPanelControls &c) { c.UseRoundCurs = false; },
       [](const MCAttrib &a) { return !a.roundCursor; }},
      {&MCVolRendPanel::SGAddRadioButtonClick, {}, [](const MCAttrib &a) { return a.seedGrowMode == 0; }},
      {&MCVolRendPanel::RemoveRadioButtonClick, {}, [](const MCAttrib &a) { return a.seedGrowMode == 1; }},
      {&MCVolRendPanel::SGReplaceRadioButtonClick, {}, [](const MCAttrib &a) { return a.seedGrowMode == 2; }},
      {&MCVolRendPanel::SG2DRadioButtonClick, {}, [](const MCAttrib &a) { return !a.seedGrow3D; }},
      {&MCVolRendPanel::SG3DRadioButtonClick, {}, [](const MCAttrib &a) { return a.seedGrow3D; }},
      {&MCVolRendPanel::SISensSpinEditChange, [](MCPanelControls &c) { c.SISens = 140; },
       [](const MCAttrib &a) { return a.seedGrowSensitivity == 140; }},
  };
  int i = 0;
  for (const Case &k : cases) {
    LesionFixture f;
    // Away from the value each handler stores, so that a no-op fails.
    MCAttrib &a = *MCAttrib::GetInstance();
    // Rows 0 and 1 store 0 and 1, so they start from 2; row 2 stores 2 and starts from 0.
    a.drawTool = i < 2 ? 2 : 0;
    // Row 5 stores mode 0 and has to start from another value; rows 6 and 7 store 1 and 2, so 0
    // serves them.
    a.seedGrowMode = i == 5 ? 2 : 0;
    // Row 8 switches 3D off and so starts with it on; row 9 switches it on and starts with it off.
    a.seedGrow3D = i == 8;
    // An empty std::function tests false, and calling it would throw, so rows without a control
    // skip this step.
    if (k.set)
      k.set(f.c());
    (f.panel.get()->*k.handler)();
    EXPECT_TRUE(k.stored(a)) << "case " << i;
    // Compares the unfiltered list, so even a query sent to the domain would fail the test.
    EXPECT_TRUE(f.domain.calls.empty()) << "case " << i;
    ++i;
  }
}

// In 3D a drag step (false) sends nothing and the release (true) sends the last position. In 2D
// each step sends at once and the release sends the final value again, which gives 3 x 2 + 2 = 8
// calls.
TEST(MCLesionEditing, TrackBarsSendOnReleaseIn3DAndEveryStepIn2D) {
  for (bool in3D : {true, false}) {
    LesionFixture f;
    f.c().SG3D = in3D;
    for (int pos : {40, 45, 50}) {
      f.c().SGThrsPos = pos;
      f.panel->SGThrsTrackBarTrack(false);
      // One above the threshold position, so that mixing up the two track bars would show in the
      // numbers.
      f.c().SGRngPos = pos + 1;
      f.panel->SGRngTrackBarTrack(false);
    }
    // The controls still hold the last positions of the loop, 50 and 51.
    f.panel->SGThrsTrackBarTrack(true);
    f.panel->SGRngTrackBarTrack(true);
    const Strings expected =
        in3D ? Strings{"setPixEditThres(50)", "setPixEditSeedRange(51)"}
             : Strings{"setPixEditThres(40)",     "setPixEditSeedRange(41)", "setPixEditThres(45)",
                       "setPixEditSeedRange(46)", "setPixEditThres(50)",     "setPixEditSeedRange(51)",
                       "setPixEditThres(50)",     "setPixEditSeedRange(51)"};
    EXPECT_EQ(f.domain.calls, expected) << (in3D ? "3D" : "2D");
  }
}

// Each button stands for one operation number, 0 to 3, and takes its size from the shared
// effect-size control. Both must be in MCAttrib by the time doMorphOp is sent, since the command
// itself carries no arguments.
TEST(MCLesionEditing, MorphologyStoresOperationAndSizeBeforeTheCommand) {
  const std::pair<void (MCVolRendPanel::*)(), int> cases[] = {{&MCVolRendPanel::ErodeButtonClick, 0},
                                                              {&MCVolRendPanel::DilateButtonClick, 1},
                                                              {&MCVolRendPanel::AddOutlButtonClick, 2},
                                                              {&MCVolRendPanel::RemoveOutlButtonClick, 3}};
  for (const auto &[handler, operation] : cases) {
    // The upper end of the effect-size scale as well as a middle size.
    for (int size : {4, 10}) {
      LesionFixture f;
      // Pins the top of the scale, so that size 10 in this loop really is its upper end.
      EXPECT_EQ(f.c().MorphEffectSizeMax, 10);
      // No handler stores -1, so a handler that left the operation alone could not pass.
      MCAttrib::GetInstance()->morphOperation = -1;
      f.c().MorphEffectSizePos = size;
      (f.panel.get()->*handler)();
      const MCAttrib &a = *MCAttrib::GetInstance();
      EXPECT_EQ(std::make_pair(a.morphOperation, a.morphSize), std::make_pair(operation, size));
      EXPECT_EQ(f.domain.calls, Strings{"doMorphOp()"});
    }
  }
}

// The segmenter reads the settings when the command arrives, not afterwards.
TEST(MCLesionEditing, ClosingIsReadByTheSegmenterAtTheCommand) {
  // Copies the settings inside the command itself. A check after the click could not tell whether
  // they were stored before or after doMorphOp was sent.
  struct Segmenter : LinearMCDomain {
    // Stays at -1, -1 if the command never arrives, so a missing call fails the final comparison
    // as well.
    std::pair<int, int> read{-1, -1};
    void doMorphOp() override {
      Rec("doMorphOp");
      read = {MCAttrib::GetInstance()->morphOperation, MCAttrib::GetInstance()->morphSize};
    }
  };
  // This test builds its panel by hand instead of through LesionFixture, so it resets the shared
  // settings itself.
  ResetSettings();
  Segmenter domain;
  CookieWinDomain window;
  // The cast comes before the assignment, so the cookie holds the address of the interface base
  // and not that of the Segmenter object as a whole.
  window.cookie = static_cast<TMCDomainInterface *>(&domain);
  MCVolRendPanel panel;
  panel.SetWinDomain(&window);
  panel.controls.MorphEffectSizePos = 4;
  panel.AddOutlButtonClick();
  // Operation 2 belongs to the add-outline button and 4 is the track-bar position set above.
  EXPECT_EQ(domain.read, std::make_pair(2, 4));
}

TEST(MCLesionEditing, SaveUndoOpacityAndMaskToggle) {
  LesionFixture f;
  MCVolRendPanel &p = *f.panel;
  p.SaveButtonClick();
  p.UndoButtonClick();
  // The track bar counts in hundredths: position 50 arrives at the domain as opacity 0.5.
  f.c().MaskOpacityPos = 50;
  p.MaskOpacityTrackBarChange();
  // The toggle sends the opposite of the mask's present state, so a mask that is on yields
  // setDisplayLesionMask(false).
  f.domain.r_getLesionMaskOn = true;
  p.ToggleLesionMaskActionExecute();
  EXPECT_EQ(f.Commands(), (Strings{"saveLesionMask(false)", "undoLesionMask()",
                                   "setOvlMaskOpacity(0.5, true)", "setDisplayLesionMask(false)"}));
  // The toggle is disabled while pixels are being edited and enabled again afterwards.
  for (bool editing : {true, false}) {
    f.domain.r_getPixEditOn = editing;
    p.ToggleLesionMaskActionUpdate();
    EXPECT_EQ(f.c().ToggleLesionMaskEnabled, !editing);
  }
}

// ---- Register, exit and the enabling rules

TEST(MCLesionRegister, WithoutFunctionalSeriesOnlyTheMessage) {
  // r_getFuncDomain is left unset here, which is the case of no functional series. The handler has
  // to stop before its first command, so the analysis scope stays on the VOI.
  LesionFixture f;
  f.panel->RegLesionMaskClick();
  EXPECT_EQ(f.messages.texts,
            Strings{"Functional dataset must be loaded before lesion mask can be registered"});
  EXPECT_TRUE(f.Commands().empty());
  EXPECT_TRUE(f.c().VoiScope.on);
}

TEST(MCLesionRegister, SendsItsStepsInOrderAndTheScopeBecomesTheMask) {
  LesionFixture f;
  f.domain.r_getFuncDomain = &f.func;
  f.panel->RegLesionMaskClick();
  EXPECT_TRUE(f.messages.texts.empty());
  // The whole sequence is pinned, including the modified flag that is sent twice in a row. Editing
  // ends before the scope changes, and the interaction mode is switched last.
  EXPECT_EQ(f.Commands(),
            (Strings{"setActiveLesionMask()", "setGuiPixEditOff()", "setIsModifiedMaskVoi(true)",
                     "setIsModifiedMaskVoi(true)", "setVOIAnalysisScope(0)", "setDisplayLesionMask(false)",
                     "setInteractionMode(1, true)"}));
  // Checks the resulting scope by its enumerator, next to the bare number in the recorded call;
  // the scope buttons must then agree with it.
  EXPECT_EQ(f.domain.scope, TMCDomainInterface::vsLesionMask);
  EXPECT_TRUE(f.c().MaskScope.on);
  EXPECT_FALSE(f.c().VoiScope.on || f.c().WholeImageScope.on);
}

// The target VOI has a toggle and no separate off command. It must therefore be sent just when the
// VOI is on; otherwise leaving the segmenter would switch it on.
TEST(MCLesionRegister, ExitSwitchesAnOpenTargetVoiOffFirst) {
  for (bool voiOn : {true, false}) {
    LesionFixture f;
    f.domain.r_targetVoiOn = voiOn;
    f.panel->ExitSegmBitBtnClick();
    Strings expected{"setInteractionMode(1, true)", "setDisplayLesionMask(false)", "setGuiPixEditOff()"};
    if (voiOn)
      expected.insert(expected.begin(), "toggleTargetVoi()");
    EXPECT_EQ(f.Commands(), expected);
  }
}

// Runs all four combinations. Registering, saving and the morphology need both editing and a
// functional series; clearing, undo, exit and loading a mask need editing alone; the mask toggle
// follows the opposite of editing.
TEST(MCLesionRegister, ButtonsFollowEditingAndTheFunctionalSeries) {
  for (bool editing : {false, true})
    for (bool functional : {false, true}) {
      LesionFixture f;
      f.domain.r_getPixEditOn = editing;
      f.domain.r_getFuncDomain = functional ? &f.func : nullptr;
      f.panel->ActionsUpdate();
      const MCPanelControls &c = f.c();
      const bool reg = editing && functional;
      EXPECT_EQ(c.RegisterLesionMaskEnabled, reg);
      EXPECT_EQ(c.SaveMaskEnabled, reg);
      EXPECT_EQ(c.MorphOpEnabled, reg);
      EXPECT_EQ(c.ClearOvlEnabled, editing);
      EXPECT_EQ(c.UndoMaskEnabled, editing);
      EXPECT_EQ(c.ExitSegmEnabled, editing);
      EXPECT_EQ(c.SetOvlAsMaskEnabled, editing);
      EXPECT_EQ(c.ToggleLesionMaskEnabled, !editing);
    }
}

// ---- Loading a mask from a file

TEST(MCLesionLoad, DialogAndTheOverlayBecomingTheMask) {
  // With an overlay already shown, toggleOverlay has to precede the hand-over; with none shown it
  // must be absent, since it would turn the overlay on.
  for (bool overlayOn : {true, false}) {
    LesionFixture f;
    f.domain.r_getFuncDomain = &f.func;
    f.domain.r_getOverlayOn = overlayOn;
    f.answer = "/data/mask.nii";
    f.panel->SetOvlAsMaskActionExecute();
    ASSERT_EQ(f.dialogs.size(), 1u);
    const PanelFileDialog &d = f.dialogs[0];
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.title, "Load lesion mask");
    EXPECT_EQ(d.filter, "NIfTI-1 (*.nii)|*.nii");
    EXPECT_EQ(d.defaultExt, ".nii");
    EXPECT_EQ(d.fileName, "Image.nii");
    // Old overlay lists go before the new file is added, so the mask cannot mix with an earlier
    // overlay of that window.
    EXPECT_EQ(f.loader.calls, (Strings{"deleteOverlayLists", "addOvlFromFile(/data/mask.nii)"}));
    Strings expected{"setDomainOvlAsMask()"};
    if (overlayOn)
      expected.insert(expected.begin(), "toggleOverlay()");
    EXPECT_EQ(f.Commands(), expected);
    // The overlay is deleted on the functional window, whereas the file was loaded into the
    // panel's own window.
    EXPECT_EQ(f.func.calls, Strings{"deleteOverlay(true)"});
    EXPECT_TRUE(f.messages.texts.empty());
  }
}

TEST(MCLesionLoad, CancelDoesNothingAndAFileWithoutOverlayIsReported) {
  LesionFixture f;
  f.domain.r_getFuncDomain = &f.func;
  // answer is still empty, so this first call is the cancelled dialog and must not reach the
  // window.
  f.panel->SetOvlAsMaskActionExecute();
  EXPECT_TRUE(f.loader.calls.empty());
  // From here the file is chosen but yields no overlay. The panel then reports it and sends
  // neither the mask command nor the deletion on the functional window.
  f.loader.loads = false;
  f.answer = "/data/empty.nii";
  f.panel->SetOvlAsMaskActionExecute();
  EXPECT_EQ(f.messages.texts, Strings{"Failed to load lesion mask as overlay"});
  EXPECT_TRUE(f.Commands().empty());
  EXPECT_TRUE(f.func.calls.empty());
}

TEST(MCLesionLoad, MaskDimensionsTakeTheVolumeDecimals) {
  // One decimal fewer for each power of ten, which keeps four significant digits: 0.05 shows as
  // 0.05000 and 500 as 500.0.
  const std::tuple<float, int, const char *> cases[] = {{0.05f, 12, "0.05000"},
                                                        {0.5f, 120, "0.5000"},
                                                        {5.0f, 1200, "5.000"},
                                                        {50.0f, 12000, "50.00"},
                                                        {500.0f, 120000, "500.0"}};
  for (const auto &[volume, count, text] : cases) {
    LesionFixture f;
    ROIstruct r;
    r.volume = volume;
    r.count = count;
    // No statistics are set yet, so this first message must leave the volume text empty; the same
    // message after r_getLesionStats is set fills it.
    f.Send({50});
    EXPECT_EQ(f.c().LesionVolText, "");
    f.domain.r_getLesionStats = &r;
    f.Send({50});
    EXPECT_EQ(f.c().LesionVolText, text);
    EXPECT_EQ(f.c().LesionVoxCountText, std::to_string(count));
  }
}

// ---- Statistics and histogram

namespace {

// A histogram chart whose bottom axis keeps a manual range once it is set.
class ModelHistChart : public MCHistChart {
public:
  // Counts instead of drawing, so a test can check how often a redraw was asked for.
  void Redraw() override { ++redraws; }
  bool BottomAutomatic() const override { return bottomAuto; }
  void SetBottomAutomatic(bool on) override { bottomAuto = on; }
  void SetLeftAutomatic(bool on) override { leftAuto = on; }
  double BottomMin() const override { return min; }
  double BottomMax() const override { return max; }
  int redraws = 0;
  // The left axis starts off automatic, so that a panel switching it on leaves a visible change.
  bool bottomAuto = true, leftAuto = false;
  // The range reported for the bottom axis. Nothing here derives it from the bars; tests set it to
  // play a range chosen by the user.
  double min = 0, max = 1;
};

// Drops colour and label, so that tests of position and height need not state them.
std::vector<std::pair<double, double>> Points(const std::vector<HistBar> &bars) {
  std::vector<std::pair<double, double>> out;
  for (const HistBar &b : bars)
    out.emplace_back(b.x, b.y);
  return out;
}

// A palette of k entries whose colour is its index.
std::vector<int> IndexPalette(int k) {
  // With colour equal to index, a bar's colour tells directly which palette entry was picked.
  std::vector<int> p(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i)
    p[static_cast<size_t>(i)] = i;
  return p;
}

} // namespace

TEST(MCLesionStats, UpdateMakesTheAxesAutomaticAndAsksForTheMap) {
  LesionFixture f;
  ModelHistChart chart;
  // Starts with both manual states, here and in histAutoXscale below, so the button has to change
  // them to pass.
  chart.bottomAuto = false;
  f.panel->histChart = &chart;
  MCAttrib::GetInstance()->histAutoXscale = false;
  f.c().LesionStatsIPDataItems = {"Ktrans", "Ve"};
  // The index of the selected map is what the command carries: 1 for "Ve".
  f.c().LesionStatsIPDataIndex = 1;
  f.panel->UpdateLesionStatsBitBtnClick();
  EXPECT_TRUE(chart.bottomAuto && chart.leftAuto);
  EXPECT_TRUE(MCAttrib::GetInstance()->histAutoXscale);
  EXPECT_EQ(f.Commands(), Strings{"updateLesionStats(1)"});
}

TEST(MCLesionStats, ValuesTakeThePageDecimalsAndTheSystemSeparator) {
  for (char point : {'.', ','}) {
    LesionFixture f;
    // The separator is a field of the panel, so both forms can be tested without changing the
    // process locale.
    f.panel->decimalPoint = point;
    ROIstruct r;
    r.mean = 12.3456f, r.median = 11.9f, r.sd = 0.25f, r.max = 20, r.min = -1.5f;
    r.skewness = 0.123f, r.kurtosis = -0.5f, r.count = 321;
    f.domain.r_getLesionStats = &r;
    f.domain.r_getNumberOfDecimals = 5; // not used on this page
    f.c().LesionDecimals = 3;
    f.Send({49});
    const MCPanelControls &c = f.c();
    const Strings shown{c.LesionMeanText, c.LesionMedianText,   c.LesionSDText,       c.LesionMaxText,
                        c.LesionMinText,  c.LesionSkewnessText, c.LesionKurtosisText, c.LesionVoxelCountText};
    Strings expected{"12.346", "11.900", "0.250", "20.000", "-1.500", "0.123", "-0.500", "321"};
    // The expected texts are written with a point and converted here, so both passes check the
    // same digits.
    for (std::string &e : expected)
      for (char &ch : e)
        if (ch == '.')
          ch = point;
    EXPECT_EQ(shown, expected);
    // Changing the decimals alone must format the stored statistics again without a new message:
    // 12.3456 turns from "12.346" into "12".
    f.c().LesionDecimals = 0;
    f.panel->DecimalsSpinEditChange();
    EXPECT_EQ(f.c().LesionMeanText, "12");
  }
}

TEST(MCLesionHistogram, BinsOverTheValuesAndTheirEdges) {
  // 0, 0.5, ..., 10: 21 values, the last two in bin 19.
  std::list<double> values;
  for (int i = 0; i <= 20; ++i)
    values.push_back(i * 0.5);
  LesionHistogramShape spec;
  // Heights are plain counts; with relative set they are divided by the number of values.
  spec.relative = false;
  const auto bars = LesionHistogramBars(values, spec, IndexPalette(100));
  ASSERT_EQ(bars.size(), 20u);
  // The bin width is (10 - 0) / 20 = 0.5 and x is the left edge. The value 10 would fall into bin
  // 20, so it is put into the last bin together with 9.5.
  for (size_t j = 0; j < 20; ++j) {
    EXPECT_DOUBLE_EQ(bars[j].x, j * 0.5);
    EXPECT_EQ(bars[j].y, j == 19 ? 2 : 1) << j;
  }
  EXPECT_EQ(bars[3].label, "1.5");
  // One repeated value draws nothing.
  EXPECT_TRUE(LesionHistogramBars(std::list<double>(5, 3.0), spec, IndexPalette(100)).empty());
  // A manual range leaves out what lies outside it, but counts to all values.
  spec.relative = true;
  // The width is (4 - 2) / 4 = 0.5. The upper limit 4 joins 3.5 in the last bin, giving 2/21; the
  // divisor stays 21 although just five values lie in the range.
  spec.manualRange = true;
  spec.axisMin = 2, spec.axisMax = 4;
  spec.bins = 4;
  const auto ranged = LesionHistogramBars(values, spec, IndexPalette(100));
  EXPECT_EQ(Points(ranged), (std::vector<std::pair<double, double>>{
                                {2, 1 / 21.0}, {2.5, 1 / 21.0}, {3, 1 / 21.0}, {3.5, 2 / 21.0}}));
}

TEST(MCLesionHistogram, PerValueBarsForEveryRunTheLastIncluded) {
  // Equal neighbours form one bar, so the list has to be sorted. The run of fives ends with the
  // list and not with a different value, the case where a loop that closes runs on a change would
  // lose a bar.
  const std::list<double> values{1, 1, 2, 5, 5, 5};
  LesionHistogramShape spec;
  spec.perValue = true;
  spec.relative = false;
  EXPECT_EQ(Points(LesionHistogramBars(values, spec, IndexPalette(10))),
            (std::vector<std::pair<double, double>>{{1, 2}, {2, 1}, {5, 3}}));
  spec.relative = true;
  const auto bars = LesionHistogramBars(values, spec, IndexPalette(10));
  ASSERT_EQ(bars.size(), 3u);
  // Relative heights are 2/6, 1/6 and 3/6 of the six values; the tolerance covers the expected
  // numbers being cut after six decimals.
  EXPECT_NEAR(bars[0].y, 0.333333, 1e-6);
  EXPECT_NEAR(bars[1].y, 0.166667, 1e-6);
  EXPECT_DOUBLE_EQ(bars[2].y, 0.5);
  spec.decimalPoint = ',';
  // perValue is still set, so the label is the value itself, written with the chosen separator.
  const std::list<double> fine{0.1, 0.125};
  EXPECT_EQ(LesionHistogramBars(fine, spec, IndexPalette(10))[0].label, "0,1");
}

TEST(MCLesionHistogram, BarColoursComeFromThePaletteOrAreRed) {
  // Values 0..10, palette of 7: a bin's colour follows its left edge,
  // a per-value bar its distance from the lowest value.
  std::list<double> values{2, 4, 6, 10};
  // The factor 0.7 used below is the palette size 7 over the highest value 10. The spread of the
  // values, 10 - 2 = 8, would give 0.875 and other colours.
  LesionHistogramShape spec;
  spec.bins = 4; // w = 2: edges 2, 4, 6, 8
  std::vector<int> colours;
  for (const HistBar &b : LesionHistogramBars(values, spec, IndexPalette(7)))
    colours.push_back(b.colour);
  // round(e * 0.7): 1.4, 2.8, 4.2, 5.6
  EXPECT_EQ(colours, (std::vector<int>{1, 3, 4, 6}));
  spec.perValue = true;
  colours.clear();
  for (const HistBar &b : LesionHistogramBars(values, spec, IndexPalette(7)))
    colours.push_back(b.colour);
  // round((x - 2) * 0.7): 0, 1.4, 2.8, 5.6
  EXPECT_EQ(colours, (std::vector<int>{0, 1, 3, 6}));
  // Without the palette each bar gets the same fixed colour, with red in the low byte.
  spec.usePalette = false;
  for (const HistBar &b : LesionHistogramBars(values, spec, IndexPalette(7)))
    EXPECT_EQ(b.colour, 0x0000FF);
}

TEST(MCLesionHistogram, ColourIndexRoundsHalvesAwayAndStaysInThePalette) {
  // 6.6 rounds to 7 and is held at the last index 6; -0.5 rounds to -1 and is held at 0.
  // Infinities and NaN give 0, while the finite 1e300 gives the last index. Limits must be applied
  // before the conversion to int, because converting a double outside the int range is undefined.
  const std::pair<double, int> cases[] = {{2.5, 3},   {2.4999, 2},   {-0.5, 0}, {-7, 0},       {6.6, 6},
                                          {1e300, 6}, {INFINITY, 0}, {NAN, 0},  {-INFINITY, 0}};
  for (const auto &[scaled, index] : cases)
    EXPECT_EQ(LesionColourIndex(scaled, 7), index) << scaled;
}

TEST(MCLesionHistogram, PanelSortsTheDomainListAndFollowsTheSettings) {
  LesionFixture f;
  ModelHistChart chart;
  f.panel->histChart = &chart;
  std::list<double> values{5, 1, 5, 2, 1, 5};
  MCAttrib &a = *MCAttrib::GetInstance();
  // Continuous mode gives one bar per distinct value, hence the three bars expected below.
  a.histContinuous = true;
  a.histRelFreq = false;
  f.domain.r_getOvlPaletteType = ptHot;
  f.domain.r_getRoiPxls = &values;
  // A hot palette of five entries whose red part is the entry's index.
  Scratch palettes;
  {
    // The stream lives in its own block, so the file is flushed and closed before the panel reads
    // the palette.
    std::ofstream hot(palettes.dir / "Hot.pal");
    for (int i = 0; i < 5; ++i)
      hot << i << ";0;0\n";
  }
  TPaletteManager &m = *TPaletteManager::GetInstance();
  // The palette manager is shared by all tests, so its directory is put back straight after each
  // update that needs the scratch palette.
  const std::string kept = m.GetPaletteDirectory();
  m.SetPaletteDirectory(palettes.dir.string());
  f.panel->updateLesionHistogram();
  m.SetPaletteDirectory(kept);
  // The domain's own list is sorted in place, not a copy, which the per-value bars depend on.
  EXPECT_EQ(values, (std::list<double>{1, 1, 2, 5, 5, 5}));
  EXPECT_EQ(Points(f.c().histBars), (std::vector<std::pair<double, double>>{{1, 2}, {2, 1}, {5, 3}}));
  // round((x - 1) * 5 / 5)
  EXPECT_EQ(f.c().histBars[1].colour, 1);
  EXPECT_EQ(f.c().histBars[2].colour, 4);
  EXPECT_TRUE(chart.leftAuto);
  EXPECT_EQ(chart.redraws, 2);
  // A manual axis bins over its own range.
  a.histContinuous = false;
  // A manual range of 0 to 4 in two bins of width 2: both ones fall into the first, the 2 into the
  // second, and the three fives lie outside.
  a.histAutoXscale = false;
  a.histBinCount = 2;
  chart.min = 0, chart.max = 4;
  m.SetPaletteDirectory(palettes.dir.string());
  f.panel->updateLesionHistogram();
  m.SetPaletteDirectory(kept);
  EXPECT_FALSE(chart.bottomAuto);
  EXPECT_EQ(Points(f.c().histBars), (std::vector<std::pair<double, double>>{{0, 2}, {2, 1}}));
  // An empty list clears the bars; no list leaves them.
  values.clear();
  f.panel->updateLesionHistogram();
  EXPECT_TRUE(f.c().histBars.empty());
  // A single blank bar serves as a marker: a null list must return before the bars are touched,
  // unlike the empty list above.
  f.c().histBars = {HistBar{}};
  f.domain.r_getRoiPxls = nullptr;
  f.panel->updateLesionHistogram();
  EXPECT_EQ(f.c().histBars.size(), 1u);
}

TEST(MCLesionHistogram, OptionsDialogRedrawsWhateverItsResult) {
  LesionFixture f;
  std::list<double> values{1, 2, 3};
  f.domain.r_getRoiPxls = &values;
  // With palette colours off, the result does not depend on a palette file.
  MCAttrib::GetInstance()->histUsePalColors = false;
  for (int bins : {4, 20}) {
    // Plays the user changing the bin count in the dialog; the handler has to read the setting
    // after the dialog returns.
    f.panel->histOptionsDialog = [bins] { MCAttrib::GetInstance()->histBinCount = bins; };
    f.panel->HistOptionsBitBtnClick();
    // Three values still give 4 or 20 bars, because empty bins are kept as bars too.
    EXPECT_EQ(f.c().histBars.size(), static_cast<size_t>(bins));
  }
  // Cancelled: the same bars again.
  f.panel->histOptionsDialog = [] {};
  // Emptied first, so the 20 bars can come from a redraw alone; the bin count is still 20 from the
  // last pass of the loop.
  f.c().histBars.clear();
  f.panel->HistOptionsBitBtnClick();
  EXPECT_EQ(f.c().histBars.size(), 20u);
}

TEST(MCLesionStats, EnablingAndTheHistogramButton) {
  LesionFixture f;
  MCPanelControls &c = f.c();
  // Its address is what matters: a non-null mask pointer enables the mask scope, independently of
  // whether parametric maps exist.
  bool mask = true;
  for (bool maps : {false, true})
    for (bool withMask : {false, true}) {
      c.LesionStatsIPDataItems = maps ? Strings{"Ktrans"} : Strings{};
      f.domain.r_getResampledLesionMask = withMask ? &mask : nullptr;
      f.panel->UpdateLesionStatsActionUpdate();
      EXPECT_EQ(c.UpdateLesionStatsEnabled, maps);
      EXPECT_EQ(c.ShowHistEnabled, maps);
      EXPECT_EQ(c.StatsScopeMaskEnabled, withMask);
    }
  f.panel->ShowHistBitBtnClick();
  EXPECT_TRUE(c.HistPanelVisible);
  // Caption and glyph describe what the next click will do, so a visible panel offers "Hide
  // histogram".
  EXPECT_EQ(std::make_pair(c.ShowHistCaption, c.ShowHistGlyph),
            std::make_pair(std::string("Hide histogram"), 0));
  f.panel->ShowHistBitBtnClick();
  EXPECT_FALSE(c.HistPanelVisible);
  EXPECT_EQ(std::make_pair(c.ShowHistCaption, c.ShowHistGlyph),
            std::make_pair(std::string("Show histogram"), 1));
  c.ExclZeroValPx = false;
  f.panel->ExclZeroValPxCheckBoxClick();
  EXPECT_FALSE(MCAttrib::GetInstance()->exclZeroValPx);
}

// ---- Copy and save

TEST(MCLesionExport, StatisticsTextsJoinTheShownValues) {
  LesionFixture f;
  MCPanelControls &c = f.c();
  // Texts with a decimal comma are put straight into the controls and must come out unchanged,
  // which shows that copying joins the displayed texts and does not format numbers again. The
  // semicolon keeps fields apart from decimal commas.
  c.MeanText = "12,346", c.MedianText = "11,900", c.SDText = "1,000", c.MaxText = "20,000";
  c.MinText = "3,000", c.AreaText = "4,50", c.VolumeText = "0,1000", c.VoxCountText = "42";
  f.panel->CopyRoiStatsButtonClick();
  EXPECT_EQ(Clip(), "Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels\r\n"
                    "12,346;11,900;1,000;20,000;3,000;4,50;0,1000;42\r\n");
  c.LesionStatsIPDataItems = {"Ktrans", "Ve"};
  c.LesionStatsIPDataIndex = 1;
  c.LesionMeanText = "1", c.LesionMedianText = "2", c.LesionSDText = "3", c.LesionMaxText = "4";
  c.LesionMinText = "5", c.LesionSkewnessText = "6", c.LesionKurtosisText = "7", c.LesionVoxelCountText = "8";
  f.panel->CopyLesionStatsButtonClick();
  EXPECT_EQ(Clip(), "------------- Parametric map name: Ve -------------------\r\n"
                    "Mean;Median;SD;Max;Min;Skewness;Kurtosis;#pixels\r\n"
                    "1;2;3;4;5;6;7;8\r\n");
}

TEST(MCLesionExport, StatisticsUnderTheGermanLocaleUseItsComma) {
  // The panel's separator comes from the system's locale; here it is set
  // from the German one and the whole chain runs under it.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE.UTF-8 locale";
  const char point = *std::localeconv()->decimal_point;
  {
    LesionFixture f;
    f.panel->decimalPoint = point;
    ROIstruct r;
    r.mean = 12.3456f, r.median = 11.9f, r.count = 3;
    f.domain.r_getRoiStats = &r;
    // Automatic decimals are off, so that the three decimals set below apply.
    f.c().AutoDec = false;
    f.c().Decimals = 3;
    f.panel->updateRoiStats();
    f.panel->CopyRoiStatsButtonClick();
    // Skips the heading line and takes the first two fields: "12,346;" and "11,900;" are 14
    // characters.
    EXPECT_EQ(Clip().substr(Clip().find("\r\n") + 2, 14), "12,346;11,900;");
  }
  std::setlocale(LC_ALL, old.c_str());
}

TEST(MCLesionExport, CurveAndHistogramData) {
  for (char point : {'.', ','}) {
    LesionFixture f;
    f.panel->decimalPoint = point;
    f.panel->CopyDataBitBtnClick();
    // Without curve points the heading line is still copied.
    EXPECT_EQ(Clip(), "Time (s):;Mean ROI:;\r\n");
    f.c().roiSeries = {{0, 100}, {2.5, 1234567.8}, {5, 0.00001234}};
    f.panel->CopyDataBitBtnClick();
    // Curve numbers keep seven significant digits, so 1234567.8 becomes 1234568, and a small value
    // gets an exponent of three digits.
    const std::string curve = point == '.' ? "0;100\r\n2.5;1234568\r\n5;1.234E-005\r\n"
                                           : "0;100\r\n2,5;1234568\r\n5;1,234E-005\r\n";
    EXPECT_EQ(Clip(), "Time (s):;Mean ROI:;\r\n" + curve);
    // Old text on the clipboard shows that copying an empty histogram replaces it with nothing,
    // without a heading.
    clipboard().setText("old");
    f.panel->CopyHistDataBitBtnClick();
    EXPECT_EQ(Clip(), "");
    f.c().histBars = {{0.5, 0.00001, 0, ""}, {1, 2, 0, ""}};
    MCAttrib::GetInstance()->histRelFreq = true;
    f.panel->CopyHistDataBitBtnClick();
    // The exponent keeps at most four digits.
    EXPECT_EQ(Clip(), point == '.' ? "0.5;1E-0005\r\n1;2\r\n" : "0,5;1E-0005\r\n1;2\r\n");
    MCAttrib::GetInstance()->histRelFreq = false;
    // Absolute heights keep six significant digits: 1234567 becomes 1.23457E06.
    f.c().histBars = {{0.00001, 1234567, 0, ""}};
    f.panel->CopyHistDataBitBtnClick();
    EXPECT_EQ(Clip(), point == '.' ? "1E-0005;1.23457E06\r\n" : "1E-0005;1,23457E06\r\n");
  }
}

TEST(MCLesionExport, VoxelValuesAreSavedSortedReplacingAnOlderFile) {
  Scratch scratch;
  const auto file = scratch.dir / "LesionPixels.txt";
  {
    std::ofstream old(file);
    // Longer than the new content, 44 bytes against 12, so a file that was overwritten without
    // being cut off would show leftover lines.
    old << "old line 1\nold line 2\nold line 3\nold line 4\n";
  }
  LesionFixture f;
  // With no value list the panel reports it and must not open the dialog at all.
  f.panel->SavePxlBitBtnClick();
  EXPECT_EQ(f.messages.texts, Strings{"No pixel data found!"});
  EXPECT_TRUE(f.dialogs.empty());
  std::list<double> values{12, 3.5, 7};
  f.domain.r_getRoiPxls = &values;
  f.panel->SavePxlBitBtnClick(); // cancelled
  ASSERT_EQ(f.dialogs.size(), 1u);
  // Refers into the dialogs vector, which the next save click extends and may move, so it has to
  // be read before that click.
  const PanelFileDialog &d = f.dialogs[0];
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.title, "Save Lesion Pixel values");
  EXPECT_EQ(d.fileName, "LesionPixels");
  EXPECT_EQ(d.defaultExt, ".txt");
  EXPECT_EQ(d.filter, "Text files|.txt|All files|.*");
  EXPECT_EQ(ReadFile(file), "old line 1\nold line 2\nold line 3\nold line 4\n");
  f.answer = file.string();
  f.panel->SavePxlBitBtnClick();
  EXPECT_EQ(ReadFile(file), "3.5\r\n7\r\n12\r\n");
  EXPECT_EQ(values, (std::list<double>{3.5, 7, 12}));
  // A folder that does not exist raises the file-creation error.
  f.answer = (scratch.dir / "none" / "x.txt").string();
  EXPECT_THROW(f.panel->SavePxlBitBtnClick(), plat::EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(scratch.dir / "none"));
}

// A mask saved by the program's NIfTI writer loads as the overlay of the
// real image window and is handed on as the lesion mask.
TEST(MCLesionLoad, MaskWrittenAsNiftiBecomesTheOverlayOfTheImageWindow) {
  TPaletteManager &palettes = *TPaletteManager::GetInstance();
  const std::string kept = palettes.GetPaletteDirectory();
  palettes.SetPaletteDirectory(VELM_PALETTE_DIR);
  setupFileHandlers();
  // Clears the registered file handlers on leaving the test, including the early returns of the
  // ASSERT macros.
  struct Handlers {
    ~Handlers() { FileIOFactory::clearInstance(); }
  } const handlers;
  Scratch scratch;
  // Fills two slices of 4 x 4 pixels. A negative value gives a ramp, for instance 10 * 3 + 1 = 31
  // at pixel 3 of slice 1; otherwise pixels 0, 3, 6 and so on get the value and the rest 0.
  auto series = [](WinDomain &d, int value) {
    FillSeries(d, 2, [value](int i) {
      return NewImage(4, 4, [&](nImage &im, ImagePar &) {
        for (int k = 0; k < im.pixelCount; ++k)
          im.pixels[k] = static_cast<int16_t>(value < 0 ? 10 * k + i : (k % 3 == 0 ? value : 0));
      });
    });
    d.imageSeries.sliceCount = 2;
  };
  WinDomain mask;
  series(mask, 1);
  const std::string base = (scratch.dir / "mask").string();
  ImageAnalyzeFileIO().saveImage(base, nullptr, &mask, ".nii");
  ASSERT_TRUE(std::filesystem::exists(base + ".nii"));

  // The image window shows a series of the same grid, read from its file.
  WinDomain written;
  series(written, -1);
  const std::string imageBase = (scratch.dir / "image").string();
  ImageAnalyzeFileIO().saveImage(imageBase, nullptr, &written, ".nii");
  // Reads the image back through the same file class as it was written with, so that its grid
  // comes from a NIfTI file like that of the mask.
  auto load = [&](WinDomain &d) {
    plat::TStringList files;
    files.Add(imageBase + ".nii");
    ImageAnalyzeFileIO().loadImageSeries(&files, &d, 1, 1, 1, nullptr, nullptr);
    // As the window shows it.
    d.currentImage = d.imageSeries.activeImageArray->First();
  };
  LesionFixture f;
  WinDomain image;
  load(image);
  // Replaces the recording window by a real one, so the overlay is really read and attached.
  f.panel->fWinDomain = &image;
  f.domain.r_getFuncDomain = &f.func;
  f.answer = base + ".nii";
  f.panel->SetOvlAsMaskActionExecute();
  palettes.SetPaletteDirectory(kept);
  EXPECT_TRUE(f.messages.texts.empty());
  ASSERT_TRUE(image.hasOverlaySpecList());
  const nImage *first = image.imageSeries.activeImageArray->getItem(0);
  ASSERT_TRUE(first->overlays && !first->overlays->empty());
  const OverlayStruct &plane = *(*first->overlays)[0];
  ASSERT_TRUE(plane.values);
  // Pixel 0 belongs to the mask and pixel 1 does not. The values are compared after scaling and by
  // order, so the test does not depend on how the overlay stores its numbers.
  EXPECT_GT(plane.values[0] * plane.scale, plane.values[1] * plane.scale);
  EXPECT_EQ(f.Commands(), Strings{"setDomainOvlAsMask()"});
  EXPECT_EQ(f.func.calls, Strings{"deleteOverlay(true)"});

  // A file that is no image gives no overlay.
  std::ofstream(scratch.dir / "bad.nii") << "no image";
  WinDomain other;
  load(other);
  f.panel->fWinDomain = &other;
  f.answer = (scratch.dir / "bad.nii").string();
  // Drops the commands of the successful load above, which would otherwise hide whether this one
  // sent any.
  f.domain.calls.clear();
  try {
    f.panel->SetOvlAsMaskActionExecute();
  } catch (const std::exception &) {
    // The reader may refuse the file outright; the mask stays as it was.
  }
  // Holds whether the reader threw or returned: no overlay is attached and no mask command goes
  // out.
  EXPECT_FALSE(other.hasOverlaySpecList());
  EXPECT_TRUE(f.Commands().empty());
}
