#pragma once
// The database for the tests: every product folder in a scratch folder of the
// process, the engine folder shared by the whole test run ($VELM_TEST_TMP),
// a fresh database per test (a copy of one made from the schema per run,
// forced writes off), DICOM objects built in memory and parsed for insertion,
// and a private server on a free loopback port.

#include "tagkit/DicomParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace studydb_test {

// The scratch folder of this process (ends with '/').
const std::string &Scratch();
// The image store of the tests (ReceptorAttrib's DBFolder), ending with '/'.
std::string Store();
// A new database file in the scratch folder, made from the schema.
std::string FreshDatabase();
// The file of the image store that a path the database keeps (\P\S\1.dcm) names.
std::string OnDisk(const std::string &relative);
// Writes a small file at `file` (its folders made); its path.
std::string Write(const std::string &file);
// Files lost from an image store: its whole folder removed, or its .dcm files.
enum class Loss { StoreFolder, Files };
void Lose(const std::string &store, Loss loss);

// One DICOM object to build.
struct TestObject {
  std::string patientName = "DOE^JANE";
  std::string patientID = "PID-1";
  std::string studyUID = "1.2.826.0.1.1";
  std::string seriesUID = "1.2.826.0.1.1.1";
  std::string sopUID = "1.2.826.0.1.1.1.1";
  std::string modality = "MR";
  int instanceNumber = 1;
  int frames = 1; // more than one: an enhanced object with per-frame items
  std::string path = "\\P\\S\\1.dcm";
  int64_t fileSize = 1234;
  // Further attributes as text, set after the ones above (an empty text removes the attribute).
  std::vector<std::pair<unsigned long, std::string>> extra;
};

// The object built and parsed for insertion, with its path and size filled in.
std::unique_ptr<DicomParser> Parse(const TestObject &object);
// The object written as a DICOM file at `file` (its folders made); its path.
std::string WriteObject(const std::string &file, const TestObject &object);

// The instance rows of the database whose file in the image store `store`
// is not their own image filed as the rows file it, each as "UID: why" (no
// file, the file holds another image, or its series, study or patient are
// not those of the rows). The files are read as the store's writers read them.
std::vector<std::string> Misfiled(const std::string &db, const std::string &store);

// Object i (0 <= i < 1000) of a corpus of 1000 files: 20 series of 50, every
// tenth object with 3 frames; in two patients with a study each, or all in
// one study.
TestObject Corpus(int i, bool oneStudy);
// The frames of the corpus's series s.
int CorpusFrames(int series);

// Starts a program of the tests with this process's environment (and
// VELM_STUDYDB_HELPER=1); WaitFor gives its exit code.
pid_t Start(const std::vector<std::string> &args);
int WaitFor(pid_t pid);

// Rows of a query through a connection of its own (as SYSDBA), each row its
// values as text ("<null>" for NULL).
std::vector<std::vector<std::string>> Rows(const std::string &db, const std::string &sql,
                                           const std::vector<std::string> &params = {});
// The first value of the first row.
std::string Value(const std::string &db, const std::string &sql, const std::vector<std::string> &params = {});

// A Firebird server of its own (Super mode, 127.0.0.1, a free port, its own
// security database with the user DICOM), stopped with the object.
class PrivateServer {
public:
  PrivateServer();
  ~PrivateServer();
  PrivateServer(const PrivateServer &) = delete;
  PrivateServer &operator=(const PrivateServer &) = delete;
  // "127.0.0.1/<port>", the DBServer setting for it.
  std::string Address() const;
  const std::string &Password() const { return fPassword; }
  // Points this process's settings (DBServer, DBPassword) at the server, or
  // back at the embedded engine.
  void Select(bool on) const;

private:
  std::string fFolder;
  std::string fPassword;
  int fPort = 0;
  pid_t fPid = -1;
};

} // namespace studydb_test
