#pragma once
// The one-line prompt "Enter description": Enter copies the text into the
// caller's string and answers OK, Escape answers Cancel and leaves it.

#include <QDialog>
#include <QString>

#include <string>

class QLabel;
class QLineEdit;

class TConfigDescriptionForm : public QDialog {
  Q_OBJECT
public:
  // An empty prompt keeps "Enter a description for this configuration:".
  TConfigDescriptionForm(QWidget *owner, std::string *result, const QString &prompt = QString());

  QLabel *Label1;
  QLineEdit *Edit1;
  QLabel *Label2;
  QLabel *Label3;

public slots:
  void Edit1Enter();

private:
  std::string *result;
};
