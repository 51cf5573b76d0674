/*
 * Carries values between the controls of two batch tabs and the shared settings object behind
 * Batch(), and starts the matching plugin runs. A constructor builds the controls on a sheet that
 * already has a grid, an options method copies the settings into them, and an attrib method copies
 * them back. The start methods first ask the form for case folders, then store the controls and
 * call the plugin last, so the run begins with the settings as shown. The input folder edits
 * belong to the form and are borrowed here. The downsampling tab also writes to the ArithmAttrib
 * singleton.
 */
#include "plugins/runqueue/ui/TBatchArithmTabs.h"
#include "plugins/runqueue/ui/TBatchTabParts.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using namespace batchtab;

// The item order matters: index 0 is Dicom and 1 is NiFTI, and the methods below test and store
// these indices.
QComboBox *TypeCombo(const char *name) {
  auto *combo = Named(new QComboBox, name);
  combo->addItems({"Dicom", "NiFTI"});
  return combo;
}

// A new form layout below the input folder edit the window put on the sheet.
QVBoxLayout *Body(QWidget *sheet) {
  // The sheet must already have a QGridLayout, since this cast is not checked at run time. The
  // body spans three columns of row 1, and the empty row 2 takes the spare height so that the
  // fields stay together at the top.
  auto *grid = static_cast<QGridLayout *>(sheet->layout());
  auto *body = new QVBoxLayout;
  grid->addLayout(body, 1, 0, 1, 3);
  grid->setRowStretch(1, 0);
  grid->setRowStretch(2, 1);
  return body;
}

// A buffer name without its extension (the text from the last "." of the file name on).
std::string WithoutExtension(const std::string &name) {
  const auto dot = name.rfind('.');
  const auto separator = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: in "v1.2/roi" the dot is at 2 and the
  // slash at 4, so the name comes back whole. "a.b.c" becomes "a.b".
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return name;
  return name.substr(0, dot);
}

} // namespace

// ---- Downsampling

TBatchArithmTab::TBatchArithmTab(TBatchSettingsForm *form, QWidget *sheet)
    : arithmIpBaseDirEdit(form->arithmIpBaseDirEdit), form(form) {
  auto *fields = new QFormLayout;
  // Attached to the sheet before the rows are added, so the widgets below get the sheet as their
  // parent and are destroyed with it.
  Body(sheet)->addLayout(fields);
  arithmIpDataTypeComboBox = TypeCombo("arithmIpDataTypeComboBox");
  arithmIpDataExtEdit = Named(new QLineEdit(".nii"), "arithmIpDataExtEdit");
  arithmOpDataTypeComboBox = TypeCombo("arithmOpDataTypeComboBox");
  arithmOpDataSubdirEdit = Named(new QLineEdit(".\\"), "arithmOpDataSubdirEdit");
  arithmPrefixEdit = Named(new QLineEdit("prefix_"), "arithmPrefixEdit");
  ImAvgSpinEdit = Named(new QSpinBox, "ImAvgSpinEdit");
  // setValue clamps to this range, so a stored factor of 0 shows as 1 and is written back as 1.
  ImAvgSpinEdit->setRange(1, 1000);
  doMPRReformatCheckBox = Named(new QCheckBox("Make axial MPRs"), "doMPRReformatCheckBox");
  fields->addRow("Input Image type:", arithmIpDataTypeComboBox);
  fields->addRow("Image file extension:", arithmIpDataExtEdit);
  fields->addRow("Output Image type:", arithmOpDataTypeComboBox);
  fields->addRow("Output directory:", arithmOpDataSubdirEdit);
  fields->addRow("Saved files prefix:", arithmPrefixEdit);
  fields->addRow("Downsample slice thickness by factor:", ImAvgSpinEdit);
  fields->addRow(doMPRReformatCheckBox);
  // The tab is not a QObject, so the connection lasts as long as the combo box, and the tab must
  // live at least as long.
  QObject::connect(arithmIpDataTypeComboBox, qOverload<int>(&QComboBox::activated), arithmIpDataTypeComboBox,
                   [this] { arithmIpDataTypeComboBoxChange(); });
}

void TBatchArithmTab::initArithmOptions() {
  const TBatchAttrib &b = Batch();
  arithmIpBaseDirEdit->setText(Q(b.sArithmIpBaseDir));
  arithmIpDataTypeComboBox->setCurrentIndex(b.arithmIpFileType);
  // Setting the index from code sends no activated signal, so the handler is called by hand to
  // bring the extension in line with the loaded type.
  arithmIpDataTypeComboBoxChange();
  // The output type is stored as a code and not as an index: 6 is Dicom, 1 is NiFTI. Another value
  // leaves the selection as it was.
  if (b.arithmOpFileType == 6)
    arithmOpDataTypeComboBox->setCurrentIndex(0);
  else if (b.arithmOpFileType == 1)
    arithmOpDataTypeComboBox->setCurrentIndex(1);
  arithmOpDataSubdirEdit->setText(Q(b.sArithmOpSubDir));
  arithmPrefixEdit->setText(Q(b.sArithmPrefix));
  ImAvgSpinEdit->setValue(b.iImAvg);
}

// Replaces an extension typed by the user, even when the same type is picked again. With no
// selection (index -1) the text stays.
void TBatchArithmTab::arithmIpDataTypeComboBoxChange() {
  if (arithmIpDataTypeComboBox->currentIndex() == 0)
    arithmIpDataExtEdit->setText(".dcm");
  else if (arithmIpDataTypeComboBox->currentIndex() == 1)
    arithmIpDataExtEdit->setText(".nii");
}

void TBatchArithmTab::setArithmAttrib() {
  form->setPreProcessAttrib();
  TBatchAttrib &b = Batch();
  b.sArithmIpBaseDir = S(arithmIpBaseDirEdit->text());
  b.arithmIpFileType = arithmIpDataTypeComboBox->currentIndex();
  b.sArithmExt = S(arithmIpDataExtEdit->text());
  b.arithmOpFileType = arithmOpDataTypeComboBox->currentIndex() == 0 ? 6 : 1;
  b.sArithmOpSubDir = S(arithmOpDataSubdirEdit->text());
  b.sArithmPrefix = S(arithmPrefixEdit->text());
  b.iImAvg = ImAvgSpinEdit->value();
  b.bDoMPRReformat = doMPRReformatCheckBox->isChecked();
  ArithmAttrib &arithm = *ArithmAttrib::GetInstance();
  // The block size follows the factor: 4 gives blockSize 4 and blockOffset 0. All three fields are
  // set anew because the singleton may still hold values from elsewhere.
  arithm.imArithmType = 3;
  arithm.blockSize = b.iImAvg;
  arithm.blockOffset = 0;
  // NiFTI files bring no DICOM header along, so for Dicom output the attributes have to come from
  // the form's conversion values. In the other type combinations bAddRunNo keeps its earlier
  // value.
  if (b.arithmOpFileType == 6 && b.arithmIpFileType == 1) {
    batchrules::RebuildDicomAttr(form->imgConvValues(), b);
    b.bAddRunNo = form->AddRunnNoCheckBox->isChecked();
  }
}

void TBatchArithmTab::initArithmAnalysis() {
  if (!form->haveCaseFolders())
    return;
  // Without a plugin the settings are still stored, but nothing runs.
  setArithmAttrib();
  if (BatchPluginInstance *plugin = form->getPlugin())
    plugin->executeArithmAnalysis();
}

// ---- Normalize and Mask

TBatchNormAndMaskTab::TBatchNormAndMaskTab(TBatchSettingsForm *form, QWidget *sheet)
    : nrmIpDirEdit(form->nrmIpDirEdit), form(form) {
  QVBoxLayout *body = Body(sheet);
  auto *norm = Named(new QGroupBox("Ref tissue normalization"), "NormGroupBox");
  auto *normLayout = new QFormLayout(norm);
  nrmDoNormalizeCheckBox = Named(new QCheckBox("Perform normalization"), "nrmDoNormalizeCheckBox");
  nrmNormRoiBufEdit = Named(new QLineEdit("normROI"), "nrmNormRoiBufEdit");
  auto *scope = Named(new QGroupBox("ref ROI scope"), "RadioGroup2");
  auto *scopeLayout = new QVBoxLayout(scope);
  nrmCurrentROIRadioButton = Named(new QRadioButton("Current ROI (per slice)"), "nrmCurrentROIRadioButton");
  nrmAvgROIRadioButton = Named(new QRadioButton("Avg ROI (all slices)"), "nrmAvgROIRadioButton");
  // Both buttons get the same group box as parent, which makes them exclude each other.
  scopeLayout->addWidget(nrmCurrentROIRadioButton);
  scopeLayout->addWidget(nrmAvgROIRadioButton);
  normLayout->addRow(nrmDoNormalizeCheckBox);
  normLayout->addRow("Ref tissue ROI buffer:", nrmNormRoiBufEdit);
  normLayout->addRow(scope);

  auto *mask = Named(new QGroupBox("ROI mask"), "MaskGroupBox");
  auto *maskLayout = new QFormLayout(mask);
  nrmDoRoiMaskCheckBox = Named(new QCheckBox("Perform ROI masking"), "nrmDoRoiMaskCheckBox");
  nrmMaskROIBufEdit = Named(new QLineEdit("maskROI"), "nrmMaskROIBufEdit");
  nrmIsBinaryRoiMaskCheckBox = Named(new QCheckBox("Make binary mask"), "nrmIsBinaryRoiMaskCheckBox");
  maskLayout->addRow(nrmDoRoiMaskCheckBox);
  maskLayout->addRow(" ROI buffer", nrmMaskROIBufEdit);
  maskLayout->addRow(nrmIsBinaryRoiMaskCheckBox);

  auto *files = Named(new QGroupBox("File / dir specs"), "FileDirGroupBox");
  auto *filesLayout = new QFormLayout(files);
  nrmOpPrefixEdit = Named(new QLineEdit("masked_"), "nrmOpPrefixEdit");
  nrmOpSubDirEdit = Named(new QLineEdit("opDir"), "nrmOpSubDirEdit");
  filesLayout->addRow("Output image prefix:", nrmOpPrefixEdit);
  filesLayout->addRow("Output directory:", nrmOpSubDirEdit);
  body->addWidget(norm);
  body->addWidget(mask);
  body->addWidget(files);
}

void TBatchNormAndMaskTab::initNormalizeAndMaskOptions() {
  const TBatchAttrib &b = Batch();
  nrmIpDirEdit->setText(Q(b.sNrmIpDir));
  nrmOpSubDirEdit->setText(Q(b.sNrmOpSubDir));
  nrmOpPrefixEdit->setText(Q(b.sNrmOpPrefix));
  nrmDoNormalizeCheckBox->setChecked(b.bNrmDoNormalize);
  nrmDoRoiMaskCheckBox->setChecked(b.bNrmDoRoiMask);
  nrmIsBinaryRoiMaskCheckBox->setChecked(b.bNrmIsBinaryRoiMask);
  // Both buttons have to be set: Qt ignores setChecked(false) on the checked button of an
  // exclusive pair. If the average button was on and the flag is false, it goes off only when the
  // other one is checked.
  nrmAvgROIRadioButton->setChecked(b.bNrmAvgROI);
  nrmCurrentROIRadioButton->setChecked(!b.bNrmAvgROI);
  nrmNormRoiBufEdit->setText(Q(b.sNrmNormRoiBuf));
  nrmMaskROIBufEdit->setText(Q(b.sNrmMaskRoiBuf));
}

void TBatchNormAndMaskTab::setNormalizeAndMaskAttrib() {
  TBatchAttrib &b = Batch();
  // The question appears only when the box is ticked. A result of 2 stores false, while the box
  // itself stays ticked and the fields below are read either way.
  b.bNrmIsBinaryRoiMask =
      nrmIsBinaryRoiMaskCheckBox->isChecked() &&
      showGeneralMessage(
          itWarning, dtOKCancel, "Velmorane",
          "Binary ROI mask will be created an underlying pixel values will be lost. Continue?") != 2;
  b.bNrmAvgROI = nrmAvgROIRadioButton->isChecked();
  b.sNrmIpDir = S(nrmIpDirEdit->text());
  b.sNrmOpSubDir = S(nrmOpSubDirEdit->text());
  b.sNrmOpPrefix = S(nrmOpPrefixEdit->text());
  b.bNrmDoNormalize = nrmDoNormalizeCheckBox->isChecked();
  b.bNrmDoRoiMask = nrmDoRoiMaskCheckBox->isChecked();
  // The settings hold buffer names without extension, so a typed "normROI.x" is stored as
  // "normROI".
  b.sNrmNormRoiBuf = WithoutExtension(S(nrmNormRoiBufEdit->text()));
  b.sNrmMaskRoiBuf = WithoutExtension(S(nrmMaskROIBufEdit->text()));
}

void TBatchNormAndMaskTab::initNormalizeAndMask() {
  if (!form->haveCaseFolders())
    return;
  // Checked before the controls are read, so that an empty job neither changes the settings nor
  // raises the binary mask question.
  if (!nrmDoNormalizeCheckBox->isChecked() && !nrmDoRoiMaskCheckBox->isChecked()) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "Nothing to do!");
    return;
  }
  setNormalizeAndMaskAttrib();
  if (BatchPluginInstance *plugin = form->getPlugin())
    plugin->executeNormalizeAndMask();
}
