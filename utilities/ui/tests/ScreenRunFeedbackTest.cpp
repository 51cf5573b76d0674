/*
 * Checks that run feedback raised through RunFeedback reaches the screen once
 * InstallScreenRunFeedback has run. The fixture installs it before each test and removes it
 * afterwards, so no test inherits another's state. The tests drive the abstract side (progress
 * object, busy scope, event pump) and read the result from Qt itself.
 */
#include "utilities/ui/ScreenRunFeedback.h"

#include "utilities/RunFeedback.h"
#include "utilities/ui/TProgressDialog.h"

#include <QApplication>
#include <QCursor>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ScreenRunFeedback : public ::testing::Test {
protected:
  void SetUp() override { InstallScreenRunFeedback(); }
  void TearDown() override { RemoveScreenRunFeedback(); }

  // Null means none or several, so a non-null result also proves that no second progress window is
  // open.
  static TProgressDialog *OnlyProgressWindow() {
    TProgressDialog *found = nullptr;
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<TProgressDialog *>(w)) {
        found = d;
        ++count;
      }
    return count == 1 ? found : nullptr;
  }
};

TEST_F(ScreenRunFeedback, TheProgressIsTheSharedDialogAndHearsItsCancelButton) {
  {
    std::unique_ptr<RunProgress> progress = RunFeedback::CreateProgress();
    ASSERT_NE(progress, nullptr);
    progress->setMax(12);
    progress->setStep(3);
    progress->setStatText("Motion correction...");
    progress->setCancelVisible(true);
    progress->setPos(2);
    progress->Show();
    TProgressDialog *dialog = OnlyProgressWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getStatText(), "Motion correction...");
    // From position 2, Step adds the set step of 3 and StepBy(1) adds one more, giving 6.
    progress->Step();
    progress->StepBy(1);
    EXPECT_EQ(dialog->getPos(), 6);
    EXPECT_EQ(dialog->ProgressBar->maximum(), 12);
    EXPECT_FALSE(progress->getCanceled());
    dialog->CancelBtn->click();
    EXPECT_TRUE(progress->getCanceled());
  }
  EXPECT_EQ(OnlyProgressWindow(), nullptr);
}

TEST_F(ScreenRunFeedback, TheBusyCursorOverridesTheApplicationsUntilTheScopeEnds) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    BusyCursorScope outer;
    {
      BusyCursorScope inner;
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The inner scope has ended, but the outer one must still hold the wait cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ScreenRunFeedback, BothPumpsRunThePostedEvents) {
  for (PendingEvents which : {PendingEvents::All, PendingEvents::ExceptUserInput}) {
    bool ran = false;
    // A queued call runs only when events are processed, so ran stays false unless the pump
    // delivers it.
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    RunFeedback::ProcessPendingEvents(which);
    EXPECT_TRUE(ran);
  }
}

} // namespace
