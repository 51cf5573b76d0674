/*
 * Builds two tabs of the batch settings window, one for region statistics on images and one for
 * Dice coefficients between masks, and starts their runs. Both work in two steps that share the
 * window's image list: a scan fills the list from the case folders below the base folder, then a
 * run starts only if the list has entries. The ROI tab also copies its controls to and from the
 * shared batch settings and stores them just before the run, while the Dice tab hands over its
 * mask names during the scan. Installing the screen supplies the dialog that asks where a table is
 * saved.
 */
#include "plugins/runqueue/ui/TBatchRoiTabs.h"
#include "plugins/runqueue/ui/TBatchTabParts.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRoiFiles.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using namespace batchtab;

// A spin box clamps whatever is put into it, so a stored setting outside lo..hi changes when it is
// loaded and saved again. A slice of 0, for instance, shows as 1 in a box ranging from 1 to 10000
// and is written back as 1.
QSpinBox *IntSpin(int lo, int hi, const char *name) {
  auto *spin = Named(new QSpinBox, name);
  spin->setRange(lo, hi);
  return spin;
}

// Qt rounds the bounds to the decimals in force when the range is set, two by default. The bounds
// passed in this file are whole numbers, so setting the range before the decimals loses nothing.
QDoubleSpinBox *RealSpin(double lo, double hi, int decimals, const char *name) {
  auto *spin = Named(new QDoubleSpinBox, name);
  spin->setRange(lo, hi);
  spin->setDecimals(decimals);
  return spin;
}

// A new search: no files listed, and every folder below the base folder
// becomes a case folder.
std::vector<std::string> StartSearch(TBatchSettingsForm *form) {
  // The image list is used without a null check, so callers test getImgList() before they start a
  // search.
  form->getImgList()->Clear();
  form->ListBox1->clear();
  // The callback decides which of the listed folders count as cases; returning the list unchanged
  // keeps them all.
  form->scanForCaseDirs([](const std::string &, const std::vector<std::string> &listed) { return listed; });
  // The folders are copied out, so the scans loop over their own list. Without a directory list
  // the result is empty and the scan finds nothing.
  std::vector<std::string> folders;
  if (plat::TStringList *cases = form->getDirList())
    for (int i = 0; i < cases->Count(); ++i)
      folders.push_back(cases->Get(i));
  std::error_code ec;
  // The working directory belongs to the whole process, so this also moves the starting point of
  // other relative paths, including the folder the save dialog below opens in. With the error code
  // overload a base folder that cannot be entered raises no exception and leaves the directory as
  // it was.
  std::filesystem::current_path(batchrules::NormalizeSeparators(S(form->BaseDirEdit->text())), ec);
  return folders;
}

// Final step of both scans: the list box is rebuilt to mirror the image list in the same order,
// and the label gets the count appended to the given text. The progress bar gets one step per
// entry and goes back to zero, ready for the run.
void ShowFileList(TBatchSettingsForm *form, const std::string &label) {
  plat::TStringList *files = form->getImgList();
  form->ListBox1->clear();
  for (int i = 0; i < files->Count(); ++i)
    form->ListBox1->addItem(Q(files->Get(i)));
  form->Label6->setText(Q(label + std::to_string(files->Count())));
  form->ProgressBar1->setMaximum(files->Count());
  form->ProgressBar1->setValue(0);
}

// Gate in front of both runs. A missing list counts as an empty one; either way the user is told
// and the caller returns before it stores settings or calls the plugin.
bool HaveFiles(TBatchSettingsForm *form) {
  plat::TStringList *files = form->getImgList();
  if (files && files->Count() > 0)
    return true;
  showGeneralMessage(itInformation, dtOK, "Velmorane", "No image files detected");
  return false;
}

void CloseAll(TBatchSettingsForm *form) {
  // Both the host and its main form can be null; the call is then skipped without a message.
  if (MainFormInterface *mainForm = form->getHost() ? form->getHost()->getMainFormIF() : nullptr)
    mainForm->closeAll();
}

// The Dice tab's names: created on first use, kept for the window's runs.
plat::TStringList &DiceNames() {
  // The batch settings keep the address of this list, so it has to outlive the tab that fills it.
  // A function-local static stays valid until the program ends.
  static plat::TStringList names;
  return names;
}

} // namespace

// ---- ROI analysis

TBatchRoiTab::TBatchRoiTab(TBatchSettingsForm *form, QWidget *sheet) : form(form) {
  // The layout is installed on the sheet, so Qt makes the widgets placed in it children of the
  // sheet's widget tree and deletes them with it. The members are plain pointers into that tree
  // and must not be used once the sheet is gone.
  auto *outer = new QVBoxLayout(sheet);
  Pages = Named(new QTabWidget, "RoiPageControl");
  outer->addWidget(Pages);
  auto *input = new QWidget;
  auto *statistics = new QWidget;
  Pages->addTab(input, "File input");
  Pages->addTab(statistics, "Statistics");

  auto *in = new QVBoxLayout(input);
  auto *note = new QLabel(
      "All files must be in NIfTI format. Files #1 to #6 are the images to analyse, given as file names "
      "without path. The masks select the pixels analysed; tick \"Needs resampling\" for a mask whose "
      "geometry differs from the input files. Mask names hold the path relative to the analysed files, "
      "e.g. ..\\Masks\\mask.nii for a folder \"Masks\" beside the input folder.");
  note->setWordWrap(true);
  in->addWidget(note);
  auto *files = new QGroupBox("Input files");
  auto *fileForm = new QFormLayout(files);
  static const char *const editNames[] = {"ImMap1Edit", "ImMap2Edit", "ImMap3Edit",
                                          "ImMap4Edit", "ImMap5Edit", "ImMap6Edit"};
  // The index ties three things together: slot 0 has the object name ImMap1Edit and the label
  // "File #1:".
  for (int i = 0; i < 6; ++i) {
    ImMapEdits[i] = Named(new QLineEdit, editNames[i]);
    fileForm->addRow(Q("File #" + std::to_string(i + 1) + ":"), ImMapEdits[i]);
  }
  in->addWidget(files);

  auto *inclusion = new QGroupBox("Inclusion mask");
  auto *inc = new QGridLayout(inclusion);
  RoiBrainMaskEdit = Named(new QLineEdit, "RoiBrainMaskEdit");
  ResampleMaskCheckBox = Named(new QCheckBox("Needs resampling"), "ResampleMaskCheckBox");
  PixIncludeComboBox = Named(new QComboBox, "PixIncludeComboBox");
  // The order of these entries is part of the stored settings, because the index itself is saved
  // as pixInclude: 0 for "<=", 1 for "=" and 2 for ">". Inserting or reordering entries would
  // change the meaning of settings already saved.
  PixIncludeComboBox->addItems({"<=", "=", ">"});
  LMDMaskCutoffEdit = RealSpin(-32768, 32767, 2, "LMDMaskCutoffEdit");
  inc->addWidget(new QLabel("File"), 0, 0);
  inc->addWidget(RoiBrainMaskEdit, 0, 1, 1, 3);
  inc->addWidget(ResampleMaskCheckBox, 0, 4);
  inc->addWidget(PixIncludeComboBox, 1, 1);
  inc->addWidget(new QLabel("Mask cutoff:"), 1, 2);
  inc->addWidget(LMDMaskCutoffEdit, 1, 3);
  in->addWidget(inclusion);

  auto *exclusion = new QGroupBox("Exclusion mask");
  auto *exc = new QGridLayout(exclusion);
  VesselMaskEdit = Named(new QLineEdit, "VesselMaskEdit");
  ResampleExclMaskCheckBox = Named(new QCheckBox("Needs resampling"), "ResampleExclMaskCheckBox");
  LMDExclMaskCutoffEdit = RealSpin(-32768, 32767, 2, "LMDExclMaskCutoffEdit");
  exc->addWidget(new QLabel("File"), 0, 0);
  exc->addWidget(VesselMaskEdit, 0, 1, 1, 3);
  exc->addWidget(ResampleExclMaskCheckBox, 0, 4);
  exc->addWidget(new QLabel("Mask cutoff:"), 1, 2);
  exc->addWidget(LMDExclMaskCutoffEdit, 1, 3);
  in->addWidget(exclusion);

  auto *output = new QGroupBox("Output");
  auto *out = new QHBoxLayout(output);
  OPFilenameCheckBox = Check(out, "Filename/path ", "OPFilenameCheckBox");
  OPStatsSettingCheckBox = Check(out, "Stats settings", "OPStatsSettingCheckBox");
  SaveRoiStatsCheckBox = Check(out, "Save ROI stats to file", "SaveRoiStatsCheckBox");
  ExportPixelValuesCheckBox = Check(out, "Pixel Values", "ExportPixelValuesCheckBox");
  out->addWidget(new QLabel("Prefix to filename"));
  PixelValueFileNameEdit = Named(new QLineEdit, "PixelValueFileNameEdit");
  out->addWidget(PixelValueFileNameEdit);
  in->addWidget(output);
  in->addStretch(1);

  // The measures fill the left column over two rows, with the pixel filters and the histogram
  // stacked on the right. The empty row 3 takes all spare height, so the groups stay at the top.
  auto *st = new QGridLayout(statistics);
  auto *measures = new QGroupBox("Statistics");
  auto *m = new QVBoxLayout(measures);
  doMeanCheckBox = Check(m, "Mean", "doMeanCheckBox");
  doSDCheckBox = Check(m, "SD", "doSDCheckBox");
  doMedianCheckBox = Check(m, "Median", "doMedianCheckBox");
  doIQRCheckBox = Check(m, "IQR", "doIQRCheckBox");
  doPercentilesCheckBox = Check(m, "Percentiles", "doPercentilesCheckBox");
  auto *percent = new QHBoxLayout;
  percent->addWidget(new QLabel("Percentile (outlier) cutoff:"));
  PercentExludedLMDSpinEdit = IntSpin(0, 100, "PercentExludedLMDSpinEdit");
  percent->addWidget(PercentExludedLMDSpinEdit);
  m->addLayout(percent);
  doPercentilesMeanCheckBox = Check(m, "Mean of outer percentiles ", "doPercentilesMeanCheckBox");
  doHistogramCheckBox = Check(m, "Histogram analysis", "doHistogramCheckBox");
  MaxMinCheckBox = Check(m, "Max/min", "MaxMinCheckBox");
  MaskVolumeCheckBox = Check(m, "Mask volume", "MaskVolumeCheckBox");
  MaskVoxCountCheckBox = Check(m, "Mask # voxels", "MaskVoxCountCheckBox");
  st->addWidget(measures, 0, 0, 2, 1);

  auto *filters = new QGroupBox("Pixel values");
  auto *f = new QVBoxLayout(filters);
  RoiExlNegValues = Check(f, "Set negative values to zero", "RoiExlNegValues");
  RoiExlZeroValuesCheck = Check(f, "Exclude zero-values from stats", "RoiExlZeroValuesCheck");
  ExlcudeHighOutliersCheckBox = Check(f, "Exlude upper outliers from stats", "ExlcudeHighOutliersCheckBox");
  ExlcudeLowOutliersCheckBox = Check(f, "Exlude lower outliers from stats", "ExlcudeLowOutliersCheckBox");
  auto *cutoff = new QHBoxLayout;
  ApplyCutoffCheckBox = Named(new QCheckBox("Exclude pixel abs values <="), "ApplyCutoffCheckBox");
  CutoffSpinEdit = RealSpin(0, 1e6, 4, "CutoffSpinEdit");
  cutoff->addWidget(ApplyCutoffCheckBox);
  cutoff->addWidget(CutoffSpinEdit);
  f->addLayout(cutoff);
  auto *slice = new QHBoxLayout;
  SingleSliceCheckBox = Named(new QCheckBox("Only analyse slice #:"), "SingleSliceCheckBox");
  SliceSpinEdit = IntSpin(1, 10000, "SliceSpinEdit");
  slice->addWidget(SingleSliceCheckBox);
  slice->addWidget(SliceSpinEdit);
  f->addLayout(slice);
  GetDynRoiStatsCheckBox = Check(f, "Get dynamic ROI stats for 4D data", "GetDynRoiStatsCheckBox");
  st->addWidget(filters, 0, 1);

  auto *histogram = new QGroupBox("Histogram");
  auto *h = new QGridLayout(histogram);
  HistBinsSpinEdit = IntSpin(1, 100000, "HistBinsSpinEdit");
  ContinousCheckBox = Named(new QCheckBox("Continous"), "ContinousCheckBox");
  HistMaxXvalSpinEdit = IntSpin(-1000000, 1000000, "HistMaxXvalSpinEdit");
  AllPosXCheckBox = Named(new QCheckBox("Whole range"), "AllPosXCheckBox");
  HistMinXvalSpinEdit = IntSpin(-1000000, 1000000, "HistMinXvalSpinEdit");
  AllNegXCheckBox = Named(new QCheckBox("Whole range"), "AllNegXCheckBox");
  LowPassCheckBox = Named(new QCheckBox("Apply low-pass filter"), "LowPassCheckBox");
  GetHistBinFractCheckBox = Named(new QCheckBox("Get histogram bin values"), "GetHistBinFractCheckBox");
  h->addWidget(new QLabel("# of bins:"), 0, 0);
  h->addWidget(HistBinsSpinEdit, 0, 1);
  h->addWidget(ContinousCheckBox, 0, 2);
  h->addWidget(new QLabel("Max X-value"), 1, 0);
  h->addWidget(HistMaxXvalSpinEdit, 1, 1);
  h->addWidget(AllPosXCheckBox, 1, 2);
  h->addWidget(new QLabel("Min X-value"), 2, 0);
  h->addWidget(HistMinXvalSpinEdit, 2, 1);
  h->addWidget(AllNegXCheckBox, 2, 2);
  h->addWidget(LowPassCheckBox, 3, 0, 1, 3);
  h->addWidget(GetHistBinFractCheckBox, 4, 0, 1, 3);
  st->addWidget(histogram, 1, 1);
  RoiStatsDefaultBtn = Named(new QPushButton("Default"), "RoiStatsDefaultBtn");
  st->addWidget(RoiStatsDefaultBtn, 2, 1, Qt::AlignRight);
  st->setRowStretch(3, 1);

  // The button is also the context object, so the connection ends when the button is destroyed.
  // The lambda holds a bare pointer to this tab, which therefore has to live as long as the button
  // can be clicked.
  QObject::connect(RoiStatsDefaultBtn, &QPushButton::clicked, RoiStatsDefaultBtn,
                   [this] { RoiStatsDefaultBtnClick(); });
  // The clicked signal comes from user action and not from setChecked, so loading the settings
  // does not trigger this handler. That is why initRoiAnalysisOptions sets the enabled state of
  // the file name edit itself.
  QObject::connect(ExportPixelValuesCheckBox, &QCheckBox::clicked, ExportPixelValuesCheckBox,
                   [this] { ExportPixelValuesCheckBoxClick(); });
}

// Counterpart of setRoiAttrib: a setting added to one needs its line in the other, or it is shown
// but not saved, or saved but not shown. Of the six input names only that of File #1 passes
// through the settings; the scan reads all six straight from the edits.
void TBatchRoiTab::initRoiAnalysisOptions() {
  const TBatchAttrib &b = Batch();
  const StatSettings &s = b.fStatSettings;
  ImMapEdits[0]->setText(Q(b.sFname1));
  RoiBrainMaskEdit->setText(Q(b.sRoiBrainMask));
  ResampleMaskCheckBox->setChecked(b.bResampleMask);
  PixIncludeComboBox->setCurrentIndex(s.pixInclude);
  LMDMaskCutoffEdit->setValue(b.iMaskCutoff);
  VesselMaskEdit->setText(Q(b.sVesselMask));
  ResampleExclMaskCheckBox->setChecked(b.bResampleExclMask);
  LMDExclMaskCutoffEdit->setValue(b.iExclMaskCutoff);
  OPFilenameCheckBox->setChecked(s.showFileSpecs);
  OPStatsSettingCheckBox->setChecked(s.showStatsSettings);
  SaveRoiStatsCheckBox->setChecked(b.saveRoiDataToFile);
  ExportPixelValuesCheckBox->setChecked(b.bExportPixelValues);
  PixelValueFileNameEdit->setText(Q(b.sPixelValueFileName));
  PixelValueFileNameEdit->setEnabled(b.bExportPixelValues);
  doMeanCheckBox->setChecked(s.doMean);
  doSDCheckBox->setChecked(s.doSD);
  doMedianCheckBox->setChecked(s.doMedian);
  doIQRCheckBox->setChecked(s.doIQR);
  doPercentilesCheckBox->setChecked(s.doPercentiles);
  PercentExludedLMDSpinEdit->setValue(s.iPercentExcluded);
  doPercentilesMeanCheckBox->setChecked(s.doPercentileMeans);
  doHistogramCheckBox->setChecked(s.doHistogram);
  MaxMinCheckBox->setChecked(s.doMinMax);
  MaskVolumeCheckBox->setChecked(s.doMaskVol);
  MaskVoxCountCheckBox->setChecked(s.doMaskVoxCount);
  RoiExlNegValues->setChecked(s.ExclNegative);
  RoiExlZeroValuesCheck->setChecked(s.ExclZeros);
  ExlcudeHighOutliersCheckBox->setChecked(s.ExclHighOutliers);
  ExlcudeLowOutliersCheckBox->setChecked(s.ExclLowOutliers);
  ApplyCutoffCheckBox->setChecked(s.applyCutoff);
  // The box rounds to four decimals, which also removes the noise of widening a float: 0.05f
  // becomes about 0.0500000007 as a double, shows as 0.05 and is cast back to the same float on
  // saving. A value such as 0.00004 would show as 0.
  CutoffSpinEdit->setValue(s.cutoff);
  HistBinsSpinEdit->setValue(s.histBins);
  ContinousCheckBox->setChecked(s.histContinuous);
  HistMaxXvalSpinEdit->setValue(s.histMaxX);
  AllPosXCheckBox->setChecked(s.histAllPosX);
  HistMinXvalSpinEdit->setValue(s.histMinX);
  AllNegXCheckBox->setChecked(s.histAllNegX);
  LowPassCheckBox->setChecked(s.histLowPass);
  GetHistBinFractCheckBox->setChecked(s.histBinFract);
  SingleSliceCheckBox->setChecked(b.bSingleSlice);
  SliceSpinEdit->setValue(b.iSlice);
  GetDynRoiStatsCheckBox->setChecked(s.doDynStats);
}

void TBatchRoiTab::setRoiAttrib() {
  TBatchAttrib &b = Batch();
  // Both names are references, s pointing into b, so each assignment below changes the shared
  // batch settings at once.
  StatSettings &s = b.fStatSettings;
  b.sFname1 = S(ImMapEdits[0]->text());
  b.sRoiBrainMask = S(RoiBrainMaskEdit->text());
  b.bResampleMask = ResampleMaskCheckBox->isChecked();
  s.pixInclude = PixIncludeComboBox->currentIndex();
  // The box allows two decimals but the setting is a whole number, so the fraction is dropped
  // towards zero: 2.75 is stored as 2 and -2.75 as -2. The exclusion cutoff is handled the same
  // way.
  b.iMaskCutoff = int(std::trunc(LMDMaskCutoffEdit->value()));
  b.sVesselMask = S(VesselMaskEdit->text());
  b.bResampleExclMask = ResampleExclMaskCheckBox->isChecked();
  b.iExclMaskCutoff = int(std::trunc(LMDExclMaskCutoffEdit->value()));
  s.showFileSpecs = OPFilenameCheckBox->isChecked();
  s.showStatsSettings = OPStatsSettingCheckBox->isChecked();
  b.saveRoiDataToFile = SaveRoiStatsCheckBox->isChecked();
  b.bExportPixelValues = ExportPixelValuesCheckBox->isChecked();
  b.sPixelValueFileName = S(PixelValueFileNameEdit->text());
  s.doMean = doMeanCheckBox->isChecked();
  s.doSD = doSDCheckBox->isChecked();
  s.doMedian = doMedianCheckBox->isChecked();
  s.doIQR = doIQRCheckBox->isChecked();
  s.doPercentiles = doPercentilesCheckBox->isChecked();
  s.iPercentExcluded = PercentExludedLMDSpinEdit->value();
  s.doPercentileMeans = doPercentilesMeanCheckBox->isChecked();
  s.doHistogram = doHistogramCheckBox->isChecked();
  s.doMinMax = MaxMinCheckBox->isChecked();
  s.doMaskVol = MaskVolumeCheckBox->isChecked();
  s.doMaskVoxCount = MaskVoxCountCheckBox->isChecked();
  s.ExclNegative = RoiExlNegValues->isChecked();
  s.ExclZeros = RoiExlZeroValuesCheck->isChecked();
  s.ExclHighOutliers = ExlcudeHighOutliersCheckBox->isChecked();
  s.ExclLowOutliers = ExlcudeLowOutliersCheckBox->isChecked();
  s.applyCutoff = ApplyCutoffCheckBox->isChecked();
  s.cutoff = float(CutoffSpinEdit->value());
  s.histBins = HistBinsSpinEdit->value();
  s.histContinuous = ContinousCheckBox->isChecked();
  s.histMaxX = HistMaxXvalSpinEdit->value();
  s.histAllPosX = AllPosXCheckBox->isChecked();
  s.histMinX = HistMinXvalSpinEdit->value();
  s.histAllNegX = AllNegXCheckBox->isChecked();
  s.histLowPass = LowPassCheckBox->isChecked();
  s.histBinFract = GetHistBinFractCheckBox->isChecked();
  b.bSingleSlice = SingleSliceCheckBox->isChecked();
  b.iSlice = SliceSpinEdit->value();
  s.doDynStats = GetDynRoiStatsCheckBox->isChecked();
}

// Writes the defaults into the settings first and then refills the tab from them, so the controls
// and the settings agree afterwards. The fields pixInclude, showStatsSettings, histBinFract and
// doDynStats are not reset and keep their stored values.
void TBatchRoiTab::RoiStatsDefaultBtnClick() {
  StatSettings &s = Batch().fStatSettings;
  s.doMean = s.doSD = s.doMedian = true;
  s.doIQR = s.doPercentiles = false;
  s.iPercentExcluded = 5;
  s.doPercentileMeans = s.doHistogram = s.doMinMax = true;
  s.doMaskVol = false;
  s.doMaskVoxCount = true;
  s.ExclNegative = s.ExclZeros = s.ExclHighOutliers = s.ExclLowOutliers = s.applyCutoff = false;
  s.cutoff = 0.05f;
  s.showFileSpecs = true;
  s.histBins = 100;
  s.histContinuous = false;
  s.histMaxX = 20;
  s.histMinX = 0;
  s.histAllPosX = s.histAllNegX = false;
  s.histLowPass = true;
  // This reloads the whole tab and not just the statistics page, so file names and masks are also
  // shown as the settings hold them.
  initRoiAnalysisOptions();
}

void TBatchRoiTab::ExportPixelValuesCheckBoxClick() {
  PixelValueFileNameEdit->setEnabled(ExportPixelValuesCheckBox->isChecked());
}

void TBatchRoiTab::scanForRoiAnalysisFiles() {
  plat::TStringList *files = form->getImgList();
  // This test has to come before StartSearch, which clears the list without checking it.
  if (!files)
    return;
  const std::vector<std::string> folders = StartSearch(form);
  std::string names[6];
  // The edits are read once, after the search has started and before the loop, so every folder is
  // tested against the same names.
  for (int i = 0; i < 6; ++i)
    names[i] = S(ImMapEdits[i]->text());
  const std::string mask = S(RoiBrainMaskEdit->text());
  for (const std::string &folder : folders) {
    // An inclusion mask that was entered is required: a folder without it contributes no images at
    // all. An empty mask edit switches the condition off.
    if (!mask.empty() && !batchroi::AnyFileMatches(folder, mask))
      continue;
    // Unused edits are skipped. A match adds a single entry made from the name as typed, not from
    // the file that was found.
    for (const std::string &name : names)
      if (!name.empty() && batchroi::AnyFileMatches(folder, name))
        files->Add(folder + "/" + name);
  }
  ShowFileList(form, "Image files detected: ");
}

void TBatchRoiTab::initROIAnalysis() {
  if (!HaveFiles(form))
    return;
  // The plugin call below takes no arguments, so the current state of the controls has to be in
  // the batch settings before it is made.
  setRoiAttrib();
  // Without a plugin no analysis runs, yet CloseAll is still called.
  if (BatchPluginInstance *plugin = form->batchPlugin())
    plugin->executeROIAnalysis();
  CloseAll(form);
}

// ---- Dice Coefficient

TBatchDiceTab::TBatchDiceTab(TBatchSettingsForm *form, QWidget *sheet) : form(form) {
  auto *outer = new QVBoxLayout(sheet);
  auto *group = new QGroupBox("File specs");
  auto *f = new QFormLayout(group);
  // This tab has no step that loads settings; the texts given here are its starting values.
  RefMaskEdit = Named(new QLineEdit("RefMask.nii"), "RefMaskEdit");
  f->addRow("Reference mask:", RefMaskEdit);
  static const char *const names[] = {"MaskEdit1", "MaskEdit2", "MaskEdit3", "MaskEdit4"};
  for (int i = 0; i < 4; ++i) {
    // Only the first mask starts with a name. The other three start empty, which the scan takes as
    // not used.
    MaskEdits[i] = Named(new QLineEdit(i == 0 ? "Mask1.nii" : ""), names[i]);
    f->addRow(Q("Mask #" + std::to_string(i + 1) + ":"), MaskEdits[i]);
  }
  outer->addWidget(group);
  outer->addStretch(1);
}

// Unlike the ROI scan this one lists folders, not files. The file names are the same for each
// folder and travel separately, through pDCFiles in the batch settings.
void TBatchDiceTab::scanForDCAnalysisFiles() {
  plat::TStringList *files = form->getImgList();
  if (!files)
    return;
  const std::vector<std::string> folders = StartSearch(form);
  const std::string reference = S(RefMaskEdit->text());
  std::string masks[4];
  for (int i = 0; i < 4; ++i)
    masks[i] = S(MaskEdits[i]->text());
  for (const std::string &folder : folders) {
    if (!batchroi::AnyFileMatches(folder, reference))
      continue;
    // A folder qualifies only if every mask that was entered is found in it; an empty edit counts
    // as present. With Mask1.nii and Mask3.nii entered, a folder holding just Mask1.nii is left
    // out. Once one is missing, the short circuit spares the remaining file lookups.
    bool present = true;
    for (const std::string &mask : masks)
      present = present && (mask.empty() || batchroi::AnyFileMatches(folder, mask));
    if (!present)
      continue;
    // A name given only for mask #4 lists no folder.
    if (!masks[0].empty() || !masks[1].empty() || !masks[2].empty())
      files->Add(folder);
  }
  // A search without a hit leaves the names of an earlier one in place. They are not used by a run
  // from this tab, because the empty list stops it in HaveFiles.
  if (files->Count() > 0) {
    TBatchAttrib &b = Batch();
    if (!b.pDCFiles)
      b.pDCFiles = &DiceNames();
    // The same list serves one search after another, so old names have to go first or they would
    // pile up.
    b.pDCFiles->Clear();
    // The reference goes in first, so entry 0 is the reference and the masks follow in edit order
    // with empty ones closed up. Mask1.nii, an empty edit and Mask3.nii give RefMask.nii,
    // Mask1.nii, Mask3.nii.
    b.pDCFiles->Add(reference);
    for (const std::string &mask : masks)
      if (!mask.empty())
        b.pDCFiles->Add(mask);
  }
  ShowFileList(form, "Valid mask directories detected: ");
}

// Nothing is read from the edits here, because the scan has already stored the names. A name
// changed after the scan is picked up by the next scan.
void TBatchDiceTab::initDCAnalysis() {
  if (!HaveFiles(form))
    return;
  if (BatchPluginInstance *plugin = form->batchPlugin())
    plugin->executeDCAnalysis();
  CloseAll(form);
}

void InstallBatchRoiScreen(bool install) {
  if (!install) {
    // Assigning null empties the stored function, so the dialog is no longer offered through it.
    batchroi::tableSaveDialog() = nullptr;
    return;
  }
  // The lambda captures nothing, so it does not depend on a batch window being open.
  batchroi::tableSaveDialog() = [](const std::string &start, std::string &path) {
    // A relative start name is joined to the working directory, which a scan has set to the base
    // folder; an absolute one is used unchanged.
    const QString chosen = QFileDialog::getSaveFileName(
        nullptr, "Save data", QDir::current().filePath(Q(start)), "Text files (*.txt);;All files (*)");
    // Cancelling gives an empty string, and path is overwritten even then. Callers should use it
    // only when the result is true.
    path = S(chosen);
    return !chosen.isEmpty();
  };
}
