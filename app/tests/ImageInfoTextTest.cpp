// The image information lines and the domain's information text.

#include "app/view/ImageInfoText.h"
#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record with nothing but its file kind.
void OnlyKind(nImage &, ImagePar &p) {
  // The assignment replaces the whole record, so nothing that NewImage put there can add a row.
  // The zeros after it do not rely on the defaults of ImagePar: with them the expected list below
  // has no slice thickness or pixel spacing row.
  p = ImagePar();
  p.fileType = FT_DICOM;
  p.rescaleSlope = 0;
  p.sliceThickness = 0;
  p.pixelSpacingRow = p.pixelSpacingColumn = 0;
}

// Gives the first line that begins with the prefix; rfind from position 0 can match only at the
// start of a line. The marker for a missing row lets a table case expect absence with the same
// string comparison as any other result.
std::string Find(const plat::TStringList &lines, const std::string &prefix) {
  for (const std::string &line : lines.Lines())
    if (line.rfind(prefix, 0) == 0)
      return line;
  return "(absent)";
}

} // namespace

// The list is compared as a whole, so an added, missing or reordered row fails, and the rows
// holding a single blank count as well.
TEST(ImageInfoText, RecordWithOnlyTheFileKindGivesTheUnconditionalRows) {
  std::unique_ptr<nImage> image(NewImage(4, 3, OnlyKind));
  image->fileName = "IM4.dcm";
  const auto lines = ImageInfoLines(*image);
  const std::vector<std::string> expected = {
      "Filename: IM4.dcm",
      "Path: /data/series/",
      " ",
      "Image Type: DICOM",
      " ",
      "---------------------------------- DICOM header data  ----------------------------------",
      " ",
      " ",
      " ", // 13
      "Modality (0008,0060): " + ImagePar::translateModality(MOD_OT),
      "Image matrix size (X * Y pixels): 4 * 3",
      " ",
      " ",
      "Slice location (mm) (0020,1041): 0.000",
      "Bits Allocated (0028,0100): 0",
      "Bits Stored (0028,0101): 0",
      "High bit (0028,0102): 0",
      "Pixel representation (0028,0103): Unsigned",
      " ",
      "Window Max: 0",
      "Window Min: 0",
      "Image Max: 0",
      "Image Min: 0",
      "Pixel Max: 0.00",
      "Pixel Min: 0.00",
      "Pixel Scale: 1.0000",
      " "};
  EXPECT_EQ(lines->Lines(), expected);
}

// Each case changes a few fields of the bare record and checks the one row that depends on them.
TEST(ImageInfoText, FormatsAndVendorRules) {
  struct Case {
    std::function<void(nImage &, ImagePar &)> fill;
    std::string prefix, line;
  } cases[] = {
      {[](nImage &, ImagePar &p) { p.flipAngle = 90.7f; }, "Flip angle", "Flip angle (deg) (0018,1314): 90"},
      {[](nImage &i, ImagePar &p) {
         // The spacing values themselves stay 0 here; only the flag is raised along with the
         // percentage.
         i.pixelSpacingKnown = true;
         p.percentPhaseFieldOfView = 75;
       },
       "Rect. FoV", "Rect. FoV percentage: 75.0"},
      {[](nImage &i, ImagePar &p) {
         // A value given as a fraction is shown as a percentage: 0.75 prints the same 75.0 as the
         // case above.
         i.pixelSpacingKnown = true;
         p.percentPhaseFieldOfView = 0.75f;
       },
       "Rect. FoV", "Rect. FoV percentage: 75.0"},
      {[](nImage &, ImagePar &p) {
         // The code 0x4 is replaced by its name only when the protocol has been parsed. The next
         // case leaves the flag alone and gets the raw text back.
         p.sliceAcquisitionOrder = "0x4";
         p.protocolParsed = true;
       },
       "Slice acquisition", "Slice acquisition order (Siemens private): INTERLEAVED (Siemens Syngo)"},
      {[](nImage &, ImagePar &p) { p.sliceAcquisitionOrder = "0x4"; }, "Slice acquisition",
       "Slice acquisition order (Siemens private): 0x4"},
      {[](nImage &, ImagePar &p) { p.patientName = ""; }, "Patient's name", "Patient's name (0010,0010): "},
      {[](nImage &, ImagePar &p) { p.fileType = FT_RAW; }, "Slice location", "(absent)"},
  };
  for (const Case &c : cases) {
    // OnlyKind has to run before the case's own function, because it assigns a new record and
    // would wipe out whatever the case had set.
    std::unique_ptr<nImage> image(NewImage(4, 4, [&](nImage &i, ImagePar &p) {
      OnlyKind(i, p);
      c.fill(i, p);
    }));
    // The flip angle case pins truncation: 90.7 must print as 90, where rounding would give 91.
    EXPECT_EQ(Find(*ImageInfoLines(*image), c.prefix), c.line);
  }
}

TEST(ImageInfoText, DomainTextAddsParametricAndHeaderDumpBlocks) {
  WinDomain d;
  FillSeries(d, 1, [](int) {
    return NewImage(4, 4, [](nImage &i, ImagePar &p) {
      p.fileType = FT_NIFTI;
      i.infoLines = std::make_unique<plat::TStringList>();
      i.infoLines->Add("Map: ADC");
    });
  });
  // The text ends in a newline, yet the last row expected below is "sform: 1", so the final
  // newline must not produce an empty row.
  d.imageSeries.infoText = "dim: 3\nsform: 1\n";
  const auto text = d.getImageInfoText();
  ASSERT_TRUE(text);
  const std::vector<std::string> &l = text->Lines();
  // Stops the test on a short list, since the checks below index from both ends and size() - 4
  // would wrap around for fewer than four rows.
  ASSERT_GE(l.size(), 10u);
  EXPECT_EQ(l[1], "Parametric Image Information:");
  EXPECT_EQ(l[3], "Map: ADC");
  EXPECT_EQ(l[5], "Image Header Information:");
  // Exactly the two header lines follow the block's third dashed line.
  ASSERT_EQ(l[l.size() - 3], "------------------------------------");
  // These rows are counted from the end, so the checks hold however many rows stand between the
  // two blocks.
  EXPECT_EQ(l[l.size() - 4], "--- NIfTI Header Dump ----");
  EXPECT_EQ(l[l.size() - 2], "dim: 3");
  EXPECT_EQ(l[l.size() - 1], "sform: 1");
  // Without an attribute record there is no text at all.
  d.currentImage->parameters.reset();
  EXPECT_FALSE(d.getImageInfoText());
}
