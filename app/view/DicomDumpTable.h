#pragma once
// The DICOM dump window's rules: the compact tag, description and value table
// built from the toolkit's listing of a file, and the text search.

#include <string>
#include <vector>

// The compact table of a listing (DicomIO::ListFile): the file header line,
// the rulers and heading, then one line per attribute, an empty line before
// each new group.
// A listing in the toolkit layer's dump layout (lines "(gggg,eeee) VR value
// # length, multiplicity Keyword" under "# Dicom-Data-Set") is first brought
// into that marker layout, with `fileName` as its file line.
std::vector<std::string> MakeSimpleDump(const std::vector<std::string> &listing,
                                        const std::string &fileName = "");

// The marker layout of a listing in the dump layout: "Filename:" and
// "Prefix:" lines, then per top-level attribute "gggg,eeee Keyword VR: XX"
// followed by its value line "(length) |value|", "<OB data>" for binary
// values, or an empty line and "File ID" line around a sequence.
std::vector<std::string> MarkerListing(const std::vector<std::string> &dump, const std::string &fileName);

// The offset of `needle` in `text` at or after `from`, compared without case
// unless `matchCase`; -1 when it does not occur.
long FindDumpText(const std::string &text, long from, const std::string &needle, bool matchCase);
// "'<needle>' not found", the needle lower-cased unless `matchCase`.
std::string DumpNotFoundText(const std::string &needle, bool matchCase);
