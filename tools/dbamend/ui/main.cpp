// dbamend: brings the DICOM database file up to the current schema. "/S" or
// "-S" runs it silently (no window, no message); the exit code tells the
// outcome: 0 done, 2 done with a failed step, 1 no connection or an error.
// Any other parameter (-h, --help) prints the usage and ends with 2.
#include "tools/dbamend/Dbamend.h"
#include "tools/dbamend/ui/TDbamendForm.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (dbamend::UsageWanted(args)) {
    std::fputs(dbamend::Usage, stderr);
    return 2;
  }
  if (dbamend::SilentSwitch(args)) {
    // No window and no display: the run alone.
    try {
      dbamend::Upgrade upgrade(false);
      return upgrade.Run().ExitCode();
    } catch (...) {
      return 1;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Dbamend");
  // Only closing the window ends the program, with the run's exit code.
  QApplication::setQuitOnLastWindowClosed(false);
  try {
    TDbamendForm form(true);
    if (!form.Completed())
      return form.ExitCode();
    return QApplication::exec();
  } catch (const std::exception &e) {
    QMessageBox::critical(nullptr, "Dbamend", QString::fromStdString(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Dbamend", QString());
  }
  return 1;
}
