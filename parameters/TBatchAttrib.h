#pragma once
// Settings of the batch module, section "BatchSettings": the file-name
// conventions of every kind of run, the preprocessing options, the region
// statistics switches, and run-time values that the batch dialog and the
// batch runs hand to each other. Only 42 members are stored.
//
// Input file types are the dialog's list index (0 DICOM, 1 NIfTI); output
// file types are 1 NIfTI, 6 DICOM. "./" names the series folder itself.

#include "parameters/OwnedCopyPtr.h"
#include "parameters/Stats.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <string>

class AIFAttrib;
struct DicomSaveInfo;

// The region statistics switches of a batch run.
struct StatSettings {
  bool doDynStats = false;
  bool doMean = true;
  bool doSD = true;
  bool doMedian = true;
  bool doIQR = true;
  bool doPercentiles = true;
  int32_t iPercentExcluded = 5;
  bool doPercentileMeans = true;
  bool doHistogram = true;
  bool doMinMax = true;
  bool doMaskVol = true;
  bool doMaskVoxCount = true;
  bool ExclNegative = false;
  bool ExclZeros = false;
  bool ExclHighOutliers = true;
  bool ExclLowOutliers = false;
  bool applyCutoff = false;
  float cutoff = 0.01f;
  bool showFileSpecs = true;
  bool showStatsSettings = false;
  int32_t histBins = 100;
  bool histContinuous = false;
  int32_t histMaxX = 20;
  int32_t histMinX = 0;
  bool histAllPosX = false;
  bool histAllNegX = false;
  bool histLowPass = false;
  bool histBinFract = true;
  int32_t pixInclude = 2;
};

class TBatchAttrib {
public:
  bool bScaleAIFToVOF = false;
  std::string sAIFfName = "AIF.txt";
  std::string sVOFfName = "VOF.txt";
  float fVOFAUC = 0.0f;
  AIFAttrib *pAIF = nullptr;  // not owned: the batch runs and dialog create and free it
  AIFAttrib *pAIF2 = nullptr; // not owned
  int32_t iAIFMode = 0;
  bool bAIFFlag = false;
  bool bUseCarryOnAIF = true;
  bool bAIFCarriedOn = false;
  bool bAvgAIFs = false;
  float fAIFScale = 1.0f;
  bool bAIFSearch = true;
  bool bGlobalResCorr = false;
  int32_t fgIpFileType = 0;
  int32_t fgOpFileType = 1;
  std::string fgIpDirName = "Perf";
  std::string sPerfNiftiImName;
  bool bMotionCorrection = false;
  bool bDoTestRetest = false;
  int32_t iTestRetestIterations = 10;
  int32_t iImageAttrValue = 1;
  bool bMoCoFailed = false;
  std::string sOpSubDir = "./";
  std::string sPerfPrefix = "prefix_";
  bool bAIFFromFile = false;
  bool bAUCNormAIF = false;
  std::string sPerfExt = ".nii";
  std::string sT1BaselineMap = "T1map/T1map.nii";
  bool bSaveImageQA = false;
  bool bFixBaselineMax = false;
  bool bOpDcmAsGreyscale = false;
  bool bUseDcmHeaderValues = true; // sequence values from the DICOM attributes when present
  bool bDoVAIAnalysis = false;
  bool bVAISplitGRESE = false;
  bool bVAIUseADCImg = false;
  std::string sVAI_GREFileName = "GRE.nii";
  std::string sVAI_SEFileName = "SE.nii";
  std::string sVAI_ADCFileName = "ADC.nii";
  int32_t dceIpFileType = 0;
  int32_t dceOpFileType = 1;
  std::string dceIpDirName = "DCE";
  std::string sDCEPrefix = "prefix_";
  std::string sDCEExt = ".nii";
  std::string sDCEOpSubDir = "./";
  int32_t iDCEAIFMode = 3;
  bool bDCEFlag = false;
  std::string dceT1BaselineMap = "T1map/T1map.nii";
  int32_t aslIpFileType = 0;
  int32_t aslMoFileFormat = 1;
  int32_t aslOpFileType = 1;
  std::string sASLIpDirName = "ASL";
  std::string sASLPrefix = "prefix_";
  std::string sASLExt = ".nii";
  std::string sASLOpSubDir = "./";
  std::string fMoFileName = "MoImage.nii";
  bool bTempSmooth = false;
  bool bSpatialSmooth = false;
  bool bGaussSmooth = false;
  bool bGauss3D = false;
  float fKernelX = 2.0f;
  float fKernelY = 2.0f;
  float fKernelZ = 2.0f;
  float fResX = 1.0f;
  float fResY = 1.0f;
  float fResZ = 1.0f;
  int32_t iTempSmoothFactor = 50;
  bool bRemoveSpikes = false;
  bool bSetOutlToZero = true;
  bool bUseLowNoiseCutoff = false;
  int32_t iNoiseLowCutoff = 20;
  bool bSortImageFiles = false;
  bool bDoCustomFileSort = false;
  bool bSortDcm = true;
  bool bSortFromDicomTime = false;
  std::string sFileSortChar = "#";
  bool bNoiseSeedGrow = false;
  float *pWork = nullptr; // not owned: the perfusion run frees and empties it
  int32_t rlxIpFileType = 0;
  int32_t rlxOpFileType = 1;
  std::string sRlxIpBaseDir = "LL";
  std::string sRlxOpSubDir = "./";
  std::string sRlxPrefix = "prefix_";
  std::string sRlxExt = ".nii";
  int32_t rlxT2IpFileType = 0;
  int32_t rlxT2OpFileType = 1;
  std::string sRlxT2IpBaseDir = "ME";
  std::string sRlxT2OpSubDir = "./";
  std::string sRlxT2Prefix = "prefix_";
  std::string sRlxT2Ext = ".nii";
  std::string sDWIIpBaseDir = "DWI";
  int32_t dwiIpFileType = 0;
  std::string sDWIExt = "dcm";
  int32_t dwiOpFileType = 1;
  std::string sDWIOpSubDir = "./";
  std::string sDWIPrefix = "prefix_";
  int32_t arithmIpFileType = 0;
  int32_t arithmOpFileType = 1;
  std::string sArithmIpBaseDir = "FLAIR";
  std::string sArithmOpSubDir = "./";
  std::string sArithmPrefix = "prefix_";
  std::string sArithmExt = ".nii";
  bool bDoMPRReformat = false;
  int32_t iImAvg = 2;
  int32_t mocoFileType = 0;
  std::string sMoCoDir = "./";
  std::string sMoCoExt = ".dcm";
  std::string sMoCoPrefix = "moco_";
  bool bMoCoFlag = false;
  bool bSplitMEData = false;
  bool bSaveMCResults = false;
  OwnedCopyPtr<plat::TStringList> pMoCoList; // motion correction result lines
  int64_t pMoCoData = 0;
  int32_t imgConvIpFileType = 0;
  int32_t imgConvOpFileType = 1;
  std::string sImgConvOpSubDir = "./";
  std::string sImgConvIpSubDir;
  std::string sImgConvExt = ".dcm";
  std::string sImgConvPrefix = "filename";
  int32_t iImgConvPalette = 0;
  int32_t iImgConvWinMin = 0;
  bool bAddRunNo = true;
  DicomSaveInfo *pDicomAttr = nullptr; // not owned: the dialog replaces it
  std::string sResampledDir = "./";
  std::string sResampleIpSubDir;
  std::string sResampledPrefix = "resampled";
  std::string sResampleRefFileName = "source";
  std::string sResampleTargetFileName = "target";
  bool bResampleNN = false;
  bool bSingleSlice = false;
  int32_t iSlice = 1;
  bool bROIFlag = false;
  std::string sVesselMask;
  std::string sRoiBrainMask = "mask.nii";
  bool bResampleMask = true;
  bool bResampleExclMask = true;
  std::string sFname1 = "rCBV.nii";
  int32_t iMaskCutoff = 0;
  int32_t iExclMaskCutoff = 0;
  bool saveRoiDataToFile = false;
  bool bExportPixelValues = false;
  std::string sPixelValueFileName = "PixelValues_";
  StatSettings fStatSettings;
  plat::TStringList *pDCFiles = nullptr; // not owned
  std::string sTumorContrastFile = "contrast.nii";
  std::string sTumorFile = "tumor.nii";
  std::string sMasksDir = "Masks";
  std::string sNrmIpDir = "ipDir";
  std::string sNrmOpSubDir = "opDir";
  bool bNrmDoNormalize = true;
  bool bNrmDoRoiMask = true;
  bool bNrmIsBinaryRoiMask = false;
  bool bNrmAvgROI = false;
  std::string sNrmOpPrefix = "masked_";
  std::string sNrmImage = "image";
  std::string sNrmNormRoiBuf = "normROI";
  std::string sNrmMaskRoiBuf = "maskROI";
  bool bMinimizeWin = false;
  bool bMoCoRunning = false;
  bool bRunning = false;
  bool bRunState = false;
  bool bUseDicomPar = true;
  int32_t iDCELastImage = 0;
  std::string sExternalErrors;
  // Run-time values of the perfusion runs.
  AIFAttrib *globalResidueRecord = nullptr; // not owned: the perfusion engine keeps what it made
  bool tissueResponseSwitch = false;
  bool resultValid = false;
  bool keepEchoTime = false;
  OwnedCopyPtr<ImageQA> qualityRecord;
  std::string sBaseDir;
  bool bIncludePartialMatch = false;
  std::string sSearchBaseDir;
  bool bUseRange1 = true;
  bool bUseRange2 = false;
  bool bUseRange3 = false;
  int32_t iRange1Min = 0;
  int32_t iRange2Min = 20;
  int32_t iRange3Min = 40;
  int32_t iRange1 = 1;
  int32_t iRange2 = 1;
  int32_t iRange3 = 1;
  std::string sMiscOpDir = "./";
  std::string sMiscIpDir = "mask";
  std::string sMiscOpFileName = " ";
  std::string sMiscIpFileName = " ";
  OwnedCopyPtr<plat::TStringList> pCoregSourceFolders;
  std::string sCoregReferenceFolder;
  std::string sCoregSourceOutput;
  std::string sCoregText;
  std::string sCoregFilePrefix;
  bool bCoregSaveBrain = true;
  std::string sCoregBrainFolder;
  int32_t iCoregInputNotDicom = 0;
  int32_t iCoregOutputNotDicom = 0;
  bool doDynStats = false;
  bool doMean = true;
  bool doSD = true;
  bool doMedian = true;

  static TBatchAttrib *GetInstance();
  // The batch message sink of unattended runs (RunFeedback::batchMessageSink):
  // what a run would have shown goes into the batch error text as it is given.
  static void AppendExternalError(const std::string &text);
  // Ends with writeSection, as SaveToFile does.
  void LoadFromFile();
  void SaveToFile();
};
