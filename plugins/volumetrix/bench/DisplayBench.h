#pragma once
// The start of a benchmark that renders with OpenGL on X: without a display
// it starts itself again under xvfb-run (VELM_XVFB_RUN); with one it gives
// Qt a private home and runtime folder and VTK's surface format, before the
// caller makes its QApplication.

#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// False when the program cannot run here (no display, no xvfb-run); the
// caller then ends with 0. `home` is the private folder, which the caller
// removes at its end.
inline bool PrepareDisplayBench(int argc, char **argv, const char *what, std::string &home) {
  if (!std::getenv("DISPLAY")) {
#ifdef VELM_XVFB_RUN
    std::vector<char *> args{const_cast<char *>(VELM_XVFB_RUN), const_cast<char *>("-a")};
    for (int i = 0; i < argc; ++i)
      args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(VELM_XVFB_RUN, args.data());
#endif
    std::fprintf(stderr, "no X display and no xvfb-run: the %s benchmark needs OpenGL on X\n", what);
    return false;
  }
  ::unsetenv("QT_QPA_PLATFORM");
  home = (std::filesystem::temp_directory_path() /
          ("velm_" + std::string(what) + "_home_" + std::to_string(getpid())))
             .string();
  std::filesystem::create_directories(home);
  std::filesystem::permissions(home, std::filesystem::perms::owner_all);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}
