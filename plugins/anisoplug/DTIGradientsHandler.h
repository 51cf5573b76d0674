#pragma once
// The table of diffusion gradient directions of the series being analysed:
// one entry per image of a slice (b=0, a direction, or an image excluded from
// the tensor fit), the b value, the vendor, where the table came from, and
// the two 3x3 matrices (1-based float) that bring a direction from the frame
// it was given in into the image frame. It also reads the stored gradient
// configuration files of the user.

#include "utilities/math/MathArrays.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class WinDomainInterface;

class DTIGradientsHandler {
public:
  static DTIGradientsHandler *GetInstance();
  static void deleteInstance();

  DTIGradientsHandler();
  ~DTIGradientsHandler();
  // A deep copy: a run reads its own table while the shared one may be reset.
  DTIGradientsHandler(const DTIGradientsHandler &other);
  DTIGradientsHandler &operator=(const DTIGradientsHandler &) = delete;

  void Init(WinDomainInterface *domain);
  bool HasValidConfig(WinDomainInterface *domain) const;
  void ResetTable();

  // -1 outside the table, 0 b=0, 2 excluded, 1 a direction (out written only then).
  int GetDirection(int index, float *out) const;
  int GetTransformedDirection(int index, float *out) const;
  // The next later entry with the same direction; -1 when none.
  int GetNextRepeatedEntry(int index) const;

  int GetNumberOfEntries() const { return static_cast<int>(entries.size()); }
  int GetNumberOfDirections() const { return numberOfDirections; }
  int GetNumberOfRepetitions() const { return numberOfRepetitions; }
  int GetNumberOfbZeroImages() const { return numberOfbZeroImages; }
  int GetBvalue() const { return bValue; }
  int GetVendor() const { return vendor; }
  bool GetRotateToSlice() const { return rotateToSlice; }
  bool CanAverage() const { return canAverage; }
  std::string GetCurrentConfiguration() const { return configurationName; }
  void SetBvalue(int b) { bValue = b; }
  void SetCurrentConfiguration(const std::string &name) { configurationName = name; }

  void AddDirection(float *v);
  void AddbZero();
  void AddDummy();
  void UpdateTableInfo();

  static void NormalizeVector(float *v);
  static void ExtractVectorFromString(const std::string &text, float *out);
  static std::string ConvertVectorToString(const float *v);
  void TransformVectorToImageSystem(float *v) const;
  void TransformVectorToImageSystem(std::string &text) const;

  void InitTransformationMatrix();
  void InitRotationMatrix();
  void SetupRotationMatrix();
  void SetTransformationMatrix(float **m);
  float **GetTransformationMatrix();
  float **GetRotationMatrix() const { return rotation.get(); }
  void SetVendorDefaultTransformation();
  static void GetSiemensTransformation(int scheme, bool &rotate, float **t);
  static void GetGETransformation(int scheme, bool &rotate, float **t);
  // The slice orientation is the table's domain's.
  void GetPhilipsTransformation(bool overplus, int release, bool &rotate, float **t, int fatShift,
                                int foldOver) const;
  static void GetDefaultTransformation(bool &rotate, float **t);

  void ApplyMotionRotations();

  bool CheckForUserConfigs();
  bool ExtractFromHeader();

private:
  // {x, y, z, link}; null for a b=0 entry.
  using Entry = std::unique_ptr<std::array<float, 4>>;
  std::vector<Entry> entries;
  // The directions as they were added, which motion rotations start from.
  std::vector<std::array<float, 3>> readDirections;
  std::string configurationName = "Not specified";
  int bValue = 0;
  int numberOfDirections = 0;
  int numberOfbZeroImages = 0;
  int numberOfRepetitions = 0;
  bool canAverage = false;
  bool rotateToSlice = false;
  utilities::WorkMatrix<float> transformation, rotation; // 3 x 3 once set
  WinDomainInterface *domain = nullptr;
  int vendor = 3;

  static bool IsExcluded(const std::array<float, 4> &e) { return e[0] > 99 && e[1] > 99 && e[2] > 99; }
};
