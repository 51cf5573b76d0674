#pragma once
// The widgets of the shape controls: they draw a TRoiShape or TSizeableShape
// on their parent and hand its mouse events to it; the shape moves them.

#include "regionkit/TRoiShape.h"

#include <QWidget>

#include <functional>

class TRoiShapeWidget : public QWidget, public ShapeView {
  Q_OBJECT
public:
  // `popup` shows the outline's menu at a point of the parent.
  TRoiShapeWidget(QWidget *parent, TRoiShape *shape, std::function<void(QPoint)> popup);
  ~TRoiShapeWidget() override;
  TRoiShape *Shape() const { return shape; }

  void BoundsChanged() override;
  void CursorChanged(int cursor) override;
  void PopupMenu(int x, int y) override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  TRoiShape *shape;
  std::function<void(QPoint)> popup;
};

class TSizeableShapeWidget : public QWidget, public ShapeView {
  Q_OBJECT
public:
  TSizeableShapeWidget(QWidget *parent, TSizeableShape *shape);
  ~TSizeableShapeWidget() override;

  void BoundsChanged() override;
  void CursorChanged(int cursor) override;
  void PopupMenu(int, int) override {}

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  TSizeableShape *shape;
};

// The Qt cursor of a shape cursor identifier.
Qt::CursorShape ShapeCursorShape(int cursor);
// The mouse button and shift state of a Qt mouse event.
TMouseButton ShapeButton(const QMouseEvent *event);
plat::TShiftState ShapeShift(const QMouseEvent *event);
