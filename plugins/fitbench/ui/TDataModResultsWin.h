#pragma once
// "Data Modelling results": the text reports of the fits of one
// data-modelling domain, each appended below the earlier ones. Stays on top;
// frees itself when closed.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

class TDataModResultsWin : public QWidget {
  Q_OBJECT
public:
  explicit TDataModResultsWin(QWidget *owner = nullptr);
  ~TDataModResultsWin() override;

  QPlainTextEdit *DataModInfo;
  QPushButton *CloseButton;

  // Replaces the memo's lines.
  void UpdateInfo(const std::vector<std::string> &lines);
  // Appends lines below the memo's.
  void AddLines(const std::vector<std::string> &lines);
  std::vector<std::string> Lines() const;
  void CloseButtonClick() { close(); }

  // Run as the window goes, so that its domain forgets it.
  std::function<void()> onClosed;
};
