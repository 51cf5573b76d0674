#include "plugins/volumetrix/ui/MCDomainComponent.h"

#include "plugins/volumetrix/multichannel/TMCDomain.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"

#include <memory>

namespace {

// The plug-in instance keeps its components by one base; the session itself
// has the interface as its only base, so it is held here.
class MCDomainComponent : public ThreeDComponent {
public:
  explicit MCDomainComponent(WinDomainInterface *domain) : session(domain) {
    if (domain)
      session.setMPRDomain(domain, false);
  }

private:
  TMCDomain session;
};

} // namespace

void installMCDomainMaker() {
  ThreeDViewerMakers &makers = ThreeDPluginInstance::Makers();
  if (!makers.mcDomain)
    makers.mcDomain = [](WinDomainInterface *domain) -> std::unique_ptr<ThreeDComponent> {
      return std::make_unique<MCDomainComponent>(domain);
    };
}
