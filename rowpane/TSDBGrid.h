#pragma once
// The scrolling database grid: a grid of the records of a record cursor, one
// row per record, whose wheel moves the cursor one record per step (so the
// dataset reports a scroll for every row passed) and where Shift extends a
// selection of rows from an anchor record, by clicks, arrow keys or the
// wheel; Ctrl+Shift+A selects every record. The rules are TSDBGridRules; this
// widget shows the records and hands it the events.

#include "rowpane/SDBGridRules.h"
#include "rowpane/TRecordCursor.h"

#include <QString>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rowpane::detail {
class TSDBGridModel;
}

// One shown column, bound to a field of the cursor by name.
struct TSDBGridColumn {
  std::string fieldName;
  QString title;  // empty: the field name
  int width = -1; // pixels; -1: the default width
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool visible = true;
};

class TSDBGrid : public QTableView, private TRecordCursorListener {
  Q_OBJECT
public:
  explicit TSDBGrid(QWidget *parent = nullptr);
  ~TSDBGrid() override;

  // The grid's data source; not owned, and it must outlive the grid or be
  // replaced first. Null shows nothing.
  void SetDataSource(TRecordCursor *cursor);
  TRecordCursor *DataSource() const { return fRules.Cursor(); }

  // Without columns every field is shown under its name.
  void SetColumns(std::vector<TSDBGridColumn> columns);
  const std::vector<TSDBGridColumn> &Columns() const { return fColumns; }

  // Options of the plain grid. Rows are always selected whole.
  void SetMultiSelect(bool on);
  bool MultiSelect() const { return fRules.MultiSelect(); }
  void SetReadOnly(bool on) { fReadOnly = on; }
  bool ReadOnly() const { return fReadOnly; }
  void SetShowTitles(bool on);
  void SetShowIndicator(bool on);

  TSelectedRows &SelectedRows() { return fRules.SelectedRows(); }
  int Anchor() const { return fRules.Anchor(); }
  const TSDBGridRules &Rules() const { return fRules; }

  // The grid's handlers, callable as the event wiring calls them; X and Y
  // in the viewport's coordinates.
  bool DoMouseWheelDown(TShiftState shift);
  bool DoMouseWheelUp(TShiftState shift);
  void MouseDown(TMouseButton button, TShiftState shift, int X, int Y);
  void MouseUp(TMouseButton button, TShiftState shift, int X, int Y);
  void KeyDown(int &key, TShiftState shift);
  void KeyUp(int &key, TShiftState shift);

  // The record of the data row at a viewport point, 0 when there is none.
  int RecordAt(int X, int Y) const;
  // The viewport point at the middle of a record's row (for tests and
  // drag code); (-1, -1) when the record is not in the grid.
  QPoint RecordPoint(int recNo, int column = 0) const;

  // User events. Columns are indexes into Columns() (or the fields when no
  // columns are set).
  std::function<void(int column)> OnTitleClick;
  std::function<void(int column)> OnCellClick;
  std::function<void()> OnDblClick;
  std::function<void(int &key, TShiftState shift)> OnKeyDown;
  std::function<void(int &key, TShiftState shift)> OnKeyUp;

  // Re-reads the records after the data source changed without telling.
  void DataChanged();

  static TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

protected:
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void CursorScrolled(TRecordCursor &cursor) override;
  void CursorDataChanged(TRecordCursor &cursor) override;
  void ApplyColumns();
  void ShowCurrent();
  void UpdatePageRows();

  TSDBGridRules fRules;
  std::vector<TSDBGridColumn> fColumns;
  std::unique_ptr<rowpane::detail::TSDBGridModel> fModel;
  bool fReadOnly = true;
  bool fShowIndicator = true;
  int fWheelRemainder = 0;
  int fPressedRecNo = 0;
};
