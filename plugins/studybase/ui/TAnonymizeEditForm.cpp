#include "plugins/studybase/ui/TAnonymizeEditForm.h"

#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/THelpTipManager.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

struct RowText {
  const char *tag, *description, *value;
  bool checked;
};
constexpr RowText kRows[8] = {
    {"0010,0010", "Patient name:", "Anonymous", true},
    {"0010,0020", "Patient ID:", "1", true},
    {"0010,0030", "P birth date (YYYYMMDD):", "19000101", true},
    {"0008,0050", "Accession number:", "0", true},
    {"0008,103E", "Series description:", "", false},
    {"0008,1030", "Study description:", "", true},
    {"0020,4000", "Image comments:", "", true},
    {"0018, 1030", "Protocol Name:", "", false},
};

} // namespace

TAnonymizeEditForm::TAnonymizeEditForm(QWidget *owner, studybase::AnonymizeInfo *info)
    : QDialog(owner), info(info) {
  setWindowTitle("Edit fields");
  auto *grid = new QGridLayout;
  const char *heads[] = {"Anonymize", "Dicom tag (hex)", "Description", "Value"};
  for (int c = 0; c < 4; ++c)
    grid->addWidget(new QLabel(heads[c], this), 0, c);
  const std::string values[8] = {info->PatNam,  info->PatID,   info->BirthDate, info->AccNo,
                                 info->SerDesc, info->StuDesc, info->ImCom,     info->ProtNam};
  for (int r = 0; r < 8; ++r) {
    fChecks[r] = new QCheckBox(this);
    fChecks[r]->setChecked(kRows[r].checked);
    fEdits[r] = new QLineEdit(QString::fromStdString(values[r]), this);
    grid->addWidget(fChecks[r], r + 1, 0);
    grid->addWidget(new QLabel(kRows[r].tag, this), r + 1, 1);
    grid->addWidget(new QLabel(kRows[r].description, this), r + 1, 2);
    grid->addWidget(fEdits[r], r + 1, 3);
    if (!kRows[r].checked) {
      fEdits[r]->setText("Not anonymized");
      fEdits[r]->setEnabled(false);
    }
    connect(fChecks[r], &QCheckBox::clicked, this, [this, r] { CheckClick(r); });
  }
  NameCheck = fChecks[0];
  IDCheck = fChecks[1];
  BirthDateCheck = fChecks[2];
  AccNoCheck = fChecks[3];
  SerDescCheck = fChecks[4];
  StuDescCheck = fChecks[5];
  ImComCheck = fChecks[6];
  ProtNameCheck = fChecks[7];
  PNameEdit = fEdits[0];
  PatIDEdit = fEdits[1];
  PBDEdit = fEdits[2];
  AccessionNoEdit = fEdits[3];
  SeriesDescrEdit = fEdits[4];
  StudyDescrEdit = fEdits[5];
  ImCommentEdit = fEdits[6];
  ProtNameEdit = fEdits[7];
  FullAnonymizeCheck = new QCheckBox(this);
  FullAnonymizeCheck->setChecked(true);
  FullAnonymizeCheck->setToolTip("Anonymize the entire header, or only the fields edited in this window.");
  grid->addWidget(FullAnonymizeCheck, 9, 0);
  grid->addWidget(new QLabel("All other tags", this), 9, 2);

  DeleteCheck = new QCheckBox("Delete original images from database. ", this);
  DeleteCheck->setVisible(false);
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  connect(BitBtn1, &QPushButton::clicked, this, &TAnonymizeEditForm::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  TIconManager::SetGlyph(BitBtn1, 47);
  TIconManager::SetGlyph(BitBtn2, 7);
  TIconManager::SetGlyph(HelpBtn, 32);
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, [] { HelpSeriesdesk::getInstance()->displaySection(20, 89); });
  connect(HelpBtn, &QPushButton::clicked, help, &QAction::trigger);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(HelpBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(DeleteCheck);
  layout->addLayout(buttons);
}

TAnonymizeEditForm::~TAnonymizeEditForm() = default;

void TAnonymizeEditForm::CheckClick(int row) {
  if (fChecks[row]->isChecked()) {
    fEdits[row]->setText(kRows[row].value);
    fEdits[row]->setEnabled(true);
  } else {
    fEdits[row]->setText("Not anonymized");
    fEdits[row]->setEnabled(false);
  }
}

void TAnonymizeEditForm::BitBtn1Click() {
  THelpTipManager *questions = THelpTipManager::getInstance(this);
  if (DeleteCheck->isChecked()) {
    const std::string text = std::string("WARNING!\n\n") +
                             "You have selected to delete the original images.\n" +
                             "This will remove the images from both the database and " + "the disk.\n\n" +
                             "Are you sure you would like to continue?.";
    if (questions->displayQuestion("DeleteOrignals", text) == 2)
      return;
    QThread::msleep(50);
  }
  bool all = FullAnonymizeCheck->isChecked();
  for (QCheckBox *c : fChecks)
    all = all && c->isChecked();
  if (!all) {
    const std::string text = std::string("One or more fields that may contain sensitive information") +
                             " has not been checked for anonymization. \n" +
                             "Are you sure you would like to continue?" +
                             "\n\nNote: \nSOP Instance UID, Series Instance UID\n" +
                             "and Study Instance UID will always be changed.";
    if (questions->displayQuestion("Anonymizing", text) == 2)
      return;
  }
  std::string *values[8] = {&info->PatNam,  &info->PatID,   &info->BirthDate, &info->AccNo,
                            &info->SerDesc, &info->StuDesc, &info->ImCom,     &info->ProtNam};
  bool *flags[8] = {&info->APatNam,  &info->APatID,   &info->ABirthDate, &info->AAccNo,
                    &info->ASerDesc, &info->AStuDesc, &info->AImCom,     &info->AProtNam};
  for (int r = 0; r < 8; ++r) {
    *values[r] = fEdits[r]->text().toStdString();
    *flags[r] = fChecks[r]->isChecked();
  }
  info->FullAnonymize = FullAnonymizeCheck->isChecked();
  accept();
}
