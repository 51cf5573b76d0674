#pragma once
// The program's own pictures, drawn in code: the 73 tool pictures of the icon
// folder (16 by 16, on a fuchsia ground that the masked list makes
// transparent) and the larger icons and button glyphs of the styled message
// dialog.

#include <QImage>
#include <QString>

class TIconPainter {
public:
  static constexpr int kPictureCount = 73;
  static constexpr int kPictureSize = 16;

  // The ground every tool picture is drawn on; its bottom-left pixel.
  static QRgb Ground();

  // File name of picture index (0..72) within the icon folder, with a leading
  // "/", e.g. "/ok.bmp"; empty for an index outside the table.
  static QString FileName(int index);

  // Picture index as a 16 by 16 image; a null image for an unknown index.
  static QImage Paint(int index);

  // Writes every picture as a bitmap file into folder; false when a file
  // could not be written.
  static bool WriteAll(const QString &folder);

  // The message dialog's pictures, drawn on a transparent ground at size:
  // 0 information, 1 warning, 2 error, 3 the OK glyph, 4 the Cancel glyph,
  // 5 the Ignore glyph.
  static QImage PaintDialogPicture(int picture, int size);
};
