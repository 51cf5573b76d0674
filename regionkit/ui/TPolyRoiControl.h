#pragma once
// The region editor's transparent control over an image window's image
// view: it owns the editor (TPolyRoi), paints its outlines, hands it the
// mouse, shows its popup menu, its shape controls and its statistics window.

#include "regionkit/TPolyRoi.h"

#include <QWidget>

#include <map>
#include <memory>

class QMenu;
class TRoiShapeWidget;

class TPolyRoiControl : public QWidget, public RoiEditorView {
  Q_OBJECT
public:
  // Fills its parent. `owner` (the image window) receives the editor's messages.
  TPolyRoiControl(QWidget *parent, RoiMessageTarget *owner, WinDomainInterface *domain, nImage *current,
                  ImageList *images, RoiUpdateScope *scope, unsigned char *overlayIndex);
  ~TPolyRoiControl() override;

  TPolyRoi *Editor() const { return editor.get(); }
  QMenu *PopupMenu() const { return menu; }
  TRoiShapeWidget *ShapeWidget(TRoiShape *shape) const;

  // ---- RoiEditorView
  void Invalidate() override { update(); }
  void PopupMenu(int x, int y) override;
  void SetScreenCursor(int cursor) override;
  void DrawLine(plat::TPoint, plat::TPoint) override { update(); }
  RoiStatisticsWindow *CreateStatisticsWindow(TPolyRoi *editor) override;
  void ShapeCreated(TRoiShape *shape) override;
  void ShapeDestroyed(TRoiShape *shape) override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  std::unique_ptr<TPolyRoi> editor;
  WinDomainInterface *domain;
  RoiUpdateScope *scope;
  QMenu *menu;
  std::map<TRoiShape *, TRoiShapeWidget *> shapes;
};
