#pragma once
// What the batch benchmarks share: the resident memory of the process, and
// a case list that notes it as each case starts.

#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"

#include <unistd.h>

#include <fstream>
#include <vector>

namespace batch_bench {

inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The case list, noting the memory as each case starts.
class CaseView : public BatchSettingsView {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return nullptr; }
  BatchStatusLabel *getStatusLabel() override { return nullptr; }
  void updateListIndex(int) override { resident.push_back(ResidentKiB()); }
  void showWindow() override {}
  plat::TStringList cases, images;
  std::vector<long> resident;
};

} // namespace batch_bench
