#pragma once
// DicomParser: turns one DICOM object that the toolkit holds (message or file
// identifier) into the fixed-size records from which the image database is
// filled, and which the anonymiser copies into a new object.
//
// Results follow the toolkit's convention: 1 is success, anything else the
// failing status (a toolkit status or one of 4037, 4087, 4133, 4011); the
// reason is in GetLastError(). The parser never frees the toolkit object.

#include "platform/dicomtk/DicomToolkit.h"

#include <cstdint>
#include <string>

class DicomIO;

struct PATIENT_INFO {
  char PatientName[129];
  char PatientID[65];
  int32_t PatientBirthDate; // yyyymmdd
  char PatientAddress[129];
  char PatientBirthTime[17];
  char PatientSex[17];
};

struct STUDY_INFO {
  int32_t StudyDate;
  char StudyTime[17];
  char AccessionNumber[17];
  char StudyID[17];
  char StudyInstanceUID[65];
  char ReferringPhysicianName[65];
  char InstitutionName[65];
  char StudyDescription[65];
  char PatientAge[5];
  char PatientSize[17];
  char PatientWeight[17];
};

struct SERIES_INFO {
  char Modality[17];
  int32_t SeriesNumber;
  char SeriesInstanceUID[65];
  char ProtocolName[65];
  char SeriesDescription[65];
  char Manufacturer[65];
  char BodyPartExamined[17];
  char ViewPosition[17];
  int32_t SeriesDate;
  char SeriesTime[17];
  char PatientPosition[17];
  char Laterality[17];
};

struct MRSERIES_INFO {
  char MRAcquisitionType[17];
  char SequenceName[17];
  char RepetitionTime[17];
  char EchoTime[17];
  char NumberOfAverages[17];
  char SpacingBetweenSlices[17];
  int32_t NumberOfPhaseEncodingSteps;
  char InPlanePhaseEncodingDirection[17];
  char FlipAngle[17];
};

struct IMAGE_INFO {
  int32_t InstanceNumber;
  char SOPInstanceUID[65];
  char SOPClassUID[65];
  int32_t NumberOfFrames;
};

struct frameInfo {
  int32_t FrameNumber;
  int32_t SamplesPerPixel;
  char PhotometricInterpretation[17];
  int32_t Rows;
  int32_t Columns;
  int32_t BitsAllocated;
  int32_t BitsStored;
  int32_t PixelRepresentation;
  char PatientOrientation[33];
  char ImageType[259];
  int32_t AcquisitionDate;
  int32_t ContentDate;
  char AcquisitionTime[17];
  char ContentTime[17];
  int32_t AcquisitionNumber;
  int32_t EchoNumbers;
  char SliceThickness[17];
  char ImagePositionPatient[3][17];
  char ImageOrientationPatient[6][17];
  char DiffusionGradientOrientation[3][65];
  int32_t DiffusionBValue;
  char SliceLocation[17];
  char PixelSpacing[2][17];
  int32_t HighBit;
  int32_t PlanarConfiguration;
  int32_t PixelAspectRatio[2];
  char ContrastBolusAgent[65];
  char ScanningSequence[65];
  char SequenceVariant[65];
  char ScanOptions[129];
  int32_t EchoTrainLength;
  char InversionTime[17];
  char TriggerTime[17];
  char RescaleIntercept[17];
  char RescaleSlope[17];
  char RescaleType[65];
  char KVP[17];
  char SpecificCharacterSet[65];
  int32_t WindowCenter[6];
  int32_t windowCount;
  int32_t WindowWidth[6];
  char ImageComments[129];
  frameInfo *prev;
  frameInfo *next;
};

struct INSTANCE_INFO {
  char SourceApplicationEntityTitle[17];
  char spareText[33];
  char FilePath[256];
  int64_t FileSize;
  char TransferSyntaxUID[65];
};

struct REFFRAME_INFO {
  char FrameOfReferenceUID[65];
  char PositionReferenceIndicator[65];
};

struct EQUIPMENT_INFO {
  char Manufacturer[65];
  char ManufacturerModelName[65];
};

struct PIXELDATA_INFO {
  int32_t frameSize;       // samples per frame (rows x columns x samples per pixel)
  unsigned short **frames; // NumberOfFrames buffers, owned by the parser
  int32_t redLutDescriptor[3];
  int32_t redLutCount;
  unsigned short *redLutData;
  int32_t greenLutDescriptor[3];
  int32_t greenLutCount;
  unsigned short *greenLutData;
  int32_t blueLutDescriptor[3];
  int32_t blueLutCount;
  unsigned short *blueLutData;
};

struct PRIVATE_INFO {
  float PixScale;
  int16_t NumOfDecimalDigits;
  int16_t ActivePalette;
  char ImageType[256];
  float *CoRegMatrix; // 16 values row after row, or null
  char CoRegRefSeries[66];
  int16_t IsRealigned;
  int16_t CoRegVolSlices;
  float geDiffusionDirection[3]; // first -1: not present
  int32_t geBValues[6];
  int32_t geBValueCount;
  char Siemens_ParameterFileName[256];
  unsigned char *csaImageHeader;
  int32_t csaImageHeaderLength;
  unsigned char *csaSeriesHeader;
  int32_t csaSeriesHeaderLength;
  float philipsScaleIntercept;
  float philipsScaleSlope;
};

// User data of getBytes: palette entries (C allocator).
struct LUT_BUFFER {
  unsigned short *data;
  int32_t capacity;
  int32_t count;
  int32_t bitsPerEntry;
};

// User data of getOtherBytes: raw bytes (C allocator).
struct BYTE_BUFFER {
  unsigned char *data;
  int32_t capacity;
  int32_t size;
};

class DicomParser {
public:
  explicit DicomParser(int id);
  virtual ~DicomParser();
  // A parser owns buffers that must never have two owners.
  DicomParser(const DicomParser &) = delete;
  DicomParser &operator=(const DicomParser &) = delete;

  void initialize();
  void dropFrame(frameInfo *f);
  void SetNewMsgFileItem(int id);
  std::string GetLastError() const { return lastError; }

  int ParseForInsert();
  int parsePatient();
  int parseStudy();
  int parseSeries();
  int parseMRSeries();
  int parseImage();
  int parseFrame();
  int parseInstance();

  int parseSharedMultiFrameValues(DicomIO &io, frameInfo *target, int id);
  int parseMultiFrameValues(DicomIO &io, frameInfo *target, int item);
  void initFrame(frameInfo *f);
  int parsePhilipsPrivateSeq(DicomIO &io, frameInfo *f, int item);
  // The vendor's private b-value and gradient direction of one frame, where
  // no standard or other vendor's value filled them.
  virtual int parsePhilipsPrivateTags(DicomIO &io, frameInfo *f, int item);
  int parseMRDiffusionSeq(DicomIO &io, frameInfo *f, int item);
  int parseMRImageFrameTypeSeq(DicomIO &io, frameInfo *f, int item);
  int parsePlanePositionSeq(DicomIO &io, frameInfo *f, int item);
  int parsePlaneOrientationSeq(DicomIO &io, frameInfo *f, int item);
  int parsePixelMeasuresSeq(DicomIO &io, frameInfo *f, int item);
  int parseFrameVOILUTSeq(DicomIO &io, frameInfo *f, int item);
  int parsePixelValueTransformationSeq(DicomIO &io, frameInfo *f, int item);
  int parseMRTimingParametersSeq(DicomIO &io, frameInfo *f, int item);

  int ParseForAnonymize();
  int parseRefFrame();
  int parseEquipment();
  int parsePixel();
  int parsePrivate();
  static plat::MC_STATUS getBytes(int id, unsigned long tag, void *userInfo, int dataSize, void *dataBuffer,
                                  int isFirst, int isLast);
  static plat::MC_STATUS getOtherBytes(int id, unsigned long tag, void *userInfo, int dataSize,
                                       void *dataBuffer, int isFirst, int isLast);

  static void checkValidDate(char *text);
  static void checkValidTime(char *text);

  int msgId;
  char workText[129];
  std::string lastError;
  LUT_BUFFER lutReader;
  BYTE_BUFFER blockReader;
  PATIENT_INFO patient;
  STUDY_INFO study;
  SERIES_INFO series;
  MRSERIES_INFO mrSeries;
  IMAGE_INFO image;
  frameInfo frame;
  INSTANCE_INFO instance;
  REFFRAME_INFO refFrame;
  EQUIPMENT_INFO equipment;
  PIXELDATA_INFO pixel;
  PRIVATE_INFO priv;

private:
  void releaseOwned();
  void releasePixelFrames();
  // One attribute of the object into a text field of N bytes.
  plat::MC_STATUS readText(unsigned long tag, char *field, int size);
  plat::MC_STATUS readDate(unsigned long tag, int32_t &field);
  // Strict reads: absent gives the default, any other failure fails the parse.
  int strictText(unsigned long tag, char *field, int size, const char *absent, const char *firstLine);
  int strictDate(unsigned long tag, int32_t &field, const char *firstLine);
  int fail(const char *firstLine, plat::MC_STATUS status);
  // All values of a multi-valued attribute joined by backslashes, at most max characters.
  bool readJoined(unsigned long tag, char *field, int max, int firstMax);
  void readSiemensDirection(DicomIO &io, frameInfo *f);
  void readBValue(DicomIO &io, frameInfo *f);
  int parseMultiFrames(DicomIO &io);
  void readWindows(int id, frameInfo *f);
  void readPhilipsScale(unsigned char element, float &value);
  int readSixPrivate(const char *code, unsigned char element, int16_t &value);
};

// Frees a further frame record made by the parser.
void freeFrameRecord(frameInfo *f);
