// The region buffer files of the normalise-and-mask run: in a case folder,
// the files named after the run's normalisation and mask buffers with the
// region buffer extension ".buf".

#include "plugins/runqueue/TBatchUnit.h"

#include "parameters/TBatchAttrib.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void TBatchUnit::findRoiBufferFiles(std::string &normBuffer, std::string &maskBuffer,
                                    const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  normBuffer.clear();
  maskBuffer.clear();
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  auto find = [&](const std::string &name, std::string &out) {
    const std::string file = name + ".buf";
    if (fs::is_regular_file(fs::path(folder) / file, ec))
      out = file;
  };
  find(b.sNrmNormRoiBuf, normBuffer);
  find(b.sNrmMaskRoiBuf, maskBuffer);
}
