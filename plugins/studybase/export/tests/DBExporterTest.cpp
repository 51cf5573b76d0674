/*
 * Runs DBExporter on images that the fixture puts into a store and a database, then compares the
 * resulting files, attributes, pixels and rows with expected values. Each run that needs a clean
 * result exports into its own Target folder, because file numbers depend on what a folder already
 * holds. Store sets up an image for most tests; others write a file themselves and add its rows
 * with Insert. Some checks call the DCMTK command line tools through Shell, so these must be
 * installed.
 */
#include "plugins/studybase/export/tests/ExportFixture.h"
#include "tagkit/tests/ProgramValues.h"
#include "testsupport/DicomValidator.h"
#include "testsupport/SignedSeries.h"

using namespace export_test;
using studybase::DBExporter;

namespace {

// Images made here share the default patient, study and series and differ in UID and instance
// number, so they land in one folder. The same i gives the same UID again.
Image Numbered(int i) {
  Image m;
  m.sop = m.seriesUid + "." + std::to_string(i);
  m.instance = i;
  return m;
}

TEST_F(ExportTest, FileNamesCountOnAfterTheHighestNumberOfTheirPrefix) {
  std::vector<std::string> uids;
  for (int i = 1; i <= 2; ++i) {
    Store(db, Numbered(i));
    uids.push_back(Numbered(i).sop);
  }
  const std::string out = Target("names");
  DBExporter plain(nullptr, true, true, 1, false);
  EXPECT_EQ(Export(plain, uids, out), 2);
  EXPECT_EQ(Tree(out), (std::vector<std::string>{"DOE^JANE/4711/3/1.dcm", "DOE^JANE/4711/3/2.dcm"}));
  EXPECT_EQ(plain.writtenFiles().size(), 2u);
  EXPECT_EQ(plain.finishedImages(), uids);

  // The three runs share this folder on purpose, as the later ones depend on the files left by the
  // earlier.
  const std::string folder = out + "/DOE^JANE/4711/3/";
  // With 1, 2 and 5 present the next names are 6 and 7: numbering goes on from the highest and
  // does not fill the gap at 3 and 4.
  std::ofstream(folder + "5.dcm") << "x";
  // No number follows the prefix in this name, so it does not count and the IMG files start at 1.
  // The unprefixed 1 to 7 do not count for them either.
  std::ofstream(folder + "IMGabc.dcm") << "x";
  DBExporter again(nullptr, true, true, 1, false);
  Export(again, uids, out);
  EXPECT_TRUE(fs::exists(folder + "6.dcm"));
  EXPECT_TRUE(fs::exists(folder + "7.dcm"));
  DBExporter prefixed(nullptr, true, true, 1, false);
  Export(prefixed, uids, out, "IMG");
  EXPECT_TRUE(fs::exists(folder + "IMG1.dcm"));
  EXPECT_TRUE(fs::exists(folder + "IMG2.dcm"));
  EXPECT_EQ(Bytes(folder + "IMG2.dcm"), Bytes(studybase_test::Store() + "src/" + uids[1] + ".dcm"));
}

TEST_F(ExportTest, FolderNamesAreCleanedCutAndStayInsideTheTarget) {
  // In the first name the space, backslash and space each become an underscore. "123456789" is cut
  // to 8 characters, and "T1/MPR axial" becomes "T1_MPR_axial" and then "T1_MPR_a". An empty
  // protocol or ".." gives ProtName, and a study ID of ".." gives 0. "../../x" loses its slashes,
  // which leaves the harmless folder name "....x".
  struct Case {
    std::string patient, studyId, protocol, expected;
  } cases[] = {
      {"Test \\ A", "1", "P", "Test___A/1/P/1.dcm"},
      {"Smith", "123456789", "T1/MPR axial", "Smith/12345678/T1_MPR_a/1.dcm"},
      {"Jones", "2", "", "Jones/2/ProtName/1.dcm"},
      {"../../x", "..", "..", "....x/0/ProtName/1.dcm"},
  };
  std::vector<std::string> uids, expected;
  int i = 0;
  for (const Case &c : cases) {
    Image m = Numbered(++i);
    m.patient = c.patient;
    // Every case has its own patient ID, study and series, so no two share a folder and each file
    // is 1.dcm.
    m.patientId = "ID" + std::to_string(i);
    m.studyUid = "1.2.826.0.5.9." + std::to_string(i);
    m.seriesUid = m.studyUid + ".1";
    m.sop = m.seriesUid + ".1";
    m.studyId = c.studyId;
    m.protocol = c.protocol;
    m.seriesNo = "0";
    Store(db, m);
    // The name as the database holds it (a file's name cannot hold a backslash).
    if (c.patient.find('\\') != std::string::npos) {
      // The patient row is added first, so that the study row changed next has a patient of that
      // name to refer to.
      Rows(db, "INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\") VALUES (?, ?)",
           {c.patient + " ", m.patientId});
      Rows(db, "UPDATE \"StudyLevel\" SET \"PatParentName\" = ? WHERE \"StuInsUID\" = ?",
           {c.patient + " ", m.studyUid});
    }
    uids.push_back(m.sop);
    expected.push_back(c.expected);
  }
  const std::string out = Target("folders");
  // Series folder choice 2 takes the folder name from the protocol, as the expected paths show.
  DBExporter e(nullptr, true, true, 2, false);
  EXPECT_EQ(Export(e, uids, out), 4);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tree(out), expected);
  // A file or folder here would mean that the dots in the patient name had been followed upwards,
  // out of the target.
  EXPECT_FALSE(fs::exists(studybase_test::Scratch() + "x"));
}

TEST_F(ExportTest, CompressionChoices) {
  Image plain = Numbered(1);
  Image jpeg = Numbered(2);
  jpeg.syntax = EXS_JPEGProcess14SV1;
  Store(db, plain);
  Store(db, jpeg);
  const std::string source = studybase_test::Store() + "src/";
  // The reference pixels come from the image descriptions and not from exported files.
  const std::vector<Uint16> pixels = Pixels(plain), jpegPixels = Pixels(jpeg);
  // An empty decoder means that the exported file can be read directly, and a null expected
  // pointer skips the pixel comparison. The first case starts from a JPEG source, so ecNone has to
  // decompress it to explicit little endian; the others start from the uncompressed image.
  struct Case {
    int compression;
    std::string uid, syntax, decoder;
    const std::vector<Uint16> *expected;
  } cases[] = {
      {studybase::ecNone, jpeg.sop, "1.2.840.10008.1.2.1", "", &jpegPixels},
      {studybase::ecJpegLossless, plain.sop, "1.2.840.10008.1.2.4.70", "dcmdjpeg", &pixels},
      {studybase::ecJpegLossy, plain.sop, "1.2.840.10008.1.2.4.50", "dcmdjpeg", nullptr},
      {studybase::ecRle, plain.sop, "1.2.840.10008.1.2.5", "dcmdrle", &pixels},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.syntax);
    const std::string out = Target("c" + std::to_string(c.compression));
    DBExporter e(nullptr, false, false, 0, false);
    ASSERT_EQ(Export(e, {c.uid}, out, "", c.compression), 1) << e.errorText();
    const std::string file = out + "/1.dcm";
    EXPECT_EQ(Attribute(file, DCM_TransferSyntaxUID), c.syntax);
    std::string decoded = file;
    if (!c.decoder.empty()) {
      // The file is unpacked by a separate tool, so a mistake in the exporter's coding is not
      // hidden by the same code reading it back.
      decoded = out + "/decoded.dcm";
      ASSERT_EQ(Shell(c.decoder + " " + file + " " + decoded), 0);
    }
    // Lossy coding changes the values; only its syntax is checked.
    if (c.expected) {
      EXPECT_EQ(FilePixels(decoded), *c.expected);
    }
  }
  // Already explicit little endian: copied byte for byte.
  const std::string out = Target("copy");
  DBExporter e(nullptr, false, false, 0, false);
  Export(e, {plain.sop}, out);
  EXPECT_EQ(Bytes(out + "/1.dcm"), Bytes(source + plain.sop + ".dcm"));
  ASSERT_EQ(Shell("dcmdump " + out + "/1.dcm"), 0);
}

TEST_F(ExportTest, FullAnonymisationSplitsFramesAndInsertsOnlyIntoTheStore) {
  Image m = Numbered(1);
  m.frames = 3;
  Store(db, m);
  const std::string images = "SELECT COUNT(*) FROM \"ImageLevel\"";
  const studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();

  const std::string out = Target("anon");
  // Both exporters are set up alike; only the target differs. Outside the store the image count
  // stays 1, and inside it grows to 4, the original plus one row for each of the 3 frames.
  DBExporter elsewhere(nullptr, true, true, 1, true);
  EXPECT_EQ(Export(elsewhere, {m.sop}, out, "", studybase::ecNone, &info), 3) << elsewhere.errorText();
  const auto files = Tree(out);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].substr(0, 10), "Anonymous/");
  EXPECT_EQ(Attribute(out + "/" + files[0], DCM_PatientName), "Anonymous");
  EXPECT_NE(Attribute(out + "/" + files[0], DCM_SOPInstanceUID), m.sop);
  EXPECT_EQ(Value(db, images), "1");

  DBExporter store(nullptr, true, true, 1, true);
  const std::string root = studybase_test::Store();
  EXPECT_EQ(Export(store, {m.sop}, root, "", studybase::ecNone, &info), 3) << store.errorText();
  // Three files were written, yet the finished list names the one source image, which is why the
  // count and this list cannot stand in for each other.
  EXPECT_EQ(store.finishedImages(), std::vector<std::string>{m.sop});
  EXPECT_EQ(Value(db, images), "4");
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"ImageLevel\" WHERE \"SOPInsUID\" = ?", {m.sop}), "1");
  const auto paths =
      Rows(db, "SELECT \"Path\" FROM \"InstanceTable\" WHERE \"Path\" STARTING WITH '\\Anonymous\\'");
  EXPECT_EQ(paths.size(), 3u);
  for (const auto &p : paths) {
    // The stored path starts with a backslash. After the conversion its first character is
    // dropped, because root already ends in a slash.
    std::string f = p[0];
    std::replace(f.begin(), f.end(), '\\', '/');
    EXPECT_TRUE(fs::exists(root + f.substr(1))) << f;
  }
}

TEST_F(ExportTest, InPlaceAnonymisationWritesAMultiFrameFileOnce) {
  Image m = Numbered(1);
  m.frames = 3;
  Store(db, m);
  studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  // Without full anonymisation the frames stay together, so the count is 1 and not 3. The new
  // patient name also names the folder, and with study and series folders off the file lies
  // directly in it.
  info.FullAnonymize = false;
  info.PatNam = "Nobody";
  const std::string out = Target("inplace");
  DBExporter e(nullptr, true, false, 0, true);
  EXPECT_EQ(Export(e, {m.sop}, out, "", studybase::ecNone, &info), 1) << e.errorText();
  EXPECT_EQ(Tree(out), std::vector<std::string>{"Nobody/1.dcm"});
  EXPECT_EQ(Attribute(out + "/Nobody/1.dcm", DCM_NumberOfFrames), "3");
}

TEST_F(ExportTest, RetryTakesTheNextNameAndMissingRowsAreSkipped) {
  const Image m = Numbered(1);
  Store(db, m);
  const std::string file = studybase_test::Store() + "src/" + m.sop + ".dcm";
  const std::string saved = Bytes(file);
  // Removing the source makes the first copy fail. The question hook below puts the file back
  // before it answers Retry, so the second attempt can succeed.
  fs::remove(file);
  std::vector<std::string> asked;
  DBExporter e(nullptr, false, false, 0, false);
  e.question = [&](const std::string &caption, const std::string &text) {
    // 21 characters cover exactly "Error copying file. " and its line break, so the comparison
    // does not depend on the text after them.
    asked.push_back(caption + "|" + text.substr(0, 21));
    std::ofstream(file, std::ios::binary) << saved;
    return int(studybase::eaRetry);
  };
  const std::string out = Target("retry");
  EXPECT_EQ(Export(e, {"1.2.3.no-such-image", m.sop}, out), 1);
  // A single question was asked: the UID without a row is passed over silently and does not add to
  // the count.
  EXPECT_EQ(asked, std::vector<std::string>{"DICOM Export|Error copying file. \n"});
  // The failed attempt leaves an empty 1.dcm behind, and the retry writes 2.dcm. Only the latter
  // is listed as written.
  EXPECT_EQ(fs::file_size(out + "/1.dcm"), 0u);
  EXPECT_EQ(Bytes(out + "/2.dcm"), saved);
  EXPECT_EQ(e.writtenFiles(), std::vector<std::string>{out + "/2.dcm"});
}

TEST_F(ExportTest, AnUnansweredQuestionStopsTheRun) {
  const Image a = Numbered(1), b = Numbered(2);
  Store(db, a);
  Store(db, b);
  fs::remove(studybase_test::Store() + "src/" + a.sop + ".dcm");
  DBExporter e(nullptr, false, false, 0, false);
  int questions = 0;
  // The hook answers 0, standing for a question closed without a choice. The run must end there:
  // the second image has its file, but it is neither exported nor asked about.
  e.question = [&](const std::string &, const std::string &) { return ++questions, 0; };
  const std::string out = Target("closed");
  EXPECT_EQ(Export(e, {a.sop, b.sop}, out), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(e.finishedImages().empty());
}

// The exports of a source with an unpaired body part and of one without a
// body part, as the outside validator judges them.
TEST_F(ExportTest, ExportedFilesPassTheValidator) {
  studybase::AnonymizeInfo inPlace = studybase::DefaultAnonymizeInfo();
  inPlace.FullAnonymize = false;
  const studybase::AnonymizeInfo full = studybase::DefaultAnonymizeInfo();
  // A null info marks a plain export; the same pointer switches anonymisation on when the exporter
  // is built below.
  const struct {
    const char *name;
    int compression;
    const studybase::AnonymizeInfo *info;
  } kinds[] = {{"plain", studybase::ecNone, nullptr},
               {"JPEG lossless", studybase::ecJpegLossless, nullptr},
               {"RLE", studybase::ecRle, nullptr},
               {"anonymised", studybase::ecNone, &full},
               {"anonymised in place", studybase::ecNone, &inPlace},
               {"anonymised, JPEG lossless", studybase::ecJpegLossless, &full}};
  int n = 0;
  for (const std::string part : {"HEAD", ""}) {
    velm_test::ValidMR m;
    m.bodyPart = part;
    // The length of the body part keeps the two sources apart: HEAD gives a UID ending in 4, the
    // empty one a UID ending in 0.
    m.sop = "1.2.826.0.5.9." + std::to_string(part.size());
    m.seriesUid += "." + std::to_string(part.size());
    fs::create_directories(studybase_test::Store() + "src");
    ASSERT_TRUE(velm_test::WriteValidMR(studybase_test::Store() + "src/" + m.sop + ".dcm", m));
    Insert(db, m.sop);
    for (const auto &k : kinds) {
      SCOPED_TRACE(std::string(k.name) + (part.empty() ? ", no body part" : ", " + part));
      // The counter runs on across both sources, so the 12 exports go to separate folders and each
      // must hold exactly one file.
      const std::string out = Target("valid" + std::to_string(++n));
      DBExporter e(nullptr, false, false, 0, k.info != nullptr);
      ASSERT_EQ(Export(e, {m.sop}, out, "", k.compression, k.info), 1) << e.errorText();
      const auto files = Tree(out);
      ASSERT_EQ(files.size(), 1u);
      const std::string file = out + "/" + files[0];
      EXPECT_EQ(velm_test::Joined(velm_test::ValidatorErrors(file)), "");
      EXPECT_EQ(Attribute(file, DCM_BodyPartExamined), part);
      DcmFileFormat read;
      ASSERT_TRUE(read.loadFile(file.c_str()).good());
      // Laterality is expected just in the copies of the source without a body part; for HEAD it
      // must be absent.
      EXPECT_EQ(read.getDataset()->tagExists(DCM_Laterality), part.empty());
    }
  }
}

} // namespace

namespace {

// The range of stored values the copy's first value mapping item maps, and
// its representation; "none" without an item.
std::string MappedRange(const std::string &file) {
  // A file that cannot be loaded also gives "none", so callers check by other means that the file
  // is readable.
  DcmFileFormat ff;
  DcmItem *item = nullptr;
  if (!ff.loadFile(file.c_str()).good() ||
      !ff.getDataset()->findAndGetSequenceItem(DCM_RealWorldValueMappingSequence, item, 0).good())
    return "none";
  DcmElement *first = nullptr, *last = nullptr;
  // "incomplete" tells an item that lacks either end of the range from a file without any item.
  if (!item->findAndGetElement(DCM_RealWorldValueFirstValueMapped, first).good() ||
      !item->findAndGetElement(DCM_RealWorldValueLastValueMapped, last).good())
    return "incomplete";
  Uint16 a = 0, b = 0;
  first->getUint16(a);
  last->getUint16(b);
  // The value representation is part of the text, so "0..255 US" also shows that the range is
  // stored as unsigned.
  return std::to_string(a) + ".." + std::to_string(b) + " " + DcmVR(first->getVR()).getVRName();
}

} // namespace

// A lossy export of series whose values can be negative (signed MR, CT
// under its intercept, a t map) and of an earlier build's map: every value
// comes back as other readers and the program read the copy, none of
// another sign; a value mapping maps the bytes now stored.
TEST_F(ExportTest, ALossyExportGivesNegativeValuesBack) {
  int n = 0;
  fs::create_directories(studybase_test::Store() + "src");
  for (const velm_test::SignedSource &s : velm_test::kSignedSources) {
    SCOPED_TRACE(s.name);
    velm_test::ValidMR m;
    // Each source gets its own image and series UID from the counter, so the rows of one do not
    // mix with those of another.
    m.sop = "1.2.826.0.5.8." + std::to_string(++n);
    m.seriesUid += ".8" + std::to_string(n);
    ASSERT_TRUE(velm_test::WriteSignedSource(studybase_test::Store() + "src/" + m.sop + ".dcm", s, m));
    Insert(db, m.sop);
    const std::string out = Target("lossy" + std::to_string(n));
    DBExporter e(nullptr, false, false, 0, false);
    ASSERT_EQ(Export(e, {m.sop}, out, "", studybase::ecJpegLossy), 1) << e.errorText();
    const std::string file = out + "/1.dcm";
    EXPECT_EQ(Attribute(file, DCM_TransferSyntaxUID), "1.2.840.10008.1.2.4.50");
    EXPECT_EQ(velm_test::LossyFindings(file, s, 3, velm_test::ProgramValues(file)), "");
    // Baseline JPEG holds 8 bit samples, so the mapping of a source that has one must cover 0 to
    // 255, unsigned. The other sources must not gain a mapping.
    EXPECT_EQ(MappedRange(file), s.pixScale ? "0..255 US" : "none");
  }
}

// Anonymised into the store of another database than the program's own: the
// new files are numbered past every file that the rows of that database name
// in their folder, though those files were lost, and each row names its
// own file there.
TEST_F(ExportTest, AnonymisedIntoAnotherStoreNoNewFileTakesTheNameOfALostOne) {
  const std::string other = Target("other-store");
  const Image m = Numbered(1);
  Store(db, m);
  // The source is placed in the other store under the same relative path, since the export below
  // reads from there.
  WriteFile(m, other + "/src/" + m.sop + ".dcm");
  // Two earlier copies whose files were lost from the folder the copy goes to.
  for (int n = 1; n <= 2; ++n) {
    // Only the rows are inserted, no files, so the folder looks empty on disk while the database
    // still names 1.dcm and 2.dcm in it.
    studybase_test::TestObject lost;
    lost.sopUID = "1.2.826.0.5.9." + std::to_string(n);
    lost.path = "\\Anonymous\\2\\2\\" + std::to_string(n) + ".dcm";
    auto p = studybase_test::Parse(lost);
    studydb::TDBInsertModule insert(nullptr, db);
    ASSERT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
  }
  const studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  DBExporter e(nullptr, true, true, 1, true);
  // Names the database whose rows the numbering has to respect and which receives the new row.
  e.databaseFile = db;
  // ExportImages is called directly because the target and the store both have to be the other
  // folder.
  EXPECT_EQ(e.ExportImages({m.sop}, nullptr, *query, other, "", &info, other, studybase::ecNone), 1)
      << e.errorText();
  EXPECT_EQ(e.finishedImages(), std::vector<std::string>{m.sop});
  // Only the two lost files are reported, so the new row names a file that exists.
  EXPECT_EQ(studybase_test::Misfiled(db, other),
            (std::vector<std::string>{"1.2.826.0.5.9.1: no file \\Anonymous\\2\\2\\1.dcm",
                                      "1.2.826.0.5.9.2: no file \\Anonymous\\2\\2\\2.dcm"}));
  // The name is 3.dcm although no file was on disk, so the numbers come from the rows as well.
  EXPECT_EQ(Tree(other + "/Anonymous"), std::vector<std::string>{"2/2/3.dcm"});
}
