#pragma once
// One folder name of the image store (patient, study or series part), made
// safe after the caller's own naming rule: every '/', '\\', NUL and control
// character goes, blanks around what is left go too, and a name that is then
// empty, "." or ".." becomes `fallback`. So no name can climb out of the store
// or name a deeper folder. Shared by every writer of the store (the
// workstation's savers and the receiving service).

#include <string>

namespace studydb {

std::string SafeFolderName(const std::string &part, const std::string &fallback);

} // namespace studydb
