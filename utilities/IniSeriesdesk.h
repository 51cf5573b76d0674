#pragma once
// The manager of the user's settings file "Velmorane.ini", through which
// every module stores its settings: one current section for the calls that
// follow, typed loads with the caller's value as default, and saves of
// variant values. After the first resetSection (the settings dialog's
// "restore all") nothing is saved any more for the rest of the run.
//
// The main program calls getInstance(owner) and init(version) at start-up,
// before any module loads its settings. Until init (or the second
// constructor) has opened a file, loads leave their defaults and saves,
// erasures and reads do nothing.

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Variant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IniSeriesdesk : public plat::TComponent {
public:
  explicit IniSeriesdesk(plat::TComponent *owner);
  // Opens getCommonVelmoraneFolder() + fileName when that file exists,
  // otherwise the personal settings file; the section stays empty.
  IniSeriesdesk(plat::TComponent *owner, const std::string &fileName);
  // Flushes the file. The shared instance, when destroyed by its owner, is
  // forgotten: a later getInstance makes a new one.
  ~IniSeriesdesk() override;

  // The shared instance, created on the first call with `owner` (ignored later).
  static IniSeriesdesk *getInstance(plat::TComponent *owner = nullptr);

  // Seeds the personal file from the installed copy when it is missing,
  // opens it, selects "Misc", saves key "Version" and flushes.
  void init(const std::string &version);
  // getPersonalVelmoraneFolder() + "Velmorane.ini".
  static std::string getFileName();

  void setSection(const std::string &name);
  const std::string &getSection() const { return fSection; }
  // Key names of the current section, in file order.
  void readSection(plat::TStringList *keys);
  // Names of all sections of the file.
  void readAllSections(plat::TStringList *names);
  // Erases the current section and blocks every later save of this run.
  void resetSection();
  // Flushes and makes "Misc" current again.
  void writeSection();
  void resetValue(const std::string &key);
  void flush();
  // The values saved between the two reach the file together, at the last
  // endUpdate (they nest); a file that cannot be written is told as a failed
  // save is.
  void beginUpdate();
  void endUpdate() noexcept;
  // beginUpdate for the life of the object.
  class HeldSaves {
  public:
    explicit HeldSaves(IniSeriesdesk &ini) : fIni(ini) { fIni.beginUpdate(); }
    ~HeldSaves() { fIni.endUpdate(); }
    HeldSaves(const HeldSaves &) = delete;
    HeldSaves &operator=(const HeldSaves &) = delete;

  private:
    IniSeriesdesk &fIni;
  };
  bool isSavingBlocked() const { return fSavingBlocked; }
  // The open file's path, "" before one is opened.
  std::string getOpenFileName() const;

  // Writes `value` under `key` of the current section by its type:
  // 16/32-bit signed as integers, 16/32-bit unsigned as decimal text,
  // single and double as floating-point numbers, strings and bytes as text,
  // booleans as "1"/"0". Other types (empty, null, date, currency, 8-bit
  // signed, 64-bit) write nothing. A file that cannot be written loses the
  // value; the next flush (writeSection, the destructor) tells the user once,
  // through the message sink, with the file's name and the system's reason.
  void saveValue(const std::string &key, const plat::Variant &value);

  // The value passed in is the default: it stays when the key is absent or
  // cannot be read as that type. short/unsigned short are read as 32-bit
  // integers and cut to 16 bits; bool is true for any non-zero integer.
  void loadValue(const std::string &key, short &value);
  void loadValue(const std::string &key, unsigned short &value);
  void loadValue(const std::string &key, int &value);
  void loadValue(const std::string &key, float &value);
  void loadValue(const std::string &key, double &value);
  void loadValue(const std::string &key, std::string &value);
  void loadValue(const std::string &key, bool &value);
  // Text into a caller buffer of `size` bytes whose current text is the
  // default; a longer value is cut at a character boundary so that it fits
  // with its terminating zero, and to at most maxChars characters (code
  // points).
  void loadValue(const std::string &key, char *buffer, std::size_t size, std::size_t maxChars = SIZE_MAX);
  template <std::size_t N> void loadValue(const std::string &key, char (&buffer)[N]) {
    loadValue(key, buffer, N);
  }
  // The length in bytes of the longest start of text that holds at most
  // maxBytes bytes and maxChars characters and ends on a character boundary.
  static std::size_t FitText(const std::string &text, std::size_t maxBytes, std::size_t maxChars);

private:
  std::unique_ptr<plat::TIniFile> fIniFile;
  std::string fSection;
  bool fSavingBlocked = false;
  std::string fUnsaved; // why a write failed since the last report, "" when none did

  void open(const std::string &path);
  void write(const std::string &key, const plat::Variant &value);
  // Runs a change of the file; a write that fails is noted for the next report.
  template <class Change> void change(Change &&c);
  // Tells the user about a noted failure; never raises.
  void reportUnsaved() noexcept;
};
