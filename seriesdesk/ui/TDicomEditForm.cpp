/*
 * Shows one text edit per row of a shared row table and writes the edited texts to one of two
 * targets, an attribute record or a set of anonymise values. The constructor reads the target into
 * the edits; OK collects them through Texts and passes them to DicomEditApply, while Cancel leaves
 * the target as it was. The Anonymize button changes only the edits, so its result still needs OK.
 * One row index ties together the row table, the values, the grid and the edits.
 */
#include "seriesdesk/ui/TDicomEditForm.h"

#include "pixstore/ImagePar.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/THelpTipManager.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {} // namespace

// Each public constructor sets one target and leaves the other null; the rest of the class tells
// its two uses apart by which pointer is set.
TDicomEditForm::TDicomEditForm(QWidget *owner, ImagePar *a) : TDicomEditForm(owner, a, nullptr) {}
TDicomEditForm::TDicomEditForm(QWidget *owner, AnonymizeInfo *i) : TDicomEditForm(owner, nullptr, i) {}

// Both pointers are kept and not deleted here, so the target must outlive the dialog.
TDicomEditForm::TDicomEditForm(QWidget *owner, ImagePar *a, AnonymizeInfo *i)
    : QDialog(owner), attributes(a), info(i) {
  setObjectName("DicomEditForm");
  setWindowTitle("Dicom Edit");
  resize(609, 379);
  auto *layout = new QVBoxLayout(this);
  auto *panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  auto *grid = new QGridLayout(panel);
  QFont heading = font();
  heading.setPixelSize(15);
  const char *const headings[3] = {"Dicom tag (hex)", "Description", "Value"};
  for (int c = 0; c < 3; ++c) {
    auto *label = new QLabel(headings[c], panel);
    label->setFont(heading);
    grid->addWidget(label, 0, c);
  }
  const DicomEditValues values = attributes ? DicomEditFrom(*attributes)
                                 : info     ? DicomEditFrom(*info)
                                            : DicomEditValues{};
  for (int r = 0; r < kDicomEditRowCount; ++r) {
    const DicomEditRow &row = DicomEditRows()[static_cast<size_t>(r)];
    // Grid row 0 holds the headings, so table row r sits in grid row r + 1: eight rows fill 1 to 8
    // and the Anonymize button takes 9.
    grid->addWidget(new QLabel(row.tag, panel), r + 1, 0);
    auto *description = new QLabel(row.description, panel);
    // Index 2 is the row of PBDEdit; a row inserted above it would move this object name to the
    // wrong label.
    if (r == 2)
      description->setObjectName("PBDLabel");
    grid->addWidget(description, r + 1, 1);
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(row.edit);
    edit->setFixedWidth(280);
    const OptText &value = values[static_cast<size_t>(r)];
    if (value) {
      edit->setText(QString::fromStdString(*value));
    } else {
      // A missing attribute is shown as an empty, disabled edit in the panel's colour.
      edit->setEnabled(false);
      edit->setStyleSheet("QLineEdit { background: palette(window); }");
    }
    grid->addWidget(edit, r + 1, 2);
    edits[static_cast<size_t>(r)] = edit;
  }
  AnonymizeButton = new QPushButton(TIconManager::Icon(0), "Anonymize", panel);
  AnonymizeButton->setObjectName("AnonymizeButton");
  // Anonymizing needs the file type from the attribute record, so the button is hidden when the
  // target is the anonymise values.
  AnonymizeButton->setVisible(attributes != nullptr);
  grid->addWidget(AnonymizeButton, kDicomEditRowCount + 1, 2, Qt::AlignRight);
  layout->addWidget(panel);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  HelpButton = new QPushButton(TIconManager::Icon(32), "Help", this);
  HelpButton->setObjectName("HelpButton");
  BitBtn2 = new QPushButton(TIconManager::Icon(7), "Cancel", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn1 = new QPushButton(TIconManager::Icon(47), "OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  buttons->addWidget(HelpButton);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  layout->addLayout(buttons);

  auto *help = new QAction(this);
  help->setObjectName("HelpAction");
  help->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(help);
  connect(help, &QAction::triggered, this, &TDicomEditForm::HelpActionExecute);
  connect(HelpButton, &QPushButton::clicked, this, &TDicomEditForm::HelpActionExecute);
  connect(AnonymizeButton, &QPushButton::clicked, this, &TDicomEditForm::AnonymizeButtonClick);
  connect(BitBtn2, &QPushButton::clicked, this, &TDicomEditForm::BitBtn2Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TDicomEditForm::BitBtn1Click);
}

// A disabled edit yields an empty string, so an attribute that was missing reaches DicomEditApply
// as empty text, not as absent.
DicomEditTexts TDicomEditForm::Texts() const {
  DicomEditTexts texts;
  for (size_t r = 0; r < texts.size(); ++r)
    texts[r] = edits[r]->text().toStdString();
  return texts;
}

void TDicomEditForm::BitBtn1Click() {
  if (attributes)
    DicomEditApply(Texts(), *attributes);
  else if (info)
    DicomEditApply(Texts(), *info);
  accept();
}

void TDicomEditForm::BitBtn2Click() { reject(); }

void TDicomEditForm::AnonymizeButtonClick() {
  if (!attributes)
    return;
  // The rules run on a copy of the texts and the result goes back into the edits, disabled ones
  // included; the record supplies only its file type.
  DicomEditTexts texts = Texts();
  DicomEditAnonymize(texts, attributes->fileType);
  for (size_t r = 0; r < texts.size(); ++r)
    edits[r]->setText(QString::fromStdString(texts[r]));
  THelpTipManager::getInstance(this)->displayTip(kAnonymizeTipKey, kAnonymizeTipText, "");
}

void TDicomEditForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 11); }
