// Fixed hashes of what the browser's scan and the header summary give for a
// varied folder tree: missing, empty, odd and multi-valued attributes, other
// transfer syntaxes, sequences and private data before the pixels, and files
// that are no DICOM files. The values were taken before the scan was made
// fast; any change in a row, a filter box or a summary field shows here.

#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "seriesdesk/DicomBrowserModel.h"
#include "tagkit/tests/TestEnv.h"
#include "testsupport/OutputHash.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using velm_test::OutputHash;

namespace {

// Attributes by tag; a value of "-" leaves the attribute out.
using Attributes = std::map<DcmTagKey, std::string>;

// Writes one small DICOM file from default attributes overlaid with extra. The serial goes into
// the instance UID, the instance number and the z position, so files differ even when extra is
// empty. The function must return void because ASSERT_TRUE leaves it with a plain return.
void Write(const std::string &path, const Attributes &extra, E_TransferSyntax xfer = EXS_LittleEndianExplicit,
           bool withPixels = true, int serial = 0) {
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  Attributes a = {{DCM_SOPClassUID, UID_MRImageStorage},
                  {DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.7.1." + std::to_string(serial)},
                  {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7.2"},
                  {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.7.3"},
                  {DCM_Modality, "MR"},
                  {DCM_PatientName, "Doe^John"},
                  {DCM_StudyDate, "20240101"},
                  {DCM_AcquisitionTime, "120000.000000"},
                  {DCM_ContentTime, "120001.5"},
                  {DCM_ImageType, "ORIGINAL\\PRIMARY\\M"},
                  {DCM_SeriesNumber, "3"},
                  {DCM_AcquisitionNumber, "1"},
                  {DCM_InstanceNumber, std::to_string(serial)},
                  {DCM_EchoNumbers, "1"},
                  {DCM_ImagePositionPatient, "0\\0\\" + std::to_string(serial)},
                  {DCM_RepetitionTime, "2000"},
                  {DCM_EchoTime, "30.5"},
                  {DCM_FlipAngle, "90"}};
  // Overlaying before anything is inserted lets "-" displace a default and then drop out below. An
  // empty string is still inserted, so a missing attribute and an empty one remain two different
  // cases.
  for (const auto &[tag, value] : extra)
    a[tag] = value;
  for (const auto &[tag, value] : a)
    if (value != "-")
      ds->putAndInsertString(tag, value.c_str());
  // The array holds exactly 4 x 4 values, and the high bit 11 goes with 12 stored bits. Without
  // pixels the size and bit attributes are left out as well.
  if (withPixels) {
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, 4);
    ds->putAndInsertUint16(DCM_Columns, 4);
    ds->putAndInsertUint16(DCM_BitsAllocated, 16);
    ds->putAndInsertUint16(DCM_BitsStored, 12);
    ds->putAndInsertUint16(DCM_HighBit, 11);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    const Uint16 pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ds->putAndInsertUint16Array(DCM_PixelData, pixels, 16);
  }
  fs::create_directories(fs::path(path).parent_path());
  // A failed save ends only this call; MakeTree carries on with the next file.
  ASSERT_TRUE(file.saveFile(path.c_str(), xfer).good()) << path;
}

// The tree: every file differs from the plain one in what its name says.
std::string MakeTree() {
  const std::string root = tagkit_test::NewPath("hash-tree");
  // The counter rises before each file, so "plain" gets serial 1 and "implicit" 2. The serial
  // reaches the hashed values, so adding, removing or reordering put calls renumbers the later
  // files and changes the expected hashes. New files that must leave the others alone belong after
  // the last put.
  int n = 0;
  auto put = [&](const std::string &rel, const Attributes &a, E_TransferSyntax x = EXS_LittleEndianExplicit,
                 bool pixels = true) { Write(root + "/" + rel, a, x, pixels, ++n); };
  put("study1/series1/plain", {});
  // Different echo numbers give this file and the big-endian one rows of their own besides the
  // change of transfer syntax.
  put("study1/series1/implicit", {{DCM_EchoNumbers, "2"}}, EXS_LittleEndianImplicit);
  put("study1/series1/bigendian", {{DCM_EchoNumbers, "3"}}, EXS_BigEndianExplicit);
  // The leading zeros show whether the number is handled as a text or as an integer.
  put("study1/series1/noheaderpixels", {{DCM_InstanceNumber, "0042"}}, EXS_LittleEndianExplicit, false);
  put("study1/series2/missing", {{DCM_PatientName, "-"},
                                 {DCM_ImageType, "-"},
                                 {DCM_ImagePositionPatient, "-"},
                                 {DCM_SeriesNumber, "-"},
                                 {DCM_EchoNumbers, "-"},
                                 {DCM_AcquisitionTime, "-"},
                                 {DCM_StudyDate, "-"}});
  // Counterpart of the file before: here the elements exist with no value, there they are absent.
  put("study1/series2/empty", {{DCM_PatientName, ""},
                               {DCM_ImageType, ""},
                               {DCM_ImagePositionPatient, ""},
                               {DCM_AcquisitionTime, ""},
                               {DCM_SeriesDescription, ""}});
  put("study1/series2/blankname", {{DCM_PatientName, "   "}, {DCM_SeriesNumber, "0"}});
  // Covers an exponent, a negative zero and more digits than a float can hold.
  put("study1/series2/oddpositions", {{DCM_ImagePositionPatient, "1e2\\-0.000\\3.14159265358979"}});
  // Only two of the three components are there.
  put("study1/series2/twopositions", {{DCM_ImagePositionPatient, "-12.5\\7"}});
  // Covers a number followed by a unit, a component that is no number and an explicit plus sign.
  put("study1/series2/textposition", {{DCM_ImagePositionPatient, "12.5mm\\x\\+3"}});
  // Covers a negative number and 2147483647, the largest signed 32-bit value.
  put("study1/series2/numbers", {{DCM_InstanceNumber, "-3"},
                                 {DCM_AcquisitionNumber, "2147483647"},
                                 {DCM_SeriesNumber, "12345"},
                                 {DCM_EchoNumbers, "7"}});
  put("study2/diffusion", {{DCM_ImageType, "DERIVED\\PRIMARY\\DIFFUSION\\ADC"},
                           {DCM_TriggerTime, "250.5"},
                           {DCM_ImageComments, "a comment"},
                           {DCM_StudyID, "S7"},
                           {DCM_StudyDescription, "Brain"},
                           {DCM_SeriesDescription, "DWI b1000"},
                           {DCM_ScanningSequence, "EP\\SE"},
                           {DCM_SequenceName, "ep_b1000"},
                           {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"}});
  // An image type with a single component, and a date with dots between its parts, unlike the
  // eight plain digits elsewhere.
  put("study2/single type", {{DCM_ImageType, "ORIGINAL"}, {DCM_StudyDate, "2024.03.09"}});
  put("study2/late date", {{DCM_StudyDate, "20251231"}, {DCM_ContentTime, "235959.999999"}});
  put("study2/bad times", {{DCM_AcquisitionTime, "12:00"}, {DCM_EchoTime, "abc"}, {DCM_RepetitionTime, ""}});
  // The bytes fc and f6 are u and o with umlaut in ISO 8859-1, which ISO_IR 100 declares. Each
  // escape ends at the following letter because l and r are no hexadecimal digits.
  put("study2/latin name",
      {{DCM_SpecificCharacterSet, "ISO_IR 100"}, {DCM_PatientName, "M\xfcller^J\xf6rg"}});
  {
    // a sequence and private data before the pixels
    DcmFileFormat file;
    // Built by hand because Write inserts only top-level strings, while this file needs nested
    // items.
    DcmDataset *ds = file.getDataset();
    ds->putAndInsertString(DCM_SOPClassUID, UID_EnhancedMRImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.7.9");
    ds->putAndInsertString(DCM_PatientName, "Seq^Uence");
    ds->putAndInsertString(DCM_InstanceNumber, "77");
    DcmItem *item = nullptr;
    ds->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, item, 0);
    DcmItem *sub = nullptr;
    item->findOrCreateSequenceItem(DCM_PlanePositionSequence, sub, 0);
    // The position exists only inside the nested item. The dataset itself has none, so a reader
    // that confuses the levels would report 5, 6, 7 for this file.
    sub->putAndInsertString(DCM_ImagePositionPatient, "5\\6\\7");
    // A private creator in element 0010 reserves elements 1000 to 10ff of its group, which makes
    // 1010 below part of this block. The test asks for that same tag as the user-defined value.
    ds->putAndInsertString(DcmTagKey(0x0029, 0x0010), "SOME CREATOR");
    ds->putAndInsertString(DcmTagKey(0x0029, 0x1010), "private text");
    ds->putAndInsertUint16(DCM_Rows, 2);
    ds->putAndInsertUint16(DCM_Columns, 2);
    const Uint16 pixels[4] = {1, 2, 3, 4};
    ds->putAndInsertUint16Array(DCM_PixelData, pixels, 4);
    EXPECT_TRUE(file.saveFile((root + "/study2/sequence").c_str(), EXS_LittleEndianExplicit).good());
  }
  // An ordinary image under the name that DICOM reserves for a media directory, so treatment by
  // name and by content can be told apart.
  put("DICOMDIR", {});
  tagkit_test::WriteAll(root + "/notes.txt", "not an image");
  tagkit_test::WriteAll(root + "/study2/empty file", "");
  // Has the 128-byte preamble and the DICM mark of a real file, but what follows is no valid
  // header.
  tagkit_test::WriteAll(root + "/study2/broken", std::string(128, '\0') + "DICM" + std::string(10, '\x02'));
  return root;
}

// The order of the calls is part of the hash, so new fields change every expected value. The
// explicit template types fix the width that is hashed, independent of how the integer fields are
// declared.
void HashInfo(OutputHash &h, const ShortFileInfo &i) {
  h.Add<float>(i.repetitionTime);
  h.Add<float>(i.echoTime);
  h.Add<int64_t>(i.echoNumber);
  h.Add<float>(i.flipAngle);
  h.Add<int64_t>(i.seriesNumber);
  h.Add<int64_t>(i.imageNumber);
  h.Add<int64_t>(i.acquisitionNumber);
  for (const auto *t :
       {&i.studyDate, &i.scanningSequence, &i.sequenceName, &i.imageComments, &i.patientName, &i.contentTime,
        &i.acquisitionTime, &i.triggerTime, &i.imageType, &i.seriesDescription, &i.protocolName,
        &i.imagePosition, &i.studyId, &i.studyDescription, &i.storedPatientName, &i.userDefinedValue})
    h.Text(*t);
}

// Feeds the complete visible state of the model into the hash: both row lists, the filter boxes
// and the sort column. Each list is preceded by its size, so an entry that moves from one list to
// its neighbour changes the result.
void HashModel(OutputHash &h, const DicomBrowserModel &m, const std::string &root) {
  for (const auto *rows : {&m.masterRows, &m.rows}) {
    h.Add<int64_t>(int64_t(rows->size()));
    for (const DicomBrowserRow &r : *rows) {
      // Paths are taken relative to the root, so the place of the test folder does not influence
      // the hash.
      h.Text(fs::relative(r.caption, root).string());
      for (const std::string &v : r.values)
        h.Text(v);
      h.Add<int64_t>(r.selected);
    }
  }
  for (const DicomFilterBox &b : m.boxes) {
    h.Add<int64_t>(int64_t(b.entries.size()));
    for (const std::string &e : b.entries)
      h.Text(e);
    h.Add<int64_t>(b.index);
    h.Add<int64_t>(b.enabled);
  }
  h.Add<int64_t>(m.sortColumn);
}

} // namespace

TEST(BrowserScanHash, SummariesAndRowsKeepTheirValues) {
  const std::string root = MakeTree();
  std::vector<fs::path> files;
  for (const auto &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files.push_back(e.path());
  // Directory iteration has no specified order, and the hash depends on order, so the files are
  // sorted first.
  std::sort(files.begin(), files.end());
  // The group is in the upper 16 bits and the element in the lower: 0x00200037 is (0020,0037).
  // Zero stands for no user tag.
  for (unsigned long userTag : {0ul, 0x00200037ul, 0x00291010ul, 0x00089999ul}) {
    OutputHash h;
    for (const fs::path &f : files) {
      // A fresh summary for each file keeps values of the previous one from carrying over.
      ShortFileInfo info;
      const bool read = ImageRead::GetFileInfo(f.string(), &info, userTag);
      h.Text(fs::relative(f, root).string());
      // A file that is turned away still adds its name and a 0, so a change in which files can be
      // read shows up too.
      h.Add<int64_t>(read);
      if (read)
        HashInfo(h, info);
    }
    // Only the orientation tag is expected to alter the summaries; the other two tags give the
    // same hash as no tag. A tag added to the loop needs an entry here, since at() throws for a
    // missing key.
    const std::map<unsigned long, uint64_t> expected = {{0, 0x81de13c76c58997eull},
                                                        {0x00200037, 0x790cfcf8d08028ffull},
                                                        {0x00291010, 0x81de13c76c58997eull},
                                                        {0x00089999, 0x81de13c76c58997eull}};
    // Comparing hexadecimal texts makes a failure print the new value in that notation.
    EXPECT_EQ(OutputHash::HexOf(h.Value()), OutputHash::HexOf(expected.at(userTag)))
        << "summaries, user tag " << std::hex << userTag;
  }

  // Each case combines a choice of time, a user-defined tag given as two hexadecimal texts and a
  // date scope; the name identifies it in a failure.
  struct Case {
    const char *name;
    int timeIdent;
    const char *group, *element;
    DicomBrowserModel::DateScope scope;
    uint64_t expected;
  } cases[] = {
      {"acquisition time", 0, "0008", "0020", DicomBrowserModel::AllDates, 0xee0b0b78906b12c6ull},
      {"content time, orientation", 1, "0020", "0037", DicomBrowserModel::AllDates, 0xcd0ce8575305936cull},
      {"trigger time, private", 3, "0029", "1010", DicomBrowserModel::AllDates, 0xa3c9bbefbe135d48ull},
      {"before the date", 2, "0008", "0020", DicomBrowserModel::BeforeDate, 0x467de6e9a2fb546aull},
      {"after the date", 0, "0008", "0020", DicomBrowserModel::AfterDate, 0x66826dd8d3ab0e93ull},
      {"on the date", 0, "0010", "0010", DicomBrowserModel::OnDate, 0x83767da0e393ee33ull},
  };
  for (const Case &c : cases) {
    DicomBrowserModel m;
    m.tempResIdent = c.timeIdent;
    m.userGroup = c.group;
    m.userElement = c.element;
    m.dateScope = c.scope;
    // This is the default study date of Write, 20240101. Files with another date, such as
    // 20251231, or with none give the date scopes something to separate.
    m.referenceDay = DicomBrowserModel::DayNumber(2024, 1, 1);
    std::vector<std::string> messages;
    // The settings above have to be in place before the scan. Its messages are collected and
    // hashed after the model, so their wording and order count as well.
    m.Scan(root, {}, [&](const std::string &s) { messages.push_back(s); });
    OutputHash h;
    HashModel(h, m, root);
    for (const std::string &s : messages)
      h.Text(s);
    EXPECT_EQ(OutputHash::HexOf(h.Value()), OutputHash::HexOf(c.expected)) << c.name;
  }
}
