/*
 * Loads one stored file on its own thread and makes it a C-STORE request that the peer can accept.
 * Prepare finds the file in the store, opens it, looks up the accepted transfer syntax for its SOP
 * class, converts the message if needed and fills in the command. Success leaves an open message
 * id for the caller to send and close; a failure goes through Fail, which leaves -1 and a text.
 * The caller must wait for the thread before reading either, and the accepted services must
 * outlive it.
 */
#include "receptor/forwarding/TPrepStoreThread.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "studydb/DicomStore.h"
#include "tagkit/ReceptorAttrib.h"

#include <algorithm>
#include <pthread.h>

using namespace plat;

namespace receptor {

TPrepStoreThread::TPrepStoreThread(bool createSuspended, const std::string &fileName,
                                   const AcceptedServices *acceptedServices)
    : fFileName(fileName), fAccepted(acceptedServices) {
  if (!createSuspended)
    Start();
}

// Waits for the thread but does not close a finished message; that stays with whoever took its id.
TPrepStoreThread::~TPrepStoreThread() { WaitFor(); }

void TPrepStoreThread::Fail(const std::string &text) {
  fErrorText = text;
  if (fMessageID >= 0)
    fDicom.CloseMessage(fMessageID);
  fMessageID = -1;
}

void TPrepStoreThread::Execute() {
  pthread_setname_np(pthread_self(), "PrepStore");
  if (Terminated())
    return;
  try {
    Prepare();
  } catch (const Exception &e) {
    // A message already open goes too: nobody else knows its id.
    Fail("Failed to load image;\t" + e.Message());
  } catch (...) {
    Fail("Failed to load image;\tUnknown error.");
  }
}

void TPrepStoreThread::Prepare() {
  const std::string store = ReceptorAttrib::StoreFolder();
  fFileName = studydb::StorePathOnDisk(store, fFileName);
  // A file that is there is read only inside the store, by its real path;
  // one that is not is left to the open, which says so.
  const std::string real = studydb::RealPath(fFileName);
  if (!real.empty()) {
    if (!studydb::StrictlyInside(real, studydb::RealPath(store))) {
      fOutsideStore = true;
      Fail(OutsideStoreText);
      return;
    }
    // The open below uses the very path that was checked, with its links already resolved.
    fFileName = real;
  }

  fMessageID = fDicom.OpenFile(fFileName);
  if (fMessageID < 0 || !fDicom.FileToMessage(fMessageID)) {
    Fail(fDicom.GetfLastError());
    return;
  }
  char sopClass[66] = {0};
  if (MC_Get_Value_To_String(fMessageID, MC_ATT_SOP_CLASS_UID, sizeof sopClass, sopClass) !=
      MC_NORMAL_COMPLETION) {
    Fail("MC_Get_Value_To_String failed with MC_ATT_SOP_CLASS_UID.");
    return;
  }
  char service[48] = {0};
  if (MC_Get_MergeCOM_Service(sopClass, service, sizeof service) != MC_NORMAL_COMPLETION) {
    Fail("Failed getting SOP class UID from image.");
    return;
  }
  // Not accepted: the empty text does not convert, and the guard books it.
  const auto it = fAccepted->find(service);
  // StrToInt throws for a service that was not accepted; Execute catches it, and Fail closes the
  // message opened above.
  int accepted = StrToInt(it == fAccepted->end() ? std::string() : it->second);
  if (accepted == 0)
    accepted = IMPLICIT_LITTLE_ENDIAN;
  TRANSFER_SYNTAX current = INVALID_TRANSFER_SYNTAX;
  fDicom.CheckTransferSyntax(fMessageID, current);
  if (current != accepted) {
    const int copy = fDicom.CopyMessage(fMessageID, accepted);
    // Until the copy exists, fMessageID still names the original, so Fail closes that one;
    // afterwards the original is closed here and the copy takes its place.
    if (copy < 0) {
      Fail(fDicom.GetfLastError());
      return;
    }
    fDicom.CloseMessage(fMessageID);
    fMessageID = copy;
  }
  // Set after the conversion, so that the command belongs to the message that is really sent.
  if (MC_Set_Service_Command(fMessageID, service, C_STORE_RQ) != MC_NORMAL_COMPLETION) {
    Fail("Failed setting the service command.");
    return;
  }
  char instance[66] = {0};
  if (MC_Get_Value_To_String(fMessageID, MC_ATT_SOP_INSTANCE_UID, sizeof instance, instance) !=
      MC_NORMAL_COMPLETION) {
    Fail("MC_Get_Value_To_String failed with MC_ATT_SOP_INSTANCE_UID.");
    return;
  }
  // The request's command has to name the same instance as the data set it carries, so the UID is
  // copied from there.
  if (MC_Set_Value_From_String(fMessageID, MC_ATT_AFFECTED_SOP_INSTANCE_UID, instance) !=
      MC_NORMAL_COMPLETION)
    Fail("MC_Set_Value_From_String failed with MC_ATT_AFFECTED_SOP_INSTANCE_UID.");
}

} // namespace receptor
