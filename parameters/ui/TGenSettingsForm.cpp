#include "parameters/ui/TGenSettingsForm.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/THelpTipManager.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cstring>

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }
QString Num(double v) { return Q(plat::FloatToStr(v)); }

QCheckBox *Check(QLayout *layout, const char *caption) {
  auto *c = new QCheckBox(caption);
  layout->addWidget(c);
  return c;
}

QRadioButton *Radio(QLayout *layout, QButtonGroup *group, const char *caption) {
  auto *r = new QRadioButton(caption);
  group->addButton(r);
  layout->addWidget(r);
  return r;
}

QSpinBox *Spin(int lo, int hi, int step = 1) {
  auto *s = new QSpinBox;
  s->setRange(lo, hi);
  s->setSingleStep(step);
  // A wide range must not widen the page.
  s->setMinimumWidth(70);
  s->setMaximumWidth(110);
  return s;
}

QGroupBox *Group(QLayout *parent, const char *title, QLayout *inner) {
  auto *g = new QGroupBox(title);
  g->setLayout(inner);
  parent->addWidget(g);
  return g;
}

void GridGroup(QGridLayout *grid, const char *title, QLayout *inner, int row, int column, int rows = 1,
               int columns = 1) {
  auto *g = new QGroupBox(title);
  g->setLayout(inner);
  grid->addWidget(g, row, column, rows, columns);
}

} // namespace

std::function<QString(QWidget *)> &TGenSettingsForm::FolderChooser() {
  static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
    return QFileDialog::getExistingDirectory(parent, "Select Image Directory");
  };
  return chooser;
}

int TGenSettingsForm::exec() {
  setAttribute(Qt::WA_DeleteOnClose, false);
  const int result = QDialog::exec();
  setAttribute(Qt::WA_DeleteOnClose, true);
  return result;
}

TGenSettingsForm::TGenSettingsForm(QWidget *owner) : QDialog(owner) {
  setWindowTitle("Settings");
  setAttribute(Qt::WA_DeleteOnClose);
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  setFont(f);
  resize(527, 727);
  auto *outer = new QVBoxLayout(this);
  PageControl = new QTabWidget;
  // The seven tabs and the dense format page scroll within the designed size.
  PageControl->setUsesScrollButtons(true);
  outer->addWidget(PageControl, 1);
  const std::pair<const char *, void (TGenSettingsForm::*)(QWidget *)> pages[] = {
      {"Image Save", &TGenSettingsForm::BuildImageSave},
      {"Image Formats", &TGenSettingsForm::BuildImageFormats},
      {"Various", &TGenSettingsForm::BuildVarious},
      {"Image Linking", &TGenSettingsForm::BuildLinking},
      {"Win L/W Presets", &TGenSettingsForm::BuildPresets},
      {"Multi-Planar Reformat", &TGenSettingsForm::BuildReformat},
      {"File locations", &TGenSettingsForm::BuildLocations}};
  for (auto [caption, build] : pages) {
    auto *page = new QWidget;
    (this->*build)(page);
    auto *scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    PageControl->addTab(scroll, caption);
  }
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKbtn = new QPushButton("OK");
  OKbtn->setDefault(true);
  BitBtn1 = new QPushButton("Cancel");
  HelpButton = new QPushButton("Help");
  buttons->addWidget(OKbtn);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(HelpButton);
  outer->addLayout(buttons);
  connect(OKbtn, &QPushButton::clicked, this, &TGenSettingsForm::OKbtnClick);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TGenSettingsForm::HelpActionExecute);
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  connect(help, &QAction::triggered, this, &TGenSettingsForm::HelpActionExecute);
  addAction(help);

  ShowPage("Various");
  Fill();
}

// ---- pages

void TGenSettingsForm::BuildImageSave(QWidget *page) {
  auto *v = new QVBoxLayout(page);
  auto *general = new QVBoxLayout;
  ZeroPadCheckBox = Check(general, "Zero pad file name serial numbering");
  Group(v, "General", general);
  auto *nifti = new QVBoxLayout;
  MapOvlToGreyscaleCheckBox = Check(nifti, "Map color overlay to greyscale ");
  CreateMultiFilesCheckBox = Check(nifti, "Create multiple files for 4D data series");
  nifti->addWidget(new QLabel("Saved pixel format:"));
  PixelFormatComboBox = new QComboBox;
  PixelFormatComboBox->addItems(
      {"Signed Short (16 BPP)", "Byte (8 BPP)", "Float (32 BPP)", "Double (64 BPP)"});
  nifti->addWidget(PixelFormatComboBox);
  nifti->addWidget(new QLabel("Info to save in NIfTI header description field:"));
  NiftiInfoSaveComboBox = new QComboBox;
  NiftiInfoSaveComboBox->addItems({"Nothing (keep blank)", "Sequence info (TR/TE/flip/TI)",
                                   "Patient name (NB: anonymization may be lost!)"});
  nifti->addWidget(NiftiInfoSaveComboBox);
  Group(v, "NIfTI save options", nifti);
  ShowRoiStatCheck = Check(v, "Display ROI stat on saved bitmaps");
  ShowRoiNoCheck = Check(v, "Display ROI number of saved bitmaps");
  ShowColorbarCheck = Check(v, "Display colorbar (palette) for underlay on color images");
  v->addStretch(1);
}

void TGenSettingsForm::BuildImageFormats(QWidget *page) {
  auto *grid = new QGridLayout(page);
  auto *raw = new QFormLayout;
  isBrukerRawCheckBox = new QCheckBox("Read as mutli-slice/frame");
  CheckBoxAutoFormat = new QCheckBox("Determine format automatically");
  raw->addRow(isBrukerRawCheckBox);
  raw->addRow(CheckBoxAutoFormat);
  EditOffset = Spin(INT_MIN, INT_MAX);
  SliceOffsetSpinEdit = Spin(INT_MIN, INT_MAX);
  EditWidth = Spin(32, 5000);
  EditHeight = Spin(32, 5000);
  SliceCountSpinEdit = Spin(1, 1000);
  DynScansSpinEdit = Spin(1, 1000);
  raw->addRow("Pixel Offset:", EditOffset);
  raw->addRow("Offset between slices", SliceOffsetSpinEdit);
  raw->addRow("Width (pixels):", EditWidth);
  raw->addRow("Height (pixels):", EditHeight);
  raw->addRow("Partitions:", SliceCountSpinEdit);
  raw->addRow("Scans / partition:", DynScansSpinEdit);
  FlipUDCheckBox = new QCheckBox("Flip images");
  raw->addRow(FlipUDCheckBox);
  FileSizeLabel = new QLabel;
  raw->addRow(FileSizeLabel);
  GridGroup(grid, "Raw Image Format", raw, 0, 0, 3, 1);

  auto *pixel = new QVBoxLayout;
  auto *pixelGroup = new QButtonGroup(this);
  Button16BPP_unsigned = Radio(pixel, pixelGroup, "16-bits (unsigned)");
  Button16BPP_signed = Radio(pixel, pixelGroup, "16-bits (signed ) ");
  Button8BPP = Radio(pixel, pixelGroup, "8-bits");
  CheckBoxSwapHLbyte = Check(pixel, "Swap High/Low order bytes");
  GridGroup(grid, "Raw Pixel Format", pixel, 0, 1);

  auto *scaling = new QFormLayout;
  EditMin = new QLineEdit;
  EditMax = new QLineEdit;
  scaling->addRow("Min:", EditMin);
  scaling->addRow("Max:", EditMax);
  CheckBoxAutoScale = new QCheckBox("Automatic Scaling");
  CheckBoxEqualScaling = new QCheckBox("Equal Scaling for all images");
  CheckBoxEqualScaling->setVisible(false);
  scaling->addRow(CheckBoxAutoScale);
  scaling->addRow(CheckBoxEqualScaling);
  GridGroup(grid, "Raw data pixel scaling", scaling, 1, 1);

  auto *voxel = new QFormLayout;
  XdimEdit = new QLineEdit;
  YdimEdit = new QLineEdit;
  ZdimEdit = new QLineEdit;
  voxel->addRow("X dim:", XdimEdit);
  voxel->addRow("Y dim:", YdimEdit);
  voxel->addRow("Z dim:", ZdimEdit);
  GridGroup(grid, "Default voxel size (mm)", voxel, 2, 1);

  auto *mosaic = new QFormLayout;
  MosaicIDEdit = new QLineEdit;
  mosaic->addRow("Identifiser:", MosaicIDEdit);
  AutoDetectMosaicCheckBox = new QCheckBox("Auto-detect mosaic format");
  mosaic->addRow(AutoDetectMosaicCheckBox);
  GridGroup(grid, "Siemens mosaic", mosaic, 3, 0);

  auto *nifti = new QGridLayout;
  fSclWinCheckBox = new QCheckBox("Auto-detect window/level");
  fSclFltCheckBox = new QCheckBox("Scale floating point data");
  nifti->addWidget(fSclWinCheckBox, 0, 0, 1, 4);
  nifti->addWidget(fSclFltCheckBox, 1, 0, 1, 4);
  fSclDnPxlMaxEdit = new QLineEdit;
  fSclDnPxlMaxSpinUp = new QToolButton;
  fSclDnPxlMaxSpinUp->setArrowType(Qt::UpArrow);
  fSclDnPxlMaxSpinDown = new QToolButton;
  fSclDnPxlMaxSpinDown->setArrowType(Qt::DownArrow);
  nifti->addWidget(new QLabel("if max value below:"), 2, 0);
  nifti->addWidget(fSclDnPxlMaxEdit, 2, 1);
  nifti->addWidget(fSclDnPxlMaxSpinUp, 2, 2);
  nifti->addWidget(fSclDnPxlMaxSpinDown, 2, 3);
  fSclMaxEdit = new QLineEdit;
  fSclMaxSpinUp = new QToolButton;
  fSclMaxSpinUp->setArrowType(Qt::UpArrow);
  fSclMaxSpinDown = new QToolButton;
  fSclMaxSpinDown->setArrowType(Qt::DownArrow);
  fSclMaxBtn = new QPushButton("Max");
  fSclMaxBtn->setMaximumWidth(40);
  fSclDnPxlMaxEdit->setMinimumWidth(60);
  fSclMaxEdit->setMinimumWidth(60);
  nifti->addWidget(new QLabel("Rescaled pixel max: "), 3, 0);
  nifti->addWidget(fSclMaxEdit, 3, 1);
  nifti->addWidget(fSclMaxSpinUp, 3, 2);
  nifti->addWidget(fSclMaxSpinDown, 3, 3);
  nifti->addWidget(fSclMaxBtn, 3, 4);
  ImgFlipSPMCheckBox = new QCheckBox("Apply img flip for SPM compatibility");
  UseNiftiSformGeom = new QCheckBox("Use Nifti 'sform' geom, if present");
  nifti->addWidget(ImgFlipSPMCheckBox, 4, 0, 1, 5);
  nifti->addWidget(UseNiftiSformGeom, 5, 0, 1, 5);
  GridGroup(grid, " NIfTI settings", nifti, 3, 1, 2, 1);

  auto *temp = new QVBoxLayout;
  auto *tempGroup = new QButtonGroup(this);
  TempResFromAcqTimeButton = Radio(temp, tempGroup, "Acq. time (0008,0032)");
  TempResFromImTimeButton = Radio(temp, tempGroup, "Image time (0008,0033)");
  TempResFromTRButton = Radio(temp, tempGroup, "Repetition time (18,0080)");
  TempResFromTTButton = Radio(temp, tempGroup, "Trigger time (18,1060)");
  GridGroup(grid, "DICOM Temp. resolution ident", temp, 4, 0);

  auto *scale = new QVBoxLayout;
  SkipDicomRescaleCheckBox = Check(scale, "Ignore pixel rescale slope/intersect (tags 0x0028,1052;1053)");
  UsePhilipsScaleCheckBox =
      Check(scale, "Correct for Philips private scale slope/intercept (0x2005,100D;100E)");
  ApplyPhilipsAttnFctCheckBox = Check(scale, "Apply Philips attenuation factor");
  GridGroup(grid, "Pixel scaling: ", scale, 5, 0, 1, 2);

  auto *ti = new QVBoxLayout;
  auto *tiGroup = new QButtonGroup(this);
  TIfromTIButton = Radio(ti, tiGroup, "Inv time  (0008,0032)");
  TIfromTTButton = Radio(ti, tiGroup, "Trigger time (18,1060)");
  TIfromPhilipsPrivateButton = Radio(ti, tiGroup, "Philips private (2005,1572)");
  usePhilipsPrePulseDelay = Check(ti, "Use Philips pre-pulse\ndelay");
  usePhilipsPrePulseDelay->setVisible(false);
  GridGroup(grid, "DICOM Inversion time ident", ti, 6, 0, 1, 2);

  // Enabling and the estimate follow the raw format controls.
  connect(CheckBoxAutoFormat, &QCheckBox::toggled, this, [this] { UpdateRawFormat(); });
  auto brukerOrFlip = [this] {
    const bool bruker = isBrukerRawCheckBox->isChecked();
    CheckBoxAutoFormat->setChecked(!bruker);
    CheckBoxAutoFormat->setEnabled(!bruker);
    UpdateRawFormat();
  };
  connect(isBrukerRawCheckBox, &QCheckBox::clicked, this, brukerOrFlip);
  connect(FlipUDCheckBox, &QCheckBox::clicked, this, brukerOrFlip);
  for (QSpinBox *s :
       {EditWidth, EditHeight, SliceCountSpinEdit, DynScansSpinEdit, EditOffset, SliceOffsetSpinEdit})
    connect(s, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateFileSize(); });
  for (QRadioButton *r : {Button16BPP_unsigned, Button16BPP_signed, Button8BPP})
    connect(r, &QRadioButton::clicked, this, [this] {
      CheckBoxSwapHLbyte->setEnabled(!Button8BPP->isChecked());
      UpdateFileSize();
    });
  auto autoScale = [this] {
    ImageFormat::GetInstance()->AutoDetectScaling = CheckBoxAutoScale->isChecked();
    EditMin->setEnabled(!CheckBoxAutoScale->isChecked());
    EditMax->setEnabled(!CheckBoxAutoScale->isChecked());
  };
  connect(CheckBoxAutoScale, &QCheckBox::clicked, this, autoScale);
  connect(AutoDetectMosaicCheckBox, &QCheckBox::clicked, this, autoScale);
  connect(UsePhilipsScaleCheckBox, &QCheckBox::toggled, this,
          [this](bool on) { ApplyPhilipsAttnFctCheckBox->setEnabled(on); });

  ImageFormat *format = ImageFormat::GetInstance();
  connect(XdimEdit, &QLineEdit::textEdited, this,
          [this, format] { VoxelChanged(XdimEdit, xDim, format->defXdim); });
  connect(YdimEdit, &QLineEdit::textEdited, this,
          [this, format] { VoxelChanged(YdimEdit, yDim, format->defYdim); });
  connect(ZdimEdit, &QLineEdit::textEdited, this,
          [this, format] { VoxelChanged(ZdimEdit, zDim, format->defZdim); });
  connect(XdimEdit, &QLineEdit::editingFinished, this, [this] { VoxelLeft(XdimEdit, "X"); });
  connect(YdimEdit, &QLineEdit::editingFinished, this, [this] { VoxelLeft(YdimEdit, "Y"); });
  connect(ZdimEdit, &QLineEdit::editingFinished, this, [this] { VoxelLeft(ZdimEdit, "Z"); });

  // NIfTI scaling is written at once.
  GeneralSettings *gs = GeneralSettings::GetInstance();
  connect(fSclFltCheckBox, &QCheckBox::clicked, this,
          [this, gs] { gs->SclFlt = fSclFltCheckBox->isChecked(); });
  for (QCheckBox *c : {fSclWinCheckBox, ImgFlipSPMCheckBox, UseNiftiSformGeom})
    connect(c, &QCheckBox::clicked, this, [this, gs] { gs->SclWin = fSclWinCheckBox->isChecked(); });
  connect(fSclDnPxlMaxSpinUp, &QToolButton::clicked, this, [this, gs] {
    gs->SclDnPxlMax += 1.0f;
    ShowSclDnPxlMax();
  });
  connect(fSclDnPxlMaxSpinDown, &QToolButton::clicked, this, [this, gs] {
    gs->SclDnPxlMax -= 1.0f;
    ShowSclDnPxlMax();
  });
  connect(fSclDnPxlMaxEdit, &QLineEdit::textEdited, this, [this, gs] {
    double v = 0;
    if (plat::TryStrToFloat(S(fSclDnPxlMaxEdit->text()), v))
      gs->SclDnPxlMax = static_cast<float>(v);
  });
  // The text is rewritten from the value once editing ends, so that typing
  // through intermediate texts ("1.", "") stays possible.
  connect(fSclDnPxlMaxEdit, &QLineEdit::editingFinished, this, [this] { ShowSclDnPxlMax(); });
  connect(fSclMaxSpinUp, &QToolButton::clicked, this, [this, gs] {
    gs->SclMax = TGenSettingsRules::SclMaxUp(gs->SclMax);
    ShowSclMax();
  });
  connect(fSclMaxSpinDown, &QToolButton::clicked, this, [this, gs] {
    gs->SclMax = TGenSettingsRules::SclMaxDown(gs->SclMax);
    ShowSclMax();
  });
  connect(fSclMaxBtn, &QPushButton::clicked, this, [this, gs] {
    gs->SclMax = TGenSettingsRules::kSclMaxButton;
    ShowSclMax();
  });
  connect(fSclMaxEdit, &QLineEdit::textEdited, this, [this, gs] {
    if (auto v = TGenSettingsRules::SclMaxTyped(S(fSclMaxEdit->text())))
      gs->SclMax = *v;
  });
  connect(fSclMaxEdit, &QLineEdit::editingFinished, this, [this] { ShowSclMax(); });
}

void TGenSettingsForm::BuildVarious(QWidget *page) {
  auto *v = new QVBoxLayout(page);
  auto *path = new QHBoxLayout;
  path->addWidget(new QLabel("Default image path:"));
  DefImagePathEdit = new QLineEdit;
  SetImageDirButton = new QPushButton("...");
  path->addWidget(DefImagePathEdit, 1);
  path->addWidget(SetImageDirButton);
  Group(v, "Path", path);
  auto *dicom = new QHBoxLayout;
  dicom->addWidget(new QLabel("Max image time deviation for multi-select (ms) :"));
  ImTimeDiffSpinEdit = Spin(0, 10000, 100);
  dicom->addWidget(ImTimeDiffSpinEdit);
  Group(v, "Dicom Manager", dicom);
  auto *playback = new QVBoxLayout;
  auto *playGroup = new QButtonGroup(this);
  PlayBackProcessedButton = Radio(playback, playGroup, "Processed data (as displayed)");
  PlayBackRawButton = Radio(playback, playGroup, "Raw data ");
  Group(v, "Image source for Cine Playback, AVI Generation and LineProfile analysis", playback);
  auto *saved = new QVBoxLayout;
  RestoreSettingsButton = new QPushButton("Clear all user settings");
  saved->addWidget(RestoreSettingsButton);
  Group(v, "Saved settings", saved);
  auto *patient = new QVBoxLayout;
  LockPatientCheckBox = Check(patient, "Allow image data from multiple patients");
  Group(v, "Patient data", patient);
  auto *caption = new QVBoxLayout;
  auto *captionGroup = new QButtonGroup(this);
  UseSerDescrCaptRadioButton = Radio(caption, captionGroup, "Series description");
  UseFGileNameCaptionRadioButton = Radio(caption, captionGroup, "Image file name");
  Group(v, "Image window caption", caption);
  v->addStretch(1);
  connect(SetImageDirButton, &QPushButton::clicked, this, &TGenSettingsForm::SetImageDirButtonClick);
  connect(RestoreSettingsButton, &QPushButton::clicked, this, &TGenSettingsForm::RestoreSettingsButtonClick);
  connect(LockPatientCheckBox, &QCheckBox::clicked, this, &TGenSettingsForm::LockPatientCheckBoxClick);
}

void TGenSettingsForm::BuildLinking(QWidget *page) {
  auto *v = new QVBoxLayout(page);
  auto *text = new QLabel("Image windows are linked by clicking them with the Shift key held down. "
                          "Clicking outside the selected windows releases the link.");
  text->setWordWrap(true);
  v->addWidget(text);
  auto *linked = new QVBoxLayout;
  LinkScrollCheckBox = Check(linked, "Image scrolling");
  LinkZoomCheckBox = Check(linked, "Image zoom / pan");
  LinkSmoothCheckBox = Check(linked, "Image smoothing");
  LinkWLCheckBox = Check(linked, "Image window width / level");
  LinkPaletteCheckbox = Check(linked, "Image palette / color");
  LinkResizeCheckbox = Check(linked, "Image resizing");
  Group(v, "Image functions linked", linked);
  v->addStretch(1);
}

void TGenSettingsForm::BuildPresets(QWidget *page) {
  auto *v = new QVBoxLayout(page);
  auto *presets = new QFormLayout;
  WinLWComboBox = new QComboBox;
  WinLWComboBox->addItems(
      {"Preset #1 (Ctrl+F1)", "Preset #2 (Ctrl+F2)", "Preset #3 (Ctrl+F3)", "Preset #4 (Ctrl+F4)"});
  LevelEdit = new QLineEdit;
  WidthEdit = new QLineEdit;
  PresetDescrEdit = new QLineEdit;
  PresetDescrEdit->setMaxLength(15);
  presets->addRow(WinLWComboBox);
  presets->addRow("Level: ", LevelEdit);
  presets->addRow("Width: ", WidthEdit);
  presets->addRow("Description: ", PresetDescrEdit);
  Group(v, "Window Level / Width presets", presets);
  auto *overlay = new QFormLayout;
  OvCutoffEdit = new QLineEdit;
  overlay->addRow("Overlay low cutoff threshold (Ctrl+F10):", OvCutoffEdit);
  Group(v, "Overlay", overlay);
  v->addStretch(1);
  connect(WinLWComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int i) { ShowPreset(i); });
  connect(LevelEdit, &QLineEdit::editingFinished, this, [this] { PresetEditLeft(LevelEdit, true); });
  connect(WidthEdit, &QLineEdit::editingFinished, this, [this] { PresetEditLeft(WidthEdit, false); });
  connect(PresetDescrEdit, &QLineEdit::editingFinished, this, [this] {
    const int i = WinLWComboBox->currentIndex();
    if (i >= 0)
      SetPresetDescr(GeneralSettings::GetInstance()->winLW[i], S(PresetDescrEdit->text()));
  });
}

void TGenSettingsForm::BuildReformat(QWidget *page) {
  GeneralSettings *gs = GeneralSettings::GetInstance();
  auto *v = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  fMPRSnapSpinEdit = Spin(1, 25);
  fMPRLineIncrSpinEdit = Spin(1, 100);
  form->addRow("Line snap distance [pixels]:", fMPRSnapSpinEdit);
  form->addRow("Line positional increment/decrement using arrow keys [pixels]:", fMPRLineIncrSpinEdit);
  v->addLayout(form);
  auto radios = [this, v](const char *label, std::initializer_list<const char *> captions) {
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    auto *group = new QButtonGroup(this);
    std::vector<QRadioButton *> out;
    for (const char *c : captions)
      out.push_back(Radio(row, group, c));
    row->addStretch(1);
    v->addLayout(row);
    return out;
  };
  auto interp = radios("Default interpolation:", {"Nearest neighbor", "Tri-linear", "Tri-cubic"});
  fMPRNNIntrplBtn = interp[0];
  fMPRTriLnrIntrplBtn = interp[1];
  fMPRTriCbcIntrplBtn = interp[2];
  auto coords = radios("Default coordinate system:", {"Magnet", "Image volume"});
  fMPRMgnCoordBtn = coords[0];
  fMPRVolCoordBtn = coords[1];
  auto labels = radios("Default coordinate labels:", {"None", "Pixel", "Magnet"});
  fMPRNoCrdBtn = labels[0];
  fMPRPxlCrdBtn = labels[1];
  fMPRMgnCrdBtn = labels[2];
  fMPRSmplIntrmIntrplCheckBox = Check(v, "Simplify intermediate interpolations");
  fMPRInvSliceOrderCheckBox = Check(v, "Inverse slice order");
  fMPROriLblsCheckBox = Check(v, "Show orientation labels");
  fMPRColBarCheckBox = Check(v, "Show overlay palette column");
  fMPRCrossHairsCheckBox = Check(v, "Show cross hairs");
  auto *warnings = new QVBoxLayout;
  fMPRWarnTransfCheckBox = Check(warnings, "Transformations not applied to mother image series");
  fMPRWarnSclRstCheckBox = Check(warnings, "Scale reset when changing coordinate system");
  Group(v, "Enabled warnings", warnings);
  auto *coreg = new QVBoxLayout;
  fMPRCrgLblsCheckBox = Check(coreg, "Show axis labels");
  Group(v, "Manual coregistration", coreg);
  v->addStretch(1);

  // Every control of this page writes its setting at once.
  connect(fMPRSnapSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [gs](int x) { gs->MPRSnapDist = x; });
  connect(fMPRLineIncrSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [gs](int x) { gs->MPRLineIncr = x; });
  for (int i = 0; i < 3; ++i) {
    connect(interp[i], &QRadioButton::clicked, this, [gs, i] { gs->MPRIntrplState = i; });
    connect(labels[i], &QRadioButton::clicked, this, [gs, i] { gs->MPRCrdLblsState = i; });
  }
  connect(fMPRMgnCoordBtn, &QRadioButton::clicked, this, [gs] { gs->MPRTransfToVol = false; });
  connect(fMPRVolCoordBtn, &QRadioButton::clicked, this, [gs] { gs->MPRTransfToVol = true; });
  const std::pair<QCheckBox *, bool GeneralSettings::*> flags[] = {
      {fMPRSmplIntrmIntrplCheckBox, &GeneralSettings::MPRSmplIntrmIntrpl},
      {fMPRInvSliceOrderCheckBox, &GeneralSettings::MPRInvSliceOrder},
      {fMPROriLblsCheckBox, &GeneralSettings::MPROriLbls},
      {fMPRColBarCheckBox, &GeneralSettings::MPRColBar},
      {fMPRCrossHairsCheckBox, &GeneralSettings::MPRCrossHairs},
      {fMPRWarnTransfCheckBox, &GeneralSettings::MPRWarnTransf},
      {fMPRWarnSclRstCheckBox, &GeneralSettings::MPRWarnSclRst}};
  for (auto [box, field] : flags)
    connect(box, &QCheckBox::clicked, this, [gs, field = field](bool on) { gs->*field = on; });
  connect(fMPRCrgLblsCheckBox, &QCheckBox::clicked, this,
          [gs](bool on) { gs->MPRCrgLblsVsblty = on ? 1 : 0; });
}

void TGenSettingsForm::BuildLocations(QWidget *page) {
  auto *form = new QFormLayout(page);
  auto edit = [form](const char *label) {
    auto *e = new QLineEdit;
    e->setReadOnly(true);
    form->addRow(label, e);
    return e;
  };
  ConfigFilePathEdit = edit("General config (Velmorane.ini):");
  DefConfigFilePathEdit = edit("Common config (Velmorane.ini):");
  DicomConfigEdit = edit("Dicom config files (MERGECom):");
  DTIConfigEdit = edit("DTI gradient table definitions:");
  BOLDConfigEdit = edit("BOLD design definitions:");
}

// ---- opening

void TGenSettingsForm::Fill() {
  const GeneralSettings *gs = GeneralSettings::GetInstance();
  const ImageFormat *f = ImageFormat::GetInstance();
  const GeneralAttrib *ga = GeneralAttrib::GetInstance();

  ZeroPadCheckBox->setChecked(gs->EnableZeroPad);
  MapOvlToGreyscaleCheckBox->setChecked(gs->mapOvlToGreyscale);
  CreateMultiFilesCheckBox->setChecked(gs->CreateMultiFiles4D);
  PixelFormatComboBox->setCurrentIndex(TGenSettingsRules::ItemOfPixelFormat(gs->SPMSavedPixelFormat));
  NiftiInfoSaveComboBox->setCurrentIndex(gs->niftiDescrInfo);
  ShowRoiStatCheck->setChecked(gs->ShowRoiInfoOnSave);
  ShowRoiNoCheck->setChecked(gs->ShowRoiNoOnSave);
  ShowColorbarCheck->setChecked(gs->ShowColorbarOnSave);

  isBrukerRawCheckBox->setChecked(f->isMultiFrameRaw);
  CheckBoxAutoFormat->setChecked(f->AutoDetectFormat);
  EditOffset->setValue(f->fileOffset);
  SliceOffsetSpinEdit->setValue(f->sliceOffset);
  EditWidth->setValue(f->MatrixWidth);
  EditHeight->setValue(f->MatrixHeight);
  SliceCountSpinEdit->setValue(f->Slices);
  DynScansSpinEdit->setValue(f->ScansPerSlice);
  FlipUDCheckBox->setChecked(f->flipUD);
  const int pixelFormat = static_cast<int>(f->pixelFormat);
  Button16BPP_unsigned->setChecked(pixelFormat == 2);
  Button16BPP_signed->setChecked(pixelFormat == 1);
  Button8BPP->setChecked(pixelFormat == 0);
  CheckBoxSwapHLbyte->setChecked(f->swapHiLo);
  CheckBoxSwapHLbyte->setEnabled(pixelFormat != 0);
  EditMin->setText(QString::number(f->pixelMin));
  EditMax->setText(QString::number(f->pixelMax));
  CheckBoxAutoScale->setChecked(f->AutoDetectScaling);
  EditMin->setEnabled(!f->AutoDetectScaling);
  EditMax->setEnabled(!f->AutoDetectScaling);
  CheckBoxEqualScaling->setChecked(f->EqualScaling);
  xDim = f->defXdim;
  yDim = f->defYdim;
  zDim = f->defZdim;
  XdimEdit->setText(Num(xDim));
  YdimEdit->setText(Num(yDim));
  ZdimEdit->setText(Num(zDim));
  MosaicIDEdit->setText(Q(gs->MosaicID));
  AutoDetectMosaicCheckBox->setChecked(gs->autoDetectMosaic);
  fSclWinCheckBox->setChecked(gs->SclWin);
  fSclFltCheckBox->setChecked(gs->SclFlt);
  ShowSclDnPxlMax();
  ShowSclMax();
  fSclDnPxlMaxEdit->setModified(false);
  fSclMaxEdit->setModified(false);
  ImgFlipSPMCheckBox->setChecked(gs->imgFlipSPM);
  UseNiftiSformGeom->setChecked(gs->useNiftiSformGeom);
  QRadioButton *temp[] = {TempResFromAcqTimeButton, TempResFromImTimeButton, TempResFromTRButton,
                          TempResFromTTButton};
  if (gs->tempResIdent >= 0 && gs->tempResIdent < 4)
    temp[gs->tempResIdent]->setChecked(true);
  SkipDicomRescaleCheckBox->setChecked(gs->SkipDicomPixRescale);
  UsePhilipsScaleCheckBox->setChecked(gs->UsePhilipsDicomPixScale);
  ApplyPhilipsAttnFctCheckBox->setChecked(ga->ApplyPhilipsAttnFct);
  ApplyPhilipsAttnFctCheckBox->setEnabled(gs->UsePhilipsDicomPixScale);
  QRadioButton *ti[] = {TIfromTIButton, TIfromTTButton, TIfromPhilipsPrivateButton};
  if (gs->invTimeIdent >= 0 && gs->invTimeIdent < 3)
    ti[gs->invTimeIdent]->setChecked(true);
  usePhilipsPrePulseDelay->setChecked(ga->usePhilipsPrePulseDelay);

  DefImagePathEdit->setText(Q(gs->DefImageDir));
  ImTimeDiffSpinEdit->setValue(static_cast<int>(std::min<uint32_t>(gs->MaxTimeDiff, INT_MAX)));
  (gs->isPlayBackRaw ? PlayBackRawButton : PlayBackProcessedButton)->setChecked(true);
  LockPatientCheckBox->setChecked(gs->MultiplePatientsInSession);
  (gs->UseSerDescrCaption ? UseSerDescrCaptRadioButton : UseFGileNameCaptionRadioButton)->setChecked(true);

  LinkScrollCheckBox->setChecked(gs->linkScroll);
  LinkZoomCheckBox->setChecked(gs->linkZoomPan);
  LinkSmoothCheckBox->setChecked(gs->linkSmooth);
  LinkWLCheckBox->setChecked(gs->linkWL);
  LinkPaletteCheckbox->setChecked(gs->linkPalette);
  LinkResizeCheckbox->setChecked(gs->linkResizing);

  WinLWComboBox->setCurrentIndex(0);
  ShowPreset(0);
  OvCutoffEdit->setText(QString::number(gs->OvCutoff));

  {
    // Filling the reformat page must not count as the user's changes.
    const QSignalBlocker a(fMPRSnapSpinEdit), b(fMPRLineIncrSpinEdit);
    fMPRSnapSpinEdit->setValue(gs->MPRSnapDist);
    fMPRLineIncrSpinEdit->setValue(gs->MPRLineIncr);
  }
  QRadioButton *interp[] = {fMPRNNIntrplBtn, fMPRTriLnrIntrplBtn, fMPRTriCbcIntrplBtn};
  if (gs->MPRIntrplState >= 0 && gs->MPRIntrplState < 3)
    interp[gs->MPRIntrplState]->setChecked(true);
  (gs->MPRTransfToVol ? fMPRVolCoordBtn : fMPRMgnCoordBtn)->setChecked(true);
  QRadioButton *labels[] = {fMPRNoCrdBtn, fMPRPxlCrdBtn, fMPRMgnCrdBtn};
  if (gs->MPRCrdLblsState >= 0 && gs->MPRCrdLblsState < 3)
    labels[gs->MPRCrdLblsState]->setChecked(true);
  fMPRSmplIntrmIntrplCheckBox->setChecked(gs->MPRSmplIntrmIntrpl);
  fMPRInvSliceOrderCheckBox->setChecked(gs->MPRInvSliceOrder);
  fMPROriLblsCheckBox->setChecked(gs->MPROriLbls);
  fMPRColBarCheckBox->setChecked(gs->MPRColBar);
  fMPRCrossHairsCheckBox->setChecked(gs->MPRCrossHairs);
  fMPRWarnTransfCheckBox->setChecked(gs->MPRWarnTransf);
  fMPRWarnSclRstCheckBox->setChecked(gs->MPRWarnSclRst);
  fMPRCrgLblsCheckBox->setChecked(gs->MPRCrgLblsVsblty != 0);

  UpdateRawFormat();
  UpdateFileSize();
  voxelChanged = false;
  const std::string common = filesFolders::getCommonVelmoraneFolder();
  ConfigFilePathEdit->setText(Q(filesFolders::getPersonalVelmoraneFolder() + "Velmorane.ini"));
  DefConfigFilePathEdit->setText(Q(common + "Velmorane.ini"));
  DicomConfigEdit->setText(Q(filesFolders::getConfigFolder()));
  DTIConfigEdit->setText(Q(common + "DTI_Configurations/"));
  BOLDConfigEdit->setText(Q(common + "BOLD_Designs/"));
}

void TGenSettingsForm::showEvent(QShowEvent *event) {
  TIconManager::SetGlyph(OKbtn, TIconManager::eiOk);
  TIconManager::SetGlyph(BitBtn1, TIconManager::eiCancel);
  TIconManager::SetGlyph(RestoreSettingsButton, TIconManager::eiReset);
  TIconManager::SetGlyph(HelpButton, TIconManager::eiHelp);
  TUiGlobals::CentreOnMainForm(this);
  QDialog::showEvent(event);
}

void TGenSettingsForm::ShowPage(const QString &caption) {
  for (int i = 0; i < PageControl->count(); ++i)
    if (PageControl->tabText(i) == caption)
      PageControl->setCurrentIndex(i);
}

QString TGenSettingsForm::CurrentPage() const { return PageControl->tabText(PageControl->currentIndex()); }

// ---- kept up to date

void TGenSettingsForm::UpdateRawFormat() {
  const auto s =
      TGenSettingsRules::RawFormat(CheckBoxAutoFormat->isChecked(), isBrukerRawCheckBox->isChecked());
  EditOffset->setEnabled(s.offsetWidthHeightEnabled);
  EditWidth->setEnabled(s.offsetWidthHeightEnabled);
  EditHeight->setEnabled(s.offsetWidthHeightEnabled);
  if (s.slicesScansForcedToOne) {
    SliceCountSpinEdit->setValue(1);
    DynScansSpinEdit->setValue(1);
  }
  SliceCountSpinEdit->setEnabled(s.slicesScansEnabled);
  DynScansSpinEdit->setEnabled(s.slicesScansEnabled);
  isBrukerRawCheckBox->setChecked(s.brukerChecked);
  isBrukerRawCheckBox->setEnabled(s.brukerEnabled);
}

int TGenSettingsForm::RawPixelFormat() const {
  if (Button8BPP->isChecked())
    return 0;
  return Button16BPP_unsigned->isChecked() ? 2 : 1;
}

void TGenSettingsForm::UpdateFileSize() {
  FileSizeLabel->setText(Q(TGenSettingsRules::FileSizeText(
      RawPixelFormat(), EditWidth->value(), EditHeight->value(), SliceCountSpinEdit->value(),
      DynScansSpinEdit->value(), EditOffset->value(), SliceOffsetSpinEdit->value())));
}

void TGenSettingsForm::VoxelChanged(QLineEdit *edit, float &dim, float stored) {
  const auto r = TGenSettingsRules::VoxelEdited(S(edit->text()));
  if (!r) {
    TMessageBoxes::ShowMessage("Invalid float format");
    return;
  }
  dim = r->value;
  // The text of a size of 0 or less becomes "1" once editing ends, so that
  // "0.9" can be typed through its first digit.
  if (r->newText)
    fVoxelTextOnLeave[edit] = Q(*r->newText);
  else
    fVoxelTextOnLeave.erase(edit);
  if (dim != stored)
    voxelChanged = true;
}

void TGenSettingsForm::VoxelLeft(QLineEdit *edit, const char *axis) {
  if (auto pending = fVoxelTextOnLeave.find(edit); pending != fVoxelTextOnLeave.end()) {
    edit->setText(pending->second);
    fVoxelTextOnLeave.erase(pending);
  }
  double v = 0;
  if (plat::TryStrToFloat(S(edit->text()), v))
    return;
  TMessageBoxes::ShowMessage(QString("Invalid float format in %1 dim specification").arg(axis));
  edit->setFocus();
}

void TGenSettingsForm::ShowPreset(int index) {
  if (index < 0 || index > 3)
    return;
  const WinLWPreset &p = GeneralSettings::GetInstance()->winLW[index];
  LevelEdit->setText(QString::number(p.Level));
  WidthEdit->setText(QString::number(p.Width));
  PresetDescrEdit->setText(QString::fromUtf8(p.Descr));
}

void TGenSettingsForm::PresetEditLeft(QLineEdit *edit, bool level) {
  const int i = WinLWComboBox->currentIndex();
  if (i < 0)
    return;
  int32_t v = 0;
  if (!plat::TryStrToInt(S(edit->text()), v)) {
    TMessageBoxes::ShowMessage(level ? "Invalid integer in Level edit" : "Invalid integer in Width edit");
    edit->setFocus();
    return;
  }
  WinLWPreset &p = GeneralSettings::GetInstance()->winLW[i];
  (level ? p.Level : p.Width) = v;
}

void TGenSettingsForm::ShowSclDnPxlMax() {
  fSclDnPxlMaxEdit->setText(Num(GeneralSettings::GetInstance()->SclDnPxlMax));
  fSclDnPxlMaxEdit->setModified(true);
}

void TGenSettingsForm::ShowSclMax() {
  fSclMaxEdit->setText(QString::number(GeneralSettings::GetInstance()->SclMax));
  fSclMaxEdit->setModified(true);
}

// ---- handlers

void TGenSettingsForm::LockPatientCheckBoxClick() {
  bool allowed = LockPatientCheckBox->isChecked();
  if (allowed)
    allowed = TMessageBoxes::AskYesNo(TGenSettingsRules::kPatientsQuestion);
  GeneralSettings *gs = GeneralSettings::GetInstance();
  gs->MultiplePatientsInSession = allowed;
  gs->ShowMultiplePatientsWarning = allowed;
  LockPatientCheckBox->setChecked(allowed);
}

void TGenSettingsForm::SetImageDirButtonClick() {
  const QString folder = FolderChooser()(this);
  if (folder.isEmpty())
    return;
  DefImagePathEdit->setText(folder);
  if (!QDir::setCurrent(folder))
    TMessageBoxes::ShowMessage("Unable to set default image directory");
}

void TGenSettingsForm::RestoreSettingsButtonClick() {
  if (!TMessageBoxes::AskYesNo(TGenSettingsRules::kClearQuestion))
    return;
  IniSeriesdesk *ini = IniSeriesdesk::getInstance();
  plat::TStringList sections;
  ini->readAllSections(&sections);
  for (const std::string &section : sections.Lines()) {
    ini->setSection(section);
    ini->resetSection();
  }
  THelpTipManager::getInstance(TUiGlobals::MainForm())->reset();
}

void TGenSettingsForm::HelpActionExecute() {
  if (auto section = TGenSettingsRules::HelpSection(S(CurrentPage())))
    HelpSeriesdesk::getInstance()->displaySection(20, *section);
}

void TGenSettingsForm::OKbtnClick() {
  GeneralSettings *gs = GeneralSettings::GetInstance();
  ImageFormat *f = ImageFormat::GetInstance();
  GeneralAttrib *ga = GeneralAttrib::GetInstance();

  gs->EnableZeroPad = ZeroPadCheckBox->isChecked();
  gs->mapOvlToGreyscale = MapOvlToGreyscaleCheckBox->isChecked();
  gs->CreateMultiFiles4D = CreateMultiFilesCheckBox->isChecked();
  gs->SPMSavedPixelFormat = TGenSettingsRules::PixelFormatOfItem(PixelFormatComboBox->currentIndex());
  gs->niftiDescrInfo = NiftiInfoSaveComboBox->currentIndex();
  gs->ShowRoiInfoOnSave = ShowRoiStatCheck->isChecked();
  gs->ShowRoiNoOnSave = ShowRoiNoCheck->isChecked();
  gs->ShowColorbarOnSave = ShowColorbarCheck->isChecked();

  f->isMultiFrameRaw = isBrukerRawCheckBox->isChecked();
  f->AutoDetectFormat = CheckBoxAutoFormat->isChecked();
  f->fileOffset = EditOffset->value();
  f->sliceOffset = SliceOffsetSpinEdit->value();
  f->MatrixWidth = EditWidth->value();
  f->MatrixHeight = EditHeight->value();
  f->Slices = SliceCountSpinEdit->value();
  f->ScansPerSlice = DynScansSpinEdit->value();
  f->flipUD = FlipUDCheckBox->isChecked();
  f->pixelFormat = static_cast<decltype(f->pixelFormat)>(RawPixelFormat());
  f->swapHiLo = CheckBoxSwapHLbyte->isChecked();
  f->pixelMin = TGenSettingsRules::LeadingInteger(S(EditMin->text()));
  f->pixelMax = static_cast<decltype(f->pixelMax)>(TGenSettingsRules::LeadingInteger(S(EditMax->text())));
  f->AutoDetectScaling = CheckBoxAutoScale->isChecked();
  f->EqualScaling = CheckBoxEqualScaling->isChecked();
  f->defXdim = xDim;
  f->defYdim = yDim;
  f->defZdim = zDim;
  gs->MosaicID = S(MosaicIDEdit->text());
  gs->autoDetectMosaic = AutoDetectMosaicCheckBox->isChecked();
  gs->imgFlipSPM = ImgFlipSPMCheckBox->isChecked();
  gs->useNiftiSformGeom = UseNiftiSformGeom->isChecked();
  const QRadioButton *temp[] = {TempResFromAcqTimeButton, TempResFromImTimeButton, TempResFromTRButton,
                                TempResFromTTButton};
  for (int i = 0; i < 4; ++i)
    if (temp[i]->isChecked())
      gs->tempResIdent = i;
  gs->SkipDicomPixRescale = SkipDicomRescaleCheckBox->isChecked();
  gs->UsePhilipsDicomPixScale = UsePhilipsScaleCheckBox->isChecked();
  ga->ApplyPhilipsAttnFct =
      ApplyPhilipsAttnFctCheckBox->isChecked() && ApplyPhilipsAttnFctCheckBox->isEnabled();
  const QRadioButton *ti[] = {TIfromTIButton, TIfromTTButton, TIfromPhilipsPrivateButton};
  for (int i = 0; i < 3; ++i)
    if (ti[i]->isChecked())
      gs->invTimeIdent = i;
  ga->usePhilipsPrePulseDelay = usePhilipsPrePulseDelay->isChecked();

  gs->DefImageDir = S(DefImagePathEdit->text());
  gs->MaxTimeDiff = static_cast<uint32_t>(ImTimeDiffSpinEdit->value());
  gs->isPlayBackRaw = PlayBackRawButton->isChecked();
  gs->UseSerDescrCaption = UseSerDescrCaptRadioButton->isChecked();

  gs->linkScroll = LinkScrollCheckBox->isChecked();
  gs->linkZoomPan = LinkZoomCheckBox->isChecked();
  gs->linkSmooth = LinkSmoothCheckBox->isChecked();
  gs->linkWL = LinkWLCheckBox->isChecked();
  gs->linkPalette = LinkPaletteCheckbox->isChecked();
  gs->linkResizing = LinkResizeCheckbox->isChecked();
  gs->OvCutoff = static_cast<int16_t>(TGenSettingsRules::LeadingInteger(S(OvCutoffEdit->text())));

  const int preset = WinLWComboBox->currentIndex();
  if (preset >= 0) {
    WinLWPreset &p = gs->winLW[preset];
    int32_t width = 0, level = 0;
    if (plat::TryStrToInt(S(WidthEdit->text()), width) && plat::TryStrToInt(S(LevelEdit->text()), level)) {
      p.Width = width;
      p.Level = level;
    } else {
      TMessageBoxes::ShowMessage("Invalid integer in Win LW edit");
      WidthEdit->setFocus();
    }
    SetPresetDescr(p, S(PresetDescrEdit->text()));
  }

  if (voxelChanged)
    TMessageBoxes::Warn(TGenSettingsRules::kVoxelWarning);
  gs->SaveToFile();
  f->SaveToFile();
  accept();
}
