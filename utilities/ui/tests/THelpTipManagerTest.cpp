#include "utilities/ui/THelpTipManager.h"

#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class HelpTipTest : public ::testing::Test {
protected:
  void SetUp() override {
    fPath = QString::fromStdString(filesFolders::getCommonVelmoraneFolder()) + "tips.ini";
    Write("[HelpTipSettings]\nQueryAll=0\nRawData=1\nimportDB=yes\nAnonymizing=0\n"
          "[Misc]\nVersion=1\n");
    Open();
  }
  void TearDown() override {
    THelpTipManager::ModalHook() = nullptr;
    fTips.reset();
    fIni.reset();
  }
  void Write(const char *text) {
    QFile f(fPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  void Open() {
    fTips.reset();
    fIni.reset();
    fIni = std::make_unique<IniSeriesdesk>(nullptr, "tips.ini");
    fTips = std::make_unique<THelpTipManager>(nullptr, fIni.get());
    fTips->init();
  }
  // Destroys the manager (storing the tags) and returns the file's text.
  QString CloseAndRead() {
    fTips.reset();
    fIni.reset();
    QFile f(fPath);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }
  // Answers the next question: ticks the box when asked, then presses
  // button (null closes the window by its title bar).
  void Answer(bool tick, QPushButton *THelpTipManager::*button) {
    THelpTipManager::ModalHook() = [tick, button](THelpTipManager &m) {
      m.ShowAgainCheckBox->setChecked(tick);
      if (button)
        QTest::mouseClick(m.*button, Qt::LeftButton);
      else
        m.close();
    };
  }

  QString fPath;
  std::unique_ptr<IniSeriesdesk> fIni;
  std::unique_ptr<THelpTipManager> fTips;
};

TEST_F(HelpTipTest, LoadsSwitchedOffTagsFromTheSection) {
  // "importDB" is unreadable and takes the value of the key before it (true).
  EXPECT_EQ(fTips->SuppressedTags().Tags(), (std::vector<std::string>{"QueryAll", "Anonymizing"}));
  EXPECT_EQ(fTips->displayQuestion("QUERYALL", "Query everything?"), -1);
  EXPECT_FALSE(fTips->isVisible());
}

TEST_F(HelpTipTest, UnreadableValueFollowsThePreviousKey) {
  CloseAndRead();
  Write("[HelpTipSettings]\nFirst=?\nA=0\nB=?\nC=1\n");
  Open();
  EXPECT_EQ(fTips->SuppressedTags().Tags(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(HelpTipTest, TickedQuestionIsSwitchedOffAndStored) {
  Answer(true, &THelpTipManager::CloseButton);
  EXPECT_EQ(fTips->displayQuestion("DeleteOrignals", "Delete the originals?"), 2);
  EXPECT_EQ(fTips->windowTitle(), "Velm Question");
  Answer(true, &THelpTipManager::OKButton);
  EXPECT_EQ(fTips->displayQuestion("NewOne", "Go on?"), 1);
  EXPECT_EQ(fTips->displayQuestion("deleteorignals", "again"), -1);
  EXPECT_EQ(fTips->displayQuestion("NewOne", "again"), -1);
  const QString text = CloseAndRead();
  EXPECT_TRUE(text.contains("DeleteOrignals=0")) << text.toStdString();
  EXPECT_TRUE(text.contains("NewOne=0")) << text.toStdString();
  EXPECT_TRUE(text.contains("RawData=1")); // true keys stay untouched
}

TEST_F(HelpTipTest, QuestionClosedByItsTitleBarGivesCancelAndStoresNothing) {
  Answer(true, nullptr);
  EXPECT_EQ(fTips->displayQuestion("Closing", "Close?"), 2);
  EXPECT_FALSE(fTips->SuppressedTags().Contains("Closing"));
  Answer(false, &THelpTipManager::OKButton);
  EXPECT_EQ(fTips->displayQuestion("Closing", "Close?"), 1);
  EXPECT_FALSE(CloseAndRead().contains("Closing"));
}

TEST_F(HelpTipTest, TipsShowWithoutBlockingAndTakeTheirCaption) {
  fTips->displayTip("AnonymizeEditHeader", "Edit the header here.", "");
  EXPECT_TRUE(fTips->isVisible());
  EXPECT_FALSE(fTips->isModal());
  EXPECT_EQ(fTips->windowTitle(), "Velm Tip");
  EXPECT_TRUE(fTips->CloseButton->isHidden());
  EXPECT_EQ(fTips->TipLabel->text(), "Edit the header here.");
  fTips->displayTip("RawData", "Raw data storage files", "Image loading");
  EXPECT_EQ(fTips->windowTitle(), "Image loading");
  fTips->ShowAgainCheckBox->setChecked(true);
  QTest::mouseClick(fTips->OKButton, Qt::LeftButton);
  EXPECT_FALSE(fTips->isVisible());
  fTips->displayTip("rawdata", "again", "");
  EXPECT_FALSE(fTips->isVisible());
}

TEST_F(HelpTipTest, ResetForgetsTagsAndStopsSavingForTheRun) {
  fTips->reset();
  EXPECT_TRUE(fTips->SuppressedTags().Tags().empty());
  Answer(true, &THelpTipManager::OKButton);
  EXPECT_EQ(fTips->displayQuestion("QueryAll", "Query everything?"), 1);
  EXPECT_EQ(fTips->displayQuestion("QueryAll", "again"), -1); // hidden for this run
  fTips->registerTag("importDB");
  const QString text = CloseAndRead();
  EXPECT_FALSE(text.contains("HelpTipSettings")) << text.toStdString();
  EXPECT_TRUE(text.contains("[Misc]"));
}

} // namespace
