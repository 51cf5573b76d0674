// The Coregistration, Motion correction and Resample to ref tabs offscreen
// beside a test host: their design values and links between controls, the
// Coregistration search, and what "Process" reads into the settings.

#include "plugins/runqueue/ui/TBatchCoregTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"

#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "testsupport/FakeHost.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

class BatchCoregTabsTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = *TBatchAttrib::GetInstance();
    savedCoreg = *TCoregAttrib::GetInstance();
    previousSink = setMessageSink(&messages);
    host.mainFormIF = &mainForm;
    InstallBatchSettingsWindow(true);
    plugin.init(&host);
  }
  void TearDown() override {
    form.reset();
    InstallBatchSettingsWindow(false);
    setMessageSink(previousSink);
    *TBatchAttrib::GetInstance() = saved;
    *TCoregAttrib::GetInstance() = savedCoreg;
  }
  TBatchSettingsForm &Open() {
    EXPECT_TRUE(plugin.performAction(0));
    form.reset(dynamic_cast<TBatchSettingsForm *>(plugin.getSettingsWindow()));
    return *form;
  }
  static TBatchAttrib &batch() { return *TBatchAttrib::GetInstance(); }
  static void Click(QLineEdit *edit) {
    const QPointF at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
  }

  TBatchAttrib saved;
  TCoregAttrib savedCoreg;
  batch_test::Messages messages;
  MessageSink *previousSink = nullptr;
  batch_test::CountingMainForm mainForm;
  velm_test::FakeHost host;
  BatchPluginInstance plugin;
  std::unique_ptr<TBatchSettingsForm> form;
};

TEST_F(BatchCoregTabsTest, CoregistrationStartsFromItsDesignValuesAndLinksItsControls) {
  batch().sCoregReferenceFolder = "stored";
  TBatchSettingsForm &w = Open();
  TBatchCoregTab &t = *w.coregTab;
  EXPECT_EQ(t.CoregReferenceFolderEdit->text().toStdString(), "Reference series");
  EXPECT_EQ(t.CoregSourceFolderEdit3->text().toStdString(), "Series to be registered");
  EXPECT_EQ(t.CoregSourceOutputEdit->text().toStdString(), ".\\");
  EXPECT_EQ(t.CoregInputTypeComboBox->currentText().toStdString(), "DICOM");

  t.CoregInputTypeComboBox->setCurrentIndex(1);
  EXPECT_EQ(t.CoregOutputTypeComboBox->currentText().toStdString(), "NIFTI");
  EXPECT_FALSE(t.CoregOutputTypeComboBox->isEnabled());
  t.CoregInputTypeComboBox->setCurrentIndex(0);
  EXPECT_TRUE(t.CoregOutputTypeComboBox->isEnabled());

  QWidget *page = w.tabByCaption("Coregistration");
  auto shown = [page](QWidget *c) { return c->isVisibleTo(page); };
  EXPECT_FALSE(shown(t.CoregSaveBrainCheckBox));
  EXPECT_FALSE(shown(t.CoregBrainFolderEdit));
  t.BrainExtractCheckBox->click();
  EXPECT_TRUE(shown(t.CoregSaveBrainCheckBox));
  EXPECT_TRUE(shown(t.CoregBrainFolderEdit));
  EXPECT_TRUE(shown(t.CoregBrainFolderLabel));
  t.CoregSaveBrainCheckBox->click();
  EXPECT_FALSE(shown(t.CoregBrainFolderEdit));
  EXPECT_FALSE(shown(t.CoregBrainFolderLabel));
  t.BrainExtractCheckBox->click();
  EXPECT_FALSE(shown(t.CoregSaveBrainCheckBox));
  t.BrainExtractCheckBox->click();
  EXPECT_TRUE(shown(t.CoregSaveBrainCheckBox));
  EXPECT_FALSE(shown(t.CoregBrainFolderEdit)); // the save box is still unchecked

  // The first click into a field selects its text.
  Click(t.CoregFilePrefixEdit);
  EXPECT_EQ(t.CoregFilePrefixEdit->selectedText().toStdString(), "Prefix_");
}

TEST_F(BatchCoregTabsTest, TheSearchNeedsSubfoldersAndProcessReadsTheTab) {
  const std::string base = batch_test::ScratchFolder();
  batch_test::MakeFolders(base, {"p1/T1", "p1/FLAIR", "p2/T1_mprage", "p2/FLAIR", "p3/T1"});
  TBatchSettingsForm &w = Open();
  TBatchCoregTab &t = *w.coregTab;
  w.setActiveTab("Coregistration");
  w.BaseDirEdit->setText(QString::fromStdString(base));
  t.CoregReferenceFolderEdit->setText("T1");
  t.CoregSourceFolderEdit1->setText("");
  t.CoregSourceFolderEdit2->setText("FLAIR");

  w.SearchForCBVfilesButtonClick();
  EXPECT_EQ(w.getDirList()->Count(), 0);
  w.OKBtnClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "No image files detected");

  w.IncludeSubdirCheckBox->setChecked(true);
  w.SearchForCBVfilesButtonClick();
  EXPECT_EQ(w.getDirList()->Lines(), (std::vector<std::string>{base + "/p1"}));
  w.IncludePartialMatchCheckBox->setChecked(true);
  w.SearchForCBVfilesButtonClick();
  EXPECT_EQ(w.getDirList()->Lines(), (std::vector<std::string>{base + "/p1", base + "/p2"}));
  EXPECT_EQ(w.Label6->text().toStdString(), "Image directories detected: 2");

  t.CoregInputTypeComboBox->setCurrentIndex(1);
  t.BrainExtractCheckBox->click();
  GeneralSettings::GetInstance()->SkipDicomPixRescale = false;
  w.OKBtnClick();
  ASSERT_TRUE(batch().pCoregSourceFolders);
  EXPECT_EQ(batch().pCoregSourceFolders->Lines(),
            (std::vector<std::string>{"FLAIR", "Series to be registered", "Series to be registered"}));
  EXPECT_EQ(batch().sCoregReferenceFolder, "T1");
  EXPECT_EQ(batch().iCoregInputNotDicom, 1);
  EXPECT_EQ(batch().iCoregOutputNotDicom, 1);
  EXPECT_TRUE(TCoregAttrib::GetInstance()->fBrainExtraction);
  EXPECT_FALSE(GeneralSettings::GetInstance()->SkipDicomPixRescale);
  // The run (nothing loads beside this host) ends with its log.
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_NE(messages.shown[1].find("Log file for coregistration batch job has been created: " + base),
            std::string::npos);
}

TEST_F(BatchCoregTabsTest, MotionCorrectionAndResampleTabsShowAndReadTheirSettings) {
  batch().mocoFileType = 1;
  batch().sMoCoPrefix = "mc_";
  batch().bSaveMCResults = true;
  batch().sResampledPrefix = "rs_";
  batch().sResampleRefFileName = "t1";
  TBatchSettingsForm &w = Open();
  TBatchMoCoTab &m = *w.mocoTab;
  EXPECT_EQ(w.MoCoIPDirEdit->text().toStdString(), "Perf");
  EXPECT_EQ(m.MoCoFileExt->text().toStdString(), ".nii");
  EXPECT_EQ(m.MoCoPrefixEdit->text().toStdString(), "mc_");
  EXPECT_TRUE(m.SaveMCResultsCheckBox->isChecked());
  EXPECT_FALSE(m.SplitMEDataCheckBox->isEnabled());
  m.SplitMEDataCheckBox->setChecked(true);
  m.setMotionCorrAttrib();
  EXPECT_FALSE(batch().bSplitMEData); // echoes split for DICOM only
  m.MoCoFileTypeCombo->setCurrentIndex(0);
  EXPECT_EQ(m.MoCoFileExt->text().toStdString(), ".dcm");
  m.setMotionCorrAttrib();
  EXPECT_TRUE(batch().bSplitMEData);
  EXPECT_EQ(batch().mocoFileType, 0);
  EXPECT_EQ(batch().sMoCoExt, ".dcm");

  TBatchResampleTab &r = *w.resampleTab;
  EXPECT_EQ(r.resampledPrefixEdit->text().toStdString(), "rs_");
  EXPECT_EQ(r.resampleRefFileNameEdit->text().toStdString(), "t1");
  EXPECT_TRUE(r.triCbIntRadioButton->isChecked());
  r.NNIntpRadioButton->setChecked(true);
  r.resampleTargetFileNameEdit->setText("flair.nii");
  r.setResampleToRefAttrib();
  EXPECT_TRUE(batch().bResampleNN);
  EXPECT_EQ(batch().sResampleTargetFileName, "flair.nii");

  for (const char *tab : {"Motion correction", "Resample to ref"}) {
    messages.shown.clear();
    w.setActiveTab(tab);
    w.OKBtnClick();
    EXPECT_EQ(messages.shown, std::vector<std::string>{"No image directories detected"}) << tab;
  }
}

} // namespace
