/*
 * Edits the intensity window of either an image or a display window, as maximum and minimum or as
 * level and width. The form works in scaled values: UpdateValues multiplies the stored numbers by
 * the pixel scale, and UpdateImage divides by it and rounds when writing back. A change of one
 * pair recomputes the other, refreshes the edits, writes the target and sends the parent a
 * message. The loading flag keeps the form's own updates of the edits from counting as input, and
 * notify holds the message back during construction.
 */
#include "app/ui/TWinLWForm.h"

#include "app/ui/TBaseWin.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Scaled values, like the form's own max and min. In the table, intercept is the midpoint of the
// two, as (210 - 90) / 2 = 60.
struct CTPreset {
  float max, min;
  int intercept;
};
// Indexed by the entry of fCTCombo, so both must keep the same order and length. Row 0 is a
// filler: that entry restores the opening values instead.
const CTPreset kCT[] = {{0, 0, 0},       {210, -90, 60},    {78, 4, 41},      {300, -1200, -450},
                        {275, -175, 50}, {2400, -600, 900}, {1350, -650, 350}};

// Halves go up: 2.5 gives 3 and -2.5 gives -2.
int Round(float v) { return static_cast<int>(std::floor(static_cast<double>(v) + 0.5)); }
// Clamps before narrowing, so 40000 becomes 32767 rather than wrapping to a negative number.
int16_t Round16(float v) { return static_cast<int16_t>(std::clamp(Round(v), -32768, 32767)); }

} // namespace

// Takes the address of the caller's image pointer, which is read again at each use. It must
// outlive the form, and the image behind it may change or be null.
TWinLWForm::TWinLWForm(QWidget *owner, nImage **im) : QDialog(owner), image(im) {
  Build();
  Construct();
}

TWinLWForm::TWinLWForm(QWidget *owner, TAttWin *window) : QDialog(owner), displayWindow(window) {
  Build();
  // The scope does not apply to a single window; allImages then keeps the true set in Construct.
  ScopeGroup->hide();
  setFixedHeight(215);
  Construct();
}

void TWinLWForm::Build() {
  setWindowTitle("Change image intensity / contrast");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *main = new QVBoxLayout(this);
  auto *group = new QGroupBox("Window Level / Width", this);
  auto *form = new QFormLayout(group);
  auto spin = [this] {
    auto *s = new QDoubleSpinBox(this);
    // Reports a typed number when it is complete. Otherwise the first digit of 150 would be
    // applied as 1 and the other edits rewritten.
    s->setKeyboardTracking(false);
    return s;
  };
  WinMaxLMDSpinEdit = spin();
  WinMinLMDSpinEdit = spin();
  LevelLMDSpinEdit = spin();
  WidthLMDSpinEdit = spin();
  form->addRow("Max:", WinMaxLMDSpinEdit);
  form->addRow("Min:", WinMinLMDSpinEdit);
  form->addRow("Level:", LevelLMDSpinEdit);
  form->addRow("Width:", WidthLMDSpinEdit);
  fUserDefCombo = new QComboBox(this);
  fCTCombo = new QComboBox(this);
  fCTCombo->addItems({"-- None --", "Abdomen", "Head", "Lung", "Mediastium", "Spine", "Vertebrae"});
  form->addRow("User defined presets:", fUserDefCombo);
  form->addRow("CT Presets:", fCTCombo);
  main->addWidget(group);
  ScopeGroup = new QGroupBox("Scope", this);
  auto *scope = new QHBoxLayout(ScopeGroup);
  fAllBtn = new QRadioButton("All images", ScopeGroup);
  fCurrentBtn = new QRadioButton("Current image", ScopeGroup);
  fAllBtn->setChecked(true);
  scope->addWidget(fAllBtn);
  scope->addWidget(fCurrentBtn);
  main->addWidget(ScopeGroup);
  auto *buttons = new QHBoxLayout();
  fRstBtn = new QPushButton("Reset", this);
  fClsBtn = new QPushButton("Close", this);
  // Enter applies the typed value (the edits' own handling); no button is
  // the dialog's default, which Enter would press.
  for (QPushButton *b : {fRstBtn, fClsBtn}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  buttons->addWidget(fRstBtn);
  buttons->addWidget(fClsBtn);
  main->addLayout(buttons);

  for (QDoubleSpinBox *s : {WinMaxLMDSpinEdit, WinMinLMDSpinEdit})
    connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
      if (!loading)
        ModifyWinMaxMin();
    });
  for (QDoubleSpinBox *s : {LevelLMDSpinEdit, WidthLMDSpinEdit})
    connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
      if (!loading)
        ModifyWinLW();
    });
  // activated is emitted for the user's choice only, so setCurrentIndex in the handlers does not
  // call them again.
  connect(fCTCombo, QOverload<int>::of(&QComboBox::activated), this, &TWinLWForm::fCTComboChange);
  connect(fUserDefCombo, QOverload<int>::of(&QComboBox::activated), this, &TWinLWForm::fUserDefComboChange);
  connect(fRstBtn, &QPushButton::clicked, this, &TWinLWForm::fRstBtnClick);
  connect(fClsBtn, &QPushButton::clicked, this, &QDialog::close);
  auto *helpAction = new QAction(this);
  helpAction->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(helpAction);
  connect(helpAction, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(5, 11); });
  connect(fAllBtn, &QRadioButton::toggled, this, [this] { allImages = fAllBtn->isChecked(); });
}

// Needs the controls from Build. The values are read before the edits get their decimals, ranges
// and contents, and the opening maximum, minimum and intercept are kept for the "None" entry of
// the CT presets.
void TWinLWForm::Construct() {
  valid = true;
  notify = false;
  allImages = true;
  UpdateValues();
  SetInitialSettings();
  UpdateControls();
  initialMax = max;
  initialMin = min;
  if (image && *image)
    initialIntercept = (*image)->rescaleIntercept;
  // Only shows the remembered preset; its values are not applied.
  fCTCombo->setCurrentIndex(std::clamp(GeneralAttrib::GetInstance()->ctWindowPreset, 0, 6));
  UpdateUserDefCombo();
  TIconManager::SetGlyph(fRstBtn, 61);
  TIconManager::SetGlyph(fClsBtn, 8);
  notify = true;
}

float TWinLWForm::Scale() const {
  if (displayWindow)
    return displayWindow->pixelScale;
  return image && *image ? (*image)->pixelScale : 1.0f;
}

// Decimals suited to the step: 0.5 gives 2, 10 gives 1, and 1000 gives -1, raised to 0. A step
// near zero has no usable logarithm, so it is replaced through the reference by 10, with 4
// decimals.
int TWinLWForm::DecimalsFor(float &s) {
  if (s < 0.00001f) {
    s = 10.0f;
    return 4;
  }
  const int d = static_cast<int>(std::floor(2.0 - std::log10(static_cast<double>(s))));
  return d > 0 ? d : 0;
}

void TWinLWForm::UpdateValues() {
  if (!valid)
    return;
  const float s = Scale();
  if (displayWindow) {
    min = s * displayWindow->windowMin;
    max = s * displayWindow->windowMax;
    level = displayWindow->level * s;
    width = displayWindow->width * s;
    step = (max - min) * s / 100.0f;
  } else if (image && *image) {
    nImage *im = *image;
    min = im->windowMin * s;
    max = im->windowMax * s;
    width = im->windowWidth * s;
    level = im->windowLevel * s;
    intercept = im->rescaleIntercept;
    step = static_cast<float>(im->imageMax - im->imageMin) * s / 100.0f;
  }
  // Keeps the values, once divided by the scale, within 16 bits.
  limit = s * 32766.0f;
  decimals = DecimalsFor(step);
}

void TWinLWForm::SetInitialSettings() {
  loading = true;
  for (QDoubleSpinBox *e : {WinMaxLMDSpinEdit, WinMinLMDSpinEdit, LevelLMDSpinEdit, WidthLMDSpinEdit}) {
    // Decimals come first, because the spin box rounds its range and values to them.
    e->setDecimals(decimals);
    e->setRange(-limit, limit);
    e->setSingleStep(step);
  }
  loading = false;
}

void TWinLWForm::UpdateControls() {
  loading = true;
  // Opens the full range before setting values, which the bounds left from the last call would
  // clamp. Afterwards the two edits bound each other, so that the maximum cannot drop below the
  // minimum.
  WinMaxLMDSpinEdit->setRange(-limit, limit);
  WinMinLMDSpinEdit->setRange(-limit, limit);
  WinMaxLMDSpinEdit->setValue(max);
  WinMinLMDSpinEdit->setValue(min);
  WinMaxLMDSpinEdit->setMinimum(WinMinLMDSpinEdit->value());
  WinMinLMDSpinEdit->setMaximum(WinMaxLMDSpinEdit->value());
  // Both ends of the window must stay within the limit. With a limit of 32766, a width of 1000
  // leaves levels up to 32266, and a level of 10000 leaves widths up to 2 * 22766 = 45532.
  LevelLMDSpinEdit->setRange(-(limit - width / 2), limit - width / 2);
  LevelLMDSpinEdit->setValue(level);
  WidthLMDSpinEdit->setRange(-limit, 2 * std::min(limit - level, limit + level));
  WidthLMDSpinEdit->setValue(width);
  loading = false;
  update();
}

void TWinLWForm::UpdateUserDefCombo() {
  fUserDefCombo->clear();
  fUserDefCombo->addItem("-- None --");
  const GeneralSettings *gs = GeneralSettings::GetInstance();
  for (const WinLWPreset &p : gs->winLW)
    fUserDefCombo->addItem(QString::fromUtf8(p.Descr));
  fUserDefCombo->setCurrentIndex(0);
}

void TWinLWForm::UpdateImage() {
  const float s = Scale();
  // The scale is a divisor below.
  if (s == 0.0f)
    return;
  if (displayWindow) {
    // Assigning one pair has the window recompute the other. Level and width are written last and
    // so have the final say; width is kept at 1 or more.
    displayWindow->windowMax = Round16(max / s);
    displayWindow->UpdateWinLevelWidth();
    displayWindow->windowMin = Round16(min / s);
    displayWindow->UpdateWinLevelWidth();
    displayWindow->level = Round(level / s);
    displayWindow->UpdateWinMinMax();
    displayWindow->width = std::max(1, Round(width / s));
    displayWindow->UpdateWinMinMax();
  } else if (image && *image) {
    nImage *im = *image;
    im->windowMax = Round16(max / s);
    im->windowMin = Round16(min / s);
    im->windowWidth = Round(width / s);
    im->windowLevel = Round(level / s);
    im->rescaleIntercept = intercept;
  }
  if (!notify)
    return;
  if (auto *w = qobject_cast<TBaseWin *>(parentWidget())) {
    TMessage m;
    m.Msg = allImages ? 0x82DA : 0x82D0;
    w->Dispatch(m);
  }
}

void TWinLWForm::ClearPresets() {
  fCTCombo->setCurrentIndex(0);
  fUserDefCombo->setCurrentIndex(0);
}

// Inverse of UpdateWinLevel: level 60 and width 300 give 210 and -90.
void TWinLWForm::UpdateMinMax() {
  max = level + width * 0.5f;
  min = level - width * 0.5f;
}

void TWinLWForm::UpdateWinLevel() {
  width = max - min;
  level = min + width * 0.5f;
}

void TWinLWForm::ModifyWinMaxMin() {
  max = static_cast<float>(WinMaxLMDSpinEdit->value());
  min = static_cast<float>(WinMinLMDSpinEdit->value());
  // Typed values belong to no preset, so both combos return to "None".
  ClearPresets();
  UpdateWinLevel();
  UpdateControls();
  UpdateImage();
}

void TWinLWForm::ModifyWinLW() {
  level = static_cast<float>(LevelLMDSpinEdit->value());
  width = static_cast<float>(WidthLMDSpinEdit->value());
  ClearPresets();
  UpdateMinMax();
  UpdateControls();
  UpdateImage();
}

void TWinLWForm::fCTComboChange(int index) {
  fUserDefCombo->setCurrentIndex(0);
  if (index < 0 || index > 6)
    return;
  if (index == 0) {
    // "None" brings back the values found when the form opened, not the defaults that Reset uses.
    max = initialMax;
    min = initialMin;
    intercept = initialIntercept;
  } else {
    max = kCT[index].max;
    min = kCT[index].min;
    intercept = kCT[index].intercept;
  }
  fCTCombo->setCurrentIndex(index);
  notify = true;
  UpdateWinLevel();
  UpdateControls();
  GeneralAttrib::GetInstance()->ctWindowPreset = index;
  UpdateImage();
}

void TWinLWForm::fUserDefComboChange(int index) {
  // The "None" entry of the user presets acts as Reset.
  if (index <= 0) {
    fRstBtnClick();
    return;
  }
  fCTCombo->setCurrentIndex(0);
  // Entry 1 is preset 0; entries above 4 use the fourth preset, which keeps the index from running
  // past it.
  const WinLWPreset &p = GeneralSettings::GetInstance()->winLW[std::min(index, 4) - 1];
  width = static_cast<float>(p.Width);
  level = static_cast<float>(p.Level);
  fUserDefCombo->setCurrentIndex(index);
  notify = true;
  UpdateMinMax();
  UpdateControls();
  UpdateImage();
}

// Level and width come from the target's defaults, and maximum and minimum are derived from them.
void TWinLWForm::fRstBtnClick() {
  valid = notify = true;
  const float s = Scale();
  if (displayWindow) {
    level = displayWindow->defaultLevel * s;
    width = displayWindow->defaultWidth * s;
  } else if (image && *image) {
    level = (*image)->defaultWindowLevel * s;
    width = (*image)->defaultWindowWidth * s;
  }
  UpdateMinMax();
  UpdateControls();
  ClearPresets();
  UpdateImage();
}

// The parent hears of the closing while the form still exists; deletion follows the accepted
// event.
void TWinLWForm::closeEvent(QCloseEvent *event) {
  if (auto *w = qobject_cast<TBaseWin *>(parentWidget())) {
    TMessage m;
    m.Msg = 0x82E4;
    w->Dispatch(m);
  }
  event->accept();
}
