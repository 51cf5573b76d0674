// The batch window's enabling rules as a table: the control states set per
// row, and the enabled or visible states the rules give for them.

#include "plugins/runqueue/BatchEnableRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace batchrules;

namespace {

using Out = bool EnableStates::*;
// One case of the table: set alters a default EnableInputs and expected names the flags to
// compare. Flags a row leaves out are not checked, so when the rule for a flag changes, look for
// the rows that list that flag, and add one if there is none.
struct Row {
  const char *what;
  // Runs after the inputs are default-constructed, so a row spells out just its differences from
  // the defaults. An empty lambda, as in the NIfTI outputs row, tests the defaults themselves.
  std::function<void(EnableInputs &)> set;
  // A pointer to member picks the flag, which lets one loop compare different fields. Out accepts
  // bool members of EnableStates alone, so a state of another type would not compile here.
  std::vector<std::pair<Out, bool>> expected;
};

using S = EnableStates;

// The table is built on the first call and lives until the program ends, so the returned reference
// and the rows in it stay valid for the caller. Rows do not depend on their order, because the
// test starts each from fresh inputs.
const std::vector<Row> &Rows() {
  static const std::vector<Row> rows = {
      // Greyscale boxes follow each tab's own output type.
      {"DICOM outputs",
       [](EnableInputs &i) {
         // With the four flags set together, this row cannot show a box that listens to another
         // tab's flag. The T2 DICOM alone row covers that for two boxes: it sets one flag and
         // expects RlxT2OpDcmAsGreyscaleCheckBox enabled and RlxOpDcmAsGreyscaleCheckBox disabled.
         i.perfOutputDicom = i.dceOutputDicom = i.t1OutputDicom = i.t2OutputDicom = true;
       },
       {{&S::OpDcmAsGreyscaleCheckBox, true},
        {&S::DCEOpDcmAsGreyscaleCheckBox, true},
        {&S::RlxOpDcmAsGreyscaleCheckBox, true},
        {&S::RlxT2OpDcmAsGreyscaleCheckBox, true}}},
      {"NIfTI outputs",
       [](EnableInputs &) {},
       {{&S::OpDcmAsGreyscaleCheckBox, false},
        {&S::DCEOpDcmAsGreyscaleCheckBox, false},
        {&S::RlxOpDcmAsGreyscaleCheckBox, false},
        {&S::RlxT2OpDcmAsGreyscaleCheckBox, false}}},
      {"T2 DICOM alone",
       [](EnableInputs &i) { i.t2OutputDicom = true; },
       {{&S::RlxT2OpDcmAsGreyscaleCheckBox, true}, {&S::RlxOpDcmAsGreyscaleCheckBox, false}}},
      // The perfusion AIF sources.
      {"population AIF",
       [](EnableInputs &i) { i.perfAIFSource = 3; },
       {{&S::PopAIF1, true},
        {&S::PopAIF2, true},
        {&S::PerfCADoseSpinEdit, true},
        {&S::PerfCARlxSpinEdit, true},
        {&S::UseCarryOnAIFCheckBox, false},
        {&S::AUCNormAIFCheckBox, false},
        {&S::SaveSWAIFBox, false}}},
      {"no AIF",
       [](EnableInputs &i) { i.perfAIFSource = 0; },
       {{&S::PopAIF1, false},
        {&S::PopAIF2, false},
        {&S::PerfCADoseSpinEdit, false},
        {&S::PerfCARlxSpinEdit, false},
        {&S::AUCNormAIFCheckBox, false}}},
      {"auto-detected AIF",
       [](EnableInputs &i) { i.perfAIFSource = 1; },
       {{&S::PopAIF1, false},
        {&S::PerfCARlxSpinEdit, false},
        {&S::AUCNormAIFCheckBox, true},
        {&S::SaveSWAIFBox, true},
        {&S::UseCarryOnAIFCheckBox, false}}},
      {"file AIF with carry-on",
       [](EnableInputs &i) {
         // UseCarryOnAIFCheckBox depends on this source: rows with 2 expect it enabled, and rows
         // with 1 or 3 expect it disabled. The tick in perfCarryOnChecked makes no difference to
         // the box itself.
         i.perfAIFSource = 2;
         // TissueRespCorrAIFCheckBox needs two things at once, source 2 and this tick. Source 2
         // with the tick gives true, source 2 without it gives false, and source 1 with it gives
         // false.
         i.perfCarryOnChecked = true;
       },
       {{&S::UseCarryOnAIFCheckBox, true},
        {&S::TissueRespCorrAIFCheckBox, true},
        {&S::AUCNormAIFCheckBox, true},
        {&S::PopAIF2, false},
        {&S::SaveSWAIFBox, false}}},
      {"file AIF, carry-on unchecked",
       [](EnableInputs &i) { i.perfAIFSource = 2; },
       {{&S::UseCarryOnAIFCheckBox, true}, {&S::TissueRespCorrAIFCheckBox, false}}},
      {"carry-on checked but not offered",
       [](EnableInputs &i) {
         i.perfAIFSource = 1;
         i.perfCarryOnChecked = true;
       },
       {{&S::UseCarryOnAIFCheckBox, false}, {&S::TissueRespCorrAIFCheckBox, false}}},
      {"file button checked",
       [](EnableInputs &i) { i.perfAIFFromFileChecked = true; },
       {{&S::AvgAIFsCheckBox, true}}},
      {"test-retest: auto-detect and global",
       [](EnableInputs &i) { i.perfAutoDetectChecked = i.perfGlobalAIFChecked = true; },
       {{&S::doTestRetestBox, true}}},
      {"test-retest: auto-detect alone",
       [](EnableInputs &i) { i.perfAutoDetectChecked = true; },
       {{&S::doTestRetestBox, false}}},
      {"test-retest: global alone",
       [](EnableInputs &i) { i.perfGlobalAIFChecked = true; },
       {{&S::doTestRetestBox, false}}},
      // Leakage, gamma and vessels.
      {"leakage correction, residue fit",
       [](EnableInputs &i) { i.perfLeakageCorrection = i.perfResidueLeakageFit = true; },
       {{&S::LeakageCheckBox, true},
        {&S::UncorrCBVCheckBox, true},
        {&S::ExtractionCheckBox, true},
        {&S::GlobalResCorrCheckBox, true},
        {&S::ParFitResLeakCheckBox, true}}},
      {"leakage correction, other fit",
       [](EnableInputs &i) { i.perfLeakageCorrection = true; },
       {{&S::LeakageCheckBox, true},
        {&S::UncorrCBVCheckBox, true},
        {&S::ExtractionCheckBox, false},
        {&S::GlobalResCorrCheckBox, false},
        {&S::ParFitResLeakCheckBox, false}}},
      {"residue fit without correction",
       [](EnableInputs &i) { i.perfResidueLeakageFit = true; },
       {{&S::LeakageCheckBox, false}, {&S::ExtractionCheckBox, false}, {&S::GlobalResCorrCheckBox, true}}},
      {"gamma and vessels",
       [](EnableInputs &i) { i.perfGammaFit = i.perfRemoveVessels = true; },
       {{&S::ChiSqCheckBox, true}, {&S::UnmaskedCBVCheckBox, true}}},
      {"raw, vessels kept",
       [](EnableInputs &) {},
       {{&S::ChiSqCheckBox, false}, {&S::UnmaskedCBVCheckBox, false}}},
      // Signal conversion of both tabs.
      {"conversion 0",
       [](EnableInputs &i) { i.perfSIConv = i.dceSIConv = 0; },
       {{&S::LMDTEEdit, true},
        {&S::FlipSpinEdit, false},
        {&S::TRSpinEdit, false},
        {&S::TDSpinEdit, false},
        {&S::T1BaselineShown, false},
        {&S::DCE_LMDTEEdit, true},
        {&S::DCE_FlipSpinEdit, false},
        {&S::DCET1BaselineShown, false}}},
      {"conversion 3",
       [](EnableInputs &i) { i.perfSIConv = i.dceSIConv = 3; },
       {{&S::LMDTEEdit, false},
        {&S::FlipSpinEdit, true},
        {&S::TRSpinEdit, true},
        {&S::TDSpinEdit, false},
        {&S::T1BaselineShown, true},
        {&S::DCE_FlipSpinEdit, true},
        {&S::DCE_TRSpinEdit, true},
        {&S::DCE_TDSpinEdit, false},
        {&S::DCET1BaselineShown, true}}},
      {"conversion 4",
       [](EnableInputs &i) { i.perfSIConv = i.dceSIConv = 4; },
       {{&S::FlipSpinEdit, false},
        {&S::TDSpinEdit, true},
        {&S::T1BaselineShown, true},
        {&S::DCE_TDSpinEdit, true},
        {&S::DCE_LMDTEEdit, false},
        {&S::DCET1BaselineShown, true}}},
      {"conversion 1, DCE 4",
       [](EnableInputs &i) {
         // The rows for conversion 0, 3 and 4 give both tabs the same number and would pass even
         // if one tab read the other's field. Different numbers here bring such a mix-up to light.
         i.perfSIConv = 1;
         // Conversion 4 shows the baseline on both tabs in the row above, so T1BaselineShown
         // coming out true here would mean that the perfusion rule had read this field instead of
         // its own.
         i.dceSIConv = 4;
       },
       {{&S::LMDTEEdit, false}, {&S::T1BaselineShown, false}, {&S::DCET1BaselineShown, true}}},
      // VAI.
      {"NIfTI perfusion input",
       [](EnableInputs &i) { i.perfInputNifti = true; },
       {{&S::SplitSEGRECheckBox, true}, {&S::GREFileNameEdit, true}, {&S::SEFileNameEdit, true}}},
      {"DICOM perfusion input",
       [](EnableInputs &) {},
       {{&S::SplitSEGRECheckBox, false}, {&S::GREFileNameEdit, false}, {&S::SEFileNameEdit, false}}},
      // Kinetic models.
      {"Incremental model",
       [](EnableInputs &i) { i.dceKineticModel = 4; },
       {{&S::PValShown, true},
        {&S::DCEModelMapCheckBox, true},
        {&S::VeCheckBox, true},
        {&S::VpCheckBox, true}}},
      {"Patlak",
       [](EnableInputs &i) { i.dceKineticModel = 2; },
       {{&S::VeCheckBox, false},
        {&S::K21CheckBox, false},
        {&S::VpCheckBox, true},
        {&S::PValShown, false},
        {&S::DCEModelMapCheckBox, false}}},
      {"Tofts-Kermode",
       [](EnableInputs &i) { i.dceKineticModel = 1; },
       {{&S::VpCheckBox, false}, {&S::VeCheckBox, true}, {&S::K21CheckBox, true}}},
      {"DCE delay and population AIF",
       [](EnableInputs &i) {
         // Both flags go on together, so the row does not tell which of them drives BATCheckBox
         // and which DCEAIFDelayEdit. The DCE file AIF row leaves both at their defaults and
         // expects both controls disabled.
         i.dcePixelWise = i.dceFixDelay = true;
         // Source 3 enables the population and dose controls and disables averaging and carry-on.
         // The next row has source 2 and expects the reverse for DCEAvgAIFsCheckBox,
         // DCEUseCarryOnAIFCheckBox and the population choice it lists.
         i.dceAIFSource = 3;
       },
       {{&S::BATCheckBox, true},
        {&S::DCEAIFDelayEdit, true},
        {&S::DCEPopAIF1, true},
        {&S::DCEPopAIF3, true},
        {&S::DCECADoseSpinEdit, true},
        {&S::DCECARlxSpinEdit, true},
        {&S::DCEAvgAIFsCheckBox, false},
        {&S::DCEUseCarryOnAIFCheckBox, false}}},
      {"DCE file AIF",
       [](EnableInputs &i) { i.dceAIFSource = 2; },
       {{&S::BATCheckBox, false},
        {&S::DCEAIFDelayEdit, false},
        {&S::DCEPopAIF2, false},
        {&S::DCEAvgAIFsCheckBox, true},
        {&S::DCEAUCNormAIFCheckBox, true},
        {&S::DCEUseCarryOnAIFCheckBox, true}}},
      // T1.
      {"T1 modulus IR, sequence 0",
       [](EnableInputs &i) { i.t1ModulusIR = true; },
       {{&S::rlxBaselineOffsetCheckBox, true}, {&S::LLGroupBox, true}}},
      {"T1 real IR, sequence 1",
       [](EnableInputs &i) { i.t1SeqType = 1; },
       {{&S::rlxBaselineOffsetCheckBox, false}, {&S::LLGroupBox, false}}},
      // ASL M0.
      {"M0 from image",
       [](EnableInputs &i) { i.aslMoFromImage = true; },
       {{&S::MoImgNameEdit, true},
        {&S::UseAvgCtlCheckBox, false},
        {&S::PercentNormButton, true},
        {&S::MoGaussSmoothCheckBox, true}}},
      {"M0 from control",
       [](EnableInputs &i) { i.aslMoFromControl = true; },
       {{&S::MoImgNameEdit, false},
        {&S::UseAvgCtlCheckBox, true},
        {&S::PercentNormButton, true},
        {&S::MoGaussSmoothCheckBox, true}}},
      {"fixed M0, fixed CBF normalisation",
       [](EnableInputs &i) { i.aslFixedCBFNorm = true; },
       {{&S::MoImgNameEdit, false},
        {&S::UseAvgCtlCheckBox, false},
        {&S::PercentNormButton, false},
        {&S::MoGaussSmoothCheckBox, false},
        {&S::SliceWiseNormCheckBox, true}}},
      // DWI fit models.
      {"mono-exponential with ADC, three directions",
       [](EnableInputs &i) {
         // The bi-exponential row shares the ADC tick and the direction index with this one, which
         // leaves the fit model as their one difference. A flag that changes between them, such as
         // DWI_bMax_CheckBox from true to false, therefore changes because of the model.
         i.dwiMonoExp = i.dwiADCChecked = true;
         // This is a position in the list of directions, not a count: index 1 goes with three
         // directions in the row's title. The next row keeps the default index and expects
         // DWI_Anisotropy_CheckBox disabled.
         i.dwiDirectionsIndex = 1;
       },
       {{&S::bValCutoffEdit, false},
        {&S::sADCCheckBox, false},
        {&S::fADCCheckBox, false},
        {&S::FastFractCheckBox, false},
        {&S::SlowFractCheckBox, false},
        {&S::DWI_ADC_CheckBox, true},
        {&S::DWI_bMax_CheckBox, true},
        {&S::DWI_T2Corr_CheckBox, true},
        {&S::BaselineCorrectCheckBox, true},
        {&S::DWI_Anisotropy_CheckBox, true},
        {&S::bValCutoffShown, false},
        {&S::dwiFtestShown, false}}},
      {"mono-exponential, log-linear, one direction",
       [](EnableInputs &i) { i.dwiMonoExp = i.dwiLogLinFit = true; },
       {{&S::DWI_T2Corr_CheckBox, false},
        {&S::BaselineCorrectCheckBox, false},
        {&S::DWI_Anisotropy_CheckBox, false}}},
      {"bi-exponential",
       [](EnableInputs &i) {
         i.dwiBiExp = i.dwiADCChecked = true;
         i.dwiDirectionsIndex = 1;
       },
       {{&S::bValCutoffEdit, true},
        {&S::sADCCheckBox, true},
        {&S::SlowFractCheckBox, true},
        {&S::DWI_ADC_CheckBox, false},
        {&S::DWI_bMax_CheckBox, false},
        {&S::DWI_T2Corr_CheckBox, false},
        {&S::BaselineCorrectCheckBox, false},
        {&S::DWI_Anisotropy_CheckBox, false},
        {&S::bValCutoffShown, true},
        {&S::dwiFtestShown, false}}},
      {"mixed model",
       [](EnableInputs &i) { i.dwiMixedModel = true; },
       {{&S::fADCCheckBox, true}, {&S::bValCutoffShown, false}, {&S::dwiFtestShown, true}}},
      {"Chi-square enabled",
       [](EnableInputs &i) { i.dwiChi2Enabled = true; },
       {{&S::DWILSQWgtComboBox, true}}},
      {"Chi-square disabled",
       [](EnableInputs &i) { i.dwiChi2Enabled = false; },
       {{&S::DWILSQWgtComboBox, false}}},
      // Spatial smoothing.
      {"Gaussian smoothing",
       [](EnableInputs &i) { i.spatialSmooth = i.gaussianChecked = true; },
       {{&S::NNRadioButton, true},
        {&S::GaussRadioButton, true},
        {&S::GaussModeGroup, true},
        {&S::FWHHGroup, true}}},
      {"nearest neighbour smoothing",
       [](EnableInputs &i) { i.spatialSmooth = true; },
       {{&S::NNRadioButton, true},
        {&S::GaussRadioButton, true},
        {&S::GaussModeGroup, false},
        {&S::FWHHGroup, false}}},
      {"smoothing unticked, Gaussian checked",
       [](EnableInputs &i) { i.gaussianChecked = true; },
       {{&S::NNRadioButton, false},
        {&S::GaussRadioButton, false},
        {&S::GaussModeGroup, false},
        {&S::FWHHGroup, false}}},
      // Motion correction.
      {"DICOM motion correction",
       [](EnableInputs &i) { i.mocoOutputDicom = true; },
       {{&S::SplitMEDataCheckBox, true}}},
      {"NIfTI motion correction", [](EnableInputs &) {}, {{&S::SplitMEDataCheckBox, false}}},
  };
  return rows;
}

} // namespace

// EXPECT_EQ rather than an assertion keeps the loop going, so one run reports the wrong flags of
// the whole table and not just the first.
TEST(BatchEnableRules, EachRowGivesItsStates) {
  for (const Row &r : Rows()) {
    // Declared inside the loop so that nothing a row sets reaches the next one. The rows with an
    // empty lambda count on this as well.
    EnableInputs in;
    r.set(in);
    const EnableStates s = BatchEnableRules(in);
    // The index is kept because a pointer to member has no printable name. It counts from zero
    // within the row: state 2 of the no AIF row is PerfCADoseSpinEdit. The comparison first
    // fetches the pointer and then applies it to s, as .* binds more loosely than the subscript
    // and the dot.
    for (size_t k = 0; k < r.expected.size(); ++k)
      EXPECT_EQ(s.*r.expected[k].first, r.expected[k].second) << r.what << ", state " << k;
  }
}
