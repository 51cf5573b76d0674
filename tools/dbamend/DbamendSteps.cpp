// The upgrade steps: the retrieve log, the series type tables with their
// default rows, the design table with the shipped designs, the series
// columns, the removal of the project log (1 to 9); the session tables and
// their send logs, the frame table with the move of the frame values, and
// the remote nodes' own addresses (10 to 23).
#include "tools/dbamend/Dbamend.h"

#include "platform/rtl/SysUtils.h"
#include "utilities/filesFolders.h"

#include <cctype>
#include <sys/stat.h>

namespace dbamend {

namespace {

using namespace engine;

// Turns "Adding 'QRLog' table" into the same text plus "..." and a tab. The tab ends the heading
// as Unit requires, so a "Failed" appended to that line stays apart from the text.
std::string Heading(const std::string &what) { return what + "...\t"; }

// The grant unit of an added table; a key trigger also needs USAGE on its
// generator, or every insert by DICOM is refused.
Unit Grants(const std::string &table, const std::string &generator = {}, const std::string &trigger = {}) {
  // No tolerance is set, so any failure here marks the run as failed. The table, and the generator
  // and trigger when given, must exist by the time this unit runs.
  Unit u;
  u.heading = Heading("Adding user rights to '" + table + "' table");
  u.statements = {"GRANT SELECT, INSERT, DELETE, UPDATE ON \"" + table + "\" TO USER \"DICOM\"",
                  "GRANT ALL ON \"" + table + "\" TO USER \"ROOT\""};
  // Tables whose key comes with the row, such as SeriesSettings and ImageFrame, pass no generator
  // and get the two table grants alone. A caller that passes a generator must pass its trigger
  // too, because both names go into the statement.
  if (!generator.empty())
    u.statements.push_back("GRANT USAGE ON GENERATOR \"" + generator + "\" TO TRIGGER \"" + trigger + "\"");
  u.style = FailureStyle::Heading;
  return u;
}

// The body is the text between the parentheses: column and constraint definitions separated by
// commas, with no comma after the last one. The name goes out as a delimited identifier, so its
// letter case counts in each later statement that uses it. An existing table is tolerated as it
// stands, whatever its columns are; columns it lacks have to come from units of their own.
Unit CreateTable(const std::string &table, const std::string &body) {
  Unit u;
  u.heading = Heading("Adding '" + table + "' table");
  u.statements = {"CREATE TABLE \"" + table + "\" (\n" + body + "\n)"};
  u.tolerance = {TableExists};
  return u;
}

// A new generator stands at 0 and GEN_ID adds the step before it returns, so the first key drawn
// is 1. An existing generator keeps its value, which stops a later run from handing out used keys
// again.
Unit CreateGenerator(const std::string &generator) {
  Unit u;
  u.heading = Heading("Adding '" + generator + "' generator");
  u.statements = {"CREATE GENERATOR \"" + generator + "\""};
  u.tolerance = {GeneratorExists};
  return u;
}

// The trigger overwrites whatever key the INSERT supplies, which is why the inserts in this file
// can pass 0 for the key. Both the table and the generator must be there first, as the trigger's
// text refers to them.
Unit CreateKeyTrigger(const std::string &trigger, const std::string &table, const std::string &key,
                      const std::string &generator) {
  Unit u;
  u.heading = Heading("Adding '" + trigger + "' trigger");
  u.statements = {"CREATE TRIGGER \"" + trigger + "\" FOR \"" + table +
                  "\" ACTIVE BEFORE INSERT POSITION 0 AS\nBEGIN NEW.\"" + key + "\" = GEN_ID(\"" + generator +
                  "\", 1); END"};
  u.tolerance = {TriggerExists};
  return u;
}

// The type text is appended unchanged and may carry a default, as in "VARCHAR(16) DEFAULT NULL". A
// column that is already there counts as success even when its type differs from the one asked
// for.
Unit AddColumn(const std::string &column, const std::string &table, const std::string &type) {
  Unit u;
  u.heading = Heading("Adding '" + column + "' column to '" + table + "' table");
  u.statements = {"ALTER TABLE \"" + table + "\" ADD \"" + column + "\" " + type};
  u.tolerance = {ColumnExists};
  return u;
}

// `text` with every "Ambrelle", in any letter case, replaced by "Tessaro".
std::string ReplaceFormerName(const std::string &text) {
  // Kept in lower case because each character of the text is lowered before the comparison. It has
  // eight letters and the replacement seven, so a path never grows and still fits its column.
  static const std::string from = "ambrelle";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The length test comes first, so the inner loop never reads past the end: with seven
    // characters left there can be no match and they are copied one by one.
    bool match = i + from.size() <= text.size();
    for (size_t k = 0; match && k < from.size(); ++k)
      match = std::tolower(static_cast<unsigned char>(text[i + k])) == from[k];
    if (match) {
      out += "Tessaro";
      // Skips the whole match, so the scan goes on behind it and replaced text is never examined
      // again.
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// True for a regular file, also when reached through a symbolic link, since stat follows links. A
// directory, a missing path and a path that cannot be examined all give false.
bool IsFile(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. InsertDefaultDesigns recognises a design already in the database by its UID or path;
// changing a UID here while the path changes too would add the design a second time.
const std::vector<DefaultDesign> &DefaultDesigns() {
  static const std::vector<DefaultDesign> designs = {
      {"AuditoryTones.des", "4.123.7", "Auditory Tones", 90},
      {"GeneralLeftRight.des", "4.123.6", "General Left Right", 100},
      {"GeneralStartStop.des", "4.123.5", "General StartStop", 90},
      {"LanguageWordGeneration.des", "4.123.4", "Language WordGeneration", 90},
      {"MotorFingerMovement.des", "4.123.2", "Motor FingerMovement", 100},
      {"MotorToeMovement.des", "4.123.1", "Motor ToeMovement", 100},
      {"MotorTongueMovement.des", "4.123.3", "Motor TongueMovement", 90},
      {"VisualCheckerBoard.des", "4.123.8", "Visual CheckerBoard", 90},
  };
  return designs;
}

// Sets the pattern for a table with a generated key: table, generator, trigger, rights. The
// trigger needs the first two and the grants name all three. StudiesLog, RemoteEntities and Log
// must exist already, because the foreign keys refer to them. Deleting a study's log entry takes
// its rows here along, whereas a remote node or Log entry that is still referred to cannot be
// deleted.
void Upgrade::AddRetrieveLogTable() {
  Unit table = CreateTable("QRLog", "  \"LogQRUID\"       INTEGER NOT NULL,\n"
                                    "  \"LogStUID\"       INTEGER,\n"
                                    "  \"StuInsUID\"      VARCHAR(64) NOT NULL,\n"
                                    "  \"RemoteUID\"      INTEGER NOT NULL,\n"
                                    "  \"LogUID\"         INTEGER NOT NULL,\n"
                                    "  \"NumSeries\"      INTEGER NOT NULL,\n"
                                    "  \"NumImages\"      INTEGER NOT NULL,\n"
                                    "  \"RecSeries\"      INTEGER,\n"
                                    "  \"RecImages\"      INTEGER,\n"
                                    "  \"Start_datetime\" VARCHAR(32) NOT NULL,\n"
                                    "  \"Status\"         VARCHAR(16) NOT NULL,\n"
                                    "  CONSTRAINT \"PK_QRLog\" PRIMARY KEY (\"LogQRUID\"),\n"
                                    "  CONSTRAINT \"FK_QRLog_Study\" FOREIGN KEY (\"LogStUID\")\n"
                                    "    REFERENCES \"StudiesLog\" (\"LogStUID\") ON DELETE CASCADE,\n"
                                    "  CONSTRAINT \"FK_QRLog_Remote\" FOREIGN KEY (\"RemoteUID\")\n"
                                    "    REFERENCES \"RemoteEntities\" (\"uid\"),\n"
                                    "  CONSTRAINT \"FK_QRLog_Log\" FOREIGN KEY (\"LogUID\")\n"
                                    "    REFERENCES \"Log\" (\"LogUID\")");
  // The first heading of the run.
  table.blankLine = false;
  RunUnit(table);
  RunUnit(CreateGenerator("LOGQRUID_NO"));
  RunUnit(CreateKeyTrigger("LOGQRUID_TRIG", "QRLog", "LogQRUID", "LOGQRUID_NO"));
  RunUnit(Grants("QRLog", "LOGQRUID_NO", "LOGQRUID_TRIG"));
}

void Upgrade::AddTypesTable() {
  RunUnit(CreateTable("Types", "  \"TypeID\"      INTEGER NOT NULL,\n"
                               "  \"Description\" VARCHAR(64) NOT NULL,\n"
                               "  CONSTRAINT \"PK_Types\" PRIMARY KEY (\"TypeID\"),\n"
                               "  CONSTRAINT \"UQ_Types_Description\" UNIQUE (\"Description\")"));
  // Goes in before the key trigger is made, so on a new table the row keeps TypeID 0. Once the
  // trigger exists the insert would draw a new number, but the unique Description then refuses a
  // second 'Unknown', which is tolerated.
  Unit unknown;
  unknown.heading = Heading("Inserting 'Unknown' into Types");
  unknown.statements = {"INSERT INTO \"Types\" (\"TypeID\", \"Description\") VALUES (0, 'Unknown')"};
  unknown.tolerance = {RowExists};
  RunUnit(unknown);
  RunUnit(CreateGenerator("TYPESID_NO"));
  RunUnit(CreateKeyTrigger("TYPESID_TRIG", "Types", "TypeID", "TYPESID_NO"));
  // The units in the loop have no heading of their own; they log one line each below this one,
  // with the type's name in the text.
  HeadingOnly(Heading("Inserting default types into Types"));
  // The order fixes the numbers. On a new table the trigger replaces the 0 by 1 for Structural, 2
  // for DTI, 3 for BOLD, 4 for Other, 5 for DSC and 6 for DCE, and the default keywords of
  // AddTypeRecognitionTable refer to these numbers. A new type therefore belongs at the end.
  for (const char *name : {"Structural", "DTI", "BOLD", "Other", "DSC", "DCE"}) {
    // One unit per type, so that a type which is already there does not keep the ones after it
    // from being added.
    Unit type;
    type.statements = {"INSERT INTO \"Types\" (\"TypeID\", \"Description\") VALUES (0, '" +
                       std::string(name) + "')"};
    type.tolerance = {RowExists};
    type.successText = std::string(name) + " - Success";
    type.failureText = std::string(name) + " - Failed";
    RunUnit(type);
  }
  RunUnit(Grants("Types", "TYPESID_NO", "TYPESID_TRIG"));
}

// Needs the Types table for its foreign key, and the default types for the keywords. Deleting a
// type removes its recognition rows with it.
void Upgrade::AddTypeRecognitionTable() {
  RunUnit(CreateTable("TypeRecognition", "  \"trID\"         INTEGER NOT NULL,\n"
                                         "  \"TypeID\"       INTEGER NOT NULL,\n"
                                         "  \"SerDes\"       VARCHAR(64) DEFAULT NULL,\n"
                                         "  \"ProNam\"       VARCHAR(64) DEFAULT NULL,\n"
                                         "  \"TECount\"      INTEGER,\n"
                                         "  \"DynScanCount\" INTEGER,\n"
                                         "  \"SliceCount\"   INTEGER,\n"
                                         "  \"Keyword\"      VARCHAR(16) DEFAULT NULL,\n"
                                         "  CONSTRAINT \"PK_TypeRecognition\" PRIMARY KEY (\"trID\"),\n"
                                         "  CONSTRAINT \"FK_TypeRecognition_Type\" FOREIGN KEY (\"TypeID\")\n"
                                         "    REFERENCES \"Types\" (\"TypeID\") ON DELETE CASCADE"));
  RunUnit(CreateGenerator("TRID_NO"));
  // The outcome is kept because it tells a new table from an old one: the trigger is made once,
  // after the table and before any keyword.
  const Outcome trigger = RunUnit(CreateKeyTrigger("TRID_TRIG", "TypeRecognition", "trID", "TRID_NO"));
  // The table has no unique column besides its key: the keywords go in when
  // this run made the trigger, or when a failed earlier run left no row.
  if (trigger == Outcome::Succeeded || TableEmpty("TypeRecognition")) {
    // The type is the TypeID as text, quoted in the statement and converted to an integer by the
    // engine. The second value goes into DynScanCount: 1 for the structural keywords and 2 for the
    // others. {"3", 2, "BOLD"} becomes the row TypeID 3, TECount 1, DynScanCount 2, SliceCount 1,
    // Keyword BOLD.
    struct Keyword {
      const char *type;
      int dynScans;
      const char *word;
    };
    static const Keyword keywords[] = {{"1", 1, "Structural"}, {"1", 1, "Struct"},       {"1", 1, "T1"},
                                       {"2", 2, "DTI"},        {"3", 2, "BOLD"},         {"5", 2, "DSC"},
                                       {"6", 2, "DCE"},        {"3", 2, "Fingertapping"}};
    Unit u;
    u.heading = Heading("Inserting default keywords into TypeRecognition");
    // All eight inserts share one unit, so a failure leaves none of them behind. The table is then
    // still empty and the next run tries again, although the trigger exists by then. A TypeID that
    // is not in Types makes the foreign key refuse its row and fails the whole unit.
    for (const Keyword &k : keywords)
      u.statements.push_back("INSERT INTO \"TypeRecognition\" (\"trID\", \"TypeID\", \"TECount\", "
                             "\"DynScanCount\", \"SliceCount\", \"Keyword\") VALUES (0, '" +
                             std::string(k.type) + "', 1, " + std::to_string(k.dynScans) + ", 1, '" + k.word +
                             "')");
    u.style = FailureStyle::Heading;
    RunUnit(u);
  }
  RunUnit(Grants("TypeRecognition", "TRID_NO", "TRID_TRIG"));
}

// Works in two halves: first the structure, then the rows. The types must be in place before it,
// both for the foreign key and because the default designs are stored under the type BOLD.
void Upgrade::AddDesignFileTable() {
  const Outcome table =
      RunUnit(CreateTable("DesignFile", "  \"DesignID\"  INTEGER NOT NULL,\n"
                                        "  \"TypeID\"    INTEGER NOT NULL,\n"
                                        "  \"DesignUID\" VARCHAR(64) DEFAULT NULL,\n"
                                        "  \"Name\"      VARCHAR(64) DEFAULT NULL,\n"
                                        "  \"SerDes\"    VARCHAR(64) DEFAULT NULL,\n"
                                        "  \"ProNam\"    VARCHAR(64) DEFAULT NULL,\n"
                                        "  \"RepTime\"   FLOAT,\n"
                                        "  \"Volumes\"   INTEGER,\n"
                                        "  \"Slices\"    INTEGER,\n"
                                        "  \"Keyword\"   VARCHAR(16) DEFAULT NULL,\n"
                                        "  \"Path\"      VARCHAR(255) NOT NULL,\n"
                                        "  \"PatNam\"    VARCHAR(64) DEFAULT NULL,\n"
                                        "  \"PatID\"     VARCHAR(64) DEFAULT NULL,\n"
                                        "  \"Date\"      INTEGER,\n"
                                        "  \"Time\"      INTEGER,\n"
                                        "  CONSTRAINT \"PK_DesignFile\" PRIMARY KEY "
                                        "(\"DesignID\"),\n"
                                        "  CONSTRAINT \"FK_DesignFile_Type\" FOREIGN KEY "
                                        "(\"TypeID\")\n"
                                        "    REFERENCES \"Types\" (\"TypeID\") ON DELETE SET "
                                        "NULL"));
  // Tolerated means that the table was there before and may lack DesignUID, which the lookup and
  // the insert of the default designs use. A table made just now has the column in its definition.
  if (table == Outcome::Tolerated)
    AddDesignFileUIDColumn();
  RunUnit(CreateGenerator("DESIGNID_NO"));
  RunUnit(CreateKeyTrigger("DESIGNID_TRIG", "DesignFile", "DesignID", "DESIGNID_NO"));
  RunUnit(Grants("DesignFile", "DESIGNID_NO", "DESIGNID_TRIG"));

  // Runs before the default designs go in, because their check for existing rows compares paths
  // and has to see the updated ones.
  Unit paths;
  paths.heading = Heading("Updating design file location");
  paths.body = [this] { UpdateDesignPaths(); };
  paths.tolerance = {RowExists};
  RunUnit(paths);

  Unit designs;
  designs.heading = Heading("Inserting default design files");
  designs.body = [this] { InsertDefaultDesigns(); };
  designs.tolerance = {RowExists};
  RunUnit(designs);
}

// Position 3 puts the column behind DesignID and TypeID, where the definition of a new table has
// it. Both statements form one unit: if the move fails with an error that is not tolerated, the
// added column is rolled back as well, and a later run can start over.
void Upgrade::AddDesignFileUIDColumn() {
  Unit u;
  u.heading = Heading("Adding 'DesignUID' column to 'DesignFile' table");
  u.statements = {"ALTER TABLE \"DesignFile\" ADD \"DesignUID\" VARCHAR(64) DEFAULT NULL",
                  "ALTER TABLE \"DesignFile\" ALTER \"DesignUID\" POSITION 3"};
  u.tolerance = {ColumnExists};
  RunUnit(u);
}

void Upgrade::UpdateDesignPaths() {
  // Each path is read once and written once: a row whose text the
  // replacement does not change cannot keep the loop going.
  plat::TIBQuery select(fDb, fTr);
  // CONTAINING ignores letter case, just as ReplaceFormerName does, so the rows selected are those
  // the replacement changes. On a file that is already updated it selects nothing and the updates
  // below do not run.
  select.SetSQL("SELECT \"DesignID\", \"Path\" FROM \"DesignFile\" WHERE \"Path\" CONTAINING ?");
  select.SetString(0, "Ambrelle");
  select.Open();
  std::vector<std::pair<int64_t, std::string>> rows;
  // The result is read to its end and closed before the first update, so the rows being changed
  // are not those of an open cursor.
  for (; !select.Eof(); select.Next())
    rows.emplace_back(select.Fields(0).AsInt64(), select.Fields(1).AsString());
  select.Close();
  plat::TIBQuery update(fDb, fTr);
  update.SetSQL("UPDATE \"DesignFile\" SET \"Path\" = ? WHERE \"DesignID\" = ?");
  // One prepared statement serves all rows, with new parameters for each. An error leaves the loop
  // as an exception and the unit rolls back, so the paths are changed together or not at all.
  for (const auto &[id, path] : rows) {
    update.SetString(0, ReplaceFormerName(path));
    update.SetInteger(1, id);
    update.ExecSQL();
  }
}

void Upgrade::InsertDefaultDesigns() {
  plat::TIBQuery type(fDb, fTr);
  // The type is looked up by its description and not by the number 3, because the number depends
  // on what the generator had handed out when the row went in.
  type.SetSQL("SELECT \"TypeID\" FROM \"Types\" WHERE \"Description\" = 'BOLD'");
  type.Open();
  // Without the type there is nothing to file the designs under. The exception has the class a
  // unit's body is expected to raise, so it is handled and logged like an engine error.
  if (type.Eof())
    throw plat::EIBError("No type BOLD found in Database");
  const int64_t bold = type.Fields(0).AsInt64();
  type.Close();

  const std::string folder = filesFolders::GetBOLDDesignFileFolder();
  plat::TIBQuery existing(fDb, fTr);
  // Either match counts. A row stored before DesignUID existed has NULL there, which equals
  // nothing, so it is found by its path; a row whose path was changed later is still found by its
  // UID.
  existing.SetSQL("SELECT \"DesignID\" FROM \"DesignFile\" WHERE \"DesignUID\" = ? OR \"Path\" = ?");
  plat::TIBQuery insert(fDb, fTr);
  insert.SetSQL(
      "INSERT INTO \"DesignFile\" (\"DesignID\", \"TypeID\", \"DesignUID\", \"Name\", \"SerDes\", "
      "\"ProNam\", \"RepTime\", \"Volumes\", \"Slices\", \"Keyword\", \"Path\", \"PatNam\", \"PatID\", "
      "\"Date\", \"Time\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const DefaultDesign &d : DefaultDesigns()) {
    // The names are joined without a separator, so the folder must come with its trailing one.
    const std::string path = folder + d.file;
    existing.SetString(0, d.uid);
    existing.SetString(1, path);
    existing.Open();
    const bool taken = !existing.Eof();
    // Closed before the next round sets new parameters and opens the query again; the answer has
    // to be taken from it beforehand.
    existing.Close();
    // A design whose file is not installed is passed over without an error or a row, and a later
    // run adds it once the file is there. This check also keeps a repeated run from storing the
    // same design twice.
    if (taken || !IsFile(path))
      continue;
    const std::string name = d.name;
    // A placeholder for DesignID, which the key trigger replaces. The parameters count from 0 in
    // the order of the column list above, so a column added there shifts all the numbers after it.
    insert.SetInteger(0, 0);
    insert.SetInteger(1, bold);
    insert.SetString(2, d.uid);
    insert.SetString(3, name);
    insert.SetNull(4);
    insert.SetNull(5);
    insert.SetDouble(6, 3.0);
    insert.SetInteger(7, d.volumes);
    insert.SetInteger(8, 25);
    // Keyword holds 16 characters and a longer text would make the engine refuse the row.
    // "Language WordGeneration" is cut to "Language WordGen", while "Auditory Tones" with its 14
    // characters stays whole.
    insert.SetString(9, name.substr(0, 16));
    insert.SetString(10, path);
    // Parameters 11 to 14 are PatNam, PatID, Date and Time: a shipped design belongs to no
    // patient.
    for (int i = 11; i < 15; ++i)
      insert.SetNull(i);
    insert.ExecSQL();
  }
}

// Comes after Types and DesignFile, which its foreign keys refer to. The series UID is the key, so
// a series has at most one row and no generator is needed. The row goes when its series is
// deleted, but deleting a type or a design merely clears the reference and keeps the other
// settings.
void Upgrade::AddSeriesSettingsTable() {
  RunUnit(CreateTable("SeriesSettings",
                      "  \"SerInsUID\"    VARCHAR(64) NOT NULL,\n"
                      "  \"IconFile\"     VARCHAR(255) DEFAULT NULL,\n"
                      "  \"TypeID\"       INTEGER,\n"
                      "  \"DesignID\"     INTEGER,\n"
                      "  \"TECount\"      INTEGER,\n"
                      "  \"DynScanCount\" INTEGER,\n"
                      "  \"SliceCount\"   INTEGER,\n"
                      "  CONSTRAINT \"PK_SeriesSettings\" PRIMARY KEY (\"SerInsUID\"),\n"
                      "  CONSTRAINT \"FK_SeriesSettings_Series\" FOREIGN KEY (\"SerInsUID\")\n"
                      "    REFERENCES \"SeriesLevel\" (\"SerInsUID\") ON DELETE CASCADE,\n"
                      "  CONSTRAINT \"FK_SeriesSettings_Type\" FOREIGN KEY (\"TypeID\")\n"
                      "    REFERENCES \"Types\" (\"TypeID\") ON DELETE SET NULL,\n"
                      "  CONSTRAINT \"FK_SeriesSettings_Design\" FOREIGN KEY (\"DesignID\")\n"
                      "    REFERENCES \"DesignFile\" (\"DesignID\") ON DELETE SET NULL"));
  RunUnit(Grants("SeriesSettings"));
}

void Upgrade::AddTypeColumn() { RunUnit(AddColumn("VolumeType", "SeriesLevel", "VARCHAR(16) DEFAULT NULL")); }

void Upgrade::AddManufacturerColumn() {
  RunUnit(AddColumn("Manufacturer", "SeriesLevel", "VARCHAR(64) DEFAULT NULL"));
}

// For a DesignFile table of an earlier layout. On a table made by AddDesignFileTable the first
// statement already meets an existing column, and the unit counts as success without changing
// anything.
void Upgrade::AddPatColumns() {
  Unit u;
  u.heading = Heading("Adding 'PatNam', 'PatID', 'Date' and 'Time' column to 'DesignFile' table");
  u.statements = {"ALTER TABLE \"DesignFile\" ADD \"PatNam\" VARCHAR(16) DEFAULT NULL",
                  "ALTER TABLE \"DesignFile\" ADD \"PatID\" VARCHAR(16) DEFAULT NULL",
                  "ALTER TABLE \"DesignFile\" ADD \"Date\" INTEGER DEFAULT NULL",
                  "ALTER TABLE \"DesignFile\" ADD \"Time\" INTEGER DEFAULT NULL"};
  u.tolerance = {ColumnExists};
  RunUnit(u);
}

void Upgrade::DropProjectLog() {
  Unit u;
  u.heading = Heading("Drop the ProjectLog with connected triggers and generators.");
  // The order matters: the trigger uses the generator, and the engine refuses to drop a generator
  // that something still depends on. Once all three are gone, the first statement fails with a
  // tolerated error.
  u.statements = {"DROP TRIGGER \"PROJECTUID_TRIG\"", "DROP GENERATOR \"PROJECTUID_NO\"",
                  "DROP TABLE \"ProjectLog\""};
  u.tolerance = {TriggerMissing, GeneratorMissing, TableMissing};
  RunUnit(u);
}

namespace {

// A table with a generated key: the table, its generator, the key trigger
// and the rights, every unit whatever the outcome of the one before.
Outcome KeyedTable(Upgrade &u, const std::string &table, const std::string &body,
                   const std::string &generator, const std::string &trigger, const std::string &key) {
  // Only this outcome is returned, so a caller learns whether the table is new but not whether the
  // generator, trigger or rights failed; those failures show in the log and in the run's result.
  // Running the later units in any case lets a new run complete a table that an earlier one left
  // without them.
  const Outcome created = u.RunUnit(CreateTable(table, body));
  u.RunUnit(CreateGenerator(generator));
  u.RunUnit(CreateKeyTrigger(trigger, table, key, generator));
  Unit grants = Grants(table, generator, trigger);
  // Grants asks for "Failed" at the end of the heading line; the tables made through this function
  // log it on a line of its own.
  grants.style = FailureStyle::Line;
  u.RunUnit(grants);
  return created;
}

// The label appears in the log alone; the column name is what the statements use. Adding and
// moving form one unit, so a move that fails takes the new column back with it.
Unit MovedColumn(const std::string &label, const std::string &column, int position) {
  Unit u;
  u.heading = Heading("Adding '" + label + "' column to 'SessionFile' table");
  u.statements = {"ALTER TABLE \"SessionFile\" ADD \"" + column + "\" INTEGER DEFAULT 0",
                  "ALTER TABLE \"SessionFile\" ALTER \"" + column + "\" POSITION " +
                      std::to_string(position)};
  u.tolerance = {ColumnExists};
  return u;
}

// The values that may differ from frame to frame, in the frame table's order.
const char *const kFrameColumns[] = {"SamPerPix",   "PhoInt",       "Row",           "Col",
                                     "BitAll",      "BitSto",       "PixRep",        "PatOri",
                                     "ImageType",   "AcqDat",       "ContentDate",   "AcqTim",
                                     "ContentTime", "AcqNum",       "Echo",          "SliceThickness",
                                     "ImaPosx",     "ImaPosy",      "ImaPosz",       "ImaOriRx",
                                     "ImaOriRy",    "ImaOriRz",     "ImaOriCx",      "ImaOriCy",
                                     "ImaOriCz",    "DiffGradDirx", "DiffGradDiry",  "DiffGradDirz",
                                     "bValue",      "SliceLoc",     "PixelSpacingR", "PixelSpacingC"};

// A catalogue name as a delimited identifier: its padding trimmed, quotes doubled.
std::string Quoted(const std::string &name) {
  std::string q = "\"";
  // The catalogue pads its names with blanks, which inside quotes would become part of the name.
  // An empty name gives a pair of quotes with nothing between them, the case that
  // DropRemoteEntityKeys leaves to the engine to refuse. A name a"b becomes "a""b".
  for (char c : plat::Trim(name)) {
    q += c;
    if (c == '"')
      q += c;
  }
  return q + "\"";
}

// The flag selects the statement, while the name is used for the heading alone, so the two
// arguments must agree. Each trigger changes the series' count by the image's number of frames: an
// image of 20 frames adds 20 when it is inserted and takes 20 off when it is deleted.
Unit ImageTrigger(const std::string &name, bool insert) {
  Unit u;
  u.heading = Heading("Adding '" + name + "' trigger");
  u.statements = {
      insert ? "CREATE TRIGGER \"IMAGE_INSERT\" FOR \"ImageLevel\" ACTIVE AFTER INSERT POSITION 0 AS\n"
               "BEGIN\n"
               "  UPDATE \"SeriesLevel\" SET \"NumSerRelIma\" = \"NumSerRelIma\" + NEW.\"NumOfFrames\"\n"
               "   WHERE \"SerInsUID\" = NEW.\"SerParent\";\n"
               "END"
             : "CREATE TRIGGER \"IMAGE_DELETE\" FOR \"ImageLevel\" ACTIVE BEFORE DELETE POSITION 0 AS\n"
               "BEGIN\n"
               "  UPDATE \"SeriesLevel\" SET \"NumSerRelIma\" = \"NumSerRelIma\" - OLD.\"NumOfFrames\"\n"
               "   WHERE \"SerInsUID\" = OLD.\"SerParent\";\n"
               "END"};
  u.tolerance = {TriggerExists};
  return u;
}

// Has no heading, so the label in the result texts says which trigger a log line is about. A
// trigger that is already gone is tolerated.
Unit DropTrigger(const std::string &name, const std::string &label) {
  Unit u;
  u.statements = {"DROP TRIGGER \"" + name + "\""};
  u.tolerance = {TriggerMissing};
  u.successText = label + " trigger - Success";
  u.failureText = label + " trigger - Failed";
  return u;
}

} // namespace

// A table made here already has DSCSeries and DCESeries, so the two methods that add them matter
// only for a table that was there before. The patient key spans PatID and PatNam; deleting the
// patient clears both and keeps the session.
bool Upgrade::AddSessionFileTable() {
  return KeyedTable(*this, "SessionFile",
                    "  \"SessionID\"      INTEGER NOT NULL,\n"
                    "  \"SessionName\"    VARCHAR(64) DEFAULT NULL,\n"
                    "  \"PatNam\"         VARCHAR(64) DEFAULT NULL,\n"
                    "  \"PatID\"          VARCHAR(64) DEFAULT NULL,\n"
                    "  \"BoldSeries\"     INTEGER,\n"
                    "  \"DTISeries\"      INTEGER,\n"
                    "  \"DSCSeries\"      INTEGER,\n"
                    "  \"DCESeries\"      INTEGER,\n"
                    "  \"StructSeries\"   INTEGER,\n"
                    "  \"Path\"           VARCHAR(255) NOT NULL,\n"
                    "  \"InsertDateTime\" VARCHAR(32) DEFAULT NULL,\n"
                    "  CONSTRAINT \"PK_SessionFile\" PRIMARY KEY (\"SessionID\"),\n"
                    "  CONSTRAINT \"FK_SessionFile_Patient\" FOREIGN KEY (\"PatID\", \"PatNam\")\n"
                    "    REFERENCES \"PatientLevel\" (\"PatID\", \"PatNam\") ON DELETE SET NULL",
                    "SESSIONID_NO", "SESSIONID_TRIG", "SessionID") == Outcome::Succeeded;
}

// In the table's definition DSCSeries is the seventh column and DCESeries the eighth. This step
// goes first, so that the eighth place exists when DCESeries is moved there.
void Upgrade::AddDSCColumToSession() { RunUnit(MovedColumn("DSC", "DSCSeries", 7)); }

void Upgrade::AddDCEColumToSession() { RunUnit(MovedColumn("DCE", "DCESeries", 8)); }

// The key pairs the image UID with the frame number, so one image can have many rows, and they are
// deleted together with the image. The columns follow the order of kFrameColumns.
void Upgrade::AddImageFramesTable() {
  std::string body = "  \"SOPInsUID\"      VARCHAR(64) NOT NULL,\n"
                     "  \"FrameNum\"       INTEGER NOT NULL,\n"
                     "  \"SamPerPix\"      INTEGER NOT NULL,\n"
                     "  \"PhoInt\"         VARCHAR(16) NOT NULL,\n"
                     "  \"Row\"            INTEGER NOT NULL,\n"
                     "  \"Col\"            INTEGER NOT NULL,\n"
                     "  \"BitAll\"         INTEGER NOT NULL,\n"
                     "  \"BitSto\"         INTEGER NOT NULL,\n"
                     "  \"PixRep\"         INTEGER NOT NULL,\n"
                     "  \"PatOri\"         VARCHAR(64) DEFAULT NULL,\n"
                     "  \"ImageType\"      VARCHAR(255),\n"
                     "  \"AcqDat\"         INTEGER,\n"
                     "  \"ContentDate\"    INTEGER,\n"
                     "  \"AcqTim\"         FLOAT,\n"
                     "  \"ContentTime\"    FLOAT,\n"
                     "  \"AcqNum\"         INTEGER,\n"
                     "  \"Echo\"           INTEGER,\n";
  // These thirteen columns share the type FLOAT and are written in a loop. Each line ends with a
  // comma, which is right only because further columns follow below.
  for (const char *c : {"SliceThickness", "ImaPosx", "ImaPosy", "ImaPosz", "ImaOriRx", "ImaOriRy", "ImaOriRz",
                        "ImaOriCx", "ImaOriCy", "ImaOriCz", "DiffGradDirx", "DiffGradDiry", "DiffGradDirz"})
    body += "  \"" + std::string(c) + "\" FLOAT,\n";
  body += "  \"bValue\"         INTEGER,\n"
          "  \"SliceLoc\"       FLOAT,\n"
          "  \"PixelSpacingR\"  FLOAT,\n"
          "  \"PixelSpacingC\"  FLOAT,\n"
          "  CONSTRAINT \"PK_ImageFrame\" PRIMARY KEY (\"SOPInsUID\", \"FrameNum\"),\n"
          "  CONSTRAINT \"FK_ImageFrame_Image\" FOREIGN KEY (\"SOPInsUID\")\n"
          "    REFERENCES \"ImageLevel\" (\"SOPInsUID\") ON DELETE CASCADE";
  // The rights go with a table that was just made; one that existed keeps the rights it has.
  if (RunUnit(CreateTable("ImageFrame", body)) == Outcome::Succeeded)
    RunUnit(Grants("ImageFrame"));
}

bool Upgrade::CopyImageFrameInfo() {
  // The same list serves the INSERT and the SELECT, so each value lands in the column of the same
  // name whatever the order. It starts with a comma because it follows the two key columns on both
  // sides.
  std::string columns;
  for (const char *c : kFrameColumns)
    columns += std::string(", \"") + c + "\"";
  Unit u;
  u.heading = Heading("Copying information from 'ImageLevel' to 'ImageFrame' table");
  // Each image becomes one frame row, with its ImaNum as the FrameNum. It is a single statement,
  // so one row that the frame table refuses, for instance for a NULL in a NOT NULL column, leaves
  // nothing copied.
  u.statements = {"INSERT INTO \"ImageFrame\" (\"SOPInsUID\", \"FrameNum\"" + columns +
                  ")\nSELECT \"SOPInsUID\", \"ImaNum\"" + columns + " FROM \"ImageLevel\""};
  // Columns missing from ImageLevel mean that the values were moved before. That is no failure of
  // the run, yet the method returns false, because nothing was copied this time.
  u.tolerance = {ColumnGone};
  return RunUnit(u) == Outcome::Succeeded;
}

// Must not run unless CopyImageFrameInfo returned true: from here on ImageFrame is the one place
// that holds the frame values.
void Upgrade::DropImageLevelColumns() {
  Unit columns;
  columns.heading = Heading("Dropping obsolete columns from 'ImageLevel' table");
  std::string drop = "ALTER TABLE \"ImageLevel\"";
  // The first column follows the table name without a comma and the later ones get one in front.
  // One statement for all columns means that they disappear together or not at all.
  const char *separator = "\n";
  for (const char *c : kFrameColumns) {
    drop += separator + std::string("  DROP \"") + c + "\"";
    separator = ",\n";
  }
  columns.statements = {drop};
  columns.style = FailureStyle::Heading;
  RunUnit(columns);

  HeadingOnly(Heading("Dropping triggers from 'ImageLevel' table"), false);
  // The old triggers have to go before the new ones are made under the same names; otherwise the
  // CREATE would meet an existing trigger, count as success and leave the old counting in force.
  RunUnit(DropTrigger("IMAGE_INSERT", "Insert"));
  RunUnit(DropTrigger("IMAGE_DELETE", "Delete"));
  RunUnit(ImageTrigger("IMAGE_INSERT", true));
  RunUnit(ImageTrigger("IMAGE_DELETE", false));

  // The old triggers counted images, the new ones count frames: the stored
  // counts are made frame counts, or deleting an image of several frames
  // would take more than it ever added. The series' update trigger carries
  // the change to the study and the patient.
  Unit recount;
  recount.heading = Heading("Recounting frames in 'SeriesLevel' table");
  // A series with images of 1 and 20 frames gets 21. One without images has a sum of NULL, which
  // COALESCE turns into 0. The counts are computed afresh and not adjusted, so running it again
  // gives the same result.
  recount.statements = {
      "UPDATE \"SeriesLevel\" s SET \"NumSerRelIma\" = (SELECT COALESCE(SUM(i.\"NumOfFrames\"), 0)\n"
      "  FROM \"ImageLevel\" i WHERE i.\"SerParent\" = s.\"SerInsUID\")"};
  RunUnit(recount);
}

void Upgrade::AddSessionColumn() { RunUnit(AddColumn("Session", "SeriesLevel", "INTEGER DEFAULT NULL")); }

// Needs SessionFile and RemoteEntities, and must come before DesignLog, FilesLog and the LogSesUID
// column of SeriesLog, which all refer to it. Deleting a session deletes its log; deleting a
// remote node keeps the log entry and clears its RemoteUID.
void Upgrade::AddSessionLogTable() {
  KeyedTable(*this, "SessionLog",
             "  \"LogSesUID\"       INTEGER NOT NULL,\n"
             "  \"SessionID\"       INTEGER NOT NULL,\n"
             "  \"RemoteUID\"       INTEGER DEFAULT NULL,\n"
             "  \"status\"          VARCHAR(16),\n"
             "  \"start_datetime\"  VARCHAR(32),\n"
             "  \"finish_datetime\" VARCHAR(32),\n"
             "  \"priority\"        INTEGER,\n"
             "  \"info\"            VARCHAR(255),\n"
             "  CONSTRAINT \"PK_SessionLog\" PRIMARY KEY (\"LogSesUID\"),\n"
             "  CONSTRAINT \"FK_SessionLog_Session\" FOREIGN KEY (\"SessionID\")\n"
             "    REFERENCES \"SessionFile\" (\"SessionID\") ON DELETE CASCADE,\n"
             "  CONSTRAINT \"FK_SessionLog_Remote\" FOREIGN KEY (\"RemoteUID\")\n"
             "    REFERENCES \"RemoteEntities\" (\"uid\") ON DELETE SET NULL",
             "LOGSESUID_NO", "LOGSESUID_TRIG", "LogSesUID");
}

// LogSesUID may be NULL, so a design can be logged without a session, and the entry outlives the
// session log it belonged to. It does not outlive its design: DesignID is required and the delete
// cascades.
void Upgrade::AddDesignLogTable() {
  KeyedTable(*this, "DesignLog",
             "  \"LogDesUID\"       INTEGER NOT NULL,\n"
             "  \"LogSesUID\"       INTEGER DEFAULT NULL,\n"
             "  \"RemoteUID\"       INTEGER DEFAULT NULL,\n"
             "  \"DesignID\"        INTEGER NOT NULL,\n"
             "  \"status\"          VARCHAR(16),\n"
             "  \"start_datetime\"  VARCHAR(32),\n"
             "  \"finish_datetime\" VARCHAR(32),\n"
             "  \"priority\"        INTEGER,\n"
             "  \"info\"            VARCHAR(255),\n"
             "  CONSTRAINT \"PK_DesignLog\" PRIMARY KEY (\"LogDesUID\"),\n"
             "  CONSTRAINT \"FK_DesignLog_Session\" FOREIGN KEY (\"LogSesUID\")\n"
             "    REFERENCES \"SessionLog\" (\"LogSesUID\") ON DELETE SET NULL,\n"
             "  CONSTRAINT \"FK_DesignLog_Remote\" FOREIGN KEY (\"RemoteUID\")\n"
             "    REFERENCES \"RemoteEntities\" (\"uid\") ON DELETE SET NULL,\n"
             "  CONSTRAINT \"FK_DesignLog_Design\" FOREIGN KEY (\"DesignID\")\n"
             "    REFERENCES \"DesignFile\" (\"DesignID\") ON DELETE CASCADE",
             "LOGDESUID_NO", "LOGDESUID_TRIG", "LogDesUID");
}

// Here LogSesUID is required and cascades, unlike in DesignLog: a file entry exists only as part
// of a session's log and is deleted with it.
void Upgrade::AddFilesLogTable() {
  KeyedTable(*this, "FilesLog",
             "  \"LogFileUID\"      INTEGER NOT NULL,\n"
             "  \"LogSesUID\"       INTEGER NOT NULL,\n"
             "  \"Path\"            VARCHAR(255),\n"
             "  \"status\"          VARCHAR(16),\n"
             "  \"start_datetime\"  VARCHAR(32),\n"
             "  \"finish_datetime\" VARCHAR(32),\n"
             "  \"info\"            VARCHAR(255),\n"
             "  CONSTRAINT \"PK_FilesLog\" PRIMARY KEY (\"LogFileUID\"),\n"
             "  CONSTRAINT \"FK_FilesLog_Session\" FOREIGN KEY (\"LogSesUID\")\n"
             "    REFERENCES \"SessionLog\" (\"LogSesUID\") ON DELETE CASCADE",
             "LOGFILEUID_NO", "LOGFILEUID_TRIG", "LogFileUID");
}

void Upgrade::AddSessionLogColumn() {
  // A table that had the column keeps its key as it is.
  if (RunUnit(AddColumn("LogSesUID", "SeriesLog", "INTEGER DEFAULT NULL")) != Outcome::Succeeded)
    return;
  // The column is committed by its own unit before the key is added. The rows already in SeriesLog
  // hold NULL there, which a foreign key accepts, so old entries do not stand in the way.
  Unit key;
  key.heading = Heading("Setting foreign key restriction to 'LogSesUID' column in 'SeriesLog' table");
  key.statements = {
      "ALTER TABLE \"SeriesLog\" ADD CONSTRAINT \"FK_SeriesLog_Session\" FOREIGN KEY (\"LogSesUID\")\n"
      "  REFERENCES \"SessionLog\" (\"LogSesUID\") ON DELETE SET NULL"};
  key.tolerance = {ConstraintExists};
  RunUnit(key);
}

bool Upgrade::AlterRemoteEntitiesTable() {
  Unit columns;
  columns.heading = Heading("Alter 'RemoteEntities' table");
  // One statement adds all six columns, so a table gets the whole set or none of it.
  columns.statements = {"ALTER TABLE \"RemoteEntities\"\n"
                        "  ADD \"storageNode\" VARCHAR(64) DEFAULT NULL,\n"
                        "  ADD \"storagePort\" INTEGER DEFAULT NULL,\n"
                        "  ADD \"queryNode\"   VARCHAR(64) DEFAULT NULL,\n"
                        "  ADD \"queryPort\"   INTEGER DEFAULT NULL,\n"
                        "  ADD \"quillNode\"   VARCHAR(64) DEFAULT NULL,\n"
                        "  ADD \"quillPort\"   INTEGER DEFAULT NULL,\n"
                        "  ALTER \"querySCPTitle\" POSITION 7"};
  columns.tolerance = {ColumnExists};
  // Columns that already exist also end here with false: the addresses are then taken as moved,
  // and copying them again could overwrite values entered since.
  if (RunUnit(columns) != Outcome::Succeeded)
    return false;
  Unit keys;
  keys.heading = Heading("Drop Constraints from 'RemoteEntities' to 'ApplicationEntity' table");
  // The names of the keys are known only from the catalogue, so this unit reads first and needs a
  // body. The lambda may capture this because the unit is run within this method and not kept.
  keys.body = [this] { DropRemoteEntityKeys(); };
  keys.tolerance = {EmptyName};
  // A table without foreign keys is tolerated and gives true as well, since nothing then ties it
  // to ApplicationEntity. After a failure the keys still hold, and the old table could not be
  // dropped.
  return RunUnit(keys) != Outcome::Failed;
}

void Upgrade::DropRemoteEntityKeys() {
  // Two keys are expected, the ones to ApplicationEntity; with one the
  // second name is the first again and the drop fails, with none both are
  // empty and the engine refuses them as names.
  plat::TIBQuery keys(fDb, fTr);
  // The order of the rows does not matter, as both keys are dropped in one statement. Names beyond
  // the second are not read.
  keys.SetSQL("SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS\n"
              " WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND RDB$RELATION_NAME = 'RemoteEntities'");
  keys.Open();
  std::string first, second;
  if (!keys.Eof()) {
    first = second = keys.Fields(0).AsString();
    keys.Next();
    if (!keys.Eof())
      second = keys.Fields(0).AsString();
  }
  keys.Close();
  // The keys' action triggers go with their constraints; the engine refuses
  // to drop them alone, so the list is only read.
  plat::TIBQuery triggers(fDb, fTr);
  triggers.SetSQL("SELECT RDB$TRIGGER_NAME FROM RDB$CHECK_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME IN (?, ?)");
  triggers.SetString(0, first);
  triggers.SetString(1, second);
  triggers.Open();
  std::vector<std::string> names;
  for (; !triggers.Eof(); triggers.Next())
    names.push_back(triggers.Fields(0).AsString());
  triggers.Close();
  // Both constraints go in one statement, so there is no state in which just one of them is gone.
  Execute("ALTER TABLE \"RemoteEntities\" DROP CONSTRAINT " + Quoted(first) + ", DROP CONSTRAINT " +
          Quoted(second));
}

// Requires the columns and the dropped keys of AlterRemoteEntitiesTable. Node and port are found
// by title, once for storage and once for query; quillNode and quillPort are not filled here and
// stay as they are.
void Upgrade::DropApplicationEntity() {
  Unit copy;
  copy.heading = Heading("Copying information from 'ApplicationEntity' to 'RemoteEntities' table");
  // A title without an entry in ApplicationEntity yields NULL for both values. A title that
  // matched two entries would make the subquery fail and roll back both updates, so the method
  // would stop before the drop.
  copy.statements = {
      "UPDATE \"RemoteEntities\" r SET\n"
      "  \"storagePort\" = (SELECT a.\"Port\" FROM \"ApplicationEntity\" a WHERE a.\"Title\" = "
      "r.\"storageSCPTitle\"),\n"
      "  \"storageNode\" = (SELECT a.\"Node\" FROM \"ApplicationEntity\" a WHERE a.\"Title\" = "
      "r.\"storageSCPTitle\")\n"
      " WHERE r.\"storageSCPTitle\" IS NOT NULL",
      "UPDATE \"RemoteEntities\" r SET\n"
      "  \"queryPort\" = (SELECT a.\"Port\" FROM \"ApplicationEntity\" a WHERE a.\"Title\" = "
      "r.\"querySCPTitle\"),\n"
      "  \"queryNode\" = (SELECT a.\"Node\" FROM \"ApplicationEntity\" a WHERE a.\"Title\" = "
      "r.\"querySCPTitle\")\n"
      " WHERE r.\"querySCPTitle\" IS NOT NULL"};
  // When the address table is already gone there is nothing to copy. The method still goes on to
  // the drop, which tolerates the missing table in turn.
  copy.tolerance = {AddressTableGone};
  // Addresses that could not be copied keep their table.
  if (RunUnit(copy) == Outcome::Failed)
    return;
  Unit drop;
  drop.heading = Heading("Drop the ApplicationEntity table");
  drop.statements = {"DROP TABLE \"ApplicationEntity\""};
  drop.tolerance = {TableMissing};
  RunUnit(drop);
}

// Removes frame rows whose image no longer exists. With no such rows it deletes nothing and still
// succeeds, so it can be repeated freely; as nothing is tolerated, any error marks the run as
// failed.
void Upgrade::CleanImageFrameTable() {
  Unit u;
  u.heading = "Cleaning 'ImageFrame' table\t";
  u.statements = {
      "DELETE FROM \"ImageFrame\" f\n"
      " WHERE NOT EXISTS (SELECT 1 FROM \"ImageLevel\" i WHERE i.\"SOPInsUID\" = f.\"SOPInsUID\")"};
  RunUnit(u);
}

} // namespace dbamend
