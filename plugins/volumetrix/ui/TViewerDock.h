#pragma once
// The small tool window into which the MIP viewer floats ("Undock") and in
// which the volume viewer is shown. Destroying it first takes the docked
// viewer off, so the viewer outlives its dock. Main thread only.

#include <QWidget>

class TViewerDock : public QWidget {
  Q_OBJECT
public:
  // The process-wide dock, made on first use; the viewers make their own with new.
  static TViewerDock *getInstance();
  static void deleteInstance();

  explicit TViewerDock(QWidget *owner = nullptr);
  ~TViewerDock() override;

  // Takes the control in: the caption becomes its class name without the
  // first letter and with a blank before "Viewer" ("MIP Viewer"); then shows.
  void FormDockDrop(QWidget *source);
  // The caption FormDockDrop gives a control of that class name.
  static QString CaptionFor(const QString &className);
  // The control that was dropped last (null when none is docked).
  QWidget *DockedControl() const;
};
