#pragma once
// The series strip of the VAI window: the host's series as thumbnails,
// source series above and parametric maps below, each with a menu to make
// it the ADC series or close it. A thumbnail dragged onto the functional
// panel becomes the perfusion series (vaistrip::DisplayNonMPRDomain).
// Every series shown is observed: a closing one's thumbnail goes at once.

#include "utilities/Observable.h"

#include <QFrame>

#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class TMCDomainInterface;
class TVAIThumbnailForm;
class VLMHostInterface;
class WinDomainInterface;

class TVAIWinDomainFrame : public QFrame, public Observer {
public:
  // Raises "TMCWinDomainFrame::init():\tTMCDomain interface not found."
  // when `domain` carries no multi-channel domain.
  TVAIWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain);
  ~TVAIWinDomainFrame() override;

  // A parent that is not a widget raises "TVAIWinDomainFrame::setParent(): Improper parent.".
  void setParent(QObject *parent);
  // Fills its parent's height.
  void Init();
  void SetupThumbnails();
  // The picture of every series shows the whole image.
  void AddThumbnail(WinDomainInterface *window);
  void UpdateNonMPRSeries();
  void SetAsADCseriesClick();
  const std::vector<TVAIThumbnailForm *> &Thumbnails() const { return fThumbnails; }
  // Stops observing every series.
  void removeObservables();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  QLabel *SourcePanel, *DerivedPanel;
  QScrollArea *fSourceThumbBox, *fDerivedThumbBox;
  QMenu *fPopupMenu;
  QAction *SetAsADCseries, *DeleteItem;

private:
  // The thumbnails placed again, in order, after one went.
  void Reflow();

  VLMHostInterface *fHost;
  TMCDomainInterface *fMCDomain;
  std::vector<TVAIThumbnailForm *> fThumbnails;
  std::vector<std::pair<WinDomainInterface *, Observable *>> fObserved;
  int fSourceColumn = 0, fSourceRow = 0, fDerivedColumn = 0, fDerivedRow = 0;
};
