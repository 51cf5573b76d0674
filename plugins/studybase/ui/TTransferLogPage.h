#pragma once
// The transfer log page of the database window as a widget of its own: the
// job queue's series transfers (or sessions and designs) with the date and
// patient filters, the sortable list, the details panel of the current row
// and the actions resend, abort, delete and clear. The window owns the page
// and answers its hooks through TransferLog(): the service's shown state,
// the database page's refresh and the command to the service.

#include "plugins/studybase/logpage/TransferLog.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class TIBQueryCursor;
class TSDBGrid;

namespace plat {
class TIBDatabase;
}

class TTransferLogPage : public QWidget {
  Q_OBJECT
public:
  // The connection must outlive the page.
  TTransferLogPage(QWidget *parent, plat::TIBDatabase &db);
  ~TTransferLogPage() override;

  studybase::TTransferLog &TransferLog() { return *fLog; }
  TIBQueryCursor &LogSource() { return *fSource; }

  QPushButton *RefreshLogButton, *ResendButton, *AbortButton, *DeleteButton2, *ClearButton, *HelpButton3,
      *CloseButton3, *LQFilterButton;
  QComboBox *LogTypeCombo;
  QWidget *LQPanel;
  QDateEdit *LQFromDate, *LQToDate;
  QPushButton *LQTodayButton, *LQYesterdayButton, *LQClearButton;
  QComboBox *LQNameCombo, *LQIDCombo;
  QLabel *LogPanel;
  TSDBGrid *Log;
  QWidget *DetailsPanel;
  QLabel *ShowDetailsLabel, *InfoHeadLabel, *StatusText, *PatientNameText, *PatientIdText, *StartedText,
      *FinishedText, *DetailsInfoLabel, *InfoText, *StudyLabel, *StuIDText, *SeriesLabel, *SerNumText,
      *CountLabel, *ImageCountLabel, *SeriesCountLabel, *DesignCountLabel, *FileCountLabel, *OtherFilesLabel,
      *RemoteNameText, *RemoteNodeText, *RemotePortText, *RemoteTitleText;

  // The page is shown: newest first, refreshed.
  void TransferSheetShow();
  void RefreshLogButtonClick();
  void LogCellClick(bool withColumn);
  void LogTitleClick(int column);
  void LogTypeComboSelect();
  void LQFilterButtonClick();
  // Reset; the log is refreshed only from the button itself.
  void LQClearButtonClick(bool fromButton);
  void LQTodayButtonClick();
  void LQYesterdayButtonClick();
  void ShowDetailsLabelClick();
  void LogButtonClick(studybase::TTransferLog::Action action);
  void ClearButtonClick();
  // The enabling of the three actions from the current row.
  void UpdateActions();
  // Two operations for other callers: a refresh, and enabling an action
  // while the count query lists study transfers.
  void TransferComboClick() { RefreshLogButtonClick(); }
  void StudiesDisplayUpdate(QAction *sender);

  // The pause between two steps of the slides, in milliseconds (tests: 0).
  static int &SlideDelay();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ReadFilters();
  void ShowDetails();
  void AfterRefresh();
  // Grows or shrinks the panel by 18 pixels a step to `to`, the grid giving or taking the room.
  void Slide(QWidget *panel, int to);

  std::unique_ptr<studybase::TTransferLog> fLog;
  std::unique_ptr<TIBQueryCursor> fSource;
};
