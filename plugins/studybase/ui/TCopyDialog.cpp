/*
 * Builds a modeless progress window and, when its owner calls CopyAll, runs a TStoreCopy inside
 * that call with the copier's callbacks wired to the bar and labels. The constructor starts no
 * copying. The result stays in hadErrors after the copier is gone.
 */
#include "plugins/studybase/ui/TCopyDialog.h"

#include "plugins/studybase/storecopy/TStoreCopy.h"
#include "utilities/MessageSink.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TCopyDialog::TCopyDialog(QWidget *owner, plat::TIBDatabase &db, std::string oldFolder, std::string newFolder)
    : QDialog(owner), fDb(db), oldFolder(std::move(oldFolder)), newFolder(std::move(newFolder)) {
  setWindowTitle("Copy images");
  setModal(false);
  auto *frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  CopyLabel = new QLabel("Copying...", frame);
  CopyProgressBar = new QProgressBar(frame);
  CopyProgressBar->setTextVisible(false);
  EstimateLabel = new QLabel("Estimated time left:", frame);
  TimeLabel = new QLabel(frame);
  auto *inner = new QVBoxLayout(frame);
  inner->addWidget(CopyLabel);
  inner->addWidget(CopyProgressBar);
  inner->addWidget(EstimateLabel);
  inner->addWidget(TimeLabel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(frame);
}

bool TCopyDialog::CopyAll() {
  // The copy runs inside this call, so control does not return to the caller's event loop in
  // between; repaint draws the label at once.
  CopyLabel->repaint();
  studybase::TStoreCopy copy(fDb, oldFolder, newFolder);
  // The callbacks capture this, but copy is a local, so they cannot outlive the dialog.
  copy.OnStart = [this](int64_t rows) {
    CopyProgressBar->setMaximum(int(rows));
    CopyProgressBar->setValue(0);
    CopyProgressBar->show();
  };
  copy.OnStep = [this](int64_t n) { CopyProgressBar->setValue(int(n)); };
  copy.OnEstimate = [this](const std::string &text) {
    EstimateLabel->repaint();
    TimeLabel->setText(QString::fromStdString(text));
    TimeLabel->repaint();
  };
  copy.CopyAll();
  hadErrors = copy.HadErrors();
  if (hadErrors) {
    showGeneralMessage(itWarning, dtOK, "WARNING", studybase::TStoreCopy::ErrorText);
    return false;
  }
  return true;
}
