/*
 * Writes starting inputs for the fuzz targets, one folder per target below the output folder. Most
 * come from the program's own writers, so they follow a change of format when they are generated
 * again; the sessions are built here by hand. The functions pass nothing to each other, but
 * CommandLines also reads the fuzz_command_handler folder, which must be filled beforehand.
 * Gradients and Tracts go through the shared DTIAttrib instance, and Tracts leaves its changed
 * settings there.
 */
#include "fuzz/ReaderSeeds.h"

#include "app/fileio/RoiFiles.h"
#include "matrixkit/TVectorD.h"
#include "parameters/TValuesListRules.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/actmap/CBOLDDesignWriter.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/GradConfigRules.h"
#include "plugins/runqueue/BatchDceAslRules.h"
#include "plugins/runqueue/BatchMisc.h"
#include "plugins/runqueue/BatchPerfusion.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "receptor/service/ReceptorServiceAttrib.h"
#include "utilities/StringEdit.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace fuzzseeds {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path &file, const std::string &bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Existing folders are kept with their contents, so a second run overwrites seeds of the same name
// and leaves the others.
fs::path Folder(const fs::path &out, const char *target) {
  const fs::path folder = out / target;
  fs::create_directories(folder);
  return folder;
}

void SaveLines(const fs::path &file, const std::vector<std::string> &lines) {
  StringEdit list;
  for (const std::string &line : lines)
    list.add(line);
  list.saveToFile(file.string());
}

// The brain surface's start and a moved, scaled finer one.
void Meshes(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_off_mesh");
  TBETMesh coarse(nullptr);
  coarse.CreateFromIcosahedron(1);
  coarse.SaveOffFile((folder / "icosahedron.off").string());
  TBETMesh fine(nullptr);
  fine.CreateFromIcosahedron(2);
  fine.Rescale(70.0, TVector3D<double>(0, 0, 0));
  fine.Translate(TVector3D<double>(96.25, -12.5, 80));
  fine.SaveOffFile((folder / "surface.off").string());
}

// A design as the editor saves it, on a series of `volumes` volumes: two
// conditions, one contrast.
std::string DesignText(int volumes, bool withUID) {
  BOLDDesignFileValues v;
  v.version = "2.1";
  v.date = "20240131";
  v.time = "14:05:33";
  v.patientName = "Doe^Jane";
  v.patientCode = "PAT-7";
  v.volumes = volumes;
  v.slices = "1";
  v.repetitionTime = 2.0;
  // Two conditions, the first with two entries and the second with one. The contrast below has
  // three weights, 1, -1 and 0: one for each condition and a last one that stays zero.
  v.conditions = {{{0, 10, 1}, {20, 10, 1}}, {{10, 5, 2}}};
  BOLDContrast contrast;
  TVectorD weights(3);
  weights[0] = 1;
  weights[1] = -1;
  weights[2] = 0;
  contrast.SetContrast(weights);
  contrast.SetContrastName("task");
  // Only the address is stored, so contrast must outlive the BuildDocument call.
  v.contrasts = {&contrast};
  pugi::xml_document doc;
  CBOLDDesignWriter::BuildDocument(doc, v);
  // The UID is added to the finished document, below the VersionInfo element that BuildDocument is
  // expected to have made. On a missing element pugixml would do nothing, and the seed would equal
  // the one without a UID.
  if (withUID)
    doc.document_element().child("VersionInfo").append_child("UID").text().set("2.25.1234");
  return CBOLDDesignWriter::Text(doc);
}

// Sessions as the workstations push them: the series of each kind, the
// structural one naming the series the fuzz target's database holds.
std::string SessionText(bool nested) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Session");
  root.append_child("SessionName").text().set("Motor study");
  // The flat form hangs the kinds directly on the root, the nested one on a Series element. Both
  // go through the same lines below, so they differ only in that level.
  pugi::xml_node group = nested ? root.append_child("Series") : root;
  group.append_child("BOLD").append_child("seriesInstUID").text().set("1.2.826.0.1.3680043.9.7.4");
  group.append_child("DTI").append_child("seriesInstUID").text().set("1.2.826.0.1.3680043.9.7.5");
  // A kind without a series UID, beside the three that have one.
  group.append_child("DSC");
  group.append_child("Structural").append_child("seriesInstUID").text().set("1.2.826.0.1.3680043.9.7.3");
  root.append_child("VOIFile").text().set("motor.voi");
  // An empty BOLD at root level. In the flat form it is a second BOLD after the filled one; in the
  // nested form it is the only one outside Series.
  root.append_child("BOLD");
  std::ostringstream text;
  doc.save(text, "  ");
  return text.str();
}

void Received(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_received_files");
  // The leading byte tells the two kinds of seed apart: 0 before a design, 1 before a session. It
  // is built with a count because a "\0" literal would convert to an empty string.
  WriteAll(folder / "design.des", std::string(1, '\0') + DesignText(120, false));
  WriteAll(folder / "design-uid.des", std::string(1, '\0') + DesignText(30, true));
  WriteAll(folder / "session.xml", std::string(1, '\1') + SessionText(false));
  WriteAll(folder / "session-nested.xml", std::string(1, '\1') + SessionText(true));
}

void Designs(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_design_file");
  // The design target feeds its whole input to the reader, so there is no leading byte here. The
  // 30 volumes match the scan count of that target's series.
  WriteAll(folder / "motor.des", DesignText(30, false));
  WriteAll(folder / "motor-uid.des", DesignText(30, true));
}

// Each file name repeats the prefix stored in its record, as with "p1_" in Config_p1_.txt; change
// the two together.
void Records(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_batch_records");
  batchperfusion::PerfConfigTexts perf;
  perf.prefix = "p1_";
  perf.svdThreshold = "0.2";
  perf.scalingFactor = "1";
  batchrules::SaveRecord((folder / "Config_p1_.txt").string(), batchperfusion::PerfConfigLines(perf));
  batchrules::DceRecord dce;
  dce.prefix = "dce_";
  dce.aifFileName = "AIF.txt";
  dce.siConvType = 3;
  batchrules::SaveRecord((folder / "Config_dce_.txt").string(), batchrules::DceRecordLines(dce));
  batchrules::AslRecord asl;
  asl.prefix = "asl_";
  asl.tr = 4000;
  asl.pld = 1800;
  asl.moSource = 3;
  asl.moImageName = "M0.dcm";
  asl.normMethod = 3;
  asl.globalCBF = 50;
  batchrules::SaveRecord((folder / "Config_asl_.txt").string(), batchrules::AslRecordLines(asl));
}

// A buffer of three images (an ellipse and a polygon, none, a labelled
// rectangle), a region text and a segment file.
void Regions(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_region_files");
  // Builds one region that owns a copy of its points. Without points the array stays null and the
  // count is 0, so the two agree.
  auto item = [](int shape, const std::string &label, TRect bounds, std::vector<plat::TPoint> points) {
    auto r = std::make_unique<RoiBufferItem>();
    r->roiType = shape;
    r->label = label;
    r->bounds = bounds;
    r->pointCount = static_cast<int>(points.size());
    if (!points.empty()) {
      r->points = std::make_unique<plat::TPoint[]>(points.size());
      std::copy(points.begin(), points.end(), r->points.get());
    }
    return r;
  };
  RoiBufferList first, third;
  first.push_back(item(0, "first", {10, 20, 40, 60}, {}));
  first.push_back(item(2, "", {}, {{30, 30}, {90, 30}, {60, 80}}));
  third.push_back(item(1, "r", {100, 100, 150, 120}, {}));
  // One entry per image, null for an image without regions. The lists are only pointed to, so
  // first and third must stay alive through both calls.
  WriteAll(folder / "regions.buf", roifiles::BufferBytes(Size256, {}, {&first, nullptr, &third}));
  WriteAll(folder / "zoomed.buf",
           roifiles::BufferBytes(Size512, {true, 8, 8, 16, 16}, {nullptr, &third, &first}));
  std::string roi;
  for (const std::string &line : roifiles::RoiTextLines(Size256, {}, 2, {{30, 30}, {90, 30}, {60, 80}}))
    roi += line + "\r\n";
  WriteAll(folder / "polygon.roi", roi);
  roi.clear();
  // The same text form for shape 0, with two points instead of a polygon's corners and with the
  // zoom switched on.
  for (const std::string &line : roifiles::RoiTextLines(Size256, {true, 0, 0, 64, 64}, 0, {{20, 10}, {5, 6}}))
    roi += line + "\r\n";
  WriteAll(folder / "ellipse.roi", roi);
  WriteAll(folder / "points.seg", roifiles::SegBytes(Size256, {}, {{1, 2}, {3, 4}, {31, 31}}));
}

// Values lists as the dialog shows them, and the run's label list.
void Lists(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_value_lists");
  const std::vector<std::vector<double>> lists = {{0, 1000}, {0, 250, 500, 1000}, {10, 20.5, 0.0025, 1e4}};
  int n = 0;
  for (const auto &values : lists) {
    std::vector<std::string> lines;
    for (double v : values)
      lines.push_back(TValuesListRules::FormatValue(v));
    // The counter goes up before it is used, so the files are values1.txt to values3.txt.
    SaveLines(folder / ("values" + std::to_string(++n) + ".txt"), lines);
  }
  SaveLines(folder / "labels.txt", batchmisc::FSLabelEntries());
}

// The stored form of a four-direction table and one shipped vendor table.
void Gradients(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_gradient_config");
  GradConfigList list;
  // Four rows, because the gradient target stores its input under a name starting with 4 and reads
  // it for a slice of four images.
  for (const char *row : {"1, 0, 0", "0, 1, 0", "0, 0, 1", "0.707, 0.707, 0"})
    list.AppendRow(row);
  list.bValueText = "1000";
  GradConfigFiles::WriteLines((folder / "four.txt").string(), list.RememberLines());
  GradConfigFiles::InstallVendorTables();
  const fs::path shipped = DTIAttrib::GetInstance()->GetConfigurationPath(false);
  // Only the first table present on disk is copied, then the loop ends. Names without a file are
  // passed over, so with none installed four.txt is the only seed.
  for (const std::string &name : GradConfigFiles::VendorTableNames())
    if (fs::exists(shipped / name)) {
      WriteAll(folder / name, ReadAll(shipped / name));
      break;
    }
}

// A tensor series whose geometry the tracker takes.
class TensorSeries : public StubWinDomain {
public:
  // The sizes must agree with each other and with the loops in Tracts: 16 by 16 gives the 256
  // pixels, and getSliceCount gives the 3 slices.
  TensorSeries() : image(nullptr, "/fuzz/tensor.dcm") {
    image.width = image.height = 16;
    image.pixelCount = 256;
    image.parameters = std::make_unique<ImagePar>();
    image.parameters->pixelSpacingRow = image.parameters->pixelSpacingColumn = 1.5f;
    image.parameters->sliceSpacing = 3.0f;
  }
  nImage *getCurrentImage() override { return &image; }
  int getSliceCount() override { return 3; }
  std::string getRefSeriesInsUID() override { return "1.2.826.0.1.3680043.9.7.6"; }

private:
  nImage image;
};

// The streams of a straight tract, with and without the map values per point.
void Tracts(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_fiber_tracts");
  DTIAttrib &s = *DTIAttrib::GetInstance();
  s.FiberTrackingMinLength = 5;
  for (const bool attributes : {false, true}) {
    // The map flags are set before Init, and each pass starts with a new tracker because the last
    // one was deleted. After the loop both flags stay on.
    s.fDoDTI_TraceW_map = s.fDoDTI_eigenvalues_map = attributes;
    TensorSeries series;
    FiberTracker &t = FiberTracker::getInstance();
    t.Init(&series, &series);
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          // The tract is the single row y = 5 in slice 1, 16 voxels long. Its direction runs along
          // x with a value of 0.8; all other voxels point along z with 0.1, so the row stands out
          // from its surroundings.
          const bool tract = y == 5 && z == 1;
          const float along[3] = {1, 0, 0}, across[3] = {0, 0, 1};
          t.FillTensor(x, y, z, tract ? along : across, tract ? 0.8f : 0.1f);
          // Four values go in for each tract voxel, one call each. The first rises along the row
          // from 10 at x = 0 to 25 at x = 15, so neighbouring points can be told apart; the others
          // are constant.
          if (attributes && tract)
            for (float v : {10.0f + x, 1.0f, 2.0f, 3.0f})
              t.FillAttribute(x, y, z, v);
        }
    // A fixed seed keeps the random part of the tracking the same from run to run.
    t.SetRandomSeed(7);
    t.DoTracking(nullptr);
    t.FillOutputTracks();
    const auto *stream = t.GetOutput();
    if (stream)
      WriteAll(folder / (attributes ? "attributes.ftr" : "tract.ftr"),
               std::string(stream->begin(), stream->end()));
    // Deleted while series is still in scope, since Init was given its address. The stream belongs
    // to the tracker's output and has to be written before this.
    FiberTracker::deleteInstance();
  }
}

// The command port's lines as the command exchanges carry them, in pieces
// (a first byte without the high bit), and the control-peer list of a
// first start's settings with the peer addresses it is checked against.
void CommandLines(const fs::path &out) {
  const fs::path folder = Folder(out, "fuzz_command_lines");
  const fs::path exchanges = out / "fuzz_command_handler";
  if (fs::is_directory(exchanges))
    for (const auto &e : fs::directory_iterator(exchanges)) {
      std::string bytes = ReadAll(e.path());
      // The first byte of an exchange is replaced, not preceded. With 5 the line target's first
      // step is 1222621274, which gives a first piece of up to 465 bytes followed by taking lines.
      // Empty files stay empty.
      if (!bytes.empty())
        bytes[0] = '\x05';
      WriteAll(folder / e.path().filename(), bytes);
    }
  const std::string peers = ReceptorServiceAttrib().controlPeers;
  int n = 0;
  // The byte 0x80 sets the high bit that selects the peer check, and the newline is where the
  // target splits list from address. The addresses cover IPv4 and IPv6 loopback, the IPv4-mapped
  // form and a non-loopback one.
  for (const char *address : {"127.0.0.1", "::1", "::ffff:127.0.0.1", "10.1.2.3"})
    WriteAll(folder / ("peers" + std::to_string(++n)), "\x80" + peers + "\n" + address);
}

} // namespace

// Can be run again on the same output folder. A folder that cannot be created raises a filesystem
// error and ends the run there, leaving the seeds written so far.
void ReaderSeeds(const fs::path &out) {
  Meshes(out);
  Received(out);
  Designs(out);
  Records(out);
  Regions(out);
  Lists(out);
  Gradients(out);
  Tracts(out);
  CommandLines(out);
}

} // namespace fuzzseeds
