/*
 * Sets up the state a log page test works on and pins what would otherwise vary between runs. The
 * member initializers create the listener, the database, a lease on it and the page; SetUp then
 * directs commands to the listener and replaces the page's time, refresh and error hooks. Tests
 * insert images first, then a study transfer, then its series transfers, because the series helper
 * needs the key the study helper returns. Results are read back through the page's query or
 * straight from the tables.
 */
#pragma once
// The log page's tests: a fresh database with images inserted as the
// receiver inserts them, log rows written as the service writes them, and a
// command listener on the configured port noting what it was sent.

#include "platform/db/IBDatabase.h"
#include "plugins/studybase/joblog/TLogDBModule.h"
#include "plugins/studybase/logpage/TransferLog.h"
#include "plugins/studybase/tests/CommandListener.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/ReceptorAttrib.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace log_test {

using studybase_test::Rows;
using studybase_test::Value;
using Listener = studybase_test::CommandServer;

struct LogTest : ::testing::Test {
  void SetUp() override {
    // The settings object is shared by the whole process, so the port outlives the test; each
    // SetUp overwrites it with the port of its own listener.
    ReceptorAttrib::GetInstance()->quillPort = listener.Port();
    TLogDBModule::CommandWaitMs = 0;
    // StudyLog writes RemoteUID 1, so a remote entity with that uid has to exist before the
    // details can show a receiver.
    Rows(db, "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"storageSCPTitle\", \"storageNode\", "
             "\"storagePort\") VALUES (1, 'PACS', 'PACS_AE', 'pacs.local', 104)");
    page->sleep = [](int) {};
    // Today is fixed on the day of the helpers' default start times, so a row written without a
    // time falls on today whatever the real date is.
    page->clock = [] {
      return studybase::Date{std::chrono::year{2026}, std::chrono::June, std::chrono::day{15}};
    };
    // Set by hand because the page was already constructed when its clock was replaced.
    page->filter.to = page->clock();
    page->refreshDatabase = [this] { ++databaseRefreshes; };
    page->error = [this](const std::string &caption, const std::string &text) {
      errors.push_back(caption + "|" + text);
    };
  }
  // The page goes first because it was built on the lease's database; the lease is released last.
  void TearDown() override {
    page.reset();
    TLogDBModule::DeleteInstance();
    lease.reset();
  }

  // `count` images of one series of a study of a patient.
  void Images(const std::string &patient, const std::string &study, const std::string &series, int count) {
    studydb::TDBInsertModule insert(nullptr, db);
    for (int i = 0; i < count; ++i) {
      studybase_test::TestObject o;
      o.patientName = patient;
      o.patientID = "ID-" + patient;
      o.studyUID = study;
      o.seriesUID = series;
      o.sopUID = series + "." + std::to_string(i + 1);
      o.instanceNumber = i + 1;
      o.path = "\\P\\" + std::to_string(i + 1) + ".dcm";
      auto p = studybase_test::Parse(o);
      // A failed ASSERT leaves this helper but not the calling test, which goes on with fewer
      // images.
      ASSERT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
    }
  }
  // The row goes in with key 0 and the key the database gave it is read back by name, so the name
  // has to be unique in the table.
  int LogUser(const std::string &user) {
    Rows(db, "INSERT INTO \"Log\" (\"LogUID\", \"user\") VALUES (0, ?)", {user});
    return std::stoi(Value(db, "SELECT \"LogUID\" FROM \"Log\" WHERE \"user\" = ?", {user}));
  }
  int StudyLog(const std::string &study, int logUID, const std::string &status,
               const std::string &start = "2026.06.15 10:00:00") {
    Rows(db,
         "INSERT INTO \"StudiesLog\" (\"LogStUID\", \"StuInsUID\", \"RemoteUID\", \"LogUID\", \"status\", "
         "\"start_datetime\", \"finish_datetime\") VALUES (0, ?, 1, ?, ?, ?, ?)",
         {study, std::to_string(logUID), status, start, start});
    // The highest key is taken as the row just written, which holds while keys rise and nothing
    // else inserts. The start time also served as the finish time.
    return std::stoi(Value(db, "SELECT MAX(\"LogStUID\") FROM \"StudiesLog\""));
  }
  // A series transfer with one image row per status.
  int SeriesLog(int studyLog, const std::string &series, const std::string &status,
                const std::vector<std::string> &images, const std::string &start = "2026.06.15 10:00:00",
                const std::string &finish = "2026.06.15 10:00:00") {
    Rows(db,
         "INSERT INTO \"SeriesLog\" (\"LogSeUID\", \"LogStUID\", \"SerInsUID\", \"status\", "
         "\"start_datetime\", "
         "\"finish_datetime\", \"info\") VALUES (0, ?, ?, ?, ?, ?, 'from scanner')",
         {std::to_string(studyLog), series, status, start, finish});
    const std::string uid = Value(db, "SELECT MAX(\"LogSeUID\") FROM \"SeriesLog\"");
    // images[0] goes with image UID series.1, images[1] with series.2. An empty list leaves the
    // series transfer without image rows.
    for (size_t i = 0; i < images.size(); ++i)
      Rows(db,
           "INSERT INTO \"ImageLog\" (\"LogImUID\", \"LogSeUID\", \"SOPInsUID\", \"status\", "
           "\"start_datetime\", \"finish_datetime\") VALUES (0, ?, ?, ?, ?, ?)",
           {uid, series + "." + std::to_string(i + 1), images[i], start, finish});
    return std::stoi(uid);
  }
  // Table and column names cannot be bound as parameters, so they are pasted into the statement;
  // the key value is bound.
  std::string Status(const char *table, const char *key, int uid) {
    return Value(db, std::string("SELECT \"status\" FROM \"") + table + "\" WHERE \"" + key + "\" = ?",
                 {std::to_string(uid)});
  }
  // The UIDs of the listed rows in list order.
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    // This is the page's own cursor, and the loop leaves it at the end; position it again before
    // an action that needs a current row.
    plat::TIBQuery &q = page->LogQuery();
    for (q.First(); !q.Eof(); q.Next())
      out.push_back(q.FieldByName("UID").AsString());
    return out;
  }

  // Declaration order matters from here on: the lease is acquired on db, and the page is built on
  // the lease's database.
  Listener listener;
  std::string db = studybase_test::FreshDatabase();
  studydb::DicomDatabase::Lease lease = studydb::DicomDatabase::Acquire(db);
  std::unique_ptr<studybase::TTransferLog> page =
      std::make_unique<studybase::TTransferLog>(lease->Database());
  int databaseRefreshes = 0;
  std::vector<std::string> errors;
};

} // namespace log_test
