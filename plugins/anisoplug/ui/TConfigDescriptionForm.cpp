/*
 * Lays out a fixed-size prompt without buttons: the field's returnPressed signal leads to
 * Edit1Enter, while Escape is left to QDialog's own handling, which rejects.
 */
#include "plugins/anisoplug/ui/TConfigDescriptionForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TConfigDescriptionForm::TConfigDescriptionForm(QWidget *owner, std::string *r, const QString &prompt)
    : QDialog(owner), result(r) {
  setObjectName("ConfigDescriptionForm");
  setWindowTitle("Enter description");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto *layout = new QVBoxLayout(this);
  Label1 =
      new QLabel(prompt.isEmpty() ? QString("Enter a description for this configuration:") : prompt, this);
  Edit1 = new QLineEdit(this);
  Label2 = new QLabel("OK: Hit Enter", this);
  Label3 = new QLabel("Cancel: Hit ESC", this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addWidget(Label2);
  layout->addWidget(Label3);
  connect(Edit1, &QLineEdit::returnPressed, this, &TConfigDescriptionForm::Edit1Enter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TConfigDescriptionForm::Edit1Enter() {
  // The string is written before accept, so it is filled when the caller's exec returns. A null
  // pointer is allowed and drops the text.
  if (result)
    *result = Edit1->text().toStdString();
  accept();
}
