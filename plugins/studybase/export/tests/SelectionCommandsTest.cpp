/*
 * Runs the selection commands against a real database and image files, with the user interface
 * replaced by callbacks that record what would have been shown. `Series` fills the database
 * through the export fixture, a command is run, and the test then compares the recorded messages,
 * the table rows and sometimes the files. Messages accumulate in `messages` across calls, so tests
 * clear it between steps. The message texts are compared literally, which makes these tests the
 * guard for wording, icon number and caption.
 */
#include "plugins/studybase/export/SelectionCommands.h"
#include "plugins/studybase/export/tests/ExportFixture.h"
#include "plugins/studybase/logpage/tests/LogFixture.h"

#include "platform/rtl/Exception.h"

using namespace export_test;
using studybase::Selection;
using studybase::TSelectionCommands;

namespace {

// Adds the command object and its recorders to the export fixture. A derived `TearDown` must end
// with the base one, which releases the database.
struct CommandTest : ExportTest {
  void SetUp() override {
    // Both settings live outside the fixture and outlast a test, so they are set again before each
    // one. The port leads to the fixture's own listener.
    ReceptorAttrib::GetInstance()->quillPort = listener.Port();
    TLogDBModule::CommandWaitMs = 0;
    // One message becomes one string, such as "0|Exported|3 images were exported to ...", so a
    // single comparison covers icon, caption and text.
    commands.message = [this](int icon, const std::string &caption, const std::string &text) {
      messages.push_back(std::to_string(icon) + "|" + caption + "|" + text);
    };
    commands.refreshWindow = [this] { ++refreshes; };
  }
  void TearDown() override {
    // The log module's instance is dropped while the lease is still held, and the next test does
    // not inherit it.
    TLogDBModule::DeleteInstance();
    ExportTest::TearDown();
  }
  // Series `s` of study `st` with `count` images, numbered backwards so that
  // the image order comes from the numbers.
  std::vector<std::string> Series(int st, int s, int count, const std::string &modality = "MR") {
    // Sized in advance because the loop fills it from the back. With three images, number 3 is
    // stored first but lands at index 2, so the result is in instance order although the rows were
    // inserted in reverse.
    std::vector<std::string> uids(static_cast<size_t>(count));
    for (int i = count; i >= 1; --i) {
      Image m;
      m.studyUid = "1.2.826.0.6." + std::to_string(st);
      m.studyId = std::to_string(st);
      // The identifiers nest: study 1, series 2, image 3 gives "1.2.826.0.6.1.2.3". Tests rely on
      // this when they spell out series identifiers as literals.
      m.seriesUid = m.studyUid + "." + std::to_string(s);
      m.seriesNo = std::to_string(s);
      m.sop = m.seriesUid + "." + std::to_string(i);
      m.instance = i;
      Store(db, m);
      // `WriteFile` always writes MR, so another modality is set in the series row alone; the
      // file's own header still says MR.
      if (modality != "MR")
        Rows(db, "UPDATE \"SeriesLevel\" SET \"Modality\" = ? WHERE \"SerInsUID\" = ?",
             {modality, m.seriesUid});
      uids[size_t(i - 1)] = m.sop;
    }
    return uids;
  }
  // Concatenates in the order given, because the tests check the order of the collected images as
  // well as their presence.
  static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto &p : parts)
      out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  log_test::Listener listener;
  // Base class members are constructed first, so `lease` and `db` are ready here.
  TSelectionCommands commands{lease->Database(), db};
  std::vector<std::string> messages;
  int refreshes = 0;
};

// One `Selection` is carried through levels 0 to 3 without being reset, which also shows that each
// level ignores the fields left over from the others.
TEST_F(CommandTest, SelectionAtEachLevel) {
  // Series 2 is stored before series 1, yet the first expectation wants series 1 first. The order
  // therefore has to come from the series numbers, not from insertion.
  const auto s2 = Series(1, 2, 2), s1 = Series(1, 1, 3), ct = Series(1, 3, 1, "CT");
  const auto other = Series(2, 1, 2);
  Selection sel;
  // Study 2 is named first and its images are expected first: the order of the selected studies is
  // kept. The filter drops the CT series.
  sel.studies = {"1.2.826.0.6.2", "1.2.826.0.6.1"};
  sel.seriesFilter.text = "\"Modality\" = ?";
  sel.seriesFilter.params = {std::string("MR")};
  EXPECT_EQ(commands.Collect(sel), Join({other, s1, s2}));

  // At this level the listed series decide. The CT series is returned although the filter still
  // asks for MR, and series 2 keeps its place ahead of series 3.
  sel.level = 1;
  sel.series = {"1.2.826.0.6.1.2", "1.2.826.0.6.1.3"};
  EXPECT_EQ(commands.Collect(sel), Join({s2, ct}));

  // Only `selectedSeries` counts now; `series` is still filled, but the result is empty until a
  // series is selected.
  sel.level = 2;
  EXPECT_TRUE(commands.Collect(sel).empty());
  sel.selectedSeries = {"1.2.826.0.6.1.1"};
  EXPECT_EQ(commands.Collect(sel), s1);

  // Blank entries are skipped. A list of nothing but blanks counts as no selection, and the
  // remaining images keep the order of selection, here image 3 before image 1.
  sel.level = 3;
  sel.selectedImages = {"", ""};
  EXPECT_TRUE(commands.Collect(sel).empty());
  sel.selectedImages = {s1[2], "", s1[0]};
  EXPECT_EQ(commands.Collect(sel), (std::vector<std::string>{s1[2], s1[0]}));

  // Without a study the result is empty even though images are still selected.
  sel.studies.clear();
  EXPECT_TRUE(commands.Collect(sel).empty());
  // Four levels gave three empty selections, hence three messages with different texts; the
  // successful calls added none.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "1|Velm Dicom database|No images selected.\nTry to click on wanted series and try again",
                "1|Velm Dicom database|No images selected..",
                std::string("1|Velm Dicom database|") + TSelectionCommands::kNoImages}));
}

// Covers the three outcomes of a send: refused beforehand, queued, and rejected by the database.
TEST_F(CommandTest, SendQueuesOrWarns) {
  const auto images = Series(1, 1, 2);
  // The destination must exist as a row, because the second argument of `SendList` refers to its
  // `uid`.
  Rows(db,
       "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"storageSCPTitle\") VALUES (1, 'PACS', 'AE')");
  commands.receptorOff = [] { return true; };
  commands.SendList(images, 1, 1);
  EXPECT_EQ(messages,
            std::vector<std::string>{"1|WARNING|Receptor service is not running, please restart the "
                                     "service under 'Settings'"});
  // The warning has to come before any write: nothing may be queued while the receptor is off.
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"ImageLog\""), "0");

  messages.clear();
  commands.receptorOff = [] { return false; };
  commands.SendList(images, 1, 2);
  EXPECT_EQ(messages,
            std::vector<std::string>{"0|INFORMATION|Images has been added to transfer-queue.\nPlease "
                                     "check/use Transfer Log to verify transfer details."});
  // Two images give two image rows, while the priority passed as the third argument is stored on
  // the study row.
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"ImageLog\""), "2");
  EXPECT_EQ(Value(db, "SELECT \"priority\" FROM \"StudiesLog\""), "2");

  messages.clear();
  commands.SendList(images, 0, 1); // no such destination: the database refuses the key
  ASSERT_EQ(messages.size(), 1u);
  // The first 57 characters are the fixed part up to and including the line break. The database's
  // own text follows, so it is only searched for a key phrase.
  EXPECT_EQ(messages[0].substr(0, 57), "2|Transfer error|Failed to register images for transfer.\n");
  EXPECT_NE(messages[0].find("FOREIGN KEY"), std::string::npos) << messages[0];
  // The one row is from the successful send; the rejected one left no study entry behind.
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"StudiesLog\""), "1");
}

TEST_F(CommandTest, ExportReportsByFinishedImages) {
  auto images = Series(1, 1, 9);
  // The unknown identifier sits at index 4 with five valid ones after it, so the expected count of
  // 9 proves that the export continues past a failure.
  images.insert(images.begin() + 4, "1.2.3.no-row");
  studybase::ExportChoice choice;
  choice.exportDir = Target("ten");
  commands.ExportList(images, choice, studybase::DefaultAnonymizeInfo(), studybase_test::Store());
  EXPECT_EQ(messages,
            std::vector<std::string>{"1|Export failed|Export failed, \n9 images were exported to \"" +
                                     choice.exportDir + "\"\n\n"});

  // Three frames count three, but the missing image still fails the run.
  Image multi;
  // Keeps the default study and series, apart from those made by `Series`.
  multi.sop = "1.2.826.0.7.1";
  multi.frames = 3;
  Store(db, multi);
  messages.clear();
  choice.anonymise = true;
  choice.exportDir = Target("frames");
  commands.ExportList({multi.sop, "1.2.3.no-row"}, choice, studybase::DefaultAnonymizeInfo(),
                      studybase_test::Store());
  // The count of 3 is larger than the list of 2 entries, so success cannot be judged by comparing
  // these two numbers.
  EXPECT_EQ(messages,
            std::vector<std::string>{"1|Export failed|Export failed, \n3 images were exported to \"" +
                                     choice.exportDir + "\"\n\n"});
  messages.clear();
  // The same multi-frame image alone succeeds and is reported as 3 images, although the list has
  // one entry.
  choice.exportDir = Target("whole");
  commands.ExportList({multi.sop}, choice, studybase::DefaultAnonymizeInfo(), studybase_test::Store());
  EXPECT_EQ(messages,
            std::vector<std::string>{"0|Exported|3 images were exported to \"" + choice.exportDir + "\""});
}

TEST_F(CommandTest, AnonymiseDeletesOriginalsOnlyWhenComplete) {
  const auto images = Series(1, 1, 2);
  const std::string count = "SELECT COUNT(*) FROM \"ImageLevel\"";
  int deletes = 0;
  commands.deleteInstances = [&] { ++deletes; };
  // One of the two identifiers has no row, so the run is incomplete and the originals must stay.
  commands.AnonymizeList({images[0], "1.2.3.no-row"}, studybase::DefaultAnonymizeInfo(), true,
                         studybase_test::Store());
  EXPECT_EQ(messages,
            std::vector<std::string>{"1|Anonymization failed|Anonymization not completed.\n1 of 2 "
                                     "images anonymized and inserted.\n\nNo orginal images deleted!"});
  // Two originals plus one anonymized copy.
  EXPECT_EQ(Value(db, count), "3");
  EXPECT_EQ(deletes, 0);

  messages.clear();
  commands.AnonymizeList(images, studybase::DefaultAnonymizeInfo(), true, studybase_test::Store());
  EXPECT_EQ(messages,
            std::vector<std::string>{"0|Dicom DB|2 images were anonymized and imported successfully.\n "
                                     "All orignal images removed from database."});
  // Again 3: the earlier copy and two new ones, with both originals gone. The count alone would
  // not show which were removed, so the next query looks for the originals by identifier.
  EXPECT_EQ(Value(db, count), "3");
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"ImageLevel\" WHERE \"SOPInsUID\" IN (?, ?)", images), "0");
  // The callback runs once for the whole set, not once per image, and not at all in the failed
  // run.
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(refreshes, 1);
}

// The series row may only change when every file of that series was rewritten; otherwise row and
// headers would disagree.
TEST_F(CommandTest, DescriptionOfSeriesWhoseFilesWereAllRewritten) {
  const auto first = Series(1, 1, 2), second = Series(1, 2, 2);
  // A file that cannot be rewritten: a folder stands in its place.
  const std::string blocked = studybase_test::Store() + "src/" + second[1] + ".dcm";
  fs::remove(blocked);
  fs::create_directories(blocked);
  // The blanks around the text are deliberate: the headers and the row are expected to hold
  // "after" without them.
  commands.EditSeriesDescription({"1.2.826.0.6.1.1", "1.2.826.0.6.1.2"}, "  after ", studybase_test::Store());
  ASSERT_EQ(messages.size(), 1u);
  // Three of four files could be changed: both of series 1 and the first of series 2. Only this
  // head is compared, as the error text after it varies.
  const std::string head = "2|Velmorane - Error|Failure when setting new series description in image "
                           "headers.\nHeader changed in 3 images.\nError: \n";
  EXPECT_EQ(messages[0].substr(0, head.size()), head);
  for (const auto &uid : first)
    EXPECT_EQ(Attribute(studybase_test::Store() + "src/" + uid + ".dcm", DCM_SeriesDescription), "after");
  EXPECT_EQ(Value(db, "SELECT \"SerDes\" FROM \"SeriesLevel\" WHERE \"SerInsUID\" = '1.2.826.0.6.1.1'"),
            "after");
  // This row keeps its old text although one of its two files already has the new one.
  EXPECT_EQ(Value(db, "SELECT \"SerDes\" FROM \"SeriesLevel\" WHERE \"SerInsUID\" = '1.2.826.0.6.1.2'"),
            "before");

  // Both rewritten: both rows.
  fs::remove(blocked);
  // The row for this image still exists, so the file alone is written again, with matching
  // identifiers and without `Insert`.
  Image m;
  m.studyUid = "1.2.826.0.6.1";
  m.seriesUid = "1.2.826.0.6.1.2";
  m.sop = second[1];
  m.instance = 2;
  WriteFile(m, blocked);
  messages.clear();
  commands.EditSeriesDescription({"1.2.826.0.6.1.1", "1.2.826.0.6.1.2"}, "both", studybase_test::Store());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"SeriesLevel\" WHERE \"SerDes\" = 'both'"), "2");
  EXPECT_EQ(Attribute(blocked, DCM_SeriesDescription), "both");
}

TEST_F(CommandTest, DescriptionNeverRewritesFilesOutsideTheStore) {
  const auto images = Series(1, 1, 1);
  const std::string outside = studybase_test::Scratch() + "outside.dcm";
  // A genuine DICOM file is used, so an unchanged result cannot be explained by a file that could
  // not be parsed.
  fs::copy_file(studybase_test::Store() + "src/" + images[0] + ".dcm", outside,
                fs::copy_options::overwrite_existing);
  const std::string before = Bytes(outside);
  // The database holds a single image, so no condition is needed. The stored path climbs out of
  // the store through "..".
  Rows(db, "UPDATE \"InstanceTable\" SET \"Path\" = '\\..\\outside.dcm'");
  commands.EditSeriesDescription({"1.2.826.0.6.1.1"}, "after", studybase_test::Store());
  ASSERT_EQ(messages.size(), 1u);
  // Compared byte for byte, since a rewrite could alter the file even where the description looked
  // the same.
  EXPECT_EQ(Bytes(outside), before);
  EXPECT_EQ(Value(db, "SELECT \"SerDes\" FROM \"SeriesLevel\""), "before");
}

} // namespace
