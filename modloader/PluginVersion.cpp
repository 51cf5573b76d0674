#include "modloader/PluginVersion.h"

const PluginVersionKeys &StandardPluginVersionKeys() {
  static const PluginVersionKeys keys = {
      "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
      "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};
  return keys;
}

void FillPluginVersionTexts(const PluginVersionKeys &keys,
                            std::initializer_list<std::pair<const char *, std::string>> block,
                            PluginVersionTexts &texts) {
  for (size_t k = 0; k < keys.size(); ++k)
    for (const auto &[key, value] : block)
      if (std::string(key) == keys[k])
        texts[k] = value;
}
