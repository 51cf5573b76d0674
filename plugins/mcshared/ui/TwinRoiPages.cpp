/*
 * Builds the widgets of the ROI statistics page and the region rows of the dynamic page, keeps a
 * pointer to each input in a member, and copies values between those widgets and a
 * TwinPanelControls. The four Build methods fill separate sets of members. GatherRoiPages and
 * ScatterRoiPages use pointers from all four sets without a null test, so each Build method has to
 * run before either of them. Gather reads widgets into the struct and Scatter writes the struct
 * back.
 */
#include "plugins/mcshared/ui/TwinRoiPages.h"

#include "plugins/mcshared/TwinVolRendPanel.h"
#include "plugins/mcshared/ui/TwinFormParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace twin_form;

void TwinRoiPages::BuildRoiStatsPage(QWidget *p, QVBoxLayout *roi) {
  StatsGroupBox = Named(new QGroupBox("Active window: ", p), "StatsGroupBox");
  roi->addWidget(StatsGroupBox);
  auto *stats = new QVBoxLayout(StatsGroupBox);
  // Takes the member pointer by reference, so one call inside addRow both fills the member and
  // yields the widget for the row.
  auto readOnly = [&](QLineEdit *&e, const char *name) {
    e = Named(new QLineEdit(StatsGroupBox), name);
    e->setReadOnly(true);
    return e;
  };
  auto *values = new QGroupBox("ROI Stats: ", StatsGroupBox);
  stats->addWidget(values);
  auto *v = new QFormLayout(values);
  v->addRow("Mean", readOnly(MeanEdit1, "MeanEdit1"));
  v->addRow("Median", readOnly(MedianEdit1, "MedianEdit1"));
  v->addRow("SD", readOnly(SDEdit1, "SDEdit1"));
  v->addRow("Max", readOnly(MaxEdit1, "MaxEdit1"));
  v->addRow("Min", readOnly(MinEdit1, "MinEdit1"));
  auto *dims = new QGroupBox("ROI dimensions", StatsGroupBox);
  stats->addWidget(dims);
  auto *d = new QFormLayout(dims);
  d->addRow("Area (mm^2):", readOnly(RoiAreaEdit1, "RoiAreaEdit1"));
  d->addRow("Volume (mL):", readOnly(RoiVolEdit1, "RoiVolEdit1"));
  d->addRow("# voxels: ", readOnly(VoxCountEdit1, "VoxCountEdit1"));
  QHBoxLayout *r = Row(stats);
  DecimalsSpinEdit1 = Named(Spin(StatsGroupBox, 0, 8, 1), "DecimalsSpinEdit1");
  AutoDecCheckBox = Named(Check(StatsGroupBox, "Auto", true), "AutoDecCheckBox");
  Labelled(r, StatsGroupBox, "Number of decimals:", DecimalsSpinEdit1);
  r->addWidget(AutoDecCheckBox);
  CopyRoiStatsButton = Named(new QPushButton("Copy stats >>", StatsGroupBox), "CopyRoiStatsButton");
  r->addWidget(CopyRoiStatsButton);
  ROiExcludeZerovalsCheckBox =
      Named(Check(p, "Exclude zero-value pixels", true), "ROiExcludeZerovalsCheckBox");
  ROiExcludeZerovalsCheckBox->setToolTip("Exclude zero-value voxels from analysis");
  roi->addWidget(ROiExcludeZerovalsCheckBox);
  QVBoxLayout *source = Group(roi, p, "ROI source");
  // The group makes the two buttons exclusive whatever widget they end up under; it belongs to the
  // page and does not own the buttons.
  auto *sources = new QButtonGroup(p);
  RoiSourceImUdlRadioButton = Named(new QRadioButton("Image underlay ", p), "RoiSourceImUdlRadioButton");
  RoiSourceImOvlRadioButton = Named(new QRadioButton("Image overlay", p), "RoiSourceImOvlRadioButton");
  RoiSourceImOvlRadioButton->setToolTip("Get ROI statistics from image overlay");
  for (QRadioButton *b : {RoiSourceImUdlRadioButton, RoiSourceImOvlRadioButton}) {
    sources->addButton(b);
    source->addWidget(b);
  }
  // Gives the exclusive pair a defined start, so a Gather before any click reports
  // RoiSourceOverlay as false.
  RoiSourceImUdlRadioButton->setChecked(true);
  roi->addStretch();
}

void TwinRoiPages::BuildFixYaxisRow(QWidget *parent, QVBoxLayout *into) {
  QHBoxLayout *r = Row(into);
  FixYaxisCheckBox = Named(Check(parent, "Fix y-axis scale: "), "FixYaxisCheckBox");
  // The range a fixed axis takes; an automatic one shows its own in them.
  MinYEdit = Named(DSpin(parent, -1e9, 1e9, 0, 1, 3), "MinYEdit");
  MaxYEdit = Named(DSpin(parent, -1e9, 1e9, 0, 1, 3), "MaxYEdit");
  r->addWidget(FixYaxisCheckBox);
  Labelled(r, parent, "Min:", MinYEdit);
  Labelled(r, parent, "Max:", MaxYEdit);
}

void TwinRoiPages::BuildRoiSizeRow(QWidget *parent, QVBoxLayout *into) {
  QHBoxLayout *r = Row(into);
  ROISizeComboBox = Named(Combo(parent, {"1", "5", "9"}, 0), "ROISizeComboBox");
  // Any size may be typed; ROISizeComboBoxChange reads the text.
  ROISizeComboBox->setEditable(true);
  Labelled(r, parent, "Cursror trace ROI size (pixels): ", ROISizeComboBox);
}

void TwinRoiPages::BuildMarkerChoice(QWidget *parent, QVBoxLayout *into, const QStringList &items) {
  QHBoxLayout *r = Row(into);
  MarkedImageAsComboBox = Named(Combo(parent, items, 0), "MarkedImageAsComboBox");
  r->addWidget(new QLabel("Set marked (red line)  image number as:", parent));
  // A second row puts the choice under its caption instead of beside it.
  r = Row(into);
  r->addWidget(MarkedImageAsComboBox);
}

void TwinRoiPages::GatherRoiPages(TwinPanelControls &c) const {
  c.StatsCaption = StatsGroupBox->title().toStdString();
  // Pairs each edit with its string. ScatterRoiPages holds the same table in the other direction;
  // a pair changed in one only would move a value into another field on a round trip.
  const std::pair<QLineEdit *, std::string *> texts[] = {
      {MeanEdit1, &c.MeanText},     {MedianEdit1, &c.MedianText},    {SDEdit1, &c.SDText},
      {MaxEdit1, &c.MaxText},       {MinEdit1, &c.MinText},          {RoiAreaEdit1, &c.AreaText},
      {RoiVolEdit1, &c.VolumeText}, {VoxCountEdit1, &c.VoxCountText}};
  for (const auto &[edit, text] : texts)
    *text = edit->text().toStdString();
  c.Decimals = DecimalsSpinEdit1->value();
  c.AutoDec = AutoDecCheckBox->isChecked();
  // One button is enough to read, since the underlay is the opposite choice.
  c.RoiSourceOverlay = RoiSourceImOvlRadioButton->isChecked();
  c.ROiExcludeZerovals = ROiExcludeZerovalsCheckBox->isChecked();
  c.FixYaxis = FixYaxisCheckBox->isChecked();
  c.MinY = MinYEdit->value();
  c.MaxY = MaxYEdit->value();
  // The text is taken, not the index, because a typed size such as 7 need not be among the items
  // 1, 5 and 9.
  c.ROISizeText = ROISizeComboBox->currentText().toStdString();
  // Qt gives -1 here when the list has no items.
  c.MarkedImageAsIndex = MarkedImageAsComboBox->currentIndex();
}

void TwinRoiPages::ScatterRoiPages(const TwinPanelControls &c) {
  if (StatsGroupBox->title().toStdString() != c.StatsCaption)
    StatsGroupBox->setTitle(QString::fromStdString(c.StatsCaption));
  const std::pair<QLineEdit *, const std::string *> texts[] = {
      {MeanEdit1, &c.MeanText},     {MedianEdit1, &c.MedianText},    {SDEdit1, &c.SDText},
      {MaxEdit1, &c.MaxText},       {MinEdit1, &c.MinText},          {RoiAreaEdit1, &c.AreaText},
      {RoiVolEdit1, &c.VolumeText}, {VoxCountEdit1, &c.VoxCountText}};
  for (const auto &[edit, text] : texts)
    Put(edit, *text);
  // The spin box was built for 0 to 8.
  Put(DecimalsSpinEdit1, c.Decimals);
  AutoDecCheckBox->setChecked(c.AutoDec);
  // Qt refuses to uncheck the checked button of an exclusive group, so the choice moves by the
  // call that passes true: this one for the overlay, the next one for the underlay.
  Put(RoiSourceImOvlRadioButton, c.RoiSourceOverlay);
  Put(RoiSourceImUdlRadioButton, !c.RoiSourceOverlay);
  // Travels only from the panel to the page; Gather leaves RoiSourceEnabled as it was.
  RoiSourceImOvlRadioButton->setEnabled(c.RoiSourceEnabled);
  ROiExcludeZerovalsCheckBox->setChecked(c.ROiExcludeZerovals);
  FixYaxisCheckBox->setChecked(c.FixYaxis);
  Put(MinYEdit, c.MinY);
  Put(MaxYEdit, c.MaxY);
  // Rewriting equal text would send the cursor to the end while the user is still typing a size.
  if (ROISizeComboBox->currentText().toStdString() != c.ROISizeText)
    ROISizeComboBox->setCurrentText(QString::fromStdString(c.ROISizeText));
  Put(MarkedImageAsComboBox, c.MarkedImageAsIndex);
}
