#pragma once
// A module's version block: texts under the ten keys of a version resource,
// kept by the plug-in in the order of its keys.

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

constexpr int kPluginVersionKeyCount = 10;
using PluginVersionKeys = std::array<const char *, kPluginVersionKeyCount>;
using PluginVersionTexts = std::array<std::string, kPluginVersionKeyCount>;

// "CompanyName", "FileDescription", "FileVersion", "InternalName",
// "LegalCopyright", "LegalTradeMarks", "OriginalFileName", "ProductName",
// "ProductVersion", "Comments".
const PluginVersionKeys &StandardPluginVersionKeys();

// Each text of `block` goes to the slot of its key (the last of a repeated
// key wins); slots without an entry keep what they hold.
void FillPluginVersionTexts(const PluginVersionKeys &keys,
                            std::initializer_list<std::pair<const char *, std::string>> block,
                            PluginVersionTexts &texts);
