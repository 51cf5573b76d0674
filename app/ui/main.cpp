// The workstation program: one main window that starts everything else.

#include "app/host/TCmdLineUnit.h"
#include "app/ui/TMainForm.h"
#include "app/ui/TVelmApplication.h"
#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"

#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char *argv[]) {
  // Floating-point traps stay masked (the platform default): code that
  // needs a trap's path checks the result itself.
  std::vector<std::string> parameters(argv + 1, argv + argc);
  // The unattended run needs no display.
  auto unset = [](const char *name) {
    const char *value = std::getenv(name);
    return !value || !*value;
  };
  if (TCmdLineUnit::FindCmdLineSwitch(parameters, "perf") && unset("DISPLAY") && unset("WAYLAND_DISPLAY") &&
      unset("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

  TVelmApplication app(argc, argv);
  // The program's own look on every desktop.
  if (QStyle *style = QStyleFactory::create("Fusion"))
    QApplication::setStyle(style);
  QApplication::setApplicationName("Velmorane");
  try {
    auto mainForm = std::make_unique<TMainForm>(parameters);
    if (mainForm->StartupRefused())
      return mainForm->ExitCode();
    mainForm->show();
    const int loop = app.exec();
    const int code = mainForm->ExitCode() ? mainForm->ExitCode() : loop;
    mainForm.reset();
    return code;
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Velmorane", e.what());
  } catch (...) {
    showGeneralMessage(itError, dtOK, "Velmorane", "");
  }
  return 1;
}
