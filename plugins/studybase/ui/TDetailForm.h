#pragma once
// "Details": one logged transfer of the job queue (a study, series or image
// transfer) with its state, times, destination and patient, read on a
// connection of its own to the database file when shown.

#include "studydb/DicomDatabase.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

class TDetailForm : public QDialog {
  Q_OBJECT
public:
  // Opens the connection; raises (plat::EIBError) when it cannot.
  TDetailForm(QWidget *owner, int studyLogUID, int seriesLogUID, unsigned imageLogUID,
              const std::string &databaseFile);
  ~TDetailForm() override;

  QLabel *Header, *Status, *SendInit, *DateFinished, *DateFinish, *ReceiverName, *ReceiverTitle, *PatientName,
      *PatientId, *AccessionNo, *Birthdate, *DateTimeLabel, *DateTime, *AdditionalInfo;
  QPushButton *CloseButton;

  // Queries and fills the labels.
  void FormShow();
  void CloseButtonClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  int studyLogUID, seriesLogUID;
  unsigned imageLogUID;
  studydb::DicomDatabase::Lease fConnection;
};
