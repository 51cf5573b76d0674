// The DICOM dump's compact table and search, over a written listing and over
// the toolkit's listing of a real file fetched through a domain.

#include "app/view/DicomDumpTable.h"
#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each block is there for one rule: a file name broken over two lines, a plain value, a sequence
// with an item, values of 129 and 128 bytes, the second broken over two lines, byte data, and a
// description wider than its column.
const std::vector<std::string> kListing = {
    "Message ID: 1",
    "  Filename: /data/series/",
    "  IM0001.dcm",
    "  Prefix: DICM",
    "0002,0010 Transfer Syntax UID   VR: UI",
    "     (  20) |1.2.840.10008.1.2.1|",
    "0008,0016 SOP Class UID         VR: UI",
    "     (  26) |1.2.840.10008.5.1.4.1.1.4|",
    "0008,0020 Study Date            VR: DA",
    "     (   8) |20240101|",
    "0008,1032 Procedure Code Sequence  VR: SQ",
    "",
    "  item 1",
    "File ID: 7",
    "",
    "File ID: 8",
    "0010,0010 Patient's Name        VR: PN",
    "     ( 129) |" + std::string(129, 'x') + "|",
    "0010,0020 Patient ID            VR: LO",
    "     ( 128) |" + std::string(100, 'a') + "|",
    "            |" + std::string(28, 'b') + "|",
    "0029,1010 Private Data          VR: OB",
    "     <OB data>",
    "0029,1020 Long Description Of A Private Element Name Here!! VR: LT",
    "     (   2) |ok|",
};

// Fills up to column 60, where the values start. The test on the size is needed because 60 -
// s.size() is unsigned and would wrap to a huge count for longer text.
std::string Pad(const std::string &s) { return s + std::string(s.size() < 60 ? 60 - s.size() : 0, ' '); }

} // namespace

TEST(DicomDumpTable, CompactTableFromTheListingMarkers) {
  const std::vector<std::string> t = MakeSimpleDump(kListing);
  const std::string ruler(100, '-');
  // An empty line stands wherever the group number changes, as from 0002 to 0008. 128 bytes are
  // still shown, joined from 100 and 28, while 129 give only a note. The last description is 61
  // characters with its tag, so its value follows without a gap.
  const std::vector<std::string> expected = {
      "Filename: /data/series/IM0001.dcm",
      "",
      ruler,
      "TAG         DESCRIPTION                                     VALUE",
      ruler,
      "",
      Pad("(0002,0010) Transfer Syntax UID") + "1.2.840.10008.1.2.1",
      "",
      Pad("(0008,0016) SOP Class UID") + "1.2.840.10008.5.1.4.1.1.4",
      Pad("(0008,0020) Study Date") + "20240101",
      Pad("(0008,1032) Procedure Code Sequence") + "<Sequence of data>",
      "",
      Pad("(0010,0010) Patient's Name") + "<To long, 129 bytes>",
      Pad("(0010,0020) Patient ID") + std::string(100, 'a') + std::string(28, 'b'),
      "",
      Pad("(0029,1010) Private Data") + "<Byte data>",
      "(0029,1020) Long Description Of A Private Element Name Here!!ok",
  };
  EXPECT_EQ(t, expected);
}

// The element in the listing gets no row: the result ends after the four lines of the head.
TEST(DicomDumpTable, ListingWithoutFileLineGivesRulersOnly) {
  const std::vector<std::string> t = MakeSimpleDump({"0008,0016 X VR: UI", "  (  2) |1|"});
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], "");
  EXPECT_EQ(t[3], std::string(100, '-'));
}

// "TAG one" and its line break take 8 characters, so the second match is at 8, and a search from
// 11 finds nothing. With case respected, a search from 1 misses the lower-case "tag".
TEST(DicomDumpTable, SearchIgnoresCaseAndContinuesBehindTheMatch) {
  const std::string text = "TAG one\ntag two";
  long at = FindDumpText(text, 0, "TAG", false);
  EXPECT_EQ(at, 0);
  at = FindDumpText(text, at + 3, "TAG", false);
  EXPECT_EQ(at, 8);
  EXPECT_EQ(FindDumpText(text, at + 3, "TAG", false), -1);
  EXPECT_EQ(FindDumpText(text, 1, "TAG", true), -1);
  EXPECT_EQ(DumpNotFoundText("TAG", false), "'tag' not found");
  EXPECT_EQ(DumpNotFoundText("TAG", true), "'TAG' not found");
}

TEST(DicomDumpTable, DomainListsItsCurrentImagesFile) {
  const std::string samples = tagkit_test::PublicTestFiles();
  if (samples.empty())
    GTEST_SKIP() << "no public sample files";
  WinDomain d;
  FillSeries(d, 1, [&](int) {
    nImage *im = NewImage();
    im->filePath = samples + "MR_small.dcm";
    return im;
  });
  auto *old = new plat::TStringList;
  old->Add("stale");
  plat::TStringList *list = old;
  // Replaces the pointer it is given with a new list, which the caller must delete; the test
  // deletes only that one.
  d.getDicomDump(&list, false);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list, old);
  const std::vector<std::string> table = MakeSimpleDump(list->Lines(), samples + "MR_small.dcm");
  delete list;
  // The head takes six lines, so more than six means at least one element row.
  ASSERT_GT(table.size(), 6u);
  EXPECT_EQ(table[0], "Filename: " + samples + "MR_small.dcm");
  // Gives the first line that starts with the tag, or an empty string, so a missing element fails
  // the comparison below.
  auto row = [&](const std::string &tag) {
    for (const std::string &line : table)
      if (line.rfind(tag, 0) == 0)
        return line;
    return std::string();
  };
  EXPECT_EQ(row("(0010,0010)"), Pad("(0010,0010) PatientName") + "CompressedSamples^MR1");
  EXPECT_EQ(row("(0028,0010)"), Pad("(0028,0010) Rows") + "64");
  EXPECT_EQ(row("(7fe0,0010)"), Pad("(7fe0,0010) PixelData") + "<Byte data>");
}
