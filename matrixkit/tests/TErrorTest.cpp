/*
 * Exercises the TError reporting path from the level-named calls down to where the text lands:
 * stderr, a message box sink, a debug sink or a replacement handler. Reports sent to stderr are
 * compared as whole captured text, while those taken by a RecordingHandler are compared as strings
 * of the form "level|abort flag|location|message". The abort threshold decides whether a report
 * below Fatal ends in an EAbort exception. Since these settings are static, a test that changes
 * them declares an ErrorState before touching anything else. The Form ring, whose results the
 * reports use as arguments, and Assert, which ends in a Fatal report, are covered at the end.
 */
#include "matrixkit/TError.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;

// An empty and a null location both drop the "in <...>" part. Break leaves the location out even
// when one is given.
TEST(TErrorTest, SwitchedOffBoxWritesOneLinePerLevel) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  // The variadic signature is shared by the five level calls, so one loop can drive them through a
  // plain function pointer.
  struct Case {
    void (*report)(const char *, const char *, ...);
    const char *location;
    const char *expected;
  } cases[] = {
      {&TError::Warning, "", "Warning: x\n"},
      {&TError::Warning, nullptr, "Warning: x\n"},
      {&TError::Info, "here", "Info in <here>: x\n"},
      {&TError::Error, "TLAObject::Use", "Error in <TLAObject::Use>: x\n"},
      {&TError::Break, "here", "*** Break *** x\n"},
      {&TError::SysError, "here", "SysError in <here>: x\n"},
  };
  for (const Case &c : cases) {
    // Reading the captured text also ends the capture, so it is started afresh per case and one
    // case cannot leak into the next.
    testing::internal::CaptureStderr();
    c.report(c.location, "%s", "x");
    EXPECT_EQ(c.expected, testing::internal::GetCapturedStderr());
  }
}

// The threshold is inclusive: Error has level 2000, so a threshold of 2000 already aborts it. The
// "aborting" line is written before the exception leaves.
TEST(TErrorTest, AbortLevelEndsTheOperationSilently) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  TError::SetErrorAbortLevel(2000);
  testing::internal::CaptureStderr();
  EXPECT_THROW(TError::Error("f", "bad %d", 7), plat::EAbort);
  EXPECT_EQ("Error in <f>: bad 7\naborting\n", testing::internal::GetCapturedStderr());

  // 4001 lies above the levels of Error and SysError, so both return normally.
  TError::SetErrorAbortLevel(4001);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(TError::Error("f", "bad"));
  EXPECT_NO_THROW(TError::SysError("f", "bad"));
  // Fatal has level 5000, far below this threshold, and still throws: its abort does not depend on
  // the setting. One capture spans the three reports, so their order is checked too.
  TError::SetErrorAbortLevel(100000);
  EXPECT_THROW(TError::Fatal("", "always"), plat::EAbort);
  EXPECT_EQ("Error in <f>: bad\nSysError in <f>: bad\nFatal: always\naborting\n",
            testing::internal::GetCapturedStderr());
}

TEST(TErrorTest, ReplacementHandlerSeesLevelAbortFlagLocationAndMessage) {
  ErrorState state;
  mktest::RecordingHandler rec;
  // With 3000 the flag is 0 for Warning (1000) and 1 for Break (3000) and Fatal (5000). The calls
  // still return, because a replacement handler is handed the flag and this one just records it.
  TError::SetErrorAbortLevel(3000);
  TError::Warning("w", "n=%d", 1);
  TError::Break("b", "%g", 0.5);
  TError::Fatal("", "%s", "f");
  ASSERT_EQ(3u, rec.Messages().size());
  EXPECT_EQ("1000|0|w|n=1", rec.Messages()[0]);
  EXPECT_EQ("3000|1|b|0.5", rec.Messages()[1]);
  EXPECT_EQ("5000|1||f", rec.Messages()[2]);
  EXPECT_EQ(&mktest::RecordingHandler::Handler, TError::GetErrorHandler());
}

TEST(TErrorTest, NegativeLevelsAreDropped) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  testing::internal::CaptureStderr();
  // The text has no conversions, so the empty argument list has nothing to supply. The handler is
  // called directly because the named calls cannot produce a negative level.
  va_list none{};
  TError::ErrorHandler(-1, "x", "dropped", none);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(TErrorTest, LongMessageArrivesWholeAndTheBufferKeepsItsSize) {
  ErrorState state;
  mktest::RecordingHandler rec;
  std::string big(5000, 'q');
  TError::Info("", "%s", big.c_str());
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ("0|0||" + big, rec.Messages()[0]);
  // 5000 characters and the terminator exceed 4096, and the next power of two is 8192. The short
  // report that follows must not shrink the buffer. An earlier, longer report in the same process
  // could upset this exact figure.
  EXPECT_EQ(8192u, TError::HandlerBufferCapacity());
  TError::Info("", "short");
  EXPECT_EQ(8192u, TError::HandlerBufferCapacity());
}

TEST(TErrorTest, ConcurrentReportsArriveWhole) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  constexpr int kThreads = 8, kEach = 200;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Pads run from 300 characters of 'a' for thread 0 to 580 of 'h' for thread 7, so text mixed
      // from two threads cannot match an expected line.
      std::string pad(300 + 40 * t, static_cast<char>('a' + t));
      // Two Form results are in use within one call, so the second must not overwrite the first
      // before Warning has formatted both.
      for (int i = 0; i < kEach; ++i)
        TError::Warning(Form("thread%d", t), "%d %s %s", i, pad.c_str(), Form("end%d", i));
    });
  for (auto &th : threads)
    th.join();
  std::istringstream out(testing::internal::GetCapturedStderr());
  std::set<std::string> seen;
  std::string line;
  while (std::getline(out, line))
    seen.insert(line);
  // 8 threads with 200 reports give 1600 distinct lines. A lost or duplicated line lowers the
  // count, and a torn one fails the lookup below.
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), seen.size());
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      std::string pad(300 + 40 * t, static_cast<char>('a' + t));
      std::string want = "Warning in <thread" + std::to_string(t) + ">: " + std::to_string(i) + " " + pad +
                         " end" + std::to_string(i);
      ASSERT_EQ(1u, seen.count(want)) << want;
    }
}

// The box mode is not switched on here, so the test relies on it being on once ErrorState exists.
TEST(TErrorTest, MessageBoxGoesToTheSinkOnTheMainThreadOnly) {
  ErrorState state;
  std::vector<std::string> boxes, debug;
  // The sinks hold references to the local vectors, so they must not be called after this test
  // returns; both are removed further down.
  TError::SetMessageBoxSink([&](const char *text, const char *caption, TError::EIcon icon) {
    boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(icon));
  });
  TError::SetDebugSink([&](const char *text) { debug.push_back(text); });
  testing::internal::CaptureStderr();
  TError::Error("TLAObject::ResizeTo", "m");
  TError::Break("loc", "b");
  TError::Info("", "i");
  // The formatted text "c1" becomes the caption and "t" the box text. Level 1234 matches no icon
  // level, hence kIconNone. The debug sink receives captions, not box texts.
  TError::DebugPrint(1234, "t", "c%d", 1);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  ASSERT_EQ(4u, boxes.size());
  EXPECT_EQ("Error in <TLAObject::ResizeTo>|m|" + std::to_string(TError::kIconError), boxes[0]);
  EXPECT_EQ("*** Break ***|b|" + std::to_string(TError::kIconError), boxes[1]);
  EXPECT_EQ("Info|i|" + std::to_string(TError::kIconInformation), boxes[2]);
  EXPECT_EQ("c1|t|" + std::to_string(TError::kIconNone), boxes[3]);
  EXPECT_EQ((std::vector<std::string>{"Error in <TLAObject::ResizeTo>", "*** Break ***", "Info", "c1"}),
            debug);

  TError::SetDebugSink(nullptr);
  testing::internal::CaptureStderr();
  // Off the main thread the report falls back to stderr although the box sink is still set. The
  // join makes the text complete before it is read.
  std::thread([] { TError::Error("w", "from worker"); }).join();
  EXPECT_EQ("Error in <w>: from worker\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(4u, boxes.size());

  TError::SetMessageBoxSink(nullptr);
  testing::internal::CaptureStderr();
  TError::Warning("", "x");
  EXPECT_EQ("Warning: x\n", testing::internal::GetCapturedStderr());
}

// Icons need an exact level, so 1500 and 4001 get none, while level words cover ranges: 3999 still
// reads as Break and 7000 as Fatal.
TEST(TErrorTest, IconsByExactLevel) {
  EXPECT_EQ(TError::kIconInformation, TError::IconForLevel(0));
  EXPECT_EQ(TError::kIconWarning, TError::IconForLevel(1000));
  EXPECT_EQ(TError::kIconNone, TError::IconForLevel(1500));
  EXPECT_EQ(TError::kIconError, TError::IconForLevel(4000));
  EXPECT_EQ(TError::kIconNone, TError::IconForLevel(4001));
  EXPECT_STREQ("Fatal", TError::LevelWord(7000));
  EXPECT_STREQ("*** Break ***", TError::LevelWord(3999));
}

TEST(TErrorTest, FormRingKeepsResultsUntilItWraps) {
  // Start from a fresh ring in a thread of its own.
  std::thread([] {
    std::string a(1000, 'a'), b(1100, 'b'), c(100, 'c');
    char *ra = Form("%s", a.c_str());
    char *rb = Form("%s", b.c_str());
    EXPECT_EQ(a, ra);
    EXPECT_EQ(b, rb);
    // Results are packed back to back: 1000 characters plus the terminator put the second one 1001
    // bytes after the first.
    EXPECT_EQ(ra + 1001, rb);
    char *rc = Form("%s", c.c_str()); // 2102 characters used: wraps
    // Two char pointers are compared here, so this checks the address. The next check has a
    // std::string on one side and compares text, showing that the old pointer now reads the new
    // result.
    EXPECT_EQ(ra, rc);
    EXPECT_EQ(c, ra);
    std::string big(5000, 'z');
    char *rbig = Form("%s", big.c_str());
    EXPECT_EQ(big, rbig);
    EXPECT_EQ(c, rc); // the long result went to the heap, after the ring's current result
  }).join();
}

TEST(TErrorTest, AssertionReportsTheFixedMessageAndAborts) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  // The directory part is stripped, so the check does not depend on where the sources were built.
  EXPECT_STREQ("TError.cpp", plat::ExtractFileName(TError::NFile()).c_str());
  // The "%d" in the address must come out unchanged, which shows that the address is not treated
  // as part of a format.
  TError::SetSupportAddress("help%d@example.org");
  testing::internal::CaptureStderr();
  EXPECT_THROW(TError::Assert(false, 42), plat::EAbort);
  EXPECT_EQ("Fatal: name has been violated (line 42 of `TError.cpp'). Please report this to Tessaro, by "
            "e-mail to help%d@example.org.\naborting\n",
            testing::internal::GetCapturedStderr());

  // With the recorder in place Assert returns its condition instead of throwing, and a true
  // condition reports nothing.
  mktest::RecordingHandler rec;
  EXPECT_TRUE(TError::Assert(true, 1));
  EXPECT_FALSE(TError::Assert(false, 7));
  ASSERT_EQ(1u, rec.Messages().size());
  // A find result of 0 means "starts with"; the rest of the message is left unchecked.
  EXPECT_EQ(0u, rec.Messages()[0].find("5000|1||name has been violated (line 7 of `TError.cpp')"));
}

} // namespace
