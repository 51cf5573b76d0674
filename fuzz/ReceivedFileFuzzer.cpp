// The receiving service's registration of what a peer pushed: a design file
// (TLogDBModule::AddDesign, the first input byte even) or a session file
// (ParseSession, the byte odd), the rest of the input being the file. The
// database they look things up in is the embedded engine's, on a database
// made in the scratch folder at start-up that holds one series, the one the
// seeds' structural element names; the look-ups are real, the rows a design
// adds are swept away now and then. A file the service refuses is reported
// as its receive error event, which goes nowhere here.

#include "fuzz/FuzzSupport.h"

#include "platform/db/IBQuery.h"
#include "receptor/joblog/TLogDBModule.h"
#include "receptor/log/LogUnit.h"
#include "studydb/DicomDatabase.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

// The series of the seeds' sessions (fuzz/SeedMaker.cpp).
constexpr const char *kSeries = "1.2.826.0.1.3680043.9.7.3";

void Exec(studydb::DicomDatabase::Lease &c, const char *sql) {
  plat::TIBQuery &q = c->Statement(sql);
  q.ExecSQL();
}

std::string Database() {
  const std::string folder = fuzzsupport::Scratch() + "DicomDB/";
  std::filesystem::create_directories(folder);
  const std::string path = folder + studydb::DicomDatabase::FileName;
  studydb::DicomDatabase::Create(path, false);
  auto c = studydb::DicomDatabase::Acquire(path);
  Exec(c, R"(INSERT INTO "PatientLevel" ("PatNam", "PatID") VALUES ('Doe^Jane', 'PAT-7'))");
  Exec(c, R"(INSERT INTO "StudyLevel" ("StuInsUID", "PatParentID", "PatParentName") )"
          R"(VALUES ('1.2.826.0.1.3680043.9.7.2', 'PAT-7', 'Doe^Jane'))");
  Exec(c, (std::string(R"(INSERT INTO "SeriesLevel" ("SerInsUID", "StuParent") VALUES (')") + kSeries +
           "', '1.2.826.0.1.3680043.9.7.2')")
              .c_str());
  c->Transaction().Commit();
  return path;
}

struct Service {
  std::string path = Database();
  receptor::TLogDBModule module{path};
  long designs = 0;
  Service() {
    // Kept open between inputs: a connection per input would be most of the time.
    receptor::TLogDBModule::IdleCloseSeconds = 1 << 30;
    module.setDBIsConnected(true);
  }
  // The design rows of a long run go, so that the file stays small.
  void Sweep() {
    if (++designs % 1000 != 0)
      return;
    auto c = studydb::DicomDatabase::Acquire(path);
    Exec(c, R"(DELETE FROM "DesignFile")");
    c->Transaction().Commit();
  }
};

Service *service = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  LogUnit::SetEventSink([](int, uint16_t, uint32_t, const std::string &) {});
  service = new Service;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  if (data[0] % 2 == 0) {
    const std::string file = fuzzsupport::WriteInput("received.des", data + 1, size - 1);
    service->module.AddDesign(file, "BOLD");
    service->Sweep();
  } else {
    const std::string file = fuzzsupport::WriteInput("received.xml", data + 1, size - 1);
    std::lock_guard<std::recursive_mutex> lock(receptor::LogDBLock());
    try {
      service->module.ParseSession(file);
    } catch (const std::exception &) {
      // A session the service refuses.
    }
  }
  return 0;
}
