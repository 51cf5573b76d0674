/*
 * Builds the controls of three batch tabs, moves their values into the shared settings and starts
 * their runs. Starts go through StartRun, which checks the window's case list, lets the tab store
 * its controls through a callback and then calls the given plugin method. The motion correction
 * and resample tabs load the settings at the end of their constructors, while the coregistration
 * tab starts from fixed texts and passes its fields on as one CoregValues object to the batchcoreg
 * functions. Some input folder fields belong to the window and are reached through the form
 * pointer. The last function sets or clears a hook that minimises series windows.
 */
#include "plugins/runqueue/ui/TBatchCoregTabs.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The settings are one shared object, so whatever a tab writes here is seen by everything else
// that reads the singleton.
TBatchAttrib &Batch() { return *TBatchAttrib::GetInstance(); }
// Both conversions use UTF-8, so folder names with non-ASCII characters survive the way into the
// settings and back.
QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

// A click into a field that has no focus yet selects the whole text; a
// click into the focused field places the caret as usual.
class SelectAllOnFirstClick : public QObject {
public:
  using QObject::QObject;
  // A press notes the field if it has no focus, and the release on that same field does the
  // selecting. The result is always false, so the edit still handles the events itself.
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
      return false;
    if (event->type() == QEvent::MouseButtonPress)
      clicked = edit->hasFocus() ? nullptr : edit;
    else if (event->type() == QEvent::MouseButtonRelease && clicked == edit) {
      // Done on release because the edit's own handling of the press places the caret and would
      // drop a selection made then.
      edit->selectAll();
      clicked = nullptr;
    }
    return false;
  }

private:
  // The field whose first click is under way, or null. It is only compared, never dereferenced, so
  // one filter can serve many fields.
  QLineEdit *clicked = nullptr;
};

// The edit is made without a parent; it gets one when its layout belongs to a page. The text is
// real content and not a placeholder, so an untouched field is read back as this text.
QLineEdit *Edit(const char *name, const char *text) {
  auto *edit = new QLineEdit(text);
  edit->setObjectName(name);
  return edit;
}

QComboBox *TypeCombo(const char *name, const QStringList &items) {
  auto *combo = new QComboBox;
  combo->setObjectName(name);
  combo->addItems(items);
  return combo;
}

// The grid of a page that holds its input folder field in row 0, its label
// given the tab's own caption.
QGridLayout *PageGrid(QWidget *page, const char *inputCaption) {
  // A page without a layout gets a new grid, in which row 0 is still empty; the caption is then
  // not shown, as there is no label to change.
  auto *grid = qobject_cast<QGridLayout *>(page->layout());
  if (!grid)
    grid = new QGridLayout(page);
  if (QLayoutItem *item = grid->itemAtPosition(0, 0))
    if (auto *label = qobject_cast<QLabel *>(item->widget()))
      label->setText(inputCaption);
  grid->setRowStretch(1, 0);
  return grid;
}

// A tab's "Process": refused without case folders; else the tab is read,
// the run started and, where asked, the image windows closed after it.
void StartRun(TBatchSettingsForm *form, const char *refusal, const std::function<void()> &read,
              void (BatchPluginInstance::*execute)(), bool closeAfter) {
  // A missing list counts as an empty one. The refusal comes before the callback, so the tab's
  // settings stay as they were.
  plat::TStringList *cases = form->getDirList();
  if (!cases || cases->Count() == 0) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", refusal);
    return;
  }
  // Must come before the plugin call, which takes no arguments: the controls reach the run by way
  // of the shared settings.
  read();
  if (BatchPluginInstance *plugin = form->getPlugin())
    (plugin->*execute)();
  // The host and its main form may both be missing; then no windows are closed.
  MainFormInterface *mainForm = form->getHost() ? form->getHost()->getMainFormIF() : nullptr;
  if (closeAfter && mainForm)
    mainForm->closeAll();
}

} // namespace

// ---- Coregistration

TBatchCoregTab::TBatchCoregTab(TBatchSettingsForm *form, QWidget *page) : QObject(page), form(form) {
  // The page is the parent of this object, so the tab is destroyed with its page and the
  // connections made below end with it.
  auto *layout = new QVBoxLayout(page);
  CoregInputComment = new QLabel(
      "The input series is coregistered to the reference series. When coregistration is done a copy of the "
      "input series is generated with the coregistration matrix in the image headers. The coregistration "
      "matrix of the reference series is set to 0. The output folder path must be given as a path relative "
      "to the input folders.");
  CoregInputComment->setObjectName("CoregInputComment");
  CoregInputComment->setWordWrap(true);
  layout->addWidget(CoregInputComment);

  auto *grid = new QGridLayout;
  CoregSourceFolderEdit1 = Edit("CoregSourceFolderEdit1", "Series to be registered");
  CoregSourceFolderEdit2 = Edit("CoregSourceFolderEdit2", "Series to be registered");
  CoregSourceFolderEdit3 = Edit("CoregSourceFolderEdit3", "Series to be registered");
  CoregSourceFolderEdit4 = Edit("CoregSourceFolderEdit4", "Series to be registered");
  CoregReferenceFolderEdit = Edit("CoregReferenceFolderEdit", "Reference series");
  CoregInputTypeComboBox = TypeCombo("CoregInputTypeComboBox", {"DICOM", "NIFTI"});
  CoregOutputTypeComboBox = TypeCombo("CoregOutputTypeComboBox", {"DICOM", "NIFTI"});
  CoregSourceOutputEdit = Edit("CoregSourceOutputEdit", ".\\");
  CoregFilePrefixEdit = Edit("CoregFilePrefixEdit", "Prefix_");
  BrainExtractCheckBox = new QCheckBox("Brain Extraction");
  BrainExtractCheckBox->setObjectName("BrainExtractCheckBox");
  CoregSaveBrainCheckBox = new QCheckBox("Save Extracted Brain Series");
  CoregSaveBrainCheckBox->setObjectName("CoregSaveBrainCheckBox");
  CoregSaveBrainCheckBox->setChecked(true);
  CoregBrainFolderLabel = new QLabel("Brain Series Folder (relative to reference output folder):");
  CoregBrainFolderLabel->setObjectName("CoregBrainFolderLabel");
  CoregBrainFolderEdit = Edit("CoregBrainFolderEdit", "ExtractedBrain");
  // The starting state matches an unticked brain extraction box: the save box is ticked but
  // hidden, along with its folder. It appears already ticked once extraction is switched on.
  CoregSaveBrainCheckBox->setVisible(false);
  CoregBrainFolderLabel->setVisible(false);
  CoregBrainFolderEdit->setVisible(false);

  grid->addWidget(new QLabel("Folder(s) of series \r\nto be registered"), 0, 0, 2, 1);
  grid->addWidget(CoregSourceFolderEdit1, 0, 1);
  grid->addWidget(CoregSourceFolderEdit2, 0, 2);
  grid->addWidget(CoregSourceFolderEdit3, 1, 1);
  grid->addWidget(CoregSourceFolderEdit4, 1, 2);
  grid->addWidget(new QLabel("Reference Series Folder (Cannot be 4D)"), 2, 0);
  grid->addWidget(CoregReferenceFolderEdit, 2, 1);
  grid->addWidget(new QLabel("Input type"), 3, 0);
  grid->addWidget(CoregInputTypeComboBox, 3, 1);
  grid->addWidget(new QLabel("Output type"), 4, 0);
  grid->addWidget(CoregOutputTypeComboBox, 4, 1);
  grid->addWidget(new QLabel("Folder for coregistered series"), 5, 0);
  grid->addWidget(CoregSourceOutputEdit, 5, 1);
  grid->addWidget(new QLabel("Output file prefix"), 6, 0);
  grid->addWidget(CoregFilePrefixEdit, 6, 1);
  grid->addWidget(BrainExtractCheckBox, 0, 3);
  grid->addWidget(CoregSaveBrainCheckBox, 1, 3);
  grid->addWidget(CoregBrainFolderLabel, 2, 3);
  grid->addWidget(CoregBrainFolderEdit, 3, 3);
  // Column 4 holds no widget and takes the spare width, which keeps the fields from being pulled
  // apart.
  grid->setColumnStretch(4, 1);
  layout->addLayout(grid);
  layout->addStretch(1);

  // One filter serves all the fields, since only one click can be under way at a time. The tab
  // owns it.
  auto *selectAll = new SelectAllOnFirstClick(this);
  for (QLineEdit *e :
       {CoregSourceFolderEdit1, CoregSourceFolderEdit2, CoregSourceFolderEdit3, CoregSourceFolderEdit4,
        CoregReferenceFolderEdit, CoregSourceOutputEdit, CoregFilePrefixEdit, CoregBrainFolderEdit}) {
    e->installEventFilter(selectAll);
    e->setMinimumWidth(190);
  }
  // currentIndexChanged also fires when code changes the index, so the output type stays in step
  // however the input type is set.
  connect(CoregInputTypeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { CoregInputTypeComboBoxChange(); });
  // clicked fires for the user's clicks but not for setChecked, so code that ticks these boxes
  // must call the handlers itself to update what is shown.
  connect(BrainExtractCheckBox, &QCheckBox::clicked, this, [this] { BrainExtractCheckBoxClick(); });
  connect(CoregSaveBrainCheckBox, &QCheckBox::clicked, this, [this] { CoregSaveBrainCheckBoxClick(); });
}

batchcoreg::CoregValues TBatchCoregTab::values() const {
  batchcoreg::CoregValues v;
  // There are four entries in field order, whether filled in or not. An untouched field gives
  // "Series to be registered" and a cleared one an empty string.
  v.sources = {S(CoregSourceFolderEdit1->text()), S(CoregSourceFolderEdit2->text()),
               S(CoregSourceFolderEdit3->text()), S(CoregSourceFolderEdit4->text())};
  v.reference = S(CoregReferenceFolderEdit->text());
  // The types are coded as 0 for DICOM and 1 for anything else. The comparison is with the item
  // text, so the spelling must match the items given in the constructor.
  v.inputType = CoregInputTypeComboBox->currentText() == "DICOM" ? 0 : 1;
  v.outputType = CoregOutputTypeComboBox->currentText() == "DICOM" ? 0 : 1;
  v.output = S(CoregSourceOutputEdit->text());
  v.prefix = S(CoregFilePrefixEdit->text());
  v.brainExtraction = BrainExtractCheckBox->isChecked();
  // A hidden box keeps its tick, so saveBrain can be true while brainExtraction is false. Taken
  // alone it does not mean that brains are extracted.
  v.saveBrain = CoregSaveBrainCheckBox->isChecked();
  v.brainFolder = S(CoregBrainFolderEdit->text());
  return v;
}

void TBatchCoregTab::CompileCoregSourceFolders(plat::TStringList *list) const {
  const batchcoreg::CoregValues v = values();
  // The namespace is needed here: without it the name would find this method itself. The braces
  // copy the source folders into the list type the function takes.
  batchcoreg::CompileCoregSourceFolders(list, {v.sources.begin(), v.sources.end()});
}

void TBatchCoregTab::setCoregAttrib() {
  // The fields go to two singletons, the batch settings and the coregistration settings, which are
  // passed together so that both come from the same reading of the controls.
  batchcoreg::setCoregAttrib(values(), Batch(), *TCoregAttrib::GetInstance());
}

void TBatchCoregTab::scanForCoregDirs() {
  plat::TStringList sources;
  CompileCoregSourceFolders(&sources);
  // The names and the partial match option are read once before the search, so every folder is
  // compared with the same values.
  const std::string reference = S(CoregReferenceFolderEdit->text());
  const bool partial = form->IncludePartialMatchCheckBox->isChecked();
  // The callback refers to local variables, so it may be used only while this call lasts. It picks
  // the case folders from the listed ones by the reference and source names; the first argument is
  // not used.
  form->scanForCaseDirs([&](const std::string &, const std::vector<std::string> &listed) {
    return batchcoreg::FindCoregCaseFolders(listed, reference, sources.Lines(), partial);
  });
}

void TBatchCoregTab::initCoreg() {
  StartRun(
      form, "No image files detected",
      [this] {
        // Called here because setCoregAttrib does not do it, unlike the attrib methods of the
        // other two tabs, which call it themselves. The false below leaves the image windows open
        // after the run.
        form->setPreProcessAttrib();
        setCoregAttrib();
      },
      &BatchPluginInstance::executeCoreg, false);
}

void TBatchCoregTab::CoregInputTypeComboBoxChange() {
  // NIFTI input forces NIFTI output and locks that choice. Going back to DICOM input unlocks the
  // box but does not restore the old choice: DICOM/DICOM becomes NIFTI/NIFTI and then DICOM/NIFTI.
  const bool nifti = CoregInputTypeComboBox->currentText() == "NIFTI";
  if (nifti)
    CoregOutputTypeComboBox->setCurrentIndex(CoregOutputTypeComboBox->findText("NIFTI"));
  CoregOutputTypeComboBox->setEnabled(!nifti);
}

void TBatchCoregTab::BrainExtractCheckBoxClick() {
  const bool on = BrainExtractCheckBox->isChecked();
  CoregSaveBrainCheckBox->setVisible(on);
  // The folder needs both ticks, so switching extraction off and on again brings back the same
  // fields as before.
  CoregBrainFolderLabel->setVisible(on && CoregSaveBrainCheckBox->isChecked());
  CoregBrainFolderEdit->setVisible(on && CoregSaveBrainCheckBox->isChecked());
}

void TBatchCoregTab::CoregSaveBrainCheckBoxClick() {
  // Extraction is not checked here, because this box can be clicked only while extraction is on
  // and the box is visible.
  const bool on = CoregSaveBrainCheckBox->isChecked();
  CoregBrainFolderLabel->setVisible(on);
  CoregBrainFolderEdit->setVisible(on);
}

// ---- Motion correction

TBatchMoCoTab::TBatchMoCoTab(TBatchSettingsForm *form, QWidget *page) : QObject(page), form(form) {
  QGridLayout *grid = PageGrid(page, "Input directory:");
  // The field belongs to the window and may be missing. Its starting text is set here, as
  // initMotionCorrOptions does not touch it.
  if (form->MoCoIPDirEdit)
    form->MoCoIPDirEdit->setText("Perf");
  MoCoFileTypeCombo = TypeCombo("MoCoFileTypeCombo", {"Dicom", "NiFTI"});
  MoCoFileExt = Edit("MoCoFileExt", ".dcm");
  MoCoPrefixEdit = Edit("MoCoPrefixEdit", "coreg_");
  MoCoDirEdit = Edit("MoCoDirEdit", ".\\");
  SplitMEDataCheckBox = new QCheckBox("Split double-echo data (dicom only)");
  SplitMEDataCheckBox->setObjectName("SplitMEDataCheckBox");
  SaveMCResultsCheckBox = new QCheckBox("Save motcion correction results");
  SaveMCResultsCheckBox->setObjectName("SaveMCResultsCheckBox");
  grid->addWidget(new QLabel("Motion correction: "), 1, 0);
  grid->addWidget(new QLabel("Input image type:"), 2, 0);
  grid->addWidget(MoCoFileTypeCombo, 2, 1);
  grid->addWidget(new QLabel("Image file extension:"), 3, 0);
  grid->addWidget(MoCoFileExt, 3, 1);
  grid->addWidget(new QLabel("Saved files prefix:"), 4, 0);
  grid->addWidget(MoCoPrefixEdit, 4, 1);
  grid->addWidget(new QLabel("Output directory:\n(rel to input directory)"), 5, 0);
  grid->addWidget(MoCoDirEdit, 5, 1);
  grid->addWidget(SplitMEDataCheckBox, 6, 0, 1, 2);
  grid->addWidget(SaveMCResultsCheckBox, 7, 0, 1, 2);
  grid->setRowStretch(8, 1);
  connect(MoCoFileTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { MoCoFileTypeComboChange(); });
  // Has to come last, because it writes to controls created above. It replaces most of their
  // starting texts with the stored settings.
  initMotionCorrOptions();
}

void TBatchMoCoTab::initMotionCorrOptions() {
  const TBatchAttrib &b = Batch();
  // Only 1 selects NiFTI; any other stored value shows as Dicom.
  MoCoFileTypeCombo->setCurrentIndex(b.mocoFileType == 1 ? 1 : 0);
  // The signal does not fire if the index stays the same. With Dicom stored and index 0 already
  // selected, only this call sets the extension and the split box.
  MoCoFileTypeComboChange();
  MoCoDirEdit->setText(Q(b.sMoCoDir));
  MoCoPrefixEdit->setText(Q(b.sMoCoPrefix));
  SplitMEDataCheckBox->setChecked(b.bSplitMEData);
  SaveMCResultsCheckBox->setChecked(b.bSaveMCResults);
}

void TBatchMoCoTab::MoCoFileTypeComboChange() {
  const bool nifti = MoCoFileTypeCombo->currentText() == "NiFTI";
  // Overwrites an extension typed by hand, so a custom one has to be entered after the type is
  // chosen.
  MoCoFileExt->setText(nifti ? ".nii" : ".dcm");
  // Echoes are told apart in DICOM headers only.
  SplitMEDataCheckBox->setEnabled(!nifti);
}

void TBatchMoCoTab::setMotionCorrAttrib() {
  form->setPreProcessAttrib();
  TBatchAttrib &b = Batch();
  b.mocoFileType = MoCoFileTypeCombo->currentIndex();
  b.sMoCoExt = S(MoCoFileExt->text());
  b.sMoCoPrefix = S(MoCoPrefixEdit->text());
  b.sMoCoDir = S(MoCoDirEdit->text());
  // Disabling the box does not clear its tick. If it is ticked for Dicom and the type is then
  // changed to NiFTI, the box still reads as checked, and the second test makes the stored value
  // false.
  b.bSplitMEData = SplitMEDataCheckBox->isChecked() && SplitMEDataCheckBox->isEnabled();
  b.bSaveMCResults = SaveMCResultsCheckBox->isChecked();
}

void TBatchMoCoTab::initMotionCorr() {
  // The image windows are closed after this run, as the last argument asks.
  StartRun(
      form, "No image directories detected", [this] { setMotionCorrAttrib(); },
      &BatchPluginInstance::executeMotionCorr, true);
}

// ---- Resample to ref

TBatchResampleTab::TBatchResampleTab(TBatchSettingsForm *form, QWidget *page) : QObject(page), form(form) {
  QGridLayout *grid = PageGrid(page, "Input data subdir name:");
  resampledPrefixEdit = Edit("resampledPrefixEdit", "prefix_");
  resampledDirEdit = Edit("resampledDirEdit", ".\\");
  resampleRefFileNameEdit = Edit("resampleRefFileNameEdit", "ref");
  resampleTargetFileNameEdit = Edit("resampleTargetFileNameEdit", "target");
  auto *interpolation = new QGroupBox("Interpolation:");
  auto *buttons = new QVBoxLayout(interpolation);
  NNIntpRadioButton = new QRadioButton("Nearest neighbour");
  NNIntpRadioButton->setObjectName("NNIntpRadioButton");
  triCbIntRadioButton = new QRadioButton("Tri-cubic");
  triCbIntRadioButton->setObjectName("triCbIntRadioButton");
  // The buttons share the group box as parent and so exclude each other; one is checked from the
  // start, so there is always a choice.
  triCbIntRadioButton->setChecked(true);
  buttons->addWidget(NNIntpRadioButton);
  buttons->addWidget(triCbIntRadioButton);
  grid->addWidget(new QLabel("Saved files prefix:"), 1, 0);
  grid->addWidget(resampledPrefixEdit, 1, 1);
  grid->addWidget(new QLabel("Output subdir:"), 2, 0);
  grid->addWidget(resampledDirEdit, 2, 1);
  grid->addWidget(new QLabel("Reference image filename:"), 3, 0);
  grid->addWidget(resampleRefFileNameEdit, 3, 1);
  grid->addWidget(new QLabel("Target image filename  (img to be resampled):"), 4, 0);
  grid->addWidget(resampleTargetFileNameEdit, 4, 1);
  // Spans rows 0 to 2 in the third column, beside the input folder row and the first two fields.
  grid->addWidget(interpolation, 0, 2, 3, 1);
  grid->addWidget(new QLabel("NB: all data must be in NIFTI format!"), 5, 0, 1, 2);
  grid->setRowStretch(6, 1);
  initResampleToRefOptions();
}

void TBatchResampleTab::initResampleToRefOptions() {
  const TBatchAttrib &b = Batch();
  // The window's field may be missing. It is then skipped here and in setResampleToRefAttrib,
  // where the stored folder stays unchanged.
  if (form->resampleIPSubDirEdit)
    form->resampleIPSubDirEdit->setText(Q(b.sResampleIpSubDir));
  resampledPrefixEdit->setText(Q(b.sResampledPrefix));
  resampledDirEdit->setText(Q(b.sResampledDir));
  resampleRefFileNameEdit->setText(Q(b.sResampleRefFileName));
  resampleTargetFileNameEdit->setText(Q(b.sResampleTargetFileName));
}

void TBatchResampleTab::setResampleToRefAttrib() {
  form->setPreProcessAttrib();
  TBatchAttrib &b = Batch();
  if (form->resampleIPSubDirEdit)
    b.sResampleIpSubDir = S(form->resampleIPSubDirEdit->text());
  b.sResampledPrefix = S(resampledPrefixEdit->text());
  b.sResampledDir = S(resampledDirEdit->text());
  b.sResampleRefFileName = S(resampleRefFileNameEdit->text());
  b.sResampleTargetFileName = S(resampleTargetFileNameEdit->text());
  // One flag is enough for the two buttons: false stands for tri-cubic.
  b.bResampleNN = NNIntpRadioButton->isChecked();
}

void TBatchResampleTab::initResampleToRef() {
  // Storing the fields is left to StartRun, so a refused start does not change the settings. After
  // a run the image windows are closed.
  StartRun(
      form, "No image directories detected", [this] { setResampleToRefAttrib(); },
      &BatchPluginInstance::executeResampleToRef, true);
}

void InstallBatchCoregScreen(bool install) {
  if (!install) {
    // Assigning through the returned reference empties the hook.
    batchcoreg::MinimizeSeriesWindow() = nullptr;
    return;
  }
  // The function captures nothing, so it does not depend on a batch window or tab still being
  // there when it is called.
  batchcoreg::MinimizeSeriesWindow() = [](WinDomainInterface *domain) {
    // A null domain or one without a component is ignored. window() goes up to the top-level
    // widget, so the whole window is minimised and not just the component inside it.
    if (QWidget *window = domain ? domain->getComponent() : nullptr)
      window->window()->showMinimized();
  };
}
