/*
 * Checks the attribute record ImagePar: its defaults, its modality names, the geometry it derives
 * from backslash-separated texts, and which fields are touched by clearing, copying and
 * prototypes. Texts are optional, so absent and empty are different states and are checked apart.
 * The geometry tests set a position or orientation text, read it as numbers or as a 4 x 4 matrix,
 * and in some cases write a matrix back into the text. The tests build their own records and share
 * no state, so their order does not matter.
 */
#include "pixstore/ImagePar.h"

#include "matrixkit/TMatrixD.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace {

// `count` numbers of the form [-]d.ddddddd joined by single backslashes.
bool SevenDecimals(const std::string &text, int count) {
  // Start of the number being checked; it moves past each separator, sign and number, so a full
  // match leaves it at the end of the text.
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    // The length test must come first, because the second half both reads the character and steps
    // over it.
    if (i > 0 && (pos >= text.size() || text[pos++] != '\\'))
      return false;
    if (pos < text.size() && text[pos] == '-')
      ++pos;
    // Nine characters are one digit, the point and seven decimals. Checking the length first keeps
    // the reads below inside the text, and the cast is needed because isdigit is undefined for
    // negative char values.
    if (pos + 9 > text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos + 1] != '.')
      return false;
    for (size_t k = pos + 2; k < pos + 9; ++k)
      if (!std::isdigit(static_cast<unsigned char>(text[k])))
        return false;
    pos += 9;
  }
  // Anything left over, such as an eighth decimal or a seventh number, fails the match.
  return pos == text.size();
}

} // namespace

// A new record has ones for scales and spacings, so that multiplying by them changes nothing, and
// zeros for times and positions.
TEST(ImagePar, DefaultsAndAbsentTexts) {
  ImagePar p;
  EXPECT_EQ(p.modality, 5);
  for (float one : {p.rescaleSlope, p.pixelSpacingRow, p.pixelSpacingColumn, p.sliceSpacing, p.sliceThickness,
                    p.philipsScaleSlope})
    EXPECT_EQ(one, 1.0f);
  for (float zero : {p.repetitionTime, p.echoTime, p.delayTime, p.spacingBetweenSlices,
                     p.philipsScaleIntercept, p.firstSlicePosition[2], p.diffusionGradientDirection[0]})
    EXPECT_EQ(zero, 0.0f);
  EXPECT_EQ(p.rescaleIntercept, 0);
  EXPECT_EQ(p.fileType, FT_DICOM);
  EXPECT_EQ(p.columns, 0);
  EXPECT_FALSE(p.protocolParsed);
  // Texts start absent rather than empty; the null matrices below follow from that.
  EXPECT_FALSE(p.patientName.has_value());
  EXPECT_FALSE(p.imagePositionText.has_value());
  EXPECT_FALSE(p.acquisitionMatrixText.has_value());
  EXPECT_EQ(p.translateModality(), " Other (OT)");
  // Without the orientation or position text the getters return null instead of a unit matrix, so
  // callers must test the result.
  EXPECT_EQ(p.getOrientationMatrix(), nullptr);
  EXPECT_EQ(p.getPositionParameters(), nullptr);
  EXPECT_EQ(p.getTransformationMatrix(), nullptr);
}

// The position in the array is the numeric value of the enumerator, so reordering or inserting a
// modality shows up here. The leading blank, and the trailing one in some texts, belong to the
// expected value.
TEST(ImagePar, ModalityTextsAreExact) {
  const char *texts[] = {" Computed Radiography (CR)",
                         " Computed Tomography (CT)",
                         " Magnetic Resonance (MR)",
                         " Nuclear Medicine (NM)",
                         " Ultrasound (US)",
                         " Other (OT)",
                         " Biomagnetic imaging (BI)",
                         " Color flow Doppler ",
                         " Duplex Doppler ",
                         " Diaphanography (DG)",
                         " Endoscopy (ES)",
                         " Laser surface scan (LS)",
                         " Positron emission tomography (PET)",
                         " Radiographic imaging (conventional film/screen) (RG)",
                         " Single-photon emission computed tomography (SPECT)",
                         " Thermography (TG)",
                         " X-Ray Angiography (XA)",
                         " Radio Fluoroscopy (RF)",
                         " Radiotherapy Image (RTIMAGE)",
                         " Radiotherapy Dose",
                         " Radiotherapy Structure Set",
                         " Radiotherapy Plan",
                         " RT Treatment Record",
                         " Hard Copy (HC)",
                         " Digital Radiography (DX)",
                         " Mammography (MG)",
                         " Intra-oral Radiography (IO)",
                         " Panoramic X-Ray (PX)",
                         " General Microscopy (GM)",
                         " Slide Microscopy (SM)",
                         " External-camera Photography ",
                         " Presentation State (PS)",
                         " Audio (AU)",
                         " Electrocardiography (ECG)",
                         " Cardiac Electrophysiology (EPS)",
                         " Hemodynamic Waveform (HD)",
                         " Structured  Report (SR) Document",
                         " Intravascular Ultrasound (IVUS)"};
  for (int i = 0; i < 38; ++i)
    EXPECT_EQ(ImagePar::translateModality(static_cast<DCM_MODALITY>(i)), texts[i]) << i;
  // 38 is the first value past the table and -1 the one before it; both must give the fallback
  // text instead of an index outside the table.
  EXPECT_EQ(ImagePar::translateModality(static_cast<DCM_MODALITY>(38)), "unknown");
  EXPECT_EQ(ImagePar::translateModality(static_cast<DCM_MODALITY>(-1)), "unknown");
  ImagePar p;
  p.modality = MOD_MR;
  EXPECT_EQ(p.translateModality(), " Magnetic Resonance (MR)");
}

// The text holds six numbers but nine come back: the last three are the cross product of row and
// column direction, here (1,0,0) x (0,1,0) = (0,0,1).
TEST(ImagePar, AxialOrientationGivesUnitMatrix) {
  ImagePar p;
  p.imageOrientationText = "1\\0\\0\\0\\1\\0";
  auto o = p.getOrientationParameters();
  ASSERT_NE(o, nullptr);
  const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(o[i], expected[i]) << i;
  auto m = p.getOrientationMatrix();
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR((*m)(i, j), i == j ? 1.0 : 0.0, 1e-15);
}

TEST(ImagePar, SagittalOrientationHoldsDirectionsAsColumns) {
  ImagePar p;
  // The blanks at both ends must not disturb the conversion.
  p.imageOrientationText = " 0\\1\\0\\0\\0\\-1 "; // row along y, column along -z
  auto m = p.getOrientationMatrix();
  ASSERT_NE(m, nullptr);
  // The normal is row x column: (0,1,0) x (0,0,-1) = (-1,0,0). An axial image could not reveal a
  // transposed matrix, since the unit matrix equals its transpose; this one can.
  const double rowDir[3] = {0, 1, 0}, colDir[3] = {0, 0, -1}, normal[3] = {-1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((*m)(i, 0), rowDir[i], 1e-12);
    EXPECT_NEAR((*m)(i, 1), colDir[i], 1e-12);
    EXPECT_NEAR((*m)(i, 2), normal[i], 1e-12);
  }
  // Writing the unchanged matrix back must reproduce the six numbers, which shows that reading and
  // writing agree on columns 0 and 1 as the directions.
  p.updateOrientation(m.get());
  auto back = p.getOrientationParameters();
  const double expected[6] = {0, 1, 0, 0, 0, -1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(back[i], expected[i]) << i;
}

// A rotation by 30 degrees in the image plane, used because its numbers are not whole and so show
// the rounding of the written text.
TEST(ImagePar, OrientationRoundTripToSevenDecimals) {
  ImagePar p;
  p.imageOrientationText = "0.8660254\\0.5\\0\\-0.5\\0.8660254\\0";
  auto m = p.getOrientationMatrix();
  p.updateOrientation(m.get());
  // Six numbers with seven decimals each, joined by single backslashes.
  EXPECT_TRUE(SevenDecimals(*p.imageOrientationText, 6)) << *p.imageOrientationText;
  // 29 characters are three numbers of nine characters and the two backslashes between them.
  EXPECT_EQ(p.imageOrientationText->substr(0, 29), "0.8660254\\0.5000000\\0.0000000");
  auto back = p.getOrientationParameters();
  const double expected[6] = {0.8660254, 0.5, 0, -0.5, 0.8660254, 0};
  // The text keeps seven decimals, so the numbers can only be expected back to about 1e-7.
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(back[i], expected[i], 1e-7) << i;
}

// The transformation joins spacing, orientation and position: x = 2 * 0.5 - 100.5 = -99.5, y = 4 *
// 0.5 + 20 = 22 and z = 1 * 3 + 30 = 33.
TEST(ImagePar, PositionAndSpacingMapPixels) {
  ImagePar p;
  p.imagePositionText = "-100.5\\20\\30";
  p.imageOrientationText = "1\\0\\0\\0\\1\\0";
  p.pixelSpacingRow = 0.5f;
  p.pixelSpacingColumn = 0.5f;
  p.sliceSpacing = 3.0f;
  auto t = p.getTransformationMatrix();
  ASSERT_NE(t, nullptr);
  // The fourth component is 1 so that the position in the last column is added to the scaled pixel
  // indices.
  const double pixel[4] = {2, 4, 1, 1}, expected[4] = {-99.5, 22, 33, 1};
  for (int r = 0; r < 4; ++r) {
    double v = 0;
    for (int c = 0; c < 4; ++c)
      v += (*t)(r, c) * pixel[c];
    EXPECT_NEAR(v, expected[r], 1e-12) << r;
  }
  // The position matrix alone carries the translation in column 3, unaffected by the spacings.
  auto pos = p.getPositionMatrix();
  EXPECT_EQ((*pos)(0, 3), -100.5);
  EXPECT_EQ((*pos)(3, 3), 1.0);
}

TEST(ImagePar, UpdatePositionWritesSevenDecimals) {
  ImagePar p;
  TMatrixD m(4, 4);
  m.UnitMatrix();
  // Column 3 is the part that updatePosition writes to the text.
  m(0, 3) = 1;
  m(1, 3) = 2.5;
  m(2, 3) = -3;
  p.updatePosition(&m); // absent text stays absent
  EXPECT_FALSE(p.imagePositionText.has_value());
  // A text that is present is replaced whatever numbers it held.
  p.imagePositionText = "0\\0\\0";
  p.updatePosition(&m);
  EXPECT_EQ(*p.imagePositionText, "1.0000000\\2.5000000\\-3.0000000");
  auto back = p.getPositionParameters();
  EXPECT_EQ(back[1], 2.5);
}

TEST(ImagePar, MalformedTextsRaiseConversionError) {
  ImagePar p;
  // Three numbers where six are needed raise an error; the missing ones are not filled with zeros.
  p.imageOrientationText = "1\\0\\0";
  EXPECT_THROW(p.getOrientationParameters(), plat::EConvertError);
  p.imagePositionText = "1\\x\\3";
  // The matrix getter passes on the conversion error of the text instead of returning null, which
  // is kept for an absent text.
  EXPECT_THROW(p.getPositionMatrix(), plat::EConvertError);
  p.imagePositionText = "1\\2\\3\\4\\5"; // beyond the needed numbers is ignored
  EXPECT_EQ(p.getPositionParameters()[2], 3.0);
}

// Clearing is partial: texts, the delay time and the numbering flag are reset, while the echo time
// and the parsed flag survive. Code that reuses a record must not expect the defaults back.
TEST(ImagePar, ClearKeepsNumbersButDelayAndFlags) {
  ImagePar p;
  // An empty but present text, so the check below proves that clearing makes it absent and does
  // not merely empty it.
  p.patientName = "";
  p.seriesDescription = "x";
  p.delayTime = 5;
  p.echoTime = 7;
  p.sagittalNumbering = true;
  p.protocolParsed = true;
  p.clear();
  EXPECT_FALSE(p.patientName.has_value());
  EXPECT_FALSE(p.seriesDescription.has_value());
  EXPECT_EQ(p.delayTime, 0);
  EXPECT_FALSE(p.sagittalNumbering);
  EXPECT_EQ(p.echoTime, 7);
  EXPECT_TRUE(p.protocolParsed);
}

// The parameter is the withScaling argument, so one body covers copying with and without the
// scaling values.
class CopyAttributesTest : public ::testing::TestWithParam<bool> {};

TEST_P(CopyAttributesTest, KeepsAndResetsTheListedFields) {
  const bool withScaling = GetParam();
  // The source values differ from the defaults, so a field that was not copied can be recognised.
  ImagePar src;
  src.echoTime = 12;
  src.modality = MOD_CT;
  src.patientName = "Doe^Jane";
  src.studyDescription = "";
  src.parameterFileName = "param";
  src.sequenceFileName = "seq";
  src.philipsDiffusionDirection = "AP";
  src.philipsDynamicSeries = "Y";
  src.philipsText1C = "c";
  src.rescaleSlope = 2;
  src.rescaleIntercept = -1024;
  src.philipsScaleSlope = 3;
  src.philipsScaleIntercept = 4;
  src.spareShort = 9;
  src.vendorInversionTime = 99;
  src.firstSlicePosition[0] = 5;
  src.lastSlicePosition[2] = 6;
  src.coronalNumbering = true;
  src.protocolParsed = true;
  src.delayTime = 40;

  ImagePar dst;
  // These differ from both the defaults and the source, which tells a kept value from a copied or
  // a reset one.
  dst.spareShort = 1;
  dst.vendorInversionTime = 2;
  dst.rescaleSlope = 0.5f;
  dst.rescaleIntercept = 7;
  dst.philipsScaleSlope = 0.25f;
  dst.philipsScaleIntercept = 8;
  dst.imageComments = "own";
  dst.copyAttributes(&src, withScaling);

  EXPECT_EQ(dst.echoTime, 12);
  EXPECT_EQ(dst.modality, MOD_CT);
  EXPECT_EQ(dst.delayTime, 40);
  EXPECT_EQ(*dst.patientName, "Doe^Jane");
  ASSERT_TRUE(dst.studyDescription.has_value());
  EXPECT_EQ(*dst.studyDescription, "");
  // An absent text in the source replaces the target's own text, so a copy does not merge the two
  // records.
  EXPECT_FALSE(dst.imageComments.has_value());
  // These five texts are set in the source and still do not reach the copy.
  for (const OptText *t : {&dst.parameterFileName, &dst.sequenceFileName, &dst.philipsDiffusionDirection,
                           &dst.philipsDynamicSeries, &dst.philipsText1C})
    EXPECT_FALSE(t->has_value());
  EXPECT_EQ(dst.spareShort, 1);
  EXPECT_EQ(dst.vendorInversionTime, 2);
  // Slice positions, the numbering flag and the parsed flag stay at their defaults although the
  // source has them set.
  EXPECT_EQ(dst.firstSlicePosition[0], 0);
  EXPECT_EQ(dst.lastSlicePosition[2], 0);
  EXPECT_FALSE(dst.coronalNumbering);
  EXPECT_FALSE(dst.protocolParsed);
  // Only these four values depend on the parameter; without scaling the target keeps its own, for
  // example 0.5 instead of 2.
  EXPECT_EQ(dst.rescaleSlope, withScaling ? 2.0f : 0.5f);
  EXPECT_EQ(dst.rescaleIntercept, withScaling ? -1024 : 7);
  EXPECT_EQ(dst.philipsScaleSlope, withScaling ? 3.0f : 0.25f);
  EXPECT_EQ(dst.philipsScaleIntercept, withScaling ? 4.0f : 8.0f);
  // No text is shared: changing the copy leaves the source alone.
  *dst.patientName = "changed";
  EXPECT_EQ(*src.patientName, "Doe^Jane");
  EXPECT_EQ(*src.parameterFileName, "param");
}

// Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(Scaling, CopyAttributesTest, ::testing::Bool());

TEST(ImagePar, PrototypeTexts) {
  ImagePar proto;
  proto.patientName = "P";
  proto.seriesDescription = "S";
  proto.protocolName = "not an identity text";
  proto.fileType = FT_NIFTI;

  ImagePar fresh;
  // A fresh record takes over the identity texts and the file type; a text absent in the prototype
  // stays absent, and the protocol name is not passed on.
  fresh.initFromPrototype(&proto);
  EXPECT_EQ(*fresh.patientName, "P");
  EXPECT_EQ(*fresh.seriesDescription, "S");
  EXPECT_FALSE(fresh.patientId.has_value());
  EXPECT_FALSE(fresh.protocolName.has_value());
  EXPECT_EQ(fresh.fileType, FT_NIFTI);

  ImagePar rec;
  rec.patientName = "own";
  rec.seriesDescription = "own";
  rec.patientId = "id";
  ImagePar noName;
  noName.seriesDescription = "new";
  // Updating, unlike copying attributes, replaces a text only where the prototype has one.
  rec.updateFromPrototype(&noName);
  EXPECT_EQ(*rec.patientName, "own"); // absent in the prototype: unchanged
  EXPECT_EQ(*rec.seriesDescription, "new");
  EXPECT_EQ(*rec.patientId, "id");
  EXPECT_FALSE(rec.accessionNumber.has_value());
}
