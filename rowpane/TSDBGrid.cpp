/*
 * Shows a cursor's records in a Qt table view and turns Qt's events into calls on the selection
 * rules. An input event is reduced to a key or button, shift flags and a record number and handed
 * to fRules, which moves the cursor and marks rows; the cursor reports back through
 * CursorScrolled, and ShowCurrent brings the record into view. The model holds no records: it
 * reads the cursor and the selected rows as the view paints. The view's own selection is off, so
 * the row highlight comes from the model.
 */
#include "rowpane/TSDBGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>

using namespace SDBGridKeys;

namespace rowpane::detail {

// The records of the grid's cursor as a table; the cursor is read, never
// moved, so painting reports no scrolls.
class TSDBGridModel : public QAbstractTableModel {
public:
  explicit TSDBGridModel(TSDBGrid &grid) : fGrid(grid) {}

  // The three lists run in parallel, one entry per column. With columns set, a name the cursor
  // lacks, or no cursor at all, gives field -1: the title stays and the cells are blank.
  void Reset() {
    beginResetModel();
    fFields.clear();
    fTitles.clear();
    fAlign.clear();
    const TRecordCursor *c = fGrid.DataSource();
    if (fGrid.Columns().empty()) {
      if (c)
        for (int i = 0; i < c->FieldCount(); ++i) {
          fFields.push_back(i);
          fTitles.push_back(QString::fromStdString(c->FieldName(i)));
          fAlign.push_back(Qt::AlignLeft | Qt::AlignVCenter);
        }
    } else {
      for (const auto &col : fGrid.Columns()) {
        fFields.push_back(c ? c->FieldIndex(col.fieldName) : -1);
        fTitles.push_back(col.title.isEmpty() ? QString::fromStdString(col.fieldName) : col.title);
        fAlign.push_back(col.alignment);
      }
    }
    endResetModel();
  }

  int rowCount(const QModelIndex &parent = {}) const override {
    const TRecordCursor *c = fGrid.DataSource();
    return parent.isValid() || !c || !c->Active() ? 0 : c->RecordCount();
  }
  int columnCount(const QModelIndex &parent = {}) const override {
    return parent.isValid() ? 0 : int(fFields.size());
  }

  QVariant data(const QModelIndex &index, int role) const override {
    const TRecordCursor *c = fGrid.DataSource();
    if (!index.isValid() || !c || !c->Active())
      return {};
    const int recNo = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole: {
      const int field = fFields[index.column()];
      return field < 0 ? QVariant() : QString::fromStdString(c->DisplayText(recNo, field));
    }
    case Qt::TextAlignmentRole:
      return int(fAlign[index.column()]);
    case Qt::BackgroundRole:
      if (Marked(recNo))
        return fGrid.palette().brush(QPalette::Highlight);
      return {};
    case Qt::ForegroundRole:
      if (Marked(recNo))
        return fGrid.palette().brush(QPalette::HighlightedText);
      return {};
    default:
      return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole)
      return {};
    if (orientation == Qt::Horizontal)
      return section >= 0 && section < int(fTitles.size()) ? fTitles[section] : QVariant();
    const TRecordCursor *c = fGrid.DataSource();
    // Marks the current record in the row header, so a scroll has to repaint that header too;
    // ShowCurrent does.
    return c && c->Active() && c->RecNo() == section + 1 ? QString(QChar(0x25B6)) : QString();
  }

  Qt::ItemFlags flags(const QModelIndex &index) const override {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

private:
  // Selected rows, and the cursor's row in a grid without multiple selection.
  bool Marked(int recNo) const {
    // data has already turned away a null or closed cursor, so c is used here without a test.
    const TRecordCursor *c = fGrid.DataSource();
    if (fGrid.Rules().SelectedRows().Contains(recNo))
      return true;
    return !fGrid.MultiSelect() && c->RecNo() == recNo;
  }

  TSDBGrid &fGrid;
  std::vector<int> fFields;
  std::vector<QString> fTitles;
  std::vector<Qt::Alignment> fAlign;
};

} // namespace rowpane::detail

TSDBGrid::TSDBGrid(QWidget *parent)
    : QTableView(parent), fModel(std::make_unique<rowpane::detail::TSDBGridModel>(*this)) {
  setModel(fModel.get());
  setSelectionMode(QAbstractItemView::NoSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setFocusPolicy(Qt::StrongFocus);
  setWordWrap(false);
  // UpdatePageRows divides by the default row height, so the rows must all keep it; hence the
  // fixed resize mode.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setMinimumWidth(14);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (OnTitleClick)
      OnTitleClick(section);
  });
}

TSDBGrid::~TSDBGrid() {
  // The cursor holds a plain pointer to this grid and is not owned, so it must still exist here to
  // be told to let go.
  if (auto *c = fRules.Cursor())
    c->RemoveListener(this);
  // The view must drop the model before the model goes.
  setModel(nullptr);
}

void TSDBGrid::SetDataSource(TRecordCursor *cursor) {
  if (cursor == fRules.Cursor())
    return;
  if (auto *old = fRules.Cursor())
    old->RemoveListener(this);
  fRules.SetCursor(cursor);
  if (cursor)
    cursor->AddListener(this);
  DataChanged();
}

void TSDBGrid::SetColumns(std::vector<TSDBGridColumn> columns) {
  fColumns = std::move(columns);
  ApplyColumns();
}

void TSDBGrid::SetMultiSelect(bool on) {
  fRules.SetMultiSelect(on);
  viewport()->update();
}

void TSDBGrid::SetShowTitles(bool on) { horizontalHeader()->setVisible(on); }

void TSDBGrid::SetShowIndicator(bool on) {
  fShowIndicator = on;
  verticalHeader()->setVisible(on);
}

void TSDBGrid::DataChanged() {
  // Rows are selected by record number, and a number may stand for another record once the data
  // has changed.
  fRules.SelectedRows().Clear();
  ApplyColumns();
}

void TSDBGrid::ApplyColumns() {
  // The model must have its new columns before they can be hidden or sized by index.
  fModel->Reset();
  for (int i = 0; i < int(fColumns.size()); ++i) {
    setColumnHidden(i, !fColumns[i].visible);
    if (fColumns[i].width >= 0)
      setColumnWidth(i, fColumns[i].width);
  }
  ShowCurrent();
}

void TSDBGrid::ShowCurrent() {
  const TRecordCursor *c = fRules.Cursor();
  viewport()->update();
  verticalHeader()->viewport()->update();
  if (!c || !c->Active() || c->RecNo() < 1 || fModel->columnCount() == 0)
    return;
  // Looks for the first column that shows, so that scrollTo gets a visible cell. With columns 0
  // and 1 of four hidden this stops at 2; with all hidden it ends on the last.
  int column = 0;
  while (column < fModel->columnCount() - 1 && isColumnHidden(column))
    ++column;
  const QModelIndex index = fModel->index(c->RecNo() - 1, column);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index);
}

void TSDBGrid::UpdatePageRows() {
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  // A viewport 210 pixels high with rows of 20 gives a page of 10 records; one lower than a single
  // row still gives 1.
  fRules.SetPageRows(std::max(1, viewport()->height() / rowHeight));
}

void TSDBGrid::CursorScrolled(TRecordCursor &) { ShowCurrent(); }

void TSDBGrid::CursorDataChanged(TRecordCursor &) { DataChanged(); }

int TSDBGrid::RecordAt(int X, int Y) const {
  const QModelIndex index = indexAt(QPoint(X, Y));
  return index.isValid() ? index.row() + 1 : 0;
}

QPoint TSDBGrid::RecordPoint(int recNo, int column) const {
  const QModelIndex index = fModel->index(recNo - 1, column);
  if (!index.isValid())
    return {-1, -1};
  return visualRect(index).center();
}

TShiftState TSDBGrid::ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier)
    s |= ssShift;
  if (modifiers & Qt::ControlModifier)
    s |= ssCtrl;
  if (modifiers & Qt::AltModifier)
    s |= ssAlt;
  if (buttons & Qt::LeftButton)
    s |= ssLeft;
  if (buttons & Qt::RightButton)
    s |= ssRight;
  if (buttons & Qt::MiddleButton)
    s |= ssMiddle;
  return s;
}

namespace {
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
  case Qt::RightButton:
    return TMouseButton::mbRight;
  case Qt::MiddleButton:
    return TMouseButton::mbMiddle;
  default:
    return TMouseButton::mbLeft;
  }
}
} // namespace

bool TSDBGrid::DoMouseWheelDown(TShiftState shift) {
  const bool handled = fRules.DoMouseWheelDown(shift);
  viewport()->update();
  return handled;
}

bool TSDBGrid::DoMouseWheelUp(TShiftState shift) {
  const bool handled = fRules.DoMouseWheelUp(shift);
  viewport()->update();
  return handled;
}

void TSDBGrid::MouseDown(TMouseButton button, TShiftState shift, int X, int Y) {
  fRules.MouseDown(button, shift, RecordAt(X, Y));
  // A Ctrl click on the current row changes its mark without a scroll, so CursorScrolled alone
  // would not repaint it.
  viewport()->update();
}

void TSDBGrid::MouseUp(TMouseButton button, TShiftState shift, int X, int Y) {
  fRules.MouseUp(button, shift, RecordAt(X, Y));
  viewport()->update();
}

void TSDBGrid::KeyDown(int &key, TShiftState shift) {
  // Copied over before each key, so a handler set or replaced on the grid takes effect with the
  // next one.
  fRules.OnKeyDown = OnKeyDown;
  fRules.KeyDown(key, shift);
  viewport()->update();
}

void TSDBGrid::KeyUp(int &key, TShiftState shift) {
  fRules.OnKeyUp = OnKeyUp;
  fRules.KeyUp(key, shift);
  viewport()->update();
}

void TSDBGrid::wheelEvent(QWheelEvent *event) {
  const TRecordCursor *c = fRules.Cursor();
  if (!c || !c->Active()) {
    event->ignore();
    return;
  }
  // Shift turns the wheel sideways on some systems.
  int delta = event->angleDelta().y();
  if (delta == 0)
    delta = event->angleDelta().x();
  const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
  // Qt reports 120 units for one notch, and finer devices send less at a time, so the rest is
  // carried over: three events of 50 add up to 150, which makes one step up and leaves 30. A delta
  // of -360 makes three separate steps down, so each record passed is reported.
  fWheelRemainder += delta;
  while (fWheelRemainder >= 120) {
    fWheelRemainder -= 120;
    DoMouseWheelUp(shift);
  }
  while (fWheelRemainder <= -120) {
    fWheelRemainder += 120;
    DoMouseWheelDown(shift);
  }
  event->accept();
}

void TSDBGrid::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->pos();
  // Read before MouseDown, which can scroll the view and put another row under the pointer.
  fPressedRecNo = RecordAt(p.x(), p.y());
  MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
  event->accept();
}

void TSDBGrid::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint p = event->pos();
  MouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
  const TRecordCursor *c = fRules.Cursor();
  const QModelIndex index = indexAt(p);
  // A cell click needs press and release on the same record; the column is the one under the
  // release. A press off the rows stored 0, which no valid index can match, as row + 1 is at least
  // 1.
  if (event->button() == Qt::LeftButton && c && c->Active() && index.isValid() &&
      index.row() + 1 == fPressedRecNo && OnCellClick)
    OnCellClick(index.column());
  fPressedRecNo = 0;
  event->accept();
}

void TSDBGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  const QPoint p = event->pos();
  // Qt sends the second press of a double click here and not to mousePressEvent, so the press work
  // is repeated; the release that follows can then report another cell click.
  fPressedRecNo = RecordAt(p.x(), p.y());
  MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()) | ssDouble, p.x(),
            p.y());
  const TRecordCursor *c = fRules.Cursor();
  if (event->button() == Qt::LeftButton && c && c->Active() && OnDblClick)
    OnDblClick();
  event->accept();
}

void TSDBGrid::mouseMoveEvent(QMouseEvent *event) {
  // No drag selection: rows are chosen by clicks, keys and the wheel only.
  event->accept();
}

void TSDBGrid::keyPressEvent(QKeyEvent *event) {
  int key = event->key();
  const TShiftState shift = ShiftOf(event->modifiers());
  const TRecordCursor *c = fRules.Cursor();
  KeyDown(key, shift);
  // Tested after KeyDown, so a key that a handler replaced counts as its new value, and 0 counts
  // as handled. Home and End belong to the grid only with Ctrl, and A only with Ctrl+Shift; plain
  // Ctrl+A is passed on.
  const bool navigation = key == Key_Up || key == Key_Down || key == Key_PageUp || key == Key_PageDown ||
                          ((key == Key_Home || key == Key_End) && (shift & ssCtrl)) ||
                          (key == Key_A && (shift & ssShift) && (shift & ssCtrl));
  if (c && c->Active() && (key == 0 || navigation)) {
    event->accept();
    return;
  }
  // QWidget's handler and not QTableView's, whose own arrow keys and keyboard search would act
  // beside the rules.
  QWidget::keyPressEvent(event);
}

void TSDBGrid::keyReleaseEvent(QKeyEvent *event) {
  // A held key makes Qt send repeated releases; skipping them leaves KeyUp, and with it the anchor
  // or Shift range, to the moment the key is let go.
  if (event->isAutoRepeat()) {
    event->accept();
    return;
  }
  int key = event->key();
  KeyUp(key, ShiftOf(event->modifiers()));
  QWidget::keyReleaseEvent(event);
}

void TSDBGrid::resizeEvent(QResizeEvent *event) {
  QTableView::resizeEvent(event);
  UpdatePageRows();
}
