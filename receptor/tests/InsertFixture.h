#pragma once
// The service's database for the insertion tests: a fresh copy of the
// schema's database put where the service opens it (DicomDB.ib of the
// database folder under the test's common folder), and test objects.

#include "receptor/service/ReceptorFilesFolders.h"
#include "studydb/DicomDatabase.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <filesystem>
#include <string>

namespace receptor_test {

inline std::string ServiceDatabase() { return ReceptorFilesFolders::getDBFolder() + "DicomDB.ib"; }

// Replaces the service's database by a fresh one; its path.
inline std::string FreshServiceDatabase() {
  const std::string path = ServiceDatabase();
  studydb::DicomDatabase::CloseIdle(path);
  std::filesystem::remove(path);
  std::filesystem::copy_file(studydb_test::FreshDatabase(), path);
  return path;
}

// Image n of a series (of study 1.2.826.0.1.1 unless changed).
inline studydb_test::TestObject Image(int n, const std::string &series = "1.2.826.0.1.1.1") {
  studydb_test::TestObject s;
  s.seriesUID = series;
  s.sopUID = series + "." + std::to_string(n);
  s.instanceNumber = n;
  s.path = "\\P\\S\\" + std::to_string(n) + ".dcm";
  return s;
}

} // namespace receptor_test
