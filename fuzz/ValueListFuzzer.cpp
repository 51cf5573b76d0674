// The number and label lists a user loads from text files: the values-list
// dialog's file (read as its Load button does, then parsed with each of
// its checks) and the reformat window's pixel labels (line i labels pixel
// value i). An accepted list must hold what its lines say, and the label
// list one entry per line.

#include "fuzz/FuzzSupport.h"

#include "app/mpr/MPRModel.h"
#include "parameters/TValuesListRules.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("values.txt", data, size);
  plat::TStringList lines;
  try {
    lines.LoadFromFile(path);
  } catch (const plat::Exception &) {
    return 0;
  }
  const std::vector<std::string> text = lines.Lines();
  for (const bool checkCount : {false, true})
    for (const bool increasing : {false, true}) {
      const TValuesListRules::Result r = TValuesListRules::Parse(text, 4, checkCount, increasing);
      if (r.accepted && (r.values.empty() || (checkCount && r.values.size() != 4)))
        __builtin_trap();
      if (r.accepted && increasing)
        for (size_t i = 1; i < r.values.size(); ++i)
          if (!(r.values[i] > r.values[i - 1]))
            __builtin_trap();
      for (float v : r.values)
        (void)TValuesListRules::FormatValue(v);
    }

  MPRModel model;
  model.ImportPixLbls(path);
  size_t breaks = 0;
  for (size_t i = 0; i < size; ++i)
    breaks += data[i] == '\n';
  const size_t expected = breaks + (size > 0 && data[size - 1] != '\n' ? 1 : 0);
  if (model.fPixLbls.size() != expected)
    __builtin_trap();
  return 0;
}
