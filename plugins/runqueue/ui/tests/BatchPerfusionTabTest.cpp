// The "Perfusion analysis" tab offscreen: filling it from the settings,
// reading it back with its corrections and prompts, the start through
// "Process" with the stand-in program, and the configuration record.

#include "io/DicomSaveInfo.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/PerfusionRunSupport.h"
#include "plugins/runqueue/ui/TBatchPerfusionTab.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace batch_test;

namespace {

// Keeps the texts shown and answers OK/Cancel prompts as the test says.
class Answers : public MessageSink {
public:
  // Returns 2, the cancel answer, only for an OK/Cancel prompt while cancel is set. Plain notices
  // get 1 in either case, so cancel can't affect them.
  int showMessage(EIconType, EDialogType buttons, const std::string &, const std::string &text) override {
    shown.push_back(text);
    return buttons == dtOKCancel && cancel ? 2 : 1;
  }
  std::vector<std::string> shown;
  bool cancel = false;
};

// Reads in binary so that \r\n survives; a file that doesn't exist gives an empty text.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the perfusion tab against FakeProgram, which records the calls made to it instead of
// computing maps. The window is a plain pointer owned by the fixture and deleted in TearDown.
// Tests reach the settings through b() and p(), which are process-wide and are put back after each
// test.
class PerfusionTab : public ::testing::Test {
protected:
  void SetUp() override {
    saved = b();
    savedPerf = p();
    // Kept because the working directory is process-wide; TearDown goes back to it.
    cwd = fs::current_path();
    base = ScratchFolder();
    program.Add("Bolusflow");
    plugin.init(&program);
    window = new TBatchSettingsForm(nullptr, &plugin, &program);
    // Must precede performAction, so that the plugin takes this window instead of making another.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(window);
    });
    ASSERT_TRUE(plugin.performAction(0));
    tab = window->perfusionTab();
    previousSink = setMessageSink(&answers);
    window->BaseDirEdit->setText(QString::fromStdString(base));
    // Makes OKBtnClick start the perfusion run and not that of another tab.
    window->setActiveTab("Perfusion analysis");
  }
  void TearDown() override {
    setMessageSink(previousSink);
    // Deleted while the plugin and program it was given are still alive.
    delete window;
    BatchSettingsView::setMaker({});
    fs::current_path(cwd);
    b().pAIF = nullptr;
    ReleaseDicomAttr();
    b() = saved;
    p() = savedPerf;
  }
  static void ReleaseDicomAttr() {
    delete b().pDicomAttr;
    // Set to null after the delete, so calling this twice does no harm.
    b().pDicomAttr = nullptr;
  }
  static TBatchAttrib &b() { return *TBatchAttrib::GetInstance(); }
  static PerfusionAttrib &p() { return *PerfusionAttrib::GetInstance(); }
  // One DICOM case base/caseN/Perf in the window's list.
  void AddCase(int c) {
    const std::string folder = base + "/case" + std::to_string(c) + "/Perf";
    WriteSeries(folder, 1, 4);
    window->getDirList()->Add(folder);
  }
  // Builds the name from the prefix edit as it stands at the call, so a test must read the record
  // before it changes the prefix.
  std::string Record() const {
    return ReadFile(base + "/Config_" + tab->PrefixEdit->text().toStdString() + ".txt");
  }
  // Looks through all texts kept so far for an exact match, including line breaks and trailing
  // spaces.
  bool Shown(const std::string &text) const {
    return std::find(answers.shown.begin(), answers.shown.end(), text) != answers.shown.end();
  }

  TBatchAttrib saved;
  PerfusionAttrib savedPerf;
  fs::path cwd;
  std::string base;
  FakeProgram program;
  BatchPluginInstance plugin;
  TBatchSettingsForm *window = nullptr;
  TBatchPerfusionTab *tab = nullptr;
  Answers answers;
  MessageSink *previousSink = nullptr;
};

TEST_F(PerfusionTab, HasItsEightPagesAndFillsThemFromTheSettings) {
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->Pages->count(), 8);
  EXPECT_EQ(tab->Pages->tabText(7), "Vessel Architectural Imaging (VAI)");
  // The window's member must be the tab's own widget.
  EXPECT_EQ(window->PerfDirNameEdit, tab->PerfDirNameEdit);
  EXPECT_TRUE(window->isTabShown("Perfusion analysis"));
  // The file types are stored as codes, not list positions: 1 is NiFTI and 6 is Dicom.
  b().fgIpFileType = 1;
  b().fgOpFileType = 6;
  b().iAIFMode = 2;
  p().fPopAIFType = 1;
  p().FPfit_type = 2;
  p().fSIConvType = 3;
  // The edit holds whole numbers and the fraction is cut off, not rounded: 1234.9 shows as 1234.
  p().fT1BaselineValue = 1234.9f;
  p().IsDelayInsensitiveSVD = true;
  tab->initPerfOptions();
  EXPECT_EQ(tab->FileTypeCombo->currentText(), "NiFTI");
  EXPECT_EQ(tab->ExtEdit->text(), ".nii");
  EXPECT_EQ(tab->OPFileTypeCombo->currentText(), "Dicom");
  EXPECT_TRUE(tab->AIFFromFileButton->isChecked());
  EXPECT_EQ(tab->currentAIFSource, 2);
  EXPECT_TRUE(tab->PopAIF2->isChecked());
  EXPECT_TRUE(tab->GammaButton->isChecked());
  EXPECT_EQ(tab->SIConvComboBox->currentText(), "1/T1 from SPGR");
  EXPECT_EQ(tab->currentSIConv, 3);
  EXPECT_EQ(tab->BaselineT1SpinEdit->value(), 1234);
  EXPECT_TRUE(tab->cSVDRadioButton->isChecked());
  // With vessel analysis off, the controls that serve it, the search for CBV files and the TE
  // order, must be disabled.
  EXPECT_FALSE(tab->DoVAIAnalysisCheckBox->isChecked());
  EXPECT_FALSE(window->SearchForCBVfilesButton->isEnabled());
  EXPECT_FALSE(tab->TESortComboBox->isEnabled());
}

TEST_F(PerfusionTab, VesselAnalysisForcesTheDeltaR2Conversion) {
  tab->DoVAIAnalysisCheckBox->setChecked(true);
  // Any entry but the first conflicts with vessel analysis. This is a notice and not a refusal:
  // the read-back returns true and puts both the list and the stored type back to 0.
  tab->SIConvComboBox->setCurrentIndex(1);
  ASSERT_TRUE(window->setPerfAttrib());
  EXPECT_TRUE(
      Shown("Signal conversion must be set to 'SI->delR2' for VAI analysis.\nDefault conversion used"));
  EXPECT_EQ(tab->SIConvComboBox->currentText(), "SI to delR2");
  EXPECT_EQ(p().fSIConvType, 0);
  EXPECT_TRUE(b().bDoVAIAnalysis);
}

TEST_F(PerfusionTab, CorrectionPromptsCancelTheStartOrSwitchAndRun) {
  // One row for each conflicting choice: the exact prompt, the clicks that cause it, and the state
  // expected once the user accepts the switch.
  struct Prompt {
    const char *text;
    std::function<void(TBatchPerfusionTab &)> set;
    std::function<bool(TBatchPerfusionTab &)> switched;
  };
  const Prompt prompts[] = {
      {"For residue based leakage correction, CBV/MTT must be determined from residue function.\nrBV from "
       "residue AUC enabled.",
       [](TBatchPerfusionTab &t) {
         // Residue-based leakage correction together with a blood volume from the plain AUC is the
         // conflict; accepting moves the choice to the residue AUC.
         t.DoLeakageCorrectionCheckBox->setChecked(true);
         t.ResLeakageFitButton->setChecked(true);
         t.BVfromAUCRadioButton->setChecked(true);
       },
       [](TBatchPerfusionTab &t) { return t.BVfromResAUCRadioButton->isChecked() && p().getCBVFromRes; }},
      {"When gamma var fit is enabled, Leakage correction must be Weisskoff.\nGamma var fitting disabled ",
       [](TBatchPerfusionTab &t) {
         t.DoLeakageCorrectionCheckBox->setChecked(true);
         t.ResLeakageFitButton->setChecked(true);
         // Taking the residue AUC here avoids the first row's conflict, so that only the gamma fit
         // is left to object to.
         t.BVfromResAUCRadioButton->setChecked(true);
         t.GammaButton->setChecked(true);
       },
       [](TBatchPerfusionTab &t) { return t.RawButton->isChecked() && p().FPfit_type == 0; }},
      {"Cannot do tissue respons AIF correction for delay-insensitive SVD.\nStandard SVD used ",
       [](TBatchPerfusionTab &t) {
         // Needs no leakage correction: the tissue response correction alone clashes with cSVD.
         t.TissueRespCorrAIFCheckBox->setChecked(true);
         t.cSVDRadioButton->setChecked(true);
       },
       [](TBatchPerfusionTab &t) { return t.sSVDRadioButton->isChecked() && !p().IsDelayInsensitiveSVD; }},
      {"Cannot apply global residue correction for delay-insensitive SVD.\nStandard SVD used ",
       [](TBatchPerfusionTab &t) {
         // Global residue correction is tried along with a valid residue-based leakage setup, so
         // that no other prompt comes first.
         t.DoLeakageCorrectionCheckBox->setChecked(true);
         t.ResLeakageFitButton->setChecked(true);
         t.BVfromResAUCRadioButton->setChecked(true);
         t.GlobalResCorrCheckBox->setChecked(true);
         t.cSVDRadioButton->setChecked(true);
       },
       [](TBatchPerfusionTab &t) { return t.sSVDRadioButton->isChecked() && !p().IsDelayInsensitiveSVD; }},
  };
  AddCase(1);
  int row = 0;
  for (const Prompt &pr : prompts) {
    // Each row has its own prefix and record, 1_ giving Config_1_.txt, so a file from an earlier
    // row can't satisfy a later check.
    const std::string record = base + "/Config_" + std::to_string(++row) + "_.txt";
    tab->PrefixEdit->setText(QString::fromStdString(std::to_string(row) + "_"));
    // Clears what the previous row left, since the window is shared by all rows and an old choice
    // would raise the wrong prompt.
    tab->DoLeakageCorrectionCheckBox->setChecked(false);
    tab->TissueRespCorrAIFCheckBox->setChecked(false);
    tab->GlobalResCorrCheckBox->setChecked(false);
    tab->RawButton->setChecked(true);
    tab->sSVDRadioButton->setChecked(true);
    pr.set(*tab);
    // First answer Cancel: the prompt must appear, the program must not be called and no record
    // may be written.
    answers.cancel = true;
    answers.shown.clear();
    program.calls.clear();
    window->OKBtnClick();
    EXPECT_TRUE(Shown(pr.text)) << pr.text;
    EXPECT_TRUE(program.calls.empty()) << pr.text;
    EXPECT_FALSE(fs::exists(record)) << pr.text;

    answers.cancel = false;
    window->OKBtnClick();
    EXPECT_TRUE(pr.switched(*tab)) << pr.text;
    // The calls were cleared before the cancelled click, so the one call counted here belongs to
    // the accepted start.
    EXPECT_EQ(program.calls.size(), 1u) << pr.text;
    EXPECT_TRUE(fs::exists(record)) << pr.text;
    if (row == 2) {
      // The record must show the corrected value, not the gamma fit that was asked for.
      EXPECT_NE(ReadFile(record).find("\r\nGamma var fit: false\r\n"), std::string::npos);
    }
  }
}

TEST_F(PerfusionTab, AnEqualFixedBaselineRangeIsWidenedAndTheRunStarts) {
  AddCase(1);
  tab->FixBaselineMaxCheckBox->setChecked(true);
  // An equal pair doesn't stop the start here, unlike on the DCE tab: 5 and 5 becomes 5 and 7, in
  // the edit as well as in the settings, and the run goes on.
  tab->BaselineOffsetSpinEdit->setValue(5);
  tab->BaselineMaxSpinEdit->setValue(5);
  window->OKBtnClick();
  EXPECT_TRUE(Shown("Baseline max must be < basline min. Basline max set to default value"));
  EXPECT_EQ(tab->BaselineMaxSpinEdit->value(), 7);
  EXPECT_EQ(p().fBaselineMax, 7);
  EXPECT_EQ(program.calls.size(), 1u);
}

TEST_F(PerfusionTab, ReadBackOfTheAIFNamesAndPreProcessValues) {
  // Set to values other than those typed below, so it shows whether an edit was taken. Without an
  // AIF, the 0.1 and 2 typed must be ignored and 0.3 and 0.7 stay.
  p().ThresSVD = 0.3f;
  p().fTissueScalingFactor = 0.7f;
  tab->NoAIFRadioButton->click();
  tab->SVDThresEdit->setValue(0.1);
  tab->ScalingFactorEdit->setValue(2);
  tab->perfNiftiImNameEdit->setText("perf.nii");
  tab->FileTypeCombo->setCurrentIndex(1);
  // Calls the handler directly, so the extension is updated whatever signal the list sends.
  tab->FileTypeComboChange();
  window->OutlCutofftSpinEdit->setValue(2);
  window->RemoveSpikesCheckBox->setChecked(true);
  ASSERT_TRUE(window->setPerfAttrib());
  EXPECT_FALSE(p().fDoAIFDeconv);
  EXPECT_EQ(b().iAIFMode, 0);
  EXPECT_FLOAT_EQ(p().ThresSVD, 0.3f);
  EXPECT_FLOAT_EQ(p().fTissueScalingFactor, 0.7f);
  // The ending is cut from the name and kept apart: "perf.nii" is stored as "perf" and ".nii".
  EXPECT_EQ(b().sPerfNiftiImName, "perf");
  EXPECT_EQ(b().sPerfExt, ".nii");
  // The cutoff is typed in percent and stored as the quantile to keep: 1 - 2/100 = 0.98.
  EXPECT_NEAR(p().fOutlierQuantile, 0.98f, 1e-6);
  EXPECT_TRUE(p().fRemoveSpikes);
  window->savePerfConfig();
  const std::string record = Record();
  EXPECT_NE(record.find("DoAIFDeconv: false\r\n"), std::string::npos);
  EXPECT_EQ(record.find("SVD"), std::string::npos);
  // "AIF" starts two characters into "DoAIFDeconv", so the first mention in the record is that
  // line itself and no AIF line stands before it.
  EXPECT_EQ(record.find("AIF"), record.find("DoAIFDeconv") + 2);

  // With a fixed threshold and an AIF the edits are taken.
  tab->AutoDetectAIFButton->click();
  ASSERT_TRUE(window->setPerfAttrib());
  EXPECT_TRUE(p().fDoAIFDeconv);
  EXPECT_TRUE(p().doBlindAIFDetection);
  EXPECT_FLOAT_EQ(p().ThresSVD, 0.1f);
  EXPECT_FLOAT_EQ(p().fTissueScalingFactor, 2.0f);
}

TEST_F(PerfusionTab, NiftiInputWithDicomOutputRebuildsTheIdentityRecord) {
  struct Case {
    int output; // combo index: 0 Dicom, 1 NiFTI
    bool rebuilt;
  };
  for (const Case &c : {Case{0, true}, Case{1, false}}) {
    ReleaseDicomAttr();
    // Gives both cases an old identity, so the name tells whether the record was rebuilt or left
    // alone. Input is NiFTI each time and only the output type decides.
    b().pDicomAttr = new DicomSaveInfo;
    b().pDicomAttr->patientName = "Old";
    window->ImConvPNameEdit->setText("New^Name");
    window->ImConvPIDEdit->setText("N1");
    tab->FileTypeCombo->setCurrentIndex(1);
    tab->OPFileTypeCombo->setCurrentIndex(c.output);
    ASSERT_TRUE(window->setPerfAttrib());
    ASSERT_NE(b().pDicomAttr, nullptr);
    EXPECT_EQ(b().pDicomAttr->patientName, c.rebuilt ? "New^Name" : "Old");
    EXPECT_EQ(b().fgOpFileType, c.rebuilt ? 6 : 1);
  }
}

TEST_F(PerfusionTab, TheRecordIsWrittenAfterEachRunWithTheRefreshedEdits) {
  AddCase(1);
  tab->PrefixEdit->setText("p1_");
  tab->RemoveVesselsCheckBox->setChecked(false);
  tab->DoLeakageCorrectionCheckBox->setChecked(false);
  tab->AutoDetectAIFButton->click();
  tab->GlobalAIFButton->setChecked(true);
  tab->AIFPixelsEdit->setValue(5);
  tab->SaveSWAIFBox->setChecked(true);
  window->OKBtnClick();
  const std::string record = Record();
  // The 56 characters are 18 for the prefix line, 23 for the vessel line, both with their \r\n,
  // and 15 of the next name. This fixes the order of the first lines.
  EXPECT_EQ(record.substr(0, 56), "File prefix: p1_\r\nfRemoveVessels: false\r\nfLeakageCorrect");
  // Each text is searched with a line end on both sides, so that only a whole line counts: a pixel
  // count of 50 would not pass for 5.
  for (const char *line : {"AIFScope: Global", "AIFTargetPixelCount: 5", "AIF saved to file: p1_bAIF.txt"})
    EXPECT_NE(record.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
  EXPECT_EQ(program.calls.size(), 1u);

  // The module's header values show in the edits after the run, and the next record follows.
  program.refuse = [](int) {
    // Changes the TE in the middle of the run, as reading image headers would. The edit can show
    // 42 afterwards only if the tab is filled again from the settings.
    PerfusionAttrib::GetInstance()->fTE = 42;
    return false;
  };
  tab->PopAIFRadioButton->click();
  tab->PopAIF2->setChecked(true);
  // The enabling rules run when the program is next idle, before any click of
  // the user's can reach OK; the window's timer may or may not have run them
  // since the first run, depending on how long that took.
  window->UpdateActionUpdate();
  window->OKBtnClick();
  EXPECT_DOUBLE_EQ(tab->LMDTEEdit->value(), 42);
  EXPECT_NE(Record().find("\r\nPopulation based AIF: PopAIF2\r\n"), std::string::npos);
  EXPECT_FALSE(b().bAIFCarriedOn);
}

TEST_F(PerfusionTab, UpdateCopiesTheSequenceValuesAndTheConversion) {
  tab->TDSpinEdit->setValue(60);
  tab->LMDTempResEdit->setValue(1.25);
  tab->LMDTEEdit->setValue(35);
  tab->TRSpinEdit->setValue(900);
  tab->FlipSpinEdit->setValue(25);
  tab->BaselineT1SpinEdit->setValue(1400);
  // The list position is also the stored conversion type: entry 4 is stored as 4.
  tab->SIConvComboBox->setCurrentIndex(4);
  tab->SIConvComboBoxChange();
  // Takes the edits over without a start, into the same settings fields as the DCE tab's update
  // button.
  tab->UpdateValuesButton->click();
  EXPECT_FLOAT_EQ(p().fTD, 60);
  EXPECT_FLOAT_EQ(p().fDelT, 1.25f);
  EXPECT_FLOAT_EQ(p().fTE, 35);
  EXPECT_FLOAT_EQ(p().fTR, 900);
  EXPECT_EQ(p().fFA, 25);
  EXPECT_FLOAT_EQ(p().fT1BaselineValue, 1400);
  EXPECT_EQ(p().fSIConvType, 4);
  // The reference tissue combo reports through the same handler.
  tab->SIConvComboBox->setCurrentIndex(2);
  tab->RefTissueComboBox->setCurrentIndex(0);
  tab->SIConvComboBoxChange();
  // The conversion must still be 2, not the 0 just chosen in the tissue list.
  EXPECT_EQ(tab->currentSIConv, 2);
}

TEST_F(PerfusionTab, NoCaseFoldersNoStart) {
  window->OKBtnClick();
  EXPECT_TRUE(Shown("No perfusion image directories detected"));
  // The prefix edit was left untouched, so this is the name a record would have had.
  EXPECT_FALSE(fs::exists(base + "/Config_prefix_.txt"));
}

} // namespace
