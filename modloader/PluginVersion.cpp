/*
 * Makes the product's version texts and sorts them into the fixed slots of a key table.
 * ProductVersionBlock lists key and text pairs, and FillPluginVersionTexts copies each text to the
 * index where its key stands in the table.
 */
#include "modloader/PluginVersion.h"

const PluginVersionKeys &StandardPluginVersionKeys() {
  static const PluginVersionKeys keys = {
      "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
      "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};
  return keys;
}

PluginVersionBlock ProductVersionBlock(const std::string &version) {
  return {{"CompanyName", "Tessaro"},
          {"FileVersion", version + ".0"},
          {"LegalCopyright", "Copyright Tessaro"},
          {"ProductName", "Velmorane"},
          {"ProductVersion", version}};
}

void FillPluginVersionTexts(const PluginVersionKeys &keys, const PluginVersionBlock &block,
                            PluginVersionTexts &texts) {
  // Keys match by exact text, letter case included: "LegalTrademarks" misses "LegalTradeMarks" and
  // is dropped.
  for (size_t k = 0; k < keys.size(); ++k)
    for (const auto &[key, value] : block)
      if (std::string(key) == keys[k])
        texts[k] = value;
}
