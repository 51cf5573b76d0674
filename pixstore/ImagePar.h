#pragma once
// The attribute record of one image: acquisition values, identity, UIDs,
// geometry and vendor values as the readers take them from the file. Texts
// are optional: an absent attribute differs from a present empty one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Callers of the matrix operations include matrixkit/TMatrixD.h themselves.
class TMatrixD;

using OptText = std::optional<std::string>;

enum DCM_MODALITY : int32_t {
  MOD_CR = 0,
  MOD_CT,
  MOD_MR,
  MOD_NM,
  MOD_US,
  MOD_OT,
  MOD_BI,
  MOD_CD,
  MOD_DD,
  MOD_DG,
  MOD_ES,
  MOD_LS,
  MOD_PT,
  MOD_RG,
  MOD_ST,
  MOD_TG,
  MOD_XA,
  MOD_RF,
  MOD_RTIMAGE,
  MOD_RTDOSE,
  MOD_RTSTRUCT,
  MOD_RTPLAN,
  MOD_RTRECORD,
  MOD_HC,
  MOD_DX,
  MOD_MG,
  MOD_IO,
  MOD_PX,
  MOD_GM,
  MOD_SM,
  MOD_XC,
  MOD_PR,
  MOD_AU,
  MOD_ECG,
  MOD_EPS,
  MOD_HD,
  MOD_SR,
  MOD_IVUS
};

enum ImageFileType : int32_t {
  FT_DICOM = 0,
  FT_ACRNEMA = 1,
  FT_RAW = 2,
  FT_BMP = 3,
  FT_JPEG = 4,
  FT_TIFF = 5,
  FT_ANALYZE = 6,
  FT_NIFTI = 7
};

class ImagePar {
public:
  ImagePar() = default;
  // Value copies duplicate every text (no two records share one).
  ImagePar(const ImagePar &) = default;
  ImagePar &operator=(const ImagePar &) = default;
  ~ImagePar() { clear(); }

  // Makes every text absent; delayTime 0 and the numbering flags false.
  void clear();
  // A copy of `source` for a derived image: vendor-private texts dropped,
  // protocol slice data reset, scaling taken over only when asked.
  void copyAttributes(const ImagePar *source, bool withScaling);
  void initFromPrototype(ImagePar *prototype);
  void updateFromPrototype(ImagePar *prototype);

  static std::string translateModality(DCM_MODALITY code);
  std::string translateModality() const { return translateModality(modality); }

  // Caller owns the results; null when the text is absent.
  std::unique_ptr<double[]> getOrientationParameters() const;
  std::unique_ptr<double[]> getPositionParameters() const;
  std::unique_ptr<TMatrixD> getOrientationMatrix() const;
  std::unique_ptr<TMatrixD> getPositionMatrix() const;
  std::unique_ptr<TMatrixD> getTransformationMatrix() const;
  void updateOrientation(const TMatrixD *orientation);
  void updatePosition(const TMatrixD *position);

  float pixelBandwidth = 0;
  float repetitionTime = 0;
  float echoTime = 0;
  float inversionTime = 0;
  float triggerTime = 0;
  int echoNumber = 0;
  int16_t bitsAllocated = 0;
  int16_t bitsStored = 0;
  int16_t highBit = 0;
  int16_t pixelRepresentation = 0;
  int16_t spareShort = 0;
  int phaseEncodingSteps = 0;
  int echoTrainLength = 0;
  float percentSampling = 0;
  float flipAngle = 0;
  int numberOfAverages = 0;
  int acquisitionNumber = 0;
  int instanceNumber = 0;
  int seriesNumber = 0;
  float patientWeight = 0;
  OptText patientId;
  OptText patientName;
  OptText patientBirthDate;
  OptText patientAddress;
  OptText accessionNumber;
  OptText seriesDescription;
  OptText studyDescription;
  OptText sequenceName;
  OptText protocolName;
  OptText imageComments;
  OptText patientSex;
  OptText scanningSequence;
  OptText imagePositionText;
  OptText imageOrientationText;
  OptText sequenceVariant;
  OptText scanOptions;
  OptText referringPhysicianName;
  OptText magneticFieldStrength;
  OptText inPlanePhaseEncodingDirection;
  OptText mrAcquisitionType;
  OptText studyDate;
  OptText studyTime;
  OptText seriesDate;
  OptText seriesTime;
  OptText contentTime;
  OptText acquisitionDate;
  OptText acquisitionTime;
  OptText institutionName;
  OptText spareText1;
  OptText manufacturer;
  OptText manufacturerModelName;
  OptText softwareVersions;
  OptText additionalComment;
  DCM_MODALITY modality = MOD_OT;
  OptText modalityText;
  OptText imageType;
  OptText stationName;
  OptText studyId;
  OptText pixelSpacingText;
  OptText photometricInterpretation;
  OptText bodyPartExamined;
  OptText laterality;
  OptText sopInstanceUid;
  OptText sopClassUid;
  OptText seriesInstanceUid;
  OptText mediaStorageSopInstanceUid;
  OptText studyInstanceUid;
  OptText spareText2;
  OptText implementationClassUid;
  OptText implementationVersionName;
  OptText frameOfReferenceUid;
  // The series this image was co-registered to, as its file carries it.
  OptText coregRefSeriesUid;
  float philipsDiffusionBValue = 0;
  OptText philipsDiffusionDirection;
  OptText philipsDynamicSeries;
  int philipsPhaseNumber = 0;
  int philipsSliceNumber = 0;
  int philipsNumberOfPhases = 0;
  int philipsNumberOfSlices = 0;
  float delayTime = 0;
  OptText philipsText1C;
  float vendorInversionTime = 0;
  float philipsScaleSlope = 1.0f;
  float philipsScaleIntercept = 0;
  OptText parameterFileName;
  OptText sequenceFileName;
  OptText sliceAcquisitionOrder;
  float totalMeasurementTime = 0;
  int sliceColumns = 0;
  int sliceRows = 0;
  int numberOfSlices = 0;
  float firstSlicePosition[3] = {0, 0, 0};
  float lastSlicePosition[3] = {0, 0, 0};
  bool transversalNumbering = false;
  bool sagittalNumbering = false;
  bool coronalNumbering = false;
  OptText acquisitionMatrixText;
  // (0018,1310): frequency rows, frequency columns, phase rows, phase columns; 0 when absent.
  int acquisitionMatrix[4] = {0, 0, 0, 0};
  int mosaicImageCount = 0;
  int baseResolution = 0;
  float phaseFieldOfView = 0;
  float readoutFieldOfView = 0;
  bool protocolParsed = false;
  int windowWidth = 0;
  int windowCenter = 0;
  float rescaleSlope = 1.0f;
  int rescaleIntercept = 0;
  int temporalPositionIdentifier = 0;
  int numberOfTemporalPositions = 0;
  float displayTriggerTime = 0;
  float sliceLocation = 0;
  ImageFileType fileType = FT_DICOM;
  uint16_t columns = 0;
  uint16_t rows = 0;
  float pixelSpacingRow = 1.0f;
  float pixelSpacingColumn = 1.0f;
  float sliceSpacing = 1.0f;
  float spacingBetweenSlices = 0;
  float sliceThickness = 1.0f;
  float percentPhaseFieldOfView = 0;
  int spareInt1 = 0;
  int spareInt2 = 0;
  int diffusionBValue = 0;
  float diffusionGradientDirection[3] = {0, 0, 0};
};
