/*
 * Runs the engine's service actions by packing each into a byte block and polling until it ends.
 * Backup, Restore and Repair differ only in the block they build; Run does the rest: it attaches
 * with a second block holding the login, starts the action and gathers its report lines in
 * fOutput. That list is emptied at the start of each run, so after a failure it holds just the
 * lines that came before the error.
 */
#include "platform/db/IBServices.h"

#include "platform/db/detail/IBApi.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace plat {

namespace {

// A service parameter or request block: one- or two-byte length items.
class SpbBuilder {
public:
  void Byte(char b) { fBytes.push_back(b); }
  // The length has a single byte, so a longer value is cut to its first 255 bytes.
  void Text1(char tag, const std::string &value) {
    fBytes.push_back(tag);
    const size_t n = std::min<size_t>(value.size(), 255);
    fBytes.push_back(char(n));
    fBytes.append(value, 0, n);
  }
  // The length goes low byte first: a path of 300 bytes is announced as 0x2C, 0x01.
  void Text2(char tag, const std::string &value) {
    fBytes.push_back(tag);
    const size_t n = std::min<size_t>(value.size(), 65535);
    fBytes.push_back(char(n & 0xFF));
    fBytes.push_back(char((n >> 8) & 0xFF));
    fBytes.append(value, 0, n);
  }
  void Int(char tag, uint32_t value) {
    fBytes.push_back(tag);
    for (int i = 0; i < 4; ++i)
      fBytes.push_back(char((value >> (8 * i)) & 0xFF));
  }
  const std::string &Bytes() const { return fBytes; }

private:
  std::string fBytes;
};

class ServiceHandle {
public:
  // Detaches on a normal return and also when Check throws in the middle of a run. The status is
  // ignored, since a destructor must not throw during unwinding; a handle still 0 was never
  // attached.
  ~ServiceHandle() {
    if (fHandle) {
      ISC_STATUS_ARRAY status;
      isc_service_detach(status, &fHandle);
    }
  }
  isc_svc_handle fHandle = 0;
};

} // namespace

void TIBService::Run(const std::string &request) {
  fOutput.clear();
  SpbBuilder spb;
  spb.Byte(isc_spb_version);
  spb.Byte(isc_spb_current_version);
  if (!UserName.empty())
    spb.Text1(isc_spb_user_name, UserName);
  if (!Password.empty())
    spb.Text1(isc_spb_password, Password);
  // A ServerName of "host/3050" gives "host/3050:service_mgr"; without one the bare name reaches
  // the local engine.
  const std::string name = ServerName.empty() ? "service_mgr" : ServerName + ":service_mgr";
  ServiceHandle svc;
  ISC_STATUS_ARRAY status;
  isc_service_attach(status, 0, name.c_str(), &svc.fHandle, static_cast<unsigned short>(spb.Bytes().size()),
                     spb.Bytes().data());
  detail::Check(status);
  detail::KeepEngineLoaded();
  isc_service_start(status, &svc.fHandle, nullptr, static_cast<unsigned short>(request.size()),
                    request.data());
  detail::Check(status);
  // The report comes line by line; an empty line after the last one means
  // the action has ended, and a failed action's error arrives in the status.
  const char items[] = {isc_info_svc_line};
  std::string partial;
  for (;;) {
    char buffer[4096];
    isc_service_query(status, &svc.fHandle, nullptr, 0, nullptr, sizeof items, items, sizeof buffer, buffer);
    detail::Check(status);
    const char *p = buffer;
    bool done = false;
    bool gotLine = false;
    const char *const end = buffer + sizeof buffer;
    // Anything but a line (truncated, not ready, time-out) ends this answer.
    while (p + 3 <= end && *p == isc_info_svc_line) {
      const unsigned len =
          unsigned(static_cast<unsigned char>(p[1])) | (unsigned(static_cast<unsigned char>(p[2])) << 8);
      p += 3;
      if (len > unsigned(end - p))
        break;
      if (len == 0) {
        done = true;
      } else {
        fOutput.emplace_back(p, len);
        gotLine = true;
      }
      p += len;
    }
    // An answer that brought text is followed by another query even if it also held an empty line;
    // the loop ends on an answer with the empty line alone.
    if (done && !gotLine)
      break;
    // The pause comes only when nothing arrived, so a long report is read without waiting between
    // its lines.
    if (!gotLine) {
      if (OnPoll)
        OnPoll();
      std::this_thread::sleep_for(std::chrono::milliseconds(PollIntervalMs));
    }
  }
}

void TIBService::Backup(const std::string &database, const std::string &backupFile, bool ignoreChecksums) {
  SpbBuilder rq;
  rq.Byte(isc_action_svc_backup);
  rq.Text2(isc_spb_dbname, database);
  rq.Text2(isc_spb_bkp_file, backupFile);
  rq.Int(isc_spb_options, ignoreChecksums ? isc_spb_bkp_ignore_checksums : 0);
  // Asks the engine for progress lines, which Run collects as the report.
  rq.Byte(isc_spb_verbose);
  Run(rq.Bytes());
}

void TIBService::Restore(const std::string &backupFile, const std::string &database, bool replace) {
  SpbBuilder rq;
  rq.Byte(isc_action_svc_restore);
  rq.Text2(isc_spb_bkp_file, backupFile);
  rq.Text2(isc_spb_dbname, database);
  // One of the two modes is always sent; with create, the engine refuses a database file that
  // already exists.
  rq.Int(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
  rq.Byte(isc_spb_verbose);
  Run(rq.Bytes());
}

void TIBService::Repair(const std::string &database, unsigned options) {
  SpbBuilder rq;
  rq.Byte(isc_action_svc_repair);
  rq.Text2(isc_spb_dbname, database);
  // The bits pass through unchanged: IgnoreChecksum, ValidateDB and ValidateFull together are
  // 0xA1, sent as A1 00 00 00.
  rq.Int(isc_spb_options, options);
  Run(rq.Bytes());
}

} // namespace plat
