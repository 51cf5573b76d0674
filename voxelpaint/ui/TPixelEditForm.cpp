/*
 * Builds the pixel editor's dialog and turns its controls into calls on PixelEditor. Most handlers
 * first run TakeSettings, which copies the control states into editor->settings, and then start
 * the edit, so the editor works with what the user sees. Saving, removing the overlay and
 * switching the editor mode go to the domain or its window instead. Showing the dialog places it
 * beside the image and prepares the mask; closing it leaves editor mode and asks whether to keep
 * the overlay.
 */
#include "voxelpaint/ui/TPixelEditForm.h"

#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSlider *TrackBar(QWidget *parent, int lo, int hi, int value, const char *hint) {
  auto *s = new QSlider(Qt::Horizontal, parent);
  // The range comes before the value because QSlider clamps a value to the range in force, and its
  // default range ends at 99.
  s->setRange(lo, hi);
  s->setValue(value);
  s->setSingleStep(5);
  s->setToolTip(hint);
  return s;
}

} // namespace

TPixelEditForm::TPixelEditForm(QWidget *owner, WinDomainInterface *domain) : QDialog(owner), domain(domain) {
  setWindowTitle("Image segmentation and masking");
  auto *layout = new QVBoxLayout(this);

  // Qt makes radio buttons exclusive among siblings with the same parent. Each set of choices
  // therefore has its own group box; putting two sets in one box would let a choice in one clear
  // the other.
  auto *mode = new QGroupBox("Pixel edit mode", this);
  auto *ml = new QVBoxLayout(mode);
  AddRadioButton = new QRadioButton("Add", mode);
  AddRadioButton->setChecked(true);
  EraseRadioButton = new QRadioButton("Erase", mode);
  SeedGrowingRadioButton = new QRadioButton("Seed growing:", mode);
  for (QRadioButton *b : {AddRadioButton, EraseRadioButton, SeedGrowingRadioButton})
    ml->addWidget(b);
  layout->addWidget(mode);
  auto *add = new QGroupBox("Pixel add", this);
  auto *al = new QVBoxLayout(add);
  BinaryAddRadioButton = new QRadioButton("Binary value", add);
  BinaryAddRadioButton->setChecked(true);
  CopyUndlRadioButton = new QRadioButton("Copy from underlay", add);
  al->addWidget(BinaryAddRadioButton);
  al->addWidget(CopyUndlRadioButton);
  layout->addWidget(add);
  auto *brush = new QGroupBox("Brush settings", this);
  auto *bl = new QHBoxLayout(brush);
  BrushLabel = new QLabel("Brush size:", brush);
  BrushSizeSpinEdit = new QSpinBox(brush);
  BrushSizeSpinEdit->setRange(1, 49);
  BrushSizeSpinEdit->setValue(5);
  UseRoundCursCheckBox = new QCheckBox("Use round cursor", brush);
  bl->addWidget(BrushLabel);
  bl->addWidget(BrushSizeSpinEdit);
  bl->addWidget(UseRoundCursCheckBox);
  layout->addWidget(brush);

  SeedGrowOptionsPanel = new QGroupBox("Seed growing settings", this);
  auto *sl = new QGridLayout(SeedGrowOptionsPanel);
  sl->addWidget(new QLabel("Intensity threshold", SeedGrowOptionsPanel), 0, 0);
  SGThrsTrackBar = TrackBar(SeedGrowOptionsPanel, 0, 100, 50, "Set itnensity threshold for segmentation");
  sl->addWidget(SGThrsTrackBar, 0, 1);
  sl->addWidget(new QLabel("Segmentation range", SeedGrowOptionsPanel), 1, 0);
  SGRngTrackBar = TrackBar(SeedGrowOptionsPanel, 1, 100, 50, "Set segmentation range");
  sl->addWidget(SGRngTrackBar, 1, 1);
  sl->addWidget(new QLabel("Sensitivity:", SeedGrowOptionsPanel), 2, 0);
  SISensSpinEdit = new QSpinBox(SeedGrowOptionsPanel);
  SISensSpinEdit->setRange(50, 150);
  SISensSpinEdit->setValue(100);
  sl->addWidget(SISensSpinEdit, 2, 1);
  auto *merge = new QGroupBox("Mode ", SeedGrowOptionsPanel);
  auto *mgl = new QHBoxLayout(merge);
  SGReplaceRadioButton = new QRadioButton("Replace", merge);
  SGReplaceRadioButton->setChecked(true);
  SGAddRadioButton = new QRadioButton("Add", merge);
  RemoveRadioButton = new QRadioButton("Remove", merge);
  for (QRadioButton *b : {SGReplaceRadioButton, SGAddRadioButton, RemoveRadioButton})
    mgl->addWidget(b);
  sl->addWidget(merge, 3, 0, 1, 2);
  auto *scope = new QGroupBox("Scope", SeedGrowOptionsPanel);
  auto *scl = new QHBoxLayout(scope);
  SG2DRadioButton = new QRadioButton("2D", scope);
  SG2DRadioButton->setChecked(true);
  SG3DRadioButton = new QRadioButton("3D", scope);
  scl->addWidget(SG2DRadioButton);
  scl->addWidget(SG3DRadioButton);
  sl->addWidget(scope, 4, 0, 1, 2);
  layout->addWidget(SeedGrowOptionsPanel);

  AdvOptPanel = new QGroupBox("Morphologic operations:", this);
  auto *mol = new QHBoxLayout(AdvOptPanel);
  DilateButton = new QPushButton("Dilate", AdvOptPanel);
  ErodeButton = new QPushButton("Erode", AdvOptPanel);
  mol->addWidget(DilateButton);
  mol->addWidget(ErodeButton);
  layout->addWidget(AdvOptPanel);

  StatsPanel = new QGroupBox("Stats:", this);
  auto *stl = new QGridLayout(StatsPanel);
  MeanLabel = new QLabel(StatsPanel);
  SDLabel = new QLabel(StatsPanel);
  VolumeLabel = new QLabel("0", StatsPanel);
  VoxelsLabel = new QLabel("0", StatsPanel);
  stl->addWidget(new QLabel("Mean:", StatsPanel), 0, 0);
  stl->addWidget(MeanLabel, 0, 1);
  stl->addWidget(new QLabel("SD:", StatsPanel), 1, 0);
  stl->addWidget(SDLabel, 1, 1);
  stl->addWidget(new QLabel("Masked volume:", StatsPanel), 2, 0);
  stl->addWidget(VolumeLabel, 2, 1);
  // This count shares the volume's caption and sits in the value column below it.
  stl->addWidget(VoxelsLabel, 3, 1);
  UpdateStatsBitBtn = new QPushButton("Update", StatsPanel);
  stl->addWidget(UpdateStatsBitBtn, 4, 0, 1, 2);
  layout->addWidget(StatsPanel);

  auto *bufferRow = new QHBoxLayout;
  MaskToBuffer = new QPushButton("Mask->ROI buffer", this);
  MaskToBufferScopeCombo = new QComboBox(this);
  // TakeSettings reads this choice by position, so "All slices" has to stay at index 1.
  MaskToBufferScopeCombo->addItems({"Current slice", "All slices"});
  bufferRow->addWidget(MaskToBuffer);
  bufferRow->addWidget(MaskToBufferScopeCombo);
  layout->addLayout(bufferRow);
  auto *buttons = new QGridLayout;
  UndoButton = new QPushButton("Undo last", this);
  CopyButton = new QPushButton("Copy Udl->Ovl", this);
  ClearOvlButton = new QPushButton("Clear overlay", this);
  SaveButton = new QPushButton("Save overlay", this);
  ShowAdvancedButton = new QPushButton("Show advanced ops", this);
  ShowStatsBitBtn = new QPushButton("Show stats", this);
  // Glyph 5 goes with the hidden state of a panel, which is how both panels start; TogglePanel
  // swaps it for glyph 2 when it shows one.
  TIconManager::SetGlyph(ShowAdvancedButton, 5);
  TIconManager::SetGlyph(ShowStatsBitBtn, 5);
  int k = 0;
  for (QPushButton *b :
       {UndoButton, CopyButton, ClearOvlButton, SaveButton, ShowAdvancedButton, ShowStatsBitBtn})
    buttons->addWidget(b, k / 2, k % 2), ++k;
  layout->addLayout(buttons);

  // The connections come after the initial values, so setting those runs no handler while editor
  // is still null. Radio buttons use clicked, which setChecked does not emit, so only a click or
  // click() runs these handlers. The brush size, sensitivity, merge mode and buffer scope have no
  // connection here and take effect at the next TakeSettings.
  connect(AddRadioButton, &QRadioButton::clicked, this, &TPixelEditForm::AddRadioButtonClick);
  connect(EraseRadioButton, &QRadioButton::clicked, this, &TPixelEditForm::EraseRadioButtonClick);
  connect(SeedGrowingRadioButton, &QRadioButton::clicked, this, &TPixelEditForm::SeedGrowingRadioButtonClick);
  connect(SG3DRadioButton, &QRadioButton::clicked, this, &TPixelEditForm::SG3DRadioButtonClick);
  connect(SG2DRadioButton, &QRadioButton::clicked, this, [this] { TakeSettings(); });
  // A drag reports each value with the slider down, giving endOfScroll false. A change by key or
  // by setValue happens with the slider up and counts as final at once.
  connect(SGThrsTrackBar, &QSlider::valueChanged, this,
          [this] { SGRngTrackBarTrack(!SGThrsTrackBar->isSliderDown()); });
  connect(SGRngTrackBar, &QSlider::valueChanged, this,
          [this] { SGRngTrackBarTrack(!SGRngTrackBar->isSliderDown()); });
  // Letting go need not change the value, so valueChanged alone could leave a drag without its
  // final call.
  connect(SGThrsTrackBar, &QSlider::sliderReleased, this, [this] { SGRngTrackBarTrack(true); });
  connect(SGRngTrackBar, &QSlider::sliderReleased, this, [this] { SGRngTrackBarTrack(true); });
  connect(DilateButton, &QPushButton::clicked, this, &TPixelEditForm::DilateButtonClick);
  connect(ErodeButton, &QPushButton::clicked, this, &TPixelEditForm::ErodeButtonClick);
  connect(UpdateStatsBitBtn, &QPushButton::clicked, this, &TPixelEditForm::UpdateStatsBitBtnClick);
  connect(CopyButton, &QPushButton::clicked, this, &TPixelEditForm::CopyButtonClick);
  connect(ClearOvlButton, &QPushButton::clicked, this, &TPixelEditForm::ClearOvlButtonClick);
  connect(SaveButton, &QPushButton::clicked, this, &TPixelEditForm::SaveButtonClick);
  connect(UndoButton, &QPushButton::clicked, this, &TPixelEditForm::UndoButtonClick);
  connect(MaskToBuffer, &QPushButton::clicked, this, &TPixelEditForm::MaskToBufferClick);
  connect(ShowAdvancedButton, &QPushButton::clicked, this, &TPixelEditForm::ShowAdvancedButtonClick);
  connect(ShowStatsBitBtn, &QPushButton::clicked, this, &TPixelEditForm::ShowStatsBitBtnClick);
  connect(UseRoundCursCheckBox, &QCheckBox::clicked, this, &TPixelEditForm::UseRoundCursCheckBoxClick);

  // TakeSettings writes into the editor, so the editor has to exist before the call below.
  editor = std::make_unique<PixelEditor>(domain);
  AdvOptPanel->hide();
  SeedGrowOptionsPanel->hide();
  StatsPanel->hide();
  TakeSettings();
}

TPixelEditForm::~TPixelEditForm() = default;

// Overwrites the editor's settings with the control states, so a value written straight into
// editor->settings for one of these fields lasts only until the next call.
void TPixelEditForm::TakeSettings() {
  PixelEditSettings &s = editor->settings;
  // Seed growing has no editMode of its own and keeps the last one. After Erase and then Seed
  // growing, editMode is still 1 and seedGrowingMode is true.
  s.editMode = EraseRadioButton->isChecked() ? 1 : (AddRadioButton->isChecked() ? 0 : s.editMode);
  s.seedGrowingMode = SeedGrowingRadioButton->isChecked();
  s.copyFromUnderlay = CopyUndlRadioButton->isChecked();
  s.roundBrush = UseRoundCursCheckBox->isChecked();
  s.brushSize = BrushSizeSpinEdit->value();
  s.threshold = SGThrsTrackBar->value();
  s.range = SGRngTrackBar->value();
  s.sensitivity = SISensSpinEdit->value();
  // Replace is the fallback when neither Add nor Remove is checked.
  s.mergeMode =
      SGAddRadioButton->isChecked() ? smAdd : (RemoveRadioButton->isChecked() ? smRemove : smReplace);
  s.threeD = SG3DRadioButton->isChecked();
  s.allSlicesToBuffer = MaskToBufferScopeCombo->currentIndex() == 1;
}

// Qt sends a show event each time the dialog is shown, so placement and mask preparation run again
// then, and a position the user chose is replaced.
void TPixelEditForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

// Puts the dialog 10 pixels right of the image's frame, or left of it when the right side starts
// beyond the main window. A missing domain, window or component skips the placement, but
// PrepareMask still runs.
void TPixelEditForm::FormShow() {
  BaseWinInterface *win = domain ? domain->getBaseWinIF() : nullptr;
  if (QWidget *image = win ? win->getComponent() : nullptr) {
    // The image window's frame on the screen: its multiple-document frame when it has one.
    QWidget *frame = image->parentWidget() && !image->isWindow() ? image->parentWidget() : image;
    // All positions here are in screen coordinates. A top-level frame already reports them, while
    // a child's pos() is relative to its parent and has to be mapped.
    const QRect g = frame->isWindow()
                        ? frame->frameGeometry()
                        : QRect(frame->parentWidget()->mapToGlobal(frame->pos()), frame->size());
    int left = g.x() + g.width() + 10;
    const QWidget *main = image->window();
    const QRect mainFrame = main ? main->frameGeometry() : QRect();
    // With a frame at x 500, 500 wide, left is 1010. If the main window ends at 1000, a dialog 300
    // wide moves to 500 - 10 - 300 = 190. An image that is its own top-level window keeps the
    // right side.
    if (main && main != image && left > mainFrame.x() + mainFrame.width())
      left = g.x() - 10 - width();
    move(left, image->mapToGlobal(QPoint(0, 0)).y());
  }
  editor->PrepareMask();
}

void TPixelEditForm::updatePixels(int x, int y, bool ctrl, bool dragging) {
  // Reading the controls on every press and drag lets a new brush size apply in the middle of a
  // stroke.
  TakeSettings();
  editor->updatePixels(x, y, ctrl, dragging);
}

void TPixelEditForm::UpdateAfterDraw() {
  TakeSettings();
  editor->UpdateAfterDraw();
}

void TPixelEditForm::AddRadioButtonClick() {
  BrushLabel->setText("Brush size:");
  editor->settings.editMode = 0;
  SeedGrowOptionsPanel->hide();
  TakeSettings();
}

void TPixelEditForm::EraseRadioButtonClick() {
  BrushLabel->setText("Eraser size:");
  editor->settings.editMode = 1;
  SeedGrowOptionsPanel->hide();
  TakeSettings();
}

// Leaves editMode alone, unlike the Add and Erase handlers, and relies on TakeSettings to set
// seedGrowingMode.
void TPixelEditForm::SeedGrowingRadioButtonClick() {
  BrushLabel->setText("Seed size:");
  SeedGrowOptionsPanel->show();
  TakeSettings();
}

// TakeSettings has already set settings.threeD when SetThreeD runs. The 2D button's handler only
// takes the settings.
void TPixelEditForm::SG3DRadioButtonClick() {
  TakeSettings();
  editor->SetThreeD(true);
}

// Serves the threshold slider as well as the range slider. The flag is false while a drag is under
// way, so the editor can tell a passing value from the final one.
void TPixelEditForm::SGRngTrackBarTrack(bool endOfScroll) {
  TakeSettings();
  editor->Regrow(endOfScroll);
}

void TPixelEditForm::DilateButtonClick() {
  TakeSettings();
  editor->doMorphOp(moDilate);
}

void TPixelEditForm::ErodeButtonClick() {
  TakeSettings();
  editor->doMorphOp(moErode);
}

// The labels are a snapshot: later edits to the mask don't change them until Update is pressed
// again.
void TPixelEditForm::UpdateStatsBitBtnClick() {
  const PixelEditor::VolumeStats st = editor->MaskStatistics();
  MeanLabel->setText(QString::fromStdString(PixelEditor::MeanText(st.mean)));
  SDLabel->setText(QString::fromStdString(PixelEditor::MeanText(st.sd)));
  VoxelsLabel->setText(QString::number(st.voxels));
  VolumeLabel->setText(QString::fromStdString(PixelEditor::VolumeText(st.millilitres)));
}

void TPixelEditForm::CopyButtonClick() { editor->CopyUnderlay(); }
void TPixelEditForm::ClearOvlButtonClick() { editor->ClearMask(); }
void TPixelEditForm::SaveButtonClick() {
  if (domain)
    domain->saveOverlay(nullptr);
}
void TPixelEditForm::UndoButtonClick() {
  TakeSettings();
  editor->Undo();
}
void TPixelEditForm::MaskToBufferClick() {
  TakeSettings();
  editor->MaskToBuffer();
}

// Grows or shrinks the dialog by the panel's preferred height, so the other controls keep their
// space: with a hint of 60, a height of 600 becomes 660 and then 600 again.
void TPixelEditForm::TogglePanel(QWidget *panel, QPushButton *button, const char *show, const char *hide) {
  const int h = panel->sizeHint().height();
  // isHidden reports the panel's own state, whereas isVisible would also be false while the dialog
  // itself is not shown.
  if (panel->isHidden()) {
    panel->show();
    resize(width(), height() + h);
    button->setText(hide);
    TIconManager::SetGlyph(button, 2);
  } else {
    panel->hide();
    resize(width(), height() - h);
    button->setText(show);
    TIconManager::SetGlyph(button, 5);
  }
}

void TPixelEditForm::ShowAdvancedButtonClick() {
  TogglePanel(AdvOptPanel, ShowAdvancedButton, "Show advanced ops", "Hide advanced ops");
}
void TPixelEditForm::ShowStatsBitBtnClick() {
  TogglePanel(StatsPanel, ShowStatsBitBtn, "Show stats", "Hide stats");
}

// The round brush has two sides: TakeSettings passes it to the editor, and the image window, if
// there is one, gets the matching shape for its active rectangle.
void TPixelEditForm::UseRoundCursCheckBoxClick() {
  TakeSettings();
  if (BaseWinInterface *win = domain ? domain->getBaseWinIF() : nullptr)
    win->SetActiveRectShape(UseRoundCursCheckBox->isChecked() ? stEllipse : stRectangle);
}

// Works everything out from the radio buttons, so it can run at any time and repeatedly. Disabling
// the two add choices doesn't uncheck them, so the user's choice is still there on return to Add.
void TPixelEditForm::UpdateActionUpdate() {
  SeedGrowOptionsPanel->setVisible(SeedGrowingRadioButton->isChecked());
  BinaryAddRadioButton->setEnabled(AddRadioButton->isChecked());
  CopyUndlRadioButton->setEnabled(AddRadioButton->isChecked());
}

// Leaves editor mode before asking about the overlay. There is no way to cancel: the event is
// accepted whatever the answer.
void TPixelEditForm::closeEvent(QCloseEvent *event) {
  BaseWinInterface *win = domain ? domain->getBaseWinIF() : nullptr;
  if (win)
    win->togglePixelEditorMode();
  if (domain &&
      showGeneralMessage(itWarning, dtYesNo,
                         "You are now closing Pixel editor.\n\nDo you want to remove the mask overlay "
                         "from the image?",
                         "") == 6)
    domain->deleteOverlay(true);
  if (domain)
    domain->notifyUpdateBitmap();
  event->accept();
}
