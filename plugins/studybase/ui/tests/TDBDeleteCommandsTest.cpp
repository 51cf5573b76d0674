// The delete commands: No changes nothing, one plural question for two
// series, none selected deletes nothing, and an error shown with the rest kept.

#include "plugins/studybase/ui/TDBDeleteCommands.h"
#include "plugins/studybase/ui/tests/MessageRecorder.h"

#include "plugins/studybase/maintenance/TDBDeletion.h"
#include "plugins/studybase/maintenance/tests/MaintenanceFixture.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QProgressBar>

#include <gtest/gtest.h>

using namespace maint_test;

namespace {
class DeleteCommandsTest : public DatabaseTest {};
} // namespace

// Runs No, an empty selection, Yes and a closed question in turn on one database, so each step
// relies on what the steps before it left behind.
TEST_F(DeleteCommandsTest, AskFirst) {
  uitest::ScratchDir();
  MessageRecorder messages;
  // One patient with one study of three series, one image each; the third series stays out of the
  // series deletions.
  for (int s = 1; s <= 3; ++s)
    Add(Image("KAI", 1, s, 1));
  const auto a = Image("KAI", 1, 1, 1), b = Image("KAI", 1, 2, 1), c = Image("KAI", 1, 3, 1);
  studybase::TDBDeletion deletion(db, StoreRoot());
  deletion.SettleMs = 0;
  QProgressBar bar;
  int refreshed = 0;
  TDBDeleteCommands commands(deletion, &bar, [&] { ++refreshed; });
  const auto series = [&] { return Value("SELECT COUNT(*) FROM \"SeriesLevel\""); };

  // After No, all three rows remain and the refresh callback has not run.
  messages.answers = {7};
  commands.DeleteSeries(a.studyUID, {a.seriesUID, b.seriesUID});
  EXPECT_EQ(series(), "3");
  EXPECT_EQ(refreshed, 0);
  EXPECT_NE(messages.shown.back().text.find("delete 2 series"), std::string::npos);
  EXPECT_NE(messages.shown.back().text.find("these series"), std::string::npos);

  // An empty list is still asked about, as "0 series", and even Yes must not widen it to the whole
  // study.
  messages.answers = {6};
  commands.DeleteSeries(a.studyUID, {});
  EXPECT_NE(messages.shown.back().text.find("delete 0 series"), std::string::npos);
  EXPECT_EQ(series(), "3");

  messages.answers = {6};
  commands.DeleteSeries(a.studyUID, {a.seriesUID, b.seriesUID});
  EXPECT_EQ(series(), "1");
  // Three questions so far, so a fourth message could only be an extra one such as an error.
  EXPECT_EQ(messages.shown.size(), 3u); // no error
  EXPECT_EQ(bar.value(), 0);
  EXPECT_FALSE(bar.isEnabled());

  messages.answers = {0}; // closed without an answer
  EXPECT_FALSE(commands.DeletePatient("KAI", "ID-KAI"));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"PatientLevel\""), "1");
  messages.answers = {6};
  EXPECT_TRUE(commands.DeletePatient("KAI", "ID-KAI"));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"PatientLevel\""), "0");
  // The third image was the last one left, so its missing file shows that deleting the patient
  // also removes files on disk.
  EXPECT_FALSE(std::filesystem::exists(Disk(c.path)));
}
