#pragma once
// The identity a series that does not come from DICOM files (NIfTI data, for
// example) gets when it is saved as DICOM: filled in the create-series
// dialog, or carried by the batch settings for unattended runs.

#include <string>

struct DicomSaveInfo {
  std::string patientId;
  std::string patientBirthDate;
  std::string studyInstanceUid;
  std::string accessionNumber;
  std::string modality;
  std::string seriesDescription;
  std::string patientName;
};

// The name the file dialogs give the record.
using DcmAttr = DicomSaveInfo;
