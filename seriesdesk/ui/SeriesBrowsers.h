#pragma once
// The two file browsers as the main window reaches them: the DICOM folder
// browser and the NIfTI/Analyze browser hand lists of files (and the DICOM
// browser the series layout) to the main window, which loads them.

namespace plat {
class TStringList;
}
class QWidget;
struct TMessage;

// The browsers' owner: a browser whose owner is one tells it through its
// message dispatch that files are ready or that the browser closes; the owner
// handles the message before the browser's action goes on.
class SeriesBrowserOwner {
public:
  virtual void Dispatch(TMessage &message) = 0;

protected:
  ~SeriesBrowserOwner() = default;
};

class DicomBrowserWindow {
public:
  // Every file of the browser; fills the three layout counts.
  virtual plat::TStringList *GetAllFileNames(int *echoes, int *slices, int *dynamics) = 0;
  virtual plat::TStringList *GetSelectedFileNames() = 0;
  virtual plat::TStringList *GetNOTSelectedFileNames() = 0;

protected:
  ~DicomBrowserWindow() = default;
};

class NiftiBrowserWindow {
public:
  virtual plat::TStringList *GetAllFileNames() = 0;
  virtual plat::TStringList *GetSelectedFileNames() = 0;
  // Re-reads the browser's folder.
  virtual void UpdateCurrentDir() = 0;

protected:
  ~NiftiBrowserWindow() = default;
};

// Whether this build has the browser.
bool DicomBrowserAvailable();
bool NiftiBrowserAvailable();
// A new browser window owned by `owner`, or null where this build has none.
QWidget *NewDicomBrowser(QWidget *owner);
QWidget *NewNiftiBrowser(QWidget *owner);
