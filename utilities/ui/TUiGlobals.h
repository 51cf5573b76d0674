#pragma once
// The shared windows' view of the application globals: the main form that
// they disable, cover with a backdrop or centre on. Null in a process without
// one.

class QWidget;

class TUiGlobals {
public:
  // NApplicationGlobals' main form.
  static QWidget *MainForm();
  // Moves window to the middle of the main form, or of its screen without one.
  static void CentreOnMainForm(QWidget *window);
  // Moves window to (left, top), held inside the primary screen's work area.
  static void MoveInsideWorkArea(QWidget *window, int left, int top);
};
