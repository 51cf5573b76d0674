// A BOLD design file through the design reader, on a series of 30 volumes,
// and on to the stimulus matrix, the design matrix and its spectra when the
// design loads.

#include "fuzz/FuzzSupport.h"

#include "pixstore/tests/StubWinDomain.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/detail/DesignText.h"
#include "utilities/MessageSink.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Series : public StubWinDomain {
public:
  int getDynScanCount() override { return 30; }
  int getSliceCount() override { return 1; }
};

class SilentSink : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &) override { return 1; }
};

// A repetition time of hours asks for gigabytes of stimulus samples, which
// is a valid design but no use to the fuzzer.
bool ModestRepetitionTime(const uint8_t *data, size_t size) {
  const std::string text =
      actmap::detail::Windows1252ToUtf8(std::string(reinterpret_cast<const char *>(data), size));
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    return true;
  double tr = 0;
  return !plat::TryStrToFloat(doc.document_element().child("Settings").child("RepetitionTime").text().get(),
                              tr) ||
         !(tr > 10.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static SilentSink sink;
  static Series series;
  setMessageSink(&sink);
  if (!ModestRepetitionTime(data, size))
    return 0;
  const std::string path = fuzzsupport::WriteInput("input.des", data, size);
  BOLDAttrib::GetInstance(&series)->CleanUp();
  BoldResponseFunction response(nullptr, &series);
  CBOLDDesign design(nullptr, &series, &response);
  try {
    pugi::xml_document document;
    if (design.ReadXMLFromFile(&document, path)) {
      design.CalcDesignMatrix();
      design.DesignFreqRespMag();
      std::vector<BOLDContrast *> contrasts;
      design.GetCopyContrastVec(contrasts);
      for (BOLDContrast *c : contrasts) {
        c->GetContrastTitle();
        delete c;
      }
    }
  } catch (const plat::Exception &) {
    // Files that are no XML, and designs whose response is all zero.
  }
  return 0;
}
