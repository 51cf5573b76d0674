#include "utilities/ui/TProgressDialog.h"

#include "platform/rtl/Exception.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class ProgressDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    fMain.resize(400, 300);
    NApplicationGlobals::GetInstance()->mainForm = &fMain;
  }
  void TearDown() override {
    TProgressDialog::MessagePump() = [] { QApplication::processEvents(); };
    NApplicationGlobals::GetInstance()->mainForm = nullptr;
  }
  QWidget fMain;
};

TEST_F(ProgressDialogTest, FreshDialogAsDesigned) {
  TProgressDialog d;
  EXPECT_EQ(d.getMax(), 100);
  EXPECT_EQ(d.getPos(), 0);
  EXPECT_EQ(d.getStep(), 10);
  EXPECT_TRUE(d.getCancelVisible());
  EXPECT_FALSE(d.getCanceled());
  EXPECT_EQ(d.getStatText(), "Progressing...");
  EXPECT_EQ(d.windowTitle(), "Velmorane");
  EXPECT_EQ(d.CancelBtn->text(), "Cancel");
  EXPECT_EQ(d.size(), QSize(566, 170));
}

TEST_F(ProgressDialogTest, StepsAdvanceTheBar) {
  TProgressDialog d;
  d.setMax(5);
  d.setStep(1);
  d.setPos(0);
  d.Step();
  d.Step();
  EXPECT_EQ(d.getPos(), 2);
  d.StepBy(2);
  EXPECT_EQ(d.getPos(), 4);
  EXPECT_EQ(d.ProgressBar->value(), 4);
  d.setStatText("Resampling");
  EXPECT_EQ(d.getStatText(), "Resampling");
}

TEST_F(ProgressDialogTest, CancelDuringStepIsSeenByTheLoop) {
  TProgressDialog d;
  d.show();
  uitest::WhenIdle([&] { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); });
  EXPECT_FALSE(d.getCanceled());
  d.Step();
  EXPECT_TRUE(d.getCanceled());
  EXPECT_EQ(d.getStatText(), "Canceling...");
  EXPECT_FALSE(d.CancelBtn->isEnabled());
  // Showing the window again starts afresh.
  d.hide();
  d.show();
  EXPECT_FALSE(d.getCanceled());
  EXPECT_TRUE(d.CancelBtn->isEnabled());
}

TEST_F(ProgressDialogTest, CancelButtonFitsTheWindowHeight) {
  TProgressDialog d;
  d.setCancelVisible(false);
  EXPECT_EQ(d.height(), 129);
  EXPECT_FALSE(d.getCancelVisible());
  d.setCancelVisible(false);
  EXPECT_EQ(d.height(), 129);
  d.setCancelVisible(true);
  EXPECT_EQ(d.height(), 169);
  EXPECT_TRUE(d.getCancelVisible());
}

TEST_F(ProgressDialogTest, MainFormIsDisabledOnlyWhileAStepRuns) {
  TProgressDialog d;
  std::vector<bool> enabledDuring;
  TProgressDialog::MessagePump() = [&] { enabledDuring.push_back(fMain.isEnabled()); };
  d.Step();
  d.StepBy(3);
  EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false}));
  EXPECT_TRUE(fMain.isEnabled());

  // Status texts and Cancel run events without locking the main form.
  enabledDuring.clear();
  d.setStatText("x");
  d.CancelBtnClick();
  EXPECT_EQ(enabledDuring, (std::vector<bool>{true, true}));

  TProgressDialog::MessagePump() = [] { throw plat::Exception("handler failed"); };
  EXPECT_THROW(d.Step(), plat::Exception);
  EXPECT_TRUE(fMain.isEnabled());
  EXPECT_THROW(d.StepBy(1), plat::Exception);
  EXPECT_TRUE(fMain.isEnabled());
}

} // namespace
