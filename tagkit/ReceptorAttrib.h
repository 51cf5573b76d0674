#pragma once
// The settings the workstation shares with its DICOM receiving service, kept
// in "Receptor.ini" in the common configuration folder, section
// "ReceptorSettings". One instance per process.
//
// The receiving service reloads the settings on its main thread while its
// other threads go on reading them: it assigns them under Lock(), only the
// values that changed, and those threads take the texts they need as copies
// made under it (StoreFolder(), LocalAETitle()).

#include <functional>
#include <mutex>
#include <string>

class ReceptorAttrib {
public:
  ReceptorAttrib();
  ReceptorAttrib(const ReceptorAttrib &) = default;
  ReceptorAttrib &operator=(const ReceptorAttrib &) = default;
  ~ReceptorAttrib() = default;

  static ReceptorAttrib *GetInstance();
  static std::mutex &Lock();
  // The process-wide instance's DBFolder and AETitle, copied under Lock().
  static std::string StoreFolder();
  static std::string LocalAETitle();
  // Takes the values of `from` that differ from these; the caller holds Lock().
  void Adopt(const ReceptorAttrib &from);

  void LoadFromFile();
  void SaveToFile();
  void ChangeLoadedClassVariablesToFullfillOurCriterias();
  std::string getDefaultAETitle();
  std::string RemoveIllegalChars(const std::string &text);
  std::string getMachineName();
  // "" when a title a user enters is acceptable, else the reason: printable
  // ASCII without any of illegalChars (a backslash among them), not empty,
  // at most 16 bytes (DICOM's limit, which the toolkit holds).
  std::string CheckThisAETitle(const std::string &title);

  // What of a title no scanner can call, by the rule the settings page and
  // the receiving service's load share: a title of ASCII letters, digits
  // and punctuation is callable. The first character that is not one is
  // said: a control character (C0, DEL, C1), bytes that are no UTF-8, or any
  // other; `character` gets it as the title holds it.
  enum class TitleCharacters { Callable, Control, NotUtf8, Other };
  // A C0 or C1 control or DEL.
  static constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
  static TitleCharacters Uncallable(const std::string &title, std::string *character = nullptr);
  // Calls `visit` for each character of the text in turn: a UTF-8 sequence
  // as its code point, each byte that begins none as itself (utf8 false);
  // `bytes` are the text's own.
  static void
  EachCharacter(const std::string &text,
                const std::function<void(char32_t c, bool utf8, const std::string &bytes)> &visit);

  // The settings file's full path.
  static std::string SettingsFile();

  // Why the last load could not write the normalised values back ("" when
  // it wrote them, or the file held them already).
  std::string writeBackFailure;
  // The command port as the last load found it where it is no port (a
  // whole number from 1 to 65535, which the service and the workstation
  // both take): quillPort kept its value (the default at a first load) and
  // the file keeps what was written. "" when the port was taken.
  std::string refusedPort;
  // The last load found a settings file without the "ReceptorSettings"
  // section (random bytes, a folder): every value kept the one it had (the
  // defaults at a first load).
  bool withoutSection = false;
  // Whether the text is a port number, given in `port`.
  static bool IsPort(const std::string &text, int &port);

  std::string illegalChars; // characters an AE title may not contain, in the order shown to the user
  int quillPort = 65431;    // TCP port of the service's command channel
  int archiveLogDays = 30;
  int logLevel = 1;
  std::string DBFolder; // received image files, without a trailing separator
  std::string AETitle;  // at most 16 characters, as loaded

protected:
  struct Unloaded {};
  // The defaults, nothing read yet.
  explicit ReceptorAttrib(Unloaded);
  // LoadFromFile, but a title for which `refused` gives a reason (asked with
  // the title as the file has it, trimmed, a carriage return inside it
  // included) is not taken: AETitle keeps its value (the default title
  // where it had none) and the file keeps the title as it was written. The
  // reason, or "" when the title was taken.
  std::string LoadFromFile(const std::function<std::string(const std::string &written)> &refused);
  // Whether the file holds these values as Write would write them.
  bool FileHoldsThese(const std::string &port) const;
  // Writes the five keys, the command port as `port`.
  void Write(const std::string &port);
  // The port as the file is to hold it: a refused one as it was written.
  std::string PortInFile() const;
  // An unchanged value is left alone, so that its readers never meet a write.
  template <class T> static void Update(T &value, const T &from) {
    if (value != from)
      value = from;
  }
};
