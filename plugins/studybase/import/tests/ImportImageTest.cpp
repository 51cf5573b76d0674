/*
 * The importer runs here on small files written for each test, against a fresh database and an
 * emptied store. ImportImage answers 2 for a file copied and recorded, 1 for one passed over and 0
 * for a failure or a cancel; getfLastError holds the matching text. The tests hold that answer
 * against the files below the store and the rows in the database, so a copy without a row, or a
 * row without its copy, shows up. Time, Escape and message processing come from a scripted
 * Feedback, and the captions written go into a Label.
 */
#include "plugins/studybase/import/ImportImage.h"
#include "plugins/studybase/import/tests/ImportFixture.h"

#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace import_test;
using studybase_test::Value;

namespace {

// Keeps the whole sequence of captions, so that a test can catch a missing or an extra one and not
// just a wrong last one.
struct Label : TImportSpeedLabel {
  std::vector<std::string> captions;
  void SetCaption(const std::string &text) override { captions.push_back(text); }
};

// A clock the test moves, an Escape the test presses.
struct Feedback : TImportFeedback {
  int64_t now = 0;
  // Added before the value is returned: with now at 0 and a step of 600 the readings are 600,
  // 1200, 1800. With a step of 0 the clock stands wherever the test put it.
  int64_t step = 0; // added at every look at the clock
  bool escape = false;
  int processed = 0;
  std::function<void()> onProcess;
  bool EscapePending() override { return escape; }
  void ProcessMessages() override {
    // Raised before the hook runs, so the hook sees 1 during the first call.
    ++processed;
    if (onProcess)
      onProcess();
  }
  int64_t Now() override { return now += step; }
};

struct ImportImageTest : ::testing::Test {
  void SetUp() override {
    fs::remove_all(studybase_test::Store());
    store = studybase_test::Store();
    source = Folder("import-src");
  }
  // Members are initialised in this order and before SetUp runs: services takes db, so db has to
  // stay declared above it.
  std::string db = studybase_test::FreshDatabase();
  FixedDb services{db};
  std::string store, source;
};

} // namespace

TEST_F(ImportImageTest, CopiesInsertsSkipsTheSecondTimeAndReplacesALostCopy) {
  const std::string file = WriteDicom(source + "a.dcm", {});
  DicomImporter importer(&services);
  ASSERT_EQ(importer.ImportImage(file, nullptr), 2) << importer.getfLastError();
  const std::string rel = Value(db, "select \"Path\" from \"InstanceTable\"");
  // The recorded path starts with a backslash and is relative to the store, whose own name ends in
  // a separator. Dropping that last character before joining avoids a doubled one: "/s/" and
  // "\a\b" become "/s/a/b".
  ASSERT_EQ(rel.front(), '\\');
  std::string stored = rel;
  std::replace(stored.begin(), stored.end(), '\\', '/');
  stored = store.substr(0, store.size() - 1) + stored;
  EXPECT_EQ(ReadAll(stored), ReadAll(file));
  EXPECT_EQ(Value(db, "select \"FileSize\" from \"InstanceTable\""), std::to_string(fs::file_size(file)));
  EXPECT_EQ(Value(db, "select count(*) from \"ImageLevel\""), "1");

  // Again: the copy goes under the next number, is found present and goes.
  EXPECT_EQ(importer.ImportImage(file, nullptr), 1);
  // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
  // prefix. The size check after it demands that some text follows the prefix.
  EXPECT_EQ(importer.getfLastError().rfind("Warning! \n", 0), 0u) << importer.getfLastError();
  EXPECT_GT(importer.getfLastError().size(), std::string("Warning! \n").size());
  EXPECT_EQ(FilesBelow(store), std::vector<std::string>{stored});
  EXPECT_EQ(Value(db, "select count(*) from \"ImageLevel\""), "1");

  // With its stored file gone, the copy takes its place: the row names it.
  fs::remove(stored);
  EXPECT_EQ(importer.ImportImage(file, nullptr), 2) << importer.getfLastError();
  std::string copy = Value(db, "select \"Path\" from \"InstanceTable\"");
  std::replace(copy.begin(), copy.end(), '\\', '/');
  copy = store.substr(0, store.size() - 1) + copy;
  // The old name is free again by now, yet the new copy must have another one. That proves the row
  // was updated and does not merely fit by chance.
  EXPECT_NE(copy, stored);
  EXPECT_EQ(FilesBelow(store), std::vector<std::string>{copy});
  EXPECT_EQ(ReadAll(copy), ReadAll(file));
  EXPECT_EQ(Value(db, "select count(*) from \"ImageLevel\""), "1");
}

TEST_F(ImportImageTest, RefusedFilesCopyNothing) {
  std::ofstream(source + "d.txt") << "no DICOM here\n";
  DicomIO io;
  // Opening the same file directly yields the reader's own error text, which the importer is
  // expected to pass on unchanged below.
  EXPECT_LT(io.OpenFileHeader(source + "d.txt", nullptr, nullptr, DicomTags::PixelDataGroupLength), 0);
  DicomFile noSeries;
  noSeries.withSeriesUID = false;
  WriteDicom(source + "noseries.dcm", noSeries);

  DicomImporter importer(&services);
  EXPECT_EQ(importer.ImportImage(source + "d.txt", nullptr), 1);
  EXPECT_EQ(importer.getfLastError(), io.GetfLastError());
  EXPECT_FALSE(importer.getfLastError().empty());
  // A DICOM file without a series UID is a failure, 0, while the text file above is merely passed
  // over, 1. Callers tell the two apart by this number.
  EXPECT_EQ(importer.ImportImage(source + "noseries.dcm", nullptr), 0);
  EXPECT_EQ(importer.getfLastError().rfind("Error when parsing the image: \n", 0), 0u)
      << importer.getfLastError();
  EXPECT_TRUE(FilesBelow(store).empty());
  EXPECT_EQ(Value(db, "select count(*) from \"ImageLevel\""), "0");
}

TEST_F(ImportImageTest, EscapeAtTheFirstReportCancelsAndStaysPending) {
  const std::string file = WriteDicom(source + "a.dcm", {});
  Feedback feedback;
  feedback.escape = true;
  DicomImporter importer(&services, &feedback);
  EXPECT_EQ(importer.ImportImage(file, nullptr), 0);
  EXPECT_TRUE(feedback.escape);
  EXPECT_TRUE(FilesBelow(store).empty());
  EXPECT_EQ(Value(db, "select count(*) from \"ImageLevel\""), "0");
}

TEST_F(ImportImageTest, CancelDuringALongCopyRemovesThePartialFile) {
  DicomFile big;
  big.side = 1024; // 2 MiB of pixels: three chunks
  const std::string file = WriteDicom(source + "big.dcm", big);
  Feedback feedback;
  DicomImporter importer(&services, &feedback);
  feedback.onProcess = [&] {
    if (feedback.processed == 2)
      importer.Cancel();
  };
  EXPECT_EQ(importer.ImportImage(file, nullptr), 0);
  EXPECT_TRUE(FilesBelow(store).empty());
  // The next import clears the request.
  feedback.onProcess = nullptr;
  EXPECT_EQ(importer.ImportImage(file, nullptr), 2) << importer.getfLastError();
}

TEST_F(ImportImageTest, RateShownEveryHalfSecondOrMore) {
  struct Report {
    int64_t at, bytes;
    const char *shown; // nullptr: nothing shown
  };
  // Times are in milliseconds. In the last run 600 bytes in 600 ms give 1.00 kB/s, at 1100 exactly
  // 500 ms have passed since that caption, so another is due, and at 1300 just 200 ms have, so
  // none is. The third run stops at 499, one short of the limit.
  const std::vector<std::vector<Report>> runs = {
      {{0, 0, nullptr}, {1000, 1500, "1.50 kB/s"}},
      {{0, 0, nullptr}, {1000, 500, "500.00 B/s"}},
      {{0, 0, nullptr}, {400, 10000, nullptr}, {499, 20000, nullptr}},
      {{0, 0, nullptr}, {600, 600, "1.00 kB/s"}, {1100, 1100, "1.00 kB/s"}, {1300, 5000, nullptr}},
  };
  for (const auto &run : runs) {
    for (bool withLabel : {true, false}) {
      Feedback feedback;
      Label label;
      DicomImporter importer(&services, &feedback);
      importer.ImportImage(source + "missing", withLabel ? &label : nullptr); // sets the label
      std::vector<std::string> expected;
      for (size_t i = 0; i < run.size(); ++i) {
        feedback.now = run[i].at;
        // The first report opens the stream with no bytes copied and shows nothing; the later ones
        // stand for finished chunks.
        const int reason =
            i == 0 ? DicomImporter::CALLBACK_STREAM_SWITCH : DicomImporter::CALLBACK_CHUNK_FINISHED;
        // Nothing asks for a cancel in these runs, so the copy must be told to go on whether or
        // not there is a label to write to.
        EXPECT_EQ(importer.CCopyProgress(1 << 20, run[i].bytes, 1, reason), DicomImporter::PROGRESS_CONTINUE);
        if (run[i].shown && withLabel)
          expected.push_back(run[i].shown);
      }
      EXPECT_EQ(label.captions, expected);
    }
  }
  // Bytes first, then milliseconds. The k stands for 1000: with 1024 the same figures would give
  // 1.46.
  EXPECT_EQ(studybase::CopyRateText(1500, 1000), "1.50 kB/s");
  EXPECT_EQ(studybase::CopyRateText(500, 1000), "500.00 B/s");
}

TEST_F(ImportImageTest, SlowCopyShowsItsRateInTheLabel) {
  DicomFile big;
  big.side = 1024;
  const std::string file = WriteDicom(source + "big.dcm", big);
  Feedback feedback;
  // Two looks at the clock are then more than half a second apart, so the copy counts as slow
  // without the test having to wait.
  feedback.step = 600;
  Label label;
  DicomImporter importer(&services, &feedback);
  EXPECT_EQ(importer.ImportImage(file, &label), 2) << importer.getfLastError();
  ASSERT_FALSE(label.captions.empty());
  // The unit alone is checked, because the figure depends on how often the importer looks at the
  // clock.
  EXPECT_NE(label.captions.front().find(" kB/s"), std::string::npos) << label.captions.front();
}
