#pragma once
// "Dynamic ROI Analysis": the curve window of one image window. It charts the
// region statistics over the images of the series, holds curves side by side,
// converts and transforms them, writes and reads them as text and hands them
// to the curve-fitting plug-in.

#include "parameters/RoiType.h"
#include "pixstore/WinDomainInterface.h"
#include "regionkit/RoiCurves.h"
#include "regionkit/RoiMessages.h"
#include "regionkit/TDataModDomainInterface.h"
#include "utilities/Observable.h"

#include <QMainWindow>

#include <functional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class RoiChart;
class StringEdit;
class VLMPluginInstanceInterface;

class TRoiIntensityForm : public QMainWindow, public Observer {
  Q_OBJECT
public:
  TRoiIntensityForm(QWidget *parent, RoiMessageTarget *owner, WinDomainInterface *domain, ImageList **images,
                    RoiUpdateScope *scope, ImageList *allImages);
  ~TRoiIntensityForm() override;

  void initObserver(WinDomainInterface *newDomain);
  void terminateObserver();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  void UpdateDynamicROI();
  void ResetRoiLists(int n);
  void ConvertROIlist(int i);
  void RenderROIcurve(LineProps &curve);
  void AddRoiListToChart(const QString &title, bool markersVisible, int lineWidth, int penStyle, int spare,
                         int markerStyle);
  RoiChartSeries *AddChartSeries(const QString &title, bool markersVisible, int lineWidth, int penStyle,
                                 int markerStyle);
  void SetupRangeLines();
  void ReformatForSave(StringEdit *list);
  void GetImportedData(bool fromFile);
  // Raises plat::Exception with the reason when the plug-in cannot be opened.
  void SetupDataModelling();
  // Widens the window by the fit panel, inside its screen's work area.
  void WidenForFitPanel();
  void setDataForCurveFit();
  void AddFittedCurveToChart();
  void CloseDataModelling();

  // Chooses the file of Save Data (save true) or Import Data; "" cancels.
  static std::function<QString(QWidget *parent, bool save)> &FileChooser();

  // The state the commands work on.
  regionkit::RoiCurveSet curves;
  std::string seriesDescriptor = "No descriptor";
  bool dataModOpen = false;
  TDataModDomainInterface *dataMod = nullptr;
  VLMPluginInstanceInterface *fitPlugin = nullptr;
  RoiChartSeries *selectedSeries = nullptr;
  QString selectedTitle;
  int draggedLine = -1;
  bool dragging = false;

  RoiChart *ROIIntensityChart;
  QLabel *Label1, *MinLabel, *MaxLabel;
  QWidget *fRightPanel;
  // The fit panel's view: it scrolls when the screen cannot hold the panel beside the chart.
  QScrollArea *fRightScroll;
  QAction *SaveData, *ImportData1, *Close1, *CopyFigure, *CopyData, *PasteItem, *Addcurve1,
      *DeleteCurveAction, *Allimages1, *Currentimage1, *CurrentEnd1, *CurrentStart1, *MultiSliceOff,
      *MultiSliceOn, *Options1, *Curvefit1, *FFT1, *Differentiate, *AutoCorrelation, *Lowpassfilter1,
      *HelpAction, *SeriesSetting, *SetAIFMenu;
  QMenu *PopupMenu;

public slots:
  void Addcurve1Click();
  void DeleteCurveActionExecute();
  void SetAIFMenuClick();
  void SeriesSettingClick();
  void Options1Click();
  void FFT1Click();
  void AutoCorrelationClick();
  void Lowpassfilter1Click();
  void DifferentiateClick();
  void CopyDataClick();
  void SaveDataClick();
  void Curvefit1Click();
  void UpdateActionUpdate();
  void Close1Click();
  void SetScope(int scope);
  void SetMultiSlice(bool on);
  void ROIIntensityChartClickSeries(int seriesIndex, int pointIndex, Qt::MouseButton button,
                                    Qt::KeyboardModifiers modifiers, QPoint pos);
  void ROIIntensityChartMouseDown(Qt::MouseButton button, QPoint pos);
  void ROIIntensityChartMouseMove(QPoint pos);
  void ROIIntensityChartMouseUp(Qt::MouseButton button, QPoint pos);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The range lines' readouts at the chart's bottom left and bottom right.
  void PlaceRangeLabels();
  void FormShow();
  void SyncSeries();
  void RestoreMarkers(RoiChartSeries *series);
  void ClearSelection();
  bool RangeLinesActive() const;
  void DrawRangeLine(int line, double x, bool axisSpan);
  void ShowText(const QString &text);
  void ToScopeMenu();
  int SelectedCurve() const;

  RoiMessageTarget *owner;
  WinDomainInterface *domain;
  Observable *observable = nullptr;
  Observable *dataModObservable = nullptr;
  ImageList **images;
  ImageList *allImages;
  RoiUpdateScope *scope;
  QTimer *idle;
  bool rangeLinesActive = false;
  bool closingByExit = false;
};
