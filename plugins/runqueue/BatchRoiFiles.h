#pragma once
// File lookups of the region runs: the first file of a folder that matches a
// name pattern ('*' and '?' wildcards, a relative folder part allowed), and
// the region buffer files of the normalise-and-mask run; and the save
// dialog the region and Dice runs offer their tables through.

#include <functional>
#include <string>

namespace batchroi {

// The name, without folder, of the first file (in case-blind name order)
// matching `pattern` below `folder`; empty when none does.
std::string FirstMatchingFile(const std::string &folder, const std::string &pattern);
// Whether any file matches folder + "/" + pattern.
bool AnyFileMatches(const std::string &folder, const std::string &pattern);

// Makes `folder` current and gives the first files matching the batch
// settings' normalise and mask buffer names + ".buf" there; an out text
// stays empty when nothing matches.
void findRoiBufferFiles(std::string &normBuffer, std::string &maskBuffer, const std::string &folder);

// Asks where to save a table, starting at the file name `start`: true with
// the chosen path when confirmed. Installed by the settings window; without
// it nothing is saved.
using TableSaveDialog = std::function<bool(const std::string &start, std::string &path)>;
TableSaveDialog &tableSaveDialog();

} // namespace batchroi
