/*
 * Builds the whole dialog in its constructor: a white window of fixed size with the logo on the
 * left, and the name above the version panel on the right. The texts are read once, after the
 * widgets exist, and are not refreshed later.
 */
#include "app/ui/TAboutForm.h"

#include "app/ui/TMainForm.h"
#include "app/ui/TSplashForm.h"
#include "utilities/NApplicationGlobals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("TAboutForm");
  setWindowTitle("About Velmorane");
  setFixedSize(547, 400);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto *layout = new QHBoxLayout(this);
  uLogo = new QLabel(this);
  uLogo->setPixmap(VelmoraneLogo(180));
  layout->addWidget(uLogo);
  auto *right = new QVBoxLayout();
  uName = new QLabel(this);
  uName->setPixmap(VelmoraneName(300, 60));
  right->addWidget(uName);
  uVersionInfoPanel = new QWidget(this);
  auto *info = new QVBoxLayout(uVersionInfoPanel);
  uReleaseLabel = new QLabel(uVersionInfoPanel);
  uDateLabel = new QLabel(uVersionInfoPanel);
  uDescriptionWithBetaWarningEtc = new QLabel(uVersionInfoPanel);
  uDescriptionWithBetaWarningEtc->setStyleSheet("color: red;");
  uDescriptionWithBetaWarningEtc->setWordWrap(true);
  uResearchOnlyLabel = new QLabel("Research only, not for clinical use.", uVersionInfoPanel);
  for (QLabel *l : {uReleaseLabel, uDateLabel, uDescriptionWithBetaWarningEtc, uResearchOnlyLabel})
    info->addWidget(l);
  right->addWidget(uVersionInfoPanel);
  right->addStretch(1);
  layout->addLayout(right);

  // The cast gives null when the registered main form is absent or of another class. The version
  // and description labels then stay empty, while the release date below is filled in regardless.
  if (auto *main = qobject_cast<TMainForm *>(NApplicationGlobals::GetInstance()->mainForm)) {
    uReleaseLabel->setText("Version: " + QString::fromStdString(main->GetProductVersion()));
    uDescriptionWithBetaWarningEtc->setText(QString::fromStdString(main->GetFileDescription()));
  }
  uDateLabel->setText("Release Date: " + ReleaseDateText());
}
