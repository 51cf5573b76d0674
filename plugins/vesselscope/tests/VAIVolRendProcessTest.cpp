// The VAI panel's "Process" through Bolusflow: the messages that end the
// click, the settings Bolusflow finds when it runs, the analysis mask and
// scope, and the idle update of the page.

#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/PipeLineController.h"
#include "testsupport/FakeHost.h"
#include "utilities/IniSeriesdesk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The domain with a time list, an echo count and the scope it is handed.
class ProcessMCDomain : public RecordingMCDomain {
public:
  // Null makes getTempXaxisData return null, which the panel must treat as a last scan of 0.
  std::unique_ptr<TFloatPtrList> times;
  int echoes = 2;
  // Stays empty until the panel sets a scope, which lets a test tell a click that ended early from
  // one that chose any particular scope.
  std::optional<eVOIScope> scope;
  // Held as bytes and not as bool, so a test can place values other than 0 and 1 in the mask.
  std::vector<uint8_t> lesion; // the resampled mask's bytes; none when empty
  int dims[3] = {0, 0, 0};

  // Times start at 0 and are evenly spaced: 20 entries with a step of 1.5 run from 0 to 28.5. The
  // last valid index is n - 1, here 19.
  void SetTimes(int n, float step) {
    times = std::make_unique<TFloatPtrList>();
    for (int i = 0; i < n; ++i)
      times->push_back(std::make_unique<float>(static_cast<float>(i) * step));
  }
  TFloatPtrList *getTempXaxisData(bool structural) override {
    Rec("getTempXaxisData", structural);
    return times.get();
  }
  int getTEcount(bool structural) override {
    Rec("getTEcount", structural);
    return echoes;
  }
  void setVOIAnalysisScope(eVOIScope s) override {
    Rec("setVOIAnalysisScope", s);
    scope = s;
  }
  bool *getResampledLesionMask() override {
    Rec("getResampledLesionMask");
    // Lends out the vector's own storage, so a test can alter a voxel between two runs and the
    // next run sees it. Assigning a new vector may invalidate pointers handed out before.
    return lesion.empty() ? nullptr : reinterpret_cast<bool *>(lesion.data());
  }
  int *getImageVolumeDimensions(bool structural) override {
    Rec("getImageVolumeDimensions", structural);
    return dims;
  }
};

class CarrierWindow : public StubWinDomain {
public:
  // Must be filled from a TMCDomainInterface *, as the type is lost in the void * and cannot be
  // corrected when it is read back.
  void *cookie = nullptr;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
};

// Bolusflow; keeps what the settings held when each action ran.
class FakeBolusflow : public velm_test::FakePlugin {
public:
  // Holds copies, not references, because the shared settings change again once the run is over:
  // fRunFromVAI, for instance, is true inside a run and false right after it.
  struct Run {
    unsigned action;
    PerfusionAttrib perf;
    VAIAttrib vai;
    TBatchAttrib batch;
    GeneralAttrib general;
    std::vector<uint8_t> mask; // the analysis mask's bytes
  };
  std::vector<Run> runs;
  // The mask in the settings is a bare pointer without a length, so GiveMask must record the byte
  // count before a run. Left at 0, the recorded mask is empty.
  size_t maskBytes = 0;

  FakeBolusflow() : FakePlugin("Bolusflow") {
    // Reads the shared PerfusionAttrib instance, as a plugin would, and not the panel's own
    // settings. What is recorded therefore shows whether the panel put its values there in time
    // for the action.
    onPerform = [this](unsigned index) {
      const VAIAttrib &vai = *VAIAttrib::GetInstance();
      std::vector<uint8_t> mask;
      // Without a lesion scope there is no mask, and the recorded vector stays empty.
      if (vai.lesionMask)
        mask.assign(vai.lesionMask.get(), vai.lesionMask.get() + maskBytes);
      runs.push_back({index, *PerfusionAttrib::GetInstance(), vai, *TBatchAttrib::GetInstance(),
                      *GeneralAttrib::GetInstance(), mask});
    };
  }
};

// Catches the messages and answers each question as told.
class AnsweringSink : public MessageSink {
public:
  // Installs itself on construction and remembers the sink it replaced, which the destructor puts
  // back. Copying is deleted because a copy would restore the previous sink a second time.
  AnsweringSink() : previous(setMessageSink(this)) {}
  ~AnsweringSink() override { setMessageSink(previous); }
  AnsweringSink(const AnsweringSink &) = delete;
  AnsweringSink &operator=(const AnsweringSink &) = delete;
  int showMessage(EIconType, EDialogType buttons, const std::string &, const std::string &text) override {
    texts.push_back(text);
    // A yes/no question is answered with 6 for yes and 7 for no, as the yes flag says; every other
    // kind of message gets 1.
    return buttons == dtYesNo ? (yes ? 6 : 7) : 1;
  }
  std::vector<std::string> texts;
  bool yes = true;

private:
  MessageSink *previous;
};

void ResetSettings() {
  *MCAttrib::GetInstance() = MCAttrib();
  *VAIAttrib::GetInstance() = VAIAttrib();
  *PerfusionAttrib::GetInstance() = PerfusionAttrib();
  *GeneralAttrib::GetInstance() = GeneralAttrib();
  // Unlike the settings above, only these two fields are reset; the rest of the batch settings
  // carry over from test to test. The pointer is cleared so that it cannot refer to an AIF owned
  // by an earlier panel.
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.iAIFMode = 0;
  b.pAIF = nullptr;
}

// These texts are compared whole, line breaks included, so a change of wording in the panel has to
// be repeated here.
const char *const kNoMask =
    "Target analysis is set to lesion mask but no lesion mask is defined.\nSelect other "
    "target or define lesion mask and try again";
const char *const kLeakage = "Limiting analysis to lesion VOI results in invalid estimation of contrast "
                             "agent leakage.\nContinue anyway?";
const char *const kNifti =
    "Processing of Nifti data requires manual setting of image parameters.\nPlease "
    "confirm correct sequence parameters under <Image format> tab before processing data";
const char *const kRange = "Image range must be greater than baseline max.\nValue ignored";

// The panel is declared last and goes first, because it is given plain pointers to the window and
// the plugin and works on the domain behind the window.
struct VAIProcessTest : ::testing::Test {
  ProcessMCDomain domain;
  CarrierWindow window;
  StubWinDomain functional;
  FakeBolusflow bolusflow;
  AnsweringSink messages;
  std::unique_ptr<VAIVolRendPanel> panel;

  void SetUp() override {
    ResetSettings();
    ROIAnalyzer::deleteInstance();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    domain.r_getFuncDomain = &functional;
    // Twenty scans make 19 the last image wherever a test expects the default range.
    domain.SetTimes(20, 1.5f);
    panel = std::make_unique<VAIVolRendPanel>();
    panel->SetWinDomain(&window);
    // Set directly, so that a click reaches the fake. It must be done for every new panel before
    // the first click.
    panel->fBolusflowPlugin = &bolusflow;
    domain.calls.clear();
  }
  void TearDown() override {
    panel.reset();
    PipeLineController::getInstance()->SetCurrentTask(nullptr);
    ResetSettings();
  }
  VAIPanelControls &c() { return panel->controls; }
  PerfusionAttrib &perf() { return VAIAttrib::Perfusion(); } // the panel's own
  // A lesion mask of 4 x 3 x 2 voxels.
  void GiveMask(const std::vector<uint8_t> &bytes) {
    // An empty vector stands for no mask: the domain then returns null, though the dimensions stay
    // set. Otherwise the vector needs 4 * 3 * 2 = 24 bytes to agree with them.
    domain.lesion = bytes;
    domain.dims[0] = 4;
    domain.dims[1] = 3;
    domain.dims[2] = 2;
    bolusflow.maskBytes = bytes.size();
  }
};

TEST_F(VAIProcessTest, MessagesThatEndTheClickChangeNoSetting) {
  struct Case {
    const char *name;
    bool maskScope, hasMask, yes, notDicom, confirmed;
    std::vector<std::string> texts;
  };
  // The cases also fix the order of the checks: a missing mask ends the click at once, the leakage
  // question comes next, and the NIfTI message only follows a Yes, as the last case shows with
  // both texts.
  const std::vector<Case> cases = {
      {"mask scope without a mask", true, false, true, false, false, {kNoMask}},
      {"mask scope, No", true, true, false, false, false, {kLeakage}},
      {"NIfTI not confirmed", false, false, true, true, false, {kNifti}},
      {"mask scope, Yes, then NIfTI", true, true, true, true, false, {kLeakage, kNifti}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ResetSettings();
    // Marker values: if the panel stored its controls before all checks had passed, 11 and 12
    // would be gone after the click.
    perf().fBaselineMax = 11;
    perf().fTE = 12;
    messages.texts.clear();
    domain.calls.clear();
    GiveMask(k.hasMask ? std::vector<uint8_t>(24, 1) : std::vector<uint8_t>{});
    c().MaskScope = k.maskScope;
    // Enabled by hand even where there is no mask, since a disabled lesion scope is treated as the
    // whole image and the message would not appear.
    c().MaskScopeEnabled = true;
    c().UseDcmSeqPar = false;
    messages.yes = k.yes;
    // Editing is on, so a count of zero below means that a click which ends early also leaves the
    // user's pixel editing running.
    domain.r_getPixEditOn = true;
    panel->fFuncNotDicom = k.notDicom;
    panel->fSeqParConfirmed = k.confirmed;
    panel->ProcessBitBtnClick();
    EXPECT_EQ(messages.texts, k.texts);
    EXPECT_TRUE(bolusflow.runs.empty());
    EXPECT_EQ(perf().fBaselineMax, 11);
    EXPECT_EQ(perf().fTE, 12);
    EXPECT_FALSE(domain.scope.has_value());
    EXPECT_EQ(domain.Count("setGuiPixEditOff"), 0);
  }
  // Confirmed sequence parameters let NIfTI data through.
  domain.r_getPixEditOn = false;
  // The last case left fFuncNotDicom true and the DICOM box off, so the confirmation is what lets
  // this click through once the mask scope is off.
  panel->fSeqParConfirmed = true;
  c().MaskScope = false;
  messages.texts.clear();
  panel->ProcessBitBtnClick();
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(bolusflow.runs.size(), 1u);
}

TEST_F(VAIProcessTest, EchoCountChoosesTheActionAndGatesTheVesselMaps) {
  struct Case {
    const char *name;
    int echoes;
    bool standardMaps;
    std::vector<unsigned> actions;
    bool nothingToDo;
  };
  // One echo leads to action 1, two echoes to action 2. With one echo the vessel maps do not
  // count, so a click with the standard maps off has nothing to compute and must not reach the
  // plugin.
  const std::vector<Case> cases = {
      {"single echo, standard maps", 1, true, {1}, false},
      {"single echo, VAI maps alone", 1, false, {}, true},
      {"dual echo, VAI maps alone", 2, false, {2}, false},
      {"dual echo, all maps", 2, true, {2}, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ResetSettings();
    bolusflow.runs.clear();
    bolusflow.performed.clear();
    messages.texts.clear();
    domain.echoes = k.echoes;
    // Has to run before the click: it reads the echo count and from it enables or disables the
    // vessel maps, which the click then relies on.
    panel->ProcessActionUpdate();
    EXPECT_EQ(c().VAMapsEnabled, k.echoes == 2);
    c().rBF = c().rBV = c().MTT = c().TTP = k.standardMaps;
    c().Leakage = false;
    // The VAI flags left as they were stay so without a second echo.
    perf().fMakeVAIVortexArea = false;
    panel->ProcessBitBtnClick();
    // Compares the whole list, so a second action or a wrong one fails, and the empty list proves
    // that nothing ran.
    EXPECT_EQ(bolusflow.performed, k.actions);
    EXPECT_EQ(messages.texts,
              k.nothingToDo ? std::vector<std::string>{"Nothing to do!"} : std::vector<std::string>{});
    if (!bolusflow.runs.empty()) {
      const PerfusionAttrib &p = bolusflow.runs[0].perf;
      EXPECT_EQ(p.fMakeBFmap, k.standardMaps);
      EXPECT_EQ(p.fMakeTTPmap, k.standardMaps);
      EXPECT_EQ(p.fMakeVAIVortexArea, k.echoes == 2);
      EXPECT_EQ(p.fMakeCBVfromSE, true);
      // The derived domains are refreshed once for each run. The calls are cleared afterwards, so
      // that the count starts from zero for the next case.
      EXPECT_EQ(domain.Count("UpdateDerivedDomans"), 1);
      domain.calls.clear();
    }
  }
  // Leakage counts only while its box is enabled; extraction is disabled in the form.
  ResetSettings();
  // With one echo the vessel maps are out as well, so the ticked but ineffective leakage and
  // extraction boxes are the only requests left, and neither may start a run.
  domain.echoes = 1;
  panel->ProcessActionUpdate();
  c().rBF = c().rBV = c().MTT = c().TTP = false;
  c().Leakage = true;
  c().LeakageEnabled = false;
  c().Extraction = true;
  messages.texts.clear();
  panel->ProcessBitBtnClick();
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Nothing to do!"});
  EXPECT_FALSE(perf().fMakeLeakageMap || perf().fMakeExtractionMap);
}

TEST_F(VAIProcessTest, AifSourceTable) {
  struct Case {
    const char *name;
    bool pop, user, autoAif, noDeconv, hasUserAif;
    int mode;
    bool autoFlag, deconv, normalize, userAif;
  };
  // Mode 3 is used for the population AIF, 1 for auto-detection and 0 otherwise. The first row has
  // a user AIF that must be ignored, and the AUC is normalised only there. The last row asks for a
  // user AIF that does not exist: the flag stays false and no pointer is handed over.
  const std::vector<Case> cases = {
      {"no deconvolution", false, false, false, true, true, 0, false, false, true, false},
      {"population", true, false, false, false, false, 3, false, true, false, false},
      {"auto-detected", false, false, true, false, false, 1, true, true, false, false},
      {"user defined", false, true, false, false, true, 0, false, true, false, true},
      {"user defined without a user AIF", false, true, false, false, false, 0, false, true, false, false},
  };
  // Only its address matters. It must outlive the loop because the batch settings point to it
  // before each click.
  AIFAttrib stale;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ResetSettings();
    bolusflow.runs.clear();
    TBatchAttrib::GetInstance()->pAIF = &stale; // left from an earlier run: must be replaced
    // Replaces the AIF of the previous row, which deletes it. The batch pointer was moved to the
    // stale object just before, so it does not refer to the deleted one.
    panel->fUserAIF = k.hasUserAif ? std::make_unique<AIFAttrib>() : nullptr;
    c().PopAIF = k.pop;
    c().UserDefAIF = k.user;
    c().AutoAIF = k.autoAif;
    c().NoDeconv = k.noDeconv;
    panel->ProcessBitBtnClick();
    ASSERT_EQ(bolusflow.runs.size(), 1u);
    const FakeBolusflow::Run &r = bolusflow.runs[0];
    EXPECT_EQ(r.batch.iAIFMode, k.mode);
    EXPECT_EQ(r.perf.fAutoAIF, k.autoFlag);
    EXPECT_EQ(r.perf.fDoAIFDeconv, k.deconv);
    EXPECT_EQ(r.perf.normalizeAUC, k.normalize);
    EXPECT_EQ(r.vai.userDefinedAIF, k.userAif);
    EXPECT_EQ(r.batch.pAIF, k.userAif ? panel->fUserAIF.get() : nullptr);
  }
  // The settings keep no pointer into a panel that has gone.
  panel->fUserAIF = std::make_unique<AIFAttrib>();
  // The boxes still hold the last row, user defined, so this click hands over the AIF created
  // above. Destroying the panel must then clear the pointer, as the AIF is deleted with it.
  panel->ProcessBitBtnClick();
  ASSERT_EQ(TBatchAttrib::GetInstance()->pAIF, panel->fUserAIF.get());
  panel.reset();
  EXPECT_EQ(TBatchAttrib::GetInstance()->pAIF, nullptr);
}

TEST_F(VAIProcessTest, SettingsHandedOverAndTheVaiFlagOnlyDuringTheRun) {
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  // Taken before anything is typed, so the first run can be compared with the values it must leave
  // alone.
  const float dicomTE = perf().fTE, dicomTE2 = perf().fTE2, dicomDelT = perf().fDelT;
  const float dicomRes = GeneralAttrib::GetInstance()->tempRes;
  c().TE1 = 31;
  c().TE2 = 97;
  c().TD = 1250;
  c().isSingleEchoSeries = true;
  c().baselineMaxText = "4";
  c().RemoveOutl = true;
  c().SpatSmooth = true;
  c().GaussKernel = 3;
  c().ADC = 85;
  c().NoiseLevelPos = 123;
  c().SignedVtxAreas = false;
  c().NormVtxArea = false;
  c().doGaussFit = true;
  // These four are preset to the opposite of what a run must find, and no control is touched for
  // them: the panel itself sets both methods to 0, turns vessel removal off and excludes non-brain
  // tissue from the reference mask.
  perf().fLeakageCorrMethod = 2;
  perf().FPfit_type = 3;
  perf().fRemoveVessels = true;
  perf().fExclNonBrainFromRefMask = false;
  vai.doGaussFit = false;

  // "Use Dicom attributes, if available" on: the edits stay out.
  c().UseDcmSeqPar = true;
  panel->ProcessBitBtnClick();
  ASSERT_EQ(bolusflow.runs.size(), 1u);
  // This reference, and p below, point into the vector of runs. The second click appends to it and
  // may move its elements, so neither is read after that click.
  const FakeBolusflow::Run &dicom = bolusflow.runs[0];
  EXPECT_EQ(dicom.perf.fTE, dicomTE);
  EXPECT_EQ(dicom.perf.fTE2, dicomTE2);
  EXPECT_EQ(dicom.perf.fDelT, dicomDelT);
  EXPECT_EQ(dicom.general.tempRes, dicomRes);
  // The single echo box is ticked, yet it belongs to the typed sequence parameters and is held
  // back together with TE and TD.
  EXPECT_FALSE(dicom.vai.isSingleEchoSeries);
  // True only while the action runs: the recorded copy has it set, and the panel's own settings
  // have it cleared again once the click returns.
  EXPECT_TRUE(dicom.perf.fRunFromVAI);
  EXPECT_FALSE(perf().fRunFromVAI);

  const PerfusionAttrib &p = dicom.perf;
  EXPECT_EQ(p.fBaselineMin, 0);
  EXPECT_EQ(p.fBaselineMax, 4);
  EXPECT_EQ(p.fLastImage, 19); // not set by the user: the last scan
  EXPECT_TRUE(p.fUseNoiseCutoff);
  EXPECT_TRUE(p.fRemoveSpikes);
  EXPECT_TRUE(p.fDoSpatSmooth);
  EXPECT_FALSE(p.fRemoveVessels);
  EXPECT_EQ(p.fGaussFWHH, 3.0f);
  EXPECT_EQ(p.fVAIADCValue, 85.0f);
  EXPECT_EQ(p.fNoiseLevel, 123);
  EXPECT_FALSE(p.fSignedVortexAreas);
  EXPECT_FALSE(p.fNormVortexArea);
  EXPECT_TRUE(p.fExclNonBrainFromRefMask);
  EXPECT_TRUE(p.fLeakageCorrect);
  EXPECT_EQ(p.fLeakageCorrMethod, 0);
  EXPECT_EQ(p.FPfit_type, 0);
  EXPECT_TRUE(dicom.vai.doGaussFit);
  EXPECT_EQ(dicom.vai.getPerfDomain(), &functional);
  EXPECT_EQ(panel->fBaselineMax, 4);

  // Off: TE in ms as typed, TD in ms becomes seconds in both settings.
  c().UseDcmSeqPar = false;
  panel->ProcessBitBtnClick();
  ASSERT_EQ(bolusflow.runs.size(), 2u);
  const FakeBolusflow::Run &typed = bolusflow.runs[1];
  EXPECT_EQ(typed.perf.fTE, 31.0f);
  EXPECT_EQ(typed.perf.fTE2, 97.0f);
  // 1250 ms / 1000 = 1.25 s. Both settings must receive it, as they are separate objects.
  EXPECT_FLOAT_EQ(typed.perf.fDelT, 1.25f);
  EXPECT_FLOAT_EQ(typed.general.tempRes, 1.25f);
  EXPECT_TRUE(typed.vai.isSingleEchoSeries);
  EXPECT_FALSE(perf().fRunFromVAI);
}

TEST_F(VAIProcessTest, ExcludeAfterAtOrBelowTheBaselineUsesTheLastScan) {
  struct Case {
    const char *last;
    bool set;
    int expected;
    bool warned;
  };
  // With a baseline of 4, an end of 4 or 3 leaves no image after the baseline, so 19 is used and
  // the user is told. An end of 9 is kept. The 2 was never set by the user and is therefore
  // ignored without a message.
  const std::vector<Case> cases = {
      {"4", true, 19, true}, {"3", true, 19, true}, {"9", true, 9, false}, {"2", false, 19, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.last);
    bolusflow.runs.clear();
    messages.texts.clear();
    c().baselineMaxText = "4";
    c().LastImgText = k.last;
    panel->fLastImgSet = k.set;
    panel->ProcessBitBtnClick();
    ASSERT_EQ(bolusflow.runs.size(), 1u); // the message does not end the click
    EXPECT_EQ(bolusflow.runs[0].perf.fLastImage, k.expected);
    EXPECT_EQ(messages.texts, k.warned ? std::vector<std::string>{kRange} : std::vector<std::string>{});
  }
  // Without a time list the last scan is 0.
  domain.times.reset();
  bolusflow.runs.clear();
  c().LastImgText = "1";
  panel->fLastImgSet = true;
  panel->ProcessBitBtnClick();
  ASSERT_EQ(bolusflow.runs.size(), 1u);
  EXPECT_EQ(bolusflow.runs[0].perf.fLastImage, 0);
}

TEST_F(VAIProcessTest, AnalysisMaskTakesTheLowestBitAndGoesWithTheLesionScope) {
  // Stray high bits: only bit 0 marks the lesion.
  std::vector<uint8_t> bytes(24, 0);
  bytes[0] = 1;
  // Only the lowest bit decides: 0x03 and 0x81 have it set and become 1, while 0xFE has every
  // other bit set and becomes 0. A test for non-zero would wrongly include the voxel at index 7.
  bytes[5] = 0x03;
  bytes[7] = 0xFE; // high bits alone: outside
  bytes[23] = 0x81;
  GiveMask(bytes);
  // The lesion scope becomes available through this update, which finds the mask in the domain.
  // Without it the ticked scope would depend on the button's earlier state.
  panel->ProcessActionUpdate();
  EXPECT_TRUE(c().MaskScopeEnabled);
  c().MaskScope = true;
  c().ScopeAll = false;
  // The sink answers Yes by default, so the leakage question that belongs to this scope does not
  // end the click.
  panel->ProcessBitBtnClick();
  ASSERT_EQ(bolusflow.runs.size(), 1u);
  std::vector<uint8_t> expected(24, 0);
  expected[0] = expected[5] = expected[23] = 1;
  EXPECT_EQ(bolusflow.runs[0].mask, expected);
  EXPECT_EQ(domain.scope, TMCDomainInterface::vsLesionMask);
  const uint8_t *first = VAIAttrib::GetInstance()->lesionMask.get();
  ASSERT_NE(first, nullptr);

  // A second run replaces the mask.
  domain.lesion[7] = 1;
  panel->ProcessBitBtnClick();
  ASSERT_EQ(bolusflow.runs.size(), 2u);
  expected[7] = 1;
  EXPECT_EQ(bolusflow.runs[1].mask, expected);

  // Whole image, or a lesion scope whose button is disabled: no mask, scope 2.
  for (bool disabled : {false, true}) {
    // First pass: the whole image is chosen although the lesion button is enabled. Second pass:
    // the lesion scope is ticked but its button disabled. Both must also drop the mask that the
    // runs above left in the settings.
    SCOPED_TRACE(disabled);
    c().MaskScope = disabled;
    c().MaskScopeEnabled = !disabled;
    c().ScopeAll = !disabled;
    panel->ProcessBitBtnClick();
    EXPECT_FALSE(VAIAttrib::GetInstance()->lesionMask);
    EXPECT_EQ(domain.scope, TMCDomainInterface::vsWholeVolume);
  }
}

TEST_F(VAIProcessTest, PixelEditingAndTargetVoiLeftBeforeBolusflowRuns) {
  domain.r_getPixEditOn = true;
  domain.r_targetVoiOn = true;
  // Writes the action into the domain's own call list, so that plugin and domain calls can be
  // compared in one sequence. The earlier hook is copied into the capture before the assignment
  // replaces it, and is still called so that the run is recorded.
  bolusflow.onPerform = [this, old = bolusflow.onPerform](unsigned i) {
    domain.calls.push_back("performAction(" + std::to_string(i) + ")");
    old(i);
  };
  panel->ProcessBitBtnClick();
  // The domain fake keeps its answers: each exit runs in full.
  const std::vector<std::string> &calls = domain.calls;
  // Gives the position of the first matching call, or -1 if there is none. The text must match the
  // recorded form exactly, arguments included.
  auto at = [&](const std::string &call) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == call)
        return static_cast<int>(i);
    return -1;
  };
  // At least one and not exactly one, because the fake goes on reporting that editing is on after
  // it has been told to stop.
  EXPECT_GE(domain.Count("setGuiPixEditOff"), 1);
  // The mode is set only where the target VOI is switched: it follows.
  EXPECT_EQ(domain.Count("setInteractionMode"), domain.Count("toggleTargetVoi"));
  // Reading the time list marks the start of collecting the settings; the lesion display and pixel
  // editing have to be left before that. The derived domains come last, since they depend on the
  // finished run.
  EXPECT_LT(at("setDisplayLesionMask(false)"), at("getTempXaxisData(false)"));
  EXPECT_LT(at("setGuiPixEditOff()"), at("getTempXaxisData(false)"));
  EXPECT_LT(at("toggleTargetVoi()"), at("performAction(2)"));
  EXPECT_LT(at("performAction(2)"), at("UpdateDerivedDomans()"));
}

TEST_F(VAIProcessTest, ActionUpdateFollowsTheDomain) {
  struct Case {
    bool func, mask, edit, userAif;
    int echoes;
  };
  // The third case mixes the answers so that each control is seen to follow its own source. It has
  // three echoes, which must disable the vessel maps just as one does: exactly two are required.
  for (const Case &k : std::vector<Case>{
           {true, true, true, true, 2}, {false, false, false, false, 1}, {true, false, true, false, 3}}) {
    domain.r_getFuncDomain = k.func ? &functional : nullptr;
    GiveMask(k.mask ? std::vector<uint8_t>(24, 1) : std::vector<uint8_t>{});
    domain.r_getPixEditOn = k.edit;
    domain.echoes = k.echoes;
    panel->fUserAIF = k.userAif ? std::make_unique<AIFAttrib>() : nullptr;
    panel->ProcessActionUpdate();
    EXPECT_EQ(c().ProcessEnabled, k.func);
    EXPECT_EQ(c().ShowNoiseLevelEnabled, k.func);
    EXPECT_EQ(c().MaskScopeEnabled, k.mask);
    EXPECT_EQ(c().LesionSegmSheetEnabled, k.edit);
    EXPECT_EQ(c().UserDefAIFEnabled, k.userAif);
    EXPECT_EQ(c().VAMapsEnabled, k.echoes == 2);
  }
}

} // namespace

// One VAI run changes neither the user's perfusion settings nor the section
// Bolusflow saves from them at unload; a later perfusion analysis gets the
// user's settings, and what the run found stays with the vessel analysis.
TEST_F(VAIProcessTest, TheRunLeavesTheUserPerfusionSettingsAndTheirSavedSection) {
  // The settings file in a scratch folder of this test.
  const char *base = std::getenv("VELM_TEST_TMP");
  // The process id keeps test processes that run at the same time out of each other's folder. An
  // unset or empty variable falls back to /tmp.
  const std::string root =
      std::string(base && *base ? base : "/tmp") + "/vai-settings." + std::to_string(getpid());
  std::filesystem::remove_all(root);
  // Both variables must be set before the settings object is initialised below, so that its file
  // lands in the scratch folder and not among the user's real settings.
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("VELM_COMMON_DIR", (root + "/common/").c_str(), 1);
  // A local object, so its destructor also runs when a failed assertion leaves the test early. The
  // settings object is deleted before the folder that holds its file.
  struct Cleanup {
    std::string root;
    ~Cleanup() {
      delete IniSeriesdesk::getInstance();
      std::filesystem::remove_all(root);
    }
  } cleanup{root};
  IniSeriesdesk::getInstance(nullptr)->init("1.0");
  // These values differ from everything the panel is given below, so a value that leaks in either
  // direction can be recognised, for example TE 30 here against 25 in the controls.
  PerfusionAttrib &user = *PerfusionAttrib::GetInstance();
  user.fLeakageCorrect = false;
  user.fMakeBFmap = user.fMakeMTTmap = user.fMakeTTPmap = true;
  user.fTE = 30;
  user.fTE2 = 100;
  user.fBaselineMax = 5;
  user.fNoiseLevel = 77;
  // Saves the current user settings first and then returns the text of the whole file. Comparing
  // two results therefore shows any change to a saved setting made in between.
  auto section = [] {
    PerfusionAttrib::GetInstance()->SaveToFile();
    std::ostringstream text;
    text << std::ifstream(IniSeriesdesk::getFileName()).rdbuf();
    return text.str();
  };
  const std::string saved = section();
  // Makes sure that the file was written and read at all; otherwise the later comparison could
  // succeed with two empty texts.
  ASSERT_NE(saved.find("fLeakageCorrect=0"), std::string::npos) << saved;

  VAIAttrib::GetInstance()->TakeUserPerfusion(); // as the window opens
  c().UseDcmSeqPar = false;
  c().TE1 = 25;
  c().TE2 = 90;
  // Leakage needs both its tick and its enabled state, as a disabled box is ignored by the click.
  c().rBV = c().Leakage = c().LeakageEnabled = true;
  c().rBF = c().MTT = c().TTP = false;
  // The earlier hook runs first, so the copy of the settings is taken before the baseline is
  // overwritten with 9.
  bolusflow.onPerform = [this, previous = bolusflow.onPerform](unsigned index) {
    previous(index);
    // Bolusflow writes back what it finds, as a real run does.
    PerfusionAttrib::GetInstance()->fBaselineMax = 9;
  };
  panel->ProcessBitBtnClick();
  ASSERT_EQ(bolusflow.runs.size(), 1u);
  const PerfusionAttrib &run = bolusflow.runs[0].perf;
  EXPECT_TRUE(run.fRunFromVAI);
  EXPECT_TRUE(run.fLeakageCorrect);
  EXPECT_FALSE(run.fMakeBFmap || run.fMakeMTTmap || run.fMakeTTPmap);
  EXPECT_EQ(run.fTE, 25);
  EXPECT_EQ(run.fTE2, 90);
  // The noise level comes from the control and not from the user's 77.
  EXPECT_EQ(run.fNoiseLevel, c().NoiseLevelPos);

  // The plugin wrote its 9 through the shared instance while the panel's settings were in place
  // there. Afterwards the user's values must be back, and the 9 is found in the vessel analysis
  // settings instead.
  EXPECT_EQ(section(), saved);
  EXPECT_FALSE(user.fRunFromVAI);
  EXPECT_EQ(VAIAttrib::Perfusion().fBaselineMax, 9);
  // A perfusion analysis afterwards (the Modules menu's shortcut run).
  bolusflow.performAction(1);
  ASSERT_EQ(bolusflow.runs.size(), 2u);
  // This action was started on the plugin directly, without the panel, so it sees the user's own
  // settings. The baseline is recorded as 5 because the hook copies the settings before it writes
  // its 9.
  const PerfusionAttrib &later = bolusflow.runs[1].perf;
  EXPECT_FALSE(later.fLeakageCorrect);
  EXPECT_TRUE(later.fMakeBFmap && later.fMakeMTTmap && later.fMakeTTPmap);
  EXPECT_EQ(later.fTE, 30);
  EXPECT_EQ(later.fTE2, 100);
  EXPECT_EQ(later.fBaselineMax, 5);
  EXPECT_EQ(later.fNoiseLevel, 77);
}
