/*
 * Draws the start-up window's pictures in code and shows the window centred on the primary screen
 * as soon as it is constructed. During start-up SetStatusText replaces the status line; Finish
 * then starts a one-shot timer whose handler closes the window, which also deletes it. The version
 * and description come from the owner if it is a TMainForm. The pictures are pixmaps, so the
 * application object must exist first.
 */
#include "app/ui/TSplashForm.h"

#include "app/ui/TMainForm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// Everything is a fraction of side, so the logo keeps its proportions at any size.
QPixmap VelmoraneLogo(int side) {
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient glow(side * 0.4, side * 0.35, side * 0.6);
  glow.setColorAt(0, QColor(120, 190, 255));
  glow.setColorAt(1, QColor(20, 60, 140));
  p.setBrush(glow);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(side * 0.05, side * 0.05, side * 0.9, side * 0.9));
  // Two hemispheres' folds, drawn as arcs.
  p.setPen(QPen(QColor(255, 255, 255, 200), side / 28.0));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    // For a side of 150 the insets are 30, 45 and 60, giving circles 90, 60 and 30 wide.
    const double inset = side * (0.2 + 0.1 * i);
    // Qt counts arc angles in sixteenths of a degree: this arc runs from 30 to 150 degrees over
    // the top, the next from 210 to 330 along the bottom.
    p.drawArc(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), 30 * 16, 120 * 16);
    p.drawArc(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), 210 * 16, 120 * 16);
  }
  p.drawLine(QPointF(side * 0.5, side * 0.15), QPointF(side * 0.5, side * 0.85));
  return picture;
}

// Turns the text into a path and fits its outline to the picture, so the result fills the space
// whatever font the system supplies.
QPixmap VelmoraneName(int width, int height) {
  QPixmap picture(width, height);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("Sans Serif");
  font.setPixelSize(height * 2 / 3);
  font.setBold(true);
  QPainterPath path;
  path.addText(0, 0, font, "Velmorane");
  const QRectF box = path.boundingRect();
  // The tighter direction decides, less 5 percent for a margin. An outline of 250 by 40 in 300 by
  // 56 gives min(1.2, 1.4) * 0.95 = 1.14, so 285 by 45.6.
  const double scale = std::min(width / box.width(), height / box.height()) * 0.95;
  // The outline does not start at 0, 0, so its scaled left and top are subtracted to centre it.
  p.translate((width - box.width() * scale) / 2 - box.left() * scale,
              (height - box.height() * scale) / 2 - box.top() * scale);
  p.scale(scale, scale);
  QLinearGradient shade(0, box.top(), 0, box.bottom());
  shade.setColorAt(0, QColor(30, 80, 170));
  shade.setColorAt(1, QColor(10, 30, 80));
  p.fillPath(path, shade);
  return picture;
}

// Follows the file's modification time, so a copy that does not keep that time shows another date.
QString ReleaseDateText() {
  const QDateTime written = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
  return QLocale::system().toString(written.date(), QLocale::ShortFormat);
}

TSplashForm::TSplashForm(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TSplashForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Velmorane");
  setFixedSize(378 + 4, 387 + 4); // client area and a border of 2
  // Makes Qt paint the background in the palette's window colour, set to white below.
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 10);
  uLogo = new QLabel(this);
  uLogo->setObjectName("uLogo");
  uLogo->setPixmap(VelmoraneLogo(150));
  uLogo->setAlignment(Qt::AlignCenter);
  layout->addWidget(uLogo);
  uName = new QLabel(this);
  uName->setObjectName("uName");
  uName->setPixmap(VelmoraneName(300, 56));
  uName->setAlignment(Qt::AlignCenter);
  layout->addWidget(uName);

  uVersionInfoPanel = new QWidget(this);
  uVersionInfoPanel->setObjectName("uVersionInfoPanel");
  auto *info = new QVBoxLayout(uVersionInfoPanel);
  info->setContentsMargins(0, 0, 0, 0);
  info->setSpacing(2);
  uVersionLabel = new QLabel(uVersionInfoPanel);
  uReleaseDateLabel = new QLabel(uVersionInfoPanel);
  uDescriptionWithBetaWarningEtc = new QLabel(uVersionInfoPanel);
  uDescriptionWithBetaWarningEtc->setStyleSheet("color: red;");
  uDescriptionWithBetaWarningEtc->setWordWrap(true);
  uResearchOnlyLabel = new QLabel("Research only, not for clinical use.", uVersionInfoPanel);
  for (QLabel *l : {uVersionLabel, uReleaseDateLabel, uDescriptionWithBetaWarningEtc, uResearchOnlyLabel}) {
    l->setAlignment(Qt::AlignCenter);
    info->addWidget(l);
  }
  layout->addWidget(uVersionInfoPanel);

  uActionLabel = new QLabel("Initializing....", this);
  uActionLabel->setObjectName("uActionLabel");
  uActionLabel->setAlignment(Qt::AlignCenter);
  QFont bold = uActionLabel->font();
  bold.setBold(true);
  uActionLabel->setFont(bold);
  layout->addWidget(uActionLabel);

  Timer1 = new QTimer(this);
  Timer1->setInterval(3000);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TSplashForm::Timer1Timer);

  uActionLabel->setText("Initializing...");
  // With another owner or none, the version and description labels stay empty.
  if (auto *main = qobject_cast<TMainForm *>(owner)) {
    uVersionLabel->setText("Version: " + QString::fromStdString(main->GetProductVersion()));
    uDescriptionWithBetaWarningEtc->setText(QString::fromStdString(main->GetFileDescription()));
  }
  uReleaseDateLabel->setText("Release Date: " + ReleaseDateText());

  if (QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  show();
}

// Repaints directly, because start-up code keeps the event loop from delivering an ordinary paint
// request. Not to be used once the window has closed.
void TSplashForm::SetStatusText(const QString &text) {
  uActionLabel->setText(text);
  uActionLabel->repaint();
}

// A further call before the time is up starts the 3000 ms again.
void TSplashForm::Finish() { Timer1->start(); }

void TSplashForm::Timer1Timer() { close(); }
