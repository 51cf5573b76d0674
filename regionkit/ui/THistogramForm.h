#pragma once
// "Image Histogram": the frequency distribution of the pixel values inside
// the region of one image window, binned or continuous, as bars or a line.
// The window keeps its own copy of the values it was last given, so redraws
// never read a list the region editor has replaced since.

#include "pixstore/WinDomainInterface.h"
#include "regionkit/RoiHistogram.h"
#include "regionkit/RoiMessages.h"
#include "utilities/Observable.h"

#include <QDialog>

#include <functional>
#include <vector>

class QPushButton;
class RoiChart;
class RoiChartSeries;

class THistogramForm : public QDialog, public Observer {
  Q_OBJECT
public:
  THistogramForm(QWidget *parent, RoiMessageTarget *owner, WinDomainInterface *domain);
  ~THistogramForm() override;

  void UpdateCurve(RoiValueList *values);
  // UpdateCurve with the domain's list, while the window still has its domain.
  void UpdateFromDomain();
  void UpdateGraphType();
  void initObserver(WinDomainInterface *newDomain);
  void terminateObserver();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // Chooses the file of "Save pixel values"; "" cancels.
  static std::function<QString(QWidget *parent)> &FileChooser();

  RoiChart *HistoChart;
  QPushButton *HoldeCurveButton, *ClearCurveButton, *OptionsButton, *CopyFigureButton, *CopyDataButton,
      *SavePixelsButton, *HelpButton, *CloseButton;
  unsigned currentSeries = 0;
  int chartType = 0;
  int currentColour = 255;
  bool continuous = false;
  bool relative = false;
  int binCount = 20;
  bool hasValues = false;
  std::vector<float> values;

public slots:
  void HoldCurveButtonClick();
  void ClearCurveButtonClick();
  void OptionsButtonClick();
  void CopyData1Click();
  void SavePixelsButtonClick();
  void HistoChartClickSeries(int seriesIndex);
  void HistoChartMouseUp();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void Redraw();
  RoiChartSeries *NewSeries(const QString &title);

  RoiMessageTarget *owner;
  WinDomainInterface *domain;
  Observable *observable = nullptr;
  RoiChartSeries *clickedSeries = nullptr;
};
