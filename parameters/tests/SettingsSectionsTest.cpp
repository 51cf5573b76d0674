// Every class with a section writes the keys its table lists, in that
// order, and a value stored under each key comes back into the same field.

#include "parameters/ASLAttrib.h"
#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/RoiAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TBiasCorrAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "parameters/TRestingStateAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"

#include "SettingsTestEnv.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// Each table lists the keys of one section exactly as a save puts them into the file, and the
// comparison covers order as well as content. Adding, removing or moving a key in a class
// therefore means the same change here. Keys that PerfusionAttrib reads but does not save, such as
// fDoAIFDeconv and fPopAIFType, must stay out. Both window positions start at -1 and become 2 in
// the round trip, so the load sees a stored position and does not place the window itself.
const std::vector<std::string> kPerfusionKeys = {"MTTfromAUC",
                                                 "fTissueScalingFactor",
                                                 "fAIFScalingFactor",
                                                 "fBaselineMax",
                                                 "fNoiseLevel",
                                                 "ThresSVD",
                                                 "fLowPassFilterFact",
                                                 "fDelT",
                                                 "fTR",
                                                 "fTE",
                                                 "fTE2",
                                                 "fTD",
                                                 "fFA",
                                                 "fT1BaselineValue",
                                                 "fDoSpatSmooth",
                                                 "fBaselineMin",
                                                 "fAutoDetectNoiseLevel",
                                                 "fDoTempSmooth",
                                                 "fUseNoiseCutoff",
                                                 "fLeakageCorrect",
                                                 "fDetectPosNegLeakage",
                                                 "fClusterCount",
                                                 "AIFTargetPixelCount",
                                                 "fMaskClusterCount",
                                                 "fRemoveSpikes",
                                                 "fUseSIcluster",
                                                 "fUseMTTcluster",
                                                 "normalizeAUC",
                                                 "fMakeUnmaskedCBV",
                                                 "FPfit_type",
                                                 "fSIConvType",
                                                 "SVDThresType",
                                                 "fAIFDetectionType",
                                                 "fMakeVesselMask",
                                                 "fRemoveVessels",
                                                 "fMakeBFmap",
                                                 "fMakeBVmap",
                                                 "fMakeMTTmap",
                                                 "fMakeTTPmap",
                                                 "fMakeLeakageMap",
                                                 "fMakeChiSquareMap",
                                                 "fAutoDetectBaselineRange",
                                                 "PerfusionWinPosition[0]",
                                                 "PerfusionWinPosition[1]",
                                                 "FDAWarning"};

// ShowNoiseLevel and AIFTargetPixelCount are both written from the same switch. The round trip
// still works because both keys start as "1" and both become "0"; changing only one of them would
// make the save return the same value for both, and one comparison would fail.
const std::vector<std::string> kPermeabilityKeys = {"fHctFactor",
                                                    "fNativeT1Blood",
                                                    "FDAWarning",
                                                    "fSIConvType",
                                                    "lowPassFilterFact",
                                                    "doSmooth",
                                                    "fDoCoarseMotionCorr",
                                                    "baselineMin",
                                                    "doTempSmooth",
                                                    "fDoK12map",
                                                    "fDoK21map",
                                                    "fDoVpMap",
                                                    "fDoVeMap",
                                                    "fDoWashInMap",
                                                    "fDoWashOutMap",
                                                    "fDoTTPmap",
                                                    "fDoAUCmap",
                                                    "fDoPeakMap",
                                                    "fEstimateVp",
                                                    "fRemoveSpikes",
                                                    "fNormalizeToAIF",
                                                    "NoiseLevel",
                                                    "fEstimateGlobalDelay",
                                                    "fEstimatePixelWiseDelay",
                                                    "autoDetectNoiseLevel",
                                                    "fAutoDetectBaselineRange",
                                                    "fFitTo",
                                                    "fDelT",
                                                    "fFA",
                                                    "fTR",
                                                    "fTE",
                                                    "fTD",
                                                    "ShowNoiseLevel",
                                                    "AIFTargetPixelCount",
                                                    "fT1BaselineValue"};

// The table runs row by row, left to right, so fPLD is followed by fLD and then fTR. Results such
// as Stats.Mean and fGlobalCBF have no key, and loading leaves them alone.
const std::vector<std::string> kASLKeys = {"fPLD",         "fLD",
                                           "fTR",          "fT1Blood",
                                           "fLabelEff",    "fWTPartCoeff",
                                           "fSTD",         "fOutlierHigh",
                                           "fOutlierLow",  "fShowNoiseThreshold",
                                           "fMoScaleFact", "bCorrectMoForT1",
                                           "fMoTR",        "fMoT1ref",
                                           "fSmoothMo",    "fDoMoCo",
                                           "fSplitMoCo",   "fInitMoCo"};

// Only these six settings are stored. TRms and ExcludeStart belong to the same class but have no
// key, so they keep whatever the object held before a load.
const std::vector<std::string> kRestingStateKeys = {
    "DoMoCo", "doGaussianSmooth", "doBandPassFilter", "doNoiseThreshold", "HpCutoff", "LpCutoff"};

// The prefix "fStatSettings." is part of the key text; the dot creates no section of its own. The
// iTempSmoothFactor field is not stored and so must not appear here. The file type keys treat a
// stored -1 as missing, so the changed values used in the round trip must avoid it, which they do
// for the defaults 0 and 1.
const std::vector<std::string> kBatchKeys = {"fgIpFileType",
                                             "fgOpFileType",
                                             "fgIpDirName",
                                             "dceIpFileType",
                                             "dceOpFileType",
                                             "dceIpDirName",
                                             "sOpSubDir",
                                             "sFname1",
                                             "saveRoiDataToFile",
                                             "fStatSettings.doMean",
                                             "fStatSettings.doSD",
                                             "fStatSettings.doMedian",
                                             "fStatSettings.doIQR",
                                             "fStatSettings.doPercentiles",
                                             "fStatSettings.doPercentileMeans",
                                             "fStatSettings.doHistogram",
                                             "fStatSettings.doMinMax",
                                             "fStatSettings.doMaskVol",
                                             "fStatSettings.doMaskVoxCount",
                                             "fStatSettings.ExclNegative",
                                             "fStatSettings.ExclZeros",
                                             "fStatSettings.ExclHighOutliers",
                                             "fStatSettings.ExclLowOutliers",
                                             "fStatSettings.showFileSpecs",
                                             "fStatSettings.showStatsSettings",
                                             "bRemoveSpikes",
                                             "dceT1BaselineMap",
                                             "sT1BaselineMap",
                                             "fMoFileName",
                                             "sAIFfName",
                                             "sVOFfName",
                                             "bUseLowNoiseCutoff",
                                             "iNoiseLowCutoff",
                                             "bSortImageFiles",
                                             "bSortDcm",
                                             "bSortFromDicomTime",
                                             "bDoCustomFileSort",
                                             "sFileSortChar",
                                             "sVAI_GREFileName",
                                             "sVAI_SEFileName",
                                             "bVAISplitGRESE",
                                             "sVAI_ADCFileName"};

// These keys are written by SaveParams and read by LoadParams, so the section cannot use the
// plainCase helper and gets a hand-written entry in allSections.
const std::vector<std::string> kCoregKeys = {"GaussFWHHRL",
                                             "GaussFWHHAP",
                                             "GaussFWHHIS",
                                             "FinalInterpolMethod",
                                             "IntermInterpolMethod",
                                             "InterpolBoxState",
                                             "MaxIter",
                                             "MinScale",
                                             "MinShear",
                                             "PreviewState",
                                             "RegType",
                                             "RotThrsh",
                                             "ScaleBoxState",
                                             "ScaleThrsh",
                                             "TransThrsh",
                                             "Type",
                                             "VisualBoxState",
                                             "WeightType",
                                             "ZeroPadFraction"};

// The bValues list and ExpModel are members of the class without a key here, so a load must not be
// expected to restore them.
const std::vector<std::string> kDWIKeys = {"fDo_DWI_ADC_map",  "fDo_DWI_T2Corr_map",
                                           "fDo_DWI_bMax_map", "fDo_DWI_Anisotropy_map",
                                           "fDWIMinB",         "fDWIDelB",
                                           "boIsLast",         "doSmooth",
                                           "fEliminateSpikes", "fLowPassFilterFact",
                                           "fDoTempSmooth",    "BaselineCorrect",
                                           "NoiseLevel",       "AutoDetectNoiseLevel",
                                           "ShowNoiseLevel",   "fDoExpFit"};

// A stored fSeqType of -1 loads as 0. The round trip does not meet this case, because a default of
// 0 is changed to 1.
const std::vector<std::string> kT1Keys = {"bEliminateSpikes",
                                          "fDelTI",
                                          "fMinTI",
                                          "fFATR",
                                          "fMinFA",
                                          "fDelFA",
                                          "fSeqType",
                                          "bDoSpatSmooth",
                                          "bT1BaselineOffset",
                                          "bShowNoiseLevel",
                                          "iNoiseLevel",
                                          "bIsModulusCurve",
                                          "bDoLookLockerCorrection",
                                          "bDoInvPulseCorrection",
                                          "bFDAWarning"};

// Several names also occur in the T1 table, for example iNoiseLevel and bDoSpatSmooth, but in
// another order. The two classes keep separate sections, so equal names do not collide in the
// file.
const std::vector<std::string> kT2Keys = {
    "fDelTE",      "fMinTE",          "bReadTEfromList",       "bUseDicomTE",      "bDoSpatSmooth",
    "iNoiseLevel", "bShowNoiseLevel", "bAutoDetectNoiseLevel", "bEliminateSpikes", "bR2BaselineCorrect",
    "bDoLogLinFit"};

// Each window position takes two keys, one for each element, with the index written into the key
// text. The roiType and excludeZeroValuePixels fields are not stored and are missing from the
// table for that reason.
const std::vector<std::string> kRoiKeys = {"xAxisScale",
                                           "yAxisScale",
                                           "HistAutoXscale",
                                           "HistXscaleMax",
                                           "HistXscaleMin",
                                           "GetHistogramFromMultSlice",
                                           "HistBinCount",
                                           "isRelHistFreqScale",
                                           "isContinousHist",
                                           "isHistogram",
                                           "defPointerStyle",
                                           "defPenStyle",
                                           "defColor",
                                           "defPointerVisible",
                                           "defLineWidth",
                                           "histChartType",
                                           "HistogramPosition[0]",
                                           "HistogramPosition[1]",
                                           "BufferPosition[0]",
                                           "BufferPosition[1]",
                                           "CurvesPosition[0]",
                                           "CurvesPosition[1]",
                                           "StatisticsPosition[0]",
                                           "StatisticsPosition[1]"};

// The section is called ImageSettings although the class is ImageFormat. Loading cuts pixelMax to
// 16 bits, so its default plus 3 has to stay below 65536 for the round trip: a default of 65533
// would become 65536 and come back as 0.
const std::vector<std::string> kImageFormatKeys = {
    "pixelFormat",   "swapHiLo",    "flipUD",       "isMultiFrameRaw",   "Slices",
    "ScansPerSlice", "fileOffset",  "sliceOffset",  "AutoDetectScaling", "AutoDetectFormat",
    "EqualScaling",  "MatrixWidth", "MatrixHeight", "pixelMin",          "pixelMax",
    "defXdim",       "defYdim",     "defZdim",      "MosaicWarning"};

// The presets are written one after another, each as level, width and description. The seven tool
// names come first without a suffix, then all with L, then all with T, not grouped by tool. A
// description holds at most 15 characters, and the round trip appends one, so a default
// description may have no more than 14; a longer one would come back cut.
const std::vector<std::string> kGeneralKeys = {"DefImageDir",
                                               "isNewWinStyleDirChange",
                                               "isPlayBackRaw",
                                               "ShowRoiInfoOnSave",
                                               "ShowRoiNoOnSave",
                                               "ShowColorbarOnSave",
                                               "FlipSPM",
                                               "CreateMultiFiles4D",
                                               "SPMSavedPixelFormat",
                                               "SaveMatFiles",
                                               "EnableZeroPad",
                                               "MaxTimeDiff",
                                               "tempResIdent",
                                               "invTimeIdent",
                                               "VLMdbName",
                                               "DicomDBisVLM",
                                               "linkScroll",
                                               "linkZoomPan",
                                               "linkSmooth",
                                               "linkWL",
                                               "linkPalette",
                                               "linkResizing",
                                               "mapOvlToGreyscale",
                                               "OvCutoff",
                                               "MosaicID",
                                               "winLW[0].Level",
                                               "winLW[0].Width",
                                               "winLW[0].Descr",
                                               "winLW[1].Level",
                                               "winLW[1].Width",
                                               "winLW[1].Descr",
                                               "winLW[2].Level",
                                               "winLW[2].Width",
                                               "winLW[2].Descr",
                                               "winLW[3].Level",
                                               "winLW[3].Width",
                                               "winLW[3].Descr",
                                               "DataTools",
                                               "EditTools",
                                               "VisualTools",
                                               "MeasureTools",
                                               "ArithmeticTools",
                                               "AnalyseTools",
                                               "PreProcessTools",
                                               "DataToolsL",
                                               "EditToolsL",
                                               "VisualToolsL",
                                               "MeasureToolsL",
                                               "ArithmeticToolsL",
                                               "AnalyseToolsL",
                                               "PreProcessToolsL",
                                               "DataToolsT",
                                               "EditToolsT",
                                               "VisualToolsT",
                                               "MeasureToolsT",
                                               "ArithmeticToolsT",
                                               "AnalyseToolsT",
                                               "PreProcessToolsT",
                                               "SclDnPxlMax",
                                               "SclFlt",
                                               "SclWin",
                                               "SclMax",
                                               "MPRSnapDist",
                                               "MPRIntrplState",
                                               "MPRCrdLblsState",
                                               "MPRSmplIntrmIntrpl",
                                               "MPRInvSliceOrder",
                                               "MPRWarnTransf",
                                               "MPRWarnSclRst",
                                               "MPRTransfToVol",
                                               "MPRLineIncr",
                                               "MPROriLbls",
                                               "MPRCrossHairs",
                                               "MPRColBar",
                                               "MPRCrgLblsVsblty",
                                               "DefaultFileSaveIndex",
                                               "MultiplePatientsInSession",
                                               "ShowMultiplePatientsWarning",
                                               "SkipDicomPixRescale",
                                               "UsePhilipsDicomPixScale",
                                               "fIsTvExp",
                                               "UseSerDescrCaption",
                                               "autoDetectMosaic",
                                               "userDefDcmGroupNo",
                                               "userDefDcmElemNo"};

// One entry describes a class to the tests without naming its type, so a single loop can handle
// classes whose load and save methods differ. The table is held by pointer and is not copied, so
// it has to outlive the entry; the constants above live as long as the program.
struct SectionCase {
  const char *section;
  const std::vector<std::string> *keys; // in the order SaveToFile writes them
  std::function<void()> saveFresh;      // a fresh object saves its defaults
  std::function<void()> loadThenSave;   // a fresh object loads the section and saves it again
};

// Fits classes with a default constructor whose LoadFromFile takes no argument. The address of
// keys is stored, so the argument must be one of the long-lived tables and never a temporary
// vector. The lambdas capture nothing, since the class is fixed by the template argument.
template <class T> SectionCase plainCase(const char *section, const std::vector<std::string> &keys) {
  return {section, &keys, [] { T().SaveToFile(); },
          [] {
            // The object is built anew inside the call, so the second save can only contain loaded
            // values or defaults. A key that the load ignores shows up with its default and fails
            // the comparison.
            T t;
            t.LoadFromFile();
            t.SaveToFile();
          }};
}

// Differs from plainCase only in the load, which takes a manager. The round trip passes null to
// choose the program's own file, the one that put and entries work on. The same rule about
// long-lived key tables applies.
template <class T> SectionCase managerCase(const char *section, const std::vector<std::string> &keys) {
  return {section, &keys, [] { T().SaveToFile(); },
          [] {
            T t;
            t.LoadFromFile(nullptr);
            t.SaveToFile();
          }};
}

// A class that gains a section needs an entry here, and all three tests below then cover it.
// MCAttrib, VAIAttrib, TBiasCorrAttrib and TLesionsegAttrib are left out because their sections
// hold no keys to compare; the last test saves them separately.
std::vector<SectionCase> allSections() {
  return {
      plainCase<GeneralSettings>("GeneralSettings", kGeneralKeys),
      plainCase<ImageFormat>("ImageSettings", kImageFormatKeys),
      managerCase<PerfusionAttrib>("PerfusionSettings", kPerfusionKeys),
      plainCase<PermeabilityAttrib>("PermeabilitySettings", kPermeabilityKeys),
      plainCase<ASLAttrib>("ASLSettings", kASLKeys),
      managerCase<TRestingStateAttrib>("RestingStateSettings", kRestingStateKeys),
      plainCase<TBatchAttrib>("BatchSettings", kBatchKeys),
      {"CoregSettings", &kCoregKeys, [] { TCoregAttrib().SaveParams(); },
       [] {
         TCoregAttrib c;
         c.LoadParams();
         // The values compared in the round trip are those saved after this call, so the stored
         // values must survive Reset. A Reset that returned to built-in defaults would make this
         // section fail.
         c.Reset();
         c.SaveParams();
       }},
      plainCase<DWIAttrib>("DWISettings", kDWIKeys),
      plainCase<TT1RelaxationAttrib>("T1RelaxationSettings", kT1Keys),
      plainCase<TT2RelaxationAttrib>("T2RelaxationSettings", kT2Keys),
      plainCase<RoiAttrib>("RoiSettings", kRoiKeys),
  };
}

// Another value of the same type as `text`: flags and 0/1 swap, numbers
// grow, texts get longer.
std::string otherValue(const std::string &text) {
  // Flags have to be swapped before the numeric rule applies. Adding 3 to "0" would give "3",
  // which a boolean field reads as true and saves as "1", so the comparison would fail although
  // the load worked. Integer fields holding 0 or 1 take the same path, which does them no harm.
  if (text == "0")
    return "1";
  if (text == "1")
    return "0";
  // After strtod, end points at the first character that is not part of the number, so a
  // terminator there means the whole text was numeric. "12ms" stops at the m and is treated as
  // text.
  char *end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // An empty string also leaves end at the terminator and would pass for the number 0, so it is
  // excluded here and becomes "x" below.
  if (!text.empty() && *end == '\0') {
    // Without a point or an exponent the value may belong to an integer field, so it has to stay
    // whole: "200" becomes "203" and "-1" becomes "2". A text such as "0.1" belongs to a
    // floating-point field and becomes 1.6. The conversion uses long long so that unsigned 32-bit
    // values do not overflow.
    bool integral = text.find_first_of(".eE") == std::string::npos;
    return integral ? std::to_string(static_cast<long long>(v) + 3) : plat::FloatToStr(v + 1.5);
  }
  // Appending keeps the old text as a prefix, so the new value differs from the old one even when
  // that was empty.
  return text + "x";
}

// Numbers are compared by value because a field of type float cannot hold every decimal exactly,
// and the saved text may be formatted differently from the one put into the file.
bool sameValue(const std::string &a, const std::string &b) {
  char *ea = nullptr;
  char *eb = nullptr;
  double va = std::strtod(a.c_str(), &ea);
  double vb = std::strtod(b.c_str(), &eb);
  // Both texts must be numeric to the last character, and neither may be empty. The tolerance is
  // relative above 1 and absolute below: for 200 a difference of 0.0002 passes, for 0.1 only
  // 0.000001.
  if (!a.empty() && !b.empty() && *ea == '\0' && *eb == '\0')
    return std::fabs(va - vb) <= 1e-6 * std::max(1.0, std::fabs(va));
  // Everything else has to match exactly, so an empty text equals only another empty text and
  // never "0".
  return a == b;
}

using SettingsSectionsTest = SettingsTest;

// Comparing the whole list catches a missing key, an extra key and two swapped keys alike. Only
// the names are checked here; the values are the subject of the next test.
TEST_F(SettingsSectionsTest, SaveWritesTheKeysInTheirOrder) {
  for (const SectionCase &c : allSections()) {
    c.saveFresh();
    EXPECT_EQ(keysOf(c.section), *c.keys) << c.section;
  }
}

// The defaults are saved first to get a complete section, then every value in it is replaced by a
// different one. A fresh object loads the section and saves it again, and the second save must
// show the replaced values. A key that is written from one field but read into another is noticed
// when the two values differ.
TEST_F(SettingsSectionsTest, EveryStoredValueComesBackIntoItsField) {
  for (const SectionCase &c : allSections()) {
    c.saveFresh();
    // The new values are kept in file order, because they are matched by position with the entries
    // saved later.
    std::vector<std::pair<std::string, std::string>> changed;
    for (auto &[key, text] : entries(c.section)) {
      changed.emplace_back(key, otherValue(text));
      // Only the value of an existing key is replaced, so the section keeps its set of keys and
      // the sizes can be compared below.
      put(c.section, key, changed.back().second);
    }
    c.loadThenSave();
    auto saved = entries(c.section);
    // This has to be an ASSERT: the loop below uses the index of saved for changed as well, and a
    // longer saved list would read past the end. A failure ends the test here, so the sections
    // after this one are not checked.
    ASSERT_EQ(saved.size(), changed.size()) << c.section;
    // Matching by position relies on each save writing its keys in the same order, which the test
    // before this one covers. The key name is only printed to locate a failure.
    for (size_t i = 0; i < saved.size(); ++i)
      EXPECT_TRUE(sameValue(saved[i].second, changed[i].second))
          << c.section << " " << saved[i].first << ": " << saved[i].second << " vs " << changed[i].second;
  }
}

// Once resetSection has been called on the shared manager, the later saves must leave no section
// of their own in the file. The reset comes before the first save, so a section found afterwards
// can only stem from a save that went through in spite of it.
TEST_F(SettingsSectionsTest, AfterASectionResetNoClassWritesItsSection) {
  // The reset is made from a section that no class uses, so the result does not depend on one of
  // the tested sections having been selected.
  ini().setSection("Elsewhere");
  ini().resetSection();
  for (const SectionCase &c : allSections()) {
    c.saveFresh();
    EXPECT_FALSE(hasSection(c.section)) << c.section;
  }
  // These four have no entry in allSections and are saved by hand. They get no check of their own;
  // the full section list at the end covers them.
  MCAttrib().SaveToFile();
  VAIAttrib().SaveToFile();
  TBiasCorrAttrib().SaveToFile();
  TLesionsegAttrib().SaveToFile();
  plat::TStringList sections;
  // The file is opened by a separate reader and not through the shared manager, so the list shows
  // what was really written to disk.
  plat::TIniFile(fileName()).ReadSections(&sections);
  // Comparing the complete list is stricter than asking for single names: it also rules out
  // "Elsewhere" and any section that the table does not mention.
  EXPECT_EQ(sections.Lines(), std::vector<std::string>{"Misc"});
}

} // namespace
