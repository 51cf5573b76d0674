// The viewers' tests need an X display with OpenGL (they run under xvfb-run):
// the VTK surface format is the default before the application exists, and
// the runtime, settings, common and temporary folders are private to this run
// (the modules save their settings when they unload). Without a display every
// case skips.

#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  std::filesystem::path runtime;
  if (std::getenv("DISPLAY")) {
    const char *tmp = std::getenv("VELM_TEST_TMP");
    runtime =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("xdg-runtime-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char *var : {"XDG_CONFIG_HOME", "VELM_COMMON_DIR", "XDG_DOCUMENTS_DIR", "TMPDIR"}) {
      const std::filesystem::path dir = runtime / var;
      std::filesystem::create_directories(dir);
      ::setenv(var, dir.c_str(), 1);
    }
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    app = std::make_unique<QApplication>(argc, argv);
  }
  const int result = RUN_ALL_TESTS();
  app.reset();
  if (!runtime.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
  }
  return result;
}
