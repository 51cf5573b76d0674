#pragma once
// The seeds of the readers of the workstation's and the service's own
// files, each made by the code that writes such files: one folder per fuzz
// target under the folder given.

#include <filesystem>

namespace fuzzseeds {

void ReaderSeeds(const std::filesystem::path &out);

} // namespace fuzzseeds
