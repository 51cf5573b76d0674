/*
 * Wraps VTK's Qt widget in a control that builds its VTK objects on demand, filters the input on
 * its way to VTK and gives up renders that new input has overtaken. GetRenderWindow does the whole
 * set-up; GetRenderer and GetInteractor go through it, and it ends by queueing a first render. The
 * event filter counts input in inputEvents, and AbortCallback compares that count during a render.
 * Render draws at once, while Invalidate gathers requests into one later Render.
 */
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include "utilities/MessageSink.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QVBoxLayout>
#include <QVTKInteractor.h>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleFlight.h>
#include <vtkInteractorStyleImage.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkInteractorStyleUser.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <exception>
#include <stdexcept>

// Aborts a render once input arrived after it began, so that the view
// follows the mouse instead of finishing stale frames.
class TvtkBorlandRenderWindow::AbortCallback : public vtkCommand {
public:
  // VTK commands start with a reference count of one, which the control gives back with Delete in
  // its destructor.
  static AbortCallback *New() { return new AbortCallback; }
  // Serves two events of the render window. StartEvent stores the input count, and later abort
  // checks compare with it: if a render starts at 41 and a mouse move makes it 42, the next check
  // aborts that render.
  void Execute(vtkObject *caller, unsigned long event, void *) override {
    if (!owner)
      return;
    if (event == vtkCommand::StartEvent) {
      atStart = owner->InputEventCount();
      return;
    }
    auto *window = vtkRenderWindow::SafeDownCast(caller);
    if (window && owner->InputEventCount() != atStart)
      window->SetAbortRender(1);
  }
  TvtkBorlandRenderWindow *owner = nullptr;
  unsigned long atStart = 0;
};

TvtkBorlandRenderWindow::TvtkBorlandRenderWindow(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  abortCallback = AbortCallback::New();
  abortCallback->owner = this;
}

// Takes the parts down from the outside in: interactor, renderer, observers, then the window. The
// VTK widget is a Qt child, so QWidget's destructor deletes it after this body, when it must no
// longer point to the window.
TvtkBorlandRenderWindow::~TvtkBorlandRenderWindow() {
  if (interactor)
    interactor->Delete();
  interactor = nullptr;
  if (renderer) {
    renderer->RemoveAllViewProps();
    if (renderWindow)
      renderWindow->RemoveRenderer(renderer);
    renderer->Delete();
    renderer = nullptr;
  }
  if (renderWindow) {
    renderWindow->RemoveObserver(abortTag);
    renderWindow->RemoveObserver(startTag);
    // The widget lets go of the window before the window goes.
    if (vtkWidget)
      vtkWidget->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow *>(nullptr));
    renderWindow->Delete();
    renderWindow = nullptr;
  }
  // The command is reference counted and could outlive this control if something else still holds
  // it; without an owner, Execute does nothing.
  abortCallback->owner = nullptr;
  abortCallback->Delete();
}

// The members renderWindow and interactor are set before SetInteractorMode is called, because that
// method comes back through GetInteractor. With renderWindow still null there, the two would call
// each other without end.
vtkGenericOpenGLRenderWindow *TvtkBorlandRenderWindow::GetRenderWindow() {
  if (renderWindow)
    return renderWindow;
  renderWindow = vtkGenericOpenGLRenderWindow::New();
  abortTag = renderWindow->AddObserver(vtkCommand::AbortCheckEvent, abortCallback);
  startTag = renderWindow->AddObserver(vtkCommand::StartEvent, abortCallback);
  renderWindow->SetDoubleBuffer(1);
  renderWindow->SetSwapBuffers(1);
  if (!interactor) {
    interactor = QVTKInteractor::New();
    interactor->SetRenderWindow(renderWindow);
  }
  vtkWidget = new QVTKOpenGLNativeWidget(this);
  vtkWidget->setFormat(QVTKOpenGLNativeWidget::defaultFormat());
  vtkWidget->setFocusPolicy(Qt::StrongFocus);
  // Fills the control without claiming more room than its neighbours.
  vtkWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Puts this control's eventFilter ahead of the widget's own handling, which is what feeds the
  // interactor.
  vtkWidget->installEventFilter(this);
  vtkWidget->setRenderWindow(renderWindow);
  layout()->addWidget(vtkWidget);
  // Focus given to the control goes on to the VTK widget, where the filter sees the keys.
  setFocusProxy(vtkWidget);
  SetInteractorMode(InteractorMode);
  interactor->UpdateSize(width(), height());
  interactor->Initialize();
  Invalidate();
  return renderWindow;
}

vtkRenderer *TvtkBorlandRenderWindow::GetRenderer() {
  if (renderer)
    return renderer;
  renderer = vtkRenderer::New();
  GetRenderWindow()->AddRenderer(renderer);
  renderer->ResetCamera();
  const QColor c = palette().color(QPalette::Window);
  // Qt's channels run from 0 to 255 and VTK's from 0 to 1, so 51 becomes 0.2.
  renderer->SetBackground(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
  return renderer;
}

// Builds the window on demand, since the interactor is made along with it. A window without an
// interactor breaks that rule and is reported as an exception.
vtkRenderWindowInteractor *TvtkBorlandRenderWindow::GetInteractor() {
  if (renderWindow) {
    if (!interactor)
      throw std::runtime_error("Window exists but no Interactor, this shouldn't happen");
    return interactor;
  }
  GetRenderWindow();
  return interactor;
}

void TvtkBorlandRenderWindow::SetInteractorMode(const vtkBorlandInteractorMode &mode) {
  vtkRenderWindowInteractor *iren = GetInteractor();
  vtkInteractorObserver *style = iren->GetInteractorStyle();
  // The interactor takes its own reference, so Delete only drops the one from New, and the
  // returned pointer stays valid while the style is installed.
  const auto install = [&](auto *fresh) {
    iren->SetInteractorStyle(fresh);
    fresh->Delete();
    return fresh;
  };
  switch (mode) {
  case IM_JoystickCamera:
  case IM_JoystickActor:
  case IM_TrackballCamera:
  case IM_TrackballActor: {
    // The four camera and actor modes share one switch style, so changing between them keeps the
    // object and only selects another style inside it.
    auto *sw = vtkInteractorStyleSwitch::SafeDownCast(style);
    if (!sw)
      sw = install(vtkInteractorStyleSwitch::New());
    if (mode == IM_JoystickCamera)
      sw->SetCurrentStyleToJoystickCamera();
    else if (mode == IM_JoystickActor)
      sw->SetCurrentStyleToJoystickActor();
    else if (mode == IM_TrackballCamera)
      sw->SetCurrentStyleToTrackballCamera();
    else
      sw->SetCurrentStyleToTrackballActor();
    break;
  }
  case IM_Flight:
    if (!vtkInteractorStyleFlight::SafeDownCast(style))
      install(vtkInteractorStyleFlight::New());
    break;
  case IM_Image:
    if (!vtkInteractorStyleImage::SafeDownCast(style))
      install(vtkInteractorStyleImage::New());
    break;
  case IM_User:
    if (!vtkInteractorStyleUser::SafeDownCast(style))
      install(vtkInteractorStyleUser::New());
    break;
  default:
    return;
  }
  // Reached for known modes only; GetRenderWindow passes this value back in when it builds the
  // window.
  InteractorMode = mode;
}

void TvtkBorlandRenderWindow::Render() {
  if (!renderWindow)
    return;
  // Render also runs from the event loop through Invalidate, so exceptions stop here and become a
  // message.
  try {
    renderWindow->Render();
  } catch (const std::exception &) {
    showGeneralMessage(itError, dtOK, "Error", "An exception occurred whilst rendering");
  } catch (...) {
    showGeneralMessage(itError, dtOK, "Error", "An exception occurred whilst rendering");
  }
}

void TvtkBorlandRenderWindow::Invalidate() {
  if (vtkWidget)
    vtkWidget->update();
  update();
  if (!renderWindow || renderPending)
    return;
  // Folds repeated requests: three calls in one handler queue one render. Qt drops the queued call
  // if this control is destroyed first.
  renderPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before rendering, so an Invalidate made during the render queues another one
        // instead of being lost.
        renderPending = false;
        Render();
      },
      Qt::QueuedConnection);
}

// Returning true keeps an event from the VTK widget, false lets it through. The input cases raise
// inputEvents first, so even input that is held back can abort a running render.
bool TvtkBorlandRenderWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched != vtkWidget)
    return QWidget::eventFilter(watched, event);
  const auto ctrl = [](const QInputEvent *e) { return (e->modifiers() & Qt::ControlModifier) != 0; };
  switch (event->type()) {
  case QEvent::MouseMove: {
    ++inputEvents;
    auto *e = static_cast<QMouseEvent *>(event);
    if (OnMouseMove && ctrl(e)) {
      try {
        OnMouseMove(this, e->modifiers(), e->pos());
      } catch (...) {
        // A failing move handler must not end the event loop.
      }
      return true;
    }
    // With UsevtkInteractor off, the move ends here and the scene does not follow the mouse.
    return !UsevtkInteractor;
  }
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    ++inputEvents;
    auto *e = static_cast<QMouseEvent *>(event);
    if (!vtkWidget->hasFocus())
      vtkWidget->setFocus(Qt::MouseFocusReason);
    if (!UsevtkInteractor)
      return true;
    const bool shiftOrCtrl = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    // With left-button interactions off, a plain left press is held back, but Shift+left,
    // Ctrl+left and the other buttons still reach VTK.
    return e->button() == Qt::LeftButton && disableLMInteractions && !shiftOrCtrl;
  }
  case QEvent::MouseButtonRelease: {
    ++inputEvents;
    auto *e = static_cast<QMouseEvent *>(event);
    if (OnMouseUp && ctrl(e)) {
      OnMouseUp(this, e->button(), e->modifiers(), e->pos());
      return true;
    }
    return !UsevtkInteractor;
  }
  case QEvent::KeyPress: {
    ++inputEvents;
    auto *e = static_cast<QKeyEvent *>(event);
    const QString text = e->text();
    // Keys without text, such as the arrows, skip the character rules and pass unchanged.
    if (text.isEmpty() || !interactor)
      return false;
    const QChar ch = text.at(0);
    // OnVtkClose is asked only if advanced mode would let the character through; without that
    // handler, "q" and "e" pass like other characters.
    bool passChar = advancedInteractionMode;
    if (passChar && (ch == 'q' || ch == 'Q' || ch == 'e' || ch == 'E') && OnVtkClose)
      passChar = OnVtkClose(this);
    if (passChar)
      return false;
    // The key itself still reaches VTK, without its character.
    const QByteArray sym = text.toLatin1();
    // Fires KeyPressEvent by hand and then stops the Qt event, so the VTK widget does not go on to
    // send the CharEvent to which interactor styles tie their shortcuts.
    interactor->SetKeyEventInformation(ctrl(e) ? 1 : 0, (e->modifiers() & Qt::ShiftModifier) ? 1 : 0,
                                       sym.isEmpty() ? 0 : sym.at(0), e->count(), sym.constData());
    interactor->InvokeEvent(vtkCommand::KeyPressEvent, e);
    return true;
  }
  case QEvent::KeyRelease:
  case QEvent::Wheel:
    ++inputEvents;
    return false;
  default:
    return false;
  }
}
