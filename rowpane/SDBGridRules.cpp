#include "rowpane/SDBGridRules.h"

using namespace SDBGridKeys;

bool TSelectedRows::CurrentRowSelected() const {
  const TRecordCursor *c = fOwner.Cursor();
  return c && c->Active() && Contains(c->RecNo());
}

void TSelectedRows::SetCurrentRowSelected(bool selected) {
  const TRecordCursor *c = fOwner.Cursor();
  if (!fOwner.MultiSelect() || !c || !c->Active() || c->RecNo() < 1)
    return;
  if (selected)
    fRows.insert(c->RecNo());
  else
    fRows.erase(c->RecNo());
}

TSDBGridRules::TSDBGridRules() : fSelected(*this) {}

void TSDBGridRules::SetMultiSelect(bool on) {
  fMultiSelect = on;
  if (!on)
    fSelected.Clear();
}

bool TSDBGridRules::Open() const { return fCursor && fCursor->Active(); }

void TSDBGridRules::MarkRange(int from, int to, bool state) {
  // Without multiple selection the walk would only report scrolls; the
  // cursor already stands on `to`.
  if (!fMultiSelect || from < 1 || to < 1)
    return;
  if (!fCursor->SetRecNo(from))
    return;
  fSelected.SetCurrentRowSelected(state);
  while (fCursor->RecNo() != to) {
    const int before = fCursor->RecNo();
    if (before < to)
      fCursor->Next();
    else
      fCursor->Prior();
    if (fCursor->RecNo() == before)
      break; // the record is gone; stay where the walk ended
    fSelected.SetCurrentRowSelected(state);
  }
}

bool TSDBGridRules::DoMouseWheelDown(TShiftState shift) {
  if (!Open())
    return false;
  const bool shifted = shift & ssShift;
  if (shifted && fAnchor < 1)
    fAnchor = fCursor->RecNo();
  if (!shifted || fCursor->RecNo() < fAnchor)
    fSelected.SetCurrentRowSelected(false);
  fCursor->Next();
  if (shifted)
    fSelected.SetCurrentRowSelected(true);
  else
    fAnchor = fCursor->RecNo();
  return true;
}

bool TSDBGridRules::DoMouseWheelUp(TShiftState shift) {
  if (!Open())
    return false;
  const bool shifted = shift & ssShift;
  if (shifted && fAnchor < 1)
    fAnchor = fCursor->RecNo();
  if (!shifted || fCursor->RecNo() > fAnchor)
    fSelected.SetCurrentRowSelected(false);
  fCursor->Prior();
  if (shifted)
    fSelected.SetCurrentRowSelected(true);
  else
    fAnchor = fCursor->RecNo();
  return true;
}

void TSDBGridRules::InheritedMouseDown(TMouseButton button, TShiftState shift, int clickedRecNo) {
  // Only the left button moves the plain grid's cursor.
  if (button != TMouseButton::mbLeft || clickedRecNo < 1)
    return;
  fCursor->MoveBy(clickedRecNo - fCursor->RecNo());
  if (!fMultiSelect)
    return;
  if (shift & ssCtrl) {
    fSelected.SetCurrentRowSelected(!fSelected.CurrentRowSelected());
  } else {
    fSelected.Clear();
    fSelected.SetCurrentRowSelected(true);
  }
}

void TSDBGridRules::MouseDown(TMouseButton button, TShiftState shift, int clickedRecNo) {
  if (!Open())
    return;
  const int before = fCursor->RecNo();
  // The selected state is read by record number: moving there and back
  // would report two scrolls for nothing.
  if (clickedRecNo > 0 && clickedRecNo != before && button == TMouseButton::mbRight &&
      !fSelected.Contains(clickedRecNo))
    InheritedMouseDown(TMouseButton::mbLeft, shift, clickedRecNo);
  InheritedMouseDown(button, shift, clickedRecNo);
  if (!(shift & ssShift)) {
    fAnchor = fCursor->RecNo();
    return;
  }
  if (fAnchor < 1)
    fAnchor = before;
  fRangeState = true;
  if (shift & ssCtrl)
    fRangeState = fSelected.CurrentRowSelected();
  else if (fSelected.Count() > 1)
    fSelected.Clear();
  MarkRange(fAnchor, fCursor->RecNo(), fRangeState);
}

void TSDBGridRules::MouseUp(TMouseButton, TShiftState, int) {
  // The plain grid's mouse-up only ends drags, which this grid has none of;
  // nothing of the cursor or the selection changes on release.
}

void TSDBGridRules::InheritedKeyDown(int &key, TShiftState shift) {
  if (OnKeyDown)
    OnKeyDown(key, shift);
  if (key == 0)
    return;
  const int before = fCursor->RecNo();
  const bool shifted = shift & ssShift;
  const bool wasSelected = fSelected.CurrentRowSelected();
  switch (key) {
  case Key_Up:
    fCursor->Prior();
    break;
  case Key_Down:
    fCursor->Next();
    break;
  case Key_PageUp:
    fCursor->MoveBy(-fPageRows);
    break;
  case Key_PageDown:
    fCursor->MoveBy(fPageRows);
    break;
  case Key_Home:
  case Key_End:
    if (!(shift & ssCtrl))
      return;
    if (key == Key_Home)
      fCursor->First();
    else
      fCursor->Last();
    break;
  default:
    return;
  }
  if (!fMultiSelect)
    return;
  if (shifted) {
    // Moving back into the selection shrinks it; moving on extends it.
    if (fCursor->RecNo() == before)
      return;
    if (fSelected.CurrentRowSelected() && wasSelected) {
      const int now = fCursor->RecNo();
      fCursor->SetRecNo(before);
      fSelected.SetCurrentRowSelected(false);
      fCursor->SetRecNo(now);
    } else {
      const int now = fCursor->RecNo();
      fCursor->SetRecNo(before);
      fSelected.SetCurrentRowSelected(true);
      fCursor->SetRecNo(now);
      fSelected.SetCurrentRowSelected(true);
    }
  } else if (!(shift & ssCtrl)) {
    fSelected.Clear();
  }
}

void TSDBGridRules::KeyDown(int &key, TShiftState shift) {
  if (!Open())
    return;
  fKeyDownRecNo = fCursor->RecNo();
  if (fMultiSelect && (shift & (ssShift | ssCtrl | ssAlt)) == (ssShift | ssCtrl) && key == Key_A) {
    const int remembered = fCursor->RecNo();
    fCursor->First();
    while (!fCursor->Eof()) {
      fSelected.SetCurrentRowSelected(true);
      fCursor->Next();
    }
    fCursor->SetRecNo(remembered);
  }
  InheritedKeyDown(key, shift);
}

void TSDBGridRules::KeyUp(int &key, TShiftState shift) {
  if (!Open())
    return;
  if (OnKeyUp)
    OnKeyUp(key, shift);
  if (!Open())
    return;
  // Letting go of a modifier moves nothing; were it taken as an unshifted
  // move, releasing Shift would put the anchor on the end of the range.
  if (key == Key_Shift || key == Key_Control || key == Key_Alt || key == Key_Meta)
    return;
  if (!(shift & ssShift)) {
    fAnchor = fCursor->RecNo();
    return;
  }
  if (fAnchor < 1)
    fAnchor = fKeyDownRecNo > 0 ? fKeyDownRecNo : fCursor->RecNo();
  MarkRange(fAnchor, fCursor->RecNo(), true);
}
