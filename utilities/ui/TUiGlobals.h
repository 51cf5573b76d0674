#pragma once
// The shared windows' view of the application globals: the main form that
// they disable, cover with a backdrop or centre on. Null in a process without
// one. Windows of their own are placed by their frames (title bar and
// borders), which the window manager adds once a window shows: before that
// the main window's frame stands in for it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

class QTabWidget;
class QWidget;

class TUiGlobals {
public:
  // NApplicationGlobals' main form.
  static QWidget *MainForm();
  // The owner of a message: the window the user works in (the modal dialog,
  // else the active window, the window a menu belongs to), else the main form.
  static QWidget *MessageOwner();
  // Makes a window stay on top (before it shows, or as it shows) and raises
  // it once it shows, so that no window of the program (one that stays on
  // top too) hides it. Every modal window of a widget program (message
  // boxes, dialogs, file dialogs) goes through it as it shows: a modal window
  // under another one blocks the program where no click reaches it. A window
  // that did not stay on top by itself loses the hint again when it closes
  // (not when it is minimised), so that one that is modal only at times
  // keeps its own layer when it shows without blocking the program. The watch
  // that calls it also makes a window that blocks the whole program, while it
  // shows, transient for no single window (the window manager then keeps it
  // above every window of the program), or for the blocking window it opens
  // from.
  static void KeepOnTop(QWidget *window);
  // Moves window to the middle of the main form, or of its screen without one.
  static void CentreOnMainForm(QWidget *window);
  // Moves window to the middle of owner's frame (of owner's place on the
  // screen when it lies inside another window), held inside the work area.
  static void CentreOn(QWidget *window, QWidget *owner);
  // Moves window's frame to (left, top), held inside the primary screen's work area.
  static void MoveInsideWorkArea(QWidget *window, int left, int top);
  // The work area of the primary screen.
  static QRect WorkArea();
  // The work area below the main window's menu and tool bars (where its
  // image windows lie); the whole work area without a main window on show.
  static QRect FreeWorkArea();
  // Places a window of its own as the image windows are placed: in the free
  // work area, cascaded from the active window, not exactly over another
  // window (placement::CascadeFrom), made smaller (not below its minimum
  // size) where the free work area has no room for it. A stored frame
  // position (`stored`) is kept when it lies in the free work area.
  static void PlaceInWorkArea(QWidget *window, std::optional<QPoint> stored = std::nullopt);
  // A settings pair of a frame position: none while it holds -1, -1 (never stored).
  static std::optional<QPoint> StoredPosition(const int32_t (&position)[2]);
  // Makes a window of its own one that the window manager keeps above the
  // main window (its transient owner), as owned forms were: X names the
  // owner of dialog windows only. Nothing without a main window.
  static void KeepAboveMainForm(QWidget *window);
  // What the window manager adds around window.
  static QMargins FrameMargins(const QWidget *window);
  // Where a client area of `client` size goes so that its frame (margins
  // `frame`) starts at `frameTopLeft`, moved as little as needed to lie inside
  // `area`; a frame larger than the area keeps its title bar in it.
  static QPoint ClientPlace(const QRect &area, const QSize &client, const QMargins &frame,
                            QPoint frameTopLeft);
  // Puts each page of tabs into a frameless scroll area as wide as the page,
  // so that a dialog with a tall page still fits a small screen.
  static void ScrollPages(QTabWidget *tabs);
};
