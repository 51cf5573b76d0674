/*
 * Prepares the process for widget tests: a global GoogleTest environment points Qt and the folder
 * variables into a scratch directory, then creates the one QApplication the tests share. It
 * registers itself during static initialisation. The variables must be set before the application
 * is constructed, because Qt picks its platform plugin there.
 */
#include "utilities/tests/UiTestEnv.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace uitest {

// The process id keeps test programs that run at the same time apart; an empty VELM_TEST_TMP
// counts as unset.
QString ScratchDir() {
  const char *base = std::getenv("VELM_TEST_TMP");
  QString dir = QString::fromLocal8Bit(base && *base ? base : "/tmp") +
                QString("/ui-%1").arg(static_cast<long>(getpid()));
  QDir().mkpath(dir);
  return dir;
}

void WhenIdle(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = ScratchDir() + "/xdg-runtime";
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // Settings and data folders of the tests never reach the user's own.
    for (const char *var : {"XDG_CONFIG_HOME", "VELM_COMMON_DIR", "XDG_DOCUMENTS_DIR"}) {
      const QString dir = ScratchDir() + "/" + var;
      QDir().mkpath(dir);
      qputenv(var, dir.toLocal8Bit());
    }
    // QApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "velm_ui_test";
    static char *argv[] = {name, nullptr};
    fApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { fApp.reset(); }

private:
  std::unique_ptr<QApplication> fApp;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment *const kEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
} // namespace uitest
