#pragma once
// The control in which every 3D and reformat view draws: a widget around
// VTK's Qt widget with one OpenGL render window, one renderer and one Qt
// interactor, all made on first use. An event filter in front of the VTK
// widget decides what reaches the interactor: Ctrl with a mouse move or a
// button release goes to the control's own handlers, a plain left press is
// held back while left-button interactions are off, typed characters only
// pass in advanced mode (and "q"/"e" only when OnVtkClose agrees), and a
// press takes the keyboard focus. Renderers reach the VTK objects through
// GetRenderWindow, GetRenderer and GetInteractor. Main thread only.

#include <QPoint>
#include <QWidget>

#include <functional>

class QVTKOpenGLNativeWidget;
class QVTKInteractor;
class vtkCommand;
class vtkGenericOpenGLRenderWindow;
class vtkRenderer;
class vtkRenderWindowInteractor;

enum vtkBorlandInteractorMode : int {
  IM_JoystickCamera = 0,
  IM_JoystickActor = 1,
  IM_TrackballCamera = 2,
  IM_TrackballActor = 3,
  IM_Flight = 4,
  IM_Image = 5,
  IM_User = 6
};

class TvtkBorlandRenderWindow : public QWidget {
  Q_OBJECT
public:
  explicit TvtkBorlandRenderWindow(QWidget *parent = nullptr);
  ~TvtkBorlandRenderWindow() override;

  // Makes the render window and its interactor on the first call.
  virtual vtkGenericOpenGLRenderWindow *GetRenderWindow();
  // Makes the renderer on the first call, with the control's background colour.
  virtual vtkRenderer *GetRenderer();
  virtual vtkRenderWindowInteractor *GetInteractor();
  // Modes 0 to 3 through a style switch, 4 flight, 5 image, 6 user; a style
  // of the right class stays. Other values change nothing.
  virtual void SetInteractorMode(const vtkBorlandInteractorMode &mode);
  virtual void SetAdvancedInteractionModeOn(bool on) { advancedInteractionMode = on; }
  virtual void DisableLMInteractions(bool disable) { disableLMInteractions = disable; }

  bool HasRenderWindow() const { return renderWindow != nullptr; }
  // The VTK widget that receives the input (null before GetRenderWindow).
  QVTKOpenGLNativeWidget *VtkWidget() const { return vtkWidget; }
  // Renders now; a failure is reported and the control stays usable.
  void Render();
  // Asks for a repaint with the scene as it is now: the VTK widget only
  // paints the last rendered frame, so the render window is rendered once,
  // after the handler that asked, however often it asked.
  void Invalidate();
  // Nothing to register: the control is made in code.
  static void Register() {}

  bool UsevtkInteractor = true;
  vtkBorlandInteractorMode InteractorMode = IM_TrackballCamera;
  // Asked before "q", "Q", "e" or "E" reaches VTK; false keeps it back.
  std::function<bool(TvtkBorlandRenderWindow *)> OnVtkClose;
  // Take Ctrl with a mouse move or a button release instead of VTK.
  std::function<void(TvtkBorlandRenderWindow *, Qt::KeyboardModifiers, QPoint)> OnMouseMove;
  std::function<void(TvtkBorlandRenderWindow *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;

  // Input events seen so far; the abort check compares it with the count at
  // the start of a render.
  unsigned long InputEventCount() const { return inputEvents; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class AbortCallback;

  bool advancedInteractionMode = true;
  bool disableLMInteractions = false;
  QVTKOpenGLNativeWidget *vtkWidget = nullptr;
  vtkGenericOpenGLRenderWindow *renderWindow = nullptr;
  vtkRenderer *renderer = nullptr;
  QVTKInteractor *interactor = nullptr;
  AbortCallback *abortCallback = nullptr;
  unsigned long abortTag = 0, startTag = 0;
  unsigned long inputEvents = 0;
  bool renderPending = false;
};
