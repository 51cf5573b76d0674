/*
 * Lets the user scan a folder for DICOM files, narrow and sort the rows found, and pass a choice
 * of them to an owner window. The model holds the rows, filter boxes and selection flags; the tree
 * widget only mirrors them by position, so ReadSelection must copy its selection into the model
 * before rows are reordered or used, and ShowRows or WriteSelection brings model changes back. A
 * load action sends the owner just a message number, and the file names are fetched through the
 * Get...FileNames methods. A scan runs on the GUI thread and pumps events, so input can arrive
 * while it is under way.
 */
#include "seriesdesk/ui/TDicomManagerForm.h"

#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/BaseWinInterface.h"
#include "seriesdesk/ui/TAdvancedSelectionForm.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/StringEdit.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The names, the labels, model.boxes and filterBoxes share one index, so their order must change
// together.
const char *const kBoxNames[DicomBrowserModel::BoxCount] = {
    "PatIDCombo", "ScanNoCombo", "SeriesNoCombo", "ImageNoCombo", "ImageTimeCombo",
    "XPosCombo",  "YPosCombo",   "ZPosCombo",     "TENoCombo",    "ImageTypeCombo"};
const char *const kBoxLabels[DicomBrowserModel::BoxCount] = {
    "Patients Name:", "Scan #",      "Series #",    "Image #", "Image Time",
    "Image X-pos",    "Image Y-pos", "Image Z-pos", "Echo #",  "Image Type:"};

// Group and element are hexadecimal text of four digits, the form the two tag edits take. The
// first preset leaves both empty because it stands for a tag typed by hand.
struct Preset {
  const char *caption, *group, *element;
};
const Preset kPresets[] = {
    {"User defined Dicom tag-->", "", ""}, {"Series number", "0020", "0011"},
    {"Accession number", "0008", "0050"},  {"Series description", "0008", "103E"},
    {"Study description", "0008", "1030"}, {"Patien position", "0018", "5100"},
    {"Diffusion b-value", "0018", "9087"}, {"Temporal position identifier", "0020", "0100"},
    {"Slice location", "0020", "1041"},    {"Study date", "0008", "0020"},
    {"Patient ID", "0010", "0020"},        {"Echo time", "0018", "0081"}};

// Gives one decimal, so 12.34 becomes "12.3"; zero and negative values become an empty text, which
// leaves the field blank in the info panel.
QString Decimal1(float v) {
  if (v <= 0)
    return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

} // namespace

TDicomManagerForm::TDicomManagerForm(QWidget *ownerWidget)
    : QWidget(ownerWidget, Qt::Window), owner(ownerWidget) {
  setObjectName("DicomManagerForm");
  setWindowTitle("Dicom Reader");
  setAttribute(Qt::WA_DeleteOnClose);
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect full = screen->geometry();
    // The window starts one twentieth in from the left and top. On a 1920 x 1080 screen that is 96
    // and 54, with a size of 1632 x 918, so its right and bottom edges lie at 90 percent of the
    // screen.
    const int left = full.width() / 20, top = full.height() / 20;
    setGeometry(left, top, static_cast<int>(0.9 * full.width() - left),
                static_cast<int>(0.9 * full.height() - top));
  }
  GeneralSettings &general = *GeneralSettings::GetInstance();
  model.tempResIdent = general.tempResIdent;
  model.timeTolerance = static_cast<float>(general.MaxTimeDiff / 1000);
  model.userGroup = general.userDefDcmGroupNo;
  model.userElement = general.userDefDcmElemNo;
  BuildForm();
  DirectoryEdit->setText(QString::fromStdString(general.currentDir));
  // Both tag edits must be filled before SetColumnCaptions, which copies their text back into the
  // model; if they were still empty, the group and element just loaded would be lost.
  userDefGroupNoMaskEdit->setText(QString::fromStdString(model.userGroup));
  userDefElemNoMaskEdit->setText(QString::fromStdString(model.userElement));
  SetColumnCaptions();
  DicomRichEdit->setPlainText("Click 'Update' to scan current directory for DICOM files");
  UpdateEnabled();
}

// The application-wide filter is installed only for the length of a scan, so it needs removing
// here only if the window is destroyed during one.
TDicomManagerForm::~TDicomManagerForm() {
  if (scanning)
    qApp->removeEventFilter(this);
}

void TDicomManagerForm::BuildForm() {
  auto *layout = new QVBoxLayout(this);
  auto *tools = new QToolBar(this);
  // Adds the action to the window as well as to the toolbar, so its shortcut belongs to the
  // window. An empty key text means no shortcut.
  auto action = [this, tools](const char *name, const char *caption, const char *keys = "") {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (*keys)
      a->setShortcut(QKeySequence(keys));
    addAction(a);
    if (tools)
      tools->addAction(a);
    return a;
  };
  LoadAllAction = action("LoadAllAction", "Load All", "Ctrl+A");
  LoadSelectedAction = action("LoadSelectedAction", "Load Selected");
  LoadNotSelectedAction = action("LoadNotSelectedAction", "Load NOT Selected");
  AdvSelectionAction = action("AdvSelectionAction", "Adv. Selection...");
  SelectAlternateAction = action("SelectAlternateAction", "Select every ->");
  ItemSelectComboBox = new QComboBox(this);
  ItemSelectComboBox->setObjectName("ItemSelectComboBox");
  // The list starts at "2nd", so SelectAlternateActionExecute adds 2 to the index to get the step.
  const char *const ordinals[9] = {"2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th"};
  for (const char *o : ordinals)
    ItemSelectComboBox->addItem(QString(o) + " item");
  tools->addWidget(ItemSelectComboBox);
  ScanAction = action("ScanAction", "Update", "Ctrl+U");
  HelpAction = action("HelpAction", "Help", "F1");
  CopyTimesAction = new QAction("Copy times", this);
  CopyTimesAction->setObjectName("CopyTimesAction");
  CopyTimesAction->setShortcut(QKeySequence("Ctrl+C"));
  // This action has no toolbar button; adding it to the window is what makes its shortcut work.
  addAction(CopyTimesAction);
  layout->addWidget(tools);

  auto *folderRow = new QHBoxLayout;
  DirectoryEdit = new QLineEdit(this);
  DirectoryEdit->setObjectName("DirectoryEdit");
  DirectoryButton = new QPushButton("Change Dir", this);
  DirectoryButton->setObjectName("DirectoryButton");
  folderRow->addWidget(DirectoryEdit, 1);
  folderRow->addWidget(DirectoryButton);
  folderRow->addWidget(new QLabel("Scan dates", this));
  DateScopeCombo = new QComboBox(this);
  DateScopeCombo->setObjectName("DateScopeCombo");
  // The index is cast straight to DateScope, so these entries must stay in the order of that
  // enumeration.
  DateScopeCombo->addItems({"All", "On", "Before", "After"});
  folderRow->addWidget(DateScopeCombo);
  DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setEnabled(false);
  folderRow->addWidget(DateTimePicker1);
  layout->addLayout(folderRow);

  auto *tagRow = new QHBoxLayout;
  tagRow->addWidget(new QLabel("Group No (HEX)   :   Element No (HEX)", this));
  userDefGroupNoMaskEdit = new QLineEdit(this);
  userDefGroupNoMaskEdit->setObjectName("userDefGroupNoMaskEdit");
  userDefGroupNoMaskEdit->setMaxLength(4);
  userDefElemNoMaskEdit = new QLineEdit(this);
  userDefElemNoMaskEdit->setObjectName("userDefElemNoMaskEdit");
  userDefElemNoMaskEdit->setMaxLength(4);
  UserDefTagComboBox = new QComboBox(this);
  UserDefTagComboBox->setObjectName("UserDefTagComboBox");
  for (const Preset &p : kPresets)
    UserDefTagComboBox->addItem(p.caption);
  UserDefinedTagCheckBox = new QCheckBox("Auto update", this);
  UserDefinedTagCheckBox->setObjectName("UserDefinedTagCheckBox");
  UserDefinedTagCheckBox->setChecked(true);
  tagRow->addWidget(userDefGroupNoMaskEdit);
  tagRow->addWidget(userDefElemNoMaskEdit);
  tagRow->addWidget(UserDefTagComboBox);
  tagRow->addWidget(UserDefinedTagCheckBox);
  tagRow->addStretch();
  tagRow->addWidget(new QLabel("# files selected:", this));
  FilesSelectedLabel = new QLabel("0", this);
  FilesSelectedLabel->setObjectName("FilesSelectedLabel");
  tagRow->addWidget(FilesSelectedLabel);
  layout->addLayout(tagRow);

  auto *filters = new QGridLayout;
  for (int b = 0; b < DicomBrowserModel::BoxCount; ++b) {
    auto *box = new QComboBox(this);
    box->setObjectName(kBoxNames[b]);
    filterBoxes[static_cast<size_t>(b)] = box;
    filters->addWidget(new QLabel(kBoxLabels[b], this), 0, b);
    filters->addWidget(box, 1, b);
    // The signal activated comes only from a choice by the user, so refilling the boxes in
    // ShowBoxes does not start a filter run. The box number b is captured by value because the
    // loop variable changes.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, b](int index) {
      model.boxes[static_cast<size_t>(b)].index = index;
      UpdateImageList();
    });
  }
  layout->addLayout(filters);

  DicomListView = new QTreeWidget(this);
  DicomListView->setObjectName("DicomListView");
  DicomListView->setRootIsDecorated(false);
  DicomListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DicomListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  DicomListView->setColumnCount(8);
  // Mouse presses in an item view are delivered to its viewport, so a filter on the tree itself
  // would not see them.
  DicomListView->viewport()->installEventFilter(this);
  layout->addWidget(DicomListView, 1);
  DicomRichEdit = new QPlainTextEdit(this);
  DicomRichEdit->setObjectName("DicomRichEdit");
  DicomRichEdit->setReadOnly(true);
  DicomRichEdit->setMaximumHeight(80);
  layout->addWidget(DicomRichEdit);

  connect(ScanAction, &QAction::triggered, this, &TDicomManagerForm::ScanActionExecute);
  connect(LoadAllAction, &QAction::triggered, this, &TDicomManagerForm::LoadAllActionExecute);
  connect(LoadSelectedAction, &QAction::triggered, this, &TDicomManagerForm::LoadSelectedActionExecute);
  connect(LoadNotSelectedAction, &QAction::triggered, this, &TDicomManagerForm::LoadNotSelectedActionExecute);
  connect(SelectAlternateAction, &QAction::triggered, this, &TDicomManagerForm::SelectAlternateActionExecute);
  connect(AdvSelectionAction, &QAction::triggered, this, &TDicomManagerForm::AdvSelectionActionExecute);
  connect(CopyTimesAction, &QAction::triggered, this, &TDicomManagerForm::CopyTimesActionExecute);
  connect(HelpAction, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 13); });
  connect(DicomListView->header(), &QHeaderView::sectionClicked, this,
          &TDicomManagerForm::DicomListViewColumnClick);
  connect(DicomListView, &QTreeWidget::itemClicked, this, [this] { DicomListViewClick(); });
  // Keeps the model's flags, the selection count and the load actions in step with selections made
  // by mouse or keyboard.
  connect(DicomListView, &QTreeWidget::itemSelectionChanged, this, [this] {
    ReadSelection();
    UpdateEnabled();
  });
  connect(DirectoryEdit, &QLineEdit::returnPressed, this, [this] {
    if (QFileInfo(DirectoryEdit->text()).isDir())
      ScanActionExecute();
    else
      TMessageBoxes::ShowMessage("Unable to change directory to:" + DirectoryEdit->text());
  });
  connect(DirectoryButton, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, "Select Directory", QString::fromStdString(GeneralSettings::GetInstance()->currentDir));
    if (!chosen.isEmpty())
      SetScanDirectory(chosen);
  });
  // Changing the scope or the day only stores it in the model; neither handler rescans or
  // refreshes the list. The date edit is of use only for a scope other than "All", which is index
  // 0.
  connect(DateScopeCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int scope) {
    model.dateScope = static_cast<DicomBrowserModel::DateScope>(scope);
    DateTimePicker1->setEnabled(scope != 0);
  });
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](const QDate &d) {
    model.referenceDay = DicomBrowserModel::DayNumber(d.year(), d.month(), d.day());
  });
  const QDate today = QDate::currentDate();
  // The date edit got today's date before its signal was connected, so the model's day has to be
  // set once by hand.
  model.referenceDay = DicomBrowserModel::DayNumber(today.year(), today.month(), today.day());
  connect(UserDefTagComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int item) {
    // Item 0 carries no tag and leaves the edits as they are. The other items index kPresets
    // directly, since the box was filled from it in order: "Echo time" puts 0018 and 0081 into the
    // edits.
    if (item <= 0)
      return;
    userDefGroupNoMaskEdit->setText(kPresets[item].group);
    userDefElemNoMaskEdit->setText(kPresets[item].element);
    SetColumnCaptions();
    // A rescan follows only if a scan has already been made and "Auto update" is on; otherwise
    // just the column caption changes and the rows keep the values they have.
    if (UserDefinedTagCheckBox->isChecked() && model.scanned)
      ScanActionExecute();
  });
}

// Moves the typed tag into the model and derives the headings from it, so it must run before a
// scan that is to use the tag. The caption of the last column is kept in userCaption, where
// CopyTimesActionExecute picks it up.
void TDicomManagerForm::SetColumnCaptions() {
  model.userGroup = userDefGroupNoMaskEdit->text().toStdString();
  model.userElement = userDefElemNoMaskEdit->text().toStdString();
  std::string error;
  model.UserDefTag(userCaption, error);
  DicomListView->setHeaderLabels({"File Name", "Scan No.", "Image No.",
                                  QString::fromStdString(model.TimeCaption()), "X-pos", "Y-pos", "Z-pos",
                                  QString::fromStdString(userCaption)});
}

void TDicomManagerForm::SetScanDirectory(const QString &folder) {
  DirectoryEdit->setText(folder);
  ScanActionExecute();
}

// Serves two installations: on the list's viewport for the life of the window, and on the whole
// application during a scan, so that ESC is caught whichever widget has the focus.
bool TDicomManagerForm::eventFilter(QObject *watched, QEvent *event) {
  // During a scan only ESC is taken; every other input goes on as usual.
  if (scanning && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    // Only sets a flag; the scan sees it when its progress callback next returns.
    cancelScan = true;
    return true;
  }
  if (watched == DicomListView->viewport() && event->type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    if (button == Qt::RightButton) {
      // Swallowing the right press keeps the tree from changing the selection that
      // DicomListViewMouseDown has just set from the model.
      DicomListViewMouseDown(button);
      return true;
    }
    // The tree has not handled this press yet. The zero timer runs the handler after it has, so
    // ReadSelection sees the new selection and not the old one.
    QTimer::singleShot(0, this, [this, button] { DicomListViewMouseDown(button); });
  }
  return QWidget::eventFilter(watched, event);
}

void TDicomManagerForm::ScanActionExecute() {
  // The callback below processes events, so Update can be triggered again in the middle of a scan;
  // this stops a second scan from starting inside the first.
  if (scanning)
    return;
  const QString folder = DirectoryEdit->text();
  if (!QFileInfo(folder).isDir()) {
    TMessageBoxes::ShowMessage("Unable to change directory to:" + folder);
    return;
  }
  DicomRichEdit->setPlainText("Updating file list .... Please wait; Press <ESC> to cancel.");
  // Paints the notice at once, because the scan starts before control returns to the event loop.
  DicomRichEdit->repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetColumnCaptions();
  scanning = true;
  // Cleared for each scan, or an earlier ESC would cancel this one at its first callback.
  cancelScan = false;
  qApp->installEventFilter(this);
  model.Scan(
      folder.toStdString(),
      [this] {
        // Without this call the key press would stay in the queue and ESC could not stop the scan;
        // a true result asks the model to stop.
        QCoreApplication::processEvents();
        return cancelScan;
      },
      [](const std::string &text) { TMessageBoxes::ShowMessage(QString::fromStdString(text)); });
  qApp->removeEventFilter(this);
  scanning = false;
  // The folder in the box is the current image folder, wherever the walk went.
  GeneralSettings::GetInstance()->currentDir = folder.toStdString();
  // These steps run after a cancelled scan as well, so the window then shows whatever the model
  // holds at that point.
  ShowBoxes();
  ShowRows();
  QApplication::restoreOverrideCursor();
  DicomRichEdit->setPlainText("Click on image in list to display info");
}

void TDicomManagerForm::ShowBoxes() {
  for (int b = 0; b < DicomBrowserModel::BoxCount; ++b) {
    QComboBox *box = filterBoxes[static_cast<size_t>(b)];
    const DicomFilterBox &f = model.boxes[static_cast<size_t>(b)];
    box->clear();
    for (const std::string &e : f.entries)
      box->addItem(QString::fromStdString(e));
    // The index is set after the entries are added, since a combo box accepts only the index of an
    // item it has.
    box->setCurrentIndex(f.index);
    box->setEnabled(f.enabled);
  }
}

void TDicomManagerForm::ShowRows() {
  DicomListView->setUpdatesEnabled(false);
  DicomListView->clear();
  for (const DicomBrowserRow &row : model.rows) {
    // The caption and seven values fill the eight columns in the order of the headings in
    // SetColumnCaptions.
    QStringList texts{QString::fromStdString(row.caption)};
    for (int v = 0; v < 7; ++v)
      texts << QString::fromStdString(row.values[static_cast<size_t>(v)]);
    // The item is created inside the tree because it can be selected only once it belongs to a
    // view.
    auto *item = new QTreeWidgetItem(DicomListView, texts);
    item->setSelected(row.selected);
  }
  DicomListView->setUpdatesEnabled(true);
  UpdateEnabled();
}

// Copies the tree's selection into the model by position, so it is valid only while both have the
// same row order. The loop stops at the shorter of the two, as a selection signal can arrive while
// ShowRows is still adding items.
void TDicomManagerForm::ReadSelection() {
  for (int i = 0; i < DicomListView->topLevelItemCount() && i < static_cast<int>(model.rows.size()); ++i)
    model.rows[static_cast<size_t>(i)].selected = DicomListView->topLevelItem(i)->isSelected();
}

void TDicomManagerForm::WriteSelection() {
  // Without the blocker the first setSelected would raise itemSelectionChanged, and ReadSelection
  // would overwrite the model flags that have not been written to the tree yet. As that handler is
  // silent here, UpdateEnabled is called directly.
  const QSignalBlocker quiet(DicomListView);
  for (int i = 0; i < DicomListView->topLevelItemCount() && i < static_cast<int>(model.rows.size()); ++i)
    DicomListView->topLevelItem(i)->setSelected(model.rows[static_cast<size_t>(i)].selected);
  UpdateEnabled();
}

void TDicomManagerForm::UpdateEnabled() {
  // The bulk selection tools need at least 11 rows; with 10 they stay disabled.
  const bool many = model.rows.size() > 10;
  SelectAlternateAction->setEnabled(many);
  ItemSelectComboBox->setEnabled(many);
  AdvSelectionAction->setEnabled(many);
  LoadAllAction->setEnabled(!model.rows.empty());
  const int selected = model.SelectedCount();
  LoadSelectedAction->setEnabled(selected > 0);
  // "Load NOT Selected" also needs a selection: with none it would mean every row, which "Load
  // All" already covers.
  LoadNotSelectedAction->setEnabled(selected > 0);
  // The count follows every change of the rows shown: filters, sorting, selections.
  FilesSelectedLabel->setText(QString::number(selected));
}

void TDicomManagerForm::UpdateImageList() {
  model.UpdateImageList();
  // The rebuilt rows are sorted again by the column last used, so changing a filter keeps the
  // order the user chose.
  model.Sort(model.sortColumn);
  ShowRows();
}

void TDicomManagerForm::DicomListViewColumnClick(int column) {
  // The selection must be read before sorting; afterwards position i in the model is a different
  // file from position i in the tree.
  ReadSelection();
  model.Sort(column);
  ShowRows();
}

// Describes only the first selected row in list order, even if several are selected. The panel is
// cleared first, so it stays empty when nothing is selected or the file cannot be read.
void TDicomManagerForm::DicomListViewClick() {
  DicomRichEdit->clear();
  ReadSelection();
  for (const DicomBrowserRow &row : model.rows) {
    if (!row.selected)
      continue;
    ShortFileInfo info;
    if (!ImageRead::GetFileInfo(row.caption, &info, 0))
      return;
    auto text = [](const std::optional<std::string> &s) { return QString::fromStdString(s.value_or("")); };
    DicomRichEdit->setPlainText(
        "Pat.Name: " + text(info.patientName) + "  TR= " + Decimal1(info.repetitionTime) +
        "   TE= " + Decimal1(info.echoTime) + "   Flip= " + Decimal1(info.flipAngle) +
        "  Scan Name: " + text(info.sequenceName) + "  Scan Date: " + text(info.studyDate) +
        "\nComment: " + text(info.imageComments) + "\nSeries Description: " + text(info.seriesDescription));
    return;
  }
}

void TDicomManagerForm::DicomListViewMouseDown(Qt::MouseButton button) {
  ReadSelection();
  if (button == Qt::RightButton) {
    // If the model finds no time run, the selection stays as it was and there is nothing to write
    // back.
    if (!model.SelectTimeRun())
      return;
    WriteSelection();
  }
  UpdateEnabled();
}

void TDicomManagerForm::SelectAlternateActionExecute() {
  // Index 0 is "2nd" and gives a step of 2; index 8 is "10th" and gives 10.
  model.SelectEvery(ItemSelectComboBox->currentIndex() + 2);
  WriteSelection();
}

void TDicomManagerForm::AdvSelectionActionExecute() {
  ReadSelection();
  const int count = static_cast<int>(model.rows.size());
  // The array starts with every flag false and has at least one element, so the dialog gets a
  // valid array even for an empty list. It is declared before the dialog and therefore outlives
  // it.
  auto flags = std::make_unique<bool[]>(static_cast<size_t>(std::max(count, 1)));
  TAdvancedSelectionForm dialog(this, flags.get(), count);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // The flags reach the model only after OK, so a cancelled dialog leaves the selection alone.
  for (int i = 0; i < count; ++i)
    model.rows[static_cast<size_t>(i)].selected = flags[static_cast<size_t>(i)];
  WriteSelection();
}

void TDicomManagerForm::CopyTimesActionExecute() {
  ReadSelection();
  StringEdit lines;
  lines.SetText(model.CopyTimesText(userCaption));
  lines.copyToClipboard();
}

// Returns a pointer to the member list, which the form owns and the next call clears and refills.
// A caller that needs both the selected and the unselected names must copy the first list before
// asking for the second.
plat::TStringList *TDicomManagerForm::Names(DicomBrowserModel::SelectType type, int *echoes, int *slices,
                                            int *dynamics) {
  ReadSelection();
  fileNames.Clear();
  for (const std::string &name : model.FileNames(type))
    fileNames.Add(name);
  // The layout is worked out only if all three pointers are given; a single null skips it and
  // leaves the others unwritten.
  if (echoes && slices && dynamics)
    model.SetupScrollSortParameters(type, echoes, slices, dynamics);
  return &fileNames;
}

plat::TStringList *TDicomManagerForm::GetAllFileNames(int *echoes, int *slices, int *dynamics) {
  return Names(DicomBrowserModel::stAll, echoes, slices, dynamics);
}

plat::TStringList *TDicomManagerForm::GetSelectedFileNames() {
  // The locals satisfy the pointer check in Names, so the layout step runs for this choice too,
  // but its three results are dropped on return.
  int e = 1, s = 1, t = 1;
  return Names(DicomBrowserModel::stSelected, &e, &s, &t);
}

plat::TStringList *TDicomManagerForm::GetNOTSelectedFileNames() {
  int e = 1, s = 1, t = 1;
  return Names(DicomBrowserModel::stNotSelected, &e, &s, &t);
}

// Tells the owner twice over: by signal to whoever is connected, and by a direct Dispatch if the
// owner implements SeriesBrowserOwner. A null owner or one of another type gets no Dispatch, as
// the cast then yields null.
void TDicomManagerForm::Send(unsigned number) {
  emit OwnerMessage(number);
  if (auto *listener = dynamic_cast<SeriesBrowserOwner *>(owner)) {
    TMessage m;
    m.Msg = number;
    listener->Dispatch(m);
  }
}

void TDicomManagerForm::LoadAllActionExecute() {
  // The directory box can be edited after a scan, so the folder is checked again before the owner
  // is told to load.
  if (!QFileInfo(DirectoryEdit->text()).isDir()) {
    TMessageBoxes::ShowMessage("Unable to change directory to:" + DirectoryEdit->text());
    return;
  }
  Send(0x826C);
}

void TDicomManagerForm::LoadSelectedActionExecute() {
  ReadSelection();
  // The method is public and can be called while its action is disabled, so it tests the selection
  // itself and sends nothing when it is empty.
  if (model.SelectedCount() > 0)
    Send(0x8276);
}

void TDicomManagerForm::LoadNotSelectedActionExecute() {
  ReadSelection();
  if (model.SelectedCount() > 0)
    Send(0x827B);
}

void TDicomManagerForm::closeEvent(QCloseEvent *event) {
  // While frames are still loading the close is refused: the window stays open, no settings are
  // saved and the owner is not told.
  if (CurrentImageWinLoaders::getNumberOfLoadingFrames() != 0) {
    event->ignore();
    return;
  }
  event->accept();
  GeneralSettings &general = *GeneralSettings::GetInstance();
  // Taken from the edits, not the model, so a tag typed but not yet used in a scan is saved too.
  general.userDefDcmGroupNo = userDefGroupNoMaskEdit->text().toStdString();
  general.userDefDcmElemNo = userDefElemNoMaskEdit->text().toStdString();
  if (!closingSent) {
    // Set before sending, so the message goes out only once even if the owner closes this window
    // again while handling it.
    closingSent = true;
    Send(0x8262);
  }
}
