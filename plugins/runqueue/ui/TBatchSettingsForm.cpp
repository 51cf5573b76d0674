/*
 * Builds the batch settings window, fills it from the shared TBatchAttrib settings and starts the
 * analysis of the tab in front. A search fills dirList and the visible list with case folders;
 * Process then copies the window's options into the settings and passes control to the active
 * tab's start routine. Pages are found by their caption, so the caption strings act as keys that
 * kTabs, the lookup tables and the if chains must spell alike. The process's working folder is
 * shared state too: searches, runs and tab changes set it to the base directory.
 * InstallBatchSettingsWindow() registers the window's maker and the hooks for keys and main window
 * state.
 */
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "plugins/runqueue/ui/TBatchDceAslTabs.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/ui/TBatchArithmTabs.h"
#include "plugins/runqueue/ui/TBatchCoregTabs.h"
#include "plugins/runqueue/ui/TBatchMiscTab.h"
#include "plugins/runqueue/ui/TBatchPerfusionTab.h"
#include "plugins/runqueue/ui/TBatchRelaxTabs.h"
#include "plugins/runqueue/ui/TBatchRoiTabs.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/HintText.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace batchrules;

namespace {

// Returns a reference to the one shared settings object, so a value written through it from any
// tab changes what the other tabs read.
TBatchAttrib &Batch() { return *TBatchAttrib::GetInstance(); }

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

// Sets the working folder of the whole process, not of this window alone. The error_code overload
// does not throw: when the folder is missing or cannot be entered, the working folder stays as it
// was and the caller gets no notice.
void MakeCurrent(const std::string &folder) {
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
}

// The tabs in their order: sheet name and caption.
const char *const kTabs[][2] = {
    {"PerfusionTabSheet", "Perfusion analysis"},
    {"ROIAnalysisTabSheet", "ROI analysis"},
    {"MotionCorrTabSheet", "Motion correction"},
    {"RelaxTabSheet", "T1 relaxation analysis"},
    {"PreProcessTabSheet", "Pre-process"},
    {"ImgConvTabSheet", "Image conversion"},
    {"NormAndMaskSheet", "Normalize and Mask"},
    {"ArithmeticsTabSheet", "Downsampling"},
    {"DCAnalysisTabSheet", "Dice Coefficient"},
    {"ResampleTabSheet", "Resample to ref"},
    {"DCETabSheet", "DCE analysis"},
    {"ASLTabSheet", "ASL analysis"},
    {"MiscTabSheet", "FS-segmentation"},
    {"CoregTabSheet", "Coregistration"},
    {"DWITabSheet", "DWI"},
    {"T2RelaxTabSheet", "T2 relaxation analysis"},
};

// Notes the key presses made while a run watches; they do not reach the windows.
class KeyWatcher : public QObject {
public:
  // Installed on the application object, so it sees events before the widget they are meant for.
  // Returning true ends the delivery of a key press; returning false lets other events, key
  // releases and mouse clicks among them, go on as usual.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::KeyPress)
      return false;
    keys.push_back(static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape ? BatchScreen::Key::Escape
                                                                            : BatchScreen::Key::Other);
    return true;
  }
  // Presses in the order they came, oldest first. keyWatch() empties it whenever watching is
  // switched on or off, and takeKey() removes one entry per call.
  std::deque<BatchScreen::Key> keys;
};

// Created by the first InstallBatchSettingsWindow(true) and deleted by
// InstallBatchSettingsWindow(false). The keyWatch and takeKey hooks use it without a null check,
// so they may be set only while it exists.
KeyWatcher *gKeyWatcher = nullptr;

} // namespace

// Lets code that knows just the BatchProgressBar interface drive the Qt bar. It does not own the
// bar, which belongs to the form's widgets, so it must not be used after the form is gone.
class TBatchSettingsForm::ProgressAdapter : public BatchProgressBar {
public:
  explicit ProgressAdapter(QProgressBar *bar) : bar(bar) {}
  void setVisible(bool visible) override { bar->setVisible(visible); }
  void setMaximum(int maximum) override { bar->setMaximum(maximum); }
  void setPosition(int position) override { bar->setValue(position); }
  int position() const override { return bar->value(); }
  // QProgressBar ignores a value outside its range, so surplus steps do no harm: with a maximum of
  // 3, a step from 3 asks for 4 and the bar stays at 3.
  void stepIt() override { bar->setValue(bar->value() + 1); }
  QProgressBar *bar;
};

// The counterpart of ProgressAdapter for the status text, converting between std::string and
// QString. It holds a plain pointer to a label that the form's widgets own.
class TBatchSettingsForm::StatusAdapter : public BatchStatusLabel {
public:
  explicit StatusAdapter(QLabel *label) : label(label) {}
  void setVisible(bool visible) override { label->setVisible(visible); }
  void setCaption(const std::string &text) override {
    label->setText(Q(text));
    // setText() merely schedules a paint, which waits for the event loop. Painting here at once
    // makes the new text appear even while the caller is busy in a long loop.
    label->repaint();
  }
  std::string caption() const override { return S(label->text()); }
  QLabel *label;
};

// The order of the steps matters. buildFrame() comes first because tabByCaption() searches the
// pages it creates and the option routines write into its controls. Each tab object is created
// before its init routine is called, and initPerfOptions() forwards to perfTab, so it has to
// follow that object's creation.
TBatchSettingsForm::TBatchSettingsForm(QWidget *owner, BatchPluginInstance *plugin, VLMHostInterface *host)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), dirList(std::make_unique<plat::TStringList>()),
      imgList(std::make_unique<plat::TStringList>()), plugin(plugin), host(host) {
  setObjectName("BatchSettingsForm");
  setWindowTitle("Batch Analysis Settings");
  setMinimumWidth(1001);
  resize(1200, 720);
  buildFrame();
  // The adapters copy the widget pointers, so they can be made only after buildFrame() has created
  // the bar and the label. Until then getProgressBar() and getStatusLabel() return null, which
  // also holds for the tab objects constructed inside buildFrame().
  progressAdapter = std::make_unique<ProgressAdapter>(ProgressBar1);
  statusAdapter = std::make_unique<StatusAdapter>(StatusLabel);

  initImgConvOptions();
  initPreProcessOptions();
  perfTab = std::make_unique<TBatchPerfusionTab>(this, tabByCaption("Perfusion analysis"));
  initPerfOptions();
  t1Tab = std::make_unique<TBatchT1RelaxTab>(this, tabByCaption("T1 relaxation analysis"));
  t1Tab->initT1RelaxOptions();
  t2Tab = std::make_unique<TBatchT2RelaxTab>(this, tabByCaption("T2 relaxation analysis"));
  t2Tab->initT2RelaxOptions();
  dwiTabPage = std::make_unique<TBatchDWITab>(this, tabByCaption("DWI"));
  dwiTabPage->initDWIOptions();
  arithmTabPage = std::make_unique<TBatchArithmTab>(this, tabByCaption("Downsampling"));
  arithmTabPage->initArithmOptions();
  normTabPage = std::make_unique<TBatchNormAndMaskTab>(this, tabByCaption("Normalize and Mask"));
  normTabPage->initNormalizeAndMaskOptions();
  roiTabPage = std::make_unique<TBatchRoiTab>(this, tabByCaption("ROI analysis"));
  roiTabPage->initRoiAnalysisOptions();
  diceTabPage = std::make_unique<TBatchDiceTab>(this, tabByCaption("Dice Coefficient"));
  MinimizeWinCheckBox->setChecked(Batch().bMinimizeWin);
  updateAvailability();
  // Done before the handler below is connected. The page control starts on its first page,
  // Perfusion analysis; with the handler already in place, this switch would count as leaving that
  // page and run MaskTabSheetHide().
  setActiveTab("Pre-process");
  // Leaving a tab that lists case folders forgets its search.
  connect(MainPageControl, &QTabWidget::currentChanged, this,
          [this, shown = MainPageControl->currentWidget()](int) mutable {
            // currentChanged reports just the new page, so the lambda keeps the previous one in
            // its own variable, which is why it is mutable. Example: going from ROI analysis to
            // DWI, left becomes the ROI page and shown the DWI page; the ROI caption matches and
            // the search is dropped. Going on from DWI to another page matches none of the three
            // captions and keeps the list.
            QWidget *left = std::exchange(shown, MainPageControl->currentWidget());
            for (const char *caption : {"Perfusion analysis", "ROI analysis", "Motion correction"})
              if (left && left != shown && left == tabByCaption(caption)) {
                MaskTabSheetHide();
                break;
              }
          });
  // Needs the page control and the button group from buildFrame(), since hiding a tab touches
  // both.
  hideTabsWithoutLoadedModules();
  UpdateAction = new QAction(this);
  UpdateAction->setObjectName("UpdateAction");
  updateTimer = new QTimer(this);
  updateTimer->setInterval(100);
  connect(updateTimer, &QTimer::timeout, this, &TBatchSettingsForm::UpdateActionUpdate);
  updateTimer->start();
}

TBatchSettingsForm::~TBatchSettingsForm() {
  // The flag sits in the shared settings, not in the window, so it would stay set if the window
  // were destroyed while a run is marked as going on.
  Batch().bRunning = false;
  if (plugin)
    plugin->windowDestroyed(this);
}

// The object name is used again in buildFrame(), which adds "Tab" to it to name the page's button,
// so "DWITabSheet" gives "DWITabSheetTab". The caption is what tabByCaption() and the dispatch
// chains compare.
QWidget *TBatchSettingsForm::addTab(const char *name, const char *caption) {
  auto *page = new QWidget;
  page->setObjectName(name);
  MainPageControl->addTab(page, caption);
  return page;
}

// Creates the controls and their connections, while most stored values are filled in later by the
// init routines. The member pointers used elsewhere are set here or in the build routines it
// calls, so nothing may touch a control before this has run. The object names BatchContent and
// BatchFooter are looked up again by showWindow() and must not change on one side alone.
void TBatchSettingsForm::buildFrame() {
  // The controls scroll inside the window, which a small screen holds whole;
  // the page buttons and the commands below them stay in sight.
  auto *frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName("BatchScrollArea");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  frame->addWidget(scroll);
  auto *content = new QWidget;
  content->setObjectName("BatchContent");
  scroll->setWidget(content);
  auto *layout = new QVBoxLayout(content);
  auto *footer = new QWidget(this);
  footer->setObjectName("BatchFooter");
  frame->addWidget(footer);
  auto *below = new QVBoxLayout(footer);
  // Takes the left, right and bottom margins of the scrolled content, so the buttons below line up
  // with the controls above although they sit in a separate widget.
  below->setContentsMargins(layout->contentsMargins().left(), 0, layout->contentsMargins().right(),
                            layout->contentsMargins().bottom());
  auto *top = new QHBoxLayout;
  Label1 = new QLabel("Base directory:");
  // Remembered so that ChangeDirButtonClick() can tell an untouched base directory from one the
  // user has set.
  startFolder = QDir::currentPath();
  BaseDirEdit = new QLineEdit(startFolder);
  BaseDirEdit->setObjectName("BaseDirEdit");
  ChangeDirButton = new QPushButton("...");
  ChangeDirButton->setObjectName("ChangeDirButton");
  SearchForCBVfilesButton = new QPushButton("Search for files...");
  SearchForCBVfilesButton->setObjectName("SearchForCBVfilesButton");
  top->addWidget(Label1);
  top->addWidget(BaseDirEdit, 1);
  top->addWidget(ChangeDirButton);
  top->addWidget(SearchForCBVfilesButton);
  layout->addLayout(top);

  auto *options = new QHBoxLayout;
  IncludeSubdirCheckBox = new QCheckBox("Include subdirectories");
  SetHint(IncludeSubdirCheckBox, "Include subdirectories in search|Includes subdirectoreis present below the "
                                 "selected base directory in search");
  IncludePartialMatchCheckBox = new QCheckBox("Include if partial match");
  SetHint(
      IncludePartialMatchCheckBox,
      "Include directories with partial match to input subdir name|include directories if name specified in "
      "subdir name (for given analysis) is present in directory name ");
  MinimizeWinCheckBox = new QCheckBox("Minimize windows during processing");
  SetHint(MinimizeWinCheckBox, "Minimize Batch analysis window during processing");
  options->addWidget(IncludeSubdirCheckBox);
  options->addWidget(IncludePartialMatchCheckBox);
  options->addWidget(MinimizeWinCheckBox);
  options->addStretch();
  layout->addLayout(options);

  ListBox1 = new QListWidget;
  ListBox1->setObjectName("ListBox1");
  ListBox1->setMaximumHeight(110);
  layout->addWidget(ListBox1);
  auto *status = new QHBoxLayout;
  Label6 = new QLabel("Files detected: ");
  Label66 = new QLabel("Directories scanned: 0");
  StatusLabel = new QLabel("Processing case # XX of YY");
  StatusLabel->setVisible(false);
  ProgressBar1 = new QProgressBar;
  ProgressBar1->setVisible(false);
  status->addWidget(Label6);
  status->addWidget(Label66);
  status->addWidget(StatusLabel);
  status->addWidget(ProgressBar1, 1);
  layout->addLayout(status);

  MainPageControl = new QTabWidget;
  MainPageControl->setObjectName("MainPageControl");
  MainPageControl->setTabPosition(QTabWidget::South);
  // The order of kTabs becomes the page index, and that index later serves as the button id. Two
  // pages get their controls at once here; the others are filled by buildOtherTabs() or by their
  // tab objects.
  for (const auto &tab : kTabs) {
    QWidget *page = addTab(tab[0], tab[1]);
    if (std::string(tab[1]) == "Pre-process")
      buildPreProcessTab(page);
    else if (std::string(tab[1]) == "Image conversion")
      buildImgConvTab(page);
  }
  // Runs before the tab objects below are created, so the pages it covers already have their grid
  // and input field when those objects receive them.
  buildOtherTabs();
  coregTab = new TBatchCoregTab(this, tabByCaption("Coregistration"));
  mocoTab = new TBatchMoCoTab(this, tabByCaption("Motion correction"));
  resampleTab = new TBatchResampleTab(this, tabByCaption("Resample to ref"));
  dceAsl = new TBatchDceAslTabs(this, plugin, tabByCaption("DCE analysis"), tabByCaption("ASL analysis"));
  miscTab = new TBatchMiscTab(this, plugin, tabByCaption("FS-segmentation"));
  layout->addWidget(MainPageControl, 1);
  // Sixteen tabs do not fit one row: the tabs are shown below the pages on
  // two rows of buttons, and the page control's own bar stays hidden.
  MainPageControl->tabBar()->hide();
  auto *rows = new QGridLayout;
  rows->setSpacing(2);
  tabButtons = new QButtonGroup(this);
  tabButtons->setExclusive(true);
  // The page index is both the button's id and its place in the grid, eight to a row. Index 11,
  // ASL analysis, lands in row 11 / 8 = 1, column 11 % 8 = 3. Adding or removing pages after this
  // loop would break the match between ids and pages.
  for (int i = 0; i < MainPageControl->count(); ++i) {
    auto *button = new QPushButton(MainPageControl->tabText(i));
    button->setCheckable(true);
    button->setObjectName(MainPageControl->widget(i)->objectName() + "Tab");
    tabButtons->addButton(button, i);
    rows->addWidget(button, i / 8, i % 8);
  }
  below->addLayout(rows);
  // idClicked is emitted for clicks by the user, not for setChecked(). The connection below, which
  // checks the button when the page changes in code, therefore cannot call back into this one and
  // start a loop.
  connect(tabButtons, &QButtonGroup::idClicked, MainPageControl, &QTabWidget::setCurrentIndex);
  connect(MainPageControl, &QTabWidget::currentChanged, this, [this](int i) {
    if (QAbstractButton *button = tabButtons->button(i))
      button->setChecked(true);
  });

  auto *buttons = new QHBoxLayout;
  HelpAction = new QAction("Help", this);
  HelpAction->setShortcut(Qt::Key_F1);
  // A shortcut works only once its action is attached to a widget; without this line F1 would do
  // nothing, as the Help button has a connection of its own.
  addAction(HelpAction);
  HelpButton = new QPushButton("Help");
  CloseBitBtn = new QPushButton("Close");
  OKBtn = new QPushButton("Process");
  SaveBitBtn = new QPushButton("Save settings");
  buttons->addWidget(HelpButton);
  buttons->addStretch();
  buttons->addWidget(SaveBitBtn);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CloseBitBtn);
  below->addLayout(buttons);

  connect(ChangeDirButton, &QPushButton::clicked, this, [this] { ChangeDirButtonClick(); });
  connect(SearchForCBVfilesButton, &QPushButton::clicked, this, [this] { SearchForCBVfilesButtonClick(); });
  // textEdited is emitted for typing but not for setText(), so ChangeDirButtonClick(), which sets
  // the text in code, has to enable the search button itself.
  connect(BaseDirEdit, &QLineEdit::textEdited, this, [this] { SearchForCBVfilesButton->setEnabled(true); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Qt does not support exceptions that leave a slot, so errors of a run end here as a message.
    // By the time it is shown, unwinding has already cleared the running flag set in OKBtnClick().
    try {
      OKBtnClick();
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "Velmorane", e.what());
    }
  });
  connect(SaveBitBtn, &QPushButton::clicked, this, [this] { SaveBitBtnClick(); });
  connect(CloseBitBtn, &QPushButton::clicked, this, [this] { CloseBitBtnClick(); });
  auto help = [] { HelpSeriesdesk::getInstance()->displayChapter(31); };
  connect(HelpAction, &QAction::triggered, this, help);
  connect(HelpButton, &QPushButton::clicked, this, help);
}

// Lays out the controls without their stored values, which initPreProcessOptions() sets afterwards
// and preProcessValues() reads back.
void TBatchSettingsForm::buildPreProcessTab(QWidget *page) {
  auto *grid = new QGridLayout(page);
  SSmoothCheckBox = new QCheckBox("Spatial smoothing -->");
  NNRadioButton = new QRadioButton("Nearest neighbour");
  GaussRadioButton = new QRadioButton("Gaussian --------------------->");
  // Radio buttons under the same parent exclude one another, so each pair on this page needs a box
  // of its own. If the smoothing kind and the 2D/3D mode shared one, choosing 3D would switch
  // Gaussian off.
  auto *kind = new QGroupBox;
  auto *kindLayout = new QVBoxLayout(kind);
  kindLayout->addWidget(NNRadioButton);
  kindLayout->addWidget(GaussRadioButton);
  auto *mode = new QGroupBox("Mode");
  mode->setObjectName("GaussModeGroup");
  auto *modeLayout = new QVBoxLayout(mode);
  is2DGaussButton = new QRadioButton("2D");
  is3DGaussButton = new QRadioButton("3D");
  modeLayout->addWidget(is2DGaussButton);
  modeLayout->addWidget(is3DGaussButton);
  auto *fwhh = new QGroupBox("FWHH (pixels)");
  fwhh->setObjectName("FWHHGroup");
  auto *fwhhLayout = new QGridLayout(fwhh);
  // Holds the addresses of the member pointers, so the loop can store the new boxes in the members
  // themselves. For k = 2 it creates ZKernelSpinEdit and puts it in row 2 beside the label "Z:".
  QDoubleSpinBox **kernels[] = {&XKernelSpinEdit, &YKernelSpinEdit, &ZKernelSpinEdit};
  const char *axes[] = {"X:", "Y:", "Z:"};
  for (int k = 0; k < 3; ++k) {
    *kernels[k] = new QDoubleSpinBox;
    (*kernels[k])->setRange(0, 100);
    (*kernels[k])->setDecimals(1);
    fwhhLayout->addWidget(new QLabel(axes[k]), k, 0);
    fwhhLayout->addWidget(*kernels[k], k, 1);
  }
  grid->addWidget(SSmoothCheckBox, 0, 0);
  grid->addWidget(kind, 0, 1);
  grid->addWidget(mode, 0, 2);
  grid->addWidget(fwhh, 0, 3);

  // The 50 is a starting caption; initPreProcessOptions() replaces it with the stored factor.
  TSmoothCheckBox = new QCheckBox(Q(TempSmoothCaption(50)));
  TempSmoothLMDTrackBar = new QSlider(Qt::Horizontal);
  TempSmoothLMDTrackBar->setRange(0, 100);
  connect(TempSmoothLMDTrackBar, &QSlider::valueChanged, this, [this] { TempSmoothLMDTrackBarChange(); });
  grid->addWidget(TSmoothCheckBox, 1, 0);
  grid->addWidget(TempSmoothLMDTrackBar, 1, 1, 1, 2);

  UseLowNoiseCutoffCheckBox = new QCheckBox("Use low noise threshold:");
  NoiseLowCutoffLMDExtSpinEdit = new QDoubleSpinBox;
  NoiseLowCutoffLMDExtSpinEdit->setRange(0, 100);
  NoiseLowCutoffLMDExtSpinEdit->setDecimals(0);
  NoiseSeedGrowCheckBox = new QCheckBox("Use seed growing during noise detection");
  grid->addWidget(UseLowNoiseCutoffCheckBox, 2, 0);
  grid->addWidget(NoiseLowCutoffLMDExtSpinEdit, 2, 1);
  grid->addWidget(new QLabel("% of nominal value"), 2, 2);
  grid->addWidget(NoiseSeedGrowCheckBox, 2, 3);

  RemoveSpikesCheckBox = new QCheckBox("Remove spikes (outliers) in output maps");
  auto *outliers = new QGroupBox;
  auto *outliersLayout = new QHBoxLayout(outliers);
  SetOutlToZeroRadioButton = new QRadioButton("Zero value");
  SetOutlToMaxRadioButton = new QRadioButton("Max value");
  outliersLayout->addWidget(SetOutlToZeroRadioButton);
  outliersLayout->addWidget(SetOutlToMaxRadioButton);
  OutlCutofftSpinEdit = new QDoubleSpinBox;
  OutlCutofftSpinEdit->setRange(0, 100);
  auto *cut = new QHBoxLayout;
  cut->addWidget(new QLabel("Remove the"));
  cut->addWidget(OutlCutofftSpinEdit);
  cut->addWidget(new QLabel("% highest values"));
  grid->addWidget(RemoveSpikesCheckBox, 3, 0);
  grid->addWidget(outliers, 3, 1);
  grid->addLayout(cut, 3, 2, 1, 2);

  SortFilesCheckBox = new QCheckBox("Sort files before loading:");
  auto *fileSort = new QGroupBox;
  auto *fileSortLayout = new QGridLayout(fileSort);
  UseStdWinSortRadioButton = new QRadioButton("Use standard Windows text sorting criteria");
  UseCustomSortRadioButton = new QRadioButton("Sort numerically from delimiter character:");
  FileSortDelimEdit = new QLineEdit;
  FileSortDelimEdit->setMaximumWidth(40);
  fileSortLayout->addWidget(UseStdWinSortRadioButton, 0, 0);
  fileSortLayout->addWidget(UseCustomSortRadioButton, 1, 0);
  fileSortLayout->addWidget(FileSortDelimEdit, 1, 1);
  grid->addWidget(SortFilesCheckBox, 4, 0);
  grid->addWidget(fileSort, 4, 1, 1, 2);

  SortDcmCheckBox = new QCheckBox("Sort images after loading (DICOM only):");
  auto *dcmSort = new QGroupBox;
  auto *dcmSortLayout = new QVBoxLayout(dcmSort);
  InstNoSortRadioButton = new QRadioButton("Sort by instance number");
  ImgTimeSortRadioButton = new QRadioButton("Sort by image time");
  dcmSortLayout->addWidget(InstNoSortRadioButton);
  dcmSortLayout->addWidget(ImgTimeSortRadioButton);
  grid->addWidget(SortDcmCheckBox, 5, 0);
  grid->addWidget(dcmSort, 5, 1, 1, 2);
  grid->setRowStretch(6, 1);

  // Stores the choice at the click, without waiting for Save settings or Process. clicked is not
  // emitted by setChecked(), so filling the page from the settings does not write back to them.
  auto copySort = [this] { Batch().bSortImageFiles = SortFilesCheckBox->isChecked(); };
  connect(SortFilesCheckBox, &QCheckBox::clicked, this, copySort);
  connect(SortDcmCheckBox, &QCheckBox::clicked, this, copySort);
}

// Lays out the image conversion page. initImgConvOptions() later sets the folders, file types,
// extension and output name; the patient and series fields are not filled there, so they start
// empty in a new window and are read as typed by imgConvValues().
void TBatchSettingsForm::buildImgConvTab(QWidget *page) {
  auto *grid = new QGridLayout(page);
  auto *note = new QLabel(
      "Image directories are found by the input subdirectory name below the base directory (see the search "
      "options above). A NIfTI input directory should hold a single file. The output directory is created at "
      "the level of the input directory; use \"..\\\" to point upwards.");
  note->setWordWrap(true);
  grid->addWidget(note, 0, 0, 1, 4);
  // Gives the field an object name equal to its member name, by which findChild() can reach it.
  // The field has no parent until the grid takes it over.
  auto edit = [](const char *name) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    return e;
  };
  ImgConvIPSubDirEdit = edit("ImgConvIPSubDirEdit");
  ImgConvIPTypeCombo = new QComboBox;
  // The position in the list is the value kept as the file type, 0 for Dicom and 1 for NiFTI, and
  // ExtensionForType() receives it as well. Reordering the entries would change the meaning of
  // stored settings. The output list below follows the same order.
  ImgConvIPTypeCombo->addItems({"Dicom", "NiFTI"});
  ImgConvExtEdit = edit("ImgConvExtEdit");
  ImgConvOPSubDirEdit = edit("ImgConvOPSubDirEdit");
  ImgConvFilePrefixEdit = edit("ImgConvFilePrefixEdit");
  ImgConvOPImgTypeCombo = new QComboBox;
  ImgConvOPImgTypeCombo->addItems({"Dicom", "NiFTI"});
  ImgConvOPImgTypeCombo->setCurrentIndex(1);
  grid->addWidget(new QLabel("Input subdirectory:"), 1, 0);
  grid->addWidget(ImgConvIPSubDirEdit, 1, 1);
  grid->addWidget(new QLabel("Input file type:"), 2, 0);
  grid->addWidget(ImgConvIPTypeCombo, 2, 1);
  grid->addWidget(new QLabel("File extension:"), 3, 0);
  grid->addWidget(ImgConvExtEdit, 3, 1);
  grid->addWidget(new QLabel("Output subdirectory:"), 4, 0);
  grid->addWidget(ImgConvOPSubDirEdit, 4, 1);
  grid->addWidget(new QLabel("Output filename:"), 5, 0);
  grid->addWidget(ImgConvFilePrefixEdit, 5, 1);
  grid->addWidget(new QLabel("Output file type:"), 6, 0);
  grid->addWidget(ImgConvOPImgTypeCombo, 6, 1);

  auto *identity = new QGroupBox("Set parameters when saving non-dicom->dicom:");
  auto *id = new QGridLayout(identity);
  ImConvPIDEdit = edit("ImConvPIDEdit");
  PDoBEdit = edit("PDoBEdit");
  ImConvAccNoEdit = edit("ImConvAccNoEdit");
  ModalityComboBox = new QComboBox;
  ModalityComboBox->addItems({"MR", "CT", "NM", "US", "OT"});
  SerDescrEdit = edit("SerDescrEdit");
  ImConvPNameEdit = edit("ImConvPNameEdit");
  id->addWidget(new QLabel("Patient ID: "), 0, 0);
  id->addWidget(ImConvPIDEdit, 0, 1);
  id->addWidget(new QLabel("Patient date of birth: "), 1, 0);
  id->addWidget(PDoBEdit, 1, 1);
  id->addWidget(new QLabel("(ddmmyyy)"), 1, 2);
  id->addWidget(new QLabel("Accession number:"), 2, 0);
  id->addWidget(ImConvAccNoEdit, 2, 1);
  id->addWidget(new QLabel("Modality:"), 3, 0);
  id->addWidget(ModalityComboBox, 3, 1);
  id->addWidget(new QLabel("Series description"), 4, 0);
  id->addWidget(SerDescrEdit, 4, 1);
  id->addWidget(new QLabel("Patient name:"), 5, 0);
  id->addWidget(ImConvPNameEdit, 5, 1);
  grid->addWidget(identity, 1, 2, 6, 2);

  AddRunnNoCheckBox = new QCheckBox("Add running number (per patient)");
  AddRunnNoCheckBox->setChecked(true);
  PaletteComboBox = new QComboBox;
  // imgConvValues() passes on the index, not the text, so new entries belong at the end: Hot is 2
  // and would mean another palette if something were inserted before it.
  PaletteComboBox->addItems({"Greyscale", "Perfusion", "Hot", "Cardiac", "Flow", "Bone", "Jet"});
  ShowDcmColorbarCheckBox = new QCheckBox("Show colorbar on output image (dcm RGB only)");
  WinMinSpinEdit = new QSpinBox;
  // The full range of a signed 16-bit number.
  WinMinSpinEdit->setRange(-32768, 32767);
  grid->addWidget(AddRunnNoCheckBox, 7, 2, 1, 2);
  grid->addWidget(new QLabel("Palette (Dicom output):"), 8, 0);
  grid->addWidget(PaletteComboBox, 8, 1);
  grid->addWidget(ShowDcmColorbarCheckBox, 8, 2, 1, 2);
  grid->addWidget(new QLabel("Set image WIN MIN to:"), 9, 0);
  grid->addWidget(WinMinSpinEdit, 9, 1);
  grid->addWidget(new QLabel("(dcm RGB only)"), 9, 2);
  grid->setRowStretch(10, 1);
  // Connected after the list is filled, because adding items to an empty combo box selects the
  // first one and emits this signal.
  connect(ImgConvIPTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { ImgConvIPTypeComboChange(); });
}

// Gives nine pages the same start: a grid with one input subdirectory field, preset from the
// settings. A widget can hold just one layout, so code that adds controls to these pages later has
// to extend this grid and not install a new one.
void TBatchSettingsForm::buildOtherTabs() {
  const TBatchAttrib &b = Batch();
  // edit is the address of a form member, through which the loop stores the new field where
  // inputFolderEdit() later reads it. tab must be spelled as in kTabs, or tabByCaption() returns
  // null and the field ends up on no page.
  struct Field {
    const char *tab;
    QLineEdit **edit;
    const char *name;
    std::string value;
  };
  const Field fields[] = {
      {"Motion correction", &MoCoIPDirEdit, "MoCoIPDirEdit", b.sMoCoDir},
      {"DCE analysis", &DCEDirNameEdit, "DCEDirNameEdit", b.dceIpDirName},
      {"ASL analysis", &ASLDirNameEdit, "ASLDirNameEdit", b.sASLIpDirName},
      {"T1 relaxation analysis", &rlxIpBaseDirEdit, "rlxIpBaseDirEdit", b.sRlxIpBaseDir},
      {"T2 relaxation analysis", &rlxT2IpBaseDirEdit, "rlxT2IpBaseDirEdit", b.sRlxT2IpBaseDir},
      {"DWI", &dwiIpBaseDirEdit, "dwiIpBaseDirEdit", b.sDWIIpBaseDir},
      {"Downsampling", &arithmIpBaseDirEdit, "arithmIpBaseDirEdit", b.sArithmIpBaseDir},
      {"Normalize and Mask", &nrmIpDirEdit, "nrmIpDirEdit", b.sNrmIpDir},
      {"Resample to ref", &resampleIPSubDirEdit, "resampleIPSubDirEdit", b.sResampleIpSubDir},
  };
  for (const Field &f : fields) {
    QWidget *page = tabByCaption(f.tab);
    auto *grid = new QGridLayout(page);
    *f.edit = new QLineEdit(Q(f.value));
    (*f.edit)->setObjectName(f.name);
    grid->addWidget(new QLabel("Input subdirectory:"), 0, 0);
    grid->addWidget(*f.edit, 0, 1);
    // The empty column 2 and the empty row 1 take up the spare space, which keeps the label and
    // field at the top left when the window grows.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);
  }
}

// The adapter stays the property of the form; callers must not delete it or keep it beyond the
// form's life.
BatchProgressBar *TBatchSettingsForm::getProgressBar() { return progressAdapter.get(); }
BatchStatusLabel *TBatchSettingsForm::getStatusLabel() { return statusAdapter.get(); }

void TBatchSettingsForm::updateListIndex(int i) { ListBox1->setCurrentRow(i); }

// Sizes and places the window on the first call only, so a later call keeps whatever size and
// position the user has given it. raise() brings a window that is already open to the front.
void TBatchSettingsForm::showWindow() {
  if (!placed) {
    // Its whole controls where the work area has room for them, else the
    // work area below the main window's bars.
    placed = true;
    // Found by object name and used without a null check, so the names given in buildFrame() must
    // stay as they are.
    const QSize content = findChild<QWidget *>("BatchContent")->sizeHint();
    const QSize footer = findChild<QWidget *>("BatchFooter")->sizeHint();
    const QSize full(std::max(content.width(), footer.width()) + 24, content.height() + footer.height() + 4);
    const QRect area = TUiGlobals::FreeWorkArea();
    // The minimum size is applied first and the work area last, so the screen wins when the two
    // conflict. The frame is subtracted because resize() sets the size without title bar and
    // borders. If the wanted size is 1324 x 1024 and 1280 x 984 is left, the window becomes 1280 x
    // 984 and the content scrolls.
    resize(full.expandedTo(minimumSize()).boundedTo(area.size().shrunkBy(TUiGlobals::FrameMargins(this))));
    TUiGlobals::PlaceInWorkArea(this);
  }
  show();
  raise();
}

void TBatchSettingsForm::updateAvailability() { repaint(); }

// Without a host there is nobody to ask, and the tabs all stay visible. Otherwise one absent
// module can take several tabs with it: without Decayfit, both the T1 and the T2 relaxation tabs
// disappear.
void TBatchSettingsForm::hideTabsWithoutLoadedModules() {
  if (!host)
    return;
  const std::pair<const char *, std::vector<const char *>> modules[] = {
      {"Bolusflow", {"Perfusion analysis"}},
      {"Decayfit", {"T1 relaxation analysis", "T2 relaxation analysis"}},
      {"Ktransmap", {"DCE analysis"}},
      {"Spinlabel", {"ASL analysis"}},
      {"Anisoplug", {"DWI"}},
  };
  for (const auto &[module, tabs] : modules)
    if (!host->getPlugin(module))
      for (const char *tab : tabs)
        hideTab(tab);
}

// Hides the page's tab and its button; the button is what the user sees, since the control's own
// tab bar is hidden. The page is kept and not removed, so the indexes of the others, which are
// their button ids, do not shift. An unknown caption changes nothing.
void TBatchSettingsForm::hideTab(const std::string &caption) {
  for (int i = 0; i < MainPageControl->count(); ++i)
    if (S(MainPageControl->tabText(i)) == caption) {
      MainPageControl->setTabVisible(i, false);
      tabButtons->button(i)->setVisible(false);
      return;
    }
}

// Tells whether the tab has been left available, not whether it is in front. An unknown caption
// counts as not shown.
bool TBatchSettingsForm::isTabShown(const std::string &caption) const {
  for (int i = 0; i < MainPageControl->count(); ++i)
    if (S(MainPageControl->tabText(i)) == caption)
      return MainPageControl->isTabVisible(i);
  return false;
}

// The comparison is exact, including upper and lower case. Returns null when no page has the
// caption, so callers passing a caption not taken from kTabs have to check the result.
QWidget *TBatchSettingsForm::tabByCaption(const std::string &caption) const {
  for (int i = 0; i < MainPageControl->count(); ++i)
    if (S(MainPageControl->tabText(i)) == caption)
      return MainPageControl->widget(i);
  return nullptr;
}

std::string TBatchSettingsForm::activeTabCaption() const {
  return S(MainPageControl->tabText(MainPageControl->currentIndex()));
}

// An unknown caption leaves the current page in front. Otherwise the change goes through
// currentChanged, which also checks the matching button.
void TBatchSettingsForm::setActiveTab(const std::string &caption) {
  if (QWidget *page = tabByCaption(caption))
    MainPageControl->setCurrentWidget(page);
}

// The table is made anew on each call, so it holds the members' present values, including fields
// that the tab objects create. Four tabs have no entry and yield null: Pre-process,
// Coregistration, ROI analysis and Dice Coefficient.
QLineEdit *TBatchSettingsForm::inputFolderEdit(const std::string &caption) const {
  const std::pair<const char *, QLineEdit *> edits[] = {
      {"Motion correction", MoCoIPDirEdit},
      {"Perfusion analysis", PerfDirNameEdit},
      {"DCE analysis", DCEDirNameEdit},
      {"ASL analysis", ASLDirNameEdit},
      {"T1 relaxation analysis", rlxIpBaseDirEdit},
      {"T2 relaxation analysis", rlxT2IpBaseDirEdit},
      {"DWI", dwiIpBaseDirEdit},
      {"Downsampling", arithmIpBaseDirEdit},
      {"Image conversion", ImgConvIPSubDirEdit},
      {"Normalize and Mask", nrmIpDirEdit},
      {"Resample to ref", resampleIPSubDirEdit},
      {"FS-segmentation", MiscIpDirEdit},
  };
  for (const auto &[tab, edit] : edits)
    if (caption == tab)
      return edit;
  return nullptr;
}

// Three tabs run a search of their own and return early. The rest look for folders that match
// their input subdirectory field, which is read at the click, so an edit not yet saved counts.
void TBatchSettingsForm::SearchForCBVfilesButtonClick() {
  Batch().sSearchBaseDir = S(BaseDirEdit->text());
  foldersVisited = 0;
  BusyCursorScope cursor;
  const std::string tab = activeTabCaption();
  if (tab == "Coregistration") {
    coregTab->scanForCoregDirs();
    return;
  }
  if (tab == "ROI analysis") {
    roiTabPage->scanForRoiAnalysisFiles();
    return;
  }
  if (tab == "Dice Coefficient") {
    diceTabPage->scanForDCAnalysisFiles();
    return;
  }
  QLineEdit *edit = inputFolderEdit(tab);
  // Of the tabs that reach this line, Pre-process is the one without an input field; its search
  // uses the current folder pattern instead.
  scanForImageDirs(edit ? S(edit->text()) : std::string(".\\"));
}

void TBatchSettingsForm::scanForImageDirs(const std::string &name) {
  const bool partial = IncludePartialMatchCheckBox->isChecked();
  // The lambda captures name and partial by reference. That holds because scanForCaseDirs() calls
  // the matcher before it returns and does not keep it.
  scanForCaseDirs([&](const std::string &root, const std::vector<std::string> &listed) {
    return MatchCaseFolders(root, listed, name, partial);
  });
}

// Common part of the folder searches: it lists the folders below the base directory, lets match
// choose among them and puts the result in dirList and the visible list. The previous result is
// dropped first, so a search that finds nothing leaves both empty.
void TBatchSettingsForm::scanForCaseDirs(const CaseMatcher &match) {
  // CloseBitBtnClick() releases the list, so a window that is shown again after closing arrives
  // here without one.
  if (!dirList)
    dirList = std::make_unique<plat::TStringList>();
  dirList->Clear();
  const std::string base = NormalizeSeparators(S(BaseDirEdit->text()));
  MakeCurrent(base);
  std::error_code ec;
  const std::string full = std::filesystem::absolute(base, ec).lexically_normal().generic_string();
  // Removes a trailing slash, which normalizing keeps: "/data/study/" becomes "/data/study". The
  // length check keeps a lone "/" from turning into an empty path.
  const std::string root = full.size() > 1 && full.back() == '/' ? full.substr(0, full.size() - 1) : full;
  const auto listed = ScanForDirectories(root, IncludeSubdirCheckBox->isChecked(), [this](int visited) {
    foldersVisited = visited;
    Label66->setText(Q("Directories scanned: " + std::to_string(visited)));
    Label66->repaint();
    // Lets the window repaint during a long scan but holds back user input, so a second click on
    // the search button cannot start another search inside this one while dirList is being filled.
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
  });
  ListBox1->clear();
  // Both lists are filled in the same pass, so a row number in the list box corresponds to the
  // folder added to dirList in that step, which updateListIndex() relies on to mark a case.
  for (const std::string &folder : match(root, listed)) {
    dirList->Add(folder);
    ListBox1->addItem(Q(folder));
  }
  Label6->setText(Q("Image directories detected: " + std::to_string(dirList->Count())));
  ProgressBar1->setMaximum(dirList->Count());
  ProgressBar1->setValue(0);
  MakeCurrent(base);
}

void TBatchSettingsForm::ChangeDirButtonClick() {
  // The dialog starts in the home folder, as the other folder dialogs do,
  // until a base folder of the user's own is set.
  const QString shown = BaseDirEdit->text();
  const QString start = shown == startFolder || !QDir(shown).exists() ? QDir::homePath() : shown;
  const QString folder = QFileDialog::getExistingDirectory(this, "Set base directory", start);
  if (!folder.isEmpty())
    MakeCurrent(S(folder));
  // Shows the folder the process is really in, not the one picked. After a cancelled dialog, or a
  // folder that could not be entered, the field therefore returns to the unchanged working folder,
  // also replacing text typed there before.
  BaseDirEdit->setText(QDir::currentPath());
  SearchForCBVfilesButton->setEnabled(true);
}

// Copies the window's general options into the settings, closes what the main window has open and
// calls the start routine of the tab in front. The options must be stored first, because the
// routines take over from here. Pre-process matches no branch, so Process starts no analysis on
// that page.
void TBatchSettingsForm::OKBtnClick() {
  TBatchAttrib &b = Batch();
  // Cleared however the run ends.
  struct RunningFlag {
    // The destructor also runs when a start routine throws, so the flag cannot remain set after a
    // failed run.
    explicit RunningFlag(TBatchAttrib &b) : b(b) { b.bRunning = true; }
    ~RunningFlag() { b.bRunning = false; }
    TBatchAttrib &b;
  } running(b);
  b.bMinimizeWin = MinimizeWinCheckBox->isChecked();
  b.sBaseDir = S(BaseDirEdit->text());
  b.bIncludePartialMatch = IncludePartialMatchCheckBox->isChecked();
  if (MainFormInterface *mainForm = host ? host->getMainFormIF() : nullptr)
    mainForm->closeAll();
  // The other tabs' start routines come with their analyses.
  const std::string tab = activeTabCaption();
  if (tab == "Image conversion")
    initImgConv();
  else if (tab == "Coregistration")
    coregTab->initCoreg();
  else if (tab == "Motion correction")
    mocoTab->initMotionCorr();
  else if (tab == "Resample to ref")
    resampleTab->initResampleToRef();
  else if (tab == "FS-segmentation")
    miscTab->initMiscAnalysis();
  else if (tab == "Perfusion analysis")
    initPerfAnalysis();
  else if (tab == "DCE analysis")
    dceAsl->initDCEAnalysis();
  else if (tab == "ASL analysis")
    dceAsl->initASLAnalysis();
  else if (tab == "T1 relaxation analysis")
    t1Tab->initT1RelaxAnalysis();
  else if (tab == "T2 relaxation analysis")
    t2Tab->initT2RelaxAnalysis();
  else if (tab == "DWI")
    dwiTabPage->initDWIAnalysis();
  else if (tab == "Downsampling")
    arithmTabPage->initArithmAnalysis();
  else if (tab == "Normalize and Mask")
    normTabPage->initNormalizeAndMask();
  else if (tab == "ROI analysis")
    roiTabPage->initROIAnalysis();
  else if (tab == "Dice Coefficient")
    diceTabPage->initDCAnalysis();
  // A run may have moved the working folder, so it is set back. The field is read again here, not
  // taken from sBaseDir, so the folder follows what the window shows now.
  MakeCurrent(NormalizeSeparators(S(BaseDirEdit->text())));
}

// Stores settings without starting anything. The Pre-process values are written whatever tab is in
// front; of the other pages, just the active one is stored, so edits on a page the user has left
// are not saved by this button.
void TBatchSettingsForm::SaveBitBtnClick() {
  // The other tabs (FS-segmentation among them) keep only the Pre-process settings.
  setPreProcessAttrib();
  const std::string tab = activeTabCaption();
  if (tab == "Perfusion analysis")
    setPerfAttrib();
  else if (tab == "DCE analysis")
    dceAsl->setDCEAttrib();
  else if (tab == "ASL analysis")
    dceAsl->setASLAttrib();
  else if (tab == "ROI analysis")
    roiTabPage->setRoiAttrib();
  else if (tab == "Motion correction")
    mocoTab->setMotionCorrAttrib();
  else if (tab == "T1 relaxation analysis")
    t1Tab->setT1RelaxAttrib();
  else if (tab == "Downsampling")
    arithmTabPage->setArithmAttrib();
  else if (tab == "Image conversion")
    setImgConvAttrib();
  else if (tab == "Normalize and Mask")
    normTabPage->setNormalizeAndMaskAttrib();
}

// Forgets the found case folders in dirList and in the visible list together, so that a run cannot
// start on folders the list no longer shows. The null check is needed because closing the window
// releases dirList.
void TBatchSettingsForm::MaskTabSheetHide() {
  if (dirList)
    dirList->Clear();
  MakeCurrent(NormalizeSeparators(S(BaseDirEdit->text())));
  ListBox1->clear();
}

void TBatchSettingsForm::CloseBitBtnClick() {
  if (imgList)
    imgList->Clear();
  if (dirList)
    dirList->Clear();
  // From here on both pointers are null although the form object may live on. Code that uses
  // dirList has to check it, as haveCaseFolders() and initImgConv() do; the next folder search
  // creates it again.
  imgList.reset();
  dirList.reset();
  TBatchAttrib &b = Batch();
  TBatchUnit::releaseKeptAIF();
  delete b.pAIF2;
  // Set to null at once because the settings outlive this call: a second close then deletes a null
  // pointer, which does nothing, where a stale one would be freed twice.
  b.pAIF2 = nullptr;
  close();
}

void TBatchSettingsForm::TempSmoothLMDTrackBarChange() {
  TSmoothCheckBox->setText(Q(TempSmoothCaption(TempSmoothLMDTrackBar->value())));
}

// Fills the Pre-process page from the settings, with the outlier value derived from the perfusion
// settings' quantile. For the radio pairs it is enough to check one button, as its partner in the
// same box goes off by itself.
void TBatchSettingsForm::initPreProcessOptions() {
  const PreProcessValues v =
      batchrules::initPreProcessOptions(Batch(), PerfusionAttrib::GetInstance()->fOutlierQuantile);
  SSmoothCheckBox->setChecked(v.spatialSmooth);
  (v.gaussian ? GaussRadioButton : NNRadioButton)->setChecked(true);
  (v.gauss3D ? is3DGaussButton : is2DGaussButton)->setChecked(true);
  XKernelSpinEdit->setValue(v.kernelX);
  YKernelSpinEdit->setValue(v.kernelY);
  ZKernelSpinEdit->setValue(v.kernelZ);
  TSmoothCheckBox->setChecked(v.tempSmooth);
  TempSmoothLMDTrackBar->setValue(v.tempSmoothFactor);
  // Called directly because a slider emits valueChanged only when the value differs. A new slider
  // stands at 0, so a stored factor of 0 would emit nothing and the caption would keep showing the
  // initial 50.
  TempSmoothLMDTrackBarChange();
  UseLowNoiseCutoffCheckBox->setChecked(v.useLowNoiseCutoff);
  NoiseLowCutoffLMDExtSpinEdit->setValue(v.noiseLowCutoff);
  NoiseSeedGrowCheckBox->setChecked(v.noiseSeedGrow);
  RemoveSpikesCheckBox->setChecked(v.removeSpikes);
  (v.outliersToZero ? SetOutlToZeroRadioButton : SetOutlToMaxRadioButton)->setChecked(true);
  OutlCutofftSpinEdit->setValue(v.outlierPercent);
  SortFilesCheckBox->setChecked(v.sortImageFiles);
  (v.customFileSort ? UseCustomSortRadioButton : UseStdWinSortRadioButton)->setChecked(true);
  FileSortDelimEdit->setText(Q(v.sortChar));
  SortDcmCheckBox->setChecked(v.sortDcm);
  (v.sortFromDicomTime ? ImgTimeSortRadioButton : InstNoSortRadioButton)->setChecked(true);
  // Created here and not in buildPreProcessTab(), as a child of the Perfusion analysis page.
  // preProcessValues() reads it without a check, so this routine has to run before the settings
  // are first saved, and it is meant to run once per window since a further call would add another
  // box.
  SaveImageQACheckBox = new QCheckBox("Save image quality statistics", tabByCaption("Perfusion analysis"));
  SaveImageQACheckBox->setChecked(v.saveImageQA);
}

// Takes a snapshot of the page without changing the settings. One button of each radio pair is
// enough to know the choice: gaussian false means nearest neighbour, outliersToZero false means
// the maximum value.
PreProcessValues TBatchSettingsForm::preProcessValues() const {
  PreProcessValues v;
  v.spatialSmooth = SSmoothCheckBox->isChecked();
  v.gaussian = GaussRadioButton->isChecked();
  v.gauss3D = is3DGaussButton->isChecked();
  v.kernelX = XKernelSpinEdit->value();
  v.kernelY = YKernelSpinEdit->value();
  v.kernelZ = ZKernelSpinEdit->value();
  v.tempSmooth = TSmoothCheckBox->isChecked();
  v.tempSmoothFactor = TempSmoothLMDTrackBar->value();
  v.useLowNoiseCutoff = UseLowNoiseCutoffCheckBox->isChecked();
  v.noiseLowCutoff = NoiseLowCutoffLMDExtSpinEdit->value();
  v.noiseSeedGrow = NoiseSeedGrowCheckBox->isChecked();
  v.removeSpikes = RemoveSpikesCheckBox->isChecked();
  v.outliersToZero = SetOutlToZeroRadioButton->isChecked();
  v.outlierPercent = OutlCutofftSpinEdit->value();
  v.sortImageFiles = SortFilesCheckBox->isChecked();
  v.customFileSort = UseCustomSortRadioButton->isChecked();
  v.sortChar = S(FileSortDelimEdit->text());
  v.sortDcm = SortDcmCheckBox->isChecked();
  v.sortFromDicomTime = ImgTimeSortRadioButton->isChecked();
  v.saveImageQA = SaveImageQACheckBox->isChecked();
  return v;
}

void TBatchSettingsForm::setPreProcessAttrib() {
  // The qualifier is needed: inside the class the plain name finds the member function, which
  // takes no arguments and hides the one in batchrules.
  batchrules::setPreProcessAttrib(preProcessValues(), Batch());
}

void TBatchSettingsForm::initImgConvOptions() {
  const ImgConvValues v = batchrules::initImgConvOptions(Batch());
  ImgConvIPTypeCombo->setCurrentIndex(v.ipType);
  ImgConvOPSubDirEdit->setText(Q(v.opSubDir));
  ImgConvIPSubDirEdit->setText(Q(v.ipSubDir));
  // Called directly because setCurrentIndex() emits nothing when the index does not change. With a
  // stored type of 0, Dicom, the combo box already stands there and the extension field would stay
  // empty.
  ImgConvIPTypeComboChange();
  ImgConvFilePrefixEdit->setText(Q(v.opFileName));
  ImgConvOPImgTypeCombo->setCurrentIndex(v.opType);
}

void TBatchSettingsForm::ImgConvIPTypeComboChange() {
  // Replaces whatever extension was typed, so a special extension has to be entered after the
  // input type is chosen.
  ImgConvExtEdit->setText(Q(ExtensionForType(ImgConvIPTypeCombo->currentIndex())));
}

// Collects the page's fields as they stand, without checking them; initImgConv() has
// ImgConvRefusal() judge the result before anything is stored.
ImgConvValues TBatchSettingsForm::imgConvValues() const {
  ImgConvValues v;
  v.ipSubDir = S(ImgConvIPSubDirEdit->text());
  v.ipType = ImgConvIPTypeCombo->currentIndex();
  v.ipExt = S(ImgConvExtEdit->text());
  v.opSubDir = S(ImgConvOPSubDirEdit->text());
  v.opFileName = S(ImgConvFilePrefixEdit->text());
  v.opType = ImgConvOPImgTypeCombo->currentIndex();
  v.patientId = S(ImConvPIDEdit->text());
  v.birthDate = S(PDoBEdit->text());
  v.accessionNo = S(ImConvAccNoEdit->text());
  v.modality = S(ModalityComboBox->currentText());
  v.seriesDescription = S(SerDescrEdit->text());
  v.patientName = S(ImConvPNameEdit->text());
  v.addRunningNo = AddRunnNoCheckBox->isChecked();
  v.palette = PaletteComboBox->currentIndex();
  v.showColorbar = ShowDcmColorbarCheckBox->isChecked();
  v.winMin = WinMinSpinEdit->value();
  return v;
}

void TBatchSettingsForm::setImgConvAttrib() {
  // Starting or saving an image conversion also stores the Pre-process page, so both pages' values
  // reach the settings together.
  setPreProcessAttrib();
  batchrules::setImgConvAttrib(imgConvValues(), Batch());
}

void TBatchSettingsForm::initImgConv() {
  // A released dirList counts as zero folders. A non-empty text is the reason not to start; it is
  // shown to the user, and the settings are left as they were because storing comes after this
  // check.
  const std::string refusal = ImgConvRefusal(dirList ? dirList->Count() : 0, imgConvValues());
  if (!refusal.empty()) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", refusal);
    return;
  }
  setImgConvAttrib();
  if (plugin)
    plugin->executeImgConv();
  // Closes what the conversion left open in the main window; OKBtnClick() did the same before the
  // start.
  if (MainFormInterface *mainForm = host ? host->getMainFormIF() : nullptr)
    mainForm->closeAll();
}

// Shows the message itself when there are no case folders, so a caller just has to return on
// false. A released list is treated like an empty one.
bool TBatchSettingsForm::haveCaseFolders() {
  if (dirList && dirList->Count() > 0)
    return true;
  showGeneralMessage(itInformation, dtOK, "Velmorane", "No image directories detected");
  return false;
}

// These four calls pass straight to perfTab without a null check, so they may be used only after
// the constructor has created it.
void TBatchSettingsForm::initPerfOptions() { perfTab->initPerfOptions(); }
bool TBatchSettingsForm::setPerfAttrib() { return perfTab->setPerfAttrib(); }
void TBatchSettingsForm::initPerfAnalysis() { perfTab->initPerfAnalysis(); }
void TBatchSettingsForm::savePerfConfig() { perfTab->savePerfConfig(); }

// Connects the batch code to this window through replaceable hooks, or takes them away again.
// Installing twice is harmless: the hooks are simply set anew and the existing key watcher is
// kept.
void InstallBatchSettingsWindow(bool install) {
  InstallBatchCoregScreen(install);
  InstallBatchRoiScreen(install);
  if (!install) {
    BatchSettingsView::setMaker({});
    BatchScreen::mainWindowState() = nullptr;
    BatchScreen::keyWatch() = nullptr;
    BatchScreen::takeKey() = nullptr;
    // The hooks that use the watcher were emptied above, so none can reach it afterwards. Qt drops
    // an event filter when the filter object is destroyed, so this also ends a watch still in
    // progress.
    delete gKeyWatcher;
    gKeyWatcher = nullptr;
    return;
  }
  BatchSettingsView::setMaker(
      [](QWidget *owner, BatchPluginInstance *plugin, VLMHostInterface *host) -> BatchSettingsView * {
        // The owner widget becomes the Qt parent and deletes the window with itself; with a null
        // owner, whoever receives the pointer has to do that.
        return new TBatchSettingsForm(owner, plugin, host);
      });
  BatchScreen::mainWindowState() = [](MainFormInterface *mainForm, bool minimized) {
    QWidget *window = mainForm ? mainForm->getComponent() : nullptr;
    // A hidden main window is left alone. A minimized one still counts as visible in Qt, so the
    // call that restores it gets past this check.
    if (!window || !window->isVisible())
      return;
    window->setWindowState(minimized ? window->windowState() | Qt::WindowMinimized : Qt::WindowNoState);
  };
  if (!gKeyWatcher)
    gKeyWatcher = new KeyWatcher;
  BatchScreen::keyWatch() = [](bool watch) {
    // Emptied at the start and at the end of watching, so an Escape left over from one run cannot
    // be taken as a cancel in the next.
    gKeyWatcher->keys.clear();
    if (watch)
      qApp->installEventFilter(gKeyWatcher);
    else
      qApp->removeEventFilter(gKeyWatcher);
  };
  BatchScreen::takeKey() = [] {
    // Does not wait: without a noted press it returns None at once, so a run can ask between two
    // steps. If another key and then Escape were pressed, the first call returns Other and the
    // second Escape, so a caller looking for Escape must keep asking until None.
    if (gKeyWatcher->keys.empty())
      return BatchScreen::Key::None;
    const BatchScreen::Key key = gKeyWatcher->keys.front();
    gKeyWatcher->keys.pop_front();
    return key;
  };
}
