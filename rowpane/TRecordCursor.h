#pragma once
// The records a grid shows and moves through: a dataset seen through one
// current record, addressed by record number (1-based, 0 when there is no
// record). The grid knows nothing of where the records come from; a database
// layer, or a plain list, implements this.

#include <string>
#include <vector>

class TRecordCursor;

// Told when the cursor's current record changes (a scroll) and when its
// records change as a whole (opened, closed, refreshed).
class TRecordCursorListener {
public:
  virtual ~TRecordCursorListener() = default;
  virtual void CursorScrolled(TRecordCursor &cursor) = 0;
  virtual void CursorDataChanged(TRecordCursor &cursor) = 0;
};

class TRecordCursor {
public:
  TRecordCursor() = default;
  TRecordCursor(const TRecordCursor &) = delete;
  TRecordCursor &operator=(const TRecordCursor &) = delete;
  virtual ~TRecordCursor();

  // False while the dataset is closed.
  virtual bool Active() const = 0;
  virtual int RecordCount() const = 0;
  virtual int RecNo() const = 0;
  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;

  // The moves; each that changes the current record reports a scroll.
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves by n records (negative: back) and returns the records moved.
  int MoveBy(int n);
  // Stands on record n when it exists; false otherwise.
  bool SetRecNo(int n);

  // The dataset's fields, by index.
  virtual int FieldCount() const = 0;
  virtual std::string FieldName(int field) const = 0;
  // -1 when there is no such field.
  int FieldIndex(const std::string &name) const;
  // The display text of a field of any record, without moving the cursor.
  virtual std::string DisplayText(int recNo, int field) const = 0;

  void AddListener(TRecordCursorListener *l);
  void RemoveListener(TRecordCursorListener *l);

  // For implementations whose records changed behind the moves above
  // (opened, closed, re-run): tells every listener.
  void NotifyDataChanged();

protected:
  // The raw moves; the public ones add the scroll report.
  virtual void DoFirst() = 0;
  virtual void DoLast() = 0;
  virtual void DoNext() = 0;
  virtual void DoPrior() = 0;
  virtual int DoMoveBy(int n) = 0;
  virtual bool DoSetRecNo(int n) = 0;
  void NotifyScrolled();

private:
  template <class Move> void Scroll(Move move);
  std::vector<TRecordCursorListener *> fListeners;
};

// A cursor over rows held in memory: lists that do not come from a query,
// and tests.
class TListRecordCursor : public TRecordCursor {
public:
  explicit TListRecordCursor(std::vector<std::string> fieldNames = {});
  // Replaces the rows (each with one text per field), opens the cursor on
  // the first row and reports the change.
  void SetRows(std::vector<std::vector<std::string>> rows);
  void Open();
  void Close();

  bool Active() const override { return fActive; }
  int RecordCount() const override { return fActive ? int(fRows.size()) : 0; }
  int RecNo() const override { return fActive && !fRows.empty() ? fCurrent + 1 : 0; }
  bool Eof() const override { return fEof; }
  bool Bof() const override { return fBof; }
  int FieldCount() const override { return int(fNames.size()); }
  std::string FieldName(int field) const override;
  std::string DisplayText(int recNo, int field) const override;

protected:
  void DoFirst() override;
  void DoLast() override;
  void DoNext() override;
  void DoPrior() override;
  int DoMoveBy(int n) override;
  bool DoSetRecNo(int n) override;

private:
  std::vector<std::string> fNames;
  std::vector<std::vector<std::string>> fRows;
  int fCurrent = 0;
  bool fActive = false;
  bool fEof = true;
  bool fBof = true;
};
