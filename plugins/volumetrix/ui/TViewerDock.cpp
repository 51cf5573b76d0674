/*
 * Hosts a viewer as the child of a small tool window and hands it back alive when the window is
 * destroyed.
 */
#include "plugins/volumetrix/ui/TViewerDock.h"

#include <QMetaObject>
#include <QVBoxLayout>

namespace {
TViewerDock *gDock = nullptr;
}

TViewerDock *TViewerDock::getInstance() {
  if (!gDock)
    gDock = new TViewerDock;
  return gDock;
}

void TViewerDock::deleteInstance() {
  delete gDock;
  gDock = nullptr;
}

TViewerDock::TViewerDock(QWidget *owner) : QWidget(owner, Qt::Tool) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  resize(282, 252);
}

TViewerDock::~TViewerDock() {
  // Clears the shared pointer also when the dock is deleted directly, so getInstance makes a new
  // one.
  if (gDock == this)
    gDock = nullptr;
  // Qt deletes a widget's children with it, so they are detached here first.
  for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->setParent(nullptr);
  }
}

QString TViewerDock::CaptionFor(const QString &className) {
  QString caption = className.mid(1);
  const int at = caption.indexOf("Viewer");
  // "TMIPViewer" becomes "MIP Viewer"; a caption that begins with "Viewer" gets no blank.
  if (at > 0)
    caption.insert(at, ' ');
  return caption;
}

void TViewerDock::FormDockDrop(QWidget *source) {
  if (!source)
    return;
  if (source->parentWidget() != this) {
    source->setParent(this);
    layout()->addWidget(source);
  }
  source->show();
  setWindowTitle(CaptionFor(source->metaObject()->className()));
  show();
}

QWidget *TViewerDock::DockedControl() const {
  const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
  return children.isEmpty() ? nullptr : children.last();
}
