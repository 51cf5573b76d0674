// The image window's commands: tool windows, the message map, derived
// windows, file dialogs, the movie and saving.

#include "app/ui/TBaseWin.h"
#include "app/ui/THeaderWindows.h"
#include "app/ui/TImageInfoWin.h"
#include "app/ui/TOverlaySettingsForm.h"
#include "app/ui/TSaveDlgForm.h"
#include "app/ui/TSegmentForm.h"
#include "app/ui/TWinLWForm.h"
#include "app/ui/TZoomForm.h"
#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ui/TArithmSettingsForm.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/SysUtils.h"
#include "regionkit/RoiChartWindowLinks.h"
#include "regionkit/ui/TPolyRoiControl.h"
#include "regionkit/ui/TRoiMaskForm.h"
#include "seriesdesk/ui/TDicomEditForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TImageList.h"
#include "utilities/ui/TMovieForm.h"
#include "voxelpaint/ui/TPixelEditForm.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QStringList>

#include <memory>

namespace {

// "Text|*.a|Other|*.b" as a Qt filter list.
QString QtFilter(const std::string &filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  // The parts are read in pairs, text then pattern, and a lone last part is dropped. "JPEG
  // (.jpg)|*.jpg" becomes "JPEG (.jpg) (*.jpg)". Semicolons turn into blanks because Qt separates
  // the patterns of one filter by blanks.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i].trimmed() + " (" + parts[i + 1].trimmed().replace(';', ' ') + ")";
  return out.join(";;");
}

// Forgets an editor and frees it once the current event is over: the editor's
// own closing asks for this too.
template <class T> void CloseLater(QPointer<T> &editor) {
  // The caller's pointer is cleared before the editor is hidden, so code that runs on the hiding
  // already finds no editor. A second deleteLater on the same object does no harm, since Qt
  // deletes it once.
  if (T *closing = editor.data()) {
    editor = nullptr;
    closing->hide();
    closing->deleteLater();
  }
}

// The inner QImage only borrows the bitmap's pixels, so copy() is needed for the result to outlive
// the bitmap. Rows are taken as packed without padding: a width of 5 means 15 bytes a row.
QImage FrameOf(const TRGBBitmap &b) {
  return QImage(b.pixels.data(), b.width, b.height, b.width * 3, QImage::Format_BGR888).copy();
}

} // namespace

// ---- Tool windows

bool TBaseWin::performGuiCommand(BaseWinCommandType command) {
  // The region chart windows open through the domain's chart links.
  WinDomain &d = *domain;
  switch (command) {
  case OverlaySetWinClose:
    // The guarded pointer turns null by itself once the window is gone, and deleting null does
    // nothing, so closing twice is harmless.
    delete overlaySetWin.data();
    break;
  case InfoWinOpen:
  case DicomDumpWinOpen:
    OpenHeaderWindow(this, command);
    break;
  case PolyRoiOpen:
    // A second request while the editor is open changes nothing, not even the update scope.
    if (polyRoi)
      break;
    // The scope is set before the control is built, because the control is handed the address of
    // this same variable.
    d.setRoiUpdateScope(ruAllImages);
    polyRoi = new TPolyRoiControl(ImagePanel, this, &d, d.currentImage, d.getActiveImageArray(),
                                  &d.roiUpdateScope, &d.currentOverlayIndex);
    // The control gets the same geometry as Image1 and is raised above its siblings, so that it
    // lies over the picture.
    polyRoi->setGeometry(Image1->geometry());
    polyRoi->show();
    polyRoi->raise();
    if (TPolyRoi *editor = polyRoi->Editor()) {
      // The editor comes with its outline and its statistics window.
      editor->Show();
      editor->SetSeriesDescription(d.getSeriesDescription());
      editor->UpdateZoomScalingFactor(d.zoomRect.get(), static_cast<short>(d.displayedImageSize));
    }
    break;
  case RoiCurvesWinClose:
    // The chart links are function hooks that may be unset, so each is tested before it is called.
    if (roiChartWindowLinks().close)
      roiChartWindowLinks().close(domain.get(), rcCurves);
    break;
  case PolyRoiClose:
    if (polyRoi) {
      // The editor reports its end while it goes: by then the window no longer lists it.
      TPolyRoiControl *closing = polyRoi.data();
      polyRoi = nullptr;
      delete closing;
    }
    break;
  case SegmentDialogOpen:
    // One dialog at a time, and only with an image to work on.
    if (segmentDialog || !d.currentImage)
      break;
    // The region struct is owned by the domain and made on first need. The dialog gets a plain
    // pointer to it, so the struct must not be replaced while the dialog is open.
    if (!d.segmentRoiStruct)
      d.segmentRoiStruct = std::make_unique<ROIstruct>();
    segmentDialog = new TSegmentForm(this, this, d.currentImage, d.segmentRoiStruct.get(), &d);
    segmentDialog->show();
    break;
  case SegmentDialogClose:
    CloseLater(segmentDialog);
    break;
  case PixelEditorOpen:
    if (pixEditDlg || !d.currentImage)
      break;
    pixEditDlg = new TPixelEditForm(this, &d);
    // Closing the editor frees it, and the guarded pointer then reads as null, which lets the next
    // open command build a new one.
    pixEditDlg->setAttribute(Qt::WA_DeleteOnClose);
    pixEditDlg->show();
    break;
  case PixelEditorClose:
    CloseLater(pixEditDlg);
    break;
  default:
    break;
  }
  // The answer is true for every command, including unknown ones and those skipped because a
  // window is open or no image is loaded. Callers can't tell from it whether something happened.
  return true;
}

TImageInfoWin *TBaseWin::getImInfoWin() {
  // The window is looked up among the direct children instead of being kept in a field. The empty
  // name matches any object name, and null comes back when there is no such window.
  return findChild<TImageInfoWin *>(QString(), Qt::FindDirectChildrenOnly);
}

void TBaseWin::updateImageInfoWin(plat::TStringList *lines) {
  if (TImageInfoWin *info = getImInfoWin(); info && lines)
    info->UpdateInfo(lines);
}

void TBaseWin::DoDisplayInfo() {
  // Derived windows and multi-frame images get the image info; a plain single-frame window gets
  // the DICOM dump.
  if (IamADerivedWin() || domain->getIsMultiFrame())
    domain->showImageInfo();
  else
    domain->showDicomDump();
}

TSegmentForm *TBaseWin::getSegmentDialog() { return segmentDialog.data(); }

TPixelEditForm *TBaseWin::getPixEditDlg() { return pixEditDlg.data(); }

TPointList *TBaseWin::getSegmentDialogPixels(bool windowCoordinates) {
  // Null means that no dialog is open, so callers have to test for it.
  return segmentDialog ? segmentDialog->GetSegmPixels(windowCoordinates) : nullptr;
}

TPolyRoi *TBaseWin::getPolyRoi() { return polyRoi ? polyRoi->Editor() : nullptr; }

TRoiIntensityForm *TBaseWin::getRoiCurvesWin() {
  const RoiChartWindowLinks &links = roiChartWindowLinks();
  return links.curvesWindow ? links.curvesWindow(domain.get()) : nullptr;
}

void TBaseWin::DoEditDicom() {
  // The attributes are owned here for the length of the dialog, which edits them in place. The
  // domain hears of them only on acceptance, so cancelling drops the edits with the object.
  std::unique_ptr<ImagePar> attributes(domain->getParametersForDicomEdit());
  if (!attributes)
    return;
  TDicomEditForm dialog(this, attributes.get());
  if (dialog.exec() == QDialog::Accepted)
    domain->updateAfterDicomEdit(attributes.get());
}

void TBaseWin::DoShowRoiData() {
  if (TPolyRoi *editor = getPolyRoi())
    editor->DisplayRoiWin();
}

bool TBaseWin::ValueBufferWinShown() const {
  // An unset isOpen hook counts as a closed window.
  const RoiChartWindowLinks &links = roiChartWindowLinks();
  return links.isOpen && links.isOpen(domain.get(), rcValueBuffer);
}

void TBaseWin::toggleShowRoiBuffer() {
  // The real state of the window is asked each time, so there is no flag here that could go stale
  // when the user closes the window directly.
  if (ValueBufferWinShown())
    domain->valueBufferWinClose();
  else
    domain->valueBufferWinAssertOpen();
}

void TBaseWin::AddSeriesDescription1Click() { domain->addSeriesDescription(); }

TOverlaySettingsForm *TBaseWin::getOverlaySetWin() {
  // Gives null both when no settings window is open and when the object is of another type.
  return qobject_cast<TOverlaySettingsForm *>(overlaySetWin.data());
}

void TBaseWin::updateOverlaySettingsOverlayList() {
  if (TOverlaySettingsForm *f = getOverlaySetWin())
    f->UpdateOverlayList();
}

void TBaseWin::ModifyOverlay() {
  // An open window is enabled again and brought forward instead of making a second one. This comes
  // before the test for overlays, so an open window can be raised even when the overlay list is
  // gone.
  if (overlaySetWin) {
    overlaySetWin->setEnabled(true);
    overlaySetWin->raise();
    return;
  }
  if (!domain->hasOverlaySpecList())
    return;
  auto *f = new TOverlaySettingsForm(this, domain.get());
  overlaySetWin = f;
  f->show();
}

void TBaseWin::DoChangeWinLW() {
  // Same pattern as in ModifyOverlay: reuse the open form, otherwise require an image. The pointer
  // is reset when message 0x82E4 arrives in Dispatch.
  if (winLWForm) {
    winLWForm->setEnabled(true);
    winLWForm->raise();
    return;
  }
  if (!domain->currentImage)
    return;
  // The form receives the address of the domain's image pointer, not the image itself, so it can
  // follow a change of the current image.
  winLWForm = new TWinLWForm(this, &domain->currentImage);
  winLWForm->show();
}

void TBaseWin::DoImageArithm() {
  if (arithmSettingsWin) {
    arithmSettingsWin->raise();
    return;
  }
  // The series is moved to its first image before the form is built, so the form starts from
  // there. An already open form is only raised and the current image stays as it is.
  domain->gotoFirstImage();
  arithmSettingsWin = new TArithmSettingsForm(this, domain.get());
  arithmSettingsWin->show();
}

TArithmSettingsForm *TBaseWin::getArithmSettingsWin() { return arithmSettingsWin.data(); }

void TBaseWin::DoImageRoiMask() {
  // While the pointer is set a further request does nothing. CmRoiMaskWinClose clears it and so
  // allows the next opening.
  if (roiMaskWin)
    return;
  roiMaskWin = new TRoiMaskForm(this, domain.get());
  roiMaskWin->show();
}

void TBaseWin::CmRoiMaskWinClose(TMessage &) {
  // The pointer is dropped before the domain is told, so nothing the domain does in response can
  // reach the closing form through it.
  roiMaskWin = nullptr;
  domain->roiMaskWinClosing();
}

void TBaseWin::DoShowZoomInfo() {
  // The form is built once and shown again on later requests, until message 0x82F8 reports its
  // end.
  if (!zoomForm)
    zoomForm = new TZoomForm(this, domain.get());
  zoomForm->show();
}

void TBaseWin::DoSetPalette(PaletteType type) {
  // A standard exception raised while the palette is set ends here as an error box, so it does not
  // travel on into the event loop.
  try {
    domain->setPalette(type);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Velmorane", e.what());
  }
}

void TBaseWin::DoDuplicate() { domain->duplicateImage(); }

void TBaseWin::DoDeleteImage() {
  // The count is taken before the deletion. With one image, or none, the window closes afterwards;
  // with two it stays open on the remaining one.
  const bool last = domain->getImageCount() <= 1;
  domain->deleteCurrentImage();
  if (last)
    close();
}

void TBaseWin::DoCopy() { QGuiApplication::clipboard()->setImage(PictureImage()); }

void TBaseWin::DoCopyColorbar() { QGuiApplication::clipboard()->setImage(colorBarImage); }

void TBaseWin::SaveMosaicToAnalyze() { domain->saveMosaicToAnalyze(); }

void TBaseWin::DoCollapse() {
  // The kind of calculation is passed through the shared ArithmAttrib object, so it must be set
  // before the domain is called. The setting stays there afterwards, and imSource keeps whatever
  // value it had.
  ArithmAttrib::GetInstance()->imArithmType = 3;
  domain->doImageArithmetics(static_cast<ParMapType>(4));
}

void TBaseWin::DoSubtract() {
  // As in DoCollapse the shared settings come first. Here imSource is set too, so an earlier
  // choice of source does not leak into the subtraction.
  ArithmAttrib *a = ArithmAttrib::GetInstance();
  a->imArithmType = 0;
  a->imSource = 0;
  domain->doImageArithmetics(static_cast<ParMapType>(4));
}

void TBaseWin::UpdateActions() {
  WinDomain &d = *domain;
  ZoomAction->setChecked(d.getZoomOn());
  // Panning shares the mouse with the other tools, so it needs zoom on and line profile, distance
  // and region all off. Zoom on with distance on, for example, leaves it disabled.
  PanAction->setEnabled(d.getZoomOn() && !d.getLineProfileOn() && !d.getDistanceOn() && !d.getRoiOn());
  PanAction->setChecked(d.getPanOn());
  WinLWAction->setEnabled(d.canChangeWinLW());
  LoadOverlayAction->setEnabled(d.canLoadOverlay());
  SaveOverlayAction->setEnabled(d.hasOverlaySpecList());
  ModifyOverlayAction->setEnabled(d.hasOverlaySpecList());
  DeleteOverlayAction->setEnabled(d.hasOverlaySpecList());
  // The three sorting actions work on series of separate images, so they are off for an empty
  // window and for multi-frame data.
  const bool singleFrame = d.hasImage() && !d.getIsMultiFrame();
  Sort4DByInstanceAction->setEnabled(singleFrame);
  Sort4DbyTimeAction->setEnabled(singleFrame);
  SortDataAction->setEnabled(singleFrame);
  if (d.hasImage()) {
    // Open tool windows are enabled again once there is an image. Nothing here disables them when
    // the images are gone.
    if (overlaySetWin)
      overlaySetWin->setEnabled(true);
    if (winLWForm)
      winLWForm->setEnabled(true);
  }
}

// ---- Message map

void TBaseWin::Dispatch(TMessage &m) {
  WinDomain &d = *domain;
  // Messages fall into two groups: notices that a tool window has closed, which clear the pointer
  // so that it can be opened again, and requests that go on to the domain. Unlisted numbers are
  // ignored.
  switch (m.Msg) {
  case 0x829E:
    // Only the pointer is cleared; the closing window is not deleted here.
    roiDisplayWin = nullptr;
    break;
  case 0x82D0:
    d.rescaleImage(true);
    break;
  case 0x82DA:
    d.rescaleAll();
    break;
  case 0x82E4:
    winLWForm = nullptr;
    break;
  case 0x82F8:
    zoomForm = nullptr;
    break;
  case 0x8230:
    d.roiCurvesWinClosing();
    break;
  case 0x82A8:
    d.roiToBuffer(0xFFFFFF);
    break;
  case 0x82B2:
    d.cmSegmentUpdate();
    break;
  case 0x82BC:
    // The pointer goes first, so getSegmentDialog and getSegmentDialogPixels already answer null
    // while the domain handles the closing.
    segmentDialog = nullptr;
    d.segmentWinClosing();
    break;
  case 0x82C6:
    d.cmSegmentRoiToBuffer();
    break;
  case 0x830C:
    d.cmPolyRoiUpdate(m.WParam != 0);
    break;
  case 0x8320:
    // Only a WParam of 1 counts, and only while an editor is open; otherwise the message is
    // dropped.
    if (m.WParam == 1)
      if (TPolyRoi *editor = getPolyRoi())
        editor->HandleUpdateScopeChange();
    break;
  case 0x8384:
    d.cmImageRoiMask();
    break;
  case 0x8398:
    CmRoiMaskWinClose(m);
    break;
  case 0x83AC:
    d.saveRoiSeg();
    break;
  case 0x83C0:
    d.histogramWinClosing();
    break;
  case 0x84D8:
    // This message and the next two carry their argument in LParam, cut down to int. Flags
    // elsewhere in the map travel in WParam, where any nonzero value means true.
    d.cmShowRoiFromBuffer(static_cast<int>(m.LParam));
    break;
  case 0x84EC:
    d.cmDeleteRoiFromBuffer(static_cast<int>(m.LParam));
    break;
  case 0x8514:
    d.cmUpdateRoiInBuffer(static_cast<int>(m.LParam));
    break;
  case 0x864A:
    d.cmSegmentRoiToBufferAllSlices();
    break;
  case 0x8654:
    d.saveRoiPos(false);
    break;
  case 0x865E:
    d.saveRoiBuffer();
    break;
  case 0x8672:
    d.cmUpdateNoiseLevel();
    break;
  // These numbers are known but need no action here. 0x820D, for one, is what the DICOM dump
  // window sends when it closes.
  case 0x8208:
  case 0x820D:
  case 0x8294:
  case 0x84C4:
  case 0x86A4:
  case 0x8370:
    break;
  case 0x844C:
    d.cmOverlayPaletteChange();
    break;
  case 0x8474:
    d.deleteOverlay(m.WParam != 0);
    break;
  case 0x8488:
    d.hideOverlay();
    break;
  case 0x849C:
    ModifyOverlay();
    break;
  case 0x84B0:
    d.hideColorbar();
    break;
  case 0x8500:
    // With the pointer cleared, the next ModifyOverlay builds a new window instead of raising the
    // old one.
    overlaySetWin = nullptr;
    break;
  case 0x853C:
    // The colour bar is redrawn only if the domain has an overlay to offer; a null spec skips it.
    if (OverlaySpec *spec = d.getOverlaySpecForSave())
      d.updateOverlayColorBar(spec->colourBitmap.get(), spec->paletteLength);
    break;
  case 0x8564:
    d.saveOverlay(nullptr);
    break;
  case 0x8578:
    d.loadOverlay();
    break;
  case 0x85F0:
    CmTransparancyChange(m.WParam != 0);
    break;
  case 0x8668:
    d.cmOvlWinChange();
    break;
  case 0x86F4:
    d.invOverlay();
    break;
  case 0x86FE:
    d.flipOverlay(static_cast<int>(m.WParam));
    break;
  default:
    break;
  }
}

// ---- Derived windows

WinDomain *TBaseWin::newDerivedDomain(bool notifyOwnerOnClose, bool show, bool sameSize,
                                      QWidget *placeNextTo) {
  auto *w = new TDerivedWin(this, notifyOwnerOnClose);
  // The window is brought up before its domain is filled in. Without placeNextTo it stays where
  // ShowImageWindow put it.
  ShowImageWindow(w, this, show);
  if (placeNextTo)
    w->setRelativePosition(placeNextTo);
  WinDomain *nd = w->getDomain();
  WinDomain &d = *domain;
  // The new domain inherits the geometry, the anonymized flag, the reference series and the
  // coregistration matrix, so derived images keep their place in space relative to the source. A
  // further field that derived data needs must be copied here too.
  nd->setImageGeometry(d.getSeriesGeometry());
  nd->anonymized = d.anonymized;
  nd->setRefWinDomainIF(d.getRefWinDomain());
  nd->setRefSeriesInsUID(d.getRefSeriesInsUID());
  nd->setCoregTrfMatrix(d.getCoregTrfMatrix());
  // The mirroring flags have a meaning only together with fromNifti, so all three are copied as a
  // group and otherwise keep the new domain's defaults.
  if (d.imageSeries.fromNifti) {
    nd->imageSeries.fromNifti = true;
    nd->imageSeries.rowsMirrored = d.imageSeries.rowsMirrored;
    nd->imageSeries.columnsMirrored = d.imageSeries.columnsMirrored;
  }
  if (sameSize)
    w->ChangeImSize(d.getImageSize());
  return nd;
}

WinDomainInterface *TBaseWin::newDerivedDomainIF(bool notifyOwnerOnClose, bool show, bool sameSize,
                                                 QWidget *placeNextTo) {
  return newDerivedDomain(notifyOwnerOnClose, show, sameSize, placeNextTo);
}

std::unique_ptr<WinDomainIFList> TBaseWin::newDerivedDomainIFList(int count, bool notifyOwnerOnClose,
                                                                  bool show, bool sameSize) {
  auto list = std::make_unique<WinDomainIFList>();
  // A negative count is raised to 0 before the cast, since -1 would become a huge size and make
  // reserve throw. The loop then does not run and the caller gets an empty list, not null.
  list->reserve(static_cast<size_t>(std::max(count, 0)));
  QWidget *next = this;
  for (int i = 0; i < count; ++i) {
    WinDomainInterface *d = newDerivedDomainIF(notifyOwnerOnClose, show, sameSize, next);
    list->push_back(d);
    // Each window is placed beside the one made before it. With a count of 3 the first stands next
    // to this window, the second next to the first and the third next to the second.
    next = d->getComponent();
  }
  return list;
}

// ---- File dialogs

bool TBaseWin::runSaveFileDialog(const std::string &title, const std::string &filter,
                                 const std::string &fileName, const std::string &defaultExt) {
  QFileDialog dlg(this, QString::fromStdString(title), QString(), QtFilter(filter));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // Setting this option to false keeps Qt's question before an existing file is overwritten.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
  dlg.selectFile(QString::fromStdString(fileName));
  // The suffix is added when the user types a name without one; an empty default falls back to
  // txt.
  dlg.setDefaultSuffix(QString::fromStdString(defaultExt.empty() ? "txt" : defaultExt));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
    return false;
  // The member changes only on acceptance, so after a cancelled dialog it still holds the earlier
  // name. Callers must go by the return value.
  saveFileName = dlg.selectedFiles().first().toStdString();
  return true;
}

std::string TBaseWin::getOpenFileName() {
  // With several files chosen this is the first of them; before any choice it is an empty string.
  return openFileNames && openFileNames->Count() > 0 ? openFileNames->Get(0) : std::string();
}

bool TBaseWin::runOpenFileDialog(const std::string &title, const std::string &filter,
                                 const std::string &fileName, TOpenOptions options) {
  QFileDialog dlg(this, QString::fromStdString(title), QDir::currentPath(), QtFilter(filter));
  dlg.setFileMode((options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dlg.selectFile(QString::fromStdString(fileName));
  if (dlg.exec() != QDialog::Accepted)
    return false;
  // The list is replaced only after acceptance, so cancelling leaves the previous choice in place.
  openFileNames = std::make_unique<plat::TStringList>();
  for (const QString &f : dlg.selectedFiles())
    openFileNames->Add(f.toStdString());
  const QStringList filters = dlg.nameFilters();
  // The filter index counts from 1: the third filter is found at 2 and stored as 3. A filter that
  // isn't found gives -1 and so 0.
  openFilterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  return openFileNames->Count() > 0;
}

// ---- Saving and the movie

void TBaseWin::DoSave() {
  WinDomain &d = *domain;
  // The dialog writes the user's choice into this variable through the pointer; the current image
  // is the preset.
  SaveType type = stCurrentImage;
  TSaveDlgForm dlg(this, &type, d.getImageCount() > 1, d.getLineProfile() != nullptr, d.isMosaic());
  if (dlg.exec() != QDialog::Accepted)
    return;
  switch (type) {
  case stCurrentImage:
    SaveImages(false);
    break;
  case stAllImages:
    SaveImages(true);
    break;
  case stLineProfile:
    d.saveLineProfile();
    break;
  case stMosaicToNifti:
    d.saveMosaicToAnalyze();
    break;
  }
}

std::string TBaseWin::SaveName(bool all) const {
  if (all || !domain->currentImage)
    return "Image";
  const std::string name = plat::ExtractFileName(domain->currentImage->fileName);
  // The extension is cut off by length, so "scan.dcm" becomes "scan" and the name can be offered
  // for any file type.
  return name.substr(0, name.size() - plat::ExtractFileExt(name).size());
}

void TBaseWin::SaveImages(bool all) {
  WinDomain &d = *domain;
  GeneralSettings *gs = GeneralSettings::GetInstance();
  const char *filter =
      "NIFTI-1 (.nii)|*.nii|JPEG (.jpg)|*.jpg|Bitmap (.bmp)|*.bmp|Raw (.raw)|*.raw |AVI video "
      "stream (.avi)|*.avi";
  std::string f = filter;
  // DICOM is appended last, so the numbers 1 to 5 of the other filters stay the same whether or
  // not it is offered.
  if (d.canSaveDicom())
    f += "|DICOM(.dcm)|*.dcm";
  QFileDialog dlg(this, all ? "Save all images; Select target dir. and filetype" : "Save current image",
                  QString::fromStdString(gs->DefImageDir), QtFilter(f));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  const QStringList filters = dlg.nameFilters();
  // The remembered filter counts from 1, and 0 means none. If DICOM was used last as number 6 but
  // is not offered now, 6 exceeds the 5 filters and Qt's own default stays selected.
  if (d.fileFilterIndex > 0 && d.fileFilterIndex <= filters.size())
    dlg.selectNameFilter(filters[d.fileFilterIndex - 1]);
  dlg.selectFile(QString::fromStdString(SaveName(all)));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
    return;
  // The choice is stored counting from 1 again, so JPEG at position 1 is kept as 2. Together with
  // the folder below it presets the next save dialog.
  d.setFileFilterIndex(static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1);
  const std::string chosen = dlg.selectedFiles().first().toStdString();
  gs->DefImageDir = plat::ExtractFilePath(chosen);
  d.saveImages(all, chosen, getTImage());
}

void TBaseWin::DoMovie() {
  WinDomain &d = *domain;
  ImageList *images = d.getActiveImageArray();
  if (!images || images->Count() == 0)
    return;
  auto *movie = new TMovieForm(this);
  movie->setAttribute(Qt::WA_DeleteOnClose);
  movie->show();
  const bool raw = GeneralSettings::GetInstance()->isPlayBackRaw;
  // Yields the picture for one movie frame from the state the window and domain have right now, so
  // the wanted image must be scrolled to first. Raw playback takes the colour buffer for colour
  // images and otherwise draws the indexed bitmap; normal playback takes the picture as the window
  // shows it.
  auto frame = [&]() -> QImage {
    if (!raw)
      return PictureImage();
    if (d.currentImage && d.currentImage->isColour && d.imageBufferBitmap)
      return FrameOf(*d.imageBufferBitmap);
    TRGBBitmap grey;
    if (d.bitmap)
      Renderer::DrawIndexed(*d.bitmap, grey);
    return FrameOf(grey);
  };
  // The image shown at the start sets the frame size of the whole movie, so it is taken before any
  // scrolling.
  const QImage first = frame();
  movie->MovieImageList->SetSize(first.width(), first.height());
  movie->SetSize();
  // The loop scrolls the real window through the series, so the position is kept for restoring it
  // afterwards.
  const int remembered = d.getCurrentIndex();
  for (int i = 0; i < images->Count(); ++i) {
    try {
      // Scrolling and rebuilding the bitmap must come before frame(), or the previous image would
      // be captured again.
      d.doScroll(i);
      UpdateBitmap();
      const QImage f = frame();
      movie->DrawOnImage(f);
      setWindowTitle(QString::fromStdString(plat::ExtractFileName(images->getItem(i)->fileName)));
      if (movie->MovieImageList->Add(f) < 0)
        throw std::runtime_error("Failed to add image to cine loop");
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "Velmorane", e.what());
      // A failure at index 0, 1 or 2 gives up and removes the movie window. From index 3 on it is
      // only reported, and the loop goes on with the next image.
      if (i < 3) {
        delete movie;
        return;
      }
    }
  }
  d.doScroll(remembered);
  UpdateBitmap();
  RefreshPicture();
  movie->StartMovie();
}
