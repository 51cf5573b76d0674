/*
 * Shows the numbers and attributes for a new DICOM series and copies them back to the caller's
 * variables on OK. The constructor fills the widgets through the pointers it is given and keeps
 * those pointers, so the variables must outlive the dialog. Without an attribute record, only the
 * two numbers and the compression can be edited. CreateDicomSeries wraps the whole exchange: it
 * runs the dialog modally, reports whether OK was chosen and fetches the compression, which the
 * dialog itself doesn't store.
 */
#include "seriesdesk/ui/TCreateDicomSeriesForm.h"

#include "seriesdesk/SeriesDialogsForms.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "tagkit/DicomIO.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString Q(const std::string &s) { return QString::fromStdString(s); }
} // namespace

TCreateDicomSeriesForm::TCreateDicomSeriesForm(QWidget *owner, const QString &patientName, int *series,
                                               int *image, DcmAttr *attr)
    : QDialog(owner), seriesNumber(series), imageNumber(image), attributes(attr) {
  setObjectName("CreateDicomSeriesForm");
  setWindowTitle("Create new DICOM series");
  resize(364, 459);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  auto edit = [this](const char *name, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
  };
  auto spin = [this](const char *name, int *value) {
    auto *s = new QSpinBox(this);
    s->setObjectName(name);
    // The spin box clamps what it is given: a series number of 0 shows as 1, and OK then stores 1.
    // A null pointer leaves the minimum.
    s->setRange(1, 9999);
    if (value)
      s->setValue(*value);
    return s;
  };
  pnEdit = edit("pnEdit", this);
  // Stands only when there is no attribute record; otherwise the record's own patient name
  // replaces it below.
  pnEdit->setText(patientName);
  form->addRow("Patients name: ", pnEdit);
  SeriesNumberEdit = spin("SeriesNumberEdit", seriesNumber);
  form->addRow("New Series number:", SeriesNumberEdit);
  form->addRow(new QLabel("NB: the series number should be unique for the study", this));
  ImageNumberEdit = spin("ImageNumberEdit", imageNumber);
  form->addRow("New Image number:", ImageNumberEdit);
  form->addRow(new QLabel("Image number for first image in new series", this));
  CompressionCombo = new QComboBox(this);
  CompressionCombo->setObjectName("CompressionCombo");
  // The order of this list matters, because the caller gets the chosen index and not the text.
  for (const std::string &c : NewSeriesCompressions())
    CompressionCombo->addItem(Q(c));
  CompressionCombo->setCurrentIndex(0);
  form->addRow("Compression:", CompressionCombo);
  layout->addLayout(form);

  GroupBox1 = new QGroupBox("Set parameters when saving non-dicom->dicom:", this);
  GroupBox1->setObjectName("GroupBox1");
  auto *group = new QFormLayout(GroupBox1);
  ModalityComboBox = new QComboBox(GroupBox1);
  ModalityComboBox->setObjectName("ModalityComboBox");
  for (const std::string &m : NewSeriesModalities())
    ModalityComboBox->addItem(Q(m));
  ModalityComboBox->setCurrentIndex(0);
  group->addRow("Modality:", ModalityComboBox);
  AccNoEdit = edit("AccNoEdit", GroupBox1);
  group->addRow("Accession number:", AccNoEdit);
  StdUIDEdit = edit("StdUIDEdit", GroupBox1);
  group->addRow("Study instance UID:", StdUIDEdit);
  PIDEdit = edit("PIDEdit", GroupBox1);
  group->addRow("Patient ID: ", PIDEdit);
  PDoBEdit = edit("PDoBEdit", GroupBox1);
  group->addRow("Patient date of birth: ", PDoBEdit);
  SerDescrEdit = edit("SerDescrEdit", GroupBox1);
  group->addRow("Series Descr", SerDescrEdit);
  layout->addWidget(GroupBox1);

  auto *buttons = new QHBoxLayout;
  HelpBitBtn = new QPushButton(TIconManager::Icon(32), "Help", this);
  HelpBitBtn->setObjectName("HelpBitBtn");
  CancelBitBtn = new QPushButton(TIconManager::Icon(7), "Cancel", this);
  CancelBitBtn->setObjectName("CancelBitBtn");
  OKBitBtn = new QPushButton(TIconManager::Icon(47), "OK", this);
  OKBitBtn->setObjectName("OKBitBtn");
  OKBitBtn->setDefault(true);
  buttons->addWidget(HelpBitBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBitBtn);
  buttons->addWidget(OKBitBtn);
  layout->addLayout(buttons);

  // With a record, its values fill the fields. Its study UID is not among them: the field gets a
  // newly created one, which OK writes over the record's.
  if (attributes) {
    PIDEdit->setText(Q(attributes->patientId));
    PDoBEdit->setText(Q(attributes->patientBirthDate));
    AccNoEdit->setText(Q(attributes->accessionNumber));
    SerDescrEdit->setText(Q(attributes->seriesDescription));
    // A modality that is not in the list, such as "PT", selects "OT", and OK then stores "OT".
    ModalityComboBox->setCurrentIndex(NewSeriesModalityIndex(attributes->modality));
    pnEdit->setText(Q(attributes->patientName));
    // Every opening proposes a study of its own.
    StdUIDEdit->setText(Q(DicomIO::createUID(1, 1)));
  } else {
    // Nothing typed here could be stored without a record, so the fields are shown but locked. The
    // patient name stays readable with the text passed by the caller.
    for (QWidget *w : std::initializer_list<QWidget *>{PIDEdit, PDoBEdit, AccNoEdit, ModalityComboBox,
                                                       SerDescrEdit, pnEdit, StdUIDEdit})
      w->setEnabled(false);
  }

  auto *help = new QAction(this);
  help->setObjectName("HelpAction");
  help->setShortcut(QKeySequence(Qt::Key_F1));
  // An action's shortcut works only once the action belongs to a widget; without this line F1
  // would do nothing.
  addAction(help);
  connect(help, &QAction::triggered, this, &TCreateDicomSeriesForm::HelpActionExecute);
  connect(HelpBitBtn, &QPushButton::clicked, this, &TCreateDicomSeriesForm::HelpActionExecute);
  connect(CancelBitBtn, &QPushButton::clicked, this, &TCreateDicomSeriesForm::CancelBitBtnClick);
  connect(OKBitBtn, &QPushButton::clicked, this, &TCreateDicomSeriesForm::OKBitBtnClick);
}

void TCreateDicomSeriesForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Set on showing rather than in the constructor, so each time the dialog appears the focus
  // starts here.
  SeriesNumberEdit->setFocus();
}

// The only place that writes to the caller's variables, so Cancel or closing the window leaves
// them as they were.
void TCreateDicomSeriesForm::OKBitBtnClick() {
  if (seriesNumber)
    *seriesNumber = SeriesNumberEdit->value();
  if (imageNumber)
    *imageNumber = ImageNumberEdit->value();
  if (attributes) {
    // The texts are copied as typed, with no check of the date or UID format.
    attributes->patientId = PIDEdit->text().toStdString();
    attributes->patientBirthDate = PDoBEdit->text().toStdString();
    attributes->studyInstanceUid = StdUIDEdit->text().toStdString();
    attributes->accessionNumber = AccNoEdit->text().toStdString();
    attributes->seriesDescription = SerDescrEdit->text().toStdString();
    attributes->patientName = pnEdit->text().toStdString();
    attributes->modality = ModalityComboBox->currentText().toStdString();
  }
  accept();
}

void TCreateDicomSeriesForm::CancelBitBtnClick() { reject(); }

void TCreateDicomSeriesForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 81); }

bool QtSeriesDialogs::CreateDicomSeries(QWidget *owner, const std::string &patientName, int &seriesNumber,
                                        int &firstImageNumber, DicomSaveInfo *attributes, int &compression) {
  // The dialog lives on the stack, so its combo box can still be read after exec() has returned.
  // The numbers and attributes have already been written by then.
  TCreateDicomSeriesForm dialog(owner, QString::fromStdString(patientName), &seriesNumber, &firstImageNumber,
                                attributes);
  // On Cancel the compression keeps the caller's value too.
  if (dialog.exec() != QDialog::Accepted)
    return false;
  compression = dialog.CompressionCombo->currentIndex();
  return true;
}
