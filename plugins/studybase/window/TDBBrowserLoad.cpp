// Loading what the level grids select into the viewer: the files of a
// series or of selected images, their layout, documents and raw data.

#include "modloader/VLMHostInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/studybase/window/TDBBrowser.h"
#include "plugins/studybase/window/TDBUserIO.h"
#include "studydb/DicomStore.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

using namespace studybase;

namespace {

const char *const kRawDataUid = "1.2.840.10008.5.1.4.1.1.66";
const char *const kRawDataTip =
    "Image series contained image of DICOM Raw Data Storage format."
    "\nVelmorane does not support loading this format. The file of that format was skipped."
    "\nThe Raw Data Storage format files usually contains extended information about the image series,"
    " and no actual images.";

// Callers test the result for being empty before comparing, or rows without a class would pass for
// documents.
std::string PdfUid() { return DicomIO().GetDicomUID("STANDARD_ENCAPSULATED_PDF"); }

// An echo number as the filter compares it; false for an empty or broken text.
bool WholeNumber(const plat::TIBField &f, int &value) {
  if (f.IsNull())
    return false;
  try {
    // A text that is no number raises here; catching it drops one row from the filter and lets the
    // load go on.
    value = f.AsInteger();
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace

MainFormInterface *TDBBrowser::MainForm() { return fHost ? fHost->getMainFormIF() : nullptr; }

void TDBBrowser::Message(const std::string &text) {
  if (fIo)
    fIo->Message(1, 0, kHeadline, text);
}

std::string TDBBrowser::FullPath(const std::string &relative) const {
  // Stored paths may use backslashes: "a\b.dcm" becomes "a/b.dcm". No separator is put between
  // root and path, so one of them has to bring it.
  std::string path = relative;
  std::replace(path.begin(), path.end(), '\\', '/');
  return studydb::StoreRoot() + path;
}

void TDBBrowser::OpenPDF(const std::string &file, bool open) {
  std::string temp = filesFolders::getNewTempFile();
  if (temp.empty())
    return;
  // The document is written under the ".pdf" name, so the placeholder is removed. A name that does
  // not end in ".tmp" is kept as it is.
  std::remove(temp.c_str());
  if (temp.size() >= 4 && temp.compare(temp.size() - 4, 4, ".tmp") == 0)
    temp.replace(temp.size() - 4, 4, ".pdf");
  std::string bytes;
  if (!DicomIO().ReadByteAttribute(file, DicomTags::EncapsulatedDocument, bytes))
    return;
  {
    // The inner scope closes the stream, so the whole document is on disk before the viewer opens
    // it.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
      return;
  }
  // Loads without a window (the wizard) keep the file and open nothing.
  if (open && fIo)
    fIo->OpenDocument(temp);
}

void TDBBrowser::LoadButtonClick() {
  if (!HasRow(lvSeries)) {
    Message("No series selected for loading...");
    return;
  }
  plat::TIBQuery &series = Query(lvSeries);
  switch (selectedLevel) {
  case lvPatient:
    return;
  case lvStudy: {
    // All UIDs are gathered before the first load, so the loop does not depend on the series
    // cursor while the viewer works.
    std::vector<std::string> uids;
    for (int64_t r = 1; series.SetRecNo(r); ++r)
      uids.push_back(Field(lvSeries, "SerInsUID"));
    for (const std::string &uid : uids)
      LoadOne(uid);
    return;
  }
  case lvSeries: {
    const auto &selected = selection[lvSeries];
    // The single selected series is the current row, so nothing has to move.
    if (gridOpen[lvImage] && selected.size() == 1) {
      LoadOne(Field(lvSeries, "SerInsUID"));
      return;
    }
    // Visiting the selected rows moves the query without AfterScroll, so the image list is not
    // reloaded; the cursor is put back before loading starts.
    const int64_t at = series.RecNo();
    std::vector<std::string> uids;
    for (int64_t r : selected)
      if (series.SetRecNo(r))
        uids.push_back(Field(lvSeries, "SerInsUID"));
    series.SetRecNo(at);
    for (const std::string &uid : uids)
      LoadOne(uid);
    return;
  }
  case lvImage:
    if (selection[lvImage].empty())
      Message("No images could be loaded..");
    else
      LoadImages();
    return;
  }
}

void TDBBrowser::LoadOne(const std::string &uid) {
  progress.visible = true;
  progress.Set(0, 1);
  try {
    LoadSeries(uid, false, SetProgress, &progress);
  } catch (...) {
    // The bar is hidden on failure too, and the error goes on to the caller.
    progress.visible = false;
    progress.Notify();
    throw;
  }
  progress.visible = false;
  progress.Notify();
}

void TDBBrowser::LoadSeries(const std::string &uid, bool noWindow, LoadProgressCallback progressFn,
                            void *data) {
  // Read once, so that the files and the layout below are chosen by the same echo.
  const int echo = echoFilter;
  plat::TIBQuery &q = Instance();
  // With the image grid open on a single selected series, the files go to the viewer in the grid's
  // present order; otherwise the statement is given no order.
  const bool gridOrder = gridOpen[lvImage] && selection[lvSeries].size() == 1 && Query(lvImage).Active();
  q.Close();
  studybase::Apply(q, LoadFilesStatement(uid, gridOrder ? &fImageQueryOrder : nullptr));
  q.Open();
  q.FetchAll();
  const int rows = int(q.RecordCount());
  // Twice the rows, so that this pass fills at most the first half: 40 rows lead to 40 of 80,
  // where the layout pass takes over.
  progress.Set(0, 2 * rows);

  const std::string pdf = PdfUid();
  plat::TStringList files;
  std::set<std::string> taken;
  bool shown = false, rawData = false;
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string cls = q.FieldByName("SOPClaUID").AsString();
    const std::string path = q.FieldByName("Path").AsString();
    if (path.empty())
      break;
    const std::string full = FullPath(path);
    progress.position++;
    progress.Notify();
    // A multi-frame file has a row per frame: each file is taken once.
    if (taken.count(full))
      continue;
    if (!pdf.empty() && cls == pdf) {
      taken.insert(full);
      OpenPDF(full, !noWindow);
      // Keeps a series that holds only documents from being reported as empty.
      shown = true;
      continue;
    }
    if (cls == kRawDataUid) {
      // Only noted here, so that the tip comes once after loading, however many such files there
      // are.
      rawData = true;
      continue;
    }
    int value = 0;
    if (echo != 0 && (!WholeNumber(q.FieldByName("Echo"), value) || value != echo))
      continue;
    // Marked only after the echo test. In a file whose first frame has echo 1 and whose second has
    // echo 2, a filter of 2 passes over the first row and still takes the file at the second.
    taken.insert(full);
    files.Add(full);
  }

  q.Close();
  studybase::Apply(q, LoadLayoutStatement(uid));
  q.Open();
  q.FetchAll();
  progress.Set(int(q.RecordCount()), 2 * int(q.RecordCount()));
  DistinctValues values;
  for (; !q.Eof(); q.Next()) {
    const std::string cls = q.FieldByName("SOPClaUID").AsString();
    if ((!pdf.empty() && cls == pdf) || cls == kRawDataUid)
      continue;
    int value = 0;
    const plat::TIBField e = q.FieldByName("Echo");
    // A chosen echo leaves at most one value in the set. Times and positions are collected from
    // the rows of every echo, whatever the filter says.
    if (!e.IsNull() && (echo == 0 || (WholeNumber(e, value) && value == echo)))
      values.Add(values.echoes, e.AsString());
    values.Add(values.times, q.FieldByName("AcqTim").AsString());
    values.Add(values.x, q.FieldByName("ImaPosx").AsString());
    values.Add(values.y, q.FieldByName("ImaPosy").AsString());
    values.Add(values.z, q.FieldByName("ImaPosz").AsString());
  }
  q.Close();
  // Takes the number of files and not of rows, which for multi-frame files differ.
  const SeriesLayout layout = LayoutRule(values, files.Count());
  progress.Set(0, progress.max);

  if (files.Count() > 0) {
    if (MainFormInterface *main = MainForm())
      main->loadImages(&files, layout.echoes, layout.slices, layout.dynamics, noWindow, progressFn, data,
                       true);
  } else if (!shown) {
    // A series of raw data alone gets both this message and the tip below.
    Message("Series is empty.\nSeries Instance UID supplied:\t" + uid + "\n");
  }
  if (rawData && fIo)
    fIo->Tip("RawData", kRawDataTip, "Image loading");
}

void TDBBrowser::LoadImages() {
  plat::TIBQuery &image = Query(lvImage);
  plat::TIBQuery &q = Instance();
  const auto &selected = selection[lvImage];
  progress.Set(0, int(selected.size()));
  const std::string pdf = PdfUid();
  plat::TStringList files;
  bool shown = false;
  SeriesLayout layout;
  DistinctValues values;
  // firstRow moves the grid's own query, so its place is kept here and restored after the last
  // row.
  const int64_t at = image.RecNo();

  // Goes to a selected grid row and looks up its file; false when the row cannot be reached or no
  // file is recorded for it.
  auto firstRow = [&](int64_t r) {
    if (!image.SetRecNo(r))
      return false;
    q.Close();
    studybase::Apply(q, LoadImageStatement(image.FieldByName("SOPInsUID").AsString()));
    q.Open();
    return !q.Eof();
  };

  if (selected.size() == 1) {
    if (firstRow(selected.front())) {
      const std::string path = q.FieldByName("Path").AsString();
      const std::string cls = q.FieldByName("SOPClaUID").AsString();
      if (!path.empty()) {
        const std::string full = FullPath(path);
        if (!pdf.empty() && cls == pdf) {
          OpenPDF(full, true);
          shown = true;
        } else {
          files.Add(full);
          // One selected row tells nothing about the other frames of its file, so the file itself
          // is asked for the counts. Several images are counted from their rows instead.
          DicomIO().MultiframeScrollSortParameters(full, &layout.echoes, &layout.slices, &layout.dynamics);
        }
      }
    }
  } else {
    for (int64_t r : selected) {
      if (!firstRow(r))
        continue;
      const std::string path = q.FieldByName("Path").AsString();
      if (path.empty())
        break;
      const std::string full = FullPath(path);
      if (!pdf.empty() && q.FieldByName("SOPClaUID").AsString() == pdf) {
        OpenPDF(full, true);
        shown = true;
      } else {
        files.Add(full);
        values.Add(values.times, q.FieldByName("AcqTim").AsString());
        values.Add(values.echoes, q.FieldByName("Echo").AsString());
        values.Add(values.x, q.FieldByName("ImaPosx").AsString());
        values.Add(values.y, q.FieldByName("ImaPosy").AsString());
        values.Add(values.z, q.FieldByName("ImaPosz").AsString());
      }
      progress.position++;
      progress.Notify();
    }
    layout = LayoutRule(values, int(selected.size()));
  }
  q.Close();
  image.SetRecNo(at);
  // The bar ends here, since loadImages below gets no progress callback.
  progress.Set(0, progress.max);
  if (files.Count() > 0) {
    if (MainFormInterface *main = MainForm())
      main->loadImages(&files, layout.echoes, layout.slices, layout.dynamics, false, nullptr, nullptr, true);
  } else if (!shown) {
    Message("No images could be loaded..");
  }
}
