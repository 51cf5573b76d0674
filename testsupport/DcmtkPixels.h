#pragma once
// An image's values as DCMTK's image layer gives them: its stored values
// through the modality rescale that its header names.

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include <vector>

namespace velm_test {

// Empty when the image layer cannot read the image.
inline std::vector<double> ModalityValues(DicomImage &image) {
  const DiPixel *inter = image.getStatus() == EIS_Normal ? image.getInterData() : nullptr;
  if (!inter)
    return {};
  std::vector<double> out(inter->getCount());
  const auto copy = [&](const auto *data) { out.assign(data, data + out.size()); };
  const void *data = inter->getData();
  switch (inter->getRepresentation()) {
  case EPR_Uint8:
    copy(static_cast<const Uint8 *>(data));
    break;
  case EPR_Sint8:
    copy(static_cast<const Sint8 *>(data));
    break;
  case EPR_Uint16:
    copy(static_cast<const Uint16 *>(data));
    break;
  case EPR_Sint16:
    copy(static_cast<const Sint16 *>(data));
    break;
  case EPR_Uint32:
    copy(static_cast<const Uint32 *>(data));
    break;
  case EPR_Sint32:
    copy(static_cast<const Sint32 *>(data));
    break;
  }
  return out;
}

} // namespace velm_test
