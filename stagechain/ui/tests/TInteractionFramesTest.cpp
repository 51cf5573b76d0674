/*
 * Runs the real panel and the real pipeline controller, both singletons, against a fake host whose
 * plug-ins record the actions performed on them. The tests cover placing the panel in a parent,
 * opening and scrolling pages, following a task's progress, and starting and stopping plug-ins.
 * Each test creates the singletons on first use through the fixture's helpers and TearDown removes
 * them, so no state passes from one test to the next.
 */
#include "stagechain/ui/TInteractionFrames.h"

#include "platform/rtl/Exception.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Frames : public ::testing::Test {
protected:
  // The panel goes first: its destructor detaches from the controller, which must still exist for
  // that.
  void TearDown() override {
    TInteractionFrames::DeleteInstance();
    PipeLineController::deleteInstance();
  }
  PipeLineController &pc() { return *PipeLineController::getInstance(); }
  TInteractionFrames &frames() { return *TInteractionFrames::GetInstance(); }
  // A member of the fixture, so it is destroyed only after TearDown has deleted the panel that may
  // still remember its plug-ins.
  FakeHost host;
};

std::string Text(QLabel *label) { return label->text().toStdString(); }

} // namespace

TEST_F(Frames, ParentIsAWidgetAndShowingNeedsOne) {
  QObject notAWidget;
  try {
    frames().SetTheParent(&notAWidget);
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TInteractionFrameHandler::setParent(): Improper parent.");
  }
  // The constructor takes the same check, and its exception leaves no second panel behind.
  EXPECT_THROW(TInteractionFrames{&notAWidget}, plat::Exception);
  try {
    frames().Show();
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TInteractionFrameHandler::Show(): Missing parent.");
  }
  frames().ResizeToParent(); // no parent: nothing happens
  // Still the design size, because ResizeToParent returns before touching the geometry.
  EXPECT_EQ(frames().size(), QSize(262, 645));

  QWidget panel;
  panel.resize(300, 700);
  frames().SetTheParent(&panel);
  frames().SetParentMargins(4, 10, 6, 20);
  frames().Init();
  frames().Show();
  // Width 300 - 10 and height 700 - 20; left and top only give the position.
  EXPECT_EQ(frames().geometry(), QRect(4, 6, 290, 680));
  // The tabs start 2 pixels below the progress area, 57 + 2 = 59, and take the rest, 680 - 59 =
  // 621.
  EXPECT_EQ(frames().PageControl->geometry(), QRect(0, 59, 290, 621));
  // A Qt parent deletes its children, so the panel is taken out before the local widget is
  // destroyed.
  frames().setParent(nullptr); // the panel goes first
}

TEST_F(Frames, PagesComeAndGoByName) {
  QWidget panel;
  panel.resize(320, 640);
  frames().SetTheParent(&panel);
  EXPECT_FALSE(frames().IsActive());
  QScrollArea *scroll = frames().RegisterMode("DTI");
  frames().RegisterMode("BOLD");
  EXPECT_EQ(scroll->objectName(), "DTI_scroll");
  // The area already has the parent's size when it is returned, before the tab control has ever
  // been shown.
  EXPECT_EQ(scroll->size(), QSize(320, 640));
  EXPECT_EQ(frames().PageControl->tabText(0), "DTI");
  frames().SelectActivePage("BOLD");
  // BOLD was registered second, so its index is 1.
  EXPECT_EQ(frames().PageControl->currentIndex(), 1);
  frames().ClearMode("Coreg"); // never registered
  EXPECT_EQ(frames().PageControl->count(), 2);
  frames().ClearMode("DTI");
  frames().ClearMode("BOLD");
  EXPECT_FALSE(frames().IsActive());
  frames().setParent(nullptr);
}

TEST_F(Frames, APageWiderThanThePanelScrollsInsteadOfBeingCut) {
  QWidget panel;
  // Narrower than the 436 pixels the page below insists on, so a horizontal scroll range has to
  // appear.
  panel.resize(262, 640);
  frames().SetTheParent(&panel);
  frames().Init();
  // As the reformat window opens them: the panel on show before the page comes.
  frames().Show();
  panel.show();
  // Lets the pending show and layout events run, so the page is added to a panel that already has
  // its final size.
  QApplication::processEvents();
  QScrollArea *scroll = frames().RegisterMode("DTI");
  auto *page = new QWidget;
  page->setMinimumSize(436, 900); // the fibre tracking page's controls
  scroll->setWidget(page);
  QApplication::processEvents();
  // A resizable scroll area fits its widget to the view, but not below the widget's minimum size.
  EXPECT_GE(page->width(), 436) << "never squeezed below its controls";
  // The scroll area fills its tab, no more: its bars lie where they are seen.
  EXPECT_EQ(scroll->geometry(), scroll->parentWidget()->rect());
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "its right part is reachable";
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  frames().setParent(nullptr);
}

TEST_F(Frames, ProgressFollowsTheRunningTask) {
  FakeDomain d;
  host.Add("Aligner");
  host.Add("Lesionfind");
  // Creating the panel attaches it to the controller; notifications sent earlier would not reach
  // it.
  frames(); // watches the pipeline from now on
  auto *coreg = new IntraCoregTask(5, &d);
  pc().AddTask(coreg);
  pc().StartIteration();
  coreg->InitProgress("Slice 1", 0, 20);
  EXPECT_EQ(Text(frames().ProcessLabel), "Performing co-registration...");
  EXPECT_EQ(Text(frames().ProgressLabel), "Slice 1");
  // isVisibleTo asks whether the bar would show if the panel did. The panel is never shown here,
  // so isVisible would be false throughout.
  EXPECT_TRUE(frames().ProgressBar->isVisibleTo(&frames()));
  coreg->StepProgress();
  coreg->StepProgress();
  // Two steps from the start value 0.
  EXPECT_EQ(frames().ProgressBar->value(), 2);
  coreg->SetProgress(7, 30);
  // The maximum grows from 20 to 30 along with the value.
  EXPECT_EQ(frames().ProgressBar->maximum(), 30);
  EXPECT_EQ(frames().ProgressBar->value(), 7);
  // Ends the display while the task is still the current one; FinishTask comes later.
  pc().NotifyAutoCoregFinished();
  EXPECT_EQ(Text(frames().ProcessLabel), "");
  EXPECT_FALSE(frames().ProgressBar->isVisibleTo(&frames()));

  // Another kind of task keeps the text it finds.
  frames().ProcessLabel->setText("Earlier text");
  pc().FinishTask(true);
  // Set again after FinishTask, so the text is in place whatever that call notified.
  frames().ProcessLabel->setText("Earlier text");
  auto *tumor = new TumorExtractionTask(1, &d, nullptr);
  pc().AddTask(tumor);
  pc().StartIteration();
  tumor->InitProgress("Growing", 0, 10);
  EXPECT_EQ(Text(frames().ProcessLabel), "Earlier text");
  EXPECT_EQ(Text(frames().ProgressLabel), "Growing");
  pc().FinishTask(true);

  // Without a current task: 5 and 7 change nothing, 6 steps the bar.
  frames().ProgressBar->setRange(0, 10);
  // The range is set first, as the bar would refuse a 3 outside it.
  frames().ProgressBar->setValue(3);
  pc().NotifyInitProgress();
  pc().NotifySetProgress();
  EXPECT_EQ(frames().ProgressBar->value(), 3);
  pc().NotifyStepProgress();
  // Stepping uses the bar's own value, 3 + 1, and asks for no task.
  EXPECT_EQ(frames().ProgressBar->value(), 4);
}

TEST_F(Frames, SetupAndClearDrivePluginsByName) {
  FakePlugin &aniso = host.Add("Anisoplug");
  // No 3D plug-in: the diffusion page is not opened either.
  EXPECT_FALSE(frames().SetupDTI());
  EXPECT_TRUE(aniso.performed.empty());

  FakePlugin &volumetrix = host.Add("Volumetrix");
  // The failed lookup was not remembered as a result, so the plug-in added since is found now.
  EXPECT_TRUE(frames().SetupDTI());
  EXPECT_EQ(aniso.performed, (std::vector<unsigned>{3}));
  EXPECT_EQ(volumetrix.performed, (std::vector<unsigned>{2}));
  EXPECT_TRUE(frames().IsDTIActive());
  frames().ClearDTI();
  EXPECT_FALSE(frames().IsDTIActive());
  EXPECT_EQ(aniso.performed.back(), 4u);

  // The 3D plug-in stays remembered after ClearMIP: no new lookup.
  EXPECT_TRUE(frames().SetupMIP());
  frames().ClearMIP();
  // Emptied so that the check below sees only lookups made by the second SetupMIP.
  host.lookups.clear();
  EXPECT_TRUE(frames().SetupMIP());
  EXPECT_TRUE(host.lookups.empty());
  // In order: 2 from SetupDTI, then 0, 1 and 0 from SetupMIP, ClearMIP and SetupMIP. ClearDTI
  // added nothing here.
  EXPECT_EQ(volumetrix.performed, (std::vector<unsigned>{2, 0, 1, 0}));

  // A start action that fails is answered; the page counts as started.
  FakePlugin &actmap = host.Add("Actmap");
  actmap.answer = false;
  EXPECT_FALSE(frames().SetupBOLD());
  EXPECT_TRUE(frames().IsBOLDActive());
  frames().ClearBOLD();
  // The stop action still runs after the failed start, since the pointer was kept.
  EXPECT_EQ(actmap.performed, (std::vector<unsigned>{1, 2}));

  // Modules that are not part of the system: false, nothing remembered.
  EXPECT_FALSE(frames().SetupReport());
  EXPECT_FALSE(frames().SetupLesionseg());
  EXPECT_FALSE(frames().SetupSeedGrowing());
  // Nothing was remembered, so there is no plug-in to call.
  frames().ClearReport();
  EXPECT_FALSE(frames().SetupCoreg());
  FakePlugin &aligner = host.Add("Aligner");
  EXPECT_TRUE(frames().SetupCoreg());
  EXPECT_TRUE(frames().IsCoregActive());
  frames().ClearCoreg();
  frames().ClearCoreg(); // forgotten: nothing more
  // One start and one stop; the second ClearCoreg adds no further 2.
  EXPECT_EQ(aligner.performed, (std::vector<unsigned>{1, 2}));
}
