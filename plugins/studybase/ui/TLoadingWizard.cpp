/*
 * Leads the user through five pages, from picking a patient and marking series, through the DTI
 * and BOLD settings, to a summary. The current page, the series rows, the loaded domains and the
 * designs live in fFlow; a click is passed to it, and UpdatePage then redraws the widgets from its
 * state. In the other direction fFlow reaches the window through the hooks set in the constructor.
 * patientRows is shared with the filter, so it is filled before the filter starts and stays
 * unchanged until the filter has been destroyed.
 */
#include "plugins/studybase/ui/TLoadingWizard.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

using namespace studybase::wizard;

namespace {

// Makes an empty read-only grid that selects whole rows. With `multi` each click toggles a row
// without any modifier key, which suits marking several series; otherwise one row is selected at a
// time.
QTableWidget *ItemGrid(QWidget *parent, const QStringList &titles, bool multi) {
  auto *g = new QTableWidget(0, titles.size(), parent);
  g->setHorizontalHeaderLabels(titles);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  return g;
}

// Puts the first `columns` parts of an item into the cells of a row. The callers ask for 6, so the
// seventh part of a series item, the key used for marks and database updates, stays out of sight
// in the item string. The grid owns the new cells and deletes those they replace.
void FillRow(QTableWidget *g, int row, const std::string &item, int columns) {
  for (int c = 0; c < columns; ++c)
    g->setItem(row, c, new QTableWidgetItem(QString::fromStdString(Part(item, c))));
}

// A thumbnail's place on a page.
QWidget *ThumbnailPanel(QWidget *parent, const char *name) {
  auto *panel = new QWidget(parent);
  panel->setObjectName(name);
  // The fixed size also resizes the widget at once, so DisplayThumbnail can read a definite height
  // and width before the page has ever been laid out.
  panel->setFixedSize(132, 150);
  return panel;
}

const QStringList kSeriesColumns = {"Series number",      "Type description", "Modality",
                                    "Series description", "Protocol name",    "Images"};

QTableWidget *OneLineList(QWidget *parent) {
  QTableWidget *list = ItemGrid(parent, kSeriesColumns, false);
  list->setRowCount(1);
  // Leaves room for the header, one row and 4 pixels for the frame: a header of 24 and a row of 30
  // give 58. The vertical header is hidden but still supplies the row height.
  list->setFixedHeight(list->horizontalHeader()->sizeHint().height() +
                       list->verticalHeader()->defaultSectionSize() + 4);
  return list;
}

// Sorts by one column and keeps rows that compare equal in their present order, in both
// directions. Descending flips the sign of the comparison instead of reversing the result, so ties
// do not turn round, and equal rows answer false either way, as std::stable_sort requires.
void SortItems(std::vector<std::string> &items, int column, bool descending) {
  std::stable_sort(items.begin(), items.end(),
                   [column, descending](const std::string &a, const std::string &b) {
                     const int c = CompareRows(a, b, column);
                     return descending ? c > 0 : c < 0;
                   });
}

} // namespace

// Creates the buttons of one page and files them under the page's index, where NextClick finds
// them again to disable them. Every page's buttons lead to the same handlers, which look at
// fFlow->page to tell which step is meant.
QHBoxLayout *TLoadingWizard::ButtonRow(QWidget *page, int index) {
  auto *row = new QHBoxLayout;
  const bool last = index == LoadingWizardFlow::SummarySheet;
  auto *back = BackBtns[size_t(index)] = new QPushButton("Back", page);
  auto *next = NextBtns[size_t(index)] = new QPushButton(last ? "Finish" : "Next", page);
  auto *cancel = CancelBtns[size_t(index)] = new QPushButton("Cancel", page);
  auto *help = HelpBtns[size_t(index)] = new QPushButton("Help", page);
  TIconManager::SetGlyph(back, 38);
  TIconManager::SetGlyph(next, last ? 47 : 46);
  TIconManager::SetGlyph(cancel, 7);
  TIconManager::SetGlyph(help, 32);
  back->setEnabled(index != LoadingWizardFlow::PatientSheet);
  row->addWidget(help);
  row->addStretch();
  for (QPushButton *b : {back, next, cancel})
    row->addWidget(b);
  connect(back, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(next, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { HelpActionExecute(); });
  return row;
}

TLoadingWizard::TLoadingWizard(QWidget *owner, plat::TIBDatabase *database, VLMHostInterface *host,
                               LoadFn loadSeries)
    : QDialog(owner), fDatabase(database), fLoad(std::move(loadSeries)) {
  setWindowTitle("BOLD/DTI Wizard");
  auto *top = new QVBoxLayout(this);
  WizardPages = new QStackedWidget(this);
  top->addWidget(WizardPages);

  // The pages must be built in the order of the Page values, because ShowPage and UpdatePage use
  // the value directly as the index in the stack. The click handlers connected here use fFlow and
  // fFilter, which do not exist yet, so nothing may trigger them during the build.
  BuildPatientPage();
  BuildSeriesPage();
  BuildDTIPage();
  BuildBOLDPage();
  BuildSummaryPage();

  auto *help = new QAction(this);
  help->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(help);
  connect(help, &QAction::triggered, this, [this] { HelpActionExecute(); });

  LoadingWizardFlow::Hooks hooks;
  hooks.loadSeries = [this](const std::string &uid) {
    // SetProgress moves the bar forwards only, so it has to be put back to 0 for each series;
    // otherwise the second one would start where the first ended.
    LoadProgress->setValue(0);
    if (fLoad)
      fLoad(uid, &TLoadingWizard::SetProgress, LoadProgress);
  };
  hooks.progress = [this](const std::string &label) {
    DataLoadingLabel->setText(QString::fromStdString(label));
    // Paints the label immediately. A plain update would wait for the event loop, which may not
    // run while series are being loaded.
    DataLoadingLabel->repaint();
  };
  hooks.close = [this] { reject(); };
  hooks.showPage = [this](LoadingWizardFlow::Page page) { ShowPage(page); };
  fFlow = std::make_unique<LoadingWizardFlow>(host, hooks);
  // Must come before the filter is made, since the filter is given the address of patientRows.
  LoadPatients();
  fFilter = std::make_unique<FilterThread>(
      true, &patientRows, [this](const std::vector<std::string> &rows) { ShowPatients(rows); },
      [](const std::string &message) { showGeneralMessage(itError, dtOK, "Filter error", message); },
      [this] {
        // Posts the hand-over to the dialog's event loop, so the rows are shown from the thread
        // that owns the widgets. fFilter is tested when the posted call runs, not when it is
        // posted.
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (fFilter)
                fFilter->ServeHandOvers(0);
            },
            Qt::QueuedConnection);
      });
  ShowPage(LoadingWizardFlow::PatientSheet);
}

// "Select Patient": the patient filter and the patients found.
void TLoadingWizard::BuildPatientPage() {
  auto *patientPage = new QWidget;
  auto *pl = new QVBoxLayout(patientPage);
  auto *filter = new QGroupBox("Filter patients", patientPage);
  auto *fl = new QGridLayout(filter);
  PatNamEdit = new QLineEdit(filter);
  PatIDEdit = new QLineEdit(filter);
  MaleRadio = new QRadioButton("Male", filter);
  AnyRadio = new QRadioButton("Any", filter);
  FemaleRadio = new QRadioButton("Female", filter);
  OtherRadio = new QRadioButton("Other", filter);
  // Checked before the toggled signals are connected below: FilterChange uses fFilter, which the
  // constructor creates only after all pages are built.
  AnyRadio->setChecked(true);
  fl->addWidget(new QLabel("Name:", filter), 0, 0);
  fl->addWidget(PatNamEdit, 0, 1, 1, 4);
  fl->addWidget(new QLabel("ID:", filter), 1, 0);
  fl->addWidget(PatIDEdit, 1, 1, 1, 4);
  fl->addWidget(new QLabel("Gender:", filter), 2, 0);
  fl->addWidget(MaleRadio, 2, 1);
  fl->addWidget(AnyRadio, 2, 2);
  fl->addWidget(FemaleRadio, 2, 3);
  fl->addWidget(OtherRadio, 2, 4);
  pl->addWidget(filter);
  // The titles stand in the order of the parts of a patient row. NextClick reads the name from
  // column 0 and the ID from column 1, so moving a column means changing it too.
  PatientListBox = ItemGrid(
      patientPage, {"Patient name", "Patient ID", "Date of Birth", "Gender", "Last insert", "Series"}, false);
  pl->addWidget(PatientListBox);
  pl->addLayout(ButtonRow(patientPage, LoadingWizardFlow::PatientSheet));
  WizardPages->addWidget(patientPage);
  for (auto *e : {PatNamEdit, PatIDEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { FilterChange(); });
  // Switching from one radio button to another raises toggled twice, once for the button going off
  // and once for the one going on. Reacting to the second alone restarts the filter once per
  // change.
  for (auto *r : {MaleRadio, AnyRadio, FemaleRadio, OtherRadio})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        FilterChange();
    });
  connect(PatientListBox, &QTableWidget::cellDoubleClicked, this, [this] { NextClick(); });
  connect(PatientListBox->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortPatients(column); });
}

// "Select Series": the patient's series to mark, with their type menu.
void TLoadingWizard::BuildSeriesPage() {
  auto *seriesPage = new QWidget;
  auto *sl = new QVBoxLayout(seriesPage);
  PatientLabel = new QLabel(seriesPage);
  sl->addWidget(PatientLabel);
  SeriesListBox = ItemGrid(seriesPage, kSeriesColumns, true);
  SeriesListBox->setToolTip("Mark the series you would like to analyze.");
  SeriesListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  sl->addWidget(SeriesListBox);
  // The label and the bar stay hidden until NextClick shows them for the time of a load.
  DataLoadingLabel = new QLabel(seriesPage);
  DataLoadingLabel->hide();
  LoadProgress = new QProgressBar(seriesPage);
  LoadProgress->hide();
  sl->addWidget(DataLoadingLabel);
  sl->addWidget(LoadProgress);
  sl->addLayout(ButtonRow(seriesPage, LoadingWizardFlow::SeriesSheet));
  WizardPages->addWidget(seriesPage);
  connect(SeriesListBox->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortSeries(column); });
  connect(SeriesListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // Gives -1 when the click falls below the last row, and then there is no series to offer a
    // type for.
    const int row = SeriesListBox->rowAt(at.y());
    if (row < 0)
      return;
    QMenu menu(this);
    QMenu *type = menu.addMenu("&Type");
    // The lambda keeps the pointer `t` by value, which is enough because string literals live as
    // long as the program. The ampersand added in front makes the first letter the menu's
    // shortcut, while SetVolumeType gets the bare word.
    for (const char *t : {"BOLD", "DTI", "Structural", "Other"})
      type->addAction(QString("&") + t, this, [this, row, t] { SetVolumeType(row, t); });
    menu.addSeparator();
    menu.addAction("&Close");
    // The requested position is in coordinates of the grid's viewport, not of the grid with its
    // header, so the viewport has to do the mapping.
    menu.exec(SeriesListBox->viewport()->mapToGlobal(at));
  });
}

// "DTI Settings": the DTI series, its acquisition and the thumbnails.
void TLoadingWizard::BuildDTIPage() {
  auto *dtiPage = new QWidget;
  auto *dl = new QGridLayout(dtiPage);
  DTIListBox = OneLineList(dtiPage);
  dl->addWidget(DTIListBox, 0, 0, 1, 3);
  auto *spec = new QGroupBox("DTI Acquisition specifications: ", dtiPage);
  auto *gl = new QGridLayout(spec);
  CurrentConfigLabel = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  DTIndirLabel = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  Nob0Label = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  bZeroLabel = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  const char *const captions[] = {"Current configuration:", "Number of gradient directions: ",
                                  "Number of b0 images per slice:", "b-Value:"};
  // Captions and value labels are paired by index, so both arrays must keep the same order; index
  // 3, for instance, puts bZeroLabel beside "b-Value:".
  QLabel *values[] = {CurrentConfigLabel, DTIndirLabel, Nob0Label, bZeroLabel};
  for (int i = 0; i < 4; ++i) {
    gl->addWidget(new QLabel(captions[i], spec), i, 0);
    gl->addWidget(values[i], i, 1);
  }
  DTISettingsButton = new QPushButton("Settings...", spec);
  TIconManager::SetGlyph(DTISettingsButton, 24);
  gl->addWidget(DTISettingsButton, 4, 1);
  dl->addWidget(spec, 1, 0);
  DTIThumbnailPanel = ThumbnailPanel(dtiPage, "DTIThumbnailPanel");
  dl->addWidget(DTIThumbnailPanel, 1, 1);
  StructuralThumbnailPanel2 = ThumbnailPanel(dtiPage, "StructuralThumbnailPanel2");
  dl->addWidget(StructuralThumbnailPanel2, 1, 2);
  CoregisterDtiCheckBox = new QCheckBox("Co-register to structural", dtiPage);
  dl->addWidget(CoregisterDtiCheckBox, 2, 2);
  dl->setRowStretch(3, 1);
  dl->addLayout(ButtonRow(dtiPage, LoadingWizardFlow::DTISettingsSheet), 4, 0, 1, 3);
  WizardPages->addWidget(dtiPage);
  // The thumbnail is read when the button is clicked, because ShowThumbnails replaces it with each
  // page change; it is null when none could be made. UpdatePage then brings the specification
  // labels in line with what the flow now holds.
  connect(DTISettingsButton, &QPushButton::clicked, this, [this] {
    fFlow->DTISettingsButtonClick(dtiThumbnail);
    UpdatePage();
  });
}

// "BOLD Settings": the BOLD series, its design and the thumbnails.
void TLoadingWizard::BuildBOLDPage() {
  auto *boldPage = new QWidget;
  auto *bl = new QGridLayout(boldPage);
  BOLDListBox = OneLineList(boldPage);
  bl->addWidget(BOLDListBox, 0, 0, 1, 3);
  auto *design = new QGroupBox("Select design:", boldPage);
  auto *dgl = new QVBoxLayout(design);
  DesignFileListBox = new QListWidget(design);
  dgl->addWidget(DesignFileListBox);
  auto *designButtons = new QHBoxLayout;
  // One row per design button: its caption, the flow method it runs and its icon. Since each
  // method is called in the same way, a new action needs just another row in the table.
  struct Button {
    const char *caption;
    void (LoadingWizardFlow::*fn)();
    int glyph;
  };
  const Button designActions[] = {{"Import design", &LoadingWizardFlow::ImportBOLDDesignButtonClick, 48},
                                  {"Create design", &LoadingWizardFlow::CreateBOLDDesignButtonClick, 48},
                                  {"Edit design", &LoadingWizardFlow::EditBOLDDesignButtonClick, 24},
                                  {"Delete design", &LoadingWizardFlow::DeleteBOLDDesignButtonClick, 18},
                                  {"Design settings", &LoadingWizardFlow::BOLDSettingsButtonClick, 24}};
  for (const Button &b : designActions) {
    auto *button = new QPushButton(b.caption, design);
    TIconManager::SetGlyph(button, b.glyph);
    designButtons->addWidget(button);
    // Copied so that the lambda holds the method pointer itself. `b` refers to an element of a
    // local array that is gone once the page is built, long before the first click.
    auto fn = b.fn;
    connect(button, &QPushButton::clicked, this, [this, fn] {
      (fFlow.get()->*fn)();
      UpdatePage();
    });
  }
  dgl->addLayout(designButtons);
  bl->addWidget(design, 1, 0);
  BOLDThumbnailPanel = ThumbnailPanel(boldPage, "BOLDThumbnailPanel");
  bl->addWidget(BOLDThumbnailPanel, 1, 1);
  StructuralThumbnailPanel = ThumbnailPanel(boldPage, "StructuralThumbnailPanel");
  bl->addWidget(StructuralThumbnailPanel, 1, 2);
  CoregisterBoldCheckBox = new QCheckBox("Co-register to structural", boldPage);
  bl->addWidget(CoregisterBoldCheckBox, 2, 2);
  bl->addLayout(ButtonRow(boldPage, LoadingWizardFlow::BOLDSettingsSheet), 3, 0, 1, 3);
  WizardPages->addWidget(boldPage);
  // The row number serves as the design's index, which holds because UpdatePage fills the list in
  // the order of fFlow->designList.
  connect(DesignFileListBox, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *item) { fFlow->DesignFileListBoxSelect(DesignFileListBox->row(item)); });
}

// "Summary": the chosen series and what will be done.
void TLoadingWizard::BuildSummaryPage() {
  auto *summaryPage = new QWidget;
  auto *ml = new QVBoxLayout(summaryPage);
  SummaryThumbnailPanel = new QWidget(summaryPage);
  SummaryThumbnailPanel->setObjectName("SummaryThumbnailPanel");
  SummaryThumbnailPanel->setMinimumHeight(160);
  ml->addWidget(SummaryThumbnailPanel, 1);
  SummaryMemo = new QPlainTextEdit(summaryPage);
  SummaryMemo->setReadOnly(true);
  ml->addWidget(SummaryMemo);
  ml->addLayout(ButtonRow(summaryPage, LoadingWizardFlow::SummarySheet));
  WizardPages->addWidget(summaryPage);
}

TLoadingWizard::~TLoadingWizard() {
  // Ends the filter before the rows it reads go.
  fFilter.reset();
}

// Takes the bar through `data` instead of a `this`, so it can be handed to the loader as a plain
// callback. Neither the range nor the value ever shrinks, so late or smaller reports are ignored.
void TLoadingWizard::SetProgress(int position, int maximum, void *data) {
  auto *bar = static_cast<QProgressBar *>(data);
  if (!bar)
    return;
  // The range has to grow first, because QProgressBar ignores a value outside it. With a range of
  // 100, a report of 150 out of 200 first raises the maximum to 200, and then 150 is accepted.
  if (maximum > bar->maximum())
    bar->setMaximum(maximum);
  if (position > bar->value())
    bar->setValue(position);
}

// A database error is reported and the wizard still opens, with whatever patientRows held before,
// which is an empty list at construction.
void TLoadingWizard::LoadPatients() {
  try {
    patientRows = PatientRows(*fDatabase);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Database failure",
                       std::string("Failure when trying to load patients.\n") + e.what());
  }
  ShowPatients(patientRows);
}

void TLoadingWizard::ShowPatients(const std::vector<std::string> &rows) {
  // The filter reads patientRows unchanged; only the shown copy is sorted.
  shownPatients = rows;
  SortItems(shownPatients, patientSortColumn, patientDescending);
  // A selection belongs to row positions, so keeping it would leave a different patient selected
  // once the cells are refilled.
  PatientListBox->clearSelection();
  PatientListBox->setRowCount(int(shownPatients.size()));
  for (int r = 0; r < int(shownPatients.size()); ++r)
    FillRow(PatientListBox, r, shownPatients[size_t(r)], 6);
}

// A click on the column already sorted by turns the direction round; another column starts
// ascending. From column 0 ascending, clicking column 2 twice gives 2 ascending, then 2
// descending. With nothing shown the choice is just remembered, and the next ShowPatients applies
// it.
void TLoadingWizard::SortPatients(int column) {
  patientDescending = column == patientSortColumn && !patientDescending;
  patientSortColumn = column;
  if (!shownPatients.empty())
    ShowPatients(std::vector<std::string>(shownPatients));
}

// Works like SortPatients, but sorts fFlow->seriesItems itself, because the row numbers NextClick
// passes to the flow must match the positions in that list.
void TLoadingWizard::SortSeries(int column) {
  seriesDescending = column == seriesSortColumn && !seriesDescending;
  seriesSortColumn = column;
  if (fFlow->seriesItems.empty())
    return;
  // The marks follow their series.
  std::set<std::string> marked;
  // Marks are remembered by the hidden seventh part, as row numbers mean something else after
  // sorting. If the series in row 0 is marked and sorting moves it to row 4, row 4 is marked
  // afterwards. ShowSeriesItems clears the old marks in between, and in a multi-selection grid
  // selectRow adds to the marks without dropping earlier ones.
  for (const auto &index : SeriesListBox->selectionModel()->selectedRows())
    marked.insert(Part(fFlow->seriesItems[size_t(index.row())], 6));
  SortItems(fFlow->seriesItems, seriesSortColumn, seriesDescending);
  ShowSeriesItems();
  for (int r = 0; r < int(fFlow->seriesItems.size()); ++r)
    if (marked.count(Part(fFlow->seriesItems[size_t(r)], 6)))
      SeriesListBox->selectRow(r);
}

void TLoadingWizard::ShowSeriesItems() {
  SeriesListBox->clearSelection();
  SeriesListBox->setRowCount(int(fFlow->seriesItems.size()));
  for (int r = 0; r < int(fFlow->seriesItems.size()); ++r)
    FillRow(SeriesListBox, r, fFlow->seriesItems[size_t(r)], 6);
}

// Gives the help chapter and section for a page index. An index that is none of the five pages,
// such as the -1 of an empty stack, gets {4, 8}.
std::pair<int, int> TLoadingWizard::HelpTopic(int page) {
  switch (page) {
  case LoadingWizardFlow::PatientSheet:
    return {20, 119};
  case LoadingWizardFlow::SeriesSheet:
    return {20, 115};
  case LoadingWizardFlow::DTISettingsSheet:
    return {20, 116};
  case LoadingWizardFlow::BOLDSettingsSheet:
    return {20, 117};
  case LoadingWizardFlow::SummarySheet:
    return {20, 118};
  default:
    return {4, 8};
  }
}

void TLoadingWizard::HelpActionExecute() {
  const auto [chapter, section] = HelpTopic(WizardPages->currentIndex());
  HelpSeriesdesk::getInstance()->displaySection(chapter, section);
}

// Turns the domain's thumbnail pixels into a QImage. `image` is optional and receives the source
// image, which DisplayThumbnail needs for the pixels and window limits.
QImage TLoadingWizard::ThumbnailBitmap(WinDomainInterface *domain, nImage **image) {
  const ThumbnailPixels t = SeriesThumbnailPixels(domain);
  if (image)
    *image = t.image;
  return ThumbnailQImage(t);
}

// Creates a thumbnail in `panel`, or returns null when the domain or panel is missing or the
// drawing throws. With `row` and `column` it takes its place in a shared grid; without them it is
// sized to fill the panel. The caller keeps the pointer and deletes it, as ShowThumbnails does.
TThumbnailForm *TLoadingWizard::DisplayThumbnail(WinDomainInterface *domain, QWidget *panel, int *row,
                                                 int *column) {
  if (!domain || !panel)
    return nullptr;
  nImage *im = nullptr;
  const QImage bitmap = ThumbnailBitmap(domain, &im);
  auto *thumb = new TThumbnailForm(this, nullptr);
  // The form gets a raw pointer into the image's pixels, so it must not outlive the image. That is
  // why ShowThumbnails discards all forms at each page change.
  if (im) {
    thumb->SetImagePixels(im->pixels.get());
    thumb->SetWinMin(im->windowMin);
    thumb->SetWinMax(im->windowMax);
  }
  const QString caption = QString::fromStdString(domain->getContainerName());
  try {
    if (row && column) {
      // The column goes before the row here, the reverse of this method's own parameters.
      thumb->GenerateThumbnail(panel, bitmap, caption, *column, *row);
    } else {
      thumb->SetThumbSize(panel->height(), panel->width());
      int c = 0, r = 0;
      thumb->GenerateThumbnail(panel, bitmap, caption, c, r);
    }
  } catch (const std::exception &) {
    delete thumb; // a panel without a container has no grid
    return nullptr;
  }
  return thumb;
}

void TLoadingWizard::ShowThumbnails(LoadingWizardFlow::Page page) {
  // Only the page shown has thumbnails: the others' domains may be gone.
  for (TThumbnailForm *t : pageThumbnails)
    delete t;
  pageThumbnails.clear();
  for (TThumbnailForm *t : summaryThumbnails)
    delete t;
  summaryThumbnails.clear();
  // Kept apart from pageThumbnails because the DTI settings button passes this one to the flow. It
  // is set to null at once, so pages without a DTI thumbnail leave no dangling pointer behind.
  delete dtiThumbnail;
  dtiThumbnail = nullptr;
  // The flow's cursors count from 1: cursor 1 is domains[0]. With 0, or a cursor past the end, the
  // answer is null, for which DisplayThumbnail makes nothing.
  auto current = [](const std::vector<WinDomainInterface *> &domains, int cursor) {
    return cursor >= 1 && cursor <= int(domains.size()) ? domains[size_t(cursor - 1)] : nullptr;
  };
  WinDomainInterface *structural = fFlow->structuralDomain;
  if (page == LoadingWizardFlow::DTISettingsSheet) {
    dtiThumbnail = DisplayThumbnail(current(fFlow->dtiDomains, fFlow->dtiCursor), DTIThumbnailPanel);
    StructuralThumbnailPanel2->setVisible(structural != nullptr);
    if (structural)
      pageThumbnails.push_back(DisplayThumbnail(structural, StructuralThumbnailPanel2));
  } else if (page == LoadingWizardFlow::BOLDSettingsSheet) {
    pageThumbnails.push_back(
        DisplayThumbnail(current(fFlow->boldDomains, fFlow->boldCursor), BOLDThumbnailPanel));
    StructuralThumbnailPanel->setVisible(structural != nullptr);
    if (structural)
      pageThumbnails.push_back(DisplayThumbnail(structural, StructuralThumbnailPanel));
  } else if (page == LoadingWizardFlow::SummarySheet) {
    // One row and column pair is handed to every summary thumbnail, so they share a single grid.
    // The list is a copy, so appending the DTI and structural domains leaves fFlow->boldDomains as
    // it was.
    int row = 0, column = 0;
    std::vector<WinDomainInterface *> all = fFlow->boldDomains;
    all.insert(all.end(), fFlow->dtiDomains.begin(), fFlow->dtiDomains.end());
    if (structural)
      all.push_back(structural);
    for (WinDomainInterface *d : all)
      summaryThumbnails.push_back(DisplayThumbnail(d, SummaryThumbnailPanel, &row, &column));
  }
  // Failed thumbnails leave no entry.
  for (auto *list : {&pageThumbnails, &summaryThumbnails})
    list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
}

// Collects all the filter fields afresh on each change, so the filter gets the complete condition
// and not just the field that changed. A gender of 0 stands for "Any".
void TLoadingWizard::FilterChange() {
  const char gender = MaleRadio->isChecked()     ? 'M'
                      : FemaleRadio->isChecked() ? 'F'
                      : OtherRadio->isChecked()  ? 'O'
                                                 : 0;
  fFilter->SetFilters(
      PatientFilter(PatNamEdit->text().toStdString(), PatIDEdit->text().toStdString(), gender), 4);
}

// Reads the series of the patient recorded in fFlow, so NextFromPatient has to run first. The rows
// take the sort order last chosen, also when the patient changes.
void TLoadingWizard::LoadSeries() {
  try {
    fFlow->seriesItems = SeriesRows(*fDatabase, fFlow->listedPatientID, fFlow->listedPatientName);
  } catch (const std::exception &e) {
    // Emptied so that the previous patient's series do not stay listed under the new patient's
    // name.
    fFlow->seriesItems.clear();
    showGeneralMessage(itError, dtOK, "Database failure",
                       std::string("Failure when trying to load series from database.\n") + e.what());
  }
  SortItems(fFlow->seriesItems, seriesSortColumn, seriesDescending);
  ShowSeriesItems();
}

void TLoadingWizard::SetVolumeType(int row, const std::string &type) {
  if (row < 0 || row >= int(fFlow->seriesItems.size()))
    return;
  std::string &item = fFlow->seriesItems[size_t(row)];
  try {
    // The full name is needed because this method has the same name and would hide the function.
    // The database is written first; if that fails, the item and the grid keep the old type.
    studybase::wizard::SetVolumeType(*fDatabase, Part(item, 6), type);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "ERROR",
                       "Failed to update volume type to '" + type + "'.\n\n" + e.what());
    return;
  }
  // Rebuilds the item from its seven parts with the second one exchanged. With type "DTI",
  // "3;BOLD;MR;a;b;120;k" becomes "3;DTI;MR;a;b;120;k". The type must not contain a semicolon, or
  // the later parts would shift. Just the one cell is replaced, so the marks and the order of the
  // rows stay, even when sorted by type.
  std::string updated;
  for (int c = 0; c < 7; ++c)
    updated += (c ? ";" : "") + (c == 1 ? type : Part(item, c));
  item = updated;
  SeriesListBox->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(type)));
}

void TLoadingWizard::NextClick() {
  switch (fFlow->page) {
  case LoadingWizardFlow::PatientSheet: {
    const int row = PatientListBox->currentRow();
    // The current row alone is not enough: clearing the selection, as ShowPatients does after
    // filtering or sorting, leaves the current row set although nothing is selected.
    const bool selected = row >= 0 && !PatientListBox->selectedItems().isEmpty();
    const std::string name =
        selected && PatientListBox->item(row, 0) ? PatientListBox->item(row, 0)->text().toStdString() : "";
    const std::string id =
        selected && PatientListBox->item(row, 1) ? PatientListBox->item(row, 1)->text().toStdString() : "";
    // NextFromPatient sets this when the series have to be read again. While it stays false, the
    // list on the next page keeps its rows, types and marks.
    bool relist = false;
    if (fFlow->NextFromPatient(selected, name, id, relist)) {
      if (relist)
        LoadSeries();
      PatientLabel->setText(QString::fromStdString("Patient: " + name));
    }
    break;
  }
  case LoadingWizardFlow::SeriesSheet: {
    // The set puts the rows into ascending order, so the flow gets them in list order, however the
    // user clicked them.
    std::set<int> rows;
    for (const auto &index : SeriesListBox->selectionModel()->selectedRows())
      rows.insert(index.row());
    DataLoadingLabel->show();
    LoadProgress->show();
    // Back and Next stay disabled during the load, so the same step cannot be started again from
    // them before NextFromSeries returns.
    BackBtns[1]->setEnabled(false);
    NextBtns[1]->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fFlow->NextFromSeries(std::vector<int>(rows.begin(), rows.end()));
    QApplication::restoreOverrideCursor();
    DataLoadingLabel->hide();
    LoadProgress->hide();
    BackBtns[1]->setEnabled(true);
    NextBtns[1]->setEnabled(true);
    UpdatePage();
    break;
  }
  case LoadingWizardFlow::DTISettingsSheet:
    fFlow->NextDTIClick();
    break;
  case LoadingWizardFlow::BOLDSettingsSheet:
    fFlow->NextBoldClick();
    break;
  case LoadingWizardFlow::SummarySheet:
    FinishClick();
    // Returns without UpdatePage, because the dialog has just been accepted and there is no
    // further page to draw.
    return;
  }
  UpdatePage();
}

// Going back to the patient page is handled by the window alone; the later steps are left to the
// flow, which knows which settings pages apply. The patient page falls to the default, and its
// Back button is disabled anyway.
void TLoadingWizard::BackClick() {
  switch (fFlow->page) {
  case LoadingWizardFlow::SeriesSheet:
    ShowPage(LoadingWizardFlow::PatientSheet);
    break;
  case LoadingWizardFlow::DTISettingsSheet:
    fFlow->BackDTIClick();
    break;
  case LoadingWizardFlow::BOLDSettingsSheet:
    fFlow->BackBoldClick();
    break;
  case LoadingWizardFlow::SummarySheet:
    fFlow->BackBtn5Click();
    break;
  default:
    break;
  }
  UpdatePage();
}

// Finish has to come before accept, because accept ends in done, which calls the flow's FormClose.
void TLoadingWizard::FinishClick() {
  fFlow->Finish(CoregisterDtiCheckBox->isChecked(), CoregisterBoldCheckBox->isChecked());
  accept();
}

// Qt brings both accept and reject through here, so Finish, Cancel, the flow's close hook and the
// Escape key all reach FormClose in one place.
void TLoadingWizard::done(int result) {
  fFlow->FormClose();
  QDialog::done(result);
}

void TLoadingWizard::ShowPage(LoadingWizardFlow::Page page) {
  // BackClick comes here directly for the patient page, so the flow has to be told. For other
  // pages the flow must already have set its page, since UpdatePage switches the stack to
  // fFlow->page again.
  if (page == LoadingWizardFlow::PatientSheet)
    fFlow->page = page;
  WizardPages->setCurrentIndex(int(page));
  ShowThumbnails(page);
  UpdatePage();
}

// Copies the flow's state into the widgets and changes nothing in the flow, so it can be called
// after any action. Thumbnails are left to ShowPage, which makes them anew at a page change.
void TLoadingWizard::UpdatePage() {
  const auto page = fFlow->page;
  WizardPages->setCurrentIndex(int(page));
  CurrentConfigLabel->setText(QString::fromStdString(fFlow->currentConfig));
  DTIndirLabel->setText(QString::fromStdString(fFlow->directions));
  Nob0Label->setText(QString::fromStdString(fFlow->b0Images));
  bZeroLabel->setText(QString::fromStdString(fFlow->bValue));
  const bool structural = fFlow->structuralDomain != nullptr;
  CoregisterDtiCheckBox->setVisible(structural);
  CoregisterBoldCheckBox->setVisible(structural);
  if (page == LoadingWizardFlow::DTISettingsSheet || page == LoadingWizardFlow::BOLDSettingsSheet)
    FillRow(page == LoadingWizardFlow::DTISettingsSheet ? DTIListBox : BOLDListBox, 0, fFlow->currentItem, 6);
  if (page == LoadingWizardFlow::BOLDSettingsSheet) {
    // Clearing the list drops its current row, so the flow's choice is set again after refilling;
    // an index outside the list leaves nothing chosen. setCurrentRow does not raise itemClicked,
    // so this does not call back into the flow.
    const int selected = fFlow->selectedDesign;
    DesignFileListBox->clear();
    for (int i = 0; i < fFlow->designList.Count(); ++i)
      DesignFileListBox->addItem(QString::fromStdString(fFlow->designList.Get(i)));
    if (selected >= 0 && selected < DesignFileListBox->count())
      DesignFileListBox->setCurrentRow(selected);
  }
  if (page == LoadingWizardFlow::SummarySheet) {
    QString text;
    for (const auto &line : fFlow->SummaryLines())
      text += QString::fromStdString(line) + "\n";
    SummaryMemo->setPlainText(text);
  }
}
