#include "plugins/studybase/ui/TExportDialog.h"
#include "plugins/studybase/ui/TAnonymizeEditForm.h"

#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/THelpTipManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Choices {
  bool patient = false, study = false, anonymise = true;
  int series = -1;
  std::string prefix = "x";
  studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
};

// The preview as indented lines, depth first.
std::vector<std::string> Preview(QTreeWidget *tree) {
  std::vector<std::string> out;
  std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
    out.push_back(std::string(size_t(depth), ' ') + item->text(0).toStdString());
    for (int i = 0; i < item->childCount(); ++i)
      walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    walk(tree->topLevelItem(i), 0);
  return out;
}

struct ExportDialogTest : ::testing::Test {
  void TearDown() override { TGeneralDialogForm::ModalHook() = nullptr; }
  std::unique_ptr<TExportDialog> Open(const QString &folder) {
    return std::make_unique<TExportDialog>(nullptr, &c.patient, &c.study, &c.series, &c.anonymise, &c.prefix,
                                           &c.info, folder);
  }
  Choices c;
};

TEST_F(ExportDialogTest, InitialChoicesAndPreview) {
  auto d = Open("/tmp");
  EXPECT_EQ(d->windowTitle(), "Export settings");
  EXPECT_TRUE(c.patient);
  EXPECT_TRUE(c.study);
  EXPECT_EQ(c.series, 1);
  EXPECT_FALSE(c.anonymise);
  EXPECT_EQ(c.prefix, "");
  EXPECT_FALSE(d->PatientNameCheck->isEnabled());
  EXPECT_FALSE(d->EditValuesButton->isEnabled());
  EXPECT_EQ(Preview(d->PreviewTree),
            (std::vector<std::string>{"/tmp", " Patient Name", "  First Study ID", "   First Series no",
                                      "    1.dcm", "    2.dcm", "    ...", "   Second Series No", "   ...",
                                      "  Second Study ID", "  ..."}));
}

TEST_F(ExportDialogTest, IllegalPrefixCharactersWarnOnce) {
  auto d = Open("/tmp");
  std::vector<std::string> shown;
  TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &g) {
    shown.push_back(g.headline->text().toStdString() + "|" + g.information->text().toStdString());
    g.OKBtnClick();
  };
  d->FilenameEdit->setText("ab.c(1)");
  d->UpdatePreview(true);
  EXPECT_EQ(d->FilenameEdit->text(), "abc1");
  EXPECT_EQ(c.prefix, "abc1");
  d->FilenameEdit->setText(" IMG ");
  d->UpdatePreview(true);
  EXPECT_EQ(c.prefix, "IMG");
  EXPECT_EQ(shown, std::vector<std::string>{"WARNING|Illegal chars removed from filename."});
  EXPECT_EQ(Preview(d->PreviewTree)[4], "    IMG1.dcm");
}

TEST_F(ExportDialogTest, PreviewRootOfLongFolders) {
  const QString at32 = "/tmp/" + QString(27, 'a');
  ASSERT_EQ(at32.size(), 32);
  EXPECT_EQ(Preview(Open(at32)->PreviewTree)[0], at32.toStdString());
  const QString longer = "/tmp/" + QString(20, 'b') + "/last-folder";
  EXPECT_EQ(Preview(Open(longer)->PreviewTree)[0], ".../last-folder");
}

TEST_F(ExportDialogTest, SeriesLevelsExcludeEachOtherAndFullAnonymisationTheProtocol) {
  auto d = Open("/tmp");
  EXPECT_FALSE(d->ProtocolCheck->isEnabled());
  d->SeriesNoCheck->click();
  EXPECT_TRUE(d->ProtocolCheck->isEnabled());
  d->ProtocolCheck->click();
  EXPECT_FALSE(d->SeriesNoCheck->isEnabled());
  EXPECT_EQ(c.series, 2);
  EXPECT_EQ(Preview(d->PreviewTree)[3], "   First Protocol name");

  d->AnonymizeCheck->click();
  EXPECT_TRUE(c.anonymise);
  EXPECT_FALSE(d->ProtocolCheck->isChecked());
  EXPECT_FALSE(d->ProtocolCheck->isEnabled());
  EXPECT_TRUE(d->EditValuesButton->isEnabled());
  EXPECT_EQ(c.series, 0);
  EXPECT_EQ(Preview(d->PreviewTree)[1], " Anonymous");
}

TEST(ExportHelpers, QuestionAnswersAndProgress) {
  struct Case {
    std::function<void(TGeneralDialogForm &)> click;
    int answer;
  } cases[] = {{[](TGeneralDialogForm &d) { d.OKBtnClick(); }, studybase::eaRetry},
               {[](TGeneralDialogForm &d) { d.CancelBtnClick(); }, studybase::eaAbort},
               {[](TGeneralDialogForm &d) { d.IgnoreBtnClick(); }, studybase::eaIgnore},
               {[](TGeneralDialogForm &d) { d.close(); }, 0}};
  for (const Case &c : cases) {
    std::string shown;
    TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &d) {
      shown = d.headline->text().toStdString();
      c.click(d);
    };
    EXPECT_EQ(ExportQuestion(nullptr, "DICOM Export", "Error copying file. \n"), c.answer);
    EXPECT_EQ(shown, "DICOM Export");
  }
  TGeneralDialogForm::ModalHook() = nullptr;

  QProgressBar bar;
  TExportProgressBar progress(&bar);
  progress.Start(4);
  progress.AddMaximum(3);
  progress.Step();
  EXPECT_EQ(bar.maximum(), 7);
  EXPECT_EQ(bar.value(), 1);
  progress.Hide();
  EXPECT_FALSE(bar.isVisible());
}

struct AnonymizeFormTest : ::testing::Test {
  void SetUp() override {
    THelpTipManager::ModalHook() = [this](THelpTipManager &m) {
      asked.push_back(m.TipLabel->text().toStdString());
      if (answerNo)
        m.close();
      else
        QTest::mouseClick(m.OKButton, Qt::LeftButton);
    };
  }
  void TearDown() override { THelpTipManager::ModalHook() = nullptr; }
  std::vector<std::string> asked;
  bool answerNo = false;
};

TEST_F(AnonymizeFormTest, OpensWithDescriptionAndProtocolUncheckedAndStoresOnOk) {
  studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  info.SerDesc = "keep";
  TAnonymizeEditForm f(nullptr, &info);
  EXPECT_EQ(f.windowTitle(), "Edit fields");
  EXPECT_FALSE(f.SerDescCheck->isChecked());
  EXPECT_FALSE(f.ProtNameCheck->isChecked());
  EXPECT_TRUE(f.NameCheck->isChecked());
  EXPECT_EQ(f.PNameEdit->text(), "Anonymous");
  EXPECT_EQ(f.SeriesDescrEdit->text(), "Not anonymized");
  EXPECT_FALSE(f.SeriesDescrEdit->isEnabled());
  EXPECT_FALSE(f.DeleteCheck->isVisible());

  f.SerDescCheck->click();
  f.ProtNameCheck->click();
  EXPECT_TRUE(f.SeriesDescrEdit->isEnabled());
  EXPECT_EQ(f.SeriesDescrEdit->text(), "");
  f.PNameEdit->setText("Nobody");
  f.IDCheck->click();
  EXPECT_EQ(f.PatIDEdit->text(), "Not anonymized");
  f.IDCheck->click();
  EXPECT_EQ(f.PatIDEdit->text(), "1");
  f.BitBtn1Click();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(info.PatNam, "Nobody");
  EXPECT_EQ(info.SerDesc, "");
  EXPECT_TRUE(info.ASerDesc && info.AProtNam && info.FullAnonymize);
}

TEST_F(AnonymizeFormTest, QuestionsBeforeStoring) {
  studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  TAnonymizeEditForm f(nullptr, &info);
  f.DeleteCheck->setChecked(true);
  answerNo = true;
  f.BitBtn1Click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].substr(0, 10), "WARNING!\n\n");
  EXPECT_NE(f.result(), QDialog::Accepted);
  EXPECT_TRUE(info.ASerDesc);

  asked.clear();
  answerNo = false;
  f.BitBtn1Click();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].substr(0, 57), "One or more fields that may contain sensitive information");
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_FALSE(info.ASerDesc);
  EXPECT_FALSE(info.AProtNam);
  EXPECT_EQ(info.SerDesc, "Not anonymized");
}

} // namespace
