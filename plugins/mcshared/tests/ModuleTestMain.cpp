// The module's tests run on a virtual X display when there is one (the
// window with Volumetrix's viewers needs OpenGL, with the VTK surface format
// set before the application exists), offscreen otherwise; the cases that
// need the display skip then. Settings, common and temporary folders are
// private to the run: the modules save their settings when they unload.

#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

bool gTwinDisplay = false;

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gTwinDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  if (gTwinDisplay)
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  else
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char *tmp = std::getenv("VELM_TEST_TMP");
  const std::filesystem::path scratch =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("mcmodule-" + std::to_string(::getpid()));
  for (const char *var :
       {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "VELM_COMMON_DIR", "XDG_DOCUMENTS_DIR", "TMPDIR"}) {
    const std::filesystem::path dir = scratch / var;
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    ::setenv(var, dir.c_str(), 1);
  }
  auto app = std::make_unique<QApplication>(argc, argv);
  const int result = RUN_ALL_TESTS();
  app.reset();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return result;
}
