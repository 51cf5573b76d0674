#pragma once
// One logged transfer (a study, series or image transfer of the job queue)
// as the details window shows it, read on a connection of its own to the
// database file.

#include "studydb/DicomDatabase.h"

#include <string>

namespace studybase {

struct TransferDetails {
  std::string header;        // "Logged transfer image details", ...
  std::string dateTimeLabel; // "Acquisiton time:", "Series Date:", "Study date:"
  std::string dateFinishedLabel = "Date finished:";
  std::string status, sendInit, dateFinish = "n/a", receiverName, receiverTitle, patientName, patientId,
                                accessionNo, birthdate, dateTime, additionalInfo;
};

// The first non-zero key decides the kind: image, series, then study. A key
// without a row leaves every value empty and the finish "n/a". Raises
// plat::EIBError when the database cannot be read.
TransferDetails ReadTransferDetails(const std::string &databaseFile, int studyLogUID, int seriesLogUID,
                                    unsigned imageLogUID);
// The same on an open connection.
TransferDetails ReadTransferDetails(studydb::DicomDatabase::Connection &connection, int studyLogUID,
                                    int seriesLogUID, unsigned imageLogUID);

} // namespace studybase
