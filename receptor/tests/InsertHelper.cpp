// A second writer of the service's database, as another process of the
// machine would be: receptor-insert-helper <first> <count> <start, ms since
// the epoch>. Inserts images first .. first+count-1 of one series; exit code
// 0 unless an insertion failed.

#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/tests/InsertFixture.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: receptor-insert-helper <first> <count> <start-ms>\n";
    return 3;
  }
  const int first = std::atoi(argv[1]), count = std::atoi(argv[2]);
  const auto start = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(argv[3])));
  std::vector<std::unique_ptr<DicomParser>> parsed;
  for (int i = first; i < first + count; ++i)
    parsed.push_back(studydb_test::Parse(receptor_test::Image(i)));
  ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
  std::this_thread::sleep_until(start);
  int failures = 0;
  for (auto &p : parsed) {
    std::string error;
    if (m->InsertImage(p.get(), error) == 2) {
      ++failures;
      std::cerr << p->image.SOPInstanceUID << ": " << error << '\n';
    }
  }
  ReceptorDBInsertModule::ReleaseInstance();
  return failures ? 1 : 0;
}
