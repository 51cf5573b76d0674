#pragma once
// The engine for the layer's tests: one root and lock folder per test run
// (under $VELM_TEST_TMP), a scratch folder per process and a fresh database
// per test.

#include "platform/db/FirebirdRoot.h"
#include "platform/db/IBDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace db_test {

inline std::string RunFolder() {
  const char *base = std::getenv("VELM_TEST_TMP");
  std::string root = base && *base ? base : "/tmp/velm-testtmp";
  std::filesystem::create_directories(root);
  return root + "/";
}

inline const std::string &Scratch() {
  // Never destroyed: the sweeper at process end still needs it.
  static const std::string &dir = *new std::string([] {
    plat::FirebirdRoot::Use(RunFolder() + "firebird");
    std::string tmpl = RunFolder() + "platformdb-XXXXXX";
    std::string d = mkdtemp(tmpl.data()) ? tmpl + "/" : RunFolder();
    return d;
  }());
  return dir;
}

struct Sweeper {
  ~Sweeper() {
    std::error_code ec;
    std::filesystem::remove_all(Scratch(), ec);
  }
};

// A fresh database file, attached as its owner.
class FreshDatabase : public ::testing::Test {
protected:
  void SetUp() override {
    static int counter = 0;
    path = Scratch() + "t" + std::to_string(++counter) + ".fdb";
    plat::TIBDatabase::CreateDatabase(path, "SYSDBA", "", 8192, "UTF8", false);
    db.DatabaseName = path;
    db.UserName = "SYSDBA";
    db.Open();
  }
  void TearDown() override {
    db.Close();
    std::filesystem::remove(path);
  }
  std::string path;
  plat::TIBDatabase db;
};

} // namespace db_test
