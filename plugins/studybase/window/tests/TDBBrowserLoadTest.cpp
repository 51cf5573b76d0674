// Loading from the level grids: which files reach the viewer, in which
// order and with which layout, per level, with the echo filter, documents
// and raw data.

#include "plugins/studybase/window/TDBBrowser.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "studydb/DicomStore.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <memory>

using namespace dbwindow_test;
using namespace studybase;

namespace {

// SOP class UIDs, given as the last argument of Image. Rows that leave it out count as ordinary
// images and go to the viewer.
const char *const kRawData = "1.2.840.10008.5.1.4.1.1.66";
const char *const kPdf = "1.2.840.10008.5.1.4.1.1.104.1";

// Each test first adds series and images to the one study "st", then calls Open and drives the
// browser. What reaches the viewer is recorded in host, and what the user is told or shown in io.
class LoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    db = studybase_test::FreshDatabase();
    rows = std::make_unique<DBRows>(db);
    rows->Patient("A", "1");
    rows->Study("st", "1", "A", "20200101");
  }
  // A series of single-frame files f<series>-<n>.
  void Series(const std::string &uid, int number, int files, int frameBase = 1) {
    // Series("a", 1, 2) gives images a.0 and a.1 with the paths \a\0.dcm and \a\1.dcm, frames 1
    // and 2 and positions 0 and 1. With one echo and one time, each file is its own slice.
    rows->Series(uid, "st", "MR", number);
    for (int n = 0; n < files; ++n)
      rows->Image(uid + "." + std::to_string(n), uid, "\\" + uid + "\\" + std::to_string(n) + ".dcm",
                  {{frameBase + n, "1", "0", "0", std::to_string(n), "100"}});
  }
  // Commits and releases the writer before the browser reads. Rows is null afterwards, so a test
  // must add its data before this call. The two clicks go down from patient to study and leave the
  // series of "st" listed.
  TDBBrowser &Open() {
    rows->Commit();
    rows.reset();
    browser = std::make_unique<TDBBrowser>(&host, &io, db);
    browser->CellClick(lvPatient);
    browser->CellClick(lvStudy);
    return *browser;
  }
  // Turns a path as stored in the database into the one the viewer gets: \a\0.dcm becomes the
  // store root followed by /a/0.dcm. No separator is added, so the relative path must begin with
  // one.
  std::string File(const std::string &relative) {
    std::string p = relative;
    std::replace(p.begin(), p.end(), '\\', '/');
    return studydb::StoreRoot() + p;
  }
  std::vector<LoadCall> &Calls() { return host.mainForm.calls; }
  // Series row numbers by UID.
  int64_t Row(const std::string &uid) {
    // Record numbers start at 1, and SetRecNo returns false past the last row, which ends the
    // loop. The search moves the grid's own cursor and leaves it on the row found. 0 means that no
    // row has the UID.
    plat::TIBQuery &q = browser->Query(lvSeries);
    for (int64_t r = 1; q.SetRecNo(r); ++r)
      if (q.FieldByName("SerInsUID").AsString() == uid)
        return r;
    return 0;
  }

  // The browser holds pointers to host and io, so it is declared after them and destroyed before
  // them.
  std::string db;
  std::unique_ptr<DBRows> rows;
  FakeHost host;
  FakeUserIO io;
  std::unique_ptr<TDBBrowser> browser;
};

TEST_F(LoadTest, ByLevel) {
  Series("a", 1, 2);
  Series("b", 2, 1);
  Series("c", 3, 3);
  TDBBrowser &b = Open();
  // The sort is set directly, without a title click, so the level has to be listed again before it
  // counts. The series then stand in the order a, b, c, on which the indexes into Calls() rely.
  b.sort[lvSeries] = {"SerNum", "ASC"};
  b.UpdateSeriesLevel();

  // At the patient level the button loads nothing.
  b.selectedLevel = lvPatient;
  b.LoadButtonClick();
  EXPECT_TRUE(Calls().empty());

  b.selectedLevel = lvStudy; // every series, none selected
  b.LoadButtonClick();
  ASSERT_EQ(Calls().size(), 3u);
  // Each series becomes a call of its own, with its files in frame order.
  EXPECT_EQ(Calls()[0].files, (std::vector<std::string>{File("\\a\\0.dcm"), File("\\a\\1.dcm")}));
  EXPECT_EQ(Calls()[2].files.size(), 3u);
  EXPECT_FALSE(Calls()[0].noWindow);

  Calls().clear();
  b.selectedLevel = lvSeries;
  b.selection[lvSeries] = {Row("a"), Row("b"), Row("c")};
  b.LoadButtonClick();
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[1].files, std::vector<std::string>{File("\\b\\0.dcm")});

  Calls().clear();
  // An empty selection at the series level ends quietly: no call, no message, and the progress bar
  // hidden and back at 0.
  b.selection[lvSeries].clear();
  b.LoadButtonClick();
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(io.messages.empty());
  EXPECT_FALSE(b.progress.visible);
  EXPECT_EQ(b.progress.position, 0);

  // The image level does report it when nothing can be loaded, unlike the series level above.
  b.selectedLevel = lvImage;
  b.LoadButtonClick();
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "No images could be loaded..");
  EXPECT_EQ(io.messages[0].headline, "Velm Dicom database");
  EXPECT_EQ(io.messages[0].icon, 1);
}

TEST_F(LoadTest, NoSeriesRows) {
  // The study has no series here, so the study level has nothing to go through and says so.
  TDBBrowser &b = Open();
  b.selectedLevel = lvStudy;
  b.LoadButtonClick();
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "No series selected for loading...");
}

TEST_F(LoadTest, SortedImageGridGivesTheOrder) {
  rows->Series("s", "st", "MR", 1);
  rows->Series("t", "st", "MR", 2);
  // Frame numbers ascending, acquisition times descending.
  for (int n = 0; n < 3; ++n) {
    // Frame 1 gets time 9, frame 2 time 8 and frame 3 time 7, so sorting by time gives exactly the
    // reverse of the frame order and the two cannot be confused.
    rows->Image("s." + std::to_string(n), "s", "\\s\\" + std::to_string(n),
                {{n + 1, "1", {}, {}, {}, std::to_string(9 - n)}});
    rows->Image("t." + std::to_string(n), "t", "\\t\\" + std::to_string(n),
                {{n + 1, "1", {}, {}, {}, std::to_string(9 - n)}});
  }
  TDBBrowser &b = Open();
  b.gridOpen[lvImage] = true;
  b.selectedLevel = lvSeries;
  // The image grid must be open and show series s, the one selected, for its sort order to be used
  // by the load.
  b.MoveTo(lvSeries, Row("s"));
  b.selection[lvSeries] = {Row("s")};
  b.CellClick(lvSeries);
  // The first click on a title sorts ascending: times 7, 8, 9 belong to the files 2, 1, 0.
  b.TitleClick(lvImage, "AcqTim");
  b.LoadButtonClick();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].files, (std::vector<std::string>{File("\\s\\2"), File("\\s\\1"), File("\\s\\0")}));
  // Two series: by frame number.
  Calls().clear();
  // The image grid shows the images of one series only, so its order is not applied to a selection
  // of two.
  b.selection[lvSeries] = {1, 2};
  b.LoadButtonClick();
  ASSERT_EQ(Calls().size(), 2u);
  // The series grid has no sort set here, so either series may come first. The expected file is
  // chosen by the series found in the path, and in both cases it is the one with frame 1.
  EXPECT_EQ(Calls()[0].files.front(),
            File(Calls()[0].files.front().find("/s/") != std::string::npos ? "\\s\\0" : "\\t\\0"));
}

TEST_F(LoadTest, LayoutAndEchoFilter) {
  rows->Series("e", "st", "MR", 1);
  // 40 files at 20 positions, echoes 1 and 2, 40 times.
  for (int n = 0; n < 40; ++n)
    rows->Image("e." + std::to_string(n), "e", "\\e\\" + std::to_string(n),
                {{n + 1, std::to_string(n % 2 + 1), "0", "0", std::to_string(n / 2), std::to_string(n)}});
  rows->Series("d", "st", "MR", 2);
  // Positions repeat after 20 files while the time goes on, so each position is taken twice with a
  // single echo.
  for (int n = 0; n < 40; ++n)
    rows->Image("d." + std::to_string(n), "d", "\\d\\" + std::to_string(n),
                {{n + 1, "1", "0", "0", std::to_string(n % 20), std::to_string(n)}});
  TDBBrowser &b = Open();
  b.LoadSeries("e", false, nullptr, nullptr);
  b.LoadSeries("d", true, nullptr, nullptr);
  ASSERT_EQ(Calls().size(), 2u);
  // Dynamics are the files divided by echoes times slices: 40 / (2 * 20) = 1 for series e and 40 /
  // (1 * 20) = 2 for series d.
  EXPECT_EQ((std::array<int, 3>{Calls()[0].echoes, Calls()[0].slices, Calls()[0].dynamics}),
            (std::array<int, 3>{2, 20, 1}));
  EXPECT_EQ((std::array<int, 3>{Calls()[1].echoes, Calls()[1].slices, Calls()[1].dynamics}),
            (std::array<int, 3>{1, 20, 2}));
  // The second argument of LoadSeries arrives in the call as noWindow.
  EXPECT_TRUE(Calls()[1].noWindow);

  // Echo 2 belongs to the files with odd n, so 20 of the 40 remain and the first is \e\1. The
  // layout is worked out from the files kept, which is why it has one echo.
  b.echoFilter = 2;
  b.LoadSeries("e", false, nullptr, nullptr);
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[2].files.size(), 20u);
  EXPECT_EQ(Calls()[2].files.front(), File("\\e\\1"));
  EXPECT_EQ(Calls()[2].echoes, 1);
}

TEST_F(LoadTest, EmptyPathStopsAndMultiFrameFilesLoadOnce) {
  rows->Series("p", "st", "MR", 1);
  rows->Image("p.1", "p", "\\p\\1", {{1, "1"}});
  // A row with an empty path ends the list of files. What was collected before it is still loaded,
  // but p.3 is not reached although its path is good.
  rows->Image("p.2", "p", "", {{2, "1"}});
  rows->Image("p.3", "p", "\\p\\3", {{3, "1"}});
  rows->Series("m", "st", "MR", 2);
  // Four frames share one path, and the file must be handed over once, not four times. Two of the
  // frames have echo 2, so the file also passes the filter below.
  rows->Image("m.1", "m", "\\m\\1", {{1, "1"}, {2, "2"}, {3, "1"}, {4, "2"}});
  rows->Image("m.2", "m", "\\m\\2", {{5, {}}});
  TDBBrowser &b = Open();
  b.LoadSeries("p", false, nullptr, nullptr);
  b.LoadSeries("m", false, nullptr, nullptr);
  b.echoFilter = 2;
  b.LoadSeries("m", false, nullptr, nullptr); // a frame without echo is not taken
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].files, std::vector<std::string>{File("\\p\\1")});
  EXPECT_EQ(Calls()[1].files, (std::vector<std::string>{File("\\m\\1"), File("\\m\\2")}));
  EXPECT_EQ(Calls()[2].files, std::vector<std::string>{File("\\m\\1")});
}

TEST_F(LoadTest, DocumentsAndRawData) {
  rows->Series("pdf", "st", "OT", 1);
  // No file is written for this row, so reading the document fails. That must bring neither a
  // message nor a call to the viewer.
  rows->Image("pdf.1", "pdf", "\\pdf\\1", {{1}}, kPdf);
  rows->Series("raw", "st", "OT", 2);
  rows->Image("raw.1", "raw", "\\raw\\1", {{1}}, kRawData);
  TDBBrowser &b = Open();
  b.LoadSeries("pdf", false, nullptr, nullptr);
  EXPECT_TRUE(io.messages.empty()); // shown, though this one cannot be read
  EXPECT_TRUE(Calls().empty());
  // Raw data is not sent to the viewer. The series counts as empty in the message, and a tip that
  // starts with RawData| is shown as well.
  b.LoadSeries("raw", false, nullptr, nullptr);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Series is empty.\nSeries Instance UID supplied:\traw\n");
  ASSERT_EQ(io.tips.size(), 1u);
  EXPECT_EQ(io.tips[0].headline, "Image loading");
  EXPECT_EQ(io.tips[0].text.substr(0, 8), "RawData|");
}

// A stored PDF object at `relative` in the image store.
void WritePdfObject(const std::string &file, const std::string &document) {
  // Takes the full path, as File returns it. The folder is created first because saveFile does not
  // create it. A failed ASSERT leaves only this helper, not the calling test, which would then
  // fail further down.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  DcmFileFormat ff;
  DcmDataset *ds = ff.getDataset();
  ASSERT_TRUE(ds->putAndInsertString(DCM_SOPClassUID, UID_EncapsulatedPDFStorage).good());
  ASSERT_TRUE(ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.99.1").good());
  ASSERT_TRUE(ds->putAndInsertString(DCM_MIMETypeOfEncapsulatedDocument, "application/pdf").good());
  ASSERT_TRUE(ds->putAndInsertUint8Array(DCM_EncapsulatedDocument,
                                         reinterpret_cast<const Uint8 *>(document.data()), document.size())
                  .good());
  ASSERT_TRUE(ff.saveFile(file.c_str(), EXS_LittleEndianExplicit).good());
}

TEST_F(LoadTest, ReadableDocumentIsWrittenAndOpened) {
  rows->Series("pdf", "st", "OT", 1);
  rows->Image("pdf.1", "pdf", "\\pdf\\doc.dcm", {{1}}, kPdf);
  // The object must lie at the path stored in the row before the series is loaded.
  WritePdfObject(File("\\pdf\\doc.dcm"), "%PDF-1.4 test");
  TDBBrowser &b = Open();
  b.LoadSeries("pdf", false, nullptr, nullptr);
  ASSERT_EQ(io.documents.size(), 1u);
  EXPECT_EQ(io.documents[0].substr(io.documents[0].size() - 4), ".pdf");
  std::ifstream in(io.documents[0], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The text has 13 bytes, and DICOM pads values to an even length, so the written document may be
  // a byte longer. Only the first 13 are compared.
  EXPECT_EQ(text.str().substr(0, 13), "%PDF-1.4 test");
  // Without a window (the wizard's load) the document is written, not opened.
  b.LoadSeries("pdf", true, nullptr, nullptr);
  // The count stays at the one document opened by the first load.
  EXPECT_EQ(io.documents.size(), 1u);
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(LoadTest, SelectedImages) {
  rows->Series("s", "st", "MR", 1);
  // Positions go 0, 1, 0, 1 and times 0, 0, 1, 1, so the four files make two slices at two times.
  for (int n = 0; n < 4; ++n)
    rows->Image("s." + std::to_string(n), "s", "\\s\\" + std::to_string(n),
                {{n + 1, "1", "0", "0", std::to_string(n % 2), std::to_string(n / 2)}});
  TDBBrowser &b = Open();
  b.gridOpen[lvImage] = true;
  // The clicks also set the selected level, so the button loads images here although the test does
  // not set selectedLevel itself.
  b.CellClick(lvSeries);
  b.CellClick(lvImage);
  b.selection[lvImage] = {1, 2, 3, 4};
  b.LoadButtonClick();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].files.size(), 4u);
  EXPECT_EQ((std::array<int, 3>{Calls()[0].echoes, Calls()[0].slices, Calls()[0].dynamics}),
            (std::array<int, 3>{1, 2, 2}));
  // One image: its layout is asked of its file (an ordinary file gives 1, 1, 1).
  b.selection[lvImage] = {3};
  b.LoadButtonClick();
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[1].files, std::vector<std::string>{File("\\s\\2")});
  EXPECT_EQ((std::array<int, 3>{Calls()[1].echoes, Calls()[1].slices, Calls()[1].dynamics}),
            (std::array<int, 3>{1, 1, 1}));
}

} // namespace
