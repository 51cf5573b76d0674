#pragma once
// The program's own message box: a dark rounded window with an icon, a
// headline, a message and one to three buttons, dimming the main form behind
// it. Constructing it shows it modally; the constructor returns once the user
// has closed it, and the caller then reads GetBtnClick().

#include "utilities/MessageSink.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

// The dialog's rules without widgets: captions, recorded values and sizes.
struct TGeneralDialogRules {
  // Button values: the standard message-box results.
  enum { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
  static constexpr int kMaxLabelWidth = 624;
  static constexpr int kMinLabelWidth = 304;
  static constexpr int kMinHeight = 120;

  // Captions of OKBtn, CancelBtn and IgnoreBtn; an empty caption is a hidden
  // button. Types outside 0..4 are dtOK.
  struct Captions {
    std::string ok, cancel, ignore;
  };
  static Captions CaptionsFor(int dialogType);
  // The value each button records for its current caption (0 for others).
  static int OKValue(const std::string &caption);
  static int CancelValue(const std::string &caption);
  static int IgnoreValue(const std::string &caption);
  // Picture of the icon; types outside 0..2 show the information picture.
  static int PictureFor(int iconType);

  // Sizes to the texts. Each text reports its one-line width and its height
  // when wrapped at a given width.
  struct Text {
    int naturalWidth;
    std::function<int(int width)> heightAt;
  };
  struct Geometry {
    int headlineTop, headlineWidth, headlineHeight;
    int infoTop, infoWidth, infoHeight;
    int width, height;
  };
  static Geometry Layout(const Text &headline, const Text &information);
};

class TGeneralDialogForm final : public QDialog {
  Q_OBJECT
public:
  TGeneralDialogForm(QWidget *owner, EIconType icon, EDialogType type, const QString &headline,
                     const QString &text);
  ~TGeneralDialogForm() override;

  int GetBtnClick() const { return fBtnClick; }
  void UpdateDialogHeight();

  // Tests answer the dialog through this hook: when set, it runs from the
  // dialog's modal loop once the dialog is on screen; a dialog the hook leaves
  // open is closed without a button.
  static std::function<void(TGeneralDialogForm &)> &ModalHook();

  // Routes the core library's messages into this dialog.
  static void InstallAsMessageSink();

  // Whether the window system blends translucent windows: only then does the
  // dialog lay its faint backdrop over the main window (without blending the
  // backdrop would hide it in black). Replaceable for tests.
  static std::function<bool()> &CompositingHook();
  static bool WindowSystemComposites();

  QLabel *ActionBtn;
  QLabel *headline;
  QLabel *information;
  QWidget *ButtonPanel;
  QPushButton *IgnoreBtn;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;
  QWidget *Backdrop() const { return fBackdrop; }

public slots:
  void ActionBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  void IgnoreBtnClick();

protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void enterEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormCreate();
  void FormShow();
  void Record(int value);

  int fBtnClick = 0;
  const int fMaxWidth = TGeneralDialogRules::kMaxLabelWidth;
  const int fMinWidth = TGeneralDialogRules::kMinLabelWidth;
  QWidget *fBackdrop = nullptr;
};
