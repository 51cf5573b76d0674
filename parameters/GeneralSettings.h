#pragma once
// The workstation-wide options, one instance per process, kept in section
// "GeneralSettings" of the program's ini file.

#include <cstddef>
#include <cstdint>
#include <string>

// The characters (code points) a preset description holds.
constexpr std::size_t kPresetDescrChars = 15;

// One window level/width preset (Ctrl+F1 to Ctrl+F4 in the image windows).
struct WinLWPreset {
  int32_t Level;
  int32_t Width;
  // up to 15 characters of UTF-8 text (four bytes at most each) and the terminating zero
  char Descr[kPresetDescrChars * 4 + 1];
};

// Copies text into a preset description: its first 15 characters, never half
// of a UTF-8 sequence.
void SetPresetDescr(WinLWPreset &preset, const std::string &text);

// The user's home folder ($HOME), "/" without one: where the folders of the
// image dialogs start on a fresh install.
std::string DefaultUserFolder();

class GeneralSettings {
public:
  std::string lastSaveDir = DefaultUserFolder();
  std::string currentDir = DefaultUserFolder();
  bool isPaletteDevice = false;
  int32_t paletteColors = 254;
  int32_t tempResIdent = 0; // 0 acquisition, 1 image, 2 repetition, 3 trigger time
  int32_t invTimeIdent = 1; // 0 inversion time, 1 trigger time, 2 private (2005,1572)
  bool isNewWinStyleDirChange = false;
  bool isPlayBackRaw = false;
  bool ShowRoiInfoOnSave = true;
  bool ShowRoiNoOnSave = true;
  bool ShowColorbarOnSave = true;
  bool FlipSPM = false;
  bool CreateMultiFiles4D = true;
  int32_t SPMSavedPixelFormat = 16; // NIfTI data-type code: 2, 4, 16 or 64
  bool SaveMatFiles = true;
  bool EnableZeroPad = true;
  bool DicomDBisVLM = true;
  uint32_t MaxTimeDiff = 1000; // ms
  int16_t OvCutoff = 150;
  std::string DefImageDir = DefaultUserFolder();
  std::string VLMdbName = "DICOM database";
  std::string anonPatientName = "Anonymous";
  std::string anonPatientId = "0";
  std::string anonBirthDate = "01011900";
  std::string MosaicID = "mosaic";
  WinLWPreset winLW[4] = {
      {500, 1000, "Preset #1"}, {300, 600, "Preset #2"}, {1000, 500, "Preset #3"}, {200, 400, "Preset #4"}};
  bool linkScroll = true;
  bool linkZoomPan = true;
  bool linkSmooth = true;
  bool linkWL = false;
  bool linkPalette = false;
  bool linkResizing = false;
  bool mapOvlToGreyscale = false;
  int16_t extraShortSetting = 7;
  // Root of the DICOM unique identifiers the system derives. Under "2.25."
  // every UID is the decimal value of a fresh random UUID; a registered root
  // of at most 27 characters numbers them by process, time and serial.
  std::string uidRoot = "2.25.";
  bool DataTools = true;
  bool EditTools = true;
  bool MeasureTools = true;
  bool VisualTools = true;
  bool ArithmeticTools = false;
  bool AnalyseTools = false;
  bool PreProcessTools = true;
  int32_t DataToolsL = 11;
  int32_t EditToolsL = 234;
  int32_t MeasureToolsL = 397;
  int32_t VisualToolsL = 573;
  int32_t ArithmeticToolsL = 751;
  int32_t AnalyseToolsL = 854;
  int32_t PreProcessToolsL = 927;
  int32_t DataToolsT = 2;
  int32_t EditToolsT = 2;
  int32_t MeasureToolsT = 2;
  int32_t VisualToolsT = 2;
  int32_t ArithmeticToolsT = 2;
  int32_t AnalyseToolsT = 2;
  int32_t PreProcessToolsT = 2;
  bool imgFlipSPM = true;
  bool useNiftiSformGeom = true;
  float SclDnPxlMax = 10.0f;
  bool SclFlt = true;
  bool SclWin = true;
  int16_t SclMax = 5000;
  bool SkipDicomPixRescale = false;
  bool UsePhilipsDicomPixScale = true;
  int32_t MPRSnapDist = 5;
  int32_t MPRLineIncr = 1;
  int32_t MPRIntrplState = 0;  // 0 nearest, 1 tri-linear, 2 tri-cubic
  int32_t MPRCrdLblsState = 1; // 0 none, 1 pixel, 2 magnet coordinates
  bool MPRSmplIntrmIntrpl = true;
  bool MPRInvSliceOrder = false;
  bool MPRWarnTransf = true;
  bool MPRWarnSclRst = true;
  bool MPRTransfToVol = true;
  bool MPROriLbls = true;
  bool MPRCrossHairs = true;
  bool MPRColBar = true;
  int32_t MPRCrgLblsVsblty = 0;
  int32_t DefaultFileSaveIndex = 0;
  bool MultiplePatientsInSession = false;
  bool ShowMultiplePatientsWarning = true;
  bool UseSerDescrCaption = true;
  bool fIsTvExp = false;
  bool autoDetectMosaic = false;
  std::string userDefDcmGroupNo = "0008";
  std::string userDefDcmElemNo = "0020";
  int32_t niftiDescrInfo = 1; // 0 nothing, 1 sequence information, 2 patient's name
  // The address the assertion message asks users to report to. A site sets
  // its own under key "SupportAddress"; it is read, never written back.
  std::string SupportAddress = BuiltInSupportAddress();

  GeneralSettings() = default;
  static std::string BuiltInSupportAddress();
  GeneralSettings(const GeneralSettings &) = default;
  GeneralSettings &operator=(const GeneralSettings &) = default;

  static GeneralSettings *GetInstance();
  // Reads the section; then DefImageDir becomes the process's current folder
  // (when it names one) and the two working folders.
  void LoadFromFile();
  void SaveToFile();
};
