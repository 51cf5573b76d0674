#pragma once
// The manual co-registration state as the reformat viewer sees it: the
// co-registration page hands it in, the viewer observes it and edits the
// overlay's placement through it. The slot order is part of the contract.

#include "utilities/NApplicationGlobals.h"

class InterCoregTask;
class Observable;
class TGeomTransformation;
class TImageVolume;
class TMatrixD;
class TVectorD;
class WinDomainInterface;

class TManCoregDomainInterface : public Domain {
public:
  ~TManCoregDomainInterface() override = default;

  virtual Observable *GetObservable() = 0;
  virtual bool GetCheckerBoard() const = 0;
  virtual int GetCheckerBoardResolution() const = 0;
  virtual bool GetHidden() const = 0;
  virtual float GetOpacity() const = 0;
  virtual double GetPixelDimension() const = 0;
  virtual int GetPlaneDimension() const = 0;
  virtual bool GetPreview() const = 0;
  virtual int GetReferenceOrientation() const = 0;
  virtual WinDomainInterface *GetRefWinDomainIF() = 0;
  virtual TMatrixD *GetRelativeMatrix() = 0;
  virtual TVectorD *GetSourceCenter() = 0;
  virtual TGeomTransformation *GetTransformation() = 0;
  // Tells the observers to bring the magnet transformation up to date first.
  virtual TGeomTransformation *GetMgnTransformation() = 0;
  virtual void Preview() = 0;
  virtual void ResetTransformations() = 0;
  virtual void Reset(InterCoregTask *task) = 0;
  virtual void SetCheckerBoard(bool on) = 0;
  virtual void SetHidden(bool on) = 0;
  virtual void SetPreview(bool on) = 0;
  virtual void SetRefWinDomainIF(WinDomainInterface *domain) = 0;
  virtual void UpdateManualTransformation(bool fromTransformation) = 0;
  virtual void UpdateVisualizationParameters() = 0;
  virtual void UpdateMgnTrf() = 0;
  virtual void UpdateAutomaticRegistrationParams() = 0;
  virtual void SetAxlTransformation(TGeomTransformation *t) = 0;
  virtual void SetMgnTransformation(TGeomTransformation *t) = 0;
  virtual void SetSrcVolume(TImageVolume *volume) = 0;
  virtual void SetCoregCenter(TVectorD *center) = 0;
  virtual void SetCoregPxD(double pixelDimension) = 0;
  virtual void SetCoregPlD(int planeDimension) = 0;
  virtual void SetCoregRelM(TMatrixD *matrix) = 0;
  virtual InterCoregTask *GetTask() = 0;
  virtual void ReleaseTask() = 0;
  virtual void UpdateTrf() = 0;
};
