// A program that imports every file of a folder, as a user's folder import
// would: import-helper <database> <folder>. It prints one line per file
// ("<result> <path>") and is meant to be killed part-way.

#include "plugins/studybase/import/ImportImage.h"
#include "plugins/studybase/import/tests/ImportFixture.h"

#include <algorithm>
#include <iostream>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: import-helper <database> <folder>\n";
    return 3;
  }
  import_test::FixedDb services(argv[1]);
  std::vector<std::string> files;
  for (const auto &e : import_test::fs::directory_iterator(argv[2]))
    files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  DicomImporter importer(&services);
  for (const auto &f : files)
    std::cout << importer.ImportImage(f, nullptr) << " " << f << std::endl;
  return 0;
}
