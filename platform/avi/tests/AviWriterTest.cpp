// The AVI writer's files, as ffprobe reads them.

#include "platform/avi/AviWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The process id in the folder name keeps test runs at the same time apart. Only that folder is
// created, not the named file.
std::string Scratch(const std::string &name) {
  const char *tmp = std::getenv("VELM_TEST_TMP");
  const std::filesystem::path dir =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("avi-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// Returns the first line ffprobe prints. Its error output goes to the same file, so a complaint
// about the video shows up in the failed comparison. The frames are counted by reading them, not
// taken from the header.
std::string Probe(const std::string &file) {
  const std::string out = file + ".probe";
  const std::string cmd = std::string(VELM_FFPROBE) +
                          " -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=width,height,nb_read_frames,r_frame_rate,codec_name -of csv=p=0 '" +
                          file + "' > '" + out + "' 2>&1";
  if (std::system(cmd.c_str()) != 0)
    return "ffprobe failed";
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  return line;
}

} // namespace

TEST(AviWriter, TwentyFramesReadBackWithSizeAndRate) {
  if (std::string(VELM_FFPROBE).empty())
    GTEST_SKIP() << "ffprobe is not installed";
  // A width of 33 gives rows of 99 bytes that need padding; 64 gives 192, which need none.
  for (const auto &[w, h, fps] : {std::tuple{33, 20, 7}, std::tuple{64, 48, 25}}) {
    const std::string file = Scratch("movie" + std::to_string(w) + ".avi");
    plat::AviWriter avi;
    ASSERT_TRUE(avi.Open(file, w, h, fps));
    std::vector<uint8_t> frame(size_t(w) * 3 * size_t(h));
    for (int k = 0; k < 20; ++k) {
      std::fill(frame.begin(), frame.end(), uint8_t(k * 10));
      ASSERT_TRUE(avi.WriteFrame(frame.data(), w * 3));
    }
    EXPECT_EQ(avi.FrameCount(), 20);
    // Closed before probing, since the frame counts and the index are written only now.
    ASSERT_TRUE(avi.Close());
    EXPECT_EQ(Probe(file), "rawvideo," + std::to_string(w) + "," + std::to_string(h) + "," +
                               std::to_string(fps) + "/1,20");
  }
}

TEST(AviWriter, RefusesWhatItCannotWrite) {
  plat::AviWriter avi;
  // Scratch does not create "nofolder", so the file cannot be created there.
  EXPECT_FALSE(avi.Open(Scratch("nofolder") + "/x/y.avi", 4, 4, 5));
  EXPECT_FALSE(avi.Open(Scratch("zero.avi"), 0, 4, 5));
  EXPECT_FALSE(avi.WriteFrame(nullptr, 12));
  EXPECT_TRUE(avi.Close());
  // the frames written before a close stay readable
  const std::string file = Scratch("short.avi");
  ASSERT_TRUE(avi.Open(file, 4, 4, 5));
  // 4 x 4 pixels of 3 bytes: 48 bytes in rows of 12, already a multiple of 4.
  std::vector<uint8_t> frame(48, 200);
  EXPECT_TRUE(avi.WriteFrame(frame.data(), 12));
  EXPECT_TRUE(avi.Close());
  // More than the 48 bytes of pixels: the headers and index are there too.
  EXPECT_GT(std::filesystem::file_size(file), 48u);
}

TEST(AviWriter, FramesOfTheOtherCodecAreRefused) {
  plat::AviWriter raw, mjpeg;
  std::vector<uint8_t> frame(48, 10);
  ASSERT_TRUE(raw.Open(Scratch("raw.avi"), 4, 4, 5));
  EXPECT_FALSE(raw.WriteJpegFrame(frame.data(), frame.size()));
  ASSERT_TRUE(mjpeg.Open(Scratch("mjpeg.avi"), 4, 4, 5, plat::AviWriter::MotionJPEG));
  EXPECT_EQ(mjpeg.GetCodec(), plat::AviWriter::MotionJPEG);
  EXPECT_FALSE(mjpeg.WriteFrame(frame.data(), 12));
  EXPECT_FALSE(mjpeg.WriteJpegFrame(frame.data(), 0));
  EXPECT_EQ(mjpeg.FrameCount(), 0);
  // A refused frame is turned away before anything is written, so it does not count as a failed
  // write and both files still close well.
  EXPECT_TRUE(raw.Close());
  EXPECT_TRUE(mjpeg.Close());
}
