/*
 * Drives the selection rules without a widget, over a list cursor of ten records, and checks the
 * selected rows, the cursor, the anchor and the number of scrolls. A table of step sequences,
 * played by Apply as whole clicks, key strokes and wheel steps, covers how selections grow, shrink
 * and clear. The other tests look at scroll reports, a closed or absent dataset, the moment the
 * key-up handler runs, and a grid with single selection.
 */
#include "rowpane/SDBGridRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SDBGridKeys;

namespace {

struct ScrollCounter : TRecordCursorListener {
  int scrolls = 0;
  void CursorScrolled(TRecordCursor &) override { ++scrolls; }
  void CursorDataChanged(TRecordCursor &) override {}
};

enum class Act { Click, RightClick, WheelDown, WheelUp, Key };
struct Step {
  Act act;
  TShiftState shift = 0;
  int arg = 0; // record clicked or key pressed
};

struct Case {
  const char *name;
  std::vector<Step> steps;
  std::vector<int> selected;
  int cursor;
};

std::vector<std::vector<std::string>> TenRecords() {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 10; ++i)
    rows.push_back({std::to_string(i)});
  return rows;
}

// Plays a click or key as its press and release together, since the key rules update the anchor
// and Shift range in the release.
void Apply(TSDBGridRules &rules, const Step &s) {
  switch (s.act) {
  case Act::Click:
    rules.MouseDown(TMouseButton::mbLeft, s.shift, s.arg);
    rules.MouseUp(TMouseButton::mbLeft, s.shift, s.arg);
    break;
  case Act::RightClick:
    rules.MouseDown(TMouseButton::mbRight, s.shift, s.arg);
    rules.MouseUp(TMouseButton::mbRight, s.shift, s.arg);
    break;
  case Act::WheelDown:
    // True is expected even where no record is left to move to, as in the case that wheels on at
    // record 10.
    EXPECT_TRUE(rules.DoMouseWheelDown(s.shift));
    break;
  case Act::WheelUp:
    EXPECT_TRUE(rules.DoMouseWheelUp(s.shift));
    break;
  case Act::Key: {
    int key = s.arg;
    rules.KeyDown(key, s.shift);
    // KeyDown takes the key by reference and may zero it; the release must carry the real key.
    key = s.arg;
    rules.KeyUp(key, s.shift);
    break;
  }
  }
}

Step Click(int r, TShiftState s = 0) { return {Act::Click, s, r}; }
Step Right(int r, TShiftState s = 0) { return {Act::RightClick, s, r}; }
Step Down(TShiftState s = 0) { return {Act::WheelDown, s, 0}; }
Step Up(TShiftState s = 0) { return {Act::WheelUp, s, 0}; }
Step Key(int k, TShiftState s = 0) { return {Act::Key, s, k}; }

} // namespace

TEST(SDBGridRules, SequencesOnTenRecords) {
  // Each case starts on record 1 with nothing selected. Ctrl+Shift on record 5 with 3 to 6
  // selected clears 3, 4 and 5 and leaves 6, because row 5 was already selected. Wheel and arrows
  // differ: after a plain wheel to 3, one Shift step selects 4 alone, while after a plain arrow to
  // 5, one Shift arrow selects 5 and 6. A right click on record 3 inside 2 to 4 moves nothing, so
  // the cursor stays on 4.
  const std::vector<Case> cases = {
      {"shift click extends from the clicked anchor", {Click(3), Click(6, ssShift)}, {3, 4, 5, 6}, 6},
      {"second shift click clears and ranges from the same anchor",
       {Click(3), Click(6, ssShift), Click(1, ssShift)},
       {1, 2, 3},
       1},
      {"ctrl shift click on a selected row clears anchor to it",
       {Click(3), Click(6, ssShift), Click(5, ssShift | ssCtrl)},
       {6},
       5},
      {"ctrl click toggles without clearing", {Click(2), Click(5, ssCtrl), Click(7, ssCtrl)}, {2, 5, 7}, 7},
      {"plain wheel moves one record per step and keeps no selection", {Click(3), Down(), Down()}, {}, 5},
      {"shift wheel selects the rows passed", {Click(3), Down(ssShift), Down(ssShift)}, {3, 4, 5}, 5},
      {"shift wheel back deselects them again",
       {Click(3), Down(ssShift), Down(ssShift), Up(ssShift), Up(ssShift)},
       {3},
       3},
      {"shift wheel up from the anchor", {Click(6), Up(ssShift), Up(ssShift)}, {4, 5, 6}, 4},
      {"shift wheel after a plain wheel anchors where the wheel stopped",
       {Click(1), Down(), Down(), Down(ssShift)},
       {4},
       4},
      {"wheel stops at the last record", {Click(9), Down(), Down(), Down()}, {}, 10},
      {"right click outside the selection moves like a left click",
       {Click(2), Click(4, ssShift), Right(8)},
       {8},
       8},
      {"right click inside the selection keeps it", {Click(2), Click(4, ssShift), Right(3)}, {2, 3, 4}, 4},
      {"ctrl shift A selects all and keeps the cursor",
       {Click(4), Key(Key_A, ssCtrl | ssShift)},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       4},
      {"ctrl A alone passes on", {Click(4), Key(Key_A, ssCtrl)}, {4}, 4},
      {"plain arrow clears the selection and moves the anchor",
       {Click(4), Key(Key_Down), Key(Key_Down, ssShift)},
       {5, 6},
       6},
      {"shift arrows extend from the last unshifted position",
       {Click(5), Key(Key_Up, ssShift), Key(Key_Up, ssShift)},
       {3, 4, 5},
       3},
      {"shift arrow back shrinks the range",
       {Click(5), Key(Key_Down, ssShift), Key(Key_Down, ssShift), Key(Key_Up, ssShift)},
       {5, 6},
       6},
      {"a shift click before any unshifted move anchors at the current record",
       {Click(4, ssShift)},
       {1, 2, 3, 4},
       4},
      {"a click on the title row moves nothing", {Click(3), Click(0)}, {3}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TListRecordCursor cursor({"n"});
    cursor.SetRows(TenRecords());
    TSDBGridRules rules;
    rules.SetCursor(&cursor);
    // Off by default, and without it no row can be selected.
    rules.SetMultiSelect(true);
    for (const auto &s : c.steps)
      Apply(rules, s);
    EXPECT_EQ(rules.SelectedRows().Items(), c.selected);
    EXPECT_EQ(cursor.RecNo(), c.cursor);
  }
}

TEST(SDBGridRules, EachWheelStepReportsOneScroll) {
  TListRecordCursor cursor({"n"});
  cursor.SetRows(TenRecords());
  ScrollCounter counter;
  cursor.AddListener(&counter);
  TSDBGridRules rules;
  rules.SetCursor(&cursor);
  // Four steps from record 1 end on 5; plain steps carry the anchor along, and each is reported by
  // itself and not as one jump.
  for (int i = 0; i < 4; ++i)
    rules.DoMouseWheelDown(0);
  EXPECT_EQ(counter.scrolls, 4);
  EXPECT_EQ(cursor.RecNo(), 5);
  EXPECT_EQ(rules.Anchor(), 5);
  cursor.RemoveListener(&counter);
}

TEST(SDBGridRules, ClosedDatasetIgnoresEverything) {
  TListRecordCursor cursor({"n"});
  cursor.SetRows(TenRecords());
  TSDBGridRules rules;
  rules.SetCursor(&cursor);
  rules.SetMultiSelect(true);
  Apply(rules, Click(3));
  // Closing leaves the anchor and the selected row from the click, so the checks below can tell
  // that later events changed neither.
  cursor.Close();
  // Both handlers share this count, so 0 means neither ran.
  int keys = 0;
  rules.OnKeyDown = [&](int &, TShiftState) { ++keys; };
  rules.OnKeyUp = [&](int &, TShiftState) { ++keys; };
  EXPECT_FALSE(rules.DoMouseWheelDown(ssShift));
  EXPECT_FALSE(rules.DoMouseWheelUp(0));
  rules.MouseDown(TMouseButton::mbLeft, ssShift, 7);
  rules.MouseDown(TMouseButton::mbRight, 0, 8);
  int key = Key_A;
  rules.KeyDown(key, ssCtrl | ssShift);
  rules.KeyUp(key, ssShift);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(rules.Anchor(), 3);
  EXPECT_EQ(rules.SelectedRows().Items(), std::vector<int>{3});
  // Rules without a cursor answer as for a closed dataset, and the anchor keeps its starting -1.
  TSDBGridRules none;
  EXPECT_FALSE(none.DoMouseWheelDown(0));
  none.MouseDown(TMouseButton::mbLeft, 0, 1);
  EXPECT_EQ(none.Anchor(), -1);
}

TEST(SDBGridRules, KeyUpHandlerRunsBeforeTheAnchorMoves) {
  TListRecordCursor cursor({"n"});
  cursor.SetRows(TenRecords());
  TSDBGridRules rules;
  rules.SetCursor(&cursor);
  Apply(rules, Click(2));
  int anchorSeen = 0;
  // When the handler runs, the cursor is already on 3 but the anchor is still 2; it follows after
  // the handler returns.
  rules.OnKeyUp = [&](int &, TShiftState) { anchorSeen = rules.Anchor(); };
  int key = Key_Down;
  rules.KeyDown(key, 0);
  rules.KeyUp(key, 0);
  EXPECT_EQ(anchorSeen, 2);
  EXPECT_EQ(rules.Anchor(), 3);
  // A handler that swallows a key stops the navigation.
  rules.OnKeyDown = [](int &k, TShiftState) { k = 0; };
  key = Key_Down;
  rules.KeyDown(key, 0);
  EXPECT_EQ(cursor.RecNo(), 3);
}

TEST(SDBGridRules, SingleSelectionGridKeepsNoRowsSelected) {
  TListRecordCursor cursor({"n"});
  cursor.SetRows(TenRecords());
  ScrollCounter counter;
  cursor.AddListener(&counter);
  TSDBGridRules rules;
  rules.SetCursor(&cursor);
  // Multiple selection is left off. The moves 1 to 2, 2 to 5 and 5 to 6 are one scroll each, which
  // makes the 3 expected below.
  Apply(rules, Click(2));
  Apply(rules, Click(5, ssShift));
  Apply(rules, Down(ssShift));
  EXPECT_EQ(rules.SelectedRows().Count(), 0);
  EXPECT_EQ(cursor.RecNo(), 6);
  // One scroll per move, no walks through the range.
  EXPECT_EQ(counter.scrolls, 3);
  cursor.RemoveListener(&counter);
}
