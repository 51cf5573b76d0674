#include "utilities/ui/TMovieForm.h"

#include "utilities/ui/tests/UiTestEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(MovieLoopTest, SpeedGivesWholeMillisecondIntervals) {
  const std::pair<int, int> cases[] = {{1, 1000}, {3, 333}, {7, 142}, {10, 100}, {20, 50}};
  for (auto [speed, ms] : cases)
    EXPECT_EQ(TMovieLoop::IntervalFor(speed), ms) << speed;
}

TEST(MovieLoopTest, TicksAndStepsWrapOverAllFrames) {
  TMovieLoop loop;
  loop.Start(6);
  EXPECT_EQ(loop.Tick(), 1); // the first tick shows the second picture
  EXPECT_EQ(TMovieLoop::Caption(1), "Image #: 2");
  for (int i = 0; i < 4; ++i)
    loop.Tick();
  EXPECT_EQ(loop.CurrentFrame(), 5);
  EXPECT_EQ(loop.Tick(), 0);

  TMovieLoop paused;
  paused.Start(6);
  while (paused.CurrentFrame() != 4)
    paused.Tick();
  EXPECT_FALSE(paused.TogglePlay());
  EXPECT_EQ(paused.Tick(), -1);
  EXPECT_EQ(paused.StepTo(5), 5);
  EXPECT_EQ(paused.StepTo(6), 0);  // forward from the last frame
  EXPECT_EQ(paused.StepTo(-1), 5); // back from frame 0
  EXPECT_TRUE(paused.TogglePlay());
  EXPECT_EQ(paused.Tick(), 0); // continues from the frame shown
}

TEST(MovieLoopTest, NoFramesNothingToShow) {
  TMovieLoop loop;
  loop.Start(0);
  EXPECT_EQ(loop.Tick(), -1);
  EXPECT_EQ(loop.StepTo(-1), -1);
  EXPECT_EQ(loop.StepTo(0), -1);
  EXPECT_EQ(loop.CurrentFrame(), 0);
}

QImage Frame(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

QRgb FrameColour(int i) { return qRgb(10 * i, 255 - 10 * i, 100); }

class MovieFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    fForm = new TMovieForm(nullptr);
    fForm->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  void TearDown() override { delete fForm; }
  void Fill(int count, int w = 64, int h = 48) {
    fForm->MovieImageList->SetSize(w, h);
    fForm->SetSize();
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(fForm->MovieImageList->Add(Frame(w, h, FrameColour(i))), i);
  }
  TMovieForm *fForm;
};

TEST_F(MovieFormTest, DesignedWindow) {
  EXPECT_TRUE(fForm->isVisible());
  EXPECT_EQ(fForm->windowTitle(), "Movie; loading images...");
  EXPECT_EQ(fForm->PlayStopButton->text(), "Pause");
  EXPECT_EQ(fForm->TrackBar1->value(), 10);
  EXPECT_FALSE(fForm->MovieTimer->isActive());
  EXPECT_EQ(fForm->Panel1->height(), 146);
  // The speed labels sit 3 pixels beside the track bar.
  EXPECT_EQ(fForm->StaticText3->x() + fForm->StaticText3->width() + 3, fForm->TrackBar1->x());
  EXPECT_EQ(fForm->StaticText2->x(), fForm->TrackBar1->x() + fForm->TrackBar1->width() + 3);
  EXPECT_EQ(fForm->PlayStopButton->x(), (fForm->Panel1->width() - 97) / 2);
}

TEST_F(MovieFormTest, SetSizeFitsTheFramesAndTheResizeRuleSquaresThem) {
  fForm->MovieImageList->SetSize(256, 192);
  fForm->SetSize();
  EXPECT_EQ(fForm->Image1->size(), QSize(192, 192));
}

TEST_F(MovieFormTest, PlaysPausesAndSteps) {
  Fill(6);
  fForm->StartMovie();
  EXPECT_TRUE(fForm->MovieTimer->isActive());
  EXPECT_EQ(fForm->MovieTimer->interval(), 100);
  fForm->TrackBar1->setValue(7);
  EXPECT_EQ(fForm->MovieTimer->interval(), 142);

  fForm->MovieTimerTimer();
  EXPECT_EQ(fForm->windowTitle(), "Image #: 2");
  EXPECT_EQ(fForm->Canvas().pixel(3, 3), FrameColour(1));
  for (int i = 0; i < 3; ++i)
    fForm->MovieTimerTimer();
  ASSERT_EQ(fForm->Loop().CurrentFrame(), 4);

  QTest::mouseClick(fForm->PlayStopButton, Qt::LeftButton);
  EXPECT_EQ(fForm->PlayStopButton->text(), "Play");
  EXPECT_TRUE(fForm->UpDownButton->isEnabled());
  EXPECT_EQ(fForm->StepPosition(), 4);
  fForm->MovieTimerTimer(); // paused: nothing moves
  EXPECT_EQ(fForm->windowTitle(), "Image #: 5");

  QTest::mouseClick(fForm->StepForwardButton, Qt::LeftButton);
  EXPECT_EQ(fForm->windowTitle(), "Image #: 6");
  EXPECT_EQ(fForm->Canvas().pixel(3, 3), FrameColour(5));
  QTest::mouseClick(fForm->StepForwardButton, Qt::LeftButton);
  EXPECT_EQ(fForm->Loop().CurrentFrame(), 0);
  QTest::mouseClick(fForm->StepBackButton, Qt::LeftButton);
  EXPECT_EQ(fForm->Loop().CurrentFrame(), 5);
  EXPECT_EQ(fForm->Canvas().pixel(3, 3), FrameColour(5));

  QTest::mouseClick(fForm->PlayStopButton, Qt::LeftButton);
  EXPECT_EQ(fForm->PlayStopButton->text(), "Pause");
  EXPECT_FALSE(fForm->UpDownButton->isEnabled());
  fForm->MovieTimerTimer();
  EXPECT_EQ(fForm->windowTitle(), "Image #: 1");
}

TEST_F(MovieFormTest, EmptyLoopStartsNoTimerAndDrawsNothing) {
  Fill(0);
  fForm->StartMovie();
  EXPECT_FALSE(fForm->MovieTimer->isActive());
  fForm->MovieTimerTimer();
  QTest::mouseClick(fForm->PlayStopButton, Qt::LeftButton);
  QTest::mouseClick(fForm->StepBackButton, Qt::LeftButton);
  QTest::mouseClick(fForm->StepForwardButton, Qt::LeftButton);
  EXPECT_EQ(fForm->windowTitle(), "Movie; loading images...");
  EXPECT_TRUE(fForm->Canvas().isNull());
}

TEST(MovieFormCloseTest, ClosingFreesTheWindow) {
  QPointer<TMovieForm> form = new TMovieForm(nullptr);
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

} // namespace

#include "utilities/HelpSeriesdesk.h"

namespace {

class RecordingLauncher : public ManualLauncher {
public:
  void open(const std::string &fileAndTopic) override { opened.push_back(fileAndTopic); }
  std::vector<std::string> opened;
};

TEST_F(MovieFormTest, HelpOpensItsManualSection) {
  RecordingLauncher launcher;
  ManualLauncher *previous = setManualLauncher(&launcher);
  QTest::keyClick(fForm, Qt::Key_F1);
  fForm->HelpActionExecute();
  setManualLauncher(previous);
  ASSERT_FALSE(launcher.opened.empty());
  EXPECT_NE(launcher.opened.back().find("::/ch20s34.html"), std::string::npos) << launcher.opened.back();
}

} // namespace
