/*
 * Applies the dialogs' rules to plain values, with no widget involved. The header edit runs from a
 * record through DicomEditFrom to texts and back through DicomEditApply, with the row index as the
 * only link between the tables. Image selection first collects the distinct values into lists; the
 * choices are positions in those lists, and ImageSelectionApply formats each image's values again
 * through ValuesOf and compares the texts. The lists passed to it must therefore come from the
 * same formatting.
 */
#include "seriesdesk/SeriesDialogsForms.h"

#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

using Member = OptText ImagePar::*;
// The order must match kInfo, the Row enum and DicomEditRows(). Index 2, for example, is the birth
// date in all four, so moving an entry in one table alone would write texts into the wrong
// attribute.
const std::array<Member, kDicomEditRowCount> kAttributes = {
    &ImagePar::patientName,      &ImagePar::patientId,       &ImagePar::patientBirthDate,
    &ImagePar::patientAddress,   &ImagePar::accessionNumber, &ImagePar::seriesDescription,
    &ImagePar::studyDescription, &ImagePar::imageComments};

using InfoMember = std::string AnonymizeInfo::*;
const std::array<InfoMember, kDicomEditRowCount> kInfo = {
    &AnonymizeInfo::PatNam, &AnonymizeInfo::PatID,   &AnonymizeInfo::BirthDate, &AnonymizeInfo::PatAddr,
    &AnonymizeInfo::AccNo,  &AnonymizeInfo::SerDesc, &AnonymizeInfo::StuDesc,   &AnonymizeInfo::ImCom};

enum Row { PName, PatID, PBD, PAddress, AccessionNo, SeriesDescr, StudyDescr, ImComment };

// A number read the way the position texts are read: the text as a whole,
// else not a number.
bool ReadFloat(const std::string &text, double &value) {
  // The finite test also turns away a parsed infinity or NaN, which could not serve as a position.
  return plat::TryStrToFloat(text, value) && std::isfinite(value);
}

void AddOnce(std::vector<std::string> &list, const std::string &value) {
  if (std::find(list.begin(), list.end(), value) == list.end())
    list.push_back(value);
}

// X, Y and Z of a position text "x\y\z": the first, second and rest part.
bool PositionParts(const ImagePar &p, std::array<std::string, 3> &out) {
  // On failure some entries of out may already be written, so callers must look at the result
  // before using them.
  if (!p.imagePositionText)
    return false;
  const std::string &text = *p.imagePositionText;
  const size_t a = text.find('\\');
  if (a == std::string::npos)
    return false;
  const size_t b = text.find('\\', a + 1);
  if (b == std::string::npos)
    return false;
  // The third part takes everything after the second backslash, so a text with four components
  // leaves a backslash in it and fails as a number.
  const std::string parts[3] = {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
  for (int k = 0; k < 3; ++k) {
    double v = 0;
    if (!ReadFloat(parts[k], v))
      return false;
    // Formatting the parsed number again gives equal numbers equal texts: "1.50" and "1.5" become
    // one list entry and match each other in Passes.
    out[static_cast<size_t>(k)] = plat::FloatToStr(v);
  }
  return true;
}

struct ImageValues {
  std::string echo, imageTime, acqTime;
  bool hasImageTime = false, hasAcqTime = false, hasPosition = false;
  std::array<std::string, 3> position;
};

ImageValues ValuesOf(const nImage *image) {
  ImageValues v;
  // A null image or one without parameters yields empty values with every has flag false.
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  if (!p)
    return v;
  v.echo = std::to_string(p->echoNumber);
  v.hasPosition = PositionParts(*p, v.position);
  if (p->contentTime) {
    v.hasImageTime = true;
    v.imageTime = *p->contentTime;
  }
  if (p->acquisitionTime) {
    v.hasAcqTime = true;
    v.acqTime = *p->acquisitionTime;
  }
  return v;
}

// Whether a value passes the chosen entry of its list (entry 0 is "All").
bool Passes(const std::vector<std::string> &list, int chosen, bool has, const std::string &value) {
  // An index beyond the list counts as "All", so a stale choice filters nothing instead of reading
  // past the end.
  if (chosen <= 0 || chosen >= static_cast<int>(list.size()))
    return true;
  // An image that lacks the attribute fails as soon as a particular value is chosen.
  return has && list[static_cast<size_t>(chosen)] == value;
}

} // namespace

const char *const kAnonymizeTipKey = "AnonymizeEditHeader";
const char *const kAnonymizeTipText =
    "WARNING!\n\n"
    "This option only anonymizes the fields that you can edit in this window.\n"
    "\nAll other fields in the header are left unchanged, and can therefore still contain"
    " potentialy sensitive information.";

const std::array<DicomEditRow, kDicomEditRowCount> &DicomEditRows() {
  static const std::array<DicomEditRow, kDicomEditRowCount> rows = {{
      {"0010,0010", "Patient name:", "PNameEdit"},
      {"0010,0020", "Patient ID:", "PatIDEdit"},
      {"0010,0030", "P birth date (YYYYMMDD):", "PBDEdit"},
      {"0010,1040", "Patient Address:", "PAddressEdit"},
      {"0008,0050", "Accession number:", "AccessionNoEdit"},
      {"0008,103E", "Series description:", "SeriesDescrEdit"},
      {"0008,1030", "Study description:", "StudyDescrEdit"},
      {"0020,4000", "Image comments:", "ImCommentEdit"},
  }};
  return rows;
}

DicomEditValues DicomEditFrom(const ImagePar &attributes) {
  DicomEditValues values;
  for (size_t r = 0; r < values.size(); ++r)
    values[r] = attributes.*kAttributes[r];
  return values;
}

DicomEditValues DicomEditFrom(const AnonymizeInfo &info) {
  DicomEditValues values;
  for (size_t r = 0; r < values.size(); ++r)
    values[r] = info.*kInfo[r];
  return values;
}

void DicomEditApply(const DicomEditTexts &texts, ImagePar &attributes) {
  // The condition tests whether the attribute holds a value; an absent one stays absent even if
  // its text is filled in.
  for (size_t r = 0; r < texts.size(); ++r)
    if (OptText &value = attributes.*kAttributes[r])
      value = texts[r];
}

void DicomEditApply(const DicomEditTexts &texts, AnonymizeInfo &info) {
  for (size_t r = 0; r < texts.size(); ++r)
    info.*kInfo[r] = texts[r];
}

// Changes only the texts; the record keeps its values until DicomEditApply is called with them.
void DicomEditAnonymize(DicomEditTexts &texts, ImageFileType fileType) {
  texts[PName] = "Anonymous";
  texts[PatID] = "0";
  texts[PAddress] = "Unknown";
  texts[PBD] = "19000101";
  texts[AccessionNo] = "1";
  if (fileType == FT_ANALYZE)
    texts[SeriesDescr].clear();
}

const std::vector<std::string> &NewSeriesModalities() {
  static const std::vector<std::string> items{"MR", "CT", "NM", "US", "OT"};
  return items;
}

const std::vector<std::string> &NewSeriesCompressions() {
  static const std::vector<std::string> items{"None", "JPEG - Lossless", "JPEG - Lossy", "RLE"};
  return items;
}

int NewSeriesModalityIndex(const std::string &modality) {
  const std::vector<std::string> &items = NewSeriesModalities();
  // The loop leaves out the last item because that is the fallback: "CT" gives 1, while "OT" and
  // an unlisted "PT" both end at 4.
  for (size_t i = 0; i + 1 < items.size(); ++i)
    if (items[i] == modality)
      return static_cast<int>(i);
  return static_cast<int>(items.size()) - 1;
}

// Walks the range with a counter that restarts after each block and its gap. With count 10, block
// 2, skip 3, first 1 and last 10 the period is 5, and indexes 1, 2, 6 and 7 are flagged.
std::string AdvancedBlockSelection(bool *selection, int count, double blockValue, double skipValue,
                                   double firstValue, double lastValue) {
  if (!selection || count < 0)
    return {};
  std::fill(selection, selection + count, false);
  // NaN and infinity become 0, since converting them to an integer is undefined.
  auto whole = [](double v) { return std::isfinite(v) ? static_cast<long long>(std::trunc(v)) : 0LL; };
  const long long block = whole(blockValue);
  if (block > count)
    return "Block length cannot be > total number of images.\nSelection discarded";
  // Indexes outside the list are not walked: the bounds of the spin boxes
  // keep them inside, a caller's values need not.
  const long long first = std::max(0LL, whole(firstValue));
  const long long last = std::min<long long>(count, whole(lastValue));
  // Compares the values before clamping. First 12 and last 20 in a list of 10 is therefore no
  // error; the loop just finds nothing to walk.
  if (whole(firstValue) >= whole(lastValue))
    return "Invalid selection.";
  const long long period = block + std::max(0LL, whole(skipValue));
  // Block 0 with skip 0 has no period to repeat, so it ends here with no flag set and no message.
  if (period <= 0)
    return {};
  long long c = 0;
  for (long long i = first; i < last; ++i) {
    if (c < block)
      selection[i] = true;
    if (++c >= period)
      c = 0;
  }
  return {};
}

ImageSelectionLists ImageSelectionParameterLists(const std::vector<nImage *> &images) {
  ImageSelectionLists lists;
  for (const nImage *image : images) {
    if (!image || !image->GetImageParameters())
      continue;
    const ImageValues v = ValuesOf(image);
    AddOnce(lists.echo, v.echo);
    // The three coordinates enter their lists together or not at all, yet each list drops its own
    // duplicates, so equal indexes in x, y and z need not belong to one image.
    if (v.hasPosition) {
      AddOnce(lists.x, v.position[0]);
      AddOnce(lists.y, v.position[1]);
      AddOnce(lists.z, v.position[2]);
    }
    if (v.hasImageTime)
      AddOnce(lists.imageTime, v.imageTime);
    if (v.hasAcqTime)
      AddOnce(lists.acqTime, v.acqTime);
  }
  return lists;
}

void ImageSelectionApply(const std::vector<nImage *> &images, const ImageSelectionLists &lists,
                         const ImageSelectionChoice &choice, bool *selection) {
  if (!selection)
    return;
  // A step below 1 becomes 1, which keeps the modulo below from dividing by zero, and the 1-based
  // start becomes an index.
  const int every = std::max(1, choice.every);
  const int start = std::max(1, choice.start) - 1;
  for (size_t i = 0; i < images.size(); ++i) {
    const int index = static_cast<int>(i);
    // Every 3 from start 2 keeps indexes 1, 4 and 7, the images 2, 5 and 8. The comparison with
    // start is needed because a negative multiple also leaves remainder 0.
    bool keep = index >= start && (index - start) % every == 0;
    // An image without parameters is judged by the step alone, whatever the list choices are.
    if (keep && images[i] && images[i]->GetImageParameters()) {
      const ImageValues v = ValuesOf(images[i]);
      keep = Passes(lists.echo, choice.echo, true, v.echo) &&
             Passes(lists.imageTime, choice.imageTime, v.hasImageTime, v.imageTime) &&
             Passes(lists.acqTime, choice.acqTime, v.hasAcqTime, v.acqTime) &&
             Passes(lists.x, choice.x, v.hasPosition, v.position[0]) &&
             Passes(lists.y, choice.y, v.hasPosition, v.position[1]) &&
             Passes(lists.z, choice.z, v.hasPosition, v.position[2]);
    }
    selection[i] = keep;
  }
}

std::string MultiVolumeLabel(int volumeCount) {
  return "Select volume to load [1.." + std::to_string(volumeCount) + "] :";
}
