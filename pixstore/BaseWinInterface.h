#pragma once
// What a window domain sees of the image window that shows it: the window's
// pictures, its file dialogs and cursor, derived windows and the tool windows
// it owns. A windowless domain holds none and skips these calls. Header only,
// so that the libraries below the main program can call it; the image window
// implements it. The window, its tool windows and the Qt types stay
// forward-declared: a pointer is all a caller holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QWidget;
class TImage;
class TArithmSettingsForm;
class THistogramForm;
class TImageInfoWin;
class TOverlaySettingsForm;
class TPixelEditForm;
class TPointList;
class TPolyRoi;
class TRoiIntensityForm;
class TSegmentForm;
class WinDomain;
class WinDomainInterface;
struct TRect;
namespace plat {
class TStringList;
}

// The side of the square image area in screen pixels: 256, 512, 768.
enum DisplaySize : int32_t { Size256 = 0, Size512 = 1, Size768 = 2 };

enum WinCursorType : int32_t { BusyCursor = 0, NormalCursor = 1 };

// What performGuiCommand opens, hides or closes.
enum BaseWinCommandType : int32_t {
  OverlaySetWinClose = 0,
  ValueBufferWinOpen = 1,
  ValueBufferWinHide = 2,
  ValueBufferWinClose = 3,
  PolyRoiOpen = 4,
  PolyRoiClose = 5,
  RoiHistogramWinOpen = 6,
  RoiHistogramWinClose = 7,
  InfoWinOpen = 8,
  DicomDumpWinOpen = 9,
  RoiCurvesWinOpen = 10,
  SegmentDialogOpen = 11,
  SegmentDialogClose = 12,
  // 13 is not used
  PixelEditorOpen = 14,
  PixelEditorClose = 15,
  RoiCurvesWinClose = 16
};

// Outline shapes of the window's sizeable rectangle.
enum TShapeType : int32_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A colour as 0x00BBGGRR.
using TColor = int32_t;

// Options of the window's open dialog; 0 keeps the dialog's own.
using TOpenOptions = uint32_t;
enum TOpenOption : uint32_t {
  ofOverwritePrompt = 1u << 1,
  ofHideReadOnly = 1u << 2,
  ofAllowMultiSelect = 1u << 6,
  ofPathMustExist = 1u << 8,
  ofFileMustExist = 1u << 9
};

// The record a tool window hands to its owner's message dispatch.
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

using WinDomainIFList = std::vector<WinDomainInterface *>;
// Region pixel values, ascending; the region editor owns the list and values.
using RoiValueList = std::vector<float *>;

class BaseWinInterface {
public:
  // The domain's interface; null when the window has no domain.
  virtual WinDomainInterface *getDomainIF() = 0;
  // A new derived window; its domain, or its interface (null when none was made).
  virtual WinDomain *newDerivedDomain(bool notifyOwnerOnClose, bool show, bool sameSize,
                                      QWidget *placeNextTo) = 0;
  virtual WinDomainInterface *newDerivedDomainIF(bool notifyOwnerOnClose, bool show, bool sameSize,
                                                 QWidget *placeNextTo) = 0;
  // count derived windows, each placed next to the one before.
  virtual std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool notifyOwnerOnClose,
                                                                  bool show, bool sameSize) = 0;
  virtual QImage *getColorPaletteBitmap() = 0;
  virtual QImage *getOverlayPaletteBitmap() = 0;
  // What is on the screen.
  virtual QImage *getImagePictureBitmap() = 0;
  virtual TImage *getTImage() = 0;
  // Opens, hides or closes a tool window; always true.
  virtual bool performGuiCommand(BaseWinCommandType command) = 0;
  virtual std::string getSaveFileName() = 0;
  // True when the user confirmed.
  virtual bool runSaveFileDialog(const std::string &title, const std::string &filter,
                                 const std::string &fileName, const std::string &defaultExt) = 0;
  virtual std::string getOpenFileName() = 0;
  // Every chosen file; the dialog owns the list.
  virtual plat::TStringList *getOpenFileNameList() = 0;
  virtual int getOpenFileFilterIndex() = 0;
  virtual bool runOpenFileDialog(const std::string &title, const std::string &filter,
                                 const std::string &fileName, TOpenOptions options) = 0;
  virtual void setCursor(WinCursorType cursor) = 0;
  virtual WinCursorType getCurrentCursor() = 0;
  virtual TSegmentForm *getSegmentDialog() = 0;
  virtual TPixelEditForm *getPixEditDlg() = 0;
  // The segment dialog's pixels for storing or for showing; null without the dialog.
  virtual TPointList *getSegmentDialogPixels(bool forStoring) = 0;
  virtual THistogramForm *getRoiHistogramWin() = 0;
  virtual TArithmSettingsForm *getArithmSettingsWin() = 0;
  virtual void updateRoiHistogramCurve(RoiValueList *sortedRois) = 0;
  virtual TRoiIntensityForm *getRoiCurvesWin() = 0;
  virtual QWidget *getRoiDisplayWin() = 0;
  virtual TImageInfoWin *getImInfoWin() = 0;
  virtual void updateImageInfoWin(plat::TStringList *lines) = 0;
  virtual TPolyRoi *getPolyRoi() = 0;
  virtual TOverlaySettingsForm *getOverlaySetWin() = 0;
  virtual void updateOverlaySettingsOverlayList() = 0;
  virtual int getFormWidth() = 0;
  // Centres of the two line markers, x and y each, in image panel coordinates.
  virtual void getLineEndPoints(int *start, int *end) = 0;
  virtual void setLineEndPoints(int *start, int *end) = 0;
  virtual void prepareDistanceAndProfile(int x, int y) = 0;
  virtual TRect getActiveRect() = 0;
  virtual void setActiveRect(int left, int top, int right, int bottom) = 0;
  virtual void SetActiveRectShape(TShapeType shape) = 0;
  virtual void displayActiveRect(bool show) = 0;
  virtual void togglePixelEditorMode() = 0;
  virtual bool isDerivedWin() = 0;
  virtual bool isKeyPressed(const char &key) = 0;
  virtual bool ESC_pressed() = 0;
  // The window as owner of dialogs.
  virtual QWidget *getComponent() = 0;
  virtual void CmRoiMaskWinClose(TMessage &message) = 0;
  virtual void CloseWindow() = 0;

protected:
  // The domain never destroys its window.
  ~BaseWinInterface() = default;
};
