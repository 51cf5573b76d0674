#pragma once
// The rules of the file-manager dialogs without their widgets: the header
// edit dialog's eight rows and its "Anonymize" values, the new-series
// dialog's modality choice, the block selection of the advanced selection
// dialog, the parameter lists and choices of the image selection dialog and
// the volume question of a multi-volume file.

#include "pixstore/ImagePar.h"

#include <array>
#include <string>
#include <vector>

class nImage;

// The replacement values of the anonymised export. The header edit dialog
// edits its first eight strings, row by row.
struct AnonymizeInfo {
  std::string PatNam;
  std::string PatID;
  std::string BirthDate;
  std::string PatAddr;
  std::string AccNo;
  std::string SerDesc;
  std::string StuDesc;
  std::string ImCom;
};

// ---- Header edit ("Dicom Edit")

struct DicomEditRow {
  const char *tag;         // "0010,0010"
  const char *description; // "Patient name:"
  const char *edit;        // the edit box's name
};
constexpr int kDicomEditRowCount = 8;
const std::array<DicomEditRow, kDicomEditRowCount> &DicomEditRows();

// One value per row; absent where the record has no such attribute (its row
// is then shown empty and disabled and never written back).
using DicomEditValues = std::array<OptText, kDicomEditRowCount>;
using DicomEditTexts = std::array<std::string, kDicomEditRowCount>;
DicomEditValues DicomEditFrom(const ImagePar &attributes);
DicomEditValues DicomEditFrom(const AnonymizeInfo &info);
// OK: each text into its attribute where the attribute exists.
void DicomEditApply(const DicomEditTexts &texts, ImagePar &attributes);
// OK: all eight texts.
void DicomEditApply(const DicomEditTexts &texts, AnonymizeInfo &info);
// "Anonymize": the typical replacement values; an Analyze image also loses
// its series description.
void DicomEditAnonymize(DicomEditTexts &texts, ImageFileType fileType);
// The warning tip shown after "Anonymize", and its key.
extern const char *const kAnonymizeTipKey;
extern const char *const kAnonymizeTipText;

// ---- New series ("Create new DICOM series")

const std::vector<std::string> &NewSeriesModalities();   // "MR" ... "OT"
const std::vector<std::string> &NewSeriesCompressions(); // "None" ... "RLE"
// The modality item for a record's modality: an exact match, else "OT".
int NewSeriesModalityIndex(const std::string &modality);

// ---- Advanced selection (blocks of images)

// Clears `count` flags, then flags blocks of `block` images separated by
// `skip` images from index `first` up to (not including) `last`; every
// value is cut towards zero. Returns "" or the message that discarded the
// selection (every flag then stays false).
std::string AdvancedBlockSelection(bool *selection, int count, double block, double skip, double first,
                                   double last);

// ---- Image selection (by position and acquisition parameters)

// The six parameter lists, each starting with "All", values in order of
// first appearance.
struct ImageSelectionLists {
  std::vector<std::string> echo{"All"}, imageTime{"All"}, acqTime{"All"}, x{"All"}, y{"All"}, z{"All"};
};
ImageSelectionLists ImageSelectionParameterLists(const std::vector<nImage *> &images);

// The choices of the dialog: every `every`-th image (1 for "All") from the
// 1-based image `start`, and one entry of each list (0 "All").
struct ImageSelectionChoice {
  int every = 1, start = 1;
  int echo = 0, imageTime = 0, acqTime = 0, x = 0, y = 0, z = 0;
};
// The flag of every image of the list: true where the image passes every choice.
void ImageSelectionApply(const std::vector<nImage *> &images, const ImageSelectionLists &lists,
                         const ImageSelectionChoice &choice, bool *selection);

// ---- Multi-volume question

// "Select volume to load [1..4] :"
std::string MultiVolumeLabel(int volumeCount);
