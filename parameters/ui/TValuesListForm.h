#pragma once
// The dialog in which the user edits a list of numbers, one per line (b-values,
// inversion or echo times, time points, chart x values), types them or loads
// them from a text file. The caller's list changes only when OK accepts the
// text; Cancel and every refusal leave it as it was.

#include "parameters/TValuesListRules.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TValuesListForm : public QDialog {
  Q_OBJECT
public:
  TValuesListForm(QWidget *owner, std::vector<float> *values, const QString &caption,
                  const QString &description, bool checkCount, bool requireIncreasing);

  void CreateBitmaps();
  // Parses the text into the working list; true when it is accepted.
  bool SetValuesList();
  // The values OK would hand back.
  const std::vector<float> &WorkingValues() const { return fWorking; }

  // Chooses the file to load; replaceable for tests (empty: cancelled).
  static std::function<QString(QWidget *parent)> &FileChooser();

  QLabel *ValuesDescriptorLabel;
  QPlainTextEdit *MCEdit;
  QLabel *Label1;
  QPushButton *LoadFromFileButton;
  QPushButton *CancelButton;
  QPushButton *OKButton;

public slots:
  void LoadFromFileButtonClick();
  void OKButtonClick();

private:
  std::vector<std::string> Lines() const;

  std::vector<float> *values;
  bool checkCount;
  bool requireIncreasing;
  std::vector<float> fWorking;
  QString fOpeningText; // OK on this text returns the caller's exact values
};
