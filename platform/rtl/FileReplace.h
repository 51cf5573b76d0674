#pragma once
// Rewriting a file a user keeps without a moment at which it is lost. The new
// content goes to an exclusive file of its own in the same folder (the folder
// of a symbolic link's target: the link stays), takes the old file's mode and
// group, and is renamed over the old file only once it is written whole. A
// write that fails part-way (a full disk, a quota, a killed process) leaves
// the old file as it was and no temporary behind.
//
// Where the folder takes no new file but the file itself may be written, and
// for what is not a plain file (a device, a pipe), the file is written in
// place, truncated first, as it always was. An existing file its user may not
// write is refused as an in-place write would be.

#include <string>
#include <string_view>

namespace plat {

// 0 once the file holds `bytes`, else the errno of the failure. `opened`,
// when given, tells whether the file to write could be created at all (so a
// caller can word a failed creation and a failed write apart).
int ReplaceFileContents(const std::string &fileName, std::string_view bytes, bool *opened = nullptr);

} // namespace plat
