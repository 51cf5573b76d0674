// Parameter maps that hold negative values, stored as derived series through
// the database module's "Save to Database": the BOLD page's "Save maps..."
// and File > Save to database of an image-arithmetic window, from sources
// written unsigned 16-bit, unsigned 12-bit and signed, with every
// compression; and the BOLD page's "Export as..." over a structural that
// holds negative values. Each stored file, read with DCMTK's image layer as
// its header declares it and with the program's own reader, gives the values
// the window held.

#include "app/domain/WinDomain.h"
#include "app/host/ModuleLaunchers.h"
#include "app/tests/AppTestSupport.h"
#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TPaletteManager.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/tests/BoldTestSupport.h"
#include "plugins/actmap/ui/ActmapWindows.h"
#include "plugins/actmap/ui/TBOLDFrame.h"
#include "plugins/actmap/ui/TBoldForm.h"
#include "plugins/studybase/entry/DBPlugin.h"
#include "plugins/studybase/tests/SaveFixture.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"
#include "testsupport/DcmtkPixels.h"
#include "testsupport/DicomValidator.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrss.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace save_test;

namespace {

// How a source series stores its values. An 8-bit copy holds the values
// less `offset`, which fits them into its bytes.
struct Kind {
  const char *name;
  int bitsAllocated, bitsStored, representation;
  int offset = 0;
};
const Kind kKinds[] = {{"unsigned 16-bit", 16, 16, 0},
                       {"unsigned 12-bit", 16, 12, 0},
                       {"signed", 16, 16, 1},
                       {"8-bit", 8, 8, 0, 650}};

struct Compression {
  int index;
  const char *name;
};
const Compression kCompressions[] = {
    {0, "uncompressed"}, {1, "JPEG lossless"}, {3, "RLE"}, {2, "JPEG lossy"}};

constexpr int kSide = 8;
// What JPEG baseline at the toolkit's quality adds to the half step of the
// 8-bit reduction, in steps: up to about 12 on the noise of an 8 x 8 t map,
// under 3 on a smooth map.
// A map of 8-bit sources is a staircase of their units, each about 2.3
// steps high, whose edges JPEG rings at a little more.
constexpr double kNoiseSteps = 16, kSmoothSteps = 3, kStairSteps = 4;

// One MR image as a scanner writes it, its values stored under the kind's
// pixel module: slice `slice` of a stack 4 mm apart, 2 mm pixels.
void WriteSource(const std::string &path, const Kind &kind, const std::string &seriesUid, int seriesNumber,
                 int instance, int slice, const int16_t *values, const char *intercept = nullptr) {
  DcmFileFormat file;
  DcmDataset &ds = *file.getDataset();
  char uid[100];
  const std::pair<DcmTagKey, std::string> texts[] = {
      {DCM_SOPClassUID, UID_MRImageStorage},
      {DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT)},
      {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.77.1"},
      {DCM_SeriesInstanceUID, seriesUid},
      {DCM_PatientName, "SMITH^JOHN"},
      {DCM_PatientID, "P-1"},
      {DCM_StudyID, "12"},
      {DCM_Modality, "MR"},
      {DCM_SeriesNumber, std::to_string(seriesNumber)},
      {DCM_InstanceNumber, std::to_string(instance)},
      {DCM_ImagePositionPatient, "0\\0\\" + std::to_string(4 * slice)},
      {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
      {DCM_PixelSpacing, "2\\2"},
      {DCM_SliceThickness, "4"},
      {DCM_RepetitionTime, "2000"},
      {DCM_PhotometricInterpretation, "MONOCHROME2"},
      // the rest of a complete MR image, so that the judge of the derived
      // objects finds what their writer wrote
      {DCM_PatientBirthDate, "19700203"},
      {DCM_PatientSex, "M"},
      {DCM_StudyDate, "20260101"},
      {DCM_StudyTime, "120000"},
      {DCM_ReferringPhysicianName, ""},
      {DCM_AccessionNumber, "ACC1"},
      {DCM_PatientPosition, "HFS"},
      {DCM_FrameOfReferenceUID, "1.2.826.0.1.3680043.77.1.9"},
      {DCM_PositionReferenceIndicator, ""},
      {DCM_Manufacturer, "Maker"},
      {DCM_ImageType, "ORIGINAL\\PRIMARY\\OTHER"},
      {DCM_ScanningSequence, "EP"},
      {DCM_SequenceVariant, "NONE"},
      {DCM_ScanOptions, ""},
      {DCM_MRAcquisitionType, "2D"},
      {DCM_EchoTime, "30"},
      {DCM_EchoTrainLength, "1"},
      {DCM_Laterality, ""}};
  for (const auto &[key, value] : texts)
    ASSERT_TRUE(ds.putAndInsertString(key, value.c_str()).good()) << DcmTag(key).getTagName();
  if (intercept) {
    ASSERT_TRUE(ds.putAndInsertString(DCM_RescaleIntercept, intercept).good());
    ASSERT_TRUE(ds.putAndInsertString(DCM_RescaleSlope, "1").good());
  }
  const std::pair<DcmTagKey, int> numbers[] = {{DCM_SamplesPerPixel, 1},
                                               {DCM_Rows, kSide},
                                               {DCM_Columns, kSide},
                                               {DCM_BitsAllocated, kind.bitsAllocated},
                                               {DCM_BitsStored, kind.bitsStored},
                                               {DCM_HighBit, kind.bitsStored - 1},
                                               {DCM_PixelRepresentation, kind.representation}};
  for (const auto &[key, value] : numbers)
    ASSERT_TRUE(ds.putAndInsertUint16(key, Uint16(value)).good()) << DcmTag(key).getTagName();
  // The source's smallest and largest stored values, as a scanner writes them.
  const auto [lo, hi] = std::minmax_element(values, values + kSide * kSide);
  for (const auto &[key, value] : {std::pair{DCM_SmallestImagePixelValue, *lo - kind.offset},
                                   std::pair{DCM_LargestImagePixelValue, *hi - kind.offset}}) {
    if (kind.representation == 1) {
      auto *e = new DcmSignedShort(DcmTag(key, EVR_SS));
      e->putSint16(Sint16(value));
      ASSERT_TRUE(ds.insert(e, true).good());
    } else {
      ASSERT_TRUE(ds.putAndInsertUint16(key, Uint16(value)).good());
    }
  }
  if (kind.bitsAllocated == 8) {
    std::vector<Uint8> stored(kSide * kSide);
    for (size_t k = 0; k < stored.size(); ++k) {
      ASSERT_TRUE(values[k] - kind.offset >= 0 && values[k] - kind.offset <= 255) << values[k];
      stored[k] = Uint8(values[k] - kind.offset);
    }
    ASSERT_TRUE(ds.putAndInsertUint8Array(DCM_PixelData, stored.data(), stored.size()).good());
  } else {
    std::vector<Uint16> stored(values, values + kSide * kSide);
    ASSERT_TRUE(ds.putAndInsertUint16Array(DCM_PixelData, stored.data(), stored.size()).good());
  }
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

// A series of files loaded as the viewer loads them into a window's domain.
void LoadInto(WinDomain &d, const std::vector<std::string> &paths) {
  FillSeries(d, int(paths.size()), [&](int i) { return Load(paths[size_t(i)]).release(); });
}

// The values of a stored file as DCMTK's image layer gives them: the stored
// values taken as the header declares (bits stored, pixel representation,
// transfer syntax), through its modality rescale.
std::vector<double> DcmtkValues(const std::string &path) {
  DJDecoderRegistration::registerCodecs();
  DcmRLEDecoderRegistration::registerCodecs();
  DcmFileFormat file;
  if (!file.loadFile(path.c_str()).good())
    return {};
  DicomImage image(&file, file.getDataset()->getOriginalXfer());
  return velm_test::ModalityValues(image);
}

// "" when the file's Smallest and Largest Image Pixel Value are absent, or
// are in the representation its Pixel Representation asks and bound what it
// stores; `read` are its values through its rescale.
std::string SmallestAndLargest(const std::string &path, const std::vector<double> &read) {
  DcmFileFormat file;
  if (!file.loadFile(path.c_str()).good() || read.empty())
    return "unreadable";
  DcmDataset &ds = *file.getDataset();
  Uint16 representation = 0;
  ds.findAndGetUint16(DCM_PixelRepresentation, representation);
  Float64 slope = 1, intercept = 0;
  ds.findAndGetFloat64(DCM_RescaleSlope, slope);
  ds.findAndGetFloat64(DCM_RescaleIntercept, intercept);
  double lo = 1e9, hi = -1e9;
  for (double v : read) {
    lo = std::min(lo, std::round((v - intercept) / slope));
    hi = std::max(hi, std::round((v - intercept) / slope));
  }
  std::string findings;
  for (const DcmTagKey &key : {DCM_SmallestImagePixelValue, DCM_LargestImagePixelValue}) {
    DcmElement *e = nullptr;
    if (!ds.findAndGetElement(key, e).good())
      continue;
    const DcmEVR want = representation == 1 ? EVR_SS : EVR_US;
    double v = 0;
    if (e->getVR() == EVR_SS) {
      Sint16 x = 0;
      e->getSint16(x);
      v = x;
    } else {
      Uint16 x = 0;
      e->getUint16(x);
      v = x;
    }
    const bool smallest = key == DCM_SmallestImagePixelValue;
    if (e->getVR() != want || (smallest ? v > lo : v < hi))
      findings += std::string(smallest ? "Smallest" : "Largest") + " Image Pixel Value " +
                  DcmVR(e->getVR()).getVRName() + " " + std::to_string(int(v)) + " where " +
                  std::to_string(int(smallest ? lo : hi)) + " is stored; ";
  }
  return findings;
}

// An image as a window held it when it was saved, and where it was stored.
// The values the program shows are the held ones times the image's scale.
struct Held {
  std::vector<int16_t> pixels;
  int series = 0, instance = 0;
  float scale = 1;
};

Held Of(const nImage &image) {
  const ImagePar *p = image.GetImageParameters();
  return {std::vector<int16_t>(image.pixels.get(), image.pixels.get() + image.pixelCount),
          p ? p->seriesNumber : 0, p ? p->instanceNumber : 0, image.pixelScale};
}

// One step of the 8-bit reduction of an image's values, zero included.
double LossyStep(const Held &held) {
  const auto [lo, hi] = std::minmax_element(held.pixels.begin(), held.pixels.end());
  return (std::max<int>(*hi, 0) - std::min<int>(*lo, 0)) / 254.0;
}

bool HoldsNegative(const nImage &image) {
  return *std::min_element(image.pixels.get(), image.pixels.get() + image.pixelCount) < 0;
}

// The images the BOLD page's "Export as..." hands to the database module,
// as they were when it stored them.
class KeepingStorage : public TDBStorage {
public:
  int SaveModifiedSeries(ImageList *list, TDBFormServices *db, TSaveHost *saveHost,
                         std::string &error) override {
    std::vector<Held> images;
    for (int i = 0; list && i < list->Count(); ++i)
      images.push_back(Of(*list->getItem(i)));
    const int r = TDBStorage::SaveModifiedSeries(list, db, saveHost, error);
    const auto &answered = *static_cast<TestHost *>(saveHost);
    for (size_t i = 0; i < images.size(); ++i) {
      images[i].series = answered.proposedSeries;
      images[i].instance = answered.proposedImage + int(i);
      kept.push_back(images[i]);
    }
    return r;
  }
  std::vector<Held> kept;
};

// "" when every value read matches the held one (within `tolerance`, and a
// value farther from zero than that with its sign); else how many do not,
// and the first of them.
std::string Compare(const char *reader, const std::vector<double> &read, const Held &held, double tolerance) {
  if (read.size() != held.pixels.size())
    return std::string(reader) + " read " + std::to_string(read.size()) + " values of " +
           std::to_string(held.pixels.size());
  int wrong = 0, first = -1;
  for (size_t k = 0; k < read.size(); ++k) {
    const double want = held.pixels[k], got = read[k];
    const bool signTurned = std::fabs(want) > tolerance && (want < 0) != (got < 0);
    if (std::fabs(got - want) > tolerance || signTurned) {
      ++wrong;
      if (first < 0)
        first = int(k);
    }
  }
  if (!wrong)
    return "";
  std::ostringstream s;
  s << reader << ": " << wrong << " of " << read.size() << " values wrong, the first " << read[size_t(first)]
    << " where the window held " << held.pixels[size_t(first)];
  return s.str();
}

// As the program's host: the domain a module makes current is the active one.
class ProgramHost : public dbwindow_test::FakeHost {
public:
  WinDomainInterface *getActiveDomainIF() override { return current ? current : active; }
};

class DatabaseWindow : public TDBWindow {
public:
  std::string db;
  std::string GetDBFile() override { return db; }
  void ShowWindow() override {}
  bool SeriesExists(const std::string &) override { return false; }
};

class SignedMaps : public ::testing::Test {
protected:
  void SetUp() override {
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    // The maps' overlay palettes, wherever the test runs.
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    previousSink = setMessageSink(&sink);
    std::filesystem::create_directories(filesFolders::getConfigFolder());
    ASSERT_EQ(plat::MC_Write_Default_MergeINI(InitUnit::getMergeIniPath().c_str()),
              plat::MC_NORMAL_COMPLETION);
    io.saveHost = &answers;
    answers.fallback = TSaveHost::btOK; // the lossy question
    DBPlugin::UserIO() = &io;
    TDBWindow::setMaker([this](VLMHostInterface *, InitUnit *) -> TDBWindow * { return &window; });
    loadDB();
    ASSERT_NE(dbPluginInstance(), nullptr);
    arithmetic = *ArithmAttrib::GetInstance();
    greyExport = GeneralSettings::GetInstance()->mapOvlToGreyscale;
  }
  void TearDown() override {
    TBOLDFrame::DeleteInstance();
    CloseAnalysis();
    TBoldForm::ClearInstances();
    for (TBoldForm *f : TBoldForm::GetInstances())
      TBoldForm::DeleteInstance(f->GetBoldDomain());
    unloadDB();
    DBPlugin::UserIO() = nullptr;
    DBPlugin::Storage() = saved;
    GeneralSettings::GetInstance()->mapOvlToGreyscale = greyExport;
    TDBWindow::setMaker({});
    *ArithmAttrib::GetInstance() = arithmetic;
    PipeLineController::deleteInstance();
    BOLDAttrib::ClearInstances();
    setMessageSink(previousSink);
  }

  // A fresh database and image store for one row.
  void Fresh(const std::string &row) {
    window.db = studybase_test::FreshDatabase();
    store = Folder("maps-store-" + row);
    ReceptorAttrib::GetInstance()->DBFolder = store.substr(0, store.size() - 1);
  }

  // Every file the row stored, by series and instance number.
  std::map<std::pair<int, int>, std::string> StoredFiles() {
    std::map<std::pair<int, int>, std::string> out;
    for (const std::string &path : Files(store)) {
      Stored f(path);
      out[{std::stoi(f.text(DCM_SeriesNumber)), std::stoi(f.text(DCM_InstanceNumber))}] = path;
    }
    return out;
  }

  // The row's findings for every image of a saved window.
  std::vector<std::string> Check(WinDomainInterface *saved, double lossySteps, const std::string &row,
                                 int compression) {
    std::vector<Held> images;
    ImageList *list = saved->getActiveImageArray();
    for (int i = 0; list && i < list->Count(); ++i)
      images.push_back(Of(*list->getItem(i)));
    return Check(images, lossySteps, row, compression);
  }
  // "" for each image whose file reads back, with DCMTK and with the
  // program's reader, to what the window held: exactly, or for a lossy file
  // within `lossySteps` of its 8-bit steps. A derived object (its
  // `compression` given) must pass the outside validator too, and is kept
  // for a reading through its real-world value mapping (but for JPEG
  // lossless, which pydicom cannot decode here).
  std::vector<std::string> Check(const std::vector<Held> &images, double lossySteps, const std::string &row,
                                 int compression = -1) {
    std::vector<std::string> findings;
    const auto files = StoredFiles();
    for (const Held &held : images) {
      const std::string where =
          "series " + std::to_string(held.series) + " image " + std::to_string(held.instance);
      const auto file = files.find({held.series, held.instance});
      if (file == files.end()) {
        findings.push_back(row + ": no file for " + where);
        continue;
      }
      // DCMTK truncates a rescaled value: one more unit.
      const double tolerance = lossySteps > 0 ? lossySteps * LossyStep(held) + 1 : 0;
      auto back = Load(file->second);
      const std::vector<double> program(back->pixels.get(), back->pixels.get() + back->pixelCount);
      for (const std::string &f : {Compare("DCMTK", DcmtkValues(file->second), held, tolerance),
                                   Compare("the program", program, held, tolerance)})
        if (!f.empty())
          findings.push_back(row + ", " + where + ": " + f);
      if (compression < 0)
        continue;
      if (const std::string f = SmallestAndLargest(file->second, DcmtkValues(file->second)); !f.empty())
        findings.push_back(row + ", " + where + ": " + f);
      if (const auto errors = velm_test::ValidatorErrors(file->second); !errors.empty())
        findings.push_back(row + ", " + where + ": dciodvfy: " + velm_test::Joined(errors));
      if (compression != 1)
        probes.push_back({file->second, row + ", " + where, held, lossySteps > 0 ? tolerance : 0});
    }
    return findings;
  }

  // The files kept by Check read with pydicom through their Real World
  // Value Mapping: each gives the values the program shows (held x scale),
  // exactly or within the lossy tolerance, in no unit.
  std::vector<std::string> ReadThroughMapping() {
    std::vector<std::string> findings;
    if (probes.empty())
      return findings;
    const std::string out = Folder("maps-pydicom") + "values.txt";
    std::string command = std::string("/usr/bin/python3 ") + VELM_REAL_WORLD_VALUES;
    for (const Probe &p : probes)
      command += " '" + p.file + "'";
    if (std::system((command + " > '" + out + "' 2>&1").c_str()) != 0) {
      std::ifstream in(out);
      return {"pydicom failed: " + std::string(std::istreambuf_iterator<char>(in), {})};
    }
    std::ifstream in(out);
    std::map<std::string, std::pair<std::string, std::vector<double>>> read;
    for (std::string line; std::getline(in, line);) {
      const size_t a = line.find('|'), b = line.find('|', a + 1);
      std::istringstream values(line.substr(b + 1));
      std::vector<double> v;
      for (std::string x; values >> x;)
        v.push_back(std::stod(x));
      read[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), v};
    }
    for (const Probe &p : probes) {
      const auto r = read.find(p.file);
      if (r == read.end() || r->second.first != "1^UCUM^no units") {
        findings.push_back(p.where + ": pydicom found no mapping in no unit" +
                           (r == read.end() ? std::string() : ", but " + r->second.first));
        continue;
      }
      const std::vector<double> &got = r->second.second;
      int wrong = 0, first = -1;
      for (size_t k = 0; k < p.held.pixels.size(); ++k) {
        const double want = double(p.held.pixels[k]) * p.held.scale;
        const double tolerance = p.tolerance > 0 ? p.tolerance * p.held.scale : 1e-5 * std::fabs(want) + 1e-6;
        if (k >= got.size() || !(std::fabs(got[k] - want) <= tolerance)) {
          ++wrong;
          first = first < 0 ? int(k) : first;
        }
      }
      if (wrong) {
        std::ostringstream m;
        m << p.where << ": pydicom through the mapping: " << wrong << " of " << p.held.pixels.size()
          << " values wrong, the first "
          << (size_t(first) < got.size() ? std::to_string(got[size_t(first)]) : std::string("missing"))
          << " where the program shows " << double(p.held.pixels[size_t(first)]) * p.held.scale;
        findings.push_back(m.str());
      }
    }
    probes.clear();
    return findings;
  }

  // A map of an 8-bit source is stored in signed 16-bit words, and its
  // lossy reduction asks about those 16 bits.
  std::vector<std::string> Words(const Kind &kind, const Compression &c, const std::string &row) {
    if (kind.bitsAllocated != 8)
      return {};
    std::vector<std::string> findings;
    if (c.index == 2) {
      const bool asked =
          std::any_of(answers.asked.begin(), answers.asked.end(), [](const TestHost::Asked &q) {
            return q.text.find("to reduce it from 16 bit to 8 bit.") != std::string::npos;
          });
      if (!asked)
        findings.push_back(row + ": the lossy question was not asked about 16 bits");
      return findings;
    }
    for (const std::string &path : Files(store)) {
      Stored f(path);
      const std::string layout = f.text(DCM_BitsAllocated) + "/" + f.text(DCM_BitsStored) + "/" +
                                 f.text(DCM_HighBit) + "/" + f.text(DCM_PixelRepresentation);
      if (layout != "16/16/15/1")
        findings.push_back(row + ": stored as " + layout);
    }
    return findings;
  }

  // The BOLD series written as `kind` (with a rescale intercept when given),
  // loaded into an image window's domain and analysed with contrasts that
  // give negative t, "act" [1 0] and "neg" [-1 0], to the contrasts page.
  void Analyse(const Kind &kind, const char *intercept = nullptr) {
    if (!values) {
      DesignFile design;
      design.settings = "<Volumes> 40 </Volumes><RepetitionTime> 2 </RepetitionTime>";
      design.design = "1 0 10 1, 1 40 10 1, 2 20 10 1, 2 60 10 1";
      design.contrasts = "<Contrast name=\"act\"> 1 0 </Contrast><Contrast name=\"neg\"> -1 0 </Contrast>";
      std::filesystem::create_directories(BOLDAttrib::GetDesignPath());
      design.Write(BOLDAttrib::GetDesignPath() + "task.des");
      values = std::make_unique<BoldSetup>();
      ASSERT_TRUE(values->Make(Folder("maps-design"), kSide, kSide, 2, 40, design));
      values->FillSynthetic(800, 40, 3, 4, 5);
    }
    CloseAnalysis();
    const std::string src = Folder(std::string("maps-bold-") + std::to_string(kind.bitsAllocated) +
                                   std::to_string(kind.bitsStored) + std::to_string(kind.representation) +
                                   (intercept ? "r" : ""));
    std::vector<std::string> paths;
    for (int i = 0; i < 80; ++i) {
      paths.push_back(src + std::to_string(i + 1) + ".dcm");
      WriteSource(paths.back(), kind, "1.2.826.0.1.3680043.77.1.5", 5, i + 1, i % 2,
                  values->series->Image(i % 2, i / 2)->pixels.get(), intercept);
    }
    boldWindow = std::make_unique<FakeWindow>();
    bold = std::make_unique<WinDomain>(boldWindow.get());
    boldWindow->domain = bold.get();
    LoadInto(*bold, paths);
    ASSERT_EQ(bold->set4D(true, false), "");
    form = TBoldForm::CreateInstance(nullptr, bold.get());
    form->TabLoadDesignShow(true);
    const auto items = form->DesignListBox->findItems("task", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form->DesignListBox->setCurrentItem(items[0]);
    items[0]->setSelected(true);
    form->BtnNextClick();
    form->CheckPreproc->setChecked(false);
    form->CheckGLM->setChecked(true);
    form->BtnProcessClick();
    ASSERT_TRUE(
        ServeUntil([&] { return form->PageControlMain->currentIndex() == 2 && form->StatisticsShown(); }));
    const TBoldForm::WindowList *maps = form->GetStatWinList();
    ASSERT_TRUE(maps && maps->size() == 2u);
    for (WinDomainInterface *map : *maps) {
      ImageList *images = map->getActiveImageArray();
      ASSERT_TRUE(images && images->Count() == 2);
      for (int i = 0; i < images->Count(); ++i)
        ASSERT_TRUE(HoldsNegative(*images->getItem(i))) << kind.name << ": every map holds a negative t";
    }
  }
  void CloseAnalysis() {
    ActmapWindows::CloseAll();
    if (bold)
      TBoldForm::DeleteInstance(bold.get());
    form = nullptr;
    bold.reset();
    boldWindow.reset();
  }
  // The reformat window's BOLD page, as the user finds it, for one action.
  template <class Act> void Page(Act act) {
    QWidget page;
    TBOLDFrame *frame = TBOLDFrame::GetInstance();
    frame->SetTheParent(&page);
    frame->Init();
    act(*frame);
    TBOLDFrame::DeleteInstance();
  }

  struct Probe {
    std::string file, where;
    Held held;
    double tolerance; // in held units; 0: exact
  };
  std::vector<Probe> probes;
  dbwindow_test::FakeUserIO io;
  TestHost answers;
  DatabaseWindow window;
  ProgramHost host;
  RecordingSink sink;
  MessageSink *previousSink = nullptr;
  ArithmAttrib arithmetic;
  bool greyExport = false;
  TDBStorage *saved = DBPlugin::Storage();
  std::string store;
  std::unique_ptr<BoldSetup> values;
  std::unique_ptr<FakeWindow> boldWindow;
  std::unique_ptr<WinDomain> bold;
  TBoldForm *form = nullptr;
};

} // namespace

// "Save maps..." on the BOLD page stores the t maps of the analysis.
TEST_F(SignedMaps, SaveMapsOfTheBoldPage) {
  std::vector<std::string> findings;
  for (const Kind &kind : kKinds) {
    ASSERT_NO_FATAL_FAILURE(Analyse(kind));
    const TBoldForm::WindowList *maps = form->GetStatWinList();
    for (const Compression &c : kCompressions) {
      const std::string row = std::string("Save maps..., ") + kind.name + ", " + c.name;
      Fresh(std::to_string(kind.bitsAllocated) + std::to_string(kind.bitsStored) +
            std::to_string(kind.representation) + "-" + std::to_string(c.index));
      answers.compression = c.index;
      answers.asked.clear();
      Page([](TBOLDFrame &page) { page.SaveContrastButton->click(); });
      EXPECT_EQ(Files(store).size(), 4u)
          << row << (io.messages.empty() ? "" : ": " + io.messages.back().text);
      for (const std::string &f : Words(kind, c, row))
        findings.push_back(f);
      for (WinDomainInterface *map : *maps)
        for (const std::string &f : Check(map, c.index == 2 ? kNoiseSteps : 0, row, c.index))
          findings.push_back(f);
    }
  }
  for (const std::string &f : ReadThroughMapping())
    findings.push_back(f);
  std::string all;
  for (const std::string &f : findings)
    all += f + "\n";
  EXPECT_EQ(all, "");
}

// "Export as..." on the BOLD page stores the structural that the maps were
// dropped on, the maps burnt in, each image over its own source file's
// header: a structural stored unsigned 12-bit under a rescale intercept of
// -1024 holds negative values. Lossy compression needs 8-bit values, which
// the export does not make: it is refused with the reason, nothing stored.
TEST_F(SignedMaps, ExportAsOfTheBoldPage) {
  KeepingStorage keeping;
  DBPlugin::Storage() = &keeping;
  ASSERT_NO_FATAL_FAILURE(Analyse(kKinds[0]));
  const std::string src = Folder("maps-structural");
  std::vector<std::string> paths;
  for (int i = 0; i < 2; ++i) {
    std::vector<int16_t> v(kSide * kSide);
    for (int k = 0; k < kSide * kSide; ++k)
      v[size_t(k)] = int16_t(900 + 5 * k + 40 * i);
    paths.push_back(src + std::to_string(i + 1) + ".dcm");
    WriteSource(paths.back(), kKinds[1], "1.2.826.0.1.3680043.77.1.3", 3, i + 1, i, v.data(), "-1024");
  }
  FakeWindow structuralWindow;
  WinDomain structural(&structuralWindow);
  structuralWindow.domain = &structural;
  LoadInto(structural, paths);
  structural.imageSeries.sliceCount = 2;
  form->ListContrastDrop(&structural);
  ASSERT_EQ(form->GetStructuralDomain(), &structural);
  // The reformat window on the structural, whose page the BOLD page is.
  TInteractionFrames::GetInstance()->SetActiveWinDomain(&structural);
  std::vector<std::string> findings;
  for (const Compression &c : kCompressions) {
    const std::string row = std::string("Export as..., ") + c.name;
    Fresh("export-" + std::to_string(c.index));
    answers.compression = c.index;
    keeping.kept.clear();
    io.messages.clear();
    Page([](TBOLDFrame &page) {
      page.ExportToBrainlabRadioButton->click(); // burnt into the structural's own values
      page.ExportButton->click();
    });
    ASSERT_EQ(keeping.kept.size(), 4u) << row << (sink.All().empty() ? "" : ": " + sink.All().back());
    for (const Held &held : keeping.kept)
      ASSERT_LT(*std::min_element(held.pixels.begin(), held.pixels.end()), 0) << row;
    if (c.index == 2) {
      EXPECT_TRUE(Files(store).empty()) << row;
      ASSERT_EQ(io.messages.size(), 2u) << row;
      EXPECT_EQ(io.messages[0].text,
                "Failed to save modified image series and insert it into the Dicom DataBase. "
                "\nProblem:\nFailed setting pixel data.\nFailed to write image pixel "
                "data.\nError:\nOnly 8 bit images can be JPEG lossy compressed.")
          << row;
      continue;
    }
    EXPECT_EQ(Files(store).size(), 4u) << row;
    for (const std::string &f : Check(keeping.kept, 0, row))
      findings.push_back(f);
  }
  DBPlugin::Storage() = saved;
  TInteractionFrames::GetInstance()->SetActiveWinDomain(nullptr);
  CloseAnalysis();
  std::string all;
  for (const std::string &f : findings)
    all += f + "\n";
  EXPECT_EQ(all, "");
}

// File > Save to database of the window that an image subtraction opened:
// its map runs from -720 to +300 in units of the sources, but for a third
// image that holds no negative value, which a lossy save takes over the same
// rescale as the rest of its series.
TEST_F(SignedMaps, SaveToDatabaseOfAComputedWindow) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  a.dd_imArithmType = 0; // the second series minus the first
  a.ShowNoiseLevel = false;
  a.doSmooth = false;
  a.removeOutliers = false;
  std::vector<std::string> findings;
  for (const Kind &kind : kKinds) {
    const std::string src = Folder(std::string("maps-arith-") + std::to_string(kind.bitsAllocated) +
                                   std::to_string(kind.bitsStored) + std::to_string(kind.representation));
    std::vector<std::string> first, second;
    for (int i = 0; i < 3; ++i) {
      std::vector<int16_t> v1(kSide * kSide), v2(kSide * kSide);
      for (int k = 0; k < kSide * kSide; ++k)
        if (kind.bitsAllocated == 8) {
          // -16 to +93 in the bytes' own units
          v1[size_t(k)] = int16_t(kind.offset + 20 + 2 * k + i);
          v2[size_t(k)] = int16_t(v1[size_t(k)] + (i < 2 ? -16 + 109 * k / (kSide * kSide - 1) : k));
        } else {
          v1[size_t(k)] = int16_t(900 + 10 * k + i);
          v2[size_t(k)] = int16_t(v1[size_t(k)] + (i < 2 ? -720 + 1020 * k / (kSide * kSide - 1) : 5 * k));
        }
      first.push_back(src + "a" + std::to_string(i + 1) + ".dcm");
      second.push_back(src + "b" + std::to_string(i + 1) + ".dcm");
      WriteSource(first.back(), kind, "1.2.826.0.1.3680043.77.1.7", 7, i + 1, i, v1.data());
      WriteSource(second.back(), kind, "1.2.826.0.1.3680043.77.1.8", 8, i + 1, i, v2.data());
    }
    FakeWindow firstWindow, secondWindow;
    WinDomain one(&firstWindow), two(&secondWindow);
    LoadInto(one, first);
    LoadInto(two, second);
    a.secondSeries = &two;
    one.doImageArithmetics(ParMapType(5));
    ASSERT_EQ(firstWindow.made.size(), 1u) << kind.name;
    WinDomain &result = *firstWindow.made.back();
    ASSERT_TRUE(result.isDerivedWin());
    ASSERT_EQ(result.getImageCount(), 3);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(HoldsNegative(*result.getActiveImageArray()->getItem(i)), i < 2) << kind.name;
    host.active = &result;
    for (const Compression &c : kCompressions) {
      const std::string row = std::string("Save to database, ") + kind.name + ", " + c.name;
      Fresh("arith-" + std::to_string(kind.bitsAllocated) + std::to_string(kind.bitsStored) +
            std::to_string(kind.representation) + "-" + std::to_string(c.index));
      answers.compression = c.index;
      answers.asked.clear();
      ASSERT_TRUE(ModuleLaunchers::Launch(&host, ModuleLaunchers::SaveDb));
      EXPECT_EQ(Files(store).size(), 3u)
          << row << (io.messages.empty() ? "" : ": " + io.messages.back().text);
      for (const std::string &f : Words(kind, c, row))
        findings.push_back(f);
      const double lossy = kind.bitsAllocated == 8 ? kStairSteps : kSmoothSteps;
      for (const std::string &f : Check(&result, c.index == 2 ? lossy : 0, row, c.index))
        findings.push_back(f);
    }
    host.active = nullptr;
    a.secondSeries = nullptr;
  }
  for (const std::string &f : ReadThroughMapping())
    findings.push_back(f);
  std::string all;
  for (const std::string &f : findings)
    all += f + "\n";
  EXPECT_EQ(all, "");
}
