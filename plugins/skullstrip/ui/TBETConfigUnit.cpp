/*
 * Fills the brain extraction dialog from the static settings in TSegmentationAttrib and writes
 * edits straight back to them, so there is no separate apply step. Construction runs in a fixed
 * order: build the widgets, show the settings, then connect the signals. Later refreshes run with
 * the signals connected, so a shown value also comes back through the change handlers. The centre
 * and radius boxes work differently: they set flags and shape the active region of the image
 * window, and the numbers are taken from that region when the run starts. The domain, its window
 * and the plug-in may each be null, and the handlers check for that.
 */
#include "plugins/skullstrip/ui/TBETConfigUnit.h"

#include "pixstore/BaseWinInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/HintText.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <filesystem>

namespace {

using Attrib = TSegmentationAttrib;

// Empty unless a test has put a function here; SaveAs then opens the real file dialog. It is
// shared by all instances of the window.
TBETConfigUnit::SaveDialog gSaveDialog;

// The bar splits a hint: the text before it becomes the tool tip, the text after it the status
// tip. The parameter f is stored as a fraction but edited as a percentage, so a stored 0.1 reads
// 10.00 in the edit.
const QString kMatterHint = "Brain/non-brain matter threshold|The intensity threshold separating brain and "
                            "non-brain matter is calculated as (t_up - t_low) * f + t_low, where f is this "
                            "parameter.";
const QString kFractionalHint =
    "Fractional intensity threshold|The smaller the value the larger brain outlines.";
const QString kGradientHint =
    "Threshold gradient|Positive (negative) values create larger brain outlines at the bottom (top).";
const QString kIntersectionsHint =
    "Maximum number of intersections|Brain extraction is redone if number of intersections exceeds this "
    "number.";

// The parent owns the label, so callers pass the result straight to a layout and need not keep it.
QLabel *Label(const QString &text, QWidget *parent, const QString &hint = {}) {
  auto *label = new QLabel(text, parent);
  // The long captions take two lines in the narrow window.
  label->setWordWrap(true);
  if (!hint.isEmpty())
    SetHint(label, hint);
  return label;
}

// The Qt form of a "caption (*.ext)|*.ext" filter.
QString DialogFilter(const QString &filter) { return filter.section('|', 0, 0); }

} // namespace

// Holds no value and no logic: it only stacks two small buttons without a gap, 20 pixels high
// together, to sit against the right side of an edit. Connect gives the clicks their meaning.
TBETSpinButton::TBETSpinButton(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  UpButton = new QToolButton(this);
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {UpButton, DownButton}) {
    b->setFixedSize(16, 10);
    layout->addWidget(b);
  }
}

// Returns the function it replaces, so that a test can put the earlier one back when it is done.
// An empty function brings back the real file dialog.
TBETConfigUnit::SaveDialog TBETConfigUnit::setSaveDialog(SaveDialog dialog) {
  SaveDialog previous = std::move(gSaveDialog);
  gSaveDialog = std::move(dialog);
  return previous;
}

// Owner becomes the Qt parent and deletes the dialog with itself if nobody has done so before.
TBETConfigUnit::TBETConfigUnit(QWidget *owner, WinDomainInterface *domain, SegmentationPluginInstance *plugin)
    : QDialog(owner), fDomain(domain), fPlugin(plugin) {
  Build();
  // FormCreate
  SetAttribValues();
  // Connected last, so filling the controls above stores nothing. With the signals already live,
  // the two-decimal texts and the completed mesh path would be written over the settings as soon
  // as the window opened.
  Connect();
}

// Runs both for a direct delete and when the parent deletes the dialog, and makes the plug-in drop
// its pointer. The plug-in therefore has to live at least as long as this window.
TBETConfigUnit::~TBETConfigUnit() {
  if (fPlugin)
    fPlugin->ConfigUnitDeleted();
}

// Creates each control once and sets no parameter values. Controls made with the dialog as parent
// move to the group box whose layout takes them in, so hiding a group hides its controls too.
void TBETConfigUnit::Build() {
  setObjectName("TBETConfigUnit");
  setWindowTitle("Brain Extraction Configuration");
  setModal(false);
  setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(8, 6, 8, 6);
  main->setSpacing(4);

  GroupBox1 = new QGroupBox("Matter parameters", this);
  auto *g1 = new QGridLayout(GroupBox1);
  g1->setColumnStretch(0, 1);
  g1->setVerticalSpacing(2);
  // The range is set before any signal is connected, so clamping the start value triggers no
  // handler.
  auto spin = [this](int lo, int hi) {
    auto *s = new QSpinBox(this);
    s->setRange(lo, hi);
    s->setFixedWidth(76);
    return s;
  };
  auto edit = [this](const QString &hint) {
    auto *e = new QLineEdit(this);
    e->setFixedWidth(60);
    if (!hint.isEmpty())
      SetHint(e, hint);
    return e;
  };
  // Puts the edit and its buttons in one cell without spacing. The inner layout has no parent at
  // first; addLayout hands it and its two widgets over to the group.
  auto editRow = [&](int row, QLabel *label, QLineEdit *e, TBETSpinButton *b) {
    g1->addWidget(label, row, 0);
    auto *box = new QHBoxLayout;
    box->setSpacing(0);
    box->addWidget(e);
    box->addWidget(b);
    g1->addLayout(box, row, 1, Qt::AlignRight);
  };
  LowCumulativeFracSpinEdit = spin(0, 100);
  UpCumulativeFracSpinEdit = spin(0, 100);
  g1->addWidget(Label("Cumulative distribution cuts:", GroupBox1), 0, 0, 1, 2);
  g1->addWidget(Label("t_low (0 - t_up) [%]:", GroupBox1), 1, 0);
  g1->addWidget(LowCumulativeFracSpinEdit, 1, 1, Qt::AlignRight);
  g1->addWidget(Label("t_up (t_low - 100) [%]:", GroupBox1), 2, 0);
  g1->addWidget(UpCumulativeFracSpinEdit, 2, 1, Qt::AlignRight);
  BrainMatterThrEdit = edit(kMatterHint);
  BrainMatterThrSpin = new TBETSpinButton(this);
  editRow(3, Label("Brain/non-brain matter separation (0 - 100) [%]:", GroupBox1, kMatterHint),
          BrainMatterThrEdit, BrainMatterThrSpin);
  g1->addWidget(Label("Smoothness parameters:", GroupBox1), 4, 0, 1, 2);
  RMinEdit = edit("Parameter r_min in surface smoothness control.");
  RMinSpinButton = new TBETSpinButton(this);
  editRow(5, Label("r_min (0 - r_max) [mm]:", GroupBox1), RMinEdit, RMinSpinButton);
  RMaxEdit = edit("Parameter r_max in surface smoothness control.");
  RMaxSpinButton = new TBETSpinButton(this);
  editRow(6, Label("r_max (r_min - 20) [mm]:", GroupBox1), RMaxEdit, RMaxSpinButton);
  FractionalThrEdit = edit(kFractionalHint);
  FractionalThrSpin = new TBETSpinButton(this);
  editRow(7, Label("Fractional intensity threshold (0 - 100) [%]:", GroupBox1, kFractionalHint),
          FractionalThrEdit, FractionalThrSpin);
  GradientThrEdit = edit(kGradientHint);
  GradientThrSpin = new TBETSpinButton(this);
  editRow(8, Label("Threshold gradient (-1 - 1):", GroupBox1, kGradientHint), GradientThrEdit,
          GradientThrSpin);
  SetStartVolCheckBox = new QCheckBox("Set Centre of Gravity", GroupBox1);
  g1->addWidget(SetStartVolCheckBox, 9, 0, 1, 2);
  SetStartRCheckBox = new QCheckBox("Set initial radius (pixels):", GroupBox1);
  // These limits hold only until the radius box is first checked; SetStartRCheckBoxClick then
  // narrows them to 10 to 512.
  RadiusSpinEdit = spin(0, 1000);
  // Only the buttons change it.
  RadiusSpinEdit->findChild<QLineEdit *>()->setReadOnly(true);
  g1->addWidget(SetStartRCheckBox, 10, 0);
  g1->addWidget(RadiusSpinEdit, 10, 1, Qt::AlignRight);
  // Both stay hidden until a centre of gravity is asked for, because the radius is read from the
  // same active region.
  SetStartRCheckBox->hide();
  RadiusSpinEdit->hide();
  main->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox("Iterative parameters", this);
  auto *g2 = new QGridLayout(GroupBox2);
  g2->setColumnStretch(0, 1);
  g2->setVerticalSpacing(2);
  // The full int range means that the box itself clamps nothing a user would type; only the step
  // of 10 shapes the input.
  NIterSpinEdit = spin(INT_MIN, INT_MAX);
  NIterSpinEdit->setSingleStep(10);
  SetHint(NIterSpinEdit, "Maximum number of iterations.");
  NIntersMaxSpinEdit = spin(INT_MIN, INT_MAX);
  NIntersMaxSpinEdit->setSingleStep(10);
  SetHint(NIntersMaxSpinEdit, kIntersectionsHint);
  g2->addWidget(Label("Maximum number of iterations:", GroupBox2, "Maximum number of iterations."), 0, 0);
  g2->addWidget(NIterSpinEdit, 0, 1, Qt::AlignRight);
  g2->addWidget(Label("Maximum number of intersections:", GroupBox2, kIntersectionsHint), 1, 0);
  g2->addWidget(NIntersMaxSpinEdit, 1, 1, Qt::AlignRight);
  main->addWidget(GroupBox2);

  GroupBox3 = new QGroupBox("Output options", this);
  auto *g3 = new QGridLayout(GroupBox3);
  SaveMeshBox = new QCheckBox("Save 3D mesh", GroupBox3);
  SetHint(SaveMeshBox, "Save the fitted three-dimensional mesh");
  FileNameStaticText = new QLabel("File name:", GroupBox3);
  FileNameEdit = new QLineEdit(GroupBox3);
  FileNameButton = new QPushButton("...", GroupBox3);
  FileNameButton->setEnabled(false);
  Show3DMeshBox = new QCheckBox("Show 3D mesh", GroupBox3);
  SetHint(Show3DMeshBox, "Visualize the fitted three-dimensional mesh with OpenGL");
  Show3DMeshBox->hide();
  g3->addWidget(SaveMeshBox, 0, 0, 1, 3);
  g3->addWidget(FileNameStaticText, 1, 0);
  g3->addWidget(FileNameEdit, 1, 1);
  g3->addWidget(FileNameButton, 1, 2);
  g3->addWidget(Show3DMeshBox, 2, 0, 1, 3);
  // Hiding the group keeps its children off the screen whatever their own state, so Show3DMeshBox
  // can be marked visible and still not appear until the group is shown.
  GroupBox3->hide();
  main->addWidget(GroupBox3);
  main->addStretch(1);

  fSaveAsAction = new QAction("Save &As...", this);
  fHelpAction = new QAction(this);
  fHelpAction->setShortcut(Qt::Key_F1);
  // A shortcut works only for an action that belongs to a widget, so without this line F1 would do
  // nothing here.
  addAction(fHelpAction);

  auto *buttons = new QHBoxLayout;
  fHelpBtn = new QPushButton("&Help", this);
  fResetBtn = new QPushButton("Reset", this);
  SetHint(fResetBtn, "Reset parameters to their startup values.");
  fCloseBtn = new QPushButton("Close", this);
  SetHint(fCloseBtn, "Cancel brain extraction.");
  fProcessBtn = new QPushButton("Process", this);
  SetHint(fProcessBtn, "Start brain extraction.");
  fProcessBtn->setDefault(true);
  QFont bold = fProcessBtn->font();
  bold.setBold(true);
  fProcessBtn->setFont(bold);
  const std::pair<QPushButton *, int> glyphs[] = {
      {fHelpBtn, 32}, {fResetBtn, 61}, {fCloseBtn, 8}, {fProcessBtn, 47}};
  // A push button in a dialog is auto-default from the start and takes over the Enter key when it
  // gets the focus. Switching that off for this row leaves Enter with Process.
  for (const auto &[button, glyph] : glyphs) {
    button->setAutoDefault(false);
    TIconManager::SetGlyph(button, glyph);
    buttons->addWidget(button);
  }
  fProcessBtn->setDefault(true);
  main->addLayout(buttons);
}

void TBETConfigUnit::Connect() {
  // Stores the number on every text change, so typing 25 stores 2 first and then 25. Text that is
  // not a number, such as an empty edit or a lone minus sign, leaves the last stored number in
  // place. Parsing takes a decimal point in every locale, which matches what ShowValue writes.
  auto store = [](QLineEdit *e, auto set) {
    QObject::connect(e, &QLineEdit::textChanged, e, [set](const QString &text) {
      bool ok = false;
      const double value = text.trimmed().toDouble(&ok);
      if (ok)
        set(value);
    });
  };
  store(BrainMatterThrEdit, [](double v) { Attrib::fgBrainMatterThreshold = v / 100; });
  store(FractionalThrEdit, [](double v) { Attrib::fgFractionalThreshold = v / 100; });
  store(RMinEdit, [](double v) { Attrib::fgRMin = v; });
  store(RMaxEdit, [](double v) { Attrib::fgRMax = v; });
  store(GradientThrEdit, [](double v) { Attrib::fgGradientThreshold = v; });

  // One step moves the stored value by 0.01, not the shown one: with scale 100 the edit goes from
  // 50.00 to 51.00, with scale 1 from 3.33 to 3.34. ShowValue then changes the text, and the store
  // handler above writes the rounded number back. The captured pointer refers to a static setting,
  // so it stays valid as long as the connection.
  auto steps = [this](TBETSpinButton *b, QLineEdit *e, void (*up)(double), void (*down)(double),
                      std::atomic<double> *value, double scale) {
    connect(b->UpButton, &QToolButton::clicked, this, [=] {
      up(0.01);
      ShowValue(e, *value, scale);
    });
    connect(b->DownButton, &QToolButton::clicked, this, [=] {
      down(0.01);
      ShowValue(e, *value, scale);
    });
  };
  steps(BrainMatterThrSpin, BrainMatterThrEdit, &Attrib::IncrementBrainMatterThreshold,
        &Attrib::DecrementBrainMatterThreshold, &Attrib::fgBrainMatterThreshold, 100);
  steps(FractionalThrSpin, FractionalThrEdit, &Attrib::IncrementFractionalThreshold,
        &Attrib::DecrementFractionalThreshold, &Attrib::fgFractionalThreshold, 100);
  steps(RMinSpinButton, RMinEdit, &Attrib::IncrementRMin, &Attrib::DecrementRMin, &Attrib::fgRMin, 1);
  steps(RMaxSpinButton, RMaxEdit, &Attrib::IncrementRMax, &Attrib::DecrementRMax, &Attrib::fgRMax, 1);
  steps(GradientThrSpin, GradientThrEdit, &Attrib::IncrementGradientThreshold,
        &Attrib::DecrementGradientThreshold, &Attrib::fgGradientThreshold, 1);

  connect(LowCumulativeFracSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { LowCumulativeFracSpinEditChange(); });
  connect(UpCumulativeFracSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { UpCumulativeFracSpinEditChange(); });
  connect(NIterSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [](int v) { Attrib::fgNIterations = v; });
  connect(NIntersMaxSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [](int v) { Attrib::fgNIntersectionsMax = v; });
  // The clicked signal comes from a click and not from setChecked, so SetAttribValues can clear
  // these two boxes without running their handlers.
  connect(SaveMeshBox, &QCheckBox::clicked, this, [this](bool checked) { SaveMeshBoxClick(checked); });
  connect(Show3DMeshBox, &QCheckBox::clicked, this, [](bool checked) { Attrib::fgShow3DMesh = checked; });
  connect(FileNameEdit, &QLineEdit::textChanged, this,
          [](const QString &text) { Attrib::SetMeshFileName(text.toStdString()); });
  connect(FileNameButton, &QPushButton::clicked, fSaveAsAction, &QAction::trigger);
  connect(fSaveAsAction, &QAction::triggered, this, [this] { SaveAs(); });
  // Here toggled is used, so that a change made by code has the same effect as a click.
  connect(SetStartVolCheckBox, &QCheckBox::toggled, this, [this](bool on) { SetStartVolCheckBoxClick(on); });
  connect(SetStartRCheckBox, &QCheckBox::toggled, this, [this](bool on) { SetStartRCheckBoxClick(on); });
  connect(RadiusSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { RadiusSpinEditChange(v); });
  connect(fProcessBtn, &QPushButton::clicked, this, [this] {
    // The edits store whatever number is typed; a run starts only within
    // the ranges their labels give.
    if (const std::string refusal = Attrib::SettingsRefusal(); !refusal.empty()) {
      showGeneralMessage(itWarning, dtOK, "", refusal);
      return;
    }
    if (fPlugin)
      fPlugin->runBetFromConfig(false);
  });
  connect(fCloseBtn, &QPushButton::clicked, this, &QWidget::close);
  // The order matters: the settings go back first, then the controls are filled from them.
  connect(fResetBtn, &QPushButton::clicked, this, [this] {
    Attrib::ResetBrainExtractionParams();
    SetAttribValues();
  });
  connect(fHelpBtn, &QPushButton::clicked, this, [this] { Help(); });
  connect(fHelpAction, &QAction::triggered, this, [this] { Help(); });
}

// Rounds to two decimals of the shown number. With the signals connected the rounding reaches the
// setting: 0.12346 at scale 100 shows as 12.35 and is stored as 0.1235. If the text does not
// change, no signal comes and the setting stays as it is.
void TBETConfigUnit::ShowValue(QLineEdit *edit, double value, double scale) {
  edit->setText(QString::number(value * scale, 'f', 2));
}

// Called once before Connect and again on each reset, when the handlers are live and store what is
// shown here.
void TBETConfigUnit::SetAttribValues() {
  // Rounds to the nearest percent, because a fraction such as 0.02 has no exact binary form and a
  // plain cast could land one percent too low.
  LowCumulativeFracSpinEdit->setValue(int(std::floor(Attrib::fgLowCumulativeFrac * 100 + 0.5)));
  UpCumulativeFracSpinEdit->setValue(int(std::floor(Attrib::fgUpCumulativeFrac * 100 + 0.5)));
  NIterSpinEdit->setValue(Attrib::fgNIterations);
  NIntersMaxSpinEdit->setValue(static_cast<int>(Attrib::fgNIntersectionsMax));
  ShowValue(BrainMatterThrEdit, Attrib::fgBrainMatterThreshold, 100);
  ShowValue(RMinEdit, Attrib::fgRMin, 1);
  ShowValue(RMaxEdit, Attrib::fgRMax, 1);
  ShowValue(FractionalThrEdit, Attrib::fgFractionalThreshold, 100);
  ShowValue(GradientThrEdit, Attrib::fgGradientThreshold, 1);
  SaveMeshBox->setChecked(false);
  Show3DMeshBox->setChecked(false);
  for (QWidget *w : std::initializer_list<QWidget *>{FileNameStaticText, FileNameEdit, FileNameButton})
    w->setEnabled(Attrib::fgSaveMesh);
  // A name without a folder is saved in the documents folder.
  const std::filesystem::path name(Attrib::GetMeshFileName());
  // For "/tmp/brain.off" this is "/tmp"; for a bare "untitled.off" it is empty and the documents
  // folder stands in.
  std::filesystem::path folder = name.parent_path();
  if (folder.empty())
    folder = filesFolders::getPersonalDocuments();
  std::string text = folder.string();
  // Trailing slashes go because one is added below; the size check keeps a lone "/" from becoming
  // an empty string.
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  // On a reset this also stores the full path through the change handler; while the window is
  // being constructed the setting keeps its bare name.
  FileNameEdit->setText(QString::fromStdString(text + "/" + name.filename().string()));
  Attrib::fgUserDefinedCOG = false;
  Attrib::fgUserDefinedRad = false;
}

// Answers from the stored setting, not from the state of the box.
bool TBETConfigUnit::IsCheckedShow3DMeshBox() const { return Attrib::fgShow3DMesh; }

void TBETConfigUnit::SetShow3DMeshBoxVisible(bool visible) { Show3DMeshBox->setVisible(visible); }

void TBETConfigUnit::ShowWindow() {
  show();
  activateWindow();
}

// Keeps the low cut strictly below the high one. At cuts of 2 and 98, entering 98 fails the test
// and the box returns to the stored 2. That setValue calls this handler again, which now passes
// and stores the same 2 percent, so the recursion ends. To reach 99 and 100 the high cut has to be
// raised first.
void TBETConfigUnit::LowCumulativeFracSpinEditChange() {
  const int low = LowCumulativeFracSpinEdit->value(), high = UpCumulativeFracSpinEdit->value();
  if (low < high)
    Attrib::fgLowCumulativeFrac = low / 100.0f;
  else
    LowCumulativeFracSpinEdit->setValue(int(std::lround(Attrib::fgLowCumulativeFrac * 100)));
}

// Mirror of the low cut: with a low cut of 10, entering 5 puts the box back to the stored 98.
void TBETConfigUnit::UpCumulativeFracSpinEditChange() {
  const int low = LowCumulativeFracSpinEdit->value(), high = UpCumulativeFracSpinEdit->value();
  if (low < high)
    Attrib::fgUpCumulativeFrac = high / 100.0f;
  else
    UpCumulativeFracSpinEdit->setValue(int(std::lround(Attrib::fgUpCumulativeFrac * 100)));
}

// Checking prepares an elliptic region for the user to place and raises the flag; no centre is
// computed here. Unchecking drops the stored centre and the radius flag as well, since the radius
// depends on the region.
void TBETConfigUnit::SetStartVolCheckBoxClick(bool checked) {
  BaseWinInterface *window = fDomain ? fDomain->getBaseWinIF() : nullptr;
  if (checked) {
    // Goes to the middle image as a starting point: index 10 for 21 images.
    if (fDomain)
      fDomain->scrollAndUpdate(fDomain->getImageCount() / 2, true);
    if (window) {
      window->SetActiveRectShape(stEllipse);
      window->displayActiveRect(true);
    }
    Attrib::fgUserDefinedCOG = true;
    SetStartRCheckBox->show();
    RadiusSpinEdit->show();
  } else {
    if (window)
      window->displayActiveRect(false);
    Attrib::fgUserDefinedCOG = false;
    Attrib::SetCOG(std::nullopt);
    SetStartRCheckBox->hide();
    RadiusSpinEdit->hide();
    Attrib::fgUserDefinedRad = false;
  }
}

// Takes the start value of the radius box from the width of the region, here 60 for a region from
// 100 to 160. Setting it fires RadiusSpinEditChange, which makes the region a square of that size.
// Widths outside 10 to 512 are clamped to the new limits first.
void TBETConfigUnit::SetStartRCheckBoxClick(bool checked) {
  if (!checked) {
    Attrib::fgUserDefinedRad = false;
    return;
  }
  Attrib::fgUserDefinedRad = true;
  BaseWinInterface *window = fDomain ? fDomain->getBaseWinIF() : nullptr;
  const TRect rect = window ? window->getActiveRect() : TRect{};
  // The new limits alone must not reshape the region.
  {
    const QSignalBlocker blocker(RadiusSpinEdit);
    RadiusSpinEdit->setRange(10, 512);
  }
  if (window)
    RadiusSpinEdit->setValue(rect.right - rect.left);
}

// Keeps the top left corner and moves the other one, so the centre shifts with the size: at left
// 100, a value of 60 has its middle at 130, a value of 40 at 120.
void TBETConfigUnit::RadiusSpinEditChange(int value) {
  BaseWinInterface *window = fDomain ? fDomain->getBaseWinIF() : nullptr;
  if (!window)
    return;
  const TRect rect = window->getActiveRect();
  window->setActiveRect(rect.left, rect.top, rect.left + value, rect.top + value);
}

void TBETConfigUnit::SaveMeshBoxClick(bool checked) {
  Attrib::fgSaveMesh = checked;
  for (QWidget *w : std::initializer_list<QWidget *>{FileNameStaticText, FileNameEdit, FileNameButton})
    w->setEnabled(checked);
}

// Both the setting and the edit take the chosen name; an empty answer means Cancel and leaves both
// untouched.
void TBETConfigUnit::SaveAs() {
  const QString start = FileNameEdit->text();
  // Only the part before the bar goes to the dialog: "OFF file (*.off)".
  const QString filter = DialogFilter(kSaveFilter);
  const QString chosen = gSaveDialog ? gSaveDialog(this, "Mesh save as", start, filter)
                                     : QFileDialog::getSaveFileName(this, "Mesh save as", start, filter);
  if (chosen.isEmpty())
    return;
  Attrib::SetMeshFileName(chosen.toStdString());
  FileNameEdit->setText(chosen);
}

// Serves the Help button and F1 alike. The SaveMeshAndHelp test asks for the same two numbers, so
// they have to change together.
void TBETConfigUnit::Help() { HelpSeriesdesk::getInstance()->displaySection(20, 9); }

// Closing only hides the dialog, which can be shown again later. The region has to go here because
// it belongs to the image window and would stay on the picture.
void TBETConfigUnit::closeEvent(QCloseEvent *event) {
  if (BaseWinInterface *window = fDomain ? fDomain->getBaseWinIF() : nullptr)
    window->displayActiveRect(false);
  QDialog::closeEvent(event);
}

// Registers a function rather than a window: no dialog exists until the maker is called, and each
// call creates a new one owned by its Qt parent.
void InstallBETConfigWindow() {
  BETConfigWindow::setMaker(
      [](QWidget *owner, WinDomainInterface *domain, SegmentationPluginInstance *plugin) {
        return new TBETConfigUnit(owner, domain, plugin);
      });
}

void RemoveBETConfigWindow() { BETConfigWindow::setMaker({}); }
