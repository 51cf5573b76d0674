#include "plugins/vesselscope/ui/TVAIWinDomainFrame.h"

TVAIWinDomainFrame::TVAIWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain)
    : TwinWinDomainFrame(owner, host, domain) {
  SetAsADCseries = new QAction("Set as ADC series", fPopupMenu);
  SetAsADCseries->setObjectName("SetAsADCseries");
  fPopupMenu->insertAction(DeleteItem, SetAsADCseries);
  connect(SetAsADCseries, &QAction::triggered, this, [this] { SetAsADCseriesClick(); });
}

TVAIWinDomainFrame::~TVAIWinDomainFrame() {
  // The strip may go with its owner image window, after series the host no
  // longer lists: only those still listed are touched.
  auto listed = [this](WinDomainInterface *w) {
    for (int i = 0, n = fHost ? fHost->getNumberOfDomains() : 0; i < n; ++i)
      if (fHost->getDomainIF(i) == w)
        return true;
    return false;
  };
  fObserved.erase(
      std::remove_if(fObserved.begin(), fObserved.end(), [&](auto &e) { return !listed(e.first); }),
      fObserved.end());
}

void TVAIWinDomainFrame::SetAsADCseriesClick() {
  if (TVAIThumbnailForm *t = TVAIThumbnailForm::GetActiveThumbnail())
    vaistrip::SetAsADCseries(t->GetWinDomainIF(), fMCDomain);
}
