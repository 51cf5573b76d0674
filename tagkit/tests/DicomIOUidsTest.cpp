// UIDs (unique across calls, threads and processes, within 64 characters),
// the frame division of enhanced multi-frame files, the pixel collector, the
// header listing and setting the transfer syntax.

#include "parameters/GeneralSettings.h"
#include "platform/rtl/Classes.h"
#include "tagkit/DicomIO.h"
#include "tagkit/tests/DicomParserFixture.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace parser_test;

namespace {

// Splits at every dot and keeps empty pieces, so "1..2" gives "1", "" and "2", and a trailing dot
// gives an empty last part. The leading-zero check below relies on this to notice doubled dots.
std::vector<std::string> Components(const std::string &uid) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = uid.find('.', from)) != std::string::npos; from = at + 1)
    parts.push_back(uid.substr(from, at - from));
  parts.push_back(uid.substr(from));
  return parts;
}

// Copies the current root and puts it back in the destructor, so the shared settings are restored
// even when an ASSERT leaves the test early.
class RootGuard {
public:
  explicit RootGuard(const std::string &root) : old(GeneralSettings::GetInstance()->uidRoot) {
    GeneralSettings::GetInstance()->uidRoot = root;
  }
  ~RootGuard() { GeneralSettings::GetInstance()->uidRoot = old; }

private:
  std::string old;
};

} // namespace

TEST(CreateUid, PatternLengthAndComponents) {
  const std::string root = "1.2.826.0.1.3680043.9.7777."; // 27 characters, the longest allowed
  ASSERT_EQ(root.size(), 27u);
  RootGuard guard(root);
  // With 27 characters of root, one level digit, four dots and the ten digits of INT_MAX, 22
  // characters remain for the process id and the two components after it.
  for (int level : {0, 1, 2, 3})
    for (int number : {0, 12, INT_MAX}) {
      const std::string uid = DicomIO::createUID(level, number);
      EXPECT_LE(uid.size(), 64u) << uid;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // A failure has to end the test, because substr below throws when the text is shorter than
      // the root.
      ASSERT_EQ(uid.rfind(root, 0), 0u) << uid;
      EXPECT_TRUE(std::regex_match(uid.substr(root.size()), std::regex(R"(\d\.\d+\.\d+\.\d+\.\d+)"))) << uid;
      const auto parts = Components(uid);
      EXPECT_EQ(parts.back(), std::to_string(number));
      // Counting from the end makes the number of components in the root irrelevant. Here the root
      // gives 8 and the tail 5, so of 13 parts the level is at index 8 and the process id at index
      // 9.
      EXPECT_EQ(parts[parts.size() - 5], std::to_string(level));
      EXPECT_EQ(parts[parts.size() - 4], std::to_string(getpid()));
      for (const std::string &p : parts)
        EXPECT_TRUE(!p.empty() && (p == "0" || p[0] != '0')) << uid; // no leading zero
    }
  EXPECT_EQ(DicomIO::createUID(4, 1).rfind(root, 0), std::string::npos); // levels above 3 carry no root
}

TEST(CreateUid, NoRepeatsAcrossCallsThreadsAndProcesses) {
  // One set gathers all three stages, 100000 + 80000 + 40000 UIDs. The level and number are the
  // same in each call, so the difference has to come from the other components.
  std::set<std::string> seen;
  for (int k = 0; k < 100000; ++k)
    ASSERT_TRUE(seen.insert(DicomIO::createUID(3, 1)).second) << k;

  // The four vectors exist before the first thread starts, so the captured references stay valid.
  // Each thread appends to its own vector and the set is filled after the joins, which is why no
  // lock is needed.
  std::vector<std::vector<std::string>> made(4);
  std::vector<std::thread> threads;
  for (auto &m : made)
    threads.emplace_back([&m] {
      for (int k = 0; k < 20000; ++k)
        m.push_back(DicomIO::createUID(3, 1));
    });
  for (auto &t : threads)
    t.join();
  for (const auto &m : made)
    for (const auto &u : m)
      ASSERT_TRUE(seen.insert(u).second);

  // two processes started at the same time
  std::vector<std::string> files = {tagkit_test::NewPath("uids1.txt"), tagkit_test::NewPath("uids2.txt")};
  std::vector<pid_t> children;
  for (const auto &f : files) {
    // Each child starts with a copy of the parent's memory, and the parent makes no UID between
    // the forks, so state that createUID keeps in memory is the same in both children.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::FILE *out = std::fopen(f.c_str(), "w");
      for (int k = 0; k < 20000 && out; ++k)
        std::fprintf(out, "%s\n", DicomIO::createUID(3, 1).c_str());
      if (out)
        std::fclose(out);
      // Leaves without running the exit handlers inherited from the parent and keeps the child out
      // of the rest of the test. It does not flush stdio either, so the fclose above must come
      // first.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t c : children)
    waitpid(c, nullptr, 0);
  size_t lines = 0;
  for (const auto &f : files) {
    std::ifstream in(f);
    for (std::string line; std::getline(in, line); ++lines)
      ASSERT_TRUE(seen.insert(line).second) << line;
  }
  // Two children with 20000 lines each. A child that could not open its file writes nothing and
  // shows up here as missing lines.
  EXPECT_EQ(lines, 40000u);
}

namespace {

// An empty time or echo leaves that item out of the frame; the position is written in any case.
struct FrameValues {
  std::string time, echo, position;
};

// An enhanced file whose per-frame items hold the given values.
std::string EnhancedFile(int declared, const std::vector<FrameValues> &frames) {
  int id = MakeImage();
  // The declared count is independent of the number of items, so a file can announce 4 frames and
  // describe 3.
  PutInt(id, 0x00280008, declared);
  for (const FrameValues &f : frames) {
    int perFrame = NewItem();
    if (!f.time.empty()) {
      int content = NewItem();
      Put(content, 0x00189074, f.time);
      // AddItem frees the item it is given, so each nested item is filled first and attached last.
      // The same order holds for perFrame itself, which joins the image once its own items are in.
      AddItem(perFrame, 0x00209111, content);
    }
    if (!f.echo.empty()) {
      int echo = NewItem();
      Put(echo, 0x00189082, f.echo);
      AddItem(perFrame, 0x00189114, echo);
    }
    int position = NewItem();
    Put(position, 0x00200032, f.position);
    AddItem(perFrame, 0x00209113, position);
    AddItem(id, 0x52009230, perFrame);
  }
  DicomIO io;
  const std::string path = tagkit_test::NewPath("enhanced.dcm");
  // EXPECT is needed because ASSERT works only in functions returning void. The path is therefore
  // returned even if writing failed.
  EXPECT_EQ(plat::MC_Set_Message_Transfer_Syntax(id, plat::EXPLICIT_LITTLE_ENDIAN),
            plat::MC_NORMAL_COMPLETION);
  EXPECT_TRUE(io.WriteMessage(id, path, "")) << io.GetfLastError();
  EXPECT_TRUE(io.CloseFile(id));
  return path;
}

// Starting at 100000 keeps the fraction at six digits: Time(0) ends in .100000 and Time(59) in
// .100059.
std::string Time(int k) { return "20240101120000." + std::to_string(100000 + k); }

} // namespace

TEST(FrameDivision, EchoesSlicesAndDynamics) {
  // positions, echoes and times count distinct values, and times 0 writes no time. The expected
  // echoes, slices and dynamics are e, s and t: 60 / (3 x 20) gives t = 1 and 40 / 20 gives t = 2,
  // but 40 / 30 leaves a remainder and all three become 1.
  const struct {
    int frames, positions, echoes, times, declared;
    int e, s, t;
  } cases[] = {
      {60, 20, 3, 60, 60, 3, 20, 1}, // echoes x slices = frames
      {60, 1, 1, 60, 60, 1, 1, 60},  // one position, distinct times
      {40, 20, 1, 0, 40, 1, 20, 2},  // slices divide the frames
      {40, 30, 1, 0, 40, 1, 1, 1},   // they do not
      {3, 3, 1, 3, 4, 1, 1, 1},      // fewer items than frames
  };
  for (const auto &c : cases) {
    std::vector<FrameValues> frames;
    for (int k = 0; k < c.frames; ++k)
      frames.push_back({c.times ? Time(k % c.times) : "", std::to_string(10 + k % c.echoes),
                        "0\\0\\" + std::to_string(k % c.positions)});
    const std::string file = EnhancedFile(c.declared, frames);
    int e = 0, s = 0, t = 0;
    DicomIO io;
    io.MultiframeScrollSortParameters(file, &e, &s, &t);
    EXPECT_EQ(e, c.e) << c.frames << "/" << c.positions;
    EXPECT_EQ(s, c.s) << c.frames << "/" << c.positions;
    EXPECT_EQ(t, c.t) << c.frames << "/" << c.positions;
  }
  // positions are compared as texts: 1 and 1.0 are two slices
  const std::string texts = EnhancedFile(
      4, {{"", "10", "0\\0\\1"}, {"", "10", "0\\0\\1.0"}, {"", "10", "0\\0\\2"}, {"", "10", "0\\0\\2.0"}});
  int e = 0, s = 0, t = 0;
  DicomIO io;
  io.MultiframeScrollSortParameters(texts, &e, &s, &t);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(t, 1);
  // The outputs still hold the previous result, with s at 4, so the sum of 3 shows that a missing
  // file does not leave old values in place.
  io.MultiframeScrollSortParameters(tagkit_test::Scratch() + "missing.dcm", &e, &s, &t);
  EXPECT_EQ(e + s + t, 3);
}

TEST(PixelCollector, BytesFramesAndOverrun) {
  PIXEL_BUFFER pb;
  pb.frameSize = 128;
  pb.frameCount = 2;
  pb.bitsAllocated = 8;
  std::vector<unsigned char> bytes(256);
  // Each byte holds its own offset, so a value tells where it came from: frame 1 starts at byte
  // 128 and its last byte is 255.
  for (int k = 0; k < 256; ++k)
    bytes[size_t(k)] = static_cast<unsigned char>(k);
  EXPECT_EQ(DicomIO::getPixelData(0, 0, nullptr, 1, bytes.data(), 1, 1), plat::MC_CANNOT_COMPLY);
  ASSERT_EQ(DicomIO::getPixelData(0, 0x7FE00010, &pb, 256, bytes.data(), 1, 1), 1);
  EXPECT_EQ(pb.received, 256);
  EXPECT_EQ(pb.frames[0][0], 0);
  EXPECT_EQ(pb.frames[1][127], 255);
  // a piece beyond the last frame (more than its pad) leaves nothing behind
  EXPECT_EQ(DicomIO::getPixelData(0, 0x7FE00010, &pb, 4, bytes.data(), 0, 1), plat::MC_CANNOT_COMPLY);
  // The two frames collected earlier are dropped as well, while received keeps 256 and does not
  // count the four refused bytes.
  EXPECT_EQ(pb.frames, nullptr);
  EXPECT_EQ(pb.received, 256);
}

TEST(HeaderListing, LinesAndNoFileLeft) {
  int id = MakeImage();
  for (int k = 0; k < 2; ++k)
    AddItem(id, 0x52009230, NewItem());
  DicomIO io;
  // The object has two per-frame items. Frame 0 selects none and frame 3 lies past the last, and
  // both must list the whole object.
  for (int frame : {0, 3}) {
    std::unique_ptr<plat::TStringList> list(io.ListFile(id, frame));
    ASSERT_TRUE(list);
    const std::string all = list->Text();
    EXPECT_NE(all.find("Doe^John"), std::string::npos) << frame; // the whole object
  }
  std::unique_ptr<plat::TStringList> item(io.ListFile(id, 1));
  ASSERT_TRUE(item);
  const std::string temp = std::getenv("TMPDIR");
  // Counts names containing ".tmp" at any depth below the directory, so such a file left by
  // something else would also fail the test.
  size_t left = 0;
  for (auto &e : std::filesystem::recursive_directory_iterator(temp))
    left += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(left, 0u);
  Free(id);
}

TEST(TransferSyntax, FileObjectGetsItsUid) {
  int id = MakeImage();
  DicomIO io;
  const std::string path = tagkit_test::NewPath("ts.dcm");
  // The message has to become a file object first, since the transfer syntax UID read below
  // belongs to the file meta information.
  ASSERT_TRUE(io.MessageToFile(id, path, "")) << io.GetfLastError();
  ASSERT_TRUE(io.SetTransferSyntax(id, plat::RLE)) << io.GetfLastError();
  std::string uid;
  ASSERT_TRUE(io.ReadAttribute(id, 0x00020010, uid));
  EXPECT_EQ(uid, "1.2.840.10008.1.2.5");
  EXPECT_TRUE(io.CloseObject(id));
  std::string keyword;
  io.GetTagKeyword(0x00100010, &keyword);
  EXPECT_EQ(keyword, "PatientName");
  // keyword still holds "PatientName" from the call before, so an unknown tag must actively clear
  // the string.
  io.GetTagKeyword(0x00100099, &keyword);
  EXPECT_EQ(keyword, "");
}
