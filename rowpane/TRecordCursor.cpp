/*
 * Adds scroll reports to the record moves and implements a cursor over rows in memory. Each public
 * move runs its raw Do counterpart inside Scroll, which tells the listeners when the record number
 * came out different; opening, closing or replacing the rows reports a data change instead. The
 * list cursor keeps a 0-based fCurrent and two end flags, while callers see 1-based record
 * numbers, with 0 for none.
 */
#include "rowpane/TRecordCursor.h"

#include <algorithm>

TRecordCursor::~TRecordCursor() = default;

// The report depends on the record number alone: Next on the last record changes only the end flag
// and tells nobody, and a MoveBy over five records reports once.
template <class Move> void TRecordCursor::Scroll(Move move) {
  const int before = RecNo();
  move();
  if (RecNo() != before)
    NotifyScrolled();
}

void TRecordCursor::First() {
  Scroll([this] { DoFirst(); });
}
void TRecordCursor::Last() {
  Scroll([this] { DoLast(); });
}
void TRecordCursor::Next() {
  Scroll([this] { DoNext(); });
}
void TRecordCursor::Prior() {
  Scroll([this] { DoPrior(); });
}
int TRecordCursor::MoveBy(int n) {
  int moved = 0;
  Scroll([&] { moved = DoMoveBy(n); });
  return moved;
}
bool TRecordCursor::SetRecNo(int n) {
  bool ok = false;
  Scroll([&] { ok = DoSetRecNo(n); });
  return ok;
}

int TRecordCursor::FieldIndex(const std::string &name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (FieldName(i) == name)
      return i;
  return -1;
}

void TRecordCursor::AddListener(TRecordCursorListener *l) {
  if (l && std::find(fListeners.begin(), fListeners.end(), l) == fListeners.end())
    fListeners.push_back(l);
}

void TRecordCursor::RemoveListener(TRecordCursorListener *l) {
  fListeners.erase(std::remove(fListeners.begin(), fListeners.end(), l), fListeners.end());
}

void TRecordCursor::NotifyScrolled() {
  // A copy: a listener may detach itself while being told.
  const auto listeners = fListeners;
  for (auto *l : listeners)
    l->CursorScrolled(*this);
}

void TRecordCursor::NotifyDataChanged() {
  const auto listeners = fListeners;
  for (auto *l : listeners)
    l->CursorDataChanged(*this);
}

// ---- The list cursor

TListRecordCursor::TListRecordCursor(std::vector<std::string> fieldNames) : fNames(std::move(fieldNames)) {}

void TListRecordCursor::SetRows(std::vector<std::vector<std::string>> rows) {
  fRows = std::move(rows);
  fActive = true;
  fCurrent = 0;
  fBof = true;
  fEof = fRows.empty();
  NotifyDataChanged();
}

void TListRecordCursor::Open() {
  if (fActive)
    return;
  fActive = true;
  fCurrent = 0;
  fBof = true;
  fEof = fRows.empty();
  NotifyDataChanged();
}

// The rows stay, but RecNo gives 0 until Open, which starts again at the first row.
void TListRecordCursor::Close() {
  if (!fActive)
    return;
  fActive = false;
  fBof = fEof = true;
  NotifyDataChanged();
}

std::string TListRecordCursor::FieldName(int field) const {
  return field >= 0 && field < int(fNames.size()) ? fNames[field] : std::string();
}

std::string TListRecordCursor::DisplayText(int recNo, int field) const {
  if (!fActive || recNo < 1 || recNo > int(fRows.size()))
    return {};
  const auto &row = fRows[recNo - 1];
  return field >= 0 && field < int(row.size()) ? row[field] : std::string();
}

void TListRecordCursor::DoFirst() {
  fCurrent = 0;
  fBof = true;
  fEof = fRows.empty() || !fActive;
}

void TListRecordCursor::DoLast() {
  fCurrent = fRows.empty() ? 0 : int(fRows.size()) - 1;
  fEof = true;
  fBof = fRows.empty() || !fActive;
}

void TListRecordCursor::DoNext() {
  if (!fActive || fRows.empty()) {
    fEof = true;
    return;
  }
  // Reaching the last row leaves fEof false; a further Next, which cannot move, sets it.
  if (fCurrent + 1 < int(fRows.size())) {
    ++fCurrent;
    fBof = false;
    fEof = false;
  } else {
    fEof = true;
  }
}

void TListRecordCursor::DoPrior() {
  if (!fActive || fRows.empty()) {
    fBof = true;
    return;
  }
  if (fCurrent > 0) {
    --fCurrent;
    fEof = false;
    fBof = false;
  } else {
    fBof = true;
  }
}

// With ten rows and the cursor on record 8, n = 5 steps to 9 and 10, then the third DoNext stays
// put and sets fEof, so the result is 2. Moves back count as negative. A closed or empty list has
// both flags set, so neither loop runs.
int TListRecordCursor::DoMoveBy(int n) {
  int moved = 0;
  while (n > 0 && !fEof) {
    const int before = fCurrent;
    DoNext();
    if (fCurrent == before)
      break;
    ++moved;
    --n;
  }
  while (n < 0 && !fBof) {
    const int before = fCurrent;
    DoPrior();
    if (fCurrent == before)
      break;
    --moved;
    ++n;
  }
  return moved;
}

bool TListRecordCursor::DoSetRecNo(int n) {
  if (!fActive || n < 1 || n > int(fRows.size()))
    return false;
  fCurrent = n - 1;
  // Both flags clear even when n is the first or last record; a later move past that end sets its
  // flag.
  fBof = fEof = false;
  return true;
}
