/*
 * Runs one query per level, each in its own transaction, and drives them as a chain. OpenLevel
 * runs a statement, reports the change and calls AfterScroll, which opens the level below when its
 * grid is open, so opening the patient list can reach down to the images. Clicks, cursor moves and
 * title clicks enter that chain at their own level. Apply turns the panel into filters and Refresh
 * re-reads everything from the patients down, finding the former rows by key. The connection has
 * to be open before a level is read.
 */
#include "plugins/studybase/window/TDBBrowser.h"

#include "studydb/DicomDatabase.h"

#include <cstdlib>

namespace studybase {

bool SeriesExists(const std::string &dbFile, const std::string &seriesUid) {
  studydb::DicomDatabase::Lease conn = studydb::DicomDatabase::Acquire(dbFile);
  plat::TIBTransaction &tr = conn->Transaction();
  // A transaction left open on the leased connection is ended first, so that the query does not
  // run on an old view of the data.
  if (tr.InTransaction())
    tr.Rollback();
  plat::TIBQuery &q = conn->Statement(kSeriesExistsSql);
  q.SetString(0, seriesUid, true);
  q.Open();
  const bool found = !q.Eof();
  q.Close();
  tr.Rollback();
  return found;
}

} // namespace studybase

using namespace studybase;

// The order of the members matters: transactions are built from `db` and queries from both, and
// destruction runs the other way round. The destructor closes the queries before the connection,
// while all of them still exist.
struct TDBBrowser::Data {
  plat::TIBDatabase db;
  plat::TIBTransaction patientTr{db}, studyTr{db}, seriesTr{db}, imageTr{db}, instanceTr{db}, execTr{db};
  plat::TIBQuery patient{db, patientTr}, study{db, studyTr}, series{db, seriesTr}, image{db, imageTr};
  plat::TIBQuery instance{db, instanceTr}, exec{db, execTr};
  ~Data() {
    for (plat::TIBQuery *q : {&patient, &study, &series, &image, &instance, &exec})
      q->Close();
    db.Close();
  }
};

TDBBrowser::TDBBrowser(VLMHostInterface *host, TDBUserIO *io, const std::string &dbFile)
    : fHost(host), fIo(io), fDBFile(dbFile), fData(std::make_unique<Data>()) {
  // Set before Clear, which reaches OpenPatientList by way of Apply and Refresh and already sorts
  // by these values.
  sort[lvPatient] = sort[lvStudy] = sort[lvSeries] = {"InsertDateTime", "DESC"};
  sort[lvImage] = {"FrameNum", "ASC"};
  const Date today = Today();
  earliest = latest = today;
  Connect();
  // No hook is set yet and every gridOpen is false, so this opens the patient list alone and
  // notifies nobody; the window has to read the lists after construction.
  Clear(sdOther);
  if (!fData->patient.Active())
    OpenPatientList();
  else
    fData->patient.FetchAll();
}

// Defined here and not in the header because unique_ptr can destroy Data only where that type is
// complete.
TDBBrowser::~TDBBrowser() = default;

void TDBBrowser::Connect() {
  // A second call does nothing, which lets Refresh call Connect each time.
  if (fData->db.Connected())
    return;
  studydb::DicomDatabase::UseEngine();
  const studydb::DBSettings settings = studydb::DBSettings::Load();
  studydb::DicomDatabase::EnsureExists(fDBFile);
  fData->db.DatabaseName = studydb::DicomDatabase::ConnectionName(fDBFile);
  fData->db.UserName = studydb::DicomDatabase::User;
  fData->db.Password = settings.password;
  fData->db.Open();
}

plat::TIBQuery &TDBBrowser::Instance() { return fData->instance; }

bool TDBBrowser::Connected() const { return fData->db.Connected(); }

plat::TIBDatabase &TDBBrowser::Database() { return fData->db; }

void TDBBrowser::Disconnect() {
  // Going through CloseLevel tells the window about each list that was open; the queries are all
  // closed before their connection.
  for (int level = 0; level < 4; ++level)
    CloseLevel(level);
  fData->instance.Close();
  fData->exec.Close();
  fData->db.Close();
}

void TDBBrowser::Reconnect() {
  Connect();
  // The lists were closed by Disconnect, so Refresh has no keys to look for and the cursors start
  // at the first rows.
  Refresh();
}

plat::TIBQuery &TDBBrowser::Query(int level) {
  switch (level) {
  case lvPatient:
    return fData->patient;
  case lvStudy:
    return fData->study;
  case lvSeries:
    return fData->series;
  default:
    return fData->image;
  }
}

void TDBBrowser::Changed(int level) {
  if (levelChanged)
    levelChanged(level);
}

bool TDBBrowser::HasRow(int level) {
  plat::TIBQuery &q = Query(level);
  return q.Active() && !q.IsEmpty();
}

std::string TDBBrowser::Field(int level, const char *name) {
  return Query(level).FieldByName(name).AsString();
}

void TDBBrowser::CloseLevel(int level) {
  plat::TIBQuery &q = Query(level);
  if (!q.Active())
    return;
  q.Close();
  if (level == lvImage)
    imagesFetched = false;
  Changed(level);
}

void TDBBrowser::OpenLevel(int level, const SqlText &statement, bool readAll) {
  plat::TIBQuery &q = Query(level);
  q.Close();
  // Qualified because the member Apply, which takes a Sender, would hide the free function.
  studybase::Apply(q, statement);
  q.Open();
  if (readAll) {
    q.FetchAll();
  } else {
    // One chunk now; the rest on the first click into the grid.
    q.SetRecNo(q.BufferChunks);
    q.First();
    imagesFetched = false;
  }
  // Reported before AfterScroll, so that the window hears of a level before it hears of those
  // below it.
  Changed(level);
  AfterScroll(level);
}

void TDBBrowser::OpenPatientList() {
  OpenLevel(lvPatient, PatientListStatement(filters, sort[lvPatient]), true);
}

void TDBBrowser::UpdateStudyLevel() {
  // The levels below still hold rows of the previous patient. They are closed first, and OpenLevel
  // brings them back through AfterScroll where their grids are open.
  CloseLevel(lvSeries);
  CloseLevel(lvImage);
  if (!HasRow(lvPatient)) {
    CloseLevel(lvStudy);
    return;
  }
  OpenLevel(
      lvStudy,
      StudyStatement(Field(lvPatient, "PatID"), Field(lvPatient, "PatNam"), filters, true, sort[lvStudy]),
      true);
}

void TDBBrowser::UpdateSeriesLevel() {
  CloseLevel(lvImage);
  if (!HasRow(lvStudy)) {
    CloseLevel(lvSeries);
    return;
  }
  OpenLevel(lvSeries, SeriesStatement(Field(lvStudy, "StuInsUID"), filters, sort[lvSeries]), true);
}

void TDBBrowser::UpdateImageLevel() {
  if (!HasRow(lvSeries)) {
    CloseLevel(lvImage);
    return;
  }
  // Records the order the image query really runs with; LoadSeries reads it to hand over files as
  // the grid shows them.
  fImageQueryOrder = {"FrameNum", "ASC"};
  OpenLevel(lvImage, ImageStatement(Field(lvSeries, "SerInsUID"), fImageQueryOrder), false);
}

void TDBBrowser::AfterScroll(int level) {
  // Nothing lies below the images, and testing that before gridOpen keeps level + 1 inside its
  // four entries.
  if (!dbScroll || level >= lvImage || !gridOpen[size_t(level + 1)])
    return;
  if (level == lvPatient)
    UpdateStudyLevel();
  else if (level == lvStudy)
    UpdateSeriesLevel();
  else
    UpdateImageLevel();
}

void TDBBrowser::MoveTo(int level, int64_t recNo) {
  plat::TIBQuery &q = Query(level);
  if (!q.Active() || recNo == q.RecNo() || !q.SetRecNo(recNo))
    return;
  AfterScroll(level);
}

void TDBBrowser::CellClick(int level) {
  if (!HasRow(level))
    return;
  if (level != selectedLevel) {
    selectedLevel = level;
    if (selectedLevelChanged)
      selectedLevelChanged();
  }
  if (level == lvImage) {
    if (!imagesFetched) {
      // FetchAll may move the cursor, so the clicked row is remembered and restored.
      const int64_t at = fData->image.RecNo();
      fData->image.FetchAll();
      fData->image.SetRecNo(at);
      imagesFetched = true;
      Changed(lvImage);
    }
    return;
  }
  const int below = level + 1;
  // True when AfterScroll already keeps the level below in step with the cursor; a second query is
  // then saved. With dbScroll off or the lower grid closed, the click itself reads the rows, and
  // does so before openLevel asks for the grid.
  const bool followed = dbScroll && gridOpen[size_t(below)] && HasRow(below);
  if (!followed) {
    if (level == lvPatient)
      UpdateStudyLevel();
    else if (level == lvStudy)
      UpdateSeriesLevel();
    else
      UpdateImageLevel();
  }
  // The image grid opens by its title panel only.
  if (below != lvImage && !gridOpen[size_t(below)] && openLevel)
    openLevel(below);
}

void TDBBrowser::TitleClick(int level, const std::string &field) {
  if (!IsGridColumn(level, field))
    return;
  // A reference, so the new order is kept for later openings. A second click on the same column
  // turns ASC into DESC and a third turns it back; another column starts with ASC.
  SortState &s = sort[size_t(level)];
  if (field == s.field)
    s.order = s.order == "ASC" ? "DESC" : "ASC";
  else
    s = {field, "ASC"};
  switch (level) {
  case lvPatient:
    fData->patient.Close();
    OpenPatientList();
    break;
  case lvStudy:
    // Closed directly, so no hook runs here: OpenLevel reports the change, or the else branch does
    // when there is no patient.
    fData->study.Close();
    if (HasRow(lvPatient))
      OpenLevel(lvStudy,
                StudyStatement(Field(lvPatient, "PatID"), Field(lvPatient, "PatNam"), filters, false, s),
                true);
    else
      Changed(lvStudy);
    break;
  case lvSeries:
    fData->series.Close();
    if (HasRow(lvStudy))
      OpenLevel(lvSeries, SeriesStatement(Field(lvStudy, "StuInsUID"), filters, s), true);
    else
      Changed(lvSeries);
    break;
  case lvImage:
    fData->image.Close();
    if (HasRow(lvSeries)) {
      fImageQueryOrder = s;
      OpenLevel(lvImage, ImageStatement(Field(lvSeries, "SerInsUID"), s), false);
    } else {
      Changed(lvImage);
    }
    break;
  }
}

// ---- Filters

void TDBBrowser::Apply(Sender sender) {
  filters = BuildFilters(panel);
  // Refresh itself calls Clear and Apply with sdRefreshButton; calling it back from here would
  // never end.
  if (sender != sdRefreshButton)
    Refresh(sender);
}

namespace {

// "yyyymmdd" as a date; false for a text that is no valid date.
bool ParseDate(const std::string &text, Date &out) {
  if (text.size() < 8)
    return false;
  // atoi would take signs and stop silently at other characters, so all eight must be digits. Text
  // after them is ignored.
  for (size_t i = 0; i < 8; ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  const Date d{std::chrono::year(std::atoi(text.substr(0, 4).c_str())),
               std::chrono::month(unsigned(std::atoi(text.substr(4, 2).c_str()))),
               std::chrono::day(unsigned(std::atoi(text.substr(6, 2).c_str())))};
  // Digits alone do not make a date: "20230230" gets this far and is refused, leaving `out`
  // untouched.
  if (!d.ok())
    return false;
  out = d;
  return true;
}

} // namespace

void TDBBrowser::Clear(Sender sender) {
  // The loaders use this same query, so each user closes it before setting its own statement.
  plat::TIBQuery &q = fData->instance;
  auto list = [&](const char *sql, std::vector<std::string> &into) {
    into.clear();
    q.Close();
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next())
      into.push_back(q.Fields(0).AsString());
  };
  list(kPatientNamesSql, patientNames);
  list(kPatientIdsSql, patientIds);
  panel.name.clear();
  panel.id.clear();

  q.Close();
  q.SetSQL(kStudyDateSpanSql);
  q.Open();
  if (!q.Eof()) {
    const Date minimum{std::chrono::year{1899}, std::chrono::January, std::chrono::day{1}};
    const Date today = clock();
    std::string first = q.FieldByName("first").AsString();
    // An empty or shortened text counts as the minimum, as does one that is no date or lies
    // outside the span. The pickers always reach from 1899 to today, while the panel gets the
    // studies' own span: a last date of "20991231" becomes today.
    if (first.size() <= 7)
      first = "18990101";
    earliest = minimum;
    Date from;
    panel.from = ParseDate(first, from) && from >= minimum && from <= today ? from : minimum;
    std::string last = q.FieldByName("last").AsString();
    if (last.empty())
      last = DateText(today);
    latest = today;
    Date to;
    panel.to = ParseDate(last, to) && to >= minimum && to <= today ? to : today;
  }
  q.Close();
  panel.modalities.fill(false);
  panel.other = false;
  if (panelChanged)
    panelChanged();
  Apply(sender);
}

void TDBBrowser::Refresh(Sender sender) {
  Connect();
  // Rows are found again by their keys: a requery gives them new places.
  struct Key {
    bool set = false;
    std::vector<std::string> values;
  };
  // Frames of one file share their SOPInsUID, so an image row needs its frame number as well.
  static const std::array<std::vector<const char *>, 4> kKeys = {
      std::vector<const char *>{"PatID", "PatNam"}, std::vector<const char *>{"StuInsUID"},
      std::vector<const char *>{"SerInsUID"}, std::vector<const char *>{"SOPInsUID", "FrameNum"}};
  std::array<Key, 4> keys;
  for (int level = 0; level < 4; ++level)
    if (HasRow(level) && !Query(level).Eof()) {
      keys[size_t(level)].set = true;
      for (const char *name : kKeys[size_t(level)])
        keys[size_t(level)].values.push_back(Field(level, name));
    }

  if (sender == sdRefreshButton) {
    Clear(sender);
    Apply(sender);
  }

  // Both arrays go by the same index, and the first four entries follow the level numbers that
  // Changed expects. The lookups' transaction is left out because they restart it themselves.
  plat::TIBTransaction *trs[] = {&fData->patientTr, &fData->studyTr, &fData->seriesTr, &fData->imageTr,
                                 &fData->instanceTr};
  plat::TIBQuery *qs[] = {&fData->patient, &fData->study, &fData->series, &fData->image, &fData->instance};
  for (int i = 0; i < 5; ++i) {
    const bool wasActive = qs[i]->Active();
    qs[i]->Close();
    if (trs[i]->InTransaction()) {
      // The new transaction lets the lists show what others have committed since; the query is
      // closed before its transaction ends.
      trs[i]->Rollback();
      trs[i]->StartTransaction();
    }
    if (wasActive && i < 4)
      Changed(i);
  }
  imagesFetched = false;
  OpenPatientList();

  // Goes from the top down, because restoring a row reopens the level below, where the next key is
  // then searched. If the patient moved from row 3 to row 5, AfterScroll at row 5 loads that
  // patient's studies before the study key is compared. A key that is gone ends the search, as the
  // lower keys belonged to it.
  for (int level = 0; level < 4; ++level) {
    plat::TIBQuery &q = Query(level);
    if (!q.Active() || !keys[size_t(level)].set)
      continue;
    int64_t found = 0;
    for (int64_t r = 1; r <= q.RecordCount() && !found; ++r) {
      // Moves the query itself and not through MoveTo, so the rows tried do not each reload the
      // levels below.
      q.SetRecNo(r);
      bool same = true;
      for (size_t k = 0; k < kKeys[size_t(level)].size() && same; ++k)
        same = Field(level, kKeys[size_t(level)][k]) == keys[size_t(level)].values[k];
      if (same)
        found = r;
    }
    q.First();
    if (!found)
      break;
    // Row 1 needs nothing more: opening the list has already loaded the levels below it.
    if (found != 1) {
      q.SetRecNo(found);
      Changed(level);
      AfterScroll(level);
    }
  }
  progress.Set(0, progress.max);
}

void TDBBrowser::TodayClick() {
  // Changes the panel only; the lists stay as they are until Apply.
  panel.from = panel.to = clock();
  if (panelChanged)
    panelChanged();
}

void TDBBrowser::YesterdayClick() {
  panel.from = panel.to = DayBefore(clock());
  if (panelChanged)
    panelChanged();
}

bool TDBBrowser::LoadEnabled() { return HasRow(lvSeries); }

// ---- Lookups

int TDBBrowser::GetHighestSeriesNo(const std::string &studyUid) {
  if (fData->execTr.InTransaction())
    fData->execTr.Rollback();
  plat::TIBQuery &q = fData->exec;
  q.Close();
  q.SetSQL(kHighestSeriesSql);
  q.SetString(0, studyUid, true);
  q.Open();
  const int r = q.Eof() || q.FieldByName("mSerNum").IsNull() ? 0 : q.FieldByName("mSerNum").AsInteger();
  // Gives the number for a new series, not the highest in use, and never one below 20: none or 3
  // gives 20, 20 gives 21, 57 gives 58.
  return r < 20 ? 20 : r + 1;
}

bool TDBBrowser::SeriesExists(const std::string &seriesUid) {
  if (fData->execTr.InTransaction())
    fData->execTr.Rollback();
  plat::TIBQuery &q = fData->exec;
  q.Close();
  q.SetSQL(kSeriesExistsSql);
  q.SetString(0, seriesUid, true);
  q.Open();
  const bool found = !q.Eof();
  q.Close();
  return found;
}
