#pragma once
// The process-wide registry of the named window domains: every domain that
// names itself is registered under a unique name with a visibility flag, and
// one registered domain is the current one. Observers hear aspect 0 when a
// domain is added, 1 when one is removed, 2 when one is renamed.
//
// The registry does not own the domains, except that DeleteAll destroys the
// windowless ones that no other domain contains. Main thread only.

#include "utilities/NApplicationGlobals.h"

#include <map>
#include <string>

class WinDomain;
namespace plat {
class TStringList;
}

class WinDomainContainer : public Domain {
public:
  using NameMap = std::map<std::string, WinDomain *>;

  // Created empty on first use.
  static WinDomainContainer *getInstance();
  // The singleton, or null when none exists (domains leaving at shut-down).
  static WinDomainContainer *peekInstance();
  // Destroys the singleton, which runs DeleteAll.
  static void deleteInstance();

  WinDomainContainer(const WinDomainContainer &) = delete;
  WinDomainContainer &operator=(const WinDomainContainer &) = delete;
  ~WinDomainContainer() override;

  // A registered domain only gets the new name (its visibility stays).
  void AddDomain(WinDomain *domain, std::string name, bool visible);
  // False, and nothing changes, for a domain that is not registered.
  bool SetName(WinDomain *domain, std::string name);
  void RemoveDomain(WinDomain *domain);
  // Exact names; null when none.
  WinDomain *GetDomain(const std::string &name) const;
  // Empty when not registered.
  std::string GetName(WinDomain *domain) const;
  bool GetVisibility(WinDomain *domain) const;
  // Every registered name in ascending order; a null list does nothing.
  void GetDomainList(plat::TStringList *list) const;
  int GetNumberOfDomains() const { return static_cast<int>(names.size()); }
  bool HasDomain(WinDomain *domain) const;
  // The domain's entry, or End() when it is not registered.
  NameMap::const_iterator GetElement(WinDomain *domain) const;
  NameMap::const_iterator End() const { return names.end(); }
  void SetCurrentDomain(WinDomain *domain);
  WinDomain *GetCurrentDomain() const { return currentDomain; }
  void DeleteAll();
  // Whether the current image of the first registered domain belongs to
  // another patient (or lacks a name or ID); false when the registry is empty.
  bool PatientChanged(const std::string &patientName, const std::string &patientId) const;

private:
  WinDomainContainer() = default;
  std::string UniqueName(const std::string &name) const;

  NameMap names;
  std::map<WinDomain *, bool> visibility;
  WinDomain *currentDomain = nullptr;
  bool deletingAll = false;

  static WinDomainContainer *instance;
};
