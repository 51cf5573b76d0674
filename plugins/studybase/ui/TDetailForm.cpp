/*
 * Builds a read-only dialog of caption and value labels and fills it from one logged transfer when
 * it is shown. The constructor takes the database connection and lays out the labels; the show
 * event then has FormShow run the query and write the result into them. The close button gives the
 * connection back first, so a later FormShow would leave the labels untouched.
 */
#include "plugins/studybase/ui/TDetailForm.h"

#include "plugins/studybase/logpage/TransferDetails.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// The connection is taken in the initialiser list, so when that raises, no label has been built
// yet.
TDetailForm::TDetailForm(QWidget *owner, int studyLogUID, int seriesLogUID, unsigned imageLogUID,
                         const std::string &databaseFile)
    : QDialog(owner), studyLogUID(studyLogUID), seriesLogUID(seriesLogUID), imageLogUID(imageLogUID),
      fConnection(studydb::DicomDatabase::Acquire(databaseFile)) {
  setWindowTitle("Details");
  auto *grid = new QGridLayout(this);
  Header = new QLabel("Header", this);
  QFont big = Header->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  Header->setFont(big);
  grid->addWidget(Header, 0, 0, 1, 2);
  int row = 1;
  // Puts a caption and a new value label into the next grid row and returns the caption for
  // callers that keep it. The row counter is shared: the eleven calls fill rows 1 to 11, which
  // leaves row 12 for the button.
  auto line = [&](QLabel *label, QLabel *&value) {
    value = new QLabel(this);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    ++row;
    return label;
  };
  line(new QLabel("Status:", this), Status);
  line(new QLabel("Date sending initialized:", this), SendInit);
  DateFinished = line(new QLabel("Date finished:", this), DateFinish);
  line(new QLabel("Receiver name:", this), ReceiverName);
  line(new QLabel("Receiver title:", this), ReceiverTitle);
  line(new QLabel("Patient name:", this), PatientName);
  line(new QLabel("Patient ID:", this), PatientId);
  line(new QLabel("Accession number:", this), AccessionNo);
  line(new QLabel("Patient birth date:", this), Birthdate);
  // The caption starts empty; its text comes from the query, as the wording depends on the record.
  DateTimeLabel = line(new QLabel(this), DateTime);
  line(new QLabel("Additional information:", this), AdditionalInfo);
  AdditionalInfo->setWordWrap(true);
  CloseButton = new QPushButton("Close", this);
  grid->addWidget(CloseButton, row, 1, Qt::AlignRight);
  connect(CloseButton, &QPushButton::clicked, this, &TDetailForm::CloseButtonClick);
}

TDetailForm::~TDetailForm() = default;

void TDetailForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

void TDetailForm::FormShow() {
  if (!fConnection)
    return;
  const studybase::TransferDetails d =
      studybase::ReadTransferDetails(*fConnection, studyLogUID, seriesLogUID, imageLogUID);
  auto set = [](QLabel *l, const std::string &s) { l->setText(QString::fromStdString(s)); };
  // An empty header keeps the text already there, while the other labels are overwritten even with
  // an empty string.
  if (!d.header.empty())
    set(Header, d.header);
  set(DateTimeLabel, d.dateTimeLabel);
  set(DateTime, d.dateTime);
  set(Status, d.status);
  set(SendInit, d.sendInit);
  set(AdditionalInfo, d.additionalInfo);
  set(ReceiverName, d.receiverName);
  set(ReceiverTitle, d.receiverTitle);
  set(PatientName, d.patientName);
  set(PatientId, d.patientId);
  set(AccessionNo, d.accessionNo);
  set(Birthdate, d.birthdate);
  set(DateFinished, d.dateFinishedLabel);
  set(DateFinish, d.dateFinish);
}

void TDetailForm::CloseButtonClick() {
  // Without this the connection would stay taken until the dialog is destroyed.
  fConnection.reset();
  close();
}
