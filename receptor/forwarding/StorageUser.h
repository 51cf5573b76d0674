#pragma once
// What the send thread asks of the storage service user that sends a job's
// files to the remote node by C-STORE and reports each image's outcome in
// the job log.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace receptor {

class StorageUser {
public:
  virtual ~StorageUser() = default;
  virtual void setRemoteAE(const std::string &aeTitle) = 0;
  virtual void setRemoteHost(const std::string &host) = 0;
  virtual void setRemotePort(int port) = 0;
  virtual std::string getRemoteAE() const = 0;
  virtual std::string getLastError() const = 0;
  // Sends the files (relative to the image store), the image log keys
  // parallel; polls `terminated` between its steps and sets
  // `resetOnFinish` when the service must reset afterwards. The number of
  // files handled: sent, or skipped because that one file failed.
  virtual int StoreImages(const std::vector<std::string> &files, const std::vector<int> &images,
                          const std::function<bool()> &terminated, bool &resetOnFinish) = 0;
};

using StorageUserFactory = std::function<std::unique_ptr<StorageUser>()>;

} // namespace receptor
