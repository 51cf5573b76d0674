#pragma once
// TSaveInsertThread: the store thread of one association. It takes the
// association's messages in arrival order and, for each, parses it, reserves
// a file in the image store (patient / study / series / number.dcm, taken
// under its temporary name number.dcm.part), writes the file and makes its
// data durable, and hands it to the store's commit (StoreCommit), which
// inserts its rows together with those of the other associations' objects
// of the moment, commits them and gives the file its final name; the
// receipt is then recorded in the job log by a thread beside it, in order. The status of each message (the
// C-STORE response's) is handed back through the future that Add returned, so the peer hears of success only
// once the object is on disk and committed.

#include "receptor/associations/stor_scp_options.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DicomParser;
class ServiceJobLog;

class TSaveInsertThread {
public:
  // Response statuses.
  static constexpr uint16_t Stored = 0x0000;         // stored, or already present
  static constexpr uint16_t OutOfResources = 0xA700; // writing or inserting failed
  static constexpr uint16_t CannotUnderstand = 0xC000;

  // `studyLogId` lives in the handler and outlives this thread.
  TSaveInsertThread(const stor_scp_options &options, ServiceJobLog &jobLog, int32_t *studyLogId);
  // Drains the queue first (LastImageRecieved, then waits).
  ~TSaveInsertThread();
  TSaveInsertThread(const TSaveInsertThread &) = delete;
  TSaveInsertThread &operator=(const TSaveInsertThread &) = delete;

  // Takes over the message; its status arrives in the future.
  std::future<uint16_t> Add(int messageId);
  void LastImageRecieved();
  void WaitFor();

  // The full (final) path of a new file for the parsed object, reserved by
  // creating it, empty and exclusively, under its temporary name; "" when no
  // folder or file could be made (with the reason in `failure` when the
  // database's rows of the folder could not be read). Its number is past
  // every one that the rows name in the folder.
  std::string CreatePath(const DicomParser &parser, std::string *failure = nullptr);

  // Folder names of the store from the parsed values.
  static std::string PatientFolder(const std::string &patientName);
  static std::string StudyFolder(const std::string &studyId);
  static std::string SeriesFolder(int32_t seriesNumber);
  // After `file` was deleted: removes its folder and the ones above it while
  // they are empty, never `storeRoot` or anything above it.
  static void RemoveEmptiedFolders(const std::string &file, const std::string &storeRoot);

  // Serialises the choice of file numbers (shared by all store threads) and
  // the removal of folders.
  static std::mutex createPathLock;

private:
  struct Item {
    int messageId;
    std::promise<uint16_t> status;
  };
  void Execute();
  // Records the receipts in the job log, in arrival order, beside the
  // storing: the peer need not wait for the record. Receipts that arrive
  // within kReceiptGatherMs of the first waiting one are recorded together
  // (kReceiptBatch at most); the last ones as soon as the storing ended.
  void RecordReceipts();
  static constexpr int kReceiptGatherMs = 100;
  static constexpr size_t kReceiptBatch = 64;
  uint16_t Store(int messageId, std::string &sopInstanceUID);
  void Report(uint32_t eventId, const std::string &text, int level);

  stor_scp_options fOptions;
  ServiceJobLog &fJobLog;
  int32_t *fStudyLogId;
  std::mutex fLock;
  std::condition_variable fChanged;
  std::deque<Item> fQueue;
  bool fLast = false;
  std::deque<std::string> fReceipts; // under fLock
  bool fStoringEnded = false;
  std::thread fThread;
};
