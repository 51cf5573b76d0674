/*
 * Draws one slice view as a stack of VTK plane widgets: the image, a movable overlay, a lesion
 * mask and, in viewer 4, a noise mask. renderPlane has to run first, since it builds the widgets,
 * tables and reslice pipeline that the other methods mostly test for before acting. Mouse events
 * pass through the callback to startInteraction, interactionEvent and endInteraction, which move
 * the cursor, edit the mask or drag the overlay. The viewers share settings and resampled volumes
 * through the TMCDomainInterface, and changes come back as aspect bits in obsUpdate. Viewer 1 does
 * the work whose results are shared, such as resampling the overlay and mask, and other viewers
 * read those results, so it has to be served before them.
 */
#include "plugins/volumetrix/ui/SliceRenderer.h"

#include "parameters/MCAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"
#include "plugins/volumetrix/ui/LesionSegmenter.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageReslice.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkWindowLevelLookupTable.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The slice widget's events, and the interactor's left press (read first, for
// the key held with it).
class vtkImageWidgetCallback : public vtkCommand {
public:
  static vtkImageWidgetCallback *New() { return new vtkImageWidgetCallback; }
  void Execute(vtkObject *caller, unsigned long event, void *) override {
    // The pointer stays null until renderPlane sets it, so an event arriving before that is
    // dropped.
    if (!renderer)
      return;
    vtkImagePlaneWidget *w = renderer->getSliceWidget();
    if (event == vtkCommand::LeftButtonPressEvent) {
      // Control wins when both keys are held: 2 for Control, 1 for Shift, 0 for neither. The
      // widget still receives the press afterwards, because nothing here aborts the event.
      if (auto *iren = vtkRenderWindowInteractor::SafeDownCast(caller))
        renderer->setKeyModifier(iren->GetControlKey() ? 2 : iren->GetShiftKey() ? 1 : 0);
      return;
    }
    if (!w)
      return;
    double wl[2];
    // GetCursorData fills four doubles, the position and then the image value, so the buffer needs
    // four places although the interaction methods read three.
    double cursor[4] = {0, 0, 0, 0};
    switch (event) {
    case vtkCommand::WindowLevelEvent:
      w->GetWindowLevel(wl);
      renderer->setWindowLevel(wl[0], wl[1]);
      return;
    case vtkCommand::StartWindowLevelEvent:
      renderer->startWinLevelEvent();
      return;
    case vtkCommand::EndWindowLevelEvent:
      renderer->propagateWinLevel();
      return;
    default:
      break;
    }
    renderer->getRenderWindow()->Render();
    // Off the slice (or after the release) the widget has no cursor: the last one stays.
    if (!w->GetCursorData(cursor))
      renderer->getCurrentPos(cursor);
    switch (event) {
    case vtkCommand::StartInteractionEvent:
      // startInteraction picks the mode, then interactionEvent handles the same position at once,
      // so a click without any movement still has its effect.
      renderer->startInteraction(cursor, true);
      renderer->interactionEvent(cursor);
      break;
    case vtkCommand::InteractionEvent:
      renderer->interactionEvent(cursor);
      break;
    case vtkCommand::EndInteractionEvent:
      // The last position is handled while the mode flags still stand; endInteraction then clears
      // them.
      renderer->interactionEvent(cursor);
      renderer->endInteraction();
      break;
    default:
      break;
    }
  }
  SliceRenderer *renderer = nullptr;
};

namespace {

// obsUpdate drops a notification that has none of these numbers, so a new branch there needs its
// number here as well.
constexpr int Aspects[] = {2, 3, 8, 9, 10, 11, 24, 29, 31, 34, 35, 42, 46, 51, 57, 58, 59, 63, 64, 65};
// Positions match observerTags. Slot 0 is registered on the interactor and slots 1 to 6 on the
// slice widget, so the left press has to stay first.
constexpr unsigned long WidgetEvents[7] = {
    vtkCommand::LeftButtonPressEvent,  vtkCommand::WindowLevelEvent,      vtkCommand::EndWindowLevelEvent,
    vtkCommand::StartWindowLevelEvent, vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent,
    vtkCommand::EndInteractionEvent};

// The caller owns the returned reference and gives it back through Free.
vtkImagePlaneWidget *NewWidget(vtkRenderWindowInteractor *iren, vtkRenderer *ren) {
  vtkImagePlaneWidget *w = vtkImagePlaneWidget::New();
  w->SetInteractor(iren);
  w->SetDefaultRenderer(ren);
  w->SetCurrentRenderer(ren);
  return w;
}

// The widget is switched off and taken from its interactor before the reference goes, so the
// interactor no longer calls into it. Nulling the pointer makes a second call harmless.
void Free(vtkImagePlaneWidget *&w) {
  if (!w)
    return;
  w->Off();
  w->SetInteractor(nullptr);
  w->Delete();
  w = nullptr;
}

// Drops this object's own reference; a table or filter that a widget still uses lives on through
// the widget's reference. The pointer is nulled so that a rebuild can call this first without
// testing.
template <class T> void Release(T *&p) {
  if (p)
    p->Delete();
  p = nullptr;
}

// The functional series' matrix for a format: NIfTI keeps its first, others their second.
float **FunctionalMatrix(WinDomainInterface *d, bool &nifti) {
  nImage *im = d ? d->getCurrentImage() : nullptr;
  const ImagePar *p = im ? im->GetImageParameters() : nullptr;
  nifti = p && p->fileType == FT_NIFTI;
  ImageGeometry *g = d ? d->getSeriesGeometry() : nullptr;
  // Without a series geometry the domain's own image matrix serves, and without a domain the
  // result is null, which Matrix4 turns into the identity.
  if (!g)
    return d ? d->getImageGeometry_M() : nullptr;
  return nifti ? g->M : g->baseM;
}

// copyOverlayGeometry decomposes the matrix it is given in place: it gets a copy.
struct Matrix4 : utilities::WorkMatrix4 {
  // Rows and columns run from 1 to 4, as in the float ** matrices it is copied from. It starts as
  // the identity, which is also what a null source leaves.
  Matrix4() {
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        (*this)[r][c] = r == c ? 1.0f : 0.0f;
  }
  explicit Matrix4(float **source) : Matrix4() {
    if (source)
      for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
          (*this)[r][c] = source[r][c];
  }
  // Gives one output coordinate, with row from 1 to 3 and column 4 as the shift. A row of 2, 0, 0,
  // 5 applied to x = 3 gives 11.
  double apply(int row, double x, double y, double z) const {
    const float *m = (*this)[row];
    return m[1] * x + m[2] * y + m[3] * z + m[4];
  }
};

// The overlay's palette table; a palette that cannot be read is reported and
// leaves the overlay without a table.
vtkLookupTable *PaletteTable(PaletteType palette) {
  try {
    return ImageVolumeHandler::BuildPaletteLookupTable(palette);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "", e.what());
    return nullptr;
  }
}

// Each orientation has its own slice-order flag, so the orientation decides which one is asked. An
// unknown orientation counts as not reversed.
bool ReversedSlices(WinDomainInterface *d) {
  switch (d->getImageGeometryImOrient()) {
  case 0:
    return d->getImageGeometry_isSag_L_R_slice_order();
  case 1:
    return d->getImageGeometry_isAxial_H_F_slice_order();
  case 2:
    return d->getImageGeometry_isCor_A_P_slice_order();
  default:
    return false;
  }
}

} // namespace

// No VTK object is made here; that waits for renderPlane. The window, handler and domain are used
// but not deleted by this class.
SliceRenderer::SliceRenderer(TvtkBorlandRenderWindow *rw, ImageVolumeHandler *h, WinDomainInterface *shown)
    : renderWindow(rw), handler(h), shownDomain(shown) {
  for (int a : Aspects)
    aspectSet |= Domain::makeAspectSet(a);
}

SliceRenderer::~SliceRenderer() {
  // The segmenter was given the mask widget, so it has to go before cleanUp frees that widget.
  segmenter.reset();
  cleanUp();
  if (mc)
    mc->detach(this);
}

// Serves both the destructor and renderPlane, which clears the old scene before building a new
// one. Observers are removed first, while the objects they hang on still exist.
void SliceRenderer::cleanUp() {
  if (sliceWidget && callback)
    for (unsigned long tag : observerTags)
      if (tag)
        sliceWidget->RemoveObserver(tag);
  // The press observer sits on the interactor, which belongs to the render window, so it is asked
  // for only while that window exists.
  if (callback && renderWindow && renderWindow->HasRenderWindow() && observerTags[0])
    renderWindow->GetInteractor()->RemoveObserver(observerTags[0]);
  // Zero means no observer is registered, which is what the tests above rely on when cleanUp runs
  // again.
  std::fill(std::begin(observerTags), std::end(observerTags), 0UL);
  Free(sliceWidget);
  Free(overlayWidget);
  Free(maskWidget);
  Free(noiseWidget);
  Release(sliceTable);
  Release(overlayTable);
  Release(maskTable);
  Release(noiseTable);
  Release(reslice);
  Release(transform);
  Release(callback);
}

void SliceRenderer::setDomainIF(TMCDomainInterface *domain) {
  mc = domain;
  if (mc)
    mc->attach(this);
}

void SliceRenderer::repaint() {
  if (renderWindow)
    renderWindow->Render();
}

// The low byte is red, then green, then blue, each scaled to 0..1. So 255 gives pure red (1, 0,
// 0), and 0xFF8000 gives red 0, green about 0.5 and blue 1.
void SliceRenderer::getRGBColor(float *rgb, TColor colour) {
  rgb[0] = (colour & 0xff) / 255.0f;
  rgb[1] = ((colour >> 8) & 0xff) / 255.0f;
  rgb[2] = ((colour >> 16) & 0xff) / 255.0f;
}

// Builds the whole scene for viewer n, from 1 to 4. An n out of range, a missing image or a
// missing window leaves the present scene untouched, because the test comes before cleanUp.
void SliceRenderer::renderPlane(int n) {
  if (n < 1 || n > 4 || !handler || !handler->getImageData() || !renderWindow)
    return;
  cleanUp();
  viewer = n;
  // Viewers 1 to 3 take VTK plane orientations 0 to 2, the planes normal to x, y and z. Viewer 4
  // shares orientation 2 with viewer 3.
  planeOrientation = n == 4 ? 2 : n - 1;
  double range[2];
  handler->getImageData()->GetScalarRange(range);
  vtkRenderWindowInteractor *iren = renderWindow->GetInteractor();
  vtkRenderer *ren = renderWindow->GetRenderer();

  callback = vtkImageWidgetCallback::New();
  callback->renderer = this;
  sliceWidget = NewWidget(iren, ren);
  // The key held with a press is read before the widget takes the press:
  // the widget's auto modifier holds Shift down for every left press.
  observerTags[0] = iren->AddObserver(vtkCommand::LeftButtonPressEvent, callback, 1.0f);
  // Starts at 1 because slot 0 was registered on the interactor just above.
  for (int e = 1; e < 7; ++e)
    observerTags[e] = sliceWidget->AddObserver(WidgetEvents[e], callback);
  overlayWidget = NewWidget(iren, ren);
  maskWidget = NewWidget(iren, ren);
  if (viewer == 4)
    noiseWidget = NewWidget(iren, ren);

  // VTK's reslice modes: 2 is cubic and 0 is nearest neighbour.
  const int interpolate = interpolation ? 2 : 0;
  for (vtkImagePlaneWidget *w : {sliceWidget, overlayWidget, maskWidget})
    w->SetResliceInterpolate(interpolate);

  sliceWidget->SetInputData(handler->getImageData());
  sliceWidget->SetPlaneOrientation(planeOrientation);
  // With a user-controlled table the widget leaves the table range alone, so each window change in
  // this class has to set the range on sliceTable itself.
  sliceWidget->UserControlledLookupTableOn();
  sliceTable = vtkWindowLevelLookupTable::New();
  // The first window spans the full data range: values from 0 to 4000 give window 4000 and level
  // 2000. An image of one constant value would give a width of zero, hence the small floor.
  const double window = std::max(1e-5, range[1] - range[0]), level = range[0] + 0.5 * (range[1] - range[0]);
  sliceTable->SetWindow(window);
  sliceTable->SetLevel(level);
  sliceTable->SetTableRange(level - 0.5 * window, level + 0.5 * window);
  sliceTable->Build();
  sliceWidget->SetLookupTable(sliceTable);
  sliceWidget->GetPlaneProperty()->SetColor(0, 0, 0);
  sliceWidget->SetLeftButtonAction(vtkImagePlaneWidget::VTK_CURSOR_ACTION);
  sliceWidget->SetLeftButtonAutoModifier(vtkImagePlaneWidget::VTK_SHIFT_MODIFIER);
  sliceWidget->On();
  sliceWidget->InteractionOn();
  sliceWidget->DisplayTextOn();
  // The cursor snaps to voxels, so the positions sent to the interaction methods are voxel
  // indices. Dragging an overlay has to multiply them by the spacing.
  sliceWidget->SetUseContinuousCursor(0);

  // The order fixes the data set numbers used later: 0 is the overlay, 1 the lesion mask and, in
  // viewer 4, 2 the noise mask.
  handler->addOverlay(-1);
  handler->addOverlay(-1);
  if (viewer == 4) {
    handler->addOverlay(-1);
    noiseWidget->SetInputData(handler->getOverlayDataSet(2));
    noiseWidget->SetPlaneOrientation(planeOrientation);
    noiseWidget->UserControlledLookupTableOn();
    noiseWidget->GetPlaneProperty()->SetColor(0, 0, 0);
    float red[3];
    getRGBColor(red, 255);
    noiseTable = ImageVolumeHandler::BuildOvlMaskLookupTable(red);
    noiseWidget->SetLookupTable(noiseTable);
  }
  transform = vtkTransform::New();
  // Each later Translate or RotateWXYZ is applied after what the transform already holds. Drag
  // steps therefore add up along the fixed axes, even when the overlay has been rotated.
  transform->PostMultiply();
  transform->Identity();
  reslice = vtkImageReslice::New();
  // Needs both the transform and the reslice filter, so it comes after they are made.
  wireOverlay();
  overlayWidget->Off();

  if (mc) {
    mc->setOvlName("NONE");
    if (viewer < 4)
      mc->setHasOverlay(false);
    mc->setOverlayOn(false);
  }
  repaint();
  // The new scene holds no functional overlay yet, so the next co-registration check has to load
  // it again.
  checkOverlayLoaded = false;
}

// The overlay is moved by resampling and not by moving its widget: volume 0 goes through the
// reslice filter, whose axes come from transform, and the widget shows the result.
void SliceRenderer::wireOverlay() {
  reslice->SetInputData(handler->getOverlayDataSet(0));
  reslice->SetResliceAxes(transform->GetMatrix());
  reslice->Update();
  overlayWidget->SetInputConnection(reslice->GetOutputPort());
}

// The new handler is kept even when no scene exists, so a later renderPlane uses it. With a scene,
// the inputs are swapped under the existing widgets, and window, level and overlay transform stay
// as they are.
void SliceRenderer::updateImageVolume(ImageVolumeHandler *h) {
  handler = h;
  if (!sliceWidget || !handler || !handler->getImageData())
    return;
  sliceWidget->Off();
  sliceWidget->SetInputData(handler->getImageData());
  sliceWidget->SetPlaneOrientation(planeOrientation);
  if (handler->getOverlayDataSet(0))
    wireOverlay();
  sliceWidget->On();
  repaint();
}

// Moves the image plane and brings the visible planes along. Hidden ones are skipped, so the
// methods that show a plane again have to place it themselves.
void SliceRenderer::setSliceIndex(int i) {
  if (!sliceWidget)
    return;
  sliceWidget->SetSliceIndex(i);
  // The overlay follows by position and not by index, because the resliced volume can have another
  // extent or origin than the image.
  if (overlayWidget && overlayWidget->GetEnabled())
    overlayWidget->SetSlicePosition(sliceWidget->GetSlicePosition());
  if (maskWidget && maskWidget->GetEnabled())
    maskWidget->SetSliceIndex(i);
  if (viewer == 4 && noiseShown && noiseWidget)
    noiseWidget->SetSliceIndex(i);
}

int SliceRenderer::getSliceIndex() const { return sliceWidget ? sliceWidget->GetSliceIndex() : 0; }

// Applies a window chosen in this viewer and reports it to the shared domain, which takes level
// before width. Width 400 at level 40 gives a table range of -160 to 240.
void SliceRenderer::setWindowLevel(double window, double level) {
  if (!sliceTable)
    return;
  window = std::max(1e-5, window);
  sliceTable->SetWindow(window);
  sliceTable->SetLevel(level);
  sliceTable->SetTableRange(level - 0.5 * window, level + 0.5 * window);
  sliceWidget->SetWindowLevel(window, level);
  repaint();
  if (mc)
    mc->setWinLevelWidth(level, window, structural(), false);
}

void SliceRenderer::getWindowLevel(double &window, double &level) const {
  window = sliceTable ? sliceTable->GetWindow() : 0;
  level = sliceTable ? sliceTable->GetLevel() : 0;
}

// The opposite direction to setWindowLevel: it takes the stored values and does not write them
// back, so a notification cannot set off another one from here.
void SliceRenderer::updateWindowLevel() {
  if (!sliceTable || !mc)
    return;
  double level, width;
  mc->getWinLevelWidth(level, width, structural());
  width = std::max(1e-5, width);
  sliceTable->SetWindow(width);
  sliceTable->SetLevel(level);
  sliceTable->SetTableRange(level - 0.5 * width, level + 0.5 * width);
  sliceWidget->SetWindowLevel(width, level);
  repaint();
}

// Marks this viewer as the active one; modifyOvlPos reads that mark.
void SliceRenderer::startWinLevelEvent() {
  if (mc)
    mc->setActiveDispWin(viewer, true);
}

// Runs when a window drag ends and, if the viewers are linked, stores the final values with the
// last argument true. The steps during the drag pass false through setWindowLevel. Viewer 4 takes
// no part in the link.
void SliceRenderer::propagateWinLevel() {
  if (!mc || !mc->getLinkLevelWidth() || viewer > 3)
    return;
  double window, level;
  getWindowLevel(window, level);
  mc->setWinLevelWidth(level, window, true, true);
}

void SliceRenderer::setCursorVisible(bool visible) {
  if (mc)
    mc->setCursorVisible(visible, true);
}

void SliceRenderer::updateCursorPos(double *pos) { std::copy(pos, pos + 3, currentPos); }

// ---- Mouse work

void SliceRenderer::startInteraction(double *pos, bool allowEdit) {
  // Chooses what the whole drag will do. A held key with the overlay on moves the overlay, edit
  // mode with a segmenter draws the mask, and anything else moves the cursor. The flags set here
  // steer interactionEvent until endInteraction clears them.
  interacting = true;
  if (!mc)
    return;
  mc->setActiveDispWin(viewer, true);
  std::copy(pos, pos + 3, currentPos);
  // With the last position equal to the first, the first drag step comes out as zero and the
  // overlay does not jump.
  std::copy(pos, pos + 3, lastPos);
  if (mc->getOverlayOn() && keyModifier != 0 && viewer <= 3) {
    // The cursor is hidden while the overlay moves; endInteraction makes it visible again.
    sliceWidget->GetCursorProperty()->SetOpacity(0);
    translating = true;
    return;
  }
  // No mode flag is set on this path, so interactionEvent treats the drag as plain cursor
  // movement.
  if (mc->targetVoiOn() || viewer == 4)
    return;
  const MCAttrib *a = MCAttrib::GetInstance();
  // Tool 2 grows a region from one point. While seedMode is set interactionEvent ignores movement,
  // so one press grows one region.
  seedMode = pixEditOn && a->drawTool == 2;
  if (renderWindow)
    renderWindow->setCursor(Qt::CrossCursor);
  if (pixEditOn && segmenter && allowEdit) {
    mc->UpdatePlaneCursorPosition(pos, false);
    segmenter->startInteraction(true);
    if (a->drawTool == 2) {
      segmenter->doSeedGrow();
    } else {
      tracing = true;
      segmenter->updateMaskTrace();
    }
  } else {
    mc->setCursorVisible(true, true);
  }
}

void SliceRenderer::interactionEvent(double *pos) {
  // Stored before any early return, so the callback can fall back on it when the widget has no
  // cursor.
  std::copy(pos, pos + 3, currentPos);
  if (seedMode || !mc)
    return;
  if (tracing) {
    mc->UpdatePlaneCursorPosition(pos, false);
    if (segmenter)
      segmenter->updateMaskTrace();
  } else if (translating) {
    // The step is the old position minus the new one, because moving the reslice axes shifts the
    // picture the other way. Going from voxel 100 to 103 at spacing 0.5 gives a step of -1.5, and
    // the overlay moves by +1.5.
    const double *spacing = handler->getImageData()->GetSpacing();
    for (int a = 0; a < 3; ++a) {
      step[a] = (lastPos[a] - pos[a]) * spacing[a];
      lastPos[a] = pos[a];
    }
    transform->Translate(step);
    applyTransform();
    // Passes on the total shift so far, not the last step, since the transform accumulates them.
    mc->setGUIOvlShift(transform->GetPosition());
  } else {
    if (mc->hasDynScans(structural())) {
      DynamicAnalyzer::getInstance()->extractCoordsAtCursor(pos, structural());
      DynamicAnalyzer::getInstance()->updateRoiIntensityValues(structural());
    }
    if (mc->getOvlDomain())
      updateOvlRoiValues(pos, structural());
    mc->UpdatePlaneCursorPosition(pos, true);
  }
}

void SliceRenderer::endInteraction() {
  interacting = false;
  if (tracing) {
    if (segmenter) {
      // The segmenter is told that the stroke is over before the closing trace update.
      segmenter->startInteraction(false);
      segmenter->updateMaskTrace();
    }
    tracing = false;
  }
  if (translating && mc) {
    // The final shift is stored once, on release, and then written into the functional geometry so
    // that later coordinate lookups agree with what is shown.
    mc->setOvlShift(transform->GetPosition(), true);
    sliceWidget->GetCursorProperty()->SetOpacity(1.0);
    writeTranslationIntoGeometry();
  }
  seedMode = false;
  keyModifier = 0;
  translating = false;
  if (mc)
    mc->setCursorVisible(false, true);
}

void SliceRenderer::writeTranslationIntoGeometry() {
  WinDomainInterface *func = mc->getFuncDomain();
  float **saved = mc->getMOrig(false);
  float **geometry = func ? func->getImageGeometry_M() : nullptr;
  if (!geometry || !saved || !shownDomain)
    return;
  // Starts again from the saved matrix, because the transform holds the total shift. After drags
  // of 3 and then 2 it holds 5, and subtracting that from an already shifted matrix would count
  // the 3 twice.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      geometry[r][c] = saved[r][c];
  const double *t = transform->GetPosition();
  const float tx = static_cast<float>(t[0]), ty = static_cast<float>(t[1]), tz = static_cast<float>(t[2]);
  // Display axes map to different matrix rows in each orientation, and column 4 holds the
  // position. In case 1 a shift of (-1.5, 2, 0) adds 1.5 to row 1 and takes 2 from row 2. The
  // display z shift is added in cases 1 and 2 but subtracted in case 0.
  switch (shownDomain->getImageGeometryImOrient()) {
  case 0:
    geometry[1][4] -= tz;
    geometry[2][4] -= tx;
    geometry[3][4] -= ty;
    break;
  case 1:
    geometry[1][4] -= tx;
    geometry[2][4] -= ty;
    geometry[3][4] += tz;
    break;
  case 2:
    geometry[1][4] -= tx;
    geometry[2][4] += tz;
    geometry[3][4] -= ty;
    break;
  default:
    break;
  }
  ImageGeometry *g = func->getSeriesGeometry();
  // FunctionalMatrix hands out baseM for formats other than NIfTI, so it has to carry the same
  // shift. The copy is skipped when both names point to one matrix.
  if (g && g->baseM && g->baseM != geometry)
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        g->baseM[r][c] = geometry[r][c];
}

void SliceRenderer::applyTransform() {
  reslice->SetResliceAxes(transform->GetMatrix());
  reslice->Update();
  repaint();
}

// ---- Overlay position

void SliceRenderer::modifyOvlPos() {
  // Follows a shift made in another viewer. The active viewer is left out, since its own transform
  // already holds the drag.
  if (viewer > 3 || !mc || viewer == mc->getActiveDispWin() || !transform)
    return;
  transform->Identity();
  transform->Translate(mc->getOvlShift());
  reslice->SetResliceAxes(transform->GetMatrix());
  reslice->Update();
  // Setting the same index again looks idle, but it puts the overlay plane back at the image's
  // position after reslicing has changed the volume beneath it.
  setSliceIndex(getSliceIndex());
  repaint();
}

void SliceRenderer::updOvlPosFromGUI() {
  if (viewer > 3 || !mc || !transform)
    return;
  // Rebuilt from the identity, since the stored shift and angles are totals. The rotations about
  // x, y and z, in degrees, come after the shift and so turn it too: a shift of (10, 0, 0) with 90
  // degrees about z puts the origin at (0, 10, 0).
  transform->Identity();
  transform->Translate(mc->getOvlShift());
  const double *r = mc->getOvlRotn();
  if (r[0] != 0)
    transform->RotateWXYZ(r[0], 1, 0, 0);
  if (r[1] != 0)
    transform->RotateWXYZ(r[1], 0, 1, 0);
  if (r[2] != 0)
    transform->RotateWXYZ(r[2], 0, 0, 1);
  reslice->SetResliceAxes(transform->GetMatrix());
  reslice->Update();
  setSliceIndex(getSliceIndex());
  repaint();
  sliceWidget->GetCursorProperty()->SetOpacity(1.0);
}

void SliceRenderer::resetTranslations() {
  if (!mc || !transform)
    return;
  double zero[3] = {0, 0, 0};
  mc->setOvlShift(zero, false);
  mc->setOvlRotn(zero, false);
  transform->Identity();
  reslice->SetResliceAxes(transform->GetMatrix());
  reslice->Update();
  setSliceIndex(getSliceIndex());
  repaint();
  // The geometry is shared between the viewers, so one of them restores it.
  if (viewer == 1) {
    WinDomainInterface *func = mc->getFuncDomain();
    float **saved = mc->getMOrig(false);
    float **geometry = func ? func->getImageGeometry_M() : nullptr;
    if (saved && geometry)
      for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
          geometry[r][c] = saved[r][c];
  }
}

// ---- Overlay data and look

void SliceRenderer::OverlayScaleRange(double minimum, double maximum, bool excludeNegative, double out[2]) {
  // Keeps a deep negative tail from using up the colour scale. For -500 to 100 the minimum becomes
  // -120, for -80 to 100 it stays at -80, and with negatives excluded both become 0. The maximum
  // is passed through unchanged.
  if (minimum < 0) {
    if (excludeNegative)
      minimum = 0;
    else if (-minimum > 1.2 * maximum)
      minimum = -1.2 * maximum;
  }
  out[0] = minimum;
  out[1] = maximum;
}

namespace {

void VolumeRange(const TPixelVol *v, double &mn, double &mx) {
  const float *p = v->getPxPtr();
  const auto [lo, hi] = std::minmax_element(p, p + v->volSize());
  // For an empty volume minmax_element returns the end pointer, which must not be read, so both
  // limits become 0.
  mn = v->volSize() ? *lo : 0;
  mx = v->volSize() ? *hi : 0;
}

} // namespace

// The common last step after new overlay data is in the handler: it resets the position, rebuilds
// the colour table and shows the plane at the current slice. The range follows from the arguments,
// so window 200 at level 100 covers 0 to 200.
void SliceRenderer::setupOverlayWidget(double window, double level, bool withInterpolationChoice) {
  overlayWidget->Off();
  if (withInterpolationChoice) {
    const bool on = MCAttrib::GetInstance()->overlayInterpolation;
    overlayWidget->SetTextureInterpolate(on ? 1 : 0);
    overlayWidget->SetResliceInterpolate(on ? 2 : 0);
  }
  vtkCamera *camera = renderWindow->GetRenderer()->GetActiveCamera();
  // Kept and restored at the end, so that switching the overlay off and on leaves the user's zoom
  // as it was.
  const double scale = camera->GetParallelScale();
  overlayWidget->SetPlaneOrientation(planeOrientation);
  // A newly prepared overlay starts without the shift or rotation of the one before.
  transform->Identity();
  reslice->SetResliceAxes(transform->GetMatrix());
  reslice->Update();
  overlayWidget->UserControlledLookupTableOn();
  overlayWidget->GetPlaneProperty()->SetColor(0, 0, 0);
  Release(overlayTable);
  overlayTable = PaletteTable(mc->getOvlPaletteType());
  if (overlayTable) {
    overlayTable->SetTableRange(level - 0.5 * window, level + 0.5 * window);
    overlayWidget->SetLookupTable(overlayTable);
  }
  overlayWidget->On();
  overlayWidget->SetSlicePosition(sliceWidget->GetSlicePosition());
  // The overlay lies over the image but must not take the mouse, because the events this class
  // listens to come from the slice widget.
  overlayWidget->InteractionOff();
  overlayWidget->GetTexturePlaneProperty()->SetOpacity(mc->getOvlOpacity());
  camera->SetParallelScale(scale);
  repaint();
}

// Viewer 1 resamples the overlay onto the shown image's grid and stores the volume, range and
// name; viewers 2 and 3 then pick up that volume. Viewer 4 resamples its own. With reload set, the
// call is for the co-registration check, in which viewer 4 takes no part.
void SliceRenderer::updateDraggedOverlay(WinDomainInterface *d, bool reload) {
  if (!mc || !d || !overlayWidget)
    return;
  if (reload && viewer == 4)
    return;
  // A dropped overlay replaces whatever the co-registration check had loaded, so the next check
  // has to load again.
  if (!reload)
    checkOverlayLoaded = false;
  const int nx = handler->getDimension(0), ny = handler->getDimension(1), nz = handler->getDimension(2);
  TPixelVol *volume = nullptr;
  if (viewer == 4) {
    volume = new TPixelVol(nx, ny, nz);
    shownDomain->resampleToRefDomain(d, volume, 1, nullptr);
    mc->setOvlResampledPxVol(volume, false);
  } else if (viewer == 1) {
    int bounds[6];
    int *region = nullptr;
    // Resampling is limited to the target region when the analysis covers less than the whole
    // volume. A reload passes no region.
    if (!reload && mc->getVOIAnalysisScope() != TMCDomainInterface::vsWholeVolume) {
      mc->getTargetVOIinImgCoords(bounds, true);
      region = bounds;
    }
    volume = new TPixelVol(nx, ny, nz);
    shownDomain->resampleToRefDomain(d, volume, 1, region);
    mc->setOvlResampledPxVol(volume, true);
    double range[2];
    VolumeRange(volume, range[0], range[1]);
    if (range[0] < 0 && mc->getExclNegOvlPxls())
      range[0] = 0;
    mc->setOvlPixValRange(range);
    // Level first, then width: the same 0 to 256 range that setupOverlayWidget gets below with its
    // arguments the other way round.
    mc->setOvlWinLevelWidth(128, 256, false);
    mc->setOvlName(d->getSeriesDescription());
    mc->setHasOverlay(true);
    mc->setOverlayOn(true);
    if (mc->getLesionMaskOn())
      mc->toggleMaskGUI();
  } else {
    volume = mc->getOvlResampledPxVol(true);
  }
  if (!volume)
    return;
  // Read back from the shared domain, so the other viewers scale with the range viewer 1 stored.
  // The handler takes the maximum before the minimum.
  const double *range = mc->getOvlPixValRange();
  handler->updateOverlay(volume, static_cast<float>(range[1]), static_cast<float>(range[0]));
  setupOverlayWidget(256, 128, true);
}

// Rescales volumes that have already been resampled. Viewer 1 works out the new range and stores
// it, and the others apply the stored one.
void SliceRenderer::updateOvlPxScale() {
  if (!mc || !overlayWidget)
    return;
  TPixelVol *volume = mc->getOvlResampledPxVol(structural());
  if (!volume)
    return;
  if (viewer == 1) {
    double mn, mx;
    VolumeRange(volume, mn, mx);
    // A cutoff below 1 lowers the top of the scale to a value computed from the non-structural
    // volume. If that volume is missing or empty, or the calculation throws, the plain maximum
    // stays.
    if (mc->getOvlPxCutoff() < 1.0f) {
      TPixelVol *func = mc->getOvlResampledPxVol(false);
      double cut = mx;
      if (func && func->volSize() > 0) {
        try {
          cut = MathUtils::eliminateOutlayers(func->getPxPtr(), static_cast<unsigned>(func->volSize()),
                                              mc->getOvlPxCutoff());
        } catch (...) {
          cut = mx;
        }
      }
      mx = cut;
    }
    double range[2];
    OverlayScaleRange(mn, mx, mc->getExclNegOvlPxls(), range);
    mc->setOvlPixValRange(range);
    mc->setOvlWinLevelWidth(100, 200, false);
  }
  const double *range = mc->getOvlPixValRange();
  handler->updateOverlay(volume, static_cast<float>(range[1]), static_cast<float>(range[0]));
  setupOverlayWidget(200, 100, false);
  mc->setHasOverlay(true);
  mc->setOverlayOn(true);
  repaint();
}

void SliceRenderer::updateOverlay() {
  if (!mc || !overlayWidget)
    return;
  double level, width;
  mc->getOvlWinLevelWidth(level, width);
  width = std::max(1e-5, width);
  Release(overlayTable);
  overlayTable = PaletteTable(mc->getOvlPaletteType());
  // The widget holds its own reference to the former table, so after a failed palette it goes on
  // drawing with that one.
  if (!overlayTable)
    return;
  overlayTable->SetTableRange(level - 0.5 * width, level + 0.5 * width);
  // Set to none and back, so the texture takes the new table.
  overlayWidget->SetLookupTable(nullptr);
  overlayWidget->SetLookupTable(overlayTable);
  repaint();
}

void SliceRenderer::updateOvlMaskColor() {
  if (!mc || !maskWidget)
    return;
  float rgb[3];
  getRGBColor(rgb, mc->getOverlayMaskColor());
  // The colour is built into the table, so a new colour needs a new table.
  Release(maskTable);
  maskTable = ImageVolumeHandler::BuildOvlMaskLookupTable(rgb);
  maskWidget->SetLookupTable(maskTable);
}

void SliceRenderer::setOvlOpacity() {
  if (!mc || !overlayWidget)
    return;
  overlayWidget->GetTexturePlaneProperty()->SetOpacity(mc->getOvlOpacity());
  maskWidget->GetTexturePlaneProperty()->SetOpacity(mc->getOvlMaskOpacity());
  repaint();
}

void SliceRenderer::toggleOverlay() {
  if (!overlayWidget)
    return;
  if (overlayWidget->GetEnabled()) {
    overlayWidget->Off();
  } else {
    overlayWidget->On();
    // setSliceIndex passes over a hidden overlay, so the plane has to be moved to the current
    // slice when it comes back.
    overlayWidget->SetSlicePosition(sliceWidget->GetSlicePosition());
    overlayWidget->InteractionOff();
  }
  repaint();
  if (mc)
    mc->setOverlayOn(overlayWidget->GetEnabled() != 0);
}

void SliceRenderer::updateInteractionMode() {
  if (!sliceWidget || !mc)
    return;
  // Other visible planes give up the mouse, so that the interaction mode applies to the image
  // plane alone.
  for (vtkImagePlaneWidget *w : {maskWidget, overlayWidget})
    if (w && w->GetEnabled())
      w->InteractionOff();
  sliceWidget->SetInteraction(mc->getInteractionMode() != 0 ? 1 : 0);
  repaint();
}

void SliceRenderer::toggleInterpolation() {
  if (!mc || !sliceWidget)
    return;
  // Remembered in the member so that a later renderPlane starts with the same setting.
  interpolation = mc->getInterpolationOn(true);
  for (vtkImagePlaneWidget *w : {sliceWidget, overlayWidget, maskWidget}) {
    w->SetTextureInterpolate(interpolation ? 1 : 0);
    w->SetResliceInterpolate(interpolation ? 2 : 0);
    w->Modified();
  }
  repaint();
}

void SliceRenderer::addOverlay() {
  if (!handler || !mc || !sliceWidget)
    return;
  handler->addOverlay(-1);
  // deleteOverlay frees this widget, so it may have to be made again before the pipeline is wired
  // to it.
  if (!overlayWidget)
    overlayWidget = NewWidget(renderWindow->GetInteractor(), renderWindow->GetRenderer());
  wireOverlay();
  float rgb[3];
  getRGBColor(rgb, mc->getOverlayMaskColor());
  Release(overlayTable);
  // This overlay is drawn in the mask colour rather than with the palette.
  overlayTable = ImageVolumeHandler::BuildOvlMaskLookupTable(rgb);
  overlayWidget->UserControlledLookupTableOn();
  overlayWidget->SetLookupTable(overlayTable);
  overlayWidget->On();
  overlayWidget->SetSlicePosition(sliceWidget->GetSlicePosition());
  overlayWidget->InteractionOff();
  overlayWidget->GetTexturePlaneProperty()->SetOpacity(mc->getOvlOpacity());
}

void SliceRenderer::deleteOverlay() {
  if (handler)
    handler->clearOverlayData();
  // Leaves the pointer null, which the overlay methods test for. The mask and noise widgets are
  // kept.
  Free(overlayWidget);
  if (mc)
    mc->setHasOverlay(false);
  repaint();
}

// ---- Lesion mask

void SliceRenderer::updateMaskOverlay(bool show) {
  // Connects data set 1 to the mask plane, then shows or hides it. Without a shared domain it
  // falls back on red and an opacity of 0.5.
  if (!maskWidget || !handler->getOverlayDataSet(1))
    return;
  maskWidget->SetInputData(handler->getOverlayDataSet(1));
  maskWidget->SetPlaneOrientation(planeOrientation);
  maskWidget->UserControlledLookupTableOn();
  maskWidget->GetPlaneProperty()->SetColor(0, 0, 0);
  float rgb[3];
  getRGBColor(rgb, mc ? mc->getOverlayMaskColor() : 255);
  Release(maskTable);
  maskTable = ImageVolumeHandler::BuildOvlMaskLookupTable(rgb);
  maskWidget->SetLookupTable(maskTable);
  if (show) {
    maskWidget->On();
    // The mask can follow by index, unlike the overlay, because it does not pass through the
    // reslice filter.
    maskWidget->SetSliceIndex(sliceWidget->GetSliceIndex());
    maskWidget->InteractionOff();
    maskWidget->GetTexturePlaneProperty()->SetOpacity(mc ? mc->getOvlMaskOpacity() : 0.5);
  } else {
    maskWidget->Off();
  }
  repaint();
}

void SliceRenderer::toggleShowLesionMask() {
  if (!maskWidget || !mc)
    return;
  if (mc->getLesionMaskOn()) {
    maskWidget->On();
    // The slice may have changed while the mask was hidden, so it is placed again.
    maskWidget->SetSliceIndex(sliceWidget->GetSliceIndex());
    maskWidget->InteractionOff();
  } else {
    maskWidget->Off();
  }
  repaint();
}

void SliceRenderer::setPixEditState(bool on) {
  pixEditOn = on;
  if (!sliceWidget)
    return;
  // The mask plane is set up before the segmenter that is given its widget. Calling this twice
  // keeps the existing segmenter. Leaving edit mode drops the segmenter but does not hide the
  // mask.
  if (on) {
    updateMaskOverlay(true);
    if (!segmenter)
      segmenter =
          std::make_unique<LesionSegmenter>(maskWidget, handler, shownDomain, mc, renderWindow, viewer);
    sliceWidget->DisplayTextOff();
    sliceWidget->InteractionOn();
    sliceWidget->GetCursorProperty()->SetOpacity(0);
  } else {
    sliceWidget->DisplayTextOn();
    sliceWidget->GetCursorProperty()->SetOpacity(1.0);
    segmenter.reset();
  }
}

void SliceRenderer::updatePixEdit() {
  if (segmenter)
    segmenter->updateMaskTrace();
}

// Viewer 1 writes the resampled mask to the shared domain and viewer 4 copies it into its own
// volume, so viewer 1 has to come first. In viewer 4 the plane then stays hidden until
// toggleShowLesionMask shows it.
void SliceRenderer::updateFuncLesionMask() {
  if (viewer == 1) {
    resampleMaskToFuncDomain();
  } else if (viewer == 4) {
    setFuncOvlMask();
    updateMaskOverlay(false);
  }
}

void SliceRenderer::resampleMaskToFuncDomain() {
  // Walks the functional voxels and looks up the nearest structural voxel for each, rather than
  // projecting the mask forward. That leaves no holes when the functional grid is finer, and
  // counts a functional voxel at most once.
  WinDomainInterface *func = mc ? mc->getFuncDomain() : nullptr;
  if (!func) {
    showGeneralMessage(itInformation, dtOK, "", "No functional dataset found!");
    return;
  }
  nImage *fImage = func->getCurrentImage();
  nImage *sImage = shownDomain ? shownDomain->getCurrentImage() : nullptr;
  vtkImageData *lesion = handler->getOverlayDataSet(1);
  if (!fImage || !sImage || !lesion)
    return;
  const int cols = fImage->width, rows = fImage->height;
  // A multi-dimensional series holds several images per slice position, so its slice count is used
  // instead of its image count.
  const int slices = func->isMultiDim() ? func->getSliceCount() : func->getImageCount();
  const size_t n = static_cast<size_t>(cols) * rows * slices;
  auto mask = std::make_unique<bool[]>(n);
  const ImagePar *fp = fImage->GetImageParameters();
  const bool nifti = fp && fp->fileType == FT_NIFTI;
  ImageGeometry *sg = shownDomain->getSeriesGeometry();
  Matrix4 source(sg ? (nifti ? sg->M : sg->baseM) : shownDomain->getImageGeometry_M());
  Matrix4 out;
  func->copyOverlayGeometry(sImage->filePath, source.get(), out.get(), !nifti);
  const bool reverse = ReversedSlices(func);
  const int sx = handler->getDimension(0), sy = handler->getDimension(1), sz = handler->getDimension(2);
  const auto *bytes = static_cast<const unsigned char *>(lesion->GetScalarPointer());
  int count = 0;
  for (int s = 0; s < slices; ++s) {
    // The geometry counts slices from the other end when the order is reversed, while the mask
    // keeps the index s. With 20 slices, s = 0 is looked up at 19.
    const int sPrime = reverse ? slices - 1 - s : s;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        // Rounds to the nearest voxel with floor, because a plain cast goes towards zero: -0.6 has
        // to become -1 and be rejected, not land on voxel 0.
        const int x = static_cast<int>(std::floor(out.apply(1, c, r, sPrime) + 0.5));
        const int y = static_cast<int>(std::floor(out.apply(2, c, r, sPrime) + 0.5));
        const int z = static_cast<int>(std::floor(out.apply(3, c, r, sPrime) + 0.5));
        if (x < 0 || x >= sx || y < 0 || y >= sy || z < 0 || z >= sz)
          continue;
        // The mask volume stores rows and slices in the opposite direction to the image
        // coordinates. With 256 by 256 by 20 voxels, x = 10, y = 0, z = 19 gives 10 + 256 * 255 =
        // 65290.
        const size_t at =
            static_cast<size_t>(x) +
            static_cast<size_t>(sx) *
                (static_cast<size_t>(sy - 1 - y) + static_cast<size_t>(sy) * static_cast<size_t>(sz - 1 - z));
        if (bytes[at]) {
          mask[(static_cast<size_t>(s) * rows + r) * cols + c] = true;
          ++count;
        }
      }
  }
  // release gives up ownership, so the array is not freed when this method ends.
  mc->setResampledLesionMask(mask.release());
  const double *v = mc->getVoxelSize(false);
  ROIstruct stats;
  stats.sd = -1.0f;
  // 500 marked voxels of 2 by 2 by 3 give 500 * 12 / 1000 = 6.
  stats.volume = static_cast<float>(count * v[0] * v[1] * v[2] / 1000.0);
  stats.count = count;
  mc->setLesionStats(&stats, true);
}

void SliceRenderer::setFuncOvlMask() {
  const bool *mask = mc ? mc->getResampledLesionMask() : nullptr;
  vtkImageData *set1 = handler->getOverlayDataSet(1);
  if (!mask || !set1)
    return;
  const int *d = mc->getImageVolumeDimensions(false);
  const int hx = handler->getDimension(0), hy = handler->getDimension(1), hz = handler->getDimension(2);
  auto *out = static_cast<unsigned char *>(set1->GetScalarPointer());
  const bool reordered = mc->getIsSliceReodered(false);
  // Runs through the mask in its stored order, so it has to advance for voxels that the size test
  // skips as well; otherwise all later ones would be misplaced.
  size_t i = 0;
  for (int z = 0; z < d[2]; ++z) {
    // Mask rows start at the top and volume rows at the bottom, hence y counting down. With 64 by
    // 64 by 10 voxels the first entry goes to row 63 of slice 0, or of slice 9 when the slices are
    // reordered.
    const int k = reordered ? d[2] - 1 - z : z;
    for (int y = d[1] - 1; y >= 0; --y)
      for (int x = 0; x < d[0]; ++x, ++i)
        if (x < hx && y < hy && k < hz)
          out[static_cast<size_t>(x) + static_cast<size_t>(hx) * (y + static_cast<size_t>(hy) * k)] =
              mask[i] ? 1 : 0;
  }
  // Writing through the raw pointer does not change VTK's time stamp, so the change has to be
  // announced for the plane to be redrawn.
  set1->Modified();
}

void SliceRenderer::updateNoiseLevel() {
  if (viewer != 4 || !noiseWidget || !mc)
    return;
  noiseShown = mc->getShowNoiseLevel();
  if (noiseShown) {
    vtkImageData *image = handler->getImageData();
    vtkImageData *noise = handler->getOverlayDataSet(2);
    // The comparison below reads 16-bit values, so for any other image type the noise volume keeps
    // its former content.
    if (image && noise && image->GetScalarType() == VTK_UNSIGNED_SHORT) {
      const auto *v = static_cast<const uint16_t *>(image->GetScalarPointer());
      auto *m = static_cast<unsigned char *>(noise->GetScalarPointer());
      const short level = mc->getNoiseLevel();
      const vtkIdType n = std::min(image->GetNumberOfPoints(), noise->GetNumberOfPoints());
      // The unsigned storage is read as signed, so 65530 counts as -6 and falls below a level of
      // 20. The count is the smaller of the two volumes, which keeps both pointers in range.
      for (vtkIdType i = 0; i < n; ++i)
        m[i] = static_cast<int>(static_cast<int16_t>(v[i])) < level ? 1 : 0;
      noise->Modified();
    }
    noiseWidget->On();
    noiseWidget->SetSliceIndex(getSliceIndex());
    noiseWidget->InteractionOff();
  } else {
    noiseWidget->Off();
  }
  repaint();
}

void SliceRenderer::checkCoregistration() {
  if (viewer > 3 || !mc || !overlayWidget)
    return;
  // The first check loads the functional data through updateDraggedOverlay; after that, switching
  // the check on or off just shows or hides the plane.
  if (checkOverlayLoaded) {
    if (mc->getCheckCoregStatusOn()) {
      overlayWidget->On();
      overlayWidget->InteractionOff();
    } else {
      overlayWidget->Off();
    }
  } else if (mc->getCheckCoregStatusOn() && mc->getFuncDomain()) {
    updateDraggedOverlay(mc->getFuncDomain(), true);
    checkOverlayLoaded = true;
  }
  mc->setOverlayOn(overlayWidget->GetEnabled() != 0);
}

void SliceRenderer::updateOvlRoiValues(double *pos, bool fromStructural) {
  WinDomainInterface *d = mc ? mc->getOvlDomain() : nullptr;
  nImage *current = d ? d->getCurrentImage() : nullptr;
  if (!current)
    return;
  const int cols = current->width, rows = current->height, count = d->getImageCount();
  double p[3] = {pos[0], pos[1], pos[2]};
  // A structural cursor is first converted to functional voxels. That conversion already handles
  // slice order, which is why the flip further down is for functional cursors alone.
  if (fromStructural)
    convertToFuncCoords(p, true);
  const int x = MathUtils::round(static_cast<float>(p[0]));
  // The cursor counts rows from the bottom and the pixel array from the top, so with 64 rows a
  // cursor row of 0 reads pixel row 63.
  const int y = MathUtils::round(static_cast<float>(rows - p[1] - 1));
  int z = MathUtils::round(static_cast<float>(p[2]));
  if (!fromStructural) {
    const int o = d->getImageGeometryImOrient();
    if ((o == 1 && !d->getImageGeometry_isAxial_H_F_slice_order()) ||
        (o == 0 && !d->getImageGeometry_isSag_L_R_slice_order()) ||
        (o == 2 && !d->getImageGeometry_isCor_A_P_slice_order()))
      z = count - z - 1;
  }
  // A cursor outside the overlay, or on an image without matching pixels, shows 0.
  float value = 0;
  ImageList *images = d->getActiveImageArray();
  if (images && x >= 0 && x < cols && y >= 0 && y < rows && z >= 0 && z < images->Count()) {
    nImage *im = images->getItem(z);
    if (im && im->pixels && im->width == cols && im->height == rows)
      value = im->pixels[static_cast<size_t>(x + y * cols)] * im->pixelScale;
  }
  mc->showOvlPxValAtCursor(value);
}

void SliceRenderer::convertToFuncCoords(double *pos, bool fromStructural) {
  // Converts pos in place, and leaves it unchanged when either domain is missing.
  WinDomainInterface *func = mc ? mc->getFuncDomain() : nullptr;
  if (!func || !shownDomain)
    return;
  const int *f = mc->getImageVolumeDimensions(false);
  const int *s = mc->getImageVolumeDimensions(true);
  bool nifti = false;
  Matrix4 source(FunctionalMatrix(func, nifti));
  Matrix4 out;
  shownDomain->copyOverlayGeometry("", source.get(), out.get(), !nifti);
  // The geometry counts rows and slices from the opposite end to the cursor, and the cast drops
  // any fraction. With 24 slices, cursor slice 3 becomes 20.
  const double zp = static_cast<int>(s[2] - pos[2] - 1), yp = static_cast<int>(s[1] - pos[1] - 1),
               xp = pos[0];
  const double x = out.apply(1, xp, yp, zp), a = out.apply(2, xp, yp, zp);
  double h = out.apply(3, xp, yp, zp);
  if (!fromStructural || ReversedSlices(func))
    h = f[2] - 1 - h;
  pos[0] = x;
  // Turns the row back to the cursor's bottom-up count, which updateOvlRoiValues expects and flips
  // again.
  pos[1] = f[1] - a - 1;
  pos[2] = h;
}

// ---- Notifications

void SliceRenderer::obsUpdate(Observable *source, unsigned long long aspects) {
  // One notification can carry several aspects. They are handled in the fixed order below,
  // whatever order they were raised in, and some of the handlers depend on what earlier ones have
  // set up.
  if (source != mc || !mc || !(aspects & aspectSet))
    return;
  auto has = [aspects](int a) { return Domain::containsAspect(aspects, a); };
  if (has(2))
    updateWindowLevel();
  if (has(3))
    updateOverlay();
  if (has(8))
    updateOvlMaskColor();
  if (has(9) || has(10))
    setOvlOpacity();
  if (has(11))
    updateInteractionMode();
  if (has(24))
    toggleInterpolation();
  if (has(29))
    updateDraggedOverlay(mc->getFuncDomain(), true);
  if (has(31))
    checkCoregistration();
  if (has(34))
    updateOverlay();
  if (has(35))
    toggleOverlay();
  if (has(42)) {
    WinDomainInterface *d = mc->getOvlDomain();
    // A multi-dimensional overlay is not drawn; the rest of this notification is dropped too.
    if (d && d->isMultiDim())
      return;
    updateDraggedOverlay(d, false);
  }
  if (has(46))
    updateFuncLesionMask();
  if (has(51))
    toggleShowLesionMask();
  if (has(57))
    modifyOvlPos();
  if (has(58))
    updOvlPosFromGUI();
  if (has(59))
    resetTranslations();
  if (has(63))
    updateNoiseLevel();
  if (has(65))
    updateOvlPxScale();
}
