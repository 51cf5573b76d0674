#pragma once
// The plug-in's tests reach the database layer's test set-up under their own
// name: fresh databases, DICOM objects parsed for insertion, a private server.

#include "studydb/tests/StudyDbTestEnv.h"

namespace studybase_test {
using namespace studydb_test;
} // namespace studybase_test
