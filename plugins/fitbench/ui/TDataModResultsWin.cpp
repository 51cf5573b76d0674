/*
 * Builds and runs the text window that collects fit reports. The constructor lays out a read-only
 * memo above a Close button, places the window and shows it at once, so creating it is enough to
 * open it. UpdateInfo clears the memo and then goes through AddLines, while Lines reads the text
 * back. Closing deletes the object, and the destructor tells the owner through onClosed.
 */
#include "plugins/fitbench/ui/TDataModResultsWin.h"

#include "utilities/NApplicationGlobals.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDataModResultsWin::TDataModResultsWin(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TDataModResultsWin");
  setWindowTitle("Data Modelling results");
  // close() therefore ends in deletion, so a plain pointer kept elsewhere dangles afterwards;
  // onClosed is the moment to drop it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  DataModInfo = new QPlainTextEdit(this);
  DataModInfo->setObjectName("DataModInfo");
  DataModInfo->setReadOnly(true);
  DataModInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  DataModInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DataModInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  column->addWidget(DataModInfo, 1);
  auto *bottom = new QHBoxLayout();
  bottom->setContentsMargins(4, 4, 4, 4);
  bottom->addStretch(1);
  CloseButton = new QPushButton("Close", this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setFixedWidth(70);
  bottom->addWidget(CloseButton);
  column->addLayout(bottom);
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
  resize(259, 370);
  // Centred on its owner; without one (the fit frame makes it so), on the main window.
  if (QWidget *centre = owner ? owner->window() : NApplicationGlobals::GetInstance()->mainForm) {
    const QRect r = centre->frameGeometry();
    move(r.center() - rect().center());
  }
  show();
}

TDataModResultsWin::~TDataModResultsWin() {
  // The callback is optional. It runs while the object is being destroyed, so it should only
  // forget the window, not use it.
  if (onClosed)
    onClosed();
}

void TDataModResultsWin::UpdateInfo(const std::vector<std::string> &lines) {
  DataModInfo->clear();
  AddLines(lines);
}

void TDataModResultsWin::AddLines(const std::vector<std::string> &lines) {
  // One append for the whole report keeps it to one layout pass.
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i)
      text += '\n';
    text += QString::fromStdString(lines[i]);
  }
  // appendPlainText starts a new paragraph even for empty text, so an empty report must be skipped
  // or it would leave a blank line.
  if (!lines.empty())
    DataModInfo->appendPlainText(text);
}

std::vector<std::string> TDataModResultsWin::Lines() const {
  std::vector<std::string> lines;
  const QStringList all = DataModInfo->toPlainText().split('\n');
  // Splitting an empty text still gives one empty string, so an empty memo is caught here and
  // returns no lines.
  if (DataModInfo->document()->isEmpty())
    return lines;
  for (const QString &l : all)
    lines.push_back(l.toStdString());
  return lines;
}
