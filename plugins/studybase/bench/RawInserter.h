/*
 * Writes one parsed image at a time into the database through prepared client-library statements.
 * The constructor attaches and prepares the whole statement table; each insertion then starts a
 * transaction, looks up the existing rows, inserts or updates level by level and commits. Values
 * travel as variants that are bound to a statement's descriptor by pointer just before it
 * executes. The SQL table, the enum and the statement array share one index, so their order has to
 * agree. Failed calls made through CHECK raise an exception with the library's text.
 */
#pragma once
// The statements of the insertion sent straight through the client library:
// each prepared once per attachment, one transaction per image, the same
// rows and the same order as the module's. The benchmarks measure the
// module, and the saves that call it, against this floor.

#include "platform/rtl/SysUtils.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/bench/RawClient.h"
#include "tagkit/DicomParser.h"

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace studybase_bench {

using namespace studydb_bench;

using Value = std::variant<std::monostate, int64_t, double, std::string>;

// One prepared statement with the buffers its descriptors point into. The vectors are sized in
// Prepare and not resized afterwards, so those pointers stay valid from one execution to the next.
struct RawStatement {
  isc_stmt_handle h = 0;
  // Raw bytes, because an XSQLDA is a header followed by a variable number of column entries; In
  // and Out give the typed view.
  std::unique_ptr<char[]> in, out;
  std::vector<int64_t> ints;
  std::vector<double> doubles;
  std::vector<short> ind;
  std::vector<char> outData;
  std::vector<short> outInd;
  XSQLDA *In() { return reinterpret_cast<XSQLDA *>(in.get()); }
  XSQLDA *Out() { return reinterpret_cast<XSQLDA *>(out.get()); }

  // Needs a live attachment and an open transaction, and is called once per object.
  void Prepare(isc_db_handle *db, isc_tr_handle *tr, const char *sql) {
    CHECK(isc_dsql_allocate_statement(st, db, &h));
    // Room for eight result columns; the look-ups return at most three.
    out.reset(new char[XSQLDA_LENGTH(8)]());
    Out()->version = SQLDA_VERSION1;
    Out()->sqln = 8;
    // Length 0 means the SQL text ends at its null. Dialect 3 is needed because the statements put
    // table and column names in double quotes.
    CHECK(isc_dsql_prepare(st, tr, &h, 0, sql, 3, Out()));
    // Each result column gets a 300-byte slot, so column 2 starts at byte 600, and a selected
    // column has to fit its slot. Inserts and updates have no result columns, and the loop below
    // does not run for them.
    outData.assign(size_t(Out()->sqld) * 300, 0);
    outInd.assign(size_t(Out()->sqld) + 1, 0);
    for (int i = 0; i < Out()->sqld; ++i) {
      Out()->sqlvar[i].sqldata = outData.data() + 300 * i;
      Out()->sqlvar[i].sqlind = &outInd[size_t(i)];
    }
    // Forty parameters at most; the widest statement, the frame insert, uses 34. Describing the
    // bind fills in the real count, which sizes the value buffers.
    in.reset(new char[XSQLDA_LENGTH(40)]());
    In()->version = SQLDA_VERSION1;
    In()->sqln = 40;
    CHECK(isc_dsql_describe_bind(st, &h, 1, In()));
    ints.assign(size_t(In()->sqld), 0);
    doubles.assign(size_t(In()->sqld), 0);
    ind.assign(size_t(In()->sqld) + 1, 0);
  }
  // Sets up the descriptor without sending anything. Text is not copied, so the vector must live
  // until the execute call returns, and it must not hold more values than the statement has
  // parameters.
  void Bind(const std::vector<Value> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
      XSQLVAR &v = In()->sqlvar[i];
      v.sqlind = &ind[i];
      // Reset on each call, since a null bound for the previous image would otherwise still mark
      // this value as null.
      ind[i] = 0;
      if (auto s = std::get_if<std::string>(&values[i])) {
        // The described type is replaced by the type of the value at hand and the server converts
        // it to the column's type. The low bit marks the parameter as nullable.
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = 4;
        v.sqllen = short(s->size());
        v.sqldata = const_cast<char *>(s->data());
      } else if (auto n = std::get_if<int64_t>(&values[i])) {
        ints[i] = *n;
        v.sqltype = SQL_INT64 | 1;
        // Clears any scale the description left, which would otherwise shift the decimal point of
        // the integer.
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
        // The indicator of -1 makes the value null, whatever the data pointer still holds.
        ind[i] = -1;
      }
    }
  }
  // A look-up: true when a row came back.
  bool Find(isc_tr_handle *tr, const std::vector<Value> &values) {
    Bind(values);
    CHECK(isc_dsql_execute(st, tr, &h, 1, In()));
    ISC_STATUS_ARRAY st;
    // The return code is the answer: 0 means a row was fetched, 100 means there was none. The
    // row's contents are not used.
    const ISC_STATUS rc = isc_dsql_fetch(st, &h, 1, Out());
    // Closes the cursor but keeps the statement prepared; with the cursor still open the next
    // execution would fail.
    isc_dsql_free_statement(st, &h, DSQL_close);
    return rc == 0;
  }
  void Exec(isc_tr_handle *tr, const std::vector<Value> &values) {
    Bind(values);
    CHECK(isc_dsql_execute(st, tr, &h, 1, In()));
  }
};

// The statements of the module, in its order.
inline const char *const kRaw[] = {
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
// Indexes both kRaw and fSt, so a new statement goes into the same position here and in kRaw,
// ahead of kRawCount.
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

inline Value Txt(const char *s) { return std::string(s); }
// Empty text becomes null here, whereas Txt stores it as an empty string; which one is used
// decides what the column holds.
inline Value TxtOrNull(const char *s) { return *s ? Value(std::string(s)) : Value(); }
// Gives a number only when the text passes both the module's own test and the conversion,
// otherwise null.
inline Value Num(const char *s) {
  double d = 0;
  return studydb::TDBInsertModule::containsNum(s) && plat::TryStrToFloat(s, d) ? Value(d) : Value();
}

// Has a single attachment and a single transaction handle, so only one insertion can be under way
// at a time.
class RawInserter {
public:
  explicit RawInserter(const std::string &file) {
    fDb = studybase_bench::Attach(file);
    Start();
    for (int i = 0; i < kRawCount; ++i)
      fSt[i].Prepare(&fDb, &fTr, kRaw[i]);
    // Preparing needs a transaction, but the statements belong to the attachment and outlive this
    // commit.
    Commit();
  }
  // Statuses are ignored because a destructor must not throw. Statements are dropped while the
  // attachment still exists.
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
    // An instance already stored ends the work with nothing written. The commit is still needed,
    // as Start expects no open transaction.
    if (instance) {
      Commit();
      return;
    }
    // Run for its cost alone: the result is dropped and the image row is inserted regardless.
    fSt[SelImage].Find(&fTr, {sop});
    const bool series = fSt[SelSeries].Find(&fTr, {ser});
    const bool mr = fSt[SelMR].Find(&fTr, {ser});
    const bool study = fSt[SelStudy].Find(&fTr, {stu});
    const bool patient = fSt[SelPatient].Find(&fTr, {pid, pn});
    // Rows go in from the top down, patient before study before series before image. An existing
    // row only gets a new InsertDateTime; a new one starts its counters at zero.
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
    // An existing row is left alone, as there is no update statement for this table. The insert
    // names no columns, so its eleven values must follow the table's own column order.
    if (!mr)
      fSt[InsMR].Exec(
          &fTr, {ser, TxtOrNull(m.MRAcquisitionType), TxtOrNull(m.SequenceName), TxtOrNull(m.RepetitionTime),
                 TxtOrNull(m.EchoTime), TxtOrNull(m.NumberOfAverages), TxtOrNull(m.SpacingBetweenSlices),
                 m.NumberOfPhaseEncodingSteps ? Value(int64_t(m.NumberOfPhaseEncodingSteps)) : Value(),
                 TxtOrNull(m.InPlanePhaseEncodingDirection), TxtOrNull(m.FlipAngle), stu});
    fSt[InsImage].Exec(&fTr, {int64_t(p.image.InstanceNumber), sop, Txt(p.image.SOPClassUID),
                              int64_t(p.image.NumberOfFrames), now, ser});
    int n = 0;
    // The first frame is embedded in the parser and the rest hang on a linked list; the shorter of
    // list and NumberOfFrames decides. A count of 3 with two nodes writes two rows, a count of 0
    // none.
    for (const frameInfo *f = &p.frame; f && n < p.image.NumberOfFrames; f = f->next, ++n) {
      // Positions must match the column list of the frame insert: 18 values here, then 3 + 6 + 3
      // for the vectors and 4 single ones, 34 in all.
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
    // Written last, and the same table is checked first on the next call, so a stored instance
    // means the rows above were committed with it.
    fSt[InsInstance].Exec(&fTr, {int64_t(0), sop, Txt(p.instance.SourceApplicationEntityTitle), std::string(),
                                 Txt(p.instance.FilePath), int64_t(p.instance.FileSize),
                                 Txt(p.instance.TransferSyntaxUID)});
    Commit();
  }

private:
  void Start() {
    // The timeout is a length byte of 4 followed by four bytes, lowest first: 10, 0, 0, 0 is 10
    // seconds. It qualifies the wait option, so a blocked statement gives up after that time.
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
    // The block contains zero bytes, so its size is passed explicitly.
    CHECK(isc_start_transaction(st, &fTr, 1, &fDb, short(sizeof tpb), tpb));
  }
  // A successful commit also zeroes the handle, which the next Start requires.
  void Commit() { CHECK(isc_commit_transaction(st, &fTr)); }
  isc_db_handle fDb = 0;
  isc_tr_handle fTr = 0;
  RawStatement fSt[kRawCount];
};

} // namespace studybase_bench
