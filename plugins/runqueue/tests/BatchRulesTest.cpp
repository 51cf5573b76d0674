// The settings window's plain rules: file order, folder search and matching,
// and how the Pre-process and Image conversion tabs go into the settings.

#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"

#include "io/DicomSaveInfo.h"
#include "parameters/TBatchAttrib.h"

#include <gtest/gtest.h>

using namespace batchrules;

namespace {

// The extension is left out of the comparison and the number after the delimiter is compared by
// value, so 9 comes before 10 although "10" is first as text.
TEST(CompareHereTest, OrdersNumbersAfterTheDelimiterAndWholeNumbers) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"d/img#9.dcm", "d/img#10.dcm", -1}, {"d/3.dcm", "d/12.dcm", -1}, {"12.dcm", "3.dcm", 1},
      {"img#10.dcm", "img#10.dcm", 0},     {"abc.dcm", "ABD.dcm", -1}, // no delimiter: text, case-blind
      {"img#b.dcm", "img#a.dcm", 1},       {"x#2.dcm", "y.dcm", -1},   // one without: whole names as text
      {"a_7.dcm", "b_10.dcm", -1},                                     // with "_" as a delimiter
  };
  // Names starting with "a" are compared with "_" as the delimiter and the others with "#".
  // abc.dcm contains neither, so it still falls back to text.
  for (const Case &c : cases)
    EXPECT_EQ(CompareHere(c.a, c.b, ".dcm", std::string(c.a[0] == 'a' ? "_" : "#")), c.expected)
        << c.a << " vs " << c.b;
}

// The plain sort is case-blind text, which puts #10 before #2. The custom sort works on top of the
// first switch and orders by number: 2, 9, 10.
TEST(CompareHereTest, OrderFilesFollowsTheSortSwitches) {
  TBatchAttrib b;
  const std::vector<std::string> listed = {"img#10.dcm", "IMG#9.dcm", "img#2.dcm"};
  std::vector<std::string> files = listed;
  OrderFiles(files, b, ".dcm");
  EXPECT_EQ(files, listed); // sorting off: as listed
  b.bSortImageFiles = true;
  OrderFiles(files, b, ".dcm");
  EXPECT_EQ(files, (std::vector<std::string>{"img#10.dcm", "img#2.dcm", "IMG#9.dcm"}));
  b.bDoCustomFileSort = true;
  OrderFiles(files, b, ".dcm");
  EXPECT_EQ(files, (std::vector<std::string>{"img#2.dcm", "IMG#9.dcm", "img#10.dcm"}));
}

// Perf and perf must be two separate folders, so this needs a case-sensitive file system. Listing
// order ignores case but matching does not: a partial search for Perf finds myPerf and Perf2,
// never perf.
TEST(FolderSearchTest, MatchesExactlyPartlyAndBelowTheFirstLevel) {
  const std::string base = batch_test::ScratchFolder();
  batch_test::MakeFolders(base, {"Perf", "Perf2", "myPerf", "perf", "x/Perf", "x/y/Perf"});
  const auto first = ScanForDirectories(base, false);
  EXPECT_EQ(first, (std::vector<std::string>{base + "/myPerf", base + "/Perf", base + "/perf",
                                             base + "/Perf2", base + "/x"}));
  EXPECT_EQ(MatchCaseFolders(base, first, "Perf", false), (std::vector<std::string>{base + "/Perf"}));
  EXPECT_EQ(MatchCaseFolders(base, first, "Perf", true),
            (std::vector<std::string>{base + "/myPerf", base + "/Perf", base + "/Perf2"}));
  // The callback receives a running count, so the last value kept is the total.
  int visited = 0;
  const auto all = ScanForDirectories(base, true, [&](int n) { visited = n; });
  EXPECT_EQ(MatchCaseFolders(base, all, "Perf", false),
            (std::vector<std::string>{base + "/Perf", base + "/x/Perf", base + "/x/y/Perf"}));
  EXPECT_EQ(visited, 1 + 8); // the base and every folder below it
  // The Pre-process tab looks for ".\": nothing, unless the base has no folder.
  EXPECT_TRUE(MatchCaseFolders(base, all, ".\\", true).empty());
  // This folder is created inside base, so it has to come after the scans and the count above.
  const std::string lone = batch_test::ScratchFolder("lone");
  EXPECT_EQ(MatchCaseFolders(lone, ScanForDirectories(lone, true), ".\\", false),
            (std::vector<std::string>{lone}));
}

TEST(PreProcessTabTest, ReadsBackOnlyWhatItsSwitchesAllow) {
  TBatchAttrib b;
  PreProcessValues v = initPreProcessOptions(b, 0.99f);
  EXPECT_EQ(v.tempSmoothFactor, 50);
  // The threshold 0.99 is shown as the percentage left above it, (1 - 0.99) * 100; the tolerance
  // absorbs float rounding.
  EXPECT_NEAR(v.outlierPercent, 1.0, 1e-4);
  EXPECT_EQ(v.sortChar, "#");
  EXPECT_TRUE(v.sortDcm);
  EXPECT_EQ(TempSmoothCaption(35), "Temporal smoothing (35%)");

  // Gaussian chosen but spatial smoothing off: neither Gaussian nor kernels are taken.
  v.gaussian = true;
  v.gauss3D = true;
  v.kernelX = 5;
  v.tempSmoothFactor = 80;
  v.noiseLowCutoff = 33.9;
  v.sortChar = "_";
  // Values behind a switch that is off leave the settings as they were: the kernel stays at 2 and
  // the smoothing factor at 50. The noise cutoff and sort character are taken regardless, with
  // 33.9 cut to 33 and not rounded.
  setPreProcessAttrib(v, b);
  EXPECT_FALSE(b.bGaussSmooth);
  EXPECT_FALSE(b.bGauss3D);
  EXPECT_FLOAT_EQ(b.fKernelX, 2.0f);
  EXPECT_EQ(b.iTempSmoothFactor, 50);
  EXPECT_EQ(b.iNoiseLowCutoff, 33);
  EXPECT_EQ(b.sFileSortChar, "_");

  // The entered values are still in v, so turning on these two switches is enough for the kernel
  // of 5 and the factor of 80 to arrive.
  v.spatialSmooth = true;
  v.tempSmooth = true;
  setPreProcessAttrib(v, b);
  EXPECT_TRUE(b.bGaussSmooth);
  EXPECT_TRUE(b.bGauss3D);
  EXPECT_FLOAT_EQ(b.fKernelX, 5.0f);
  EXPECT_EQ(b.iTempSmoothFactor, 80);
}

// The tab's list positions differ from the stored file types: position 0, DICOM, becomes 6 and
// position 1, NIfTI, stays 1. ImgConvRefusal returns the message to show, or an empty string when
// the run may start.
TEST(ImgConvTabTest, FillsReadsBackAndRefusesTheStart) {
  TBatchAttrib b;
  ImgConvValues v = initImgConvOptions(b);
  EXPECT_EQ(v.ipType, 0);
  EXPECT_EQ(v.ipExt, ".dcm");
  EXPECT_EQ(v.opType, 1); // NIfTI
  EXPECT_EQ(v.opFileName, "filename");
  EXPECT_EQ(ExtensionForType(1), ".nii");
  EXPECT_EQ(getOPFIleType(0), 6);
  EXPECT_EQ(getOPFIleType(1), 1);

  EXPECT_EQ(ImgConvRefusal(0, v), "No image directories detected");
  // Input type is still 0 here, so choosing output 0 makes both formats DICOM.
  v.opType = 0;
  EXPECT_EQ(ImgConvRefusal(3, v), "Input and output file format are the same.\nNothing to do...");
  v.opType = 1;
  v.opFileName.clear();
  EXPECT_EQ(ImgConvRefusal(3, v), "Output filename not defined. Please specify.");
  v.opFileName = "conv";
  EXPECT_EQ(ImgConvRefusal(3, v), "");

  // NIfTI output: no identity record.
  setImgConvAttrib(v, b);
  EXPECT_EQ(b.imgConvOpFileType, 1);
  EXPECT_EQ(b.pDicomAttr, nullptr);
  // DICOM output: a fresh record from the six controls, with no UID yet.
  v.ipType = 1;
  v.opType = 0;
  v.patientName = "Anon";
  v.patientId = "P";
  v.accessionNo = "A";
  setImgConvAttrib(v, b);
  // A fatal check, because the lines below read through this pointer.
  ASSERT_NE(b.pDicomAttr, nullptr);
  EXPECT_EQ(b.imgConvOpFileType, 6);
  EXPECT_EQ(b.pDicomAttr->patientName, "Anon");
  EXPECT_EQ(b.pDicomAttr->patientId, "P");
  EXPECT_EQ(b.pDicomAttr->accessionNumber, "A");
  // The test never sets the modality; MR comes from the values initImgConvOptions filled in.
  EXPECT_EQ(b.pDicomAttr->modality, "MR");
  EXPECT_TRUE(b.pDicomAttr->studyInstanceUid.empty());
  // Releasing the record also resets the pointer to null, so the settings do not keep a dangling
  // one.
  ReleaseDicomAttr(b);
  EXPECT_EQ(b.pDicomAttr, nullptr);
}

} // namespace
