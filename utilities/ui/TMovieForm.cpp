/*
 * Plays and steps through a list of frames: a timer tick or an arrow click asks fLoop for a frame
 * number, and ShowFrame draws that picture and puts its number in the title. fLoop holds the
 * playing state and the current frame, while fStepPos holds the arrows' position and is brought
 * back in line with it when the loop is paused or stepped. The list has to be filled before
 * SetSize, which reads its dimensions, and before StartMovie, which copies its count.
 */
#include "utilities/ui/TMovieForm.h"

#include "platform/rtl/SysUtils.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconPainter.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

// ---- rules

std::string TMovieLoop::Caption(int frame) { return plat::Format("Image #: %i", frame + 1); }

void TMovieLoop::Start(int frameCount) {
  fCurrentFrame = 0;
  fFrameCount = frameCount;
  fPlaying = true;
}

int TMovieLoop::Tick() {
  if (!fPlaying || fFrameCount <= 0)
    return -1;
  // The counter moves before it is returned, so the first tick after Start shows frame 1, and
  // frame 0 comes after the wrap. With 3 frames the ticks give 1, 2, 0, 1.
  if (++fCurrentFrame >= fFrameCount)
    fCurrentFrame = 0;
  return fCurrentFrame;
}

bool TMovieLoop::TogglePlay() {
  fPlaying = !fPlaying;
  return fPlaying;
}

// Positions past either end wrap: with 5 frames, -1 gives 4 and 5 gives 0. The result also becomes
// the current frame, so playing resumes from the frame last stepped to.
int TMovieLoop::StepTo(int position) {
  if (fFrameCount <= 0)
    return -1;
  if (position < 0)
    position = fFrameCount - 1;
  else if (position >= fFrameCount)
    position = 0;
  fCurrentFrame = position;
  return position;
}

// ---- widget

namespace {
constexpr int kPanelHeight = 146;
}

TMovieForm::TMovieForm(QWidget *owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setWindowTitle("Movie; loading images...");
  QFont f("MS Sans Serif");
  f.setPixelSize(14);
  setFont(f);
  // The window frees itself when the user closes it.
  setAttribute(Qt::WA_DeleteOnClose);

  ImagePanel = new QFrame(this);
  ImagePanel->setFrameShape(QFrame::Panel);
  ImagePanel->setFrameShadow(QFrame::Raised);
  ImagePanel->setLineWidth(1);
  Image1 = new QLabel(ImagePanel);
  Image1->setScaledContents(true); // stretches its picture

  Panel1 = new QWidget(this);
  UpDownButton = new QWidget(Panel1);
  UpDownButton->resize(87, 25);
  auto *arrows = new QHBoxLayout(UpDownButton);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  StepBackButton = new QToolButton(UpDownButton);
  StepBackButton->setArrowType(Qt::LeftArrow);
  StepForwardButton = new QToolButton(UpDownButton);
  StepForwardButton->setArrowType(Qt::RightArrow);
  arrows->addWidget(StepBackButton);
  arrows->addWidget(StepForwardButton);
  arrows->addStretch(1);
  UpDownButton->setEnabled(false);
  connect(StepBackButton, &QToolButton::clicked, this, [this] {
    fStepPos = std::max(fStepPos - 1, -1); // the control's minimum is -1
    UpDownButtonClick(false);
  });
  connect(StepForwardButton, &QToolButton::clicked, this, [this] {
    // The limit is one past the last frame, which StepTo turns into frame 0: with 5 frames, a
    // click at 4 gives 5 and shows frame 0.
    fStepPos = std::min(fStepPos + 1, std::max(fLoop.FrameCount(), 0));
    UpDownButtonClick(true);
  });

  TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
  TrackBar1->setRange(1, 20);
  TrackBar1->setValue(10);
  TrackBar1->setTickPosition(QSlider::TicksAbove);
  TrackBar1->setGeometry(50, 45, 185, 30);
  // Connected after the range and value are set: both can emit valueChanged, and the slot uses
  // MovieTimer, which is created further down.
  connect(TrackBar1, &QSlider::valueChanged, this, &TMovieForm::TrackBar1Change);
  QFont small = font();
  small.setPixelSize(10);
  StaticText3 = new QLabel("Slow", Panel1);
  StaticText3->setFont(small);
  StaticText3->adjustSize();
  StaticText2 = new QLabel("Fast", Panel1);
  StaticText2->setFont(small);
  StaticText2->adjustSize();

  PlayStopButton = new QPushButton("Pause", Panel1);
  PlayStopButton->resize(97, 33);
  PlayStopButton->setIcon(QIcon(QPixmap::fromImage(TIconPainter::Paint(44))));
  connect(PlayStopButton, &QPushButton::clicked, this, &TMovieForm::PlayStopButtonClick);

  MovieTimer = new QTimer(this);
  connect(MovieTimer, &QTimer::timeout, this, &TMovieForm::MovieTimerTimer);

  MovieImageList = new TImageList(this, false);

  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  connect(help, &QAction::triggered, this, &TMovieForm::HelpActionExecute);
  addAction(help);
  auto *close = new QAction("Close", this);
  close->setShortcut(Qt::Key_Escape);
  connect(close, &QAction::triggered, this, &QWidget::close);
  addAction(close);

  resize(285, 425);
  Relayout();
  if (owner) // centred on its owner, whole on the work area
    TUiGlobals::CentreOn(this, owner);
  show();
}

TMovieForm::~TMovieForm() { MovieImageList->Clear(); }

void TMovieForm::Relayout() {
  ImagePanel->setGeometry(0, 0, width(), std::max(height() - kPanelHeight, 0));
  Image1->setGeometry(ImagePanel->contentsRect());
  Panel1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  TrackBar1->setGeometry(50, 45, std::max(width() - 100, 40), 30);
  UpDownButton->move((Panel1->width() - UpDownButton->width()) / 2, 8);
  PlayStopButton->move((Panel1->width() - PlayStopButton->width()) / 2, 95);
  StaticText3->move(TrackBar1->x() - StaticText3->width() - 3, 52);
  StaticText2->move(TrackBar1->x() + TrackBar1->width() + 3, 52);
}

void TMovieForm::FormResize() {
  Relayout();
  // Keep the picture square at its height.
  if (Image1->width() != Image1->height()) {
    // On a visible window this resize re-enters FormResize through resizeEvent, and the nested
    // call stops once the picture is square. At 285 by 425 the panel is 285 by 279, so the width
    // drops by 6 to 279.
    resize(width() + Image1->height() - Image1->width(), height());
    Relayout();
  }
}

void TMovieForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TMovieForm::SetSize() {
  // Image1 grows and shrinks with the window pixel for pixel, so the difference between frame and
  // label size is added to the window. Frames of 256 by 256 and a label of 277 by 277 give -21
  // both ways.
  const int dw = MovieImageList->Width() - Image1->width();
  const int dh = MovieImageList->Height() - Image1->height();
  if (dw == 0 && dh == 0)
    return;
  resize(width() + dw, height() + dh);
  FormResize();
  // Left and top stay, unless the larger window would pass the work area's edge.
  const QMargins frame = TUiGlobals::FrameMargins(this);
  TUiGlobals::MoveInsideWorkArea(this, geometry().left() - frame.left(), geometry().top() - frame.top());
}

void TMovieForm::StartMovie() {
  fLoop.Start(MovieImageList->Count());
  fStepPos = 0;
  // Without frames there is nothing to play.
  if (fLoop.FrameCount() > 0) {
    // The slider's range starts at 1, so the division in IntervalFor does not meet zero; speeds 1,
    // 10 and 20 give 1000, 100 and 50 ms.
    MovieTimer->setInterval(TMovieLoop::IntervalFor(TrackBar1->value()));
    MovieTimer->start();
  }
}

void TMovieForm::DrawOnImage(const QImage &picture) {
  // The canvas is made anew, in black, only when the list's dimensions differ from it. Otherwise
  // its old pixels stay, and a smaller picture leaves parts of the previous one around it.
  if (fCanvas.size() != QSize(MovieImageList->Width(), MovieImageList->Height())) {
    fCanvas = QImage(MovieImageList->Width(), MovieImageList->Height(), QImage::Format_RGB32);
    fCanvas.fill(Qt::black);
  }
  {
    QPainter p(&fCanvas);
    p.drawImage(0, 0, picture);
  }
  Image1->setPixmap(QPixmap::fromImage(fCanvas));
  Image1->repaint();
}

void TMovieForm::ShowFrame(int frame) {
  if (frame < 0)
    return;
  DrawOnImage(MovieImageList->Picture(frame));
  setWindowTitle(QString::fromStdString(TMovieLoop::Caption(frame)));
}

void TMovieForm::MovieTimerTimer() { ShowFrame(fLoop.Tick()); }

void TMovieForm::TrackBar1Change() { MovieTimer->setInterval(TMovieLoop::IntervalFor(TrackBar1->value())); }

void TMovieForm::PlayStopButtonClick() {
  // The timer keeps running while paused; Tick then returns -1, which ShowFrame ignores.
  const bool playing = fLoop.TogglePlay();
  PlayStopButton->setText(playing ? "Pause" : "Play");
  UpDownButton->setEnabled(!playing);
  fStepPos = fLoop.CurrentFrame();
}

void TMovieForm::UpDownButtonClick(bool) {
  const int frame = fLoop.StepTo(fStepPos);
  if (frame < 0)
    return;
  fStepPos = frame;
  ShowFrame(frame);
}

void TMovieForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 34); }
