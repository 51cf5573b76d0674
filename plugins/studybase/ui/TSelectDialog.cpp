/*
 * Lets the user pick a remote entity and a priority, working on a cursor and an int that both
 * belong to the caller. Each showing reruns the query, and since grid and caller share the cursor,
 * the row left current is the choice. A priority change reaches the caller's int at once, before
 * OK or Cancel, so the dialog result decides whether it counts.
 */
#include "plugins/studybase/ui/TSelectDialog.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/ui/TIBQueryCursor.h"
#include "plugins/studybase/window/RemoteEntities.h"
#include "rowpane/TSDBGrid.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSelectDialog::TSelectDialog(QWidget *owner, TIBQueryCursor *entitySource, int *priorityOut)
    : QDialog(owner), entitySource(entitySource), priorityOut(priorityOut) {
  setWindowTitle("Select Remote Entity");
  *priorityOut = 1;
  EntitiesGrid = new TSDBGrid(this);
  EntitiesGrid->SetReadOnly(true);
  EntitiesGrid->SetShowTitles(true);
  TSDBGridColumn name{"name", "Name", 115};
  TSDBGridColumn description{"description", "Description", 160, Qt::AlignRight | Qt::AlignVCenter};
  EntitiesGrid->SetColumns({name, description});
  EntitiesGrid->SetDataSource(entitySource);
  PriorityLabel = new QLabel("Priority:", this);
  PriorityCombo = new QComboBox(this);
  PriorityCombo->setEditable(true);
  PriorityCombo->addItems({"Low", "Normal", "High"});
  // Index 1 matches the 1 already written to the caller. It is set before the signals are
  // connected, so filling the combo does not write to the variable.
  PriorityCombo->setCurrentIndex(1);
  connect(PriorityCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { PriorityComboChange(); });
  connect(PriorityCombo, &QComboBox::editTextChanged, this, [this] { PriorityComboChange(); });
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  TIconManager::SetGlyph(OKBtn, 47);
  TIconManager::SetGlyph(CancelBtn, 7);
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, [] { HelpSeriesdesk::getInstance()->displaySection(20, 86); });
  auto *row = new QHBoxLayout;
  row->addWidget(PriorityLabel);
  row->addWidget(PriorityCombo);
  row->addStretch();
  row->addWidget(OKBtn);
  row->addWidget(CancelBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(EntitiesGrid);
  layout->addLayout(row);
}

TSelectDialog::~TSelectDialog() = default;

void TSelectDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

void TSelectDialog::FormShow() {
  // The SQL is replaced while the cursor is closed, and the reopening moves the grid to the new
  // rows.
  plat::TIBQuery &q = entitySource->Query();
  entitySource->Close();
  q.SetSQL(studybase::RemoteEntities::StorageDestinations);
  entitySource->Open();
}

// Goes by the text, not the index, because the combo is editable: "High" gives 2, but "high" or
// "Urgent" gives -1, so the caller must expect a negative value.
void TSelectDialog::PriorityComboChange() {
  // Typed text that is no item is the combo's "no item".
  *priorityOut =
      PriorityCombo->findText(PriorityCombo->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

int TSelectDialog::Destination(const TIBQueryCursor &entitySource) {
  const int field = entitySource.FieldIndex("uid");
  // Rows count from 1, so a RecNo below 1 means that no row is current.
  if (!entitySource.Active() || entitySource.RecNo() < 1 || field < 0)
    return 0;
  const std::string uid = entitySource.DisplayText(entitySource.RecNo(), field);
  return uid.empty() ? 0 : std::stoi(uid);
}
