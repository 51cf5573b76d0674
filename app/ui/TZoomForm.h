#pragma once
// "Image Zoom / Pan": the zoom factor in percent and the pan offsets of a
// domain's zoom rectangle. It follows every zoom change made elsewhere and
// changes the rectangle about its centre or moves it.

#include "utilities/Observable.h"

#include <QDialog>

class QPushButton;
class QSpinBox;
class WinDomainInterface;

class TZoomForm : public QDialog, public Observer {
  Q_OBJECT
public:
  TZoomForm(QWidget *owner, WinDomainInterface *domain);
  ~TZoomForm() override;

  void initObserver(WinDomainInterface *domain);
  void terminateObserver();
  void SetValues();
  void ZoomEditChange();
  void PanXEditChange();
  void PanYEditChange();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  static int zoomFact(int a, int b) { return static_cast<int>(static_cast<double>(a) / b * 100); }
  static int rectWidth(int a, int b) { return static_cast<int>(static_cast<double>(a) * 100 / b); }

  QSpinBox *ZoomEdit;
  QSpinBox *PanXEdit;
  QSpinBox *PanYEdit;
  QPushButton *HelpButton;
  QPushButton *CloseButton;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  bool updating = false;
  int lastZoom = 100;
  Observable *observable = nullptr;
  WinDomainInterface *domain = nullptr;
  unsigned long long aspectMask = 0;
};
