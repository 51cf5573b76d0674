/*
 * Gives the viewer and the page one shared object to work through: the viewer hands in its volume
 * and transformations through the interface, and the page edits single parameters by axis.
 * Parameter setters all go through SetParameter and part resets through ResetPart, so stored
 * values, transformation and notifications stay in step. The pointer setters only store what they
 * are given and announce nothing. The caller therefore decides when to synchronise, with
 * UpdateManualTransformation or UpdateVisualizationParameters.
 */
#pragma once
// The one model of a manual co-registration: the per-axis translations,
// rotations, scales and vertex the user sets, how the overlay is shown over
// the reference, the viewer's transformations (not owned) and the task being
// worked on. Axes by patient direction: RL (x, 0), AP (y, 1), IS (z, 2).
// Observers react to its aspects; main thread only.

#include "matrixkit/TVectorD.h"
#include "stagechain/TManCoregDomainInterface.h"

// Aspects in use: 1 end, 2 preview, 3 to 7 reset of translations, rotations, scales, vertex or
// everything, 8 parameters changed, 9 preview switch, 10 opacity, 11 checkerboard, 12 hidden, 13
// palette, 14 display state read from the volume, 15 to 17 transformation updates, 18 task.
// Observers depend on these numbers.
class TManCoregDomain : public TManCoregDomainInterface {
public:
  static TManCoregDomain *GetInstance();
  static void DeleteInstance();

  TManCoregDomain();
  // A copy shares the raw pointers with its origin; the destructor frees none of them. It does
  // save the settings, for copies as well.
  TManCoregDomain(const TManCoregDomain &other) = default;
  TManCoregDomain &operator=(const TManCoregDomain &other) = default;
  ~TManCoregDomain() override;

  // ---- The interface, in slot order
  Observable *GetObservable() override { return this; }
  bool GetCheckerBoard() const override { return checkerBoard; }
  int GetCheckerBoardResolution() const override { return checkerBoardResolution; }
  bool GetHidden() const override { return hidden; }
  float GetOpacity() const override { return static_cast<float>(opacity); }
  double GetPixelDimension() const override { return pixelDimension; }
  int GetPlaneDimension() const override { return planeDimension; }
  bool GetPreview() const override;
  // 0 (axial) while no reference volume is known.
  int GetReferenceOrientation() const override;
  WinDomainInterface *GetRefWinDomainIF() override { return refWinDomainIF; }
  TMatrixD *GetRelativeMatrix() override { return relativeMatrix; }
  TVectorD *GetSourceCenter() override { return sourceCenter; }
  TGeomTransformation *GetTransformation() override { return axlTransformation; }
  TGeomTransformation *GetMgnTransformation() override;
  // Announces aspect 2 whether or not the preview switch is on; SetParameter and ResetPart check
  // the switch themselves.
  void Preview() override { notify(makeAspectSet(2)); }
  void ResetTransformations() override { ResetPart(7); }
  void Reset(InterCoregTask *t) override;
  void SetCheckerBoard(bool on) override;
  void SetHidden(bool on) override;
  void SetPreview(bool on) override;
  void SetRefWinDomainIF(WinDomainInterface *domain) override { refWinDomainIF = domain; }
  void UpdateManualTransformation(bool fromTransformation) override;
  void UpdateVisualizationParameters() override;
  void UpdateMgnTrf() override { notify(makeAspectSet(15)); }
  void UpdateAutomaticRegistrationParams() override;
  // Does not synchronise. Call UpdateManualTransformation afterwards, with true to take over the
  // new transformation's values or false to write the stored ones into it.
  void SetAxlTransformation(TGeomTransformation *t) override { axlTransformation = t; }
  void SetMgnTransformation(TGeomTransformation *t) override { mgnTransformation = t; }
  // The volume must outlive its use here, or be replaced by null. Its display settings are not
  // read until UpdateVisualizationParameters is called.
  void SetSrcVolume(TImageVolume *volume) override { srcVolume = volume; }
  void SetCoregCenter(TVectorD *center) override { sourceCenter = center; }
  void SetCoregPxD(double d) override { pixelDimension = d; }
  void SetCoregPlD(int d) override { planeDimension = d; }
  void SetCoregRelM(TMatrixD *m) override { relativeMatrix = m; }
  InterCoregTask *GetTask() override { return task; }
  // Drops the task silently, whereas Reset with null also announces aspect 18.
  void ReleaseTask() override { task = nullptr; }
  void UpdateTrf() override { notify(makeAspectSet(17)); }

  // ---- The page's operations
  void End() { notify(makeAspectSet(1)); }
  double GetRotationRL() const;
  double GetRotationAP() const;
  double GetRotationIS() const;
  double GetScaleRL() const { return scales[0]; }
  double GetScaleAP() const { return scales[1]; }
  double GetScaleIS() const { return scales[2]; }
  double GetTranslationRL() const { return translations[0]; }
  double GetTranslationAP() const { return translations[1]; }
  double GetTranslationIS() const { return translations[2]; }
  double GetVertexRL() const { return vertex[0]; }
  double GetVertexAP() const { return vertex[1]; }
  double GetVertexIS() const { return vertex[2]; }
  // Takes degrees and stores radians: 90 is kept as about 1.5708, and the matching getter converts
  // back.
  void SetRotationRL(double degrees);
  void SetRotationAP(double degrees);
  void SetRotationIS(double degrees);
  // Scales are plain factors, with 1 meaning unchanged.
  void SetScaleRL(double v) { SetParameter(scales, 0, v); }
  void SetScaleAP(double v) { SetParameter(scales, 1, v); }
  void SetScaleIS(double v) { SetParameter(scales, 2, v); }
  void SetTranslationRL(double v) { SetParameter(translations, 0, v); }
  void SetTranslationAP(double v) { SetParameter(translations, 1, v); }
  void SetTranslationIS(double v) { SetParameter(translations, 2, v); }
  void SetVertexRL(double v) { SetParameter(vertex, 0, v); }
  void SetVertexAP(double v) { SetParameter(vertex, 1, v); }
  void SetVertexIS(double v) { SetParameter(vertex, 2, v); }
  void ResetTranslations() { ResetPart(3); }
  void ResetRotations() { ResetPart(4); }
  void ResetScales() { ResetPart(5); }
  void ResetVertex() { ResetPart(6); }
  void SetOpacity(float o);
  void SetCheckerBoardResolution(int r);
  void SetPaletteIndex(int i);
  int GetPaletteIndex() const { return paletteIndex; }
  bool IsCheckerBoard() const { return checkerBoard; }
  bool IsHidden() const { return hidden; }
  bool IsPreview() const { return GetPreview(); }
  TImageVolume *GetSrcVolume() { return srcVolume; }
  TImageVolume *GetRefVolume() { return refVolume; }
  void UpdateAxlTrf() { notify(makeAspectSet(16)); }
  // Every field back to its initial value; the settings stay.
  void Build();

private:
  void SetParameter(TVectorD &v, int i, double value);
  void ResetPart(int aspect);

  bool checkerBoard;
  // Exponent of two, not the number of fields: the initial 1 stands for a count of 2.
  int checkerBoardResolution;
  TVectorD *sourceCenter;
  bool hidden;
  // Held as double, though the setter and getter use float.
  double opacity;
  int paletteIndex;
  int planeDimension;
  double pixelDimension;
  WinDomainInterface *refWinDomainIF;
  TImageVolume *refVolume;
  TMatrixD *relativeMatrix;
  // In radians, indexed by axis 0, 1, 2; the fourth element of these vectors is not one of the
  // user's parameters.
  TVectorD rotations;
  TVectorD scales;
  TImageVolume *srcVolume;
  TVectorD translations;
  TGeomTransformation *axlTransformation;
  TGeomTransformation *mgnTransformation;
  TVectorD vertex;
  InterCoregTask *task;

  // Null until the first GetInstance and again after DeleteInstance. Creation takes no lock.
  static TManCoregDomain *instance;
};
