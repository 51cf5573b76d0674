// Fresh instances hold the defaults the settings tables list, and every
// class hands out one process-wide instance.

#include "parameters/ASLAttrib.h"
#include "parameters/DWIAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/RoiAttrib.h"
#include "parameters/Stats.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TBiasCorrAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "parameters/TRestingStateAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Calls the accessor twice and compares addresses, so a class that built a fresh object per call
// would fail even if both objects held equal values. T needs a static GetInstance() whose result
// converts to T*. The helper must return void, because ASSERT_NE leaves the function with a plain
// return.
template <class T> void expectOneInstance() {
  T *first = T::GetInstance();
  // Without this check, two null results would compare equal below and pass. A failure here ends
  // this one helper call, and the caller still goes on to the next class.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(T::GetInstance(), first);
}

// The list is kept by hand, so a new settings class is covered once it gets a line here. Only
// identity is tested. The default values are checked further down on separate local objects, so
// changes made to a shared instance elsewhere in the process cannot disturb them.
TEST(SettingsInstanceTest, EveryClassHandsOutOneInstance) {
  expectOneInstance<GeneralSettings>();
  expectOneInstance<ImageFormat>();
  expectOneInstance<GeneralAttrib>();
  expectOneInstance<PerfusionAttrib>();
  expectOneInstance<PermeabilityAttrib>();
  expectOneInstance<ASLAttrib>();
  expectOneInstance<TRestingStateAttrib>();
  expectOneInstance<TBatchAttrib>();
  expectOneInstance<TCoregAttrib>();
  expectOneInstance<DWIAttrib>();
  expectOneInstance<TT1RelaxationAttrib>();
  expectOneInstance<TT2RelaxationAttrib>();
  expectOneInstance<RoiAttrib>();
  expectOneInstance<MCAttrib>();
  expectOneInstance<VAIAttrib>();
  expectOneInstance<TBiasCorrAttrib>();
  expectOneInstance<TLesionsegAttrib>();
}

// Builds its own object rather than using GetInstance(), which needs a public default constructor
// and means several objects of the class can exist side by side. EXPECT_ macros carry on after a
// mismatch, so one run reports all wrong defaults in the body.
TEST(SettingsDefaultsTest, GeneralSettings) {
  GeneralSettings o;
  // The folders start in the user's home folder.
  EXPECT_EQ(o.lastSaveDir, DefaultUserFolder());
  // The expected folder is computed when the test runs, since it depends on the account and
  // machine. A literal path here would pass on one computer only.
  EXPECT_EQ(o.currentDir, DefaultUserFolder());
  EXPECT_FALSE(o.isPaletteDevice);
  EXPECT_EQ(o.paletteColors, 254);
  EXPECT_EQ(o.tempResIdent, 0);
  EXPECT_EQ(o.invTimeIdent, 1);
  EXPECT_FALSE(o.isNewWinStyleDirChange);
  EXPECT_FALSE(o.isPlayBackRaw);
  EXPECT_TRUE(o.ShowRoiInfoOnSave);
  EXPECT_TRUE(o.ShowRoiNoOnSave);
  EXPECT_TRUE(o.ShowColorbarOnSave);
  // Not the same setting as imgFlipSPM further down, which defaults to true. The two flags are
  // independent fields with opposite defaults, so one must not be changed in the belief that it is
  // the other.
  EXPECT_FALSE(o.FlipSPM);
  EXPECT_TRUE(o.CreateMultiFiles4D);
  EXPECT_EQ(o.SPMSavedPixelFormat, 16);
  EXPECT_TRUE(o.SaveMatFiles);
  EXPECT_TRUE(o.EnableZeroPad);
  EXPECT_TRUE(o.DicomDBisVLM);
  EXPECT_EQ(o.MaxTimeDiff, 1000);
  EXPECT_EQ(o.OvCutoff, 150);
  EXPECT_EQ(o.DefImageDir, DefaultUserFolder());
  EXPECT_EQ(o.VLMdbName, "DICOM database");
  EXPECT_EQ(o.anonPatientName, "Anonymous");
  // A string holding one zero digit, not the number 0, so it is neither empty nor comparable with
  // an integer.
  EXPECT_EQ(o.anonPatientId, "0");
  // Eight digits kept as text. Stored as a number, the leading zero would be lost and the value
  // would come back as 1011900, one character short.
  EXPECT_EQ(o.anonBirthDate, "01011900");
  EXPECT_EQ(o.MosaicID, "mosaic");
  EXPECT_TRUE(o.linkScroll);
  EXPECT_TRUE(o.linkZoomPan);
  EXPECT_TRUE(o.linkSmooth);
  // The link flags split into two groups: scrolling, zoom/pan and smoothing start linked, while
  // WL, palette and resizing start unlinked.
  EXPECT_FALSE(o.linkWL);
  EXPECT_FALSE(o.linkPalette);
  EXPECT_FALSE(o.linkResizing);
  EXPECT_FALSE(o.mapOvlToGreyscale);
  EXPECT_EQ(o.extraShortSetting, 7);
  EXPECT_TRUE(o.DataTools);
  EXPECT_TRUE(o.EditTools);
  EXPECT_TRUE(o.MeasureTools);
  EXPECT_TRUE(o.VisualTools);
  EXPECT_FALSE(o.ArithmeticTools);
  EXPECT_FALSE(o.AnalyseTools);
  EXPECT_TRUE(o.PreProcessTools);
  EXPECT_TRUE(o.imgFlipSPM);
  EXPECT_TRUE(o.useNiftiSformGeom);
  // EXPECT_FLOAT_EQ accepts values within four representable floats of the expected one. The f
  // suffix keeps the expected value in the same precision as the field.
  EXPECT_FLOAT_EQ(o.SclDnPxlMax, 10.0f);
  EXPECT_TRUE(o.SclFlt);
  EXPECT_TRUE(o.SclWin);
  EXPECT_EQ(o.SclMax, 5000);
  EXPECT_FALSE(o.SkipDicomPixRescale);
  EXPECT_TRUE(o.UsePhilipsDicomPixScale);
  EXPECT_EQ(o.MPRSnapDist, 5);
  EXPECT_EQ(o.MPRLineIncr, 1);
  EXPECT_EQ(o.MPRIntrplState, 0);
  EXPECT_EQ(o.MPRCrdLblsState, 1);
  EXPECT_TRUE(o.MPRSmplIntrmIntrpl);
  EXPECT_FALSE(o.MPRInvSliceOrder);
  EXPECT_TRUE(o.MPRWarnTransf);
  EXPECT_TRUE(o.MPRWarnSclRst);
  EXPECT_TRUE(o.MPRTransfToVol);
  EXPECT_TRUE(o.MPROriLbls);
  EXPECT_TRUE(o.MPRCrossHairs);
  EXPECT_TRUE(o.MPRColBar);
  EXPECT_EQ(o.MPRCrgLblsVsblty, 0);
  EXPECT_EQ(o.DefaultFileSaveIndex, 0);
  EXPECT_FALSE(o.MultiplePatientsInSession);
  EXPECT_TRUE(o.ShowMultiplePatientsWarning);
  EXPECT_TRUE(o.UseSerDescrCaption);
  EXPECT_FALSE(o.fIsTvExp);
  // The two arrays and expectedL below are matched by position alone. All three must keep the
  // order Data, Edit, Measure, Visual, Arithmetic, Analyse, PreProcess. Swapping two entries in
  // one of them compiles, but compares a toolbar with another one's number.
  const int toolsL[] = {o.DataToolsL,       o.EditToolsL,    o.MeasureToolsL,   o.VisualToolsL,
                        o.ArithmeticToolsL, o.AnalyseToolsL, o.PreProcessToolsL};
  const int toolsT[] = {o.DataToolsT,       o.EditToolsT,    o.MeasureToolsT,   o.VisualToolsT,
                        o.ArithmeticToolsT, o.AnalyseToolsT, o.PreProcessToolsT};
  // The values rise strictly in the order above, with gaps of 223, 163, 176, 178, 103 and 73, so a
  // changed L default should still fit between its neighbours if that order is to be kept.
  const int expectedL[] = {11, 234, 397, 573, 751, 854, 927};
  // The bound 7 is written out and not taken from the arrays. A further toolbar needs an entry in
  // all three arrays and a higher bound, or the loop stops before reaching it.
  for (int i = 0; i < 7; ++i) {
    // The streamed index names the culprit, as the macro text reads the same on each pass. A
    // failure marked 4 means ArithmeticToolsL did not equal 751.
    EXPECT_EQ(toolsL[i], expectedL[i]) << i;
    // The T values are the same for all seven toolbars, so one literal replaces a second table.
    EXPECT_EQ(toolsT[i], 2) << i;
  }
  // Rows are filled by position as level, width, description. Level and width are both int, so the
  // compiler does not notice if they are swapped in a row.
  const struct {
    int level, width;
    const char *descr;
  } presets[] = {
      {500, 1000, "Preset #1"}, {300, 600, "Preset #2"}, {1000, 500, "Preset #3"}, {200, 400, "Preset #4"}};
  // The index counts from 0 but the labels count from 1. For example i = 2 checks "Preset #3",
  // with level 1000 and width 500, the one row whose level is larger than its width.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(o.winLW[i].Level, presets[i].level) << i;
    EXPECT_EQ(o.winLW[i].Width, presets[i].width) << i;
    // EXPECT_STREQ compares the characters. EXPECT_EQ on C strings would compare addresses, which
    // can differ even when the text is the same.
    EXPECT_STREQ(o.winLW[i].Descr, presets[i].descr) << i;
  }
  // Only presence is pinned, not the text. A different non-empty root passes, while an empty one
  // fails.
  EXPECT_FALSE(o.uidRoot.empty());
}

TEST(SettingsDefaultsTest, ImageFormat) {
  ImageFormat o;
  EXPECT_EQ(o.fileOffset, 0);
  EXPECT_EQ(o.sliceOffset, 0);
  EXPECT_EQ(o.MatrixWidth, 256);
  EXPECT_EQ(o.MatrixHeight, 256);
  EXPECT_EQ(o.Slices, 1);
  EXPECT_EQ(o.ScansPerSlice, 1);
  // Together with pixelMax these bounds are inclusive ends of 0 to 255, which is 256 values,
  // exactly what one unsigned byte can hold.
  EXPECT_EQ(o.pixelMin, 0);
  EXPECT_EQ(o.pixelMax, 255);
  EXPECT_EQ(o.pixelFormat, 1);
  EXPECT_FALSE(o.swapHiLo);
  EXPECT_FALSE(o.flipUD);
  // Detection of scaling and of format are separate switches, and both start on. EqualScaling
  // below starts off.
  EXPECT_TRUE(o.AutoDetectScaling);
  EXPECT_TRUE(o.AutoDetectFormat);
  EXPECT_FALSE(o.EqualScaling);
  EXPECT_FALSE(o.isMultiFrameRaw);
  // The three default dimensions are 1.0 and not 0, so code that divides by or multiplies with
  // them gets a neutral result before real sizes are known.
  EXPECT_FLOAT_EQ(o.defXdim, 1.0f);
  EXPECT_FLOAT_EQ(o.defYdim, 1.0f);
  EXPECT_FLOAT_EQ(o.defZdim, 1.0f);
  EXPECT_TRUE(o.MosaicWarning);
}

TEST(SettingsDefaultsTest, GeneralAttrib) {
  GeneralAttrib o;
  EXPECT_FLOAT_EQ(o.TE, 40.0f);
  EXPECT_EQ(o.numDynamics, 0);
  EXPECT_FLOAT_EQ(o.tempRes, 2.0f);
  // 0.001 has no exact binary form, and its float and double approximations differ. A plain
  // EXPECT_EQ against the double literal 0.001 would therefore fail on a float field, which is why
  // the tolerant float comparison is used with an f literal.
  EXPECT_FLOAT_EQ(o.philipsAttnFactor, 0.001f);
  EXPECT_TRUE(o.ApplyPhilipsAttnFct);
  EXPECT_FALSE(o.usePhilipsPrePulseDelay);
  EXPECT_EQ(o.flipAngle, 10);
  EXPECT_FLOAT_EQ(o.TR, 100.0f);
  EXPECT_FLOAT_EQ(o.TD, 50.0f);
  // The minimum must stay at or below preBolusMax. The default pair is 2 and 4.
  EXPECT_EQ(o.preBolusMin, 2);
  EXPECT_EQ(o.preBolusMax, 4);
  EXPECT_EQ(o.lastDynamic, 0);
  EXPECT_EQ(o.tempSmooth, 0);
}

TEST(SettingsDefaultsTest, PerfusionAttrib) {
  PerfusionAttrib o;
  EXPECT_EQ(o.AIFScope, 0);
  EXPECT_FALSE(o.fPVCorrectAIF);
  EXPECT_FALSE(o.fPVCorrFromCurveTail);
  EXPECT_EQ(o.AutoAIFIterations, 50);
  EXPECT_FALSE(o.doBlindAIFDetection);
  EXPECT_TRUE(o.fSaveBlindAIF);
  EXPECT_TRUE(o.fSavedAIFIsPVCorrected);
  EXPECT_EQ(o.AIFTargetPixelCount, 5);
  EXPECT_FALSE(o.fDoAIFDeconv);
  EXPECT_FALSE(o.fTissueRespCorrAIF);
  EXPECT_EQ(o.fAIFDetectionType, 0);
  EXPECT_EQ(o.fPopAIFType, 0);
  // The ranking flags do not start alike: useAUC and useTd are off, while useFMAUC, useSmax and
  // useTTP are on. PermeabilityAttrib starts with all five on.
  EXPECT_FALSE(o.useAUC);
  EXPECT_TRUE(o.useFMAUC);
  EXPECT_TRUE(o.useSmax);
  EXPECT_TRUE(o.useTTP);
  EXPECT_FALSE(o.useTd);
  EXPECT_TRUE(o.exclSpikes);
  EXPECT_EQ(o.AIFRankCriterion, 2);
  EXPECT_FLOAT_EQ(o.fCADose, 0.1f);
  EXPECT_FLOAT_EQ(o.fCARelaxivity, 4.5f);
  EXPECT_TRUE(o.fQuadraticAIF);
  EXPECT_FALSE(o.fPopAIFFromFile);
  EXPECT_EQ(o.popAIFFileName, "AIF.bin");
  EXPECT_FLOAT_EQ(o.fPopAIFTempRes, 0.1f);
  EXPECT_FALSE(o.IsDelayInsensitiveSVD);
  EXPECT_FLOAT_EQ(o.ThresSVD, 0.2f);
  EXPECT_EQ(o.TikhonovIterations, 70);
  EXPECT_EQ(o.SVDThresType, 0);
  EXPECT_FALSE(o.normalizeAUC);
  EXPECT_EQ(o.refTissue, 2);
  // Two gamma parameter sets exist side by side. fGammaA and fGammaB hold the same numbers as
  // fAIFGammaAlpha and fAIFGammaBeta, 5 and 0.5, but the third members differ: fGammaC is 2.5 and
  // fAIFGammaScale is 7.
  EXPECT_FLOAT_EQ(o.fGammaA, 5.0f);
  EXPECT_FLOAT_EQ(o.fGammaB, 0.5f);
  EXPECT_FLOAT_EQ(o.fGammaC, 2.5f);
  EXPECT_FLOAT_EQ(o.fAIFGammaAlpha, 5.0f);
  EXPECT_FLOAT_EQ(o.fAIFGammaBeta, 0.5f);
  EXPECT_FLOAT_EQ(o.fAIFGammaScale, 7.0f);
  EXPECT_EQ(o.FPfit_type, 0);
  EXPECT_FALSE(o.fFixGammaOnset);
  EXPECT_FALSE(o.fFixGammaAmplitude);
  EXPECT_FLOAT_EQ(o.fLSQWeight, 1.0f);
  // Both ends of this range start at 0, as do the ends of GammaFitRange below. fBaselineMin and
  // fBaselineMax differ from that and start as 0 and 2.
  EXPECT_EQ(o.LSQWeightMin, 0);
  EXPECT_EQ(o.LSQWeightMax, 0);
  EXPECT_TRUE(o.fAutoDetectNoiseLevel);
  EXPECT_EQ(o.fNoiseLevel, 40);
  EXPECT_FALSE(o.bUseLowNoiseCutoff);
  EXPECT_FALSE(o.fDoSpatSmooth);
  EXPECT_FALSE(o.fDoTempSmooth);
  EXPECT_EQ(o.fLowPassFilterFact, 0);
  EXPECT_TRUE(o.fUseNoiseCutoff);
  // The same field name has another default in each class that carries it: 70 here, 50 in
  // PermeabilityAttrib and 20 in TBatchAttrib. Aligning them would break the other tests.
  EXPECT_EQ(o.iNoiseLowCutoff, 70);
  EXPECT_FALSE(o.fRemoveSpikes);
  EXPECT_TRUE(o.fSetOutliersToZero);
  // Written as a fraction of one, so 0.99 and not 99. ASLAttrib stores its outlier limits as the
  // whole numbers 99 and 1, so the scales must not be mixed.
  EXPECT_FLOAT_EQ(o.fOutlierQuantile, 0.99f);
  EXPECT_FLOAT_EQ(o.fGaussFWHH, 1.0f);
  EXPECT_FALSE(o.fLeakageCorrect);
  EXPECT_TRUE(o.fDetectPosNegLeakage);
  // Around zero the four-step tolerance covers only minute denormal numbers, so this is in
  // practice a test for exactly zero.
  EXPECT_FLOAT_EQ(o.fKtransCutoff, 0.0f);
  EXPECT_EQ(o.fLeakageCorrMethod, 0);
  EXPECT_FALSE(o.fEstimateDelay);
  EXPECT_FALSE(o.fParametricResidueFit);
  EXPECT_FALSE(o.fResLeakageWithoutAIF);
  EXPECT_FALSE(o.fMakeUnmaskedCBV);
  EXPECT_FALSE(o.fMakeUncorrectedCBV);
  EXPECT_FALSE(o.fMakeLesionMask);
  EXPECT_FALSE(o.fMakeVesselMask);
  EXPECT_FALSE(o.fMakeMeanBaselineImage);
  EXPECT_FALSE(o.fMakeBrainMask);
  EXPECT_FALSE(o.fMakeVarianceMap);
  EXPECT_FALSE(o.fMakeChiSquareMap);
  EXPECT_FALSE(o.fMakeRegIndexMap);
  EXPECT_FALSE(o.fMakeLeakageMap);
  EXPECT_FALSE(o.fMakeExtractionMap);
  // From here to fMakeCBVfromSE the output flags start on, while the fMake flags above, from
  // fMakeUnmaskedCBV to fMakeExtractionMap, start off. A new output flag needs a deliberate choice
  // between the two groups.
  EXPECT_TRUE(o.fMakeBFmap);
  EXPECT_TRUE(o.fMakeBVmap);
  EXPECT_TRUE(o.fMakeMTTmap);
  EXPECT_TRUE(o.fMakeTTPmap);
  EXPECT_TRUE(o.fMakeVAIVolFraction);
  EXPECT_TRUE(o.fMakeVAIVesselSizeIndex);
  EXPECT_TRUE(o.fMakeVAIVortexArea);
  EXPECT_TRUE(o.fMakeVAIVortexDirection);
  EXPECT_TRUE(o.fMakeVAIVesselCaliber);
  EXPECT_TRUE(o.fMakeVAIPeakShift);
  EXPECT_TRUE(o.fMakeCBVfromSE);
  EXPECT_TRUE(o.fSignedVortexAreas);
  EXPECT_TRUE(o.fNormVortexArea);
  // Stays off although the fMakeVAI output flags above are on, so those flags alone do not show
  // that a VAI run is active.
  EXPECT_FALSE(o.fRunFromVAI);
  EXPECT_TRUE(o.doMultiSlicePerfusion);
  EXPECT_FALSE(o.getCBVFromRes);
  EXPECT_TRUE(o.MTTfromAUC);
  EXPECT_FALSE(o.fRemoveVessels);
  EXPECT_EQ(o.fClusterCount, 4);
  // One more than fClusterCount. The two counts are separate fields, and changing one does not
  // move the other.
  EXPECT_EQ(o.fMaskClusterCount, 5);
  EXPECT_FALSE(o.fUseMTTcluster);
  EXPECT_FALSE(o.fUseSIcluster);
  EXPECT_FALSE(o.fExclNonBrainFromRefMask);
  EXPECT_EQ(o.BrainClusterClass, 0);
  EXPECT_EQ(o.fSIConvType, 0);
  EXPECT_TRUE(o.fFixedT1Baseline);
  EXPECT_EQ(o.GammaFitRangeMin, 0);
  EXPECT_EQ(o.GammaFitRangeMax, 0);
  EXPECT_EQ(o.fBaselineMin, 0);
  EXPECT_EQ(o.fBaselineMax, 2);
  EXPECT_EQ(o.fLastImage, 0);
  EXPECT_TRUE(o.fAutoDetectBaselineRange);
  EXPECT_EQ(o.fExcludeLastPercent, 0);
  EXPECT_FLOAT_EQ(o.fTissueScalingFactor, 0.5f);
  EXPECT_FLOAT_EQ(o.fAIFScalingFactor, 1.0f);
  EXPECT_FLOAT_EQ(o.fTE, 25.0f);
  EXPECT_FLOAT_EQ(o.fTE2, 105.0f);
  EXPECT_FLOAT_EQ(o.fDelT, 1.5f);
  // Together with fTD and fFA this repeats the defaults of GeneralAttrib and PermeabilityAttrib:
  // 100, 50 and 10. The literals are written out in each test, so a changed default must be edited
  // in each place.
  EXPECT_FLOAT_EQ(o.fTR, 100.0f);
  EXPECT_FLOAT_EQ(o.fTD, 50.0f);
  EXPECT_EQ(o.fFA, 10);
  EXPECT_FLOAT_EQ(o.fT1BaselineValue, 1000.0f);
  EXPECT_FALSE(o.FDAWarning);
  // Both coordinates start at -1, which keeps the initial state distinct from a position of 0, a
  // valid screen coordinate.
  EXPECT_EQ(o.PerfusionWinPosition[0], -1);
  EXPECT_EQ(o.PerfusionWinPosition[1], -1);
  EXPECT_FLOAT_EQ(o.fVAIADCValue, 0.0f);
  EXPECT_FALSE(o.fExtraReportLineBreak);
}

TEST(SettingsDefaultsTest, PermeabilityAttrib) {
  PermeabilityAttrib o;
  EXPECT_EQ(o.KineticModel, 200);
  EXPECT_FLOAT_EQ(o.fPopAIF_m1, 0.144f);
  EXPECT_FLOAT_EQ(o.fPopAIF_m2, 0.0111f);
  EXPECT_FLOAT_EQ(o.fCADose, 0.1f);
  EXPECT_FLOAT_EQ(o.fPopAIF_a1, 4.0f);
  EXPECT_FLOAT_EQ(o.fPopAIF_a2, 4.77f);
  EXPECT_FLOAT_EQ(o.fCARelaxivity, 3.5f);
  EXPECT_EQ(o.fPopAIFType, 0);
  EXPECT_EQ(o.popAIFFileName, "AIF.bin");
  EXPECT_FLOAT_EQ(o.fPopAIFTempRes, 0.1f);
  EXPECT_TRUE(o.fUsePopAIF);
  EXPECT_FALSE(o.fApplyNLLSQ);
  EXPECT_FALSE(o.fAIFFromCurve);
  EXPECT_FLOAT_EQ(o.fDelT, 2.0f);
  EXPECT_FLOAT_EQ(o.fTE, 40.0f);
  EXPECT_FLOAT_EQ(o.fTR, 100.0f);
  EXPECT_FLOAT_EQ(o.fTD, 50.0f);
  EXPECT_EQ(o.fFA, 10);
  EXPECT_FALSE(o.doSmooth);
  EXPECT_FLOAT_EQ(o.fGaussFWHH, 1.0f);
  EXPECT_FALSE(o.doTempSmooth);
  EXPECT_EQ(o.lowPassFilterFact, 0);
  EXPECT_TRUE(o.ShowNoiseLevel);
  EXPECT_EQ(o.NoiseLevel, 40);
  EXPECT_EQ(o.AIFTargetPixelCount, 5);
  // Off here, whereas PerfusionAttrib, DWIAttrib and both relaxation classes start with their
  // noise level detection on. The stored NoiseLevel of 40 is the same in all of them.
  EXPECT_FALSE(o.autoDetectNoiseLevel);
  EXPECT_EQ(o.fSIConvType, 2);
  EXPECT_FLOAT_EQ(o.fHctFactor, 0.45f);
  EXPECT_FLOAT_EQ(o.fNativeT1Blood, 1600.0f);
  EXPECT_TRUE(o.fSpecifyWashInRange);
  EXPECT_TRUE(o.fAutoDetectBaselineRange);
  EXPECT_FALSE(o.fDoCoarseMotionCorr);
  EXPECT_TRUE(o.fFitTo);
  EXPECT_FALSE(o.fRemoveSpikes);
  // Stored as 98, not 0.98, so it is on a different scale from the fraction 0.99 in
  // PerfusionAttrib's fOutlierQuantile.
  EXPECT_FLOAT_EQ(o.fSpikeCutoff, 98.0f);
  EXPECT_TRUE(o.fSetOutliersToZero);
  EXPECT_FALSE(o.fRemoveVessels);
  // The two delay switches start in opposite states, with the global estimate on and the
  // pixel-wise one off.
  EXPECT_TRUE(o.fEstimateGlobalDelay);
  EXPECT_FALSE(o.fEstimatePixelWiseDelay);
  EXPECT_FALSE(o.fFixVp);
  // The number 0.2 is present even though fFixVp is off and fEstimateVp is on. A stored value
  // therefore says nothing about whether its option is active, and the flags have to be read
  // first.
  EXPECT_FLOAT_EQ(o.fFixedVp, 0.2f);
  EXPECT_EQ(o.fFixedDelay, 0);
  EXPECT_TRUE(o.fEstimateVp);
  EXPECT_EQ(o.KinModRangeMin, 0);
  EXPECT_EQ(o.KinModRangeMax, 0);
  EXPECT_EQ(o.baselineMin, 0);
  EXPECT_EQ(o.baselineMax, 2);
  EXPECT_EQ(o.WashInRangeMin, 0);
  EXPECT_EQ(o.WashInRangeMax, 0);
  // This flag and fSpecifyWashInRange both start on, while the range itself starts as 0 to 0, so
  // the initial bounds are not a usable range by themselves.
  EXPECT_TRUE(o.fAutoDetectWashInRange);
  EXPECT_EQ(o.fLastImage, 0);
  EXPECT_FALSE(o.fPVCorrectAIF);
  EXPECT_FLOAT_EQ(o.fPVCorrFactor, 1.0f);
  EXPECT_EQ(o.fExcludeLastPercent, 0);
  EXPECT_FALSE(o.bUseLowNoiseCutoff);
  EXPECT_EQ(o.iNoiseLowCutoff, 50);
  EXPECT_EQ(o.AIFSource, 0);
  EXPECT_FALSE(o.fNormalizeToAIF);
  EXPECT_TRUE(o.fDoK12map);
  EXPECT_TRUE(o.fDoK21map);
  EXPECT_FALSE(o.fDoVeMap);
  EXPECT_FALSE(o.fDoVpMap);
  EXPECT_TRUE(o.fDoWashInMap);
  EXPECT_TRUE(o.fDoWashOutMap);
  EXPECT_TRUE(o.fDoTTPmap);
  EXPECT_TRUE(o.fDoAUCmap);
  EXPECT_TRUE(o.fDoPeakMap);
  EXPECT_FALSE(o.fDoBFmap);
  EXPECT_FALSE(o.fDoBATmap);
  EXPECT_FALSE(o.fDoModelMap);
  EXPECT_FALSE(o.fDoErrorMap);
  EXPECT_FALSE(o.FDAWarning);
  EXPECT_TRUE(o.doMultiSlice);
  EXPECT_EQ(o.DCEWinPosition[0], -1);
  EXPECT_EQ(o.DCEWinPosition[1], -1);
  EXPECT_TRUE(o.fFixedT1Baseline);
  EXPECT_FLOAT_EQ(o.fT1BaselineValue, 1000.0f);
  EXPECT_EQ(o.AUCCutoffSeconds, 90);
  EXPECT_EQ(o.AutoAIFIterations, 50);
  EXPECT_FLOAT_EQ(o.fPValue, 0.005f);
  EXPECT_TRUE(o.fUseFTest);
  EXPECT_TRUE(o.fFilterMatrixSolution);
  EXPECT_EQ(o.EnhancementThreshold, 0);
  EXPECT_TRUE(o.useAUC);
  EXPECT_TRUE(o.useFMAUC);
  EXPECT_TRUE(o.useSmax);
  EXPECT_TRUE(o.useTTP);
  EXPECT_TRUE(o.useTd);
  // The VOF flags do not mirror the AIF flags above. AUC and Td are on, but Smax and TTP are off,
  // whereas the matching AIF flags are all on.
  EXPECT_TRUE(o.useVOFAUC);
  EXPECT_FALSE(o.useVOFSmax);
  EXPECT_FALSE(o.useVOFTTP);
  EXPECT_TRUE(o.useVOFTd);
  EXPECT_FALSE(o.useAIFforVOF);
  EXPECT_TRUE(o.exclSpikes);
  EXPECT_TRUE(o.exclVOFSpikes);
  EXPECT_FALSE(o.fLinearSIR1Conv);
  // Starts at -1 and not 0, because 0 would be a legal index for the first item. AIFBolusArrival
  // follows the same rule.
  EXPECT_EQ(o.BolusOnset, -1);
  EXPECT_EQ(o.AIFBolusArrival, -1);
  EXPECT_TRUE(o.fSkipClusterRefinement);
}

TEST(SettingsDefaultsTest, ASLAttrib) {
  ASLAttrib o;
  EXPECT_FLOAT_EQ(o.fPLD, 1800.0f);
  EXPECT_FLOAT_EQ(o.fLD, 1800.0f);
  EXPECT_FLOAT_EQ(o.fTR, 5000.0f);
  EXPECT_FLOAT_EQ(o.fT1Blood, 1650.0f);
  // The working value starts equal to DefLabelEffPCASL, 0.85, which agrees with fIsPCASL being
  // true. If the default labelling type changed, the matching start value would be
  // DefLabelEffPASL, 0.98.
  EXPECT_FLOAT_EQ(o.fLabelEff, 0.85f);
  EXPECT_FLOAT_EQ(o.fWTPartCoeff, 0.9f);
  EXPECT_FLOAT_EQ(o.fSTD, 0.0f);
  EXPECT_EQ(o.fOutlierHigh, 99);
  EXPECT_EQ(o.fOutlierLow, 1);
  EXPECT_FALSE(o.fShowNoiseThreshold);
  EXPECT_TRUE(o.fUseNoiseCutoff);
  EXPECT_TRUE(o.fAutoDetectDcmPar);
  EXPECT_FLOAT_EQ(o.fGEScaleFactor, 32.0f);
  EXPECT_FALSE(o.fTimeLagCorr);
  EXPECT_FALSE(o.fSmooth);
  EXPECT_FALSE(o.fSmoothMo);
  EXPECT_FLOAT_EQ(o.fMoScaleFact, 1.0f);
  EXPECT_FALSE(o.fUseAvgCtl);
  EXPECT_FALSE(o.fSliceWiseNorm);
  EXPECT_TRUE(o.fSplitMoCo);
  EXPECT_FALSE(o.fInitMoCo);
  EXPECT_TRUE(o.fSaveStats);
  EXPECT_EQ(o.CBFNormType, 1);
  EXPECT_TRUE(o.fLabelFirst);
  EXPECT_TRUE(o.fMultiSlicePerDynamic);
  EXPECT_FLOAT_EQ(o.fMoValue, 1.0f);
  EXPECT_FLOAT_EQ(o.fGlobalCBF, 50.0f);
  EXPECT_FALSE(o.fExcludeOutliers);
  EXPECT_TRUE(o.fIsPCASL);
  EXPECT_EQ(o.OutlHighCutoff, 99);
  EXPECT_TRUE(o.fDoMoCo);
  EXPECT_TRUE(o.fSetNegToZero);
  EXPECT_TRUE(o.fDoPerfMap);
  EXPECT_FALSE(o.fDoAvgMap);
  EXPECT_TRUE(o.fAutoDetectSliceOrder);
  EXPECT_EQ(o.MaxOutlierPercent, 20);
  EXPECT_FALSE(o.fOutlUseRawSI);
  EXPECT_TRUE(o.fOutlUseSD);
  // The fGE fields have their own defaults and do not follow the general ones: label efficiency is
  // 0.6 against 0.85, and the TR is 2000 against 5000.
  EXPECT_FLOAT_EQ(o.fGELabelEff, 0.6f);
  EXPECT_FLOAT_EQ(o.fGET1Ref, 1200.0f);
  EXPECT_FLOAT_EQ(o.fGETR, 2000.0f);
  EXPECT_FLOAT_EQ(o.fGELD, 1500.0f);
  EXPECT_EQ(o.GENEX, 1);
  EXPECT_TRUE(o.bCorrectMoForT1);
  EXPECT_FLOAT_EQ(o.fMoTR, 5000.0f);
  EXPECT_FLOAT_EQ(o.fMoT1ref, 1400.0f);
  EXPECT_EQ(o.MoSource, 1);
  EXPECT_FLOAT_EQ(o.fMeanCSFSignal, 1.0f);
  // The Def fields hold a second copy of the starting parameters. DefT1Blood, DefPartCoeff, DefPLD
  // and DefLD equal fT1Blood, fWTPartCoeff, fPLD and fLD, so changing a default means changing
  // both fields and both expectations.
  EXPECT_FLOAT_EQ(o.DefT1Blood, 1650.0f);
  EXPECT_FLOAT_EQ(o.DefLabelEffPCASL, 0.85f);
  EXPECT_FLOAT_EQ(o.DefLabelEffPASL, 0.98f);
  EXPECT_FLOAT_EQ(o.DefPartCoeff, 0.9f);
  EXPECT_FLOAT_EQ(o.DefPLD, 1800.0f);
  EXPECT_FLOAT_EQ(o.DefLD, 1800.0f);
  // A reference to the nested record inside o, not a copy, so it must not outlive o.
  const ASLStats &s = o.Stats;
  // The braced list compiles only if its members share one type, which is why the counter
  // OutliersRemoved is checked separately. Exact EXPECT_EQ is fine here, since zero is represented
  // exactly. No name is streamed, so a failure shows the value but not which member held it.
  for (float v :
       {s.MeanMoCoRotation, s.MeanMoCoTranslation, s.MaxMoCoRotation, s.MaxMoCoTranslation, s.CoV, s.Mean})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(s.OutliersRemoved, 0);
}

TEST(SettingsDefaultsTest, TRestingStateAttrib) {
  TRestingStateAttrib o;
  EXPECT_TRUE(o.DoMoCo);
  EXPECT_TRUE(o.doBandPassFilter);
  EXPECT_TRUE(o.doNoiseThreshold);
  EXPECT_EQ(o.ExcludeStart, 0);
  EXPECT_EQ(o.ExcludeEnd, 0);
  EXPECT_TRUE(o.doGaussianSmooth);
  // The three widths start at -1, which no real width can be, so the initial state cannot be
  // mistaken for a chosen size. This holds although doGaussianSmooth is already on.
  EXPECT_DOUBLE_EQ(o.FWHMX, -1.0);
  EXPECT_DOUBLE_EQ(o.FWHMY, -1.0);
  EXPECT_DOUBLE_EQ(o.FWHMZ, -1.0);
  EXPECT_TRUE(o.Smooth3D);
  // The high-pass cutoff is the lower edge of the band and must stay below LpCutoff. The defaults
  // keep 0.01 to 0.08, and swapping the two numbers would leave no band to pass.
  EXPECT_DOUBLE_EQ(o.HpCutoff, 0.01);
  EXPECT_DOUBLE_EQ(o.LpCutoff, 0.08);
  EXPECT_DOUBLE_EQ(o.TRms, -1.0);
  EXPECT_DOUBLE_EQ(o.NegThreshold, 0.0);
  EXPECT_DOUBLE_EQ(o.PosThreshold, 1.0);
}

TEST(SettingsDefaultsTest, TBatchAttrib) {
  TBatchAttrib o;
  EXPECT_FALSE(o.bScaleAIFToVOF);
  EXPECT_EQ(o.sAIFfName, "AIF.txt");
  EXPECT_EQ(o.sVOFfName, "VOF.txt");
  EXPECT_FLOAT_EQ(o.fVOFAUC, 0.0f);
  EXPECT_EQ(o.iAIFMode, 0);
  EXPECT_FALSE(o.bAIFFlag);
  EXPECT_TRUE(o.bUseCarryOnAIF);
  EXPECT_FALSE(o.bAIFCarriedOn);
  EXPECT_FALSE(o.bAvgAIFs);
  EXPECT_FLOAT_EQ(o.fAIFScale, 1.0f);
  EXPECT_TRUE(o.bAIFSearch);
  EXPECT_FALSE(o.bGlobalResCorr);
  // The input and output types start as different codes, 0 and 1. The same pair recurs for the
  // dce, asl, rlx, rlxT2, dwi, arithm and imgConv fields, so a change to one module's default
  // makes it the exception.
  EXPECT_EQ(o.fgIpFileType, 0);
  EXPECT_EQ(o.fgOpFileType, 1);
  EXPECT_EQ(o.fgIpDirName, "Perf");
  EXPECT_EQ(o.sPerfNiftiImName, "");
  EXPECT_FALSE(o.bMotionCorrection);
  EXPECT_FALSE(o.bDoTestRetest);
  EXPECT_EQ(o.iTestRetestIterations, 10);
  EXPECT_EQ(o.iImageAttrValue, 1);
  EXPECT_FALSE(o.bMoCoFailed);
  // The trailing slash is part of the default and the comparison is exact, so "." would fail. The
  // other defaults of "./" below follow the same form.
  EXPECT_EQ(o.sOpSubDir, "./");
  EXPECT_EQ(o.sPerfPrefix, "prefix_");
  EXPECT_FALSE(o.bAIFFromFile);
  EXPECT_FALSE(o.bAUCNormAIF);
  EXPECT_EQ(o.sPerfExt, ".nii");
  EXPECT_EQ(o.sT1BaselineMap, "T1map/T1map.nii");
  EXPECT_FALSE(o.bSaveImageQA);
  EXPECT_FALSE(o.bFixBaselineMax);
  EXPECT_FALSE(o.bOpDcmAsGreyscale);
  EXPECT_FALSE(o.bDoVAIAnalysis);
  EXPECT_FALSE(o.bVAISplitGRESE);
  EXPECT_FALSE(o.bVAIUseADCImg);
  EXPECT_EQ(o.sVAI_GREFileName, "GRE.nii");
  EXPECT_EQ(o.sVAI_SEFileName, "SE.nii");
  EXPECT_EQ(o.sVAI_ADCFileName, "ADC.nii");
  EXPECT_EQ(o.dceIpFileType, 0);
  EXPECT_EQ(o.dceOpFileType, 1);
  EXPECT_EQ(o.dceIpDirName, "DCE");
  EXPECT_EQ(o.sDCEPrefix, "prefix_");
  EXPECT_EQ(o.sDCEExt, ".nii");
  EXPECT_EQ(o.sDCEOpSubDir, "./");
  // Starts at 3, while iAIFMode for the perfusion part starts at 0. The two modes are separate
  // fields.
  EXPECT_EQ(o.iDCEAIFMode, 3);
  EXPECT_FALSE(o.bDCEFlag);
  EXPECT_EQ(o.dceT1BaselineMap, "T1map/T1map.nii");
  EXPECT_EQ(o.aslIpFileType, 0);
  EXPECT_EQ(o.aslMoFileFormat, 1);
  EXPECT_EQ(o.aslOpFileType, 1);
  EXPECT_EQ(o.sASLIpDirName, "ASL");
  EXPECT_EQ(o.sASLPrefix, "prefix_");
  EXPECT_EQ(o.sASLExt, ".nii");
  EXPECT_EQ(o.sASLOpSubDir, "./");
  EXPECT_EQ(o.fMoFileName, "MoImage.nii");
  EXPECT_FALSE(o.bTempSmooth);
  EXPECT_FALSE(o.bSpatialSmooth);
  EXPECT_FALSE(o.bGaussSmooth);
  EXPECT_FALSE(o.bGauss3D);
  EXPECT_FLOAT_EQ(o.fKernelX, 2.0f);
  EXPECT_FLOAT_EQ(o.fKernelY, 2.0f);
  EXPECT_FLOAT_EQ(o.fKernelZ, 2.0f);
  EXPECT_FLOAT_EQ(o.fResX, 1.0f);
  EXPECT_FLOAT_EQ(o.fResY, 1.0f);
  EXPECT_FLOAT_EQ(o.fResZ, 1.0f);
  // A factor of 50 is held ready although bTempSmooth is off. The flag, not a zero factor, marks
  // the option as inactive.
  EXPECT_EQ(o.iTempSmoothFactor, 50);
  EXPECT_FALSE(o.bRemoveSpikes);
  EXPECT_TRUE(o.bSetOutlToZero);
  EXPECT_FALSE(o.bUseLowNoiseCutoff);
  EXPECT_EQ(o.iNoiseLowCutoff, 20);
  EXPECT_FALSE(o.bSortImageFiles);
  EXPECT_FALSE(o.bDoCustomFileSort);
  EXPECT_TRUE(o.bSortDcm);
  EXPECT_FALSE(o.bSortFromDicomTime);
  EXPECT_EQ(o.sFileSortChar, "#");
  EXPECT_FALSE(o.bNoiseSeedGrow);
  EXPECT_EQ(o.rlxIpFileType, 0);
  EXPECT_EQ(o.rlxOpFileType, 1);
  EXPECT_EQ(o.sRlxIpBaseDir, "LL");
  EXPECT_EQ(o.sRlxOpSubDir, "./");
  EXPECT_EQ(o.sRlxPrefix, "prefix_");
  EXPECT_EQ(o.sRlxExt, ".nii");
  EXPECT_EQ(o.rlxT2IpFileType, 0);
  EXPECT_EQ(o.rlxT2OpFileType, 1);
  EXPECT_EQ(o.sRlxT2IpBaseDir, "ME");
  EXPECT_EQ(o.sRlxT2OpSubDir, "./");
  EXPECT_EQ(o.sRlxT2Prefix, "prefix_");
  EXPECT_EQ(o.sRlxT2Ext, ".nii");
  EXPECT_EQ(o.sDWIIpBaseDir, "DWI");
  EXPECT_EQ(o.dwiIpFileType, 0);
  // No leading dot here, unlike ".dcm" in sMoCoExt and sImgConvExt and ".nii" in the other
  // extension fields. Code that joins a file name with an extension has to allow for this
  // difference.
  EXPECT_EQ(o.sDWIExt, "dcm");
  EXPECT_EQ(o.dwiOpFileType, 1);
  EXPECT_EQ(o.sDWIOpSubDir, "./");
  EXPECT_EQ(o.sDWIPrefix, "prefix_");
  EXPECT_EQ(o.arithmIpFileType, 0);
  EXPECT_EQ(o.arithmOpFileType, 1);
  EXPECT_EQ(o.sArithmIpBaseDir, "FLAIR");
  EXPECT_EQ(o.sArithmOpSubDir, "./");
  EXPECT_EQ(o.sArithmPrefix, "prefix_");
  EXPECT_EQ(o.sArithmExt, ".nii");
  EXPECT_FALSE(o.bDoMPRReformat);
  EXPECT_EQ(o.iImAvg, 2);
  EXPECT_EQ(o.mocoFileType, 0);
  EXPECT_EQ(o.sMoCoDir, "./");
  EXPECT_EQ(o.sMoCoExt, ".dcm");
  EXPECT_EQ(o.sMoCoPrefix, "moco_");
  EXPECT_FALSE(o.bMoCoFlag);
  EXPECT_FALSE(o.bSplitMEData);
  EXPECT_FALSE(o.bSaveMCResults);
  // Compared with the integer 0 and not with nullptr, so despite the p at the front this is a
  // number, unlike the pointers at the end of the test.
  EXPECT_EQ(o.pMoCoData, 0);
  EXPECT_EQ(o.imgConvIpFileType, 0);
  EXPECT_EQ(o.imgConvOpFileType, 1);
  EXPECT_EQ(o.sImgConvOpSubDir, "./");
  EXPECT_EQ(o.sImgConvIpSubDir, "");
  EXPECT_EQ(o.sImgConvExt, ".dcm");
  // The image conversion prefix is "filename", without the trailing underscore that "prefix_" and
  // "moco_" carry, so nothing separates it from text appended directly after it.
  EXPECT_EQ(o.sImgConvPrefix, "filename");
  EXPECT_EQ(o.iImgConvPalette, 0);
  EXPECT_EQ(o.iImgConvWinMin, 0);
  EXPECT_TRUE(o.bAddRunNo);
  EXPECT_EQ(o.sResampledDir, "./");
  EXPECT_EQ(o.sResampleIpSubDir, "");
  EXPECT_EQ(o.sResampledPrefix, "resampled");
  EXPECT_EQ(o.sResampleRefFileName, "source");
  EXPECT_EQ(o.sResampleTargetFileName, "target");
  EXPECT_FALSE(o.bResampleNN);
  EXPECT_FALSE(o.bSingleSlice);
  EXPECT_EQ(o.iSlice, 1);
  EXPECT_FALSE(o.bROIFlag);
  EXPECT_EQ(o.sVesselMask, "");
  EXPECT_EQ(o.sRoiBrainMask, "mask.nii");
  EXPECT_TRUE(o.bResampleMask);
  EXPECT_TRUE(o.bResampleExclMask);
  EXPECT_EQ(o.sFname1, "rCBV.nii");
  EXPECT_EQ(o.iMaskCutoff, 0);
  EXPECT_EQ(o.iExclMaskCutoff, 0);
  EXPECT_FALSE(o.saveRoiDataToFile);
  EXPECT_FALSE(o.bExportPixelValues);
  EXPECT_EQ(o.sPixelValueFileName, "PixelValues_");
  EXPECT_EQ(o.sTumorContrastFile, "contrast.nii");
  EXPECT_EQ(o.sTumorFile, "tumor.nii");
  EXPECT_EQ(o.sMasksDir, "Masks");
  EXPECT_EQ(o.sNrmIpDir, "ipDir");
  EXPECT_EQ(o.sNrmOpSubDir, "opDir");
  EXPECT_TRUE(o.bNrmDoNormalize);
  EXPECT_TRUE(o.bNrmDoRoiMask);
  EXPECT_FALSE(o.bNrmIsBinaryRoiMask);
  EXPECT_FALSE(o.bNrmAvgROI);
  EXPECT_EQ(o.sNrmOpPrefix, "masked_");
  EXPECT_EQ(o.sNrmImage, "image");
  EXPECT_EQ(o.sNrmNormRoiBuf, "normROI");
  EXPECT_EQ(o.sNrmMaskRoiBuf, "maskROI");
  EXPECT_FALSE(o.bMinimizeWin);
  EXPECT_FALSE(o.bMoCoRunning);
  EXPECT_FALSE(o.bRunning);
  EXPECT_FALSE(o.bRunState);
  EXPECT_TRUE(o.bUseDicomPar);
  EXPECT_EQ(o.iDCELastImage, 0);
  EXPECT_EQ(o.sExternalErrors, "");
  EXPECT_EQ(o.sBaseDir, "");
  EXPECT_FALSE(o.bIncludePartialMatch);
  EXPECT_EQ(o.sSearchBaseDir, "");
  // Only the first of the three ranges starts enabled. The other two still have their numbers
  // filled in, with minimums spaced 20 apart at 0, 20 and 40.
  EXPECT_TRUE(o.bUseRange1);
  EXPECT_FALSE(o.bUseRange2);
  EXPECT_FALSE(o.bUseRange3);
  EXPECT_EQ(o.iRange1Min, 0);
  EXPECT_EQ(o.iRange2Min, 20);
  EXPECT_EQ(o.iRange3Min, 40);
  EXPECT_EQ(o.iRange1, 1);
  EXPECT_EQ(o.iRange2, 1);
  EXPECT_EQ(o.iRange3, 1);
  EXPECT_EQ(o.sMiscOpDir, "./");
  EXPECT_EQ(o.sMiscIpDir, "mask");
  // A single space, not an empty string: its length is 1 and empty() returns false. A check for a
  // missing name by empty() would treat this default as a name. sMiscIpFileName starts the same
  // way.
  EXPECT_EQ(o.sMiscOpFileName, " ");
  EXPECT_EQ(o.sMiscIpFileName, " ");
  EXPECT_EQ(o.sCoregReferenceFolder, "");
  EXPECT_EQ(o.sCoregSourceOutput, "");
  EXPECT_EQ(o.sCoregText, "");
  EXPECT_EQ(o.sCoregFilePrefix, "");
  EXPECT_TRUE(o.bCoregSaveBrain);
  EXPECT_EQ(o.sCoregBrainFolder, "");
  EXPECT_EQ(o.iCoregInputNotDicom, 0);
  EXPECT_EQ(o.iCoregOutputNotDicom, 0);
  // The raw pointers must start null, as an uninitialised pointer could not be told apart from a
  // real object when code tests it before use.
  EXPECT_EQ(o.pAIF, nullptr);
  EXPECT_EQ(o.pAIF2, nullptr);
  EXPECT_EQ(o.pWork, nullptr);
  EXPECT_EQ(o.pDicomAttr, nullptr);
  EXPECT_EQ(o.pDCFiles, nullptr);
  // Tested by conversion to bool rather than against nullptr. That form works for plain and smart
  // pointers alike, and false means nothing is held.
  EXPECT_FALSE(o.pMoCoList);
  EXPECT_FALSE(o.pCoregSourceFolders);
}

TEST(SettingsDefaultsTest, StatSettings) {
  StatSettings o;
  EXPECT_FALSE(o.doDynStats);
  EXPECT_TRUE(o.doMean);
  EXPECT_TRUE(o.doSD);
  EXPECT_TRUE(o.doMedian);
  EXPECT_TRUE(o.doIQR);
  EXPECT_TRUE(o.doPercentiles);
  EXPECT_EQ(o.iPercentExcluded, 5);
  EXPECT_TRUE(o.doPercentileMeans);
  EXPECT_TRUE(o.doHistogram);
  EXPECT_TRUE(o.doMinMax);
  EXPECT_TRUE(o.doMaskVol);
  EXPECT_TRUE(o.doMaskVoxCount);
  EXPECT_FALSE(o.ExclNegative);
  EXPECT_FALSE(o.ExclZeros);
  // Outlier exclusion starts one-sided, with high values excluded and low ones kept.
  EXPECT_TRUE(o.ExclHighOutliers);
  EXPECT_FALSE(o.ExclLowOutliers);
  EXPECT_FALSE(o.applyCutoff);
  // The threshold 0.01 is stored even though applyCutoff is off, so enabling the flag puts this
  // number to use without setting it first.
  EXPECT_FLOAT_EQ(o.cutoff, 0.01f);
  EXPECT_TRUE(o.showFileSpecs);
  EXPECT_FALSE(o.showStatsSettings);
  // 100 bins here, against 20 in RoiAttrib, MCAttrib and VAIAttrib. Over the default range of 0 to
  // 20, equal bins would be 0.2 wide here and 1 wide there.
  EXPECT_EQ(o.histBins, 100);
  EXPECT_FALSE(o.histContinuous);
  EXPECT_EQ(o.histMaxX, 20);
  EXPECT_EQ(o.histMinX, 0);
  EXPECT_FALSE(o.histAllPosX);
  EXPECT_FALSE(o.histAllNegX);
  EXPECT_FALSE(o.histLowPass);
  EXPECT_TRUE(o.histBinFract);
  EXPECT_EQ(o.pixInclude, 2);
}

TEST(SettingsDefaultsTest, TCoregAttrib) {
  TCoregAttrib o;
  // These fields are compared in double precision, so the literal has no f suffix. 0.7f is about
  // 0.69999999 as a double, far outside the tolerance of four double steps, and would fail.
  EXPECT_DOUBLE_EQ(o.fDelta, 0.7);
  EXPECT_TRUE(o.fDo3DSmooth);
  EXPECT_DOUBLE_EQ(o.fEpsilon, 0.00001);
  EXPECT_DOUBLE_EQ(o.fGaussFWHHRL, 3.0);
  EXPECT_DOUBLE_EQ(o.fGaussFWHHAP, 3.0);
  // The third width is 2, not 3 like the RL and AP ones, so the default smoothing is not the same
  // in all directions.
  EXPECT_DOUBLE_EQ(o.fGaussFWHHIS, 2.0);
  EXPECT_EQ(o.fFinalInterpolationMethod, 1);
  EXPECT_EQ(o.fIntermInterpolationMethod, 1);
  EXPECT_EQ(o.fInitState, 0);
  EXPECT_EQ(o.fInterpolBoxState, 0);
  EXPECT_EQ(o.fInterpolationState, 1);
  EXPECT_DOUBLE_EQ(o.fMaxFlipRot, -0.02);
  EXPECT_EQ(o.fMaxIter, 19);
  // The trace of a 3x3 rotation matrix is 1 + 2 cos(angle), which reaches 3 when there is no
  // rotation. A trace of 2.99999 gives a cosine of 0.999995, an angle of about 0.0032 radians or
  // 0.18 degrees. The limit must therefore stay just below 3.
  EXPECT_DOUBLE_EQ(o.fMaxRotTrace, 2.99999);
  EXPECT_DOUBLE_EQ(o.fMinRotOffDiagSum, 0.000001);
  EXPECT_DOUBLE_EQ(o.fMinScale, 0.001);
  EXPECT_DOUBLE_EQ(o.fMinShear, 0.001);
  EXPECT_EQ(o.fPreviewState, 1);
  EXPECT_EQ(o.fProcessState, 0);
  EXPECT_EQ(o.fRefScanIndex, 0);
  EXPECT_EQ(o.fRegistrationType, 4);
  // This equals 0.03 degrees in radians: 0.03 times pi / 180. The digits are written out in full
  // because a float or a shortened literal would fall outside the tolerance.
  EXPECT_DOUBLE_EQ(o.fRotationThreshold, 0.000523598775598299);
  EXPECT_EQ(o.fScaleBoxState, 0);
  EXPECT_EQ(o.fScaleMethod, 1);
  EXPECT_DOUBLE_EQ(o.fScaleThreshold, 0.01);
  EXPECT_DOUBLE_EQ(o.fTranslationThreshold, 0.02);
  EXPECT_EQ(o.fType, 0);
  EXPECT_EQ(o.fVisualBoxState, 0);
  EXPECT_EQ(o.fWeightType, 1);
  EXPECT_DOUBLE_EQ(o.fZeroPadFraction, 0.1);
  EXPECT_EQ(o.fEddyCurrentLevel, 1);
  EXPECT_EQ(o.fMotionRotationLevel, 2);
  // Level numbers run downwards from coarse to fine, so the coarsest level, 1, is larger than the
  // finest, 0. A loop over the levels has to count down.
  EXPECT_EQ(o.fCoarsestLevel, 1);
  EXPECT_EQ(o.fFinestLevel, 0);
  EXPECT_EQ(o.fSkippedSlices, 0);
  EXPECT_DOUBLE_EQ(o.fSampleFraction, 0.1);
  EXPECT_TRUE(o.fMotionCorrection);
  EXPECT_TRUE(o.fEddyCurrentCorrection);
  EXPECT_TRUE(o.fSmoothVolumes);
  EXPECT_TRUE(o.fExpandGrid);
  EXPECT_FALSE(o.fSmoothHistogram);
  EXPECT_TRUE(o.fSubSample);
  EXPECT_FALSE(o.fBrainExtraction);
  EXPECT_DOUBLE_EQ(o.fExpandFactor, 1.2);
  EXPECT_DOUBLE_EQ(o.fVoxelSize, 3.0);
  EXPECT_DOUBLE_EQ(o.fSmoothWidth, 1.2);
  EXPECT_EQ(o.fSubSampleLevels, 3);
  EXPECT_EQ(o.fHistogramBins, 32);
  // The default axis mapping is the identity: axis 0 maps to 0, 1 to 1 and 2 to 2, all with sign
  // +1. The stored record must hold the same mapping as the working set.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(o.fAxes[i], i);
    EXPECT_EQ(o.fAxisSigns[i], 1);
    EXPECT_EQ(o.fStored.fAxes[i], i);
  }
  // The string lists are checked by truth value, so they start with nothing attached.
  EXPECT_FALSE(o.fInterpolationStrings);
  EXPECT_FALSE(o.fRegistrationStrings);
  EXPECT_FALSE(o.fScaleStrings);
  EXPECT_FALSE(o.fWeightStrings);
  // The stored record starts equal to the working set.
  EXPECT_EQ(o.fStored.fMaxIter, 19);
  // The stored fields are compared with literals and not with o's own fields, so an error that
  // changed both copies alike would still show. The fields are picked by hand, and a field added
  // to the record needs its own line to be covered.
  EXPECT_EQ(o.fStored.fRegistrationType, 4);
  EXPECT_EQ(o.fStored.fInterpolationState, 1);
  EXPECT_DOUBLE_EQ(o.fStored.fGaussFWHHIS, 2.0);
  EXPECT_DOUBLE_EQ(o.fStored.fRotationThreshold, 0.000523598775598299);
  EXPECT_DOUBLE_EQ(o.fStored.fZeroPadFraction, 0.1);
}

TEST(SettingsDefaultsTest, DWIAttrib) {
  DWIAttrib o;
  // The ADC map is the one output that starts on; the eight map flags after it start off.
  EXPECT_TRUE(o.fDo_DWI_ADC_map);
  EXPECT_FALSE(o.fDo_DWI_T2Corr_map);
  EXPECT_FALSE(o.fDo_DWI_bMax_map);
  EXPECT_FALSE(o.fDo_DWI_Anisotropy_map);
  EXPECT_FALSE(o.fDo_DWI_fADC_map);
  EXPECT_FALSE(o.fDo_DWI_sADC_map);
  EXPECT_FALSE(o.fDo_DWI_FastFract_map);
  EXPECT_FALSE(o.fDo_DWI_SlowFract_map);
  EXPECT_FALSE(o.fDo_DWI_Chi2_map);
  EXPECT_FALSE(o.boIsLast);
  // The list of b-values starts empty, although fDWIMinB and fDWIDelB below already hold 0 and
  // 500. Code that reads the list must cope with zero entries.
  EXPECT_TRUE(o.bValues.empty());
  EXPECT_FALSE(o.fEliminateSpikes);
  EXPECT_TRUE(o.doSmooth);
  EXPECT_FALSE(o.BaselineCorrect);
  EXPECT_EQ(o.NoiseLevel, 40);
  EXPECT_TRUE(o.AutoDetectNoiseLevel);
  EXPECT_EQ(o.LSQWeighting, 0);
  EXPECT_TRUE(o.ShowNoiseLevel);
  EXPECT_FALSE(o.bUseLowNoiseCutoff);
  // Holds 5 while fDoTempSmooth is off. The field of the same name in PerfusionAttrib starts at 0.
  EXPECT_EQ(o.fLowPassFilterFact, 5);
  EXPECT_FALSE(o.fDoTempSmooth);
  EXPECT_TRUE(o.fDoExpFit);
  EXPECT_FLOAT_EQ(o.fDWIMinB, 0.0f);
  EXPECT_FLOAT_EQ(o.fDWIDelB, 500.0f);
  EXPECT_EQ(o.ExpModel, 0);
  EXPECT_EQ(o.NoOfDirections, 1);
  EXPECT_FLOAT_EQ(o.FTestPValue, 0.005f);
  EXPECT_EQ(o.bValCutoff, 200);
  EXPECT_FLOAT_EQ(o.bValSyn, 1000.0f);
}

TEST(SettingsDefaultsTest, RelaxationAttribs) {
  {
    // The inner block limits this object's scope, so the name o can be used again for the T2 class
    // and the first object is destroyed before the second is built.
    TT1RelaxationAttrib o;
    EXPECT_FLOAT_EQ(o.fDelTI, 30.0f);
    EXPECT_FLOAT_EQ(o.fMinTI, 30.0f);
    EXPECT_FLOAT_EQ(o.fMinFA, 10.0f);
    EXPECT_FLOAT_EQ(o.fDelFA, 10.0f);
    EXPECT_EQ(o.fSeqType, 0);
    EXPECT_EQ(o.iLSQWeighting, 0);
    EXPECT_TRUE(o.bBrainExtraction);
    EXPECT_FALSE(o.bT1BaselineOffset);
    // On for T1 but off for T2, where the field has the same name. Most other shared names, such
    // as iNoiseLevel and iTempSmoothFact, have equal defaults in both classes.
    EXPECT_TRUE(o.bEliminateSpikes);
    EXPECT_FALSE(o.bDoSpatSmooth);
    EXPECT_FALSE(o.bDoTempSmooth);
    EXPECT_EQ(o.iTempSmoothFact, 50);
    EXPECT_TRUE(o.bAutoDetectNoiseLevel);
    EXPECT_EQ(o.iNoiseLevel, 40);
    EXPECT_FALSE(o.bUseLowNoiseCutoff);
    EXPECT_TRUE(o.bShowNoiseLevel);
    EXPECT_TRUE(o.bIsModulusCurve);
    EXPECT_FLOAT_EQ(o.fFATR, 10.0f);
    EXPECT_FALSE(o.bDoLookLockerCorrection);
    EXPECT_FALSE(o.bDoInvPulseCorrection);
    EXPECT_FALSE(o.bFDAWarning);
    EXPECT_TRUE(o.bMakeT1Map);
    EXPECT_TRUE(o.bMakeR1Map);
    EXPECT_FALSE(o.bMakeChiSqMap);
    EXPECT_FALSE(o.bMakeM0Map);
    EXPECT_TRUE(o.fTIFAList.empty());
  }
  TT2RelaxationAttrib o;
  EXPECT_FLOAT_EQ(o.fDelTE, 3.0f);
  EXPECT_FLOAT_EQ(o.fMinTE, 1.0f);
  // Reading from the list is off and bUseDicomTE is on, which fits fTEList starting empty.
  EXPECT_FALSE(o.bReadTEfromList);
  EXPECT_TRUE(o.bUseDicomTE);
  EXPECT_FALSE(o.bDoSpatSmooth);
  EXPECT_FALSE(o.bDoTempSmooth);
  EXPECT_EQ(o.iTempSmoothFact, 50);
  EXPECT_EQ(o.iNoiseLevel, 40);
  EXPECT_TRUE(o.bShowNoiseLevel);
  EXPECT_TRUE(o.bAutoDetectNoiseLevel);
  EXPECT_FALSE(o.bR2BaselineCorrect);
  EXPECT_TRUE(o.bBrainExtraction);
  EXPECT_FALSE(o.bBiExpFit);
  EXPECT_EQ(o.iLSQWeighting, 0);
  EXPECT_FALSE(o.bEliminateSpikes);
  EXPECT_FALSE(o.bDoLogLinFit);
  // The map flags follow the T1 class: the time map and the rate map start on, while the
  // chi-square and M0 maps start off.
  EXPECT_TRUE(o.bMakeT2Map);
  EXPECT_TRUE(o.bMakeR2Map);
  EXPECT_FALSE(o.bMakeChiSqMap);
  EXPECT_FALSE(o.bMakeM0Map);
  EXPECT_FALSE(o.bIs5DData);
  EXPECT_TRUE(o.fTEList.empty());
}

TEST(SettingsDefaultsTest, RoiAttrib) {
  RoiAttrib o;
  EXPECT_EQ(o.roiType, 0);
  EXPECT_EQ(o.xAxisScale, 0);
  EXPECT_EQ(o.yAxisScale, 0);
  EXPECT_EQ(o.histChartType, 0);
  EXPECT_FALSE(o.excludeZeroValuePixels);
  EXPECT_FALSE(o.GetHistogramFromMultSlice);
  // All four windows use -1 for both coordinates, the same starting state as the window positions
  // in PerfusionAttrib and PermeabilityAttrib.
  EXPECT_EQ(o.HistogramPosition[0], -1);
  EXPECT_EQ(o.HistogramPosition[1], -1);
  EXPECT_EQ(o.BufferPosition[0], -1);
  EXPECT_EQ(o.BufferPosition[1], -1);
  EXPECT_EQ(o.CurvesPosition[0], -1);
  EXPECT_EQ(o.CurvesPosition[1], -1);
  EXPECT_EQ(o.StatisticsPosition[0], -1);
  EXPECT_EQ(o.StatisticsPosition[1], -1);
  EXPECT_EQ(o.HistBinCount, 20);
  // Off here, while histRelFreq in MCAttrib and VAIAttrib starts on, so the same histogram
  // settings do not give the same vertical scale across these classes.
  EXPECT_FALSE(o.isRelHistFreqScale);
  EXPECT_FALSE(o.isContinousHist);
  EXPECT_TRUE(o.isHistogram);
  EXPECT_TRUE(o.HistAutoXscale);
  EXPECT_FLOAT_EQ(o.HistXscaleMax, 20.0f);
  EXPECT_FLOAT_EQ(o.HistXscaleMin, 0.0f);
  EXPECT_EQ(o.defPointerStyle, 1);
  EXPECT_EQ(o.defPenStyle, 0);
  EXPECT_EQ(o.defColor, 255);
  EXPECT_FALSE(o.defPointerVisible);
  EXPECT_EQ(o.defLineWidth, 2);
}

TEST(SettingsDefaultsTest, ModuleSettingsWithoutKeys) {
  {
    MCAttrib o;
    // The object starts without a domain, aif or time points. Code using a fresh instance must set
    // these pointers before it dereferences them.
    EXPECT_EQ(o.domain, nullptr);
    EXPECT_EQ(o.aif, nullptr);
    EXPECT_EQ(o.timePoints, nullptr);
    EXPECT_FALSE(o.dceFromMC);
    EXPECT_TRUE(o.seedGrow3D);
    EXPECT_TRUE(o.overlayInterpolation);
    EXPECT_EQ(o.seedGrowMode, 0);
    EXPECT_EQ(o.drawTool, 2);
    EXPECT_EQ(o.voiAnalysisScope, 1);
    EXPECT_EQ(o.brushSize, 5);
    EXPECT_EQ(o.seedGrowSensitivity, 100);
    EXPECT_EQ(o.morphSize, 1);
    EXPECT_TRUE(o.roundCursor);
    EXPECT_TRUE(o.useDicomPar);
    EXPECT_EQ(o.morphOperation, 2);
    EXPECT_EQ(o.numR2Maps, 0);
    EXPECT_EQ(o.numDCEMaps, 0);
    EXPECT_FLOAT_EQ(o.maxPeakTime, 0.0f);
    EXPECT_TRUE(o.multiEchoR2);
    EXPECT_EQ(o.histBinCount, 20);
    EXPECT_TRUE(o.histRelFreq);
    EXPECT_FALSE(o.histContinuous);
    EXPECT_TRUE(o.histAutoXscale);
    EXPECT_FLOAT_EQ(o.histXscaleMax, 20.0f);
    EXPECT_FLOAT_EQ(o.histXscaleMin, 0.0f);
    EXPECT_TRUE(o.histUsePalColors);
    EXPECT_TRUE(o.exclZeroValPx);
    EXPECT_TRUE(o.roiExcludeZeroVals);
    EXPECT_FALSE(o.excludeLatePeaks);
  }
  {
    // Repeats the histogram defaults of MCAttrib, including 20 bins and a 0 to 20 range. These are
    // separate fields in a separate class, so changing one class leaves the other as it was.
    VAIAttrib o;
    EXPECT_EQ(o.perfDomain, nullptr);
    EXPECT_EQ(o.adcDomain, nullptr);
    EXPECT_FALSE(o.lesionMask);
    EXPECT_EQ(o.histBinCount, 20);
    EXPECT_TRUE(o.histRelFreq);
    EXPECT_FALSE(o.histContinuous);
    EXPECT_TRUE(o.histAutoXscale);
    EXPECT_FLOAT_EQ(o.histXscaleMax, 20.0f);
    EXPECT_FLOAT_EQ(o.histXscaleMin, 0.0f);
    EXPECT_TRUE(o.histUsePalColors);
    EXPECT_TRUE(o.overlayInterpolation);
    EXPECT_TRUE(o.doGaussFit);
    EXPECT_TRUE(o.autoBolusRange);
    EXPECT_EQ(o.seedGrowSensitivity, 100);
    EXPECT_TRUE(o.useDicomSeqPar);
    EXPECT_FALSE(o.isSingleEchoSeries);
    EXPECT_TRUE(o.exclZeroValPx);
    EXPECT_TRUE(o.roiExcludeZeroVals);
    EXPECT_FALSE(o.userDefinedAIF);
  }
  TBiasCorrAttrib b;
  EXPECT_EQ(b.iShortValue, 0);
  EXPECT_EQ(b.iValue1, 1);
  EXPECT_EQ(b.iValue2, 30);
  // The five flags are joined with ||, so the whole expression is true as soon as one is set. The
  // failure message does not tell which one it was.
  EXPECT_FALSE(b.bOption1 || b.bOption2 || b.bOption3 || b.bOption4 || b.bOption5);
  TLesionsegAttrib l;
  // Array position is the option number minus one, so flags[0] is bOption1 and flags[11] is
  // bOption12. The order must be kept for the check below to pick the right option.
  const bool flags[] = {l.bOption1, l.bOption2, l.bOption3, l.bOption4,  l.bOption5,  l.bOption6,
                        l.bOption7, l.bOption8, l.bOption9, l.bOption10, l.bOption11, l.bOption12};
  // Exactly one option starts on. For i = 9, which is bOption10, the expected value i == 9 is
  // true; for the other eleven positions it is false.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(flags[i], i == 9) << i;
  EXPECT_EQ(l.iValue + l.iValue2 + l.iValue3, 0);
  EXPECT_EQ(l.dValue1 + l.dValue2 + l.dValue3 + l.dValue4, 0.0);
}

TEST(SettingsDefaultsTest, StatisticsRecordsStartAtZero) {
  Stats s;
  // Copies the members into an array so that one loop can check them. Brace initialisation refuses
  // narrowing, so a member changed to double or int would stop this from compiling instead of
  // being converted silently.
  const float values[] = {s.mean,
                          s.sd,
                          s.median,
                          s.q1,
                          s.q3,
                          s.max,
                          s.min,
                          s.upperPercentileMean,
                          s.lowerPercentileMean,
                          s.upperPercentile,
                          s.lowerPercentile,
                          s.histPeakFreq,
                          s.histMode};
  for (float v : values)
    EXPECT_EQ(v, 0.0f);
  // The record starts with no histogram attached, so readers must test the pointer before using
  // it.
  EXPECT_EQ(s.histogram, nullptr);
  EXPECT_EQ(s.count, 0);
  ImageQA q;
  // Works like the array above for the second record type. A new float member has to be added to
  // this list by hand to be checked.
  const float qa[] = {q.maxVariance, q.minVariance, q.totalVariance, q.snrRaw,      q.baselineSD,
                      q.snrDelR2,    q.roughness,   q.peakAIF,       q.areaUnderAIF};
  for (float v : qa)
    EXPECT_EQ(v, 0.0f);
  // Kept out of the float array and compared as a whole number, as is noiseLevel.
  EXPECT_EQ(q.bat, 0);
  EXPECT_EQ(q.noiseLevel, 0);
}

} // namespace
