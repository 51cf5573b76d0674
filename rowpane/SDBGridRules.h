#pragma once
// What the scrolling grid does with the wheel, the mouse and the keys, as
// plain code on a record cursor and the grid's selected rows: the wheel moves
// one record per step, Shift extends a selection from an anchor record, and
// Ctrl+Shift+A selects every record. The plain grid's own handling that these
// rules run as "inherited" (a click moves the cursor and, in a multi-select
// grid, selects the row or toggles it with Ctrl; the navigation keys move the
// cursor) is here too, so that the widget only translates events.

#include "rowpane/TRecordCursor.h"

#include <functional>
#include <set>
#include <vector>

// Modifier and button flags of an input event.
enum TShiftFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
using TShiftState = unsigned;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Key codes as the widget toolkit numbers them (letters are their upper-case
// character codes, so "A" is 65).
namespace SDBGridKeys {
constexpr int Key_A = 0x41;
constexpr int Key_Home = 0x01000010;
constexpr int Key_End = 0x01000011;
constexpr int Key_Left = 0x01000012;
constexpr int Key_Up = 0x01000013;
constexpr int Key_Right = 0x01000014;
constexpr int Key_Down = 0x01000015;
constexpr int Key_PageUp = 0x01000016;
constexpr int Key_PageDown = 0x01000017;
constexpr int Key_Shift = 0x01000020;
constexpr int Key_Control = 0x01000021;
constexpr int Key_Meta = 0x01000022;
constexpr int Key_Alt = 0x01000023;
} // namespace SDBGridKeys

class TSDBGridRules;

// The grid's selected rows, by record number.
class TSelectedRows {
public:
  explicit TSelectedRows(const TSDBGridRules &owner) : fOwner(owner) {}
  int Count() const { return int(fRows.size()); }
  bool Contains(int recNo) const { return fRows.count(recNo) != 0; }
  // In record-number order.
  std::vector<int> Items() const { return {fRows.begin(), fRows.end()}; }
  bool CurrentRowSelected() const;
  // Ignored in a grid without multiple selection, or without a current record.
  void SetCurrentRowSelected(bool selected);
  void Clear() { fRows.clear(); }

private:
  const TSDBGridRules &fOwner;
  std::set<int> fRows;
};

class TSDBGridRules {
public:
  TSDBGridRules();
  TSDBGridRules(const TSDBGridRules &) = delete;
  TSDBGridRules &operator=(const TSDBGridRules &) = delete;

  void SetCursor(TRecordCursor *cursor) { fCursor = cursor; }
  TRecordCursor *Cursor() const { return fCursor; }
  void SetMultiSelect(bool on);
  bool MultiSelect() const { return fMultiSelect; }
  // Records a page key moves.
  void SetPageRows(int rows) { fPageRows = rows < 1 ? 1 : rows; }

  TSelectedRows &SelectedRows() { return fSelected; }
  const TSelectedRows &SelectedRows() const { return fSelected; }
  // The record a Shift selection starts at; -1 before the first unshifted move.
  int Anchor() const { return fAnchor; }

  // One wheel step each; true when handled (always, with an open dataset).
  bool DoMouseWheelDown(TShiftState shift);
  bool DoMouseWheelUp(TShiftState shift);
  // clickedRecNo: the record of the data row under the pointer, 0 when the
  // pointer is not on a data row (title row, empty area).
  void MouseDown(TMouseButton button, TShiftState shift, int clickedRecNo);
  void MouseUp(TMouseButton button, TShiftState shift, int clickedRecNo);
  // key may be set to 0 by the key handlers, which stops the navigation.
  void KeyDown(int &key, TShiftState shift);
  void KeyUp(int &key, TShiftState shift);

  // The grid's user events: OnKeyDown runs inside the inherited key-down
  // before the navigation, OnKeyUp first thing in the key-up, before the
  // anchor or the Shift range is updated.
  std::function<void(int &key, TShiftState shift)> OnKeyDown;
  std::function<void(int &key, TShiftState shift)> OnKeyUp;

private:
  bool Open() const;
  void InheritedMouseDown(TMouseButton button, TShiftState shift, int clickedRecNo);
  void InheritedKeyDown(int &key, TShiftState shift);
  // Gives every record from `from` to `to` the state, ending on `to`.
  void MarkRange(int from, int to, bool state);
  void EnsureAnchor();

  TRecordCursor *fCursor = nullptr;
  bool fMultiSelect = false;
  int fPageRows = 10;
  int fAnchor = -1;
  bool fRangeState = false;
  int fKeyDownRecNo = 0;
  TSelectedRows fSelected;
};
