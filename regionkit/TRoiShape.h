#pragma once
// Outline controls the user moves and sizes with the mouse: TRoiShape (the
// outline of an ellipse or rectangle region, or in anchor form a polygon
// vertex marker) and TSizeableShape (the image window's active rectangle).
// This is the controls' model: position, size, hit test and drag rules, and
// the messages to the owner. The widgets that draw them take their events
// and forward them here; a widget attaches a ShapeView to hear back.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "regionkit/RoiMessages.h"

enum TMouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// Cursor identifiers of the drag modes.
enum ShapeCursor : int {
  crDefaultCursor = 0,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crHandPoint = -21
};

class ShapeView {
public:
  virtual void BoundsChanged() = 0;
  virtual void CursorChanged(int cursor) = 0;
  // Pops up the control's menu at the mouse position within the control.
  virtual void PopupMenu(int x, int y) = 0;

protected:
  ~ShapeView() = default;
};

namespace regionkit {

struct ShapeBox {
  int left = 0, top = 0, width = 0, height = 0;
};

// Sizing mode 0..8 of a mouse position within a w x h control.
int HoverMode(int x, int y, int w, int h);
int ModeCursor(int mode);
// The box after a drag step in `mode` with the mouse at (x, y), grabbed at (gx, gy).
ShapeBox DragStep(int mode, ShapeBox box, int x, int y, int gx, int gy);

// The shared drag state of both controls.
class ShapeDrag {
public:
  int Left = 0, Top = 0, Width = 1, Height = 1;
  // The parent's client size, for the limits.
  int ParentWidth = 0, ParentHeight = 0;
  int Mode = 8;
  int Cursor = crDefaultCursor;
  bool Dragging = false;
  int GrabX = 0, GrabY = 0;
  ShapeView *View = nullptr;

  TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
  void SetBoundsRect(const TRect &r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  void SetBounds(int left, int top, int width, int height);

protected:
  void SetMode(int mode);
};

} // namespace regionkit

class TRoiShape : public regionkit::ShapeDrag {
public:
  // An anchor is a 4 x 4 yellow marker without menu; an outline is red and
  // offers the editor's menu (hasMenu) on a right click.
  TRoiShape(RoiMessageTarget *owner, bool anchor, bool hasMenu);

  void MouseDown(TMouseButton button, plat::TShiftState shift, int x, int y);
  void MouseMove(plat::TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, plat::TShiftState shift, int x, int y);

  bool IsAnchor() const { return anchor; }
  TShapeType Shape = stRectangle;
  bool Visible = false;
  // Set when the menu has just popped up: the click that closes it starts no drag.
  bool MenuJustPopped = false;

private:
  RoiMessageTarget *owner;
  bool anchor;
  bool hasMenu;
};

class TSizeableShape : public regionkit::ShapeDrag {
public:
  TSizeableShape(RoiMessageTarget *owner, TColor pen, bool limitToParent, bool anchorRightBottom,
                 TShapeType shape);

  void LinkedShapes(int *left, int *top, int *width, int *height);
  void SetConstraints(int minLeft, int minTop, int maxRight, int maxBottom);
  void MouseDown(TMouseButton button, plat::TShiftState shift, int x, int y);
  void MouseMove(plat::TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, plat::TShiftState shift, int x, int y);

  TColor Pen;
  TShapeType Shape;
  bool AnchorRightBottom;

private:
  RoiMessageTarget *owner;
  bool limitToParent;
  int minLeft = 2, minTop = 2, maxRight = 0, maxBottom = 0;
  int *linked[4] = {nullptr, nullptr, nullptr, nullptr};
};
