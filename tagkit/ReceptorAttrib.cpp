#include "tagkit/ReceptorAttrib.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const char *kSection = "ReceptorSettings";
const size_t kMaxTitle = 16;

// Titles are counted in characters, not in bytes of their UTF-8 form.
std::u16string Chars(const std::string &s) { return plat::Utf8ToUtf16(s); }

// The key's value in the section as the file's bytes have it, up to the
// line's end: the settings file's reader ends a line at a carriage return as
// well, and hands over only what stands before one.
std::string RawValue(const std::string &file, const std::string &section, const std::string &key) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  std::ifstream in(file, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::string t = plat::Trim(line);
    if (!t.empty() && t[0] == '[') {
      inSection = plat::LowerCase(plat::Trim(t.substr(1, t.find(']') - 1))) == plat::LowerCase(section);
      continue;
    }
    const size_t eq = t.find('=');
    if (inSection && eq != std::string::npos &&
        plat::LowerCase(plat::Trim(t.substr(0, eq))) == plat::LowerCase(key))
      return plat::Trim(t.substr(eq + 1));
  }
  return {};
}
} // namespace

ReceptorAttrib::ReceptorAttrib() : ReceptorAttrib(Unloaded{}) { LoadFromFile(); }

ReceptorAttrib::ReceptorAttrib(Unloaded) {
  // backslash ! " # currency-sign % & / ( ) = ? + } ] [ { | section-sign . , : ; * ' ~ space
  illegalChars = "\\!\"#\xC2\xA4%&/()=?+}][{|\xC2\xA7.,:;*'~ ";
}

ReceptorAttrib *ReceptorAttrib::GetInstance() {
  static std::unique_ptr<ReceptorAttrib> instance(new ReceptorAttrib());
  return instance.get();
}

std::mutex &ReceptorAttrib::Lock() {
  static std::mutex lock;
  return lock;
}

std::string ReceptorAttrib::StoreFolder() {
  std::lock_guard<std::mutex> g(Lock());
  return GetInstance()->DBFolder;
}

std::string ReceptorAttrib::LocalAETitle() {
  std::lock_guard<std::mutex> g(Lock());
  return GetInstance()->AETitle;
}

void ReceptorAttrib::Adopt(const ReceptorAttrib &from) {
  Update(illegalChars, from.illegalChars);
  Update(quillPort, from.quillPort);
  Update(archiveLogDays, from.archiveLogDays);
  Update(logLevel, from.logLevel);
  Update(DBFolder, from.DBFolder);
  Update(AETitle, from.AETitle);
}

std::string ReceptorAttrib::SettingsFile() { return filesFolders::getConfigFolder() + "Receptor.ini"; }

void ReceptorAttrib::LoadFromFile() { LoadFromFile(nullptr); }

bool ReceptorAttrib::IsPort(const std::string &text, int &port) {
  int32_t value = 0;
  if (!plat::TryStrToInt(text, value) || value < 1 || value > 65535)
    return false;
  port = value;
  return true;
}

std::string ReceptorAttrib::LoadFromFile(const std::function<std::string(const std::string &)> &refused) {
  const std::string inUse = AETitle;
  {
    struct stat st;
    plat::TIniFile ini(SettingsFile());
    withoutSection = stat(SettingsFile().c_str(), &st) == 0 && !ini.SectionExists(kSection);
    // A port out of range would be wrapped or left to the system by the
    // socket layer: the command port would move where no one looks for it.
    // An empty value is a missing one.
    const std::string port = plat::Trim(ini.ReadString(kSection, "quillPort", ""));
    refusedPort.clear();
    if (!port.empty() && !IsPort(port, quillPort))
      refusedPort = port;
    archiveLogDays = ini.ReadInteger(kSection, "archiveLogDays", archiveLogDays);
    logLevel = ini.ReadInteger(kSection, "logLevel", logLevel);
    DBFolder = plat::Trim(ini.ReadString(kSection, "DBFolder", DBFolder));
    AETitle = plat::Trim(ini.ReadString(kSection, "AETitle", AETitle));
  }
  // A carriage return inside the title: the title read stops there, and a
  // write-back would make the rest a line of its own, so the file is left
  // as it is.
  const std::string raw = RawValue(SettingsFile(), kSection, "AETitle");
  const bool cut = raw.find('\r') != std::string::npos;
  const std::string written = cut ? raw : AETitle;
  const std::string reason = refused ? refused(written) : std::string();
  ChangeLoadedClassVariablesToFullfillOurCriterias();
  if (!reason.empty())
    AETitle = written;
  // Written back only where normalising changed what the file holds, and a
  // write that fails (a full disk, a folder the program may not write)
  // leaves the file as it was: the values read are used all the same.
  writeBackFailure.clear();
  if (!cut && !FileHoldsThese(PortInFile())) {
    try {
      Write(PortInFile());
    } catch (const plat::EIniFileException &e) {
      writeBackFailure = e.Message() + (e.Reason().empty() ? std::string() : ": " + e.Reason());
    } catch (const std::exception &e) {
      writeBackFailure = e.what();
    }
  }
  if (!reason.empty()) {
    AETitle = inUse;
    if (AETitle.empty())
      ChangeLoadedClassVariablesToFullfillOurCriterias();
  }
  if (!DBFolder.empty())
    filesFolders::CreateDirR(DBFolder);
  return reason;
}

std::string ReceptorAttrib::PortInFile() const {
  return refusedPort.empty() ? plat::IntToStr(quillPort) : refusedPort;
}

bool ReceptorAttrib::FileHoldsThese(const std::string &port) const {
  struct stat st;
  if (stat(SettingsFile().c_str(), &st) != 0)
    return false;
  plat::TIniFile ini(SettingsFile());
  // A value no text can equal: a key that is missing.
  const std::string missing(1, '\0');
  const auto holds = [&ini, &missing](const char *key, const std::string &value) {
    return ini.ReadString(kSection, key, missing) == value;
  };
  return holds("quillPort", port) && holds("archiveLogDays", plat::IntToStr(archiveLogDays)) &&
         holds("logLevel", plat::IntToStr(logLevel)) && holds("DBFolder", plat::Trim(DBFolder)) &&
         holds("AETitle", plat::Trim(AETitle));
}

void ReceptorAttrib::SaveToFile() { Write(plat::IntToStr(quillPort)); }

void ReceptorAttrib::Write(const std::string &port) {
  const std::string file = SettingsFile();
  struct stat st;
  const bool existed = stat(file.c_str(), &st) == 0;
  {
    plat::TIniFile ini(file);
    // One rewrite of the file for the five values.
    ini.BeginUpdate();
    ini.WriteString(kSection, "quillPort", port);
    ini.WriteInteger(kSection, "archiveLogDays", archiveLogDays);
    ini.WriteInteger(kSection, "logLevel", logLevel);
    ini.WriteString(kSection, "DBFolder", DBFolder);
    ini.WriteString(kSection, "AETitle", AETitle);
    ini.EndUpdate();
  }
  // The receiving service runs under another account and must reach the file.
  if (!existed)
    filesFolders::FileAllowAll(file);
}

void ReceptorAttrib::ChangeLoadedClassVariablesToFullfillOurCriterias() {
  // Stripped first: a title of nothing but such characters would be left
  // empty, which no application can be registered under.
  AETitle = RemoveIllegalChars(AETitle);
  if (AETitle.empty())
    AETitle = getDefaultAETitle();
  std::u16string t = Chars(AETitle);
  if (t.size() > kMaxTitle)
    AETitle = plat::Utf16ToUtf8(t.substr(0, kMaxTitle));
  if (DBFolder.empty())
    DBFolder = filesFolders::getDefaultImageDataFolder();
  if (!DBFolder.empty() && (DBFolder.back() == '/' || DBFolder.back() == '\\'))
    DBFolder.pop_back();
}

std::string ReceptorAttrib::getDefaultAETitle() { return "VX_" + getMachineName(); }

std::string ReceptorAttrib::RemoveIllegalChars(const std::string &text) {
  // Byte for byte: what is kept is kept as written, bytes that are no UTF-8
  // among it.
  std::vector<std::string> bad;
  EachCharacter(illegalChars, [&bad](char32_t, bool, const std::string &bytes) { bad.push_back(bytes); });
  std::string out;
  EachCharacter(text, [&](char32_t, bool utf8, const std::string &bytes) {
    if (!utf8 || std::find(bad.begin(), bad.end(), bytes) == bad.end())
      out += bytes;
  });
  return out;
}

void ReceptorAttrib::EachCharacter(
    const std::string &text,
    const std::function<void(char32_t c, bool utf8, const std::string &bytes)> &visit) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    const std::string sequence = length ? text.substr(i, length) : std::string();
    // A sequence is UTF-8 when the conversion gives it back as it stands
    // (a malformed one comes back as U+FFFD).
    const std::u16string units = plat::Utf8ToUtf16(sequence);
    if (length && sequence.size() == length && plat::Utf16ToUtf8(units) == sequence) {
      const char32_t c = units.size() == 2
                             ? 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00)
                             : char32_t(units[0]);
      visit(c, true, sequence);
      i += length;
    } else {
      visit(lead, false, text.substr(i, 1));
      ++i;
    }
  }
}

ReceptorAttrib::TitleCharacters ReceptorAttrib::Uncallable(const std::string &title, std::string *character) {
  TitleCharacters found = TitleCharacters::Callable;
  EachCharacter(title, [&](char32_t c, bool utf8, const std::string &bytes) {
    if (found != TitleCharacters::Callable || (utf8 && c >= 0x21 && c <= 0x7E))
      return;
    if (!utf8)
      found = TitleCharacters::NotUtf8;
    else if (IsControl(c))
      found = TitleCharacters::Control;
    else
      found = TitleCharacters::Other;
    if (character)
      *character = bytes;
  });
  return found;
}

std::string ReceptorAttrib::getMachineName() {
  char host[256] = {0};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0])
    return "WORKSTATION"; // no name to be had: a fixed, legal title
  std::string name = host;
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) // a computer name has room for 15 characters and its end
    name.resize(15);
  return plat::UpperCase(name);
}

std::string ReceptorAttrib::CheckThisAETitle(const std::string &title) {
  const std::string t = plat::Trim(title);
  if (t.empty())
    return "LocalAETitle can't be empty.";
  const std::u16string bad = Chars(illegalChars);
  for (char16_t c : Chars(t))
    if (bad.find(c) != std::u16string::npos)
      return "AE Title can't contain spaces, or any of these characters: \n" + illegalChars;
  // DICOM counts a title's bytes, in its default character set: a letter
  // beyond ASCII is two bytes or more, and no scanner could call it.
  std::string character;
  if (Uncallable(t, &character) != TitleCharacters::Callable)
    return "AE Title can only contain ASCII letters, digits and punctuation: \"" + character +
           "\" is not one of them.";
  if (t.size() > kMaxTitle)
    return "Local AE Title can not be more than 16 letters.";
  return "";
}
