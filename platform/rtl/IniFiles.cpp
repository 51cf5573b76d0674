/*
 * Keeps an ini file as a list of sections holding lines and rewrites the whole file from that list
 * after a change. Access to the contents first goes through Refresh, which parses again when the
 * file's stamp differs from the last one seen, and then searches by trimmed names. Changes end in
 * Changed, which saves at once or, between BeginUpdate and EndUpdate, only marks them pending.
 * Lines that are not keys are carried along as raw text, so comments survive a rewrite.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/FileReplace.h"
#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

// LowerCase folds only A to Z, so letters outside ASCII must match byte for byte.
bool SameText(const std::string &a, const std::string &b) { return LowerCase(a) == LowerCase(b); }

// One line of a section: a key with its value, or any other line kept as it
// stood (comments, blank lines, lines without '=').
struct Line {
  bool isKey = false;
  std::string key, value, raw;
};

struct Section {
  std::string name;
  bool hasHeader = true; // false for the lines before the first header
  std::vector<Line> lines;
};

// Identifies one state of the file on disk. Device and inode count because a save normally renames
// a new file over the old one, which can differ even where size and time agree. A missing file
// gives the default stamp, so a file that stays missing is not parsed again.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const FileStamp &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp StampOf(const std::string &path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
  }
  return s;
}

} // namespace

struct TIniFile::Impl {
  std::string fileName;
  std::vector<Section> sections;
  // The UTF-8 mark is cut off before parsing, so that a header on the first line is still
  // recognised, and Save puts it back.
  bool bom = false;
  // False before the first parse and after a failed save; Refresh then reads the file whatever the
  // stamp says.
  bool loaded = false;
  FileStamp stamp;
  int held = 0;         // open BeginUpdate calls
  bool pending = false; // changes held back from the file

  // Rereads the file when it changed on disk since we last saw it (never
  // over changes not yet written).
  void Refresh() {
    if (loaded && pending)
      return;
    // Taken before the parse: a change landing during the read then differs from the kept stamp
    // and brings another parse at the next access.
    FileStamp now = StampOf(fileName);
    if (loaded && now == stamp)
      return;
    Parse();
    stamp = now;
    loaded = true;
  }

  void Parse() {
    sections.clear();
    // The headerless section is always first and is never erased, so sections.back() is valid here
    // and in WriteString.
    sections.push_back({"", false, {}});
    bom = false;
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return; // no file (or no regular one) reads as empty
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
      return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      bom = true;
      bytes.erase(0, 3);
    }
    TStringList lines;
    lines.SetText(bytes);
    for (const std::string &raw : lines.Lines()) {
      std::string t = Trim(raw);
      if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        // For "[Main]" the bracket is at 5, so 4 characters from position 1 are the name. Text
        // after the bracket is dropped, and without a closing bracket the rest of the line is the
        // name.
        std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        sections.push_back({name, true, {}});
        continue;
      }
      Line line;
      size_t eq = t.find('=');
      // Only the first '=' splits, so "path = a=b" gives the key "path" with the value "a=b".
      if (!t.empty() && t[0] != ';' && eq != std::string::npos) {
        line.isKey = true;
        line.key = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
      } else {
        // The untrimmed line is kept, with its indentation; keys, in contrast, are saved without
        // blanks around '='.
        line.raw = raw;
      }
      sections.back().lines.push_back(std::move(line));
    }
  }

  void Save() {
    std::string text = bom ? "\xEF\xBB\xBF" : "";
    for (const Section &s : sections) {
      if (s.hasHeader)
        text += "[" + s.name + "]\n";
      for (const Line &l : s.lines)
        text += (l.isKey ? l.key + "=" + l.value : l.raw) + "\n";
    }
    // The new text replaces the old only once it is written whole: a write
    // that fails (a full disk) keeps every value the file held.
    if (const int error = ReplaceFileContents(fileName, text)) {
      loaded = false; // the next access reads what the file really holds
      throw EIniFileException("Unable to write to " + fileName, std::strerror(error));
    }
    // Takes over the stamp of our own write, so that the next Refresh does not parse it again.
    stamp = StampOf(fileName);
  }

  // After a change: to the file now, or at the last EndUpdate.
  void Changed() {
    if (held > 0)
      pending = true;
    else
      Save();
  }

  // The first match wins where a name occurs twice. The pointer holds only until the section list
  // changes or is parsed again.
  Section *FindSection(const std::string &name) {
    for (Section &s : sections)
      if (s.hasHeader && SameText(s.name, name))
        return &s;
    return nullptr;
  }

  // Accepts a null section, so the result of FindSection can be passed on unchecked.
  Line *FindKey(Section *s, const std::string &key) {
    if (!s)
      return nullptr;
    for (Line &l : s->lines)
      if (l.isKey && SameText(l.key, key))
        return &l;
    return nullptr;
  }

  // Returns a copy, since a later Refresh may rebuild every line. A key with an empty value gives
  // "", not nullopt.
  std::optional<std::string> Value(const std::string &section, const std::string &key) {
    Refresh();
    Line *l = FindKey(FindSection(Trim(section)), Trim(key));
    if (!l)
      return std::nullopt;
    return l->value;
  }
};

TIniFile::TIniFile(const std::string &fileName) : fImpl(std::make_unique<Impl>()) {
  fImpl->fileName = fileName;
}

TIniFile::~TIniFile() = default;

const std::string &TIniFile::FileName() const { return fImpl->fileName; }

std::string TIniFile::ReadString(const std::string &section, const std::string &ident,
                                 const std::string &def) {
  return fImpl->Value(section, ident).value_or(def);
}

int32_t TIniFile::ReadInteger(const std::string &section, const std::string &ident, int32_t def) {
  auto v = fImpl->Value(section, ident);
  return v ? StrToIntDef(*v, def) : def;
}

// An absent key, an empty value and unreadable text such as "1,5" all give def.
double TIniFile::ReadFloat(const std::string &section, const std::string &ident, double def) {
  auto v = fImpl->Value(section, ident);
  double result = def;
  if (v && !v->empty() && !TryStrToFloat(*v, result))
    result = def;
  return result;
}

// Text that is no integer, such as "yes", gives def.
bool TIniFile::ReadBool(const std::string &section, const std::string &ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

// The other Write methods end here. Refreshing first keeps changes others made to the file, as the
// save rewrites all of it.
void TIniFile::WriteString(const std::string &section, const std::string &ident, const std::string &value) {
  Impl &d = *fImpl;
  d.Refresh();
  const std::string name = Trim(section), key = Trim(ident), val = Trim(value);
  Section *s = d.FindSection(name);
  if (!s) {
    // Separate a new section from the previous one by a blank line.
    Section &last = d.sections.back();
    // An untouched headerless section gets no blank line, so a new file starts directly with its
    // first header.
    if (!last.lines.empty() || last.hasHeader) {
      // The conditional yields a temporary copy that the reference keeps alive, so the push below
      // cannot invalidate tail.
      const Line &tail = last.lines.empty() ? Line{} : last.lines.back();
      if (last.lines.empty() || tail.isKey || !Trim(tail.raw).empty())
        last.lines.push_back(Line{});
    }
    d.sections.push_back({name, true, {}});
    // Fetched only after the push, which may move all sections in memory; last must not be used
    // from here on.
    s = &d.sections.back();
  }
  if (Line *l = d.FindKey(s, key)) {
    l->value = val;
  } else {
    // After the section's last key, before trailing blank lines.
    auto pos = s->lines.end();
    // Stops at a comment as well as at a key: after "a=1", "; note" and a blank line, the new key
    // goes between the note and the blank line.
    while (pos != s->lines.begin() && !std::prev(pos)->isKey && Trim(std::prev(pos)->raw).empty())
      --pos;
    Line added;
    added.isKey = true;
    added.key = key;
    added.value = val;
    s->lines.insert(pos, std::move(added));
  }
  d.Changed();
}

void TIniFile::WriteInteger(const std::string &section, const std::string &ident, int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteFloat(const std::string &section, const std::string &ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

void TIniFile::WriteBool(const std::string &section, const std::string &ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string &section) {
  fImpl->Refresh();
  return fImpl->FindSection(Trim(section)) != nullptr;
}

bool TIniFile::ValueExists(const std::string &section, const std::string &ident) {
  return fImpl->Value(section, ident).has_value();
}

// An absent section leaves the list empty.
void TIniFile::ReadSection(const std::string &section, TStringList *keys) {
  fImpl->Refresh();
  keys->Clear();
  if (Section *s = fImpl->FindSection(Trim(section)))
    for (const Line &l : s->lines)
      if (l.isKey)
        keys->Add(l.key);
}

void TIniFile::ReadSections(TStringList *sections) {
  fImpl->Refresh();
  sections->Clear();
  for (const Section &s : fImpl->sections)
    if (s.hasHeader)
      sections->Add(s.name);
}

// Removes every section of that name together with its comments; the file is not written when none
// matched.
void TIniFile::EraseSection(const std::string &section) {
  Impl &d = *fImpl;
  d.Refresh();
  const std::string name = Trim(section);
  bool changed = false;
  for (auto it = d.sections.begin(); it != d.sections.end();) {
    if (it->hasHeader && SameText(it->name, name)) {
      it = d.sections.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed)
    d.Changed();
}

void TIniFile::DeleteKey(const std::string &section, const std::string &ident) {
  Impl &d = *fImpl;
  d.Refresh();
  Section *s = d.FindSection(Trim(section));
  if (!s)
    return;
  const std::string key = Trim(ident);
  size_t before = s->lines.size();
  // Takes out repeated keys too, which FindKey would otherwise uncover one after another.
  std::erase_if(s->lines, [&key](const Line &l) { return l.isKey && SameText(l.key, key); });
  if (s->lines.size() != before)
    d.Changed();
}

void TIniFile::UpdateFile() {
  // Every write outside BeginUpdate and EndUpdate already went to the file.
}

void TIniFile::BeginUpdate() { ++fImpl->held; }

void TIniFile::EndUpdate() {
  Impl &d = *fImpl;
  // An EndUpdate without a BeginUpdate does nothing. With two open calls the first lowers held to
  // 1 and returns, and the second reaches 0 and saves.
  if (d.held == 0 || --d.held > 0 || !d.pending)
    return;
  // Cleared before Save, which may throw: a flag left set would keep later calls of Refresh from
  // looking at the file.
  d.pending = false;
  d.Save();
}

} // namespace plat
