/*
 * Keeps the parameters and display state of a manual co-registration and tells observers about
 * changes through numbered aspects. A parameter setter stores its value, rebuilds the viewer's
 * transformation from the stored vectors and then notifies; after a reset or an automatic
 * registration the data flows the other way, from the transformation into the vectors. Display
 * setters write both the model and the source volume, if there is one. The preview switch lives in
 * TCoregAttrib, whose parameters are loaded when the model is constructed and saved when it is
 * destroyed.
 */
#include "plugins/aligner/TManCoregDomain.h"

#include "matrixkit/TMathElementary.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPaletteManager.h"
#include "stagechain/Task.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cfloat>
#include <cmath>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

bool PreviewOn() { return TCoregAttrib::GetInstance()->GetPreviewState() == TCoregAttrib::ePreviewOn; }
} // namespace

TManCoregDomain *TManCoregDomain::instance = nullptr;

TManCoregDomain *TManCoregDomain::GetInstance() {
  if (!instance)
    instance = new TManCoregDomain();
  return instance;
}

// Does nothing harmful when no instance exists. A later GetInstance builds a new model with
// initial values.
void TManCoregDomain::DeleteInstance() {
  delete instance;
  instance = nullptr;
}

TManCoregDomain::TManCoregDomain()
    : rotations(4, DBL_EPSILON), scales(4, DBL_EPSILON), translations(4, DBL_EPSILON),
      vertex(4, DBL_EPSILON) {
  Build();
  TCoregAttrib *settings = TCoregAttrib::GetInstance();
  settings->LoadParams();
  settings->Reset();
}

// The constructor is public, so other objects can exist; destroying one of those must leave the
// shared pointer alone.
TManCoregDomain::~TManCoregDomain() {
  TCoregAttrib::GetInstance()->SaveParams();
  if (instance == this)
    instance = nullptr;
}

// Sets the fields without notifying. The vectors must already have four elements, which the
// constructor's initialiser list provides.
void TManCoregDomain::Build() {
  checkerBoard = false;
  checkerBoardResolution = 1;
  sourceCenter = nullptr;
  hidden = false;
  opacity = 1.0;
  paletteIndex = TPaletteManager::OverlayPaletteTypeToIndex(ptHot);
  planeDimension = 0;
  pixelDimension = 0.0;
  refWinDomainIF = nullptr;
  refVolume = nullptr;
  relativeMatrix = nullptr;
  for (int i = 0; i < 4; ++i) {
    rotations[i] = 0.0;
    scales[i] = 1.0;
    translations[i] = 0.0;
    vertex[i] = i == 3 ? 1.0 : 0.0;
  }
  srcVolume = nullptr;
  axlTransformation = nullptr;
  mgnTransformation = nullptr;
  task = nullptr;
}

bool TManCoregDomain::GetPreview() const { return PreviewOn(); }

int TManCoregDomain::GetReferenceOrientation() const { return refVolume ? refVolume->GetOrientation() : 0; }

// Announces aspect 15 before reading the pointer, so that observers can bring the transformation
// up to date. An observer that calls this while handling aspect 15 would announce it again.
TGeomTransformation *TManCoregDomain::GetMgnTransformation() {
  UpdateMgnTrf();
  return mgnTransformation;
}

// Takes on a task and shows its source as an overlay on its reference. Null clears the task, and
// the current task again is ignored without a notification.
void TManCoregDomain::Reset(InterCoregTask *t) {
  if (!t) {
    task = nullptr;
    notify(makeAspectSet(18));
    return;
  }
  if (t == task)
    return;
  WinDomainInterface *reference = t->GetRefDomain();
  WinDomainInterface *source = t->GetSrcDomain();
  // Refused, the task is not taken: the page ends it.
  if (!AcceptPatientOf(source, {reference})) {
    task = nullptr;
    notify(makeAspectSet(18));
    return;
  }
  // Reached only after the patient check, so a refused task leaves the reference's existing
  // overlays as they were.
  if (reference) {
    reference->deleteOverlayLists();
    reference->addWinDomainAsOverlay(source, false);
  }
  // Stored before notifying, so observers of aspect 18 already read the new task.
  task = t;
  notify(makeAspectSet(18));
  Preview();
}

// Without a source volume only the state changes (no viewer has set one up).
void TManCoregDomain::SetCheckerBoard(bool on) {
  checkerBoard = on;
  if (srcVolume)
    srcVolume->checkerboard = on;
  if (!hidden)
    notify(makeAspectSet(11));
}

void TManCoregDomain::SetCheckerBoardResolution(int r) {
  checkerBoardResolution = r;
  // The resolution is an exponent: r = 3 gives a count of 8. While hidden, the value is still
  // stored but not announced.
  if (srcVolume)
    srcVolume->checkerCount = static_cast<int>(std::ldexp(1.0, r));
  if (!hidden)
    notify(makeAspectSet(11));
}

void TManCoregDomain::SetOpacity(float o) {
  opacity = o;
  if (srcVolume)
    srcVolume->opacity = o;
  notify(makeAspectSet(10));
}

// Notifies in both directions, unlike the checkerboard and palette setters, because observers must
// also learn that the overlay disappeared.
void TManCoregDomain::SetHidden(bool on) {
  hidden = on;
  if (srcVolume)
    srcVolume->disabled = on;
  notify(makeAspectSet(12));
}

void TManCoregDomain::SetPaletteIndex(int i) {
  paletteIndex = i;
  if (srcVolume)
    srcVolume->paletteType = TPaletteManager::OverlayIndexToPaletteType(i);
  if (!hidden)
    notify(makeAspectSet(13));
}

void TManCoregDomain::SetPreview(bool on) {
  TCoregAttrib::GetInstance()->SetPreviewState(on ? TCoregAttrib::ePreviewOn : TCoregAttrib::ePreviewOff);
  notify(makeAspectSet(9));
}

void TManCoregDomain::UpdateVisualizationParameters() {
  if (srcVolume) {
    checkerBoard = srcVolume->checkerboard;
    // Reverses the power of two and drops the fraction: a count of 10 has a logarithm of about
    // 3.32 and reads back as 3.
    checkerBoardResolution = static_cast<int>(TMath::Log2(srcVolume->checkerCount));
    hidden = srcVolume->disabled;
    opacity = srcVolume->opacity;
    paletteIndex = TPaletteManager::OverlayPaletteTypeToIndex(srcVolume->paletteType);
  }
  notify(makeAspectSet(14));
}

// False writes the vectors into the viewer's transformation and leaves notifying to the caller;
// true reads them back and announces aspect 8. Without a transformation neither happens.
void TManCoregDomain::UpdateManualTransformation(bool fromTransformation) {
  if (!axlTransformation)
    return;
  TGeomTransformation &t = *axlTransformation;
  if (!fromTransformation) {
    t.SetTranslation(
        TGeomTransformationUtils::GetTranslationMatrix(translations[0], translations[1], translations[2]));
    // The angles are stored beside the matrix because reading back takes them from here, not from
    // the matrix. Both must be set together.
    t.GetEulerAngles().SetAngles(rotations[0], rotations[1], rotations[2]);
    t.SetRotation(
        TGeomTransformationUtils::GetRotationMatrix(2, rotations[2], 0, rotations[0], 1, rotations[1]));
    t.SetScale(TGeomTransformationUtils::GetScaleMatrix(scales[0], scales[1], scales[2]));
    t.SetVertex(vertex);
    return;
  }
  TGeomTransformationUtils::GetTranslationParams(t.GetTranslation(), translations);
  translations[3] = 0.0;
  double x, y, z;
  t.GetEulerAngles().GetAngles(x, y, z);
  rotations[0] = x;
  rotations[1] = y;
  rotations[2] = z;
  TGeomTransformationUtils::GetScaleParams(t.GetScale(), scales);
  scales[3] = 0.0;
  // The source vector may start at another index or be shorter than four; elements it lacks keep
  // their old value.
  for (int i = 0; i < 4 && i < t.GetVertex().GetNrows(); ++i)
    vertex[i] = t.GetVertex()[i + t.GetVertex().GetLwb()];
  notify(makeAspectSet(8));
}

// The angles are extracted first, since the read-back uses the stored angles and would otherwise
// show those from before the registration.
void TManCoregDomain::UpdateAutomaticRegistrationParams() {
  if (axlTransformation)
    axlTransformation->ExtractEulerAngles();
  UpdateManualTransformation(true);
}

double TManCoregDomain::GetRotationRL() const { return rotations[0] * kRadToDeg; }
double TManCoregDomain::GetRotationAP() const { return rotations[1] * kRadToDeg; }
double TManCoregDomain::GetRotationIS() const { return rotations[2] * kRadToDeg; }
void TManCoregDomain::SetRotationRL(double d) { SetParameter(rotations, 0, d * kDegToRad); }
void TManCoregDomain::SetRotationAP(double d) { SetParameter(rotations, 1, d * kDegToRad); }
void TManCoregDomain::SetRotationIS(double d) { SetParameter(rotations, 2, d * kDegToRad); }

// The value is stored first because the whole transformation is rebuilt from the vectors. Aspect 2
// follows only with preview on.
void TManCoregDomain::SetParameter(TVectorD &v, int i, double value) {
  v[i] = value;
  UpdateManualTransformation(false);
  notify(makeAspectSet(8));
  if (PreviewOn())
    notify(makeAspectSet(2));
}

// Changes no value itself: observers of the aspect do the resetting, and the result is then read
// back from the transformation. The closing notification also reaches observers when there is no
// transformation and the read-back returned early.
void TManCoregDomain::ResetPart(int aspect) {
  unsigned long long set = makeAspectSet(aspect);
  if (PreviewOn())
    set |= makeAspectSet(2);
  notify(set);
  UpdateManualTransformation(true);
  notify(makeAspectSet(8));
}
