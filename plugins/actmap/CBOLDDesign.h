#pragma once
// The paradigm design of one window: condition entries read from a design
// file, one finely sampled stimulus time course per condition, the design
// matrix (each stimulus convolved with the response function and sampled
// once per volume, plus a constant column), the spectra of its columns and
// the contrasts to test. Aspects: 0 processing steps read, 1 stimulus matrix
// built, 2 contrasts read, 3 new design matrix, 4 design matrix dropped.
// Created, read and changed on the main thread; a run's worker reads the
// design matrix and the contrasts.

#include "utilities/NApplicationGlobals.h"

#include <memory>
#include <string>
#include <vector>

class BoldResponseFunction;
class TMatrixD;
class TVectorD;
class WinDomainInterface;
namespace plat {
class TComponent;
}
namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

struct DesignCondition {
  double onset = 0.0;
  double duration = 0.0;
  double amplitude = 0.0;
  bool operator<(const DesignCondition &other) const { return onset < other.onset; }
};

class BOLDContrast {
public:
  BOLDContrast();
  BOLDContrast(const BOLDContrast &) = delete;
  BOLDContrast &operator=(const BOLDContrast &) = delete;
  ~BOLDContrast();

  void InitContrast(const int &n);
  void SetContrast(const TVectorD &weights);
  // Null until set.
  TVectorD *GetContrast() const { return contrast.get(); }
  int GetNoOfEntries() const;
  // One more weight (0), for a condition added in the editor.
  void Resize();
  void SetContrastName(const std::string &name) { this->name = name; }
  const std::string &GetContrastName() const { return name; }
  // "[", each weight but the constant's after two blanks, " ]", four blanks, the name.
  std::string GetContrastTitle() const;
  // Some weight is non-zero, and either only one is or they sum to 0.
  bool CheckContrast() const;

private:
  std::unique_ptr<TVectorD> contrast;
  std::string name = " ";
};

class CBOLDDesign : public Domain {
public:
  // Raises plat::Exception when the domain's accuracy is not positive.
  CBOLDDesign(plat::TComponent *owner, WinDomainInterface *domain, BoldResponseFunction *response);
  CBOLDDesign(const CBOLDDesign &) = delete;
  CBOLDDesign &operator=(const CBOLDDesign &) = delete;
  ~CBOLDDesign() override;

  // Reads a design file into this design. The document may be null (one of
  // its own is used). A file that cannot be opened or parsed raises
  // plat::Exception; every other problem is shown and answered false.
  bool ReadXMLFromFile(pugi::xml_document *document, const std::string &fileName);
  bool ParseLine(std::string &line);
  bool FillStimVectors();
  void DefStimMatrix();
  void CalcDesignMatrix();
  void DesignFreqRespMag();
  void ClearPrevDesign();
  // The caller owns what is appended.
  void GetCopyContrastVec(std::vector<BOLDContrast *> &out) const;
  void GetCopyConditionVector(std::vector<std::vector<DesignCondition> *> &out) const;

  TMatrixD *GetStimMatrix() const { return fStimMatrix.get(); }
  TMatrixD *GetDesignMatrix() const { return fDesignMatrix.get(); }
  TMatrixD *GetDesignFreqRespMag() const { return fFreqRespMag.get(); }
  const std::string &GetFileName() const { return fFileName; }
  int GetNrOfStimulies() const { return static_cast<int>(fStimVectors.size()); }
  int GetRankDesMat() const;
  int GetRetriveSample() const { return fRetriveSample; }
  int GetNoOfSamples() const { return fNoOfSamples; }
  double GetRepetitionTime() const { return fRepetitionTime; }
  int GetNoOfConditions() const { return static_cast<int>(fConditionVectors.size()); }
  const std::vector<DesignCondition> &GetConditions(int index) const { return fConditionVectors.at(index); }
  const std::vector<double> &GetStimVector(int index) const { return fStimVectors.at(index); }
  int GetNoOfContrasts() const { return static_cast<int>(fContrastVec.size()); }
  const BOLDContrast *GetContrast(int index) const { return fContrastVec.at(index).get(); }
  Observable *getObservable() { return this; }

  static bool CheckBool(const std::string &text, bool &value);
  static bool GetDouble(const std::string &text, double &value);
  static bool GetInt(const std::string &text, int &value);
  static bool CheckEmpty(std::string &text);

  void NotifyReadProcess() { notify(makeAspectSet(0)); }
  void NotifyReadDesign() { notify(makeAspectSet(1)); }
  void NotifyReadContrasts() { notify(makeAspectSet(2)); }
  void NotifyNewModel() { notify(makeAspectSet(3)); }
  void NotifyModelDelete() { notify(makeAspectSet(4)); }

  // The overlap-add blocks for a response of l samples: transforms of m
  // (a power of two with m / 2 >= l) carrying g = m - l + 1 stimulus samples.
  static void GetBlockSizes(const int &l, int &m, int &g);

  // Empty references and numbers without freeing anything.
  void Build();

private:
  bool ReadSettings(const pugi::xml_node &settings);
  bool ReadProcess(const pugi::xml_node &process);
  bool ReadDesign(const pugi::xml_node &design);
  bool ReadContrasts(const pugi::xml_node &contrasts);
  int SamplesPerScan() const;

  WinDomainInterface *fWinDomain;
  BoldResponseFunction *fResponseFunction;
  std::vector<std::vector<double>> fStimVectors;
  std::vector<std::unique_ptr<BOLDContrast>> fContrastVec;
  std::vector<std::vector<DesignCondition>> fConditionVectors;
  std::unique_ptr<TMatrixD> fStimMatrix;
  std::unique_ptr<TMatrixD> fDesignMatrix;
  std::unique_ptr<TMatrixD> fFreqRespMag;
  std::string fFileName = " ";
  double fAccuracy = 0.0;
  int fRetriveSample = 1;
  int fNoOfSamples = 0;
  double fRepetitionTime = 0.0;
};
