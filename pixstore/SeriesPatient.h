#pragma once
// Whose series an analysis combines. A series names its patient through the
// attributes of its current image (Patient ID and Patient's Name); two
// series are of different patients when both carry an ID and the IDs
// differ, or both carry a name and the names differ. A series without
// either (raw data, most NIfTI files) is of no known patient and matches
// any. Adding another patient's series to an analysis is a question to the
// user, never a silent choice. Main thread only (the question is a message box).

#include <initializer_list>
#include <string>

class WinDomainInterface;

struct SeriesPatient {
  std::string id, name; // empty when the series does not carry them
};

SeriesPatient PatientOf(WinDomainInterface *series);

bool OtherPatient(const SeriesPatient &a, const SeriesPatient &b);

// The question that names both patients: the series' caption and patient,
// then the patient the analysis holds.
std::string OtherPatientQuestion(const std::string &caption, const SeriesPatient &offered,
                                 const SeriesPatient &held);

// True when `offered` may join an analysis that holds the series `held`
// (nulls, and `offered` itself, are skipped): at once when every held series
// is of the same patient (or of none known), else when the user answers Yes
// to the question about the first held series of another patient.
bool AcceptPatientOf(WinDomainInterface *offered, std::initializer_list<WinDomainInterface *> held);
