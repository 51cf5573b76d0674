// Writes the program's tool pictures as bitmap files into the folder given as
// the only argument (the build's Images/Icons).
#include "utilities/ui/TIconPainter.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velm_make_icons FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  if (!TIconPainter::WriteAll(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "velm_make_icons: could not write the pictures into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
