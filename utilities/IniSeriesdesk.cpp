#include "utilities/IniSeriesdesk.h"

#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace {

IniSeriesdesk *gInstance = nullptr;

bool Exists(const std::string &path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

} // namespace

IniSeriesdesk::IniSeriesdesk(plat::TComponent *owner) : plat::TComponent(owner) {}

IniSeriesdesk::IniSeriesdesk(plat::TComponent *owner, const std::string &fileName) : plat::TComponent(owner) {
  std::string named = filesFolders::getCommonVelmoraneFolder() + fileName;
  open(Exists(named) ? named : getFileName());
}

IniSeriesdesk::~IniSeriesdesk() {
  // Settings are saved from destructors: nothing may leave this one.
  try {
    flush();
  } catch (...) {
  }
  if (gInstance == this)
    gInstance = nullptr;
}

template <class Change> void IniSeriesdesk::change(Change &&c) {
  try {
    c();
  } catch (const plat::EIniFileException &e) {
    if (fUnsaved.empty())
      fUnsaved = e.Reason().empty() ? e.Message() : e.Reason();
  }
}

void IniSeriesdesk::reportUnsaved() noexcept {
  if (fUnsaved.empty())
    return;
  try {
    const std::string reason = std::exchange(fUnsaved, std::string());
    showGeneralMessage(itError, dtOK, "Settings not saved",
                       "The settings file " + getOpenFileName() + " could not be written: " + reason +
                           ".\nChanged settings are lost when the program ends.");
  } catch (...) {
    // the sink itself failed: nothing more can be told
  }
}

IniSeriesdesk *IniSeriesdesk::getInstance(plat::TComponent *owner) {
  if (!gInstance)
    gInstance = new IniSeriesdesk(owner);
  return gInstance;
}

void IniSeriesdesk::open(const std::string &path) { fIniFile = std::make_unique<plat::TIniFile>(path); }

std::string IniSeriesdesk::getOpenFileName() const { return fIniFile ? fIniFile->FileName() : std::string(); }

void IniSeriesdesk::init(const std::string &version) {
  fSection = "Misc";
  const std::string personal = getFileName();
  if (!Exists(personal)) {
    // A missing or unreadable installed copy leaves the file to the first write.
    std::error_code ec;
    std::filesystem::copy_file(filesFolders::getCommonVelmoraneFolder() + "Velmorane.ini", personal, ec);
  }
  open(personal);
  saveValue("Version", version);
  flush();
}

std::string IniSeriesdesk::getFileName() {
  return filesFolders::getPersonalVelmoraneFolder() + "Velmorane.ini";
}

void IniSeriesdesk::setSection(const std::string &name) { fSection = name; }

void IniSeriesdesk::readSection(plat::TStringList *keys) {
  if (fIniFile)
    fIniFile->ReadSection(fSection, keys);
  else
    keys->Clear();
}

void IniSeriesdesk::readAllSections(plat::TStringList *names) {
  if (fIniFile)
    fIniFile->ReadSections(names);
  else
    names->Clear();
}

void IniSeriesdesk::resetSection() {
  fSavingBlocked = true;
  if (fIniFile) {
    change([&] { fIniFile->EraseSection(fSection); });
    reportUnsaved();
  }
}

void IniSeriesdesk::writeSection() {
  flush();
  fSection = "Misc";
}

void IniSeriesdesk::resetValue(const std::string &key) {
  if (fIniFile) {
    change([&] { fIniFile->DeleteKey(fSection, key); });
    reportUnsaved();
  }
}

void IniSeriesdesk::flush() {
  if (fIniFile)
    change([&] { fIniFile->UpdateFile(); });
  reportUnsaved();
}

void IniSeriesdesk::beginUpdate() {
  if (fIniFile)
    fIniFile->BeginUpdate();
}

void IniSeriesdesk::endUpdate() noexcept {
  // Ends the scopes of many saves, destructors among them: nothing may leave.
  try {
    if (fIniFile)
      change([&] { fIniFile->EndUpdate(); });
  } catch (...) {
  }
}

void IniSeriesdesk::saveValue(const std::string &key, const plat::Variant &value) {
  if (fSavingBlocked || !fIniFile)
    return;
  // Settings are saved from destructors too: a file that cannot be written
  // loses the value rather than ending the program, and the next flush says so.
  change([&] { write(key, value); });
}

void IniSeriesdesk::write(const std::string &key, const plat::Variant &value) {
  switch (value.VType()) {
  case plat::varSmallint:
  case plat::varInteger:
    fIniFile->WriteInteger(fSection, key, static_cast<int32_t>(value.AsInt64()));
    break;
  case plat::varWord:
  case plat::varLongWord:
    // Unsigned values keep their full range as decimal text.
    fIniFile->WriteString(fSection, key, std::to_string(value.AsUInt64()));
    break;
  case plat::varSingle:
  case plat::varDouble:
    fIniFile->WriteFloat(fSection, key, value.AsDouble());
    break;
  case plat::varOleStr:
  case plat::varByte:
  case plat::varStrArg:
  case plat::varString:
  case plat::varUString:
    fIniFile->WriteString(fSection, key, value.ToString());
    break;
  case plat::varBoolean:
    fIniFile->WriteBool(fSection, key, value.AsBool());
    break;
  default:
    break;
  }
}

void IniSeriesdesk::loadValue(const std::string &key, short &value) {
  if (fIniFile)
    value = static_cast<short>(fIniFile->ReadInteger(fSection, key, value));
}

void IniSeriesdesk::loadValue(const std::string &key, unsigned short &value) {
  if (fIniFile)
    value = static_cast<unsigned short>(fIniFile->ReadInteger(fSection, key, value));
}

void IniSeriesdesk::loadValue(const std::string &key, int &value) {
  if (fIniFile)
    value = fIniFile->ReadInteger(fSection, key, value);
}

void IniSeriesdesk::loadValue(const std::string &key, float &value) {
  if (fIniFile)
    value = static_cast<float>(fIniFile->ReadFloat(fSection, key, value));
}

void IniSeriesdesk::loadValue(const std::string &key, double &value) {
  if (fIniFile)
    value = fIniFile->ReadFloat(fSection, key, value);
}

void IniSeriesdesk::loadValue(const std::string &key, std::string &value) {
  if (fIniFile)
    value = fIniFile->ReadString(fSection, key, value);
}

void IniSeriesdesk::loadValue(const std::string &key, bool &value) {
  if (fIniFile)
    value = fIniFile->ReadBool(fSection, key, value);
}

std::size_t IniSeriesdesk::FitText(const std::string &text, std::size_t maxBytes, std::size_t maxChars) {
  // a character starts at every byte that is not a UTF-8 continuation byte
  std::size_t n = 0, chars = 0;
  while (n < text.size() && n < maxBytes) {
    if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80 && chars++ == maxChars)
      break;
    ++n;
  }
  // Do not leave half of a UTF-8 sequence behind.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    --n;
  return n;
}

void IniSeriesdesk::loadValue(const std::string &key, char *buffer, std::size_t size, std::size_t maxChars) {
  if (!fIniFile || !buffer || size == 0)
    return;
  std::string def(buffer, strnlen(buffer, size));
  std::string text = fIniFile->ReadString(fSection, key, def);
  const size_t n = FitText(text, size - 1, maxChars);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}
