#pragma once
// How the settings classes bind their stored fields to ini keys: one table
// per class lists key and field in the order the class writes them, so that
// saving and loading walk the same list and a key is always read and written
// under the same text with the field's own type.

#include "utilities/IniSeriesdesk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// One stored field and how its value travels to and from the ini file.
class SettingsField {
public:
  SettingsField(bool *p) : fKind(kBool), fPtr(p) {}
  SettingsField(int16_t *p) : fKind(kShort), fPtr(p) {}
  SettingsField(uint16_t *p) : fKind(kUShort), fPtr(p) {}
  SettingsField(int32_t *p) : fKind(kInt), fPtr(p) {}
  SettingsField(uint32_t *p) : fKind(kUInt), fPtr(p) {}
  SettingsField(float *p) : fKind(kFloat), fPtr(p) {}
  SettingsField(double *p) : fKind(kDouble), fPtr(p) {}
  SettingsField(std::string *p) : fKind(kText), fPtr(p) {}
  // A fixed text buffer: a longer stored text is cut to fit.
  template <std::size_t N> SettingsField(char (*p)[N]) : fKind(kBuffer), fPtr(*p), fSize(N) {}
  // A fixed text buffer that holds at most `chars` characters (code points).
  template <std::size_t N> static SettingsField Chars(char (*p)[N], std::size_t chars) {
    SettingsField f(p);
    f.fChars = chars;
    return f;
  }
  // Enumerations travel as 32-bit integer codes.
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  SettingsField(E *p) : fKind(kEnum), fPtr(p), fGet(&getEnum<E>), fSet(&setEnum<E>) {}

  // A 32-bit integer whose stored -1 counts as missing: the field keeps its
  // value both when the key is absent and when it holds -1.
  static SettingsField Marked(int32_t *p) {
    SettingsField f(p);
    f.fKind = kMarked;
    return f;
  }

  // Reads `key` of the current section with the field's value as default.
  void load(IniSeriesdesk &ini, const std::string &key) const;
  // Writes the field under `key` of the current section.
  void save(IniSeriesdesk &ini, const std::string &key) const;

private:
  enum Kind { kBool, kShort, kUShort, kInt, kUInt, kFloat, kDouble, kText, kBuffer, kEnum, kMarked };
  Kind fKind;
  void *fPtr;
  std::size_t fSize = 0;
  std::size_t fChars = SIZE_MAX;
  int32_t (*fGet)(const void *) = nullptr;
  void (*fSet)(void *, int32_t) = nullptr;

  template <class E> static int32_t getEnum(const void *p) {
    return static_cast<int32_t>(*static_cast<const E *>(p));
  }
  template <class E> static void setEnum(void *p, int32_t v) { *static_cast<E *>(p) = static_cast<E>(v); }
};

// One row of a class's key table.
template <class T> struct SettingsKey {
  const char *key;
  SettingsField (*field)(T &);
  bool loadOnly = false; // read when present, never written
};

// A key equal to the member's own spelling ("winLW[0].Level", "fStatSettings.doMean").
#define VELM_SETTING(T, member)                                                                              \
  SettingsKey<T> {                                                                                           \
#member, [](T & o) -> SettingsField { return &o.member; }                                                \
  }
// A key of its own text for a member.
#define VELM_SETTING_AS(T, key, member)                                                                      \
  SettingsKey<T> {                                                                                           \
    key, [](T &o) -> SettingsField { return &o.member; }                                                     \
  }
// An integer key whose stored -1 counts as missing.
#define VELM_SETTING_MARKED(T, member)                                                                       \
  SettingsKey<T> {                                                                                           \
#member, [](T & o) -> SettingsField { return SettingsField::Marked(&o.member); }                         \
  }
// A text buffer key of at most `chars` characters.
#define VELM_SETTING_CHARS(T, member, chars)                                                                 \
  SettingsKey<T> {                                                                                           \
#member, [](T & o) -> SettingsField { return SettingsField::Chars(&o.member, chars); }                   \
  }
// A key that is read but never written.
#define VELM_SETTING_LOADONLY(T, member)                                                                     \
  SettingsKey<T> {                                                                                           \
#member, [](T & o) -> SettingsField { return &o.member; }, true                                          \
  }

// Writes every written key of the table, in table order, in one rewrite of
// the file.
template <class T, std::size_t N>
void saveSettingKeys(IniSeriesdesk &ini, T &obj, const SettingsKey<T> (&keys)[N]) {
  IniSeriesdesk::HeldSaves held(ini);
  for (const SettingsKey<T> &k : keys)
    if (!k.loadOnly)
      k.field(obj).save(ini, k.key);
}

// Reads every key of the table, in table order.
template <class T, std::size_t N>
void loadSettingKeys(IniSeriesdesk &ini, T &obj, const SettingsKey<T> (&keys)[N]) {
  for (const SettingsKey<T> &k : keys)
    k.field(obj).load(ini, k.key);
}

// Reads the keys named in `order`, in that order, from the table.
template <class T, std::size_t N, std::size_t M>
void loadSettingKeys(IniSeriesdesk &ini, T &obj, const SettingsKey<T> (&keys)[N],
                     const char *const (&order)[M]) {
  for (const char *name : order)
    for (const SettingsKey<T> &k : keys)
      if (std::strcmp(k.key, name) == 0) {
        k.field(obj).load(ini, k.key);
        break;
      }
}

// The pattern of most classes: the program's manager, the class's section,
// its keys; saving ends with writeSection (flush, back to "Misc").
template <class T, std::size_t N>
void loadSettingSection(T &obj, const char *section, const SettingsKey<T> (&keys)[N]) {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(section);
  loadSettingKeys(ini, obj, keys);
}

template <class T, std::size_t N>
void saveSettingSection(T &obj, const char *section, const SettingsKey<T> (&keys)[N]) {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(section);
  saveSettingKeys(ini, obj, keys);
  ini.writeSection();
}

// The process-wide instance of a settings class: made on first use and never
// freed, since plug-ins still save their settings while the process ends.
template <class T> T *settingsInstance() {
  static T *instance = new T();
  return instance;
}
