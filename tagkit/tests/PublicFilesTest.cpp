// Real files: the public DICOM test files of the Python DICOM package open or
// are refused by their transfer syntax, and every text and number attribute
// reads as DCMTK's dcmdump prints it.

#include "tagkit/DicomIO.h"
#include "tagkit/tests/TestEnv.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using namespace tagkit_test;

namespace {

// The shell's own lookup decides: `command -v` exits with 0 only when the name resolves, so tests
// can skip or shorten themselves on machines without the DCMTK tools.
bool HaveTool(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Run(const std::string &command) {
  std::string out;
  // The deleter runs pclose on every way out. Its exit status is dropped, so a command that fails
  // looks like one that printed little or nothing.
  std::unique_ptr<FILE, int (*)(FILE *)> p(popen(command.c_str(), "r"), pclose);
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0)
    out.append(buf, n);
  return out;
}

struct Dumped {
  std::string vr;
  std::string value;
};

// The top-level attributes of dcmdump's listing (UIDs as numbers, long values whole).
std::map<unsigned long, Dumped> Dump(const std::string &file) {
  std::map<unsigned long, Dumped> out;
  // Error output is discarded and a failed run gives an empty map, which CompareWithDump treats as
  // a failure rather than as nothing to compare.
  const std::string text = Run("dcmdump -q -Un +L '" + file + "' 2>/dev/null");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    // The columns are fixed: in "(0010,0020) LO [4MR1] # ..." the tag fills positions 0 to 10, the
    // VR 12 and 13, and the value starts at 15. The length check keeps both substr calls below in
    // range.
    if (line.size() < 15 || line[0] != '(')
      continue; // nested items are indented
    unsigned g, e;
    if (sscanf(line.c_str(), "(%4x,%4x)", &g, &e) != 2)
      continue;
    Dumped d;
    d.vr = line.substr(12, 2);
    std::string rest = line.substr(15);
    // Searching from the right cuts off only the trailing length and name comment, so a " #"
    // inside the value itself survives.
    size_t hash = rest.rfind(" #");
    if (hash != std::string::npos)
      rest = rest.substr(0, hash);
    rest = plat::Trim(rest);
    if (rest.rfind("(no value available)", 0) == 0)
      d.value = "";
    else if (!rest.empty() && rest[0] == '[') {
      // The last bracket closes the value, so a ']' within the text is kept. For "[4MR1]" close is
      // 5, and 4 characters from position 1 give "4MR1".
      size_t close = rest.rfind(']');
      d.value = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else
      d.value = rest;
    // Group and element form one number, the way the reads take a tag: 0010 and 0020 become
    // 0x00100020.
    out[(unsigned long)g << 16 | e] = d;
  }
  return out;
}

// The lower-case entries are marks dcmdump prints in the VR column, not VRs of the standard.
bool IsTextOrNumber(const std::string &vr) {
  static const char *skip[] = {"OB", "OW", "OF", "OD", "OL", "OV", "UN",
                               "SQ", "na", "ox", "xs", "lt", "up", "pi"};
  for (const char *s : skip)
    if (vr == s)
      return false;
  return true;
}

// For a refused file only the failure to open is tested; its syntax code is never compared.
struct FileCase {
  const char *name;
  int syntax; // expected transfer syntax code
  int check;  // CheckTransferSyntax result, -1 refused
};

const FileCase kFiles[] = {
    {"MR_small_implicit.dcm", plat::IMPLICIT_LITTLE_ENDIAN, 0},
    {"MR_small.dcm", plat::EXPLICIT_LITTLE_ENDIAN, 0},
    {"MR_small_bigendian.dcm", plat::EXPLICIT_BIG_ENDIAN, 0},
    {"ExplVR_LitEndNoMeta.dcm", plat::EXPLICIT_LITTLE_ENDIAN, 0},
    {"ExplVR_BigEndNoMeta.dcm", plat::EXPLICIT_BIG_ENDIAN, 0},
    {"MR_small_RLE.dcm", plat::RLE, 1},
    {"SC_rgb_jpeg_dcmtk.dcm", plat::JPEG_BASELINE, 1},
    {"JPGExtended.dcm", plat::JPEG_EXTENDED_2_4, 1},
    {"JPEG2000.dcm", plat::JPEG_2000, 1},
    {"image_dfl.dcm", plat::DEFLATED_EXPLICIT_LITTLE_ENDIAN, -1},
    {"MR_small_jp2klossless.dcm", plat::JPEG_2000_LOSSLESS_ONLY, -1},
    {"MR_small_jpeg_ls_lossless.dcm", plat::JPEG_LS_LOSSLESS, -1},
};

// The id must be open on the same file as path. A failed ASSERT returns from this function only,
// so the caller still goes on to close the file.
void CompareWithDump(DicomIO &io, int id, const std::string &path) {
  const auto dumped = Dump(path);
  ASSERT_FALSE(dumped.empty()) << path;
  int compared = 0;
  for (const auto &[tag, d] : dumped) {
    // The first pattern is two backslashes in a row, an empty value in the middle; the second is a
    // leading one, an empty first value. Joining the values read would lose that separator and
    // never match the dump.
    if (!IsTextOrNumber(d.vr) || d.value.find("\\\\") != std::string::npos || d.value.rfind("\\", 0) == 0)
      continue; // raw data, sequences, null values (left out by the array reads)
    SCOPED_TRACE(DicomIO::TagText(tag) + " " + d.vr + " [" + d.value + "]");
    std::string *values = nullptr;
    const int n = io.ReadAttribute(id, tag, &values);
    if (d.value.empty()) {
      EXPECT_EQ(n, 0);
      continue;
    }
    // Stops here on a failed read, since the loop and the delete[] below need the array to be
    // filled.
    ASSERT_GE(n, 1) << io.GetfLastError();
    std::string joined;
    // Backslash is DICOM's separator between values, so "1", "2" and "3" join to "1\2\3", as
    // dcmdump prints them.
    for (int i = 0; i < n; ++i)
      joined += (i ? "\\" : "") + values[i];
    delete[] values;
    EXPECT_EQ(joined, d.value);
    ++compared;
  }
  // Guards against passing because nearly everything was skipped; empty attributes don't count.
  EXPECT_GT(compared, 10);
}

} // namespace

TEST(PublicFiles, OpenAndReadAsDcmdumpPrintsThem) {
  const std::string dir = PublicTestFiles();
  if (dir.empty())
    GTEST_SKIP() << "the public DICOM test files are not installed";
  // Without dcmdump the test still checks opening, refusal and transfer syntax, and leaves out
  // only the comparison of values.
  const bool dump = HaveTool("dcmdump");
  // Compared again at the end: refused files and the reads by path must leave no object open
  // either.
  const int open0 = plat::MC_Open_Object_Count();
  DicomIO io;
  for (const FileCase &c : kFiles) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + c.name;
    int id = io.OpenFile(path);
    if (c.check < 0) {
      EXPECT_EQ(id, -1);
      // Only the beginning and the end of the message are fixed; what stands between them is left
      // open.
      const std::string err = io.GetfLastError();
      EXPECT_EQ(err.rfind("Failed to open file.\n", 0), 0u) << err;
      const std::string tail = "Unsupported transfer syntax";
      EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
      continue;
    }
    ASSERT_GE(id, 0) << io.GetfLastError();
    TRANSFER_SYNTAX ts;
    EXPECT_EQ(io.CheckTransferSyntax(id, ts), c.check);
    EXPECT_EQ(int(ts), c.syntax);
    if (dump)
      CompareWithDump(io, id, path);
    EXPECT_TRUE(io.CloseFile(id));
  }
  short rows = 0;
  EXPECT_TRUE(io.ReadAttribute(dir + "MR_small.dcm", 0x00280010, rows));
  EXPECT_EQ(rows, 64);
  double *position = nullptr;
  // The array belongs to the caller, and the count is asserted before the first element is used.
  ASSERT_EQ(io.ReadAttribute(dir + "MR_small_bigendian.dcm", 0x00200032, &position), 3);
  EXPECT_DOUBLE_EQ(position[0], -83.9063);
  delete[] position;
  EXPECT_EQ(plat::MC_Open_Object_Count(), open0);
}

TEST(PublicFiles, JpegLosslessFirstOrderOpens) {
  const std::string dir = PublicTestFiles();
  if (dir.empty() || !HaveTool("dcmcjpeg"))
    GTEST_SKIP() << "needs the public test files and dcmcjpeg";
  const std::string out = NewPath("sv1.dcm");
  // Option +e1 encodes losslessly, which is why the decoded frame can later be compared byte for
  // byte with the source file.
  ASSERT_EQ(std::system(("dcmcjpeg +e1 '" + dir + "MR_small.dcm' '" + out + "' >/dev/null 2>&1").c_str()), 0);
  DicomIO io;
  int id = io.OpenFile(out);
  ASSERT_GE(id, 0) << io.GetfLastError();
  TRANSFER_SYNTAX ts;
  // Must stay ahead of the decode below, which uses the codec this call registers.
  EXPECT_EQ(io.CheckTransferSyntax(id, ts), 1);
  EXPECT_EQ(ts, plat::JPEG_LOSSLESS_HIER_14);
  std::string pid;
  EXPECT_TRUE(io.ReadAttribute(id, 0x00100020, pid));
  EXPECT_EQ(pid, "4MR1");
  // the codec registered by the check decodes the frame to the original pixels
  std::string frame, original;
  // Appends, so the frame comes out whole whether it is delivered in one piece or several.
  auto take = [](int, unsigned long, void *user, int size, void *data, int, int) -> plat::MC_STATUS {
    static_cast<std::string *>(user)->append(static_cast<char *>(data), size_t(size));
    return plat::MC_NORMAL_COMPLETION;
  };
  EXPECT_EQ(plat::MC_Get_Encapsulated_Value_To_Function(id, 0x7FE00010, &frame, take),
            plat::MC_NORMAL_COMPLETION);
  int plain = io.OpenFile(dir + "MR_small.dcm");
  ASSERT_GE(plain, 0);
  EXPECT_TRUE(io.ReadByteAttribute(plain, 0x7FE00010, original));
  EXPECT_TRUE(io.CloseFile(plain));
  EXPECT_EQ(frame.size(), original.size());
  // A plain true or false keeps binary pixel data out of the failure message; the size check
  // before it reports the numbers.
  EXPECT_TRUE(frame == original);
  EXPECT_TRUE(io.CloseFile(id));
}

// Every public sample from memory: the same result and text, and an object
// that lists as the one read from disk, pixel data included (deflated, big
// endian, compressed, truncated and broken files among them).
TEST(PublicFiles, FromMemoryTheyOpenAsFromDisk) {
  const std::string dir = PublicTestFiles();
  if (dir.empty())
    GTEST_SKIP() << "the public DICOM test files are not installed";
  const int open0 = plat::MC_Open_Object_Count();
  int opened = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dcm")
      continue;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    const std::string bytes = ReadAll(path);
    // Two readers, so that each keeps the error text of its own open for the comparison.
    DicomIO io, fromBytes;
    int disk = io.OpenFile(path);
    int memory = fromBytes.OpenFileFromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(fromBytes.GetfLastError(), io.GetfLastError());
    // Both opens must agree before either id is used; after this, checking disk alone is enough.
    ASSERT_EQ(memory >= 0, disk >= 0);
    if (disk < 0)
      continue;
    // The lists are owned here. Both come through io although fromBytes opened the second object,
    // so the test relies on an id working through either reader.
    std::unique_ptr<plat::TStringList> fromDisk(io.ListFile(disk, 0)), fromMemory(io.ListFile(memory, 0));
    ASSERT_TRUE(fromDisk && fromMemory);
    EXPECT_EQ(fromMemory->Text(), fromDisk->Text());
    std::string diskPixels, memoryPixels;
    // The results are compared with each other, not with true, so a file whose pixel data can't be
    // read passes if both sides fail alike.
    EXPECT_EQ(io.ReadByteAttribute(memory, 0x7FE00010, memoryPixels),
              io.ReadByteAttribute(disk, 0x7FE00010, diskPixels));
    EXPECT_TRUE(memoryPixels == diskPixels);
    EXPECT_TRUE(io.CloseFile(disk));
    EXPECT_TRUE(fromBytes.CloseFile(memory));
    ++opened;
  }
  // Keeps the test from passing on a folder that is nearly empty or whose files are mostly
  // refused.
  EXPECT_GT(opened, 40);
  EXPECT_EQ(plat::MC_Open_Object_Count(), open0);
}
