#pragma once
// Ini files with the private-profile behaviour: section and key names match
// without regard to case, the file's order of sections and keys is kept,
// every write goes straight to the file, and a change made to the file by
// someone else is seen on the next access. Numbers are written and read with
// "." as decimal separator whatever the locale.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace plat {

// A write that could not reach the file: "Unable to write to <file>".
class EIniFileException : public Exception {
public:
  using Exception::Exception;
  EIniFileException(const std::string &message, std::string reason)
      : Exception(message), fReason(std::move(reason)) {}
  // The system's text of why the file could not be written, "" when unknown.
  const std::string &Reason() const { return fReason; }

private:
  std::string fReason;
};

class TIniFile {
public:
  // Opens nothing yet: the file is read on first access and need not exist.
  explicit TIniFile(const std::string &fileName);
  ~TIniFile();
  TIniFile(const TIniFile &) = delete;
  TIniFile &operator=(const TIniFile &) = delete;

  const std::string &FileName() const;

  // Blanks around names and values are not part of them. An absent key gives
  // the default; a key with an empty value gives "".
  std::string ReadString(const std::string &section, const std::string &ident, const std::string &def);
  // Decimal (or "0x"/"$" hexadecimal) 32-bit text; anything else gives def.
  int32_t ReadInteger(const std::string &section, const std::string &ident, int32_t def);
  double ReadFloat(const std::string &section, const std::string &ident, double def);
  // Any non-zero integer is true.
  bool ReadBool(const std::string &section, const std::string &ident, bool def);

  void WriteString(const std::string &section, const std::string &ident, const std::string &value);
  void WriteInteger(const std::string &section, const std::string &ident, int32_t value);
  // General format, 15 significant digits.
  void WriteFloat(const std::string &section, const std::string &ident, double value);
  // "1" or "0".
  void WriteBool(const std::string &section, const std::string &ident, bool value);

  bool SectionExists(const std::string &section);
  bool ValueExists(const std::string &section, const std::string &ident);
  // Key names of a section, in file order.
  void ReadSection(const std::string &section, TStringList *keys);
  // Section names, in file order.
  void ReadSections(TStringList *sections);
  void EraseSection(const std::string &section);
  void DeleteKey(const std::string &section, const std::string &ident);
  // Writes are immediate; this only makes sure the file is on disk.
  void UpdateFile();
  // Writes between BeginUpdate and its EndUpdate (they nest) stay in memory,
  // where reads see them, and reach the file together at the last EndUpdate,
  // which fails as a write fails: one rewrite of the file for many values.
  void BeginUpdate();
  void EndUpdate();

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};

} // namespace plat
