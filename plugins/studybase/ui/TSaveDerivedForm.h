#pragma once
// "Create new DICOM series": the dialog every save of a new series into the
// database shows before anything is written. It names the patient and lets
// the user set the series description, the new series number, the first
// image number, the compression and, for images shown altered on screen,
// whether to save them as displayed. OK writes the values back to the
// caller's variables; Cancel leaves them as they were.

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class WinDomainInterface;

class TSaveDerivedForm : public QDialog {
  Q_OBJECT
public:
  // For the images of a window: the save-as-displayed choice is offered when
  // the window shows a colour palette or is zoomed.
  TSaveDerivedForm(QWidget *owner, const QString &patientName, WinDomainInterface *domain,
                   std::string *description, int *seriesNumber, int *imageNumber, bool *saveAsDisplayed);
  // Without the save-as-displayed choice.
  TSaveDerivedForm(QWidget *owner, const QString &patientName, std::string *description, int *seriesNumber,
                   int *imageNumber);
  ~TSaveDerivedForm() override;

  bool getOptionsOpen() const { return fOptionsOpen; }
  // The wait between two steps of the options area's slide (ms).
  static int &SlideDelay();

  QLabel *Label1;
  QLabel *PNLabel;
  QLabel *Label6;
  QLineEdit *SerDescEdit;
  QLabel *TextLabel;
  QCheckBox *SaveAsRGBBox;
  QLabel *WarningLabel;
  QPushButton *OptionButton;
  QPushButton *HelpButton;
  QPushButton *CancelBitBtn;
  QPushButton *OKBitBtn;
  QFrame *OptionLine;
  QLabel *Label2;
  QSpinBox *SeriesNumberEdit;
  QLabel *Label3;
  QLabel *Label4;
  QSpinBox *ImageNumberEdit;
  QLabel *Label5;
  QLabel *CompressionLabel;
  QComboBox *CompressionCombo;

public slots:
  void OptionButtonClick();
  void OKBitBtnClick();
  void HelpButtonClick();
  void SaveAsRGBCheckedUpdate();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void build(const QString &patientName, bool withChoice);
  void setClientHeight(int height);
  static int bottom(const QWidget *w);

  int *fSeriesNumber;
  int *fImageNumber;
  bool *fSaveAsDisplayed;
  std::string *fDescription;
  bool fOptionsOpen = false;
  bool fLaidOut = false;
};
