#pragma once
// TPrepStoreThread: turns one stored file into a C-STORE request ready for
// the current association, in the syntax the peer accepted for its class,
// while the previous file is on the wire. Its creator waits for it, reads
// the message id (-1 on failure) and the error text, frees the message and
// deletes the thread.

#include "platform/thread/Thread.h"
#include "tagkit/DicomIO.h"

#include <map>
#include <string>

namespace receptor {

// Accepted services of an association: service name -> the accepted
// transfer syntax's toolkit code in decimal.
using AcceptedServices = std::map<std::string, std::string>;

class TPrepStoreThread : public plat::TThread {
public:
  // fileName is relative to the image store ('\' read as '/') and must
  // lead to a file inside it; the list is only read, and must not change
  // while the thread runs.
  TPrepStoreThread(bool createSuspended, const std::string &fileName,
                   const AcceptedServices *acceptedServices);
  ~TPrepStoreThread() override;

  int getMessageID() const { return fMessageID; }
  // The stored path led outside the image store (through "../" or a link):
  // nothing was read.
  bool OutsideStore() const { return fOutsideStore; }
  static constexpr const char *OutsideStoreText = "Path outside the image store";
  const std::string &getErrorText() const { return fErrorText; }
  const std::string &getFileName() const { return fFileName; }

protected:
  void Execute() override;

private:
  void Prepare();
  void Fail(const std::string &text);

  DicomIO fDicom;
  int fMessageID = -1;
  bool fOutsideStore = false;
  std::string fFileName;
  std::string fErrorText = "Unknown";
  const AcceptedServices *fAccepted;
};

} // namespace receptor
