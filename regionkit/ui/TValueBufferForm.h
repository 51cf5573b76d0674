#pragma once
// "ROI Buffer": the regions stored in the region buffer of the current image
// of one image window, with their statistics; copies the current image's
// table, saves the tables of all images and asks the image window to
// activate, replace, delete or save stored regions.

#include "pixstore/WinDomainInterface.h"
#include "regionkit/RoiMessages.h"
#include "utilities/Observable.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class TValueBufferForm : public QDialog, public Observer {
  Q_OBJECT
public:
  TValueBufferForm(QWidget *parent, RoiMessageTarget *owner, ImageList *images, WinDomainInterface *domain);
  ~TValueBufferForm() override;

  void UpdateList(nImage *image);
  void initObserver(WinDomainInterface *newDomain);
  void terminateObserver();
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  // The decimals for an image: its own, or the spin edit's while "Auto" is off.
  int Decimals(const nImage *image) const;
  // The table of one image as copy and save write it.
  std::vector<std::string> TableRows(const nImage *image) const;

  // Chooses the file of "Save all..."; "" cancels.
  static std::function<QString(QWidget *parent)> &FileChooser();

  QPushButton *CopyToClipboardButton, *SaveAllButton, *SaveRoiBufferButton, *DeleteRoiButton,
      *UpdateRoiButton, *DeleteBufferButton, *HelpButton;
  QLabel *CurrentImageLabel;
  QSpinBox *DecimalsSpinEdit;
  QCheckBox *AutoDecCheckBox;
  QTreeWidget *RoiBufferList;

public slots:
  void RoiBufferListClick();
  void DeleteRoiButtonClick();
  void UpdateRoiButtonClick();
  void SaveRoiBufferButtonClick();
  void DeleteBufferButtonClick();
  void CopyToClipboardButtonClick();
  void SaveAllButtonClick();
  void AutoDecCheckBoxClick();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  int SelectedRow() const;
  void Request(uint32_t message, int row);

  RoiMessageTarget *owner;
  ImageList *images;
  WinDomainInterface *domain;
  Observable *observable = nullptr;
  nImage *shown = nullptr;
  int shownNumber = 0;
};
