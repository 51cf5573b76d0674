#pragma once
// A query of the database layer as the record cursor of a scrolling grid:
// the moves go to the query, so the code around the grid reads the current
// record's fields from the query itself; the grid's texts come from a copy
// of every row made when the query is (re)opened through the cursor.

#include "rowpane/TRecordCursor.h"

#include <functional>
#include <string>
#include <vector>

namespace plat {
class TIBQuery;
}

class TIBQueryCursor : public TRecordCursor {
public:
  // The query is not owned and must outlive the cursor.
  explicit TIBQueryCursor(plat::TIBQuery &query);
  ~TIBQueryCursor() override;

  plat::TIBQuery &Query() const { return fQuery; }
  // Runs the query's select and shows its rows.
  void Open();
  void Close();
  // After the query was opened, closed or re-run directly: fetches every row
  // and tells the grids.
  void Refresh();

  // Runs after every move that changed the current record.
  std::function<void()> AfterScroll;

  bool Active() const override;
  int RecordCount() const override { return Active() ? int(fRows.size()) : 0; }
  int RecNo() const override;
  bool Eof() const override;
  bool Bof() const override;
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
  struct Relay : TRecordCursorListener {
    TIBQueryCursor *owner = nullptr;
    void CursorScrolled(TRecordCursor &) override;
    void CursorDataChanged(TRecordCursor &) override {}
  };
  plat::TIBQuery &fQuery;
  Relay fRelay;
  std::vector<std::string> fNames;
  std::vector<std::vector<std::string>> fRows;
};
