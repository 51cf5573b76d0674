// Received design and session files: read, registered in DesignFile and
// SessionFile. A design without an identifier gets one, written back into
// its file so that the copies pushed on carry it.

#include "receptor/joblog/TLogDBModule.h"

#include "platform/db/IBQuery.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/log/LogUnit.h"
#include "studydb/Statements.h"
#include "tagkit/DicomIO.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sql = studydb::sql;

namespace receptor {

namespace {

bool FileExists(const std::string &path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Reported(uint32_t event, const std::string &text) {
  LogUnit::GetInstance()->ReportSystemEvent(event, 1, 1, &text, 0);
}

// The text after the last "/" or "\".
std::string FileName(const std::string &path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The memory a received file's document may take while it is parsed: for a
// file of n bytes, 2 n + 16 MiB, that is pugixml's copy of the text (n), as
// much again for its nodes (a node takes 64 bytes), and a floor that every
// design the editor writes stays far under (a few hundred nodes). Unbounded,
// a file of empty elements ("<a/>", 4 bytes a node) took about 18 times its
// size.
thread_local size_t tBudget = 0; // 0: no limit on this thread
thread_local size_t tTaken = 0;

void *Allocate(size_t n) {
  if (tBudget != 0) {
    if (n > tBudget - std::min(tTaken, tBudget))
      return nullptr;
    tTaken += n;
  }
  return std::malloc(n);
}

void Deallocate(void *p) { std::free(p); }

// An XML file loaded from its bytes: element texts are UTF-8 whatever the
// declaration names, and Save writes the file back in its own encoding and
// layout: what lies around the root element as it was, the root with its
// whitespace and comments as pugixml writes them raw.
class XmlFile {
public:
  static constexpr size_t BudgetFloor = 16 * 1024 * 1024;

  explicit XmlFile(const std::string &path) : fPath(path) {
    std::string bytes = ReadAll(path);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      fBom = bytes.substr(0, 3);
      bytes.erase(0, 3);
    }
    const std::string encoding = DeclaredEncoding(bytes);
    // Anything but UTF-8 is read as the Windows code page the files are written in.
    fWindows1252 = !encoding.empty() && encoding != "utf-8" && encoding != "utf8";
    fText = fWindows1252 ? plat::Windows1252ToUtf8(bytes) : std::move(bytes);
    bytes = std::string();
    // The allocator is malloc's, with a limit only while a received file is read.
    static std::once_flag installed;
    std::call_once(installed, [] { pugi::set_memory_management_functions(Allocate, Deallocate); });
    const size_t budget = 2 * fText.size() + BudgetFloor;
    pugi::xml_parse_result parsed;
    {
      struct Limit {
        explicit Limit(size_t bytes) {
          tTaken = 0;
          tBudget = bytes;
        }
        ~Limit() { tBudget = 0; }
      } limit(budget);
      parsed = fDocument.load_buffer(fText.data(), fText.size(),
                                     (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol,
                                     pugi::encoding_utf8);
    }
    if (parsed.status == pugi::status_out_of_memory)
      throw plat::Exception("The document of \"" + path + "\" needs more than " + std::to_string(budget) +
                            " bytes.");
    if (!parsed)
      throw plat::Exception(std::string(parsed.description()) + " at offset " +
                            std::to_string(parsed.offset) + " of \"" + path + "\".");
  }
  pugi::xml_node Root() const { return fDocument.document_element(); }
  // Written beside the file and renamed over it, with its mode, so that a
  // failed write leaves the file as it was.
  void Save() const {
    const pugi::xml_node root = Root();
    const size_t start = fText.rfind('<', size_t(std::max<ptrdiff_t>(root.offset_debug(), 0)));
    const size_t close = fText.rfind(std::string("</") + root.name());
    const size_t end = close == std::string::npos ? close : fText.find('>', close);
    std::ostringstream out;
    out << (start == std::string::npos ? std::string() : fText.substr(0, start));
    root.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    out << (end == std::string::npos ? std::string() : fText.substr(end + 1));
    const std::string bytes = fBom + (fWindows1252 ? plat::Utf8ToWindows1252(out.str()) : out.str());
    struct stat st;
    const bool known = ::stat(fPath.c_str(), &st) == 0;
    const std::string temporary = fPath + ".uid";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file.write(bytes.data(), std::streamsize(bytes.size()));
      file.close();
      if (!file) {
        ::unlink(temporary.c_str());
        throw plat::EInOutError("Cannot write file \"" + temporary + "\".");
      }
    }
    if (known)
      ::chmod(temporary.c_str(), st.st_mode & 07777);
    if (::rename(temporary.c_str(), fPath.c_str()) != 0) {
      ::unlink(temporary.c_str());
      throw plat::EInOutError("Cannot replace file \"" + fPath + "\".");
    }
  }

private:
  static std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
      throw plat::EInOutError("Cannot open file \"" + path + "\".");
    std::string bytes(size_t(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), std::streamsize(bytes.size())))
      throw plat::EInOutError("Cannot read file \"" + path + "\".");
    return bytes;
  }

  // The encoding named by the declaration, lower-cased; "" when none is named.
  static std::string DeclaredEncoding(const std::string &bytes) {
    if (bytes.compare(0, 5, "<?xml") != 0)
      return {};
    const std::string declaration = bytes.substr(0, bytes.find("?>"));
    const size_t at = declaration.find("encoding");
    const size_t open = at == std::string::npos ? at : declaration.find_first_of("\"'", at);
    if (open == std::string::npos)
      return {};
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string::npos)
      return {};
    return plat::LowerCase(declaration.substr(open + 1, close - open - 1));
  }

  std::string fPath, fText, fBom;
  pugi::xml_document fDocument;
  bool fWindows1252 = false;
};

pugi::xml_node Section(const pugi::xml_node &root, const char *name) {
  const pugi::xml_node node = root.child(name);
  if (!node)
    throw plat::Exception(std::string("Node \"") + name + "\" not found.");
  return node;
}

std::string Trimmed(const pugi::xml_node &element) { return plat::Trim(element.text().get()); }

int IntegerOrZero(const pugi::xml_node &element) {
  int32_t v = 0;
  return element && plat::TryStrToInt(Trimmed(element), v) ? v : 0;
}

// The first n characters of a UTF-8 text.
std::string FirstCharacters(const std::string &text, size_t n) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      ++at;
  }
  return text.substr(0, at);
}

void TextOrNull(plat::TIBQuery &q, int i, const std::string &text) {
  if (text.empty())
    q.SetNull(i);
  else
    q.SetString(i, text);
}

void IntegerOrNull(plat::TIBQuery &q, int i, int value) {
  if (value == 0)
    q.SetNull(i);
  else
    q.SetInteger(i, value);
}

// The key an insert returned; raises when there is none.
int InsertedKey(plat::TIBQuery &q) {
  const int key = q.FieldCount() > 0 && !q.Fields(0).IsNull() ? q.Fields(0).AsInteger() : -1;
  if (key < 0)
    throw plat::Exception("Insert failed.");
  return key;
}

constexpr uint32_t kDesignEvent = LogUnit::DesignReceiveError;
constexpr uint32_t kSessionEvent = LogUnit::SessionReceiveError;

} // namespace

int TLogDBModule::GetTypeDescriptionID(const std::string &description) {
  plat::TIBQuery &q = Statement(R"(SELECT "TypeID" FROM "Types" WHERE "Description" = ?)");
  sql::Bind(q, description);
  Open(q);
  const int id = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
  q.Close();
  return id;
}

bool TLogDBModule::ParseDesign(const std::string &path, int &volumes, int &slices, float &repetitionTime,
                               std::string &patientSeries, std::string &designName, std::string &keyword,
                               std::string &patientName, std::string &patientCode, int &date, int &time,
                               std::string &designUID) {
  XmlFile file(path);
  const pugi::xml_node root = file.Root();
  pugi::xml_node version = Section(root, "VersionInfo");
  date = IntegerOrZero(version.child("Date"));
  time = IntegerOrZero(version.child("Time"));
  try {
    pugi::xml_node uid = version.child("UID");
    designUID = uid ? Trimmed(uid) : std::string();
    if (designUID.empty()) {
      const std::string made = DicomIO::createUID(4, 0);
      if (!uid)
        uid = version.append_child("UID");
      uid.text().set(made.c_str());
      file.Save();
      designUID = made;
    }
  } catch (...) {
    designUID.clear();
  }
  const pugi::xml_node patient = Section(root, "PatientInfo");
  patientName = Trimmed(patient.child("PatientName"));
  patientCode = Trimmed(patient.child("PatientCode"));

  const pugi::xml_node settings = Section(root, "Settings");
  bool ok = true;
  struct Number {
    const char *element, *missing, *invalid;
  };
  const Number numbers[] = {
      {"Volumes", "number of volumes", "Number of volumes"},
      {"Slices", "number of slices", "Number of slices"},
      {"RepetitionTime", "repetition time", "Repetition time"},
  };
  for (int i = 0; i < 3 && ok; ++i) {
    const pugi::xml_node element = settings.child(numbers[i].element);
    const std::string text = element.text().get();
    if (plat::Trim(text).empty()) {
      Reported(kDesignEvent,
               std::string("Failed to parse designfile. Could not find ") + numbers[i].missing + ".");
      ok = false;
      break;
    }
    try {
      if (i == 0)
        volumes = plat::StrToInt(plat::Trim(text));
      else if (i == 1)
        slices = plat::StrToInt(plat::Trim(text));
      else
        repetitionTime = float(plat::StrToFloat(plat::Trim(text)));
    } catch (const std::exception &e) {
      Reported(kDesignEvent, std::string("Failed to parse designfile.\n") + numbers[i].invalid +
                                 " has an invalid value. Value: " + text + "\nError:" + e.what());
      ok = false;
    }
  }
  const pugi::xml_node series = patient.child("PatientSeries");
  if (series)
    patientSeries = Trimmed(series);
  const std::string name = Trimmed(version.child("DesignName"));
  if (!name.empty()) {
    designName = name;
    keyword = FirstCharacters(name, 16);
  } else {
    const std::string file = FileName(path);
    const size_t dot = file.find_last_of('.');
    designName = dot == std::string::npos ? file : file.substr(0, dot);
    keyword.clear();
  }
  return ok;
}

int TLogDBModule::AddDesign(const std::string &path, const std::string &type) {
  std::lock_guard<std::recursive_mutex> lock(LogDBLock());
  if (!FileExists(path)) {
    Reported(kDesignEvent, "Designfile does not exist. Path: " + path);
    return -1;
  }
  int id = -1;
  RunOperation(
      "",
      [&] {
        int typeId = 0;
        try {
          typeId = GetTypeDescriptionID(type);
        } catch (const std::exception &e) {
          throw plat::Exception(std::string("Failed to get type id from db. \nError:") + e.what());
        }
        int volumes = 0, slices = 0, date = 0, time = 0;
        float repetitionTime = 0;
        std::string series, name, keyword, patientName, patientCode, uid;
        try {
          if (!ParseDesign(path, volumes, slices, repetitionTime, series, name, keyword, patientName,
                           patientCode, date, time, uid))
            return;
        } catch (const std::exception &e) {
          throw plat::Exception(std::string("Failed to parse design file. \nError:") + e.what());
        }
        try {
          plat::TIBQuery &q = Statement(
              R"(INSERT INTO "DesignFile" ("TypeID", "Name", "SerDes", "RepTime", "Volumes", "Slices", )"
              R"("Keyword", "Path", "PatNam", "PatID", "Date", "Time", "DesignUID") )"
              R"(VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING "DesignID")");
          q.SetInteger(0, typeId);
          TextOrNull(q, 1, name);
          TextOrNull(q, 2, series);
          q.SetDouble(3, repetitionTime);
          q.SetInteger(4, volumes);
          q.SetInteger(5, slices);
          TextOrNull(q, 6, keyword);
          q.SetString(7, path);
          TextOrNull(q, 8, patientName);
          TextOrNull(q, 9, patientCode);
          IntegerOrNull(q, 10, date);
          IntegerOrNull(q, 11, time);
          TextOrNull(q, 12, uid);
          Exec(q);
          id = InsertedKey(q);
        } catch (const std::exception &e) {
          id = -1;
          throw plat::Exception(std::string("Failed to insert design file in database. \nError:") + e.what());
        }
      },
      false, kDesignEvent);
  return id;
}

bool TLogDBModule::GetPatientInfo(const std::string &seriesUID, std::string &patientName,
                                  std::string &patientID) {
  try {
    plat::TIBQuery &q =
        Statement(R"(SELECT st."PatParentID", st."PatParentName" FROM "SeriesLevel" se JOIN "StudyLevel" st )"
                  R"(ON st."StuInsUID" = se."StuParent" WHERE se."SerInsUID" = ?)");
    sql::Bind(q, seriesUID);
    Open(q);
    if (q.Eof())
      return false;
    patientID = q.Fields(0).AsString();
    patientName = q.Fields(1).AsString();
    q.Close();
    return true;
  } catch (...) {
    return false;
  }
}

void TLogDBModule::ParseSession(const std::string &path) {
  if (!FileExists(path))
    throw plat::Exception("Could not find session file.");
  XmlFile file(path);
  fSession = SessionState();
  ParseSession(file.Root());
}

namespace {

// The node that follows `at` in document order once its children are done:
// its next sibling, else that of the nearest enclosing level below top.
pugi::xml_node After(pugi::xml_node at, const pugi::xml_node &top) {
  for (; at && at != top; at = at.parent())
    if (const pugi::xml_node next = at.next_sibling())
      return next;
  return pugi::xml_node();
}

} // namespace

void TLogDBModule::ParseSession(const pugi::xml_node &element) {
  // A loop, not a call per level: a received file may nest as deep as it
  // likes, and a call per level would run out of stack.
  for (pugi::xml_node node = element.first_child(); node;) {
    const char *name = node.name();
    if (strcasecmp(name, "BOLD") == 0) {
      ++fSession.bold;
    } else if (strcasecmp(name, "DTI") == 0) {
      ++fSession.dti;
    } else if (strcasecmp(name, "DSC") == 0) {
      ++fSession.dsc;
    } else if (strcasecmp(name, "Structural") == 0) {
      if (fSession.structural == 0) {
        const pugi::xml_node uid = node.child("seriesInstUID");
        if (!uid)
          throw plat::Exception("Node \"seriesInstUID\" not found.");
        if (!GetPatientInfo(Trimmed(uid), fSession.patientName, fSession.patientID))
          throw plat::Exception("Session series not found in database.");
      }
      ++fSession.structural;
    } else if (strcasecmp(name, "SessionName") == 0) {
      fSession.name = Trimmed(node);
    } else if (strcasecmp(name, "VOIFile") == 0) {
      // Ends its own level's walk; the enclosing levels go on.
      node = After(node.parent(), element);
      continue;
    } else if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    node = After(node, element);
  }
}

int TLogDBModule::AddSession(const std::string &path) {
  std::lock_guard<std::recursive_mutex> lock(LogDBLock());
  if (!FileExists(path)) {
    Reported(kSessionEvent, "Sessionfile does not exist. Path: " + path);
    return -1;
  }
  const std::string fileName = FileName(path);
  const std::string now = NowText();
  int id = -1;
  RunOperation(
      "",
      [&] {
        try {
          ParseSession(path);
        } catch (const std::exception &e) {
          throw plat::Exception(std::string("Failed to parse session file. \nError:") + e.what());
        }
        try {
          plat::TIBQuery &q = Statement(
              R"(INSERT INTO "SessionFile" ("SessionName", "PatNam", "PatID", "BoldSeries", "DTISeries", )"
              R"("DSCSeries", "StructSeries", "Path", "InsertDateTime") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) )"
              R"(RETURNING "SessionID")");
          q.SetString(0, fSession.name);
          // An unknown patient is NULL: the patient key refuses empty texts.
          TextOrNull(q, 1, fSession.patientName);
          TextOrNull(q, 2, fSession.patientID);
          q.SetInteger(3, fSession.bold);
          q.SetInteger(4, fSession.dti);
          q.SetInteger(5, fSession.dsc);
          q.SetInteger(6, fSession.structural);
          q.SetString(7, fileName);
          q.SetString(8, now);
          Exec(q);
          id = InsertedKey(q);
        } catch (const std::exception &e) {
          id = -1;
          throw plat::Exception(std::string("Failed to insert session file in database. \nError:") +
                                e.what());
        }
      },
      false, kSessionEvent);
  return id;
}

} // namespace receptor
