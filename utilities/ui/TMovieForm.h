#pragma once
// The cine loop: a small window that plays ready-made frames at an adjustable
// speed and, while paused, steps through them one by one. The image window
// that owns it fills MovieImageList, calls SetSize() and then StartMovie().
// Escape closes it.

#include "utilities/ui/TImageList.h"

#include <QImage>
#include <QWidget>

#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

// The loop's rules without widgets.
class TMovieLoop {
public:
  // Timer interval of a speed (1..20), in whole milliseconds.
  static int IntervalFor(int speed) { return 1000 / speed; }
  static std::string Caption(int frame);

  void Start(int frameCount);
  // The frame a timer tick shows, or -1 when nothing is drawn (paused, or
  // no frames at all).
  int Tick();
  // Toggles playing; returns whether the loop now plays.
  bool TogglePlay();
  // The step control moved to position: returns the wrapped position, which
  // is also the frame to show (-1 without frames: nothing changes).
  int StepTo(int position);

  bool Playing() const { return fPlaying; }
  int CurrentFrame() const { return fCurrentFrame; }
  int FrameCount() const { return fFrameCount; }

private:
  bool fPlaying = false;
  int fCurrentFrame = 0;
  int fFrameCount = 0;
};

class TMovieForm : public QWidget {
  Q_OBJECT
public:
  explicit TMovieForm(QWidget *owner = nullptr);
  ~TMovieForm() override;

  void SetSize();
  void StartMovie();
  const TMovieLoop &Loop() const { return fLoop; }
  // The picture currently on Image1's canvas.
  const QImage &Canvas() const { return fCanvas; }
  // Draws picture onto Image1's canvas at (0, 0), as the filler does while
  // the frames load.
  void DrawOnImage(const QImage &picture);
  int StepPosition() const { return fStepPos; }

  QFrame *ImagePanel;
  QLabel *Image1;
  QWidget *Panel1;
  QToolButton *StepBackButton; // the two arrows of the step control
  QToolButton *StepForwardButton;
  QWidget *UpDownButton;
  QSlider *TrackBar1;
  QLabel *StaticText3;
  QLabel *StaticText2;
  QPushButton *PlayStopButton;
  QTimer *MovieTimer;
  TImageList *MovieImageList;

public slots:
  void MovieTimerTimer();
  void TrackBar1Change();
  void PlayStopButtonClick();
  // forward: the right arrow; the step position has already moved by one.
  void UpDownButtonClick(bool forward);
  void HelpActionExecute();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void FormResize();
  void Relayout();
  void ShowFrame(int frame);

  TMovieLoop fLoop;
  QImage fCanvas;
  int fStepPos = 0;
};
