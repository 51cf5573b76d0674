#pragma once
// What the domain's headless operations ask of the user interface: the
// file-manager dialogs they open modally, a progress window, and the labels
// written onto a burnt-in picture. The program installs the real dialogs;
// without them the unattended answers below apply (each dialog's default:
// OK with the values as proposed), and tests install their own answers.

#include <cstdint>
#include <string>

class QWidget;
class TRGBBitmap;
struct DicomSaveInfo;

class SeriesDialogs {
public:
  virtual ~SeriesDialogs() = default;

  // The mosaic format dialog ("Mosaic format description") over an image of
  // width x height: edits rows (tiles down), columns (tiles across), frames
  // per image and slice order in place; true for OK. Unattended: OK when the
  // layout passes the dialog's checks (MosaicLayoutError).
  virtual bool MosaicFormat(QWidget *owner, int width, int height, int &rows, int &columns, int &frames,
                            int16_t &sliceOrder, int verticalOffset, int horizontalOffset);
  // The dialog "Create new DICOM series": the series number and first image
  // number (1 to 9999), the compression (0 none, 1 JPEG lossless, 2 JPEG
  // lossy, 3 RLE) and, when attributes is given, the identity of a series
  // that does not come from DICOM files; true for OK. Unattended: OK as proposed.
  virtual bool CreateDicomSeries(QWidget *owner, const std::string &patientName, int &seriesNumber,
                                 int &firstImageNumber, DicomSaveInfo *attributes, int &compression);

  // The volume of a multi-volume Analyze or NIfTI file to load, 1 to
  // volumeCount; true for OK. Unattended: the first volume.
  virtual bool SelectVolume(QWidget *owner, int volumeCount, int &volume);
  // The input box "Series Descriptor": `descriptor` is the proposal and the
  // answer; it stays as proposed when the user cancels. Unattended: unchanged.
  virtual void SeriesDescriptor(QWidget *owner, std::string &descriptor);

  // A progress window with `max` steps and a status text; unattended nothing.
  virtual void ProgressOpen(QWidget *owner, int max, const std::string &text);
  virtual void ProgressStep();
  virtual void ProgressClose();

  // Writes a label in white at (x, y) of a picture; the height of a line of
  // its text. Unattended no text is drawn.
  virtual void DrawLabel(TRGBBitmap &picture, int x, int y, const std::string &text);
  virtual int LabelHeight(const TRGBBitmap &picture);
};

// The installed dialogs (the unattended ones when none is).
SeriesDialogs &seriesDialogs();
// Installs `dialogs` (null restores the unattended ones) and returns the
// previous; the caller keeps ownership.
SeriesDialogs *setSeriesDialogs(SeriesDialogs *dialogs);

// The checks of the mosaic format dialog: "Incorrect number of columns" when
// width is not a multiple of columns and there is no horizontal offset,
// "Incorrect number of rows" likewise, "Number of frames can not be larger
// than Rows x Columns"; "" for a layout that passes. A layout whose tiles
// would reach outside the image (no tile at all, offsets that leave no room)
// fails with "Incorrect number of columns" or "... rows" too.
std::string MosaicLayoutError(int width, int height, int rows, int columns, int frames, int verticalOffset,
                              int horizontalOffset);
