// The region files through the image window's open commands, with the
// region editor open as it is in a window: the bytes as a region buffer
// (".buf", the normalise-and-mask run's buffer files too), as a region text
// (".roi") and as a segment file (".seg"), each on a fresh three-image
// series; what was read is written back as a buffer. The readers refuse
// malformed files with a message, which goes nowhere here.

#include "fuzz/FuzzSupport.h"

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/RoiWindow.h"
#include "parameters/RoiAttrib.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

void Open(const std::string &path, int kind) {
  RoiWindow window;
  WinDomain domain(&window);
  window.owner = &domain;
  window.domain = &domain;
  FillSeries(domain, 3, [](int i) {
    return NewImage(32, 32, [i](nImage &im, ImagePar &) {
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = static_cast<int16_t>(k * (i + 1));
    });
  });
  domain.displayedImageSize = 256;
  window.path = path;
  if (kind == 0) {
    domain.loadRoiBuffer();
  } else {
    window.filterIndex = kind;
    domain.loadRoiPos(true);
  }
  window.path = fuzzsupport::Scratch() + "again.buf";
  domain.saveRoiBuffer();
  window.editor.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static MessageCatcher *silent = new MessageCatcher;
  const std::string path = fuzzsupport::WriteInput("input.region", data, size);
  for (int kind = 0; kind < 3; ++kind) {
    silent->texts.clear();
    Open(path, kind);
  }
  RoiAttrib::GetInstance()->roiType = Ellipse;
  return 0;
}
