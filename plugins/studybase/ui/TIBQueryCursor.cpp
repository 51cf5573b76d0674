/*
 * Sends moves and state questions on to the query, but serves names and texts from string copies,
 * so DisplayText never shifts the query's record. Open and Close both end in Refresh, which
 * rebuilds the copies and notifies the listeners. The cursor also listens to itself through
 * fRelay, which is how a scroll reaches AfterScroll.
 */
#include "plugins/studybase/ui/TIBQueryCursor.h"

#include "platform/db/IBQuery.h"

void TIBQueryCursor::Relay::CursorScrolled(TRecordCursor &) {
  if (owner->AfterScroll)
    owner->AfterScroll();
}

TIBQueryCursor::TIBQueryCursor(plat::TIBQuery &query) : fQuery(query) {
  fRelay.owner = this;
  AddListener(&fRelay);
  if (fQuery.Active())
    Refresh();
}

TIBQueryCursor::~TIBQueryCursor() { RemoveListener(&fRelay); }

void TIBQueryCursor::Open() {
  fQuery.Open();
  Refresh();
}

void TIBQueryCursor::Close() {
  fQuery.Close();
  Refresh();
}

void TIBQueryCursor::Refresh() {
  fNames.clear();
  fRows.clear();
  if (fQuery.Active()) {
    // Copying the rows moves the query's own record, so its place is kept and put back afterwards.
    // A number below 1 means there was no current record, and the query then goes to the first
    // one.
    const int64_t at = fQuery.RecNo();
    fQuery.FetchAll();
    for (int i = 0; i < fQuery.FieldCount(); ++i)
      fNames.push_back(fQuery.Fields(i).Name());
    fRows.reserve(size_t(fQuery.RecordCount()));
    for (int64_t r = 1; r <= fQuery.RecordCount(); ++r) {
      fQuery.SetRecNo(r);
      std::vector<std::string> row;
      row.reserve(fNames.size());
      for (int i = 0; i < fQuery.FieldCount(); ++i)
        row.push_back(fQuery.Fields(i).AsString());
      fRows.push_back(std::move(row));
    }
    if (at >= 1)
      fQuery.SetRecNo(at);
    else
      fQuery.First();
  }
  NotifyDataChanged();
}

bool TIBQueryCursor::Active() const { return fQuery.Active(); }
int TIBQueryCursor::RecNo() const { return Active() ? int(fQuery.RecNo()) : 0; }
bool TIBQueryCursor::Eof() const { return !Active() || fQuery.Eof(); }
bool TIBQueryCursor::Bof() const { return !Active() || fQuery.Bof(); }

std::string TIBQueryCursor::FieldName(int field) const {
  return field >= 0 && field < int(fNames.size()) ? fNames[size_t(field)] : std::string();
}

std::string TIBQueryCursor::DisplayText(int recNo, int field) const {
  if (!Active() || recNo < 1 || recNo > int(fRows.size()))
    return {};
  // Record numbers start at 1 and the vector at 0, so record 3 is fRows[2]. Numbers outside the
  // copy have already been answered with an empty text.
  const auto &row = fRows[size_t(recNo - 1)];
  return field >= 0 && field < int(row.size()) ? row[size_t(field)] : std::string();
}

void TIBQueryCursor::DoFirst() {
  if (Active())
    fQuery.First();
}
void TIBQueryCursor::DoLast() {
  if (Active())
    fQuery.Last();
}
void TIBQueryCursor::DoNext() {
  if (Active())
    fQuery.Next();
}
void TIBQueryCursor::DoPrior() {
  if (Active())
    fQuery.Prior();
}
int TIBQueryCursor::DoMoveBy(int n) { return Active() ? int(fQuery.MoveBy(n)) : 0; }
bool TIBQueryCursor::DoSetRecNo(int n) { return Active() && fQuery.SetRecNo(n); }
