#pragma once
// What the savers need of the database window: the series number to propose
// for a study and the database file. The headless functions serve the
// database window and the savers alike; the savers take them through
// TDBFormServices, so that a caller (or a test) can point them elsewhere.

#include <string>

namespace studybase {
// The program's database file: the database folder followed by "DicomDB.ib".
std::string GetDBFile();
// 20 when the study's series hold no number of 20 or more (or none at all),
// else one more than the highest. Raises plat::EIBError when the file cannot be read.
int GetHighestSeriesNo(const std::string &dbFile, const std::string &studyInstanceUid);
} // namespace studybase

class TDBFormServices {
public:
  virtual ~TDBFormServices() = default;
  virtual std::string GetDBFile() { return studybase::GetDBFile(); }
  // The number is only a proposal the user may change: a database that
  // cannot be read proposes 20.
  virtual int GetHighestSeriesNo(const std::string &studyInstanceUid);
};
