/*
 * Lays out a lesion segmentation page and moves its state between the widgets and
 * TwinLesionEditControls. BuildLesionPage must run first, since the other methods use the widgets
 * it makes. GatherLesionPage then reads the widgets into the controls, and ScatterLesionPage
 * writes the controls back along with the buttons' enabled states. The mask colour takes a path of
 * its own: shownMaskColour holds it, the colour button only displays it, and a pick in the colour
 * dialog stores it before maskColourChosen is called.
 */
#include "plugins/mcshared/ui/TwinLesionPage.h"

#include "plugins/mcshared/ui/TwinFormParts.h"
#include "regionkit/ui/RoiChart.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace twin_form;

// The widgets start as children of p, but adding one to a group's layout hands it to that group
// box. Nothing is connected to handlers here, so the starting values can be set freely.
void TwinLesionPage::BuildLesionPage(QWidget *p, QVBoxLayout *seg, const TwinLesionPageTexts &texts,
                                     QWidget *besideSeedGrowing) {
  QVBoxLayout *mode = Group(seg, p, "Segmentation mode");
  auto *modes = new QButtonGroup(p);
  SeedGrowingRadioButton = new QRadioButton(texts.seedGrowing, p);
  SetHint(SeedGrowingRadioButton, texts.seedGrowingHint);
  AddRadioButton = new QRadioButton("Add voxels", p);
  AddRadioButton->setToolTip("Add voxels manually by drawing");
  EraseRadioButton = new QRadioButton("Erase voxels", p);
  EraseRadioButton->setToolTip("Erase voxels by drawing");
  for (QRadioButton *b : {SeedGrowingRadioButton, AddRadioButton, EraseRadioButton})
    modes->addButton(b);
  QHBoxLayout *r = Row(mode);
  r->addWidget(SeedGrowingRadioButton);
  if (besideSeedGrowing)
    r->addWidget(besideSeedGrowing);
  r->addStretch();
  mode->addWidget(AddRadioButton);
  mode->addWidget(EraseRadioButton);
  SeedGrowingRadioButton->setChecked(true);
  QVBoxLayout *brush = Group(seg, p, "Brush settings");
  r = Row(brush);
  BrushSizeSpinEdit = Spin(p, 1, 49, 5);
  Labelled(r, p, "Brush size:", BrushSizeSpinEdit);
  UseRoundCursCheckBox = Check(p, "Use round cursor");
  brush->addWidget(UseRoundCursCheckBox);
  QVBoxLayout *sg = Group(seg, p, "Seed growing settings");
  r = Row(sg);
  SGThrsTrackBar = Track(p, 0, 100, 70);
  SGThrsTrackBar->setSingleStep(5);
  SetHint(
      SGThrsTrackBar,
      "Set itnensity threshold for segmentation|Higher threshold = fewer pixels included in segmentation");
  Labelled(r, p, "Intensity threshold", SGThrsTrackBar);
  r = Row(sg);
  SGRngTrackBar = Track(p, 1, 100, 30);
  SGRngTrackBar->setSingleStep(5);
  SetHint(SGRngTrackBar, "Set segmentation range|Higher range = pixels further away from seed point "
                         "included in segmentation");
  Labelled(r, p, "Segmentation range", SGRngTrackBar);
  // Mode and scope end up in the same box, where Qt would treat all five radio buttons as one
  // exclusive set. A button group for each lets one of the three modes and one of the two scopes
  // be checked together.
  auto *sgModes = new QButtonGroup(p);
  r = Row(sg);
  r->addWidget(new QLabel("Mode ", p));
  SGReplaceRadioButton = new QRadioButton("Replace", p);
  SGReplaceRadioButton->setToolTip("Replace mask with new");
  SGAddRadioButton = new QRadioButton("Add", p);
  SGAddRadioButton->setToolTip("Add to current mask");
  RemoveRadioButton = new QRadioButton("Remove", p);
  RemoveRadioButton->setToolTip("Remove from current mask");
  for (QRadioButton *b : {SGReplaceRadioButton, SGAddRadioButton, RemoveRadioButton}) {
    sgModes->addButton(b);
    r->addWidget(b);
  }
  SGAddRadioButton->setChecked(true);
  auto *scope = new QButtonGroup(p);
  r = Row(sg);
  r->addWidget(new QLabel("Scope", p));
  SG3DRadioButton = new QRadioButton("3D", p);
  SG3DRadioButton->setToolTip("Seed grow across whole volume");
  SG2DRadioButton = new QRadioButton("2D (input image window only)", p);
  SG2DRadioButton->setToolTip(texts.sg2DHint);
  for (QRadioButton *b : {SG3DRadioButton, SG2DRadioButton}) {
    scope->addButton(b);
    r->addWidget(b);
  }
  SG3DRadioButton->setChecked(true);
  r = Row(sg);
  SISensSpinEdit = Spin(p, 50, 150, 100);
  Labelled(r, p, "Sensitivity:", SISensSpinEdit);
  // Made directly instead of through Group, which returns only the layout: ScatterLesionPage needs
  // the box itself to enable or disable all its buttons at once.
  MorphOpGroupBox = new QGroupBox("Morphologic operations:", p);
  auto *morph = new QVBoxLayout(MorphOpGroupBox);
  seg->addWidget(MorphOpGroupBox);
  r = Row(morph);
  AddOutlButton = new QPushButton("Closing", MorphOpGroupBox);
  RemoveOutlButton = new QPushButton("Opening", MorphOpGroupBox);
  DilateButton = new QPushButton("Dilate", MorphOpGroupBox);
  ErodeButton = new QPushButton("Erode", MorphOpGroupBox);
  for (QPushButton *b : {AddOutlButton, RemoveOutlButton, DilateButton, ErodeButton})
    r->addWidget(b);
  r = Row(morph);
  r->addWidget(new QLabel("Effect size:", MorphOpGroupBox));
  r->addWidget(new QLabel("Weak ==>>", MorphOpGroupBox));
  MorphEffectSizeLMDTrackBar = Track(MorphOpGroupBox, 1, 10, 1);
  // With a range of 1 to 10, the arrow keys go from 1 to 6 and then stop at 10.
  MorphEffectSizeLMDTrackBar->setSingleStep(5);
  r->addWidget(MorphEffectSizeLMDTrackBar);
  r->addWidget(new QLabel("Strong", MorphOpGroupBox));
  QVBoxLayout *reg = Group(seg, p, texts.registerGroup);
  if (texts.registerGroupHint)
    reg->parentWidget()->setToolTip(texts.registerGroupHint);
  r = Row(reg);
  RegLesionMask = new QPushButton("Register >>", p);
  RegLesionMask->setToolTip("Register current mask for use in perfusion analysis and VOI statistics");
  r->addWidget(RegLesionMask);
  VolEdit = new QLineEdit(p);
  VoxCountEdit = new QLineEdit(p);
  for (QLineEdit *e : {VolEdit, VoxCountEdit}) {
    e->setReadOnly(true);
    e->setMaximumWidth(80);
  }
  Labelled(r, p, "Volume (mL):", VolEdit);
  Labelled(r, p, "# Voxels: ", VoxCountEdit);
  r = Row(seg);
  LMDColorEdit = new QPushButton("Mask colour", p);
  // Needs LMDColorEdit to exist, and paints it with the value shownMaskColour has before any
  // ScatterLesionPage.
  ShowMaskColour();
  r->addWidget(new QLabel("Mask color:", p));
  r->addWidget(LMDColorEdit);
  MaskOpacityTrackBar = Track(p, 0, 100, 50);
  Labelled(r, p, "Mask opacity:", MaskOpacityTrackBar);
  r = Row(seg);
  SaveButton = new QPushButton(texts.save, p);
  SaveButton->setToolTip("Save mask to file in Nifti format");
  UndoButton = new QPushButton("Undo last", p);
  UndoButton->setToolTip("Undo last editing");
  ClearOvlButton = new QPushButton(texts.clear, p);
  ClearOvlButton->setToolTip(texts.clearHint);
  SetOvlAsMaskBitBtn = new QPushButton("Load mask from file...", p);
  SetOvlAsMaskBitBtn->setToolTip(texts.loadHint);
  for (QPushButton *b : {SaveButton, UndoButton, ClearOvlButton, SetOvlAsMaskBitBtn})
    r->addWidget(b);
  ExitSegmBitBtn = new QPushButton("EXIT segmentation", p);
  ExitSegmBitBtn->setToolTip("Exit lesion segmentation tool");
  seg->addWidget(ExitSegmBitBtn);
  seg->addStretch();
}

void TwinLesionPage::GatherLesionPage(TwinLesionEditControls &c) const {
  // Each mode is 2, 1 or 0, with Add as the fallback when neither of the other two is checked. A
  // page just built gives segMode 2, sgMode 0 and SG3D true.
  c.segMode = SeedGrowingRadioButton->isChecked() ? 2 : EraseRadioButton->isChecked() ? 1 : 0;
  c.sgMode = SGReplaceRadioButton->isChecked() ? 2 : RemoveRadioButton->isChecked() ? 1 : 0;
  c.SG3D = SG3DRadioButton->isChecked();
  c.BrushSize = BrushSizeSpinEdit->value();
  c.SISens = SISensSpinEdit->value();
  c.UseRoundCurs = UseRoundCursCheckBox->isChecked();
  c.SGThrsPos = SGThrsTrackBar->value();
  c.SGRngPos = SGRngTrackBar->value();
  c.MorphEffectSizePos = MorphEffectSizeLMDTrackBar->value();
  c.MorphEffectSizeMax = MorphEffectSizeLMDTrackBar->maximum();
  c.MaskOpacityPos = MaskOpacityTrackBar->value();
  // The button shows the colour only through its style sheet, so the number is taken from the
  // field.
  c.MaskColour = shownMaskColour;
  c.LesionVolText = VolEdit->text().toStdString();
  c.LesionVoxCountText = VoxCountEdit->text().toStdString();
}

// Put skips values already shown, but one that differs still fires its change signal, so handlers
// must not run meanwhile; TwinFrameLife::Run returns at once while fWriting is set. Numbers
// outside a widget's range are clamped by Qt: a BrushSize of 60 shows as 49, and the next
// GatherLesionPage reads 49.
void TwinLesionPage::ScatterLesionPage(const TwinLesionEditControls &c) {
  // Only the matching button is checked, and its group clears the others. A segMode outside 0 to 2
  // matches none and leaves the choice as it was.
  Put(SeedGrowingRadioButton, c.segMode == 2);
  Put(EraseRadioButton, c.segMode == 1);
  Put(AddRadioButton, c.segMode == 0);
  Put(SGReplaceRadioButton, c.sgMode == 2);
  Put(RemoveRadioButton, c.sgMode == 1);
  Put(SGAddRadioButton, c.sgMode == 0);
  Put(SG3DRadioButton, c.SG3D);
  Put(SG2DRadioButton, !c.SG3D);
  Put(BrushSizeSpinEdit, c.BrushSize);
  Put(SISensSpinEdit, c.SISens);
  UseRoundCursCheckBox->setChecked(c.UseRoundCurs);
  Put(SGThrsTrackBar, c.SGThrsPos);
  Put(SGRngTrackBar, c.SGRngPos);
  Put(MorphEffectSizeLMDTrackBar, c.MorphEffectSizePos);
  Put(MaskOpacityTrackBar, c.MaskOpacityPos);
  if (c.MaskColour != shownMaskColour) {
    shownMaskColour = c.MaskColour;
    ShowMaskColour();
  }
  Put(VolEdit, c.LesionVolText);
  Put(VoxCountEdit, c.LesionVoxCountText);
  // The actions and ToggleMaskBtn are not made by BuildLesionPage, so they have to be set before
  // this is called.
  RegisterLesionMaskAction->setEnabled(c.RegisterLesionMaskEnabled);
  RegLesionMask->setEnabled(c.RegisterLesionMaskEnabled);
  SaveButton->setEnabled(c.SaveMaskEnabled);
  MorphOpGroupBox->setEnabled(c.MorphOpEnabled);
  ClearOvlButton->setEnabled(c.ClearOvlEnabled);
  UndoButton->setEnabled(c.UndoMaskEnabled);
  ExitSegmBitBtn->setEnabled(c.ExitSegmEnabled);
  SetOvlAsMaskAction->setEnabled(c.SetOvlAsMaskEnabled);
  SetOvlAsMaskBitBtn->setEnabled(c.SetOvlAsMaskEnabled);
  ToggleLesionMaskAction->setEnabled(c.ToggleLesionMaskEnabled);
  ToggleMaskBtn->setEnabled(c.ToggleLesionMaskEnabled);
}

void TwinLesionPage::PickMaskColour(const QColor &colour) {
  // QColorDialog::getColor returns an invalid colour on cancel, and then the old one stays.
  if (!colour.isValid())
    return;
  // Stored before the callback, so that a GatherLesionPage run from it already finds the new
  // colour.
  shownMaskColour = BgrFromColour(colour);
  ShowMaskColour();
  if (maskColourChosen)
    maskColourChosen();
}

void TwinLesionPage::ShowMaskColour() {
  // name() gives the "#rrggbb" form, so red ends up as "background-color: #ff0000;".
  LMDColorEdit->setStyleSheet(QString("background-color: %1;").arg(ColourFromBgr(shownMaskColour).name()));
}

// Call after BuildLesionPage. The lambda keeps this, so the page has to outlive the connection,
// which ends with context or the button.
void TwinLesionPage::ConnectMaskColour(QObject *context) {
  QObject::connect(LMDColorEdit, &QPushButton::clicked, context, [this] {
    PickMaskColour(QColorDialog::getColor(ColourFromBgr(shownMaskColour), LMDColorEdit, "Mask color"));
  });
}
