// A stored gradient configuration through the gradient table's reader: the
// file of the user folder whose count matches the slice, read when the table
// is set up for a series without diffusion attributes. Bad numbers raise the
// run-time library's conversion error, which is the reader's way of saying no.

#include "fuzz/FuzzSupport.h"

#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A slice of four images without diffusion attributes.
class Slice : public StubWinDomain {
public:
  Slice() {
    for (int i = 0; i < 4; ++i) {
      owned.push_back(std::make_unique<nImage>(nullptr, "/fuzz/image.dcm"));
      owned.back()->parameters = std::make_unique<ImagePar>();
      list.Add(owned.back().get());
    }
  }
  ImageList *getDynScanSortImageArray() override { return &list; }
  nImage *getCurrentImage() override { return list.First(); }

private:
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList list;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzsupport::Scratch();
  static Slice slice;
  const std::string path = DTIAttrib::GetInstance()->GetConfigurationPath(true) + "4_fuzzed scheme.txt";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  DTIGradientsHandler &table = *DTIGradientsHandler::GetInstance();
  try {
    table.Init(&slice);
  } catch (const plat::Exception &) {
  } catch (const std::exception &) {
  }
  // Whatever was read must be safe to walk.
  for (int e = 0; e <= table.GetNumberOfEntries(); ++e) {
    float g[3] = {};
    if (table.GetTransformedDirection(e, g) == 1)
      (void)DTIGradientsHandler::ConvertVectorToString(g);
    for (int n = table.GetNextRepeatedEntry(e), steps = 0; n >= 0 && steps <= table.GetNumberOfEntries();
         n = table.GetNextRepeatedEntry(n), ++steps) {
    }
  }
  table.ApplyMotionRotations();
  return 0;
}
