#include "platform/rtl/Classes.h"

#include "platform/rtl/FileReplace.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace plat {

// ---- Unicode

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one code point at `i`, advancing it; malformed input gives U+FFFD.
char32_t NextCodePoint(const std::string &s, size_t &i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80)
    return b0;
  int extra;
  char32_t c;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
      return kReplacement;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return kReplacement;
  return c;
}

} // namespace

std::u16string Utf8ToUtf16(const std::string &text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = NextCodePoint(text, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// ---- TComponent

TComponent::TComponent(TComponent *owner) : fOwner(owner) {
  if (fOwner)
    fOwner->fComponents.push_back(this);
}

TComponent::~TComponent() {
  while (!fComponents.empty()) {
    TComponent *last = fComponents.back();
    fComponents.pop_back();
    last->fOwner = nullptr;
    delete last;
  }
  if (fOwner) {
    auto &siblings = fOwner->fComponents;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// ---- TStringList

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError(Format("List index out of bounds (%d)", index));
}

int TStringList::Add(const std::string &line) {
  fLines.push_back(line);
  return Count() - 1;
}

void TStringList::Clear() { fLines.clear(); }

const std::string &TStringList::Get(int index) const {
  CheckIndex(index);
  return fLines[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string &line) {
  CheckIndex(index);
  fLines[static_cast<size_t>(index)] = line;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  fLines.erase(fLines.begin() + index);
}

int TStringList::IndexOf(const std::string &line) const {
  auto it = std::find(fLines.begin(), fLines.end(), line);
  return it == fLines.end() ? -1 : static_cast<int>(it - fLines.begin());
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string &line : fLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  fLines.swap(lines);
}

void TStringList::LoadFromFile(const std::string &fileName) {
  std::error_code ec;
  if (std::filesystem::is_directory(fileName, ec))
    throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(EISDIR)));
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(errno)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(errno)));

  TEncoding encoding = TEncoding::Default;
  std::string text;
  auto startsWith = [&bytes](const char *mark, size_t n) {
    return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0;
  };
  if (startsWith("\xEF\xBB\xBF", 3)) {
    encoding = TEncoding::UTF8;
    text = bytes.substr(3);
  } else if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
    const bool little = bytes[0] == '\xFF';
    encoding = little ? TEncoding::Unicode : TEncoding::BigEndianUnicode;
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      units += static_cast<char16_t>(lo | (hi << 8));
    }
    text = Utf16ToUtf8(units);
  } else {
    text = bytes;
  }
  SetText(text);
  fEncoding = encoding;
}

void TStringList::SaveToFile(const std::string &fileName) const { SaveToFile(fileName, fEncoding); }

void TStringList::SaveToFile(const std::string &fileName, TEncoding encoding) const {
  std::string bytes;
  const std::string text = Text();
  switch (encoding) {
  case TEncoding::Default:
    bytes = text;
    break;
  case TEncoding::UTF8:
    bytes = "\xEF\xBB\xBF" + text;
    break;
  case TEncoding::Unicode:
  case TEncoding::BigEndianUnicode: {
    const bool little = encoding == TEncoding::Unicode;
    std::u16string units = u'\xFEFF' + Utf8ToUtf16(text);
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      bytes += little ? lo : hi;
      bytes += little ? hi : lo;
    }
    break;
  }
  }
  if (const int error = ReplaceFileContents(fileName, bytes))
    throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(error)));
}

} // namespace plat
