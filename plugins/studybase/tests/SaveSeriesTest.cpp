// Modified and secondary-capture series, derived objects with their private
// blocks and compressions, and co-registration written into stored files.

#include "plugins/studybase/DicomSaver.h"
#include "plugins/studybase/SaveModifiedUnit.h"
#include "plugins/studybase/SaveSCUnit.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "plugins/studybase/detail/SeriesStore.h"
#include "plugins/studybase/tests/SaveFixture.h"
#include "studydb/DicomStore.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomParser.h"
#include "tagkit/ReceptorAttrib.h"

#include <dcmtk/dcmdata/dcpixel.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace save_test;

namespace {

// Reads the whole file in binary, so that two calls can prove a file unchanged byte for byte. A
// file that cannot be opened gives an empty string, not an error.
std::string Bytes(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// gtest builds a new fixture object for each test, so the database and the host answers start
// fresh. The two folders carry the test's name, which keeps the files of one test out of the
// counts of another.
class SaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    src = Folder("src-" + name);
    store = Folder("store-" + name);
    // Folder gives a path that ends in a separator. It is dropped here because the tests append
    // "/SMITHJO/..." to `store`, while `src` keeps its separator and takes file names directly.
    store.pop_back();
    // The attributes are one instance shared by the whole process, so every test must point them
    // at its own store before a writer runs.
    ReceptorAttrib::GetInstance()->DBFolder = store;
  }
  // For queries that give one number; std::stoi throws when the value is not numeric, which fails
  // the test.
  int Rows(const std::string &sql) { return std::stoi(studybase_test::Value(db.db, sql)); }
  std::string src, store;
  TestDb db;
  TestHost host;
};

} // namespace

TEST(SaveSteps, CaptureTimeAndLegendLabels) {
  // The arguments run from year to millisecond. The 7 ms come out as six fraction digits,
  // ".007000", and one-digit months, hours and seconds are padded with zero.
  const auto t = studybase::detail::FormatCaptureTime(2026, 3, 4, 14, 30, 5, 7);
  EXPECT_EQ(t.date, "20260304");
  EXPECT_EQ(t.time, "143005.007000");
  EXPECT_EQ(studybase::detail::LegendLabel(1000 * 0.1), "100.0 ");
  EXPECT_EQ(studybase::detail::LegendLabel(0), "0.0 ");
  // 2.25 has an exact binary form, so one decimal is a true tie; it goes to the even digit and
  // gives -2.2, not -2.3. The trailing space belongs to the label.
  EXPECT_EQ(studybase::detail::LegendLabel(-2.25), "-2.2 ");
}

TEST_F(SaveTest, ModifiedSeriesNumbersAndIdentity) {
  Series s(src, 5);
  for (auto &im : s.images)
    for (int i = 0; i < im->pixelCount; ++i)
      im->pixels[size_t(i)] = int16_t(i * 3);
  SaveModifiedUnit unit(&host);
  // 30 is the series number and 3 the first instance number. Since both are given, the run takes
  // them as they are; negative numbers bring up the dialog instead.
  ASSERT_EQ(unit.SaveModifiedSeries(&s.list, &db, 30, 3, false, 0), 1) << unit.GetLastError();
  const auto files = Files(store);
  ASSERT_EQ(files.size(), 5u);
  std::set<std::string> sops, series;
  std::set<int> instances;
  for (int n = 1; n <= 5; ++n) {
    // File names count from 1 in an empty folder, whatever the first instance number is: 1.dcm
    // holds instance 3 and 5.dcm holds instance 7.
    Stored f(store + "/SMITHJO/12/30/" + std::to_string(n) + ".dcm");
    sops.insert(f.text(DCM_SOPInstanceUID));
    series.insert(f.text(DCM_SeriesInstanceUID));
    instances.insert(std::stoi(f.text(DCM_InstanceNumber)));
    EXPECT_EQ(f.text(DCM_ImageType), "DERIVED\\SECONDARY");
    EXPECT_EQ(f.text(DCM_SeriesNumber), "30");
    EXPECT_EQ(f.text(DCM_SeriesDescription), "Velmorane - Modified series");
    const Uint16 *px = nullptr;
    ASSERT_TRUE(f.ds().findAndGetUint16Array(DCM_PixelData, px).good());
    // The stored pixels must be the ones changed in memory, not those of the source file: pixel 9
    // was set to 9 * 3 = 27.
    EXPECT_EQ(px[9], 27);
  }
  // Each image becomes a new object with a UID of its own, while the whole run shares one series
  // UID.
  EXPECT_EQ(sops.size(), 5u);
  EXPECT_EQ(series.size(), 1u);
  EXPECT_EQ(instances, (std::set<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(Rows(R"(SELECT COUNT(*) FROM "InstanceTable")"), 5);
  // The database keeps paths relative to the store folder, with backslashes and a leading one,
  // unlike the paths on disk.
  EXPECT_EQ(studybase_test::Value(db.db, R"(SELECT MIN("Path") FROM "InstanceTable")"),
            "\\SMITHJO\\12\\30\\1.dcm");
}

TEST_F(SaveTest, ARunContinuesItsNumbersAndPassesNumbersOthersTook) {
  // Files of other writers before the run: the run starts past the highest.
  const std::string folder = store + "/SMITHJO/12/30/";
  // The folder must exist first, because an ofstream does not create directories and would write
  // nothing without a word.
  fs::create_directories(folder);
  for (const char *name : {"4.dcm", "7.dcm.part", "IMG2.DCM"})
    std::ofstream(folder + name) << "x";
  Series s(src, 3);
  SaveModifiedUnit unit(&host);
  ASSERT_EQ(unit.SaveModifiedSeries(&s.list, &db, 30, 1, false, 0), 1) << unit.GetLastError();
  // The highest number present is 7, from "7.dcm.part": an unfinished file holds its number too.
  // Three images therefore take 8, 9 and 10, and the gaps below 7 stay unused.
  for (int n : {8, 9, 10})
    EXPECT_TRUE(fs::exists(folder + std::to_string(n) + ".dcm")) << n;
  EXPECT_FALSE(fs::exists(folder + "11.dcm"));

  // One count over a run: it goes on from its last number, and a number
  // another writer took meanwhile sends it past the folder's highest, where
  // a fresh scan would have started too.
  studydb::StoreNumbering numbering(true, true);
  // This root lies beside the store, not in it, so the claims meet no file of the run above; the
  // test removes it itself at the end.
  const std::string root = store + "-claims";
  const std::string at = root + "/SMITHJO/12/31/";
  // The first claim also creates the series folder, which the loop below needs to place its files.
  EXPECT_EQ(studybase::detail::ClaimSeriesTarget(*s.images[0], 31, root, numbering), at + "1.dcm");
  EXPECT_EQ(studybase::detail::ClaimSeriesTarget(*s.images[1], 31, root, numbering), at + "2.dcm");
  for (const char *name : {"3.dcm", "6.dcm"})
    std::ofstream(at + name) << "x";
  // The count would go on with 3, but 3.dcm is there by now. The claim then passes the folder's
  // highest number, 6, and gives 7; the next one simply counts on to 8.
  EXPECT_EQ(studybase::detail::ClaimSeriesTarget(*s.images[2], 31, root, numbering), at + "7.dcm");
  EXPECT_EQ(studybase::detail::ClaimSeriesTarget(*s.images[2], 31, root, numbering), at + "8.dcm");
  fs::remove_all(root);
}

// A modified series saved again after the store's files were lost: the new
// files take no name that the lost ones' rows still name.
TEST_F(SaveTest, ASeriesSavedAgainAfterALossTakesNoNameOfALostFile) {
  Series s(src, 3);
  SaveModifiedUnit unit(&host);
  ASSERT_EQ(unit.SaveModifiedSeries(&s.list, &db, 30, 1, false, 0), 1) << unit.GetLastError();
  // Built before the loss in the wording that Misfiled reports, one entry for each row of the
  // first run, to be compared with its findings as a whole.
  std::vector<std::string> lost;
  for (const auto &row : studybase_test::Rows(db.db, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")"))
    lost.push_back(row[0] + ": no file " + row[1]);
  // Both lists are sorted because the query has no ORDER BY and promises no order.
  std::sort(lost.begin(), lost.end());
  studybase_test::Lose(store, studybase_test::Loss::StoreFolder);
  // A new unit carries no count over from the first run, so the numbers it avoids can only come
  // from the database rows.
  SaveModifiedUnit again(&host);
  ASSERT_EQ(again.SaveModifiedSeries(&s.list, &db, 30, 1, false, 0), 1) << again.GetLastError();
  auto misfiled = studybase_test::Misfiled(db.db, store);
  std::sort(misfiled.begin(), misfiled.end());
  // Equality checks two things: the rows of the three lost files are still reported, and none of
  // the three new rows is misfiled.
  EXPECT_EQ(misfiled, lost);
  // The lost rows name 1 to 3, so the second run starts at 4 although no file is left in the
  // store.
  for (int n : {4, 5, 6})
    EXPECT_TRUE(fs::exists(store + "/SMITHJO/12/30/" + std::to_string(n) + ".dcm")) << n;
}

TEST_F(SaveTest, ProposedSeriesNumbers) {
  // `held` lists the series numbers already in a study, `want` the number proposed for a new
  // series.
  struct Case {
    std::vector<int> held;
    int want;
  };
  // The proposal is one past the highest number held, but at least 20: {3, 20} gives 21, while {7}
  // gives 20 and not 8.
  const Case cases[] = {{{}, 20}, {{3, 20}, 21}, {{7}, 20}};
  int k = 0;
  for (const Case &c : cases) {
    // A study UID for each case keeps the cases apart in the one database they share.
    const std::string study = "1.2.826.0.1.88." + std::to_string(++k);
    for (size_t i = 0; i < c.held.size(); ++i) {
      studybase_test::TestObject o;
      o.studyUID = study;
      o.seriesUID = study + "." + std::to_string(i);
      o.sopUID = o.seriesUID + ".1";
      o.path = "\\P\\" + std::to_string(k) + "\\" + std::to_string(i) + ".dcm";
      // Tag (0020,0011) is the Series Number, the value that the proposal is drawn from.
      o.extra = {{0x00200011, std::to_string(c.held[i])}};
      auto p = studybase_test::Parse(o);
      studydb::TDBInsertModule m(nullptr, db.db);
      ASSERT_EQ(m.InsertImage(p.get(), false), 0) << m.GetLastError();
    }
    // Despite its name, the method returns the next number to use, not the highest one held.
    EXPECT_EQ(db.GetHighestSeriesNo(study), c.want) << k;
  }
}

TEST_F(SaveTest, ModifiedDialogProposalAndCancel) {
  Series s(src, 2);
  host.dialogOK = false;
  SaveModifiedUnit unit(&host);
  // With -1 for both numbers the unit asks through the dialog. A cancelled dialog is no error: the
  // call returns 1 as a successful save does, and only the empty store tells them apart.
  EXPECT_EQ(unit.SaveModifiedSeries(&s.list, &db, -1, -1, false, 0), 1);
  EXPECT_EQ(host.proposedDescription, "Velmorane - Modified series");
  EXPECT_EQ(host.proposedSeries, 20);
  EXPECT_EQ(host.proposedImage, 1);
  EXPECT_TRUE(Files(store).empty());
  ImageList empty;
  // An empty list is an error, unlike a cancel, and sets the error text.
  EXPECT_EQ(unit.SaveModifiedSeries(&empty, &db, 1, 1, false, 0), 4011);
  EXPECT_EQ(unit.GetLastError(), "No images to save.");
}

TEST_F(SaveTest, RefusedInsertionDeletesTheNewFile) {
  Series s(src, 1);
  TestDb broken;
  // The folder "missing" is never created, so the database cannot be opened and the insertion
  // fails after the image file was written.
  broken.db = src + "missing/none.ib";
  SaveModifiedUnit unit(&host);
  EXPECT_EQ(unit.SaveModifiedSeries(&s.list, &broken, 30, 1, false, 0), 4011);
  // rfind with position 0 matches only at the start, which makes this a prefix test; the
  // database's own message may follow.
  EXPECT_EQ(unit.GetLastError().rfind("Error when inserting information into the database: \n", 0), 0u);
  EXPECT_TRUE(Files(store).empty());
  // The patient, study and series folders made for the refused file go with it, but the store
  // folder itself must stay.
  EXPECT_FALSE(fs::exists(store + "/SMITHJO"));
  EXPECT_TRUE(fs::exists(store));
}

TEST_F(SaveTest, SecondaryCaptureDialogProposalAndCancel) {
  Series s(src, 2);
  host.dialogOK = false;
  SaveSCUnit unit(&host);
  EXPECT_EQ(unit.CreateSCSeries(&s.list, &db, -1, -1, false, 0, false), 1);
  EXPECT_EQ(host.proposedDescription, "Velmorane generated series");
  EXPECT_EQ(host.proposedSeries, 20);
  EXPECT_TRUE(Files(store).empty());
  ImageList empty;
  EXPECT_EQ(unit.CreateSCSeries(&empty, &db, 1, 1, false, 0, false), 4011);
  EXPECT_EQ(unit.GetLastError(), "No images to save.");
}

TEST_F(SaveTest, AnUnreadableSourceDropsItsClaimedFileAndStopsTheRun) {
  Series s(src, 3);
  // The image is still in memory, but the modified series is written over its source file's
  // header, so the second image cannot be saved.
  fs::remove(s.images[1]->filePath);
  SaveModifiedUnit unit(&host);
  EXPECT_EQ(unit.SaveModifiedSeries(&s.list, &db, 31, 1, false, 0), 4085);
  const auto files = Files(store);
  // The first image was complete before the failure and keeps its file and its row. The second
  // leaves neither, and the third is not tried.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], store + "/SMITHJO/12/31/1.dcm");
  EXPECT_EQ(Rows(R"(SELECT COUNT(*) FROM "ImageLevel")"), 1);
}

TEST_F(SaveTest, SecondaryCaptureSeries) {
  Series s(src, 3);
  for (auto &im : s.images) {
    im->GetImageParameters()->imagePositionText = "-10.5\\20\\3";
    im->GetImageParameters()->sliceThickness = 4;
  }
  SaveSCUnit unit(&host);
  // The last argument chooses whether position and slice thickness are written; false here, so the
  // values set above must not reach the file.
  ASSERT_EQ(unit.CreateSCSeries(&s.list, &db, 25, 1, false, 0, false), 1) << unit.GetLastError();
  std::set<std::string> series;
  for (int n = 1; n <= 3; ++n) {
    Stored f(store + "/SMITHJO/12/25/" + std::to_string(n) + ".dcm");
    EXPECT_EQ(f.text(DCM_InstanceNumber), std::to_string(n));
    EXPECT_EQ(f.text(DCM_SeriesDescription), "Velmorane generated series");
    // The UID of Secondary Capture Image Storage; the source's MR class must not be carried over.
    EXPECT_EQ(f.text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.7");
    EXPECT_FALSE(f.has(DCM_ImagePositionPatient));
    EXPECT_FALSE(f.has(DCM_PixelSpacing));
    series.insert(f.text(DCM_SeriesInstanceUID));
  }
  EXPECT_EQ(series.size(), 1u);
  // The save also changes the caller's images: their parameters in memory now carry the new
  // description.
  EXPECT_EQ(*s.images[0]->GetImageParameters()->seriesDescription, "Velmorane generated series");
  SaveSCUnit again(&host);
  ASSERT_EQ(again.CreateSCSeries(&s.list, &db, 26, 1, false, 0, true), 1) << again.GetLastError();
  Stored g(store + "/SMITHJO/12/26/1.dcm");
  EXPECT_EQ(g.text(DCM_ImagePositionPatient), "-10.5\\20\\3");
  EXPECT_EQ(g.text(DCM_SliceThickness), "4");
  // Pixel spacing stays out even when the position is asked for, so a reader must not expect the
  // full geometry in these files.
  EXPECT_FALSE(g.has(DCM_PixelSpacing));
}

namespace {

// A derived window over a series; every save shows the dialog.
struct DerivedSave {
  TestWindow window;
  // The window keeps a pointer to the list, so the Series must outlive this object.
  explicit DerivedSave(Series &s) {
    window.list = &s.list;
    window.derived = true;
  }
};

} // namespace

TEST_F(SaveTest, DerivedObjectsAndPrivateBlocks) {
  Source plain;
  plain.description = "T2";
  Series s(src, 2, plain);
  // Only the second image gets a scale and digits; the first keeps the defaults and shows what is
  // written without them.
  s.images[1]->pixelScale = 0.5f;
  s.images[1]->decimals = 2;
  DerivedSave save(s);
  // The host gives this number as the user's answer in the dialog, and it becomes the series
  // folder below.
  host.seriesNumber = 40;
  DicomSaver saver(&host, &db);
  save.window.realigned = true;
  // Returns the number of images stored, not a status code as the other two writers do.
  ASSERT_EQ(saver.StoreImages(&save.window), 2) << saver.getfLastError();
  EXPECT_TRUE(host.dialogWithWindow);
  EXPECT_EQ(host.proposedDescription, "T2");
  // This writer files under "SMITHJOH", eight letters, where the modified and secondary-capture
  // units use the seven of "SMITHJO".
  Stored a(store + "/SMITHJOH/12/40/1.dcm");
  EXPECT_EQ(a.text(DCM_ImageType), "DERIVED\\SECONDARY\\OTHER");
  EXPECT_EQ(a.text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(a.text(DCM_ConversionType), "WSD");
  EXPECT_EQ(a.text(DCM_InstanceNumber), "1");
  EXPECT_FALSE(a.has(DCM_PixelSpacing));
  // An image at the default scale, saved without a palette, gets no private display block at all.
  EXPECT_EQ(a.privateCount("AMB_Velm_ATT"), 0);
  EXPECT_EQ(a.privateCount("AMB_CoReg_ATT"), 1); // IsRealigned only
  // Explicit VR Little Endian, the uncompressed form.
  EXPECT_EQ(a.syntax(), "1.2.840.10008.1.2.1");
  // Six digits, a point and six fraction digits make 13 characters, the form that
  // FormatCaptureTime gives.
  EXPECT_EQ(a.text(DCM_TimeOfSecondaryCapture).size(), 13u);

  // The scale, digits, palette and co-registration read back by the parser.
  save.window.realigned = false;
  save.window.palette = ptHot;
  save.window.matrix.assign(16, 0.25f);
  host.seriesNumber = 41;
  ASSERT_EQ(saver.StoreImages(&save.window), 2) << saver.getfLastError();
  DicomIO io;
  // Image 2 is read because it is the one that carries the scale of 0.5 and the two digits.
  int id = io.OpenFile(store + "/SMITHJOH/12/41/2.dcm");
  ASSERT_GE(id, 0);
  DicomParser parser(id);
  ASSERT_EQ(parser.ParseForInsert(), 1) << parser.GetLastError();
  parser.parsePrivate();
  EXPECT_FLOAT_EQ(parser.priv.PixScale, 0.5f);
  EXPECT_EQ(parser.priv.NumOfDecimalDigits, 2);
  EXPECT_EQ(parser.priv.ActivePalette, short(ptHot));
  ASSERT_NE(parser.priv.CoRegMatrix, nullptr);
  for (int k = 0; k < 16; ++k)
    EXPECT_FLOAT_EQ(parser.priv.CoRegMatrix[k], 0.25f);
  // The reference series and the 12 slices are not set in this test; they are what TestWindow
  // holds from the start.
  EXPECT_STREQ(parser.priv.CoRegRefSeries, "1.2.826.0.1.77.9");
  EXPECT_EQ(parser.priv.CoRegVolSlices, 12);
  // The window is no longer realigned, and the parser then reports -1 rather than 0.
  EXPECT_EQ(parser.priv.IsRealigned, -1);
  io.CloseFile(id);
}

TEST_F(SaveTest, AColourImageGetsNoGreyAttributes) {
  Series s(src, 1);
  nImage &im = *s.images[0];
  im.isColour = true;
  // Allocate follows the colour flag because the loop below fills the green and blue planes as
  // well as the red one in `pixels`.
  im.Allocate();
  for (int i = 0; i < im.pixelCount; ++i) {
    im.pixels[size_t(i)] = int16_t(i);
    im.greenPixels[size_t(i)] = int16_t(2 * i);
    im.bluePixels[size_t(i)] = int16_t(255 - i);
  }
  // Unusual numbers, so that finding them in the file could only mean that the grey window was
  // copied.
  im.windowLevel = 777;
  im.windowWidth = 555;
  // The parameters still claim a grey image; the colour flag must win, and the file must say RGB.
  im.GetImageParameters()->photometricInterpretation = "MONOCHROME2";
  DerivedSave save(s);
  host.seriesNumber = 45;
  DicomSaver saver(&host, &db);
  ASSERT_EQ(saver.StoreImages(&save.window), 1) << saver.getfLastError();
  Stored f(store + "/SMITHJOH/12/45/1.dcm");
  EXPECT_EQ(f.text(DCM_PhotometricInterpretation), "RGB");
  EXPECT_EQ(f.text(DCM_SamplesPerPixel), "3");
  // The test also passes when the attribute is absent; it only rules out the grey value.
  EXPECT_NE(f.text(DCM_WindowCenter), "777");
  EXPECT_NE(f.text(DCM_WindowWidth), "555");
  const Uint8 *px = nullptr;
  ASSERT_TRUE(f.ds().findAndGetUint8Array(DCM_PixelData, px).good());
  // The three planes are stored interleaved, so pixel 5 takes bytes 15 to 17: red 5, green 2 * 5 =
  // 10, blue 255 - 5 = 250.
  EXPECT_EQ(std::vector<int>(px + 3 * 5, px + 3 * 6), (std::vector<int>{5, 10, 250}));
}

TEST_F(SaveTest, LossyQuestionOncePerSave) {
  Series s(src, 3);
  // The first image holds 8-bit values: it never asks.
  s.images[0]->GetImageParameters()->bitsAllocated = 8;
  s.images[0]->GetImageParameters()->bitsStored = 8;
  s.images[0]->GetImageParameters()->highBit = 7;
  // The values are cut to 0..255 to agree with the 8 bits just declared.
  for (int k = 0; k < s.images[0]->pixelCount; ++k)
    s.images[0]->pixels[k] = int16_t(s.images[0]->pixels[k] & 0xFF);
  DerivedSave save(s);
  host.compression = 2;
  host.seriesNumber = 50;
  // One answer for three images: image 2 asks, and its OK must hold for image 3 as well.
  host.answers = {TSaveHost::btOK};
  DicomSaver saver(&host, &db);
  ASSERT_EQ(saver.StoreImages(&save.window), 3) << saver.getfLastError();
  ASSERT_EQ(host.Count("Velm - WARNING"), 1);
  EXPECT_EQ(host.asked[0].text.rfind("Lossy compression requires 8 bit pixel values.\n"
                                     "A recalculation of pixel values will have to be performed to reduce it "
                                     "from 16 bit to 8 bit. \n",
                                     0),
            0u);
  for (int n = 1; n <= 3; ++n) {
    Stored f(store + "/SMITHJOH/12/50/" + std::to_string(n) + ".dcm");
    // JPEG Baseline, which holds 8 bits per sample, hence the 8 bits allocated in every file.
    EXPECT_EQ(f.syntax(), "1.2.840.10008.1.2.4.50");
    EXPECT_EQ(f.text(DCM_BitsAllocated), "8");
  }
  // Cancel ends the save; the images before stay.
  host.answers = {TSaveHost::btCancel};
  // The OK of the save before is not remembered: the new save stores image 1, which needs no
  // question, asks at image 2 and ends there with a count of 1.
  host.seriesNumber = 51;
  EXPECT_EQ(saver.StoreImages(&save.window), 1);
  EXPECT_EQ(Files(store + "/SMITHJOH/12/51").size(), 1u);
  EXPECT_FALSE(save.window.barVisible);
}

TEST_F(SaveTest, EveryCompressionDecodesToThePixelsWritten) {
  // `decoder` is the DCMTK program that unpacks the file, null where none is needed. `tolerance`
  // is the largest difference allowed per pixel, above 0 only for the lossy form.
  struct Case {
    int compression;
    const char *syntax;
    const char *decoder;
    int tolerance;
  };
  const Case cases[] = {{0, "1.2.840.10008.1.2.1", nullptr, 0},
                        {1, "1.2.840.10008.1.2.4.70", "dcmdjpeg", 0},
                        {2, "1.2.840.10008.1.2.4.50", "dcmdjpeg", 8},
                        {3, "1.2.840.10008.1.2.5", "dcmdrle", 0}};
  Source eight;
  // The values stay below 200 and so fit 8 bits, and they jump between neighbours: pixel 5 is 185,
  // pixel 6 is 222 % 200 = 22.
  eight.fill = [](nImage &im, ImagePar &) {
    for (int i = 0; i < im.pixelCount; ++i)
      im.pixels[size_t(i)] = int16_t((i * 37) % 200);
  };
  Series s(src, 1, eight);
  ImagePar &p = *s.images[0]->GetImageParameters();
  p.bitsAllocated = p.bitsStored = 8;
  p.highBit = 7;
  p.pixelRepresentation = 0;
  // Copied before the first save, so that every round is compared with the original values
  // whatever a save does to the image.
  std::vector<int> written(s.images[0]->pixels.get(), s.images[0]->pixels.get() + 64);
  for (const Case &c : cases) {
    DerivedSave save(s);
    host.compression = c.compression;
    // Each compression gets its own series, 60 to 63, so its file is 1.dcm in a folder of its own.
    host.seriesNumber = 60 + c.compression;
    DicomSaver saver(&host, &db);
    ASSERT_EQ(saver.StoreImages(&save.window), 1) << c.compression << ": " << saver.getfLastError();
    std::string file = store + "/SMITHJOH/12/" + std::to_string(60 + c.compression) + "/1.dcm";
    EXPECT_EQ(Stored(file).syntax(), c.syntax);
    // An outside reader must be able to walk the whole file; a status other than 0 means that it
    // could not.
    EXPECT_EQ(std::system(("dcmdump -q " + file + " > /dev/null").c_str()), 0) << file;
    if (c.decoder) {
      const std::string out = src + "decoded" + std::to_string(c.compression) + ".dcm";
      ASSERT_EQ(std::system((std::string(c.decoder) + " " + file + " " + out).c_str()), 0) << file;
      file = out;
    }
    Stored f(file);
    const Uint16 *px16 = nullptr;
    const Uint8 *px8 = nullptr;
    // The width is taken from the file read, since a writer may store the 8-bit values in 16-bit
    // words. Such words are compared as signed.
    const bool wide = f.text(DCM_BitsAllocated) == "16";
    ASSERT_TRUE(wide ? f.ds().findAndGetUint16Array(DCM_PixelData, px16).good()
                     : f.ds().findAndGetUint8Array(DCM_PixelData, px8).good())
        << c.compression;
    for (int i = 0; i < 64; ++i)
      EXPECT_NEAR(wide ? int(int16_t(px16[i])) : int(px8[i]), written[size_t(i)], c.tolerance)
          << c.compression << " at " << i;
  }
}

TEST_F(SaveTest, CoRegistrationWithoutMatrixTouchesNothing) {
  Series s(src, 2);
  TestWindow w;
  w.list = &s.list;
  // The bytes are kept to show that a refused save does not even rewrite the file with equal
  // content.
  const std::string before = Bytes(s.images[0]->filePath);
  SaveModifiedUnit unit(&host);
  EXPECT_EQ(unit.SaveCoRegInfo(&w), 4011);
  EXPECT_EQ(unit.GetLastError(), "No coregistration information available for active volume.");
  EXPECT_EQ(Bytes(s.images[0]->filePath), before);
  w.matrix.assign(16, 1.0f);
  // A reference series of "0" counts as none, so the save is refused although a matrix is there
  // now.
  w.refSeries = "0";
  EXPECT_EQ(unit.SaveCoRegInfo(&w), 4011);
}

namespace {
// The -1 values and the empty matrix mean that nothing was read, which the cancel test uses to
// tell untouched files.
struct CoRegRead {
  std::vector<float> matrix;
  short slices = -1, realigned = -1;
  std::string ref;
};
// Reads the four private elements straight from the file: 01 matrix, 02 reference series, 03
// realigned, 04 slice count. The reader allocates the matrix and the caller frees it; without the
// element `m` stays null, which delete[] accepts.
CoRegRead ReadCoReg(const std::string &file) {
  DicomIO io;
  CoRegRead r;
  float *m = nullptr;
  const int n = io.ReadPrivateAttribute(file, "AMB_CoReg_ATT", 0x0077, 0x01, &m, -1);
  if (n > 0)
    r.matrix.assign(m, m + n);
  delete[] m;
  io.ReadPrivateAttribute(file, "AMB_CoReg_ATT", 0x0077, 0x04, r.slices, -1);
  io.ReadPrivateAttribute(file, "AMB_CoReg_ATT", 0x0077, 0x03, r.realigned, -1);
  io.ReadPrivateAttribute(file, "AMB_CoReg_ATT", 0x0077, 0x02, r.ref, -1);
  return r;
}
} // namespace

TEST_F(SaveTest, CoRegistrationRewritesEveryFileOnce) {
  Series s(src, 20);
  // Images 2 and 3 share one file.
  s.images[2]->filePath = s.images[1]->filePath;
  TestWindow w;
  w.list = &s.list;
  for (int k = 0; k < 16; ++k)
    w.matrix.push_back(float(k) + 0.5f);
  w.slices = 20;
  SaveModifiedUnit unit(&host);
  ASSERT_EQ(unit.SaveCoRegInfo(&w), 1) << unit.GetLastError();
  EXPECT_EQ(w.domainSteps, 19);
  // The host's progress counts images, not files, so the shared file still brings it to 20.
  EXPECT_EQ(host.steps, 20);
  EXPECT_EQ(host.progressMax, 20);
  EXPECT_TRUE(host.closed);
  EXPECT_FALSE(w.barVisible);
  for (int i = 0; i < 20; ++i) {
    const CoRegRead r = ReadCoReg(s.images[size_t(i)]->filePath);
    ASSERT_EQ(r.matrix.size(), 16u) << i;
    EXPECT_FLOAT_EQ(r.matrix[15], 15.5f);
    EXPECT_EQ(r.slices, 20);
    EXPECT_EQ(r.ref, "1.2.826.0.1.77.9");
  }
  // Image 3's former file is no longer written but still lies in the folder, so the count stays at
  // 20.
  EXPECT_EQ(Files(src).size(), 20u); // no stray file beside them

  // A second save replaces 01, 02 and 04 and keeps 03.
  DicomIO io;
  int id = io.OpenFile(s.images[0]->filePath);
  // Puts a realigned flag into the file by hand; the save below has no such flag to write and must
  // leave this one alone.
  ASSERT_TRUE(io.WritePrivateAttribute(id, "AMB_CoReg_ATT", 0x0077, 0x03, plat::Variant(short(1)), plat::SS));
  ASSERT_TRUE(io.WriteFile(id, ""));
  io.CloseFile(id);
  w.matrix.assign(16, 2.0f);
  w.slices = 7;
  w.refSeries = "1.2.826.0.1.77.10";
  ASSERT_EQ(unit.SaveCoRegInfo(&w), 1) << unit.GetLastError();
  const CoRegRead r = ReadCoReg(s.images[0]->filePath);
  EXPECT_EQ(r.matrix, std::vector<float>(16, 2.0f));
  EXPECT_EQ(r.slices, 7);
  EXPECT_EQ(r.ref, "1.2.826.0.1.77.10");
  EXPECT_EQ(r.realigned, 1);
}

TEST_F(SaveTest, CoRegistrationOfAMultiFrameSeries) {
  Series s(src, 1);
  // The same image is listed three times, as the frames of one file are.
  s.list.Add(s.images[0].get());
  s.list.Add(s.images[0].get());
  TestWindow w;
  w.list = &s.list;
  w.multiFrame = true;
  w.matrix.assign(16, 3.0f);
  SaveModifiedUnit unit(&host);
  ASSERT_EQ(unit.SaveCoRegInfo(&w), 1) << unit.GetLastError();
  EXPECT_EQ(host.progressMax, 3);
  // The bar is set up for three frames, but one file means one write and so one step.
  EXPECT_EQ(host.progressPosition, 1);
  EXPECT_EQ(w.barMax, 3u);
  EXPECT_EQ(ReadCoReg(s.images[0]->filePath).matrix.size(), 16u);
}

TEST_F(SaveTest, CoRegistrationStopsCleanlyOnFailureAndCancel) {
  // File 4's name leaves no room for the file written beside it.
  Series s(src, 6);
  // 248 letters and ".dcm" make 252 characters, a valid name under the usual limit of 255 bytes,
  // but one with only three to spare.
  const std::string longName = src + std::string(248, 'n') + ".dcm";
  fs::rename(s.images[3]->filePath, longName);
  s.images[3]->filePath = longName;
  std::vector<std::string> before;
  for (auto &im : s.images)
    before.push_back(Bytes(im->filePath));
  TestWindow w;
  w.list = &s.list;
  w.matrix.assign(16, 4.0f);
  SaveModifiedUnit unit(&host);
  EXPECT_EQ(unit.SaveCoRegInfo(&w), 4011);
  EXPECT_EQ(unit.GetLastError().rfind("Failed to save Co-Registration values.\n", 0), 0u)
      << unit.GetLastError();
  // Files are rewritten in order, up to the failure: 0 to 2 must differ from before, 3 to 5 must
  // be unchanged.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Bytes(s.images[size_t(i)]->filePath) == before[size_t(i)], i >= 3) << i;
  // The failed write must leave no partial file behind.
  EXPECT_EQ(Files(src).size(), 6u);

  Series t(Folder("cancel"), 6);
  TestWindow v;
  v.list = &t.list;
  v.matrix.assign(16, 5.0f);
  TestHost cancelling;
  cancelling.cancelAfter = 3;
  SaveModifiedUnit second(&cancelling);
  EXPECT_EQ(second.SaveCoRegInfo(&v), 4011);
  // A cancel returns the same code as a failure; the empty error text is what tells a caller not
  // to show a message.
  EXPECT_EQ(second.GetLastError(), "");
  // Files written before the cancel keep their new values; nothing is rolled back.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(ReadCoReg(t.images[size_t(i)]->filePath).matrix.size(), i < 3 ? 16u : 0u) << i;
}

TEST_F(SaveTest, AnonymisedRunsOfEveryWriter) {
  Series s(src, 2);
  SaveModifiedUnit modified(&host);
  ASSERT_EQ(modified.SaveModifiedSeries(&s.list, &db, 30, 1, true, 0), 1) << modified.GetLastError();
  SaveSCUnit sc(&host);
  ASSERT_EQ(sc.CreateSCSeries(&s.list, &db, 31, 1, true, 1, false), 1) << sc.GetLastError();
  TestWindow w;
  w.list = &s.list;
  w.anonymized = w.derived = true;
  // Answers the question that DicomSaver asks for an anonymised window; the two units above take
  // the choice as an argument.
  host.answers = {TSaveHost::btYes};
  host.seriesNumber = 32;
  DicomSaver saver(&host, &db);
  ASSERT_EQ(saver.StoreImages(&w), 2) << saver.getfLastError();
  for (const char *series : {"30", "31"})
    EXPECT_EQ(Files(store + "/SMITHJO/12/" + series).size(), 2u) << series;
  // The anonymiser gives the study and the series numbers of its own.
  Stored f(store + "/SMITHJOH/2/2/2.dcm");
  EXPECT_EQ(f.text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_TRUE(f.has(DCM_PixelData));
  // Three writers with two images each give six rows.
  EXPECT_EQ(Rows(R"(SELECT COUNT(*) FROM "InstanceTable")"), 6);
  // A database that cannot be read still proposes a number.
  TestDb broken;
  broken.db = src + "none/none.ib";
  // The fallback is the same 20 that an empty study gets, so the dialog can open without a
  // database.
  EXPECT_EQ(broken.GetHighestSeriesNo("1.2.3"), 20);
}
