#pragma once
// Class-library stand-ins: owner components, string lists with text-file
// encodings, the shift state of keys and mouse buttons, and UTF-8/UTF-16
// conversion.

#include "platform/rtl/Exception.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace plat {

// Index outside a string list.
class EStringListError : public Exception {
public:
  using Exception::Exception;
};
// A file that cannot be opened for reading: "Cannot open file "<name>". <reason>".
class EFOpenError : public Exception {
public:
  using Exception::Exception;
};
// A file that cannot be created or written: "Cannot create file "<name>". <reason>".
class EFCreateError : public Exception {
public:
  using Exception::Exception;
};

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string &text);
std::string Utf16ToUtf8(const std::u16string &text);

// A component that may own others: destroying the owner destroys what it
// owns (last created first); a component destroyed earlier leaves its owner.
class TComponent {
public:
  explicit TComponent(TComponent *owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent &) = delete;
  TComponent &operator=(const TComponent &) = delete;

  TComponent *Owner() const { return fOwner; }
  int ComponentCount() const { return static_cast<int>(fComponents.size()); }

private:
  TComponent *fOwner;
  std::vector<TComponent *> fComponents;
};

// Text-file encodings a string list recognises by their byte-order mark.
// Default is 8-bit text in the system code page (UTF-8 here) without a mark.
enum class TEncoding { Default, UTF8, Unicode /* UTF-16 LE */, BigEndianUnicode };

// An unsorted list of text lines that allows duplicates.
class TStringList {
public:
  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList &) = default;
  TStringList &operator=(const TStringList &) = default;

  virtual int Add(const std::string &line);
  virtual void Clear();
  int Count() const { return static_cast<int>(fLines.size()); }
  // Index errors raise EStringListError "List index out of bounds (<i>)".
  const std::string &Get(int index) const;
  void Put(int index, const std::string &line);
  void Delete(int index);
  int IndexOf(const std::string &line) const; // exact match, -1 when absent
  const std::vector<std::string> &Lines() const { return fLines; }

  // All lines, each followed by CR LF.
  std::string Text() const;
  // Replaces the lines by `text` split at CR LF, LF or CR; a final break
  // adds no empty line.
  void SetText(const std::string &text);

  // Replaces the lines by those of a file; a UTF-8 or UTF-16 byte-order mark
  // selects that encoding, which is kept for later saves. The list is
  // unchanged when the file cannot be read (EFOpenError).
  void LoadFromFile(const std::string &fileName);
  // Writes every line followed by CR LF in the encoding the list was last
  // loaded in (with its byte-order mark), or without mark for a list never
  // loaded. The old file is replaced only once the new one is written whole
  // (ReplaceFileContents); EFCreateError when the file cannot be written,
  // and the old file is then as it was.
  void SaveToFile(const std::string &fileName) const;
  void SaveToFile(const std::string &fileName, TEncoding encoding) const;
  TEncoding Encoding() const { return fEncoding; }

private:
  std::vector<std::string> fLines;
  TEncoding fEncoding = TEncoding::Default;

  void CheckIndex(int index) const;
};

// Modifier keys and mouse buttons held with a key or click.
enum TShiftStateEnum : uint8_t {
  ssShift = 0,
  ssAlt = 1,
  ssCtrl = 2,
  ssLeft = 3,
  ssRight = 4,
  ssMiddle = 5,
  ssDouble = 6,
  ssTouch = 7,
  ssPen = 8,
  ssCommand = 9,
  ssHorizontal = 10
};

// A 16-bit set over TShiftStateEnum.
class TShiftState {
public:
  TShiftState() = default;
  TShiftState(std::initializer_list<TShiftStateEnum> members) {
    for (TShiftStateEnum m : members)
      *this << m;
  }
  static TShiftState FromInt(uint16_t bits) {
    TShiftState s;
    s.fBits = bits & 0x07FF;
    return s;
  }
  TShiftState &operator<<(TShiftStateEnum m) {
    fBits = static_cast<uint16_t>(fBits | (1u << m));
    return *this;
  }
  TShiftState &operator>>(TShiftStateEnum m) {
    fBits = static_cast<uint16_t>(fBits & ~(1u << m));
    return *this;
  }
  bool Contains(TShiftStateEnum m) const { return (fBits >> m) & 1u; }
  bool Empty() const { return fBits == 0; }
  void Clear() { fBits = 0; }
  uint16_t ToInt() const { return fBits; }
  bool operator==(const TShiftState &o) const { return fBits == o.fBits; }
  bool operator!=(const TShiftState &o) const { return fBits != o.fBits; }

private:
  uint16_t fBits = 0;
};

} // namespace plat
