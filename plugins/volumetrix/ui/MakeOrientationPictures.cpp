// Writes the six face pictures of the orientation box (RIGHT.jpg ... 128 x 128,
// the direction's initial letter) into the folder given as the only argument
// (the build's Palette folder).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velm_make_orientation_pictures FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const char *names[] = {"RIGHT", "LEFT", "SUPERIOR", "INFERIOR", "POSTERIOR", "ANTERIOR"};
  for (const char *name : names) {
    QImage picture(128, 128, QImage::Format_RGB32);
    picture.fill(QColor(230, 230, 230));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 4));
    painter.drawRect(2, 2, 123, 123);
    QFont font("Sans");
    font.setPixelSize(96);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(20, 40, 160));
    painter.drawText(picture.rect(), Qt::AlignCenter, QString(QChar(name[0])));
    painter.end();
    const QString path = folder + "/" + name + ".jpg";
    if (!picture.save(path, "JPG", 95)) {
      std::fprintf(stderr, "velm_make_orientation_pictures: could not write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
