#include "tools/dbamend/ui/TDbamendForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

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
  fInfoList->appendPlainText(QString::fromStdString(line));
  QApplication::processEvents();
}

void TDbamendForm::LineChanged(int index, const std::string &line) {
  QTextBlock block = fInfoList->document()->findBlockByNumber(index);
  if (!block.isValid())
    return;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdString(line));
}

void TDbamendForm::closeEvent(QCloseEvent *event) {
  event->accept();
  QCoreApplication::exit(ExitCode());
}
