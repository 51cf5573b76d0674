#pragma once
// The gradient table editor's working state without widgets: the list of
// rows (key, value), the b-value text, the working transformation and
// rotate-to-slice flag; the editor's reader of configuration files, its
// writers (a stored user configuration, an exported table), the list
// commands, the checks of OK and the rebuilding of the table. Also the
// stored user configurations, the vendor tables and the fold-over rule.

#include <string>
#include <vector>

class DTIGradientsHandler;

struct GradRow {
  std::string key, value;
  bool operator==(const GradRow &) const = default;
};

class GradConfigList {
public:
  GradConfigList();

  std::vector<GradRow> rows;
  int directionCount = 0;
  std::string bValueText;
  float transformation[3][3];
  bool rotateToSlice = false;

  // The table's entries, b value, transformation and flag.
  void FillFromTable(DTIGradientsHandler &table);
  // The editor's reader: lines "key=value" or bare vector texts. A number
  // that cannot be converted raises plat::EConvertError; the rows from the
  // failing one on stay as read.
  void Read(const std::vector<std::string> &lines);
  void ReadFile(const std::string &path);
  void SetIdentity();

  // The lines of a stored configuration: every row, then the b value, the
  // nine matrix elements and the flag.
  std::vector<std::string> RememberLines() const;
  // One line per row; directions through the table set for the time being
  // to the working transformation and flag when `transform`.
  std::vector<std::string> ExportLines(DTIGradientsHandler &table, bool transform) const;

  // List commands; `at` is a row index (the row is inserted before it).
  void InsertRow(int at, const std::string &value);
  void AppendRow(const std::string &value);
  void DeleteRow(int at);
  void Duplicate(int times); // the list repeated `times` times in all
  void Clear() { rows.clear(); }
  void Renumber();

  // OK's checks in order; the b value is read only by BValue.
  enum class BCheck { Ok, Empty, NotInteger, NotPositive };
  BCheck BValue(int &b) const;
  // ResetTable, b, the rows, the table's info, the flag, the transformation, the name.
  void Rebuild(DTIGradientsHandler &table, int b, const std::string &configName) const;

  static bool IsZeroText(const std::string &value) { return value == "0, 0, 0" || value == "0,0,0"; }
};

struct GradConfigFiles {
  // The ".txt" files of a folder, sorted by name.
  static std::vector<std::string> UserFiles(const std::string &folder);
  // The text between the first "_" and the first "." of a file name.
  static std::string DescriptionOf(const std::string &fileName);
  // The first file whose description equals `description`; "" when none.
  static std::string FindUserFile(const std::string &folder, const std::string &description);
  // folder + rows + "_" + description + ".txt".
  static std::string UserFileName(const std::string &folder, int rows, const std::string &description);
  static void WriteLines(const std::string &path, const std::vector<std::string> &lines);

  // vendor: 0 GE, 1 Siemens, 2 Philips; scheme as the radio groups count;
  // release 0 old, 1 new. "" for a choice without a table.
  static std::string VendorTable(int vendor, int scheme, bool overplus = false, int release = 0);
  // The thirteen tables, as they are shipped.
  static const std::vector<std::string> &VendorTableNames();
  // Copies the shipped tables into the configuration folder when missing.
  static void InstallVendorTables();

  // Fold-over 0 FH, 1 AP, 2 LR against the slice orientation (0 sagittal,
  // 1 axial, 2 coronal): the message for a refused choice ("" when it is
  // allowed) and the choice that replaces it.
  static std::string CheckFoldOver(int orientation, int foldOver, int &replacement);
};
