/*
 * Edits a private copy of a diffusion gradient table and, on OK, writes it into the shared
 * DTIGradientsHandler. Rows, b value, matrix and rotate flag live in list; loading and the row
 * commands change list first and then refresh the widgets through ShowList and ShowMatrix. Vendor
 * choices meet in LoadVendor, and vendor, user and imported files are all read through LoadTable.
 * Handlers that read, write or delete files run inside Guarded, which turns an exception into a
 * message. The flags modified, accepted and filling steer whether OK may skip the rebuild, whether
 * the dialog may close as accepted and whether a matrix edit counts.
 */
#include "plugins/anisoplug/ui/TDTIGradConfigForm.h"

#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/ui/TConfigDescriptionForm.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"
#include "utilities/ui/TIconManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <filesystem>

namespace {

// The answer of showGeneralMessage that counts as consent to a dtYesNo question; callers treat
// every other answer as a refusal.
constexpr int kYes = 6;

// A failure raised inside a handler ends there and is shown.
template <class F> void Guarded(F &&f) {
  // Qt does not support exceptions that leave a slot, so they have to end here. Objects local to f
  // are already destroyed when the message appears, which the delete handlers use to tidy up
  // first.
  try {
    f();
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
}

// Gives each radio button its position in items as id. Callers pass these ids on as scheme and
// release numbers, so the order of the items matters: with "6", "25", "55" the button "25" has id
// 1. checkedId is -1 while nothing is chosen.
QButtonGroup *RadioGroup(QGroupBox *box, const QStringList &items) {
  auto *group = new QButtonGroup(box);
  auto *layout = new QVBoxLayout(box);
  for (int i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], box);
    group->addButton(b, i);
    layout->addWidget(b);
  }
  return group;
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the loop.
// Afterwards checkedId is -1, which the apply handlers read as no choice. setChecked emits no
// idClicked, so clearing loads nothing.
void ClearGroup(QButtonGroup *g) {
  g->setExclusive(false);
  for (QAbstractButton *b : g->buttons())
    b->setChecked(false);
  g->setExclusive(true);
}

const char kUserNotFound[] = "User configuration file not found.";

// A 1-based 3 x 3 matrix as the table's operations fill it.
struct Matrix3 : utilities::WorkMatrix<float> {
  // Rows and columns run from 1 to 3 while list.transformation counts from 0, hence the t[i + 1][j
  // + 1] in the copies below.
  Matrix3() : WorkMatrix(1, 3, 1, 3) {}
};

} // namespace

// Returns a reference to the one stored function, so an assignment to it replaces the chooser for
// every later import and export. An empty name means that the user cancelled, and the callers then
// leave everything as it was.
std::function<QString(QWidget *, bool)> &TDTIGradConfigForm::FileChooser() {
  static std::function<QString(QWidget *, bool)> chooser = [](QWidget *parent, bool save) {
    QFileDialog::Options options = QFileDialog::ReadOnly;
    if (save)
      return QFileDialog::getSaveFileName(parent, "Export to file", QString(), "Text files (*.txt)", nullptr,
                                          options);
    return QFileDialog::getOpenFileName(parent, "Import from file", QString(), "Text files (*.txt)", nullptr,
                                        options);
  };
  return chooser;
}

// Builds the widgets, connects them and fills them through FormShow. The domain may be null; each
// use tests it first. Widgets and layouts are owned by their Qt parents, so nothing is deleted by
// hand.
TDTIGradConfigForm::TDTIGradConfigForm(QWidget *owner, WinDomainInterface *d, int images)
    : QDialog(owner), domain(d), imagesPerSlice(images) {
  setObjectName("DTIGradConfigForm");
  setWindowTitle("Diffusion Gradient Configuration");
  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout();
  main->addLayout(top);

  auto *left = new QVBoxLayout();
  top->addLayout(left);
  Label1 = new QLabel("Gradient directions matrix:", this);
  left->addWidget(Label1);
  ValueListEditor = new QTableWidget(0, 2, this);
  ValueListEditor->setObjectName("ValueListEditor");
  ValueListEditor->horizontalHeader()->hide();
  ValueListEditor->verticalHeader()->hide();
  ValueListEditor->setColumnWidth(0, 30);
  ValueListEditor->setColumnWidth(1, 270);
  ValueListEditor->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ValueListEditor->setSelectionBehavior(QAbstractItemView::SelectRows);
  ValueListEditor->setSelectionMode(QAbstractItemView::SingleSelection);
  left->addWidget(ValueListEditor);
  auto *bRow = new QHBoxLayout();
  bRow->addWidget(new QLabel("b-Value:", this));
  bValueEdit = new QLineEdit(this);
  bValueEdit->setObjectName("bValueEditLabel");
  bRow->addWidget(bValueEdit);
  left->addLayout(bRow);
  RememberButton = new QPushButton("Remember this configuration", this);
  RememberButton->setToolTip("Add the current configuration to the list of predefined configurations.");
  left->addWidget(RememberButton);

  auto *right = new QVBoxLayout();
  top->addLayout(right);
  PageControl1 = new QTabWidget(this);
  right->addWidget(PageControl1);

  auto *philips = new QWidget();
  auto *pl = new QVBoxLayout(philips);
  PhilipsReleaseGroup = new QGroupBox("Scanner software release: ", philips);
  PhilipsRelease = RadioGroup(PhilipsReleaseGroup, {"Rel 9 - Rel 11, Rel 1.2", "Rel 1.5 or higher"});
  PhilipsSchemeGroup = new QGroupBox("Protocol settings:", philips);
  PhilipsScheme = RadioGroup(PhilipsSchemeGroup, {"Low", "Medium", "High"});
  pl->addWidget(PhilipsReleaseGroup);
  pl->addWidget(PhilipsSchemeGroup);
  auto addCombo = [&](const QString &caption, const QStringList &items, const QString &initial) {
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(caption, philips));
    auto *combo = new QComboBox(philips);
    combo->addItems(items);
    combo->setCurrentText(initial);
    row->addWidget(combo);
    pl->addLayout(row);
    return combo;
  };
  PhilipsOverplusComboBox = addCombo("Overplus:", {"Yes", "No"}, "Yes");
  PhilipsFoldoverComboBox = addCombo("Foldover:", {"FH", "AP", "LR"}, "FH");
  PhilipsFatShiftComboBox = addCombo("Fat-shift:", {"R", "L", "F", "H", "A", "P"}, "R");
  PageControl1->addTab(philips, "PHILIPS");

  auto *ge = new QWidget();
  auto *gl = new QVBoxLayout(ge);
  GESchemeGroup = new QGroupBox("Gradient scheme: ", ge);
  GEScheme = RadioGroup(GESchemeGroup, {"6", "25", "55"});
  gl->addWidget(GESchemeGroup);
  PageControl1->addTab(ge, "GE");

  auto *siemens = new QWidget();
  auto *sl = new QVBoxLayout(siemens);
  SIEMENSSchemeGroup = new QGroupBox("Gradient scheme: ", siemens);
  SiemensScheme = RadioGroup(SIEMENSSchemeGroup, {"6", "12"});
  sl->addWidget(SIEMENSSchemeGroup);
  PageControl1->addTab(siemens, "SIEMENS");

  auto *custom = new QWidget();
  auto *cl = new QVBoxLayout(custom);
  cl->addWidget(new QLabel("Predefined configurations:", custom));
  UserConfigComboBox = new QComboBox(custom);
  // The box is editable so that ClearUserSelection can show a hint that is not an entry. NoInsert
  // keeps typed text from becoming an entry without a file behind it.
  UserConfigComboBox->setEditable(true);
  UserConfigComboBox->setInsertPolicy(QComboBox::NoInsert);
  cl->addWidget(UserConfigComboBox);
  DeleteUserConfigButton = new QPushButton("Delete", custom);
  DeleteUserConfigButton->setToolTip("Delete the currently selected predefined configuration");
  DeleteAllUserConfigButton = new QPushButton("Delete all", custom);
  DeleteAllUserConfigButton->setToolTip("Delete all predefined configurations.");
  OverrideConfigCheckBox = new QCheckBox("Override header information", custom);
  OverrideConfigCheckBox->setToolTip("Let user-defined configurations override DICOM header");
  LoadButton = new QPushButton("Import from file", custom);
  LoadButton->setToolTip("Import gradient directions from a text-file.");
  ExportButton = new QPushButton("Export to file", custom);
  ExportButton->setToolTip("Export the current configuration to a text-file.");
  for (QWidget *w : std::initializer_list<QWidget *>{DeleteUserConfigButton, DeleteAllUserConfigButton,
                                                     OverrideConfigCheckBox, LoadButton, ExportButton})
    cl->addWidget(w);
  PageControl1->addTab(custom, "Custom");

  DefineMatrixButton = new QPushButton("Edit the gradient directions reference frame", this);
  DefineMatrixButton->setToolTip(
      "Show/modify how the diffusion gradients will be transformed to the image coordinate system.");
  right->addWidget(DefineMatrixButton);
  auto *buttons = new QHBoxLayout();
  OkButton = new QPushButton("OK", this);
  OkButton->setDefault(true);
  OkButton->setToolTip("Use the current configuration.");
  HelpButton = new QPushButton("Help", this);
  HelpButton->setShortcut(QKeySequence(Qt::Key_F1));
  CancelButton = new QPushButton("Cancel", this);
  buttons->addWidget(OkButton);
  buttons->addWidget(HelpButton);
  buttons->addWidget(CancelButton);
  right->addLayout(buttons);

  MatrixPanel = new QFrame(this);
  auto *ml = new QGridLayout(MatrixPanel);
  ml->addWidget(new QLabel("Apply the following transformation:", MatrixPanel), 0, 0, 1, 7);
  const char *heads[] = {"X", "+", "Y", "+", "Z"};
  for (int c = 0; c < 5; ++c)
    ml->addWidget(new QLabel(heads[c], MatrixPanel), 1, c + 1);
  const char *rowsCaption[] = {"X' =", "Y' =", "Z' ="};
  for (int i = 0; i < 3; ++i) {
    ml->addWidget(new QLabel(rowsCaption[i], MatrixPanel), i + 2, 0);
    for (int j = 0; j < 3; ++j) {
      Edits[i][j] = new QLineEdit("0", MatrixPanel);
      Edits[i][j]->setObjectName(QString("Edit%1%2").arg(i + 1).arg(j + 1));
      // The fields take grid columns 1, 3 and 5, below the headings X, Y and Z; columns 2 and 4
      // hold the plus signs.
      ml->addWidget(Edits[i][j], i + 2, 1 + 2 * j);
      // textEdited fires for typing only, not for setText, so filling the fields from the list
      // does not come back as an edit.
      connect(Edits[i][j], &QLineEdit::textEdited, this, [this, i, j] { MatrixEditChange(i, j); });
    }
  }
  RotateToSliceCheckBox = new QCheckBox("Gradients are stored in magnet coordinate system", MatrixPanel);
  ml->addWidget(RotateToSliceCheckBox, 5, 0, 1, 7);
  main->addWidget(MatrixPanel);

  RowMenu = new QMenu(this);
  QMenu *excluded = RowMenu->addMenu("Insert 'excluded' image...");
  connect(excluded->addAction("here"), &QAction::triggered, this, [this] { InsertExcluded(true); });
  connect(excluded->addAction("last"), &QAction::triggered, this, [this] { InsertExcluded(false); });
  QMenu *zero = RowMenu->addMenu("Insert 'b=0' image...");
  connect(zero->addAction("here"), &QAction::triggered, this, [this] { InsertBZero(true); });
  connect(zero->addAction("last"), &QAction::triggered, this, [this] { InsertBZero(false); });
  QMenu *dup = RowMenu->addMenu("Duplicate table (add repetitions)...");
  // The factor is captured by value, so each action keeps its own k after the loop has moved on.
  for (int k = 2; k <= 6; ++k)
    connect(dup->addAction(QString("x %1").arg(k)), &QAction::triggered, this,
            [this, k] { DuplicateTable(k); });
  connect(RowMenu->addAction("Delete this entry"), &QAction::triggered, this,
          &TDTIGradConfigForm::DeleteEntry);
  connect(RowMenu->addAction("Clear table"), &QAction::triggered, this, &TDTIGradConfigForm::ClearTable);

  connect(OkButton, &QPushButton::clicked, this, &TDTIGradConfigForm::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TDTIGradConfigForm::HelpActionExecute);
  connect(RememberButton, &QPushButton::clicked, this, &TDTIGradConfigForm::RememberButtonClick);
  connect(DefineMatrixButton, &QPushButton::clicked, this, &TDTIGradConfigForm::DefineMatrixButtonClick);
  connect(GEScheme, &QButtonGroup::idClicked, this, &TDTIGradConfigForm::GEApply);
  connect(SiemensScheme, &QButtonGroup::idClicked, this, &TDTIGradConfigForm::SiemensApply);
  connect(PhilipsRelease, &QButtonGroup::idClicked, this, &TDTIGradConfigForm::PhilipsApply);
  connect(PhilipsScheme, &QButtonGroup::idClicked, this, &TDTIGradConfigForm::PhilipsApply);
  // The combo boxes use activated, which only a user's choice emits. The code can therefore call
  // setCurrentIndex or setCurrentText without starting a load.
  connect(PhilipsOverplusComboBox, QOverload<int>::of(&QComboBox::activated), this,
          &TDTIGradConfigForm::OverplusChange);
  connect(PhilipsFoldoverComboBox, QOverload<int>::of(&QComboBox::activated), this,
          &TDTIGradConfigForm::FoldoverChange);
  connect(PhilipsFatShiftComboBox, QOverload<int>::of(&QComboBox::activated), this,
          &TDTIGradConfigForm::PhilipsApply);
  connect(UserConfigComboBox, QOverload<int>::of(&QComboBox::activated), this,
          &TDTIGradConfigForm::UserConfigChosen);
  connect(DeleteUserConfigButton, &QPushButton::clicked, this,
          &TDTIGradConfigForm::DeleteUserConfigButtonClick);
  connect(DeleteAllUserConfigButton, &QPushButton::clicked, this,
          &TDTIGradConfigForm::DeleteAllUserConfigButtonClick);
  connect(OverrideConfigCheckBox, &QCheckBox::clicked, this,
          &TDTIGradConfigForm::OverrideConfigCheckBoxClick);
  connect(LoadButton, &QPushButton::clicked, this, &TDTIGradConfigForm::LoadButtonClick);
  connect(ExportButton, &QPushButton::clicked, this, &TDTIGradConfigForm::ExportButtonClick);
  connect(RotateToSliceCheckBox, &QCheckBox::clicked, this, &TDTIGradConfigForm::RotateToSliceClick);
  connect(ValueListEditor, &QTableWidget::cellClicked, this, [this](int row, int) { CellSelected(row); });
  // Must stay last: FormShow uses the widgets and button groups created above.
  FormShow();
}

void TDTIGradConfigForm::FormShow() {
  // The setup runs once. A later call would otherwise replace the user's edits with the table's
  // contents.
  if (shown)
    return;
  shown = true;
  TIconManager::SetGlyph(LoadButton, 48);
  TIconManager::SetGlyph(ExportButton, 62);
  TIconManager::SetGlyph(DeleteUserConfigButton, 18);
  TIconManager::SetGlyph(DeleteAllUserConfigButton, 18);
  TIconManager::SetGlyph(CancelButton, 7);
  TIconManager::SetGlyph(OkButton, 47);
  TIconManager::SetGlyph(HelpButton, 32);
  TIconManager::SetGlyph(DefineMatrixButton, 2);
  MatrixPanel->hide();
  GradConfigFiles::InstallVendorTables();
  // Moves the viewer to a defined position: first entry 0 at image 0, then entry 1 at the middle
  // (count 40 gives image 20), then entry 2 at image 0. Entry 2 is left chosen, and CellSelected
  // later scrolls without choosing an entry itself.
  if (domain && domain->isMultiDim()) {
    domain->scrollComboChange(0u);
    domain->scrollAndUpdate(0, true);
    domain->scrollComboChange(1u);
    domain->scrollAndUpdate(domain->getImageCount() / 2, true);
    domain->scrollComboChange(2u);
    domain->scrollAndUpdate(0, true);
  }
  DTIGradientsHandler &table = *DTIGradientsHandler::GetInstance();
  FillUserConfigs();
  // Searched after FillUserConfigs, which ends with no selection. findText gives -1 for a name
  // that is not among the stored descriptions, and the hint text then stays.
  const int found = UserConfigComboBox->findText(QString::fromStdString(table.GetCurrentConfiguration()));
  if (found >= 0)
    UserConfigComboBox->setCurrentIndex(found);
  const int orientation = domain ? domain->getImageGeometryImOrient() : -1;
  PhilipsFoldoverComboBox->setCurrentText(orientation == 1 ? "AP" : "FH");
  // Sets the enabled state of the fold-over and fat-shift boxes for the initial "Yes". It also
  // reaches PhilipsApply, as shown is already true, but no Philips radio button is checked yet and
  // so no table is loaded.
  OverplusChange();
  // A valid table is copied into list and shown on the Custom page. Otherwise only the page is
  // chosen, from the table's vendor.
  if (table.HasValidConfig(domain)) {
    PageControl1->setCurrentIndex(3);
    list.FillFromTable(table);
    OverrideConfigCheckBox->setChecked(DTIAttrib::GetInstance()->DTIConfigOverrideHeader);
    ShowList();
    ShowMatrix();
  } else {
    const int vendor = table.GetVendor();
    // The vendor numbers and the tab order differ: Philips is vendor 2 on tab 0, Siemens vendor 1
    // on tab 2, GE vendor 0 on tab 1. Any other number opens Custom, tab 3.
    PageControl1->setCurrentIndex(vendor == 2 ? 0 : vendor == 1 ? 2 : vendor == 0 ? 1 : 3);
    ShowList();
  }
  UpdateButtons();
}

int TDTIGradConfigForm::CurrentRow() const { return ValueListEditor->currentRow(); }

void TDTIGradConfigForm::SelectRow(int row) { ValueListEditor->setCurrentCell(row, 1); }

// Rebuilds the whole grid from list.rows, so it has to follow each change of the rows. setItem and
// setCellWidget replace and delete what the cell held before, buttons included.
void TDTIGradConfigForm::ShowList() {
  const int current = ValueListEditor->currentRow();
  ValueListEditor->setRowCount(static_cast<int>(list.rows.size()));
  for (int r = 0; r < static_cast<int>(list.rows.size()); ++r) {
    const GradRow &row = list.rows[static_cast<size_t>(r)];
    ValueListEditor->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.key)));
    auto *value = new QTableWidgetItem(QString::fromStdString(row.value));
    value->setFlags(value->flags() & ~Qt::ItemIsEditable);
    ValueListEditor->setItem(r, 1, value);
    // The cell's button opens the row menu at its top-right corner.
    auto *button = new QToolButton(ValueListEditor);
    button->setText("...");
    // The click lands on the button, not on the table's cell, so the row is made current by hand;
    // the menu's commands then work on it through CurrentRow. Capturing r is sound because every
    // ShowList creates new buttons with new numbers.
    connect(button, &QToolButton::clicked, this, [this, r, button] {
      SelectRow(r);
      // popup returns at once, unlike exec. This handler has therefore ended before a menu command
      // calls ShowList, which deletes the button.
      RowMenu->popup(button->mapToGlobal(QPoint(button->width(), 0)));
    });
    auto *cell = new QWidget(ValueListEditor);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(button);
    ValueListEditor->setCellWidget(r, 1, cell);
  }
  // The old selection is restored only if that row still exists: after row 9 of 10 is deleted,
  // index 9 is out of range and is not restored.
  if (current >= 0 && current < ValueListEditor->rowCount())
    ValueListEditor->setCurrentCell(current, 1);
  bValueEdit->setText(QString::fromStdString(list.bValueText));
  UpdateButtons();
}

void TDTIGradConfigForm::ShowMatrix() {
  // While filling is set, MatrixEditChange returns at once, so values put in here neither count as
  // a change nor drop the chosen user configuration.
  filling = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      Edits[i][j]->setText(QString::number(static_cast<int>(list.transformation[i][j])));
  RotateToSliceCheckBox->setChecked(list.rotateToSlice);
  filling = false;
}

void TDTIGradConfigForm::UpdateButtons() {
  // The index is -1 while the box shows the hint text, and there is then no file to delete.
  DeleteUserConfigButton->setEnabled(UserConfigComboBox->currentIndex() >= 0);
  ExportButton->setEnabled(!list.rows.empty());
}

void TDTIGradConfigForm::ClearUserSelection() {
  // The index goes first, because changing it also rewrites the edit text. With index -1,
  // OkButtonClick names the table "Manually defined".
  UserConfigComboBox->setCurrentIndex(-1);
  UserConfigComboBox->setEditText("Choose configuration...");
  UpdateButtons();
}

// keep: 0 GE, 1 Siemens, 2 Philips, -1 none.
void TDTIGradConfigForm::ClearVendorSelections(int keep) {
  // keep uses the vendor numbers of LoadVendor, and -1 clears all three vendors. Philips has two
  // groups to clear; its combo boxes keep their values.
  if (keep != 2) {
    ClearGroup(PhilipsRelease);
    ClearGroup(PhilipsScheme);
  }
  if (keep != 0)
    ClearGroup(GEScheme);
  if (keep != 1)
    ClearGroup(SiemensScheme);
}

// Entries hold only the description, not the path. The file is looked up again by FindUserFile
// when an entry is used, so each text must be what DescriptionOf gives for the file's name.
void TDTIGradConfigForm::FillUserConfigs() {
  UserConfigComboBox->clear();
  const std::string folder = DTIAttrib::GetInstance()->GetConfigurationPath(true);
  for (const std::string &name : GradConfigFiles::UserFiles(folder))
    UserConfigComboBox->addItem(QString::fromStdString(GradConfigFiles::DescriptionOf(name)));
  // Adding the first item to an empty combo box makes it current, so the selection has to be
  // cleared after the loop.
  ClearUserSelection();
}

// Shows the list even when reading fails, so the grid matches whatever list then holds. The
// exception goes on to the caller's Guarded, which reports it.
void TDTIGradConfigForm::LoadTable(const std::string &path) {
  try {
    list.ReadFile(path);
  } catch (...) {
    ShowList();
    throw;
  }
  ShowList();
}

// Loads a vendor's transformation and table into list; vendor is 0 for GE, 1 for Siemens and 2 for
// Philips. The other vendors' buttons and the user selection are cleared first, so the dialog
// shows one source. The matrix is set before the file is read, so it has changed even if LoadTable
// throws.
void TDTIGradConfigForm::LoadVendor(int vendor, int scheme, bool overplus, int release) {
  modified = true;
  ClearVendorSelections(vendor);
  ClearUserSelection();
  DTIGradientsHandler &table = *DTIGradientsHandler::GetInstance();
  Matrix3 m;
  float **t = m.get();
  bool rotate = false;
  if (vendor == 0)
    DTIGradientsHandler::GetGETransformation(scheme, rotate, t);
  else if (vendor == 1)
    DTIGradientsHandler::GetSiemensTransformation(scheme, rotate, t);
  else
    table.GetPhilipsTransformation(overplus, release, rotate, t, PhilipsFatShiftComboBox->currentIndex(),
                                   PhilipsFoldoverComboBox->currentIndex());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      list.transformation[i][j] = t[i + 1][j + 1];
  list.rotateToSlice = rotate;
  ShowMatrix();
  // Installed again before reading, so that the table file is looked for only after this step.
  GradConfigFiles::InstallVendorTables();
  LoadTable(DTIAttrib::GetInstance()->GetConfigurationPath(false) +
            GradConfigFiles::VendorTable(vendor, scheme, overplus, release));
}

// The id test covers a group without a choice. Clicking "25" has id 1 and calls LoadVendor(0, 1,
// false, 0).
void TDTIGradConfigForm::GEApply() {
  Guarded([&] {
    if (GEScheme->checkedId() >= 0)
      LoadVendor(0, GEScheme->checkedId(), false, 0);
  });
}

void TDTIGradConfigForm::SiemensApply() {
  Guarded([&] {
    if (SiemensScheme->checkedId() >= 0)
      LoadVendor(1, SiemensScheme->checkedId(), false, 0);
  });
}

// A table needs both a release and a scheme, so the first click in either group loads nothing
// until the other group has a choice too. "Rel 1.5 or higher" with "High" and overplus "Yes" gives
// LoadVendor(2, 2, true, 1).
void TDTIGradConfigForm::PhilipsApply() {
  Guarded([&] {
    if (PhilipsRelease->checkedId() < 0 || PhilipsScheme->checkedId() < 0)
      return;
    LoadVendor(2, PhilipsScheme->checkedId(), PhilipsOverplusComboBox->currentText() == "Yes",
               PhilipsRelease->checkedId());
  });
}

// Fold-over and fat-shift can be chosen only without overplus. The table is reloaded because
// overplus selects both the transformation and the file.
void TDTIGradConfigForm::OverplusChange() {
  const bool no = PhilipsOverplusComboBox->currentText() == "No";
  PhilipsFoldoverComboBox->setEnabled(no);
  PhilipsFatShiftComboBox->setEnabled(no);
  if (shown && !filling)
    PhilipsApply();
}

// CheckFoldOver returns an empty message when the direction suits the slice orientation; otherwise
// its text is shown and replacement is selected instead. PhilipsApply runs last, so it reads the
// corrected direction.
void TDTIGradConfigForm::FoldoverChange() {
  const int orientation = domain ? domain->getImageGeometryImOrient() : -1;
  int replacement = 0;
  const std::string message =
      GradConfigFiles::CheckFoldOver(orientation, PhilipsFoldoverComboBox->currentIndex(), replacement);
  if (!message.empty()) {
    showGeneralMessage(itError, dtOK, "Error", message);
    PhilipsFoldoverComboBox->setCurrentIndex(replacement);
  }
  PhilipsApply();
}

void TDTIGradConfigForm::UserConfigChosen(int index) {
  Guarded([&] {
    if (index < 0)
      return;
    const std::string folder = DTIAttrib::GetInstance()->GetConfigurationPath(true);
    const std::string path =
        GradConfigFiles::FindUserFile(folder, UserConfigComboBox->itemText(index).toStdString());
    // The file may have gone since the box was filled; the exception leaves the list and matrix
    // untouched.
    if (path.empty())
      throw plat::Exception(kUserNotFound);
    UpdateButtons();
    LoadTable(path);
    ShowMatrix();
    modified = true;
  });
}

// Stores the list as a user configuration file. Each check returns before anything is written, and
// the shared gradient table is not changed.
void TDTIGradConfigForm::RememberButtonClick() {
  Guarded([&] {
    const int rows = static_cast<int>(list.rows.size());
    // A symmetric diffusion tensor has six independent elements, so five directions cannot
    // determine it. directionCount is kept apart from the number of rows, which is compared with
    // the images below.
    if (list.directionCount <= 5) {
      showGeneralMessage(itError, dtOK, "Error",
                         "You have only specified " + std::to_string(list.directionCount) + " directions, " +
                             "while you need at least 6 for a DTI analysis.");
      return;
    }
    // Here a mismatch, say 32 rows for 33 images, is only a question, since a stored configuration
    // can serve another dataset. OkButtonClick refuses the same mismatch.
    if (rows != imagesPerSlice &&
        showGeneralMessage(
            itWarning, dtYesNo, "Warning",
            "You have specified " + std::to_string(rows) +
                " entries in your gradient configuration list, while the current dataset holds " +
                std::to_string(imagesPerSlice) +
                " images per slice. Hence the current configuration does not match the current "
                "dataset. " +
                "Do you want to remember (save) this configuration anyway?") != kYes)
      return;
    // Typed text is not copied into list while the user types; it is fetched here, before
    // RememberLines builds the file's contents.
    list.bValueText = bValueEdit->text().toStdString();
    if (plat::Trim(list.bValueText).empty()) {
      showGeneralMessage(itInformation, dtOK, "Information", "Please specify b-value");
      return;
    }
    std::string description;
    TConfigDescriptionForm prompt(this, &description);
    if (prompt.exec() != QDialog::Accepted)
      return;
    ClearVendorSelections(-1);
    const std::string folder = DTIAttrib::GetInstance()->GetConfigurationPath(true);
    const std::string file = GradConfigFiles::UserFileName(folder, rows, description);
    // Written first: a file that cannot be written adds no description to the list.
    GradConfigFiles::WriteLines(file, list.RememberLines());
    // The entry is derived from the file name rather than from the typed text, as in
    // FillUserConfigs, so that FindUserFile is given the same form of description for new and old
    // entries.
    const QString shownName = QString::fromStdString(
        GradConfigFiles::DescriptionOf(std::filesystem::path(file).filename().string()));
    UserConfigComboBox->addItem(shownName);
    // addItem appends, so the new entry has the last index. Selecting it makes OkButtonClick use
    // its name, and the file is not read back because activated is not emitted.
    UserConfigComboBox->setCurrentIndex(UserConfigComboBox->count() - 1);
    SelectRow(rows - 1);
    UpdateButtons();
  });
}

// Works on the current entry. It throws when no file matches the description, and returns false
// when nothing is selected or the removal fails.
bool TDTIGradConfigForm::DeleteSelected() {
  const int index = UserConfigComboBox->currentIndex();
  if (index < 0)
    return false;
  const std::string folder = DTIAttrib::GetInstance()->GetConfigurationPath(true);
  const std::string path =
      GradConfigFiles::FindUserFile(folder, UserConfigComboBox->itemText(index).toStdString());
  if (path.empty())
    throw plat::Exception(kUserNotFound);
  std::error_code ec;
  // The overload with an error code reports a failure here instead of throwing. The entry is
  // removed only once its file is gone, so the box keeps naming a file that still exists.
  if (!std::filesystem::remove(path, ec) || ec)
    return false;
  UserConfigComboBox->removeItem(index);
  return true;
}

void TDTIGradConfigForm::DeleteUserConfigButtonClick() {
  Guarded([&] {
    const int index = UserConfigComboBox->currentIndex();
    if (index < 0)
      return;
    const std::string description = UserConfigComboBox->itemText(index).toStdString();
    if (showGeneralMessage(itWarning, dtYesNo, "Warning",
                           "This will permanently remove the previously stored configuration:\n\n" +
                               ("'" + description + "'\n\n") + "Are you sure that you want to do this?") !=
        kYes)
      return;
    // The destructor runs on every way out after the confirmation, also when DeleteSelected
    // throws, and does so before Guarded shows the error. Declining the question returns earlier
    // and keeps the list.
    struct After {
      TDTIGradConfigForm *f;
      ~After() {
        f->ClearUserSelection();
        f->list.Clear();
        f->modified = true;
        f->ShowList();
      }
    } after{this};
    DeleteSelected();
  });
}

void TDTIGradConfigForm::DeleteAllUserConfigButtonClick() {
  Guarded([&] {
    if (showGeneralMessage(itWarning, dtYesNo, "Warning",
                           std::string("This will permanently remove ALL previously stored configurations") +
                               " from the list.\n\n Are you sure that you want to do this?") != kYes)
      return;
    // Clears the selection however the loop ends, since removing an entry can make a neighbour
    // current.
    struct After {
      TDTIGradConfigForm *f;
      ~After() { f->ClearUserSelection(); }
    } after{this};
    while (UserConfigComboBox->count() > 0) {
      // DeleteSelected acts on the current entry, so the last one is selected each time: three
      // entries go as 2, 1, 0.
      UserConfigComboBox->setCurrentIndex(UserConfigComboBox->count() - 1);
      // A failed deletion leaves its entry in place, so going on would try the same file for ever.
      if (!DeleteSelected())
        break;
    }
  });
}

void TDTIGradConfigForm::OverrideConfigCheckBoxClick() {
  // Takes effect in the shared DTIAttrib at once, without waiting for OK.
  DTIAttrib::GetInstance()->DTIConfigOverrideHeader = OverrideConfigCheckBox->isChecked();
}

void TDTIGradConfigForm::LoadButtonClick() {
  Guarded([&] {
    const QString file = FileChooser()(this, false);
    if (file.isEmpty())
      return;
    modified = true;
    ClearVendorSelections(-1);
    ClearUserSelection();
    Matrix3 m;
    bool rotate = false;
    // An import starts from the default transformation, so the matrix of an earlier vendor or user
    // configuration does not carry over to the new file.
    DTIGradientsHandler::GetDefaultTransformation(rotate, m.get());
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        list.transformation[i][j] = m[i + 1][j + 1];
    list.rotateToSlice = rotate;
    ShowMatrix();
    LoadTable(file.toStdString());
    // Shown a second time in case reading the file has set the transformation or the flag.
    ShowMatrix();
  });
}

void TDTIGradConfigForm::ExportButtonClick() {
  Guarded([&] {
    if (list.rows.empty())
      return;
    QString file = FileChooser()(this, true);
    if (file.isEmpty())
      return;
    // Only a name without a suffix is extended: "dirs" becomes "dirs.txt", while "dirs.dat" stays.
    if (QFileInfo(file).suffix().isEmpty())
      file += ".txt";
    const bool transform =
        showGeneralMessage(
            itInformation, dtYesNo, "Confirmation",
            std::string("Would you like to transform the directions to the image reference system "
                        "prior to export?\n\n") +
                "The applied transformation can be inspected / modified by clicking the " + "'" +
                DefineMatrixButton->text().toStdString() + "' button.") == kYes;
    GradConfigFiles::WriteLines(file.toStdString(),
                                list.ExportLines(*DTIGradientsHandler::GetInstance(), transform));
  });
}

void TDTIGradConfigForm::DefineMatrixButtonClick() {
  // isHidden reports the panel's own state, where isVisible would also be false while the dialog
  // itself is not on screen.
  const bool show = MatrixPanel->isHidden();
  MatrixPanel->setVisible(show);
  TIconManager::SetGlyph(DefineMatrixButton, show ? 5 : 2);
  // Lets the window grow or shrink with the panel.
  adjustSize();
}

// Runs on each typed change, with i and j from 0, so the field named Edit12 is i = 0, j = 1. The
// user selection is dropped because the matrix may no longer be that of the chosen file.
void TDTIGradConfigForm::MatrixEditChange(int i, int j) {
  if (filling || MatrixPanel->isHidden())
    return;
  modified = true;
  ClearUserSelection();
  double v = 0;
  if (plat::TryStrToFloat(plat::Trim(Edits[i][j]->text().toStdString()), v)) {
    list.transformation[i][j] = static_cast<float>(v);
    return;
  }
  showGeneralMessage(itError, dtOK, "Error", "Invalid number");
  // Text that is no number is replaced by 0 in the field and in the list alike, so the two agree.
  filling = true;
  Edits[i][j]->setText("0");
  filling = false;
  list.transformation[i][j] = 0.0f;
}

void TDTIGradConfigForm::RotateToSliceClick() {
  // The box belongs to the panel, so a change counts only while the panel is open.
  if (MatrixPanel->isHidden())
    return;
  list.rotateToSlice = RotateToSliceCheckBox->isChecked();
  modified = true;
  ClearUserSelection();
}

// Row r stands for image r of the slice. Rows beyond the dataset's images have nothing to show and
// are ignored.
void TDTIGradConfigForm::CellSelected(int row) {
  if (domain && row >= 0 && row < imagesPerSlice)
    domain->scrollAndUpdate(row, true);
}

void TDTIGradConfigForm::InsertValue(bool here, const std::string &value) {
  // Without a current row CurrentRow is -1, and the new row then goes in at index 0.
  if (here)
    list.InsertRow(std::max(CurrentRow(), 0), value);
  else
    list.AppendRow(value);
  modified = true;
  ClearUserSelection();
  ShowList();
}

void TDTIGradConfigForm::InsertExcluded(bool here) { InsertValue(here, "EXCLUDED"); }

void TDTIGradConfigForm::InsertBZero(bool here) { InsertValue(here, "0, 0, 0"); }

void TDTIGradConfigForm::DuplicateTable(int times) {
  list.Duplicate(times);
  ShowList();
}

void TDTIGradConfigForm::DeleteEntry() {
  // The menu opens only from a row's button, which has made that row current.
  list.DeleteRow(CurrentRow());
  modified = true;
  ClearUserSelection();
  ShowList();
}

void TDTIGradConfigForm::ClearTable() {
  list.Clear();
  ShowList();
}

void TDTIGradConfigForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 22); }

void TDTIGradConfigForm::OkButtonClick() {
  Guarded([&] {
    DTIGradientsHandler &table = *DTIGradientsHandler::GetInstance();
    // A table taken from the header and not marked as modified is accepted as it stands, without
    // the checks below and without a rebuild.
    if (!modified && table.GetCurrentConfiguration() == "Extracted from header") {
      accepted = true;
      accept();
      return;
    }
    const int rows = static_cast<int>(list.rows.size());
    if (list.directionCount <= 5) {
      showGeneralMessage(itError, dtOK, "Error",
                         "You have only specified " + std::to_string(list.directionCount) + " directions, " +
                             "while you need at least 6 for the DTI analysis.");
      return;
    }
    // Every image of a slice needs its own row, b=0 and excluded images included, so a different
    // count ends the attempt and leaves the dialog open.
    if (rows != imagesPerSlice) {
      showGeneralMessage(
          itWarning, dtOK, "Warning",
          "You have specified " + std::to_string(rows) +
              " entries in your gradient configuration list, while the current dataset holds " +
              std::to_string(imagesPerSlice) +
              " images per slice. Check your configuration once more and make sure that the "
              "gradient configuration list matches the current dataset.");
      return;
    }
    list.bValueText = bValueEdit->text().toStdString();
    int b = 0;
    switch (list.BValue(b)) {
    // Only a missing b value can be answered with the default of 1000. Text such as "abc" or a
    // value of 0 or less is refused, and the dialog stays open.
    case GradConfigList::BCheck::Empty:
      if (showGeneralMessage(
              itWarning, dtYesNo, "Warning",
              "No b-value specified, do you want to continue using a default value of b=1000?") != kYes)
        return;
      b = 1000;
      break;
    case GradConfigList::BCheck::NotInteger:
      showGeneralMessage(itError, dtOK, "Error", "Error-prone b-value specified!");
      return;
    case GradConfigList::BCheck::NotPositive:
      showGeneralMessage(itError, dtOK, "Error", "b-value must be positive!");
      return;
    case GradConfigList::BCheck::Ok:
      break;
    }
    const int selected = UserConfigComboBox->currentIndex();
    const std::string name = selected >= 0 ? UserConfigComboBox->itemText(selected).toStdString()
                                           : std::string("Manually defined");
    // The one place where the edited list replaces the shared table; it comes after all checks, so
    // a refused OK leaves the table as it was.
    list.Rebuild(table, b, name);
    // Has to be set before accept, which ends in done, and done ignores an acceptance without this
    // flag.
    accepted = true;
    accept();
  });
}

// Both ways of closing pass through here. Rejection always goes through, while acceptance needs
// OkButtonClick to have set accepted.
void TDTIGradConfigForm::done(int result) {
  if (result == QDialog::Accepted && !accepted)
    return;
  // Returns the viewer to image 0 of the first entry after OK and Cancel alike, as FormShow and
  // CellSelected have moved it.
  if (domain && domain->isMultiDim()) {
    domain->scrollComboChange(0u);
    domain->scrollAndUpdate(0, true);
  }
  QDialog::done(result);
}
