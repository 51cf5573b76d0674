// A program that inserts part of the test corpus, as a second writer of the
// same database would: insert-helper <database> <first> <step> <one-study 0|1>
// <start, ms since the epoch> <results file>. The results file gets one line
// "<object> <result>" per object; the exit code is 0 unless a call failed.

#include "studydb/TDBInsertModule.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 7) {
    std::cerr << "usage: insert-helper <database> <first> <step> <one-study> <start-ms> <results>\n";
    return 3;
  }
  const std::string db = argv[1];
  const int first = std::atoi(argv[2]);
  const int step = std::atoi(argv[3]);
  const bool oneStudy = std::atoi(argv[4]) != 0;
  const auto start = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(argv[5])));
  // Parsed before the start, so that both writers insert at once.
  std::vector<std::unique_ptr<DicomParser>> parsed;
  // Each writer stores its objects in files of its own, as a writer of the
  // image store would: a second writer of an object finds the first one's file.
  for (int i = first; i < 1000; i += step) {
    studydb_test::TestObject object = studydb_test::Corpus(i, oneStudy);
    object.path = "\\W" + std::to_string(::getpid()) + object.path;
    studydb_test::WriteObject(studydb_test::OnDisk(object.path), object);
    parsed.push_back(studydb_test::Parse(object));
  }
  { studydb::TDBInsertModule warm(nullptr, db); }
  std::this_thread::sleep_until(start);
  std::ofstream out(argv[6]);
  int failures = 0;
  int i = first;
  for (auto &p : parsed) {
    const auto t0 = std::chrono::steady_clock::now();
    studydb::TDBInsertModule m(nullptr, db);
    const int r = m.InsertImage(p.get(), false);
    const auto took = std::chrono::steady_clock::now() - t0;
    if (took > std::chrono::seconds(1))
      std::cerr << i << ": took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                << " ms, " << r << " " << m.GetLastError() << '\n';
    out << i << ' ' << r << '\n';
    if (r == 2) {
      ++failures;
      std::cerr << i << ": " << m.GetLastError() << '\n';
    }
    i += step;
  }
  return failures ? 1 : 0;
}
