#pragma once
// What plug-in modules and the command line see of the main window: the
// window itself as owner of their forms, loading image files into new image
// windows, and the commands that start other modules' batch analyses.

class QWidget;
namespace plat {
class TStringList;
}

// Called by the file readers while they load: files done, files in all.
using LoadProgressCallback = void (*)(int done, int total, void *userData);

class MainFormInterface {
public:
  virtual QWidget *getComponent() = 0;
  // Stores the three layout counts in the main window, then loads the files
  // into a new image window (or, with noWindow, a windowless domain that
  // becomes the registry's current one). A null list does nothing; the list
  // is empty afterwards.
  virtual void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool noWindow,
                          LoadProgressCallback progress, void *userData, bool isDicom) = 0;
  virtual void runBolusflow() = 0;
  virtual void runKtransmap() = 0;
  // T1 maps when true, T2 maps when false.
  virtual void runDecayfit(bool t1) = 0;
  virtual void runFieldfix() = 0;
  virtual void runLesionseg() = 0;
  virtual void runSpinlabel() = 0;
  virtual void runDWIModule() = 0;
  // Asks every image window to close, in window order.
  virtual void closeAll() = 0;
  // Reformats the active window's series into a new window, without showing
  // the viewer; nothing while a viewer is open.
  virtual void runMPRReformat() = 0;

protected:
  ~MainFormInterface() = default;
};
