#pragma once
// The program's identity, opened modally from the Help menu: logo, name,
// version, release date and build description.

#include <QDialog>

class QLabel;

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  // The version strings come from the application's main window.
  explicit TAboutForm(QWidget *owner);

  QLabel *uLogo;
  QLabel *uName;
  QWidget *uVersionInfoPanel;
  QLabel *uReleaseLabel;
  QLabel *uDateLabel;
  QLabel *uDescriptionWithBetaWarningEtc;
  QLabel *uResearchOnlyLabel;
};
