#pragma once
// A list of text lines for building text files and clipboard text.

#include "platform/rtl/Classes.h"

#include <string>

class StringEdit : public plat::TStringList {
public:
  StringEdit() = default;

  // Returns the index of the new line.
  int add(const std::string &line) { return Add(line); }
  void clear() { Clear(); }
  // Index errors raise plat::EStringListError.
  std::string getLine(int index) const { return Get(index); }
  void setLine(int index, const std::string &line) { Put(index, line); }
  int getCount() const { return Count(); }
  // File errors raise plat::EFOpenError / plat::EFCreateError; the encoding
  // found on loading (byte-order mark) is kept for saving.
  void loadFromFile(const std::string &path) { LoadFromFile(path); }
  void saveToFile(const std::string &path) const { SaveToFile(path); }
  // The lines, each followed by CR LF.
  void copyToClipboard() const;
  // Replaces the lines by the clipboard's text split at CR LF, LF or CR.
  void pasteFromClipboard();
};
