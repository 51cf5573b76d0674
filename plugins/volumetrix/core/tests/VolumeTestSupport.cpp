/*
 * Starts a script through the shell, waits for it and takes exit status 0 as success.
 */
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"

#include <cstdlib>

bool VolumeTest::RunNumPy(const std::string &script, const std::string &arguments) {
  const std::string command =
      std::string(VELM_NUMPY_PYTHON) + " " + VOLUMETRIX_SOURCE_DIR + "/" + script + " " + arguments;
  return std::system(command.c_str()) == 0;
}
