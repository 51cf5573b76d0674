/*
 * Builds real DICOM files on disk and matching database rows, then offers ways to read back what
 * an export wrote. An `Image` value is the single source: `WriteFile` turns it into a file and
 * `Insert` parses that file and adds its rows, with `Store` running both in that order.
 * `ExportTest` gives each test its own database path, lease, transaction and query, and `Export`
 * passes these to the exporter together with the image store. `Target` supplies an empty folder,
 * and `Tree`, `Bytes`, `Attribute` and `FilePixels` inspect the result without using the exporter.
 */
#pragma once
// The export tests' world: small MR files written with DCMTK into the image
// store of the tests and inserted as the importer inserts them, scratch
// target folders, and the written files read back with DCMTK and dcmtk's
// command-line tools.

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "plugins/studybase/export/DBExporter.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace export_test {

namespace fs = std::filesystem;
using studybase_test::Rows;
using studybase_test::Value;

// The defaults describe one complete image, so a test sets just the fields it cares about. The
// file name in the store comes from `sop`, so two images that keep the default would overwrite
// each other's file.
struct Image {
  std::string patient = "DOE^JANE";
  std::string patientId = "PID-1";
  std::string studyUid = "1.2.826.0.5.1";
  std::string studyId = "4711";
  std::string seriesUid = "1.2.826.0.5.1.1";
  std::string seriesNo = "3";
  std::string protocol = "T1 axial";
  std::string description = "before";
  std::string sop = "1.2.826.0.5.1.1.1";
  int instance = 1;
  int frames = 1;
  // Used for both rows and columns; frames are square.
  int side = 16;
  E_TransferSyntax syntax = EXS_LittleEndianExplicit;
};

// The values depend only on position and instance number, so a test can compute the expected
// pixels again from the same `Image`. With instance 1 the first two values are 11 and 48; at index
// 111 the sum 4107 + 11 = 4118 wraps to 22. The modulus keeps every value within the 12 stored
// bits that `WriteFile` declares.
inline std::vector<Uint16> Pixels(const Image &m) {
  std::vector<Uint16> v(size_t(m.side) * m.side * m.frames);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = Uint16((i * 37 + m.instance * 11) % 4096);
  return v;
}

// Returns void because the ASSERT macros of googletest need that. A failed one leaves only this
// function, so the caller carries on and may meet a missing file.
inline void WriteFile(const Image &m, const std::string &file) {
  DcmFileFormat ff;
  DcmDataset *d = ff.getDataset();
  // Several frames need the Enhanced MR class, as the classic MR class holds a single frame per
  // file.
  d->putAndInsertString(DCM_SOPClassUID,
                        m.frames > 1 ? "1.2.840.10008.5.1.4.1.1.4.1" : "1.2.840.10008.5.1.4.1.1.4");
  d->putAndInsertString(DCM_SOPInstanceUID, m.sop.c_str());
  d->putAndInsertString(DCM_StudyInstanceUID, m.studyUid.c_str());
  d->putAndInsertString(DCM_SeriesInstanceUID, m.seriesUid.c_str());
  d->putAndInsertString(DCM_PatientName, m.patient.c_str());
  d->putAndInsertString(DCM_PatientID, m.patientId.c_str());
  d->putAndInsertString(DCM_PatientBirthDate, "19700203");
  d->putAndInsertString(DCM_AccessionNumber, "ACC9");
  d->putAndInsertString(DCM_StudyID, m.studyId.c_str());
  d->putAndInsertString(DCM_StudyDate, "20260101");
  d->putAndInsertString(DCM_SeriesNumber, m.seriesNo.c_str());
  d->putAndInsertString(DCM_SeriesDescription, m.description.c_str());
  d->putAndInsertString(DCM_ProtocolName, m.protocol.c_str());
  d->putAndInsertString(DCM_Modality, "MR");
  d->putAndInsertString(DCM_InstanceNumber, std::to_string(m.instance).c_str());
  // The doubled backslash is one character in the file, the DICOM separator between values, so
  // this is the three values 0, 0 and 0.
  d->putAndInsertString(DCM_ImagePositionPatient, "0\\0\\0");
  d->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  d->putAndInsertString(DCM_PixelSpacing, "1\\1");
  d->putAndInsertString(DCM_SliceThickness, "1");
  d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  d->putAndInsertUint16(DCM_Rows, Uint16(m.side));
  d->putAndInsertUint16(DCM_Columns, Uint16(m.side));
  // These three belong together: 12 bits used out of 16, with the highest one at index 11. They
  // must change along with the 4096 in `Pixels`.
  d->putAndInsertUint16(DCM_BitsAllocated, 16);
  d->putAndInsertUint16(DCM_BitsStored, 12);
  d->putAndInsertUint16(DCM_HighBit, 11);
  d->putAndInsertUint16(DCM_PixelRepresentation, 0);
  if (m.frames > 1) {
    d->putAndInsertString(DCM_NumberOfFrames, std::to_string(m.frames).c_str());
    // Each frame gets its own position in a nested sequence item, 5 apart along the last axis:
    // three frames lie at 0, 5 and 10.
    for (int k = 0; k < m.frames; ++k) {
      DcmItem *perFrame = nullptr, *position = nullptr;
      d->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame, k);
      perFrame->findOrCreateSequenceItem(DCM_PlanePositionSequence, position, 0);
      position->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(k * 5)).c_str());
    }
  }
  const auto px = Pixels(m);
  // The length counts 16-bit values, not bytes: 256 for one 16 by 16 frame.
  d->putAndInsertUint16Array(DCM_PixelData, px.data(), unsigned(px.size()));
  // DCMTK can only save a compressed syntax once the dataset holds that representation, so the
  // encoders are registered and the pixels converted before `saveFile`. The registration is global
  // to the process and is not undone here.
  if (m.syntax != EXS_LittleEndianExplicit) {
    DJEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    DJ_RPLossless lossless;
    ASSERT_TRUE(d->chooseRepresentation(m.syntax, &lossless).good());
  }
  fs::create_directories(fs::path(file).parent_path());
  ASSERT_TRUE(ff.saveFile(file.c_str(), m.syntax).good()) << file;
}

// The file "src/<sop>.dcm" of the image store inserted into the database;
// its stored path ("\src\<sop>.dcm").
inline std::string Insert(const std::string &db, const std::string &sop) {
  // The same file is spelt twice: with backslashes and relative to the store for the database,
  // with slashes and the full path for the file system.
  const std::string relative = "\\src\\" + sop + ".dcm";
  const std::string file = studybase_test::Store() + "src/" + sop + ".dcm";
  DicomIO io;
  // This function returns a value, which rules out ASSERT, so a failed step is recorded and the
  // later ones still run.
  int id = io.OpenFile(file);
  EXPECT_GE(id, 0) << io.GetfLastError();
  DicomParser p(id);
  EXPECT_EQ(p.ParseForInsert(), 1) << p.GetLastError();
  // Path and size are filled in by hand after parsing and must be set before `InsertImage`, which
  // receives the parser. `snprintf` cuts a path that is too long for the field and still
  // terminates it.
  std::snprintf(p.instance.FilePath, sizeof p.instance.FilePath, "%s", relative.c_str());
  p.instance.FileSize = int64_t(fs::file_size(file));
  studydb::TDBInsertModule insert(nullptr, db);
  EXPECT_EQ(insert.InsertImage(&p, false), 0) << insert.GetLastError();
  io.CloseFile(id);
  return relative;
}

// The image written into the store and inserted; its stored path.
inline std::string Store(const std::string &db, const Image &m) {
  // The file must exist first, since `Insert` reads it back by the name built from `sop`.
  WriteFile(m, studybase_test::Store() + "src/" + m.sop + ".dcm");
  return Insert(db, m.sop);
}

// Deletes what an earlier run left, so that `Tree` shows only files of the current test. Asking
// twice for the same name empties the first folder again. The path has no trailing slash.
inline std::string Target(const std::string &name) {
  const std::string f = studybase_test::Scratch() + "out-" + name;
  fs::remove_all(f);
  fs::create_directories(f);
  return f;
}

// A file that cannot be opened gives an empty string, so two missing files compare equal; check
// existence separately where that matters.
inline std::string Bytes(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below the folder, relative to it, sorted.
inline std::vector<std::string> Tree(const std::string &folder) {
  std::vector<std::string> out;
  for (const auto &e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      out.push_back(fs::relative(e.path(), folder).string());
  // Directory iteration has no fixed order, so sorting is what lets tests compare against a
  // literal list. Empty folders leave no trace in it.
  std::sort(out.begin(), out.end());
  return out;
}

// An absent tag gives an empty string, while a file that cannot be loaded gives a marker text, so
// the two cases stay distinct in a failed comparison. Multiple values come back joined by
// backslashes.
inline std::string Attribute(const std::string &file, const DcmTagKey &tag) {
  DcmFileFormat ff;
  if (!ff.loadFile(file.c_str()).good())
    return "<unreadable>";
  OFString v;
  // Group 0002 is the file meta header, which DCMTK keeps apart from the dataset; looking there
  // for other tags, or the reverse, would find nothing.
  if (tag.getGroup() == 0x0002)
    ff.getMetaInfo()->findAndGetOFStringArray(tag, v);
  else
    ff.getDataset()->findAndGetOFStringArray(tag, v);
  return v.c_str();
}

// The pixels of an uncompressed file.
inline std::vector<Uint16> FilePixels(const std::string &file) {
  DcmFileFormat ff;
  if (!ff.loadFile(file.c_str()).good())
    return {};
  // The pointer refers to memory owned by `ff`, so the values are copied out before `ff` goes
  // away. It stays null when there are no plain 16-bit pixels, and the result is then empty.
  const Uint16 *px = nullptr;
  unsigned long n = 0;
  ff.getDataset()->findAndGetUint16Array(DCM_PixelData, px, &n);
  return px ? std::vector<Uint16>(px, px + n) : std::vector<Uint16>{};
}

// Zero means success. Other values are the raw status from `std::system`, not the plain exit code.
// The redirection is appended to the text, so in a list of commands it covers only the last one.
inline int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Tests derive from this to get an open database. `TearDown` releases in reverse order of
// construction, because the query was built on the transaction and both on the leased database.
struct ExportTest : ::testing::Test {
  void TearDown() override {
    query.reset();
    tr.reset();
    lease.reset();
  }
  int Export(studybase::DBExporter &e, const std::vector<std::string> &uids, const std::string &target,
             const std::string &prefix = "", int compression = studybase::ecNone,
             const studybase::AnonymizeInfo *info = nullptr) {
    // The exporter gets the database path here and the open query as an argument, so both refer to
    // the same database.
    e.databaseFile = db;
    return e.ExportImages(uids, nullptr, *query, target, prefix, info, studybase_test::Store(), compression);
  }

  // The order of these four declarations matters: each initializer uses the ones above it.
  std::string db = studybase_test::FreshDatabase();
  studydb::DicomDatabase::Lease lease = studydb::DicomDatabase::Acquire(db);
  std::unique_ptr<plat::TIBTransaction> tr = std::make_unique<plat::TIBTransaction>(lease->Database());
  std::unique_ptr<plat::TIBQuery> query = std::make_unique<plat::TIBQuery>(lease->Database(), *tr);
};

} // namespace export_test
