#pragma once
// A python3 peer that reads its input from a file this program writes for it
// (one per process, in $TMPDIR or /tmp); the file goes with the peer.

#include "benchsupport/PythonPeer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ktransmap_bench {

class FilePeer {
public:
  // `write(out)` fills the file named after `stem`, then `interpreter script
  // file extra...` starts; null when it cannot (a module it imports is missing).
  template <class Write>
  static std::unique_ptr<FilePeer> Start(const std::string &stem, Write &&write,
                                         const std::string &interpreter, const std::string &script,
                                         const std::vector<std::string> &extra = {}) {
    auto peer = std::unique_ptr<FilePeer>(new FilePeer());
    const char *tmp = std::getenv("TMPDIR");
    peer->dataFile = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "_" + std::to_string(getpid());
    {
      std::ofstream out(peer->dataFile, std::ios::binary);
      std::forward<Write>(write)(out);
    }
    std::vector<std::string> arguments{script, peer->dataFile};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    peer->python = PythonPeer::Start(interpreter, arguments);
    if (!peer->python)
      return nullptr;
    return peer;
  }
  ~FilePeer() {
    python.reset();
    std::remove(dataFile.c_str());
  }
  FilePeer(const FilePeer &) = delete;
  FilePeer &operator=(const FilePeer &) = delete;

  // The peer's answer to "run": its own seconds, then the values `format`
  // reads after them; negative seconds when it failed.
  template <class... T> double Run(const char *format, T *...values) {
    std::string answer;
    double seconds = -1;
    if (!python->Ask("run", answer) ||
        std::sscanf(answer.c_str(), format, &seconds, values...) != 1 + static_cast<int>(sizeof...(T)))
      return -1;
    return seconds;
  }

private:
  FilePeer() = default;

  std::unique_ptr<PythonPeer> python;
  std::string dataFile;
};

} // namespace ktransmap_bench
