// The relaxometry and diffusion tabs offscreen: filling them from the
// settings, the values dialog's captions with OK and Cancel, reading them
// back, the DWI direction rule and the start through "Process".

#include "io/DicomSaveInfo.h"
#include "parameters/DWIAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/PerfusionRunSupport.h"
#include "plugins/runqueue/ui/TBatchRelaxTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace batch_test;

namespace {

struct DialogCall {
  std::string caption, label;
  std::vector<float> offered;
};

class RelaxTabs : public ::testing::Test {
protected:
  void SetUp() override {
    savedB = B();
    savedT1 = T1();
    savedT2 = T2();
    savedDwi = Dwi();
    cwd = fs::current_path();
    base = ScratchFolder();
    program.Add("Decayfit");
    program.Add("Anisoplug");
    plugin.init(&program);
    previousDialog = relaxValuesDialog();
    relaxValuesDialog() = [this](QWidget *, std::vector<float> *values, const QString &caption,
                                 const QString &label) {
      dialogs.push_back({caption.toStdString(), label.toStdString(), *values});
      *values = answer;
      return accept;
    };
    previousSink = setMessageSink(&messages);
  }
  void Open() {
    window = std::make_unique<TBatchSettingsForm>(nullptr, &plugin, &program);
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(window.get());
    });
    ASSERT_TRUE(plugin.performAction(0));
    window->BaseDirEdit->setText(QString::fromStdString(base));
    t1 = window->t1RelaxTab();
    t2 = window->t2RelaxTab();
    dwi = window->dwiTab();
  }
  void TearDown() override {
    setMessageSink(previousSink);
    window.reset();
    relaxValuesDialog() = previousDialog;
    BatchSettingsView::setMaker({});
    fs::current_path(cwd);
    delete B().pDicomAttr;
    B().pDicomAttr = nullptr;
    B() = savedB;
    T1() = savedT1;
    T2() = savedT2;
    Dwi() = savedDwi;
  }
  static TBatchAttrib &B() { return *TBatchAttrib::GetInstance(); }
  static TT1RelaxationAttrib &T1() { return *TT1RelaxationAttrib::GetInstance(); }
  static TT2RelaxationAttrib &T2() { return *TT2RelaxationAttrib::GetInstance(); }
  static DWIAttrib &Dwi() { return *DWIAttrib::GetInstance(); }
  bool Shown(const std::string &text) const {
    return std::find(messages.shown.begin(), messages.shown.end(), text) != messages.shown.end();
  }

  TBatchAttrib savedB;
  TT1RelaxationAttrib savedT1;
  TT2RelaxationAttrib savedT2;
  DWIAttrib savedDwi;
  fs::path cwd;
  std::string base;
  FakeProgram program;
  BatchPluginInstance plugin;
  std::unique_ptr<TBatchSettingsForm> window;
  TBatchT1RelaxTab *t1 = nullptr;
  TBatchT2RelaxTab *t2 = nullptr;
  TBatchDWITab *dwi = nullptr;
  RelaxValuesDialog previousDialog;
  std::vector<DialogCall> dialogs;
  std::vector<float> answer;
  bool accept = true;
  Messages messages;
  MessageSink *previousSink = nullptr;
};

TEST_F(RelaxTabs, FillingShowsTheTypesExtensionAndTheGroupOfTheSequenceType) {
  struct Row {
    int ipType, seqType, opType;
    const char *extension, *output;
    bool flipAngles;
  };
  const Row rows[] = {
      {1, 2, 6, ".nii", "Dicom", true}, {0, 0, 1, ".dcm", "NiFTI", false}, {0, 1, 1, ".dcm", "NiFTI", false}};
  for (const Row &r : rows) {
    B().rlxIpFileType = r.ipType;
    B().sRlxExt = ".stored";
    B().rlxOpFileType = r.opType;
    B().rlxT2IpFileType = r.ipType;
    B().sRlxT2Ext = ".stored";
    B().dwiIpFileType = r.ipType;
    B().sDWIExt = "dcm";
    T1().fSeqType = r.seqType;
    T1().fTIFAList = {1, 2};
    T2().fTEList = {3, 4};
    Dwi().bValues = {0, 500};
    Open();
    EXPECT_TRUE(T1().fTIFAList.empty());
    EXPECT_TRUE(T2().fTEList.empty());
    EXPECT_EQ(Dwi().bValues, (std::vector<float>{0, 500}));
    EXPECT_EQ(t1->page.IpDataExtEdit->text().toStdString(), r.extension);
    EXPECT_EQ(t2->page.IpDataExtEdit->text().toStdString(), r.extension);
    EXPECT_EQ(dwi->page.IpDataExtEdit->text().toStdString(), "dcm"); // shown as stored
    EXPECT_EQ(t1->page.OpDataTypeComboBox->currentText().toStdString(), r.output);
    EXPECT_EQ(t1->MFAGroupBox->isHidden(), !r.flipAngles) << r.seqType;
    EXPECT_EQ(t1->IRGroupBox->isHidden(), r.flipAngles) << r.seqType;
    EXPECT_TRUE(dwi->DWIuseDicomCheckBox->isChecked());
    window.reset();
  }
}

TEST_F(RelaxTabs, TheValuesDialogsCaptionsAndOKReplacingOrCancelKeepingTheList) {
  Open();
  struct Row {
    std::function<void()> click;
    std::vector<float> *list;
    const char *caption, *label;
  };
  const Row rows[] = {
      {[&] {
         t1->rlxSeqTypeComboBox->setCurrentIndex(2);
         t1->SetFAvaluesButton->click();
       },
       &T1().fTIFAList, "Flip Angle specification", "Set flip angles (degrees) "},
      {[&] {
         t1->rlxSeqTypeComboBox->setCurrentIndex(1);
         t1->SetTIvaluesButton->click();
       },
       &T1().fTIFAList, "Inversion/delay times (TI/TD)", "Set inversion/ delay times, TI/TD (msec) "},
      {[&] { t2->rlxT2EdiTEBitBtn->click(); }, &T2().fTEList, "Echo times (TE)",
       "Set Echo times, TE (msec) "},
      {[&] { dwi->dwiEditBvalsBitBtn->click(); }, &Dwi().bValues, "Diffusion gradient bValues",
       "Set diffusion b-values (sec/mm^2)\n NB: including b=0 "},
  };
  for (const Row &r : rows) {
    *r.list = {9, 8};
    dialogs.clear();
    answer = {1, 2, 3};
    accept = false;
    r.click();
    ASSERT_EQ(dialogs.size(), 1u) << r.caption;
    EXPECT_EQ(dialogs[0].caption, r.caption);
    EXPECT_EQ(dialogs[0].label, r.label);
    EXPECT_EQ(dialogs[0].offered, (std::vector<float>{9, 8}));
    EXPECT_EQ(*r.list, (std::vector<float>{9, 8})) << r.caption;
    accept = true;
    r.click();
    EXPECT_EQ(*r.list, (std::vector<float>{1, 2, 3})) << r.caption;
  }
}

TEST_F(RelaxTabs, ReadingBackTheHeaderBoxOfTheSequenceTypeAndTheSmoothingChoice) {
  Open();
  struct Row {
    int seqType;
    bool tiBox, faBox, header;
    bool spatial, gaussian, spatSmooth;
  };
  const Row rows[] = {
      {0, true, false, true, true, false, true},
      {2, true, false, false, true, true, false},
      {2, false, true, true, false, false, false},
      {1, false, true, false, false, true, false},
  };
  for (const Row &r : rows) {
    t1->rlxSeqTypeComboBox->setCurrentIndex(r.seqType);
    t1->UseDicomTICheckBox->setChecked(r.tiBox);
    t1->UseDicomFA_TRCheckBox->setChecked(r.faBox);
    window->SSmoothCheckBox->setChecked(r.spatial);
    (r.gaussian ? window->GaussRadioButton : window->NNRadioButton)->setChecked(true);
    t1->setT1RelaxAttrib();
    EXPECT_EQ(B().bUseDcmHeaderValues, r.header) << r.seqType;
    EXPECT_EQ(T1().fSeqType, r.seqType);
    EXPECT_EQ(T1().bDoSpatSmooth, r.spatSmooth) << r.spatial << r.gaussian;
    EXPECT_EQ(B().bGaussSmooth, r.spatial && r.gaussian);
  }
  t1->page.PrefixEdit->setText("t1_");
  t1->page.OpDataTypeComboBox->setCurrentIndex(0);
  t1->page.OpDcmAsGreyscaleCheckBox->setChecked(true);
  t2->rlxT2ignoreDicomTECheckBox->setChecked(true);
  t2->page.OpDcmAsGreyscaleCheckBox->setChecked(false);
  t1->setT1RelaxAttrib();
  EXPECT_EQ(B().sRlxPrefix, "t1_");
  EXPECT_EQ(B().rlxOpFileType, 6);
  EXPECT_TRUE(B().bOpDcmAsGreyscale);
  t2->setT2RelaxAttrib();
  EXPECT_FALSE(T2().bUseDicomTE);
  EXPECT_FALSE(B().bOpDcmAsGreyscale); // the T2 tab's own box
}

TEST_F(RelaxTabs, ThreeDirectionsTakeTheHeaderBoxAwayAndChooseTheMonoExponentialFit) {
  Open();
  dwi->BiExpRadioButton->setChecked(true);
  dwi->NoOfDWICombo->setCurrentIndex(1);
  dwi->NoOfDWIComboChange();
  EXPECT_FALSE(dwi->DWIuseDicomCheckBox->isChecked());
  EXPECT_FALSE(dwi->DWIuseDicomCheckBox->isEnabled());
  EXPECT_TRUE(dwi->MonoExpRadioButton->isChecked());
  EXPECT_FALSE(dwi->DWI_Anisotropy_CheckBox->isEnabled()); // the fit was bi-exponential
  dwi->NoOfDWIComboChange();
  EXPECT_TRUE(dwi->DWI_Anisotropy_CheckBox->isEnabled());
  dwi->setDWIAttrib();
  EXPECT_EQ(Dwi().NoOfDirections, 3);
  EXPECT_EQ(Dwi().ExpModel, 0);
  EXPECT_FALSE(B().bUseDcmHeaderValues);
  dwi->NoOfDWICombo->setCurrentIndex(0);
  dwi->NoOfDWIComboChange();
  EXPECT_TRUE(dwi->DWIuseDicomCheckBox->isEnabled());
  EXPECT_FALSE(dwi->DWI_Anisotropy_CheckBox->isEnabled());
  EXPECT_FALSE(dwi->DWI_Anisotropy_CheckBox->isChecked());
}

TEST_F(RelaxTabs, ProcessStartsTheActiveTabsRunOnlyWhenCasesWereDetected) {
  Open();
  for (const char *tab : {"T1 relaxation analysis", "T2 relaxation analysis", "DWI"}) {
    messages.shown.clear();
    window->setActiveTab(tab);
    window->OKBtnClick();
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"No image directories detected"})) << tab;
  }
  const std::string folder = base + "/case1/LL";
  WriteSeries(folder, 1, 3);
  window->getDirList()->Add(folder);
  window->setActiveTab("T1 relaxation analysis");
  t1->page.PrefixEdit->setText("ir_");
  messages.shown.clear();
  window->OKBtnClick();
  EXPECT_EQ(B().sRlxPrefix, "ir_");
  // The stand-in program's window carries no inversion times.
  EXPECT_TRUE(
      Shown("\nUnable to extract TI/TD times from Dicom headers for patient: Case^Test\nDefault values "
            "used."));
  EXPECT_TRUE(Shown("Applied TI-values copied to clipboard"));
}

} // namespace
