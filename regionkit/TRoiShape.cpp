/*
 * Turns mouse events on two kinds of outline control into new bounds and messages to the owner.
 * While no button is held, HoverMode picks a mode from 0 to 8 out of the mouse position; a left
 * press freezes that mode and the grab point, and later moves pass through DragStep, the limits
 * and SetBounds. The two controls share this drag state but differ at the edges: TRoiShape turns
 * over when dragged through itself, TSizeableShape refuses the step.
 */
#include "regionkit/TRoiShape.h"

namespace regionkit {

// Corners are tested before edges, since a corner position also satisfies both edge tests. At w =
// 100 the left zone is x 0 to 3 and the right zone starts at 97. Below w = 5 the zones shrink, so
// at w = 4 x = 0 is left, x = 3 is right and 1 to 2 stay free for moving (8).
int HoverMode(int x, int y, int w, int h) {
  const bool nearLeft = x < (w < 5 ? 1 : 4);
  const bool nearTop = y < (h < 5 ? 1 : 4);
  const bool nearRight = x > (w < 5 ? 2 : w - 4);
  const bool nearBottom = y > (h < 5 ? 2 : h - 4);
  if (nearLeft && nearTop)
    return 2;
  if (nearRight && nearBottom)
    return 4;
  if (nearLeft && nearBottom)
    return 1;
  if (nearTop && nearRight)
    return 5;
  if (nearRight)
    return 3;
  if (nearLeft)
    return 0;
  if (nearBottom)
    return 7;
  if (nearTop)
    return 6;
  return 8;
}

int ModeCursor(int mode) {
  static const int kCursors[9] = {crSizeWE,   crSizeNESW, crSizeNWSE, crSizeWE,   crSizeNWSE,
                                  crSizeNESW, crSizeNS,   crSizeNS,   crHandPoint};
  return mode >= 0 && mode <= 8 ? kCursors[mode] : crDefaultCursor;
}

// The mouse position is relative to the box's own corner. Left and top modes shift the edge by the
// distance from the grab point and take it off the size, so the opposite edge stays put: left 10,
// width 50, grabbed at 2, mouse at 7 gives left 15, width 45. Right and bottom modes take the
// mouse position itself as the new size. The result is unchecked and may be negative.
ShapeBox DragStep(int mode, ShapeBox b, int x, int y, int gx, int gy) {
  const int dx = x - gx, dy = y - gy;
  switch (mode) {
  case 0:
    b.left += dx, b.width -= dx;
    break;
  case 1:
    b.height = y, b.left += dx, b.width -= dx;
    break;
  case 2:
    b.top += dy, b.left += dx, b.height -= dy, b.width -= dx;
    break;
  case 3:
    b.width = x;
    break;
  case 4:
    b.height = y, b.width = x;
    break;
  case 5:
    b.top += dy, b.height -= dy, b.width = x;
    break;
  case 6:
    b.top += dy, b.height -= dy;
    break;
  case 7:
    b.height = y;
    break;
  default:
    b.left += dx, b.top += dy;
    break;
  }
  return b;
}

// Applies no limits, so callers check first. The fields are stored before the view is told, so it
// reads the new box.
void ShapeDrag::SetBounds(int left, int top, int width, int height) {
  Left = left, Top = top, Width = width, Height = height;
  if (View)
    View->BoundsChanged();
}

void ShapeDrag::SetMode(int mode) {
  Mode = mode;
  Cursor = ModeCursor(mode);
  if (View)
    View->CursorChanged(Cursor);
}

} // namespace regionkit

namespace {

bool ClosingShift(const plat::TShiftState &s) {
  return s.Contains(plat::ssAlt) || s.Contains(plat::ssCtrl) || s.Contains(plat::ssDouble);
}

} // namespace

TRoiShape::TRoiShape(RoiMessageTarget *owner, bool anchor, bool hasMenu)
    : owner(owner), anchor(anchor), hasMenu(hasMenu && !anchor) {
  if (anchor)
    Width = Height = 4;
}

void TRoiShape::MouseDown(TMouseButton button, plat::TShiftState, int x, int y) {
  // A control without a menu ignores the right button.
  if (button == mbRight && hasMenu) {
    MenuJustPopped = true;
    if (View)
      View->PopupMenu(x, y);
    return;
  }
  if (button != mbLeft)
    return;
  if (MenuJustPopped) {
    MenuJustPopped = false;
    return;
  }
  Dragging = true;
  GrabX = x, GrabY = y;
}

void TRoiShape::MouseMove(plat::TShiftState, int x, int y) {
  if (!Dragging) {
    SetMode(anchor ? 8 : regionkit::HoverMode(x, y, Width, Height));
  } else {
    regionkit::ShapeBox b = regionkit::DragStep(Mode, {Left, Top, Width, Height}, x, y, GrabX, GrabY);
    // Dragged past its opposite edge, the box is turned over: left 40, width -3 becomes left 37,
    // width 3, and the mode swaps sides, here from 3 (right) to 0 (left).
    if (b.width < 0) {
      GrabX = x, GrabY = y;
      b.left += b.width;
      b.width = -b.width;
      static const int kMirrorX[9] = {3, 4, 5, 0, 1, 2, 6, 7, 8};
      SetMode(kMirrorX[Mode]);
    }
    if (b.height < 0) {
      GrabX = x, GrabY = y;
      b.top += b.height;
      b.height = -b.height;
      static const int kMirrorY[9] = {0, 2, 1, 3, 5, 4, 7, 6, 8};
      SetMode(kMirrorY[Mode]);
    }
    // The box keeps at least 2 pixels from the left and top; in a parent 100 wide its right edge
    // may reach 98.
    if (b.left < 2 || b.top < 2 || b.top + b.height >= ParentHeight - 1 ||
        b.left + b.width >= ParentWidth - 1)
      return; // refused: nothing changes, nothing is sent
    SetBounds(b.left, b.top, b.width, b.height);
  }
  // Sent for hover moves as well as drag steps. The last argument is 1 for the sizing modes and 0
  // for mode 8, a plain move.
  SendRoiMessage(owner, CM_ROIUPDATE, anchor ? 0 : 1, 1, Mode <= 7 ? 1 : 0);
}

void TRoiShape::MouseUp(TMouseButton, plat::TShiftState shift, int, int) {
  if (!Dragging)
    return;
  Dragging = false;
  // Releasing an anchor with Alt, Ctrl or a double click sends 0 in place of 1 as the second
  // argument.
  SendRoiMessage(owner, CM_ROIUPDATE, 1, anchor && ClosingShift(shift) ? 0 : 1, 1);
}

TSizeableShape::TSizeableShape(RoiMessageTarget *owner, TColor pen, bool limitToParent,
                               bool anchorRightBottom, TShapeType shape)
    : Pen(pen), Shape(shape), AnchorRightBottom(anchorRightBottom), owner(owner),
      limitToParent(limitToParent) {}

// Keeps the pointers and writes through them on every accepted drag step, so the integers must
// outlive the dragging. A null entry is skipped.
void TSizeableShape::LinkedShapes(int *left, int *top, int *width, int *height) {
  linked[0] = left, linked[1] = top, linked[2] = width, linked[3] = height;
}

void TSizeableShape::SetConstraints(int minL, int minT, int maxR, int maxB) {
  minLeft = minL, minTop = minT, maxRight = maxR, maxBottom = maxB;
}

void TSizeableShape::MouseDown(TMouseButton button, plat::TShiftState, int x, int y) {
  if (button != mbLeft)
    return;
  Dragging = true;
  GrabX = x, GrabY = y;
}

void TSizeableShape::MouseMove(plat::TShiftState, int x, int y) {
  if (!Dragging) {
    SetMode(regionkit::HoverMode(x, y, Width, Height));
    return;
  }
  const regionkit::ShapeBox b = regionkit::DragStep(Mode, {Left, Top, Width, Height}, x, y, GrabX, GrabY);
  // A step that would shrink the box below 1 pixel is dropped, so its size never turns negative
  // here.
  if (b.left < minLeft || b.top < minTop || b.width < 1 || b.height < 1)
    return;
  if (limitToParent) {
    // A maximum left at 0 takes the parent's size once and keeps it.
    if (maxBottom == 0)
      maxBottom = ParentHeight - 1;
    if (maxRight == 0)
      maxRight = ParentWidth - 1;
    // The maxima are extents counted from the minima: with minLeft 2 and maxRight 99, a right edge
    // of 101 is refused.
    if (b.top + b.height >= minTop + maxBottom || b.left + b.width >= minLeft + maxRight)
      return;
  }
  SetBounds(b.left, b.top, b.width, b.height);
  // The linked integers are updated before the message, so the owner already finds the new box in
  // them.
  const int values[4] = {Left, Top, Width, Height};
  for (int i = 0; i < 4; ++i)
    if (linked[i])
      *linked[i] = values[i];
  SendRoiMessage(owner, CM_SIZEABLESHAPEDRAG, 0, 0, 0);
}

void TSizeableShape::MouseUp(TMouseButton, plat::TShiftState, int, int) {
  if (!Dragging)
    return;
  Dragging = false;
  // The final 1 marks the end of the drag; the steps send 0.
  SendRoiMessage(owner, CM_SIZEABLESHAPEDRAG, 0, 0, 1);
}
