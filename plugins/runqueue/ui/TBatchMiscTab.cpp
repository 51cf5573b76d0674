/*
 * Builds the page that describes a mask run, with an input label image, an output name and up to
 * three value ranges, and moves those values between its widgets and the shared batch settings.
 * The constructor creates the widgets, connects the label lists and ends by loading the settings.
 * Choosing a label changes widgets only, so the settings learn of it when setMiscAttrib stores the
 * page. A start from this tab stores the page first, then lets the plugin run, then has the main
 * window close what it shows.
 */
#include "plugins/runqueue/ui/TBatchMiscTab.h"
#include "plugins/runqueue/ui/TBatchTabParts.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchMisc.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace {

using namespace batchtab;

// Label values and range widths as 16-bit label images hold them.
QSpinBox *RangeSpin(const char *name, int low) {
  auto *spin = Named(new QSpinBox, name);
  // The spin box clamps what it is given: a stored 40000 is shown, and later stored back, as
  // 32767.
  spin->setRange(low, 32767);
  return spin;
}

// A list of the labels showing its design text until an entry is chosen;
// the text cannot be typed over.
QComboBox *LabelList(const char *name) {
  auto *list = Named(new QComboBox, name);
  // Only an editable combo box has a line edit, which the read-only setting and the design text
  // below rely on.
  list->setEditable(true);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->lineEdit()->setReadOnly(true);
  for (const std::string &entry : batchmisc::FSLabelEntries())
    list->addItem(Q(entry));
  // Filling an empty list selects its first entry, so the selection is cleared again. The design
  // text must come after this, because changing the index rewrites the edit text.
  list->setCurrentIndex(-1);
  list->setEditText(batchmisc::kLabelListText);
  return list;
}

} // namespace

TBatchMiscTab::TBatchMiscTab(TBatchSettingsForm *form, BatchPluginInstance *plugin, QWidget *page)
    : QObject(form), form(form), plugin(plugin) {
  auto *layout = new QVBoxLayout(page);
  auto *files = new QGroupBox("File / dir specs");
  auto *filesGrid = new QGridLayout(files);
  const std::pair<QLineEdit **, std::array<const char *, 3>> edits[] = {
      {&MiscIpDirEdit, {"MiscIpDirEdit", "Input image subdir:", "mask"}},
      {&MiscIpFileNameEdit, {"MiscIpFileNameEdit", "Input image filename", "ref"}},
      {&MiscOpDirEdit, {"MiscOpDirEdit", "Output subdir:", ".\\"}},
      {&MiscOpFileNameEdit, {"MiscOpFileNameEdit", "Output mask filename", "prefix_"}},
  };
  int row = 0;
  // Writes each new widget through the stored member address, so the members are unset before this
  // loop. The texts given here last until initMiscOptions replaces them at the end of the
  // constructor.
  for (const auto &[edit, texts] : edits) {
    *edit = Named(new QLineEdit(texts[2]), texts[0]);
    filesGrid->addWidget(new QLabel(texts[1]), row, 0);
    filesGrid->addWidget(*edit, row++, 1);
  }
  // The window shares this widget rather than a copy; the assignment has to follow the loop that
  // creates it.
  form->MiscIpDirEdit = MiscIpDirEdit;
  layout->addWidget(files);

  auto *ranges = new QGroupBox("Pixel rangesegmentation");
  auto *rangesGrid = new QGridLayout(ranges);
  // One row of the range table. The names are, in order, the switch's object name, its caption,
  // and the object names of the min, range and list widgets.
  struct Segment {
    QCheckBox **use;
    QSpinBox **min, **range;
    QComboBox **list;
    const char *names[5];
  };
  const Segment segments[] = {
      {&UseRange1CheckBox,
       &Range1MinSpinEdit,
       &Range1SpinEdit,
       &FSSegment1ComboBox,
       {"UseRange1CheckBox", "Segment #1", "Range1MinSpinEdit", "Range1SpinEdit", "FSSegment1ComboBox"}},
      {&UseRange2CheckBox,
       &Range2MinSpinEdit,
       &Range2SpinEdit,
       &FSSegment2ComboBox,
       {"UseRange2CheckBox", "Segment #2", "Range2MinSpinEdit", "Range2SpinEdit", "FSSegment2ComboBox"}},
      {&UseRange3CheckBox,
       &Range3MinSpinEdit,
       &Range3SpinEdit,
       &FSSegment3ComboBox,
       {"UseRange3CheckBox", "Segment  #3", "Range3MinSpinEdit", "Range3SpinEdit", "FSSegment3ComboBox"}},
  };
  row = 0;
  for (const Segment &s : segments) {
    *s.use = Named(new QCheckBox(s.names[1]), s.names[0]);
    *s.min = RangeSpin(s.names[2], -32768);
    *s.range = RangeSpin(s.names[3], 0);
    *s.list = LabelList(s.names[4]);
    rangesGrid->addWidget(*s.use, row, 0);
    rangesGrid->addWidget(new QLabel("Min:"), row, 1);
    rangesGrid->addWidget(*s.min, row, 2);
    rangesGrid->addWidget(new QLabel("Range:"), row, 3);
    rangesGrid->addWidget(*s.range, row, 4);
    rangesGrid->addWidget(*s.list, row++, 5);
  }
  rangesGrid->setColumnStretch(5, 1);
  layout->addWidget(ranges);
  layout->addStretch(1);
  // Segment 1 always takes part in the mask; its switch is shown checked.
  UseRange1CheckBox->setChecked(true);

  // The activated signal comes from a user's choice, not from setCurrentIndex, so preparing the
  // lists in code never overwrites a range.
  connect(FSSegment1ComboBox, qOverload<int>(&QComboBox::activated), this,
          [this] { FSSegment1ComboBoxChange(); });
  connect(FSSegment2ComboBox, qOverload<int>(&QComboBox::activated), this,
          [this] { FSSegment2ComboBoxChange(); });
  connect(FSSegment3ComboBox, qOverload<int>(&QComboBox::activated), this,
          [this] { FSSegment3ComboBoxChange(); });
  initMiscOptions();
}

// Loads the settings into the widgets. The label lists are not touched: a loaded minimum is not
// matched back to a label, so a list keeps the text it had.
void TBatchMiscTab::initMiscOptions() {
  const TBatchAttrib &b = Batch();
  UseRange2CheckBox->setChecked(b.bUseRange2);
  UseRange3CheckBox->setChecked(b.bUseRange3);
  const std::pair<QSpinBox *, int> values[] = {
      {Range1MinSpinEdit, b.iRange1Min}, {Range1SpinEdit, b.iRange1},       {Range2MinSpinEdit, b.iRange2Min},
      {Range2SpinEdit, b.iRange2},       {Range3MinSpinEdit, b.iRange3Min}, {Range3SpinEdit, b.iRange3},
  };
  for (const auto &[spin, value] : values)
    spin->setValue(value);
  MiscIpDirEdit->setText(Q(b.sMiscIpDir));
  MiscIpFileNameEdit->setText(Q(b.sMiscIpFileName));
  MiscOpDirEdit->setText(Q(b.sMiscOpDir));
  MiscOpFileNameEdit->setText(Q(b.sMiscOpFileName));
}

void TBatchMiscTab::setMiscAttrib() {
  TBatchAttrib &b = Batch();
  b.bUseRange2 = UseRange2CheckBox->isChecked();
  b.bUseRange3 = UseRange3CheckBox->isChecked();
  b.iRange1Min = Range1MinSpinEdit->value();
  b.iRange1 = Range1SpinEdit->value();
  b.iRange2Min = Range2MinSpinEdit->value();
  b.iRange2 = Range2SpinEdit->value();
  b.iRange3Min = Range3MinSpinEdit->value();
  b.iRange3 = Range3SpinEdit->value();
  b.sMiscIpDir = S(MiscIpDirEdit->text());
  b.sMiscIpFileName = S(MiscIpFileNameEdit->text());
  b.sMiscOpDir = S(MiscOpDirEdit->text());
  b.sMiscOpFileName = S(MiscOpFileNameEdit->text());
}

// Needs at least one case directory; without one it reports this and leaves the settings
// unchanged. The page is stored before the plugin call because that call takes no arguments.
void TBatchMiscTab::initMiscAnalysis() {
  plat::TStringList *cases = form->getDirList();
  if (!cases || cases->Count() == 0) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "No image directories detected");
    return;
  }
  setMiscAttrib();
  if (plugin)
    plugin->executeMiscAnalysis();
  VLMHostInterface *host = form->getHost();
  if (MainFormInterface *mainForm = host ? host->getMainFormIF() : nullptr)
    mainForm->closeAll();
}

// Replaces both numbers of the segment: choosing an entry numbered 17 gives min 17 and range 1,
// whatever range was set before.
std::string TBatchMiscTab::chooseLabel(QComboBox *list, QSpinBox *min, QSpinBox *range) {
  const batchmisc::LabelEntry entry = batchmisc::ParseLabelEntry(S(list->currentText()));
  min->setValue(entry.number);
  range->setValue(1);
  return entry.name;
}

// Segment 1 also names the mask, so a file name typed earlier is replaced; a label named X gives
// X.nii.
void TBatchMiscTab::FSSegment1ComboBoxChange() {
  const std::string name = chooseLabel(FSSegment1ComboBox, Range1MinSpinEdit, Range1SpinEdit);
  MiscOpFileNameEdit->setText(Q(name + ".nii"));
}

// Drops the returned name, so the output name stays as it is. The segment's own switch is not
// ticked here either.
void TBatchMiscTab::FSSegment2ComboBoxChange() {
  chooseLabel(FSSegment2ComboBox, Range2MinSpinEdit, Range2SpinEdit);
}

void TBatchMiscTab::FSSegment3ComboBoxChange() {
  chooseLabel(FSSegment3ComboBox, Range3MinSpinEdit, Range3SpinEdit);
}
