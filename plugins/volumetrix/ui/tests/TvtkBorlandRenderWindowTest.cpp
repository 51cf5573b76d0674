/*
 * Sends synthetic Qt events to the VTK control and checks which of them reach VTK's interactor,
 * which go to the control's own handlers and which are dropped. The control builds its VTK window
 * on first use, so the fixture starts with a bare control and Show() adds a scene for the tests
 * that need a picture or a VTK widget. Events are delivered synchronously, so counters and camera
 * can be read right after sending. The last tests cover the abort flag of a running render and the
 * choice of interactor style.
 */
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleFlight.h>
#include <vtkInteractorStyleImage.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkInteractorStyleUser.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Counts the VTK events of one kind that reach the interactor.
struct EventCounter {
  // The observer keeps the address of count, so a counter must stay where it was built, uncopied,
  // for as long as its events can arrive.
  EventCounter(vtkRenderWindowInteractor *iren, unsigned long event) {
    command->SetClientData(&count);
    // VTK takes a plain function pointer, so the lambda cannot capture; the counter comes in as
    // client data.
    command->SetCallback(
        [](vtkObject *, unsigned long, void *client, void *) { ++*static_cast<int *>(client); });
    iren->AddObserver(event, command);
  }
  vtkSmartPointer<vtkCallbackCommand> command = vtkSmartPointer<vtkCallbackCommand>::New();
  int count = 0;
};

class RenderWindowTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped())
      return;
    control = std::make_unique<TvtkBorlandRenderWindow>();
    control->resize(200, 160);
  }
  void TearDown() override {
    control.reset();
    DisplayTest::TearDown();
  }
  // A scene to turn, shown and rendered once.
  void Show() {
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The pipeline objects hold references to each other and the renderer holds the actor, so the
    // local smart pointers may go at the end of the function.
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    control->GetRenderer()->AddActor(actor);
    // Has to follow AddActor(): the camera is fitted to the props present at this moment.
    control->GetRenderer()->ResetCamera();
    control->show();
    // Gives the window time to appear before the first render.
    Settle(200);
    control->Render();
  }
  void Key(const char *text) {
    // The key code comes from the upper-case letter, as Qt's codes do, while the text keeps its
    // case: "a" sends code A with text "a".
    QKeyEvent press(QEvent::KeyPress, QChar(text[0]).toUpper().unicode(), Qt::NoModifier, text);
    // Before the first use there is no VTK widget, and the key goes to the control itself.
    QApplication::sendEvent(
        control->VtkWidget() ? static_cast<QWidget *>(control->VtkWidget()) : control.get(), &press);
  }
  // Drags from (60, 60) in four steps of (10, 5) to (100, 80). It needs the VTK widget, so Show()
  // has to come first.
  void Drag(Qt::KeyboardModifiers mods) {
    QWidget *w = control->VtkWidget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 60), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    for (int step = 1; step <= 4; ++step) {
      // A move has no button of its own; the held button appears in the button state alone.
      QMouseEvent move(QEvent::MouseMove, QPointF(60 + 10 * step, 60 + 5 * step), Qt::NoButton,
                       Qt::LeftButton, mods);
      QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 80), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
  }
  // Exact comparison of the result is sound, since an untouched camera returns the same doubles.
  std::array<double, 3> CameraPosition() {
    std::array<double, 3> p{};
    control->GetRenderer()->GetActiveCamera()->GetPosition(p.data());
    return p;
  }
  std::unique_ptr<TvtkBorlandRenderWindow> control;
};

TEST_F(RenderWindowTest, NothingExistsBeforeTheFirstUse) {
  // A key on the bare control must not create the VTK window.
  Key("a");
  EXPECT_FALSE(control->HasRenderWindow());
  EXPECT_EQ(control->VtkWidget(), nullptr);
  // Asking for the interactor is the first use and builds the window. The earlier key is not
  // replayed, so the count stays 0.
  EventCounter chars(control->GetInteractor(), vtkCommand::CharEvent);
  EXPECT_TRUE(control->HasRenderWindow());
  EXPECT_EQ(chars.count, 0);
}

TEST_F(RenderWindowTest, CharactersAndTheCloseQuestion) {
  Show();
  EventCounter chars(control->GetInteractor(), vtkCommand::CharEvent);
  EventCounter keys(control->GetInteractor(), vtkCommand::KeyPressEvent);
  EventCounter exits(control->GetInteractor(), vtkCommand::ExitEvent);
  int asked = 0;
  control->OnVtkClose = [&](TvtkBorlandRenderWindow *sender) {
    EXPECT_EQ(sender, control.get());
    ++asked;
    // A refused close also holds the character back from VTK, while the key press still goes
    // through.
    return false;
  };
  Key("q");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(chars.count, 0);
  EXPECT_EQ(keys.count, 1); // the key itself still arrives
  Key("a");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(chars.count, 1);

  control->OnVtkClose = nullptr;
  // Without a handler nobody is asked, and q passes like other characters.
  Key("q");
  EXPECT_EQ(chars.count, 2);

  // With the advanced mode off these characters are held back, capital E included. The key presses
  // still count: q, a, q, x and E make 5.
  control->SetAdvancedInteractionModeOn(false);
  Key("x");
  Key("E");
  EXPECT_EQ(chars.count, 2);
  EXPECT_EQ(keys.count, 5);
}

TEST_F(RenderWindowTest, LeftButtonHeldBackOnlyWithoutShiftOrCtrl) {
  Show();
  control->setFocus();
  // Takes the focus away first; otherwise the check at the end would pass without a press having
  // set it.
  control->VtkWidget()->clearFocus();
  ASSERT_NE(control->window()->focusWidget(), control->VtkWidget());
  control->DisableLMInteractions(true);
  const auto before = CameraPosition();
  Drag(Qt::NoModifier);
  EXPECT_EQ(CameraPosition(), before);
  Drag(Qt::ShiftModifier); // panning moves the camera
  EXPECT_NE(CameraPosition(), before);

  control->DisableLMInteractions(false);
  // The Shift drag has moved the camera, so a new starting position is needed.
  const auto panned = CameraPosition();
  Drag(Qt::NoModifier);
  EXPECT_NE(CameraPosition(), panned);
  // The press gave the VTK widget the focus of its window (xvfb has no
  // window manager to make the window active).
  EXPECT_EQ(control->window()->focusWidget(), control->VtkWidget());
}

TEST_F(RenderWindowTest, CtrlMoveGoesToTheControlsHandler) {
  Show();
  EventCounter moves(control->GetInteractor(), vtkCommand::MouseMoveEvent);
  std::vector<QPoint> handled;
  control->OnMouseMove = [&](TvtkBorlandRenderWindow *, Qt::KeyboardModifiers mods, QPoint p) {
    EXPECT_TRUE(mods & Qt::ControlModifier);
    handled.push_back(p);
  };
  QMouseEvent ctrlMove(QEvent::MouseMove, QPointF(30, 40), Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
  QApplication::sendEvent(control->VtkWidget(), &ctrlMove);
  // The handler gets the position in widget coordinates, and the interactor does not see this
  // move.
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0], QPoint(30, 40));
  EXPECT_EQ(moves.count, 0);
  QMouseEvent move(QEvent::MouseMove, QPointF(31, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(control->VtkWidget(), &move);
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_EQ(moves.count, 1);

  // With the interactor switched off the same plain move no longer arrives, and the count stays at
  // 1.
  control->UsevtkInteractor = false;
  QApplication::sendEvent(control->VtkWidget(), &move);
  EXPECT_EQ(moves.count, 1);
}

TEST_F(RenderWindowTest, RenderAbortsOnlyAfterNewInput) {
  Show();
  vtkGenericOpenGLRenderWindow *window = control->GetRenderWindow();
  window->SetAbortRender(0);
  // Raised by hand to play a render step by step: the start notes how much input has come so far,
  // and each abort check compares with that. Without new input the flag stays 0.
  window->InvokeEvent(vtkCommand::StartEvent);
  window->InvokeEvent(vtkCommand::AbortCheckEvent);
  EXPECT_EQ(window->GetAbortRender(), 0);
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(control->VtkWidget(), &move);
  window->InvokeEvent(vtkCommand::AbortCheckEvent);
  EXPECT_EQ(window->GetAbortRender(), 1);
  // The flag is cleared by hand so that a 1 after the next render could come from that render
  // alone.
  window->SetAbortRender(0);
  control->Render(); // a fresh render starts from the count it finds
  EXPECT_EQ(window->GetAbortRender(), 0);
}

TEST_F(RenderWindowTest, InteractorModes) {
  vtkRenderWindowInteractor *iren = control->GetInteractor();
  auto *first = iren->GetInteractorStyle();
  // The switch style covers the trackball and joystick modes itself, so changing among them keeps
  // the same object.
  ASSERT_TRUE(vtkInteractorStyleSwitch::SafeDownCast(first));
  control->SetInteractorMode(IM_TrackballCamera);
  EXPECT_EQ(iren->GetInteractorStyle(), first);
  control->SetInteractorMode(IM_JoystickActor);
  EXPECT_EQ(iren->GetInteractorStyle(), first);
  EXPECT_EQ(control->InteractorMode, IM_JoystickActor);

  control->SetInteractorMode(IM_Flight);
  EXPECT_TRUE(vtkInteractorStyleFlight::SafeDownCast(iren->GetInteractorStyle()));
  auto *flight = iren->GetInteractorStyle();
  control->SetInteractorMode(IM_Flight);
  // Asking for the current mode again must not replace the style object.
  EXPECT_EQ(iren->GetInteractorStyle(), flight);
  control->SetInteractorMode(IM_Image);
  EXPECT_TRUE(vtkInteractorStyleImage::SafeDownCast(iren->GetInteractorStyle()));
  control->SetInteractorMode(IM_User);
  EXPECT_TRUE(vtkInteractorStyleUser::SafeDownCast(iren->GetInteractorStyle()));
  // A value outside the enumeration is ignored and the previous mode stays.
  control->SetInteractorMode(static_cast<vtkBorlandInteractorMode>(9));
  EXPECT_EQ(control->InteractorMode, IM_User);
}

} // namespace
