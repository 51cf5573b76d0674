#pragma once
// The engine's service interface: backup, restore and the repair runs
// (validation, sweep, mend) of a database file, as the administrator.
//
// Each call attaches to the service manager (the embedded engine's, or a
// server's "host/port"), starts one action, polls until the engine reports
// it finished and detaches. A failure of the action raises plat::EIBError
// with the engine's text.

#include "platform/db/IBError.h"

#include <functional>
#include <string>
#include <vector>

namespace plat {

class TIBService {
public:
  virtual ~TIBService() = default;
  // The repair options (the engine's bits).
  enum RepairOption : unsigned {
    ValidateDB = 0x01,
    SweepDB = 0x02,
    MendDB = 0x04,
    IgnoreChecksum = 0x20,
    KillShadows = 0x40,
    ValidateFull = 0x80
  };

  std::string ServerName; // "" for the embedded engine, else "host/port"
  std::string UserName = "SYSDBA";
  std::string Password;
  // Called between two polls of a running action.
  std::function<void()> OnPoll;
  int PollIntervalMs = 5;

  // database: the file path as the engine sees it.
  virtual void Backup(const std::string &database, const std::string &backupFile, bool ignoreChecksums);
  // Replaces (or creates) `database` from the backup.
  virtual void Restore(const std::string &backupFile, const std::string &database, bool replace);
  virtual void Repair(const std::string &database, unsigned options);

  // The report lines of the last action.
  const std::vector<std::string> &Output() const { return fOutput; }

private:
  void Run(const std::string &request);
  std::vector<std::string> fOutput;
};

} // namespace plat
