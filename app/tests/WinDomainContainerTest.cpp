/*
 * Checks the registry that keeps WinDomain objects under unique names, tracks the current one and
 * destroys some of them on clean-up. Domains enter it through setContainerName and leave it when
 * they are destroyed, removed or cleared by DeleteAll. The registry is a single shared instance,
 * so the fixture deletes it after each test to keep names from leaking into the next. Ownership
 * decides how a test creates its domains: those the registry will destroy are made with a bare
 * new, the others are held by the test or by a containing domain.
 */
#include "app/domain/WinDomainContainer.h"

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class WinDomainContainerTest : public ::testing::Test {
protected:
  // Runs after the test body's locals are gone, so domains held there have already left the
  // registry. It must also cope with an instance that the test itself has deleted.
  void TearDown() override { WinDomainContainer::deleteInstance(); }
  WinDomainContainer &registry = *WinDomainContainer::getInstance();
};

} // namespace

TEST_F(WinDomainContainerTest, UniqueNames) {
  std::vector<std::unique_ptr<WinDomain>> domains;
  for (int i = 0; i < 12; ++i)
    domains.push_back(std::make_unique<WinDomain>());
  AspectRecorder r(&registry, false);
  // The middle domain is registered as hidden, which the rename below relies on.
  for (int i = 0; i < 3; ++i)
    domains[static_cast<size_t>(i)]->setContainerName("N", i != 1);
  EXPECT_EQ(domains[0]->getContainerName(), "N");
  EXPECT_EQ(domains[1]->getContainerName(), "N_1");
  EXPECT_EQ(domains[2]->getContainerName(), "N_2");
  EXPECT_EQ(r.count(0), 3);
  // The domain named last becomes the current one.
  EXPECT_EQ(registry.GetCurrentDomain(), domains[2].get());

  // With N and N_1 to N_10 taken the next is N_11: the suffix is replaced whole.
  for (int i = 3; i < 11; ++i)
    domains[static_cast<size_t>(i)]->setContainerName("N", true);
  EXPECT_EQ(domains[10]->getContainerName(), "N_10");
  domains[11]->setContainerName("N", true);
  EXPECT_EQ(domains[11]->getContainerName(), "N_11");

  // A domain given its own name gets the next suffix and keeps its visibility.
  r.clear();
  // Its own name counts as taken, so N_1 becomes N_1_1. The true passed here does not make the
  // hidden domain visible, and the change is sent as aspect 2, not as an addition.
  domains[1]->setContainerName("N_1", true);
  EXPECT_EQ(domains[1]->getContainerName(), "N_1_1");
  EXPECT_FALSE(registry.GetVisibility(domains[1].get()));
  EXPECT_EQ(r.count(2), 1);
  EXPECT_EQ(r.count(0), 0);
  EXPECT_EQ(registry.GetDomain("N_1_1"), domains[1].get());
  // Lookup is case-sensitive.
  EXPECT_EQ(registry.GetDomain("n_1_1"), nullptr);

  plat::TStringList names;
  // The list must be replaced, not appended to, or the count below would be 13.
  names.Add("stale");
  registry.GetDomainList(&names);
  ASSERT_EQ(names.Count(), 12);
  EXPECT_EQ(names.Get(0), "N");
  // Digits sort before the underscore, giving N, N_10, N_11, N_1_1.
  EXPECT_EQ(names.Get(1), "N_10"); // byte order
  EXPECT_EQ(names.Get(3), "N_1_1");
  registry.GetDomainList(nullptr);
  EXPECT_FALSE(registry.SetName(nullptr, "X"));
}

TEST_F(WinDomainContainerTest, RemovingDomains) {
  // Held by pointer so that it can be destroyed in the middle of the test.
  auto a = std::make_unique<WinDomain>();
  WinDomain b, unregistered;
  a->setContainerName("a", true);
  b.setContainerName("b", true);
  EXPECT_EQ(registry.GetCurrentDomain(), &b);
  // Choosing a domain that is not registered clears the current one instead of keeping b.
  registry.SetCurrentDomain(&unregistered);
  EXPECT_EQ(registry.GetCurrentDomain(), nullptr);
  registry.SetCurrentDomain(a.get());
  AspectRecorder r(&registry, false);
  a.reset(); // the destructor removes it, and the current domain with it
  EXPECT_EQ(registry.GetCurrentDomain(), nullptr);
  EXPECT_EQ(registry.GetNumberOfDomains(), 1);
  EXPECT_EQ(r.count(1), 1);
  registry.RemoveDomain(&unregistered);
  // The total is still 1 from the removal of a, so removing an unregistered domain notifies
  // nobody.
  EXPECT_EQ(r.total(), 1);
  EXPECT_EQ(registry.GetName(&unregistered), "");
  EXPECT_FALSE(registry.GetVisibility(&unregistered));
  EXPECT_EQ(registry.GetElement(&unregistered), registry.End());
  EXPECT_EQ(registry.GetElement(&b)->first, "b");
}

TEST_F(WinDomainContainerTest, DeleteAllKeepsWindowedAndContainedDomains) {
  FakeWindow w;
  // DeleteAll destroys this one, so the test must not delete it or hold it in a smart pointer.
  auto *loose = new WinDomain();
  auto shown = std::make_unique<WinDomain>(&w);
  WinDomain container;
  WinDomain *contained = container.newContainedDomain();
  loose->setContainerName("loose", false);
  shown->setContainerName("shown", true);
  contained->setContainerName("contained", true);
  // The recorders count closings, which tells a destroyed domain from one that was only dropped.
  AspectRecorder looseClosed(loose), containedClosed(contained);
  registry.DeleteAll();
  EXPECT_EQ(looseClosed.count(aspClosing), 1);
  EXPECT_EQ(containedClosed.count(aspClosing), 0);
  // Even the domains that are spared leave the registry.
  EXPECT_EQ(registry.GetNumberOfDomains(), 0);
  EXPECT_FALSE(registry.HasDomain(shown.get()));
  EXPECT_EQ(registry.GetCurrentDomain(), nullptr);
  // The container frees its domain now that the registry does not hold it.
}

TEST_F(WinDomainContainerTest, ShutDownWithRegisteredContainedDomains) {
  // Both registered, the container first in name order: the container leaves
  // its contained domain to the registry, which destroys it once.
  auto *container = new WinDomain();
  // The registry frees both when it is deleted, so neither is deleted here.
  WinDomain *contained = container->newContainedDomain();
  container->setContainerName("a", true);
  contained->setContainerName("b", true);
  AspectRecorder closed(contained);
  WinDomainContainer::deleteInstance();
  EXPECT_EQ(closed.count(aspClosing), 1);
  EXPECT_EQ(WinDomainContainer::peekInstance(), nullptr);
}

TEST_F(WinDomainContainerTest, NamesFromTheSeries) {
  WinDomain described, unnamed;
  described.setSeriesDescription("Perfusion");
  // The name registered here comes from the series description.
  described.setContainerName("", true);
  EXPECT_EQ(described.getContainerName(), "Perfusion");
  unnamed.setSeriesDescription("");
  // Here the name comes from the series' image instead.
  FillSeries(unnamed, 1, [](int) { return NewImage(); });
  unnamed.setContainerName("", true);
  EXPECT_EQ(unnamed.getContainerName(), "IM4.dcm");
}

TEST_F(WinDomainContainerTest, PatientChanged) {
  // With no domain registered there is no patient to differ from.
  EXPECT_FALSE(registry.PatientChanged("Doe^Jane", "42"));
  WinDomain first, second;
  // Builds an image factory for FillSeries; a null argument leaves that field unset.
  auto patient = [](const char *name, const char *id) {
    return [=](int) {
      return NewImage(4, 4, [=](nImage &, ImagePar &p) {
        if (name)
          p.patientName = name;
        if (id)
          p.patientId = id;
      });
    };
  };
  FillSeries(first, 1, patient("Doe^Jane", "42"));
  FillSeries(second, 1, patient(nullptr, nullptr));
  first.setContainerName("a", true); // the first in name order
  second.setContainerName("b", true);
  struct Case {
    const char *name, *id;
    bool changed;
  } cases[] = {{"Doe^Jane", "42", false}, {"doe^jane", "42", true}, {"Doe^Jane", "43", true}};
  // The comparison is exact: a change of case in the name or another ID counts as a new patient.
  for (const Case &c : cases)
    EXPECT_EQ(registry.PatientChanged(c.name, c.id), c.changed) << c.name << c.id;
  // "0" sorts before "a", so the second domain is now the one compared against.
  second.setContainerName("0", true);
  EXPECT_TRUE(registry.PatientChanged("Doe^Jane", "42")); // no name or ID
}
