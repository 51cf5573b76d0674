// The batch window's update action: the states of the controls the enabling
// rules read, the rules (batchrules::BatchEnableRules) and their result
// applied to every tab's controls. It runs whenever the application is idle
// and changes no settings.

#include "plugins/runqueue/BatchEnableRules.h"
#include "plugins/runqueue/ui/TBatchCoregTabs.h"
#include "plugins/runqueue/ui/TBatchDceAslTabs.h"
#include "plugins/runqueue/ui/TBatchPerfusionTab.h"
#include "plugins/runqueue/ui/TBatchRelaxTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <initializer_list>

namespace {

// The comparison is exact, case included: an entry shown as "DICOM" would not match "Dicom". The
// match goes by caption, so moving entries within the list is harmless, but rewording one silently
// changes what the rules see.
bool On(const QComboBox *combo, const char *text) { return combo->currentText() == text; }

// The caption beside a control in its page's grid or form, or null.
QWidget *CaptionOf(QWidget *control) {
  // For a control placed in a nested layout, the parent widget still reports its outermost layout,
  // so the lookup below does not find such a control and it gets no caption.
  QWidget *parent = control->parentWidget();
  QLayout *layout = parent ? parent->layout() : nullptr;
  if (auto *form = qobject_cast<QFormLayout *>(layout))
    return form->labelForField(control);
  auto *grid = qobject_cast<QGridLayout *>(layout);
  const int at = grid ? grid->indexOf(control) : -1;
  // Covers two cases at once: the page has no grid, or the grid does not hold the control
  // directly.
  if (at < 0)
    return nullptr;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  // The caption is expected in the cell just left of the control: a field in column 1 takes the
  // item in column 0, and a control in column 0 has none.
  QLayoutItem *item = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
  // The cast lets a label through and nothing else. A second field or a radio button to the left
  // is therefore not hidden along with this control; such neighbours have to be named in the call
  // themselves.
  return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

// Sets a control's own enabled state (a disabled parent leaves it unreachable anyway).
void Enable(std::initializer_list<QWidget *> controls, bool enabled) {
  // WA_ForceDisabled is the control's own disabled flag, so being equal to `enabled` means the
  // state is the opposite of the wanted one. Testing isEnabled() instead would also count a
  // disabled parent, and setEnabled(true) would then be repeated on each idle pass. Null entries
  // are skipped.
  for (QWidget *c : controls)
    if (c && c->testAttribute(Qt::WA_ForceDisabled) == enabled)
      c->setEnabled(enabled);
}

// Shows or hides the controls with their captions.
void Show(std::initializer_list<QWidget *> controls, bool shown) {
  // isHidden() tells whether the widget itself was hidden, whereas isVisible() is also false for
  // controls on a tab that is not in front. The comparison therefore stays right for background
  // tabs, and setVisible runs just when something changes, which spares the layout needless work
  // at idle.
  for (QWidget *c : controls) {
    if (!c)
      continue;
    for (QWidget *w : {c, CaptionOf(c)})
      if (w && w->isHidden() == shown)
        w->setVisible(shown);
  }
}

} // namespace

void TBatchSettingsForm::UpdateActionUpdate() {
  // These are borrowed pointers. They start out null in the window, so a pass that comes before
  // the tabs exist must leave at the check below; the code after it uses them without further
  // tests.
  TBatchPerfusionTab *perf = perfTab.get();
  TBatchDceAslTabs *da = dceAsl;
  TBatchT1RelaxTab *t1 = t1Tab.get();
  TBatchT2RelaxTab *t2 = t2Tab.get();
  TBatchDWITab *dwi = dwiTabPage.get();
  if (!perf || !da || !t1 || !t2 || !dwi || !mocoTab)
    return;

  // The inputs are collected in full before any control is changed, so the rules judge one
  // consistent state and not a mixture of old and newly applied ones. A new rule needs its input
  // filled in here first.
  batchrules::EnableInputs in;
  in.perfAIFSource = perf->currentAIFSource;
  in.perfCarryOnChecked = perf->UseCarryOnAIFCheckBox->isChecked();
  in.perfAIFFromFileChecked = perf->AIFFromFileButton->isChecked();
  in.perfAutoDetectChecked = perf->AutoDetectAIFButton->isChecked();
  in.perfGlobalAIFChecked = perf->GlobalAIFButton->isChecked();
  in.perfOutputDicom = On(perf->OPFileTypeCombo, "Dicom");
  in.perfLeakageCorrection = perf->DoLeakageCorrectionCheckBox->isChecked();
  in.perfResidueLeakageFit = perf->ResLeakageFitButton->isChecked();
  in.perfGammaFit = perf->GammaButton->isChecked();
  in.perfRemoveVessels = perf->RemoveVesselsCheckBox->isChecked();
  // Passed on as the position in the list, not as text, and so are the other currentIndex()
  // inputs. Reordering those combo boxes changes the meaning of the rules; an empty box gives -1.
  in.perfSIConv = perf->SIConvComboBox->currentIndex();
  in.perfInputNifti = On(perf->FileTypeCombo, "NiFTI");
  in.dceSIConv = da->DCESIConvComboBox->currentIndex();
  in.dceKineticModel = da->KineticModelComboBox->currentIndex();
  in.dcePixelWise = da->DCEPixelWiseCheckBox->isChecked();
  in.dceFixDelay = da->DCE_FixDelayRadioButton->isChecked();
  in.dceAIFSource = da->currentAIFSource();
  in.dceOutputDicom = On(da->DCEOPFileTypeCombo, "Dicom");
  in.t1OutputDicom = On(t1->page.OpDataTypeComboBox, "Dicom");
  in.t1ModulusIR = t1->isIRModRadioButton->isChecked();
  in.t1SeqType = t1->rlxSeqTypeComboBox->currentIndex();
  in.t2OutputDicom = On(t2->page.OpDataTypeComboBox, "Dicom");
  in.aslMoFromImage = da->MoFromImgButton->isChecked();
  in.aslMoFromControl = da->MoFromCtrlButton->isChecked();
  in.aslFixedCBFNorm = da->FixedCBFNormButton->isChecked();
  in.dwiMonoExp = dwi->MonoExpRadioButton->isChecked();
  in.dwiBiExp = dwi->BiExpRadioButton->isChecked();
  in.dwiMixedModel = dwi->MixedModelButton->isChecked();
  in.dwiADCChecked = dwi->DWI_ADC_CheckBox->isChecked();
  in.dwiLogLinFit = dwi->doLogLinFit->isChecked();
  in.dwiDirectionsIndex = dwi->NoOfDWICombo->currentIndex();
  // Unlike its neighbours this reads whether the box is enabled, not whether it is ticked. This
  // function does not set the state of Chi2CheckBox, so the input does not feed back on itself
  // within a pass.
  in.dwiChi2Enabled = dwi->Chi2CheckBox->isEnabled();
  in.spatialSmooth = SSmoothCheckBox->isChecked();
  in.gaussianChecked = GaussRadioButton->isChecked();
  in.mocoOutputDicom = On(mocoTab->MoCoFileTypeCombo, "Dicom");
  // The rules work on plain values and return plain values; no widget is touched until the calls
  // below.
  const batchrules::EnableStates s = batchrules::BatchEnableRules(in);

  // Perfusion.
  Enable({perf->AUCNormAIFCheckBox}, s.AUCNormAIFCheckBox);
  Enable({perf->UseCarryOnAIFCheckBox}, s.UseCarryOnAIFCheckBox);
  Enable({perf->TissueRespCorrAIFCheckBox}, s.TissueRespCorrAIFCheckBox);
  Enable({perf->SaveSWAIFBox}, s.SaveSWAIFBox);
  Enable({perf->AvgAIFsCheckBox}, s.AvgAIFsCheckBox);
  // Where several controls share one rule, the state carries the name of one of them: PopAIF1 also
  // decides for PopAIF2. Splitting such a pair needs a second state in the rules.
  Enable({perf->PopAIF1, perf->PopAIF2}, s.PopAIF1);
  Enable({perf->PerfCADoseSpinEdit, perf->PerfCARlxSpinEdit}, s.PerfCADoseSpinEdit);
  Enable({perf->doTestRetestBox}, s.doTestRetestBox);
  Enable({perf->OpDcmAsGreyscaleCheckBox}, s.OpDcmAsGreyscaleCheckBox);
  Enable({perf->LeakageCheckBox, perf->UncorrCBVCheckBox}, s.LeakageCheckBox);
  Enable({perf->ExtractionCheckBox}, s.ExtractionCheckBox);
  Enable({perf->GlobalResCorrCheckBox, perf->ParFitResLeakCheckBox}, s.GlobalResCorrCheckBox);
  Enable({perf->ChiSqCheckBox}, s.ChiSqCheckBox);
  Enable({perf->UnmaskedCBVCheckBox}, s.UnmaskedCBVCheckBox);
  Enable({perf->LMDTEEdit}, s.LMDTEEdit);
  Enable({perf->FlipSpinEdit, perf->TRSpinEdit}, s.FlipSpinEdit);
  Enable({perf->TDSpinEdit}, s.TDSpinEdit);
  // The baseline T1 choice: fixed value or map from file.
  Show({perf->BaselineT1SpinEdit, perf->FixedT1RadioButton, perf->T1MapFromFileRadioButton,
        perf->T1MapNameEdit},
       s.T1BaselineShown);
  Enable({perf->SplitSEGRECheckBox}, s.SplitSEGRECheckBox);
  Enable({perf->GREFileNameEdit, perf->SEFileNameEdit}, s.GREFileNameEdit);

  // DCE.
  Enable({da->DCE_LMDTEEdit}, s.DCE_LMDTEEdit);
  Enable({da->DCE_FlipSpinEdit, da->DCE_TRSpinEdit}, s.DCE_FlipSpinEdit);
  Enable({da->DCE_TDSpinEdit}, s.DCE_TDSpinEdit);
  // The radio buttons are listed by name because CaptionOf accepts labels alone and would not
  // bring them along with the fields beside them.
  Show({da->DCEBaselineT1SpinEdit, da->DCEFixedT1RadioButton, da->DCET1MapFromFileRadioButton,
        da->DCET1MapNameEdit},
       s.DCET1BaselineShown);
  Show({da->PValSpinEdit}, s.PValShown);
  Enable({da->DCEModelMapCheckBox}, s.DCEModelMapCheckBox);
  Enable({da->VeCheckBox, da->K21CheckBox}, s.VeCheckBox);
  Enable({da->VpCheckBox}, s.VpCheckBox);
  Enable({da->BATCheckBox}, s.BATCheckBox);
  Enable({da->DCEAIFDelayEdit}, s.DCEAIFDelayEdit);
  Enable({da->DCEPopAIF1, da->DCEPopAIF2, da->DCEPopAIF3, da->DCECADoseSpinEdit, da->DCECARlxSpinEdit},
         s.DCEPopAIF1);
  Enable({da->DCEAvgAIFsCheckBox, da->DCEAUCNormAIFCheckBox, da->DCEUseCarryOnAIFCheckBox},
         s.DCEAvgAIFsCheckBox);
  Enable({da->DCEOpDcmAsGreyscaleCheckBox}, s.DCEOpDcmAsGreyscaleCheckBox);

  // T1 and T2 relaxation.
  Enable({t1->page.OpDcmAsGreyscaleCheckBox}, s.RlxOpDcmAsGreyscaleCheckBox);
  Enable({t1->rlxBaselineOffsetCheckBox}, s.rlxBaselineOffsetCheckBox);
  // Disabling the group box blocks everything inside it while the children keep their own enabled
  // flags, so they come back as they were.
  Enable({t1->LLGroupBox}, s.LLGroupBox);
  Enable({t2->page.OpDcmAsGreyscaleCheckBox}, s.RlxT2OpDcmAsGreyscaleCheckBox);

  // ASL.
  Enable({da->MoImgNameEdit}, s.MoImgNameEdit);
  Enable({da->UseAvgCtlCheckBox}, s.UseAvgCtlCheckBox);
  Enable({da->PercentNormButton}, s.PercentNormButton);
  Enable({da->MoGaussSmoothCheckBox}, s.MoGaussSmoothCheckBox);
  Enable({da->SliceWiseNormCheckBox}, s.SliceWiseNormCheckBox);

  // DWI.
  Enable({dwi->bValCutoffEdit, dwi->sADCCheckBox, dwi->fADCCheckBox, dwi->FastFractCheckBox,
          dwi->SlowFractCheckBox},
         s.sADCCheckBox);
  Enable({dwi->DWI_ADC_CheckBox, dwi->DWI_bMax_CheckBox}, s.DWI_ADC_CheckBox);
  Enable({dwi->DWI_T2Corr_CheckBox}, s.DWI_T2Corr_CheckBox);
  Enable({dwi->BaselineCorrectCheckBox}, s.BaselineCorrectCheckBox);
  Enable({dwi->DWI_Anisotropy_CheckBox}, s.DWI_Anisotropy_CheckBox);
  Enable({dwi->DWILSQWgtComboBox}, s.DWILSQWgtComboBox);
  // The cutoff field is governed twice: enabled together with the sADC group above, and shown by a
  // rule of its own.
  Show({dwi->bValCutoffEdit}, s.bValCutoffShown);
  Show({dwi->dwiFtestPValueEdit}, s.dwiFtestShown);

  // Pre-process.
  Enable({NNRadioButton, GaussRadioButton}, s.NNRadioButton);
  // The two groups are found by object name on each pass. If a name given where the tab is built
  // no longer matches, findChild returns null and Enable skips it without a sign, leaving the
  // group in its last state.
  Enable({findChild<QGroupBox *>("GaussModeGroup"), findChild<QGroupBox *>("FWHHGroup")}, s.GaussModeGroup);

  // Motion correction.
  Enable({mocoTab->SplitMEDataCheckBox}, s.SplitMEDataCheckBox);
}
