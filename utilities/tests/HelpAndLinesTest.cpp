#include "utilities/Clipboard.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/StringEdit.h"

#include "ScratchEnv.h"

#include <vector>

namespace {

struct RecordingLauncher : ManualLauncher {
  std::vector<std::string> opened;
  void open(const std::string &fileAndTopic) override { opened.push_back(fileAndTopic); }
};

class HelpSeriesdeskTest : public ::testing::Test {
protected:
  RecordingLauncher launcher;
  ManualLauncher *previous = nullptr;
  void SetUp() override {
    previous = setManualLauncher(&launcher);
    NApplicationGlobals::GetInstance()->exeName = "/opt/velm/bin/velmorane";
    HelpSeriesdesk::clearInstance();
  }
  void TearDown() override {
    setManualLauncher(previous);
    NApplicationGlobals::GetInstance()->exeName.clear();
    HelpSeriesdesk::clearInstance();
  }
};

TEST_F(HelpSeriesdeskTest, TopicsAreFormedFromChapterAndSection) {
  HelpSeriesdesk *help = HelpSeriesdesk::getInstance();
  EXPECT_EQ(HelpSeriesdesk::getInstance(), help);
  const std::string manual = "/opt/velm/bin/../DOC/UsersManual.chm";
  EXPECT_EQ(help->getManualPath(), manual);

  help->displayManual();
  help->displayChapter(9);
  help->displayChapter(10);
  help->displayChapter(-1);
  help->displaySection(20, 25);
  help->displaySection(3, 4);
  help->displaySection(12, 0);
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{
                                 manual,
                                 manual + "::/ch09.html",
                                 manual + "::/ch10.html",
                                 manual + "::/ch0-1.html",
                                 manual + "::/ch20s25.html",
                                 manual + "::/ch03s04.html",
                                 manual + "::/ch12s00.html",
                             }));
}

TEST_F(HelpSeriesdeskTest, ClearInstanceTakesTheExecutableFolderAgain) {
  HelpSeriesdesk::getInstance();
  NApplicationGlobals::GetInstance()->exeName = "/usr/lib/velm/bin/velmorane";
  EXPECT_EQ(HelpSeriesdesk::getInstance()->getManualPath(), "/opt/velm/bin/../DOC/UsersManual.chm");
  HelpSeriesdesk::clearInstance();
  EXPECT_EQ(HelpSeriesdesk::getInstance()->getManualPath(), "/usr/lib/velm/bin/../DOC/UsersManual.chm");
}

struct RecordingSink : MessageSink {
  std::vector<std::string> shown;
  int showMessage(EIconType, EDialogType, const std::string &headline, const std::string &text) override {
    shown.push_back(headline + ": " + text);
    return 1;
  }
};

// The help viewer itself (not a test's launcher): a manual that is not there
// is told to the user, with the file looked for, whatever topic was asked.
TEST_F(HelpSeriesdeskTest, AMissingManualIsShownWithTheFileLookedFor) {
  setManualLauncher(nullptr);
  NApplicationGlobals::GetInstance()->exeName = "/nonexistent-velm/bin/velmorane";
  HelpSeriesdesk::clearInstance();
  RecordingSink sink;
  MessageSink *before = setMessageSink(&sink);
  HelpSeriesdesk::getInstance()->displayManual();
  HelpSeriesdesk::getInstance()->displaySection(20, 25);
  setMessageSink(before);
  const std::string said =
      "Manual not found: The users manual was not found:\n/nonexistent-velm/DOC/UsersManual.chm";
  EXPECT_EQ(sink.shown, (std::vector<std::string>{said, said}));
}

TEST(StringEdit, LinesAndIndexErrors) {
  StringEdit list;
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(list.add("a"), 0);
  EXPECT_EQ(list.add("b"), 1);
  list.setLine(0, "z");
  EXPECT_EQ(list.getLine(0), "z");
  EXPECT_THROW(list.getLine(2), plat::EStringListError);
  EXPECT_THROW(list.setLine(-1, "x"), plat::EStringListError);
  try {
    list.getLine(2);
  } catch (const plat::EStringListError &e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  list.clear();
  EXPECT_EQ(list.getCount(), 0);
}

TEST(StringEdit, ClipboardRoundTrip) {
  StringEdit list;
  list.add("a");
  list.add("b");
  list.copyToClipboard();
  EXPECT_EQ(clipboard().getText(), "a\r\nb\r\n");

  for (const char *text : {"x\r\ny\r\n", "x\ny", "x\ry"}) {
    clipboard().setText(text);
    list.pasteFromClipboard();
    ASSERT_EQ(list.getCount(), 2) << text;
    EXPECT_EQ(list.getLine(0), "x");
    EXPECT_EQ(list.getLine(1), "y");
  }
}

class StringEditFiles : public ScratchEnv {};

TEST_F(StringEditFiles, FileRoundTripAndErrors) {
  StringEdit list;
  list.add("first");
  list.add("zweite \xC3\xA4");
  list.saveToFile(root + "out.txt");
  EXPECT_EQ(readFile(root + "out.txt"), "first\r\nzweite \xC3\xA4\r\n");

  StringEdit back;
  back.add("old");
  back.loadFromFile(root + "out.txt");
  EXPECT_EQ(back.Lines(), list.Lines());

  EXPECT_THROW(back.loadFromFile(root + "missing.txt"), plat::EFOpenError);
  EXPECT_EQ(back.getCount(), 2); // unchanged
  EXPECT_THROW(back.saveToFile(root + "no/such/folder/x.txt"), plat::EFCreateError);
}

} // namespace
