/*
 * Keeps the single registry of open domains, mapping unique names to domain pointers next to their
 * visibility and the current domain. Adding, removing and renaming update these together and then
 * notify observers with aspect 0, 1 or 2. Lookups by domain go through GetElement, which searches
 * the names. DeleteAll, also run by the destructor, raises deletingAll so that RemoveDomain leaves
 * the maps alone while domains are being destroyed.
 */
#include "app/domain/WinDomainContainer.h"

#include "app/domain/WinDomain.h"
#include "platform/rtl/Classes.h"

#include <vector>

WinDomainContainer *WinDomainContainer::instance = nullptr;

WinDomainContainer *WinDomainContainer::getInstance() {
  // Created on first use; peekInstance returns null instead of creating one.
  if (!instance)
    instance = new WinDomainContainer();
  return instance;
}

WinDomainContainer *WinDomainContainer::peekInstance() { return instance; }

void WinDomainContainer::deleteInstance() { delete instance; }

WinDomainContainer::~WinDomainContainer() {
  // The domains destroyed here still find the registry: a container must see
  // that a contained domain is registered, and leave it to the registry.
  DeleteAll();
  // Cleared after DeleteAll, so a later getInstance builds a fresh registry.
  if (instance == this)
    instance = nullptr;
}

std::string WinDomainContainer::UniqueName(const std::string &name) const {
  if (!names.count(name))
    return name;
  // If "CT" and "CT_1" are taken, the result is "CT_2".
  for (int k = 1;; ++k) {
    std::string candidate = name + "_" + std::to_string(k);
    if (!names.count(candidate))
      return candidate;
  }
}

void WinDomainContainer::AddDomain(WinDomain *domain, std::string name, bool visible) {
  // Adding a registered domain again just renames it, and the visible argument is then ignored.
  if (HasDomain(domain)) {
    SetName(domain, name);
    return;
  }
  names[UniqueName(name)] = domain;
  visibility[domain] = visible;
  currentDomain = domain;
  notify(makeAspectSet(0));
}

bool WinDomainContainer::SetName(WinDomain *domain, std::string name) {
  auto it = GetElement(domain);
  if (it == names.end())
    return false;
  // The domain's own name counts as taken: it gets the next suffix.
  const std::string unique = UniqueName(name);
  // The iterator is still valid here, because UniqueName only reads the map.
  names.erase(it);
  names[unique] = domain;
  currentDomain = domain;
  notify(makeAspectSet(2));
  return true;
}

void WinDomainContainer::RemoveDomain(WinDomain *domain) {
  if (deletingAll)
    return;
  // The current domain and visibility are cleared before observers hear of the removal; an
  // unregistered domain causes no notification.
  if (currentDomain == domain)
    currentDomain = nullptr;
  visibility.erase(domain);
  auto it = GetElement(domain);
  if (it != names.end()) {
    names.erase(it);
    notify(makeAspectSet(1));
  }
}

WinDomain *WinDomainContainer::GetDomain(const std::string &name) const {
  auto it = names.find(name);
  return it == names.end() ? nullptr : it->second;
}

std::string WinDomainContainer::GetName(WinDomain *domain) const {
  auto it = GetElement(domain);
  return it == names.end() ? std::string() : it->first;
}

bool WinDomainContainer::GetVisibility(WinDomain *domain) const {
  auto it = visibility.find(domain);
  return it != visibility.end() && it->second;
}

void WinDomainContainer::GetDomainList(plat::TStringList *list) const {
  if (!list)
    return;
  list->Clear();
  for (const auto &entry : names)
    list->Add(entry.first);
}

bool WinDomainContainer::HasDomain(WinDomain *domain) const { return GetElement(domain) != names.end(); }

WinDomainContainer::NameMap::const_iterator WinDomainContainer::GetElement(WinDomain *domain) const {
  for (auto it = names.begin(); it != names.end(); ++it)
    if (it->second == domain)
      return it;
  return names.end();
}

void WinDomainContainer::SetCurrentDomain(WinDomain *domain) {
  // An unregistered pointer clears the current domain instead of being stored.
  currentDomain = HasDomain(domain) ? domain : nullptr;
}

void WinDomainContainer::DeleteAll() {
  deletingAll = true;
  // Deletion runs over a copy, while the names stay in place until the loop is done.
  std::vector<WinDomain *> registered;
  for (const auto &entry : names)
    registered.push_back(entry.second);
  for (WinDomain *d : registered)
    if (!d->getBaseWinIF() && !d->isContained())
      delete d;
  names.clear();
  visibility.clear();
  deletingAll = false;
  currentDomain = nullptr;
}

bool WinDomainContainer::PatientChanged(const std::string &patientName, const std::string &patientId) const {
  // No domain means no patient to differ from. Otherwise the first domain stands for all, and
  // missing patient details count as a change.
  if (names.empty())
    return false;
  const nImage *image = names.begin()->second->getCurrentImage();
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  if (!p || !p->patientName || p->patientName->empty() || !p->patientId || p->patientId->empty())
    return true;
  return *p->patientName != patientName || *p->patientId != patientId;
}
