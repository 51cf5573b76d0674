/*
 * Builds a four-page dialog for editing a design, with every widget placed by hand, and leaves the
 * decisions to a rules object that holds the same values as plain fields. A user event normally
 * goes through Run: Push copies the widgets into the rules' fields, one rule works on those
 * fields, and Pull writes them back to the widgets. The rules must therefore exist and know the
 * document before the first Pull, and the widgets must exist before either copy. A graph panel
 * under the pages is redrawn at the end of Pull while it is open. A successful save ends the
 * dialog with mrOk, while Cancel, Escape and the close button end it with mrCancel.
 */
#include "plugins/actmap/ui/TEditDesignForm.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/CBOLDDesignWriter.h"
#include "plugins/actmap/ui/BOLDToggleGraphics.h"
#include "plugins/actmap/ui/ChartFonts.h"
#include "plugins/actmap/ui/FieldExit.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

using actmap::detail::FieldExit;

namespace {

// Glyph numbers for TIconManager. kNext and kPrevious also serve the three settings buttons on the
// last page, where they mark a closed and an open settings page.
enum Icon { kViewClosed = 2, kPrevious = 3, kNext = 4, kViewOpen = 5, kCancel = 7, kSave = 62 };

// Q and S both convert through UTF-8, so a text that goes from a field to the rules and back
// compares equal in SetText.
QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

// Writes a text without disturbing a field that already shows it.
void SetText(QLineEdit *edit, const std::string &text, bool modified = false) {
  // QLineEdit::setText moves the cursor to the end and drops the undo history. Pull runs after
  // each keystroke in the contrast name, so rewriting an equal text would throw the cursor out of
  // the middle of a word.
  if (edit->text() != Q(text))
    edit->setText(Q(text));
  // This has to follow setText, which clears the modified flag itself. Callers that pass no flag
  // mark the field as unedited.
  edit->setModified(modified);
}

// The validator arrives without a parent, and setValidator does not take ownership, so it is
// parented to the field and dies with it. A validator restricts typing; a text written by setText
// is not checked by it.
QLineEdit *Field(QWidget *parent, int x, int y, int w, QValidator *validator = nullptr) {
  auto *edit = new QLineEdit(parent);
  edit->setGeometry(x, y, w, 22);
  if (validator) {
    validator->setParent(edit);
    edit->setValidator(validator);
  }
  return edit;
}

// The C locale makes the point the decimal separator whatever the system settings are. With two
// decimals, 2.25 can be typed and 2.255 cannot. No range is set, so negative numbers pass and have
// to be dealt with by the code that reads the text.
QValidator *Decimal(int decimals) {
  auto *v = new QDoubleValidator(nullptr);
  v->setDecimals(decimals);
  v->setLocale(QLocale::c());
  return v;
}

// Without an explicit range this accepts whatever fits an int, including negative numbers.
QValidator *Integer() {
  auto *v = new QIntValidator(nullptr);
  v->setLocale(QLocale::c());
  return v;
}

// No layout manages these pages, so the label has to take its size from its text here. A text
// changed later would need another adjustSize.
QLabel *Label(QWidget *parent, const QString &text, int x, int y) {
  auto *label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// The text may be empty, as for the narrow settings buttons that show just a glyph.
QPushButton *Button(QWidget *parent, const QString &text, int x, int y, int w = 90) {
  auto *b = new QPushButton(text, parent);
  b->setGeometry(x, y, w, 25);
  return b;
}

// The version text of the module's plug-in instance, as the host knows it.
std::string ModuleVersion() {
  // Each step may come up empty: no host, no such plug-in, or an instance of another type. A
  // dynamic_cast of a null pointer gives null, so all three cases end in an empty version text.
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  VLMPluginInstanceInterface *plugin = host ? host->getPlugin("Actmap") : nullptr;
  const auto *version = dynamic_cast<const BOLDPluginInstance *>(plugin);
  return version ? version->getVersion() : std::string();
}

// An absent text becomes a single space, while a text that is present but empty stays empty.
std::string Blank(const OptText &text) { return text ? *text : std::string(" "); }

} // namespace

// Two exclusive radio buttons that report the user's choice. Both have Box as parent, which is
// what makes Qt treat them as one exclusive group. The signal is taken from clicked and not from
// toggled, so SetItemIndex, called from Pull, does not start another rule.
TRadioPair::TRadioPair(const QString &title, const QString &first, const QString &second, QWidget *parent)
    : QWidget(parent) {
  Box = new QGroupBox(title, this);
  First = new QRadioButton(first, Box);
  Second = new QRadioButton(second, Box);
  First->setGeometry(8, 18, 90, 20);
  Second->setGeometry(100, 18, 90, 20);
  First->setChecked(true);
  connect(First, &QRadioButton::clicked, this, &TRadioPair::clicked);
  connect(Second, &QRadioButton::clicked, this, &TRadioPair::clicked);
}

// One button is checked from construction on and the group is exclusive, so -1 is not expected in
// use. Push compares with 0, so -1 would count as the second choice.
int TRadioPair::ItemIndex() const { return First->isChecked() ? 0 : Second->isChecked() ? 1 : -1; }

// Any index other than 0 selects the second button.
void TRadioPair::SetItemIndex(int index) { (index == 0 ? First : Second)->setChecked(true); }

// Two arrow buttons of 16 by 11 pixels, stacked to the 22 pixels of a field made by Field. The
// pair holds no number; it reports the direction, true for up, and the form works out the new
// value. It sizes itself because its users place it with move alone.
TUpDownPair::TUpDownPair(QWidget *parent) : QWidget(parent) {
  Up = new QPushButton(QString::fromUtf8("\u25B2"), this);
  Down = new QPushButton(QString::fromUtf8("\u25BC"), this);
  Up->setGeometry(0, 0, 16, 11);
  Down->setGeometry(0, 11, 16, 11);
  resize(16, 22);
  connect(Up, &QPushButton::clicked, this, [this] { emit clicked(true); });
  connect(Down, &QPushButton::clicked, this, [this] { emit clicked(false); });
}

// The pointers to the domain, document, list and design are stored as given, and the destructor
// does not delete them, so they must outlive the dialog.
TEditDesignForm::TEditDesignForm(QWidget *owner, WinDomainInterface *domain, pugi::xml_document *document,
                                 QListWidget *designList, CBOLDDesign *design)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      domain(domain), document(document), designList(designList), design(design) {
  // The clock is a replaceable function, so the date and time written on saving can be set from
  // outside. BtnSave1Click falls back to the system time if it is empty.
  Clock = [] { return std::time(nullptr); };
  setWindowTitle("Edit Design");
  // The pages are laid out for the small dialog font.
  QFont small = font();
  // Set before Build, because Label measures its text on creation and a label inside the dialog
  // inherits this font. BuildDesignGraph also hands font() to the chart.
  small.setPointSize(8);
  setFont(small);
  Build();
  InitGlyphs();
  rules = std::make_unique<actmap::DesignEditorRules>(domain, design);
  rules->SetDocument(document);
  // First filling of the widgets. It needs the rules with their document, and the toggles it
  // creates need the contrast page from Build.
  Pull();
  TUiGlobals::CentreOnMainForm(this);
}

// The toggles are deleted by hand, and here rather than later: ScrollContents, in which they were
// placed, is destroyed with the other child widgets after this body has run.
TEditDesignForm::~TEditDesignForm() {
  for (BOLDToggleGraphics *t : toggleGraphics)
    delete t;
}

// The page control comes first, since the page builders use its tabs as parents. The fixed height
// leaves out the graph panel, which lies below the visible area until it is opened.
void TEditDesignForm::Build() {
  BuildPageControl();
  BuildSessionPage();
  BuildParadigmPage();
  BuildContrastsPage();
  BuildProcessPage();
  BuildDesignGraph();
  setFixedSize(441, kPageHeight);
}

// The four pages, each with its Cancel and Save Design buttons and its way back and on.
void TEditDesignForm::BuildPageControl() {
  PageControl = new QStackedWidget(this);
  PageControl->setGeometry(0, 0, 441, kPageHeight);
  TabSession = new QWidget;
  tabParadim = new QWidget;
  tabContrasts = new QWidget;
  TabProcess = new QWidget;
  QWidget *pages[4] = {TabSession, tabParadim, tabContrasts, TabProcess};
  const char *names[4] = {"Session Information", "Paradigm", "Contrasts", "Process"};
  for (int p = 0; p < 4; ++p) {
    pages[p]->setObjectName(names[p]);
    PageControl->addWidget(pages[p]);
    const int y = kPageHeight - 34;
    BtnCancel[p] = Button(pages[p], "Cancel", 8, y, 80);
    connect(BtnCancel[p], &QPushButton::clicked, this, [this] { BtnCancle1Click(); });
    BtnSave[p] = Button(pages[p], "Save Design", 96, y, 100);
    // Each page gets a save button so that the arrays stay parallel to the pages, but it shows on
    // the last page alone.
    BtnSave[p]->setVisible(p == 3);
    connect(BtnSave[p], &QPushButton::clicked, this, [this] { BtnSave1Click(); });
    if (p > 0) {
      // The first page has no way back, so the index is shifted by one: the button of page 1 is
      // BtnPrevious[0] and that of page 3 is BtnPrevious[2].
      BtnPrevious[p - 1] = Button(pages[p], "Previous", 255, y, 85);
      connect(BtnPrevious[p - 1], &QPushButton::clicked, this, [this] { BtnPrevious1Click(); });
    }
    if (p < 3) {
      BtnNext[p] = Button(pages[p], "Next", 346, y, 85);
      // p is captured by value because the loop variable is gone when the button is clicked. Going
      // on has its own rule for each page, while going back shares one.
      connect(BtnNext[p], &QPushButton::clicked, this, [this, p] {
        if (p == 0)
          BtnNext1Click();
        else if (p == 1)
          BtnNext2Click();
        else
          BtnNext3Click();
      });
    }
  }
}

void TEditDesignForm::BuildSessionPage() {
  Label(TabSession, "Design Name", 12, 12);
  EditDesignFileName = Field(TabSession, 12, 30, 417);
  new FieldExit(EditDesignFileName, [this] { EditDesignFileNameExit(); });
  GroupSessionInfo = new QGroupBox("Session Information", TabSession);
  GroupSessionInfo->setGeometry(8, 62, 425, 100);
  Label(GroupSessionInfo, "Number of Dynamic Scans", 10, 24);
  fNoDynScanEdit = Field(GroupSessionInfo, 300, 20, 110, Integer());
  // The scan and slice counts are for display. They are disabled for the user, yet Push still
  // reads them back, so their text must stay what the rules wrote.
  fNoDynScanEdit->setEnabled(false);
  Label(GroupSessionInfo, "Number of Slices", 10, 48);
  fNoSlicesEdit = Field(GroupSessionInfo, 300, 44, 110, Integer());
  fNoSlicesEdit->setEnabled(false);
  Label(GroupSessionInfo, "Repetition Time (TR) in Seconds", 10, 72);
  fTrEdit = Field(GroupSessionInfo, 300, 68, 110, Decimal(2));
  new FieldExit(fTrEdit, [this] { fTrEditExit(); });
  GroupRemoveDummy = new QGroupBox("Discard Number of Dynamic Scans", TabSession);
  GroupRemoveDummy->setGeometry(8, 168, 425, 76);
  Label(GroupRemoveDummy, "At Beginning of Time-Series:", 10, 24);
  fStartOffsetEdit = Field(GroupRemoveDummy, 300, 20, 110, Integer());
  new FieldExit(fStartOffsetEdit, [this] { fStartOffsetEditExit(); });
  Label(GroupRemoveDummy, "At End of Time-Series:", 10, 48);
  fEndOffsetEdit = Field(GroupRemoveDummy, 300, 44, 110, Integer());
  new FieldExit(fEndOffsetEdit, [this] { fEndOffsetEditExit(); });
}

void TEditDesignForm::BuildParadigmPage() {
  auto *create = new QGroupBox("Create Paradigm", tabParadim);
  create->setGeometry(8, 4, 425, 276);
  BtnAddCondition = Button(create, "Add Condition", 8, 22, 130);
  BtnAddCondition->setToolTip("Add condition vector");
  connect(BtnAddCondition, &QPushButton::clicked, this, [this] { BtnAddConditionClick(); });
  BtnDelCondition = Button(create, "Delete Condition", 8, 50, 130);
  BtnDelCondition->setToolTip("Delete condition vector");
  connect(BtnDelCondition, &QPushButton::clicked, this, [this] { BtnDelConditionClick(); });
  RadioSecondsOrScans = new TRadioPair("Specify in", "Seconds", "Scans", create);
  RadioSecondsOrScans->setGeometry(166, 18, 250, 46);
  RadioSecondsOrScans->Box->setGeometry(0, 0, 250, 46);
  connect(RadioSecondsOrScans, &TRadioPair::clicked, this, [this] { RadioSecondsOrScansClick(); });
  ComboConditions = new QComboBox(create);
  ComboConditions->setGeometry(8, 88, 150, 22);
  ComboConditions->setToolTip("Select condition");
  // activated fires for a choice by the user and not for changes made in code. Pull clears and
  // refills this box, and with currentIndexChanged that would start a rule from within Pull.
  connect(ComboConditions, QOverload<int>::of(&QComboBox::activated), this,
          [this] { ComboConditionsChange(); });
  Label(create, "Condition Onset", 166, 70);
  // Onset, duration and amplitude have no validator, unlike the number fields of the session page,
  // so the rules receive the text as typed.
  EditConditionOnset = Field(create, 166, 88, 250);
  new FieldExit(EditConditionOnset, [this] { EditConditionOnsetExit(); });
  Label(create, "Condition Duration", 166, 114);
  EditConditionDuration = Field(create, 166, 132, 250);
  new FieldExit(EditConditionDuration, [this] { EditConditionDurationExit(); });
  Label(create, "Condition Amplitude", 8, 114);
  EditConditionHeight = Field(create, 8, 132, 150);
  new FieldExit(EditConditionHeight, [this] { EditConditionHeightExit(); });
  BtnUpdateCondition = Button(create, "Update Condition", 8, 164, 150);
  BtnUpdateCondition->setToolTip("Sets condition vector and updates the contrasts to the right length");
  connect(BtnUpdateCondition, &QPushButton::clicked, this, [this] { BtnUpdateConditionClick(); });
  BtnViewParadigm = Button(create, "View Paradigm", 8, 194, 150);
  BtnViewParadigm->setToolTip("Display paradigm graphically as boxcar function");
  connect(BtnViewParadigm, &QPushButton::clicked, this, [this] { BtnViewParadigmClick(); });
  ListCondition = new QTreeWidget(create);
  ListCondition->setGeometry(166, 164, 250, 104);
  ListCondition->setHeaderLabels({"Onset", "Duration", "Amplitude"});
  ListCondition->setRootIsDecorated(false);
  ListCondition->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListCondition->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The filter lets the form see the table's resize events and share the width among the three
  // columns; see eventFilter.
  ListCondition->installEventFilter(this);
}

void TEditDesignForm::BuildContrastsPage() {
  Label(tabContrasts, "Added Contrast(s)", 12, 8);
  listContrast = new QListWidget(tabContrasts);
  listContrast->setGeometry(8, 26, 425, 110);
  listContrast->setFont(QFont("Arial"));
  listContrast->setContextMenuPolicy(Qt::CustomContextMenu);
  // itemClicked comes from the mouse, so the setCurrentRow call in Pull does not select a contrast
  // again. A right click goes through the context menu signal instead.
  connect(listContrast, &QListWidget::itemClicked, this, [this] { listContrastClick(); });
  connect(listContrast, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { listContrastMouseDown(pos); });
  PopupContrast = new QMenu(this);
  QAction *deleteAction = PopupContrast->addAction("Delete");
  deleteAction->setObjectName("DeleteContrast");
  // The menu shares its handler with the delete button. Both act on the selected contrast, which
  // is why a right click selects the row before the menu opens.
  connect(deleteAction, &QAction::triggered, this, [this] { BtnDeleteContrastClick(); });
  BtnAddContrast = Button(tabContrasts, "Add Contrast", 8, 142, 110);
  connect(BtnAddContrast, &QPushButton::clicked, this, [this] { BtnAddContrastClick(); });
  BtnDeleteContrast = Button(tabContrasts, "Delete Contrast", 124, 142, 110);
  connect(BtnDeleteContrast, &QPushButton::clicked, this, [this] { BtnDeleteContrastClick(); });
  GroupDefContrast = new QGroupBox("Define Contrast", tabContrasts);
  GroupDefContrast->setGeometry(8, 170, 425, 110);
  ScrollContrast = new QScrollArea(GroupDefContrast);
  ScrollContrast->setGeometry(8, 18, 300, 86);
  ScrollContents = new QWidget;
  ScrollContents->resize(296, 82);
  // The scroll area takes ownership of the contents but does not resize them, as widgetResizable
  // is off by default. SyncToggles must widen them when toggles are added, or those on the right
  // could not be reached.
  ScrollContrast->setWidget(ScrollContents);
  Label(ScrollContents, " 1", 4, 14);
  Label(ScrollContents, "-1", 4, 44);
  auto *line = new QFrame(ScrollContents);
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(24, 39, 270, 2);
  // This frame draws nothing and serves as the origin for the toggles. At x 28 and y 37 it puts
  // them at left 28 and top 37 - 25 = 12. Moving it moves the whole row.
  BevelContrast = new QFrame(ScrollContents);
  BevelContrast->setFrameShape(QFrame::NoFrame);
  BevelContrast->setGeometry(28, 37, 260, 2);
  Label(GroupDefContrast, "Name", 316, 22);
  EditContrastName = Field(GroupDefContrast, 316, 40, 100);
  // textEdited reports typing and not setText, so Pull can write the name without renaming the
  // contrast again.
  connect(EditContrastName, &QLineEdit::textEdited, this, [this] { EditContrastNameChange(); });
}

void TEditDesignForm::BuildProcessPage() {
  auto *process = new QGroupBox("Process", TabProcess);
  process->setGeometry(8, 4, 200, 50);
  CheckPreproc = new QCheckBox("Preprocessing", process);
  CheckPreproc->setGeometry(8, 20, 100, 20);
  CheckGLM = new QCheckBox("GLM", process);
  CheckGLM->setGeometry(120, 20, 70, 20);
  auto *steps = new QGroupBox("Preprocessing Steps", TabProcess);
  steps->setGeometry(8, 60, 200, 140);
  CheckSliceTimeCorr = new QCheckBox("Slice Time Correction", steps);
  CheckSliceTimeCorr->setGeometry(8, 20, 160, 20);
  CheckMotionCorr = new QCheckBox("Motion Correction", steps);
  CheckMotionCorr->setGeometry(8, 48, 160, 20);
  CheckSpatSmoothing = new QCheckBox("Gaussian Smoothing", steps);
  CheckSpatSmoothing->setGeometry(8, 76, 150, 20);
  Label(steps, "(Spatial )", 26, 94);
  CheckHPfilt = new QCheckBox("High-Pass Filtering", steps);
  CheckHPfilt->setGeometry(8, 112, 160, 20);
  BtnEditSliceTime = Button(steps, "", 170, 18, 24);
  BtnEditSliceTime->setToolTip("Edit acquisition time correction settings");
  BtnEditGaussianSmoothing = Button(steps, "", 170, 74, 24);
  BtnEditGaussianSmoothing->setToolTip("Edit Gaussian filter settings");
  BtnEditHighpassFilter = Button(steps, "", 170, 110, 24);
  BtnEditHighpassFilter->setToolTip("Edit high-pass filter settings");
  connect(BtnEditSliceTime, &QPushButton::clicked, this, [this] { BtnEditSliceTimeClick(); });
  connect(BtnEditGaussianSmoothing, &QPushButton::clicked, this, [this] { BtnEditGaussianSmoothingClick(); });
  connect(BtnEditHighpassFilter, &QPushButton::clicked, this, [this] { BtnEditHighpassFilterClick(); });

  PageControlPreProc = new QStackedWidget(TabProcess);
  PageControlPreProc->setGeometry(214, 4, 219, 270);
  // Stays hidden until one of the three settings buttons opens it through EditPanelClick.
  PageControlPreProc->hide();
  QGroupBox *slicePage = BuildSliceTimePage();
  QGroupBox *smoothPage = BuildSmoothingPage();
  QGroupBox *passPage = BuildHighPassPage();
  // The order fixes the page numbers: 0 slice time, 1 smoothing, 2 high-pass. The button array in
  // EditPanelClick and the choice in DisplayPreprocTab rely on it.
  PageControlPreProc->addWidget(slicePage);
  PageControlPreProc->addWidget(smoothPage);
  PageControlPreProc->addWidget(passPage);
}

QGroupBox *TEditDesignForm::BuildSliceTimePage() {
  auto *slicePage = new QGroupBox("Slice Time Acquisition Mode");
  slicePage->setObjectName("TabSliceTime");
  RadioInterSeq = new TRadioPair("", "Interleaved", "Sequential", slicePage);
  RadioInterSeq->setGeometry(4, 20, 210, 46);
  RadioInterSeq->Box->setGeometry(0, 0, 210, 46);
  // Of the three pairs on this page, this one alone needs a handler, because it decides whether
  // Odd and Even can be used. The other two are read by the next Push.
  connect(RadioInterSeq, &TRadioPair::clicked, this, [this] { RadioInterSeqClick(); });
  RadioAscDesc = new TRadioPair("", "Ascending", "Descending", slicePage);
  RadioAscDesc->setGeometry(4, 72, 210, 46);
  RadioAscDesc->Box->setGeometry(0, 0, 210, 46);
  RadioOddEven = new TRadioPair("", "Odd", "Even", slicePage);
  RadioOddEven->setGeometry(4, 124, 210, 46);
  RadioOddEven->Box->setGeometry(0, 0, 210, 46);
  return slicePage;
}

QGroupBox *TEditDesignForm::BuildSmoothingPage() {
  auto *smoothPage = new QGroupBox("Gaussian Smoothing Settings");
  smoothPage->setObjectName("TabGaussSmoothing");
  RadioDimSpatSmooth = new TRadioPair("Dimension", "2D", "3D", smoothPage);
  RadioDimSpatSmooth->setGeometry(4, 20, 210, 46);
  RadioDimSpatSmooth->Box->setGeometry(0, 0, 210, 46);
  auto *fwhm = new QGroupBox("FWHM", smoothPage);
  fwhm->setGeometry(4, 72, 210, 100);
  // Pointers to the members let one loop create the three rows. The rows are 26 pixels apart, so
  // the fields lie at y 18, 44 and 70.
  QLineEdit **smoothEdits[3] = {&fXSmoothEdit, &fYSmoothEdit, &fZSmoothEdit};
  TUpDownPair **smoothArrows[3] = {&fXSmoothUpDown, &fYSmoothUpDown, &fZSmoothUpDown};
  const char *directions[3] = {"X-direction", "Y-direction", "Z-direction"};
  for (int a = 0; a < 3; ++a) {
    Label(fwhm, directions[a], 8, 22 + 26 * a);
    *smoothEdits[a] = Field(fwhm, 100, 18 + 26 * a, 80, Decimal(2));
    *smoothArrows[a] = new TUpDownPair(fwhm);
    (*smoothArrows[a])->move(182, 18 + 26 * a);
  }
  new FieldExit(fXSmoothEdit, [this] { fXSmoothEditExit(); });
  new FieldExit(fYSmoothEdit, [this] { fYSmoothEditExit(); });
  new FieldExit(fZSmoothEdit, [this] { fZSmoothEditExit(); });
  connect(fXSmoothUpDown, &TUpDownPair::clicked, this, [this](bool up) { fXSmoothUpDownClick(up); });
  connect(fYSmoothUpDown, &TUpDownPair::clicked, this, [this](bool up) { fYSmoothUpDownClick(up); });
  connect(fZSmoothUpDown, &TUpDownPair::clicked, this, [this](bool up) { fZSmoothUpDownClick(up); });
  return smoothPage;
}

// The frequency field takes ten decimals against five for the wavelength, because long periods
// give small frequencies: 128 seconds corresponds to 0.0078125 Hz, which already needs seven.
QGroupBox *TEditDesignForm::BuildHighPassPage() {
  auto *passPage = new QGroupBox("High-Pass Filter Settings");
  passPage->setObjectName("TabHightPass");
  Label(passPage, "Wavelength in seconds:", 8, 24);
  fHpWavelengthEdit = Field(passPage, 8, 42, 150, Decimal(5));
  fHpWavelengthUpDown = new TUpDownPair(passPage);
  fHpWavelengthUpDown->move(160, 42);
  Label(passPage, "Cutoff Frequency in Hz: ", 8, 74);
  fHPcutoffFreqEdit = Field(passPage, 8, 92, 150, Decimal(10));
  fHPcutoffFreqUpDown = new TUpDownPair(passPage);
  fHPcutoffFreqUpDown->move(160, 92);
  new FieldExit(fHpWavelengthEdit, [this] { fHpWavelengthEditExit(); });
  new FieldExit(fHPcutoffFreqEdit, [this] { fHPcutoffFreqEditExit(); });
  connect(fHpWavelengthUpDown, &TUpDownPair::clicked, this,
          [this](bool up) { fHpWavelengthUpDownClick(up); });
  connect(fHPcutoffFreqUpDown, &TUpDownPair::clicked, this,
          [this](bool up) { fHPcutoffFreqUpDownClick(up); });
  return passPage;
}

// The design graph below the pages.
void TEditDesignForm::BuildDesignGraph() {
  // Placed directly below the pages, outside the window's initial fixed size. It needs both show()
  // and a taller window to be seen, and BtnViewParadigmClick does both. The chart leaves the
  // lowest 26 pixels for the check box.
  DropdownPanel = new QWidget(this);
  DropdownPanel->setGeometry(0, kPageHeight, 441, kPanelHeight);
  ChartDesign = new RoiChart(DropdownPanel);
  ChartDesign->setGeometry(0, 0, 441, kPanelHeight - 26);
  ChartDesign->SetTitle("Design Graph");
  ChartDesign->SetLegendVisible(false);
  ChartDesign->SetBottomTitle("Time in seconds");
  ChartDesign->SetBottomAutomatic(false);
  ChartDesign->SetInteractive(false);
  actmap::detail::UseSmallChartFonts(ChartDesign, font());
  CheckDisplayAllCondition = new QCheckBox("Display All", DropdownPanel);
  CheckDisplayAllCondition->setGeometry(8, kPanelHeight - 24, 120, 20);
  CheckDisplayAllCondition->setChecked(true);
  connect(CheckDisplayAllCondition, &QCheckBox::clicked, this, [this] { CheckDisplayAllConditionClick(); });
  DropdownPanel->hide();
}

// Needs the finished widgets. The initial glyphs must match the initial state: graph panel closed
// and no settings page open.
void TEditDesignForm::InitGlyphs() {
  TIconManager::SetGlyph(BtnViewParadigm, kViewClosed);
  for (QPushButton *b : BtnPrevious)
    TIconManager::SetGlyph(b, kPrevious);
  for (QPushButton *b : BtnNext)
    TIconManager::SetGlyph(b, kNext);
  for (QPushButton *b : BtnSave)
    TIconManager::SetGlyph(b, kSave);
  for (QPushButton *b : BtnCancel)
    TIconManager::SetGlyph(b, kCancel);
  for (QPushButton *b : {BtnEditSliceTime, BtnEditGaussianSmoothing, BtnEditHighpassFilter})
    TIconManager::SetGlyph(b, kNext);
}

// Takes over what the user can type or tick, so that a rule sees the current input and Pull does
// not replace it with old values. The page and the selected condition and contrast are not read
// here; their handlers pass them to a rule or set them in the fields directly.
void TEditDesignForm::Push() {
  actmap::DesignEditorFields &f = rules->f;
  f.designName = S(EditDesignFileName);
  // The modified flags travel with the texts in both directions, so the rules can tell typed text
  // from text they wrote themselves.
  f.designNameModified = EditDesignFileName->isModified();
  f.dynScans = S(fNoDynScanEdit);
  f.slices = S(fNoSlicesEdit);
  f.tr = S(fTrEdit);
  f.startOffset = S(fStartOffsetEdit);
  f.endOffset = S(fEndOffsetEdit);
  // Index 0 is the first button of a pair, here Seconds. The other pairs are read in the same way,
  // and Pull maps true back to 0.
  f.inSeconds = RadioSecondsOrScans->ItemIndex() == 0;
  f.onset = S(EditConditionOnset);
  f.duration = S(EditConditionDuration);
  f.height = S(EditConditionHeight);
  f.onsetModified = EditConditionOnset->isModified();
  f.durationModified = EditConditionDuration->isModified();
  f.heightModified = EditConditionHeight->isModified();
  f.displayAll = CheckDisplayAllCondition->isChecked();
  f.contrastName = S(EditContrastName);
  f.preProc = CheckPreproc->isChecked();
  f.glm = CheckGLM->isChecked();
  f.sliceTime = CheckSliceTimeCorr->isChecked();
  f.motion = CheckMotionCorr->isChecked();
  f.smooth = CheckSpatSmoothing->isChecked();
  f.temporal = CheckHPfilt->isChecked();
  f.interleaved = RadioInterSeq->ItemIndex() == 0;
  f.ascending = RadioAscDesc->ItemIndex() == 0;
  f.odd = RadioOddEven->ItemIndex() == 0;
  f.dim2D = RadioDimSpatSmooth->ItemIndex() == 0;
  f.xSmooth = S(fXSmoothEdit);
  f.ySmooth = S(fYSmoothEdit);
  f.zSmooth = S(fZSmoothEdit);
  f.wavelength = S(fHpWavelengthEdit);
  f.cutoff = S(fHPcutoffFreqEdit);
}

void TEditDesignForm::Pull() {
  const actmap::DesignEditorFields &f = rules->f;
  // The page comes first, because changing it closes the graph panel. The check at the end then
  // sees the panel closed and skips the drawing.
  ShowPage(f.page);
  SetText(EditDesignFileName, f.designName, f.designNameModified);
  SetText(fNoDynScanEdit, f.dynScans);
  SetText(fNoSlicesEdit, f.slices);
  SetText(fTrEdit, f.tr);
  SetText(fStartOffsetEdit, f.startOffset);
  SetText(fEndOffsetEdit, f.endOffset);
  RadioSecondsOrScans->SetItemIndex(f.inSeconds ? 0 : 1);

  const std::vector<std::string> items = rules->ConditionItems();
  // The box is refilled only if its items differ. The count is compared first, so the loop cannot
  // run past the end of items, and it stops at the first difference: with A, B shown and A, C
  // wanted, it ends at index 1.
  bool same = ComboConditions->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < ComboConditions->count(); ++i)
    same = ComboConditions->itemText(i) == Q(items[i]);
  if (!same) {
    ComboConditions->clear();
    for (const std::string &item : items)
      ComboConditions->addItem(Q(item));
  }
  // Has to come after the refill, which changes the current index. An index of -1 leaves the box
  // without a selection.
  ComboConditions->setCurrentIndex(f.selectedCondition);
  SetText(EditConditionOnset, f.onset, f.onsetModified);
  SetText(EditConditionDuration, f.duration, f.durationModified);
  SetText(EditConditionHeight, f.height, f.heightModified);
  // The table is rebuilt on each Pull, so a row selection in it does not survive an event.
  ListCondition->clear();
  for (const auto &row : f.rows)
    ListCondition->addTopLevelItem(new QTreeWidgetItem({Q(row[0]), Q(row[1]), Q(row[2])}));
  for (QWidget *w :
       std::initializer_list<QWidget *>{EditConditionOnset, EditConditionDuration, EditConditionHeight,
                                        BtnDelCondition, BtnUpdateCondition, ComboConditions})
    w->setEnabled(f.conditionInputsEnabled);
  BtnAddContrast->setEnabled(f.addContrastEnabled);
  BtnDeleteContrast->setEnabled(f.deleteContrastEnabled);

  const std::vector<std::string> titles = rules->ContrastTitles();
  // Rows are reused instead of cleared. With five rows and three titles, rows 4 and 3 are deleted
  // and rows 0 to 2 get their new texts. takeItem hands the item to the caller, hence the delete.
  while (listContrast->count() > static_cast<int>(titles.size()))
    delete listContrast->takeItem(listContrast->count() - 1);
  for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
    if (i < listContrast->count())
      listContrast->item(i)->setText(Q(titles[i]));
    else
      listContrast->addItem(Q(titles[i]));
  }
  listContrast->setCurrentRow(f.selectedContrast);
  SetText(EditContrastName, f.contrastName);
  SyncToggles();

  CheckPreproc->setChecked(f.preProc);
  CheckGLM->setChecked(f.glm);
  CheckSliceTimeCorr->setChecked(f.sliceTime);
  CheckMotionCorr->setChecked(f.motion);
  CheckSpatSmoothing->setChecked(f.smooth);
  CheckHPfilt->setChecked(f.temporal);
  RadioInterSeq->SetItemIndex(f.interleaved ? 0 : 1);
  RadioAscDesc->SetItemIndex(f.ascending ? 0 : 1);
  RadioOddEven->SetItemIndex(f.odd ? 0 : 1);
  // Odd or even matters for interleaved acquisition only, so the pair is disabled for sequential.
  // It still shows its value and is still read by Push.
  RadioOddEven->setEnabled(f.interleaved);
  RadioDimSpatSmooth->SetItemIndex(f.dim2D ? 0 : 1);
  SetText(fXSmoothEdit, f.xSmooth);
  SetText(fYSmoothEdit, f.ySmooth);
  SetText(fZSmoothEdit, f.zSmooth);
  SetText(fHpWavelengthEdit, f.wavelength);
  SetText(fHPcutoffFreqEdit, f.cutoff);
  // Last, and only for an open panel, so that the graph is not computed while nobody sees it. This
  // is what keeps it in step with each edit.
  if (PanelOpen())
    DisplayStim();
}

// Brings the row of toggles to the number the rules ask for, then loads their weights if another
// contrast is to be shown.
void TEditDesignForm::SyncToggles() {
  const actmap::DesignEditorFields &f = rules->f;
  if (f.toggleCount == 0) {
    for (BOLDToggleGraphics *t : toggleGraphics)
      delete t;
    toggleGraphics.clear();
  }
  // Toggles are removed from the end, so the index each remaining one was created with still
  // equals its position. Going from four to two deletes numbers 3 and 2.
  while (static_cast<int>(toggleGraphics.size()) > f.toggleCount) {
    delete toggleGraphics.back();
    toggleGraphics.pop_back();
  }
  while (static_cast<int>(toggleGraphics.size()) < f.toggleCount) {
    const int index = static_cast<int>(toggleGraphics.size());
    auto *toggle =
        new BOLDToggleGraphics(this, index, BevelContrast->y() - 25, BevelContrast->x(), ScrollContents);
    // The toggle reports a change by the user here, and the handler then reads the whole row.
    toggle->OnChange = [this](BOLDToggleGraphics *sender) { contrastGraphicClick(sender); };
    toggleGraphics.push_back(toggle);
  }
  // Each toggle takes 25 pixels from x 28, plus a margin of 10. Ten toggles need 288, so the
  // minimum of 296 holds; twelve need 338, and the area starts to scroll.
  ScrollContents->resize(std::max(296, BevelContrast->x() + 25 * f.toggleCount + 10),
                         ScrollContents->height());
  // The weights are loaded only when contrastShown differs from the value last seen. Otherwise the
  // toggles keep the state the user gave them. The loop stops at the shorter of the two lists.
  if (shownContrast != f.contrastShown) {
    shownContrast = f.contrastShown;
    const std::vector<double> weights = rules->ToggleWeights();
    for (std::size_t i = 0; i < toggleGraphics.size() && i < weights.size(); ++i)
      toggleGraphics[i]->updateGraphics(weights[i]);
  }
}

// The common path of the event handlers. A rule must work on rules->f and not on the widgets,
// because Pull overwrites what the widgets show. An empty rule is useful too: it hands over the
// input and refreshes whatever depends on it.
void TEditDesignForm::Run(const std::function<void()> &rule) {
  Push();
  actmap::detail::Guarded(rule);
  Pull();
}

// isHidden tells whether the panel itself was hidden. isVisible would also be false while the
// dialog is not on screen, as during the Pull in the constructor.
bool TEditDesignForm::PanelOpen() const { return !DropdownPanel->isHidden(); }

// Does nothing for a closed panel, so ShowPage can call it without checking. Window height and
// glyph change together with the panel.
void TEditDesignForm::ClosePanel() {
  if (!PanelOpen())
    return;
  DropdownPanel->hide();
  setFixedSize(441, kPageHeight);
  TIconManager::SetGlyph(BtnViewParadigm, kViewClosed);
}

void TEditDesignForm::ShowPage(int page) {
  // Pull calls this after each event. Without the early return, an edit on the same page would
  // close the graph.
  if (PageControl->currentIndex() == page)
    return;
  // The graph panel closes whenever the page changes.
  ClosePanel();
  PageControl->setCurrentIndex(page);
}

// QDialog sends Escape and the close button here, so they end with the same result as the Cancel
// buttons.
void TEditDesignForm::reject() { done(mrCancel); }

bool TEditDesignForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ListCondition && event->type() == QEvent::Resize) {
    // Each column gets a third of the width less 2 pixels: 246 gives 80 each, 240 in all, which
    // fits without a horizontal scroll bar. In a very narrow table the result would be negative,
    // hence the limit at 0 below.
    const int width = ListCondition->viewport()->width() / 3 - 2;
    for (int c = 0; c < 3; ++c)
      ListCondition->header()->resizeSection(c, std::max(0, width));
  }
  // The event is passed on, so the table still handles its own resize.
  return QDialog::eventFilter(watched, event);
}

// ---- Session page and navigation

void TEditDesignForm::BtnNext1Click() {
  // The page does not change here but in Pull, which shows f.page. A rule that leaves that field
  // alone keeps the user on the current page.
  Run([this] { rules->Next1(); });
}
void TEditDesignForm::BtnNext2Click() {
  Run([this] { rules->Next2(); });
}
void TEditDesignForm::BtnNext3Click() {
  Run([this] { rules->Next3(); });
}
void TEditDesignForm::BtnPrevious1Click() {
  Run([this] { rules->Previous(); });
}
// Closes without running a rule or saving.
void TEditDesignForm::BtnCancle1Click() { done(mrCancel); }
void TEditDesignForm::EditDesignFileNameExit() {
  Run([this] { rules->EditDesignFileNameExit(); });
}
void TEditDesignForm::fTrEditExit() {
  Run([this] { rules->TrExit(); });
}
void TEditDesignForm::fStartOffsetEditExit() {
  Run([this] { rules->StartOffsetExit(); });
}
void TEditDesignForm::fEndOffsetEditExit() {
  Run([this] { rules->EndOffsetExit(); });
}

// ---- Paradigm page

void TEditDesignForm::BtnAddConditionClick() {
  Run([this] { rules->AddCondition(); });
}
void TEditDesignForm::BtnDelConditionClick() {
  Run([this] { rules->DeleteCondition(); });
}
void TEditDesignForm::ComboConditionsChange() {
  // The index is read before Run and passed along, since Push does not take it over and Pull sets
  // the box back to the rules' selection.
  const int index = ComboConditions->currentIndex();
  Run([this, index] { rules->SelectCondition(index); });
}
void TEditDesignForm::EditConditionOnsetExit() {
  Run([this] { rules->EditConditionOnsetExit(); });
}
void TEditDesignForm::EditConditionDurationExit() {
  Run([this] { rules->EditConditionDurationExit(); });
}
void TEditDesignForm::EditConditionHeightExit() {
  Run([this] { rules->EditConditionHeightExit(); });
}
void TEditDesignForm::BtnUpdateConditionClick() {
  Run([this] { rules->UpdateCondition(); });
}
void TEditDesignForm::RadioSecondsOrScansClick() {
  // The radio button has already changed when this runs, so Push gives the rule the new unit
  // together with the fields as they stand.
  Run([this] { rules->SwitchUnit(); });
}
void TEditDesignForm::CheckDisplayAllConditionClick() {
  // No rule is needed: Push takes over the check box, and Pull redraws the open graph with it.
  Run([] {});
}

void TEditDesignForm::BtnViewParadigmClick() {
  if (PanelOpen()) {
    ClosePanel();
    return;
  }
  setFixedSize(441, kPageHeight + kPanelHeight);
  DropdownPanel->show();
  TIconManager::SetGlyph(BtnViewParadigm, kViewOpen);
  // The panel must be shown before this call, because Pull draws the graph only if it finds the
  // panel open.
  Run([] {});
}

// Rebuilds the chart from the graph computed by the rules; no series is kept from the last
// drawing.
void TEditDesignForm::DisplayStim() {
  // Removing index 0 moves the others down, so this repeats until none is left.
  while (ChartDesign->SeriesCount() > 0)
    ChartDesign->RemoveSeries(0);
  ChartDesign->setVisible(true);
  const actmap::DesignGraph g = rules->Graph();
  // Both axes are fixed to the ranges supplied with the graph, so they do not adapt to whichever
  // lines are drawn.
  ChartDesign->SetLeftAutomatic(false);
  ChartDesign->SetLeftRange(g.leftMin, g.leftMax);
  ChartDesign->SetBottomAutomatic(false);
  ChartDesign->SetBottomRange(g.bottomMin, g.bottomMax);
  ChartDesign->SetBottomTitle(Q(g.bottomTitle));
  for (const actmap::DesignGraphLine &line : g.lines) {
    // Conditions count from 0 in the data and from 1 in the title, so condition 0 appears as
    // "Condition # 1".
    RoiChartSeries *s = ChartDesign->AddSeries(Q("Condition # " + std::to_string(line.condition + 1)));
    s->lineWidth = 2;
    s->penStyle = 1;
    s->colour = line.colour;
    s->markerColour = line.colour;
    for (const auto &[x, y] : line.points)
      s->points.emplace_back(x, y);
    // The points went straight into the series, so the chart is told to take them up once they are
    // complete.
    ChartDesign->Refresh(s);
  }
  ChartDesign->update();
}

// ---- Contrasts page

void TEditDesignForm::listContrastClick() {
  // Read before Run, because Pull sets the current row to the rules' selection, which is still the
  // old one until the rule has run.
  const int row = listContrast->currentRow();
  Run([this, row] { rules->SelectContrast(row); });
}

void TEditDesignForm::listContrastMouseDown(const QPoint &pos) {
  QListWidgetItem *item = listContrast->itemAt(pos);
  if (!item) {
    listContrast->clearSelection();
    listContrast->setCurrentRow(-1);
    // A right click on empty space removes the selection and opens no menu. The field is set
    // directly, since the next Pull would otherwise bring the old row back.
    rules->f.selectedContrast = -1;
    return;
  }
  // The row number is kept instead of the item, because Pull may delete items of this list.
  const int row = listContrast->row(item);
  Run([this, row] { rules->SelectContrast(row); });
  // Opened after the selection has changed, so that Delete meets the row under the mouse. The
  // position is relative to the viewport, not to the list widget, hence the mapping.
  PopupContrast->popup(listContrast->viewport()->mapToGlobal(pos));
}

void TEditDesignForm::BtnAddContrastClick() {
  Run([this] { rules->AddContrast(); });
}
void TEditDesignForm::BtnDeleteContrastClick() {
  Run([this] { rules->DeleteContrast(); });
}

void TEditDesignForm::EditContrastNameChange() {
  // Runs on each keystroke, so the title in the list follows the typing.
  const std::string name = S(EditContrastName);
  Run([this, name] { rules->RenameContrast(name); });
}

void TEditDesignForm::contrastGraphicClick(BOLDToggleGraphics *) {
  // The sender does not matter: the weights of all toggles are collected and passed on as one
  // vector, with element i belonging to toggle i.
  std::vector<double> weights(toggleGraphics.size(), 0.0);
  for (std::size_t i = 0; i < toggleGraphics.size(); ++i)
    toggleGraphics[i]->updateContrast(weights[i]);
  Run([this, &weights] { rules->ToggleChanged(weights); });
}

// ---- Process page

void TEditDesignForm::RadioInterSeqClick() {
  // The empty rule carries the choice to the rules, and Pull then enables or disables Odd and
  // Even.
  Run([] {});
}

// Acts as a switch with three cases: open a hidden settings page, close the page already shown, or
// change to another one. The page must be 0 to 2, in the order used by BuildProcessPage.
void TEditDesignForm::EditPanelClick(int page) {
  QPushButton *const buttons[3] = {BtnEditSliceTime, BtnEditGaussianSmoothing, BtnEditHighpassFilter};
  if (PageControlPreProc->isHidden()) {
    PageControlPreProc->setCurrentIndex(page);
    PageControlPreProc->show();
    TIconManager::SetGlyph(buttons[page], kPrevious);
  } else if (PageControlPreProc->currentIndex() == page) {
    PageControlPreProc->hide();
    TIconManager::SetGlyph(buttons[page], kNext);
  } else {
    // The old button is reset before the page changes, as its number is known only from the
    // current index. Going from 0 to 1 gives button 0 the closed glyph and button 1 the open one.
    TIconManager::SetGlyph(buttons[PageControlPreProc->currentIndex()], kNext);
    PageControlPreProc->setCurrentIndex(page);
    TIconManager::SetGlyph(buttons[page], kPrevious);
  }
}

void TEditDesignForm::DisplayPreprocTab(bool const &smoothing) {
  // The field is set along with the visible page; otherwise the next Pull would return to the page
  // the rules remember.
  rules->f.page = 3;
  ShowPage(3);
  const int page = smoothing ? 1 : 2;
  // EditPanelClick would close a page that is already open, so it is called only if the wanted one
  // is not showing.
  if (PageControlPreProc->isHidden() || PageControlPreProc->currentIndex() != page)
    EditPanelClick(page);
}

// ---- Saving

void TEditDesignForm::BtnSave1Click() {
  actmap::DesignSaveContext context;
  // Without a design list the loop does not run and no listed names are passed to the rules.
  for (int i = 0; designList && i < designList->count(); ++i)
    context.listedNames.push_back(designList->item(i)->text().toStdString());
  context.version = ModuleVersion();
  const std::time_t now = Clock ? Clock() : std::time(nullptr);
  std::tm local{};
  // localtime_r fills the local structure instead of a shared static one. Both formats below give
  // eight characters, nine with the terminator, so they fit the buffers of 16.
  localtime_r(&now, &local);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  context.date = date;
  context.time = time;
  nImage *image = domain ? domain->getCurrentImage() : nullptr;
  // Patient data is filled in only if there is a current image with parameters. Within it, a
  // missing entry becomes a space through Blank.
  if (const ImagePar *p = image ? image->GetImageParameters() : nullptr) {
    context.patientName = Blank(p->patientName);
    context.patientCode = Blank(p->patientId);
    context.patientBirth = Blank(p->patientBirthDate);
    context.patientSex = Blank(p->patientSex);
  }
  // Stays false unless Save returns true, so a save that does not get that far leaves the dialog
  // open.
  bool saved = false;
  Push();
  actmap::detail::Guarded([&] {
    // The folder is looked up inside the guarded call, together with the save that needs it.
    context.folder = BOLDAttrib::GetDesignPath();
    saved = rules->Save(context);
  });
  // Comes before the check of the result, so fields changed by the rules are shown after a failed
  // save as well.
  Pull();
  if (!saved)
    return;
  const QString name = Q(rules->DesignName());
  if (designList) {
    // MatchFixedString ignores case, so saving "motor" selects an existing entry "Motor" and adds
    // no second one.
    QList<QListWidgetItem *> found = designList->findItems(name, Qt::MatchFixedString);
    if (found.isEmpty()) {
      designList->addItem(name);
      // Searched again after adding, so that front() below has an item to return.
      found = designList->findItems(name, Qt::MatchFixedString);
    }
    designList->setCurrentItem(found.front());
  }
  done(mrOk);
}
