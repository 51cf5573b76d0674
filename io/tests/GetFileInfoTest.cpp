// The header summary of one file, against values written with DCMTK and the
// public sample files.

#include "io/ImageRead.h"

#include "io/ShortFileInfo.h"
#include "io/tests/DicomFixture.h"

#include <gtest/gtest.h>

using namespace io_test;

TEST(GetFileInfo, FieldsOfAFile) {
  DicomFixture f(2, 2);
  f.Set(DCM_RepetitionTime, "2500")
      .Set(DCM_EchoTime, "30.5")
      .Set(DCM_EchoNumbers, "2")
      .Set(DCM_FlipAngle, "90")
      .Set(DCM_SeriesNumber, "4")
      .Set(DCM_InstanceNumber, "17")
      .Set(DCM_AcquisitionNumber, "3")
      .Set(DCM_StudyDate, "20240131")
      .Set(DCM_ScanningSequence, "SE\\IR")
      .Set(DCM_SequenceName, "tse2d")
      .Set(DCM_ImageComments, "motion")
      .Set(DCM_PatientName, "Doe^Jane")
      .Set(DCM_ContentTime, "101500.25")
      .Set(DCM_AcquisitionTime, "101400")
      .Set(DCM_TriggerTime, "350")
      .Set(DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND")
      .Set(DCM_SeriesDescription, "t2 tse")
      .Set(DCM_AcquisitionProtocolName, "Brain")
      .Set(DCM_ImagePositionPatient, "-120.5\\80\\33.25")
      .Set(DCM_StudyID, "S1")
      .Set(DCM_StudyDescription, "HEAD")
      .Set(DCM_AccessionNumber, "ACC7");
  const std::string path = f.Save();
  ShortFileInfo info;
  // The last argument picks one more attribute, group in the high and element in the low 16 bits:
  // 00080050 is (0008,0050), the accession number, which comes back as userDefinedValue.
  ASSERT_TRUE(ImageRead::GetFileInfo(path, &info, 0x00080050));
  EXPECT_EQ(info.repetitionTime, 2500.0f);
  // 30.5 is exact in binary, so plain equality holds.
  EXPECT_EQ(info.echoTime, 30.5f);
  EXPECT_EQ(info.echoNumber, 2);
  EXPECT_EQ(info.flipAngle, 90.0f);
  EXPECT_EQ(info.seriesNumber, 4);
  EXPECT_EQ(info.imageNumber, 17);
  EXPECT_EQ(info.acquisitionNumber, 3);
  EXPECT_EQ(info.studyDate, "20240131");
  EXPECT_EQ(info.scanningSequence, "SE"); // the first value only
  EXPECT_EQ(info.sequenceName, "tse2d");
  EXPECT_EQ(info.imageComments, "motion");
  EXPECT_EQ(info.patientName, "Doe^Jane");
  // Equal here because the file has a name. Without one, patientName falls back to "Anonymous"
  // while storedPatientName stays unset, as the next test shows.
  EXPECT_EQ(info.storedPatientName, "Doe^Jane");
  EXPECT_EQ(info.contentTime, "101500.25");
  EXPECT_EQ(info.acquisitionTime, "101400");
  EXPECT_EQ(info.triggerTime, "350");
  EXPECT_EQ(info.imageType, "ORIGINAL\\PRIMARY\\M\\ND");
  EXPECT_EQ(info.seriesDescription, "t2 tse");
  EXPECT_EQ(info.protocolName, "Brain");
  EXPECT_EQ(info.imagePosition, "-120.5\\80\\33.25");
  EXPECT_EQ(info.studyId, "S1");
  EXPECT_EQ(info.studyDescription, "HEAD");
  EXPECT_EQ(info.userDefinedValue, "ACC7");

  // Tag 0 asks for no extra attribute, so the value stays unset although the file holds an
  // accession number.
  ShortFileInfo plain;
  ASSERT_TRUE(ImageRead::GetFileInfo(path, &plain, 0));
  EXPECT_FALSE(plain.userDefinedValue.has_value());
}

TEST(GetFileInfo, MissingAttributesAndFilesThatAreNotDicom) {
  DicomFixture f(2, 2);
  ShortFileInfo info;
  ASSERT_TRUE(ImageRead::GetFileInfo(f.Save(), &info, 0x00080050));
  EXPECT_EQ(info.patientName, "Anonymous");
  EXPECT_FALSE(info.storedPatientName.has_value());
  EXPECT_FALSE(info.imagePosition.has_value());
  // The tag was asked for but the file lacks it: unset, not an empty string.
  EXPECT_FALSE(info.userDefinedValue.has_value());
  // Missing numbers read as 0, so a caller cannot tell them from a stored 0.
  EXPECT_EQ(info.echoNumber, 0);
  EXPECT_EQ(info.seriesNumber, 0);
  EXPECT_EQ(info.imageNumber, 0);

  const std::string text = tagkit_test::NewPath("notes.txt"), empty = tagkit_test::NewPath("empty.dcm");
  tagkit_test::WriteAll(text, "just some words, no DICOM here\n");
  tagkit_test::WriteAll(empty, "");
  // Three ways of not being DICOM: readable text, no bytes at all and no file.
  for (const std::string &path : {text, empty, tagkit_test::NewPath("missing.dcm")}) {
    ShortFileInfo untouched;
    // Seeded with a value no failed read would produce. A refused file must leave the caller's
    // record alone, including the "Anonymous" default that a successful read fills in.
    untouched.echoNumber = 5;
    EXPECT_FALSE(ImageRead::GetFileInfo(path, &untouched, 0)) << path;
    EXPECT_EQ(untouched.echoNumber, 5);
    EXPECT_FALSE(untouched.patientName.has_value());
  }
}

TEST(GetFileInfo, PublicSamples) {
  const std::string dir = tagkit_test::PublicTestFiles();
  if (dir.empty())
    GTEST_SKIP() << "the public DICOM test files are not installed";
  ShortFileInfo info;
  // The name is appended directly, so the directory text has to end in a separator.
  ASSERT_TRUE(ImageRead::GetFileInfo(dir + "MR_small.dcm", &info, 0));
  EXPECT_EQ(info.patientName, "CompressedSamples^MR1");
  // The position is kept as the file's own text, trailing zeros included; going through numbers
  // would turn -91.2000 into another string.
  EXPECT_EQ(info.imagePosition, "-83.9063\\-91.2000\\6.6406");
}
