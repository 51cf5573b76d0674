/*
 * Computes a population AIF at given sample times, either from a sum of two exponentials or by
 * looking up the nearest value in a file of raw 32-bit floats. Fill drives the work: for the two
 * standard curves it first copies a shipped file into the common folder if none is there, then
 * reads and scales it. A failed copy is silent and surfaces as the exception of the read that
 * follows, so the copy must come first.
 */
#include "plugins/ktransmap/PopulationAIF.h"

#include "parameters/PermeabilityAttrib.h"
#include "platform/rtl/Exception.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kFolderName = "Perf_Configurations";

[[noreturn]] void LoadFailed() { throw plat::Exception("Failed to load population bolus AIF."); }

// Every value of a curve file.
std::vector<float> ReadCurveFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    LoadFailed();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0)
    LoadFailed();
  // Trailing bytes that don't make a full value are ignored: a file of 10 bytes holds 2 values.
  const size_t count = static_cast<size_t>(size) / 4;
  if (count == 0)
    LoadFailed();
  std::vector<unsigned char> bytes(count * 4);
  in.seekg(0, std::ios::beg);
  if (!in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw plat::Exception("Error reading AIF file");
  std::vector<float> values(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char *b = &bytes[4 * i];
    // The value is built from its bytes in little-endian order, so the result doesn't depend on
    // the host's byte order.
    const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    std::memcpy(&values[i], &bits, 4);
  }
  return values;
}

fs::path ProgramFolder() {
  const std::string &exe = NApplicationGlobals::GetInstance()->exeName;
  std::error_code ec;
  // Without a known program name the Linux link to the running executable is used; if that can't
  // be read, the empty path makes ShippedFolder return an empty string.
  const fs::path path = exe.empty() ? fs::read_symlink("/proc/self/exe", ec) : fs::path(exe);
  return ec ? fs::path() : path.parent_path();
}

} // namespace

std::string PopulationAIF::BolusFolder() {
  return filesFolders::getCommonVelmoraneFolder() + kFolderName + "/";
}

std::string PopulationAIF::ShippedFolder() {
  const fs::path folder = ProgramFolder();
  // The folder sits beside the program's own: a program in /opt/app/bin leads to
  // /opt/app/Perf_Configurations/.
  return folder.empty() ? std::string() : (folder.parent_path() / kFolderName).string() + "/";
}

void PopulationAIF::InstallBolusFile(const std::string &name) {
  const std::string target = BolusFolder() + name, shipped = ShippedFolder();
  std::error_code ec;
  // A file already in the common folder is never replaced, so a user's edited curve survives.
  if (name.empty() || shipped.empty() || fs::exists(target, ec) || !fs::is_regular_file(shipped + name, ec))
    return;
  fs::create_directories(BolusFolder(), ec);
  fs::copy_file(shipped + name, target, fs::copy_options::skip_existing, ec);
}

std::string PopulationAIF::CurveFile(const PermeabilityAttrib &s) {
  switch (s.fPopAIFType) {
  case 2:
    return {};
  case 3:
    return s.popAIFFileName;
  case 0:
    return BolusFolder() + s.fPopAIF1File;
  default:
    return BolusFolder() + s.fPopAIF2File;
  }
}

// Writes out[first] to out[last], both included, for times tau in seconds. Returns true if a time
// lay past the end of the file, where the last value is repeated.
bool PopulationAIF::Fill(const PermeabilityAttrib &s, const float *tau, float *out, int first, int last) {
  const float r1 = s.fCARelaxivity, dose = s.fCADose;
  if (s.fPopAIFType == 2) {
    const float amplitude = r1 * dose;
    for (int k = first; k <= last; ++k) {
      const double minutes = tau[k] / 60.0;
      out[k] = static_cast<float>(amplitude * (s.fPopAIF_a1 * std::exp(-s.fPopAIF_m1 * minutes) +
                                               s.fPopAIF_a2 * std::exp(-s.fPopAIF_m2 * minutes)));
    }
    return false;
  }
  const bool ownFile = s.fPopAIFType == 3;
  if (!ownFile)
    InstallBolusFile(s.fPopAIFType == 0 ? s.fPopAIF1File : s.fPopAIF2File);
  // A spacing of 0 or less places no value in time.
  const float spacing = ownFile ? s.fPopAIFTempRes : 0.1f;
  if (!(spacing > 0))
    LoadFailed();
  const std::vector<float> values = ReadCurveFile(CurveFile(s));
  // Standard curves scale with the dose relative to 0.1, so a dose of 0.2 doubles them; the user's
  // own file is scaled by relaxivity alone.
  const float scale = ownFile ? r1 : dose / 0.1f * r1;
  const long count = static_cast<long>(values.size());
  bool shortFile = false;
  for (int k = first; k <= last; ++k) {
    // Rounds to the nearest sample: 0.26 s at a spacing of 0.1 gives floor(3.1) = 3. Times before
    // 0 use the first value.
    long j = static_cast<long>(std::floor(tau[k] / spacing + 0.5f));
    j = std::max(j, 0L);
    if (j >= count) {
      shortFile = true;
      j = count - 1;
    }
    out[k] = scale * values[static_cast<size_t>(j)];
  }
  return shortFile;
}
