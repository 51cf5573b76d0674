/*
 * Holds the volume question for multi-volume files together with the QtSeriesDialogs members for
 * the series descriptor and the progress window. The two questions block until answered and report
 * through the caller's reference, while the progress window stays open between calls. Its state is
 * the progress pointer: ProgressOpen creates the window, ProgressStep advances it and
 * ProgressClose destroys it.
 */
#include "seriesdesk/ui/TMultiVolDlgForm.h"

#include "seriesdesk/SeriesDialogsForms.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"
#include "utilities/ui/TProgressDialog.h"

#include <QFont>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TMultiVolDlgForm::TMultiVolDlgForm(QWidget *owner, int volumeCount, int *v) : QDialog(owner), volume(v) {
  setObjectName("MultiVolDlgForm");
  setWindowTitle("Loading Analyze data");
  resize(198, 134);
  auto *layout = new QVBoxLayout(this);
  auto *heading = new QLabel("Multi-volume dataset", this);
  QFont big = heading->font();
  big.setPixelSize(15);
  heading->setFont(big);
  layout->addWidget(heading);
  DatasetLabel = new QLabel(QString::fromStdString(MultiVolumeLabel(volumeCount)), this);
  DatasetLabel->setObjectName("DatasetLabel");
  layout->addWidget(DatasetLabel);
  VolToLoadEdit = new QSpinBox(this);
  VolToLoadEdit->setObjectName("VolToLoadEdit");
  // The upper bound is kept at 1 or more, so a count of 0 still gives the valid range 1 to 1.
  VolToLoadEdit->setRange(1, std::max(1, volumeCount));
  VolToLoadEdit->setValue(1);
  layout->addWidget(VolToLoadEdit);
  OK = new QPushButton(TIconManager::Icon(47), "OK", this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  layout->addWidget(OK);
  connect(OK, &QPushButton::clicked, this, &TMultiVolDlgForm::OKClick);
}

void TMultiVolDlgForm::OKClick() {
  // A null pointer is allowed: the dialog then closes with OK and stores nothing.
  if (volume)
    *volume = VolToLoadEdit->value();
  accept();
}

bool QtSeriesDialogs::SelectVolume(QWidget *owner, int volumeCount, int &volume) {
  TMultiVolDlgForm dialog(owner, volumeCount, &volume);
  return dialog.exec() == QDialog::Accepted;
}

void QtSeriesDialogs::SeriesDescriptor(QWidget *owner, std::string &descriptor) {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(owner, "Series Descriptor", "Enter Image Series Descriptor:", QLineEdit::Normal,
                            QString::fromStdString(descriptor), &ok);
  // Cancel leaves the descriptor as it was, whereas OK on an emptied field stores an empty string.
  if (ok)
    descriptor = answer.toStdString();
}

// Both are defined here because the header only forward-declares TProgressDialog, and unique_ptr
// needs the complete type to delete it.
QtSeriesDialogs::QtSeriesDialogs() = default;
QtSeriesDialogs::~QtSeriesDialogs() = default;

void QtSeriesDialogs::ProgressOpen(QWidget *owner, int max, const std::string &text) {
  // Assigning the new window destroys one still open from an earlier call, so at most one exists
  // at a time.
  progress = std::make_unique<TProgressDialog>(owner ? owner->window() : nullptr);
  progress->setWindowTitle("Velmorane");
  progress->setStatText(QString::fromStdString(text));
  progress->setStep(1);
  progress->setMax(max);
  progress->setPos(0);
  progress->show();
}

void QtSeriesDialogs::ProgressStep() {
  // A step without an open window is ignored, so callers need not track whether one was opened.
  if (progress)
    progress->Step();
}

void QtSeriesDialogs::ProgressClose() {
  if (progress)
    progress->close();
  progress.reset();
}
