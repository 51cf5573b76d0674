#pragma once
// A module's version block: texts under the ten keys of a version resource,
// kept by the plug-in in the order of its keys.

#include <array>
#include <string>
#include <utility>
#include <vector>

constexpr int kPluginVersionKeyCount = 10;
using PluginVersionKeys = std::array<const char *, kPluginVersionKeyCount>;
using PluginVersionTexts = std::array<std::string, kPluginVersionKeyCount>;

// "CompanyName", "FileDescription", "FileVersion", "InternalName",
// "LegalCopyright", "LegalTradeMarks", "OriginalFileName", "ProductName",
// "ProductVersion", "Comments".
const PluginVersionKeys &StandardPluginVersionKeys();

using PluginVersionBlock = std::vector<std::pair<const char *, std::string>>;

// What every module of the product carries: maker, copyright, product name,
// and the file and product versions made from the version it was built with.
PluginVersionBlock ProductVersionBlock(const std::string &version);

// Each text of `block` goes to the slot of its key (the last of a repeated
// key wins); slots without an entry keep what they hold.
void FillPluginVersionTexts(const PluginVersionKeys &keys, const PluginVersionBlock &block,
                            PluginVersionTexts &texts);
