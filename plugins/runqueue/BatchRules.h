#pragma once
// The plain rules of the batch window and its runner: how case folders are
// listed and matched, how file names are ordered, and how the Pre-process
// and Image conversion tabs are read into the batch settings. The window
// only wires its controls to these.

#include <functional>
#include <string>
#include <vector>

class TBatchAttrib;
struct DicomSaveInfo;

// The image file type of the batch runs; a tab's type combo index maps onto it.
enum FileType { Dicom = 0, Nifti = 1, Analyze = 2 };

namespace batchrules {

// "..\out" and "../out" name the same folder.
std::string NormalizeSeparators(const std::string &path);
// Case-blind comparison of names, as the file system lists them.
bool LessNoCase(const std::string &a, const std::string &b);
bool EqualsNoCase(const std::string &a, const std::string &b);
// The sub-folders of `folder` ("." and ".." left out), names sorted without
// regard to case; none when it cannot be listed.
std::vector<std::string> ListFolders(const std::string &folder);
// The plain files of `folder` whose names end in `extension` (case-blind;
// an empty extension takes all), sorted as ListFolders.
std::vector<std::string> ListFiles(const std::string &folder, const std::string &extension);
// The note of a case folder without images of the type; a series load
// names the DICOM files, a case search the DICOM images.
std::string NoFilesMessage(FileType type, bool loadSeries);

// Every folder below `base`: only the first level unless `includeSubdirs`,
// else the whole tree with parents before their children. `visited` is
// called with the running count of folders entered.
std::vector<std::string> ScanForDirectories(const std::string &base, bool includeSubdirs,
                                            const std::function<void(int)> &visited = {});
// The case folders named `name` (exactly, or containing it with
// `partialMatch`) among `listed`; the base itself when nothing was listed.
std::vector<std::string> MatchCaseFolders(const std::string &base, const std::vector<std::string> &listed,
                                          const std::string &name, bool partialMatch);

// The file-name order of the numeric custom sort: -1, 0 or 1. `a` and `b`
// are paths; `extension` is taken off each name; `sortChars` are the
// delimiter characters.
int CompareHere(const std::string &a, const std::string &b, const std::string &extension,
                const std::string &sortChars);
// Orders `files` as the settings ask: as listed, by case-blind text, or by
// CompareHere.
void OrderFiles(std::vector<std::string> &files, const TBatchAttrib &batch, const std::string &extension);

// "true" or "false".
std::string checkParam(bool value);
// Output type combo index to the image window's save format: 6 DICOM for 0, else 1 NIfTI.
int getOPFIleType(int index);
// The caption of the temporal smoothing box at track bar position `percent`.
std::string TempSmoothCaption(int percent);

// What the Pre-process tab shows and gives back.
struct PreProcessValues {
  bool spatialSmooth = false;
  bool gaussian = false;
  bool gauss3D = false;
  double kernelX = 2, kernelY = 2, kernelZ = 2;
  bool tempSmooth = false;
  int tempSmoothFactor = 50;
  bool useLowNoiseCutoff = false;
  double noiseLowCutoff = 20;
  bool noiseSeedGrow = false;
  bool removeSpikes = false;
  bool outliersToZero = true;
  double outlierPercent = 0; // shown as (1 - f) x 100 of the spike cut-off fraction f
  bool sortImageFiles = false;
  bool customFileSort = false;
  std::string sortChar = "#";
  bool sortDcm = true;
  bool sortFromDicomTime = false;
  bool saveImageQA = false;
};
PreProcessValues initPreProcessOptions(const TBatchAttrib &batch, float spikeCutoffFraction);
void setPreProcessAttrib(const PreProcessValues &values, TBatchAttrib &batch);

// What the Image conversion tab shows and gives back.
struct ImgConvValues {
  std::string ipSubDir;
  int ipType = 0; // combo index
  std::string ipExt = ".dcm";
  std::string opSubDir = "./";
  std::string opFileName = "filename";
  int opType = 1; // combo index: 0 DICOM, 1 NIfTI
  std::string patientId, birthDate, accessionNo, modality = "MR", seriesDescription, patientName;
  bool addRunningNo = true;
  int palette = 0;
  bool showColorbar = false;
  int winMin = 0;
};
// The tab as the window opens: the settings' types, folders, extension and
// name; the other controls keep their design values.
ImgConvValues initImgConvOptions(const TBatchAttrib &batch);
// The extension a type combo index gives: ".nii" for NIfTI, ".dcm" for DICOM.
std::string ExtensionForType(int typeIndex);
// Reads the tab into the settings (the Pre-process tab is read first by the
// caller). With DICOM output a fresh identity record replaces the old one.
void setImgConvAttrib(const ImgConvValues &values, TBatchAttrib &batch);
// Replaces the identity record of DICOM output with one made from the tab's fields.
void RebuildDicomAttr(const ImgConvValues &values, TBatchAttrib &batch);
// The refusal of the conversion's start, or empty when it may run.
std::string ImgConvRefusal(int caseFolders, const ImgConvValues &values);

// Frees the batch settings' identity record.
void ReleaseDicomAttr(TBatchAttrib &batch);

} // namespace batchrules
