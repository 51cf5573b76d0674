// The DCE and ASL tabs offscreen beside a test host: their refusals, what
// they fill and read back, their buttons and pickers, and the records
// written after "Process".

#include "plugins/runqueue/ui/TBatchDceAslTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"

#include "io/DicomSaveInfo.h"
#include "parameters/ASLAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "testsupport/FakeHost.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Drives the DCE and ASL tabs of one settings window opened through the plugin's own action. The
// tabs write into four process-wide settings records, so SetUp copies those by value and TearDown
// puts them back. The window must be gone before the sink and the records are restored, because a
// test's state is still in them until then.
class BatchDceAslTabsTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedBatch = *TBatchAttrib::GetInstance();
    savedPerm = *PermeabilityAttrib::GetInstance();
    savedPerf = *PerfusionAttrib::GetInstance();
    savedAsl = *ASLAttrib::GetInstance();
    previousSink = setMessageSink(&messages);
    host.mainFormIF = &mainForm;
    InstallBatchSettingsWindow(true);
    plugin.init(&host);
    ASSERT_TRUE(plugin.performAction(0));
    form.reset(dynamic_cast<TBatchSettingsForm *>(plugin.getSettingsWindow()));
    // Borrowed from the window: valid only until TearDown resets form.
    tabs = form->dceAslTabs();
    base = batch_test::ScratchFolder();
    // The start writes its record into the folder named in this edit, so each test stays inside
    // its own scratch folder.
    form->BaseDirEdit->setText(QString::fromStdString(base));
  }
  void TearDown() override {
    form.reset();
    InstallBatchSettingsWindow(false);
    setMessageSink(previousSink);
    *TBatchAttrib::GetInstance() = savedBatch;
    *PermeabilityAttrib::GetInstance() = savedPerm;
    *PerfusionAttrib::GetInstance() = savedPerf;
    *ASLAttrib::GetInstance() = savedAsl;
  }
  // An empty case folder: the runs find no series there, and their lists land in it.
  void AddCase() {
    std::filesystem::create_directories(base + "/nothing_here");
    form->getDirList()->Add(base + "/nothing_here");
  }
  // Gives only the latest message, or an empty text if none came. A check after a second start can
  // therefore pass on an old message unless the two expected texts differ.
  std::string Shown() const { return messages.shown.empty() ? "" : messages.shown.back(); }
  // Binary mode keeps the \r\n pairs that the record checks look for. A file that can't be opened
  // gives an empty string.
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  TBatchAttrib savedBatch;
  PermeabilityAttrib savedPerm;
  PerfusionAttrib savedPerf;
  ASLAttrib savedAsl;
  // Members are destroyed in reverse order, so the sink, main form and host declared here outlive
  // the plugin and window that use them.
  batch_test::Messages messages;
  MessageSink *previousSink = nullptr;
  batch_test::CountingMainForm mainForm;
  velm_test::FakeHost host;
  BatchPluginInstance plugin;
  std::unique_ptr<TBatchSettingsForm> form;
  TBatchDceAslTabs *tabs = nullptr;
  std::string base;
};

TEST_F(BatchDceAslTabsTest, StartsRefuseWithoutCasesAnInvalidBaselineOrNoMapToMake) {
  ASSERT_NE(tabs, nullptr);
  tabs->initDCEAnalysis();
  EXPECT_EQ(Shown(), "No DCE image directories detected");
  tabs->initASLAnalysis();
  EXPECT_EQ(Shown(), "No ASL image directories detected");

  AddCase();
  // Offset and maximum both 5 must be refused, since the offset has to be strictly below the
  // maximum; 5 and 6 is the smallest change that passes.
  tabs->DCEFixBaselineMaxCheckBox->setChecked(true);
  tabs->DCEBaselineOffsetSpinEdit1->setValue(5);
  tabs->DCEBaselineMaxSpinEdit1->setValue(5);
  tabs->DCEPrefixEdit->setText("dce_");
  tabs->initDCEAnalysis();
  EXPECT_EQ(Shown(), "Fixed baseline offset must be less than baseline max index!");
  // A refused start must leave no record behind; its name would be Config_, the prefix and .txt.
  EXPECT_FALSE(std::filesystem::exists(base + "/Config_dce_.txt"));
  tabs->DCEBaselineMaxSpinEdit1->setValue(6);
  EXPECT_TRUE(tabs->setDCEAttrib());

  tabs->doPerfMapCheckBox->setChecked(false);
  tabs->doAvgMapCheckBox->setChecked(false);
  tabs->ASLPrefixEdit->setText("asl_");
  tabs->initASLAnalysis();
  EXPECT_EQ(Shown(), "Nothing to do!");
  EXPECT_FALSE(std::filesystem::exists(base + "/Config_asl_.txt"));
  EXPECT_EQ(ASLAttrib::GetInstance()->fOutlierLow, 0);
  EXPECT_TRUE(ASLAttrib::GetInstance()->fShowNoiseThreshold);
}

TEST_F(BatchDceAslTabsTest, KineticModelAifSourceAndUpdateButton) {
  PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
  // The stored model codes in the order of the list entries. They don't rise with the index: entry
  // 2 is 100 while entry 0 is 200.
  const int codes[] = {200, 150, 100, 250, 1000};
  for (int i = 0; i < 5; ++i) {
    tabs->KineticModelComboBox->setCurrentIndex(i);
    ASSERT_TRUE(tabs->setDCEAttrib());
    EXPECT_EQ(p.KineticModel, codes[i]);
    // Moving the list to entry 0 first means that entry i can only come back from the stored code.
    // For i = 3, 250 is stored, the list goes to 0, and the refill must find 3 again.
    tabs->KineticModelComboBox->setCurrentIndex(0);
    tabs->initDCEOptions();
    EXPECT_EQ(tabs->KineticModelComboBox->currentIndex(), i);
  }

  tabs->DCEPopAIFRadioButton->click();
  EXPECT_EQ(tabs->currentAIFSource(), 3);
  tabs->DCEAIFFromFileButton->click();
  EXPECT_EQ(tabs->currentAIFSource(), 2);
  // Clicking other options of the tab must not disturb the chosen AIF source, which stays 2.
  tabs->DCE_FixDelayRadioButton->click();
  tabs->DCEGlobalCorrectionCheckBox->click();
  EXPECT_EQ(tabs->currentAIFSource(), 2);
  ASSERT_TRUE(tabs->setDCEAttrib());
  EXPECT_EQ(TBatchAttrib::GetInstance()->iDCEAIFMode, 2);
  tabs->DCEPopAIFRadioButton->click();
  EXPECT_EQ(tabs->currentAIFSource(), 3);
  tabs->DCEUseDcmCheckBox->setChecked(false);
  ASSERT_TRUE(tabs->setDCEAttrib());
  EXPECT_FALSE(TBatchAttrib::GetInstance()->bUseDicomPar);
  // Filling the tab ticks this box again even though false has just been stored, so the choice
  // doesn't survive a refill.
  tabs->initDCEOptions();
  EXPECT_TRUE(tabs->DCEUseDcmCheckBox->isChecked());

  tabs->DCE_LMDTEEdit->setValue(31);
  tabs->DCE_LMDTempResEdit->setValue(2.5);
  tabs->DCE_TDSpinEdit->setValue(40);
  tabs->DCE_TRSpinEdit->setValue(4.5);
  tabs->DCE_FlipSpinEdit->setValue(15);
  tabs->DCESIConvComboBox->setCurrentIndex(4);
  tabs->DCEBaselineT1SpinEdit->setValue(1400);
  // Copies the edits straight into PerfusionAttrib, the record the perfusion tab also uses,
  // without a setDCEAttrib call.
  tabs->DCEUpdateValuesButtonClick();
  const PerfusionAttrib &f = *PerfusionAttrib::GetInstance();
  EXPECT_FLOAT_EQ(f.fTE, 31);
  EXPECT_FLOAT_EQ(f.fDelT, 2.5);
  EXPECT_FLOAT_EQ(f.fTD, 40);
  EXPECT_FLOAT_EQ(f.fTR, 4.5);
  EXPECT_EQ(f.fFA, 15);
  EXPECT_EQ(f.fSIConvType, 4);
  EXPECT_FLOAT_EQ(f.fT1BaselineValue, 1400);
}

TEST_F(BatchDceAslTabsTest, NiftiInputWithDicomOutputRebuildsTheIdentityRecord) {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // Starting without an identity record makes a non-null pointer proof that the read-back built
  // one.
  batchrules::ReleaseDicomAttr(b);
  form->ImConvPIDEdit->setText("PID7");
  tabs->DCEFileTypeCombo->setCurrentIndex(1);
  EXPECT_EQ(tabs->DCEExtEdit->text().toStdString(), ".nii");
  tabs->DCEOPFileTypeCombo->setCurrentIndex(1);
  ASSERT_TRUE(tabs->setDCEAttrib());
  EXPECT_EQ(b.pDicomAttr, nullptr);
  EXPECT_EQ(b.dceOpFileType, 1);
  // List position and stored type differ: entry 0 is stored as 6, entry 1 as 1.
  tabs->DCEOPFileTypeCombo->setCurrentIndex(0);
  ASSERT_TRUE(tabs->setDCEAttrib());
  EXPECT_EQ(b.dceOpFileType, 6);
  ASSERT_NE(b.pDicomAttr, nullptr);
  EXPECT_EQ(b.pDicomAttr->patientId, "PID7");
  // Released again so that the ASL half can't pass on the record left by the DCE half.
  batchrules::ReleaseDicomAttr(b);
  tabs->ASLFileTypeCombo->setCurrentIndex(1);
  tabs->ASLOPFileTypeCombo->setCurrentIndex(0);
  tabs->setASLAttrib();
  ASSERT_NE(b.pDicomAttr, nullptr);
  batchrules::ReleaseDicomAttr(b);
}

TEST_F(BatchDceAslTabsTest, AslPickersResetAndFormatCombo) {
  const std::vector<std::pair<int, double>> blood = {{1, 1650}, {2, 1350}};
  for (auto [item, value] : blood) {
    tabs->T1BRefSelBox->setCurrentIndex(item);
    EXPECT_DOUBLE_EQ(tabs->T1BloodSpinEdit->value(), value);
  }
  // Entry 3 brings no value of its own, so the 1350 of entry 2 stays. Entry 0 of the tissue list
  // below behaves the same way and keeps 639.
  tabs->T1BRefSelBox->setCurrentIndex(3);
  EXPECT_DOUBLE_EQ(tabs->T1BloodSpinEdit->value(), 1350);
  const double tissue[] = {4163, 1445, 791, 4282, 1006, 639};
  for (int item = 1; item <= 6; ++item) {
    tabs->T1RefSelBox->setCurrentIndex(item);
    EXPECT_DOUBLE_EQ(tabs->T1RefSpinEdit->value(), tissue[item - 1]);
  }
  tabs->T1RefSelBox->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(tabs->T1RefSpinEdit->value(), 639);

  for (bool pcasl : {true, false}) {
    (pcasl ? tabs->pCASLRadioButton : tabs->PASLRadioButton)->setChecked(true);
    // Set away from the default so that 1800 below shows the reset at work. Of the checked values
    // only the labelling efficiency depends on the method: 0.85 for pCASL, 0.98 for PASL.
    tabs->pldMaskEdit->setValue(1);
    tabs->ResetToDefaultClick();
    EXPECT_DOUBLE_EQ(tabs->pldMaskEdit->value(), 1800);
    EXPECT_DOUBLE_EQ(tabs->LDSpinEdit->value(), 1800);
    EXPECT_DOUBLE_EQ(tabs->T1BloodSpinEdit->value(), 1650);
    EXPECT_DOUBLE_EQ(tabs->LabelEffExtSpinEdit->value(), pcasl ? 0.85 : 0.98);
    EXPECT_DOUBLE_EQ(tabs->LambdaSpinEdit->value(), 0.9);
  }

  tabs->ASLFileTypeCombo->setCurrentIndex(1);
  // Goes to entry 1 and back because Qt sends no index change when the entry is already current.
  tabs->MoFileFormatCombo->setCurrentIndex(1);
  tabs->MoFileFormatCombo->setCurrentIndex(0);
  EXPECT_EQ(tabs->MoExtEdit->text().toStdString(), ".dcm");
}

TEST_F(BatchDceAslTabsTest, ProcessWritesTheRecordsInTheBaseFolder) {
  AddCase();
  tabs->DCEPrefixEdit->setText("d_");
  tabs->DCEPopAIFRadioButton->click();
  tabs->DCEPopAIF2->setChecked(true);
  tabs->DCEScaleFactorEdit->setValue(0.45);
  // The record is written although the case folder is empty.
  tabs->initDCEAnalysis();
  const std::string dce = Read(base + "/Config_d_.txt");
  // rfind with position 0 matches only at the very start, so the prefix must be the first line.
  EXPECT_EQ(dce.rfind("File prefix: d_\r\n", 0), 0u) << dce;
  EXPECT_NE(dce.find("AIF source: Population AIF (PopAIF2)\r\n"), std::string::npos) << dce;
  // The setting is held as a float: 0.45 becomes 0.44999998807907..., and the record prints 15
  // significant digits of it.
  EXPECT_NE(dce.find("Hematocrit Scaling Factor: 0.449999988079071\r\n"), std::string::npos) << dce;

  tabs->ASLPrefixEdit->setText("a_");
  tabs->doPerfMapCheckBox->setChecked(true);
  tabs->DoMoCoCheckBox->setChecked(true);
  tabs->FixedCBFNormButton->setChecked(true);
  tabs->globalCBF->setValue(50);
  tabs->SliceWiseNormCheckBox->setChecked(false);
  tabs->initASLAnalysis();
  const std::string asl = Read(base + "/Config_a_.txt");
  EXPECT_NE(asl.find("Do MoCo: true\r\nSeparate MoCo label-ctl: "), std::string::npos) << asl;
  // The heading ends in a bare \n followed by \r\n; the mixed line ends are part of the expected
  // text.
  EXPECT_NE(asl.find(" ------\n\r\nTR :"), std::string::npos) << asl;
  EXPECT_NE(asl.find("Normalization to global CBF: 50 mL/100g/min\r\n"), std::string::npos) << asl;
  // Means something only because the checks above have shown that the record isn't empty.
  EXPECT_EQ(asl.find("Slice-wise"), std::string::npos);
}

} // namespace
