/*
 * Runs the schema upgrade inside the form's constructor and mirrors its log in a read-only text
 * box. The form hands itself to the upgrade as its log view, so added and changed lines come back
 * through LineAdded and LineChanged while the constructor is still running. Both widen the window
 * to fit the text, and closing it ends the event loop with the run's exit code.
 */
#include "tools/dbamend/ui/TDbamendForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The width the log draws a line in, each tab moving on to its next stop.
int LineWidth(const QPlainTextEdit *log, const QString &line) {
  const QFontMetrics fm(log->font());
  // At least 1, since the stop is a divisor below.
  const int stop = std::max(1, static_cast<int>(log->tabStopDistance()));
  const QStringList pieces = line.split('\t');
  int x = 0;
  for (int i = 0; i < pieces.size(); ++i) {
    // With stops every 80 pixels, text ending at 85 moves on to 160, and so does text ending
    // exactly at 80.
    if (i > 0)
      x = (x / stop + 1) * stop;
    x += fm.horizontalAdvance(pieces[i]);
  }
  return x;
}
} // namespace

std::function<void(const QString &, const QString &)> TDbamendForm::ShowError = [](const QString &caption,
                                                                                   const QString &text) {
  QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok);
};

TDbamendForm::TDbamendForm(bool show, const dbamend::Login *login, QWidget *parent) : QWidget(parent) {
  setObjectName("DbamendForm");
  setWindowTitle("DataBase update");
  move(409, 139);
  resize(314, 486);
  fInfoList = new QPlainTextEdit(this);
  fInfoList->setObjectName("InfoList");
  fInfoList->setReadOnly(true);
  fInfoList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  fInfoList->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fInfoList);

  // The log box must exist by now, as the run writes to it through this object.
  dbamend::Upgrade upgrade(show, this);
  // The window shows once the connection is open, before the first step.
  const auto opened = [this, show] {
    if (show) {
      this->show();
      QApplication::processEvents();
    }
  };
  fResult = login ? upgrade.Run(*login, opened) : upgrade.Run(opened);
  if (!Completed() && show)
    ShowError(dbamend::FailureCaption, QString::fromStdString(dbamend::FailureMessage(fResult)));
}

TDbamendForm::~TDbamendForm() = default;

void TDbamendForm::LineAdded(const std::string &line) {
  const QString text = QString::fromStdString(line);
  fInfoList->appendPlainText(text);
  FitLine(text);
  // No event loop runs during the constructor, so the new line is painted from here.
  QApplication::processEvents();
}

void TDbamendForm::FitLine(const QString &line) {
  // What the log adds around a line: its frame, margins and scroll bar.
  const int around = fInfoList->verticalScrollBar()->sizeHint().width() + 2 * fInfoList->frameWidth() +
                     2 * static_cast<int>(fInfoList->document()->documentMargin()) + 8;
  const int wanted = LineWidth(fInfoList, line) + around;
  // Null when the window's centre lies on no screen.
  const QScreen *screen = QGuiApplication::screenAt(frameGeometry().center());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().width() - 16 : wanted;
  const int w = std::min(wanted, room);
  // Only ever widens, so a short line never shrinks the window.
  if (w > width())
    resize(w, height());
}

void TDbamendForm::LineChanged(int index, const std::string &line) {
  QTextBlock block = fInfoList->document()->findBlockByNumber(index);
  if (!block.isValid())
    return;
  QTextCursor cursor(block);
  // The selection stops before the block's end, so the insertion replaces this line's text and
  // leaves the next line separate.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdString(line));
  FitLine(QString::fromStdString(line));
}

void TDbamendForm::closeEvent(QCloseEvent *event) {
  event->accept();
  QCoreApplication::exit(ExitCode());
}
