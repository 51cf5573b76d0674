#include "plugins/studybase/ui/TLoadingWizard.h"

#include "utilities/MessageSink.h"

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

QTableWidget *ItemGrid(QWidget *parent, const QStringList &titles, bool multi) {
  auto *g = new QTableWidget(0, titles.size(), parent);
  g->setHorizontalHeaderLabels(titles);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  return g;
}

void FillRow(QTableWidget *g, int row, const std::string &item, int columns) {
  for (int c = 0; c < columns; ++c)
    g->setItem(row, c, new QTableWidgetItem(QString::fromStdString(Part(item, c))));
}

} // namespace

TLoadingWizard::TLoadingWizard(QWidget *owner, plat::TIBDatabase *database, VLMHostInterface *host,
                               LoadFn loadSeries)
    : QDialog(owner), fDatabase(database), fLoad(std::move(loadSeries)) {
  setWindowTitle("BOLD/DTI Wizard");
  auto *top = new QVBoxLayout(this);
  WizardPages = new QStackedWidget(this);
  top->addWidget(WizardPages);

  // "Select Patient"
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
  PatientListBox = ItemGrid(
      patientPage, {"Patient name", "Patient ID", "Date of Birth", "Gender", "Last insert", "Series"}, false);
  pl->addWidget(PatientListBox);
  WizardPages->addWidget(patientPage);
  for (auto *e : {PatNamEdit, PatIDEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { FilterChange(); });
  for (auto *r : {MaleRadio, AnyRadio, FemaleRadio, OtherRadio})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        FilterChange();
    });
  connect(PatientListBox, &QTableWidget::cellDoubleClicked, this, [this] { NextClick(); });
  connect(PatientListBox->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    std::stable_sort(
        patientRows.begin(), patientRows.end(),
        [column](const std::string &a, const std::string &b) { return CompareRows(a, b, column) < 0; });
    FilterChange();
  });

  // "Select Series"
  auto *seriesPage = new QWidget;
  auto *sl = new QVBoxLayout(seriesPage);
  PatientLabel = new QLabel(seriesPage);
  sl->addWidget(PatientLabel);
  SeriesListBox = ItemGrid(
      seriesPage,
      {"Series number", "Type description", "Modality", "Series description", "Protocol name", "Images"},
      true);
  SeriesListBox->setToolTip("Mark the series you would like to analyze.");
  SeriesListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  sl->addWidget(SeriesListBox);
  DataLoadingLabel = new QLabel(seriesPage);
  DataLoadingLabel->hide();
  LoadProgress = new QProgressBar(seriesPage);
  LoadProgress->hide();
  sl->addWidget(DataLoadingLabel);
  sl->addWidget(LoadProgress);
  WizardPages->addWidget(seriesPage);
  connect(SeriesListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const int row = SeriesListBox->rowAt(at.y());
    if (row < 0)
      return;
    QMenu menu(this);
    QMenu *type = menu.addMenu("&Type");
    for (const char *t : {"BOLD", "DTI", "Structural", "Other"})
      type->addAction(QString("&") + t, this, [this, row, t] { SetVolumeType(row, t); });
    menu.addSeparator();
    menu.addAction("&Close");
    menu.exec(SeriesListBox->viewport()->mapToGlobal(at));
  });

  // "DTI Settings"
  auto *dtiPage = new QWidget;
  auto *dl = new QGridLayout(dtiPage);
  auto *spec = new QGroupBox("DTI Acquisition specifications: ", dtiPage);
  auto *gl = new QGridLayout(spec);
  CurrentConfigLabel = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  DTIndirLabel = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  Nob0Label = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  bZeroLabel = new QLabel(LoadingWizardFlow::kNotSpecified, spec);
  const char *const captions[] = {"Current configuration:", "Number of gradient directions: ",
                                  "Number of b0 images per slice:", "b-Value:"};
  QLabel *values[] = {CurrentConfigLabel, DTIndirLabel, Nob0Label, bZeroLabel};
  for (int i = 0; i < 4; ++i) {
    gl->addWidget(new QLabel(captions[i], spec), i, 0);
    gl->addWidget(values[i], i, 1);
  }
  auto *dtiSettings = new QPushButton("Settings...", spec);
  gl->addWidget(dtiSettings, 4, 1);
  dl->addWidget(spec, 0, 0);
  CoregisterDtiCheckBox = new QCheckBox("Co-register to structural", dtiPage);
  dl->addWidget(CoregisterDtiCheckBox, 1, 0);
  WizardPages->addWidget(dtiPage);
  connect(dtiSettings, &QPushButton::clicked, this, [this] {
    fFlow->DTISettingsButtonClick(nullptr);
    UpdatePage();
  });

  // "BOLD Settings"
  auto *boldPage = new QWidget;
  auto *bl = new QGridLayout(boldPage);
  auto *design = new QGroupBox("Select design:", boldPage);
  auto *dgl = new QVBoxLayout(design);
  DesignFileListBox = new QListWidget(design);
  dgl->addWidget(DesignFileListBox);
  auto *designButtons = new QHBoxLayout;
  struct Button {
    const char *caption;
    void (LoadingWizardFlow::*fn)();
  };
  const Button designActions[] = {{"Import design", &LoadingWizardFlow::ImportBOLDDesignButtonClick},
                                  {"Create design", &LoadingWizardFlow::CreateBOLDDesignButtonClick},
                                  {"Edit design", &LoadingWizardFlow::EditBOLDDesignButtonClick},
                                  {"Delete design", &LoadingWizardFlow::DeleteBOLDDesignButtonClick},
                                  {"Design settings", &LoadingWizardFlow::BOLDSettingsButtonClick}};
  for (const Button &b : designActions) {
    auto *button = new QPushButton(b.caption, design);
    designButtons->addWidget(button);
    auto fn = b.fn;
    connect(button, &QPushButton::clicked, this, [this, fn] {
      (fFlow.get()->*fn)();
      UpdatePage();
    });
  }
  dgl->addLayout(designButtons);
  bl->addWidget(design, 0, 0);
  CoregisterBoldCheckBox = new QCheckBox("Co-register to structural", boldPage);
  bl->addWidget(CoregisterBoldCheckBox, 1, 0);
  WizardPages->addWidget(boldPage);
  connect(DesignFileListBox, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *item) { fFlow->DesignFileListBoxSelect(DesignFileListBox->row(item)); });

  // "Summary"
  auto *summaryPage = new QWidget;
  auto *ml = new QVBoxLayout(summaryPage);
  SummaryMemo = new QPlainTextEdit(summaryPage);
  SummaryMemo->setReadOnly(true);
  ml->addWidget(SummaryMemo);
  WizardPages->addWidget(summaryPage);

  auto *buttons = new QHBoxLayout;
  BackBtn = new QPushButton("Back", this);
  NextBtn = new QPushButton("Next", this);
  CancelBtn = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(BackBtn);
  buttons->addWidget(NextBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);
  connect(BackBtn, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(NextBtn, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });

  LoadingWizardFlow::Hooks hooks;
  hooks.loadSeries = [this](const std::string &uid) {
    LoadProgress->setValue(0);
    if (fLoad)
      fLoad(uid, &TLoadingWizard::SetProgress, LoadProgress);
  };
  hooks.progress = [this](const std::string &label) {
    DataLoadingLabel->setText(QString::fromStdString(label));
    DataLoadingLabel->repaint();
  };
  hooks.close = [this] { reject(); };
  hooks.showPage = [this](LoadingWizardFlow::Page page) { ShowPage(page); };
  fFlow = std::make_unique<LoadingWizardFlow>(host, hooks);
  LoadPatients();
  fFilter = std::make_unique<FilterThread>(
      true, &patientRows, [this](const std::vector<std::string> &rows) { ShowPatients(rows); },
      [](const std::string &message) { showGeneralMessage(itError, dtOK, "Filter error", message); },
      [this] {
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

TLoadingWizard::~TLoadingWizard() {
  // Ends the filter before the rows it reads go.
  fFilter.reset();
}

void TLoadingWizard::SetProgress(int position, int maximum, void *data) {
  auto *bar = static_cast<QProgressBar *>(data);
  if (!bar)
    return;
  if (maximum > bar->maximum())
    bar->setMaximum(maximum);
  if (position > bar->value())
    bar->setValue(position);
}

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
  PatientListBox->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r)
    FillRow(PatientListBox, r, rows[size_t(r)], 6);
}

void TLoadingWizard::FilterChange() {
  const char gender = MaleRadio->isChecked()     ? 'M'
                      : FemaleRadio->isChecked() ? 'F'
                      : OtherRadio->isChecked()  ? 'O'
                                                 : 0;
  fFilter->SetFilters(
      PatientFilter(PatNamEdit->text().toStdString(), PatIDEdit->text().toStdString(), gender), 4);
}

void TLoadingWizard::LoadSeries() {
  try {
    fFlow->seriesItems = SeriesRows(*fDatabase, fFlow->listedPatientID, fFlow->listedPatientName);
  } catch (const std::exception &e) {
    fFlow->seriesItems.clear();
    showGeneralMessage(itError, dtOK, "Database failure",
                       std::string("Failure when trying to load series from database.\n") + e.what());
  }
  SeriesListBox->clearSelection();
  SeriesListBox->setRowCount(int(fFlow->seriesItems.size()));
  for (int r = 0; r < int(fFlow->seriesItems.size()); ++r)
    FillRow(SeriesListBox, r, fFlow->seriesItems[size_t(r)], 6);
}

void TLoadingWizard::SetVolumeType(int row, const std::string &type) {
  if (row < 0 || row >= int(fFlow->seriesItems.size()))
    return;
  std::string &item = fFlow->seriesItems[size_t(row)];
  try {
    studybase::wizard::SetVolumeType(*fDatabase, Part(item, 6), type);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "ERROR",
                       "Failed to update volume type to '" + type + "'.\n\n" + e.what());
    return;
  }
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
    const bool selected = row >= 0 && !PatientListBox->selectedItems().isEmpty();
    const std::string name =
        selected && PatientListBox->item(row, 0) ? PatientListBox->item(row, 0)->text().toStdString() : "";
    const std::string id =
        selected && PatientListBox->item(row, 1) ? PatientListBox->item(row, 1)->text().toStdString() : "";
    bool relist = false;
    if (fFlow->NextFromPatient(selected, name, id, relist)) {
      if (relist)
        LoadSeries();
      PatientLabel->setText(QString::fromStdString("Patient: " + name));
    }
    break;
  }
  case LoadingWizardFlow::SeriesSheet: {
    std::set<int> rows;
    for (const auto &index : SeriesListBox->selectionModel()->selectedRows())
      rows.insert(index.row());
    DataLoadingLabel->show();
    LoadProgress->show();
    BackBtn->setEnabled(false);
    NextBtn->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fFlow->NextFromSeries(std::vector<int>(rows.begin(), rows.end()));
    QApplication::restoreOverrideCursor();
    DataLoadingLabel->hide();
    LoadProgress->hide();
    NextBtn->setEnabled(true);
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
    return;
  }
  UpdatePage();
}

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

void TLoadingWizard::FinishClick() {
  fFlow->Finish(CoregisterDtiCheckBox->isChecked(), CoregisterBoldCheckBox->isChecked());
  accept();
}

void TLoadingWizard::done(int result) {
  fFlow->FormClose();
  QDialog::done(result);
}

void TLoadingWizard::ShowPage(LoadingWizardFlow::Page page) {
  if (page == LoadingWizardFlow::PatientSheet)
    fFlow->page = page;
  WizardPages->setCurrentIndex(int(page));
  UpdatePage();
}

void TLoadingWizard::UpdatePage() {
  const auto page = fFlow->page;
  WizardPages->setCurrentIndex(int(page));
  BackBtn->setEnabled(page != LoadingWizardFlow::PatientSheet);
  NextBtn->setText(page == LoadingWizardFlow::SummarySheet ? "Finish" : "Next");
  CurrentConfigLabel->setText(QString::fromStdString(fFlow->currentConfig));
  DTIndirLabel->setText(QString::fromStdString(fFlow->directions));
  Nob0Label->setText(QString::fromStdString(fFlow->b0Images));
  bZeroLabel->setText(QString::fromStdString(fFlow->bValue));
  const bool structural = fFlow->structuralDomain != nullptr;
  CoregisterDtiCheckBox->setVisible(structural);
  CoregisterBoldCheckBox->setVisible(structural);
  if (page == LoadingWizardFlow::BOLDSettingsSheet) {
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
