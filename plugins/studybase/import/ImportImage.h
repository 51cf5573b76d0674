#pragma once
// Importing one existing DICOM file into the database: its header is read
// and parsed, the file is copied byte for byte into the image store (under
// the next number of its series folder) and inserted. The copy is our own,
// in 1 MiB chunks, and reports after each chunk: the report keeps the
// program responsive, shows the transfer rate and lets Escape or Cancel stop
// the copy.

#include "studydb/DicomStore.h"

#include <cstdint>
#include <memory>
#include <string>

class DicomIO;
class DicomParser;
class TDBFormServices;

namespace studybase {
// The rate of `bytes` copied in `milliseconds` as the speed label shows it:
// "%.2f kB/s" from 1 byte per millisecond on, else "%.2f B/s".
std::string CopyRateText(int64_t bytes, int64_t milliseconds);
} // namespace studybase

// What the copy asks of the program around it while it runs. The defaults
// serve a program without a user interface.
class TImportFeedback {
public:
  virtual ~TImportFeedback() = default;
  // Whether an Escape key press waits to be taken; only looked at, so that
  // the caller's loop still sees it.
  virtual bool EscapePending() { return false; }
  // Lets the user interface handle its pending events.
  virtual void ProcessMessages() {}
  virtual bool Terminating() { return false; }
  // Milliseconds of a steady clock.
  virtual int64_t Now();
};

// The label the copy shows its rate in.
class TImportSpeedLabel {
public:
  virtual ~TImportSpeedLabel() = default;
  virtual void SetCaption(const std::string &text) = 0;
};

class DicomImporter {
public:
  // Neither is owned; a null `db` uses the program's database, a null
  // `feedback` the headless defaults.
  explicit DicomImporter(TDBFormServices *db = nullptr, TImportFeedback *feedback = nullptr);
  ~DicomImporter();
  DicomImporter(const DicomImporter &) = delete;
  DicomImporter &operator=(const DicomImporter &) = delete;

  // 2 imported; 1 not imported without a failure of the store (not a DICOM
  // file, or already in the database); 0 failure. `label` may be null.
  int ImportImage(const std::string &path, TImportSpeedLabel *label);
  std::string getfLastError() const { return fLastError; }
  // Stops the copy in progress at its next report; the next import clears it.
  void Cancel();

  // Reasons of a copy report.
  enum { CALLBACK_CHUNK_FINISHED = 0, CALLBACK_STREAM_SWITCH = 1 };
  enum { PROGRESS_CONTINUE = 0, PROGRESS_CANCEL = 1 };
  // The copy's report: before the first chunk (stream switch, stream 1) and
  // after each chunk. Answers continue or cancel.
  int CCopyProgress(int64_t totalSize, int64_t bytesCopied, int streamNumber, int reason);

  static constexpr size_t kCopyChunk = size_t(1) << 20;
  const studydb::StoreNumbering &getNumbering() const { return fNumbering; }

private:
  // Copies into the claimed, still empty target; false on failure or
  // cancel, with the partial target removed.
  bool CopyFile(const std::string &source, const std::string &target, const std::string &root);

  struct CopyProgress {
    TImportSpeedLabel *speedLabel = nullptr;
    int64_t lastTime = 0;
    int64_t lastBytes = 0;
    bool cancel = false;
  };

  TDBFormServices *fDb;
  std::unique_ptr<TDBFormServices> fOwnDb;
  TImportFeedback *fFeedback;
  TImportFeedback fDefaultFeedback;
  std::unique_ptr<DicomIO> fIO;
  std::unique_ptr<DicomParser> fParser;
  std::string fLastError;
  bool fFile = false;
  bool fCopyCancel = false;
  CopyProgress fProgress;
  studydb::StoreNumbering fNumbering{true};
  std::unique_ptr<char[]> fBuffer;
};
