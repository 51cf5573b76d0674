/*
 * Keeps one settings object per window domain in a process-wide map and copies preferences between
 * those objects and a single ini section. GetInstance creates an object with its defaults and
 * reads nothing, so a caller that wants stored values has to load them itself. Saving happens on
 * request and again whenever an object is destroyed. As the objects share one section, the values
 * written last are the ones a later load finds.
 */
#include "plugins/actmap/BOLDAttrib.h"

#include "platform/rtl/Variant.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

bool BOLDAttrib::ViewContrastsInMPR = true;

namespace {

const char *const kSection = "BOLDSettings";

// Guards the map and the pointer to it, not the fields of the objects inside.
std::mutex gInstancesLock;
// Created on first use and destroyed by ClearInstances.
std::map<WinDomainInterface *, std::unique_ptr<BOLDAttrib>> *gInstances = nullptr;

} // namespace

BOLDAttrib::BOLDAttrib() {
  DesignInSecons = DefaultDesignInSecons;
  SpatialSmoothingDim = DefaultSpatialSmoothingDim;
}

BOLDAttrib::~BOLDAttrib() { SaveToFile(); }

BOLDAttrib *BOLDAttrib::GetInstance(WinDomainInterface *domain) {
  std::lock_guard<std::mutex> guard(gInstancesLock);
  if (!gInstances)
    gInstances = new std::map<WinDomainInterface *, std::unique_ptr<BOLDAttrib>>();
  // operator[] adds an empty slot for a new domain, which is then filled. The object lives on the
  // heap, so the returned pointer stays valid while other domains are added, up to ClearInstances.
  auto &slot = (*gInstances)[domain];
  if (!slot)
    slot = std::make_unique<BOLDAttrib>();
  return slot.get();
}

void BOLDAttrib::ClearInstances() {
  std::map<WinDomainInterface *, std::unique_ptr<BOLDAttrib>> *instances;
  {
    // The map is detached under the lock and saved and deleted outside it, so the file is not
    // written with the lock held. A GetInstance that comes later starts a new map with default
    // objects.
    std::lock_guard<std::mutex> guard(gInstancesLock);
    instances = gInstances;
    gInstances = nullptr;
  }
  if (!instances)
    return;
  for (auto &entry : *instances)
    entry.second->SaveToFile();
  // The destructors write once more, as each object does when it goes.
  delete instances;
}

void BOLDAttrib::LoadParams() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  ini.loadValue("SliceTimeInterleaved", SliceTimeInterleaved);
  ini.loadValue("SliceTimeAscending", SliceTimeAscending);
  ini.loadValue("SliceTimeOdd", SliceTimeOdd);
  ini.loadValue("SpatialSmoothingDim", SpatialSmoothingDim);
  ini.loadValue("HrfLenSec", HrfLenSec);
  ini.loadValue("HrfPeak1", HrfPeak1);
  ini.loadValue("HrfFwhm1", HrfFwhm1);
  ini.loadValue("HrfPeak2", HrfPeak2);
  ini.loadValue("HrfFwhm2", HrfFwhm2);
  ini.loadValue("HrfDip", HrfDip);
  ini.loadValue("TValueThresholdAll", TValueThresholdAll);
  ini.loadValue("DesignInSecons", DesignInSecons);
}

void BOLDAttrib::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  // This field is static, so loading it through one object changes it for all of them.
  ini.loadValue("ViewContrastsInMPR", ViewContrastsInMPR);
}

void BOLDAttrib::SaveToFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  ini.saveValue("SliceTimeInterleaved", SliceTimeInterleaved);
  ini.saveValue("SliceTimeAscending", SliceTimeAscending);
  ini.saveValue("SliceTimeOdd", SliceTimeOdd);
  ini.saveValue("SpatialSmoothingDim", SpatialSmoothingDim.c_str());
  ini.saveValue("HrfLenSec", HrfLenSec);
  ini.saveValue("HrfPeak1", HrfPeak1);
  ini.saveValue("HrfFwhm1", HrfFwhm1);
  ini.saveValue("HrfPeak2", HrfPeak2);
  ini.saveValue("HrfFwhm2", HrfFwhm2);
  ini.saveValue("HrfDip", HrfDip);
  ini.saveValue("TValueThresholdAll", TValueThresholdAll);
  ini.saveValue("DesignInSecons", DesignInSecons);
  ini.saveValue("ViewContrastsInMPR", ViewContrastsInMPR);
  // Comes last, so that the section is written with the values set above.
  ini.writeSection();
}

void BOLDAttrib::ResetHRFParams() {
  // Changes the object only; the stored values follow at the next save.
  HrfLenSec = DefaultHrfLenSec;
  HrfPeak1 = DefaultHrfPeak1;
  HrfFwhm1 = DefaultHrfFwhm1;
  HrfPeak2 = DefaultHrfPeak2;
  HrfFwhm2 = DefaultHrfFwhm2;
  HrfDip = DefaultHrfDip;
}

void BOLDAttrib::CleanUpSelected() {
  // None of the fields reset here is among the saved keys, so stored preferences are untouched.
  GlmOn = false;
  TemporalOn = false;
  MotionOn = false;
  PreProcOn = false;
  SliceTimeOn = false;
  SmoothOn = false;
  HpWavelength = DefaultHpWavelength;
  Volumes = 0;
  RepetitionTime = 0.0;
  VolumeEndOffset = 0;
  VolumeStartOffset = 0;
  VoxelThresholdOn = true;
  MinDynScans = 25;
}

void BOLDAttrib::CleanUp() {
  // Extends the reset to the accuracy and the smoothing widths, which CleanUpSelected alone leaves
  // as they are.
  CleanUpSelected();
  Accuracy = DefaultAccuracy;
  FwhmX = FwhmY = FwhmZ = 0.0;
  FwhmXSet = FwhmYSet = FwhmZSet = 0.0;
}

std::string BOLDAttrib::GetDesignPath() {
  const std::string path = filesFolders::getCommonVelmoraneFolder() + "BOLD_Designs/";
  std::error_code ec;
  // A folder that cannot be made is reported by whoever reads or writes it.
  std::filesystem::create_directories(path, ec);
  return path;
}
