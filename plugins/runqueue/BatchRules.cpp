#include "plugins/runqueue/BatchRules.h"

#include "io/DicomSaveInfo.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace batchrules {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool EndsWithNoCase(const std::string &name, const std::string &tail) {
  return name.size() >= tail.size() && EqualsNoCase(name.substr(name.size() - tail.size()), tail);
}

std::vector<std::string> List(const std::string &folder, bool folders, const std::string &extension) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    const bool isFolder = it->is_directory(typeError);
    if (folders != isFolder || (!folders && !it->is_regular_file(typeError)))
      continue;
    std::string name = it->path().filename().string();
    if (!folders && !EndsWithNoCase(name, extension))
      continue;
    names.push_back(std::move(name));
  }
  // Names equal but for case keep one order.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return LessNoCase(a, b) || (EqualsNoCase(a, b) && a < b);
  });
  return names;
}

// A whole decimal integer, as the name's text reads.
bool ReadInt(const std::string &text, long long &value) {
  if (text.empty())
    return false;
  const char *first = text.data(), *last = text.data() + text.size();
  if (*first == '+')
    ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

int Compare3(long long a, long long b) { return a < b ? -1 : (a == b ? 0 : 1); }

int CompareText(const std::string &a, const std::string &b) {
  const std::string la = Lower(a), lb = Lower(b);
  return la < lb ? -1 : (la == lb ? 0 : 1);
}

std::string NameWithoutExtension(const std::string &path, const std::string &extension) {
  std::string name = fs::path(path).filename().string();
  if (!extension.empty()) {
    const auto at = name.find(extension);
    if (at != std::string::npos)
      name.erase(at, extension.size());
  }
  return name;
}

} // namespace

std::string NormalizeSeparators(const std::string &path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool LessNoCase(const std::string &a, const std::string &b) { return Lower(a) < Lower(b); }
bool EqualsNoCase(const std::string &a, const std::string &b) { return Lower(a) == Lower(b); }

std::vector<std::string> ListFolders(const std::string &folder) { return List(folder, true, {}); }

std::vector<std::string> ListFiles(const std::string &folder, const std::string &extension) {
  return List(folder, false, extension);
}

std::vector<std::string> ScanForDirectories(const std::string &base, bool includeSubdirs,
                                            const std::function<void(int)> &visited) {
  std::vector<std::string> out;
  int count = 0;
  // Depth first, parents before children; without sub-folders only the first level.
  std::function<void(const std::string &, int)> scan = [&](const std::string &folder, int depth) {
    if (depth > 0 && !includeSubdirs)
      return;
    ++count;
    if (visited)
      visited(count);
    for (const std::string &name : ListFolders(folder)) {
      const std::string child = folder + "/" + name;
      out.push_back(child);
      scan(child, depth + 1);
    }
  };
  scan(base, 0);
  return out;
}

std::vector<std::string> MatchCaseFolders(const std::string &base, const std::vector<std::string> &listed,
                                          const std::string &name, bool partialMatch) {
  if (listed.empty())
    return {base};
  std::vector<std::string> cases;
  for (const std::string &path : listed) {
    const std::string last = path.substr(path.find_last_of('/') + 1);
    if (last == name || (partialMatch && last.find(name) != std::string::npos))
      cases.push_back(path);
  }
  return cases;
}

int CompareHere(const std::string &a, const std::string &b, const std::string &extension,
                const std::string &sortChars) {
  const std::string na = NameWithoutExtension(a, extension), nb = NameWithoutExtension(b, extension);
  long long ia = 0, ib = 0;
  if (ReadInt(na, ia) && ReadInt(nb, ib))
    return Compare3(ia, ib);
  const auto pa = sortChars.empty() ? std::string::npos : na.find_last_of(sortChars);
  const auto pb = sortChars.empty() ? std::string::npos : nb.find_last_of(sortChars);
  if (pa == std::string::npos || pb == std::string::npos)
    return CompareText(na, nb);
  const std::string ta = na.substr(pa + 1), tb = nb.substr(pb + 1);
  if (ReadInt(ta, ia) && ReadInt(tb, ib))
    return Compare3(ia, ib);
  return CompareText(ta, tb);
}

void OrderFiles(std::vector<std::string> &files, const TBatchAttrib &batch, const std::string &extension) {
  if (files.empty() || !batch.bSortImageFiles)
    return;
  if (!batch.bDoCustomFileSort)
    std::stable_sort(files.begin(), files.end(), LessNoCase);
  else
    std::stable_sort(files.begin(), files.end(), [&](const std::string &a, const std::string &b) {
      return CompareHere(a, b, extension, batch.sFileSortChar) < 0;
    });
}

std::string checkParam(bool value) { return value ? "true" : "false"; }

int getOPFIleType(int index) { return index != 0 ? 1 : 6; }

std::string TempSmoothCaption(int percent) { return "Temporal smoothing (" + std::to_string(percent) + "%)"; }

PreProcessValues initPreProcessOptions(const TBatchAttrib &b, float spikeCutoffFraction) {
  PreProcessValues v;
  v.spatialSmooth = b.bSpatialSmooth;
  v.gaussian = b.bGaussSmooth;
  v.gauss3D = b.bGauss3D;
  v.kernelX = b.fKernelX;
  v.kernelY = b.fKernelY;
  v.kernelZ = b.fKernelZ;
  v.tempSmooth = b.bTempSmooth;
  v.tempSmoothFactor = b.iTempSmoothFactor;
  v.useLowNoiseCutoff = b.bUseLowNoiseCutoff;
  v.noiseLowCutoff = b.iNoiseLowCutoff;
  v.noiseSeedGrow = b.bNoiseSeedGrow;
  v.removeSpikes = b.bRemoveSpikes;
  v.outliersToZero = b.bSetOutlToZero;
  v.outlierPercent = (1.0 - double(spikeCutoffFraction)) * 100.0;
  v.sortImageFiles = b.bSortImageFiles;
  v.customFileSort = b.bDoCustomFileSort;
  v.sortChar = b.sFileSortChar;
  v.sortDcm = b.bSortDcm;
  v.sortFromDicomTime = b.bSortFromDicomTime;
  v.saveImageQA = b.bSaveImageQA;
  return v;
}

void setPreProcessAttrib(const PreProcessValues &v, TBatchAttrib &b) {
  b.bRemoveSpikes = v.removeSpikes;
  b.bSetOutlToZero = v.outliersToZero;
  b.bSpatialSmooth = v.spatialSmooth;
  b.bTempSmooth = v.tempSmooth;
  b.bGaussSmooth = v.gaussian && v.spatialSmooth;
  if (b.bGaussSmooth && b.bSpatialSmooth) {
    b.bGauss3D = v.gauss3D;
    b.fKernelX = float(v.kernelX);
    b.fKernelY = float(v.kernelY);
    b.fKernelZ = float(v.kernelZ);
  }
  if (b.bTempSmooth)
    b.iTempSmoothFactor = v.tempSmoothFactor;
  b.bUseLowNoiseCutoff = v.useLowNoiseCutoff;
  b.iNoiseLowCutoff = int(v.noiseLowCutoff);
  b.bNoiseSeedGrow = v.noiseSeedGrow;
  b.bSortImageFiles = v.sortImageFiles;
  b.bDoCustomFileSort = v.customFileSort;
  b.bSortFromDicomTime = v.sortFromDicomTime;
  b.bSortDcm = v.sortDcm;
  b.sFileSortChar = v.sortChar;
  b.bSaveImageQA = v.saveImageQA;
}

ImgConvValues initImgConvOptions(const TBatchAttrib &b) {
  ImgConvValues v;
  v.ipType = b.imgConvIpFileType;
  v.opSubDir = b.sImgConvOpSubDir;
  v.ipSubDir = b.sImgConvIpSubDir;
  v.ipExt = ExtensionForType(v.ipType);
  v.opFileName = b.sImgConvPrefix;
  v.opType = b.imgConvOpFileType == 6 ? 0 : 1;
  return v;
}

std::string ExtensionForType(int typeIndex) { return typeIndex == 1 ? ".nii" : ".dcm"; }

void ReleaseDicomAttr(TBatchAttrib &b) {
  delete b.pDicomAttr;
  b.pDicomAttr = nullptr;
}

void setImgConvAttrib(const ImgConvValues &v, TBatchAttrib &b) {
  b.sImgConvIpSubDir = v.ipSubDir;
  b.imgConvIpFileType = v.ipType;
  b.sImgConvExt = v.ipExt;
  b.sImgConvOpSubDir = v.opSubDir;
  b.sImgConvPrefix = v.opFileName;
  b.imgConvOpFileType = getOPFIleType(v.opType);
  b.bAddRunNo = v.addRunningNo;
  b.iImgConvPalette = v.palette;
  b.iImgConvWinMin = v.winMin;
  GeneralSettings::GetInstance()->ShowColorbarOnSave = v.showColorbar;
  if (b.imgConvOpFileType == 6)
    RebuildDicomAttr(v, b);
}

void RebuildDicomAttr(const ImgConvValues &v, TBatchAttrib &b) {
  ReleaseDicomAttr(b);
  auto *info = new DicomSaveInfo;
  info->patientId = v.patientId;
  info->patientBirthDate = v.birthDate;
  info->accessionNumber = v.accessionNo;
  info->modality = v.modality;
  info->seriesDescription = v.seriesDescription;
  info->patientName = v.patientName;
  b.pDicomAttr = info;
}

std::string ImgConvRefusal(int caseFolders, const ImgConvValues &v) {
  if (caseFolders == 0)
    return "No image directories detected";
  if (v.ipType == v.opType)
    return "Input and output file format are the same.\nNothing to do...";
  if (v.opFileName.empty())
    return "Output filename not defined. Please specify.";
  return {};
}

std::string NoFilesMessage(FileType type, bool loadSeries) {
  switch (type) {
  case Dicom:
    return loadSeries
               ? "\nThe selected directory does not contain DICOM files with specified file extension or "
                 "the DICOM files cannot be interpreted.\nMake sure that correct dicom directoy and file "
                 "extension is specified: "
               : "\nThe selected directory does not contain DICOM images with specified file "
                 "extension.\nMake sure that correct dicom directoy and file extension is specified: ";
  case Nifti:
    return "\nNo NIFTI images found in directory: ";
  default:
    return "\nNo ANALYZE images found in directory: ";
  }
}

} // namespace batchrules
