/*
 * Holds an editable list of gradient directions with its b-value, transformation and rotate flag,
 * and moves it between a live DTIGradientsHandler table, key=value lines and exported vectors.
 * Each row keeps its value as text: a vector, a zero vector, or the word EXCLUDED, and the
 * conversions branch on that text. Edits change the rows alone; the table sees them when Rebuild
 * writes the whole list back, with a b-value the caller passes in. The rest covers configuration
 * files, whose names carry the row count and description, the stock tables, and which fold-over
 * directions suit a slice orientation.
 */
#include "plugins/anisoplug/GradConfigRules.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Tolerance per component, inclusive: 0.00005 counts as 0, 0.0002 does not. It also works around
// 100, where neighbouring floats lie about 0.0000076 apart.
constexpr float kSame = 1e-4f;

bool AllNear(const float *v, float target) {
  return std::fabs(v[0] - target) <= kSame && std::fabs(v[1] - target) <= kSame &&
         std::fabs(v[2] - target) <= kSame;
}

// A matrix index of a "TransfMatrix" key: 1, 2 or 3; anything else is the
// conversion error of a bad number.
int MatrixIndex(const std::string &key, std::size_t pos) {
  const std::string digit = pos < key.size() ? key.substr(pos, 1) : std::string();
  const int i = plat::StrToInt(digit);
  if (i < 1 || i > 3)
    throw plat::EConvertError("'" + digit + "' is not a valid integer value");
  return i;
}

// Gives the table a transformation (0-based here, 1-based there) and its
// rotate-to-slice state.
void SetFrame(DTIGradientsHandler &table, const float (&t)[3][3], bool rotate) {
  // The matrix as the table takes it (1-based).
  utilities::WorkMatrix<float> working(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      working[i][j] = t[i - 1][j - 1];
  table.SetTransformationMatrix(working.get());
  if (rotate)
    table.SetupRotationMatrix();
  else
    table.InitRotationMatrix();
}

// Uses the recorded program path, or else the link Linux keeps to the running executable. An empty
// result means the folder is unknown, and InstallVendorTables then does nothing.
fs::path ProgramFolder() {
  const std::string &exe = NApplicationGlobals::GetInstance()->exeName;
  std::error_code ec;
  const fs::path path = exe.empty() ? fs::read_symlink("/proc/self/exe", ec) : fs::path(exe);
  return ec ? fs::path() : path.parent_path();
}

} // namespace

GradConfigList::GradConfigList() { SetIdentity(); }

void GradConfigList::SetIdentity() {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      transformation[i][j] = i == j ? 1.0f : 0.0f;
  rotateToSlice = false;
}

// Replaces the whole list with the table's state. Kind 0 becomes a zero row and kind 2 an excluded
// one; the remaining kinds are real directions, and only those raise directionCount.
void GradConfigList::FillFromTable(DTIGradientsHandler &table) {
  rows.clear();
  directionCount = 0;
  for (int i = 0; i < table.GetNumberOfEntries(); ++i) {
    float v[3] = {0, 0, 0};
    const int kind = table.GetDirection(i, v);
    std::string value;
    if (kind == 0) {
      value = "0, 0, 0";
    } else if (kind == 2) {
      value = "EXCLUDED";
    } else {
      // Components within the tolerance become plain 0, which also removes the sign of a tiny
      // negative number before it is turned into text.
      for (float &c : v)
        if (std::fabs(c) <= kSame)
          c = 0;
      value = DTIGradientsHandler::ConvertVectorToString(v);
      ++directionCount;
    }
    rows.push_back({std::to_string(i), value});
  }
  // A b-value below 1 is shown as empty text, which BValue reports as Empty rather than
  // NotPositive.
  bValueText = table.GetBvalue() < 1 ? std::string() : std::to_string(table.GetBvalue());
  float **t = table.GetTransformationMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      transformation[i][j] = t[i + 1][j + 1];
  rotateToSlice = table.GetRotateToSlice();
}

// Splits every line at its first '=' and then interprets the rows. A line without '=' is taken as
// a bare value and gets its position as key, so exported vector lists can be read too. The
// b-value, matrix and rotate flag keep their earlier values when the lines do not mention them.
void GradConfigList::Read(const std::vector<std::string> &lines) {
  rows.clear();
  for (const std::string &line : lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      rows.push_back({std::string(), line});
    else
      rows.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  directionCount = 0;
  int special = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    GradRow &row = rows[r];
    if (row.key == "bvalue") {
      bValueText = row.value;
      ++special;
      continue;
    }
    if (row.key.find("TransfMatrix") != std::string::npos) {
      const std::size_t open = row.key.find('[');
      // In "TransfMatrix1[2][3]" the row digit stands one place after the first '[' and the column
      // digit four places after it. Without a bracket the position is the key's end, so
      // MatrixIndex gets no digit and raises its error.
      const int i = MatrixIndex(row.key, open == std::string::npos ? row.key.size() : open + 1);
      const int j = MatrixIndex(row.key, open == std::string::npos ? row.key.size() : open + 4);
      transformation[i - 1][j - 1] = static_cast<float>(plat::StrToFloat(plat::Trim(row.value)));
      ++special;
      continue;
    }
    if (row.key == "rotate") {
      rotateToSlice = plat::StrToInt(plat::Trim(row.value)) != 0;
      ++special;
      continue;
    }
    if (row.key.empty())
      row.key = std::to_string(r);
    if (row.value == "EXCLUDED")
      continue;
    float v[3];
    DTIGradientsHandler::ExtractVectorFromString(row.value, v);
    // A vector of three 100s is another spelling of EXCLUDED. Both this test and the zero test
    // look at the raw numbers, so they have to come before NormalizeVector.
    if (AllNear(v, 100.0f)) {
      row.value = "EXCLUDED";
    } else if (AllNear(v, 0.0f)) {
      row.value = "0, 0, 0";
    } else {
      DTIGradientsHandler::NormalizeVector(v);
      row.value = DTIGradientsHandler::ConvertVectorToString(v);
      ++directionCount;
    }
  }
  // As many rows go from the end as there were special lines: those lines
  // stand at the end of the files this editor writes.
  for (int k = 0; k < special && !rows.empty(); ++k)
    rows.pop_back();
}

void GradConfigList::ReadFile(const std::string &path) {
  plat::TStringList lines;
  lines.LoadFromFile(path);
  Read(lines.Lines());
}

// Writes the form that Read takes back. The 11 setting lines (b-value, nine matrix entries,
// rotate) must stay last, because Read drops as many rows from the end as it met settings: 7 rows
// make 18 lines, and 7 remain. Matrix entries keep four decimals.
std::vector<std::string> GradConfigList::RememberLines() const {
  std::vector<std::string> out;
  for (const GradRow &row : rows)
    out.push_back(row.key + "=" + row.value);
  out.push_back("bvalue=" + bValueText);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      out.push_back(plat::Format("TransfMatrix1[%d][%d]=%.4f", i, j,
                                 static_cast<double>(transformation[i - 1][j - 1])));
  out.push_back(std::string("rotate=") + (rotateToSlice ? "1" : "0"));
  return out;
}

// Lends the list's own matrix and flag to the table while the vectors are converted, so unsaved
// edits to them take effect. With transform false the vectors go out as stored.
std::vector<std::string> GradConfigList::ExportLines(DTIGradientsHandler &table, bool transform) const {
  // The table's own transformation and flag come back however the export ends.
  struct Restore {
    DTIGradientsHandler &table;
    float m[3][3];
    bool rotate;
    ~Restore() { SetFrame(table, m, rotate); }
  } restore{table, {}, table.GetRotateToSlice()};
  // The old matrix must be copied before SetFrame replaces it, since the destructor puts back what
  // is stored here.
  float **t = table.GetTransformationMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      restore.m[i][j] = t[i + 1][j + 1];

  SetFrame(table, transformation, rotateToSlice);
  std::vector<std::string> out;
  for (const GradRow &row : rows) {
    if (IsZeroText(row.value)) {
      out.push_back("0, 0, 0");
    } else if (row.value == "EXCLUDED") {
      out.push_back("EXCLUDED");
    } else {
      std::string v = row.value;
      if (transform)
        table.TransformVectorToImageSystem(v);
      out.push_back(v);
    }
  }
  return out;
}

// Keeps each key equal to the row's 0-based position; the editing methods call it after every
// change.
void GradConfigList::Renumber() {
  for (std::size_t r = 0; r < rows.size(); ++r)
    rows[r].key = std::to_string(r);
}

// A position outside the list is clamped: -1 inserts at the front, and one past the end appends.
void GradConfigList::InsertRow(int at, const std::string &value) {
  at = std::clamp(at, 0, static_cast<int>(rows.size()));
  rows.insert(rows.begin() + at, GradRow{std::string(), value});
  Renumber();
}

void GradConfigList::AppendRow(const std::string &value) {
  rows.push_back({std::string(), value});
  Renumber();
}

void GradConfigList::DeleteRow(int at) {
  if (at >= 0 && at < static_cast<int>(rows.size()))
    rows.erase(rows.begin() + at);
  Renumber();
}

void GradConfigList::Duplicate(int times) {
  // Works from a copy, because inserting a vector's own range into itself is not allowed. Seven
  // rows with times = 3 become 21; a count of 1 or less adds nothing.
  const std::vector<GradRow> once = rows;
  for (int k = 1; k < times; ++k)
    rows.insert(rows.end(), once.begin(), once.end());
  Renumber();
}

// Sets b only when the result is Ok; otherwise the caller's variable stays untouched.
GradConfigList::BCheck GradConfigList::BValue(int &b) const {
  const std::string t = plat::Trim(bValueText);
  if (t.empty())
    return BCheck::Empty;
  int32_t v = 0;
  if (!plat::TryStrToInt(t, v))
    return BCheck::NotInteger;
  if (v < 1)
    return BCheck::NotPositive;
  b = v;
  return BCheck::Ok;
}

// Empties the table and refills it in row order, so the position of a row is the position of its
// table entry. Excluded rows still add a dummy, which keeps later entries from moving up.
void GradConfigList::Rebuild(DTIGradientsHandler &table, int b, const std::string &configName) const {
  table.ResetTable();
  table.SetBvalue(b);
  for (const GradRow &row : rows) {
    if (row.value == "EXCLUDED") {
      table.AddDummy();
      continue;
    }
    float v[3];
    DTIGradientsHandler::ExtractVectorFromString(row.value, v);
    if (AllNear(v, 0.0f))
      table.AddbZero();
    else
      table.AddDirection(v);
  }
  table.UpdateTableInfo();
  SetFrame(table, transformation, rotateToSlice);
  table.SetCurrentConfiguration(configName);
}

// ---- Files

std::vector<std::string> GradConfigFiles::UserFiles(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error on the way ends the loop with
  // the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (!it->is_regular_file(fe))
      continue;
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      names.push_back(name);
  }
  // Directory order is unspecified; sorting makes FindUserFile's choice repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Takes the text between the first underscore and the next dot: "32_brain_a.txt" gives "brain_a".
// A name without an underscore has no description.
std::string GradConfigFiles::DescriptionOf(const std::string &fileName) {
  const std::size_t us = fileName.find('_');
  if (us == std::string::npos)
    return {};
  const std::string rest = fileName.substr(us + 1);
  return rest.substr(0, rest.find('.'));
}

// The first match in sorted order wins. Names compare as text, so "32_brain.txt" is found before
// "6_brain.txt".
std::string GradConfigFiles::FindUserFile(const std::string &folder, const std::string &description) {
  for (const std::string &name : UserFiles(folder))
    if (DescriptionOf(name) == description)
      return folder + name;
  return {};
}

// The folder is joined as plain text, so it must end with a separator.
std::string GradConfigFiles::UserFileName(const std::string &folder, int rows,
                                          const std::string &description) {
  return folder + std::to_string(rows) + "_" + description + ".txt";
}

void GradConfigFiles::WriteLines(const std::string &path, const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + '\n';
  // A nonzero result is treated as a system error number and becomes the message of the exception.
  if (const int error = plat::ReplaceFileContents(path, text))
    throw plat::EInOutError(
        plat::Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(error)));
}

// Contains every name VendorTable can return. InstallVendorTables copies only what is listed here,
// so a table added there belongs here as well.
const std::vector<std::string> &GradConfigFiles::VendorTableNames() {
  static const std::vector<std::string> names = {"dti_standard6.txt",
                                                 "dti_ge25.txt",
                                                 "dti_ge55.txt",
                                                 "dti_siemens12.txt",
                                                 "dti_philips_low.txt",
                                                 "dti_philips_medium.txt",
                                                 "dti_philips_high.txt",
                                                 "dti_philips_low_overplus_new.txt",
                                                 "dti_philips_medium_overplus_new.txt",
                                                 "dti_philips_high_overplus_new.txt",
                                                 "dti_philips_low_overplus_old.txt",
                                                 "dti_philips_medium_overplus_old.txt",
                                                 "dti_philips_high_overplus_old.txt"};
  return names;
}

// An unknown combination gives an empty string. Vendor 2 with scheme 1, overplus and release 0
// gives the name ending in "medium_overplus_old.txt"; its release must be 0 or 1 even without
// overplus, where it does not affect the name.
std::string GradConfigFiles::VendorTable(int vendor, int scheme, bool overplus, int release) {
  static const char *const kGE[] = {"dti_standard6.txt", "dti_ge25.txt", "dti_ge55.txt"};
  static const char *const kSiemens[] = {"dti_standard6.txt", "dti_siemens12.txt"};
  static const char *const kLevel[] = {"low", "medium", "high"};
  switch (vendor) {
  case 0:
    return scheme >= 0 && scheme < 3 ? kGE[scheme] : "";
  case 1:
    return scheme >= 0 && scheme < 2 ? kSiemens[scheme] : "";
  case 2:
    if (scheme < 0 || scheme > 2 || release < 0 || release > 1)
      return {};
    if (!overplus)
      return std::string("dti_philips_") + kLevel[scheme] + ".txt";
    return std::string("dti_philips_") + kLevel[scheme] + "_overplus_" + (release == 1 ? "new" : "old") +
           ".txt";
  default:
    return {};
  }
}

void GradConfigFiles::InstallVendorTables() {
  const fs::path program = ProgramFolder();
  if (program.empty())
    return;
  // The tables lie beside the program's folder, not in it: a program in /opt/app/bin looks in
  // /opt/app/DTI_Configurations.
  const fs::path shipped = program.parent_path() / "DTI_Configurations";
  const std::string target = DTIAttrib::GetInstance()->GetConfigurationPath(false);
  for (const std::string &name : VendorTableNames()) {
    std::error_code ec;
    // A table already in the target folder is left alone, so changes made to it survive. Copying
    // is best effort: an error affects that one table and is not reported.
    if (fs::exists(target + name, ec) || !fs::is_regular_file(shipped / name, ec))
      continue;
    fs::copy_file(shipped / name, target + name, fs::copy_options::skip_existing, ec);
  }
}

// Refuses the fold-over direction that runs through the slice. The codes are 0 for FH, 1 for AP
// and 2 for LR, so axial (1) with 0 yields a message and replacement 1. For an accepted pair the
// message is empty and replacement repeats the input.
std::string GradConfigFiles::CheckFoldOver(int orientation, int foldOver, int &replacement) {
  const std::string head = "Invalid setting: For ";
  const std::string tail = " slice orientation foldover direction may be ";
  replacement = foldOver;
  if (orientation == 1 && foldOver == 0) {
    replacement = 1;
    return head + "AXIAL" + tail + "AP or LR.";
  }
  if (orientation == 2 && foldOver == 1) {
    replacement = 0;
    return head + "CORONAL" + tail + "FH or LR.";
  }
  if (orientation == 0 && foldOver == 2) {
    replacement = 0;
    return head + "SAGITTAL" + tail + "FH or AP.";
  }
  return {};
}
