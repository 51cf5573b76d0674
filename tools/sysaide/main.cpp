// sysaide [/A <AE title>] [/D <database folder>] [/Receptor start|stop]
#include "tools/sysaide/Sysaide.h"

#include <iostream>

int main(int argc, char **argv) {
  sysaide::Sysaide sysaide(std::cout, std::cerr);
  return sysaide.Main(std::vector<std::string>(argv + 1, argv + argc));
}
