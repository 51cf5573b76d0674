#pragma once
// The column of series thumbnails beside the multi-channel window's panels:
// the windows open when the window opened ("Source datasets:") and the
// parametric maps the analysis makes ("Parametric maps:"). A thumbnail
// dropped on a structural panel makes its series the structural series (a
// map: the overlay), on the functional panel the functional series. The
// strip follows the multi-channel domain (new maps, dragged series) and every
// window it shows: a closing window's thumbnail goes at once.

#include "utilities/Observable.h"

#include <QFrame>
#include <QString>

#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class TMCDomainInterface;
class TMCThumbnailForm;
class VLMHostInterface;
class WinDomainInterface;

class TMCWinDomainFrame : public QFrame, public Observer {
public:
  TMCWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain);
  ~TMCWinDomainFrame() override;

  // Anything but a widget raises "TMCWinDomainFrame::setParent(): Improper
  // parent."; a window without the multi-channel domain raises
  // "TMCWinDomainFrame::init():\tTMCDomain interface not found.".
  void setParent(QObject *parent);
  void SetParentMargins(short marginLeft, short marginWidth, short marginTop, short marginHeight);
  void Init() { ResizeToParent(); }
  // Without a parent raises "TInteractionFrameHandler::resizeToParent(): Missing parent.".
  void ResizeToParent();
  void SetupThumbnails();
  void AddThumbnail(WinDomainInterface *window, bool toSourceBox);
  void UpdateDerivedThumbnails();
  void UpdateMPRSeries();
  void UpdateNonMPRSeries();
  void DisplayMPRDomain(const QString &name);
  void DisplayNonMPRDomain(const QString &name);
  void RemoveDomainFromDerivedDomainList(WinDomainInterface *window);
  void DeleteItemClick();
  void DeleteDomain(WinDomainInterface *window);
  void reorderThumbs();
  // Ends every observation: the maps', the shown windows' and the domain's.
  void removeObservables();
  void ClearThumbnails();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  const std::vector<TMCThumbnailForm *> &Thumbnails() const { return fThumbnails; }
  TMCDomainInterface *MCDomain() const { return fMCDomain; }
  QScrollArea *SourceBox() const { return fSourceThumbBox; }
  QScrollArea *DerivedBox() const { return fDerivedThumbBox; }
  QMenu *PopupMenu() const { return fPopupMenu; }

  QFrame *Panel1, *Panel2;
  QLabel *SourcePanel, *DerivedPanel;

private:
  void Observe(WinDomainInterface *window);
  void StopObserving(WinDomainInterface *window);
  bool Shown(WinDomainInterface *window) const;
  void FreeThumbnail(TMCThumbnailForm *thumb);
  void RemoveParDomain(WinDomainInterface *window);
  void Place(TMCThumbnailForm *thumb, bool derivedBox, int &column, int &row);

  VLMHostInterface *fHost;
  WinDomainInterface *fDomain;
  TMCDomainInterface *fMCDomain = nullptr;
  std::vector<TMCThumbnailForm *> fThumbnails;
  // Windows observed, with the observable each was attached to.
  std::vector<std::pair<WinDomainInterface *, Observable *>> fObserved;
  int fSourceColumn = 0, fSourceRow = 0, fDerivedColumn = 0, fDerivedRow = 0;
  short fMarginLeft = 0, fMarginWidth = 0, fMarginTop = 0, fMarginHeight = 0;
  QScrollArea *fSourceThumbBox, *fDerivedThumbBox;
  QMenu *fPopupMenu;
};
