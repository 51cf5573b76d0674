// Writing a design file in the element order the reader and older files use.

#include "plugins/actmap/CBOLDDesignWriter.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/detail/DesignText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

using actmap::detail::FormatDesignNumber;

namespace {

std::string Padded(const std::string &text) { return " " + text + " "; }

std::string Bool(bool on) { return on ? " true " : " false "; }

// A blank optional field is one space; a number is written in its short form.
std::string OptionalNumber(const std::string &field) {
  // Text that is not a number is kept as typed, apart from outer blanks, so the field is not
  // silently lost.
  const std::string t = plat::Trim(field);
  if (t.empty())
    return " ";
  double value = 0.0;
  if (plat::TryStrToFloat(t, value))
    return Padded(FormatDesignNumber(value));
  return Padded(t);
}

// Returns the new element so that a caller can add attributes to it, as the contrasts and the
// design do. Characters that are special in markup are escaped by the library on saving.
pugi::xml_node Add(pugi::xml_node parent, const char *name, const std::string &text) {
  pugi::xml_node node = parent.append_child(name);
  node.text().set(text.c_str());
  return node;
}

void Comment(pugi::xml_node parent, const char *text) {
  parent.append_child(pugi::node_comment).set_value(text);
}

} // namespace

// One line per entry: condition number, onset, duration and amplitude after tabs, closed by a
// comma. These are the separators at which ReadDesign cuts the text.
std::string CBOLDDesignWriter::ParadigmText(const std::vector<std::vector<DesignCondition>> &conditions) {
  std::string text;
  int number = 0;
  for (const std::vector<DesignCondition> &entries : conditions) {
    if (entries.empty())
      continue;
    // Counts only conditions that have entries: if the second of three is empty, the third is
    // written as 2. The contrasts are not adjusted here, so they must carry weights for the
    // non-empty conditions only, or the reader refuses them.
    ++number;
    std::vector<DesignCondition> sorted(entries);
    // Sorts a copy by onset, leaving the caller's list alone. Entries with equal onsets keep their
    // given order.
    std::stable_sort(sorted.begin(), sorted.end());
    for (const DesignCondition &e : sorted)
      text += "\n\t" + plat::IntToStr(number) + "\t" + FormatDesignNumber(e.onset) + "\t" +
              FormatDesignNumber(e.duration) + "\t" + FormatDesignNumber(e.amplitude) + ",";
  }
  return text + "\n";
}

std::string CBOLDDesignWriter::ContrastText(const BOLDContrast &contrast) {
  std::string text = " ";
  const TVectorD *weights = contrast.GetContrast();
  // Stopping one short leaves out the constant's weight, which the reader does not expect: 1, -1
  // and a constant of 0 become " 1 -1 ". A contrast that was never set gives just the leading
  // space.
  for (int i = 0; weights && i + 1 < weights->GetNrows(); ++i)
    text += FormatDesignNumber((*weights)[i]) + " ";
  return text;
}

void CBOLDDesignWriter::BuildDocument(pugi::xml_document &document, const BOLDDesignFileValues &v) {
  // Node handles taken from this document earlier are no longer valid after the reset.
  document.reset();
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  // Must agree with the conversion in Text, because LoadAsUtf8 decides by this name how to decode
  // the bytes.
  declaration.append_attribute("encoding") = "Windows-1252";
  pugi::xml_node root = document.append_child("DesignFile");

  pugi::xml_node info = root.append_child("VersionInfo");
  Add(info, "Version", " BOLD Module version: " + v.version + " ");
  Comment(info, " Date format: yyyymmdd ");
  Add(info, "Date", "  " + v.date + " ");
  Comment(info, " Time format: hhmmss ");
  Add(info, "Time", Padded(v.time));

  pugi::xml_node patient = root.append_child("PatientInfo");
  Add(patient, "PatientName", Padded(v.patientName));
  Add(patient, "PatientCode", Padded(v.patientCode));
  Add(patient, "PatientBirth", Padded(v.patientBirth));
  Add(patient, "PatientSex", Padded(v.patientSex));
  Add(patient, "PatientSeries", "   ");
  Add(patient, "PatientStudy", "   ");

  pugi::xml_node settings = root.append_child("Settings");
  Add(settings, "Volumes", Padded(plat::IntToStr(v.volumes)));
  Add(settings, "VolumeStartOffset", Padded(plat::IntToStr(v.startOffset)));
  Add(settings, "VolumeEndOffset", Padded(plat::IntToStr(v.endOffset)));
  const std::string slices = plat::Trim(v.slices);
  int32_t sliceCount = 0;
  // A whole number is normalised through its value and other text is written as it is.
  // ReadSettings does not look at this element.
  Add(settings, "Slices",
      slices.empty() ? " "
                     : Padded(plat::TryStrToInt(slices, sliceCount) ? plat::IntToStr(sliceCount) : slices));
  Comment(settings, " seconds ");
  // The value has to be above 0 for the file to load again, and the default of the values struct
  // is 0.
  Add(settings, "RepetitionTime", Padded(FormatDesignNumber(v.repetitionTime)));

  pugi::xml_node process = root.append_child("Process");
  Add(process, "PreProcOn", Bool(v.preProcOn));
  Add(process, "GlmOn", Bool(v.glmOn));
  pugi::xml_node sliceTime = process.append_child("SliceTime");
  Add(sliceTime, "SliceTimeOn", Bool(v.sliceTimeOn));
  Add(sliceTime, "InterleavedOn", Bool(v.interleavedOn));
  Add(sliceTime, "AscendingOn", Bool(v.ascendingOn));
  Add(sliceTime, "OddOn", Bool(v.oddOn));
  pugi::xml_node motion = process.append_child("Motion");
  Add(motion, "MotionOn", Bool(v.motionOn));
  pugi::xml_node gaussian = process.append_child("Gaussian");
  Add(gaussian, "SmoothOn", Bool(v.smoothOn));
  Add(gaussian, "GaussDim", v.gauss2D ? " 2D " : " 3D ");
  // A blank width is written as a space instead of a number, so that reading it back leaves the
  // width in the settings unchanged.
  Add(gaussian, "X_dir", OptionalNumber(v.xDir));
  Add(gaussian, "Y_dir", OptionalNumber(v.yDir));
  Add(gaussian, "Z_dir", OptionalNumber(v.zDir));
  pugi::xml_node temporal = process.append_child("Temporal");
  Add(temporal, "TemporalOn", Bool(v.temporalOn));
  Add(temporal, "CutOff", OptionalNumber(v.cutOff));

  pugi::xml_node contrasts = root.append_child("Contrasts");
  // Without this space the element would have no child, and ReadContrasts would answer that as a
  // failure although having no contrasts is allowed.
  if (v.contrasts.empty())
    contrasts.text().set(" ");
  // The contrasts are borrowed for the duration of the call and must not be null.
  for (const BOLDContrast *contrast : v.contrasts) {
    pugi::xml_node node = Add(contrasts, "Contrast", ContrastText(*contrast));
    node.append_attribute("name") = contrast->GetContrastName().c_str();
  }

  // The element names are fixed by the reader's lookups, while the order is not: it finds the
  // paradigm although it comes after the contrasts.
  pugi::xml_node design = Add(root, "Design", ParadigmText(v.conditions));
  design.append_attribute("inSeconds") = v.inSeconds ? "True" : "False";
}

// The library writes UTF-8 first and the bytes are converted afterwards. The declaration in the
// tree names Windows-1252 and so is true only of the converted result, not of the intermediate
// text.
std::string CBOLDDesignWriter::Text(const pugi::xml_document &document) {
  std::ostringstream out;
  document.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
  return actmap::detail::Utf8ToWindows1252(out.str());
}

// The whole text is built in memory before the file is touched.
void CBOLDDesignWriter::Save(const pugi::xml_document &document, const std::string &path) {
  // A failed write leaves the old design as it was.
  if (plat::ReplaceFileContents(path, Text(document)) != 0)
    throw plat::EInOutError("Cannot create file \"" + path + "\".");
}
