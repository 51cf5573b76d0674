#include "receptor/associations/TSaveInsertThread.h"

#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/associations/StoreCommit.h"
#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/insert/ReceptorParser.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ReceptorServiceAttrib.h"
#include "receptor/service/ServiceJobLog.h"
#include "studydb/DicomDatabase.h"
#include "studydb/DicomStore.h"
#include "studydb/SafeFolderName.h"
#include "tagkit/DicomIO.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

std::mutex TSaveInsertThread::createPathLock;

namespace {

bool IsFolder(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder when missing; false when there is none afterwards.
bool MakeFolder(const std::string &path) {
  if (IsFolder(path))
    return true;
  if (::mkdir(path.c_str(), 0770) == 0) {
    ReceptorFilesFolders::DirAllowAll(path);
    return true;
  }
  return errno == EEXIST && IsFolder(path);
}

// The file's data reach the disk (its folder's entry goes with the commit).
bool SyncData(const std::string &file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = ::fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

// The numbering of the store's series folders, shared by every store thread
// (under createPathLock), so that associations writing into one folder do
// not take each other's next numbers and scan the folder again each time.
// Each starts past the numbers that the database's rows name in its folder.
studydb::StoreNumbering &Numbering(const std::string &folder, const std::string &root) {
  static std::map<std::string, studydb::StoreNumbering> numberings;
  if (numberings.size() > 256 && !numberings.count(folder))
    numberings.clear();
  studydb::StoreNumbering &n = numberings.try_emplace(folder, true, true).first->second;
  n.FollowRowsOf(ReceptorFilesFolders::getDBFolder() + studydb::DicomDatabase::FileName, root);
  return n;
}

void FreeObject(int &id) {
  if (id < 0)
    return;
  if (MC_Free_File(&id) != MC_NORMAL_COMPLETION)
    MC_Free_Message(&id);
  id = -1;
}

template <size_t N> void SetText(char (&field)[N], const std::string &text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// The first n characters, trimmed, or the fallback rule of the store.
std::string Part(const std::string &text, size_t n, const std::string &fallback) {
  return studydb::SafeFolderName(Trim(Trim(text).substr(0, n)), fallback);
}

} // namespace

TSaveInsertThread::TSaveInsertThread(const stor_scp_options &options, ServiceJobLog &jobLog,
                                     int32_t *studyLogId)
    : fOptions(options), fJobLog(jobLog), fStudyLogId(studyLogId) {
  fThread = std::thread([this] { Execute(); });
}

TSaveInsertThread::~TSaveInsertThread() {
  LastImageRecieved();
  WaitFor();
}

std::future<uint16_t> TSaveInsertThread::Add(int messageId) {
  std::lock_guard<std::mutex> g(fLock);
  fQueue.push_back(Item{messageId, {}});
  std::future<uint16_t> f = fQueue.back().status.get_future();
  fChanged.notify_all();
  return f;
}

void TSaveInsertThread::LastImageRecieved() {
  std::lock_guard<std::mutex> g(fLock);
  fLast = true;
  fChanged.notify_all();
}

void TSaveInsertThread::WaitFor() {
  if (fThread.joinable())
    fThread.join();
}

void TSaveInsertThread::Report(uint32_t eventId, const std::string &text, int level) {
  LogUnit::GetInstance()->ReportSystemEvent(eventId, 1, 1, &text, level);
}

void TSaveInsertThread::Execute() {
  ReceptorDBInsertModule::GetInstance();
  const StoreCommit::Storing storing;
  std::thread recorder([this] { RecordReceipts(); });
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> g(fLock);
      fChanged.wait(g, [this] { return !fQueue.empty() || fLast; });
      if (fQueue.empty())
        break;
      item = std::move(fQueue.front());
      fQueue.pop_front();
    }
    std::string uid;
    uint16_t status = OutOfResources;
    try {
      status = Store(item.messageId, uid);
    } catch (...) {
      // Nothing of a failed object is kept; the peer hears of it.
      status = OutOfResources;
    }
    if (status == Stored && !uid.empty()) {
      std::lock_guard<std::mutex> g(fLock);
      fReceipts.push_back(uid);
      fChanged.notify_all();
    }
    item.status.set_value(status);
  }
  {
    std::lock_guard<std::mutex> g(fLock);
    fStoringEnded = true;
    fChanged.notify_all();
  }
  recorder.join();
  ReceptorDBInsertModule::ReleaseInstance();
}

void TSaveInsertThread::RecordReceipts() {
  for (;;) {
    std::vector<std::string> uids;
    {
      std::unique_lock<std::mutex> g(fLock);
      fChanged.wait(g, [this] { return !fReceipts.empty() || fStoringEnded; });
      if (fReceipts.empty())
        return;
      // While the association goes on, the receipts of a moment share one
      // record and its commit.
      fChanged.wait_for(g, std::chrono::milliseconds(kReceiptGatherMs),
                        [this] { return fStoringEnded || fReceipts.size() >= kReceiptBatch; });
      const size_t n = std::min(fReceipts.size(), kReceiptBatch);
      uids.assign(std::make_move_iterator(fReceipts.begin()), std::make_move_iterator(fReceipts.begin() + n));
      fReceipts.erase(fReceipts.begin(), fReceipts.begin() + n);
    }
    try {
      *fStudyLogId = fJobLog.AddReceivedToLog(uids, fOptions.callingAETitle, *fStudyLogId);
    } catch (...) {
      // The receipt log is a record only; the image is stored.
    }
  }
}

uint16_t TSaveInsertThread::Store(int id, std::string &sopInstanceUID) {
  // On a full disk the database's engine and the store's files fail in ways
  // that lose what is half done: nothing new is taken while space is short.
  const std::string shortOfSpace = ReceptorServiceAttrib::GetInstance()->ShortOfSpace();
  // Each failure frees what it holds before it is logged.
  if (!shortOfSpace.empty()) {
    MC_Free_Message(&id);
    LogUnit::GetInstance()->logToFile("Object refused: too little free space in " + shortOfSpace, 1);
    return OutOfResources;
  }
  auto parser = std::make_unique<ReceptorParser>(id);
  const int parsed = parser->ParseForInsert();
  if (parsed != 1) {
    MC_Free_Message(&id);
    Report(LogUnit::ToolkitError, "Error when parsing message. \n" + std::string(MC_Error_Message(parsed)),
           0);
    return CannotUnderstand;
  }
  // The file's final name; it is written under its temporary name, and
  // given the final one in the step that commits its rows.
  std::string failure;
  const std::string path = CreatePath(*parser, &failure);
  const std::string root = fOptions.storeFolder;
  if (path.empty()) {
    MC_Free_Message(&id);
    Report(LogUnit::ToolkitError,
           "Error when writing file.\n" + path + "\n" +
               (failure.empty() ? "No folder or file could be made below " + root : failure),
           0);
    return OutOfResources;
  }
  const std::string temporary = studydb::TemporaryName(path);
  // Held until the file has its name or is gone: a row that names it meanwhile
  // finds it being committed.
  const studydb::TemporaryHold hold(temporary);
  std::string relative = path.substr(root.size());
  std::replace(relative.begin(), relative.end(), '/', '\\');
  SetText(parser->instance.FilePath, relative);

  auto dropFile = [&] {
    const bool deleted = ::unlink(temporary.c_str()) == 0;
    if (deleted)
      RemoveEmptiedFolders(temporary, root);
    return deleted;
  };

  DicomIO io;
  if (!io.WriteMessage(id, temporary, fOptions.aeTitle) || !SyncData(temporary)) {
    FreeObject(id);
    dropFile();
    Report(LogUnit::ToolkitError, "Error when writing file.\n" + path + "\n" + io.GetfLastError(), 0);
    return OutOfResources;
  }
  ReceptorFilesFolders::FileAllowAll(temporary);
  struct stat st;
  parser->instance.FileSize = ::stat(temporary.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;
  SetText(parser->instance.SourceApplicationEntityTitle, fOptions.aeTitle);

  StoreCommit::Image image;
  image.parser = parser.get();
  image.temporary = temporary;
  image.final = path;
  StoreCommit::Commit(image);
  switch (image.outcome) {
  case StoreCommit::SyncFailed:
    FreeObject(id);
    dropFile();
    Report(LogUnit::ToolkitError, "Error when writing file.\n" + path + "\n" + image.error, 0);
    return OutOfResources;
  case StoreCommit::InsertFailed: {
    FreeObject(id);
    std::string text = "Error when inserting information into the database: \n" + image.error;
    if (!dropFile())
      text += "\n\nFile copied to database directory could not be deleted.";
    Report(LogUnit::DatabaseError, text, 0);
    return OutOfResources;
  }
  case StoreCommit::NotNamed:
    // Its rows are committed: the next start gives the file its name.
    FreeObject(id);
    Report(LogUnit::ToolkitError, "Error when writing file.\n" + path + "\n" + image.error, 0);
    return OutOfResources;
  case StoreCommit::AlreadyPresent:
    dropFile();
    Report(LogUnit::InsertWarning, image.error, 2);
    break;
  case StoreCommit::Stored:
    break;
  }
  sopInstanceUID = parser->image.SOPInstanceUID;
  FreeObject(id);
  return Stored;
}

std::string TSaveInsertThread::PatientFolder(const std::string &patientName) {
  std::string name = Trim(patientName).substr(0, 20);
  for (char &c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      c = '_';
  return studydb::SafeFolderName(Trim(name), "Anonymous");
}

std::string TSaveInsertThread::StudyFolder(const std::string &studyId) { return Part(studyId, 8, "0"); }

std::string TSaveInsertThread::SeriesFolder(int32_t seriesNumber) {
  return Part(std::to_string(seriesNumber), 8, "0");
}

std::string TSaveInsertThread::CreatePath(const DicomParser &parser, std::string *failure) {
  std::lock_guard<std::mutex> g(createPathLock);
  const std::string root = fOptions.storeFolder;
  if (root.empty() || !MakeFolder(root))
    return {};
  std::string path = root + "/";
  for (const std::string &part :
       {PatientFolder(parser.patient.PatientName), StudyFolder(parser.study.StudyID),
        SeriesFolder(parser.series.SeriesNumber)}) {
    path += part + "/";
    if (!MakeFolder(path))
      return {};
  }
  // The number is taken by creating its file under the temporary name: a
  // file someone else made under it is never replaced.
  studydb::StoreNumbering &numbering = Numbering(path, root);
  const std::string file = numbering.Claim(path, 0660, true);
  if (failure)
    *failure = numbering.Failure();
  return file;
}

void TSaveInsertThread::RemoveEmptiedFolders(const std::string &file, const std::string &storeRoot) {
  std::lock_guard<std::mutex> g(createPathLock);
  studydb::RemoveEmptiedFolders(file, storeRoot);
}
