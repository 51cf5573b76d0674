// Writes the two population bolus files of the DCE analysis into a folder:
// "aif_600_sharp.bin" (the population-average blood AIF) and
// "aif_600_abd.bin" (the same, dispersed by a 4 s exponential), each 6000
// little-endian 32-bit floats, one per 0.1 s from the bolus arrival, for a
// dose of 0.1 mmol/kg. The build runs it; the analysis copies the files into
// the common folder's "Perf_Configurations" when they are missing there.

#include "plugins/ktransmap/detail/PopulationBolus.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Write(const std::filesystem::path &path, const std::vector<float> &values) {
  std::vector<unsigned char> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b)
      bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  // Written beside the target and renamed, so that a reader never sees half a file.
  const std::filesystem::path partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
      return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  using ktransmap::detail::BolusFileSamples;
  if (!Write(folder / "aif_600_sharp.bin", BolusFileSamples(false)) ||
      !Write(folder / "aif_600_abd.bin", BolusFileSamples(true))) {
    std::fprintf(stderr, "%s: cannot write the bolus files into %s\n", argv[0], folder.string().c_str());
    return 1;
  }
  return 0;
}
