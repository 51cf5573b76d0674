// InsertImage beside the same statements sent straight through the client
// library (prepared once, one transaction per image): the floor that the
// module's own cost is measured against. Embedded engine, forced writes off
// (where the module's cost shows) and on (where the engine's commit
// dominates); SQLite (WAL, synchronous FULL) runs the same rows for reference.
// Cases: 1,000 single-frame objects in 20 series, one 500-frame object, and
// the resident memory over 10,000 inserts after a warm-up.

#include "benchsupport/RatioReporter.h"
#include "platform/db/FirebirdRoot.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/studybase/bench/RawClient.h"
#include "plugins/studybase/db/DicomDatabase.h"
#include "plugins/studybase/db/TDBInsertModule.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"

#include <ibase.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace studybase_test;

namespace {

const int kImages = 1000;
const int kBigFrames = 500;

std::vector<std::unique_ptr<DicomParser>> &Singles() {
  static std::vector<std::unique_ptr<DicomParser>> parsed = [] {
    std::vector<std::unique_ptr<DicomParser>> v;
    for (int i = 0; i < kImages; ++i) {
      TestObject s = Corpus(i, false);
      s.frames = 1;
      v.push_back(Parse(s));
    }
    return v;
  }();
  return parsed;
}

DicomParser &Big() {
  static std::unique_ptr<DicomParser> p = [] {
    TestObject s = Corpus(0, false);
    s.frames = kBigFrames;
    return Parse(s);
  }();
  return *p;
}

// A fresh database with forced writes as asked.
std::string NewDatabase(bool forcedWrites) {
  const std::string file = FreshDatabase();
  plat::TIBDatabase db;
  db.DatabaseName = file;
  db.UserName = "SYSDBA";
  db.ForcedWrites = forcedWrites;
  db.Open();
  db.Close();
  return file;
}

// ---- the module

void BM_Module(benchmark::State &state) {
  const bool fw = state.range(0) != 0;
  const bool big = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    studybase::DicomDatabase::CloseIdle();
    const std::string db = NewDatabase(fw);
    state.ResumeTiming();
    if (big) {
      TDBInsertModule m(nullptr, db);
      if (m.InsertImage(&Big(), false) != 0)
        state.SkipWithError(m.GetLastError().c_str());
    } else {
      for (auto &p : Singles()) {
        TDBInsertModule m(nullptr, db);
        if (m.InsertImage(p.get(), false) != 0) {
          state.SkipWithError(m.GetLastError().c_str());
          break;
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * (big ? 1 : kImages));
}

// ---- the floor: the client library straight

using Value = std::variant<std::monostate, int64_t, double, std::string>;

struct RawStatement {
  isc_stmt_handle h = 0;
  std::unique_ptr<char[]> in, out;
  std::vector<int64_t> ints;
  std::vector<double> doubles;
  std::vector<short> ind;
  std::vector<char> outData;
  std::vector<short> outInd;
  XSQLDA *In() { return reinterpret_cast<XSQLDA *>(in.get()); }
  XSQLDA *Out() { return reinterpret_cast<XSQLDA *>(out.get()); }

  void Prepare(isc_db_handle *db, isc_tr_handle *tr, const char *sql) {
    CHECK(isc_dsql_allocate_statement(st, db, &h));
    out.reset(new char[XSQLDA_LENGTH(8)]());
    Out()->version = SQLDA_VERSION1;
    Out()->sqln = 8;
    CHECK(isc_dsql_prepare(st, tr, &h, 0, sql, 3, Out()));
    outData.assign(size_t(Out()->sqld) * 300, 0);
    outInd.assign(size_t(Out()->sqld) + 1, 0);
    for (int i = 0; i < Out()->sqld; ++i) {
      Out()->sqlvar[i].sqldata = outData.data() + 300 * i;
      Out()->sqlvar[i].sqlind = &outInd[size_t(i)];
    }
    in.reset(new char[XSQLDA_LENGTH(40)]());
    In()->version = SQLDA_VERSION1;
    In()->sqln = 40;
    CHECK(isc_dsql_describe_bind(st, &h, 1, In()));
    ints.assign(size_t(In()->sqld), 0);
    doubles.assign(size_t(In()->sqld), 0);
    ind.assign(size_t(In()->sqld) + 1, 0);
  }
  void Bind(const std::vector<Value> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
      XSQLVAR &v = In()->sqlvar[i];
      v.sqlind = &ind[i];
      ind[i] = 0;
      if (auto s = std::get_if<std::string>(&values[i])) {
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = 4;
        v.sqllen = short(s->size());
        v.sqldata = const_cast<char *>(s->data());
      } else if (auto n = std::get_if<int64_t>(&values[i])) {
        ints[i] = *n;
        v.sqltype = SQL_INT64 | 1;
        v.sqlscale = 0;
        v.sqllen = 8;
        v.sqldata = reinterpret_cast<char *>(&ints[i]);
      } else if (auto d = std::get_if<double>(&values[i])) {
        doubles[i] = *d;
        v.sqltype = SQL_DOUBLE | 1;
        v.sqllen = 8;
        v.sqldata = reinterpret_cast<char *>(&doubles[i]);
      } else {
        v.sqltype = SQL_TEXT | 1;
        v.sqllen = 0;
        ind[i] = -1;
      }
    }
  }
  // A look-up: true when a row came back.
  bool Find(isc_tr_handle *tr, const std::vector<Value> &values) {
    Bind(values);
    CHECK(isc_dsql_execute(st, tr, &h, 1, In()));
    ISC_STATUS_ARRAY st;
    const ISC_STATUS rc = isc_dsql_fetch(st, &h, 1, Out());
    isc_dsql_free_statement(st, &h, DSQL_close);
    return rc == 0;
  }
  void Exec(isc_tr_handle *tr, const std::vector<Value> &values) {
    Bind(values);
    CHECK(isc_dsql_execute(st, tr, &h, 1, In()));
  }
};

// The statements of the module, in its order.
const char *kRaw[] = {
    R"(SELECT "InstanceUID", "ImageUID", "Path" FROM "InstanceTable" WHERE "ImageUID" = ?)",
    R"(SELECT "SOPInsUID" FROM "ImageLevel" WHERE "SOPInsUID" = ?)",
    R"(SELECT "SerInsUID", "NumSerRelIma" FROM "SeriesLevel" WHERE "SerInsUID" = ?)",
    R"(SELECT "SerInsUID" FROM "MRSeries" WHERE "SerInsUID" = ?)",
    R"(SELECT "StuInsUID", "NumStuRelSer" FROM "StudyLevel" WHERE "StuInsUID" = ?)",
    R"(SELECT "PatID", "PatNam", "NumPatRelStu" FROM "PatientLevel" WHERE "PatID" = ? AND "PatNam" = ?)",
    R"(INSERT INTO "PatientLevel" ("PatNam", "PatID", "PatBirDat", "PatBirTim", "PatSex", "InsertDateTime",
       "NumPatRelStu", "NumPatRelSer", "NumPatRelIma") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(UPDATE "PatientLevel" SET "InsertDateTime" = ? WHERE "PatID" = ? AND "PatNam" = ?)",
    R"(INSERT INTO "StudyLevel" ("StuDat", "StuTim", "AccNum", "StuID", "StuInsUID", "RefPhyNam", "StuDes",
       "PatAge", "PatSiz", "PatWei", "InsertDateTime", "PatParentID", "PatParentName", "NumStuRelSer",
       "NumStuRelIma") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(UPDATE "StudyLevel" SET "InsertDateTime" = ? WHERE "StuInsUID" = ?)",
    R"(INSERT INTO "SeriesLevel" ("Modality", "SerNum", "SerInsUID", "ProNam", "SerDes", "BodParExa", "ViePos",
       "SerDat", "SerTim", "PatPos", "InsertDateTime", "StuParent", "NumSerRelIma")
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(UPDATE "SeriesLevel" SET "InsertDateTime" = ? WHERE "SerInsUID" = ?)",
    R"(INSERT INTO "MRSeries" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(INSERT INTO "ImageLevel" ("ImaNum", "SOPInsUID", "SOPClaUID", "NumOfFrames", "InsertDateTime",
       "SerParent") VALUES (?, ?, ?, ?, ?, ?))",
    R"(INSERT INTO "ImageFrame" ("FrameNum", "SOPInsUID", "SamPerPix", "PhoInt", "Row", "Col", "BitAll",
       "BitSto", "PixRep", "PatOri", "ImageType", "AcqDat", "ContentDate", "AcqTim", "ContentTime", "AcqNum",
       "Echo", "SliceThickness", "ImaPosx", "ImaPosy", "ImaPosz", "ImaOriRx", "ImaOriRy", "ImaOriRz", "ImaOriCx",
       "ImaOriCy", "ImaOriCz", "DiffGradDirx", "DiffGradDiry", "DiffGradDirz", "bValue", "SliceLoc",
       "PixelSpacingR", "PixelSpacingC") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,
       ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(INSERT INTO "InstanceTable" VALUES (?, ?, ?, ?, ?, ?, ?))",
};
enum {
  SelInstance,
  SelImage,
  SelSeries,
  SelMR,
  SelStudy,
  SelPatient,
  InsPatient,
  UpdPatient,
  InsStudy,
  UpdStudy,
  InsSeries,
  UpdSeries,
  InsMR,
  InsImage,
  InsFrame,
  InsInstance,
  kRawCount
};

Value Txt(const char *s) { return std::string(s); }
Value TxtOrNull(const char *s) { return *s ? Value(std::string(s)) : Value(); }
Value Num(const char *s) {
  double d = 0;
  return TDBInsertModule::containsNum(s) && plat::TryStrToFloat(s, d) ? Value(d) : Value();
}

class RawInserter {
public:
  explicit RawInserter(const std::string &file) {
    const char dpb[] = {isc_dpb_version1,
                        isc_dpb_user_name,
                        5,
                        'D',
                        'I',
                        'C',
                        'O',
                        'M',
                        isc_dpb_lc_ctype,
                        4,
                        'U',
                        'T',
                        'F',
                        '8'};
    CHECK(isc_attach_database(st, 0, file.c_str(), &fDb, sizeof dpb, dpb));
    Start();
    for (int i = 0; i < kRawCount; ++i)
      fSt[i].Prepare(&fDb, &fTr, kRaw[i]);
    Commit();
  }
  ~RawInserter() {
    ISC_STATUS_ARRAY st;
    for (auto &s : fSt)
      isc_dsql_free_statement(st, &s.h, DSQL_drop);
    isc_detach_database(st, &fDb);
  }
  void Insert(const DicomParser &p, const std::string &now) {
    Start();
    const std::string sop = p.image.SOPInstanceUID, ser = p.series.SeriesInstanceUID,
                      stu = p.study.StudyInstanceUID, pid = p.patient.PatientID, pn = p.patient.PatientName;
    const bool instance = fSt[SelInstance].Find(&fTr, {sop});
    if (instance) {
      Commit();
      return;
    }
    fSt[SelImage].Find(&fTr, {sop});
    const bool series = fSt[SelSeries].Find(&fTr, {ser});
    const bool mr = fSt[SelMR].Find(&fTr, {ser});
    const bool study = fSt[SelStudy].Find(&fTr, {stu});
    const bool patient = fSt[SelPatient].Find(&fTr, {pid, pn});
    if (!patient)
      fSt[InsPatient].Exec(&fTr, {pn, pid, int64_t(p.patient.PatientBirthDate),
                                  TxtOrNull(p.patient.PatientBirthTime), Txt(p.patient.PatientSex), now,
                                  int64_t(0), int64_t(0), int64_t(0)});
    else
      fSt[UpdPatient].Exec(&fTr, {now, pid, pn});
    const STUDY_INFO &s = p.study;
    if (!study)
      fSt[InsStudy].Exec(&fTr, {int64_t(s.StudyDate), Txt(s.StudyTime), Txt(s.AccessionNumber),
                                Txt(s.StudyID), stu, Txt(s.ReferringPhysicianName),
                                TxtOrNull(s.StudyDescription), TxtOrNull(s.PatientAge), Num(s.PatientSize),
                                Num(s.PatientWeight), now, pid, pn, int64_t(0), int64_t(0)});
    else
      fSt[UpdStudy].Exec(&fTr, {now, stu});
    const SERIES_INFO &e = p.series;
    if (!series)
      fSt[InsSeries].Exec(&fTr, {Txt(e.Modality), int64_t(e.SeriesNumber), ser, TxtOrNull(e.ProtocolName),
                                 TxtOrNull(e.SeriesDescription), TxtOrNull(e.BodyPartExamined),
                                 TxtOrNull(e.ViewPosition), int64_t(e.SeriesDate), Txt(e.SeriesTime),
                                 TxtOrNull(e.PatientPosition), now, stu, int64_t(0)});
    else
      fSt[UpdSeries].Exec(&fTr, {now, ser});
    const MRSERIES_INFO &m = p.mrSeries;
    if (!mr)
      fSt[InsMR].Exec(
          &fTr, {ser, TxtOrNull(m.MRAcquisitionType), TxtOrNull(m.SequenceName), TxtOrNull(m.RepetitionTime),
                 TxtOrNull(m.EchoTime), TxtOrNull(m.NumberOfAverages), TxtOrNull(m.SpacingBetweenSlices),
                 m.NumberOfPhaseEncodingSteps ? Value(int64_t(m.NumberOfPhaseEncodingSteps)) : Value(),
                 TxtOrNull(m.InPlanePhaseEncodingDirection), TxtOrNull(m.FlipAngle), stu});
    fSt[InsImage].Exec(&fTr, {int64_t(p.image.InstanceNumber), sop, Txt(p.image.SOPClassUID),
                              int64_t(p.image.NumberOfFrames), now, ser});
    int n = 0;
    for (const frameInfo *f = &p.frame; f && n < p.image.NumberOfFrames; f = f->next, ++n) {
      std::vector<Value> v = {int64_t(f->FrameNumber),
                              sop,
                              int64_t(f->SamplesPerPixel),
                              Txt(f->PhotometricInterpretation),
                              int64_t(f->Rows),
                              int64_t(f->Columns),
                              int64_t(f->BitsAllocated),
                              int64_t(f->BitsStored),
                              int64_t(f->PixelRepresentation),
                              TxtOrNull(f->PatientOrientation),
                              TxtOrNull(f->ImageType),
                              int64_t(f->AcquisitionDate),
                              int64_t(f->ContentDate),
                              Num(f->AcquisitionTime),
                              Num(f->ContentTime),
                              int64_t(f->AcquisitionNumber),
                              int64_t(f->EchoNumbers),
                              Num(f->SliceThickness)};
      for (int k = 0; k < 3; ++k)
        v.push_back(Num(f->ImagePositionPatient[k]));
      for (int k = 0; k < 6; ++k)
        v.push_back(Num(f->ImageOrientationPatient[k]));
      for (int k = 0; k < 3; ++k)
        v.push_back(Num(f->DiffusionGradientOrientation[k]));
      v.push_back(int64_t(f->DiffusionBValue));
      v.push_back(Num(f->SliceLocation));
      v.push_back(Num(f->PixelSpacing[0]));
      v.push_back(Num(f->PixelSpacing[1]));
      fSt[InsFrame].Exec(&fTr, v);
    }
    fSt[InsInstance].Exec(&fTr, {int64_t(0), sop, Txt(p.instance.SourceApplicationEntityTitle), std::string(),
                                 Txt(p.instance.FilePath), int64_t(p.instance.FileSize),
                                 Txt(p.instance.TransferSyntaxUID)});
    Commit();
  }

private:
  void Start() {
    const char tpb[] = {isc_tpb_version3,
                        isc_tpb_write,
                        isc_tpb_read_committed,
                        isc_tpb_no_rec_version,
                        isc_tpb_wait,
                        isc_tpb_lock_timeout,
                        4,
                        10,
                        0,
                        0,
                        0};
    CHECK(isc_start_transaction(st, &fTr, 1, &fDb, short(sizeof tpb), tpb));
  }
  void Commit() { CHECK(isc_commit_transaction(st, &fTr)); }
  isc_db_handle fDb = 0;
  isc_tr_handle fTr = 0;
  RawStatement fSt[kRawCount];
};

void BM_Floor(benchmark::State &state) {
  const bool fw = state.range(0) != 0;
  const bool big = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = NewDatabase(fw);
    state.ResumeTiming();
    try {
      RawInserter raw(db);
      if (big) {
        raw.Insert(Big(), TDBInsertModule::GetInsertDateTime());
      } else {
        for (auto &p : Singles())
          raw.Insert(*p, TDBInsertModule::GetInsertDateTime());
      }
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
    }
  }
  state.SetItemsProcessed(state.iterations() * (big ? 1 : kImages));
}

// ---- SQLite, for reference: the same rows, counts kept by triggers

const char *kSqliteSchema = R"(
CREATE TABLE PatientLevel (PatNam TEXT NOT NULL, PatID TEXT NOT NULL, PatBirDat INTEGER, PatBirTim TEXT,
  PatSex TEXT, InsertDateTime TEXT, NumPatRelStu INTEGER, NumPatRelSer INTEGER, NumPatRelIma INTEGER,
  PRIMARY KEY (PatID, PatNam));
CREATE TABLE StudyLevel (StuInsUID TEXT PRIMARY KEY, PatParentID TEXT, PatParentName TEXT, StuDes TEXT,
  InsertDateTime TEXT, NumStuRelSer INTEGER, NumStuRelIma INTEGER);
CREATE TABLE SeriesLevel (SerInsUID TEXT PRIMARY KEY, StuParent TEXT, Modality TEXT, InsertDateTime TEXT,
  NumSerRelIma INTEGER);
CREATE TABLE ImageLevel (SOPInsUID TEXT PRIMARY KEY, SerParent TEXT, NumOfFrames INTEGER, InsertDateTime TEXT);
CREATE TABLE ImageFrame (SOPInsUID TEXT, FrameNum INTEGER, Row INTEGER, Col INTEGER, ImaPosx REAL, ImaPosy REAL,
  ImaPosz REAL, PixelSpacingR REAL, PixelSpacingC REAL, PRIMARY KEY (SOPInsUID, FrameNum));
CREATE TABLE InstanceTable (InstanceUID INTEGER PRIMARY KEY, ImageUID TEXT UNIQUE, Path TEXT, FileSize INTEGER);
CREATE TRIGGER ImageCount AFTER INSERT ON ImageLevel BEGIN
  UPDATE SeriesLevel SET NumSerRelIma = NumSerRelIma + NEW.NumOfFrames WHERE SerInsUID = NEW.SerParent; END;
CREATE TRIGGER SeriesCount AFTER UPDATE OF NumSerRelIma ON SeriesLevel BEGIN
  UPDATE StudyLevel SET NumStuRelIma = NumStuRelIma + NEW.NumSerRelIma - OLD.NumSerRelIma
  WHERE StuInsUID = NEW.StuParent; END;
)";

void BM_Sqlite(benchmark::State &state) {
  const bool big = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = Scratch() + "bench.sqlite";
    for (const char *ext : {"", "-wal", "-shm"})
      std::filesystem::remove(file + ext);
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kSqliteSchema, nullptr, nullptr, nullptr);
    const char *sql[] = {
        "SELECT InstanceUID FROM InstanceTable WHERE ImageUID = ?1",
        "SELECT SOPInsUID FROM ImageLevel WHERE SOPInsUID = ?1",
        "SELECT NumSerRelIma FROM SeriesLevel WHERE SerInsUID = ?1",
        "SELECT NumStuRelSer FROM StudyLevel WHERE StuInsUID = ?1",
        "SELECT NumPatRelStu FROM PatientLevel WHERE PatID = ?1 AND PatNam = ?2",
        "INSERT INTO PatientLevel VALUES (?2, ?1, 19700203, NULL, 'unknown', ?3, 0, 0, 0)",
        "UPDATE PatientLevel SET InsertDateTime = ?3 WHERE PatID = ?1 AND PatNam = ?2",
        "INSERT INTO StudyLevel VALUES (?1, ?2, ?3, NULL, ?4, 0, 0)",
        "UPDATE StudyLevel SET InsertDateTime = ?4 WHERE StuInsUID = ?1",
        "INSERT INTO SeriesLevel VALUES (?1, ?2, 'MR', ?3, 0)",
        "UPDATE SeriesLevel SET InsertDateTime = ?3 WHERE SerInsUID = ?1",
        "INSERT INTO ImageLevel VALUES (?1, ?2, ?3, ?4)",
        "INSERT INTO ImageFrame VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        "INSERT INTO InstanceTable (ImageUID, Path, FileSize) VALUES (?1, ?2, ?3)",
    };
    std::vector<sqlite3_stmt *> s(std::size(sql));
    for (size_t i = 0; i < s.size(); ++i)
      sqlite3_prepare_v2(db, sql[i], -1, &s[i], nullptr);
    auto text = [](sqlite3_stmt *q, int i, const char *t) { sqlite3_bind_text(q, i, t, -1, SQLITE_STATIC); };
    auto found = [](sqlite3_stmt *q) {
      const bool row = sqlite3_step(q) == SQLITE_ROW;
      sqlite3_reset(q);
      return row;
    };
    auto run = [](sqlite3_stmt *q) {
      sqlite3_step(q);
      sqlite3_reset(q);
    };
    std::vector<DicomParser *> objects;
    if (big)
      objects.push_back(&Big());
    else
      for (auto &p : Singles())
        objects.push_back(p.get());
    state.ResumeTiming();
    for (DicomParser *p : objects) {
      const std::string now = TDBInsertModule::GetInsertDateTime();
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      text(s[0], 1, p->image.SOPInstanceUID);
      if (found(s[0])) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        continue;
      }
      text(s[1], 1, p->image.SOPInstanceUID);
      found(s[1]);
      text(s[2], 1, p->series.SeriesInstanceUID);
      const bool series = found(s[2]);
      text(s[3], 1, p->study.StudyInstanceUID);
      const bool study = found(s[3]);
      text(s[4], 1, p->patient.PatientID);
      text(s[4], 2, p->patient.PatientName);
      const bool patient = found(s[4]);
      sqlite3_stmt *pq = s[patient ? 6 : 5];
      text(pq, 1, p->patient.PatientID);
      text(pq, 2, p->patient.PatientName);
      text(pq, 3, now.c_str());
      run(pq);
      sqlite3_stmt *sq = s[study ? 8 : 7];
      text(sq, 1, p->study.StudyInstanceUID);
      if (!study) {
        text(sq, 2, p->patient.PatientID);
        text(sq, 3, p->patient.PatientName);
      }
      text(sq, 4, now.c_str());
      run(sq);
      sqlite3_stmt *eq = s[series ? 10 : 9];
      text(eq, 1, p->series.SeriesInstanceUID);
      if (!series)
        text(eq, 2, p->study.StudyInstanceUID);
      text(eq, 3, now.c_str());
      run(eq);
      text(s[11], 1, p->image.SOPInstanceUID);
      text(s[11], 2, p->series.SeriesInstanceUID);
      sqlite3_bind_int(s[11], 3, p->image.NumberOfFrames);
      text(s[11], 4, now.c_str());
      run(s[11]);
      int n = 0;
      for (const frameInfo *f = &p->frame; f && n < p->image.NumberOfFrames; f = f->next, ++n) {
        text(s[12], 1, p->image.SOPInstanceUID);
        sqlite3_bind_int(s[12], 2, f->FrameNumber);
        sqlite3_bind_int(s[12], 3, f->Rows);
        sqlite3_bind_int(s[12], 4, f->Columns);
        for (int k = 0; k < 3; ++k)
          sqlite3_bind_double(s[12], 5 + k, std::atof(f->ImagePositionPatient[k]));
        sqlite3_bind_double(s[12], 8, std::atof(f->PixelSpacing[0]));
        sqlite3_bind_double(s[12], 9, std::atof(f->PixelSpacing[1]));
        run(s[12]);
      }
      text(s[13], 1, p->image.SOPInstanceUID);
      text(s[13], 2, p->instance.FilePath);
      sqlite3_bind_int64(s[13], 3, p->instance.FileSize);
      run(s[13]);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.PauseTiming();
    for (sqlite3_stmt *q : s)
      sqlite3_finalize(q);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (big ? 1 : kImages));
}

// ---- memory over many inserts

long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return 0;
}

void BM_ModuleRss(benchmark::State &state) {
  for (auto _ : state) {
    studybase::DicomDatabase::CloseIdle();
    const std::string db = NewDatabase(false);
    int next = 0;
    auto insert = [&](int count) {
      for (int k = 0; k < count; ++k, ++next) {
        TestObject s = Corpus(next % kImages, false);
        s.frames = 1;
        s.sopUID += "." + std::to_string(next);
        auto p = Parse(s);
        TDBInsertModule m(nullptr, db);
        if (m.InsertImage(p.get(), false) != 0) {
          state.SkipWithError(m.GetLastError().c_str());
          return;
        }
      }
    };
    insert(int(state.range(0)));
    const long before = RssKiB();
    insert(10000);
    state.counters["rss_growth_MB"] = double(RssKiB() - before) / 1024.0;
  }
}

// Building and parsing the objects alone, which both cases above do too.
void BM_ParseRss(benchmark::State &state) {
  for (auto _ : state) {
    int next = 0;
    auto parse = [&](int count) {
      for (int k = 0; k < count; ++k, ++next) {
        TestObject s = Corpus(next % kImages, false);
        s.frames = 1;
        s.sopUID += "." + std::to_string(next);
        benchmark::DoNotOptimize(Parse(s));
      }
    };
    parse(int(state.range(0)));
    const long before = RssKiB();
    parse(10000);
    state.counters["rss_growth_MB"] = double(RssKiB() - before) / 1024.0;
  }
}

// The same for the client library straight: what the engine itself grows by.
void BM_FloorRss(benchmark::State &state) {
  for (auto _ : state) {
    const std::string db = NewDatabase(false);
    try {
      RawInserter raw(db);
      int next = 0;
      auto insert = [&](int count) {
        for (int k = 0; k < count; ++k, ++next) {
          TestObject s = Corpus(next % kImages, false);
          s.frames = 1;
          s.sopUID += "." + std::to_string(next);
          auto p = Parse(s);
          raw.Insert(*p, TDBInsertModule::GetInsertDateTime());
        }
      };
      insert(int(state.range(0)));
      const long before = RssKiB();
      insert(10000);
      state.counters["rss_growth_MB"] = double(RssKiB() - before) / 1024.0;
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
    }
  }
}

} // namespace

BENCHMARK(BM_Module)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Floor)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sqlite)
    ->ArgsProduct({{1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ModuleRss)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseRss)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorRss)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Singles();
  Big();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("InsertImage time / the same statements straight through the client library");
  rep.PrintRatio("1,000 images, forced writes off", "BM_Module/0/0", "BM_Floor/0/0", "goal: within 1.15");
  rep.PrintRatio("500-frame image, forced writes off", "BM_Module/0/1", "BM_Floor/0/1", "goal: within 1.15");
  rep.PrintRatio("1,000 images, forced writes on", "BM_Module/1/0", "BM_Floor/1/0",
                 "the engine's commit dominates");
  rep.PrintRatio("500-frame image, forced writes on", "BM_Module/1/1", "BM_Floor/1/1");
  rep.PrintTitle("SQLite (WAL, synchronous FULL) time / the floor with forced writes on, for reference");
  rep.PrintRatio("1,000 images", "BM_Sqlite/1/0", "BM_Floor/1/0");
  rep.PrintRatio("500-frame image", "BM_Sqlite/1/1", "BM_Floor/1/1");
  std::printf("\nImages per second: 1,000 / the times above; resident memory growth over 10,000 inserts: "
              "rss_growth_MB above (goal: within 2 MB).\n");
  studybase::DicomDatabase::CloseIdle();
  benchmark::Shutdown();
  return 0;
}
