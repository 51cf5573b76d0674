// The program started as a user starts it, for an unattended perfusion run:
// no display, folders of its own; its exit code and its log.

#include "tagkit/tests/TestEnv.h"
#include "testsupport/DicomValidator.h"
#include "testsupport/OutputHash.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes just the identity and a position, without pixels, which is enough for a run that has to
// fail while sorting images into slices and scans.
void WriteMR(const std::string &path, int z) {
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(z)).c_str());
  // A failed ASSERT in a helper returns from the helper only; the calling test is marked as failed
  // but goes on.
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// One image of a small DSC series: a bolus passes an artery (the centre
// column) early and tissue later; the signal falls with the concentration.
void WriteDsc(const std::string &path, const std::string &series, int slice, int scan, int instance,
              const std::string &bodyPart = "") {
  const int size = 16;
  const double t = scan * 1.5; // s
  // The curve is zero up to the arrival and reaches exactly `peak` at s = 3, that is 4.5 seconds
  // later. The artery, arriving at 12 s, therefore peaks at 16.5 s (scan 11), and the tissue one
  // scan later.
  auto bolus = [](double t, double arrival, double peak) {
    if (t <= arrival)
      return 0.0;
    const double s = (t - arrival) / 1.5;
    return peak * std::pow(s / 3.0, 3.0) * std::exp(3.0 - s);
  };
  std::vector<Uint16> pixels(size * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The artery is column 8, rows 4 to 11. Tissue peaks rise with the column from 1.0 to 1.75,
      // so the maps computed from them are not uniform.
      const bool artery = x == size / 2 && y >= 4 && y < 12;
      const double c = artery ? bolus(t, 12.0, 6.0) : bolus(t, 13.5, 1.0 + 0.05 * x);
      // The noise is computed from position and scan instead of drawn at random, so each run gets
      // the same pixels; the test that compares hashes depends on this.
      const double noise = 4.0 * std::sin(0.7 * x + 1.3 * y + 2.1 * scan);
      // The lowest signal is at the artery's peak: 1000 * exp(-1.8) is about 165. Noise of at most
      // 4 cannot push it below zero, so the unsigned cast holds.
      pixels[y * size + x] = static_cast<Uint16>(std::lround(1000.0 * std::exp(-0.3 * c) + noise));
    }
  char text[32];
  // Integer division gives the whole seconds and odd scans add half a second: scan 3 becomes
  // 120004.500000. Scan 39 gives 58.5 s; scan 40 would write 60 seconds, so a series must stay
  // within 40 scans unless the minutes are carried too.
  std::snprintf(text, sizeof text, "1200%02d.%06d", scan * 3 / 2, (scan % 2) * 500000);
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_StudyInstanceUID, (series + ".1").c_str());
  ds->putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_PatientName, "Phantom^Dsc");
  ds->putAndInsertString(DCM_PatientID, "DSC1");
  ds->putAndInsertString(DCM_SeriesDescription, "DSC perfusion");
  // With no body part the element is left out altogether, not written empty.
  if (!bodyPart.empty())
    ds->putAndInsertString(DCM_BodyPartExamined, bodyPart.c_str());
  ds->putAndInsertString(DCM_SeriesNumber, "5");
  ds->putAndInsertString(DCM_InstanceNumber, std::to_string(instance).c_str());
  ds->putAndInsertString(DCM_AcquisitionTime, text);
  ds->putAndInsertString(DCM_ContentTime, text);
  ds->putAndInsertString(DCM_EchoTime, "30");
  ds->putAndInsertString(DCM_RepetitionTime, "1500");
  ds->putAndInsertString(DCM_FlipAngle, "90");
  // Scans count from 0 here, but temporal positions start at 1.
  ds->putAndInsertString(DCM_TemporalPositionIdentifier, std::to_string(scan + 1).c_str());
  ds->putAndInsertString(DCM_ImagePositionPatient, ("-60\\-60\\" + std::to_string(5 * slice)).c_str());
  ds->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  ds->putAndInsertString(DCM_SliceLocation, std::to_string(5 * slice).c_str());
  ds->putAndInsertString(DCM_PixelSpacing, "7.5\\7.5");
  ds->putAndInsertString(DCM_SliceThickness, "5");
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  ds->putAndInsertUint16(DCM_Rows, size);
  ds->putAndInsertUint16(DCM_Columns, size);
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 16);
  ds->putAndInsertUint16(DCM_HighBit, 15);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// The program's exit code; -1 when it did not end by itself within a minute.
// `environment` holds further NAME=value words for the program.
int RunProgram(const std::string &arguments, const std::string &scratch,
               const std::string &environment = "") {
  for (const char *sub : {"common", "config", "runtime"})
    fs::create_directories(scratch + "/" + sub);
  // A runtime directory under XDG rules must be accessible to its owner alone.
  fs::permissions(scratch + "/runtime", fs::perms::owner_all);
  fs::create_directories(scratch + "/case/here");
  // Started in a folder of the case: a log without an input folder goes beside it.
  const std::string command =
      "cd " + scratch +
      "/case/here && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VELM_COMMON_DIR=" + scratch +
      "/common XDG_CONFIG_HOME=" + scratch + "/config XDG_RUNTIME_DIR=" + scratch + "/runtime " +
      environment + " timeout 60 " VELM_PROGRAM " " + arguments + " >" + scratch + "/output.txt 2>&1";
  const int status = std::system(command.c_str());
  // `timeout` exits with 124 when it had to stop the program. Turning that into -1 keeps a hanging
  // program from passing the checks that only ask for a code above zero.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
    return -1;
  return WEXITSTATUS(status);
}

// A saved map file's data set, without what differs from run to run: its
// identifiers, dates and times.
void HashDataSet(velm_test::OutputHash &h, const std::string &path) {
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(path.c_str()).good()) << path;
  DcmDataset *ds = file.getDataset();
  // Walks the elements of the data set itself; the file's meta header is a separate object and
  // does not enter the hash.
  for (unsigned long i = 0; i < ds->card(); ++i) {
    DcmElement *e = ds->getElement(i);
    const DcmEVR vr = e->ident();
    // The element is skipped before its tag is hashed, so even the presence of an identifier, date
    // or time has no influence.
    if (vr == EVR_UI || vr == EVR_DA || vr == EVR_TM || vr == EVR_DT)
      continue;
    // The tag goes in ahead of the value, so the same value under another tag gives another hash.
    h.Value(e->getGTag()).Value(e->getETag());
    // Binary values as stored, the others as their text.
    void *values = nullptr;
    bool binary = true;
    switch (vr) {
    case EVR_OB:
      binary = e->getUint8Array(reinterpret_cast<Uint8 *&>(values)).good();
      break;
    case EVR_OW:
    case EVR_US:
    case EVR_SS:
      // Signed and unsigned types of one width share a getter, since only the stored bytes matter.
      // If a getter refuses the element, `binary` turns false and the text form is hashed instead.
      binary = e->getUint16Array(reinterpret_cast<Uint16 *&>(values)).good();
      break;
    case EVR_UL:
    case EVR_SL:
      binary = e->getUint32Array(reinterpret_cast<Uint32 *&>(values)).good();
      break;
    case EVR_FL:
    case EVR_OF:
      binary = e->getFloat32Array(reinterpret_cast<Float32 *&>(values)).good();
      break;
    case EVR_FD:
    case EVR_OD:
      binary = e->getFloat64Array(reinterpret_cast<Float64 *&>(values)).good();
      break;
    default:
      binary = false;
    }
    // An element without a value may give a null pointer although the call succeeded; it takes the
    // text path too.
    if (binary && values) {
      h.Bytes(values, e->getLength());
    } else {
      OFString text;
      e->getOFStringArray(text);
      h.Text(text.c_str());
    }
  }
}

// The run's log without its dates and times, and with the scratch folder
// named alike in every run.
std::string StableLog(std::string log, const std::string &scratch) {
  for (size_t at = log.find(scratch); at != std::string::npos; at = log.find(scratch, at))
    log.replace(at, scratch.size(), "<scratch>");
  // Erases from behind the label up to the line feed, which stays: "started at: <time>" keeps only
  // "started at:". A label that is not found is passed over, because a run ends as either
  // completed or terminated.
  for (const char *stamp : {"started at:", "completed at:", "terminated at:"}) {
    const size_t at = log.find(stamp);
    if (at != std::string::npos)
      log.erase(at + std::string(stamp).size(), log.find('\n', at) - at - std::string(stamp).size());
  }
  return log;
}

} // namespace

TEST(ProgramPerfusionRun, FailedRunsEndTheProgramWithAnErrorCode) {
  const std::string scratch = tagkit_test::NewPath("program");
  const std::string input = scratch + "/case/series";
  fs::create_directories(input);
  // 41 images alternate between two positions, 21 at one and 20 at the other, so no whole number
  // of scans fits both slices.
  for (int i = 0; i < 41; ++i)
    WriteMR(input + "/IM" + std::to_string(1000 + i), i % 2);

  const int uneven = RunProgram("-perf -ipath " + input, scratch);
  EXPECT_GT(uneven, 0) << tagkit_test::ReadAll(scratch + "/output.txt");
  // The log lies beside the input folder, in its parent.
  const std::string log = tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
  EXPECT_NE(log.find("Cannot determine number of slices / dynamic scans in image series:" + input + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\r\nVelmorane perfusion analysis terminated at: "), std::string::npos);

  // The old log is removed so that the next search cannot find text of the previous run.
  fs::remove(scratch + "/case/Velmorane_log.txt");
  // This run also shows that options are accepted with a slash and in capitals.
  EXPECT_GT(RunProgram("/PERF /ipath " + scratch + "/case/none", scratch), 0);
  EXPECT_NE(tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt").find("does not exist."),
            std::string::npos);

  // Loaded, but refused by the perfusion module: its message is logged, nothing is saved.
  const std::string still = scratch + "/case/still";
  fs::create_directories(still);
  // Three slices with a single scan each: the series can be sorted and loaded, but has no course
  // over time to analyse.
  for (int z = 0; z < 3; ++z)
    WriteDsc(still + "/IM" + std::to_string(z), "1.2.826.0.1.3680043.2.1125.78", z, 0, z + 1);
  EXPECT_GT(RunProgram("-perf -ipath " + still, scratch), 0);
  const std::string refused = tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
  EXPECT_NE(refused.find("\r\nPerfusion Module returned following error messages:\n\nToo few dynamic "
                         "timepoints for perfusion analysis\r\n"),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("\r\nFailed to generate perfusion series\r\n"), std::string::npos) << refused;
  // Without an output folder given, the source folder must still hold just the three files written
  // above.
  EXPECT_EQ(std::distance(fs::directory_iterator(still), fs::directory_iterator()), 3);
}

// A perfusion module that fails with what is no exception of the program: no
// dialog, a log that names the action, and the run's error code.
TEST(ProgramPerfusionRun, AFailingModuleEndsTheRunWithItsMessageInTheLog) {
  const std::string scratch = tagkit_test::NewPath("program-failing");
  const std::string still = scratch + "/case/still";
  fs::create_directories(still);
  for (int z = 0; z < 3; ++z)
    WriteDsc(still + "/IM" + std::to_string(z), "1.2.826.0.1.3680043.2.1125.79", z, 0, z + 1);
  // The same kind of input as in the refused run, but the modules come from the fixture folder
  // named in the environment, whose perfusion module fails.
  const int code = RunProgram("-perf -ipath " + still, scratch, "VELM_PLUGIN_DIR=" VELM_UI_FIXTURE_MODULES);
  const std::string log = tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
  // The exact code matters here: a crash or a timeout would give some other number and must not
  // pass for an orderly error exit.
  EXPECT_EQ(code, 2) << log << tagkit_test::ReadAll(scratch + "/output.txt");
  EXPECT_NE(
      log.find("\r\nPerfusion Module returned following error messages:\n\nBolusflow action 1: An unknown "
               "error occurred.\r\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("\r\nFailed to generate perfusion series\r\n"), std::string::npos) << log;
}

TEST(ProgramPerfusionRun, SavesEveryMapOfADscSeries) {
  const std::string scratch = tagkit_test::NewPath("program-dsc");
  const std::string input = scratch + "/case/series", output = scratch + "/maps";
  fs::create_directories(input);
  const int slices = 2, scans = 40;
  const std::string series = "1.2.826.0.1.3680043.2.1125.77";
  // Images are stored slice by slice, with 40 scans each, as IM1000 to IM1079. Starting at 1000
  // keeps all names equally long, so name order is also number order.
  for (int z = 0; z < slices; ++z)
    for (int t = 0; t < scans; ++t)
      WriteDsc(input + "/IM" + std::to_string(1000 + z * scans + t), series, z, t, z * scans + t + 1);

  // The settings file has to be in place before the program starts, so its folder is made here and
  // not left to RunProgram. The command line then gives the bare name, which the program finds in
  // its common folder.
  fs::create_directories(scratch + "/common");
  tagkit_test::WriteAll(scratch + "/common/dsc.ini", "[PerfusionSettings]\nfTissueScalingFactor=0.7\n");

  const int code = RunProgram("-perf -ipath " + input + " -opath " + output + " -ini dsc.ini -t 0", scratch);
  const std::string log = tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
  EXPECT_EQ(code, 0) << log << tagkit_test::ReadAll(scratch + "/output.txt");
  // Neighbouring scans are 1.5 s apart in the acquisition times that WriteDsc writes, and the
  // program has to derive its resolution from these.
  EXPECT_NE(
      log.find(
          "\r\nTemporal resolution read from dcm tag: Acquisition time (08,0032)\nTemp res set to: 1.5\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("\r\nSuccessfully generated 4 perfusion series.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nVelmorane perfusion analysis completed at: "), std::string::npos) << log;
  // One folder per map, named after it, with one image per slice holding the map.
  std::set<std::string> maps, allSeries;
  for (const auto &entry : fs::directory_iterator(output)) {
    const std::string name = entry.path().filename().string();
    maps.insert(name);
    EXPECT_NE(log.find("Saving perfusion series: " + name + " to directory: " + output + "/"),
              std::string::npos)
        << name;
    // Sets drop repeated values: one series identifier and two positions across a folder's files
    // mean that both slices belong to one series.
    std::set<std::string> positions, seriesUids;
    for (const auto &file : fs::directory_iterator(entry.path())) {
      DcmFileFormat read;
      ASSERT_TRUE(read.loadFile(file.path().c_str()).good()) << file.path();
      DcmDataset *ds = read.getDataset();
      OFString description, position, seriesUid;
      Uint16 rows = 0;
      const Uint16 *pixels = nullptr;
      unsigned long count = 0;
      EXPECT_TRUE(ds->findAndGetOFString(DCM_SeriesDescription, description).good());
      EXPECT_EQ(description.c_str(), name);
      EXPECT_TRUE(ds->findAndGetOFStringArray(DCM_ImagePositionPatient, position).good());
      positions.insert(position.c_str());
      EXPECT_TRUE(ds->findAndGetOFString(DCM_SeriesInstanceUID, seriesUid).good());
      seriesUids.insert(seriesUid.c_str());
      allSeries.insert(seriesUid.c_str());
      EXPECT_TRUE(ds->findAndGetUint16(DCM_Rows, rows).good());
      EXPECT_EQ(rows, 16);
      ASSERT_TRUE(ds->findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
      ASSERT_EQ(count, 16u * 16u);
      // More than two different values rules out a blank map and a plain two-level mask.
      EXPECT_GT(std::set<Uint16>(pixels, pixels + count).size(), 2u) << file.path();
    }
    EXPECT_EQ(seriesUids.size(), 1u) << name;
    EXPECT_EQ(positions, (std::set<std::string>{"-60\\-60\\0", "-60\\-60\\5"})) << name;
  }
  EXPECT_EQ(maps, (std::set<std::string>{"rBV map", "rBF map", "MTT map", "TTP Map"}));
  // Four different identifiers for four maps show that no two share a series; the next check shows
  // that none took over the identifier of the source.
  EXPECT_EQ(allSeries.size(), 4u);
  EXPECT_EQ(allSeries.count(series), 0u);

  // The run's own settings file is read, and not stored as the user's.
  const std::string userSettings = tagkit_test::ReadAll(scratch + "/config/Tessaro/Velmorane/Velmorane.ini");
  EXPECT_NE(log.find("\r\nReading perfusion configuration settings from: dsc.ini\n---"), std::string::npos)
      << log;
  EXPECT_EQ(userSettings.find("fTissueScalingFactor=0.7"), std::string::npos) << userSettings;

  // A map that cannot be written is not reported as saved; the others are.
  const std::string blocked = scratch + "/blocked";
  fs::create_directories(blocked);
  // The map's folder exists by name but leads into the proc file system, where no file can be
  // created. Unlike removed write permission, this also holds when the tests run as root.
  fs::create_directory_symlink("/proc/self/fdinfo", blocked + "/TTP Map");
  fs::remove(scratch + "/case/Velmorane_log.txt");
  // One map failing does not fail the run: the exit code stays 0 and the log counts three maps
  // instead of four.
  EXPECT_EQ(RunProgram("-perf -ipath " + input + " -opath " + blocked, scratch), 0);
  const std::string partial = tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
  EXPECT_NE(partial.find("\r\nFailed to save perfusion series: TTP Map\n"), std::string::npos) << partial;
  EXPECT_EQ(partial.find("Saving perfusion series: TTP Map"), std::string::npos) << partial;
  EXPECT_NE(partial.find("\r\nSuccessfully generated 3 perfusion series.\r\n"), std::string::npos) << partial;
}

// Every map of a run on a series of the head and on one without a body part,
// as the outside validator judges it: the source's body part is kept, and
// the orientation of the slices is named.
TEST(ProgramPerfusionRun, MapsPassTheValidator) {
  for (const std::string part : {"HEAD", ""}) {
    SCOPED_TRACE(part.empty() ? "no body part" : part);
    const std::string scratch = tagkit_test::NewPath("program-valid");
    const std::string input = scratch + "/case/series", output = scratch + "/maps";
    fs::create_directories(input);
    const int slices = 2, scans = 40;
    for (int z = 0; z < slices; ++z)
      for (int t = 0; t < scans; ++t)
        WriteDsc(input + "/IM" + std::to_string(1000 + z * scans + t), "1.2.826.0.1.3680043.2.1125.76", z, t,
                 z * scans + t + 1, part);
    ASSERT_EQ(RunProgram("-perf -ipath " + input + " -opath " + output, scratch), 0)
        << tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt");
    int files = 0;
    // Each map has its own folder, so the search goes down into the subfolders and skips the
    // folder entries themselves.
    for (const auto &entry : fs::recursive_directory_iterator(output)) {
      if (!entry.is_regular_file())
        continue;
      ++files;
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      EXPECT_EQ(velm_test::Joined(velm_test::ValidatorErrors(path)), "");
      DcmFileFormat read;
      ASSERT_TRUE(read.loadFile(path.c_str()).good());
      DcmDataset *ds = read.getDataset();
      OFString body, orientation;
      // The lookup succeeds only if the element exists, so a source without a body part must give
      // maps without one. `body` then stays empty and equals `part` in the next check as well.
      EXPECT_EQ(ds->findAndGetOFString(DCM_BodyPartExamined, body).good(), !part.empty());
      EXPECT_EQ(body.c_str(), part);
      // Laterality is expected exactly where the body part is missing.
      EXPECT_EQ(ds->tagExists(DCM_Laterality), part.empty());
      EXPECT_TRUE(ds->findAndGetOFStringArray(DCM_PatientOrientation, orientation).good());
      // WriteDsc lays rows along +x and columns along +y, which in patient coordinates point to
      // the left and to the back, hence L\P.
      EXPECT_EQ(orientation, "L\\P");
    }
    // Two slices for each of four maps. The count also keeps the test from passing when the loop
    // found nothing to validate.
    EXPECT_EQ(files, 8);
  }
}

// The maps and the log of unattended runs on a three-slice series, with the
// program's settings and with a settings file and threshold of the run's own.
TEST(ProgramPerfusionRun, MapsAndLogKeepTheirBits) {
  const std::string scratch = tagkit_test::NewPath("program-hash");
  const std::string input = scratch + "/case/series";
  fs::create_directories(input);
  const int slices = 3, scans = 40;
  for (int z = 0; z < slices; ++z)
    for (int t = 0; t < scans; ++t)
      WriteDsc(input + "/IM" + std::to_string(1000 + z * scans + t), "1.2.826.0.1.3680043.2.1125.79", z, t,
               z * scans + t + 1);
  fs::create_directories(scratch + "/common");
  tagkit_test::WriteAll(scratch + "/common/dsc.ini", "[PerfusionSettings]\nfTissueScalingFactor=0.7\n");
  // Both runs must give the same maps although the second has its own settings file and threshold;
  // only the logs differ. A deliberate change to the map values or log wording means new hashes
  // here.
  const struct {
    std::string arguments;
    const char *maps, *log;
  } runs[] = {{"", "0xcb0cfbab18e6599c", "0x706b51971cf5685f"},
              {" -ini dsc.ini -t 0", "0xcb0cfbab18e6599c", "0xba34b79997bf9da1"}};
  // With the kernels the processor picks, and with their default forms.
  for (const char *kernels : {"", "VELM_DEFAULT_KERNELS=1"})
    for (const auto &run : runs) {
      SCOPED_TRACE(kernels);
      const std::string output = scratch + "/maps";
      // The four runs share one output folder, so leftovers of the previous run would enter the
      // file count and the hash.
      fs::remove_all(output);
      fs::remove(scratch + "/case/Velmorane_log.txt");
      ASSERT_EQ(RunProgram("-perf -ipath " + input + " -opath " + output + run.arguments, scratch, kernels),
                0);
      // Directory iteration has no fixed order and the hash depends on order, so the files are
      // sorted by relative path first.
      std::map<std::string, std::string> files; // in name order
      for (const auto &entry : fs::recursive_directory_iterator(output))
        if (entry.is_regular_file())
          files[fs::relative(entry.path(), output).string()] = entry.path().string();
      velm_test::OutputHash maps;
      for (const auto &[name, path] : files) {
        // The relative name is hashed with the content, so maps that trade places are noticed
        // while the scratch path, which is not the same in each run, stays out.
        maps.Text(name);
        HashDataSet(maps, path);
      }
      const std::string log = StableLog(tagkit_test::ReadAll(scratch + "/case/Velmorane_log.txt"), scratch);
      // Four maps of three slices each. A separate count tells missing files apart from changed
      // content when the hash does not match.
      EXPECT_EQ(files.size(), 12u);
      EXPECT_EQ(maps.Hex(), run.maps) << run.arguments;
      // The cleaned log is printed on a mismatch, because a hash alone would not show which line
      // changed.
      EXPECT_EQ(velm_test::OutputHash().Text(log).Hex(), run.log) << run.arguments << "\n" << log;
    }
}
