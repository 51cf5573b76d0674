#pragma once
// A python3 peer script that reads its input from a file this program wrote
// for it, times itself and answers one line: its median seconds and a check
// value. One BLAS thread on its side, like ours.

#include "benchsupport/PythonPeer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace actmap_bench {

// <$TMPDIR or /tmp>/<stem><pid>.
inline std::string TempPath(const std::string &stem) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + std::to_string(getpid());
}

// `script file repetitions` run to its answer, the file removed afterwards;
// the peer's seconds, negative when it did not start (a module it imports is
// missing) or gave no answer.
inline double RunFilePeer(const std::string &script, const std::string &file, int repetitions,
                          double &check) {
  for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
    setenv(v, "1", 1);
  double seconds = -1;
  {
    auto peer = PythonPeer::Start(VELM_PEER_PYTHON, {script, file, std::to_string(repetitions)});
    std::string answer;
    if (!peer || !peer->ReadLine(answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &check) != 2)
      seconds = -1;
  }
  std::remove(file.c_str());
  return seconds;
}

} // namespace actmap_bench
