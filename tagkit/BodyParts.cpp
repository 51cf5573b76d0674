#include "tagkit/BodyParts.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <iterator>

namespace {

const char *const kUnpairedParts[] = {"ABDOMEN", "ABDOMENPELVIS", "AORTA",  "BLADDER",  "BRAIN",
                                      "CHEST",   "CHESTABDOMEN",  "COCCYX", "CSPINE",   "FACE",
                                      "HEAD",    "HEADNECK",      "HEART",  "JAW",      "LIVER",
                                      "LSPINE",  "NECK",          "PELVIS", "PROSTATE", "SKULL",
                                      "SPINE",   "SSPINE",        "TSPINE", "UTERUS",   "WHOLEBODY"};

} // namespace

bool UnpairedBodyPart(const std::string &part) {
  const std::string p = plat::UpperCase(plat::Trim(part));
  return std::any_of(std::begin(kUnpairedParts), std::end(kUnpairedParts),
                     [&](const char *u) { return p == u; });
}
