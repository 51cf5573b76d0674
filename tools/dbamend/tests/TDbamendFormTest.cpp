// The upgrade window offscreen, on real embedded databases.
#include "tools/dbamend/ui/TDbamendForm.h"
#include "tools/dbamend/tests/DbamendTestEnv.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace dbamend_test;

namespace {

// Captures the error box instead of showing it.
struct ErrorBoxes {
  // ShowError is shared by all forms, and the form already runs the upgrade in its constructor, so
  // an ErrorBoxes must be declared before the form. The stored function holds this object's
  // address, which is why the destructor puts the former one back.
  ErrorBoxes() {
    fSaved = TDbamendForm::ShowError;
    TDbamendForm::ShowError = [this](const QString &caption, const QString &text) {
      shown.push_back({caption, text});
    };
  }
  ~ErrorBoxes() { TDbamendForm::ShowError = fSaved; }
  std::vector<std::pair<QString, QString>> shown;

private:
  std::function<void(const QString &, const QString &)> fSaved;
};

// Splits the displayed text, so an engine message with line breaks gives several lines here where
// the upgrade's log has one entry.
QStringList Lines(const TDbamendForm &form) { return form.InfoList()->toPlainText().split('\n'); }

// The exit code the program gets when the user closes the window.
int CloseAndExit(TDbamendForm &form) {
  // The close is only scheduled here and takes place once exec() has started the event loop.
  // Closing directly would come before there is a loop to end with an exit code.
  uitest::WhenIdle([&form] { form.close(); });
  return QApplication::exec();
}

} // namespace

TEST(TDbamendForm, ShowsTheGrowingLogAndEndsWithZeroWhenClosed) {
  Install(Kind::Current);
  ErrorBoxes boxes;
  TDbamendForm form(true);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "DataBase update");
  // At least the designed size, and wide enough for every line of the log.
  EXPECT_EQ(form.height(), 486);
  EXPECT_GE(form.width(), 314);
  // Lets the pending layout events run, since the widths measured below are meaningful only after
  // the list has its final size.
  QApplication::processEvents();
  const QFontMetrics fm(form.InfoList()->font());
  for (const QString &line : Lines(form))
    EXPECT_LE(fm.horizontalAdvance(QString(line).replace('\t', ' ')), form.InfoList()->viewport()->width())
        << line.toStdString();
  EXPECT_TRUE(form.InfoList()->isReadOnly());
  EXPECT_EQ(form.InfoList()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const QStringList lines = Lines(form);
  ASSERT_GT(lines.size(), 5);
  EXPECT_EQ(lines[0], "Adding 'QRLog' table...\t");
  EXPECT_EQ(lines[1], "Success");
  EXPECT_EQ(lines[2], "");
  EXPECT_TRUE(lines.contains("Structural - Success"));
  EXPECT_TRUE(lines.contains("DCE - Success"));
  EXPECT_FALSE(lines.contains("Failed"));
  // Two empty lines precede the closing line, one more than between units.
  EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{"", "", "*** Finished ***"}));
  EXPECT_EQ(CloseAndExit(form), 0);
}

TEST(TDbamendForm, HeadingStyleFailureMarksItsHeadingAndEndsWithTwo) {
  // Two failures of different style are set up: the narrow keyword column breaks the keyword
  // insert, and the installed design files give the design step something to insert into a table
  // that still lacks columns.
  Install(Kind::Old1, NarrowKeywords);
  std::vector<std::string> files;
  for (const auto &d : dbamend::DefaultDesigns())
    files.push_back(d.file);
  InstallDesigns(files);
  ErrorBoxes boxes;
  TDbamendForm form(true);
  EXPECT_TRUE(boxes.shown.empty());
  const QStringList lines = Lines(form);
  // In this style "Failed" stands on the heading's own line after the tab, and the engine's text
  // follows on the next.
  const int at = lines.indexOf("Inserting default keywords into TypeRecognition...\tFailed");
  ASSERT_GE(at, 0) << form.InfoList()->toPlainText().toStdString();
  EXPECT_NE(lines[at + 1], "");
  EXPECT_NE(lines[at + 1], "Success");
  // A line-style failure: "Failed", then the engine's text.
  const int designs = lines.indexOf("Inserting default design files...\t");
  ASSERT_GE(designs, 0);
  EXPECT_EQ(lines[designs + 1], "Failed");
  // The engine's text may take several lines.
  EXPECT_TRUE(lines.mid(designs + 2, 4).join('\n').contains("Column unknown"));
  EXPECT_EQ(CloseAndExit(form), 2);
}

TEST(TDbamendForm, FailedConnectionShowsTheErrorBoxOnlyWhenVisible) {
  const std::string common = std::getenv("VELM_COMMON_DIR");
  std::filesystem::remove_all(common + "/DicomDB");
  // A plain file in the place of the database folder makes the connection fail, for the visible
  // and the silent form alike.
  std::ofstream(common + "/DicomDB") << "not a folder\n";
  {
    ErrorBoxes boxes;
    TDbamendForm form(true);
    EXPECT_FALSE(form.isVisible());
    // Read from the form directly: the window never opens, so there is no event loop whose end
    // could deliver the code.
    EXPECT_EQ(form.ExitCode(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, "UPDATE ERROR");
    const QString head = "Failed to connect to and update DICOM Database tables.\n\nError:\n";
    EXPECT_TRUE(boxes.shown[0].second.startsWith(head)) << boxes.shown[0].second.toStdString();
    // The text must go on after the fixed head, which means that the cause of the failure is shown
    // too.
    EXPECT_GT(boxes.shown[0].second.size(), head.size());
  }
  {
    ErrorBoxes boxes;
    TDbamendForm form(false);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ExitCode(), 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(form.InfoList()->toPlainText().isEmpty());
  }
}

// The upgrade does its work all the same: the 8 default keywords are in the file although window,
// list and error box stay empty.
TEST(TDbamendForm, SilentRunShowsNothing) {
  Install(Kind::Old0);
  ErrorBoxes boxes;
  TDbamendForm form(false);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ExitCode(), 0);
  EXPECT_TRUE(form.InfoList()->toPlainText().isEmpty());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"TypeRecognition\""), "8");
}
