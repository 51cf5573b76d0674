#pragma once
// The loading wizard's rules without widgets: list item texts and their
// order, the patient filter, the checks of a series selection and the order
// in which it loads, the diffusion labels, the thumbnails' grey mapping, and
// the database reads and writes of its pages.

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
}

namespace studybase::wizard {

// Both texts numbers: numeric order; else case-insensitive; -1, 0 or 1.
int CompareItems(const std::string &a, const std::string &b);
// Items (";"-separated) by one column; equal ones by column 1 when sorting
// by column 0, else by column 0.
int CompareRows(const std::string &a, const std::string &b, int column);
// Column i of an item ("" past the end).
std::string Part(const std::string &item, int column);

// The filter text for the patient list (name;ID;;gender), gender 'M', 'F',
// 'O' or 0 for any.
std::string PatientFilter(const std::string &name, const std::string &id, char gender);

enum SeriesType { stBold, stDTI, stStructural, stOther };
SeriesType TypeOf(const std::string &volumeType);

// The selected series of each type, by list position in list order.
struct Selection {
  std::vector<int> bold, dti, structural, other;
};
// Counts the selected series (position, volume type); an empty text when the
// selection may be loaded, else the warning to show ("LOAD WARNING").
std::string CheckSelection(const std::vector<std::pair<int, std::string>> &selected, Selection &out);

struct LoadStep {
  SeriesType type;
  int position;
  std::string label;
};
// BOLD, then DTI, then the structural series, each with its label; numbered
// of all selected series.
std::vector<LoadStep> LoadPlan(const Selection &selection);

// "30" or "30  (5 rep.)".
std::string DirectionsLabel(int directions, int repetitions);

// Every patient as an item: name;ID;birth date;sex;last insert;series.
std::vector<std::string> PatientRows(plat::TIBDatabase &db);
// The patient's series as items: number;type;modality;description;protocol;
// images;UID, ordered by number; an empty type reads "UNKNOWN".
std::vector<std::string> SeriesRows(plat::TIBDatabase &db, const std::string &patientID,
                                    const std::string &patientName);
// Stores the series' volume type; raises on failure.
void SetVolumeType(plat::TIBDatabase &db, const std::string &seriesUid, const std::string &type);

} // namespace studybase::wizard
