#pragma once
// The window shown while the main window starts: the program's logo, name,
// version, release date (the executable's own file date) and build
// description, with a status line that reports the start-up steps. Handed
// Finish at the main window's first activation, it closes itself 3000 ms
// later and frees itself.

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The program's pictures: its logo and its written name.
QPixmap VelmoraneLogo(int side);
QPixmap VelmoraneName(int width, int height);
// The executable file's date as a short date.
QString ReleaseDateText();

class TSplashForm : public QWidget {
  Q_OBJECT
public:
  // owner: the main window, whose version strings it shows.
  explicit TSplashForm(QWidget *owner);

  // Shows the text at once, while start-up goes on.
  void SetStatusText(const QString &text);
  void Finish();

  QLabel *uActionLabel;
  QLabel *uLogo;
  QLabel *uName;
  QWidget *uVersionInfoPanel;
  QLabel *uVersionLabel;
  QLabel *uReleaseDateLabel;
  QLabel *uDescriptionWithBetaWarningEtc;
  QLabel *uResearchOnlyLabel;
  QTimer *Timer1;

public slots:
  void Timer1Timer();
};
