// The VAI panel's lesion mask editing: the target VOI beside the
// segmentation modes, registering the mask, saving it to the database, and
// the lesion statistics with their histogram.

#include "app/tests/AppTestSupport.h"
#include "parameters/MCAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/PipeLineController.h"
#include "testsupport/FakeHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Keeps the target VOI's placement state as the domain does.
class VoiMCDomain : public RecordingMCDomain {
public:
  // The base class logs calls without acting on them. Handlers read the state back after toggling,
  // so the flag has to change here for their next decision to be right.
  void toggleTargetVoi() override {
    Rec("toggleTargetVoi");
    r_targetVoiOn = !r_targetVoiOn;
  }
  void setGuiPixEditOff() override {
    Rec("setGuiPixEditOff");
    r_getPixEditOn = false;
  }
  void setDisplayLesionMask(bool on) override {
    Rec("setDisplayLesionMask", on);
    r_getLesionMaskOn = on;
  }
};

// Carries the domain in its cookie and logs the steps of loading an overlay file in one list. It
// reports an overlay as soon as that list has an entry.
class CarrierWindow : public StubWinDomain {
public:
  void *cookie = nullptr;
  // What loading a mask file does on the window.
  std::vector<std::string> loaded;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
  void deleteOverlayLists() override { loaded.push_back("deleteOverlayLists"); }
  void addOvlFromFile(plat::TStringList *files) override { loaded.push_back(files->Get(0)); }
  bool hasOverlaySpecList() override { return !loaded.empty(); }
};

class FunctionalWindow : public StubWinDomain {
public:
  std::vector<bool> deleted;
  // Keeps the flag of every call, so a test sees both how often overlays were deleted and whether
  // all were meant.
  void deleteOverlay(bool all) override { deleted.push_back(all); }
};

const char *const kNoDatabase =
    "No valid database detected.\nMask has been generated as image series in main "
    "Velmorane space \nand can be save to file.";

// Joins a panel to the stateful domain, a window that can load mask files, and a catcher for
// message boxes. The functional window is not connected; tests that need one hand it to the
// domain.
struct VAILesionTest : ::testing::Test {
  VoiMCDomain domain;
  CarrierWindow window;
  FunctionalWindow functional;
  MessageCatcher messages;
  std::unique_ptr<VAIVolRendPanel> panel;

  void SetUp() override {
    ROIAnalyzer::deleteInstance();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    panel = std::make_unique<VAIVolRendPanel>();
    panel->SetWinDomain(&window);
    // Mode clicks are ignored while the panel counts as loading, so it is marked ready.
    panel->fGuiReady = true;
    domain.calls.clear();
  }
  void TearDown() override {
    panel.reset();
    PipeLineController::getInstance()->SetCurrentTask(nullptr);
  }
  VAIPanelControls &c() { return panel->controls; }
};

TEST_F(VAILesionTest, SeedGrowingWithoutATargetVoiStartsThePlacementOnce) {
  // The segmenter reads the mode from the multi-channel settings.
  int &tool = MCAttrib::GetInstance()->drawTool;
  tool = 0;
  panel->SeedGrowingRadioButtonClick();
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"Please defined target VOI"}));
  EXPECT_EQ(tool, 2);
  EXPECT_TRUE(c().setTargetVoiDown);
  // The call is a toggle, so a second one would end the placement that was just started.
  EXPECT_EQ(domain.Calls("toggleTargetVoi").size(), 1u);
  EXPECT_EQ(domain.Calls("setInteractionMode"), (Calls{"setInteractionMode(0, true)"}));
  // "Add voxels" ends the placement started there, and releases the button.
  domain.calls.clear();
  panel->AddRadioButtonClick();
  EXPECT_EQ(tool, 0);
  EXPECT_FALSE(c().setTargetVoiDown);
  EXPECT_FALSE(domain.r_targetVoiOn);
  EXPECT_EQ(domain.Calls("setInteractionMode"), (Calls{"setInteractionMode(1, true)"}));
  // A second click with the button up touches no VOI.
  domain.calls.clear();
  // The button was released by the click before, so erasing changes the tool and must not toggle
  // the VOI, which would start a new placement.
  panel->EraseRadioButtonClick();
  EXPECT_EQ(tool, 1);
  EXPECT_TRUE(domain.calls.empty());

  // With a target VOI set: the mode only.
  messages.texts.clear();
  domain.r_getVoiIsSet = true;
  panel->SeedGrowingRadioButtonClick();
  EXPECT_EQ(tool, 2);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(domain.Count("toggleTargetVoi"), 0);
  // Nothing while the panel loads.
  domain.r_getVoiIsSet = false;
  panel->fGuiReady = false;
  tool = 0;
  panel->SeedGrowingRadioButtonClick();
  EXPECT_EQ(tool, 0);
  EXPECT_TRUE(messages.texts.empty());
}

// The page's settings and commands are the shared ones: the segmenter reads
// the settings from the multi-channel settings, as in the other panel.
TEST_F(VAILesionTest, SettingsGoWhereTheSegmenterReadsThemAndCommandsToTheDomain) {
  MCAttrib &mc = *MCAttrib::GetInstance();
  // A full copy of the shared settings, written back at the end, since the handlers below change
  // many of them.
  const MCAttrib kept = mc;
  c().BrushSize = 9;
  c().SISens = 130;
  c().UseRoundCurs = false;
  c().MorphEffectSizePos = 4;
  // Pairs each handler with a check that runs right after it. The checks read the live settings by
  // reference, so they see what the handler stored.
  const struct {
    void (VAIVolRendPanel::*handler)();
    std::function<bool()> stored;
  } settings[] = {
      {&VAIVolRendPanel::BrushSizeSpinEditChange, [&] { return mc.brushSize == 9; }},
      {&VAIVolRendPanel::SISensSpinEditChange, [&] { return mc.seedGrowSensitivity == 130; }},
      {&VAIVolRendPanel::UseRoundCursCheckBoxClick, [&] { return !mc.roundCursor; }},
      {&VAIVolRendPanel::SGReplaceRadioButtonClick, [&] { return mc.seedGrowMode == 2; }},
      {&VAIVolRendPanel::SG2DRadioButtonClick, [&] { return !mc.seedGrow3D; }},
      {&VAIVolRendPanel::AddOutlButtonClick, [&] { return mc.morphOperation == 2 && mc.morphSize == 4; }},
  };
  for (const auto &row : settings) {
    (panel.get()->*row.handler)();
    EXPECT_TRUE(row.stored());
  }
  // The outline button does two things: it stores the operation and its size, then asks the domain
  // to run it. The other rows must not cause a run.
  EXPECT_EQ(domain.Count("doMorphOp"), 1);
  // In 2D every step of the threshold reaches the segmenter.
  c().SG3D = false;
  c().SGThrsPos = 40;
  panel->SGThrsTrackBarTrack(false);
  panel->SaveButtonClick();
  panel->UndoButtonClick();
  panel->ClearOvlButtonClick();
  // Only the green byte is set, which is 65280 in the expected call.
  c().MaskColour = 0x00FF00;
  panel->LMDColorEditChange();
  EXPECT_EQ(domain.Calls("setPixEditThres"), Calls{"setPixEditThres(40)"});
  EXPECT_EQ(domain.Calls("saveLesionMask"), Calls{"saveLesionMask(false)"});
  EXPECT_EQ(domain.Count("undoLesionMask") + domain.Count("clearPixEditOvl"), 2);
  EXPECT_EQ(domain.Calls("setOverlayMaskColor"), Calls{"setOverlayMaskColor(65280, true)"});
  mc = kept;
}

TEST_F(VAILesionTest, TheMaskSizeNotificationFillsVolumeAndVoxelCount) {
  ROIstruct stats;
  // Volumes are shown with five decimals, so 0.05 reads "0.05000".
  stats.volume = 0.05f;
  stats.count = 12;
  domain.r_getLesionStats = &stats;
  // The panel refreshes the two fields from this domain notification; no panel method is called by
  // the test.
  domain.notify(Domain::makeAspectSet(50));
  EXPECT_EQ(c().LesionVolText, "0.05000");
  EXPECT_EQ(c().LesionVoxCountText, "12");
  // The statistics object is local to this test, so the domain must let go of it before it
  // disappears.
  domain.r_getLesionStats = nullptr;
}

TEST_F(VAILesionTest, LeavingSegmentationEndsAPlacementAndTheSecondSpeedButtonLeavesFirst) {
  domain.r_getPixEditOn = true;
  domain.r_targetVoiOn = true;
  panel->SetTargetVOI2SpeedButtonClick();
  // Leaving comes first: the mask is hidden, the running placement is toggled off, interaction
  // mode 1 is set and editing ends. Then the toggle starts a new placement and sets mode 0.
  // Without the first toggle, the second one would switch the placement off instead of starting
  // it.
  EXPECT_EQ(domain.calls,
            (Calls{"getPixEditOn()", "setDisplayLesionMask(false)", "targetVoiOn()", "toggleTargetVoi()",
                   "targetVoiOn()", "setInteractionMode(1, true)", "setGuiPixEditOff()", "toggleTargetVoi()",
                   "targetVoiOn()", "setInteractionMode(0, true)"}));
  panel->SetTargetVOIActionUpdate();
  EXPECT_TRUE(c().TargetVOIChecked);
  panel->SetTargetVOIActionExecute();
  panel->SetTargetVOIActionUpdate();
  EXPECT_FALSE(c().TargetVOIChecked);
}

TEST_F(VAILesionTest, RegisteringTwiceKeepsTheMaskShownAndEditable) {
  // With no functional series the click ends in a message, before the mask is made active.
  panel->RegLesionMaskClick();
  EXPECT_EQ(messages.texts, (std::vector<std::string>{
                                "Functional dataset must be loaded before lesion mask can be registered"}));
  EXPECT_EQ(domain.Count("setActiveLesionMask"), 0);
  domain.r_getFuncDomain = &functional;
  domain.r_getPixEditOn = true;
  // The second round shows that registering sets the display on instead of flipping it; a flip
  // would hide the mask again.
  for (int i = 0; i < 2; ++i) {
    panel->RegLesionMaskClick();
    EXPECT_TRUE(domain.r_getLesionMaskOn);
    EXPECT_TRUE(domain.r_getPixEditOn);
  }
  EXPECT_EQ(domain.Calls("setIsModifiedMaskVoi"),
            (Calls{"setIsModifiedMaskVoi(true)", "setIsModifiedMaskVoi(true)"}));
  EXPECT_EQ(domain.Count("setVOIAnalysisScope") + domain.Count("setGuiPixEditOff"), 0);
  // Gathers the seven buttons that follow the editing state, so they can be compared as a group
  // after each update.
  auto editing = [this] {
    const VAIPanelControls &k = c();
    return std::vector<bool>{k.ClearOvlEnabled, k.UndoMaskEnabled,     k.SaveMaskEnabled,    k.MorphOpEnabled,
                             k.ExitSegmEnabled, k.SaveMaskToDBEnabled, k.SetOvlAsMaskEnabled};
  };
  panel->ActionsUpdate();
  EXPECT_TRUE(c().RegisterLesionMaskEnabled);
  EXPECT_EQ(editing(), std::vector<bool>(7, true));
  EXPECT_FALSE(c().ToggleLesionMaskEnabled);
  EXPECT_EQ(c().ToggleLesionMaskCaption, "Hide lesion mask");
  // Without a functional series only registering waits: saving and the
  // morphology follow the editing alone here.
  domain.r_getFuncDomain = nullptr;
  panel->ActionsUpdate();
  EXPECT_FALSE(c().RegisterLesionMaskEnabled);
  EXPECT_EQ(editing(), std::vector<bool>(7, true));
  // Out of editing: the editing buttons go, the toggle comes back.
  panel->ExitSegmBitBtnClick();
  panel->ActionsUpdate();
  EXPECT_FALSE(c().RegisterLesionMaskEnabled);
  EXPECT_EQ(editing(), std::vector<bool>(7, false));
  EXPECT_TRUE(c().ToggleLesionMaskEnabled);
  EXPECT_EQ(c().ToggleLesionMaskCaption, "Show lesion mask");
  // The toggle flips the mask's display.
  domain.calls.clear();
  panel->ToggleLesionMaskActionExecute();
  // The exit above hid the mask, so flipping it asks for true.
  EXPECT_EQ(domain.Calls("setDisplayLesionMask"), Calls{"setDisplayLesionMask(true)"});
}

TEST_F(VAILesionTest, LoadingAMaskFileMakesTheWindowsOverlayTheLesionMask) {
  domain.r_getFuncDomain = &functional;
  // With an overlay already displayed, loading a mask also has to toggle the overlay.
  domain.r_getOverlayOn = true;
  std::vector<PanelFileDialog> asked;
  // Replaces the file dialog: returning true means a file was chosen, and the path is handed back
  // through the reference.
  panel->fileDialog = [&](const PanelFileDialog &request, std::string &path) {
    asked.push_back(request);
    path = "/data/mask.nii";
    return true;
  };
  panel->SetOvlAsMaskActionExecute();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].filter, "NIfTI-1 (*.nii)|*.nii");
  // The old overlay lists are removed before the file is added; the other way round the new mask
  // would be deleted too.
  EXPECT_EQ(window.loaded, (Calls{"deleteOverlayLists", "/data/mask.nii"}));
  EXPECT_EQ(domain.Count("toggleOverlay") + domain.Count("setDomainOvlAsMask"), 2);
  // One deletion on the functional window, with the flag for all overlays set.
  EXPECT_EQ(functional.deleted, std::vector<bool>{true});
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(VAILesionTest, SavingTheMaskGoesToStudybaseOrExplainsWhyNot) {
  velm_test::FakePlugin studybase("Studybase");
  // Logs into the domain's list, so the check below proves that the mask is saved before the
  // database plug-in runs.
  studybase.onPerform = [&](unsigned) { domain.calls.push_back("Studybase"); };
  panel->fStudybasePlugin = &studybase;
  panel->SaveMaskToDBBitBtnClick();
  EXPECT_EQ(domain.calls, (Calls{"saveLesionMask(true)", "Studybase"}));
  EXPECT_EQ(studybase.performed, (std::vector<unsigned>{1}));
  EXPECT_TRUE(messages.texts.empty());
  domain.calls.clear();
  panel->fStudybasePlugin = nullptr;
  panel->SaveMaskToDBBitBtnClick();
  // The mask is generated even without the plug-in; the message then tells the user where to find
  // it.
  EXPECT_EQ(domain.calls, (Calls{"saveLesionMask(true)"}));
  EXPECT_EQ(messages.texts, (std::vector<std::string>{kNoDatabase}));
}

TEST_F(VAILesionTest, UpdateDuringEditingLeavesTheSegmentationFirst) {
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  // Switched off beforehand, so that finding it on later proves the click turned on automatic
  // scaling of the histogram axis.
  vai.histAutoXscale = false;
  domain.r_getPixEditOn = true;
  c().LesionStatsIPDataIndex = 2;
  panel->UpdateLesionStatsBitBtnClick();
  const Calls &calls = domain.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "updateLesionStats(2)");
  const auto off = std::find(calls.begin(), calls.end(), "setGuiPixEditOff()");
  // The position must lie before the last entry, which is the statistics request. If editing was
  // not ended, the search returns the end and this fails as well.
  EXPECT_LT(off - calls.begin(), static_cast<long>(calls.size()) - 1);
  EXPECT_TRUE(vai.histAutoXscale);
  // Without editing only the statistics are asked for.
  domain.calls.clear();
  panel->UpdateLesionStatsBitBtnClick();
  // The first click already ended editing, so this one checks the state and goes straight to the
  // statistics.
  EXPECT_EQ(domain.calls, (Calls{"getPixEditOn()", "updateLesionStats(2)"}));
}

TEST_F(VAILesionTest, StatisticsAndHistogramFromTheVAISettings) {
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  MCAttrib &mc = *MCAttrib::GetInstance();
  const VAIAttrib keptVai = vai;
  // The two settings objects get opposite values here and below, which reveals which of them the
  // histogram output reads.
  vai.histRelFreq = false;
  vai.histBinCount = 4;
  vai.histUsePalColors = false;
  mc.histRelFreq = true;
  ROIstruct stats;
  stats.mean = 2.375f, stats.median = 2, stats.sd = 0.5f, stats.max = 4, stats.min = 1, stats.count = 5;
  domain.r_getLesionStats = &stats;
  struct Case {
    std::list<double> values;
    size_t bars;
  };
  // An empty list or one repeated value leaves no bars.
  for (const Case &k : {Case{{4, 1, 2, 2, 3}, 4}, Case{{}, 0}, Case{{3, 3}, 0}}) {
    // A leftover bar is planted, so zero bars means that the old histogram was really cleared.
    c().histBars = {HistBar{}};
    std::list<double> values = k.values;
    domain.r_getRoiPxls = &values;
    panel->updateLesionStats();
    EXPECT_EQ(c().histBars.size(), k.bars);
    // Absolute counts chosen, and still the relative caption.
    EXPECT_EQ(c().histFrequencyAxisTitle, "Rel. frequency");
  }
  // The mean is shown with one decimal: 2.375 reads "2.4".
  EXPECT_EQ(c().LesionMeanText, "2.4");
  EXPECT_EQ(c().LesionVoxelCountText, "5");
  c().histBars = {{1.0, 2.0, 0, ""}};
  // Counts written as counts: the VAI setting, not the multi-channel one.
  EXPECT_EQ(panel->histDataLines(), (std::vector<std::string>{"1;2"}));
  c().ExclZeroValPx = false;
  panel->ExclZeroValPxCheckBoxClick();
  EXPECT_FALSE(vai.exclZeroValPx);
  vai = keptVai;
}

TEST_F(VAILesionTest, RegionStatsLinesEndTheHeaderWithASeparatorOnly) {
  // The texts are exported as they stand in the controls, in the order of the header; the value
  // line has no separator at its end.
  c().MeanText = "1", c().MedianText = "2", c().SDText = "3", c().MaxText = "4", c().MinText = "5";
  c().AreaText = "6", c().VolumeText = "7", c().VoxCountText = "8";
  EXPECT_EQ(
      panel->roiStatsLines(),
      (std::vector<std::string>{"Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels;", "1;2;3;4;5;6;7;8"}));
}

TEST_F(VAILesionTest, SaveWritesTheSortedVoxelValuesAndOptionsRedrawsTheHistogram) {
  std::list<double> values = {3, 1, 2};
  domain.r_getRoiPxls = &values;
  const std::string path = ::testing::TempDir() + "vai-lesion-pixels.txt";
  std::vector<PanelFileDialog> asked;
  panel->fileDialog = [&](const PanelFileDialog &request, std::string &chosen) {
    asked.push_back(request);
    chosen = path;
    return true;
  };
  panel->SavePxlBitBtnClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].title, "Save Lesion Pixel values");
  // Opened in binary so that the carriage returns in the file reach the comparison unchanged on
  // every platform.
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1\r\n2\r\n3\r\n");
  // Sorting happens in the domain's own list, not in a copy, so its order is changed after saving.
  EXPECT_EQ(values, (std::list<double>{1, 2, 3}));

  VAIAttrib &vai = *VAIAttrib::GetInstance();
  const VAIAttrib kept = vai;
  vai.histUsePalColors = false;
  int dialogs = 0;
  panel->histOptionsDialog = [&] { ++dialogs; };
  // Emptied first, so any bars found afterwards were drawn after the options dialog.
  c().histBars.clear();
  // The domain still points at this list. The values need some spread, since equal ones would
  // leave no bars.
  values = {4, 1, 2, 2, 3};
  panel->HistOptionsBitBtnClick();
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(c().histBars.empty());
  vai = kept;
}

} // namespace
