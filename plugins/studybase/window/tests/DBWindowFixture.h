/*
 * Each test fills the tables through DBRows, whose rows other connections see only once they are
 * committed, so it has to commit or go out of scope before the browser reads. FakeHost offers its
 * FakeMainForm as the main window, where a load ends as an entry in `calls`. FakeUserIO stands in
 * for the dialogs: a test sets the answers beforehand and looks through the recorded lists
 * afterwards.
 */
#pragma once
// The database window's test world: rows written straight into a fresh
// database, a host whose main window records what it is asked to load, and
// a desktop that records messages, tips, documents and manual pages and
// answers questions as the test says.

#include "modloader/MainFormInterface.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Classes.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "plugins/studybase/window/TDBUserIO.h"
#include "studydb/DicomDatabase.h"
#include "testsupport/FakeHost.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dbwindow_test {

// Writes rows through one connection (as SYSDBA); committed by Commit or the destructor.
class DBRows {
public:
  explicit DBRows(const std::string &db) : fTr(fDb) {
    studydb::DicomDatabase::UseEngine();
    fDb.DatabaseName = studydb::DicomDatabase::ConnectionName(db);
    fDb.UserName = "SYSDBA";
    fDb.Open();
  }
  ~DBRows() { Commit(); }
  DBRows(const DBRows &) = delete;
  DBRows &operator=(const DBRows &) = delete;

  // Values as text; std::nullopt is NULL.
  void Exec(const std::string &sql, const std::vector<std::optional<std::string>> &params) {
    // Values are bound by position and all as text, numbers too, so the list must follow the order
    // of the question marks.
    plat::TIBQuery q(fDb, fTr);
    q.SetSQL(sql);
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i])
        q.SetString(int(i), *params[i]);
      else
        q.SetNull(int(i));
    q.ExecSQL();
  }
  void Commit() {
    // Makes a second call harmless, such as the destructor's after an explicit Commit.
    if (fTr.InTransaction())
      fTr.Commit();
  }

  void Patient(const std::string &name, const std::string &id,
               const std::string &inserted = "2020.01.01 00:00:00") {
    Exec(R"(INSERT INTO "PatientLevel" ("PatNam", "PatID", "InsertDateTime") VALUES (?, ?, ?))",
         {name, id, inserted});
  }
  // date "" is NULL.
  void Study(const std::string &uid, const std::string &patientId, const std::string &patientName,
             const std::string &date, const std::string &studyId = "1",
             const std::string &inserted = "2020.01.01 00:00:00") {
    // A study names its patient by both ID and name, and both have to match the patient's row.
    // Mind the order: the ID comes first here, while Patient takes the name first.
    Exec(R"(INSERT INTO "StudyLevel" ("StuInsUID", "PatParentID", "PatParentName", "StuDat", "StuID",)"
         R"( "InsertDateTime") VALUES (?, ?, ?, ?, ?, ?))",
         {uid, patientId, patientName, date.empty() ? std::nullopt : std::optional<std::string>(date),
          studyId, inserted});
  }
  void Series(const std::string &uid, const std::string &studyUid, const std::string &modality, int number,
              const std::string &inserted = "2020.01.01 00:00:00") {
    Exec(R"(INSERT INTO "SeriesLevel" ("SerInsUID", "StuParent", "Modality", "SerNum", "InsertDateTime"))"
         R"( VALUES (?, ?, ?, ?, ?))",
         {uid, studyUid, modality, std::to_string(number), inserted});
  }
  using Text = std::optional<std::string>;
  struct Frame {
    // Values left out are stored as NULL: Frame(3, "1") has an echo but neither position nor time.
    Frame(int n, Text e = {}, Text px = {}, Text py = {}, Text pz = {}, Text t = {})
        : number(n), echo(std::move(e)), x(std::move(px)), y(std::move(py)), z(std::move(pz)),
          time(std::move(t)) {}
    int number;
    Text echo, x, y, z, time;
  };
  // One image (a file of `path`, "" for NULL) with its frames.
  void Image(const std::string &sop, const std::string &seriesUid, const std::string &path,
             const std::vector<Frame> &frames, const std::string &sopClass = "1.2.840.10008.5.1.4.1.1.4") {
    // Spreads one file over three tables joined by the image's UID. With three frames there is one
    // image row with a frame count of 3, three frame rows, and a single row for the path.
    Exec(
        R"(INSERT INTO "ImageLevel" ("SOPInsUID", "SerParent", "SOPClaUID", "NumOfFrames", "InsertDateTime"))"
        R"( VALUES (?, ?, ?, ?, '2020.01.01 00:00:00'))",
        {sop, seriesUid, sopClass, std::to_string(frames.size())});
    for (const Frame &f : frames)
      Exec(
          R"(INSERT INTO "ImageFrame" ("SOPInsUID", "FrameNum", "SamPerPix", "PhoInt", "Row", "Col", "BitAll",)"
          R"( "BitSto", "PixRep", "Echo", "ImaPosx", "ImaPosy", "ImaPosz", "AcqTim"))"
          R"( VALUES (?, ?, 1, 'MONOCHROME2', 8, 8, 16, 12, 0, ?, ?, ?, ?, ?))",
          {sop, std::to_string(f.number), f.echo, f.x, f.y, f.z, f.time});
    Exec(R"(INSERT INTO "InstanceTable" ("ImageUID", "Path") VALUES (?, ?))",
         {sop, path.empty() ? std::nullopt : std::optional<std::string>(path)});
  }

private:
  // Declared before fTr, which is constructed from it.
  plat::TIBDatabase fDb;
  plat::TIBTransaction fTr;
};

// What one loadImages call was given; the progress callback and the last flag are not kept.
struct LoadCall {
  std::vector<std::string> files;
  int echoes, slices, dynamics;
  bool noWindow;
};

class FakeMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return component; }
  void loadImages(plat::TStringList *files, int e, int s, int t, bool noWindow, LoadProgressCallback, void *,
                  bool) override {
    // The names are copied before the caller's list is emptied, so code that reads its list after
    // the call finds nothing in it.
    calls.push_back({files->Lines(), e, s, t, noWindow});
    files->Clear();
  }
  void runBolusflow() override {}
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override {}
  void runMPRReformat() override {}
  std::vector<LoadCall> calls;
  QWidget *component = nullptr;
};

// The test host, with the main window that loads from the database reach.
class FakeHost : public velm_test::FakeHost {
public:
  // Points the base class at the member below, so the main window lives exactly as long as the
  // host.
  FakeHost() { mainFormIF = &mainForm; }
  FakeMainForm mainForm;
};

struct Shown {
  int icon, buttons;
  std::string headline, text;
};

class FakeUserIO : public TDBUserIO {
public:
  int Message(int icon, int dialogType, const std::string &headline, const std::string &text) override {
    messages.push_back({icon, dialogType, headline, text});
    // Answers are used up from the front, and an empty queue gives 1: with 2 queued, the first
    // message returns 2 and the next returns 1.
    if (answers.empty())
      return 1;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void Tip(const std::string &tag, const std::string &text, const std::string &caption) override {
    // Shares the message type: the tag goes in front of the text, as in "RawData|...", and the
    // caption becomes the headline. Tips are recorded even when their tag is switched off.
    tips.push_back({0, 0, caption, tag + "|" + text});
  }
  int Question(const std::string &tag, const std::string &text) override {
    // Recorded before the tag is looked up, so `questions` also holds those answered with -1,
    // which a user would not have seen.
    questions.push_back(text);
    for (const std::string &t : suppressed)
      if (t == tag)
        return -1;
    return questionAnswer;
  }
  void SuppressTag(const std::string &tag) override { suppressed.push_back(tag); }
  void OpenDocument(const std::string &path) override { documents.push_back(path); }
  // Packs both numbers into one: chapter 3, section 12 is kept as 312, which is unambiguous for
  // sections below 100.
  void OpenManual(int chapter, int section) override { manual.push_back(chapter * 100 + section); }
  // Counts up and down, so 0 after an action shows that each hourglass set was also taken away.
  void Busy(bool on) override { busy += on ? 1 : -1; }
  TSaveHost *SaveHost() override { return saveHost; }

  std::vector<Shown> messages, tips;
  std::deque<int> answers;
  std::vector<std::string> questions, suppressed, documents;
  std::vector<int> manual;
  int questionAnswer = 1;
  int busy = 0;
  // Stays null unless the test provides one.
  TSaveHost *saveHost = nullptr;
};

} // namespace dbwindow_test
