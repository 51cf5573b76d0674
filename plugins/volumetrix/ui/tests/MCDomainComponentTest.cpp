// Action 7's session: made on the active domain, found there under its
// cookie, and gone from it with the component.
#include "plugins/volumetrix/ui/MCDomainComponent.h"
#include "app/domain/WinDomain.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "stagechain/TMCDomainInterface.h"

#include <gtest/gtest.h>

namespace {

TEST(MCDomainComponent, SessionLivesOnTheActiveDomain) {
  ThreeDPluginInstance::Makers() = ThreeDViewerMakers();
  installMCDomainMaker();
  ASSERT_TRUE(ThreeDPluginInstance::Makers().mcDomain);
  WinDomain domain;
  auto component = ThreeDPluginInstance::Makers().mcDomain(&domain);
  auto *session = static_cast<TMCDomainInterface *>(domain.getCookie("MCDomainInterface"));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->getMPRDomain(), &domain);
  EXPECT_EQ(session->getFuncDomain(), nullptr);
  component.reset();
  EXPECT_EQ(domain.getCookie("MCDomainInterface"), nullptr);

  // Without an active domain the session is made unlinked.
  EXPECT_NE(ThreeDPluginInstance::Makers().mcDomain(nullptr), nullptr);
  ThreeDPluginInstance::Makers() = ThreeDViewerMakers();
}

} // namespace
