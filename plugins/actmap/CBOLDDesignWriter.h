#pragma once
// Writing a design file: the tree the design reader takes back, with its
// declaration (version "1.0", encoding "Windows-1252"), indented elements and
// texts padded by single spaces. Values arrive as the editor's field texts
// and numbers; a blank optional field is written as a single space.

#include "plugins/actmap/CBOLDDesign.h"

#include <string>
#include <vector>

namespace pugi {
class xml_document;
}

struct BOLDDesignFileValues {
  std::string version;
  std::string date; // yyyymmdd
  std::string time; // the long time form, hh:mm:ss
  // Absent strings are a single space.
  std::string patientName = " ", patientCode = " ", patientBirth = " ", patientSex = " ";
  int volumes = 0, startOffset = 0, endOffset = 0;
  std::string slices; // blank for none
  double repetitionTime = 0.0;
  bool preProcOn = false, glmOn = false, sliceTimeOn = false, interleavedOn = false, ascendingOn = false,
       oddOn = false, motionOn = false, smoothOn = false, gauss2D = true, temporalOn = false;
  std::string xDir, yDir, zDir, cutOff; // field texts; blank for none
  std::vector<const BOLDContrast *> contrasts;
  // Conditions without entries are skipped and leave no gap in the numbers.
  std::vector<std::vector<DesignCondition>> conditions;
  bool inSeconds = true;
};

class CBOLDDesignWriter {
public:
  // Replaces the document's tree by the design.
  static void BuildDocument(pugi::xml_document &document, const BOLDDesignFileValues &values);
  // The file's bytes, in Windows-1252.
  static std::string Text(const pugi::xml_document &document);
  // Writes (replacing) the file; a failure raises plat::EInOutError.
  static void Save(const pugi::xml_document &document, const std::string &path);
  // The paradigm lines of the Design element, ending with a line feed.
  static std::string ParadigmText(const std::vector<std::vector<DesignCondition>> &conditions);
  // A space, then every weight but the last, each followed by a space.
  static std::string ContrastText(const BOLDContrast &contrast);
};
