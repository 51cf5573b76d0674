#include "utilities/ui/tests/UiTestEnv.h"

#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace uitest {

namespace {
QString TestTmp() {
  const char *base = std::getenv("VELM_TEST_TMP");
  return QString::fromLocal8Bit(base && *base ? base : "/tmp");
}
} // namespace

QString ScratchDir() {
  const QString dir = TestTmp() + QString("/ui-%1").arg(static_cast<long>(getpid()));
  QDir().mkpath(dir);
  return dir;
}

QString KeptDir() {
  const QString dir = TestTmp() + "/ui-screenshots";
  QDir().mkpath(dir);
  return dir;
}

void WhenIdle(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

ModalSeen See(QWidget &window) {
  ModalSeen seen;
  seen.type = window.metaObject()->className();
  seen.title = window.windowTitle().toStdString();
  seen.shown = window.isVisible();
  seen.onTop = window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  seen.nativeOnTop =
      window.windowHandle() && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
  seen.window = window.windowHandle();
  seen.transientParent = seen.window ? seen.window->transientParent() : nullptr;
  return seen;
}

NextModal::NextModal(std::function<void(QWidget &)> with, QWidget *outer,
                     std::function<bool(QWidget &)> which)
    : fWith(std::move(with)), fOuter(outer), fWhich(std::move(which)), fTimer(new QTimer) {
  QObject::connect(fTimer, &QTimer::timeout, [this] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == fOuter || !modal->isVisible() || (fWhich && !fWhich(*modal)))
      return;
    fTimer->stop();
    fFound = true;
    QPointer<QWidget> w(modal);
    fWith(*modal);
    if (!w || !w->isVisible())
      return;
    if (auto *dialog = qobject_cast<QDialog *>(w.data()))
      dialog->reject();
    else
      w->close();
  });
  fTimer->start(5);
}

NextModal::~NextModal() { delete fTimer; }

ModalSeen SeeModalOf(const std::function<void()> &open, const std::function<bool(QWidget &)> &which) {
  ModalSeen seen;
  NextModal next([&seen](QWidget &w) { seen = See(w); }, nullptr, which);
  open();
  return seen;
}

KeepMainFormAndSink::KeepMainFormAndSink()
    : fMainForm(NApplicationGlobals::GetInstance()->mainForm), fSink(&messageSink()) {}

KeepMainFormAndSink::~KeepMainFormAndSink() {
  setMessageSink(fSink);
  NApplicationGlobals::GetInstance()->mainForm = fMainForm;
}

namespace {

// With VELM_WINDOW_AUDIT set, the windows a test shows that would not fit a
// 1280 x 800 screen with their title bar (about 30 pixels) are named at the
// end of the run. Tests that size windows on purpose are among them, so the
// list is read, not enforced.
class WindowSizeAudit : public QObject {
public:
  bool eventFilter(QObject *object, QEvent *event) override {
    if (event->type() == QEvent::Show && object->isWidgetType()) {
      auto *w = static_cast<QWidget *>(object);
      const Qt::WindowType type = w->windowType();
      if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
          (w->width() > 1280 || w->height() > 800 - 30))
        fTooLarge.insert(std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() +
                         "\" " + std::to_string(w->width()) + " x " + std::to_string(w->height()));
    }
    return false;
  }
  std::set<std::string> fTooLarge;
};

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = ScratchDir() + "/xdg-runtime";
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // Settings, data and temporary folders of the tests never reach the user's
    // own (the program empties its temporary folder when it ends).
    for (const char *var : {"XDG_CONFIG_HOME", "VELM_COMMON_DIR", "XDG_DOCUMENTS_DIR", "TMPDIR"}) {
      const QString dir = ScratchDir() + "/" + var;
      QDir().mkpath(dir);
      qputenv(var, dir.toLocal8Bit());
    }
    static int argc = 1;
    static char name[] = "velm_ui_test";
    static char *argv[] = {name, nullptr};
    fApp = std::make_unique<QApplication>(argc, argv);
    if (!qEnvironmentVariableIsEmpty("VELM_WINDOW_AUDIT"))
      fApp->installEventFilter(&fAudit);
  }
  void TearDown() override {
    for (const std::string &w : fAudit.fTooLarge)
      std::fprintf(stderr, "WINDOW TOO LARGE: %s\n", w.c_str());
    fApp->removeEventFilter(&fAudit);
    fApp.reset();
    // Each test process has its own scratch folder; none outlives it.
    QDir(ScratchDir()).removeRecursively();
  }

private:
  std::unique_ptr<QApplication> fApp;
  WindowSizeAudit fAudit;
};

[[maybe_unused]] ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
} // namespace uitest

// Under the address sanitizer: the offscreen platform plug-in keeps its screen
// and cursor until the process ends, which Qt never frees; full stacks let the
// suppression see the plug-in.
extern "C" const char *__lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
