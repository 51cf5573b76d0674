// Reading a design file into a design: settings, processing steps, paradigm
// and contrasts, each looked up by name under the root.

#include "plugins/actmap/CBOLDDesign.h"

#include "matrixkit/TVectorD.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/detail/DesignText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

using actmap::detail::Inform;

namespace {

// A missing child gives a null node, whose text reads as an empty string, so callers can pass the
// result of child() straight in and leave it to the value parsers to refuse it.
std::string TextOf(const pugi::xml_node &node) { return node.text().get(); }

// A group without any child node counts as missing.
bool HasChildNodes(const pugi::xml_node &node) { return node && node.first_child(); }

// The encoding named by the declaration, lower-cased; "" when none is named.
std::string DeclaredEncoding(const std::string &bytes) {
  // The declaration has to start at the very first byte. With anything before it, even a blank, no
  // encoding is found here.
  if (bytes.compare(0, 5, "<?xml") != 0)
    return {};
  const std::size_t end = bytes.find("?>");
  const std::string declaration = bytes.substr(0, end);
  const std::size_t at = declaration.find("encoding");
  if (at == std::string::npos)
    return {};
  const std::size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string::npos)
    return {};
  // The value ends at the same kind of quote that opened it, so encoding="UTF-8" and
  // encoding='UTF-8' both give utf-8.
  const std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string::npos)
    return {};
  return plat::LowerCase(declaration.substr(open + 1, close - open - 1));
}

// The file as UTF-8: files are written in Windows-1252, which the parser
// itself does not read.
std::string LoadAsUtf8(const std::string &fileName) {
  // Binary mode keeps the bytes as stored, since the conversion and the parser's error offsets
  // work on bytes.
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    throw plat::EInOutError("Cannot open file \"" + fileName + "\".");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The byte order mark wins over whatever the declaration names. It is dropped here so that the
  // text starts with the markup.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return bytes.substr(3);
  const std::string encoding = DeclaredEncoding(bytes);
  if (encoding == "utf-8" || encoding == "utf8")
    return bytes;
  // Files that name no encoding, or one other than UTF-8, are also converted here. A UTF-8 file
  // with accented names therefore needs the mark or the declaration to be read correctly.
  return actmap::detail::Windows1252ToUtf8(bytes);
}

} // namespace

// The groups are read in a fixed order because later ones build on earlier ones: the settings
// supply the repetition time and volume count, and the contrasts need the number of conditions
// found in the paradigm. Bad settings or a bad paradigm end the load, while bad processing steps
// or contrasts are only reported.
bool CBOLDDesign::ReadXMLFromFile(pugi::xml_document *document, const std::string &fileName) {
  if (fStimMatrix)
    ClearPrevDesign();
  fFileName = fileName;

  // The nodes used below are handles into this document, so it is reset only when reading is over.
  // A caller who passes a document gets it back empty after either answer and cannot read the tree
  // from it.
  pugi::xml_document own;
  pugi::xml_document &doc = document ? *document : own;
  const std::string text = LoadAsUtf8(fileName);
  // The blank text of a "Contrasts" without contrasts is its only child.
  const pugi::xml_parse_result parsed = doc.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  if (!parsed)
    throw plat::Exception(std::string(parsed.description()) + " at offset " +
                          plat::IntToStr(static_cast<int64_t>(parsed.offset)) + " of \"" + fileName + "\".");
  // Only the position of the root counts. Its name is not compared with anything.
  const pugi::xml_node root = doc.document_element();
  BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);

  const pugi::xml_node settingsNode = root.child("Settings");
  if (!settingsNode) {
    Inform("Could not load the design; The Repetition time (TR) and/or the number of volumes in the "
           "time-series is not specified correctly.");
    doc.reset();
    return false;
  }
  // No message is added here, because ReadSettings has already shown the one that fits.
  if (!ReadSettings(settingsNode)) {
    doc.reset();
    return false;
  }

  const pugi::xml_node process = root.child("Process");
  // ReadProcess turns off a single badly defined step by itself and still answers true. This
  // branch is for a missing group or an exception on the way, after which some steps may already
  // be set, so all switches are put back to off.
  if (!process || !ReadProcess(process)) {
    Inform("The processing steps could not be read from the design.  All steps are turned off.");
    settings->PreProcOn = false;
    settings->GlmOn = false;
    settings->SliceTimeOn = false;
    settings->MotionOn = false;
    settings->SmoothOn = false;
    settings->TemporalOn = false;
  }

  const pugi::xml_node design = root.child("Design");
  // A paradigm can fail after some of its entries were taken in, so the partly filled design is
  // cleared before the load is given up.
  if (!design || !ReadDesign(design)) {
    ClearPrevDesign();
    doc.reset();
    return false;
  }

  const pugi::xml_node contrasts = root.child("Contrasts");
  // Contrasts that passed their checks stay in the design even when others were refused, and the
  // load still counts as successful.
  if (!contrasts || !ReadContrasts(contrasts))
    Inform("Error in the specified contrasts. Loading of at least one contrast failed.");
  doc.reset();
  return true;
}

// Checks the file against the loaded series and stores the values in the settings shared with the
// processing steps. The volume count is first the full number of scans and is cut down by the
// offsets at the end: 100 scans with 4 dropped at the start and 2 at the end leave 94.
bool CBOLDDesign::ReadSettings(const pugi::xml_node &node) {
  BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  // Without a domain the count is 0, so a file that names a positive number of volumes is refused
  // as a mismatch.
  const int dynScans = fWinDomain ? fWinDomain->getDynScanCount() : 0;
  try {
    int volumes = 0;
    if (!GetInt(TextOf(node.child("Volumes")), volumes)) {
      Inform(
          "Could not load the design; The number of volumes in the time-series is not specified correctly.");
      return false;
    }
    if (volumes != dynScans) {
      Inform("Could not load the design; The number of volumes in the time-series must be identical to the "
             "number of volumes specified in the design.");
      return false;
    }
    if (volumes < settings->MinDynScans) {
      Inform("Could not load the design; The time-series should contain at least " +
             plat::IntToStr(settings->MinDynScans) + " volumes.");
      return false;
    }
    // Must be the full count at this point, as it is the upper limit for the offsets checked
    // below.
    settings->Volumes = dynScans;

    double tr = 0.0;
    if (!GetDouble(TextOf(node.child("RepetitionTime")), tr)) {
      Inform("Could not load the design; The repetition time (TR) is not specified correctly.");
      return false;
    }
    // Written as a negated comparison so that a value that is not a number is refused as well.
    if (!(tr > 0.0)) {
      Inform("Could not load the design; The repetition time (TR) should be given by a number greater than "
             "zero.");
      return false;
    }
    fRepetitionTime = tr;
    settings->RepetitionTime = tr;

    // Ties an element name to the settings field it fills. The field is a reference, so the
    // assignment in the loop writes to the shared settings directly.
    struct Offset {
      const char *name;
      int &field;
      const char *message;
    };
    const Offset offsets[] = {
        {"VolumeStartOffset", settings->VolumeStartOffset,
         "Please check your paradigm. Cannot discard selected dynamic scans at the beginning of the "
         "time-series."},
        {"VolumeEndOffset", settings->VolumeEndOffset,
         "Please check your paradigm. Cannot discard selected dynamic scans at the end of the time-series."},
    };
    for (const Offset &offset : offsets) {
      const pugi::xml_node child = node.child(offset.name);
      // An absent offset leaves the field at the value it already had, whereas an unreadable or
      // out-of-range one is reported and becomes 0.
      if (!child)
        continue;
      int value = 0;
      if (!GetInt(TextOf(child), value) || value < 0 || value > settings->Volumes) {
        Inform(offset.message);
        value = 0;
      }
      offset.field = value;
    }
    // Each offset was checked alone, so two acceptable ones can still leave too little together:
    // with 100 volumes, 60 and 50 both pass but leave -10. In that case both are dropped and the
    // full series is used, and the load goes on.
    if (settings->Volumes - settings->VolumeEndOffset - settings->VolumeStartOffset < settings->MinDynScans) {
      settings->VolumeStartOffset = 0;
      settings->VolumeEndOffset = 0;
      settings->Volumes = dynScans;
      Inform("Please check your paradigm. Cannot discard specified dynamic scans from the time-series, as "
             "there should be at least " +
             plat::IntToStr(settings->MinDynScans) + " dynamic scans in the problem.");
    } else {
      // From here on the count means the volumes that enter the estimation. It is the number of
      // rows the linear model expects in the design matrix.
      settings->Volumes = settings->Volumes - settings->VolumeEndOffset - settings->VolumeStartOffset;
    }
    return true;
  } catch (const plat::Exception &e) {
    Inform("Could not load the design; " + e.Message());
    return false;
  }
}

// Each step is judged on its own, so one faulty group does not affect the others. False is
// returned only when an exception is caught.
bool CBOLDDesign::ReadProcess(const pugi::xml_node &node) {
  BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  try {
    const pugi::xml_node sliceTime = node.child("SliceTime");
    bool on = false, interleaved = false, ascending = false, odd = false;
    const bool onRead = HasChildNodes(sliceTime) && CheckBool(TextOf(sliceTime.child("SliceTimeOn")), on);
    // The flags are read into locals and stored together, so a group with one unreadable flag
    // cannot leave a half-changed slice order in the settings.
    if (onRead && CheckBool(TextOf(sliceTime.child("InterleavedOn")), interleaved) &&
        CheckBool(TextOf(sliceTime.child("AscendingOn")), ascending) &&
        CheckBool(TextOf(sliceTime.child("OddOn")), odd)) {
      settings->SliceTimeOn = on;
      settings->SliceTimeInterleaved = interleaved;
      settings->SliceTimeAscending = ascending;
      settings->SliceTimeOdd = odd;
    } else {
      settings->SliceTimeOn = false;
      // A group that reads as switched off may have unusable order flags without a message, since
      // they have no effect then.
      if (!HasChildNodes(sliceTime) || (onRead && on))
        Inform("Slice timing correction was not defined correctly. It is turned off.");
    }

    const pugi::xml_node motion = node.child("Motion");
    bool motionOn = false;
    if (HasChildNodes(motion) && CheckBool(TextOf(motion.child("MotionOn")), motionOn)) {
      settings->MotionOn = motionOn;
    } else {
      settings->MotionOn = false;
      Inform("Motion correction was not defined correctly. It is turned off.");
    }

    const pugi::xml_node gaussian = node.child("Gaussian");
    const char *const smoothOff = "Gaussian (spatial) smoothing was not defined correctly. It is turned off.";
    if (!HasChildNodes(gaussian)) {
      settings->SmoothOn = false;
      Inform(smoothOff);
    } else {
      bool smoothOn = false;
      if (CheckBool(TextOf(gaussian.child("SmoothOn")), smoothOn)) {
        settings->SmoothOn = smoothOn;
      } else {
        settings->SmoothOn = false;
        Inform(smoothOff);
      }
      // The dimension is optional: without the element the setting stays as it is and nothing is
      // shown.
      if (const pugi::xml_node dim = gaussian.child("GaussDim")) {
        const std::string value = plat::Trim(TextOf(dim));
        if (value == "2D" || value == "3D")
          settings->SpatialSmoothingDim = value;
        else
          Inform("The dimension Gaussian (spatial) smoothing filter was not defined correctly. The default "
                 "value is used.");
      }
      // Pairs a width with the marker that records that the file supplied it. Both are references
      // into the settings.
      struct Width {
        const char *name;
        double &width;
        double &marker;
      };
      const Width widths[] = {{"Z_dir", settings->FwhmZ, settings->FwhmZSet},
                              {"X_dir", settings->FwhmX, settings->FwhmXSet},
                              {"Y_dir", settings->FwhmY, settings->FwhmYSet}};
      for (const Width &w : widths) {
        double value = 0.0;
        const pugi::xml_node child = gaussian.child(w.name);
        // A width that is missing, unreadable or not positive changes neither the width nor its
        // marker, and is not reported.
        if (child && GetDouble(TextOf(child), value) && value > 0.0) {
          w.width = value;
          w.marker = 1.0;
        }
      }
    }

    const pugi::xml_node temporal = node.child("Temporal");
    const char *const temporalOff = "High-pass filtering was not defined correctly. It is turned off.";
    if (!HasChildNodes(temporal)) {
      settings->TemporalOn = false;
      Inform(temporalOff);
    } else {
      bool temporalOn = false;
      if (CheckBool(TextOf(temporal.child("TemporalOn")), temporalOn)) {
        settings->TemporalOn = temporalOn;
      } else {
        settings->TemporalOn = false;
        Inform(temporalOff);
      }
      double cutOff = 0.0;
      // The wavelength is checked whatever the switch says. A missing or too short one turns the
      // filter off even if TemporalOn was true, and puts the default wavelength back.
      if (GetDouble(TextOf(temporal.child("CutOff")), cutOff)) {
        if (cutOff >= settings->MinHpWavelength) {
          settings->HpWavelength = cutOff;
        } else {
          settings->HpWavelength = settings->DefaultHpWavelength;
          settings->TemporalOn = false;
          Inform("High-pass filtering is turned off. The wavelength should be given by a number in the "
                 "interval [2,>.");
        }
      } else {
        settings->HpWavelength = settings->DefaultHpWavelength;
        settings->TemporalOn = false;
        Inform(temporalOff);
      }
    }

    bool value = false;
    // An unreadable switch counts as off, because the value is only looked at when CheckBool
    // succeeds.
    settings->PreProcOn = CheckBool(TextOf(node.child("PreProcOn")), value) && value;
    settings->GlmOn = CheckBool(TextOf(node.child("GlmOn")), value) && value;
    // Sent last, so that observers find the steps above already stored.
    NotifyReadProcess();
    return true;
  } catch (const plat::Exception &e) {
    Inform("Error in the design file; " + e.Message());
    return false;
  }
}

bool CBOLDDesign::ReadDesign(const pugi::xml_node &node) {
  // The paradigm must be plain text. Starting from the first child makes an empty element fail
  // too, and any nested element ends the load.
  bool textOnly = static_cast<bool>(node.first_child());
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
      textOnly = false;
  if (!textOnly) {
    Inform("Error in the design file; The paradigm is specified wrongly. Loading is aborted.");
    return false;
  }
  fStimVectors.clear();

  const pugi::xml_attribute inSeconds = node.attribute("inSeconds");
  // Upper and lower case are treated alike, which the writer relies on when it puts "True" or
  // "False" here.
  const std::string unit = plat::LowerCase(plat::Trim(inSeconds ? inSeconds.value() : ""));
  if (!inSeconds || (unit != "true" && unit != "false")) {
    Inform("Error in the specified paradigm; The condition onsets and duration must be specified in either "
           "seconds or scans. Please correct the paradigm and try again.");
    return false;
  }
  BOLDAttrib::GetInstance(fWinDomain)->DesignInSecons = unit == "true";

  std::string text;
  // The parser drops comments but they still split the text around them into several nodes, so the
  // pieces are joined before being cut into entries.
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    text += child.value();
  std::string piece;
  std::vector<std::string> pieces;
  // Commas and line ends both close an entry. The written form "\n\t1\t0\t10\t1," gives an empty
  // piece, then the entry, then another empty piece, and the empty ones are skipped below.
  for (char c : text) {
    if (c == ',' || c == '\n' || c == '\r') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  // The last entry may have no separator after it and would be lost without this.
  pieces.push_back(piece);
  for (std::string &p : pieces) {
    p = plat::Trim(p);
    if (p.empty())
      continue;
    if (!ParseLine(p))
      return false;
  }
  if (fConditionVectors.empty()) {
    Inform("Error in the design file; A paradigm need to specified in order to run the general linear model "
           "(GLM) analysis.");
    return false;
  }
  // The stimulus vectors have to be filled before the matrix is built, and a failure here makes
  // the caller clear the design.
  if (!FillStimVectors())
    return false;
  DefStimMatrix();
  return true;
}

// Expects the conditions to be in place, since their number decides how many weights a contrast
// must have.
bool CBOLDDesign::ReadContrasts(const pugi::xml_node &node) {
  if (!node.first_child())
    return false;
  const int k = static_cast<int>(fConditionVectors.size());
  bool allRead = true;
  try {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      // Blank text between the elements has no node name and is passed over here along with
      // foreign elements.
      if (std::string(child.name()) != "Contrast")
        continue;
      // One entry more than there are conditions. The last belongs to the constant column and is
      // not filled from the file.
      TVectorD weights(k + 1);
      std::string text = TextOf(child);
      std::replace(text.begin(), text.end(), '\t', ' ');
      std::istringstream words(plat::Trim(text));
      std::string word;
      int count = 0;
      while (words >> word) {
        const double w = plat::StrToFloat(word);
        // Surplus words are not stored but still counted, so that the check below can notice them.
        if (count < k)
          weights[count] = w;
        ++count;
      }
      auto contrast = std::make_unique<BOLDContrast>();
      contrast->SetContrast(weights);
      contrast->SetContrastName(child.attribute("name").value());
      // With three conditions "1 -1 0" is kept because it sums to 0, and "2 0 0" because only one
      // weight is set. "1 1 0" is refused for its sum of 2, and "1 -1" for having two words
      // instead of three.
      if ((count != k && count != 0) || !contrast->CheckContrast()) {
        allRead = false;
        continue;
      }
      fContrastVec.push_back(std::move(contrast));
    }
  } catch (const plat::Exception &e) {
    // A word that raises an exception stops the whole group. Contrasts stored before it remain,
    // but observers are not told.
    Inform("Error in the design file; " + e.Message());
    return false;
  }
  NotifyReadContrasts();
  return allRead;
}
