/*
 * Runs a DICOM storage acceptor on a background thread beside the test. The constructor opens the
 * port and starts the thread, which serves a single association and then ends; a sender that
 * connects again is not served. Each request is noted under a lock before it is answered, so the
 * test's thread can read the notes while the sender still waits. The destructor stops and joins
 * the thread before it drops the network that the thread uses.
 */
#pragma once
// A storage destination made of DCMTK's network layer for the tests of
// forwarding: it answers chosen statuses. Header only; link DCMTK::dcmnet.

#include "testsupport/FreePort.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace receptor_test {

// A storage acceptor of DCMTK's network layer answering each request with
// the status of its place (success past the end), after a delay; it takes
// only CT when asked to, and notes what arrived. One that reads nothing
// takes the association and then stops reading.
class TestPeer {
public:
  struct Answer {
    unsigned status = 0;
    std::string comment;
    bool otherId = false, otherInstance = false; // answers another request
  };
  TestPeer(std::vector<Answer> answers, int delayMs = 0, bool ctOnly = false, bool readNothing = false)
      : port(velm_test::FreePort()), fAnswers(std::move(answers)), fDelayMs(delayMs), fCtOnly(ctOnly),
        fReadNothing(readNothing) {
    // If the port cannot be opened, ready stays false and no thread starts, so a test checks ready
    // first.
    ready = ASC_initializeNetwork(NET_ACCEPTOR, port, 30, &fNet).good();
    if (ready)
      fThread = std::thread([this] { Serve(); });
  }
  ~TestPeer() {
    // The flag goes up before the join: the waits for an association or a command last a second at
    // most, and the loops look at it between them.
    fStop = true;
    if (fThread.joinable())
      fThread.join();
    if (fNet)
      ASC_dropNetwork(&fNet);
  }
  std::vector<std::pair<std::string, std::string>> Received() {
    std::lock_guard<std::mutex> g(fLock);
    return fReceived;
  }
  int port;
  bool ready = false;
  std::atomic<bool> associated{false};

private:
  void Serve() {
    T_ASC_Association *a = nullptr;
    while (!fStop && !a) {
      if (ASC_receiveAssociation(fNet, &a, ASC_DEFAULTMAXPDU, nullptr, nullptr, OFFalse, DUL_NOBLOCK, 1)
              .bad()) {
        // A failed or timed out wait can leave a half-built association, which is freed before the
        // next try.
        if (a)
          ASC_destroyAssociation(&a);
        a = nullptr;
      }
    }
    if (!a)
      return;
    const char *syntaxes[] = {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax};
    const char *mr[] = {UID_MRImageStorage, UID_CTImageStorage};
    const char *ct[] = {UID_CTImageStorage};
    // The count has to match the array chosen: 1 for ct, 2 for mr.
    ASC_acceptContextsWithPreferredTransferSyntaxes(a->params, fCtOnly ? ct : mr, fCtOnly ? 1 : 2, syntaxes,
                                                    2);
    ASC_acknowledgeAssociation(a);
    associated = true;
    // Holds the association open without reading until the stop; the request loop below is then
    // skipped.
    while (fReadNothing && !fStop)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t n = 0; !fStop; ++n) {
      T_DIMSE_Message msg;
      T_ASC_PresentationContextID pres = 0;
      const OFCondition c = DIMSE_receiveCommand(a, DIMSE_NONBLOCKING, 1, &pres, &msg, nullptr);
      if (c == DIMSE_NODATAAVAILABLE) {
        // n counts requests, not polls, so an empty poll takes back the loop's increment. At 0 the
        // unsigned value wraps and the increment brings it back to 0.
        --n;
        continue;
      }
      if (c == DUL_PEERREQUESTEDRELEASE) {
        ASC_acknowledgeRelease(a);
        break;
      }
      if (c.bad() || msg.CommandField != DIMSE_C_STORE_RQ)
        break;
      DcmDataset *data = nullptr;
      if (DIMSE_receiveDataSetInMemory(a, DIMSE_BLOCKING, 0, &pres, &data, nullptr, nullptr).bad())
        break;
      OFString instance;
      data->findAndGetOFString(DCM_SOPInstanceUID, instance);
      delete data;
      {
        // Keeps the UID the command announced beside the one inside the data set, so that a test
        // can compare them.
        std::lock_guard<std::mutex> g(fLock);
        fReceived.emplace_back(msg.msg.CStoreRQ.AffectedSOPInstanceUID, instance.c_str());
      }
      // Sleeps in slices of 10 ms so that a long delay still ends soon after a stop; 25 ms become
      // three slices.
      for (int waited = 0; waited < fDelayMs && !fStop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fStop)
        break;
      const Answer answer = n < fAnswers.size() ? fAnswers[n] : Answer{};
      T_DIMSE_Message rsp;
      std::memset(&rsp, 0, sizeof rsp);
      rsp.CommandField = DIMSE_C_STORE_RSP;
      T_DIMSE_C_StoreRSP &r = rsp.msg.CStoreRSP;
      // The shift by 7 makes the answer name a different message: request 3 is answered as 10.
      r.MessageIDBeingRespondedTo = DIC_US(msg.msg.CStoreRQ.MessageID + (answer.otherId ? 7 : 0));
      std::strcpy(r.AffectedSOPClassUID, msg.msg.CStoreRQ.AffectedSOPClassUID);
      std::strcpy(r.AffectedSOPInstanceUID,
                  answer.otherInstance ? "1.2.3.4" : msg.msg.CStoreRQ.AffectedSOPInstanceUID);
      r.DataSetType = DIMSE_DATASET_NULL;
      r.DimseStatus = DIC_US(answer.status);
      // Both UIDs are optional in a response; these flags mark them as present.
      r.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
      DcmDataset detail;
      if (!answer.comment.empty())
        detail.putAndInsertString(DCM_ErrorComment, answer.comment.c_str());
      if (DIMSE_sendMessageUsingMemoryData(a, pres, &rsp, answer.comment.empty() ? nullptr : &detail, nullptr,
                                           nullptr, nullptr)
              .bad())
        break;
    }
    ASC_dropSCPAssociation(a);
    ASC_destroyAssociation(&a);
  }

  T_ASC_Network *fNet = nullptr;
  std::vector<Answer> fAnswers;
  int fDelayMs;
  bool fCtOnly;
  bool fReadNothing;
  std::atomic<bool> fStop{false};
  std::thread fThread;
  std::mutex fLock;
  std::vector<std::pair<std::string, std::string>> fReceived;
};

} // namespace receptor_test
