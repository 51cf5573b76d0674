/*
 * Sends a job's files over one association and turns each peer answer into a job log booking.
 * StoreImages opens the association and runs TransferImages, which prepares one file ahead, passes
 * each message to SendImage and acts on the result that CheckResponseMessage derived from the
 * status. The result alone does not settle a failure: FailedForGood with skipCurrentFile set costs
 * one image, without it the rest of the job. The termination callback, the reset flag and the
 * image keys are borrowed from the caller for the length of StoreImages, so TransferImages has to
 * run inside it.
 */
#include "receptor/forwarding/StorageHandler.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "receptor/forwarding/ImageBookings.h"
#include "receptor/log/LogUnit.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace plat;

namespace receptor {

namespace {

const char *const kTerminated = "Transfer was terminated.";
// The job log's status indexes.
enum { Waiting, SentStatus, Aborted, Sending };

std::string UnknownStatus(unsigned status) {
  char text[64];
  std::snprintf(text, sizeof text, "Warning: Unknown status (0x%04x)... Continuing.\n", status & 0xFFFFu);
  return text;
}

std::string FailureStatus(unsigned status) {
  char text[64];
  std::snprintf(text, sizeof text, "ERROR: Failure status (0x%04x).\n", status & 0xFFFFu);
  return text;
}

// DCMTK's warning statuses: the object was stored.
bool IsWarning(unsigned s) { return s == 0x0001 || s == 0x0107 || s == 0x0116 || (s & 0xF000) == 0xB000; }

} // namespace

StorageHandler::StorageHandler(InitUnit *init, LogUnit *logger, ServiceJobLog &jobLog)
    : fInit(init), fLocalAE(ReceptorAttrib::GetInstance()->AETitle), fLogger(logger), fJobLog(jobLog) {}

StorageHandler::~StorageHandler() = default;

void StorageHandler::setRemoteAE(const std::string &aeTitle) { fRemoteAE = aeTitle.substr(0, 16); }
void StorageHandler::setRemoteHost(const std::string &host) { fRemoteHost = host.substr(0, 99); }

// Ends a job on request: Waiting for the queued bookings first keeps a late "Sending" from landing
// after the reset. Without image keys only the error text is set.
void StorageHandler::TerminatedNow() {
  fLastError = kTerminated;
  if (fImages && !fImages->empty()) {
    // The reset comes after every booking made so far.
    if (fBookings)
      fBookings->Flush();
    fJobLog.resetSending(false);
    *fResetRequest = true;
  }
}

// For a prepared file that will not be sent. The thread must have ended before its message id is
// read, and the message is closed here because deleting the thread does not do it.
void StorageHandler::WaitAndFree(TPrepStoreThread *&prep) {
  if (!prep)
    return;
  prep->WaitFor();
  int id = prep->getMessageID();
  if (id >= 0)
    fDicom.CloseMessage(id);
  delete prep;
  prep = nullptr;
}

int StorageHandler::StoreImages(const std::vector<std::string> &files, const std::vector<int> &images,
                                const std::function<bool()> &terminated, bool &resetOnFinish) {
  fTerminated = &terminated;
  fResetRequest = &resetOnFinish;
  fImages = &images;
  // Clears the borrowed pointers on every return, as they refer to the caller's objects.
  struct Clear {
    StorageHandler &h;
    ~Clear() {
      h.fTerminated = nullptr;
      h.fResetRequest = nullptr;
      h.fImages = nullptr;
    }
  } clear{*this};
  if (Terminated()) {
    TerminatedNow();
    return 0;
  }
  int association = -1, port = fRemotePort;
  const MC_STATUS st = MC_Open_Association(fInit->getApplicationID(), &association, fRemoteAE.c_str(), &port,
                                           fRemoteHost.c_str(), fServiceList.c_str());
  if (st != MC_NORMAL_COMPLETION) {
    fLastError =
        "No association could be established to " + fRemoteAE + " \n" +
        (st == MC_EMPTY_SERVICE_LIST
             ? "The section [" + fServiceList + "] of merge.ini is missing or names no service to propose."
             : std::string(MC_Error_Message(st)));
    if (!images.empty()) {
      // Only a peer that went away during the negotiation costs the first
      // image; anything else, a configuration without services to propose
      // too, waits for the next attempt.
      if (st == MC_NEGOTIATION_ABORTED)
        fJobLog.UpdateImageStatus(images[0], Aborted, fLastError);
      else
        fJobLog.UpdateStartDate(unsigned(images[0]), fLastError);
      resetOnFinish = true;
    }
    return 0;
  }
  fAccepted.clear();
  ServiceInfo info;
  // Maps each service the peer accepted to its transfer syntax number as text; the prepare threads
  // look up a file's service here and convert the file if its syntax differs.
  for (MC_STATUS s = MC_Get_First_Acceptable_Service(association, &info); s == MC_NORMAL_COMPLETION;
       s = MC_Get_Next_Acceptable_Service(association, &info))
    fAccepted[info.ServiceName] = std::to_string(int(info.SyntaxType));
  int handled = 0;
  if (!TransferImages(association, files, &handled)) {
    // TransferImages has destroyed its bookings by now, which commits them, so the reset sees the
    // final states. The terminated paths return true because TerminatedNow has already reset.
    fJobLog.resetSending(false);
    resetOnFinish = true;
  }
  // A terminated transfer may leave the peer busy with a request: a release
  // would wait for it.
  if (Terminated() || MC_Close_Association(&association) != MC_NORMAL_COMPLETION)
    MC_Abort_Association(&association);
  return handled;
}

bool StorageHandler::TransferImages(int association, const std::vector<std::string> &files, int *handled) {
  // The bookings are committed while the exchange goes on, and all of them
  // before this returns.
  ImageBookings bookings(fJobLog);
  fBookings = &bookings;
  // Declared after the bookings and therefore destroyed before them, so fBookings never points to
  // a destroyed object.
  struct Done {
    ImageBookings *&b;
    ~Done() { b = nullptr; }
  } done{fBookings};
  TPrepStoreThread *pending = nullptr;
  int messageId = -1;
  skipCurrentFile = false;
  const size_t count = files.size();
  auto image = [&](size_t i) { return fImages && i < fImages->size() ? (*fImages)[i] : -1; };
  for (size_t i = 0; i < count; ++i) {
    if (Terminated()) {
      TerminatedNow();
      WaitAndFree(pending);
      return true;
    }
    if (image(i) >= 0)
      bookings.Book(image(i), Sending, "");
    // Only the first file is prepared here; later ones were started in the round before.
    if (!pending)
      pending = new TPrepStoreThread(false, files[i], &fAccepted);
    pending->WaitFor();
    messageId = pending->getMessageID();
    int state = Sent;
    if (messageId < 0) {
      fLastError = pending->OutsideStore() ? std::string(TPrepStoreThread::OutsideStoreText)
                                           : "File loading error: " + pending->getErrorText();
      if (pending->OutsideStore() && fLogger)
        fLogger->logToFile(fLastError + ": " + files[i], 0);
      state = FailedForGood;
      skipCurrentFile = true;
    }
    delete pending;
    // The next file loads while this one is sent and answered. With three files, file 1 is started
    // before file 0 goes out, and the last round starts none.
    pending = i + 1 < count ? new TPrepStoreThread(false, files[i + 1], &fAccepted) : nullptr;
    if (Terminated()) {
      if (messageId >= 0)
        fDicom.CloseMessage(messageId);
      TerminatedNow();
      WaitAndFree(pending);
      return true;
    }
    // Reset for each image; otherwise a plain success after a warning would be booked with the old
    // warning text.
    fSentWithWarning = false;
    if (state == Sent) {
      state = SendImage(association, messageId);
      if (messageId >= 0)
        fDicom.CloseMessage(messageId);
    }
    if (state == Sent) {
      ++*handled;
      if (image(i) >= 0)
        bookings.Book(image(i), SentStatus, fSentWithWarning ? fLastError : "Sent ok");
      continue;
    }
    if (state == Ended) {
      // The images keep their last attempt's time: due again at once.
      WaitAndFree(pending);
      return true;
    }
    // Both branches that leave the loop below need the prepared file freed. When only this file is
    // skipped, it is kept for the next round.
    if (pending && !skipCurrentFile)
      WaitAndFree(pending);
    if (state == FailedRetry) {
      // The update below writes to the job log directly, so the queued "Sending" of this image has
      // to be committed before it.
      bookings.Flush();
      if (image(i) >= 0)
        fJobLog.UpdateStartDate(unsigned(image(i)), fLastError);
      *fResetRequest = true;
      return false;
    }
    if (!skipCurrentFile) {
      // This image and those after it are aborted: a refusal at index 2 of 5 books 2, 3 and 4,
      // while 0 and 1 keep their outcome.
      for (size_t k = i; fImages && k < fImages->size(); ++k)
        bookings.Book((*fImages)[k], Aborted, fLastError);
      return false;
    }
    // A skipped file counts as handled, just like a sent one.
    ++*handled;
    if (image(i) >= 0)
      bookings.Book(image(i), Aborted, fLastError);
    if (fLogger)
      fLogger->logToFile(fLastError, 0);
    skipCurrentFile = false;
  }
  WaitAndFree(pending);
  return true;
}

int StorageHandler::SendImage(int association, int &messageId) {
  const MC_STATUS st = MC_Send_Request_Message(association, messageId);
  // A peer that takes requests and never answers holds the send thread,
  // and every other destination's jobs behind it, no longer than this.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(fResponseTimeout);
  fDicom.CloseMessage(messageId);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = std::string("Transfer request failed.\n") + MC_Error_Message(st);
    return FailedRetry;
  }
  if (Terminated()) {
    TerminatedNow();
    return Ended;
  }
  int response = -1, command = 0;
  char service[65];
  MC_STATUS read = MC_TIMEOUT;
  for (auto now = std::chrono::steady_clock::now(); now < end && read == MC_TIMEOUT && !Terminated();
       now = std::chrono::steady_clock::now()) {
    // Rounded up, so that a remainder below one second still waits: 0.4 s left gives a wait of 1,
    // not 0, and 30 s left is cut to the slice of 2.
    const auto left = std::chrono::ceil<std::chrono::seconds>(end - now).count();
    read = MC_Read_Message(association, int(std::min<long long>(ReadTimeoutSeconds, left)), &response,
                           service, sizeof service, &command);
  }
  if (Terminated()) {
    // An answer that came in together with the termination is freed unread, and the image is not
    // booked as sent even if the peer stored it.
    if (read == MC_NORMAL_COMPLETION)
      MC_Free_Message(&response);
    TerminatedNow();
    return Ended;
  }
  if (read != MC_NORMAL_COMPLETION)
    return FailedRetry;
  int result = CheckResponseMessage(response);
  // A failed release turns only a success into a retry; a failure already found keeps its own
  // result.
  if (MC_Free_Message(&response) != MC_NORMAL_COMPLETION && result == Sent)
    result = FailedRetry;
  return result;
}

// Sorts the response status into a Result and builds the error text on the way. Warnings are
// tested before the failure ranges and count as sent, with the text kept for the booking.
int StorageHandler::CheckResponseMessage(int responseId) {
  unsigned status = 0;
  if (MC_Get_Value_To_UInt(responseId, MC_ATT_STATUS, &status) != MC_NORMAL_COMPLETION)
    return FailedForGood;
  if (status == 0x0000)
    return Sent;
  fLastError = "Status received from host: \n";
  if (IsWarning(status)) {
    switch (status) {
    case 0xB000:
      fLastError += "Warning: Element Coersion.\n";
      break;
    case 0xB006:
      fLastError += "Warning: Elements Discarded.\n";
      break;
    case 0xB007:
      fLastError += "Warning: Invalid Dataset.\n";
      break;
    default:
      fLastError += UnknownStatus(status);
    }
    fSentWithWarning = true;
    return Sent;
  }
  // The standard's failure ranges; the peer stored nothing.
  if ((status & 0xFF00) == 0xA700) {
    fLastError += "ERROR: REFUSED, NO RESOURCES.\n";
    return FailedForGood;
  }
  if ((status & 0xFF00) == 0xA900) {
    fLastError += "ERROR: INVALID_DATASET.\n";
    return FailedForGood;
  }
  if ((status & 0xF000) == 0xC000) {
    fLastError += "ERROR: CANNOT UNDERSTAND.\n";
    return FailedForGood;
  }
  if (status == 0x0110) {
    fLastError += "ERROR: PROCESSING FAILURE.\n";
    char comment[256] = {0};
    if (MC_Get_Value_To_String(responseId, MC_ATT_ERROR_COMMENT, sizeof comment, comment) ==
        MC_NORMAL_COMPLETION)
      fLastError += std::string(comment) + "\n";
    // Limits the failure to this object; TransferImages clears the flag again after booking it.
    skipCurrentFile = true;
    return FailedForGood;
  }
  // Any other status (a cancel, a failure outside the classes above) stored
  // nothing: this object is booked as failed, the job goes on.
  fLastError += FailureStatus(status);
  skipCurrentFile = true;
  return FailedForGood;
}

} // namespace receptor
