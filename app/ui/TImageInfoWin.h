#pragma once
// The "Image info" window of an image window: the header information of the
// displayed image, kept up to date while the domain announces changes of the
// image (aspect 23) and of the series description (29). It detaches when the
// domain closes (0) and tells its owner when it closes (message 0x8208).

#include "utilities/Observable.h"

#include <QDialog>

namespace plat {
class TStringList;
}
class QPlainTextEdit;
class QPushButton;
class WinDomainInterface;

class TImageInfoWin : public QDialog, public Observer {
  Q_OBJECT
public:
  TImageInfoWin(QWidget *owner, WinDomainInterface *domain);
  ~TImageInfoWin() override;

  void initObserver(WinDomainInterface *domain);
  void terminateObserver();
  // The memo shows these lines; the caller keeps the list.
  void UpdateInfo(const plat::TStringList *lines);
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  QPlainTextEdit *ImageInfo;
signals:
  // The closing notice, as the owner receives it.
  void ClosingNotice(unsigned number);

public:
  QPushButton *CloseButton;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QWidget *owner;
  WinDomainInterface *domain = nullptr;
  Observable *observed = nullptr;
  bool closingSent = false;
};
