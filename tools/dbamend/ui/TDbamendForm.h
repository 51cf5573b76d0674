#pragma once
// The window of the schema upgrade: a read-only log of the steps that grows
// while they run. The whole run happens in the constructor; in the silent
// mode the window never shows and no message appears.
#include "tools/dbamend/Dbamend.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;

class TDbamendForm : public QWidget, private dbamend::LogView {
public:
  // Runs the upgrade on the installation's file, or with `login` when given.
  explicit TDbamendForm(bool show, const dbamend::Login *login = nullptr, QWidget *parent = nullptr);
  ~TDbamendForm() override;

  QPlainTextEdit *InfoList() const { return fInfoList; }
  const dbamend::RunResult &Result() const { return fResult; }
  // The exit code of the program: 1 when the run did not complete (the
  // program ends at once), else 0, or 2 when a unit failed (when the window
  // closes).
  int ExitCode() const { return fResult.ExitCode(); }
  bool Completed() const { return fResult.kind == dbamend::RunResult::Completed; }

  // Shows the error box; tests replace it.
  static std::function<void(const QString &caption, const QString &text)> ShowError;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void LineAdded(const std::string &line) override;
  void LineChanged(int index, const std::string &line) override;
  // Widens the window, up to its screen, so that the log shows `line` whole.
  void FitLine(const QString &line);

  QPlainTextEdit *fInfoList;
  dbamend::RunResult fResult;
};
