/*
 * Gives the maintenance tests a newly made database and an image store on disk. SetUp opens db on
 * the new file, Image builds a test object whose UIDs and path follow from its numbers, and Add
 * inserts that object and writes a small file where its stored path points. Value and Sql go
 * through the database's path and not through db, so a test can look at the result apart from the
 * connection under test.
 */
#pragma once
// A fresh database with images inserted and their files in the scratch store.

#include "platform/db/IBDatabase.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace maint_test {

// Drops the last character of Store(), because stored paths bring their own leading separator:
// Disk("\\BERT") gives the root followed by "/BERT".
inline std::string StoreRoot() {
  const std::string s = studybase_test::Store();
  return s.substr(0, s.size() - 1);
}

inline std::string Disk(const std::string &relative) {
  std::string p = StoreRoot();
  for (char c : relative)
    p += c == '\\' ? '/' : c;
  return p;
}

class DatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = studybase_test::FreshDatabase();
    db.DatabaseName = path;
    db.UserName = "SYSDBA";
    studydb::DicomDatabase::UseEngine();
    db.Open();
  }
  void TearDown() override { db.Close(); }

  // Inserts the object and writes its file.
  void Add(const studybase_test::TestObject &o, bool file = true) {
    auto p = studybase_test::Parse(o);
    studydb::TDBInsertModule m(nullptr, path);
    // A fatal assertion leaves only this helper; the calling test goes on after it.
    ASSERT_EQ(m.InsertImage(p.get(), false), 0) << m.GetLastError();
    if (file) {
      std::filesystem::create_directories(std::filesystem::path(Disk(o.path)).parent_path());
      std::ofstream(Disk(o.path)) << "DICM";
    }
  }
  static studybase_test::TestObject Image(const std::string &patient, int study, int series, int n) {
    studybase_test::TestObject o;
    o.patientName = patient;
    o.patientID = "ID-" + patient;
    o.studyUID =
        "1.2.3." + patient.substr(0, 1) + std::to_string(patient.size()) + "." + std::to_string(study);
    o.seriesUID = o.studyUID + "." + std::to_string(series);
    o.sopUID = o.seriesUID + "." + std::to_string(n);
    o.instanceNumber = n;
    o.path = "\\" + patient + "\\" + std::to_string(study) + "\\" + std::to_string(series) + "\\" +
             std::to_string(n) + ".dcm";
    return o;
  }
  std::string Value(const std::string &sql, const std::vector<std::string> &params = {}) const {
    return studybase_test::Value(path, sql, params);
  }
  void Sql(const std::string &sql) const { studybase_test::Rows(path, sql); }

public:
  std::string path;
  plat::TIBDatabase db;
};

} // namespace maint_test
