#pragma once
// The header summary of one DICOM file that the file browsers and folder
// searches list, filter and sort files by before anything is loaded. Plain
// data filled by ImageRead::GetFileInfo: numbers are 0 and texts absent when
// the file lacks the attribute. Copies own their own texts.

#include <cstdint>
#include <optional>
#include <string>

struct ShortFileInfo {
  float repetitionTime = 0; // ms (0018,0080)
  float echoTime = 0;       // ms (0018,0081)
  int32_t echoNumber = 0;   // (0018,0086)
  float flipAngle = 0;      // degrees (0018,1314)
  int32_t seriesNumber = 0; // (0020,0011)
  int32_t imageNumber = 0;  // instance number (0020,0013)
  int32_t acquisitionNumber = 0;
  std::optional<std::string> studyDate;
  std::optional<std::string> scanningSequence; // its first value
  std::optional<std::string> sequenceName;
  std::optional<std::string> imageComments;
  // "Anonymous" when the file has no patient name; storedPatientName stays absent then.
  std::optional<std::string> patientName;
  std::optional<std::string> contentTime;
  std::optional<std::string> acquisitionTime;
  std::optional<std::string> triggerTime;
  std::optional<std::string> imageType; // all values joined by "\"
  std::optional<std::string> seriesDescription;
  std::optional<std::string> protocolName;  // Acquisition Protocol Name (0018,9423)
  std::optional<std::string> imagePosition; // all values joined by "\"
  std::optional<std::string> studyId;
  std::optional<std::string> studyDescription;
  std::optional<std::string> storedPatientName;
  std::optional<std::string> userDefinedValue; // the attribute the caller names
};
