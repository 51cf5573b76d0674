/*
 * Asks a remote DICOM server for patients, studies and series by C-FIND and has it send a chosen
 * study or series to the local AE title by C-MOVE. InitiateQuery finds the server's address and
 * query model, which the later calls depend on, and the answers build a tree of records under
 * fResult. The unit keeps one association in fAssocID; RetrieveSelected passes it on to a
 * MoveThread. That worker reads the server's answers and hands its results to the unit's own
 * thread through HandToMain, where the job's row in QRLog gets its status.
 */
#include "plugins/studybase/queryretrieve/DicomQRUnit.h"

#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/dicomtk/DicomNetwork.h"
#include "platform/rtl/Exception.h"
#include "plugins/studybase/joblog/TLogDBModule.h"
#include "tagkit/DicomTags.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <pwd.h>
#include <strings.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// Seconds that one read waits. Between reads the loops look at Esc, at a cancel request and at the
// end of the thread, so this is also about how long such a wish can go unnoticed.
constexpr int kReadTimeout = 2;
constexpr int kCancelWaitSeconds = 5;
constexpr const char *kServiceList = "Query_SCU_Service_List";
// Indexed by fQRModel: 0 is patient root, 1 study root, 2 patient/study only. kMoveService has the
// same order. The value -1, for no model, must be ruled out before either table is used.
const char *const kFindService[3] = {"PATIENT_ROOT_QR_FIND", "STUDY_ROOT_QR_FIND",
                                     "PATIENT_STUDY_ONLY_QR_FIND"};
const char *const kMoveService[3] = {"PATIENT_ROOT_QR_MOVE", "STUDY_ROOT_QR_MOVE",
                                     "PATIENT_STUDY_ONLY_QR_MOVE"};

constexpr unsigned kSuccess = 0x0000, kCanceled = 0xFE00, kPending = 0xFF00, kPendingWarning = 0xFF01,
                   kDestinationUnknown = 0xA801;

// The toolkit may return a null pointer, from which a std::string must not be built.
std::string ToolkitText(MC_STATUS st) {
  const char *t = MC_Error_Message(st);
  return t ? t : "";
}

bool PlainAscii(const std::string &s) {
  // The cast is needed where char is signed: a byte such as 0xC3 would be negative there and pass
  // as less than 0x80.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "yyyy.mm.dd hh:nn:ss": its text order is its time order.
std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &tm);
  return buf;
}

// Text that does not start with a number gives 0, so an unreadable count adds nothing to a sum.
int IntOf(const std::string &s) { return std::atoi(s.c_str()); }

// A text attribute of a response; empty when empty, null or missing.
MC_STATUS ReadText(int msg, unsigned long tag, std::string &out) {
  char buf[257] = {0};
  const MC_STATUS st = MC_Get_Value_To_String(msg, tag, sizeof buf, buf);
  if (st == MC_NORMAL_COMPLETION) {
    out = buf;
    return st;
  }
  // Emptied first, so that a failed read does not leave an older value in the field. A value that
  // is empty, null or absent then counts as success, because a server may leave out attributes it
  // does not hold and that must not end the query.
  out.clear();
  if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE || st == MC_INVALID_TAG)
    return MC_NORMAL_COMPLETION;
  return st;
}

} // namespace

// ---- records

PatientStudyRecord::PatientStudyRecord(const PatientStudyRecord &other)
    : patientName(other.patientName), patientID(other.patientID), birthDate(other.birthDate), sex(other.sex) {
}

// ---- host defaults

int DicomQRHost::GetLogUID(const std::string &user) {
  // "active" stands for the account that runs the process: its name comes from the password
  // database, and from USER when that gives none. Any other text is taken as the user name itself.
  std::string name = user;
  if (name == "active") {
    const passwd *pw = ::getpwuid(::getuid());
    name = pw && pw->pw_name ? pw->pw_name : "";
    if (name.empty() && std::getenv("USER"))
      name = std::getenv("USER");
  }
  TLogDBModule log(Database());
  return log.GetLogUID(name);
}

std::string DicomQRHost::LocalAETitle() { return ReceptorAttrib::GetInstance()->AETitle; }

// ---- client

const char *const DicomQRUnit::LevelNames[4] = {"PATIENT", "STUDY", "SERIES", "INSTANCE"};
// The index is the status number that MoveDone takes, and the text is what is stored in QRLog, so
// the order and the spelling belong to the stored data.
const char *const DicomQRUnit::StatusNames[4] = {"Pending", "Finished", "Canceled", "Failed"};
// Static because compareStudies is a plain function of two records without a unit; all units share
// these settings.
int DicomQRUnit::fStudySortIndex = 1;
int DicomQRUnit::fStudySortDirection = 1;
int DicomQRUnit::fSeriesSortIndex = 0;
int DicomQRUnit::fSeriesSortDirection = 1;

DicomQRUnit::DicomQRUnit(DicomQRHost *host, InitUnit *initUnit)
    : fHost(host), fInitUnit(initUnit), fHandOver([host] { host->WakeUp(); }) {
  // Without this a new unit would inherit the sort order of the one before it; it starts with
  // patient names ascending.
  fStudySortIndex = 1;
  fStudySortDirection = 1;
  fSeriesSortIndex = 0;
  fSeriesSortDirection = 1;
}

DicomQRUnit::~DicomQRUnit() {
  // The current pointers and the records go first; the workers do not use them, as they got their
  // job number, association and model when they were created.
  ClearResult();
  // A completion step waiting for this thread gives up; the workers are
  // joined without being served, so their jobs keep their last status.
  fDestroying = true;
  // Has to come before the joins: a worker waiting for this thread to run its step would otherwise
  // wait for a thread that is waiting for it.
  fHandOver.Close();
  for (auto &e : fMoveEntries)
    e->worker->Terminate();
  for (auto &w : fRetired)
    w->Terminate();
  // The workers are all told to end before the first is awaited, so they finish their reads side
  // by side and the wait is about one read timeout, not one for each worker.
  for (auto &e : fMoveEntries)
    e->worker->WaitFor();
  for (auto &w : fRetired)
    w->WaitFor();
  fMoveEntries.clear();
  fRetired.clear();
}

void DicomQRUnit::ClearResult() {
  // The three pointers lead into the tree that fResult owns and would dangle after the clear.
  fCurrentStudy = nullptr;
  fCurrentSeries = nullptr;
  fCurrentImage = nullptr;
  fResult.clear();
}

// Compares by the column in fStudySortIndex without regard to case. An unknown column makes all
// records equal, which leaves the list as it is under a stable sort.
int DicomQRUnit::compareStudies(const PatientStudyRecord *a, const PatientStudyRecord *b) {
  auto field = [](const PatientStudyRecord *r) -> const std::string * {
    switch (fStudySortIndex) {
    case 0:
      return &r->patientID;
    case 1:
      return &r->patientName;
    case 2:
      return &r->sex;
    case 3:
      return &r->birthDate;
    case 4:
      return &r->accessionNumber;
    case 5:
      return &r->studyID;
    case 6:
      return &r->studyDate;
    case 7:
      return &r->studyDescription;
    default:
      return nullptr;
    }
  };
  const std::string *x = field(a), *y = field(b);
  if (!x || !y)
    return 0;
  const int c = ::strcasecmp(x->c_str(), y->c_str());
  // strcasecmp promises only a sign, so the result is reduced to -1, 0 or 1 before the direction
  // turns it round: -1 with direction -1 gives 1.
  return (c < 0 ? -1 : c > 0 ? 1 : 0) * fStudySortDirection;
}

void DicomQRUnit::setfStudySortIndex(int column) {
  // The same column again turns the direction, another one starts ascending. From column 1
  // ascending, choosing 1 gives descending, and choosing 6 then gives ascending dates. The
  // comparison must come before the new index is stored.
  fStudySortDirection = column == fStudySortIndex ? -fStudySortDirection : 1;
  fStudySortIndex = column;
  // A stable sort keeps the earlier order among equals, so sorting by name and then by date leaves
  // the names in order within one date.
  std::stable_sort(fResult.begin(), fResult.end(),
                   [](const auto &a, const auto &b) { return compareStudies(a.get(), b.get()) < 0; });
}

// ---- negotiation and lookup

bool DicomQRUnit::OpenAssociation() {
  // The toolkit takes the port by pointer, so it gets a copy and fRemotePort keeps its value.
  int port = fRemotePort;
  const int app = fInitUnit ? fInitUnit->getApplicationID() : -1;
  const MC_STATUS st =
      MC_Open_Association(app, &fAssocID, fRemoteAE.c_str(), &port, fRemoteNode.c_str(), kServiceList);
  if (st != MC_NORMAL_COMPLETION) {
    // -1 means that no association is open; ReleaseOrAbort relies on it.
    fAssocID = -1;
    fLastError = "Failed to open association to " + fRemoteAE + ".\n" + ToolkitText(st);
    return false;
  }
  return true;
}

// Tries an orderly close and aborts when that fails. It may be called after sendCFind has already
// aborted, since fAssocID is then -1 and nothing is done.
void DicomQRUnit::ReleaseOrAbort() {
  if (fAssocID < 0)
    return;
  if (MC_Close_Association(&fAssocID) != MC_NORMAL_COMPLETION)
    MC_Abort_Association(&fAssocID);
  fAssocID = -1;
}

bool DicomQRUnit::setQRModel() {
  // Opens an association just to see which services the server accepts, and closes it again. Study
  // root wins at once. Otherwise patient root is preferred to patient/study only, in whichever
  // order they come: once the model is 0 the third name no longer changes it. The move services in
  // the list are passed over.
  fQRModel = -1;
  if (fInitUnit)
    fInitUnit->Init();
  if (!OpenAssociation())
    return false;
  char name[65] = {0};
  MC_STATUS st = MC_Get_First_Acceptable_Service(fAssocID, name, sizeof name);
  // Running out of services is no error here; with none accepted the model stays -1 and the result
  // is false.
  if (st != MC_NORMAL_COMPLETION && st != MC_NO_MORE_SERVICES) {
    fLastError = "Failed to get supported services from " + fRemoteAE + ".\n" + ToolkitText(st);
    MC_Abort_Association(&fAssocID);
    fAssocID = -1;
    return false;
  }
  while (st == MC_NORMAL_COMPLETION) {
    const std::string s = name;
    if (s == "STUDY_ROOT_QR_FIND") {
      fQRModel = 1;
      fLevel = 1;
      break;
    }
    if (s == "PATIENT_ROOT_QR_FIND") {
      fQRModel = 0;
      fLevel = 0;
    } else if (s == "PATIENT_STUDY_ONLY_QR_FIND" && fQRModel != 0) {
      fQRModel = 2;
      fLevel = 0;
    }
    st = MC_Get_Next_Acceptable_Service(fAssocID, name, sizeof name);
  }
  st = MC_Close_Association(&fAssocID);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Error encountered when closing association to " + fRemoteAE + ".\n" + ToolkitText(st);
    MC_Abort_Association(&fAssocID);
  }
  fAssocID = -1;
  // A failed close is noted in fLastError but does not undo the model that was found.
  return fQRModel >= 0;
}

bool DicomQRUnit::setRemoteInfo() {
  // Cleared first, so that a title that is not found does not leave the address of the server
  // before it. With no matching row the result is false and fLastError is untouched; a database
  // failure sets it.
  fRemotePort = 0;
  fRemoteNode.clear();
  try {
    TIBTransaction tr(fHost->Database());
    tr.StartTransaction();
    TIBQuery q(fHost->Database(), tr);
    q.SetSQL("SELECT \"queryPort\", \"queryNode\" FROM \"RemoteEntities\" WHERE \"querySCPTitle\" = ?");
    q.SetString(0, fRemoteAE);
    q.Open();
    const bool found = !q.Eof();
    if (found) {
      fRemotePort = q.Fields(0).AsInteger();
      fRemoteNode = q.Fields(1).AsString();
    }
    q.Close();
    tr.Commit();
    return found;
  } catch (const std::exception &e) {
    fLastError = std::string("Failure when getting connection information to AETitle ") + "from database \n" +
                 e.what();
    return false;
  }
}

bool DicomQRUnit::InitiateQuery() {
  std::string title;
  int uid = -1;
  // The host supplies both the title and the number; the number is later written to the retrieve
  // log as RemoteUID.
  if (!fHost->SelectedServer(title, uid) || title.empty()) {
    fHost->ShowMessage("ERROR", "No Query-SCP/Server selected.", DicomQRHost::Error);
    return false;
  }
  fRemoteAE = title;
  fRemoteUID = uid;
  const std::string before = fLastError;
  if (!setRemoteInfo()) {
    if (fLastError == before)
      fLastError = "No query server with AE title " + title + " in the database.";
    return false;
  }
  setQRModel();
  return fQRModel >= 0;
}

// ---- queries

bool DicomQRUnit::PerformQuery() {
  if (fQRModel < 0)
    return false;
  // Patients first where the model has a patient level.
  fLevel = fQRModel == 1 ? 1 : 0;
  fCurrentStudy = nullptr;
  if (!OpenAssociation())
    return false;
  bool ok = sendCFind();
  if (ok && (fQRModel == 0 || fQRModel == 2) && fLevel == 0) {
    std::vector<std::unique_ptr<PatientStudyRecord>> patients;
    // The patients move out of fResult so that it can collect the studies. They must live until
    // the loop ends: each one is fCurrentStudy while its studies are asked for, giving the patient
    // ID for the request and the patient data for the new records. All requests share one
    // association.
    patients.swap(fResult);
    fLevel = 1;
    for (auto &p : patients) {
      fCurrentStudy = p.get();
      if (!(ok = sendCFind()))
        break;
    }
    // The patients are destroyed at the end of this block, so the pointer is cleared after a break
    // as well.
    fCurrentStudy = nullptr;
  }
  if (!ok) {
    ReleaseOrAbort();
    return false;
  }
  const MC_STATUS st = MC_Close_Association(&fAssocID);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Error encountered when closing association to " + fRemoteAE + ".\n" + ToolkitText(st);
    MC_Abort_Association(&fAssocID);
    fAssocID = -1;
    return false;
  }
  fAssocID = -1;
  return true;
}

bool DicomQRUnit::QuerySeries(PatientStudyRecord *study) {
  // The patient/study only model ends at the study level, so there is no series request to send.
  if (fQRModel == 2) {
    fLastError = "This level of information is not supported by the query/retrieve SCP";
    return false;
  }
  // No model is known yet, for instance after a failed attempt, so the address and the model are
  // looked up again.
  if (fQRModel < 0 && setRemoteInfo())
    setQRModel();
  if (fQRModel < 0 || !study)
    return false;
  fLevel = 2;
  fCurrentStudy = study;
  if (!OpenAssociation())
    return false;
  const bool ok = sendCFind();
  const MC_STATUS st = MC_Close_Association(&fAssocID);
  if (st != MC_NORMAL_COMPLETION) {
    // The text of a failed query tells more than the failed close that follows it, so it is not
    // overwritten.
    if (ok)
      fLastError = "Error encountered when closing association to " + fRemoteAE + ".\n" + ToolkitText(st);
    MC_Abort_Association(&fAssocID);
    fAssocID = -1;
    return false;
  }
  fAssocID = -1;
  return ok;
}

bool DicomQRUnit::sendCFind() {
  const QRCriteria &c = fHost->Criteria();
  // 0 means no limit. It applies to patients and studies only; "50" gives 50, while "All", an
  // empty text, a negative number and a text without a number all give 0. It is compared with the
  // size of fResult, so in a patient model it bounds the studies of all patients together.
  size_t limit = 0;
  if (fLevel < 2 && c.maxResults != "All" && !c.maxResults.empty())
    limit = size_t(std::max(0, IntOf(c.maxResults)));
  int msg = -1;
  MC_STATUS st = MC_Open_Message(&msg, kFindService[fQRModel], C_FIND_RQ);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Query message creation failed (MC_Open_Message).\n" + ToolkitText(st);
    return false;
  }
  if (!buildCFindRQ(msg)) {
    MC_Free_Message(&msg);
    return false;
  }
  st = MC_Send_Request_Message(fAssocID, msg);
  if (st != MC_NORMAL_COMPLETION) {
    MC_Free_Message(&msg);
    fLastError = "Failed to send query message to " + fRemoteAE + ".\n" + ToolkitText(st);
    return false;
  }
  // The request can be freed once it is sent; the answers come as messages of their own.
  st = MC_Free_Message(&msg);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Function failed. (MC_Free_Message).\n" + ToolkitText(st);
    return false;
  }
  bool cancelSent = false;
  // After Esc the server has kCancelWaitSeconds to end the query.
  std::optional<std::chrono::steady_clock::time_point> escapedUntil;
  for (;;) {
    // Polled on every turn: the host keeps its window painted meanwhile.
    if (fHost->EscapePressed() && !escapedUntil) {
      // Set once: pressing Esc again does not extend the deadline. The loop goes on reading,
      // because the server still has to answer the cancel.
      escapedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(kCancelWaitSeconds);
      if (!cancelSent)
        cancelSent = CancelCFindRQ();
    }
    int timeout = kReadTimeout;
    if (escapedUntil) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            *escapedUntil - std::chrono::steady_clock::now())
                            .count();
      // Too little time is left for another read, so the server counts as silent and the
      // association is aborted; -1 keeps the callers from closing it again through ReleaseOrAbort.
      if (left < 100) {
        MC_Abort_Association(&fAssocID);
        fAssocID = -1;
        fLastError = "No answer from " + fRemoteAE + " (" + fRemoteNode + ":" + std::to_string(fRemotePort) +
                     ") after the query was cancelled.";
        return false;
      }
      // Rounded up to whole seconds, so that it is never 0, and not above the normal timeout: 3200
      // ms left gives 4, cut to 2; 900 ms gives 1.
      timeout = int(std::min<long long>(timeout, (left + 999) / 1000));
    }
    int rsp = -1, command = 0;
    char service[65] = {0};
    st = MC_Read_Message(fAssocID, timeout, &rsp, service, sizeof service, &command);
    // Nothing came in time, which is normal with a slow server; the next turn looks at Esc again.
    if (st == MC_TIMEOUT)
      continue;
    if (st != MC_NORMAL_COMPLETION) {
      fLastError = "Function failed. (MC_Read_Message).\n" + ToolkitText(st);
      return false;
    }
    unsigned int status = 0;
    st = MC_Get_Value_To_UInt(rsp, MC_ATT_STATUS, &status);
    if (st != MC_NORMAL_COMPLETION) {
      MC_Free_Message(&rsp);
      fLastError = "Failed to get response status (MC_Get_Value_To_UInt).\n" + ToolkitText(st);
      return false;
    }
    // A cancelled query also counts as a success, whether Esc or the limit ended it: the records
    // received so far are kept.
    if (status == kSuccess || status == kCanceled) {
      MC_Free_Message(&rsp);
      return true;
    }
    if (status == kPending || status == kPendingWarning) {
      // The server may send more answers before it heeds the cancel. They are still read and
      // freed, so that the final status can be reached, but no longer stored.
      if (limit == 0 || fResult.size() < limit) {
        if (!readCFindRSP(rsp)) {
          MC_Free_Message(&rsp);
          return false;
        }
        // Checked right after a record is added, so the cancel goes out with the record that fills
        // the limit, and just once.
        if (limit != 0 && fResult.size() >= limit && !cancelSent) {
          if (!CancelCFindRQ()) {
            MC_Free_Message(&rsp);
            return false;
          }
          cancelSent = true;
        }
      }
    } else {
      MC_Free_Message(&rsp);
      fLastError = "Encountered an unknow response message from the server.";
      return false;
    }
    if (MC_Free_Message(&rsp) != MC_NORMAL_COMPLETION) {
      fLastError = "Failed to free responseMessage.";
      return false;
    }
  }
}

// Only asks the server to stop; the association stays open and sendCFind must go on reading until
// the final status arrives.
bool DicomQRUnit::CancelCFindRQ() {
  int msg = -1;
  MC_STATUS st = MC_Open_Message(&msg, kFindService[fQRModel], C_CANCEL_RQ);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Cancel query message creation failed (MC_Open_Message).\n" + ToolkitText(st);
    return false;
  }
  st = MC_Send_Request_Message(fAssocID, msg);
  if (st != MC_NORMAL_COMPLETION) {
    MC_Free_Message(&msg);
    fLastError = "Failed to send cancel query message to " + fRemoteAE + ".\n" + ToolkitText(st);
    return false;
  }
  st = MC_Free_Message(&msg);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Function failed. (MC_Free_Message).\n" + ToolkitText(st);
    return false;
  }
  return true;
}

bool DicomQRUnit::buildCFindRQ(int msg) {
  const QRCriteria &c = fHost->Criteria();
  // Set as soon as a key holds a character outside ASCII; the request then has to declare its
  // character set.
  bool utf8 = false;
  // A key with text, or a return key (zero length) when the text is empty.
  auto key = [&](unsigned long tag, const std::string &value, const char *failure) {
    // A zero-length key matches everything and asks the server to send the attribute back, which
    // is why attributes that are merely wanted are set to null and not left out.
    const MC_STATUS st =
        value.empty() ? MC_Set_Value_To_NULL(msg, tag) : MC_Set_Value_From_String(msg, tag, value.c_str());
    if (!PlainAscii(value))
      utf8 = true;
    if (st != MC_NORMAL_COMPLETION && failure) {
      fLastError = std::string(failure) + ToolkitText(st);
      return false;
    }
    return true;
  };
  auto ret = [&](unsigned long tag) { MC_Set_Value_To_NULL(msg, tag); };
  // "SMITH" becomes "SMITH*". An empty name becomes "*", which is sent as a key with text and not
  // as a return key.
  const std::string wildcard = c.appendWildcard ? "*" : "";
  auto patientKeys = [&] {
    return key(DicomTags::PatientName, c.patientName + wildcard,
               "Failed to apply Patients name to Find Request Message.\n") &&
           key(DicomTags::PatientID, c.patientID + wildcard,
               "Failed to apply Patients ID to Find Request Message.\n");
  };

  MC_STATUS st = MC_Set_Value_From_String(msg, DicomTags::QueryRetrieveLevel, LevelNames[fLevel]);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Failed to set Retrieve level to Find Request Message.\n" + ToolkitText(st);
    return false;
  }
  switch (fLevel) {
  case 0:
    if (!patientKeys())
      return false;
    ret(DicomTags::PatientBirthDate);
    ret(DicomTags::PatientSex);
    break;
  case 1: {
    // A DICOM date range may be open at either end: from 20200101 alone gives "20200101-", up to
    // 20201231 alone gives "-20201231", and both give "20200101-20201231". With neither box
    // checked it stays empty and the date is just a return key.
    std::string range;
    if (c.fromChecked || c.toChecked)
      range = (c.fromChecked ? c.fromDate : "") + "-" + (c.toChecked ? c.toDate : "");
    if (!key(DicomTags::StudyDate, range, "Failed to apply Study date to Find Request Message.\n") ||
        !key(DicomTags::StudyTime, "", "Failed to apply Study time to Find Request Message.\n") ||
        !key(DicomTags::AccessionNumber, c.accessionNumber,
             "Failed to apply Accession number to Find Request Message.\n") ||
        !key(DicomTags::StudyID, c.studyID, "Failed to apply Study ID to Find Request Message.\n") ||
        !key(DicomTags::StudyInstanceUID, "",
             "Failed to apply Study Instance UID to Find Request Message.\n"))
      return false;
    // In study root the patient's attributes belong to the study level, so the user's patient
    // criteria go in here. The other models have already applied them at the patient level and
    // need the ID of the one patient whose studies are wanted.
    if (fQRModel == 1) {
      if (!patientKeys())
        return false;
      ret(DicomTags::PatientBirthDate);
      ret(DicomTags::PatientSex);
      ret(DicomTags::StudyDescription);
    } else {
      if (!fCurrentStudy || !key(DicomTags::PatientID, fCurrentStudy->patientID,
                                 "Failed to apply Patient ID to Find Request Message.\n"))
        return false;
      ret(DicomTags::StudyDescription);
    }
    break;
  }
  case 2:
  case 3: {
    if (!fCurrentStudy)
      return false;
    if (fLevel == 2) {
      static const char *const codes[] = {"", "CR", "CT", "MR", "NM", "OT", "SC", "US"};
      std::string modality;
      // The number is a choice in the list: 3 gives "MR", 8 takes the text the user typed. 0 and
      // anything out of range leave it empty, which asks for all modalities.
      if (c.modality >= 1 && c.modality <= 7)
        modality = codes[c.modality];
      else if (c.modality == 8)
        modality = c.otherModality;
      if (!key(DicomTags::Modality, modality, "Failed to apply Modality to Find Request Message.\n") ||
          !key(DicomTags::SeriesNumber, "", "Failed to apply Series Number to Find Request Message.\n") ||
          !key(DicomTags::SeriesInstanceUID, "",
               "Failed to apply Series Instance UID to Find Request Message.\n"))
        return false;
    } else {
      if (!key(DicomTags::InstanceNumber, "", "Failed to apply Image Number to Find Request Message.\n") ||
          !key(DicomTags::SOPInstanceUID, "", "Failed to apply SOP Instance UID to Find Request Message.\n"))
        return false;
    }
    if (fQRModel == 1 && !key(DicomTags::PatientName, fCurrentStudy->patientName,
                              "Failed to apply Patient Name to Find Request Message.\n"))
      return false;
    if (!key(DicomTags::PatientID, fCurrentStudy->patientID,
             "Failed to apply Patient ID to Find Request Message.\n"))
      return false;
    // An empty UID would turn into a zero-length key and match every study, so the request is
    // refused here. The series UID gets the same check below.
    if (fCurrentStudy->studyInstanceUID.empty()) {
      fLastError = "Failed to apply Study Instance UID to Find Request Message.\n";
      return false;
    }
    if (!key(DicomTags::StudyInstanceUID, fCurrentStudy->studyInstanceUID,
             "Failed to apply Study Instance UID to Find Request Message.\n"))
      return false;
    if (fLevel == 2) {
      ret(DicomTags::SeriesDescription);
      ret(DicomTags::NumberOfSeriesRelatedInstances);
    } else {
      if (!fCurrentSeries || fCurrentSeries->seriesInstanceUID.empty()) {
        fLastError = "Failed to apply Series Instance UID to Find Request Message.\n";
        return false;
      }
      if (!key(DicomTags::SeriesInstanceUID, fCurrentSeries->seriesInstanceUID,
               "Failed to apply Series Instance UID to Find Request Message.\n"))
        return false;
    }
    break;
  }
  default:
    return false;
  }
  // ISO_IR 192 is the DICOM name for UTF-8. It comes last, when all keys have been looked at.
  if (utf8)
    MC_Set_Value_From_String(msg, DicomTags::SpecificCharacterSet, "ISO_IR 192");
  return true;
}

// ---- responses

namespace {
// Reads the attributes in order; the first failure sets the error text.
struct Reader {
  int msg;
  // A reference to the unit's fLastError, so a failed read leaves its text there directly.
  std::string &error;
  bool operator()(unsigned long tag, std::string &field, const char *failure) const {
    const MC_STATUS st = ReadText(msg, tag, field);
    if (st != MC_NORMAL_COMPLETION) {
      error = std::string(failure) + ToolkitText(st);
      return false;
    }
    return true;
  }
};
} // namespace

// The chain stops at the first attribute that fails, so the error text names that one and the
// later fields stay as they were.
bool DicomQRUnit::readPatient(int msg, PatientStudyRecord &r) {
  Reader rd{msg, fLastError};
  return rd(DicomTags::PatientName, r.patientName, "Failed to retrieve patients name.\n") &&
         rd(DicomTags::PatientID, r.patientID, "Failed to retrieve patients id.\n") &&
         rd(DicomTags::PatientSex, r.sex, "Failed to retrieve patients sex.\n") &&
         rd(DicomTags::PatientBirthDate, r.birthDate, "Failed to retrieve patients birth date.\n");
}

bool DicomQRUnit::readStudy(int msg, PatientStudyRecord &r) {
  Reader rd{msg, fLastError};
  if (!rd(DicomTags::StudyDate, r.studyDate, "Failed to retrieve study date.\n") ||
      !rd(DicomTags::StudyTime, r.studyTime, "Failed to retrieve study time.\n") ||
      !rd(DicomTags::AccessionNumber, r.accessionNumber, "Failed to retrieve accession number.\n"))
    return false;
  // In the patient models the record already holds the patient's data, copied by readCFindRSP.
  // Reading it from a study answer that lacks it would blank the fields.
  if (fQRModel == 1 && !readPatient(msg, r))
    return false;
  return rd(DicomTags::StudyID, r.studyID, "Failed to retrieve study id.\n") &&
         rd(DicomTags::StudyInstanceUID, r.studyInstanceUID, "Failed to retrieve study instance UID.\n") &&
         rd(DicomTags::StudyDescription, r.studyDescription, "Failed to retrieve study description.\n");
}

bool DicomQRUnit::readSeries(int msg, SeriesRecord &r) {
  Reader rd{msg, fLastError};
  return rd(DicomTags::Modality, r.modality, "Failed to retrieve modality.\n") &&
         rd(DicomTags::SeriesInstanceUID, r.seriesInstanceUID, "Failed to retrieve series instance UID.\n") &&
         rd(DicomTags::SeriesNumber, r.seriesNumber, "Failed to retrieve series number.\n") &&
         rd(DicomTags::SeriesDescription, r.seriesDescription, "Failed to retrieve series description.\n") &&
         rd(DicomTags::NumberOfSeriesRelatedInstances, r.numberOfImages,
            "Failed to retrieve number of images.\n");
}

bool DicomQRUnit::readImage(int msg, ImageRecord &r) {
  Reader rd{msg, fLastError};
  return rd(DicomTags::InstanceNumber, r.instanceNumber, "Failed to retrieve image number.\n") &&
         rd(DicomTags::SOPInstanceUID, r.sopInstanceUID, "Failed to retrieve SOP Instance UID.\n");
}

bool DicomQRUnit::readCFindRSP(int msg) {
  // A server that names no retrieve title is taken to hold the images itself. RetrieveSelected
  // later asks this title for the images.
  auto retrieveAE = [&](std::string &field) {
    if (ReadText(msg, DicomTags::RetrieveAETitle, field) != MC_NORMAL_COMPLETION || field.empty())
      field = fRemoteAE;
  };
  switch (fLevel) {
  case 0:
  case 1: {
    std::unique_ptr<PatientStudyRecord> r;
    // The copy constructor takes just name, ID, birth date and sex, so the new record has the
    // patient's data but no study fields or series of its own.
    if (fLevel == 1 && fQRModel != 1 && fCurrentStudy)
      r = std::make_unique<PatientStudyRecord>(*fCurrentStudy);
    else
      r = std::make_unique<PatientStudyRecord>();
    if (!(fLevel == 0 ? readPatient(msg, *r) : readStudy(msg, *r)))
      return false;
    retrieveAE(r->retrieveAETitle);
    fResult.push_back(std::move(r));
    return true;
  }
  case 2: {
    if (!fCurrentStudy)
      return false;
    auto r = std::make_unique<SeriesRecord>();
    if (!readSeries(msg, *r))
      return false;
    retrieveAE(r->retrieveAETitle);
    // The study owns its series records; asking for the same study again adds to the list.
    fCurrentStudy->series.push_back(std::move(r));
    return true;
  }
  case 3: {
    if (!fCurrentSeries)
      return false;
    auto r = std::make_unique<ImageRecord>();
    if (!readImage(msg, *r))
      return false;
    retrieveAE(r->retrieveAETitle);
    fCurrentSeries->images.push_back(std::move(r));
    return true;
  }
  default:
    return false;
  }
}

// ---- retrieves

bool DicomQRUnit::RetrieveSelected(PatientStudyRecord *study, int seriesIndex) {
  if (!study)
    return false;
  fCurrentStudy = study;
  fCurrentSeries = nullptr;
  // A negative index asks for the whole study, any other for that one series of it.
  if (seriesIndex < 0) {
    fLevel = 1;
  } else {
    if (size_t(seriesIndex) >= study->series.size())
      return false; // nothing listed to retrieve: no job
    fLevel = 2;
    fCurrentSeries = study->series[size_t(seriesIndex)].get();
  }
  if (study->retrieveAETitle != fRemoteAE) {
    fRemoteAE = study->retrieveAETitle;
    if (!setRemoteInfo() || !setQRModel())
      return false;
  }
  if (fQRModel < 0)
    return false;
  if (!OpenAssociation())
    return false;
  int msg = -1;
  MC_STATUS st = MC_Open_Message(&msg, kMoveService[fQRModel], C_MOVE_RQ);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Move message creation failed (MC_Open_Message).\n" + ToolkitText(st);
    MC_Abort_Association(&fAssocID);
    fAssocID = -1;
    return false;
  }
  if (!buildCMoveRQ(msg)) {
    MC_Free_Message(&msg);
    MC_Abort_Association(&fAssocID);
    fAssocID = -1;
    return false;
  }
  // Logged before the request is sent, because the receiving service counts arriving images into
  // this row. If logging fails, job is -1 and the retrieve still goes on.
  const int job = logRetrieve();
  // A job that never reached the server must not stay "Pending": the
  // service would link the next retrieve of the study into it.
  auto failJob = [&] {
    // Used once the row exists: closes the association and sets the job to Failed, unless there is
    // no row to set.
    MC_Abort_Association(&fAssocID);
    fAssocID = -1;
    if (job >= 0)
      MoveDone(job, 3);
  };
  st = MC_Send_Request_Message(fAssocID, msg);
  if (st != MC_NORMAL_COMPLETION) {
    MC_Free_Message(&msg);
    fLastError = "Failed to send move message to " + fRemoteAE + ".\n" + ToolkitText(st);
    failJob();
    return false;
  }
  st = MC_Free_Message(&msg);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Function failed. (MC_Free_Message).\n" + ToolkitText(st);
    failJob();
    return false;
  }
  auto entry = std::make_unique<MoveEntry>();
  entry->logID = job;
  // Created suspended, so that the entry is in fMoveEntries before the worker can finish;
  // DeleteMoveThread looks the worker up there by its job number.
  entry->worker = std::make_unique<MoveThread>(true, this, fAssocID, job, fHost->Criteria().loadWhenRetrieved,
                                               fQRModel, fRemoteAE);
  fAssocID = -1; // the worker's from now on
  // The plain pointer is taken before the entry is moved into the list, which leaves entry empty.
  MoveThread *w = entry->worker.get();
  fMoveEntries.push_back(std::move(entry));
  w->Start();
  return true;
}

bool DicomQRUnit::buildCMoveRQ(int msg) {
  auto set = [&](unsigned long tag, const std::string &value, const char *failure) {
    const MC_STATUS st = MC_Set_Value_From_String(msg, tag, value.c_str());
    if (st != MC_NORMAL_COMPLETION) {
      fLastError = std::string(failure) + ToolkitText(st);
      return false;
    }
    return true;
  };
  // The destination is an AE title, not an address: the server looks up where to send the images
  // in its own configuration, and answers kDestinationUnknown when it does not know the title.
  if (!set(DicomTags::QueryRetrieveLevel, LevelNames[fLevel],
           "Failed to set Retrieve level to Move Request Message.\n") ||
      !set(MC_ATT_MOVE_DESTINATION, fHost->LocalAETitle(),
           "Failed to set local AE-title as move destination.\n"))
    return false;
  if (fLevel == 2 && !set(DicomTags::SeriesInstanceUID, fCurrentSeries->seriesInstanceUID,
                          "Failed to set series instance uid to move request.\n"))
    return false;
  if (!set(DicomTags::StudyInstanceUID, fCurrentStudy->studyInstanceUID,
           "Failed to set study instance uid to move request.\n"))
    return false;
  // Outside study root the patient is the top level, so its unique key has to go with the study's.
  if (fQRModel != 1 && !set(DicomTags::PatientID, fCurrentStudy->patientID,
                            "Failed to set study patient id to move request.\n"))
    return false;
  return true;
}

// Runs one statement in a transaction of its own. The commit is reached only when the statement
// succeeded; an exception passes to the caller.
void DicomQRUnit::ExecStatement(const std::string &sql, const std::function<void(TIBQuery &)> &bind) {
  TIBTransaction tr(fHost->Database());
  tr.StartTransaction();
  TIBQuery q(fHost->Database(), tr);
  q.SetSQL(sql);
  bind(q);
  q.ExecSQL();
  q.Close();
  tr.Commit();
}

int DicomQRUnit::logRetrieve() {
  // -1 images means that the number is not known; MoveDone may fill it in at the end. For a study
  // whose series report "12" and "30" the row gets 2 series and 42 images. A study whose series
  // were not queried gets 0 series and -1 images.
  int images = -1, series = 1;
  if (fLevel == 1) {
    series = int(fCurrentStudy->series.size());
    // The first series decides whether this server reports counts at all; a later one without a
    // count adds 0.
    if (!fCurrentStudy->series.empty() && !fCurrentStudy->series.front()->numberOfImages.empty()) {
      images = 0;
      for (const auto &s : fCurrentStudy->series)
        images += IntOf(s->numberOfImages);
    }
  } else if (fCurrentSeries && !fCurrentSeries->numberOfImages.empty()) {
    images = IntOf(fCurrentSeries->numberOfImages);
  }
  try {
    const int user = fHost->GetLogUID("active");
    int job = -1;
    TIBTransaction tr(fHost->Database());
    tr.StartTransaction();
    TIBQuery q(fHost->Database(), tr);
    // The key comes back from the insert itself: other workstations insert
    // into the same table at the same time.
    q.SetSQL(
        "INSERT INTO \"QRLog\" (\"StuInsUID\", \"RemoteUID\", \"LogUID\", \"NumSeries\", \"NumImages\", "
        "\"RecSeries\", \"RecImages\", \"Start_datetime\", \"Status\") VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?) "
        "RETURNING \"LogQRUID\"");
    q.SetString(0, fCurrentStudy->studyInstanceUID);
    q.SetInteger(1, fRemoteUID);
    q.SetInteger(2, user);
    q.SetInteger(3, series);
    q.SetInteger(4, images);
    q.SetString(5, NowText());
    q.SetString(6, StatusNames[0]);
    q.ExecSQL();
    if (q.FieldCount() > 0 && !q.Fields(0).IsNull())
      job = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    return job;
  } catch (const std::exception &e) {
    // A failure to log only warns. The caller gets -1 and still sends the request, since the
    // images matter more than the row.
    fHost->ShowMessage("WARNING",
                       std::string("Failed to add retrieve to log.\n") +
                           "Please check transfer log to see if images are retrieved.\n" + e.what(),
                       DicomQRHost::Warning);
    return -1;
  }
}

void DicomQRUnit::MoveDone(int job, int status, int completed) {
  // Anything outside the four names would read past StatusNames.
  if (status < 0 || status > 3)
    return;
  try {
    // The receiving service counts the job's images into the same row while
    // the move runs; a write that meets its open transaction is tried again.
    for (int attempt = 1;; ++attempt) {
      try {
        // A negative count means that the server gave none, so only the status is written.
        // Otherwise the count fills NumImages where it is null or negative: with 42 completed, -1
        // becomes 42 while a known 40 stays 40. The cast gives the parameter a type, which the
        // engine cannot derive inside the CASE.
        if (completed < 0)
          ExecStatement("UPDATE \"QRLog\" SET \"Status\" = ? WHERE \"LogQRUID\" = ?", [&](TIBQuery &q) {
            q.SetString(0, StatusNames[status]);
            q.SetInteger(1, job);
          });
        else
          ExecStatement("UPDATE \"QRLog\" SET \"Status\" = ?, \"NumImages\" = CASE WHEN "
                        "COALESCE(\"NumImages\", -1) < 0 THEN CAST(? AS INTEGER) ELSE \"NumImages\" END "
                        "WHERE \"LogQRUID\" = ?",
                        [&](TIBQuery &q) {
                          q.SetString(0, StatusNames[status]);
                          q.SetInteger(1, completed);
                          q.SetInteger(2, job);
                        });
        break;
      } catch (const EIBError &e) {
        // Only a conflict is worth another try. The pauses are 20, 40, 60 and 80 ms, so the fifth
        // failure is reported after about 200 ms of waiting.
        if (!e.IsConflict() || attempt == 5)
          throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
      }
    }
  } catch (const std::exception &e) {
    fHost->ShowMessage("WARNING", std::string("Failed to update retrieve status in log.\n") + e.what(),
                       DicomQRHost::Warning);
  }
}

void DicomQRUnit::DeleteMoveThread(int job) {
  // Workers retired earlier that have ended are joined now.
  for (auto it = fRetired.begin(); it != fRetired.end();)
    if ((*it)->Finished()) {
      (*it)->WaitFor();
      // erase returns the next element, so the iterator is advanced in the other branch only.
      it = fRetired.erase(it);
    } else {
      ++it;
    }
  for (auto it = fMoveEntries.begin(); it != fMoveEntries.end(); ++it)
    if ((*it)->logID == job) {
      // The worker may be waiting for this very call: it ends at its next
      // turn and is joined later.
      (*it)->worker->Terminate();
      // The worker object has to outlive this call, because doFinish is one of its methods and is
      // still running; moving it to fRetired keeps it alive until a later call or the destructor
      // joins it.
      fRetired.push_back(std::move((*it)->worker));
      fMoveEntries.erase(it);
      break;
    }
  fHost->RefreshMoves();
}

void DicomQRUnit::CancelMoveRQ(int job) {
  for (auto &e : fMoveEntries)
    if (e->logID == job) {
      // Only a flag is set, as the association belongs to the worker's thread; the worker sends
      // the cancel before its next read, so within about one read timeout.
      e->worker->cancelRequested = true;
      return;
    }
  fHost->ShowMessage("WARNING", "The requesting association to the server is unavailable.",
                     DicomQRHost::Warning);
}

// The row goes at once, while the worker may still be waiting for the server's answer to the
// cancel. The status it reports later then matches no row and changes nothing.
void DicomQRUnit::DeleteMove(int job) {
  for (auto &e : fMoveEntries)
    if (e->logID == job)
      e->worker->cancelRequested = true;
  try {
    ExecStatement("DELETE FROM \"QRLog\" WHERE \"LogQRUID\" = ?", [&](TIBQuery &q) { q.SetInteger(0, job); });
  } catch (const std::exception &e) {
    fHost->ShowMessage("WARNING", std::string("Failed to cancel move request.\n") + e.what(),
                       DicomQRHost::Warning);
  }
}

std::vector<int> DicomQRUnit::RunningJobs() const {
  std::vector<int> out;
  for (const auto &e : fMoveEntries)
    out.push_back(e->logID);
  return out;
}

// ---- worker

MoveThread::MoveThread(bool createSuspended, DicomQRUnit *unit, int association, int job, bool load,
                       int model, const std::string &server)
    : logID(job), qrUnit(unit), associationID(association), loadWhenDone(load), qrModel(model),
      serverAETitle(server) {
  if (!createSuspended)
    Start();
}

// The thread is joined before the association is aborted, so that no read is still running on it.
MoveThread::~MoveThread() {
  Terminate();
  WaitFor();
  if (associationID > 0)
    MC_Abort_Association(&associationID);
}

void MoveThread::Start() {
  // A second Start does nothing; assigning to a std::thread that is still joinable would end the
  // program.
  if (!fThread.joinable())
    fThread = std::thread([this] {
      Execute();
      // Set after Execute has returned by whichever way, so a worker that reports Finished can be
      // joined almost without waiting.
      fFinished = true;
    });
}

void MoveThread::WaitFor() {
  // A thread that joined itself would throw, so a call from the worker's own thread returns at
  // once.
  if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id())
    fThread.join();
}

void MoveThread::Execute() {
  try {
    while (!fTerminated) {
      // The cancel is sent from here because this thread alone uses the association. The server
      // then answers with a final status, which the normal path below handles; a cancel that could
      // not be sent is reported and the retrieve goes on.
      if (cancelRequested) {
        int msg = -1;
        if (MC_Open_Message(&msg, kMoveService[qrModel], C_CANCEL_RQ) != MC_NORMAL_COMPLETION) {
          errorText = "Failed to build cancel message.";
          qrUnit->HandToMain([this] { showError(); });
        } else {
          const MC_STATUS st = MC_Send_Request_Message(associationID, msg);
          if (st != MC_NORMAL_COMPLETION) {
            errorText = "Failed to send cancel message to server: " + serverAETitle + "\n" + ToolkitText(st);
            qrUnit->HandToMain([this] { showError(); });
          }
          MC_Free_Message(&msg);
        }
        // Cleared after showError has been handed over, since that reads the flag to show a
        // warning and not an error. Clearing it also keeps the cancel from being sent again on the
        // next turn.
        cancelRequested = false;
      }
      int rsp = -1, command = 0;
      char service[65] = {0};
      MC_STATUS st = MC_Read_Message(associationID, kReadTimeout, &rsp, service, sizeof service, &command);
      if (st == MC_TIMEOUT)
        continue;
      if (st != MC_NORMAL_COMPLETION) {
        // False means that the step was not run because the unit is going away, so the worker ends
        // without touching it further.
        if (!qrUnit->HandToMain([this] { doFinish(); }))
          return;
        // doFinish has ended this worker through DeleteMoveThread, so the loop condition stops it
        // here.
        continue;
      }
      unsigned int status = 0;
      st = MC_Get_Value_To_UInt(rsp, MC_ATT_STATUS, &status);
      unsigned int done = 0;
      // Only an answer that is not pending gives the count, so it is the final number. An answer
      // without it leaves completed as it was, and larger values are cut to 65535.
      if (st == MC_NORMAL_COMPLETION && status != kPending &&
          MC_Get_Value_To_UInt(rsp, MC_ATT_NUMBER_OF_COMPLETED_SUBOPERATIONS, &done) == MC_NORMAL_COMPLETION)
        completed = int(std::min<unsigned>(done, 0xFFFF));
      if (st != MC_NORMAL_COMPLETION) {
        MC_Free_Message(&rsp);
        errorText = "Failed to read response message from " + serverAETitle + ".\n" + ToolkitText(st);
        if (!qrUnit->HandToMain([this] { doFinish(); }))
          return;
        continue;
      }
      st = MC_Free_Message(&rsp);
      if (st != MC_NORMAL_COMPLETION) {
        errorText = "Failed to free response message from " + serverAETitle + ".\n" + ToolkitText(st);
        if (!qrUnit->HandToMain([this] { doFinish(); }))
          return;
        continue;
      }
      if (status == kPending)
        continue;
      if (status == kSuccess) {
        finished = true;
        if (MC_Close_Association(&associationID) != MC_NORMAL_COMPLETION)
          MC_Abort_Association(&associationID);
        associationID = -1;
      } else if (status == kCanceled) {
        // The association is left open here; doFinish aborts it.
        canceled = true;
      } else {
        errorText = "Retrieve from " + serverAETitle + " failed.\n" +
                    (status == kDestinationUnknown ? "Local AE Title unknown to server."
                                                   : "Unknown error when trying to retrieve images.");
        // A failed retrieve leaves nothing to negotiate, so the association is aborted; -1 tells
        // doFinish and the destructor that it is gone.
        MC_Abort_Association(&associationID);
        associationID = -1;
      }
      if (!qrUnit->HandToMain([this] { doFinish(); }))
        return;
    }
  } catch (const std::exception &e) {
    // The text is copied into the step, so it does not depend on the exception object.
    const std::string text = e.what();
    qrUnit->HandToMain([this, text] { qrUnit->fHost->ShowMessage("Move error", text, DicomQRHost::Error); });
  }
}

void MoveThread::doFinish() {
  // While the unit is being destroyed the step leaves it and the log alone.
  if (qrUnit->fDestroying)
    return;
  // The numbers are indexes into StatusNames: 1 Finished, 2 Canceled, 3 Failed. Only the last
  // shows a message.
  if (finished)
    qrUnit->MoveDone(logID, 1, completed);
  else if (canceled)
    qrUnit->MoveDone(logID, 2, completed);
  else {
    qrUnit->MoveDone(logID, 3, completed);
    showError();
  }
  if (associationID > 0)
    MC_Abort_Association(&associationID);
  associationID = -1;
  // Loading comes after the status is written, so the host finds the job already marked as
  // finished.
  if (finished && loadWhenDone)
    qrUnit->fHost->LoadRetrieved(logID);
  // Comes last, as it takes the worker out of the list of running moves and has the host refresh
  // its view.
  qrUnit->DeleteMoveThread(logID);
}

void MoveThread::showError() {
  // While a cancel is still pending the user has already given up the retrieve, so the failure is
  // shown as a warning only.
  if (cancelRequested)
    qrUnit->fHost->ShowMessage("WARNING", errorText, DicomQRHost::Warning);
  else
    qrUnit->fHost->ShowMessage("ERROR", errorText, DicomQRHost::Error);
}
