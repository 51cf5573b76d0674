#pragma once
// The reformat window's data panel: every series the registry of window
// domains knows as a thumbnail, the opened series above ("Source datasets"),
// the derived ones below ("Derived datasets"). A thumbnail's menu shows its
// series in the reformat window, opens it in the workspace, hands it to the
// 3D view, saves it to the DICOM database or closes it. The frame follows
// the registry; any removal rebuilds the whole panel, after the notification.

#include "app/mpr/MPRWindowRules.h"
#include "utilities/Observable.h"

#include <QFrame>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class TMPRForm;
class TThumbnailForm;
class WinDomain;

class TWinDomainFrame : public QFrame, public Observer {
public:
  explicit TWinDomainFrame(TMPRForm *owner);
  ~TWinDomainFrame() override;

  void SetParentMargins(short left, short widthReduction, short top, short heightReduction);
  // Anything but a widget raises "TWinDomainFrame::setParent(): Improper parent.".
  void setParent(QObject *parent);
  void Init() { ResizeToParent(); }
  // Without a parent raises "TInteractionFrameHandler::resizeToParent(): Missing parent.".
  void ResizeToParent();
  void SetupThumbnails();
  void AddThumbnail(WinDomain *domain);
  void ClearThumbnails();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  void DisplayDomain(const std::string &name);
  void DisplayDomainInWorkspace(const std::string &name);
  void DeleteDomain(const std::string &name);
  void SaveDomain(const std::string &name);
  static void PropagateOverlays(WinDomain *newDomain, WinDomain *oldDomain);
  void DisplayActiveThumbnail();
  // The menu's enabled states for the active thumbnail.
  void ViewIn3DActionUpdate();
  void ViewIn3DActionExecute();

  const std::vector<TThumbnailForm *> &Thumbnails() const { return fThumbnails; }
  QMenu *PopupMenu() const { return fPopupMenu; }
  QScrollArea *SourceBox() const { return fSourceThumbBox; }
  QScrollArea *DerivedBox() const { return fDerivedThumbBox; }
  // The thumbnail picture of a domain's middle image, null without images.
  static QImage ThumbnailPicture(WinDomain *domain);

  QAction *ViewItem, *ViewIn3DItem, *ViewInWorkspaceItem, *SaveToDBItem, *DeleteItem;

private:
  std::string ActiveName() const;
  bool InCoregistration(const char *message) const;
  void MoveOwnerBeside(QWidget *window);
  QWidget *BoxContents(QScrollArea *box) const;

  TMPRForm *fOwner;
  std::vector<TThumbnailForm *> fThumbnails;
  int fSrcCol = 0, fSrcRow = 0, fDrvdCol = 0, fDrvdRow = 0;
  short fLeft = 0, fWidthReduction = 0, fTop = 0, fHeightReduction = 0;
  QFrame *Panel1, *Panel2;
  QLabel *SourcePanel, *DerivedPanel;
  QScrollArea *fSourceThumbBox, *fDerivedThumbBox;
  QMenu *fPopupMenu;
  bool fRebuildQueued = false;
};
