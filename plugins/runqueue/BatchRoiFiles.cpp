/*
 * Resolves name patterns to files by splitting off the pattern's folder part, listing that folder
 * and testing each name, and keeps the one save dialog object that callers install and call.
 */
#include "plugins/runqueue/BatchRoiFiles.h"

#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchRules.h"

#include <fnmatch.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace batchroi {

std::string FirstMatchingFile(const std::string &folder, const std::string &pattern) {
  if (pattern.empty())
    return {};
  const fs::path relative(batchrules::NormalizeSeparators(pattern));
  const std::string name = relative.filename().string();
  if (name.empty())
    return {};
  const std::string where = (fs::path(folder) / relative.parent_path()).string();
  for (const std::string &file : batchrules::ListFiles(where, ""))
    if (fnmatch(name.c_str(), file.c_str(), 0) == 0)
      return file;
  return {};
}

bool AnyFileMatches(const std::string &folder, const std::string &pattern) {
  return !FirstMatchingFile(folder, pattern).empty();
}

void findRoiBufferFiles(std::string &normBuffer, std::string &maskBuffer, const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  normBuffer = FirstMatchingFile(folder, b.sNrmNormRoiBuf + ".buf");
  maskBuffer = FirstMatchingFile(folder, b.sNrmMaskRoiBuf + ".buf");
}

} // namespace batchroi

namespace batchroi {

TableSaveDialog &tableSaveDialog() {
  // Starts as an empty function, so callers must test it before calling.
  static TableSaveDialog dialog;
  return dialog;
}

} // namespace batchroi
