#pragma once
// Test helpers: a private scratch folder per test process (every product
// folder points into it), small DICOM fixtures and file helpers.

#include "platform/dicomtk/DicomToolkit.h"

#include <string>

namespace tagkit_test {

// The scratch folder of this process (ends with '/').
const std::string &Scratch();
// A fresh file path in the scratch folder.
std::string NewPath(const std::string &name);
std::string ReadAll(const std::string &file);
void WriteAll(const std::string &file, const std::string &bytes);
// The data set of a DICOM file without preamble and file meta information.
std::string StripMeta(const std::string &fileBytes);
// The folder of the public DICOM sample files (ends with '/'), "" when they are not installed.
std::string PublicTestFiles();
// Writes a merge.ini into the configuration folder.
void WriteMergeIni();
// An empty message that a test fills.
int NewMessage();

} // namespace tagkit_test
